// UI-thread frame times of the tile layer during a scripted 10 s pan and zoom over dense
// city data that is in memory (a warm cache): each frame moves the camera, runs the render
// pump's and the fades' ticks and paints a 1024 x 768 view with tiles and labels. The
// clock runs with the wall clock inside a frame (bench_frame_clock.h), so the pump keeps
// its 4 ms budget as in the program. Reports p50, p95 and the worst frame time, the share
// of frames under 16.7 ms, the time until the first screen is complete (all tiles and
// labels of the start camera, no job queued), the frames whose first job alone overran
// the frame and the peak RSS with the result cache's counted bytes. The script pans and
// zooms over named streets (curved road names); the UI thread's CPU time per frame is
// reported beside the wall time (cpu_*), since the machine may be shared, and so are the
// longest single symbols and raster steps of the render pump.
#include "bench/support/bench_frame_clock.h"
#include "bench/support/street_map.h"
#include "tests/support/mvt_encoder.h"
#include "tilvex/app_lifecycle.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/timeline.h"
#include "tilvex/pipeline/tile_processor.h"
#include "tilvex/render/image_compositor.h"
#include "tilvex/render/label_hooks.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/vector_tile_layer.h"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace tilvex;

// Every data tile of the city comes from one of three dense fixtures, prepared once.
class CityStore final : public LayerVectorStore {
 public:
  std::optional<TileKey> dataKeyFor(const TileKey& d) const override {
    return tile_zoom::dataKeyForDisplay(d, -1, 0, 16);
  }
  PreparedTilePtr peek(const TileKey& k) override {
    if (k.z < 12) return nullptr;
    const int fixture = int(std::min<std::int64_t>(2, std::max<std::int64_t>(0, k.z - 14)));
    auto& cache = prepared_[k];
    if (!cache) {
      PrepareInput in;
      in.z = k.z;
      in.x = k.x;
      in.y = k.y;
      in.bytes = bytes(fixture, unsigned((k.x * 31 + k.y) % 7));
      for (const char* l : {"transportation", "transportation_name", "building", "poi", "landuse"}) {
      in.wanted.insert(l, std::nullopt);
    }
      cache = std::make_shared<const PreparedTile>(tile_processor::prepareTileSync(in));
    }
    return cache;
  }
  PreparedTilePtr peekWithAncestors(const TileKey& k) override { return peek(k); }
  Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr&, std::int64_t) override {
    return Future<PreparedTilePtr>::ready(peek(k));
  }
  std::int64_t maxZoom() const override { return 16; }
  void revalidateIfStale(const TileKey&) override {}
  void dispose() override {}

  // Preparing is the data side's work on worker threads: done up front, outside the frames.
  void warm(const std::vector<TileKey>& keys) {
    for (const auto& k : keys) peek(k);
  }

 private:
  static const QByteArray& bytes(int fixture, unsigned variant) {
    static std::map<std::pair<int, unsigned>, QByteArray> all;
    auto& b = all[{fixture, variant}];
    if (b.isEmpty()) {
      b = mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(14 + fixture, 100 + variant)) +
          bench_support::namedStreets(200 + variant);
    }
    return b;
  }
  std::map<TileKey, PreparedTilePtr, TileKeyLess> prepared_;
};

class CitySources final : public TileSourceSet {
 public:
  std::shared_ptr<CityStore> store = std::make_shared<CityStore>();
  std::vector<QString> vectorSourceIds() const override { return {"base"}; }
  std::vector<QString> rasterSourceIds() const override { return {}; }
  QString cacheKeyOf(const QString&) const override { return "bench://city"; }
  std::unique_ptr<LayerVectorStore> makeVectorStore(const QString&, const WantedLayers&) override {
    struct Handle final : LayerVectorStore {
      std::shared_ptr<CityStore> s;
      std::optional<TileKey> dataKeyFor(const TileKey& d) const override { return s->dataKeyFor(d); }
      PreparedTilePtr peek(const TileKey& k) override { return s->peek(k); }
      PreparedTilePtr peekWithAncestors(const TileKey& k) override { return s->peekWithAncestors(k); }
      Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr& t, std::int64_t p) override {
        return s->obtain(k, t, p);
      }
      std::int64_t maxZoom() const override { return 16; }
      void revalidateIfStale(const TileKey&) override {}
      void dispose() override {}
    };
    auto h = std::make_unique<Handle>();
    h->s = store;
    return h;
  }
  std::unique_ptr<LayerRasterStore> makeRasterStore(const QString&) override { return nullptr; }
  void clearRasterMemoryCaches() override {}
};

