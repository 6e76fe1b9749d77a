#pragma once
// The injected clock. Every "now" and every timer of the application goes through a
// Clock, so tests drive polls, debounces and back-off ladders with a ManualClock and
// never sleep. A Timer belongs to the QObject whose lifetime it follows (its parent).

#include <QDateTime>
#include <QObject>

#include <functional>
#include <map>
#include <memory>

class Timer;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time in UTC.
  virtual QDateTime now() const = 0;
  qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
  // A monotonic reading in milliseconds for measuring durations.
  virtual qint64 monotonicMs() const = 0;

  // Runs fn once after ms on the event loop, unless context is destroyed first.
  // Returns the timer (owned by context) so the caller may stop it early.
  Timer* singleShot(qint64 ms, QObject* context, std::function<void()> fn);

 protected:
  friend class Timer;
  virtual void arm(Timer* timer, qint64 ms) = 0;
  virtual void disarm(Timer* timer) = 0;
};

// The process clock backed by QTimer and the system time.
Clock& systemClock();

class Timer : public QObject {
  Q_OBJECT
 public:
  explicit Timer(Clock& clock, QObject* parent = nullptr);
  ~Timer() override;

  void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
  void setInterval(qint64 ms) { interval_ = ms; }
  qint64 interval() const { return interval_; }

  void start();
  void start(qint64 ms);
  void stop();
  bool isActive() const { return active_; }

  // Called by the clock when the timer is due.
  void fire();

 signals:
  void timeout();

 private:
  Clock& clock_;
  qint64 interval_ = 0;
  bool singleShot_ = false;
  bool active_ = false;
};

// A clock that moves only when told. advance() fires due timers in time order,
// moving now() to each timer's due time before it fires.
class ManualClock : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
  ~ManualClock() override;

  QDateTime now() const override { return now_; }
  qint64 monotonicMs() const override { return monotonic_; }

  void setNow(const QDateTime& t) { now_ = t.toUTC(); }
  // Moves time forward by ms, firing every timer due on the way.
  void advance(qint64 ms);
  // Number of armed timers (for tests that check nothing is left scheduled).
  int pendingTimers() const { return static_cast<int>(due_.size()); }
  // Milliseconds until the next armed timer fires, or -1 when none is armed.
  qint64 nextDueIn() const;

 protected:
  void arm(Timer* timer, qint64 ms) override;
  void disarm(Timer* timer) override;

 private:
  QDateTime now_;
  qint64 monotonic_ = 0;
  qint64 sequence_ = 0;
  // due time (monotonic), arming order -> timer
  std::multimap<std::pair<qint64, qint64>, Timer*> due_;
};
