// Rasterization of one display tile on the dense city fixtures (zoom 14 to 16 data) with
// the 40-layer street style, at device pixel ratios 1, 1.5 and 2. Reports the p50 and p95
// per tile and the share of tiles above 4 ms (a frame affords one such tile). The tiles
// drawn at their data tile's own zoom carry four times the features of the others and
// set the p95; `OneCase/N` times fixture tile N alone (0, 5 and 10 are those).
// `DeeperTile` leaves them out: the layer draws a display tile from the data one zoom
// below it, so a data tile is drawn whole into one display tile only at a source's lowest
// zoom.
#include "bench/support/city_tiles.h"
#include "bench/support/street_map.h"
#include "tilvex/core/logger.h"
#include "tilvex/render/tile_rasterizer.h"
#include "tilvex/style/theme.h"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace {

using namespace tilvex;

using bench_support::streetTheme;

struct Case {
  TileKey display;
  SourceMap<PreparedTilePtr> sources;
  double styleZoom;
};

// For each fixture zoom: the data tile drawn at its own zoom and its four children one
// zoom deeper (the app's zoom offset of -1), 5 display tiles per fixture.
const std::vector<Case>& cases() {
  static std::vector<Case> all = [] {
    std::vector<Case> out;
    for (int z = 14; z <= 16; ++z) {
      auto tile = std::make_shared<const PreparedTile>(
          bench_support::preparedCityTile(z, {"transportation", "building", "poi", "landuse"}));
      const TileKey key = tile->key;
      out.push_back(Case{key, {{"base", tile}}, double(z)});
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          out.push_back(Case{TileKey(z + 1, key.x * 2 + dx, key.y * 2 + dy), {{"base", tile}}, double(z)});
    }
    return out;
  }();
  return all;
}

// Times the given fixture tiles in turn at the ratio of the first argument (x 100).
void rasterizeInTurn(benchmark::State& state, const std::vector<const Case*>& tiles) {
  const double ratio = double(state.range(0)) / 100.0;
  const auto theme = streetTheme();
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    const Case& c = *tiles[i++ % tiles.size()];
    QElapsedTimer t;
    t.start();
    ImageRef img = TileRasterizer::rasterize(DisplayTileData{c.display, &c.sources}, nullptr, *theme, ratio, c.styleZoom);
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(img);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["over4ms_pct"] =
        100.0 * double(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 4; })) / double(ms.size());
  }
}

// Every fixture tile: the data tiles drawn at their own zoom and their children.
void BM_RasterizeTile(benchmark::State& state) {
  std::vector<const Case*> tiles;
  for (const Case& c : cases()) tiles.push_back(&c);
  rasterizeInTurn(state, tiles);
}
BENCHMARK(BM_RasterizeTile)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Only the display tiles one zoom deeper than their data: the tiles the layer draws
// (its zoom offset of -1), except at a source's lowest zoom, where a display tile shows
// its data tile whole.
void BM_RasterizeDeeperTile(benchmark::State& state) {
  std::vector<const Case*> tiles;
  for (const Case& c : cases()) {
    if (c.display.z > std::int64_t(c.styleZoom)) tiles.push_back(&c);
  }
  rasterizeInTurn(state, tiles);
}
BENCHMARK(BM_RasterizeDeeperTile)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

namespace {

// Every fixture tile once per iteration at ratio 1: a fixed amount of work, for instruction
// counts under callgrind (`--benchmark_filter=AllCases`).
void BM_RasterizeAllCases(benchmark::State& state) {
  const auto theme = streetTheme();
  const auto& all = cases();
  for (auto _ : state) {
    for (const Case& c : all) {
      ImageRef img = TileRasterizer::rasterize(DisplayTileData{c.display, &c.sources}, nullptr, *theme, 1.0, c.styleZoom);
      benchmark::DoNotOptimize(img);
    }
  }
}
BENCHMARK(BM_RasterizeAllCases)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One fixture tile by index at ratio 1, to find the heavy ones.
void BM_RasterizeOneCase(benchmark::State& state) {
  const auto theme = streetTheme();
  const Case& c = cases()[std::size_t(state.range(0))];
  for (auto _ : state) {
    ImageRef img = TileRasterizer::rasterize(DisplayTileData{c.display, &c.sources}, nullptr, *theme, 1.0, c.styleZoom);
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_RasterizeOneCase)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// With TILVEX_RASTER_DUMP=<dir>, writes every fixture tile at each ratio as
// <dir>/tile-<index>-<ratio x 100>.png; with TILVEX_RASTER_CHECK=<dir>, compares with such
// files instead and reports the largest channel difference and how many pixels differ at
// all and by more than 24 (the golden tests' tolerance).
void BM_RasterizeDump(benchmark::State& state) {
  const QString dump = qEnvironmentVariable("TILVEX_RASTER_DUMP");
  const QString check = qEnvironmentVariable("TILVEX_RASTER_CHECK");
  const auto theme = streetTheme();
  const auto& all = cases();
  int maxDiff = 0;
  std::int64_t differing = 0, overTolerance = 0, missing = 0;
  for (auto _ : state) {
    if (dump.isEmpty() && check.isEmpty()) continue;
    for (int ratio : {100, 150, 200}) {
      for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = all[i];
        ImageRef img = TileRasterizer::rasterize(DisplayTileData{c.display, &c.sources}, nullptr, *theme,
                                                 ratio / 100.0, c.styleZoom);
        const QString name = QStringLiteral("/tile-%1-%2.png").arg(i).arg(ratio);
        if (!dump.isEmpty() && img) img.image().convertToFormat(QImage::Format_ARGB32).save(dump + name);
        if (check.isEmpty()) continue;
        const QImage want = QImage(check + name).convertToFormat(QImage::Format_ARGB32);
        if (!img || want.size() != img.image().size()) {
          ++missing;
          continue;
        }
        const QImage got = img.image().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < got.height(); ++y) {
          const QRgb* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
          const QRgb* b = reinterpret_cast<const QRgb*>(want.constScanLine(y));
          for (int x = 0; x < got.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            maxDiff = std::max(maxDiff, d);
            if (d > 0) ++differing;
            if (d > 24) ++overTolerance;
          }
        }
      }
    }
  }
  state.counters["max_diff"] = maxDiff;
  state.counters["differing_px"] = double(differing);
  state.counters["over24_px"] = double(overTolerance);
  state.counters["missing"] = double(missing);
}
BENCHMARK(BM_RasterizeDump)->Iterations(1);

}  // namespace
