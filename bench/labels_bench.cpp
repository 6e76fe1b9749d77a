// Map labels: symbol layout and prewarming of one dense z16 tile, and label frames of
// 500, 1,000 and 2,000 candidates on a 1920 x 1080 view, with a full placement, a redraw
// without placement, and a redraw while every label fades (translucent group layers);
// the label pass of a view zooming over named streets at ratio 1 and 2, and the rasters
// of labels new to the painter.
#include "bench/support/street_map.h"
#include "tests/support/mvt_encoder.h"
#include "tilvex/pipeline/tile_processor.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/render/symbol_layouter.h"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using namespace tilvex;

const char* kStyle = R"json({"layers": [
  {"id": "road-label", "type": "symbol", "source": "base", "source-layer": "transportation",
   "layout": {"symbol-placement": "line", "text-field": "{name}", "text-font": ["Noto Sans Regular"], "text-size": 12,
              "symbol-spacing": 250},
   "paint": {"text-color": "#4a4036", "text-halo-color": "#ffffff", "text-halo-width": 1.5}},
  {"id": "poi-label", "type": "symbol", "source": "base", "source-layer": "poi",
   "layout": {"text-field": "{name}", "text-font": ["Noto Sans Medium"], "text-size": 11, "text-max-width": 8,
              "symbol-sort-key": ["get", "rank"]},
   "paint": {"text-color": "#7a3b12", "text-halo-color": "#ffffff", "text-halo-width": 1.2}}
]})json";

const Theme& theme() {
  static const Theme t = ThemeReader().read(boost::json::parse(kStyle));
  return t;
}

PreparedTilePtr denseTile(unsigned seed) {
  PrepareInput in;
  in.z = 16;
  in.x = 38000 + seed;
  in.y = 24500;
  in.bytes = mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(16, seed));
  in.wanted.insert(QStringLiteral("transportation"), std::nullopt);
  in.wanted.insert(QStringLiteral("poi"), std::nullopt);
  return std::make_shared<const PreparedTile>(tile_processor::prepareTileSync(in));
}

SymbolListPtr layoutTile(const PreparedTilePtr& tile) {
  return TileSymbolLayouter::layout(tile->key, [&](const QString&) { return tile; }, theme(), 16);
}

void BM_SymbolLayout_DenseZ16(benchmark::State& state) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const PreparedTilePtr tile = denseTile(1);
  std::size_t instances = 0;
  for (auto _ : state) {
    const SymbolListPtr list = layoutTile(tile);
    instances = list->size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["instances"] = double(instances);
}
BENCHMARK(BM_SymbolLayout_DenseZ16)->Unit(benchmark::kMillisecond);

// Shaping a tile's labels with empty caches (a new tile), and again with warm caches.
void BM_Prewarm_DenseZ16(benchmark::State& state) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const bool warm = state.range(0) == 1;
  const PreparedTilePtr tile = denseTile(1);
  MapLabelPainter shared;
  if (warm) shared.prewarm(*layoutTile(tile), 0, nullptr, 16);
  for (auto _ : state) {
    state.PauseTiming();
    const SymbolListPtr list = layoutTile(tile);
    auto fresh = warm ? nullptr : std::make_unique<MapLabelPainter>();
    MapLabelPainter& painter = warm ? shared : *fresh;
    state.ResumeTiming();
    benchmark::DoNotOptimize(painter.prewarm(*list, 0, nullptr, 16));
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Prewarm_DenseZ16)->Arg(0)->Arg(1)->ArgNames({"warm"})->Unit(benchmark::kMillisecond);

// N candidates spread over a 1920 x 1080 view from twelve dense tiles drawn 512 px wide.
struct FrameFixture {
  explicit FrameFixture(int n) {
    setLabelFontFamily(QStringLiteral("Noto Sans"));
    std::vector<PlacedSymbol> all;
    for (unsigned i = 0; i < 12; ++i) {
      const SymbolListPtr list = layoutTile(denseTile(i + 1));
      lists.push_back(list);
      appendCandidates(all, *list, makeTileTransform(QPointF(-64 + 512.0 * (i % 4), -120 + 512.0 * (i / 4)), 2, 0));
    }
    const double stride = double(all.size()) / n;
    for (int k = 0; k < n && k * stride < double(all.size()); ++k) {
      PlacedSymbol c = all[std::size_t(k * stride)];
      c.order = k;
      candidates.push_back(c);
    }
    for (const auto& list : lists) painter.prewarm(*list, 0, nullptr, 16);
  }
  std::vector<PlacedSymbol> frame(long long generation, std::chrono::milliseconds at) {
    std::vector<PlacedSymbol> copy = candidates;
    QPainter p(&canvas);
    return painter._paint(p, QSizeF(1920, 1080), copy, nullptr, generation, 16, 1, at);
  }

  std::vector<SymbolListPtr> lists;
  std::vector<PlacedSymbol> candidates;
  MapLabelPainter painter;
  QImage canvas{1920, 1080, QImage::Format_ARGB32_Premultiplied};
};

