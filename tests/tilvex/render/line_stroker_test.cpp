#include "tilvex/render/coverage_rasterizer.h"
#include "tilvex/render/line_stroker.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace tilvex;

namespace {

class Sink final : public PolygonSink {
 public:
  explicit Sink(CoverageRasterizer& r) : r_(r) {}
  void addPolygon(const double* xy, std::size_t count) override {
    r_.addPolygon(xy, count);
    ++polygons;
  }
  int polygons = 0;

 private:
  CoverageRasterizer& r_;
};

QImage blank(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// Our stroke of `pts` (device pixels) and the painter's, in the alpha channel.
struct Pair {
  QImage ours, painter;
};

Pair strokeBoth(const std::vector<QPointF>& pts, bool closed, double width, Qt::PenCapStyle cap,
                Qt::PenJoinStyle join, int size = 64) {
  Pair out{blank(size), blank(size)};
  CoverageRasterizer r;
  r.reset(size, size);
  Sink sink(r);
  std::vector<double> xy;
  for (const QPointF& p : pts) {
    xy.push_back(p.x());
    xy.push_back(p.y());
  }
  line_stroker::strokePolyline(xy.data(), pts.size(), closed, StrokeStyle{width, cap, join, 2}, sink);
  r.fill(out.ours, qRgba(0, 0, 0, 255));

  QPainterPath path;
  path.moveTo(pts.front());
  for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
  if (closed) path.closeSubpath();
  QPainter p(&out.painter);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.strokePath(path, QPen(Qt::black, width, Qt::SolidLine, cap, join));
  return out;
}

struct Difference {
  int over = 0;     // pixels whose alpha differs by more than the tolerance
  int largest = 0;  // the largest alpha difference
  int inked = 0;    // pixels either image covers
};

Difference compare(const QImage& a, const QImage& b, int tolerance = 24) {
  Difference d;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int pa = qAlpha(a.pixel(x, y)), pb = qAlpha(b.pixel(x, y));
      if (pa || pb) ++d.inked;
      const int diff = std::abs(pa - pb);
      d.largest = std::max(d.largest, diff);
      if (diff > tolerance) ++d.over;
    }
  }
  return d;
}

}  // namespace

// The stroke is drawn like the painter's own stroker: the same outline, caps and joins,
// antialiased by area coverage.
TEST(LineStroker, MatchesThePainterStroke) {
  struct Case {
    const char* name;
    std::vector<QPointF> pts;
    bool closed;
    double width;
    Qt::PenCapStyle cap;
    Qt::PenJoinStyle join;
  };
  const std::vector<Case> cases = {
      {"horizontal butt", {{5, 20.3}, {58, 20.3}}, false, 6, Qt::FlatCap, Qt::MiterJoin},
      {"diagonal round caps", {{6.2, 8.7}, {55.1, 49.4}}, false, 5, Qt::RoundCap, Qt::RoundJoin},
      {"square caps", {{10, 30}, {50, 33}}, false, 4, Qt::SquareCap, Qt::MiterJoin},
      {"right-angle miter", {{8, 10}, {40, 10}, {40, 50}}, false, 7, Qt::FlatCap, Qt::MiterJoin},
      {"gentle bends miter", {{4, 30}, {20, 28}, {36, 31}, {50, 27}, {60, 29}}, false, 3.5, Qt::FlatCap,
       Qt::MiterJoin},
      {"zigzag round", {{6, 50}, {18, 14}, {30, 50}, {42, 14}, {56, 50}}, false, 6, Qt::RoundCap, Qt::RoundJoin},
      {"sharp miters", {{6, 50}, {14, 14}, {22, 50}, {34, 14}, {56, 30}}, false, 5, Qt::FlatCap, Qt::MiterJoin},
      {"very sharp miter", {{10, 40}, {54, 30}, {10, 36}}, false, 4, Qt::FlatCap, Qt::MiterJoin},
      {"bevel", {{8, 50}, {32, 12}, {56, 50}}, false, 8, Qt::FlatCap, Qt::BevelJoin},
      {"closed ring", {{12, 12}, {52, 14}, {50, 50}, {14, 48}}, true, 5, Qt::FlatCap, Qt::MiterJoin},
      {"ring closed by its points", {{12, 12}, {52, 14}, {50, 50}, {14, 48}, {12, 12}}, false, 3, Qt::RoundCap,
       Qt::RoundJoin},
      {"thin", {{3, 3}, {61, 40}}, false, 1.5, Qt::FlatCap, Qt::MiterJoin},
      {"short segments", {{10, 30}, {11, 31}, {12.5, 30.5}, {13, 32}, {40, 33}}, false, 6, Qt::RoundCap,
       Qt::RoundJoin},
      {"leaving the image", {{-20, 10}, {30, 40}, {90, 20}}, false, 6, Qt::FlatCap, Qt::MiterJoin},
      {"wavering ring", {{14, 14}, {30, 12.8}, {50, 14.5}, {51, 32}, {49.5, 50}, {30, 51}, {13, 49.6}, {14.6, 31}},
       true, 5, Qt::FlatCap, Qt::MiterJoin},
  };
  for (const Case& c : cases) {
    const Pair p = strokeBoth(c.pts, c.closed, c.width, c.cap, c.join);
    const Difference d = compare(p.ours, p.painter);
    EXPECT_GT(d.inked, 0) << c.name;
    EXPECT_LE(d.over, std::max(4, d.inked / 100)) << c.name << " (largest difference " << d.largest << ")";
  }
}