using bench_support::streetTheme;

// The UI thread's CPU time in ms: on a shared, loaded machine a frame's wall time also
// holds the time the thread waited for a core.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double shareUnder(const std::vector<double>& v, double limit) {
  return 100.0 * double(std::count_if(v.begin(), v.end(), [&](double x) { return x < limit; })) / double(v.size());
}

// The layer over the city's dense data with the program's labels, on the bench's clock.
VectorTileLayerConfig cityLayer(std::shared_ptr<const Theme> theme, std::shared_ptr<CitySources> sources,
                                EngineClock& clock, AppLifecycle& lifecycle) {
  VectorTileLayerConfig c;
  c.theme = std::move(theme);
  c.sources = std::move(sources);
  c.clock = &clock;
  c.lifecycle = &lifecycle;
  c.labels = labelHooks();
  return c;
}

// Installs the program's label painter and keeps a pointer to the one the layer makes,
// so the frame log can read its counters.
void holdLabelPainter(VectorTileLayerConfig& c, MapLabelPainter*& held) {
  c.labels.makePainter = [make = c.labels.makePainter, &held]() {
    auto painter = make();
    held = dynamic_cast<MapLabelPainter*>(painter.get());
    return painter;
  };
}

// The longest of the trace's sections of that name, in ms.
double longestSection(const std::vector<timeline::Event>& events, const char* name) {
  double longest = 0;
  for (const timeline::Event& e : events) {
    if (std::string_view(e.name) == name) longest = std::max(longest, e.durationUs / 1000.0);
  }
  return longest;
}

