/*
 * Works out which tiles a camera needs and how they rank, with pure functions that keep no state.
 * forCamera() turns the view into a range of columns and rows at a whole zoom; keysByDistance()
 * and priorityOf() both measure from the middle of that range. The retention rules compare keys
 * across zoom levels and read the current tiles' statuses.
 */
#include "tilvex/grid/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace tilvex {

GridLayout GridLayout::forCamera(const MapCamera& camera) {
  GridLayout g;
  double z = std::floor(camera.zoom);
  if (!std::isfinite(z)) z = 0;
  g.zoom = int(std::clamp(z, 0.0, 30.0));
  // The leftover magnification: zoom 14.5 gives grid zoom 14 and a scale of about 1.41. Dividing
  // by it below converts the view's size to world pixels of the grid's zoom.
  const double scale = std::pow(2.0, camera.zoom - g.zoom);
  const QPointF c = MapCamera::project(camera.center, g.zoom);
  const QSizeF size = camera.rotatedSize();
  const double halfW = size.width() / (2 * scale), halfH = size.height() / (2 * scale);
  g.minX = std::int64_t(std::floor((c.x() - halfW) / 256)) - 1;
  // ceil minus one is the last column touched, so an edge exactly on a tile border adds none; the
  // + 1 is the margin. A right edge at 1000 gives ceil(3.9) = 4, last touched 3, maxX 4.
  g.maxX = std::int64_t(std::ceil((c.x() + halfW) / 256)) - 1 + 1;
  // Rows stop at the world's edge (0 to 3 at zoom 2), while columns run on past it.
  const std::int64_t lastRow = (std::int64_t(1) << g.zoom) - 1;
  g.minY = std::max<std::int64_t>(0, std::int64_t(std::floor((c.y() - halfH) / 256)) - 1);
  g.maxY = std::min<std::int64_t>(lastRow, std::int64_t(std::ceil((c.y() + halfH) / 256)) - 1 + 1);
  return g;
}

std::vector<TileKey> GridLayout::keysByDistance() const {
  std::vector<TileKey> keys;
  // A view wholly above or below the world leaves minY > maxY. Returning here also keeps a
  // negative count out of reserve().
  if (maxX < minX || maxY < minY) return keys;
  keys.reserve(std::size_t((maxX - minX + 1) * (maxY - minY + 1)));
  for (std::int64_t y = minY; y <= maxY; ++y)
    for (std::int64_t x = minX; x <= maxX; ++x) keys.emplace_back(zoom, x, y);
  const double cx = (minX + maxX) / 2.0, cy = (minY + maxY) / 2.0;
  // Stable, so equally distant tiles stay in row, then column order.
  std::stable_sort(keys.begin(), keys.end(), [&](const TileKey& a, const TileKey& b) {
    const double da = (a.x - cx) * (a.x - cx) + (a.y - cy) * (a.y - cy);
    const double db = (b.x - cx) * (b.x - cx) + (b.y - cy) * (b.y - cy);
    return da < db;
  });
  return keys;
}

std::int64_t GridLayout::priorityOf(const TileKey& k) const {
  const double cx = (minX + maxX) / 2.0, cy = (minY + maxY) / 2.0;
  const double d2 = (k.x - cx) * (k.x - cx) + (k.y - cy) * (k.y - cy);
  // The centre lies on whole or half indices, so 4 * d2 is a whole number and the integer keeps
  // the distance order: column 3 against centre 4.5 in the same row gives 4 * 2.25 = 9.
  return std::int64_t(std::floor(4 * d2 + 0.5));
}

QRectF grid_layout::displayTileRect(const TileKey& key, double zoom) {
  const double diff = zoom - double(key.z);
  double scale = std::pow(2.0, diff);
  if (diff == 0) scale = 1;
  else if (diff == 1) scale = 2;
  else if (diff == 2) scale = 4;
  else if (diff == 3) scale = 8;
  const double size = 256 * scale;
  return QRectF(double(key.x) * size, double(key.y) * size, size, size);
}

bool tile_retention::keysOverlap(const TileKey& a, const TileKey& b) {
  if (a == b) return true;
  if (a.z == b.z) return false;
  const TileKey& deep = a.z > b.z ? a : b;
  const TileKey& other = a.z > b.z ? b : a;
  const std::int64_t d = deep.z - other.z;
  // Keeps the shift below the width of a 64-bit integer.
  if (d >= 63) return false;
  // Each level up halves the index: x 5, y 9 at zoom 14 lies in x 1, y 2 at zoom 12. The shift
  // rounds down, so unwrapped column -1 has parent -1.
  return (deep.x >> d) == other.x && (deep.y >> d) == other.y;
}

bool tile_retention::currentLevelReady(const std::vector<TileStatus>& statuses) {
  return std::all_of(statuses.begin(), statuses.end(), [](const TileStatus& s) { return !s.isLoading && s.isFadedIn; });
}

bool tile_retention::retainedSymbolsNeeded(const std::vector<TileStatus>& statuses, bool hasSymbols,
                                           const TileKey& key) {
  if (!hasSymbols) return false;
  bool seen = false;
  for (const auto& s : statuses) {
    if (!keysOverlap(s.key, key)) continue;
    // One overlapping tile still loading without symbols settles it, whatever the others say.
    if (!s.hasSymbols && s.isLoading) return true;
    seen = true;
  }
  // Otherwise the old labels are needed only where no current tile overlaps the key.
  return !seen;
}

}  // namespace tilvex