void BM_LabelFrame_FullPlacement(benchmark::State& state) {
  FrameFixture f(int(state.range(0)));
  long long generation = 1;
  std::chrono::milliseconds now(0);
  std::size_t drawn = 0;
  f.frame(generation, now);
  const long long rasters = f.painter.stats.labelRasters;
  long long frames = 0;
  for (auto _ : state) {
    now += std::chrono::milliseconds(150);
    drawn = f.frame(++generation, now).size();
    ++frames;
  }
  state.counters["drawn"] = double(drawn);
  state.counters["label_rasters/frame"] = double(f.painter.stats.labelRasters - rasters) / double(frames);
  state.counters["candidates"] = double(f.candidates.size());
}
BENCHMARK(BM_LabelFrame_FullPlacement)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_LabelFrame_Redraw(benchmark::State& state) {
  FrameFixture f(int(state.range(0)));
  std::chrono::milliseconds now(0);
  f.frame(1, now);
  now += std::chrono::milliseconds(300);
  f.frame(1, now);  // faded in
  std::size_t drawn = 0;
  const long long rasters = _TextPainter::rastersMade();
  const long long shaped = f.painter.stats.shaped;
  const long long drawMicros = f.painter.stats.drawMicros;
  const long long glyphs = f.painter.stats.curvedGlyphsDrawn;
  long long frames = 0;
  for (auto _ : state) {
    now += std::chrono::milliseconds(16);
    drawn = f.frame(1, now).size();
    ++frames;
  }
  state.counters["drawn"] = double(drawn);
  state.counters["rasters/frame"] = double(_TextPainter::rastersMade() - rasters) / double(frames);
  state.counters["shaped/frame"] = double(f.painter.stats.shaped - shaped) / double(frames);
  state.counters["curved_glyphs"] = double(f.painter.stats.curvedGlyphsDrawn - glyphs) / double(frames);
  state.counters["draw_ms"] = double(f.painter.stats.drawMicros - drawMicros) / 1000.0 / double(frames);
}
BENCHMARK(BM_LabelFrame_Redraw)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every label halfway through its fade: all of them go through translucent group layers.
void BM_LabelFrame_RedrawFading(benchmark::State& state) {
  FrameFixture f(int(state.range(0)));
  std::chrono::milliseconds now(0);
  f.frame(1, now);
  std::size_t drawn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& [key, list] : f.painter._fadeTracker.fades)
      for (auto& fade : list) fade.opacity = 0.5;
    state.ResumeTiming();
    now += std::chrono::milliseconds(16);
    drawn = f.frame(1, now).size();
  }
  state.counters["drawn"] = double(drawn);
}
BENCHMARK(BM_LabelFrame_RedrawFading)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// One street name's halo and fill drawn into a fresh raster at ratio 2, the label pass's
// cost per raster (the halo is the stroked outline of the glyphs, filled). The device scale
// moves by an eighth each time, so every iteration makes a new raster.
void BM_LabelRaster_StreetName(benchmark::State& state) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  _TextStyle fill;
  fill.font = QFont(labelFontFamily());
  fill.font.setPixelSize(16);
  fill.color = QColor(0x4a, 0x40, 0x36);
  _TextStyle halo = fill;
  halo.color = Qt::white;
  halo.strokeWidth = 4;
  const QString name = QStringLiteral("Büyükdere Caddesi Şişli Girişi");
  _TextPainter text(name, fill, std::nullopt, 1);
  _TextPainter outline(name, halo, std::nullopt, 1);
  QImage canvas(1200, 200, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    const double scale = 2.0 + 0.125 * (step++ % 8);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    outline.paint(p, QPointF(5, 5));
    text.paint(p, QPointF(5, 5));
  }
}
BENCHMARK(BM_LabelRaster_StreetName)->Unit(benchmark::kMillisecond);

