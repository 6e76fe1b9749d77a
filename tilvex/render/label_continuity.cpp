/*
 * Carries label opacity and placement decisions from frame to frame, matching entries by key and
 * then by nearest position. For fades, beginFrame turns elapsed time into an opacity step, showAt
 * raises the labels shown, and sweep then lowers or holds those whose frame number is not the
 * current one. Sweep must therefore follow the frame's showAt calls. Placements use the same frame
 * stamping, but go by age in frames.
 */
#include "tilvex/render/label_continuity.h"

#include <algorithm>

namespace tilvex {

namespace label_continuity {

// Symbols are matched by address, so `drawn` must point at the very instances the list holds.
SymbolListPtr drawnLabels(const SymbolListPtr& symbols, const std::unordered_set<const SymbolInstance*>& drawn) {
  if (!symbols || symbols->empty()) return symbols;
  if (drawn.empty()) return std::make_shared<const SymbolList>();
  auto kept = std::make_shared<SymbolList>();
  for (const auto& s : *symbols) {
    if (drawn.count(s.get())) kept->push_back(s);
  }
  if (kept->size() == symbols->size()) return symbols;
  return kept;
}

}  // namespace label_continuity

namespace {

double dist2(QPointF a, QPointF b) {
  const double dx = a.x() - b.x();
  const double dy = a.y() - b.y();
  return dx * dx + dy * dy;
}

template <class List>
auto* nearestIn(List& list, QPointF position) {
  decltype(&list[0]) best = nullptr;
  double bestD = label_continuity::kMatchRadius2;
  for (auto& e : list) {
    const double d = dist2(e.position, position);
    // Strict, so a distance of exactly 32 px is no match; an offset of (20, 20) gives 800 and
    // matches, (24, 24) gives 1152 and does not. On a tie the earlier entry wins.
    if (d < bestD) {
      bestD = d;
      best = &e;
    }
  }
  return best;
}

}  // namespace

void LabelFadeTracker::beginFrame(FrameTime now, FrameTime fadeDuration) {
  ++frame;
  if (!lastFrameAt) {
    step = 1;
  } else {
    const double elapsed = double((now - *lastFrameAt).count());
    const double span = double(fadeDuration.count());
    // 30 ms of a 150 ms fade give a step of 0.2. A clock that went back gives 0, and a zero
    // duration completes fades at once.
    step = span > 0 ? std::clamp(elapsed / span, 0.0, 1.0) : 1.0;
  }
  lastFrameAt = now;
  hasActiveFades = false;
}

_SittingFade* LabelFadeTracker::_nearest(std::vector<_SittingFade>& list, QPointF position) {
  return nearestIn(list, position);
}

// Looks up with find, so asking about an unknown key adds no entry, unlike showAt.
const _SittingFade* LabelFadeTracker::nearest(const ContinuityKey& key, QPointF position) const {
  auto it = fades.find(key);
  if (it == fades.end()) return nullptr;
  return nearestIn(const_cast<std::vector<_SittingFade>&>(it->second), position);
}

double LabelFadeTracker::showAt(const ContinuityKey& key, QPointF position) {
  auto& list = fades[key];
  _SittingFade* fade = _nearest(list, position);
  if (!fade) {
    // A new label starts at 0 and gains its first step on the next frame that shows it.
    list.push_back(_SittingFade{position, 0, frame, false});
    hasActiveFades = true;
    return 0;
  }
  // A second call in the same frame must not add the step again.
  if (fade->frame == frame) return fade->opacity;
  fade->frame = frame;
  fade->position = position;
  fade->fadingOut = false;
  if (fade->opacity >= 1) return fade->opacity;
  // A label that returns while fading out climbs from the opacity it has left.
  fade->opacity = std::min(1.0, fade->opacity + step);
  if (fade->opacity < 1) hasActiveFades = true;
  return fade->opacity;
}

void LabelFadeTracker::sweep(const Drawer& draw, bool hold) {
  for (auto it = fades.begin(); it != fades.end();) {
    auto& list = it->second;
    for (std::size_t i = 0; i < list.size();) {
      _SittingFade& fade = list[i];
      if (fade.frame == frame) {
        ++i;
        continue;
      }
      // Under hold, entries keep their opacity unless they were already fading out, which goes on.
      if (!hold) fade.fadingOut = true;
      if (fade.fadingOut) fade.opacity -= step;
      if (fade.opacity <= 0) {
        // The next entry moves into slot i, so i does not advance.
        list.erase(list.begin() + std::ptrdiff_t(i));
        continue;
      }
      hasActiveFades = true;
      if (draw) {
        // `draw` must not add keys to `fades`: a rehash would invalidate the iterator of this
        // loop.
        if (auto p = draw(it->first, fade.position, fade.opacity)) list[i].position = *p;
      }
      ++i;
    }
    if (list.empty()) {
      it = fades.erase(it);
    } else {
      ++it;
    }
  }
}

void LabelFadeTracker::clear() {
  fades.clear();
  // Without a last time, the next beginFrame takes a full step instead of measuring the gap.
  lastFrameAt.reset();
  hasActiveFades = false;
}

void PlacementMemory::beginFrame(bool prune) {
  ++frame;
  // With no entries oldestFrame_ is the largest value, the difference is negative and the pass is
  // skipped. At frame 100 an entry last seen at 9 goes, one seen at 10 stays.
  if (!prune || frame - oldestFrame_ <= kPruneFrames) return;
  oldestFrame_ = kNoFrame;
  for (auto it = placements.begin(); it != placements.end();) {
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const SittingPlacement& p) { return frame - p.frame > kPruneFrames; }),
               list.end());
    if (list.empty()) {
      it = placements.erase(it);
    } else {
      for (const SittingPlacement& p : list) oldestFrame_ = std::min(oldestFrame_, p.frame);
      ++it;
    }
  }
}

SittingPlacement* PlacementMemory::_nearest(std::deque<SittingPlacement>& list, QPointF position) {
  return nearestIn(list, position);
}

SittingPlacement& PlacementMemory::sitting(const ContinuityKey& key, QPointF position) {
  auto it = placements.find(key);
  if (it == placements.end()) it = placements.emplace(key, std::deque<SittingPlacement>()).first;
  // The caller's key shares its text with the stored one from now on: every map keyed
  // by it then compares the two without reading the text.
  key.shareText(it->first.text);
  auto& list = it->second;
  if (SittingPlacement* p = _nearest(list, position)) {
    // Refreshing an entry leaves oldestFrame_ too low at worst, which costs one needless pass that
    // recomputes it.
    p->position = position;
    p->frame = frame;
    return *p;
  }
  // Appending to a deque leaves references to its other elements valid, which references handed
  // out earlier rely on.
  list.push_back(SittingPlacement{std::nullopt, std::nullopt, false, position, frame});
  oldestFrame_ = std::min(oldestFrame_, frame);
  return list.back();
}

}  // namespace tilvex
