/*
 * Runs timers against a Clock, so the same Timer works on system time or on time moved by hand.
 * start() arms the timer with its clock, the clock calls fire() when it is due, and fire() re-arms
 * or deactivates it before emitting timeout(). Manual time moves only in advance().
 */
#include "core/clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <limits>

namespace {

class SystemClock : public Clock {
 public:
  SystemClock() { elapsed_.start(); }
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  qint64 monotonicMs() const override { return elapsed_.elapsed(); }

 protected:
  void arm(Timer* timer, qint64 ms) override {
    QTimer*& qt = timers_[timer];
    if (!qt) {
      qt = new QTimer(timer);
      qt->setSingleShot(true);
      qt->setTimerType(Qt::PreciseTimer);
      QObject::connect(qt, &QTimer::timeout, timer, [timer] { timer->fire(); });
      // Without this, a later Timer at the same address would find the deleted QTimer.
      QObject::connect(timer, &QObject::destroyed, [this, timer] { timers_.remove(timer); });
    }
    // QTimer takes an int here, so longer waits are cut to about 24.8 days.
    qt->start(static_cast<int>(qBound<qint64>(0, ms, qint64(std::numeric_limits<int>::max()))));
  }
  void disarm(Timer* timer) override {
    if (QTimer* qt = timers_.value(timer)) qt->stop();
  }

 private:
  QElapsedTimer elapsed_;
  QHash<Timer*, QTimer*> timers_;
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

Timer* Clock::singleShot(qint64 ms, QObject* context, std::function<void()> fn) {
  auto* timer = new Timer(*this, context);
  timer->setSingleShot(true);
  QObject::connect(timer, &Timer::timeout, timer, [timer, fn = std::move(fn)] {
    // Deletion is deferred because the timer is still emitting. If context is destroyed first, the
    // timer goes with it and fn never runs.
    timer->deleteLater();
    fn();
  });
  timer->start(ms);
  return timer;
}

Timer::Timer(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

Timer::~Timer() {
  if (active_) clock_.disarm(this);
}

void Timer::start() { start(interval_); }

void Timer::start(qint64 ms) {
  interval_ = ms;
  if (active_) clock_.disarm(this);
  active_ = true;
  clock_.arm(this, ms);
}

void Timer::stop() {
  if (!active_) return;
  active_ = false;
  clock_.disarm(this);
}

void Timer::fire() {
  if (!active_) return;
  if (singleShot_) {
    // Cleared before the signal, so a slot that calls start() keeps its new run.
    active_ = false;
  } else {
    clock_.arm(this, interval_);
  }
  emit timeout();
}

ManualClock::ManualClock(QDateTime start) : now_(start.toUTC()) {}

ManualClock::~ManualClock() = default;

void ManualClock::arm(Timer* timer, qint64 ms) {
  disarm(timer);
  // The sequence number makes timers due at the same millisecond fire in the order armed.
  due_.emplace(std::make_pair(monotonic_ + std::max<qint64>(0, ms), sequence_++), timer);
}

void ManualClock::disarm(Timer* timer) {
  for (auto it = due_.begin(); it != due_.end(); ++it) {
    if (it->second == timer) {
      due_.erase(it);
      return;
    }
  }
}

qint64 ManualClock::nextDueIn() const {
  if (due_.empty()) return -1;
  return due_.begin()->first.first - monotonic_;
}

void ManualClock::advance(qint64 ms) {
  const qint64 target = monotonic_ + std::max<qint64>(0, ms);
  while (!due_.empty() && due_.begin()->first.first <= target) {
    auto it = due_.begin();
    const qint64 at = it->first.first;
    Timer* timer = it->second;
    // Removed before firing, so a re-arm adds a fresh entry that this loop may also reach:
    // advance(100) fires a new 40 ms repeating timer at 40 and 80, leaving it due in 20.
    due_.erase(it);
    now_ = now_.addMSecs(at - monotonic_);
    monotonic_ = at;
    // The timer re-arms itself through arm() when it repeats.
    timer->fire();
  }
  now_ = now_.addMSecs(target - monotonic_);
  monotonic_ = target;
}
