/*
 * Builds a layer's tile sources and configuration from a Style. StyleTileSources owns the worker
 * pool and holds the disk cache future, and hands both to each vector store it makes; raster
 * stores get the cache but not the pool. Two adapters wrap the concrete stores in the interfaces
 * the layer works with, forwarding calls down and refresh notices up. layerConfigForStyle() ties
 * these sources together with the theme, sprites and label hooks.
 */
#include "tilvex/grid/style_tile_sources.h"

#include "tilvex/pipeline/platform_executor.h"
#include "tilvex/render/label_hooks.h"
#include "tilvex/sources/disk_cache.h"
#include "tilvex/store/raster_tile_store.h"
#include "tilvex/store/tile_store.h"
#include "tilvex/vector_tile_layer.h"

namespace tilvex {

namespace {

// Owns its TileStore. The store's callback captures this adapter's address, which stays valid
// because the adapter sits behind a unique_ptr and disposes of the store in its destructor.
class VectorStoreAdapter final : public LayerVectorStore {
 public:
  explicit VectorStoreAdapter(std::unique_ptr<TileStore> store) : store_(std::move(store)) {
    store_->onRefreshed = [this](const TileKey& k) {
      // Looked up at each refresh, so the layer may set its handler after construction or leave it
      // unset.
      if (onRefreshed) onRefreshed(k);
    };
  }
  // Runs even after an explicit dispose(), so the store has to accept being disposed twice.
  ~VectorStoreAdapter() override { store_->dispose(); }
  std::optional<TileKey> dataKeyFor(const TileKey& display) const override { return store_->dataKeyFor(display); }
  PreparedTilePtr peek(const TileKey& k) override { return store_->peek(k); }
  PreparedTilePtr peekWithAncestors(const TileKey& k) override { return store_->peekWithAncestors(k); }
  Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr& token, std::int64_t priority) override {
    // The store takes an int. Capping keeps a very distant tile last in line: 3000000000 becomes
    // 2147483647 instead of wrapping to a negative, and so urgent, value.
    return store_->obtain(k, token, int(std::min<std::int64_t>(priority, INT32_MAX)));
  }
  std::int64_t maxZoom() const override { return store_->provider() ? store_->provider()->maxZoom() : 22; }
  void revalidateIfStale(const TileKey& display) override { store_->revalidateIfStale(display); }
  void dispose() override { store_->dispose(); }

 private:
  std::unique_ptr<TileStore> store_;
};

// A missing tile and one with a null image both become a null pointer, so callers have a single
// case to check.
RasterTilePtr toRender(const std::optional<RasterTile>& t) {
  if (!t || t->image.isNull()) return nullptr;
  return std::make_shared<const RenderRaster>(t->key, ImageRef::adopt(t->image));
}

class RasterStoreAdapter final : public LayerRasterStore {
 public:
  explicit RasterStoreAdapter(std::unique_ptr<RasterTileStore> store) : store_(std::move(store)) {
    store_->onRefreshed = [this](const TileKey& k) {
      if (onRefreshed) onRefreshed(k);
    };
  }
  ~RasterStoreAdapter() override { store_->dispose(); }
  std::optional<TileKey> dataKeyFor(const TileKey& display) const override { return store_->dataKeyFor(display); }
  RasterTilePtr peek(const TileKey& k) override { return toRender(store_->peek(k)); }
  RasterTilePtr peekWithAncestors(const TileKey& k) override { return toRender(store_->peekWithAncestors(k)); }
  Future<RasterTilePtr> obtain(const TileKey& k, const CancellationTokenPtr& token) override {
    // The store's future holds an optional RasterTile while the layer expects a RasterTilePtr, so
    // a second promise carries the converted result. The continuation keeps its own copy of the
    // promise, as this function returns before the tile arrives.
    Promise<RasterTilePtr> p;
    store_->obtain(k, token).then(nullptr, [p](const Future<std::optional<RasterTile>>& f) mutable {
      // A future that ended without a value yields a null tile rather than an error, so the layer
      // can't tell a failed load from an empty one here; knownAbsent() is the separate question.
      p.setValue(f.hasValue() ? toRender(f.get()) : nullptr);
    });
    return p.future();
  }
  bool knownAbsent(const TileKey& k) const override { return store_->knownAbsent(k); }
  std::int64_t maxZoom() const override {
    // 22 stands in when the source has no provider.
    return store_->source().provider ? store_->source().provider->maxZoom() : 22;
  }
  void revalidateIfStale(const TileKey& display) override { store_->revalidateIfStale(display); }
  void dispose() override { store_->dispose(); }

 private:
  std::unique_ptr<RasterTileStore> store_;
};

}  // namespace

