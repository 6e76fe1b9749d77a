#include <gtest/gtest.h>

#include "label_test_util.h"
#include "tilvex/render/label_continuity.h"

using namespace tilvex;
using namespace std::chrono_literals;

namespace {
const ContinuityKey kKey{1, QStringLiteral("Kadıköy"), std::nullopt};
const ContinuityKey kOther{1, QStringLiteral("Moda"), std::nullopt};
}  // namespace

TEST(LabelFadeTracker, FadesInWithElapsedTime) {
  LabelFadeTracker t;
  t.beginFrame(FrameTime(0));
  EXPECT_EQ(t.showAt(kKey, {100, 100}), 0);
  EXPECT_TRUE(t.hasActiveFades);
  const struct {
    int ms;
    double opacity;
    bool active;
  } steps[] = {{16, 16.0 / 150, true}, {32, 32.0 / 150, true}, {100, 100.0 / 150, true}, {149, 149.0 / 150, true},
               {150, 1, false}, {166, 1, false}};
  for (const auto& s : steps) {
    t.beginFrame(std::chrono::milliseconds(s.ms));
    EXPECT_NEAR(t.showAt(kKey, {100, 100}), s.opacity, 1e-9) << s.ms;
    EXPECT_EQ(t.hasActiveFades, s.active) << s.ms;
  }
}

TEST(LabelFadeTracker, MatchingRadiusSameFrameAndClear) {
  LabelFadeTracker t;
  t.beginFrame(FrameTime(0));
  t.showAt(kKey, {100, 100});
  t.beginFrame(100ms);
  // 30 px away: the same label.
  EXPECT_NEAR(t.showAt(kKey, {130, 100}), 2.0 / 3, 1e-9);
  // A second showing within 32 px in the same frame gets the same opacity, unchanged.
  EXPECT_NEAR(t.showAt(kKey, {131, 100}), 2.0 / 3, 1e-9);
  EXPECT_EQ(t.fades[kKey].front().position, QPointF(130, 100));
  t.beginFrame(130ms);
  // 40 px away: a new position starting at 0, while the old one is swept.
  EXPECT_EQ(t.showAt(kKey, {170, 100}), 0);
  std::vector<std::pair<QPointF, double>> drawn;
  t.sweep([&](const ContinuityKey&, QPointF p, double o) -> std::optional<QPointF> {
    drawn.emplace_back(p, o);
    return std::nullopt;
  }, false);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].first, QPointF(130, 100));
  EXPECT_NEAR(drawn[0].second, 2.0 / 3 - 0.2, 1e-9);
  EXPECT_EQ(t.fades[kKey].size(), 2u);
  t.clear();
  EXPECT_FALSE(t.isTracked(kKey));
  EXPECT_FALSE(t.hasActiveFades);
  // After clear the next frame's step is 1, then elapsed time again.
  t.beginFrame(500ms);
  EXPECT_EQ(t.step, 1);
  EXPECT_EQ(t.showAt(kKey, {0, 0}), 0);
  t.beginFrame(530ms);
  EXPECT_NEAR(t.showAt(kKey, {0, 0}), 0.2, 1e-9);
}