// The label pass of a 1024 x 768 view at ratio (x 100) zooming in and out over a 3 x 3
// grid of dense z15 tiles with 40 gently bending named streets each, in the street style,
// one frame every 16 ms: the zoom follows the map frames bench's script (0.8 either way of
// 15.2 over 600 frames), so most frames draw curved and straight names from the rasters
// standing in, and labels that come into view are rastered. Counters: the label pass's
// p50 and p95 per frame (ms), rasters made per frame and the frames that placed.
void BM_LabelFrame_Zooming(benchmark::State& state) {
  const double ratio = double(state.range(0)) / 100.0;
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const auto theme = bench_support::streetTheme();
  std::vector<SymbolListPtr> tiles;
  for (unsigned i = 0; i < 9; ++i) {
    PrepareInput in;
    in.z = 15;
    in.x = 19000 + i % 3;
    in.y = 12250 + i / 3;
    in.bytes = mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(15, 100 + i)) +
               bench_support::namedStreets(200 + i);
    for (const char* l : {"transportation", "transportation_name", "poi"}) in.wanted.insert(l, std::nullopt);
    const auto tile = std::make_shared<const PreparedTile>(tile_processor::prepareTileSync(in));
    tiles.push_back(TileSymbolLayouter::layout(tile->key, [&](const QString&) { return tile; }, *theme, 15));
  }
  const QSizeF view(1024, 768);
  QImage canvas((view * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  MapLabelPainter painter;
  painter.rasterBudgetMs = 4;  // as the layer's painter
  for (const auto& list : tiles) painter.prewarm(*list, 0, nullptr, 15.2);
  // The candidates of a frame at style zoom `zoom`: the grid's middle tile centred on the view.
  auto candidatesAt = [&](double zoom) {
    const double scale = 2 * std::pow(2.0, zoom - 15.2);  // logical px per tile unit
    std::vector<PlacedSymbol> out;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      const QPointF origin(view.width() / 2 + (double(i % 3) - 1.5) * 256 * scale,
                           view.height() / 2 + (double(i / 3) - 1.5) * 256 * scale);
      appendCandidates(out, *tiles[i], makeTileTransform(origin, scale, 0));
    }
    return out;
  };
  long long generation = 0;
  std::chrono::milliseconds now(0);
  auto frame = [&](double zoom) {
    std::vector<PlacedSymbol> candidates = candidatesAt(zoom);
    QPainter p(&canvas);
    painter._paint(p, view, candidates, nullptr, ++generation, zoom, ratio, now);
    now += std::chrono::milliseconds(16);
  };
  // The start screen, settled and faded in.
  for (int f = 0; f < 30 || painter.redrawPending(); ++f) frame(15.2);
  std::vector<double> times;
  const long long rasters = painter.stats.labelRasters;
  const long long placements = painter.stats.placements;
  int f = 0;
  for (auto _ : state) {
    const double zoom = 15.2 + 0.8 * std::sin(double(f++ % 600) / 600.0 * 6.28318);
    QElapsedTimer timer;
    timer.start();
    frame(zoom);
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p95_ms"] = times[times.size() * 95 / 100];
  state.counters["rasters/frame"] = double(painter.stats.labelRasters - rasters) / double(times.size());
  state.counters["placed/frame"] = double(painter.stats.placements - placements) / double(times.size());
}
BENCHMARK(BM_LabelFrame_Zooming)->Arg(100)->Arg(200)->ArgNames({"ratio"})->Iterations(600)->Unit(benchmark::kMillisecond);

// Rasters of labels new to the painter: a frame of 60 point names with halos, each name
// seen for the first time (shaped before the timed part), at ratio 2. Per label: the
// raster of its halo and text at the drawn scale, and its blit.
void BM_LabelRaster_NewNames(benchmark::State& state) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const Theme t = ThemeReader().read(boost::json::parse(R"json({"layers": [
    {"id": "poi", "type": "symbol", "source": "s", "source-layer": "l",
     "layout": {"text-field": "{name}", "text-font": ["Noto Sans Regular"], "text-size": 12, "text-max-width": 8},
     "paint": {"text-color": "#6b5e4e", "text-halo-color": "rgba(255,255,255,0.9)", "text-halo-width": 1.5}}]})json"));
  const auto layer = std::static_pointer_cast<const SymbolThemeLayer>(t.layers[0]);
  static const char* const kWords[] = {"Kadıköy", "Moda", "Bahariye", "Çarşı", "Eczanesi", "Fırını", "Şube",
                                       "Pastanesi", "Lokantası", "Büfe", "Kırtasiye", "Ağaçlı"};
  const QSizeF view(1024, 768);
  QImage canvas((view * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(2);
  MapLabelPainter painter;
  int serial = 0;
  long long labels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PlacedSymbol> candidates;
    SymbolList instances;
    for (int i = 0; i < 60; ++i) {
      auto s = std::make_shared<SymbolInstance>();
      s->layer = layer;
      s->text = QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(kWords[serial % 12]),
                                               QString::fromUtf8(kWords[(serial / 12) % 12]))
                    .arg(serial);
      ++serial;
      s->geometryType = QStringLiteral("Point");
      instances.push_back(s);
      PlacedSymbol c;
      c.instance = s;
      c.anchor = QPointF(60 + 150 * (i % 6), 40 + 70 * (i / 6));
      c.order = i;
      candidates.push_back(c);
    }
    painter.prewarm(instances, 0, nullptr, 15);
    canvas.fill(Qt::white);
    state.ResumeTiming();
    QPainter p(&canvas);
    painter._paint(p, view, candidates, nullptr, serial, 15, 2, std::chrono::milliseconds(serial * 16));
    labels += 60;
  }
  state.counters["rasters/label"] = double(painter.stats.labelRasters) / double(labels);
  state.counters["raster_us/label"] = double(painter.stats.rasterMicros) / double(labels);
}
BENCHMARK(BM_LabelRaster_NewNames)->Unit(benchmark::kMillisecond);

}  // namespace