// A round-capped, round-joined polyline's coverage by 16 x 16 samples a pixel: a sample
// is inside when it lies within half the width of the polyline.
QImage sampledStroke(const std::vector<QPointF>& pts, double width, int size) {
  QImage img = blank(size);
  const double hw = width / 2;
  auto inside = [&](double x, double y) {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const double ax = pts[i].x(), ay = pts[i].y(), dx = pts[i + 1].x() - ax, dy = pts[i + 1].y() - ay;
      const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      if (std::hypot(x - ax - t * dx, y - ay - t * dy) <= hw) return true;
    }
    return false;
  };
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int n = 0;
      for (int sy = 0; sy < 16; ++sy)
        for (int sx = 0; sx < 16; ++sx) n += inside(px + (sx + 0.5) / 16, py + (sy + 0.5) / 16);
      img.setPixel(px, py, qRgba(0, 0, 0, std::min(255, n * 255 / 256)));
    }
  }
  return img;
}

// Many short, mildly bent steps, as a dense street has them: the coverage is the stroke's
// area. Where the inner side runs through a vertex (a step too short for the offsets to
// meet within it) the overlap adds to the edge pixels' coverage, so a few may be darker.
TEST(LineStroker, WaveringStreetCoversItsArea) {
  const std::vector<QPointF> pts = {{4, 30},    {6.5, 30.6}, {11, 29.8}, {12.3, 30.5}, {18, 31.2}, {19, 30.4},
                                    {26, 29.9}, {33, 31},    {34.2, 30.1}, {41, 30.8}, {48, 29.6}, {55, 30.3}};
  const Pair p = strokeBoth(pts, false, 6, Qt::RoundCap, Qt::RoundJoin);
  const QImage truth = sampledStroke(pts, 6, 64);
  const Difference d = compare(p.ours, truth);
  EXPECT_GT(d.inked, 300);
  EXPECT_LE(d.over, 4) << "largest difference " << d.largest;
}

