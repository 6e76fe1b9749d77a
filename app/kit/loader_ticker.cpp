/*
 * Moves all subscribed loaders in step from one timer. value_ is the position in the loop, from 0
 * up to but not including 1. update() alone starts and stops the timer, and runs after a change of
 * subscribers, clock or reduced motion; with no subscribers or with motion reduced the timer
 * stands still.
 */
#include "kit/loader_ticker.h"

#include "core/clock.h"
#include "kit/motion.h"
#include "kit/velmora_loader.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace velmora_loader {

LoaderTicker::LoaderTicker() : clock_(&systemClock()) {
  // Follow the platform's reduced-motion setting, now and whenever the system's look changes.
  reducedMotion_ = motion::platformReducedMotion();
  // The first use should come after the application object exists; before that no filter is
  // installed and later look changes go unnoticed.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

bool LoaderTicker::eventFilter(QObject* watched, QEvent* event) {
  // Sent to every window when the system changes its look; the first one is enough.
  if (event->type() == QEvent::ThemeChange) {
    setReducedMotion(motion::platformReducedMotion());
  }
  return QObject::eventFilter(watched, event);
}

LoaderTicker& LoaderTicker::shared() {
  static LoaderTicker* ticker = new LoaderTicker();  // lives for the whole run
  return *ticker;
}

void LoaderTicker::setClock(Clock& clock) {
  // The timer is tied to the clock it was made with, so it is deleted here and update() makes one
  // on the new clock when it is needed.
  delete timer_;
  timer_ = nullptr;
  clock_ = &clock;
  origin_ = clock.monotonicMs();
  value_ = 0;
  update();
}

void LoaderTicker::resetClock() { setClock(systemClock()); }

bool LoaderTicker::running() const { return timer_ && timer_->isActive(); }

void LoaderTicker::setReducedMotion(bool reduced) {
  if (reducedMotion_ == reduced) return;
  reducedMotion_ = reduced;
  if (reduced) value_ = 0;
  update();
  // With motion reduced the timer has just stopped, so this signal is what tells listeners that
  // the value fell to 0.
  emit tick();
}

// A loader must unsubscribe before it is destroyed, because onTimeout() calls each subscriber
// without a check. Subscribing twice has no further effect.
void LoaderTicker::subscribe(QWidget* loader) {
  if (std::find(subscribers_.begin(), subscribers_.end(), loader) == subscribers_.end()) subscribers_.push_back(loader);
  update();
}

void LoaderTicker::unsubscribe(QWidget* loader) {
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), loader), subscribers_.end());
  update();
}

void LoaderTicker::update() {
  const bool want = !subscribers_.empty() && !reducedMotion_;
  if (want && !running()) {
    if (!timer_) {
      timer_ = new Timer(*clock_, this);
      timer_->setInterval(frameMs);
      connect(timer_, &Timer::timeout, this, &LoaderTicker::onTimeout);
    }
    // Continue the loop from where it stood.
    origin_ = clock_->monotonicMs() - static_cast<qint64>(value_ * loopMs);
    timer_->start();
  } else if (!want && running()) {
    timer_->stop();
  }
}

void LoaderTicker::onTimeout() {
  const qint64 elapsed = clock_->monotonicMs() - origin_;
  // The second modulo keeps the position from going negative when the clock reads earlier than
  // origin_. With a loop of 1000 ms, an elapsed time of -250 gives 750, so 0.75.
  value_ = static_cast<double>(((elapsed % loopMs) + loopMs) % loopMs) / loopMs;
  for (QWidget* w : subscribers_) w->update();
  emit tick();
}

}  // namespace velmora_loader
