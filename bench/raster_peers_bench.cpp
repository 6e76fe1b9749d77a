// The engine's fills and lines beside QPainter and (when built with it) cairo, on the same
// device-pixel geometry: the dense city fixture tiles (zoom 14 to 16 data) drawn whole
// into 512 and 1024 px images, every feature filled or stroked alone (one call each, as
// the tile rasterizer draws them) over white. Fills are the building and landuse
// polygons (non-zero rule), lines the roads at 2 to 8 px with round caps and joins; each
// opaque and at half opacity. One iteration draws the three tiles; times are the drawing
// thread's CPU time. "RealFill" draws the polygons of real tiles (bench/data/real-world) with
// large landuse, land cover and water areas, where a few shapes cover most of the picture.
//
// Each result reports its pixel error against a reference made here: every feature's
// coverage from 16 x 16 samples per pixel, composited in floating point in the same order.
// `err_mean` is the mean channel difference (0 .. 255) over the pixels the reference
// drew, `err_max` the largest, `err_over8_pct` the share of those pixels off by more than
// 8. Speed compares at equal accuracy only where these agree. VELMORA_BENCH_RASTER_DUMP=dir
// writes each picture and its reference there.
#include "bench/support/city_tiles.h"
#include "tilvex/render/coverage_rasterizer.h"
#include "tilvex/render/line_stroker.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#if VELMORA_HAVE_CAIRO
#include <cairo.h>
#endif
#if VELMORA_HAVE_PREVIOUS_RASTER
#include "previous_coverage_rasterizer.h"
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <time.h>
#include <vector>

namespace {

using namespace tilvex;

// One feature in device pixels: its parts (rings or polylines) back to back.
struct Shape {
  std::vector<double> xy;
  std::vector<std::size_t> starts;  // first point of each part
  double width = 0;                 // lines only
  std::array<int, 4> rgba{};        // straight colour, 0 .. 255