// Sharp bends with round joins: the outer corner is an arc around the vertex, so every
// pixel there matches the stroke's sampled area closely, at thin and wide pens alike. A
// mitred or bevelled corner is told apart by the same count.
TEST(LineStroker, SharpRoundJoinsAreRound) {
  struct Case {
    const char* name;
    std::vector<QPointF> pts;
  };
  const std::vector<Case> cases = {
      {"hairpin, 160 degrees", {{8, 50.3}, {44.6, 30.2}, {9.1, 17.7}}},
      {"acute, 120 degrees", {{10, 52}, {32.4, 12.5}, {54, 52.2}}},
      {"right angle, slanted", {{12.2, 40.1}, {32, 12.3}, {59.7, 32.1}}},
  };
  for (const Case& c : cases) {
    for (double width : {2.5, 5.0, 9.0}) {
      const QImage truth = sampledStroke(c.pts, width, 64);
      int off[2] = {};
      for (Qt::PenJoinStyle join : {Qt::RoundJoin, Qt::MiterJoin}) {
        const Pair p = strokeBoth(c.pts, false, width, Qt::RoundCap, join);
        off[join == Qt::MiterJoin] = compare(p.ours, truth, 12).over;
      }
      EXPECT_EQ(off[0], 0) << c.name << " width " << width;
      EXPECT_GT(off[1], 0) << c.name << " width " << width << ": a mitred corner is not round";
    }
  }
}

TEST(LineStroker, DegenerateInputDrawsDotsOrNothing) {
  CoverageRasterizer r;
  r.reset(32, 32);
  Sink sink(r);
  const double one[] = {16, 16, 16, 16, 16, 16};
  line_stroker::strokePolyline(one, 3, false, StrokeStyle{6, Qt::FlatCap, Qt::MiterJoin, 2}, sink);
  EXPECT_EQ(sink.polygons, 0) << "a butt-capped point has no area";
  line_stroker::strokePolyline(one, 3, false, StrokeStyle{6, Qt::RoundCap, Qt::RoundJoin, 2}, sink);
  EXPECT_EQ(sink.polygons, 1);
  QImage img = blank(32);
  r.fill(img, qRgba(0, 0, 0, 255));
  EXPECT_EQ(qAlpha(img.pixel(16, 16)), 255);
  EXPECT_EQ(qAlpha(img.pixel(16, 21)), 0);

  const double bad[] = {NAN, 1, 5, 5, INFINITY, 3, 20, 20};
  line_stroker::strokePolyline(bad, 4, false, StrokeStyle{2, Qt::FlatCap, Qt::MiterJoin, 2}, sink);
  line_stroker::strokePolyline(one, 1, false, StrokeStyle{0, Qt::RoundCap, Qt::RoundJoin, 2}, sink);
  line_stroker::strokePolyline(one, 1, false, StrokeStyle{NAN, Qt::RoundCap, Qt::RoundJoin, 2}, sink);
  QImage img2 = blank(32);
  r.fill(img2, qRgba(0, 0, 0, 255));
  EXPECT_GT(qAlpha(img2.pixel(12, 12)), 200) << "the finite points still make a line";
}

