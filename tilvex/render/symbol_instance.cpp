/*
 * Finds positions and directions along a label's line, and works out what labels are compared by:
 * key hashes, style matches and whether a text may follow a curve. The curve answer, key and hash
 * are worked out on first use and kept in mutable fields, so a symbol's text, icon and layer index
 * have to be final before anyone asks.
 */
#include "tilvex/render/symbol_instance.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace tilvex {

// Binary search. Rounding `mid` up matters: with lo = mid it would otherwise loop forever on two
// candidates. At equal distances the later segment wins: with 0, 10, 10, 25 and distance 10 the
// answer is 2, past the empty segment.
int SymbolPath::segmentAt(double distance) const {
  int lo = 0;
  int hi = pointCount() - 2;
  if (hi < 0) return 0;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (distance < double(distances[std::size_t(mid)])) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  return lo;
}

QPointF SymbolPath::pointAt(double distance) const {
  if (pointCount() == 0) return QPointF();
  if (pointCount() == 1) return point(0);
  const int b = segmentAt(distance);
  const double d0 = distances[std::size_t(b)];
  const double d1 = distances[std::size_t(b + 1)];
  double t = 0;
  // An empty segment keeps t = 0, avoiding a division by zero; the clamp holds distances beyond
  // the line at its ends.
  if (d1 - d0 > 0) t = std::clamp((distance - d0) / (d1 - d0), 0.0, 1.0);
  const QPointF a = point(b);
  const QPointF c = point(b + 1);
  return a + t * (c - a);
}

double SymbolPath::angleAt(double distance) const {
  if (pointCount() < 2) return 0;
  const int b = segmentAt(distance);
  const QPointF a = point(b);
  const QPointF c = point(b + 1);
  return std::atan2(c.y() - a.y(), c.x() - a.x());
}

std::size_t ContinuityKeyHash::operator()(const ContinuityKey& k) const noexcept {
  if (k.cachedHash != 0) return k.cachedHash;
  std::size_t h = qHash(k.text, std::size_t(k.layerIndex));
  if (k.icon) h ^= qHash(*k.icon, 0x9e3779b9u) * 31u;
  // Zero stands for "not worked out yet", so a real hash of 0 is stored as 1.
  k.cachedHash = h == 0 ? 1 : h;
  return k.cachedHash;
}

bool TextStyleMemo::_sameFonts(const QStringList& other) const {
  // The very same (implicitly shared) list, or equal names in the same order.
  if (fonts.isSharedWith(other)) return true;
  return fonts == other;
}

bool TextStyleMemo::matches(std::uint32_t c, std::uint32_t h, int hw, const QStringList& f,
                            double spacing, double width) const {
  return color == c && haloColor == h && haloWidth == hw && letterSpacing == spacing && maxWidth == width &&
         _sameFonts(f);
}

bool SymbolInstance::_curveSafe(const QString& text) {
  const auto* u = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t cp = u[i];
    if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
      cp = QChar::surrogateToUcs4(char16_t(cp), u[i + 1]);
      ++i;
    }
    // A lone surrogate and anything above U+FFFF fall outside these ranges and make the whole text
    // unsafe, as does U+05D0.
    const bool safe = cp <= 0x058F || (cp >= 0x1E00 && cp <= 0x2BFF) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFF00 && cp <= 0xFFEF);
    if (!safe) return false;
  }
  return true;
}

bool SymbolInstance::curveSafe() const {
  if (!curveSafe_) curveSafe_ = _curveSafe(text);
  return *curveSafe_;
}

const ContinuityKey& SymbolInstance::continuityKey() const {
  if (!continuityKey_) continuityKey_ = ContinuityKey{layerIndex, text, icon};
  return *continuityKey_;
}

}  // namespace tilvex
