/*
 * Draws prepared vector tiles and raster images under small styles and checks the pixels. Each
 * test wraps its tiles in an input that names their sources, lends that input to the rasterizer
 * with a display key, and then reads single pixels, counts differing ones or compares with a
 * golden image. Several tests call the dash cutter, the colour matrix or the data-to-tile
 * transform directly, where a table of numbers says more than a picture. The later tests repeat
 * drawings over the same prepared tile or interleave them on one thread, since what is kept
 * between rasterizations must not change the result.
 */
#include "render_test_util.h"
#include "tilvex/render/pattern_resolver.h"
#include "tilvex/render/tile_rasterizer.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tilvex;
using namespace mvt_test;
using render_test::matchesGolden;
using render_test::theme;

namespace {

// Tile units (0..256) to the default extent (4096).
std::int64_t u(double v) { return std::int64_t(v * 16); }

// The points run clockwise on screen, where y grows downwards. Passing false reverses them, which
// keeps the shape and flips the winding, as a hole needs.
std::vector<Point> square(double x0, double y0, double x1, double y1, bool clockwise = true) {
  std::vector<Point> r = {{u(x0), u(y0)}, {u(x1), u(y0)}, {u(x1), u(y1)}, {u(x0), u(y1)}};
  if (!clockwise) std::reverse(r.begin(), r.end());
  return r;
}

// Owns the per-source maps that a rasterization reads. data() hands out pointers into this object,
// so it must stay alive, and in place, for as long as the returned value or a session built on it
// is used.
struct Input {
  SourceMap<PreparedTilePtr> sources;
  SourceMap<RenderRaster> rasters;
  SourceMap<std::vector<PreparedTilePtr>> descendants;
  SourceMap<std::vector<RenderRaster>> descendantRasters;
  DisplayTileData data(const TileKey& key) const {
    return DisplayTileData{key, &sources, &rasters, &descendants, &descendantRasters};
  }
};

// The source is named "s", and the style of the test must use the same name.
Input oneSource(const PreparedTilePtr& tile) {
  Input in;
  in.sources.emplace_back("s", tile);
  return in;
}

// Gives the stored pixel value without undoing premultiplied alpha. Opaque colours compare
// directly; a half-transparent one has to be unpremultiplied before its channels mean anything.
QRgb px(const ImageRef& img, int x, int y) { return img.image().pixel(x, y); }

const TileKey kKey(14, 9000, 6000);

// The street style and the dense city's data tile `x` of zoom 14 under the name "base".
std::shared_ptr<const Theme> streetStyle() {
  return render_test::themeFromFile(QStringLiteral(VELMORA_TEST_DATA_DIR "/styles/street_map.json"));
}
Input denseCityInput(int x = 9000) {
  Input in;
  in.sources.emplace_back("base", render_test::denseCity(TileKey(14, x, 6000)));
  return in;
}

}  // namespace