StyleTileSources::StyleTileSources(StylePtr style, StyleTileSourcesOptions options)
    : style_(std::move(style)), options_(std::move(options)) {
  PlatformExecutorOptions eo;
  eo.maxWorkers = options_.maxWorkers;
  eo.logger = options_.logger;
  executor_ = std::make_unique<PlatformExecutor>(eo);
  // A cache given in the options wins, and the age and size limits are then not used here. Either
  // way this is a future, which the constructor stores without waiting for it.
  diskCache_ = options_.diskCache ? *options_.diskCache
                                  : DiskCacheRegistry::obtain(options_.diskCacheMaxAgeMs, options_.diskCacheMaxBytes,
                                                              options_.logger, options_.clock);
}

StyleTileSources::~StyleTileSources() {
  // Runs before the members are destroyed, so the style, options and cache still exist while the
  // pool shuts down.
  if (executor_) executor_->dispose();
}

std::vector<QString> StyleTileSources::vectorSourceIds() const {
  std::vector<QString> out;
  if (style_)
    for (const auto& [id, p] : style_->providers.byId) out.push_back(id);
  return out;
}

std::vector<QString> StyleTileSources::rasterSourceIds() const {
  std::vector<QString> out;
  if (style_)
    for (const auto& [id, s] : style_->rasterSources) out.push_back(id);
  return out;
}

// Vector providers are asked first, so an id present in both kinds gives the vector key. An
// unknown id or a missing style gives a null string.
QString StyleTileSources::cacheKeyOf(const QString& id) const {
  if (!style_) return QString();
  if (auto p = style_->providers[id]) return p->cacheKey();
  if (const RasterTileSource* r = style_->rasterSource(id); r && r->provider) return r->provider->cacheKey();
  return QString();
}

// Returns null when the style is missing or has no vector provider under this id, so callers must
// check.
std::unique_ptr<LayerVectorStore> StyleTileSources::makeVectorStore(const QString& id, const WantedLayers& wanted) {
  auto provider = style_ ? style_->providers[id] : nullptr;
  if (!provider) return nullptr;
  TileStoreOptions o;
  o.memoryCacheBytes = options_.memoryCacheBytes;
  o.tileOffset = options_.tileOffset;
  o.logger = options_.logger;
  o.clock = options_.clock;
  // The pool goes in as a plain pointer and stays owned by this set, so a store must not use it
  // once the set is gone.
  return std::make_unique<VectorStoreAdapter>(
      std::make_unique<TileStore>(diskCache_, executor_.get(), wanted, provider, o));
}

std::unique_ptr<LayerRasterStore> StyleTileSources::makeRasterStore(const QString& id) {
  const RasterTileSource* source = style_ ? style_->rasterSource(id) : nullptr;
  if (!source || !source->provider) return nullptr;
  RasterTileStoreOptions o;
  o.memoryCacheBytes = options_.memoryCacheBytes;
  o.logger = options_.logger;
  o.clock = options_.clock;
  return std::make_unique<RasterStoreAdapter>(std::make_unique<RasterTileStore>(diskCache_, *source, o));
}

// A static call on the store class, so it isn't limited to the stores this set made.
void StyleTileSources::clearRasterMemoryCaches() { RasterTileStore::clearMemoryCaches(); }

std::shared_ptr<const LayerSprites> layerSpritesOf(const SpriteAtlasPtr& atlas) {
  if (!atlas) return nullptr;
  auto s = std::make_shared<LayerSprites>();
  s->id = atlas->id;
  s->atlas = atlas;
  s->patterns.sheet = atlas->image;
  s->patterns.pixelRatio = atlas->pixelRatio;
  // Captures the atlas pointer by value, because the lookup is called after this function has
  // returned. An unknown name gives no region.
  s->patterns.lookup = [atlas](const QString& name) -> std::optional<SpriteRegion> {
    const Sprite* sprite = (*atlas)[name];
    if (!sprite) return std::nullopt;
    return SpriteRegion{sprite->sourceRect(), sprite->width, sprite->height};
  };
  return s;
}

VectorTileLayerConfig layerConfigForStyle(const StylePtr& style, StyleTileSourcesOptions options) {
  VectorTileLayerConfig c;
  c.theme = style ? style->theme : nullptr;
  c.logger = options.logger;
  c.clock = options.clock;
  c.tileOffset = int(options.tileOffset);
  c.sprites = style ? layerSpritesOf(style->sprites) : nullptr;
  c.labels = labelHooks();
  // Has to come after the other reads of options, which is moved from here. With a null style the
  // set is still created but lists no sources.
  c.sources = std::make_shared<StyleTileSources>(style, std::move(options));
  return c;
}

}  // namespace tilvex