// Overlapping parts of one shape are covered once (non-zero rule), the colour is blended
// source-over, and the sweep leaves nothing behind for the next shape.
TEST(CoverageRasterizer, UnionBlendAndReuse) {
  CoverageRasterizer r;
  r.reset(20, 20);
  const double a[] = {2, 2, 12, 2, 12, 12, 2, 12};
  const double b[] = {6, 6, 16, 6, 16, 16, 6, 16};
  r.addPolygon(a, 4);
  r.addPolygon(b, 4);
  QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(qRgb(255, 255, 255));
  r.fill(img, qPremultiply(qRgba(0, 0, 255, 128)));
  const QRgb overlap = img.pixel(9, 9), single = img.pixel(4, 4);
  EXPECT_EQ(overlap, single) << "an overlap is not blended twice";
  EXPECT_NEAR(qRed(single), 127, 2);
  EXPECT_EQ(qBlue(single), 255);
  EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_TRUE(r.empty());

  // Reversed winding still covers; a shape wholly outside draws nothing.
  const double reversed[] = {2, 12, 12, 12, 12, 2, 2, 2};
  const double outside[] = {-30, 2, -10, 2, -10, 12, -30, 12};
  r.addPolygon(reversed, 4);
  r.addPolygon(outside, 4);
  QImage second(20, 20, QImage::Format_ARGB32_Premultiplied);
  second.fill(Qt::transparent);
  r.fill(second, qRgba(0, 0, 0, 255));
  EXPECT_EQ(qAlpha(second.pixel(5, 5)), 255);
  EXPECT_EQ(qAlpha(second.pixel(1, 5)), 0);
  EXPECT_EQ(qAlpha(second.pixel(15, 15)), 0) << "nothing left over from the first shape";

  // A shape crossing the left and right edges keeps its cover across the whole row.
  const double wide[] = {-40, 4, 60, 4, 60, 8, -40, 8};
  r.addPolygon(wide, 4);
  QImage third(20, 20, QImage::Format_ARGB32_Premultiplied);
  third.fill(Qt::transparent);
  r.fill(third, qRgba(0, 0, 0, 255));
  for (int x : {0, 10, 19}) EXPECT_EQ(qAlpha(third.pixel(x, 6)), 255) << x;
  EXPECT_EQ(qAlpha(third.pixel(10, 9)), 0);

  // A polygon with a non-finite point draws nothing, however far its other points reach.
  const double broken[] = {2, 2, 12, 2, NAN, 12, 2, 12};
  const double huge[] = {1e300, -1e300, 5, 5, 1e-300, 1e300};
  r.addPolygon(broken, 4);
  EXPECT_TRUE(r.empty());
  // Extreme but finite coordinates are cut down to the image without trouble.
  r.addPolygon(huge, 3);
  QImage fourth(20, 20, QImage::Format_ARGB32_Premultiplied);
  fourth.fill(Qt::transparent);
  r.fill(fourth, qRgba(0, 0, 0, 255));
  EXPECT_TRUE(r.empty());
}

// One rasterizer sized anew for each shape (as a map's names are drawn, each at its own
// size), larger and smaller by turns, some with edges left unswept before the next size,
// some large enough that the next small size lets the storage go: each fill gives the
// pixels of a rasterizer made for it.
TEST(CoverageRasterizer, SizedAnewForEachShapeDrawsAsAFreshOne) {
  struct Step {
    int width, height;
    bool leftUnswept;  // edges added, then the next size asked for without a fill
  };
  const Step steps[] = {{40, 12, false},   {90, 30, true}, {20, 50, false}, {90, 30, false}, {33, 7, true},
                        {700, 500, false}, {25, 9, false}, {61, 61, true},  {61, 61, false}, {12, 40, false}};
  CoverageRasterizer shared;
  int drawn = 0;
  for (const Step& step : steps) {
    const double w = step.width, h = step.height;
    // A ring with a hole and a slanted sliver reaching past the right and bottom sides.
    const std::vector<double> outer = {0.5, 0.75, w - 1.25, 1.5, w * 0.8, h - 0.5, 1.75, h * 0.9};
    const std::vector<double> hole = {w * 0.3, h * 0.3, w * 0.3, h * 0.6, w * 0.6, h * 0.6, w * 0.6, h * 0.3};
    const std::vector<double> sliver = {w * 0.1, h * 0.2, w + 5, h * 0.5, w + 5, h + 3, w * 0.2, h * 0.35};
    auto add = [&](CoverageRasterizer& r) {
      for (const auto* p : {&outer, &hole, &sliver}) r.addPolygon(p->data(), p->size() / 2);
    };
    shared.reset(step.width, step.height);
    add(shared);
    if (step.leftUnswept) continue;
    CoverageRasterizer fresh;
    fresh.reset(step.width, step.height);
    add(fresh);
    QImage got(step.width, step.height, QImage::Format_ARGB32_Premultiplied), want = got;
    got.fill(qRgb(250, 240, 200));
    want.fill(qRgb(250, 240, 200));
    const QRgb colour = qPremultiply(qRgba(30, 60, 200, 170));
    shared.fill(got, colour);
    fresh.fill(want, colour);
    EXPECT_EQ(got, want) << step.width << " x " << step.height;
    EXPECT_NE(got.pixel(step.width / 6, step.height / 2), qRgb(250, 240, 200)) << step.width << " x " << step.height;
    ++drawn;
  }
  EXPECT_EQ(drawn, 7);
}

