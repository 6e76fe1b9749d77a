#pragma once
// Label and icon candidates of one display tile, in the tile's own square of 256 x 256
// units, and the small records that travel with them: the line an along-line label
// follows (SymbolPath), the label's continuity key and the label painter's memo of its
// resolved text style.

#include <QHashFunctions>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tilvex/style/style_value.h"
#include "tilvex/style/theme.h"

namespace tilvex {

// A line in tile space with the cumulative length at each point (0 at the first).
// Filled once and shared by every instance of one line part.
class SymbolPath {
 public:
  SymbolPath(std::vector<float> points, std::vector<float> distances)
      : points(std::move(points)), distances(std::move(distances)) {}

  int pointCount() const { return int(points.size() / 2); }
  QPointF point(int i) const { return QPointF(points[std::size_t(2 * i)], points[std::size_t(2 * i + 1)]); }
  double length() const { return distances.empty() ? 0.0 : double(distances.back()); }

  // The last segment whose start lies at or before `distance` (segment 0 before the start).
  int segmentAt(double distance) const;
  QPointF pointAt(double distance) const;
  double angleAt(double distance) const;

  const std::vector<float> points;     // x, y pairs
  const std::vector<float> distances;  // one per point
};

using SymbolPathPtr = std::shared_ptr<const SymbolPath>;

// Identifies one and the same label across tiles, zooms and frames.
struct ContinuityKey {
  int layerIndex = 0;
  // May be swapped for an equal text that shares its storage with another key's (see
  // shareText), which lets equal keys compare without reading their text.
  mutable QString text;
  std::optional<QString> icon;
  mutable std::size_t cachedHash = 0;  // filled by ContinuityKeyHash on first use

  // Takes over the storage of `same`, a text equal to this key's.
  void shareText(const QString& same) const {
    if (!text.isSharedWith(same)) text = same;
  }

  bool operator==(const ContinuityKey& o) const {
    // Two hashes already worked out tell unequal keys apart without reading their text.
    if (cachedHash != 0 && o.cachedHash != 0 && cachedHash != o.cachedHash) return false;
    return layerIndex == o.layerIndex && (text.isSharedWith(o.text) || text == o.text) && icon == o.icon;
  }
};

struct ContinuityKeyHash {
  std::size_t operator()(const ContinuityKey& k) const noexcept;
};

// A key of the label painter's caches and maps with its hash worked out once, so a
// lookup hashes nothing; keys that share their text compare without reading it.
struct LabelKey {
  QString text;
  std::size_t hash = 0;

  LabelKey() = default;
  explicit LabelKey(QString t) : text(std::move(t)), hash(qHash(text)) {}
  LabelKey(QString t, std::size_t h) : text(std::move(t)), hash(h) {}
  bool operator==(const LabelKey& o) const {
    return hash == o.hash && (text.isSharedWith(o.text) || text == o.text);
  }
};
struct LabelKeyHash {
  std::size_t operator()(const LabelKey& k) const noexcept { return k.hash; }
};

// The label painter's memo of an instance's resolved text style.
struct TextStyleMemo {
  std::uint32_t color = 0;
  std::uint32_t haloColor = 0;
  int haloWidth = 0;
  QStringList fonts;
  double letterSpacing = 0;
  double maxWidth = 0;
  QString styleKey;
  // The text cache's key; once found there, it shares its text with the cached entry.
  LabelKey cacheKey;
  double zoom = 0;
  // The text a label painter last shaped or found for cacheKey, and that painter: a
  // redraw takes it from here while it is alive instead of looking the key up again.
  std::weak_ptr<void> shaped;
  const void* shapedBy = nullptr;

  bool matches(std::uint32_t color, std::uint32_t haloColor, int haloWidth,
               const QStringList& fonts, double letterSpacing, double maxWidth) const;
  bool _sameFonts(const QStringList& other) const;
};

class SymbolInstance {
 public:
  std::shared_ptr<const SymbolThemeLayer> layer;
  int layerIndex = 0;
  QPointF anchor;
  double angle = 0;
  bool alongLine = false;
  SymbolPathPtr path;
  double pathDistance = 0;
  QString text;
  std::optional<QString> icon;
  double sortKey = 0;
  StyleObjectPtr properties = StyleObject::empty();
  QString geometryType;
  std::optional<std::int64_t> featureId;

  // Set and reused by the label painter.
  mutable std::optional<TextStyleMemo> textStyle;
  // The label painter's key for repeated names of this line label, and its hash.
  mutable std::optional<std::pair<QString, std::size_t>> repeatKey;

  bool curveSafe() const;
  const ContinuityKey& continuityKey() const;

  static bool _curveSafe(const QString& text);

 private:
  mutable std::optional<bool> curveSafe_;
  mutable std::optional<ContinuityKey> continuityKey_;
};

using SymbolInstancePtr = std::shared_ptr<const SymbolInstance>;
using SymbolList = std::vector<SymbolInstancePtr>;
// The laid-out symbols of one tile: shared by the tile, its job and the result cache.
using SymbolListPtr = std::shared_ptr<const SymbolList>;

}  // namespace tilvex