TEST(TileRasterizer, PolygonHolesFollowTheNonZeroRule) {
  Layer l;
  l.name = "shapes";
  // Left: a hole wound the other way stays empty. Right: an inner ring wound the same way is filled.
  l.add(3, geometry(3, {square(8, 8, 120, 248), square(40, 40, 88, 216, false)}), {});
  l.add(3, geometry(3, {square(136, 8, 248, 248), square(168, 40, 216, 216, true)}), {});
  const auto t = theme(R"([{"id":"f","type":"fill","source":"s","source-layer":"shapes","paint":{"fill-color":"#2060c0"}}])");
  const Input in = oneSource(render_test::prepareLayers(kKey, {l}));
  const ImageRef img = TileRasterizer::rasterize(in.data(kKey), nullptr, *t, 1, 14);
  ASSERT_TRUE(img);
  EXPECT_EQ(img.width(), 256);
  // The ring's turn and the hole's cancel at this point, 1 - 1 = 0, so it stays empty. On the
  // right both rings turn the same way and add up to 2, which is not zero and fills.
  EXPECT_EQ(qAlpha(px(img, 64, 128)), 0) << "hole";
  EXPECT_EQ(qAlpha(px(img, 20, 128)), 255);
  EXPECT_EQ(qAlpha(px(img, 192, 128)), 255) << "same winding fills";
  EXPECT_TRUE(matchesGolden(img.image(), "raster_polygon_holes"));
}

TEST(TileRasterizer, ImageSizeFollowsThePixelRatio) {
  const auto t = theme(R"([{"id":"bg","type":"background","paint":{"background-color":"red","background-opacity":0.5}}])");
  const Input in;
  // The size is 256 times the ratio, rounded up: 2.2 gives 563.2 and so 564, not the nearest 563.
  for (auto [ratio, size] : std::vector<std::pair<double, int>>{{1, 256}, {1.5, 384}, {2, 512}, {2.2, 564}}) {
    const ImageRef img = TileRasterizer::rasterize(in.data(kKey), nullptr, *t, ratio, 10);
    ASSERT_TRUE(img);
    EXPECT_EQ(img.width(), size);
    // The last column is read on purpose. At ratio 2.2 it is the one that the fraction of a pixel
    // falls into, and it must carry the full background alpha like the others.
    const QColor c = QColor::fromRgba(qUnpremultiply(px(img, size - 1, 0)));
    EXPECT_NEAR(c.alpha(), 128, 1);
    EXPECT_EQ(c.red(), 255);
  }
}

// An empty result is a null image and not a transparent one, so callers can skip the tile. Tests
// that may draw nothing therefore check the image before reading a pixel.
TEST(TileRasterizer, NothingDrawnGivesNoImage) {
  const Input in;
  const auto symbolsOnly = theme(R"([{"id":"l","type":"symbol","source":"s","source-layer":"x","layout":{"text-field":"a"}}])");
  EXPECT_FALSE(TileRasterizer::rasterize(in.data(kKey), nullptr, *symbolsOnly, 1, 14));
  const auto clearBackground = theme(R"J([{"id":"bg","type":"background","paint":{"background-color":"rgba(0,0,0,0)"}}])J");
  EXPECT_FALSE(TileRasterizer::rasterize(in.data(kKey), nullptr, *clearBackground, 1, 14));
  // The lower limit is inclusive and the upper one exclusive: 10 and 11.9 draw, 12 doesn't.
  const auto zoomBand = theme(R"([{"id":"bg","type":"background","minzoom":10,"maxzoom":12,"paint":{"background-color":"red"}}])");
  EXPECT_TRUE(TileRasterizer::rasterize(in.data(kKey), nullptr, *zoomBand, 1, 10));
  EXPECT_TRUE(TileRasterizer::rasterize(in.data(kKey), nullptr, *zoomBand, 1, 11.9));
  EXPECT_FALSE(TileRasterizer::rasterize(in.data(kKey), nullptr, *zoomBand, 1, 12));
}

TEST(TileRasterizer, TransformTable) {
  // In the first row the data tile is one zoom coarser and spans 512 units, so the scale is 512 /
  // 4096 = 0.125. The display tile is its second column, 1023 - 2 * 511 = 1, which shifts the data
  // by -256. In the second row the data is one zoom deeper: it spans 128 units and starts at 128.
  // In the last row column -1 of zoom 3 wraps to 7, the right half of data column 3.
  struct Row {
    TileKey display, data;
    double scale, ox, oy;
  } rows[] = {
      {{10, 1023, 5}, {9, 511, 2}, 0.125, -256, -256},
      {{9, 100, 200}, {10, 201, 401}, 0.03125, 128, 128},
      {{14, 9000, 6000}, {14, 9000, 6000}, 0.0625, 0, 0},
      {{3, -1, 2}, {2, 3, 1}, 0.125, -256, 0},  // left of the wrapped world
  };
  for (const auto& r : rows) {
    const auto t = DataToTileTransform::forDisplay(r.display, r.data, 4096);
    EXPECT_DOUBLE_EQ(t.scale, r.scale) << r.display.toString().toStdString();
    EXPECT_DOUBLE_EQ(t.offsetX, r.ox) << r.display.toString().toStdString();
    EXPECT_DOUBLE_EQ(t.offsetY, r.oy) << r.display.toString().toStdString();
  }
}

TEST(TileRasterizer, PatternIsSeamlessAcrossTileEdges) {
  // A 10 x 6 cell (does not divide 256) with a vertical stripe in its first two columns.
  QImage sheet(10, 6, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  for (int y = 0; y < 6; ++y) {
    sheet.setPixel(0, y, qRgb(200, 0, 0));
    sheet.setPixel(1, y, qRgb(200, 0, 0));
  }
  PatternResolver patterns(PatternSource{sheet, 1, [](const QString& name) -> std::optional<SpriteRegion> {
                                           // The region is in sheet pixels and the last two
                                           // numbers are its size; a name the sheet lacks must be
                                           // answered with nullopt.
                                           if (name != "stripes") return std::nullopt;
                                           return SpriteRegion{QRectF(0, 0, 10, 6), 10, 6};
                                         }});
  const auto t = theme(R"([{"id":"p","type":"fill","source":"s","source-layer":"area","paint":{"fill-pattern":"stripes","fill-antialias":false}}])");
  Layer l;
  l.name = "area";
  // The square reaches 4 units past the tile on each side, so no edge of the fill falls inside the
  // image and any break at the seam comes from the pattern.
  l.add(3, geometry(3, {square(-4, -4, 260, 260)}), {});
  const TileKey left(14, 9000, 6000), right(14, 9001, 6000);
  const Input inLeft = oneSource(render_test::prepareLayers(left, {l}));
  const Input inRight = oneSource(render_test::prepareLayers(right, {l}));
  const ImageRef a = TileRasterizer::rasterize(inLeft.data(left), &patterns, *t, 1, 14);
  const ImageRef b = TileRasterizer::rasterize(inRight.data(right), &patterns, *t, 1, 14);
  ASSERT_TRUE(a && b);
  QImage both(512, 256, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&both);
    p.drawImage(0, 0, a.image());
    p.drawImage(256, 0, b.image());
  }
  // The stripes keep their 10-pixel period across the seam at x = 256.
  for (int x = 236; x < 266; ++x) {
    EXPECT_EQ(both.pixel(x, 100), both.pixel(x + 10, 100)) << "x = " << x;
  }
  // Anchored to the world grid: world x = 9000 * 256 + x has its stripe at (world x mod 10) < 2.
  for (int x = 0; x < 20; ++x) {
    // 9000 * 256 = 2304000 is a multiple of 10, so in the left tile the stripes sit at x = 0, 1,
    // 10 and 11.
    const bool stripe = ((std::int64_t(9000) * 256 + x) % 10) < 2;
    EXPECT_EQ(qRed(both.pixel(x, 50)) == 200 && qGreen(both.pixel(x, 50)) == 0, stripe) << x;
  }
  EXPECT_TRUE(matchesGolden(both, "raster_pattern_seam"));
}

TEST(TileRasterizer, DashContinuesAcrossClipRuns) {
  // The data tile is drawn four times magnified (dz = 2), so the line is clipped to the
  // window and leaves and re-enters it; its dashes must sit where the unclipped line's are.
  Layer l;
  l.name = "lines";
  // At four times magnification the window shows data x from 0 to 1024 and y from 1024 to 2048.
  // The legs reach x = 1400 and 2000, so the line leaves on the right and comes back twice.
  std::vector<Point> zig = {{0, 1100}, {1400, 1100}, {1400, 1700}, {0, 1700}, {0, 1300}, {2000, 1300}};
  l.add(2, geometry(2, {zig}), {});
  const TileKey data(12, 2250, 1500);
  const TileKey display(14, 9000, 6001);  // upper-left quarter's row 1
  const auto t = theme(R"([{"id":"d","type":"line","source":"s","source-layer":"lines","paint":{"line-color":"#000","line-width":2,"line-dasharray":[3,2]}}])");
  const Input in = oneSource(render_test::prepareLayers(data, {l}));
  const ImageRef clipped = TileRasterizer::rasterize(in.data(display), nullptr, *t, 1, 14);
  ASSERT_TRUE(clipped);

  // The same dashes cut along the whole line, drawn directly.
  const auto tr = DataToTileTransform::forDisplay(display, data, 4096);
  std::vector<float> coords;
  for (const auto& [x, y] : zig) {
    coords.push_back(float(x));
    coords.push_back(float(y));
  }
  QPainterPath path;
  // The cutter takes lengths in pixels, so the style's [3, 2] is multiplied by the line width of 2
  // to give 6 and 4. The count passed is the number of floats, not of points.
  TileRasterizer::_dashRun(path, coords.data(), coords.size(), tr, {6, 4}, false, 0);
  QImage whole(256, 256, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  {
    QPainter p(&whole);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.strokePath(path, QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  }
  // Compares coverage alone, as both are drawn in black. A few pixels may differ, since clipping
  // changes how strokes end at the window's border; a shifted dash phase would change far more
  // than 40.
  int differing = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (std::abs(qAlpha(whole.pixel(x, y)) - qAlpha(clipped.image().pixel(x, y))) > 64) ++differing;
  EXPECT_LT(differing, 40);
  EXPECT_TRUE(matchesGolden(clipped.image(), "raster_dash_clip_runs"));
}

// Works out the odd pattern [2, 1, 1] by hand: written twice it reads on 2, off 1, on 1, off 2, on
// 1, off 1. Phase 4 falls at the start of the off 2, so the dashes run from 2 to 3, 4 to 6 and 7
// to 8, and the last gap ends at 10.
TEST(TileRasterizer, DashPhaseTable) {
  // A scale of 1 without an offset keeps data units equal to pixels, so the expected pieces can be
  // read off the input.
  const DataToTileTransform unit{1, 0, 0};
  auto pieces = [&](std::vector<float> c, std::vector<double> dash, double phase, bool closed = false) {
    QPainterPath p;
    TileRasterizer::_dashRun(p, c.data(), c.size(), unit, dash, closed, phase);
    std::vector<std::pair<double, double>> out;  // x of each piece's start and end (horizontal lines)
    for (int i = 0; i < p.elementCount(); ++i) {
      const auto e = p.elementAt(i);
      // A move starts a new piece and each later point overwrites its end, so a dash that runs
      // over several vertices still counts as one piece. The path must begin with a move, or there
      // would be no piece to extend.
      if (e.isMoveTo()) out.emplace_back(e.x, e.x);
      else out.back().second = e.x;
    }
    return out;
  };
  using V = std::vector<std::pair<double, double>>;
  // The last dash starts at 18 and is cut short by the end of the line at 20.
  EXPECT_EQ(pieces({0, 0, 20, 0}, {4, 2}, 0), (V{{0, 4}, {6, 10}, {12, 16}, {18, 20}}));
  // Phase 5 lies in the gap of the period 4 + 2, with 1 unit of it left, so the first dash starts
  // at 1.
  EXPECT_EQ(pieces({0, 0, 20, 0}, {4, 2}, 5), (V{{1, 5}, {7, 11}, {13, 17}, {19, 20}}));
  // An odd count doubles the period (8): [2, 1, 1] at phase 4 starts at the off "2".
  EXPECT_EQ(pieces({0, 0, 10, 0}, {2, 1, 1}, 4), (V{{2, 3}, {4, 6}, {7, 8}}));
  // A dash over a vertex stays one sub-path.
  const auto bend = pieces({0, 0, 3, 0, 3, 3}, {5, 1}, 0);
  // The dash of 5 covers the first leg of 3 and 2 units of the second; the gap of 1 then uses up
  // the line. Staying in one sub-path lets the stroker join the corner instead of capping both
  // sides.
  EXPECT_EQ(bend.size(), 1u);
}

TEST(TileRasterizer, HugeMagnifiedDashedLineStaysBounded) {
  // A zoom-offset line one zoom coarser (dz = 1, no clip by default) with a tiny dash and
  // a huge coordinate range: cut only inside the window and capped per line.
  Layer l;
  l.name = "lines";
  // At a scale of 512 / 4096 the line is a million pixels long, and a period of 0.02 pixels would
  // cut it into some fifty million dashes.
  l.add(2, geometry(2, {{{-4000000, 2048}, {4000000, 2048}}}), {});
  const TileKey data(13, 4500, 3000), display(14, 9000, 6000);
  const auto t = theme(R"([{"id":"d","type":"line","source":"s","source-layer":"lines","paint":{"line-color":"#000","line-width":1,"line-dasharray":[0.01,0.01]}}])");
  const Input in = oneSource(render_test::prepareLayers(data, {l}));
  const ImageRef img = TileRasterizer::rasterize(in.data(display), nullptr, *t, 1, 13);
  ASSERT_TRUE(img);
  // Data y 2048 maps to 256, the bottom edge of the tile, so half of the 1 pixel stroke falls into
  // row 255.
  EXPECT_GT(qAlpha(img.image().pixel(100, 255)), 0);

  QPainterPath capped;
  const float line[] = {0, 0, 1e7f, 0};
  // The budget is passed by pointer and limits the dashes cut. Each piece takes a move and a line,
  // so 100 dashes and the solid remainder stay within 2 * 101 + 1 elements.
  int budget = 100;
  TileRasterizer::_dashRun(capped, line, 4, DataToTileTransform{1, 0, 0}, {1, 1}, false, 0, &budget);
  EXPECT_LE(capped.elementCount(), 2 * 101 + 1);
  // Running out of budget must not shorten the line: its last element is still the far end.
  EXPECT_DOUBLE_EQ(capped.elementAt(capped.elementCount() - 1).x, 1e7) << "the rest is drawn solid";
}

TEST(TileRasterizer, CasingKeepsATransparentMiddle) {
  Layer l;
  l.name = "roads";
  // The line overshoots the tile by 10 units on both sides, which keeps its ends out of the
  // picture.
  l.add(2, geometry(2, {{{u(-10), u(128)}, {u(266), u(128)}}}), {});
  const auto t = theme(R"([
    {"id":"bg","type":"background","paint":{"background-color":"#ff0000"}},
    {"id":"c","type":"line","source":"s","source-layer":"roads","paint":{"line-color":"#0000ff","line-width":4,"line-gap-width":8}}])");
  const Input in = oneSource(render_test::prepareLayers(kKey, {l}));
  const ImageRef img = TileRasterizer::rasterize(in.data(kKey), nullptr, *t, 1, 14);
  ASSERT_TRUE(img);
  // With a gap of 8 and a width of 4 the blue bands cover 4 to 8 units from the centre line. An
  // offset of 6 is the middle of a band, 11 is outside, and at 0 the red background must survive:
  // the gap may not be painted over or erased down to transparency.
  EXPECT_EQ(px(img, 100, 128), qRgb(255, 0, 0)) << "the background shows through the gap";
  EXPECT_EQ(px(img, 100, 128 - 6), qRgb(0, 0, 255));
  EXPECT_EQ(px(img, 100, 128 + 6), qRgb(0, 0, 255));
  EXPECT_EQ(px(img, 100, 128 - 11), qRgb(255, 0, 0));
  EXPECT_TRUE(matchesGolden(img.image(), "raster_casing"));
}

TEST(TileRasterizer, CirclesAreCulledAtTheEdges) {
  // The circle's centre lies 10 units left of the tile. Radius 7 and a stroke of 2 reach 9 and
  // stay outside, while radius 12 reaches 14 and so 4 units into the tile. Culling has to count
  // the stroke and not the centre alone.
  auto render = [&](double radius) {
    Layer l;
    l.name = "pts";
    l.add(1, geometry(1, {{{u(-10), u(100)}}}), {});
    l.add(1, geometry(1, {{{u(128), u(128)}}}), {});
    const QString style = QStringLiteral(R"([{"id":"c","type":"circle","source":"s","source-layer":"pts","paint":{"circle-radius":%1,"circle-color":"#008000","circle-stroke-width":2,"circle-stroke-color":"#000"}}])").arg(radius);
    const auto t = theme(style.toUtf8().constData());
    const Input in = oneSource(render_test::prepareLayers(kKey, {l}));
    return TileRasterizer::rasterize(in.data(kKey), nullptr, *t, 1, 14);
  };
  const ImageRef small = render(7), large = render(12);
  ASSERT_TRUE(small && large);
  EXPECT_EQ(qAlpha(px(small, 0, 100)), 0);
  EXPECT_GT(qAlpha(px(large, 0, 100)), 0);
  EXPECT_EQ(px(large, 128, 128), qRgb(0, 128, 0));
  EXPECT_TRUE(matchesGolden(large.image(), "raster_circles"));
}

TEST(TileRasterizer, RasterColourFilter) {
  const auto t = theme(R"([{"id":"r","type":"raster","source":"sat","paint":{"raster-saturation":-1,"raster-brightness-min":0.2,"raster-brightness-max":0.8}}])");
  QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
  img.fill(qRgb(240, 60, 0));
  // The left 64 columns are black above and white below; the rest keeps the orange, whose channels
  // average (240 + 60 + 0) / 3 = 100.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 64; ++x) img.setPixel(x, y, y < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  Input in;
  in.rasters.emplace_back("sat", RenderRaster(kKey, ImageRef::adopt(img)));
  const ImageRef out = TileRasterizer::rasterize(in.data(kKey), nullptr, *t, 1, 10);
  ASSERT_TRUE(out);
  // The brightness range maps a value v to 51 + 0.6 * v: black gives 51, white 51 + 153 = 204, and
  // the grey of 100 gives 111.
  EXPECT_EQ(px(out, 10, 10), qRgb(51, 51, 51)) << "black";
  EXPECT_EQ(px(out, 10, 200), qRgb(204, 204, 204)) << "white";
  const int grey = qRed(px(out, 200, 200));
  EXPECT_EQ(qGreen(px(out, 200, 200)), grey);
  EXPECT_NEAR(grey, 51 + 0.6 * 100, 2) << "the average of the channels, then the brightness range";
  // A tolerance of 4 instead of the default 24, because flat colour areas have no antialiased
  // edges to forgive.
  EXPECT_TRUE(matchesGolden(out.image(), "raster_colour_filter", 4));
}

TEST(TileRasterizer, ColourMatrixTable) {
  auto filterFor = [](const char* paint) {
    const QString style = QStringLiteral(R"([{"id":"r","type":"raster","source":"sat","paint":%1}])").arg(QString::fromUtf8(paint));
    const auto t = theme(style.toUtf8().constData());
    // The cast holds because the style above consists of one raster layer; a filter that changes
    // nothing comes back empty, which is why the calls below that dereference it all set a real
    // change.
    return TileRasterizer::_rasterColorFilter(static_cast<const RasterThemeLayer&>(*t->layers[0]), EvalContext::layer(10));
  };
  EXPECT_FALSE(filterFor("{}"));
  // A full turn of the hue is no change, so it counts as no filter, just like an empty paint.
  EXPECT_FALSE(filterFor(R"({"raster-hue-rotate":360})"));
  EXPECT_EQ(*filterFor(R"({"raster-hue-rotate":-90})"), *filterFor(R"({"raster-hue-rotate":270})"));
  // The strongest contrast must still give a finite slope, 1000 here.
  EXPECT_DOUBLE_EQ((*filterFor(R"({"raster-contrast":1})"))[0], 1000);
  // The lowest contrast multiplies by 0 and adds 127.5, which turns each value into mid-grey. The
  // matrix has five entries per row and index 4 is the constant added to the first channel.
  const auto flat = *filterFor(R"({"raster-contrast":-1})");
  EXPECT_DOUBLE_EQ(flat[0], 0);
  EXPECT_DOUBLE_EQ(flat[4], 127.5);
  // Without saturation each output channel is the plain average of the three inputs, so all nine
  // colour entries are a third.
  const auto grey = *filterFor(R"({"raster-saturation":-1})");
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[r * 5 + c], 1.0 / 3, 1e-12);
  // A x B applies B first.
  const ColorMatrix shift = {1, 0, 0, 0, 10, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  const ColorMatrix twice = {2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0};
  // Shifting first gives 2 * (v + 10) = 2v + 20, while doubling first gives 2v + 10. Swapping the
  // operands would thus change the colours, which makes the order part of the contract.
  EXPECT_DOUBLE_EQ(TileRasterizer::_multiplyColorMatrix(twice, shift)[4], 20);
  EXPECT_DOUBLE_EQ(TileRasterizer::_multiplyColorMatrix(shift, twice)[4], 10);
}

TEST(TileRasterizer, RasterDescendantsStayInsideTheirDisplayTile) {
  const auto t = theme(R"([{"id":"r","type":"raster","source":"sat"}])");
  // At zoom 13 this tile's children are columns 4100 and 4101 in rows 2730 and 2731, so column
  // 4102 belongs to the tile next to it. Two zooms deeper its columns start at 2050 * 4 = 8200,
  // which puts 8203 in the fourth column of the top row: x from 192 to 256, y from 0 to 64.
  const TileKey display(12, 2050, 1365);
  Input in;
  std::vector<RenderRaster> list;
  list.emplace_back(TileKey(13, 4100, 2730), ImageRef::adopt(render_test::solid(256, 256, Qt::red)));    // upper left
  list.emplace_back(TileKey(13, 4101, 2731), ImageRef::adopt(render_test::solid(256, 256, Qt::blue)));   // lower right
  list.emplace_back(TileKey(13, 4102, 2730), ImageRef::adopt(render_test::solid(256, 256, Qt::green)));  // a sibling's
  list.emplace_back(TileKey(14, 8203, 5460), ImageRef::adopt(render_test::solid(256, 256, Qt::yellow))); // two deeper
  in.descendantRasters.emplace_back("sat", std::move(list));
  const ImageRef out = TileRasterizer::rasterize(in.data(display), nullptr, *t, 1, 11);
  ASSERT_TRUE(out);
  EXPECT_EQ(px(out, 10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(px(out, 200, 200), qRgb(0, 0, 255));
  EXPECT_EQ(px(out, 200, 10), qRgb(255, 255, 0)) << "a 64-unit square of the deeper tile";
  // This point is in the upper right quarter but left of the yellow square, so no given image
  // covers it. It has to stay transparent, like the lower left quarter.
  EXPECT_EQ(qAlpha(px(out, 150, 10)), 0) << "the sibling's tile is not stretched over this one";
  EXPECT_EQ(qAlpha(px(out, 10, 200)), 0);
}

TEST(TileRasterizer, CoarserRasterShowsItsQuarter) {
  const auto t = theme(R"([{"id":"r","type":"raster","source":"sat"}])");
  QImage img(512, 512, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  // Paints the lower left quarter of the 512 pixel image. The display tile is column 2050 - 2 *
  // 1025 = 0 and row 1365 - 2 * 682 = 1 of the raster's tile, which is that quarter.
  for (int y = 256; y < 512; ++y)
    for (int x = 0; x < 256; ++x) img.setPixel(x, y, qRgb(0, 0, 255));
  Input in;
  in.rasters.emplace_back("sat", RenderRaster(TileKey(11, 1025, 682), ImageRef::adopt(img)));
  const ImageRef out = TileRasterizer::rasterize(in.data(TileKey(12, 2050, 1365)), nullptr, *t, 1, 11);
  ASSERT_TRUE(out);
  // Two opposite corners must both be blue: white in either would mean a wrong quarter or a crop
  // that is too large.
  EXPECT_EQ(px(out, 5, 5), qRgb(0, 0, 255));
  EXPECT_EQ(px(out, 250, 250), qRgb(0, 0, 255));
}

TEST(TileRasterizer, DenseCityWithTheStreetStyle) {
  const auto t = streetStyle();
  ASSERT_TRUE(t);
  const Input in = denseCityInput();
  // Display zoom 15 over a zoom-14 data tile: the layer's zoom offset of -1 draws style zoom 14.
  const TileKey display(15, 18001, 12000);
  const ImageRef img = TileRasterizer::rasterize(in.data(display), nullptr, *t, 1, 14);
  ASSERT_TRUE(img);
  EXPECT_TRUE(matchesGolden(img.image(), "raster_dense_city_z15"));
  // The pixel ratio doubles the image while the style zoom stays 14, so widths keep their size in
  // tile units and just gain detail.
  const ImageRef hi = TileRasterizer::rasterize(in.data(display), nullptr, *t, 2, 14);
  ASSERT_TRUE(hi);
  EXPECT_EQ(hi.width(), 512);
  EXPECT_TRUE(matchesGolden(hi.image(), "raster_dense_city_z15_x2"));
}

TEST(TileRasterizer, DeeperDataTilesAreClippedToTheirSquare) {
  const auto t = theme(R"([{"id":"f","type":"fill","source":"s","source-layer":"a","paint":{"fill-color":"#000"}}])");
  Layer l;
  l.name = "a";
  l.add(3, geometry(3, {square(-60, -60, 316, 316)}), {});  // spills into the buffer
  const TileKey display(13, 4500, 3000);
  Input in;
  // The two children given are the upper left and the lower right, each drawn at half size into
  // its own quarter. The other two quarters have no data tile and must stay empty.
  in.descendants.emplace_back("s", std::vector<PreparedTilePtr>{render_test::prepareLayers(TileKey(14, 9000, 6000), {l}),
                                                                render_test::prepareLayers(TileKey(14, 9001, 6001), {l})});
  const ImageRef out = TileRasterizer::rasterize(in.data(display), nullptr, *t, 1, 13);
  ASSERT_TRUE(out);
  EXPECT_EQ(qAlpha(px(out, 64, 64)), 255);
  EXPECT_EQ(qAlpha(px(out, 192, 192)), 255);
  EXPECT_EQ(qAlpha(px(out, 192, 64)), 0);
  EXPECT_EQ(qAlpha(px(out, 64, 192)), 0);
}

TEST(PatternResolverTest, AnswersAreRememberedNoneIncluded) {
  QImage sheet(32, 16, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::blue);
  PatternResolver r(PatternSource{sheet, 2, [](const QString& n) -> std::optional<SpriteRegion> {
                                    if (n == "dots") return SpriteRegion{QRectF(0, 0, 16, 8), 16, 8};
                                    if (n == "thin") return SpriteRegion{QRectF(0, 0, 0.4, 8), 0.4, 8};
                                    return std::nullopt;
                                  }});
  // The second question about the same unknown name must not call the lookup again: an answer of
  // none is remembered like any other, so the count stays at 1.
  EXPECT_EQ(r.imageFor("missing"), nullptr);
  EXPECT_EQ(r.imageFor("missing"), nullptr);
  EXPECT_EQ(r.lookups(), 1);
  // The region is 0.4 pixels wide, so no image can be cut from it. The resolver answers null, as
  // it does for an unknown name.
  EXPECT_EQ(r.imageFor("thin"), nullptr) << "narrower than a pixel";
  const QImage* dots = r.imageFor("dots");
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->size(), QSize(16, 8));
  EXPECT_DOUBLE_EQ(r.atlasPixelRatio(), 2);
  // Disposing drops the answers too: a name that had an image a moment ago now gives null.
  r.dispose();
  EXPECT_EQ(r.imageFor("dots"), nullptr);
}

TEST(TileRasterizer, LinePatternIsStampedAlongTheLine) {
  // A 16 x 8 image on a line of width 4: stamps every 8 units, the first centred 4 units in.
  QImage sheet(16, 8, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  // The image is scaled by 4 / 8 = 0.5 to fit the line's width, so the 2 pixel bar becomes 1 unit
  // wide and a stamp is 8 units long.
  for (int y = 0; y < 8; ++y)
    for (int x = 7; x < 9; ++x) sheet.setPixel(x, y, qRgb(0, 0, 0));  // a bar at the stamp's centre
  PatternResolver patterns(PatternSource{sheet, 1, [](const QString& n) -> std::optional<SpriteRegion> {
                                           if (n != "bar") return std::nullopt;
                                           return SpriteRegion{QRectF(0, 0, 16, 8), 16, 8};
                                         }});
  Layer l;
  l.name = "lines";
  l.add(2, geometry(2, {{{u(0), u(100)}, {u(200), u(100)}}}), {});
  const auto t = theme(R"([{"id":"p","type":"line","source":"s","source-layer":"lines","paint":{"line-width":4,"line-pattern":"bar"}}])");
  const Input in = oneSource(render_test::prepareLayers(kKey, {l}));
  const ImageRef img = TileRasterizer::rasterize(in.data(kKey), &patterns, *t, 1, 14);
  ASSERT_TRUE(img);
  // Bars are expected at the stamp centres, 4 and 12. Position 8 is where two stamps meet and must
  // stay nearly clear, which a plain stroke would not.
  EXPECT_GT(qAlpha(px(img, 4, 100)), 100);
  EXPECT_GT(qAlpha(px(img, 12, 100)), 100);
  EXPECT_LT(qAlpha(px(img, 8, 100)), 60);
  // A sprite the resolver lacks falls back to the plain stroke.
  const auto fallback = theme(R"([{"id":"p","type":"line","source":"s","source-layer":"lines","paint":{"line-width":4,"line-color":"#00f","line-pattern":"none-such"}}])");
  const ImageRef plain = TileRasterizer::rasterize(in.data(kKey), &patterns, *fallback, 1, 14);
  ASSERT_TRUE(plain);
  EXPECT_EQ(px(plain, 8, 100), qRgb(0, 0, 255));
}

// Vertices a fraction of a pixel apart are thinned while the path is built: the dense
// line must still look like its two-point form and keep its exact end.
TEST(TileRasterizer, DenseSubPixelVerticesDrawLikeTheirOutline) {
  std::vector<Point> dense;
  // Each vertex moves 1/16 of a pixel to the right and flips y by the same amount, so the line is
  // a fine zigzag that can't be told from a straight one by eye.
  for (std::int64_t x = u(20); x < u(236); ++x) dense.push_back({x, u(128) + (x % 2)});
  dense.push_back({u(236) + 3, u(128)});  // a last step of 3/16 pixel
  Layer a, b;
  a.name = b.name = "roads";
  a.add(2, geometry(2, {dense}), {});
  b.add(2, geometry(2, {{{u(20), u(128)}, {u(236) + 3, u(128)}}}), {});
  const auto t = theme(R"([
    {"id":"l","type":"line","source":"s","source-layer":"roads",
     "layout":{"line-cap":"butt","line-join":"round"},"paint":{"line-color":"#000000","line-width":3}}])");
  // Runs at two ratios because thinning depends on distances in pixels: at ratio 2 the same
  // vertices lie twice as far apart.
  for (double ratio : {1.0, 2.0}) {
    const Input denseIn = oneSource(render_test::prepareLayers(kKey, {a}));
    const Input plainIn = oneSource(render_test::prepareLayers(kKey, {b}));
    const ImageRef d = TileRasterizer::rasterize(denseIn.data(kKey), nullptr, *t, ratio, 14);
    const ImageRef p = TileRasterizer::rasterize(plainIn.data(kKey), nullptr, *t, ratio, 14);
    ASSERT_TRUE(d && p);
    // Counts pixels whose coverage differs clearly. A handful is allowed for the zigzag; lost or
    // bent stretches of the line would give many more.
    int differing = 0;
    for (int y = 0; y < d.height(); ++y)
      for (int x = 0; x < d.width(); ++x)
        if (std::abs(qAlpha(px(d, x, y)) - qAlpha(px(p, x, y))) > 48) ++differing;
    EXPECT_LT(differing, 8) << "ratio " << ratio;
    // The end at 236 + 3/16 units: the pixel just inside it is covered, the one after is not.
    const int end = int(std::floor((236 + 3.0 / 16) * ratio));
    EXPECT_GT(qAlpha(px(d, end - 1, int(128 * ratio))), 200) << "ratio " << ratio;
    EXPECT_EQ(qAlpha(px(d, end + 2, int(128 * ratio))), 0) << "ratio " << ratio;
  }
}

namespace {

// Geometry lying just outside the tile still paints the strip its stroke, miter or fill
// reaches into; geometry beyond that reach paints nothing.
TEST(TileRasterizer, GeometryOutsideTheTileDrawsWhatReachesIn) {
  // One row per shape, each drawn alone under its own style layer. The geometry type must fit the
  // layer type, since it is encoded as given.
  struct Case {
    const char* name;
    const char* layer;  // style layer JSON
    int type;           // 2 line, 3 polygon
    std::vector<Point> geometry;
    bool paintsEdge;    // the pixel at (128, 0) is painted
  };
  const char* wideLine =
      R"({"id":"l","type":"line","source":"s","source-layer":"roads","paint":{"line-color":"#000000","line-width":10}})";
  const char* mitred =
      R"({"id":"l","type":"line","source":"s","source-layer":"roads","layout":{"line-join":"miter"},"paint":{"line-color":"#000000","line-width":6}})";
  const char* fill = R"({"id":"f","type":"fill","source":"s","source-layer":"roads","paint":{"fill-color":"#000000"}})";
  // The stroke at y = -3 reaches 5 units to y = 2, and the one at -12 ends at -7. For the mitred
  // turn half the width is 3, which from -4.5 would stop at -1.5; the sharp angle stretches the
  // tip by about 6.1, to y = 1.6. So an outline test has to count the miter and not just half the
  // width.
  const std::vector<Case> cases = {
      {"stroke reaches in", wideLine, 2, {{u(20), u(-3)}, {u(236), u(-3)}}, true},
      {"stroke beyond reach", wideLine, 2, {{u(20), u(-12)}, {u(236), u(-12)}}, false},
      // A sharp turn at (128, -5): its miter tip reaches below the tile's top edge.
      {"miter tip reaches in", mitred, 2, {{u(108), u(-40)}, {u(128), u(-4.5)}, {u(148), u(-40)}}, true},
      {"fill touching the edge", fill, 3, {square(100, -20, 156, 0.5)}, true},
      {"fill above the tile", fill, 3, {square(100, -20, 156, -2)}, false},
  };
  for (const Case& c : cases) {
    Layer l;
    l.name = "roads";
    l.add(std::uint64_t(c.type), geometry(std::uint64_t(c.type), {c.geometry}), {});
    const std::string layers = std::string("[") + c.layer + "]";
    const auto t = theme(layers.c_str());
    const Input in = oneSource(render_test::prepareLayers(kKey, {l}));
    const ImageRef img = TileRasterizer::rasterize(in.data(kKey), nullptr, *t, 1.0, 14);
    // A shape that paints nothing leaves no image at all, which counts as an alpha of 0.
    const int alpha = img ? qAlpha(px(img, 128, 0)) : 0;
    if (c.paintsEdge) {
      // The fill ends at y = 0.5 and covers half of the pixel row, an alpha of about 128, so the
      // threshold has to lie below that.
      EXPECT_GT(alpha, 100) << c.name;
    } else {
      EXPECT_EQ(alpha, 0) << c.name;
    }
  }
}

}  // namespace

// Lines and fills skip the painter only on a plain tile image: a canvas with its own
// opacity or a rotation still gets them through the painter, opacity and turn included.
TEST(TileRasterizer, CanvasOpacityAndRotationAreHonoured) {
  Layer l;
  l.name = "roads";
  l.add(2, geometry(2, {{{u(-10), u(128)}, {u(266), u(128)}}}), {});
  const auto t = theme(R"([{"id":"l","type":"line","source":"s","source-layer":"roads","paint":{"line-color":"#000000","line-width":4}}])");
  const Input in = oneSource(render_test::prepareLayers(kKey, {l}));

  QImage faded(256, 256, QImage::Format_ARGB32_Premultiplied);
  faded.fill(Qt::transparent);
  {
    QPainter p(&faded);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(0.5);
    ASSERT_TRUE(TileRasterizer::paint(p, in.data(kKey), nullptr, *t, 14));
  }
  // Half of 255 is 127.5. A line written straight into the image would ignore the painter's
  // opacity and give 255.
  EXPECT_NEAR(qAlpha(faded.pixel(100, 128)), 128, 2);

  QImage turned(256, 256, QImage::Format_ARGB32_Premultiplied);
  turned.fill(Qt::transparent);
  {
    QPainter p(&turned);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Together these two send a point (x, y) to (256 - y, x), so the line at y = 128 becomes the
    // column x = 128. The shift is needed because the turn alone would move the tile to negative
    // x.
    p.translate(256, 0);
    p.rotate(90);
    ASSERT_TRUE(TileRasterizer::paint(p, in.data(kKey), nullptr, *t, 14));
  }
  EXPECT_EQ(qAlpha(turned.pixel(128, 50)), 255) << "the line turned upright";
  // On an unturned line this pixel would be black.
  EXPECT_EQ(qAlpha(turned.pixel(50, 128)), 0);
}

// Feature contexts and filter verdicts are kept with the prepared tile from one
// rasterization to the next: another style over the same data, or the same style at
// another zoom, must still get its own verdicts.
TEST(TileRasterizer, KeptFilterVerdictsFollowTheStyleAndTheZoom) {
  Layer l;
  l.name = "roads";
  l.add(2, geometry(2, {{{u(10), u(64)}, {u(246), u(64)}}}), {{"class", Value::str("a")}});
  l.add(2, geometry(2, {{{u(10), u(192)}, {u(246), u(192)}}}), {{"class", Value::str("b")}});
  const Input in = oneSource(render_test::prepareLayers(kKey, {l}));
  // The filter is pasted into the style as raw JSON, so the styles differ in their filter alone
  // and all read the same prepared tile.
  auto lineWhere = [](const char* filter) {
    return theme((std::string(R"([{"id":"l","type":"line","source":"s","source-layer":"roads","filter":)") + filter +
                  R"(,"paint":{"line-color":"#000000","line-width":4}}])")
                     .c_str());
  };
  struct Case {
    const char* name;
    std::shared_ptr<const Theme> style;
    double zoom;
    bool top, bottom;  // which line is drawn
  };
  const auto classA = lineWhere(R"(["==", ["get", "class"], "a"])");
  const auto classB = lineWhere(R"(["==", ["get", "class"], "b"])");
  const auto fromZoom15 = lineWhere(R"([">=", ["zoom"], 15])");
  // The order of the rows is the test: each one runs on what the rows before it left with the
  // tile. Class a comes back after class b, and the zoom filter goes below, at and below its limit
  // again, so a verdict kept under too weak a key shows up as a wrong line.
  const std::vector<Case> cases = {
      {"class a", classA, 14, true, false},
      {"class b over the same data", classB, 14, false, true},
      {"class a again", classA, 14, true, false},
      {"zoom filter below its zoom", fromZoom15, 14, false, false},
      {"zoom filter at its zoom", fromZoom15, 15, true, true},
      {"zoom filter back below", fromZoom15, 14, false, false},
  };
  for (const Case& c : cases) {
    const ImageRef img = TileRasterizer::rasterize(in.data(kKey), nullptr, *c.style, 1, c.zoom);
    const int top = img ? qAlpha(px(img, 128, 64)) : 0, bottom = img ? qAlpha(px(img, 128, 192)) : 0;
    // The lines are 4 units wide, so the sampled row is fully covered when its line is drawn. With
    // both lines filtered out there is no image and both alphas read 0.
    EXPECT_EQ(top == 255, c.top) << c.name;
    EXPECT_EQ(bottom == 255, c.bottom) << c.name;
  }
  // A casing and its line share one filter text, and so its verdicts: both are drawn.
  const auto cased = theme(R"([
    {"id":"casing","type":"line","source":"s","source-layer":"roads","filter":["==", ["get", "class"], "b"],
     "paint":{"line-color":"#ff0000","line-width":10}},
    {"id":"line","type":"line","source":"s","source-layer":"roads","filter":["==", ["get", "class"], "b"],
     "paint":{"line-color":"#0000ff","line-width":4}}])");
  const ImageRef img = TileRasterizer::rasterize(in.data(kKey), nullptr, *cased, 1, 14);
  ASSERT_TRUE(img);
  EXPECT_EQ(px(img, 128, 192), qRgba(0, 0, 255, 255));
  EXPECT_EQ(px(img, 128, 196), qRgba(255, 0, 0, 255));
  EXPECT_EQ(qAlpha(px(img, 128, 64)), 0);
}

// A display tile drawn from more descendant tiles than the kept contexts hold: every layer
// still finds each tile's features (the kept entries stay while one rasterization runs).
TEST(TileRasterizer, ManyDescendantTilesWithSeveralLayers) {
  const auto t = theme(R"([
    {"id":"f","type":"fill","source":"s","source-layer":"a","filter":["==", ["get", "kind"], "x"],
     "paint":{"fill-color":"#000000"}},
    {"id":"g","type":"fill","source":"s","source-layer":"a","filter":["==", ["get", "kind"], "x"],
     "paint":{"fill-color":"#0000ff","fill-opacity":["case", ["==", ["get", "kind"], "x"], 1, 0]}}])");
  Layer l;
  l.name = "a";
  l.add(3, geometry(3, {square(16, 16, 240, 240)}), {{"kind", Value::str("x")}});
  const TileKey display(13, 4500, 3000);
  Input in;
  std::vector<PreparedTilePtr> children;
  // The four children fill the display tile, one per quarter, and each carries the same square.
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) children.push_back(render_test::prepareLayers(TileKey(14, 9000 + dx, 6000 + dy), {l}));
  in.descendants.emplace_back("s", children);
  // The second round starts with whatever the first one left kept, so reuse is checked as well as
  // the first filling.
  for (int round = 0; round < 2; ++round) {
    const ImageRef out = TileRasterizer::rasterize(in.data(display), nullptr, *t, 1, 13);
    ASSERT_TRUE(out);
    // Samples the middle of each quarter. The blue layer lies over the black one and takes its
    // opacity from the feature's property, so a tile whose features the second layer failed to
    // find would show black instead.
    for (int y : {64, 192})
      for (int x : {64, 192}) EXPECT_EQ(px(out, x, y), qRgba(0, 0, 255, 255)) << x << "," << y << " round " << round;
  }
}

TEST(TileRasterizer, ThinRoundJoinedStreetsBendRound) {
  // A 3 px street bending by 85 degrees, round joins and caps: its pixels match the exact
  // area (every point within 1.5 px of the line), sampled 16 x 16 per pixel, at the bend
  // too. A mitred corner pokes out about 0.4 px there, which the same count sees.
  const std::vector<QPointF> line = {{128, 200}, {128, 60}, {227.6, 51.3}};
  // Distance from a point to the nearest segment. Projecting onto the segment and clamping the
  // factor to 0..1 gives round ends and a round bend, the very shape that round caps and joins
  // should have. Each segment needs a length above 0, as its square is the divisor.
  auto distanceToLine = [&](QPointF p) {
    double best = 1e9;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const QPointF a = line[i], d = line[i + 1] - a;
      const double k = std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
      const QPointF q = a + k * d - p;
      best = std::min(best, std::hypot(q.x(), q.y()));
    }
    return best;
  };
  // Draws the street with the given join and returns how many pixels near the bend are off; inked
  // is reset and gives the number of pixels with any paint.
  auto offPixels = [&](const char* join, int& inked) {
    Layer l;
    l.name = "roads";
    std::vector<Point> pts;
    for (const QPointF& p : line) pts.push_back({u(p.x()), u(p.y())});
    l.add(2, geometry(2, {pts}), {});
    const std::string style = std::string(R"([{"id":"r","type":"line","source":"s","source-layer":"roads",
        "layout":{"line-join":")") + join + R"(","line-cap":"round"},"paint":{"line-color":"#000","line-width":3}}])";
    const auto t = theme(style.c_str());
    const Input in = oneSource(render_test::prepareLayers(kKey, {l}));
    const ImageRef img = TileRasterizer::rasterize(in.data(kKey), nullptr, *t, 1, 14);
    // An EXPECT, since the ASSERT macros can't be used in a function that returns a value. A
    // missing image is read as alpha 0 further down.
    EXPECT_TRUE(img);
    int off = 0;
    inked = 0;
    // A window of 30 x 30 pixels round the bend at (128, 60); the far ends of the street stay out
    // of the count.
    for (int y = 50; y < 80; ++y) {
      for (int x = 115; x < 145; ++x) {
        int inside = 0;
        for (int sy = 0; sy < 16; ++sy)
          for (int sx = 0; sx < 16; ++sx) inside += distanceToLine({x + (sx + 0.5) / 16, y + (sy + 0.5) / 16}) <= 1.5;
        // Turns the 256 samples into an alpha with rounding: 256 inside give 255, 128 give 128,
        // none give 0.
        const int truth = (inside * 255 + 128) / 256;
        const int ours = img ? qAlpha(px(img, x, y)) : 0;
        inked += ours > 0;
        off += std::abs(ours - truth) > 24;
      }
    }
    return off;
  };
  int inked = 0;
  EXPECT_EQ(offPixels("round", inked), 0);
  // Makes sure that the street really passes through the window, so that the zero above speaks of
  // drawn pixels.
  EXPECT_GT(inked, 60);
  EXPECT_GT(offPixels("miter", inked), 0) << "the count tells a mitred corner from a round one";
}

// A rasterization spread over frames, one style layer a step, while other tiles (other
// data, another zoom, another size) are drawn between the steps on the same thread: the
// image is the one drawn in one go, pixel for pixel.
TEST(TileRasterizer, SessionInStepsDrawsLikeOneGo) {
  const auto t = streetStyle();
  ASSERT_TRUE(t);
  const Input city = denseCityInput();
  const Input other = denseCityInput(9001);
  const Input third = denseCityInput(9002);
  const TileKey display(15, 18001, 12000);
  // The reference is drawn in one go before the session starts, with the same data, size and zoom.
  const ImageRef whole = TileRasterizer::rasterize(city.data(display), nullptr, *t, 2, 14);
  ASSERT_TRUE(whole);

  // A step stops after every feature drawn: a dense layer takes many steps.
  TileRasterizer::Session session(city.data(display), nullptr, *t, 2, 14);
  int steps = 0;
  // The callback says whether to stop; answering true each time makes the steps as short as they
  // can be. step() returns true once nothing is left to draw, which ends the loop.
  while (!session.step([] { return true; })) {
    ++steps;
    // Interrupts at steps 1, 26, 51 and so on, since a full drawing between every two steps would
    // make the test slow.
    if (steps % 25 != 1) continue;
    // The same data at another zoom too (its kept contexts change zoom).
    const int k = steps / 25;
    // The choice cycles with k: 0 takes the session's own data at ratio 2 and zoom 15, 1 other
    // data at ratio 1 and zoom 14, 2 a third tile at ratio 1 and zoom 15, and 3 the own data again
    // at zoom 14. The kept contexts are thus both pushed aside by other tiles and switched to
    // another zoom.
    const Input& between = k % 3 == 0 ? city : k % 2 ? other : third;
    EXPECT_TRUE(TileRasterizer::rasterize(between.data(TileKey(15, 18003, 12000)), nullptr, *t, k % 3 ? 1 : 2,
                                          k % 2 ? 14 : 15));
  }
  // Far more steps than layers proves that the drawing was also interrupted in the middle of
  // layers and not just between them.
  EXPECT_GT(steps, 10 * int(t->layers.size()));
  const ImageRef stepped = session.finish();
  ASSERT_TRUE(stepped);
  // Exact equality, without the golden tolerance: both images come from the same drawing code, so
  // any difference means that state leaked in from the drawings in between.
  EXPECT_EQ(stepped.image(), whole.image());
}
