/*
 * Moves a number to a target along an ease-out curve and builds widget opacity fades on it.
 * animateTo records the start value, target and clock time, then the timer calls step until the
 * duration has passed; set ends a move at once. Elapsed time, not the number of ticks, decides the
 * value, so late ticks don't slow a move.
 */
#include "kit/motion.h"

#include "core/clock.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace motion {

bool platformReducedMotion() {
#ifdef Q_OS_WIN
  // The toolkit reads the system's animation setting into its general UI effects.
  return !QApplication::isEffectEnabled(Qt::UI_General);
#else
  // No setting the toolkit reads here: motion stays on.
  return false;
#endif
}

Tween::Tween(QWidget* owner, Clock& clock, double value)
    : QObject(owner), owner_(owner), clock_(clock), value_(value), to_(value) {}

bool Tween::running() const { return timer_ && timer_->isActive(); }

void Tween::set(double value) {
  if (timer_) timer_->stop();
  value_ = to_ = value;
  done_ = nullptr;
  if (owner_) owner_->update();
  emit stepped(value_);
}

void Tween::animateTo(double target, int ms, std::function<void()> done) {
  if (ms <= 0 || platformReducedMotion() || std::abs(target - value_) < 1e-9) {
    set(target);
    // set() has dropped the callback of any earlier move without running it; only the new caller's
    // is run.
    if (done) done();
    return;
  }
  from_ = value_;
  to_ = target;
  duration_ = ms;
  start_ = clock_.monotonicMs();
  done_ = std::move(done);
  if (!timer_) {
    timer_ = new Timer(clock_, this);
    timer_->setInterval(kFrameMs);
    connect(timer_, &Timer::timeout, this, &Tween::step);
  }
  timer_->start();
}

void Tween::step() {
  const double t = std::clamp(double(clock_.monotonicMs() - start_) / duration_, 0.0, 1.0);
  // Ease out: quick at first, settling gently.
  const double eased = 1.0 - (1.0 - t) * (1.0 - t);
  // From 0 to 1 over 180 ms, 90 ms in: t is 0.5, eased is 1 - 0.25 = 0.75, so value_ is 0.75.
  value_ = from_ + (to_ - from_) * eased;
  if (owner_) owner_->update();
  emit stepped(value_);
  if (t >= 1.0) {
    timer_->stop();
    value_ = to_;
    // The callback is moved out and done_ cleared before the call, so it can start a new move on
    // this tween without losing that move's own callback.
    if (auto done = std::move(done_)) {
      done_ = nullptr;
      done();
    }
  }
}

void fade(QWidget* widget, double from, double to, int ms, Clock& clock, std::function<void()> done) {
  if (!widget) return;
  // One fade at a time per widget: a new one takes over from the value shown.
  auto* tween = widget->findChild<Tween*>(QStringLiteral("motion-fade"), Qt::FindDirectChildrenOnly);
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!tween) {
    tween = new Tween(widget, clock, from);
    tween->setObjectName(QStringLiteral("motion-fade"));
  } else {
    // Without this, each fade would add another opacity connection to those left by earlier ones.
    QObject::disconnect(tween, &Tween::stepped, nullptr, nullptr);
    tween->set(effect ? effect->opacity() : from);
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    tween->set(from);
  }
  QPointer<QWidget> guard(widget);
  QObject::connect(tween, &Tween::stepped, effect, [effect](double v) { effect->setOpacity(v); });
  tween->animateTo(to, ms, [guard, to, done = std::move(done)] {
    // Removing the effect also deletes it, which ends the stepped connection bound to it.
    if (guard && to >= 1.0) guard->setGraphicsEffect(nullptr);
    if (done) done();
  });
}

}  // namespace motion
