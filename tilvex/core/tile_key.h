#pragma once
// Tile addressing: a zoom level z and a column x and row y of the 2^z by 2^z grid.
// Display keys may have x outside 0 .. 2^z - 1 (left or right of the wrapped world).

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace tilvex {

// Where a descendant's square starts inside an ancestor's square, in units of the
// ancestor's side, and how wide it is.
struct TileFraction {
  double x = 0;
  double y = 0;
  double scale = 1;
  bool operator==(const TileFraction&) const = default;
};

class TileKey {
 public:
  // Zooms beyond this cannot be represented by the shifts below.
  static constexpr std::int64_t kMaxZoom = 62;

  constexpr TileKey() = default;
  constexpr TileKey(std::int64_t z, std::int64_t x, std::int64_t y) : z(z), x(x), y(y) {}

  // x reduced into 0 .. 2^z - 1 (Euclidean modulo); y unchanged. z must lie in 0 .. kMaxZoom.
  static TileKey wrapped(std::int64_t z, std::int64_t x, std::int64_t y);

  // (za, x >> d, y >> d) with d = z - za, floor division; za must lie in 0 .. z.
  TileKey ancestorAt(std::int64_t za) const;

  // Position and size of this key inside `ancestor` (ancestor.z <= z).
  TileFraction fractionOf(const TileKey& ancestor) const;

  // "TileKey(z/x/y)".
  QString toString() const;

  bool operator==(const TileKey&) const = default;

  std::int64_t z = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
};

std::size_t hashTileKey(const TileKey& k) noexcept;

inline size_t qHash(const TileKey& k, size_t seed = 0) noexcept { return hashTileKey(k) ^ seed; }

namespace tile_zoom {

// The data key of a source that covers `display`, or none when the display zoom lies
// below what the source offers.
std::optional<TileKey> dataKeyForDisplay(const TileKey& display, std::int64_t zoomOffset,
                                         std::int64_t minZoom, std::int64_t maxZoom,
                                         bool capAtDisplayZoom = false);

namespace detail {
template <class R>
struct Unwrap {
  using type = R;
  static const R& value(const R& r) { return r; }
};
template <class V>
struct Unwrap<std::optional<V>> {
  using type = V;
  static const V& value(const std::optional<V>& r) { return *r; }
};
}  // namespace detail

// The first value that `lookup` finds for the key or one of its nearest ancestors (at
// most 6 lookups, never below minZoom). `lookup` returns something that tests false for
// "none" (an optional, a pointer, a shared pointer).
template <class Lookup>
auto findWithAncestors(TileKey key, std::int64_t minZoom, Lookup&& lookup)
    -> std::decay_t<decltype(lookup(key))> {
  using R = std::decay_t<decltype(lookup(key))>;
  for (int i = 0; i < 6; ++i) {
    R v = lookup(key);
    if (v) return v;
    if (key.z <= 0 || key.z <= minZoom) break;
    key = key.ancestorAt(key.z - 1);
  }
  return R{};
}

// The values `lookup` finds for descendants of the key, down to two levels deeper: a
// found child hides its own children, a missing child is replaced by what is found of
// its four children. At most 16 values; the key itself is not looked up.
template <class Lookup>
auto findDescendants(const TileKey& key, std::int64_t maxZoom, Lookup&& lookup) {
  using R = std::decay_t<decltype(lookup(key))>;
  using U = detail::Unwrap<R>;
  std::vector<typename U::type> out;
  std::function<void(const TileKey&, int)> visit = [&](const TileKey& k, int depth) {
    if (depth == 0 || k.z >= maxZoom) return;
    const TileKey children[4] = {
        TileKey(k.z + 1, 2 * k.x, 2 * k.y), TileKey(k.z + 1, 2 * k.x + 1, 2 * k.y),
        TileKey(k.z + 1, 2 * k.x, 2 * k.y + 1), TileKey(k.z + 1, 2 * k.x + 1, 2 * k.y + 1)};
    for (const auto& child : children) {
      R v = lookup(child);
      if (v) {
        out.push_back(U::value(v));
      } else {
        visit(child, depth - 1);
      }
    }
  };
  visit(key, 2);
  return out;
}

}  // namespace tile_zoom
}  // namespace tilvex

template <>
struct std::hash<tilvex::TileKey> {
  std::size_t operator()(const tilvex::TileKey& k) const noexcept { return tilvex::hashTileKey(k); }
};
