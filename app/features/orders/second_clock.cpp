/*
 * Runs a one-second timer from the first addListener to the last removeListener and passes its
 * timeout on as tick; listeners connect to tick themselves.
 */
#include "features/orders/second_clock.h"

#include "core/clock.h"

SecondClock::SecondClock(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void SecondClock::addListener(QObject* listener) {
  if (listeners_.contains(listener)) return;
  listeners_.append(listener);
  if (!timer_) {
    timer_ = new Timer(clock_, this);
    timer_->setInterval(1000);
    connect(timer_, &Timer::timeout, this, &SecondClock::tick);
    timer_->start();
  }
}

void SecondClock::removeListener(QObject* listener) {
  listeners_.removeAll(listener);
  if (listeners_.isEmpty() && timer_) {
    timer_->stop();
    // Removal can come from a tick handler, so the timer must not be deleted inside its own
    // signal.
    timer_->deleteLater();
    timer_ = nullptr;
  }
}

SecondClock& SecondClock::shared(Clock* clock) {
  // Only the first call's clock counts; later arguments are ignored.
  static SecondClock* instance = new SecondClock(clock ? *clock : systemClock());
  return *instance;
}
