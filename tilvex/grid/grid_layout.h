#pragma once
// The grid of display tiles a camera needs, and the small pure rules of tile retention.

#include "tilvex/core/tile_key.h"
#include "tilvex/map_camera.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <vector>

namespace tilvex {

// A strict order on keys (zoom, then row, then column) for ordered maps and sets.
struct TileKeyLess {
  bool operator()(const TileKey& a, const TileKey& b) const {
    if (a.z != b.z) return a.z < b.z;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  }
};

struct GridLayout {
  int zoom = 0;
  std::int64_t minX = 0, maxX = 0;  // not wrapped
  std::int64_t minY = 0, maxY = 0;  // within the world

  bool operator==(const GridLayout&) const = default;

  // Every column and row the view touches, widened by one tile on every side.
  static GridLayout forCamera(const MapCamera& camera);
  // The grid's keys, nearest to its centre first.
  std::vector<TileKey> keysByDistance() const;
  bool contains(const TileKey& k) const {
    return k.z == zoom && k.x >= minX && k.x <= maxX && k.y >= minY && k.y <= maxY;
  }
  // round(4 d^2), halves away from zero, d the distance in tiles to the grid's centre.
  std::int64_t priorityOf(const TileKey& k) const;
};

namespace grid_layout {
// A display tile's square at a (fractional) camera zoom, in that zoom's world pixels.
QRectF displayTileRect(const TileKey& key, double zoom);
}  // namespace grid_layout

// What retention reads of a current tile.
struct TileStatus {
  bool hasSymbols = false;
  bool isFadedIn = true;
  bool isLoading = false;
  TileKey key;
};

namespace tile_retention {
// Keys overlap when equal, or when the deeper one's ancestor at the other's zoom is the other.
bool keysOverlap(const TileKey& a, const TileKey& b);
// No status loading and every one faded in; true for none.
bool currentLevelReady(const std::vector<TileStatus>& statuses);
// Whether a retained tile's labels must still be offered as full candidates.
bool retainedSymbolsNeeded(const std::vector<TileStatus>& statuses, bool hasSymbols, const TileKey& key);
}  // namespace tile_retention

}  // namespace tilvex
