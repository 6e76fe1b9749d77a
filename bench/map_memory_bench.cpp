// Memory of the tile layer after long scripted panning and zooming over dense city data
// at pixel ratio 2 (1024 x 768 view): the peak RSS, and for each cache its real bytes
// against the cost it counts towards its budget.
//   result cache:   QImage::sizeInBytes() of every cached tile image, against its cost
//   prepared tiles: an estimate of the bytes each prepared tile holds (features, geometry,
//                   properties), against the cost the memory cache charges for it
//   label caches:   the label painter's text and glyph caches count entries (limits 2,500
//                   and 4,000), not bytes: their entries are reported against those limits,
//                   with the bytes of the rasters the painter keeps (label rasters, the text
//                   painters' own rasters, tinted icons)
//   allocator:      the heap the allocator holds (mallinfo2), of it the tile buffers the
//                   buffer pool keeps for reuse, and the resident size once malloc_trim
//                   has given its free pages back
// The script runs for VELMORA_BENCH_MEMORY_SECONDS seconds of wall time (default 300),
// so a quick look can use e.g. VELMORA_BENCH_MEMORY_SECONDS=20.
#include "bench/support/bench_frame_clock.h"
#include "bench/support/street_map.h"
#include "tests/support/mvt_encoder.h"
#include "tilvex/app_lifecycle.h"
#include "tilvex/core/buffer_pool.h"
#include "tilvex/core/logger.h"
#include "tilvex/pipeline/tile_processor.h"
#include "tilvex/render/label_hooks.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/store/tile_store.h"
#include "tilvex/vector_tile_layer.h"

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unordered_set>

namespace {

using namespace tilvex;

// Data tiles come from three dense fixtures, prepared on first use and kept in a memory
// cache with the tile store's own cost rule and budget, so the prepared side churns as
// it does in the app.
class CityStore final : public LayerVectorStore {
 public:
  std::shared_ptr<TileStore::MemoryCache> memory =
      TileStore::_memoryCacheFor(QStringLiteral("bench-memory://city"), TileStoreOptions{}.memoryCacheBytes);

  std::optional<TileKey> dataKeyFor(const TileKey& d) const override {
    return tile_zoom::dataKeyForDisplay(d, -1, 0, 16);
  }
  PreparedTilePtr peek(const TileKey& k) override {
    if (k.z < 12) return nullptr;
    if (auto hit = memory->get(k)) return *hit;
    const int fixture = int(std::min<std::int64_t>(2, std::max<std::int64_t>(0, k.z - 14)));
    PrepareInput in;
    in.z = k.z;
    in.x = k.x;
    in.y = k.y;
    in.bytes = bytes(fixture, unsigned((k.x * 31 + k.y) % 7));
    for (const char* l : {"transportation", "transportation_name", "building", "poi", "landuse"}) {
      in.wanted.insert(l, std::nullopt);
    }
    auto tile = std::make_shared<const PreparedTile>(tile_processor::prepareTileSync(in));
    memory->putWithinBudget(k, tile);
    return tile;
  }
  PreparedTilePtr peekWithAncestors(const TileKey& k) override { return peek(k); }
  Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr&, std::int64_t) override {
    return Future<PreparedTilePtr>::ready(peek(k));
  }
  std::int64_t maxZoom() const override { return 16; }
  void revalidateIfStale(const TileKey&) override {}
  void dispose() override {}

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
};

