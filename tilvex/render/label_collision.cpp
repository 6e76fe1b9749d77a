/*
 * Decides when labels are placed anew and finds overlaps between their boxes. The throttle
 * compares generation, clock and size with those of the last accepted call and overwrites them
 * only on acceptance. The index maps each box to a span of grid cells; testing and storing use the
 * same mapping, so overlapping boxes meet in at least one cell.
 */
#include "tilvex/render/label_collision.h"

#include <algorithm>
#include <cmath>

namespace tilvex {

bool PlacementThrottle::shouldPlace(long long generation, FrameTime interval, FrameTime now, QSizeF size) {
  const bool changed = !_lastGeneration || *_lastGeneration != generation;
  // With an interval of 100 ms and a placement at 1000 ms, a new generation at 1060 ms only sets
  // pending, and at 1100 ms it is due. A changed size does not wait.
  bool due = !_lastPlacedAt || interval < FrameTime(1) || size.width() != _lastSize.width() ||
             size.height() != _lastSize.height() || (changed && now >= *_lastPlacedAt + interval);
  if (!due) due = now < *_lastPlacedAt;  // the clock went back
  pending = changed && !due;
  if (!due) return false;
  _lastPlacedAt = now;
  _lastGeneration = generation;
  _lastSize = size;
  return true;
}

// The stored size can stay, since an empty _lastPlacedAt alone makes the next call due.
void PlacementThrottle::reset() {
  _lastPlacedAt.reset();
  _lastGeneration.reset();
  pending = false;
}

_CollisionIndex::_CollisionIndex(QSizeF viewSize) { reset(viewSize); }

void _CollisionIndex::reset(QSizeF viewSize) {
  const double w = std::max(0.0, viewSize.width());
  const double h = std::max(0.0, viewSize.height());
  cols_ = int(std::floor((w + 2 * kMargin) / kCell)) + 1;
  rows_ = int(std::floor((h + 2 * kMargin) / kCell)) + 1;
  cells_.resize(std::size_t(cols_) * std::size_t(rows_));
  // Resizing leaves old boxes in the surviving cells, so each is emptied here.
  for (std::vector<QRectF>& cell : cells_) cell.clear();
  count_ = 0;
  _acceptAll = false;
}

// cells_ stays empty here, so _collides and _insert must not be called on this index; tryPlaceAll
// returns before reaching them.
_CollisionIndex _CollisionIndex::acceptAll() {
  _CollisionIndex index;
  index._acceptAll = true;
  return index;
}

_CollisionIndex::Span _CollisionIndex::span(const QRectF& box) const {
  // The cell is floor((v + margin) / cell size), clamped to 0..limit - 1 (not-a-number
  // gives 0); the size is a power of two, so the division is an exact multiplication.
  auto cell = [](double v, int limit) {
    const double c = (v + kMargin) * (1 / kCell);
    if (!(c >= 1)) return 0;
    // Clamping before the conversion keeps huge values out of int's range limits.
    if (c >= limit - 1) return limit - 1;
    return int(c);  // positive: truncation is the floor
  };
  return Span{cell(box.left(), cols_), cell(box.right(), cols_), cell(box.top(), rows_), cell(box.bottom(), rows_)};
}

bool _CollisionIndex::_collides(const QRectF& box) const {
  const Span s = span(box);
  for (int r = s.r0; r <= s.r1; ++r) {
    for (int c = s.c0; c <= s.c1; ++c) {
      for (const QRectF& o : cells_[std::size_t(r) * std::size_t(cols_) + std::size_t(c)]) {
        // Strict comparisons: boxes that merely share an edge do not collide.
        if (o.left() < box.right() && box.left() < o.right() && o.top() < box.bottom() && box.top() < o.bottom()) {
          return true;
        }
      }
    }
  }
  return false;
}

void _CollisionIndex::_insert(const QRectF& box) {
  const Span s = span(box);
  for (int r = s.r0; r <= s.r1; ++r) {
    for (int c = s.c0; c <= s.c1; ++c) cells_[std::size_t(r) * std::size_t(cols_) + std::size_t(c)].push_back(box);
  }
  ++count_;
}

// All boxes are tested before one is stored, so a failure leaves the index unchanged and boxes of
// one call may overlap each other.
bool _CollisionIndex::tryPlaceAll(std::span<const QRectF> boxes) {
  if (_acceptAll) return true;
  for (const QRectF& b : boxes) {
    if (_collides(b)) return false;
  }
  for (const QRectF& b : boxes) _insert(b);
  return true;
}

}  // namespace tilvex