  std::size_t parts() const { return starts.size(); }
  std::size_t partBegin(std::size_t k) const { return starts[k]; }
  std::size_t partEnd(std::size_t k) const { return k + 1 < starts.size() ? starts[k + 1] : xy.size() / 2; }
};

struct Scene {
  std::vector<Shape> fills, lines;
};

enum class Kind { fills, lines };

constexpr std::array<std::array<int, 3>, 5> kPalette = {
    {{{201, 72, 52}}, {{52, 120, 201}}, {{70, 160, 80}}, {{230, 190, 60}}, {{120, 70, 160}}}};

enum class Source { city, real };

// Real tiles whose land cover, landuse and water polygons are large: a city's bay and
// parks, its hills, a coast of islands, a delta of paddy fields.
constexpr const char* kRealTiles[] = {"sanfrancisco/15-5237-12665.mvt", "sanfrancisco/15-5238-12667.mvt",
                                      "norway/12-2172-1068.mvt", "bangkok/12-3190-1889.mvt"};

std::vector<PreparedTile> sourceTiles(Source source) {
  std::vector<PreparedTile> tiles;
  if (source == Source::city) {
    for (int z = 14; z <= 16; ++z) {
      tiles.push_back(bench_support::preparedCityTile(z, {"transportation", "building", "landuse"}));
    }
    return tiles;
  }
  QStringList names;
  for (const char* name : kRealTiles) names << QLatin1String(name);
  // VELMORA_BENCH_RASTER_TILES=set/z-x-y.mvt,... draws others.
  if (qEnvironmentVariableIsSet("VELMORA_BENCH_RASTER_TILES")) {
    names = qEnvironmentVariable("VELMORA_BENCH_RASTER_TILES").split(u',', Qt::SkipEmptyParts);
  }
  for (const QString& name : names) {
    QFile file(QStringLiteral(VELMORA_BENCH_DATA_DIR "/real-world/") + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    PrepareInput in;
    in.z = 12;
    in.bytes = file.readAll();
    for (const char* layer : {"landuse", "landcover", "landuse_overlay", "water"})
      in.wanted.insert(layer, std::nullopt);
    tiles.push_back(tile_processor::prepareTileSync(in));
  }
  return tiles;
}

// The fixture tiles of `source` at `size` px: the three dense city tiles, or the real ones.
const std::vector<Scene>& scenes(Source source, int size, bool translucent) {
  static std::map<std::tuple<Source, int, bool>, std::vector<Scene>> all;
  auto [it, fresh] = all.try_emplace({source, size, translucent});
  if (!fresh) return it->second;
  for (const PreparedTile& tile : sourceTiles(source)) {
    Scene scene;
    int index = 0;
    for (const auto& [name, layer] : tile.layers) {
      const double scale = double(size) / double(layer.extent);
      const bool lines = name == QLatin1String("transportation");
      for (const PreparedFeature& f : layer.features) {
        if (f.type != (lines ? PreparedGeomType::line : PreparedGeomType::polygon)) continue;
        Shape s;
        for (const auto& part : f.parts) {
          s.starts.push_back(s.xy.size() / 2);
          for (float v : part) s.xy.push_back(double(v) * scale);
        }
        const auto& c = kPalette[std::size_t(index++) % kPalette.size()];
        s.rgba = {c[0], c[1], c[2], translucent ? 128 : 255};
        s.width = 2.0 + double(index % 7);  // 2 .. 8 px
        (lines ? scene.lines : scene.fills).push_back(std::move(s));
      }
    }
    it->second.push_back(std::move(scene));
  }
  return it->second;
}

const std::vector<Shape>& shapes(const Scene& s, Kind kind) { return kind == Kind::fills ? s.fills : s.lines; }

// ---- renderers ---------------------------------------------------------------------------

// Each feature's parts added, then filled: one call each, as the tile rasterizer draws them.
template <class Rasterizer, class Sink>
void drawThrough(QImage& image, const std::vector<Shape>& list, Kind kind) {
  static Rasterizer r;
  if (r.width() != image.width() || r.height() != image.height()) r.reset(image.width(), image.height());
  Sink sink(r);
  for (const Shape& s : list) {
    for (std::size_t k = 0; k < s.parts(); ++k) {
      const double* xy = s.xy.data() + 2 * s.partBegin(k);
      const std::size_t n = s.partEnd(k) - s.partBegin(k);
      if (kind == Kind::fills) {
        r.addPolygon(xy, n);
      } else {
        line_stroker::strokePolyline(xy, n, false, StrokeStyle{s.width, Qt::RoundCap, Qt::RoundJoin, 2}, sink);
      }
    }
    r.fill(image, qPremultiply(qRgba(s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3])));
  }
}

void drawEngine(QImage& image, const std::vector<Shape>& list, Kind kind) {
  drawThrough<CoverageRasterizer, RasterizerSink>(image, list, kind);
}

#if VELMORA_HAVE_PREVIOUS_RASTER
// The same through an earlier revision's rasterizer (VELMORA_BENCH_RASTER_PREVIOUS in
// bench/CMakeLists.txt), timed in the same run as today's.
void drawPrevious(QImage& image, const std::vector<Shape>& list, Kind kind) {
  drawThrough<tilvex_previous::CoverageRasterizer, tilvex_previous::RasterizerSink>(image, list, kind);
}
#endif

void drawQPainter(QImage& image, const std::vector<Shape>& list, Kind kind) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const Shape& s : list) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::size_t k = 0; k < s.parts(); ++k) {
      for (std::size_t i = s.partBegin(k); i < s.partEnd(k); ++i) {
        const QPointF pt(s.xy[2 * i], s.xy[2 * i + 1]);
        if (i == s.partBegin(k)) {
          path.moveTo(pt);
        } else {
          path.lineTo(pt);
        }
      }
      if (kind == Kind::fills) path.closeSubpath();
    }
    const QColor colour(s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]);
    if (kind == Kind::fills) {
      p.fillPath(path, colour);
    } else {
      p.strokePath(path, QPen(colour, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
  }
}

#if VELMORA_HAVE_CAIRO
void drawCairo(QImage& image, const std::vector<Shape>& list, Kind kind) {
  // The same memory: cairo's ARGB32 is premultiplied, native-endian, as the image's format.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                                                 image.height(), int(image.bytesPerLine()));
  cairo_t* cr = cairo_create(surface);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Shape& s : list) {
    cairo_new_path(cr);
    for (std::size_t k = 0; k < s.parts(); ++k) {
      for (std::size_t i = s.partBegin(k); i < s.partEnd(k); ++i) {
        if (i == s.partBegin(k)) {
          cairo_move_to(cr, s.xy[2 * i], s.xy[2 * i + 1]);
        } else {
          cairo_line_to(cr, s.xy[2 * i], s.xy[2 * i + 1]);
        }
      }
      if (kind == Kind::fills) cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, s.rgba[0] / 255.0, s.rgba[1] / 255.0, s.rgba[2] / 255.0, s.rgba[3] / 255.0);
    if (kind == Kind::fills) {
      cairo_fill(cr);
    } else {
      cairo_set_line_width(cr, s.width);
      cairo_stroke(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}
#endif

// ---- the supersampled reference ------------------------------------------------------------

constexpr int kSamples = 16;  // per pixel side

// Coverage (samples of kSamples^2) of one feature per pixel of a `size` square, through
// the intervals each sample row covers.
class SampleCoverage {
 public:
  explicit SampleCoverage(int size) : size_(size), rows_(std::size_t(size) * kSamples), count_(std::size_t(size) * size) {}

  // Non-zero fill of the rings of `s`.
  void addFill(const Shape& s) {
    for (std::size_t k = 0; k < s.parts(); ++k) {
      const std::size_t b = s.partBegin(k), e = s.partEnd(k);
      for (std::size_t i = b; i < e; ++i) {
        const std::size_t j = i + 1 < e ? i + 1 : b;
        edge(s.xy[2 * i], s.xy[2 * i + 1], s.xy[2 * j], s.xy[2 * j + 1]);
      }
    }
    for (int r : touched_) {
      auto& list = rows_[std::size_t(r)];
      std::sort(list.begin(), list.end());
      int winding = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const int before = winding;
        winding += int(list[i].second);
        if (before == 0 && winding != 0) spanStart_ = list[i].first;
        if (before != 0 && winding == 0) span(r, spanStart_, list[i].first);
      }
      list.clear();
    }
    touched_.clear();
  }

  // The union of discs of radius width / 2 around every point of the polylines of `s`
  // (round caps and joins).
  void addLines(const Shape& s) {
    const double h = s.width / 2;
    for (std::size_t k = 0; k < s.parts(); ++k) {
      const std::size_t b = s.partBegin(k), e = s.partEnd(k);
      for (std::size_t i = b; i + 1 < e || i == b; ++i) {
        const std::size_t j = i + 1 < e ? i + 1 : i;
        capsule(s.xy[2 * i], s.xy[2 * i + 1], s.xy[2 * j], s.xy[2 * j + 1], h);
      }
    }
    for (int r : touched_) {
      auto& list = rows_[std::size_t(r)];
      std::sort(list.begin(), list.end());
      // Merge the (start, end) intervals.
      double a = list[0].first, b = list[0].second;
      for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i].first > b) {
          span(r, a, b);
          a = list[i].first;
        }
        b = std::max(b, list[i].second);
      }
      span(r, a, b);
      list.clear();
    }
    touched_.clear();
  }

  // Composites `rgba` (straight) at the coverage over `image` (premultiplied floats, 4 per
  // pixel) and clears the coverage.
  void composite(std::vector<float>& image, const std::array<int, 4>& rgba) {
    const float a = float(rgba[3]) / 255.0f;
    const float src[4] = {float(rgba[0]) / 255.0f * a, float(rgba[1]) / 255.0f * a, float(rgba[2]) / 255.0f * a, a};
    for (std::size_t p : pixels_) {
      const float c = float(count_[p]) / float(kSamples * kSamples);
      count_[p] = 0;
      float* d = image.data() + 4 * p;
      for (int ch = 0; ch < 4; ++ch) d[ch] = src[ch] * c + d[ch] * (1.0f - a * c);
    }
    pixels_.clear();
  }

 private:
  void touch(int r) {
    if (rows_[std::size_t(r)].empty()) touched_.push_back(r);
  }

  // Sample rows at y = (r + 0.5) / kSamples crossing the edge (half-open in y).
  void edge(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    const int dir = y0 < y1 ? 1 : -1;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int rFrom = std::max(0, int(std::ceil(y0 * kSamples - 0.5)));
    const int rTo = std::min(size_ * kSamples, int(std::ceil(y1 * kSamples - 0.5)));
    for (int r = rFrom; r < rTo; ++r) {
      const double y = (r + 0.5) / kSamples;
      touch(r);
      rows_[std::size_t(r)].emplace_back(x0 + (x1 - x0) * (y - y0) / (y1 - y0), double(dir));
    }
  }

  // The interval of each sample row within `h` of the segment (convex, so one interval).
  void capsule(double x0, double y0, double x1, double y1, double h) {
    const int rFrom = std::max(0, int(std::ceil((std::min(y0, y1) - h) * kSamples - 0.5)));
    const int rTo = std::min(size_ * kSamples, int(std::ceil((std::max(y0, y1) + h) * kSamples - 0.5)));
    const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    for (int r = rFrom; r < rTo; ++r) {
      const double y = (r + 0.5) / kSamples;
      double lo = 1e300, hi = -1e300;
      for (auto [cx, cy] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
        const double d = h * h - (y - cy) * (y - cy);
        if (d >= 0) {
          lo = std::min(lo, cx - std::sqrt(d));
          hi = std::max(hi, cx + std::sqrt(d));
        }
      }
      if (len > 0 && dy != 0) {
        // The band |cross| <= h * len, within 0 <= projection <= len^2, on this row:
        // both are linear in x, so each gives an x interval.
        const auto range = [&](double k, double c, double from, double to, double& a, double& b) {
          // from <= k * x + c <= to
          if (k == 0) {
            if (c < from || c > to) a = 1, b = 0;
            else a = -1e300, b = 1e300;
            return;
          }
          a = (from - c) / k;
          b = (to - c) / k;
          if (a > b) std::swap(a, b);
        };
        double a1, b1, a2, b2;
        // cross = dx * (y - y0) - dy * (x - x0) = -dy * x + (dx * (y - y0) + dy * x0)
        range(-dy, dx * (y - y0) + dy * x0, -h * len, h * len, a1, b1);
        // proj = dx * (x - x0) + dy * (y - y0)
        range(dx, dy * (y - y0) - dx * x0, 0, len * len, a2, b2);
        const double a = std::max(a1, a2), b = std::min(b1, b2);
        if (a <= b) {
          lo = std::min(lo, a);
          hi = std::max(hi, b);
        }
      } else if (len > 0) {
        // Horizontal: the rectangle spans the row while it lies within h.
        if (std::abs(y - y0) <= h) {
          lo = std::min(lo, std::min(x0, x1));
          hi = std::max(hi, std::max(x0, x1));
        }
      }
      if (lo > hi) continue;
      touch(r);
      rows_[std::size_t(r)].emplace_back(lo, hi);
    }
  }

  // Counts the samples of row r with x in [a, b).
  void span(int r, double a, double b) {
    const int y = r / kSamples;
    const int from = std::max(0, int(std::ceil(a * kSamples - 0.5)));
    const int to = std::min(size_ * kSamples, int(std::ceil(b * kSamples - 0.5)));
    for (int sx = from; sx < to;) {
      const int px = sx / kSamples;
      const int next = std::min(to, (px + 1) * kSamples);
      const std::size_t p = std::size_t(y) * std::size_t(size_) + std::size_t(px);
      if (!count_[p]) pixels_.push_back(p);
      count_[p] = std::uint16_t(count_[p] + (next - sx));
      sx = next;
    }
  }

  int size_;
  // Per sample row: fills (x, winding step) crossings, lines (start, end) intervals.
  std::vector<std::vector<std::pair<double, double>>> rows_;
  std::vector<int> touched_;
  std::vector<std::uint16_t> count_;
  std::vector<std::size_t> pixels_;
  double spanStart_ = 0;
};

