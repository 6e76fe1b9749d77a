#pragma once
// What the tile layer needs of its data side: per-source stores that answer from memory
// at once and load the rest asynchronously, and a factory that builds them for the
// sources a theme reads. The style's providers, raster sources, disk cache and worker
// pool stand behind an implementation of TileSourceSet; tests use in-memory fakes.

#include "tilvex/core/cancellation.h"
#include "tilvex/core/future.h"
#include "tilvex/core/tile_key.h"
#include "tilvex/pipeline/prepared_tile.h"
#include "tilvex/render/display_tile_data.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tilvex {

using RasterTilePtr = std::shared_ptr<const RenderRaster>;

class LayerVectorStore {
 public:
  virtual ~LayerVectorStore() = default;
  // The data tile that serves a display tile, or none below the source's zoom range.
  virtual std::optional<TileKey> dataKeyFor(const TileKey& display) const = 0;
  virtual PreparedTilePtr peek(const TileKey& dataKey) = 0;
  // The data tile or the nearest of up to 5 ancestors in memory.
  virtual PreparedTilePtr peekWithAncestors(const TileKey& dataKey) = 0;
  // Memory, disk, network and preparation; null on failure, cancellation or throttling.
  virtual Future<PreparedTilePtr> obtain(const TileKey& dataKey, const CancellationTokenPtr& token,
                                         std::int64_t priority) = 0;
  virtual std::int64_t maxZoom() const = 0;
  // Checks in the background whether the display tile's data tile went stale.
  virtual void revalidateIfStale(const TileKey& display) = 0;
  virtual void dispose() = 0;
  // Called with a data key whose content was replaced after a revalidation.
  std::function<void(const TileKey& dataKey)> onRefreshed;
};

class LayerRasterStore {
 public:
  virtual ~LayerRasterStore() = default;
  virtual std::optional<TileKey> dataKeyFor(const TileKey& display) const = 0;
  // Each answer carries its own image handle.
  virtual RasterTilePtr peek(const TileKey& dataKey) = 0;
  virtual RasterTilePtr peekWithAncestors(const TileKey& dataKey) = 0;
  virtual Future<RasterTilePtr> obtain(const TileKey& dataKey, const CancellationTokenPtr& token) = 0;
  // The source is known to have no tile there (not a failure).
  virtual bool knownAbsent(const TileKey& dataKey) const = 0;
  virtual std::int64_t maxZoom() const = 0;
  virtual void revalidateIfStale(const TileKey& display) = 0;
  virtual void dispose() = 0;
  std::function<void(const TileKey& dataKey)> onRefreshed;
};

// The sources of one style. Compared by identity: a new object means new sources.
class TileSourceSet {
 public:
  virtual ~TileSourceSet() = default;
  // Vector source ids in the style's order.
  virtual std::vector<QString> vectorSourceIds() const = 0;
  virtual std::vector<QString> rasterSourceIds() const = 0;
  // The cache key of a source's provider (its URL template, or "pmtiles:" and the URL).
  virtual QString cacheKeyOf(const QString& id) const = 0;
  // A new store for a vector source preparing only the wanted layers and keys.
  virtual std::unique_ptr<LayerVectorStore> makeVectorStore(const QString& id, const WantedLayers& wanted) = 0;
  virtual std::unique_ptr<LayerRasterStore> makeRasterStore(const QString& id) = 0;
  // Drops the process-wide raster image memory caches (after a suspension).
  virtual void clearRasterMemoryCaches() = 0;
};

}  // namespace tilvex