// Vertical and slanted edges at fractional positions: each pixel's alpha is the share of it
// the shape covers, whatever the edge's direction or how many rows it spans.
TEST(CoverageRasterizer, PartialCoverTable) {
  struct Case {
    const char* name;
    std::vector<double> polygon;
    int x, y, alpha;  // expected alpha at (x, y), within 2
  };
  const std::vector<Case> cases = {
      {"left edge a quarter in", {10.25, 5.5, 20.75, 5.5, 20.75, 30.5, 10.25, 30.5}, 10, 15, 191},
      {"right edge three quarters in", {10.25, 5.5, 20.75, 5.5, 20.75, 30.5, 10.25, 30.5}, 20, 15, 191},
      {"inside", {10.25, 5.5, 20.75, 5.5, 20.75, 30.5, 10.25, 30.5}, 15, 15, 255},
      {"top row half covered", {10.25, 5.5, 20.75, 5.5, 20.75, 30.5, 10.25, 30.5}, 15, 5, 128},
      {"corner: half of three quarters", {10.25, 5.5, 20.75, 5.5, 20.75, 30.5, 10.25, 30.5}, 10, 5, 96},
      {"wound the other way", {10.25, 30.5, 20.75, 30.5, 20.75, 5.5, 10.25, 5.5}, 10, 15, 191},
      {"within one row", {3.5, 7.25, 9.5, 7.25, 9.5, 7.75, 3.5, 7.75}, 5, 7, 128},
      {"vertical edge at the image's left side", {-5, 2, 4.5, 2, 4.5, 12, -5, 12}, 0, 6, 255},
      {"vertical edge beside the image", {-5, 2, 4.5, 2, 4.5, 12, -5, 12}, 4, 6, 128},
      {"slanted edge: a half-covered diagonal", {0, 0, 40, 0, 0, 40}, 10, 29, 128},
      // An edge leaving the image at its foot within the last row ends there, not at its
      // end point below the image (which would streak the row out to the right).
      {"leaving the foot in the last row: inside", {2, 39.2, 4, 39.2, 14, 44, 2, 44}, 3, 39, 204},
      {"leaving the foot in the last row: beyond the edge", {2, 39.2, 4, 39.2, 14, 44, 2, 44}, 10, 39, 0},
      {"leaving the top in the first row: beyond the edge", {2, -4, 14, -4, 4, 0.8, 2, 0.8}, 10, 0, 0},
  };
  CoverageRasterizer r;
  r.reset(40, 40);
  for (const Case& c : cases) {
    r.addPolygon(c.polygon.data(), c.polygon.size() / 2);
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    r.fill(img, qRgba(0, 0, 0, 255));
    EXPECT_NEAR(qAlpha(img.pixel(c.x, c.y)), c.alpha, 2) << c.name;
    EXPECT_TRUE(r.empty()) << c.name;
  }
}

TEST(CoverageRasterizer, MaskSubtractsTheGap) {
  CoverageRasterizer r;
  r.reset(16, 16);
  std::vector<std::uint8_t> mask;
  const double outer[] = {0, 2, 16, 2, 16, 14, 0, 14};
  const double gap[] = {0, 6, 16, 6, 16, 10, 0, 10};
  r.addPolygon(outer, 4);
  r.sweepToMask(mask, false);
  r.addPolygon(gap, 4);
  r.sweepToMask(mask, true);
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  r.fillMask(img, mask, qRgba(0, 0, 0, 255));
  EXPECT_EQ(qAlpha(img.pixel(8, 4)), 255);
  EXPECT_EQ(qAlpha(img.pixel(8, 8)), 0);
  EXPECT_EQ(qAlpha(img.pixel(8, 12)), 255);
  EXPECT_EQ(qAlpha(img.pixel(8, 0)), 0);
  for (std::uint8_t m : mask) ASSERT_EQ(m, 0) << "the mask is left clear";
}