void BM_ScriptedPanAndZoom(benchmark::State& state) {
  const double ratio = double(state.range(0)) / 100.0;
  const auto theme = streetTheme();
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  for (auto _ : state) {
    bench_support::BenchFrameClock clock;
    AppLifecycle lifecycle;
    auto sources = std::make_shared<CitySources>();
    VectorTileLayerConfig c = cityLayer(theme, sources, clock, lifecycle);
    MapLabelPainter* labels = nullptr;
    holdLabelPainter(c, labels);
    VectorTileLayer layer(c);
    layer.setDevicePixelRatio(ratio);
    layer.attach();
    MapCamera cam;
    cam.center = {41.0369, 28.9850};
    cam.zoom = 15.2;
    cam.viewSize = {1024, 768};
    // Warm the data for the area the script covers (the disk and memory caches are warm).
    for (double z : {14.0, 15.0, 16.0, 17.0}) {
      MapCamera wide = cam;
      wide.zoom = z;
      wide.viewSize = {3000, 2400};
      std::vector<TileKey> data;
      for (const TileKey& d : GridLayout::forCamera(wide).keysByDistance())
        if (auto k = sources->store->dataKeyFor(d)) data.push_back(*k);
      sources->store->warm(data);
    }
    QImage canvas(int(1024 * ratio), int(768 * ratio), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    std::vector<double> frames, cpuFrames, pumpFrames;
    double firstComplete = -1;
    // VELMORA_BENCH_FRAME_LOG=FILE writes one line per scripted frame (its parts and the layer's report).
    std::ofstream frameLog;
    if (const QString path = qEnvironmentVariable("VELMORA_BENCH_FRAME_LOG"); !path.isEmpty())
      frameLog.open(path.toStdString() + (ratio == 1 ? "" : ".r" + std::to_string(int(ratio * 100))));
    // The trace gives the longest single raster and symbols steps, of the first screen and
    // of the scripted part.
    timeline::setRecording(true);
    QElapsedTimer total;
    total.start();
    // The start camera holds still until its screen is complete (at most 5 s of frames).
    for (int f = 0; f < 300 && firstComplete < 0; ++f) {
      clock.startFrame();
      layer.build(cam);
      clock.tick();
      {
        QPainter p(&canvas);
        layer.paint(p, {1024, 768});
      }
      if (layer.lastFrame().loadingTiles == 0 && layer.renderQueue().isEmpty()) {
        firstComplete = total.nsecsElapsed() / 1e6;
      }
    }
    const std::vector<timeline::Event> firstScreen = timeline::takeEvents();
    for (int f = 0; f < 600; ++f) {  // 10 s at 60 frames a second
      const double t = f / 600.0;
      MapCamera now = cam;
      const QPointF start = MapCamera::project(cam.center, cam.zoom);
      now.center = MapCamera::unproject(start + QPointF(900 * std::sin(t * 3.14159), 500 * t), cam.zoom);
      now.zoom = cam.zoom + 0.8 * std::sin(t * 6.28318);
      const MapLabelPainter::Stats before = labels ? labels->stats : MapLabelPainter::Stats{};
      QElapsedTimer frame;
      frame.start();
      const double cpuStart = threadCpuMs();
      clock.startFrame();
      layer.build(now);
      const double built = frame.nsecsElapsed() / 1e6;
      clock.tick();
      const double ticked = frame.nsecsElapsed() / 1e6;
      {
        QPainter p(&canvas);
        layer.paint(p, {1024, 768});
      }
      frames.push_back(frame.nsecsElapsed() / 1e6);
      cpuFrames.push_back(threadCpuMs() - cpuStart);
      pumpFrames.push_back(layer.lastPumpUs() / 1000.0);
      if (frameLog.is_open()) {
        const FrameReport& r = layer.lastFrame();
        frameLog << f << " zoom=" << now.zoom << " total=" << frames.back() << " cpu=" << cpuFrames.back()
                 << " build=" << built
                 << " tick=" << ticked - built << " paint=" << frames.back() - ticked << " pumpJobs=" << layer.lastPumpJobs()
                 << " pumpMs=" << layer.lastPumpUs() / 1000.0 << " tiles=" << r.currentTiles << " drawn=" << r.drawnTiles
                 << " retained=" << r.retainedDrawn << " provisional=" << r.provisionalDrawn << " loading=" << r.loadingTiles
                 << " queued=" << r.queuedJobs << " labels=" << r.labelCandidates;
        if (labels) {
          const MapLabelPainter::Stats& now = labels->stats;
          frameLog << " labelMs=" << (now.paintMicros - before.paintMicros) / 1000.0
                   << " labelDrawMs=" << (now.drawMicros - before.drawMicros) / 1000.0
                   << " placed=" << (now.placements - before.placements)
                   << " rasters=" << (now.labelRasters - before.labelRasters)
                   << " rasterMs=" << (now.rasterMicros - before.rasterMicros) / 1000.0
                   << " curvedGlyphs=" << (now.curvedGlyphsDrawn - before.curvedGlyphsDrawn)
                   << " pending=" << labels->redrawPending()
                   << " shaped=" << (now.shaped - before.shaped);
        }
        frameLog << '\n';
      }
    }
    timeline::setRecording(false);
    const std::vector<timeline::Event> scripted = timeline::takeEvents();
    std::sort(frames.begin(), frames.end());
    state.counters["first_symbols_step_max_ms"] = longestSection(firstScreen, "VT symbols");
    state.counters["first_raster_step_max_ms"] = longestSection(firstScreen, "VT rasterize");
    state.counters["symbols_step_max_ms"] = longestSection(scripted, "VT symbols");
    state.counters["raster_step_max_ms"] = longestSection(scripted, "VT rasterize");
    state.counters["p50_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
    state.counters["max_ms"] = frames.back();
    state.counters["under16_7_pct"] = shareUnder(frames, 16.7);
    state.counters["over50_frames"] = double(frames.size()) - shareUnder(frames, 50) * double(frames.size()) / 100;
    std::sort(cpuFrames.begin(), cpuFrames.end());
    state.counters["cpu_p50_ms"] = cpuFrames[cpuFrames.size() / 2];
    state.counters["cpu_p95_ms"] = cpuFrames[cpuFrames.size() * 95 / 100];
    state.counters["cpu_under16_7_pct"] = shareUnder(cpuFrames, 16.7);
    // The render pump's own time per scripted frame (its budget is 4 ms of it).
    std::sort(pumpFrames.begin(), pumpFrames.end());
    state.counters["pump_p95_ms"] = pumpFrames[pumpFrames.size() * 95 / 100];
    state.counters["pump_max_ms"] = pumpFrames.back();
    state.counters["first_complete_ms"] = firstComplete;
    state.counters["jobs"] = double(layer.jobsRun());
    state.counters["peak_rss_mb"] = bench_support::statusMb("VmHWM");
    state.counters["result_cache_mb"] =
        TileResultCache::forSignature(VectorTileLayer::signatureOf(c, ratio), 1 << 30)->totalCost() / 1048576.0;
    layer.dispose();
    TileResultCache::clearAll();
  }
}
BENCHMARK(BM_ScriptedPanAndZoom)->Arg(100)->Arg(200)->Unit(benchmark::kSecond)->Iterations(1);


// One settled frame (ratio, zoom x 10): every tile of the grid shows its final image and
// its labels (a redraw between label placements). At a whole zoom the tiles' pixels meet
// the device's one on one; at a fractional zoom they are scaled. For instruction counts, e.g.
//   valgrind --tool=callgrind --toggle-collect='tilvex::VectorTileLayer::paint*' bench/bench_map_frames --benchmark_filter=PaintSettled
void BM_PaintSettledFrame(benchmark::State& state) {
  const double ratio = double(state.range(0)) / 100.0;
  const double zoom = double(state.range(1)) / 10.0;
  const auto theme = streetTheme();
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  bench_support::BenchFrameClock clock;
  AppLifecycle lifecycle;
  auto sources = std::make_shared<CitySources>();
  VectorTileLayer layer(cityLayer(theme, sources, clock, lifecycle));
  layer.setDevicePixelRatio(ratio);
  layer.attach();
  MapCamera cam;
  cam.center = {41.0369, 28.9850};
  cam.zoom = zoom;
  cam.viewSize = {1024, 768};
  QImage canvas(int(1024 * ratio), int(768 * ratio), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  const auto loading = [&] {
    int count = 0;
    for (const auto& [k, t] : layer.tiles()) count += (t->state == TileState::loading || t->symbolsPending) ? 1 : 0;
    return count;
  };
  // Until the fades have run and every tile is in, for 400 frames at most as before, or up
  // to five minutes under a slow tool (an instruction counter), where the workers take far
  // more frames and get a moment between them.
  const auto settling = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (int f = 0; f < 30 || ((clock.runningTickers() > 0 || loading() > 0) &&
                             (f < 400 || std::chrono::steady_clock::now() < settling));
       ++f) {
    if (f >= 400) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock.startFrame();
    layer.build(cam);
    clock.tick();
    QPainter p(&canvas);
    layer.paint(p, {1024, 768});
  }
  for (auto _ : state) {
    QPainter p(&canvas);
    layer.paint(p, {1024, 768});
  }
  int withImage = 0;
  for (const auto& [k, t] : layer.tiles()) withImage += t->image ? 1 : 0;
  state.counters["tiles_with_image"] = withImage;
  state.counters["tiles_loading"] = loading();
  state.counters["drawn_tiles"] = layer.lastFrame().drawnTiles;
  state.counters["grid_tiles"] = layer.lastFrame().currentTiles;
  state.counters["labels"] = layer.lastFrame().labelCandidates;
  layer.dispose();
  TileResultCache::clearAll();
}
BENCHMARK(BM_PaintSettledFrame)
    ->Args({100, 152})
    ->Args({200, 152})
    ->Args({200, 150})
    ->ArgNames({"ratio", "zoom"})
    ->Unit(benchmark::kMillisecond);

// Compositing alone: a 2048 x 1536 frame covered by 512-px tile images drawn at a scale
// (x 100), through the painter's smooth scaling (0) or the layer's own compositor (1).
// Wall time is what counts: the painter spreads the work over its thread pool.
void BM_CompositeFrame(benchmark::State& state) {
  const bool direct = state.range(0) == 1;
  const double scale = double(state.range(1)) / 100.0;
  QImage tile(512, 512, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 512; ++y) {
    auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
    for (int x = 0; x < 512; ++x) line[x] = qRgba((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255, 255);
  }
  QImage frame(2048, 1536, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::white);
  const double side = 512 * scale;
  for (auto _ : state) {
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const auto canvas = compositor::directCanvas(p);
    for (double y = -13.3; y < 1536; y += side) {
      for (double x = -21.7; x < 2048; x += side) {
        const QRectF rect(x, y, side, side);
        if (direct) {
          compositor::drawScaled(*canvas, tile, rect, 1);
        } else {
          p.drawImage(rect, tile);
        }
      }
    }
  }
}
BENCHMARK(BM_CompositeFrame)
    ->Args({0, 115})
    ->Args({1, 115})
    ->Args({0, 170})
    ->Args({1, 170})
    ->ArgNames({"direct", "scale"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