// The reference picture of one scene (premultiplied floats over white).
const std::vector<float>& reference(Source source, int size, bool translucent, Kind kind, std::size_t sceneIndex) {
  static std::map<std::tuple<Source, int, bool, Kind, std::size_t>, std::vector<float>> all;
  auto [it, fresh] = all.try_emplace({source, size, translucent, kind, sceneIndex});
  if (!fresh) return it->second;
  std::vector<float>& image = it->second;
  image.assign(std::size_t(size) * std::size_t(size) * 4, 1.0f);
  SampleCoverage cov(size);
  for (const Shape& s : shapes(scenes(source, size, translucent)[sceneIndex], kind)) {
    if (kind == Kind::fills) {
      cov.addFill(s);
    } else {
      cov.addLines(s);
    }
    cov.composite(image, s.rgba);
  }
  return image;
}

struct ErrorSum {
  double sum = 0;
  double max = 0;
  std::int64_t pixels = 0, over8 = 0;
};

void measureError(const QImage& got, const std::vector<float>& want, ErrorSum& e) {
  const int size = got.width();
  for (int y = 0; y < size; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(got.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      const float* w = want.data() + 4 * (std::size_t(y) * std::size_t(size) + std::size_t(x));
      if (w[0] == 1.0f && w[1] == 1.0f && w[2] == 1.0f) continue;  // left white
      const int g[4] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x])};
      double worst = 0;
      for (int ch = 0; ch < 4; ++ch) {
        const double d = std::abs(double(g[ch]) - double(w[ch]) * 255.0);
        e.sum += d / 4;
        worst = std::max(worst, d);
      }
      e.max = std::max(e.max, worst);
      ++e.pixels;
      if (worst > 8) ++e.over8;
    }
  }
}

