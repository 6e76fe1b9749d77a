// Time to a complete first screen of a map view from a warm disk cache: a 1024 x 768 map
// view (pixel ratio 1, offscreen) over dense city tiles that sit in the tile disk cache,
// with the street style (40 layers, 10 of them labels) and the program's label code. The
// clock is the real one: tile reads, preparation on the worker pool, the render pump's
// frames every 16 ms and the paints all run as in the program's event loop.
//
// Counters (wall time from the start of the iteration):
//   style_ms            the style document parsed into its theme
//   first_tile_ms       the first paint that showed a tile image
//   visible_ms          every tile the view shows has its final image and its labels
//   grid_ms             the same for the whole grid (the ring of tiles around the view too)
//   rasterize_ms, symbols_ms, pump_ms   UI-thread time in those trace sections until grid_ms
//   frames, paints      render pump ticks and paints until grid_ms
// Every iteration starts from empty memory caches (a new process, disk cache warm); the
// first one also pays the process's first text layout (font loading).
#include "tests/support/mvt_encoder.h"
#include "tilvex/app_lifecycle.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/timeline.h"
#include "tilvex/pipeline/platform_executor.h"
#include "tilvex/render/label_hooks.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/sources/disk_cache.h"
#include "tilvex/sources/tile_provider.h"
#include "tilvex/store/tile_store.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using namespace tilvex;

// Tiles come from the disk cache only; anything asked of the network counts as a miss.
class DiskOnlyProvider final : public VectorTileProvider {
 public:
  explicit DiskOnlyProvider(QString key) : key_(std::move(key)) {}
  Future<TileResponse> load(const TileKey&, const CancellationTokenPtr&) override {
    ++asks;
    return Future<TileResponse>::ready(TileResponse::error());
  }
  QString cacheKey() const override { return key_; }
  int minZoom() const override { return 0; }
  int maxZoom() const override { return 14; }
  int asks = 0;

 private:
  QString key_;
};

class StoreHandle final : public LayerVectorStore {
 public:
  explicit StoreHandle(std::unique_ptr<TileStore> s, int maxZoom) : store_(std::move(s)), maxZoom_(maxZoom) {}
  ~StoreHandle() override { store_->dispose(); }
  std::optional<TileKey> dataKeyFor(const TileKey& d) const override { return store_->dataKeyFor(d); }
  PreparedTilePtr peek(const TileKey& k) override { return store_->peek(k); }
  PreparedTilePtr peekWithAncestors(const TileKey& k) override { return store_->peekWithAncestors(k); }
  Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr& t, std::int64_t p) override {
    return store_->obtain(k, t, int(std::min<std::int64_t>(p, INT32_MAX)));
  }
  std::int64_t maxZoom() const override { return maxZoom_; }
  void revalidateIfStale(const TileKey& d) override { store_->revalidateIfStale(d); }
  void dispose() override { store_->dispose(); }

 private:
  std::unique_ptr<TileStore> store_;
  int maxZoom_;
};

class DiskSources final : public TileSourceSet {
 public:
  DiskSources(ByteCachePtr disk, std::shared_ptr<DiskOnlyProvider> provider)
      : disk_(std::move(disk)), provider_(std::move(provider)) {
    executor_ = std::make_unique<PlatformExecutor>();  // two workers, as the program's map views
  }
  ~DiskSources() override { executor_->dispose(); }
  std::vector<QString> vectorSourceIds() const override { return {"base"}; }
  std::vector<QString> rasterSourceIds() const override { return {}; }
  QString cacheKeyOf(const QString&) const override { return provider_->cacheKey(); }
  std::unique_ptr<LayerVectorStore> makeVectorStore(const QString&, const WantedLayers& wanted) override {
    return std::make_unique<StoreHandle>(
        std::make_unique<TileStore>(Future<ByteCachePtr>::ready(disk_), executor_.get(), wanted, provider_),
        provider_->maxZoom());
  }
  std::unique_ptr<LayerRasterStore> makeRasterStore(const QString&) override { return nullptr; }
  void clearRasterMemoryCaches() override {}

 private:
  ByteCachePtr disk_;
  std::shared_ptr<DiskOnlyProvider> provider_;
  std::unique_ptr<PlatformExecutor> executor_;
};

QByteArray streetStyleBytes() {
  QFile f(QStringLiteral(__FILE__).section(u'/', 0, -3) + QStringLiteral("/tests/data/styles/street_map.json"));
  (void)f.open(QIODevice::ReadOnly);
  return f.readAll();
}

struct SectionTotals {
  double rasterizeMs = 0, symbolsMs = 0, pumpMs = 0;
};

SectionTotals totalsOf(const std::vector<timeline::Event>& events, std::int64_t untilUs) {
  SectionTotals t;
  for (const auto& e : events) {
    if (e.startUs > untilUs) continue;
    const double ms = double(e.durationUs) / 1000.0;
    if (std::strcmp(e.name, "VT rasterize") == 0) t.rasterizeMs += ms;
    if (std::strcmp(e.name, "VT symbols") == 0) t.symbolsMs += ms;
    if (std::strcmp(e.name, "VT render pump") == 0) t.pumpMs += ms;
  }
  return t;
}