// fill() blends the cells between edges as runs; the mask path blends cell by cell. Both
// give the same pixels, for wholly and partly covered runs, opaque and translucent colours,
// over a background of every sort of pixel, and for shapes cut by the image's sides.
TEST(CoverageRasterizer, RunsBlendLikeSingleCells) {
  const int w = 61, h = 37;  // a width that leaves runs with odd tails
  QImage background(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int a = (x * 37 + y * 11) % 256;
      background.setPixel(x, y, qPremultiply(qRgba((x * 7) % 256, (y * 13) % 256, (x * y) % 256, a)));
    }
  }
  struct Shape {
    const char* name;
    std::vector<std::vector<double>> polygons;
  };
  const std::vector<Shape> shapes = {
      {"wide box with fractional sides", {{3.3, 2.6, 57.8, 2.6, 57.8, 33.2, 3.3, 33.2}}},
      {"box past every side", {{-9, -4, 70, -4, 70, 45, -9, 45}}},
      {"past the left side only", {{-20, 5, 30.5, 8, 30.5, 30, -20, 28}}},
      {"past the right side only", {{30.25, 5, 90, 9, 90, 31, 30.25, 29}}},
      {"ring with a hole", {{5, 5, 55, 5, 55, 32, 5, 32}, {15.5, 12.5, 15.5, 25.5, 45.5, 25.5, 45.5, 12.5}}},
      {"overlapping boxes", {{5, 5, 40, 5, 40, 30, 5, 30}, {20.5, 10, 58, 10, 58, 34, 20.5, 34}}},
      {"sliver", {{4, 10, 58, 10.4, 58, 10.9, 4, 10.6}}},
      {"triangle", {{2, 35, 30.7, 1.2, 59, 35}}},
  };
  const QRgb colours[] = {qRgba(20, 90, 200, 255), qPremultiply(qRgba(200, 60, 30, 128)),
                          qPremultiply(qRgba(255, 255, 255, 3)), qPremultiply(qRgba(0, 0, 0, 254))};
  CoverageRasterizer r;
  r.reset(w, h);
  std::vector<std::uint8_t> mask;
  for (const Shape& shape : shapes) {
    for (QRgb colour : colours) {
      QImage runs = background.copy(), cells = background.copy();
      for (const auto& p : shape.polygons) r.addPolygon(p.data(), p.size() / 2);
      r.fill(runs, colour);
      for (const auto& p : shape.polygons) r.addPolygon(p.data(), p.size() / 2);
      r.sweepToMask(mask, false);
      r.fillMask(cells, mask, colour);
      int differing = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) differing += runs.pixel(x, y) != cells.pixel(x, y);
      EXPECT_EQ(differing, 0) << shape.name << " colour " << std::hex << colour;
      EXPECT_NE(runs, background) << shape.name << " draws something";
    }
  }
}