TEST(LabelFadeTracker, SweepFadesOutOrHolds) {
  LabelFadeTracker t;
  t.beginFrame(FrameTime(0));
  t.showAt(kKey, {10, 10});
  t.beginFrame(150ms);
  t.showAt(kKey, {10, 10});  // fully shown
  t.showAt(kOther, {50, 50});
  // Frames without placement hold labels that were merely not offered.
  int draws = 0;
  auto drawer = [&](const ContinuityKey&, QPointF p, double) -> std::optional<QPointF> {
    ++draws;
    return p + QPointF(1, 0);
  };
  t.beginFrame(165ms);
  t.sweep(drawer, true);
  // A position still at opacity 0 goes even in a held frame.
  EXPECT_EQ(draws, 1);
  EXPECT_FALSE(t.isTracked(kOther));
  EXPECT_EQ(t.fades[kKey].front().opacity, 1);
  EXPECT_EQ(t.fades[kKey].front().position, QPointF(11, 10));  // moved to the fallback position
  // A frame with placement starts the fade-out: step 0.1 per 15 ms.
  t.beginFrame(180ms);
  t.sweep(drawer, false);
  EXPECT_NEAR(t.fades[kKey].front().opacity, 0.9, 1e-9);
  EXPECT_TRUE(t.fades[kKey].front().fadingOut);
  // An already fading label keeps fading in a held frame.
  t.beginFrame(195ms);
  t.sweep(drawer, true);
  EXPECT_NEAR(t.fades[kKey].front().opacity, 0.8, 1e-9);
  // Shown again: fades back in from where it was.
  t.beginFrame(210ms);
  EXPECT_NEAR(t.showAt(kKey, {12, 10}), 0.9, 1e-9);
  // A long gap takes it to 0 and removes the key.
  t.beginFrame(1000ms);
  t.sweep(drawer, false);
  EXPECT_FALSE(t.isTracked(kKey));
  EXPECT_FALSE(t.isTracked(kOther));
}

TEST(PlacementMemory, PrunesEntriesUnseenForMoreThanNinetyFrames) {
  PlacementMemory m;
  for (int f = 1; f <= 10; ++f) m.beginFrame(false);
  SittingPlacement& s = m.sitting(kKey, {5, 5});
  EXPECT_EQ(s.frame, 10);
  s.variableAnchor = QStringLiteral("bottom");
  s.flipped = true;
  // Within 32 px the same entry comes back with its decisions.
  EXPECT_EQ(&m.sitting(kKey, {30, 5}), &s);
  EXPECT_EQ(m.sitting(kKey, {30, 5}).variableAnchor, QStringLiteral("bottom"));
  EXPECT_NE(&m.sitting(kKey, {70, 5}), &s);
  m.placements[kKey].pop_back();
  while (m.frame < 99) m.beginFrame(false);
  m.beginFrame(true);  // frame 100: 90 frames back, kept
  EXPECT_TRUE(m.placements.count(kKey));
  m.beginFrame(false);  // frame 101 without pruning: kept
  EXPECT_TRUE(m.placements.count(kKey));
  m.beginFrame(true);  // frame 102 prunes (more than 90 frames back)
  EXPECT_FALSE(m.placements.count(kKey));

  PlacementMemory n;
  for (int f = 1; f <= 10; ++f) n.beginFrame(false);
  n.sitting(kKey, {0, 0});
  while (n.frame < 100) n.beginFrame(false);
  n.beginFrame(true);  // pruning frame 101
  EXPECT_FALSE(n.placements.count(kKey));
}

TEST(LabelContinuity, DrawnLabels) {
  const Theme t = label_test::symbolTheme(R"("text-field": "x")");
  auto list = std::make_shared<SymbolList>();
  for (int i = 0; i < 5; ++i) list->push_back(label_test::instance(label_test::symbolLayer(t), QString::number(i)));
  const SymbolListPtr symbols = list;
  std::unordered_set<const SymbolInstance*> all;
  for (const auto& s : *symbols) all.insert(s.get());
  EXPECT_EQ(label_continuity::drawnLabels(symbols, all), symbols);  // the very same list
  EXPECT_TRUE(label_continuity::drawnLabels(symbols, {})->empty());
  const auto stranger = label_test::instance(label_test::symbolLayer(t), "other");
  EXPECT_TRUE(label_continuity::drawnLabels(symbols, {stranger.get()})->empty());
  const auto some = label_continuity::drawnLabels(symbols, {(*list)[1].get(), (*list)[3].get()});
  ASSERT_EQ(some->size(), 2u);
  EXPECT_EQ((*some)[0], (*list)[1]);
  EXPECT_EQ((*some)[1], (*list)[3]);
  const SymbolListPtr empty = std::make_shared<SymbolList>();
  EXPECT_EQ(label_continuity::drawnLabels(empty, all), empty);
}
