#pragma once
// Labels that stay put: one and the same label is recognised by its continuity key and
// its screen position (two showings of one key within 32 px are one label).
// LabelFadeTracker holds the opacity of every label position, PlacementMemory the
// placement decisions of every label position.

#include <QPointF>

#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tilvex/render/symbol_instance.h"

namespace tilvex {

// Frame times of the label painter: a monotonic clock in microseconds.
using FrameTime = std::chrono::microseconds;

// The label fade time.
inline constexpr FrameTime kLabelFadeDuration = std::chrono::milliseconds(150);

namespace label_continuity {
// Squared matching radius (32 px).
inline constexpr double kMatchRadius2 = 1024;

// The symbols of a tile that were drawn in the last frame; the very same list when all
// were, or when `symbols` is empty.
SymbolListPtr drawnLabels(const SymbolListPtr& symbols, const std::unordered_set<const SymbolInstance*>& drawn);
}  // namespace label_continuity

struct _SittingFade {
  QPointF position;
  double opacity = 0;
  long long frame = 0;
  bool fadingOut = false;
};

class LabelFadeTracker {
 public:
  using Map = std::unordered_map<ContinuityKey, std::vector<_SittingFade>, ContinuityKeyHash>;
  // (key, position, opacity) -> new position or none.
  using Drawer = std::function<std::optional<QPointF>(const ContinuityKey&, QPointF, double)>;

  void beginFrame(FrameTime now, FrameTime fadeDuration = kLabelFadeDuration);
  double showAt(const ContinuityKey& key, QPointF position);
  void sweep(const Drawer& draw, bool hold);
  bool isTracked(const ContinuityKey& key) const { return fades.count(key) != 0; }
  void clear();
  static _SittingFade* _nearest(std::vector<_SittingFade>& list, QPointF position);
  const _SittingFade* nearest(const ContinuityKey& key, QPointF position) const;

  Map fades;
  long long frame = 0;
  std::optional<FrameTime> lastFrameAt;
  double step = 0;
  bool hasActiveFades = false;
};

struct SittingPlacement {
  std::optional<QString> variableAnchor;
  std::optional<bool> flipped;
  bool iconOnly = false;
  QPointF position;
  long long frame = 0;
};

class PlacementMemory {
 public:
  // Entries unseen for more than this many frames go at a pruning frame.
  static constexpr long long kPruneFrames = 90;

  void beginFrame(bool prune);
  // The placement of `key` at `position`, made when there is none. The reference stays
  // valid until the next pruning beginFrame() or clear().
  SittingPlacement& sitting(const ContinuityKey& key, QPointF position);
  void clear() {
    placements.clear();
    oldestFrame_ = kNoFrame;
  }
  static SittingPlacement* _nearest(std::deque<SittingPlacement>& list, QPointF position);

  std::unordered_map<ContinuityKey, std::deque<SittingPlacement>, ContinuityKeyHash> placements;
  long long frame = 0;

 private:
  static constexpr long long kNoFrame = std::numeric_limits<long long>::max();
  // No entry was last seen before this frame, so a pruning frame that could drop
  // nothing skips its pass over the entries.
  long long oldestFrame_ = kNoFrame;
};

}  // namespace tilvex