// Pens of at most a device pixel: drawn like the painter draws them, pixel for pixel.
TEST(Hairline, MatchesThePainterHairline) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-8, 72);
  struct Pen {
    double width;
    Qt::PenCapStyle cap;
  };
  const Pen pens[] = {{0.6, Qt::SquareCap}, {1.0, Qt::RoundCap}, {0.8, Qt::FlatCap}, {0.35, Qt::SquareCap}};
  int worst = 0, compared = 0;
  for (int round = 0; round < 40; ++round) {
    const Pen& pen = pens[round % 4];
    std::vector<QPointF> pts;
    const int n = 2 + round % 5;
    for (int i = 0; i < n; ++i) pts.emplace_back(coord(rng), coord(rng));
    if (round % 7 == 0) pts.push_back(pts.front());  // a closed ring
    QImage ours = blank(64), painter = blank(64);
    ours.fill(qRgb(240, 240, 230));
    painter.fill(qRgb(240, 240, 230));
    std::vector<double> xy;
    for (const QPointF& p : pts) {
      xy.push_back(p.x());
      xy.push_back(p.y());
    }
    drawHairline(ours, xy.data(), pts.size(), qRgba(120, 60, 20, 255), pen.width, pen.cap == Qt::FlatCap);
    QPainterPath path;
    path.moveTo(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    {
      QPainter p(&painter);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.strokePath(path, QPen(QColor(120, 60, 20), pen.width, Qt::SolidLine, pen.cap, Qt::MiterJoin));
    }
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const QRgb a = ours.pixel(x, y), b = painter.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        worst = std::max(worst, d);
        if (d > 2) ADD_FAILURE() << "round " << round << " at " << x << "," << y << ": " << d << " ours " << std::hex << a << " painter " << b << std::dec;
        ++compared;
      }
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(compared, 0);
}

TEST(CoverageRasterizer, TallShapesSkippingUntouchedCellsFillAsWhenSweptCellByCell) {
  // A tall ragged shape (a coast of many short edges, with an island cut out and parts
  // beyond the image) skips the cells its edges left alone; with one small shape added
  // beside it, the sweep reads every cell instead. Both give the same pixels.
  const int size = 1024;
  std::vector<double> coast;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-6.0, 6.0);
  for (int i = 0; i <= 400; ++i)
    coast.insert(coast.end(), {300 + 250 * std::sin(i * 0.05) + jitter(random), -20 + i * 2.7});
  coast.insert(coast.end(), {1100, 1060, 1100, -20});
  std::vector<double> island;
  for (int i = 0; i < 90; ++i) {
    const double a = i * 2 * M_PI / 90;  // against the coast's turn: a hole under the non-zero rule
    island.insert(island.end(), {700 + 120 * std::cos(a) + jitter(random), 500 + 180 * std::sin(a)});
  }
  const double dot[] = {5, 5, 9, 5, 9, 9, 5, 9};
  const QRgb colour = qRgba(40, 90, 160, 255);
  QImage skipping(size, size, QImage::Format_ARGB32_Premultiplied), scanned = skipping;
  for (bool withDot : {false, true}) {
    QImage& image = withDot ? scanned : skipping;
    image.fill(Qt::white);
    CoverageRasterizer r;
    r.reset(size, size);
    for (int shape = 0; shape < 3; ++shape) {  // the buffers are left clean for the next shape
      r.addPolygon(coast.data(), coast.size() / 2);
      r.addPolygon(island.data(), island.size() / 2);
      if (withDot) r.addPolygon(dot, 4);
      r.fill(image, colour);
    }
  }
  int differing = 0, covered = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (x >= 4 && x <= 10 && y >= 4 && y <= 10) continue;  // the dot
      differing += skipping.pixel(x, y) != scanned.pixel(x, y);
      covered += skipping.pixel(x, y) == colour;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(covered, size * size / 3);
  EXPECT_EQ(skipping.pixel(700, 500), qRgb(255, 255, 255));  // the island
  EXPECT_EQ(skipping.pixel(1000, 500), colour);
}

