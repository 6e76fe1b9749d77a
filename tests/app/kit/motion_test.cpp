/*
 * Moves fades and tweens forward with a hand-driven clock, so each check falls at a chosen
 * millisecond.
 */
#include "core/clock.h"
#include "kit/motion.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>

TEST(Motion, AFadeStepsOnTheClockAndLeavesNoEffectWhenOpaque) {
  ManualClock clock;
  QLabel label(QStringLiteral("Güncelleme indiriliyor"));
  bool done = false;
  motion::fade(&label, 0.0, 1.0, 250, clock, [&] { done = true; });
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label.graphicsEffect());
  ASSERT_TRUE(effect);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
  clock.advance(128);
  EXPECT_GT(effect->opacity(), 0.0);
  EXPECT_LT(effect->opacity(), 1.0);
  EXPECT_FALSE(done);
  // 128 + 130 = 258 ms passes the 250 ms length, so this step must both finish the fade and call
  // the callback.
  clock.advance(130);
  EXPECT_TRUE(done);
  EXPECT_EQ(label.graphicsEffect(), nullptr) << "an opaque widget draws as before";
}

TEST(Motion, ATweenTakesOverFromWhereItStands) {
  ManualClock clock;
  QWidget owner;
  motion::Tween tween(&owner, clock);
  tween.animateTo(1.0, 120);
  clock.advance(64);
  const double halfway = tween.value();
  EXPECT_GT(halfway, 0.0);
  tween.animateTo(0.0, 120);  // the pointer left before the line had fully shown
  clock.advance(16);
  EXPECT_LT(tween.value(), halfway);
  // 16 + 120 = 136 ms since the turn covers the full 120 ms, so the value has landed on exactly 0.
  clock.advance(120);
  EXPECT_DOUBLE_EQ(tween.value(), 0.0);
  EXPECT_FALSE(tween.running());
}
