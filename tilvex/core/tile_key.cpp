/*
 * Does the arithmetic of the tile grid: wrapping columns, finding ancestors, placing a tile inside
 * an ancestor and choosing data tiles. Parents come from floor shifts, so column -1 has parent -1,
 * not 0; only x is ever wrapped, y stays as given.
 */
#include "tilvex/core/tile_key.h"

#include <stdexcept>

namespace tilvex {

namespace {
std::int64_t floorShift(std::int64_t v, std::int64_t d) {
  // Arithmetic right shift is floor division by 2^d for negative values too.
  if (d >= 63) return v < 0 ? -1 : 0;
  return v >> d;
}

std::int64_t euclidMod(std::int64_t v, std::int64_t n) {
  // The remainder takes the sign of v: with n = 8, v = -1 gives r = -1, returned as 7.
  const std::int64_t r = v % n;
  return r < 0 ? r + n : r;
}

void checkZoom(std::int64_t z) {
  if (z < 0 || z > TileKey::kMaxZoom) throw std::invalid_argument("tile zoom out of range");
}
}  // namespace

TileKey TileKey::wrapped(std::int64_t z, std::int64_t x, std::int64_t y) {
  checkZoom(z);
  return TileKey(z, euclidMod(x, std::int64_t(1) << z), y);
}

TileKey TileKey::ancestorAt(std::int64_t za) const {
  if (za > z || za < 0) throw std::invalid_argument("ancestor zoom must lie in 0 .. z");
  const std::int64_t d = z - za;
  return TileKey(za, floorShift(x, d), floorShift(y, d));
}

TileFraction TileKey::fractionOf(const TileKey& a) const {
  if (a.z > z || a.z < 0) throw std::invalid_argument("ancestor deeper than the key");
  checkZoom(z);
  const std::int64_t d = z - a.z;
  const std::int64_t side = std::int64_t(1) << d;
  const std::int64_t world = std::int64_t(1) << z;
  TileFraction f;
  // Wrapping makes world copies agree: x = -1 at zoom 3 inside x = 1 at zoom 1 gives -1 - 4 = -5,
  // then 3 modulo 8, so 3 / 4 = 0.75.
  f.x = double(euclidMod(x - a.x * side, world)) / double(side);
  f.y = double(y - a.y * side) / double(side);
  f.scale = 1.0 / double(side);
  return f;
}

QString TileKey::toString() const {
  return QStringLiteral("TileKey(%1/%2/%3)").arg(z).arg(x).arg(y);
}

std::size_t hashTileKey(const TileKey& k) noexcept {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL;
  auto mix = [&h](std::uint64_t v) {
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    // Mixing in the running h makes the order of z, x and y count.
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  mix(static_cast<std::uint64_t>(k.z));
  mix(static_cast<std::uint64_t>(k.x));
  mix(static_cast<std::uint64_t>(k.y));
  return static_cast<std::size_t>(h);
}

namespace tile_zoom {

std::optional<TileKey> dataKeyForDisplay(const TileKey& k, std::int64_t offset, std::int64_t minZoom,
                                         std::int64_t maxZoom, bool capAtDisplayZoom) {
  std::int64_t t = k.z + offset;
  if (capAtDisplayZoom && t > k.z) t = k.z;
  if (t < minZoom) t = minZoom;
  // Applied last, so maxZoom wins over minZoom. Display zoom 10 with maxZoom 8 gives d = 2, and
  // column 5 becomes 1.
  if (t > maxZoom) t = maxZoom;
  // A positive offset or a high minZoom can leave t deeper than the display tile, which no single
  // data tile would cover.
  if (t > k.z) return std::nullopt;
  if (t < 0) return std::nullopt;
  const std::int64_t d = k.z - t;
  return TileKey::wrapped(t, floorShift(k.x, d), floorShift(k.y, d));
}

}  // namespace tile_zoom
}  // namespace tilvex