// Large polygons skip the cells their edges left alone, small ones and the outlines of long
// thin lines are swept cell by cell, and one fill may hold both (a park with a building in
// its rows). Each gives the pixels of the cell-by-cell mask path, also when the shapes are
// drawn one after another through one rasterizer.
TEST(CoverageRasterizer, LargeSmallAndMixedShapesFillAsSweptCellByCell) {
  const int size = 300;
  QImage background(size, size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      background.setPixel(x, y, qPremultiply(qRgba((x * 7) % 256, (y * 13) % 256, (x * y) % 256, (x + 3 * y) % 256)));
    }
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-3.0, 3.0);
  std::vector<double> park;  // tall and wide, ragged, reaching past the left side
  for (int i = 0; i <= 60; ++i) park.insert(park.end(), {-30 + i * 5.0 + jitter(random), 20 + jitter(random)});
  for (int i = 0; i <= 60; ++i) park.insert(park.end(), {270 - i * 5.0 + jitter(random), 260 + jitter(random)});
  std::vector<double> pond;  // a hole in the park
  for (int i = 0; i < 40; ++i) {
    const double a = -i * 2 * M_PI / 40;
    pond.insert(pond.end(), {150 + 70 * std::cos(a), 140 + 90 * std::sin(a)});
  }
  const std::vector<double> building = {140.5, 130.25, 151.75, 130.25, 151.75, 141.5, 140.5, 141.5};  // in the pond
  // Large fields past the top and the bottom of the image, each with a building beside it
  // that reaches past the same side.
  const std::vector<double> northField = {30, -40, 270, -40, 270, 70.5, 30, 70.5};
  const std::vector<double> northBuilding = {280.5, -3.5, 290.25, -3.5, 290.25, 8.75, 280.5, 8.75};
  const std::vector<double> southField = {20, 230.25, 250, 230.25, 250, 330, 20, 330};
  const std::vector<double> southBuilding = {270.5, 290.25, 280.75, 290.25, 280.75, 320, 270.5, 320};
  // The outlines the stroker gives a long thin road and a ring road (two rings).
  struct Keep final : PolygonSink {
    std::vector<std::vector<double>> polygons;
    void addPolygon(const double* xy, std::size_t count) override { polygons.emplace_back(xy, xy + 2 * count); }
  } road, ring;
  const double line[] = {10.3, 5.2, 90.1, 120.7, 60.4, 210.9, 230.6, 294.2};
  line_stroker::strokePolyline(line, 4, false, StrokeStyle{4.5, Qt::RoundCap, Qt::RoundJoin, 2}, road);
  const double loop[] = {40, 40, 260, 50, 250, 255, 45, 240};
  line_stroker::strokePolyline(loop, 4, true, StrokeStyle{6, Qt::FlatCap, Qt::MiterJoin, 2}, ring);
  ASSERT_EQ(road.polygons.size(), 1u);
  ASSERT_EQ(ring.polygons.size(), 2u);
  struct Shape {
    const char* name;
    std::vector<std::vector<double>> polygons;
  };
  const std::vector<Shape> shapes = {
      {"park with a pond", {park, pond}},
      {"long thin road", road.polygons},
      {"park with a building in its rows", {park, pond, building}},
      {"road, building and park in one fill", {road.polygons[0], building, park, pond}},
      {"ring road", ring.polygons},
      {"building alone", {building}},
      {"fields and buildings past the top and the bottom", {northField, northBuilding, southField, southBuilding}},
  };
  const QRgb colours[] = {qRgba(20, 90, 200, 255), qPremultiply(qRgba(200, 60, 30, 128))};
  CoverageRasterizer r;
  r.reset(size, size);
  std::vector<std::uint8_t> mask;
  for (QRgb colour : colours) {
    QImage runs = background.copy(), cells = background.copy();
    for (const Shape& shape : shapes) {
      for (const auto& p : shape.polygons) r.addPolygon(p.data(), p.size() / 2);
      r.fill(runs, colour);
      for (const auto& p : shape.polygons) r.addPolygon(p.data(), p.size() / 2);
      r.sweepToMask(mask, false);
      r.fillMask(cells, mask, colour);
      int differing = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) differing += runs.pixel(x, y) != cells.pixel(x, y);
      EXPECT_EQ(differing, 0) << shape.name << " colour " << std::hex << colour;
    }
    EXPECT_NE(runs, background);
  }
}
