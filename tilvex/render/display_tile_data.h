#pragma once
// What one render of a display tile reads: the display key and the data gathered for it
// (vector tiles by source, raster images by source, and the deeper tiles that stand in
// for a missing one). Read-only; the maps belong to the render job.

#include "tilvex/core/image_ref.h"
#include "tilvex/core/tile_key.h"
#include "tilvex/pipeline/prepared_tile.h"

#include <QString>

#include <utility>
#include <vector>

namespace tilvex {

// A small insertion-ordered map from source id to a value.
template <class V>
using SourceMap = std::vector<std::pair<QString, V>>;

template <class V>
const V* findSource(const SourceMap<V>& map, const QString& id) {
  for (const auto& e : map) {
    if (e.first == id) return &e.second;
  }
  return nullptr;
}

// One raster tile image as a render sees it: its key and the render's own handle.
struct RenderRaster {
  TileKey key;
  ImageRef image;

  RenderRaster() = default;
  RenderRaster(TileKey k, ImageRef img) : key(k), image(std::move(img)) {}
  RenderRaster clone() const { return RenderRaster(key, image.clone()); }
};

struct DisplayTileData {
  TileKey key;
  const SourceMap<PreparedTilePtr>* sourcesPtr = nullptr;
  const SourceMap<RenderRaster>* rastersPtr = nullptr;
  const SourceMap<std::vector<PreparedTilePtr>>* descendantSourcesPtr = nullptr;
  const SourceMap<std::vector<RenderRaster>>* descendantRastersPtr = nullptr;

  const SourceMap<PreparedTilePtr>& sources() const { return sourcesPtr ? *sourcesPtr : empty<PreparedTilePtr>(); }
  const SourceMap<RenderRaster>& rasters() const { return rastersPtr ? *rastersPtr : empty<RenderRaster>(); }
  const SourceMap<std::vector<PreparedTilePtr>>& descendantSources() const {
    return descendantSourcesPtr ? *descendantSourcesPtr : empty<std::vector<PreparedTilePtr>>();
  }
  const SourceMap<std::vector<RenderRaster>>& descendantRasters() const {
    return descendantRastersPtr ? *descendantRastersPtr : empty<std::vector<RenderRaster>>();
  }

 private:
  template <class V>
  static const SourceMap<V>& empty() {
    static const SourceMap<V> kEmpty;
    return kEmpty;
  }
};

}  // namespace tilvex