bool tileDone(const DisplayTile& t) { return t.state != TileState::loading && !t.symbolsPending && !t.provisional; }

void BM_FirstScreenWarmDisk(benchmark::State& state) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const QByteArray styleBytes = streetStyleBytes();
  QTemporaryDir folder;
  auto disk = std::make_shared<DiskCache>(folder.path(), DiskCacheRegistry::kDefaultMaxAgeMs, 512LL << 20);
  (void)disk->initialize();

  MapCamera cam;
  cam.center = {41.0369, 28.9850};
  cam.zoom = 15.2;
  cam.viewSize = {1024, 768};
  const GridLayout grid = GridLayout::forCamera(cam);

  int iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A warm disk: every data tile of the grid written under this run's own source key,
    // so the process-wide memory caches start empty for it.
    const QString sourceKey = QStringLiteral("bench://first-screen/%1/{z}/{x}/{y}").arg(iteration++);
    auto provider = std::make_shared<DiskOnlyProvider>(sourceKey);
    std::map<TileKey, bool, TileKeyLess> written;
    for (const TileKey& d : grid.keysByDistance()) {
      const auto dk = tile_zoom::dataKeyForDisplay(d, -1, 0, 14);
      if (!dk || written.count(*dk)) continue;
      written[*dk] = true;
      const QByteArray bytes =
          mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(int(dk->z), unsigned(100 + (dk->x * 31 + dk->y) % 7)));
      (void)disk->put(sourceKey + QStringLiteral("/%1/%2/%3").arg(dk->z).arg(dk->x).arg(dk->y), bytes);
    }
    disk->waitForBackgroundWork();
    TileResultCache::clearAll();
    timeline::setRecording(true);
    state.ResumeTiming();

    QElapsedTimer wall;
    wall.start();
    MemoryLogger log;
    auto theme = std::make_shared<const Theme>(ThemeReader(&log).read(
        boost::json::parse(std::string_view(styleBytes.constData(), std::size_t(styleBytes.size())))));
    const double styleMs = wall.nsecsElapsed() / 1e6;

    VectorTileLayerConfig c;
    c.theme = theme;
    c.sources = std::make_shared<DiskSources>(disk, provider);
    c.labels = labelHooks();
    MapView view;
    view.resize(1024, 768);
    view.setCamera(cam);
    view.show();
    view.setTileLayer(std::make_unique<VectorTileLayer>(c));
    VectorTileLayer* layer = view.tileLayer();

    double firstTileMs = -1, visibleMs = -1, gridMs = -1;
    int paints = 0;
    const QRectF viewBounds = view.camera().pixelBounds();
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    struct PaintWatch : QObject {
      std::function<void()> after;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        auto* w = static_cast<QWidget*>(o);
        w->removeEventFilter(this);
        QCoreApplication::sendEvent(w, e);
        w->installEventFilter(this);
        after();
        return true;
      }
    } watch;
    watch.after = [&] {
      ++paints;
      const double now = wall.nsecsElapsed() / 1e6;
      if (firstTileMs < 0 && layer->lastFrame().drawnTiles > 0) firstTileMs = now;
      bool visible = true, all = true;
      for (const auto& [k, t] : layer->tiles()) {
        const bool done = tileDone(*t);
        all = all && done;
        if (!done && grid_layout::displayTileRect(k, view.camera().zoom).intersects(viewBounds)) visible = false;
      }
      if (visible && visibleMs < 0) visibleMs = now;
      if (all && layer->renderQueue().isEmpty()) {
        gridMs = now;
        loop.quit();
      }
    };
    view.installEventFilter(&watch);
    loop.exec();
    view.removeEventFilter(&watch);

    state.PauseTiming();
    timeline::setRecording(false);
    const std::vector<timeline::Event> events = timeline::takeEvents();
    const auto totals = totalsOf(events, std::int64_t(1e18));
    // VELMORA_BENCH_TRACE=FILE writes the last iteration's sections as a Chrome trace.
    if (const QString path = qEnvironmentVariable("VELMORA_BENCH_TRACE"); !path.isEmpty()) {
      QFile trace(path);
      if (trace.open(QIODevice::WriteOnly | QIODevice::Truncate)) trace.write(timeline::toChromeTrace(events));
    }
    state.counters["style_ms"] = styleMs;
    state.counters["first_tile_ms"] = firstTileMs;
    state.counters["visible_ms"] = visibleMs;
    state.counters["grid_ms"] = gridMs;
    state.counters["grid_tiles"] = double(layer->tiles().size());
    state.counters["rasterize_ms"] = totals.rasterizeMs;
    state.counters["symbols_ms"] = totals.symbolsMs;
    state.counters["pump_ms"] = totals.pumpMs;
    state.counters["pump_jobs"] = double(layer->jobsRun());
    state.counters["paints"] = paints;
    state.counters["network_asks"] = provider->asks;
    view.setTileLayer(nullptr);
    TileResultCache::clearAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstScreenWarmDisk)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(4);

}  // namespace
