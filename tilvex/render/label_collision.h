#pragma once
// Collision boxes of one label placement, and the throttle that decides which frames
// run a full placement.

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <span>
#include <vector>

#include "tilvex/render/label_continuity.h"

namespace tilvex {

class PlacementThrottle {
 public:
  bool shouldPlace(long long generation, FrameTime interval, FrameTime now, QSizeF size);
  void reset();

  std::optional<FrameTime> _lastPlacedAt;
  std::optional<long long> _lastGeneration;
  QSizeF _lastSize{0, 0};
  bool pending = false;
};

// Boxes by cells of 128 px, numbered from 512 px left of and above the view. A box is
// filed under the cells of the view grown by 512 px on every side only (boxes beyond it
// go to the edge cells), so a huge box costs no more than the grown view; the overlap
// test always compares whole boxes.
class _CollisionIndex {
 public:
  static constexpr double kCell = 128;
  static constexpr double kMargin = 512;

  // The index of a full placement over a view of `viewSize`.
  explicit _CollisionIndex(QSizeF viewSize);
  // The index of a frame without placement: every try succeeds, nothing is stored.
  static _CollisionIndex acceptAll();

  bool tryPlaceAll(const std::vector<QRectF>& boxes) { return tryPlaceAll(std::span<const QRectF>(boxes)); }
  bool tryPlaceAll(std::span<const QRectF> boxes);
  // Empties the index for a new placement over a view of `viewSize`, keeping the room
  // its cells have grown (a placement a frame allocates nothing once warm).
  void reset(QSizeF viewSize);
  bool acceptsAll() const { return _acceptAll; }
  std::size_t boxCount() const { return count_; }

  bool _collides(const QRectF& box) const;
  void _insert(const QRectF& box);

 private:
  _CollisionIndex() = default;
  struct Span {
    int c0, c1, r0, r1;
  };
  Span span(const QRectF& box) const;

  bool _acceptAll = false;
  int cols_ = 1;
  int rows_ = 1;
  std::vector<std::vector<QRectF>> cells_;
  std::size_t count_ = 0;
};

}  // namespace tilvex
