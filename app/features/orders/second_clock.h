#pragma once
// The one-second ticker every countdown on screen shares: one repeating timer on the
// injected clock, running only while a countdown listens.

#include <QList>
#include <QObject>
#include <QPointer>

class Clock;
class Timer;

// One repeating one-second timer shared by every countdown on screen; it runs only while
// at least one listener is registered.
class SecondClock : public QObject {
  Q_OBJECT
 public:
  explicit SecondClock(Clock& clock, QObject* parent = nullptr);
  // The run's one ticker, made at its first use on the given clock (the system clock when
  // none is given) and never disposed.
  static SecondClock& shared(Clock* clock = nullptr);
  void addListener(QObject* listener);
  void removeListener(QObject* listener);
  int listeners() const { return listeners_.size(); }
  Clock& clock() const { return clock_; }

 signals:
  void tick();

 private:
  Clock& clock_;
  QList<QObject*> listeners_;
  QPointer<Timer> timer_;
};
