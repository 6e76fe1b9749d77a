#pragma once
// The shared ticker that moves every loader's mark (velmora_loader.h): one timer on the
// injected clock, so fifty loaders cost one timer and tests move them with a ManualClock.

#include <QObject>
#include <QWidget>

#include <vector>

class Clock;
class Timer;

namespace velmora_loader {

// The one ticker of all loaders. It runs only while a loader is on screen and motion is
// allowed; its value is the loop position 0..1.
class LoaderTicker : public QObject {
  Q_OBJECT
 public:
  static LoaderTicker& shared();

  // The clock the ticker runs on (systemClock() by default). Tests set a ManualClock and
  // call resetClock() before that clock is destroyed.
  void setClock(Clock& clock);
  void resetClock();

  double value() const { return value_; }
  bool running() const;
  int subscribers() const { return static_cast<int>(subscribers_.size()); }

  // Reduced motion: the loop stops at 0 and every mark stands still.
  void setReducedMotion(bool reduced);
  bool reducedMotion() const { return reducedMotion_; }

  void subscribe(QWidget* loader);
  void unsubscribe(QWidget* loader);

  // Frame interval of the loop.
  static constexpr int frameMs = 16;

 signals:
  void tick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LoaderTicker();
  void update();
  void onTimeout();

  Clock* clock_;
  Timer* timer_ = nullptr;
  std::vector<QWidget*> subscribers_;
  qint64 origin_ = 0;
  double value_ = 0;
  bool reducedMotion_ = false;
};

}  // namespace velmora_loader