// This thread's CPU time: the machine the benches run on is shared, and every renderer
// here draws on the calling thread.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

using DrawFn = void (*)(QImage&, const std::vector<Shape>&, Kind);

void run(benchmark::State& state, const std::string& label, DrawFn draw, Source source, Kind kind, int size,
         bool translucent) {
  const auto& list = scenes(source, size, translucent);
  std::vector<QImage> images;
  for (std::size_t i = 0; i < list.size(); ++i) images.emplace_back(size, size, QImage::Format_ARGB32_Premultiplied);
  std::int64_t features = 0;
  for (const Scene& s : list) features += std::int64_t(shapes(s, kind).size());
  for (auto _ : state) {
    for (QImage& img : images) img.fill(Qt::white);
    const double start = threadSeconds();
    for (std::size_t i = 0; i < list.size(); ++i) draw(images[i], shapes(list[i], kind), kind);
    state.SetIterationTime(threadSeconds() - start);
    benchmark::DoNotOptimize(images.data());
  }
  ErrorSum e;
  const QString dump = qEnvironmentVariable("VELMORA_BENCH_RASTER_DUMP");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::vector<float>& want = reference(source, size, translucent, kind, i);
    measureError(images[i], want, e);
    if (dump.isEmpty()) continue;
    // The picture and the reference, as <dir>/<benchmark name with - for />-<tile>.png.
    const QString name = dump + u'/' + QString::fromStdString(label).replace(u'/', u'-');
    images[i].save(name + QStringLiteral("-%1.png").arg(i));
    QImage ref(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
      auto* line = reinterpret_cast<QRgb*>(ref.scanLine(y));
      for (int x = 0; x < size; ++x) {
        const float* w = want.data() + 4 * (std::size_t(y) * std::size_t(size) + std::size_t(x));
        line[x] = qRgba(int(std::lround(w[0] * 255)), int(std::lround(w[1] * 255)), int(std::lround(w[2] * 255)),
                        int(std::lround(w[3] * 255)));
      }
    }
    ref.save(name + QStringLiteral("-%1-reference.png").arg(i));
  }
  state.counters["features"] = double(features);
  state.counters["err_mean"] = e.pixels ? e.sum / double(e.pixels) : 0;
  state.counters["err_max"] = e.max;
  state.counters["err_over8_pct"] = e.pixels ? 100.0 * double(e.over8) / double(e.pixels) : 0;
}

