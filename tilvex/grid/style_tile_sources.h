#pragma once
// The tile layer's data side built from a Style: one TileStore per vector source and one
// RasterTileStore per raster source the theme reads, on a worker pool and the process-wide
// tile disk cache. Each map view makes its own set (its own worker pool) from the shared Style.

#include "tilvex/grid/tile_sources.h"
#include "tilvex/style/style_reader.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace tilvex {

class PlatformExecutor;
struct LayerSprites;
struct VectorTileLayerConfig;

struct StyleTileSourcesOptions {
  int maxWorkers = 2;
  std::int64_t diskCacheMaxBytes = 52428800;     // 50 MiB
  std::int64_t diskCacheMaxAgeMs = 1209600000;   // 14 days
  std::int64_t memoryCacheBytes = 25165824;      // 24 MiB per process-wide memory cache
  std::int64_t tileOffset = -1;
  Logger* logger = nullptr;
  EngineClock* clock = nullptr;
  // The disk cache to use; unset: the process-wide tile disk cache.
  std::optional<Future<ByteCachePtr>> diskCache;
};

class StyleTileSources final : public TileSourceSet {
 public:
  StyleTileSources(StylePtr style, StyleTileSourcesOptions options = {});
  ~StyleTileSources() override;

  std::vector<QString> vectorSourceIds() const override;
  std::vector<QString> rasterSourceIds() const override;
  QString cacheKeyOf(const QString& id) const override;
  std::unique_ptr<LayerVectorStore> makeVectorStore(const QString& id, const WantedLayers& wanted) override;
  std::unique_ptr<LayerRasterStore> makeRasterStore(const QString& id) override;
  void clearRasterMemoryCaches() override;

  const StylePtr& style() const { return style_; }

 private:
  StylePtr style_;
  StyleTileSourcesOptions options_;
  Future<ByteCachePtr> diskCache_;
  std::unique_ptr<PlatformExecutor> executor_;
};

// The sprites of a style as the layer reads them; none without an atlas.
std::shared_ptr<const LayerSprites> layerSpritesOf(const SpriteAtlasPtr& atlas);

// The layer configuration the program's map views use for a style.
VectorTileLayerConfig layerConfigForStyle(const StylePtr& style, StyleTileSourcesOptions options = {});

}  // namespace tilvex