class CitySources final : public TileSourceSet {
 public:
  std::shared_ptr<CityStore> store = std::make_shared<CityStore>();
  std::vector<QString> vectorSourceIds() const override { return {"base"}; }
  std::vector<QString> rasterSourceIds() const override { return {}; }
  QString cacheKeyOf(const QString&) const override { return "bench://city-memory"; }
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

using bench_support::statusMb;
using bench_support::streetTheme;

// String payloads are implicitly shared (a tile's keys and values share the decoded
// string table): each payload is counted once across all tiles.
struct SeenPayloads {
  std::unordered_set<const void*> seen;
};

std::int64_t qstringBytes(const QString& s, SeenPayloads& seen) {
  if (s.isEmpty()) return 0;
  QString::DataPointer handle = s.data_ptr();
  const void* payload = handle.d_ptr();
  if (!payload) return 0;  // static or raw data: owned elsewhere
  if (!seen.seen.insert(payload).second) return 0;
  return std::int64_t(s.capacity()) * 2 + 16;
}

// The bytes a prepared tile holds: the tile and its feature vectors, every part's
// coordinates and offsets, and the layers' property tables with their string payloads.
std::int64_t preparedBytes(const PreparedTile& t, SeenPayloads& seen) {
  std::int64_t bytes = sizeof(PreparedTile) + std::int64_t(t.layers.capacity()) * sizeof(t.layers[0]);
  for (const auto& [name, layer] : t.layers) {
    bytes += qstringBytes(name, seen);
    bytes += std::int64_t(layer.features.capacity()) * sizeof(PreparedFeature);
    for (const PreparedFeature& f : layer.features) {
      bytes += std::int64_t(f.parts.allCoords().size()) * sizeof(float);
      bytes += std::int64_t(f.parts.size()) * 2 * sizeof(std::uint32_t);
    }
    // The layer's key and value tables and its kept tag pairs (texts are decoded once read).
    if (const PreparedLayerTables* tables = layer.tables.get()) {
      bytes += sizeof(PreparedLayerTables) + std::int64_t(tables->tags.capacity()) * sizeof(std::uint32_t);
      bytes += std::int64_t(tables->keys.capacity()) * sizeof(QString);
      for (const QString& key : tables->keys) bytes += qstringBytes(key, seen);
      bytes += std::int64_t(tables->values.size()) * (sizeof(MvtValue) + 1);
      for (const PreparedFeature& f : layer.features) {
        for (const auto& [key, value] : f.properties) {
          if (const auto* s = std::get_if<QString>(&value)) bytes += qstringBytes(*s, seen);
        }
      }
    }
  }
  for (const QString& w : t.warnings) bytes += qstringBytes(w, seen) + sizeof(QString);
  return bytes;
}

double memorySeconds() {
  const char* env = std::getenv("VELMORA_BENCH_MEMORY_SECONDS");
  const double s = env ? std::atof(env) : 0;
  return s > 0 ? s : 300;
}

void BM_MemoryAfterPanAndZoom(benchmark::State& state) {
  const double ratio = 2;
  const QSizeF view(1024, 768);
  const auto theme = streetTheme();
  const double seconds = memorySeconds();
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  for (auto _ : state) {
    bench_support::BenchFrameClock clock;  // the pump keeps its frame budget
    AppLifecycle lifecycle;
    auto sources = std::make_shared<CitySources>();
    VectorTileLayerConfig c;
    c.theme = theme;
    c.sources = sources;
    c.clock = &clock;
    c.lifecycle = &lifecycle;
    // The program's label code, with a hold on the painter the layer makes to read its caches.
    c.labels = labelHooks();
    MapLabelPainter* labelPainter = nullptr;
    c.labels.makePainter = [make = c.labels.makePainter, &labelPainter]() {
      auto painter = make();
      labelPainter = dynamic_cast<MapLabelPainter*>(painter.get());
      return painter;
    };
    VectorTileLayer layer(c);
    layer.setDevicePixelRatio(ratio);
    layer.attach();
    MapCamera cam;
    cam.center = {41.0369, 28.9850};
    cam.zoom = 15;
    cam.viewSize = view;
    const QPointF origin = MapCamera::project(cam.center, cam.zoom);
    QImage canvas(int(view.width() * ratio), int(view.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    QElapsedTimer wall;
    wall.start();
    std::int64_t frames = 0;
    // A wandering walk over a few kilometres of the city, zooming between 13.6 and 16.4,
    // at 60 frames a second of clock time; it keeps going until the wall time is up.
    while (wall.elapsed() < std::int64_t(seconds * 1000)) {
      const double t = double(frames) / 60.0;
      MapCamera now = cam;
      const QPointF offset(6000 * std::sin(t * 0.05) + 1500 * std::sin(t * 0.31),
                           4000 * std::sin(t * 0.037) + 1200 * std::cos(t * 0.23));
      now.center = MapCamera::unproject(origin + offset, cam.zoom);
      now.zoom = 15 + 1.4 * std::sin(t * 0.11);
      clock.startFrame();
      layer.build(now);
      clock.tick();
      {
        QPainter p(&canvas);
        layer.paint(p, view);
      }
      ++frames;
    }

    const QString signature = VectorTileLayer::signatureOf(c, ratio);
    TileResultCache* results =
        TileResultCache::forSignature(signature, VectorTileLayer::autoRasterCacheBytesFor(view, ratio));
    std::vector<TileKey> resultKeys;
    results->removeWhere([&](const TileKey& k) {
      resultKeys.push_back(k);
      return false;
    });
    std::int64_t resultReal = 0;
    for (const TileKey& k : resultKeys) {
      if (TileResultPtr r = results->get(k); r && r->image) resultReal += r->image.image().sizeInBytes();
    }
    std::int64_t preparedReal = 0;
    SeenPayloads seen;
    for (const TileKey& k : sources->store->memory->keys()) {
      if (auto t = sources->store->memory->get(k); t && *t) preparedReal += preparedBytes(**t, seen);
    }

    state.counters["frames"] = double(frames);
    state.counters["peak_rss_mb"] = statusMb("VmHWM");
    state.counters["end_rss_mb"] = statusMb("VmRSS");
    state.counters["result_tiles"] = double(resultKeys.size());
    state.counters["result_real_mb"] = resultReal / 1048576.0;
    state.counters["result_counted_mb"] = results->totalCost() / 1048576.0;
    state.counters["prepared_tiles"] = double(sources->store->memory->size());
    state.counters["prepared_real_mb"] = preparedReal / 1048576.0;
    state.counters["prepared_counted_mb"] = sources->store->memory->totalCost() / 1048576.0;
    state.counters["live_image_handles"] = ImageRef::liveHandles();
    if (labelPainter) {
      state.counters["label_text_entries"] = labelPainter->_textCache ? double(labelPainter->_textCache->size()) : 0;
      state.counters["label_glyph_entries"] = labelPainter->_glyphCache ? double(labelPainter->_glyphCache->size()) : 0;
      state.counters["label_rasters_made"] = double(labelPainter->stats.labelRasters);
      const MapLabelPainter::ImageBytes images = labelPainter->imageBytes();
      state.counters["label_rasters_real_mb"] = double(images.labelRasters) / 1048576.0;
      state.counters["label_text_rasters_real_mb"] = double(images.textRasters) / 1048576.0;
      state.counters["label_icons_real_mb"] = double(images.icons) / 1048576.0;
    }
    const struct mallinfo2 heap = mallinfo2();
    state.counters["heap_in_use_mb"] = double(heap.uordblks + heap.hblkhd) / 1048576.0;
    state.counters["heap_free_kept_mb"] = double(heap.fordblks) / 1048576.0;
    // Of the heap in use: the tile buffers kept for reuse (core/buffer_pool.h).
    state.counters["tile_buffers_kept_mb"] = double(buffer_pool::cachedBytes()) / 1048576.0;
    malloc_trim(0);
    state.counters["end_rss_trimmed_mb"] = statusMb("VmRSS");
    // Each cache's real heap: what the allocator gets back when it is emptied (what the
    // display tiles still share with it stays).
    auto heapMb = [] {
      const struct mallinfo2 h = mallinfo2();
      return double(h.uordblks + h.hblkhd) / 1048576.0;
    };
    double before = heapMb();
    if (labelPainter) {
      labelPainter->dispose();
      state.counters["label_caches_heap_mb"] = before - heapMb();
    }
    before = heapMb();
    TileResultCache::clearAll();
    state.counters["result_heap_mb"] = before - heapMb();
    before = heapMb();
    sources->store->memory->clear();
    state.counters["prepared_heap_mb"] = before - heapMb();
    layer.dispose();
  }
}
BENCHMARK(BM_MemoryAfterPanAndZoom)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