const int registered = [] {
  std::vector<std::pair<const char*, DrawFn>> renderers = {{"engine", drawEngine}};
#if VELMORA_HAVE_PREVIOUS_RASTER
  renderers.emplace_back("previous", drawPrevious);
#endif
  renderers.emplace_back("qpainter", drawQPainter);
#if VELMORA_HAVE_CAIRO
  renderers.emplace_back("cairo", drawCairo);
#endif
  const std::pair<Source, Kind> cases[] = {
      {Source::city, Kind::fills}, {Source::city, Kind::lines}, {Source::real, Kind::fills}};
  for (const auto& [source, kind] : cases) {
    for (int size : {512, 1024}) {
      for (bool translucent : {false, true}) {
        for (const auto& [name, draw] : renderers) {
          const std::string label = std::string(source == Source::real ? "RealFill"
                                                : kind == Kind::fills  ? "Fill"
                                                                       : "Line") +
                                    '/' + (translucent ? "translucent" : "opaque") + '/' + std::to_string(size) + '/' +
                                    name;
          benchmark::RegisterBenchmark(
              label.c_str(), [label, draw = draw, source = source, kind = kind, size, translucent](
                                 benchmark::State& st) { run(st, label, draw, source, kind, size, translucent); })
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond)
              ->MinTime(1.0);
        }
      }
    }
  }
  return 0;
}();

}  // namespace
