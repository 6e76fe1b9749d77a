/*
 * Keeps one map supplied with the shared style and tries again when it fails to load. load() gives
 * each request a new serial, and an answer or timer holding an older serial does nothing. A failed
 * or null style schedules a retry before settled_ runs, so listeners already see the pending retry
 * and its delay.
 */
#include "features/map/style_load.h"

#include "features/map/map_style.h"

namespace map {

StyleLoad::StyleLoad(Clock& clock, QObject* parent, std::function<void()> waiting, std::function<void()> settled)
    : QObject(parent), clock_(clock), waiting_(std::move(waiting)), settled_(std::move(settled)) {}

StyleLoad::~StyleLoad() {
  ++serial_;
  if (retryTimer_) retryTimer_->stop();
}

void StyleLoad::load(bool retry) {
  style_ = map::sharedMapStyle(retry);
  const int serial = ++serial_;
  if (!style_->isSettled()) waiting_();
  style_->then(this, [this, serial](const Task<tilvex::StylePtr>& t) {
    if (serial != serial_) return;
    if (t.isOk() && t.get()) {
      failures_ = 0;
    } else {
      scheduleRetry(serial);
    }
    settled_();
  });
}

void StyleLoad::scheduleRetry(int serial) {
  if (serial != serial_) return;
  // Taken before the count goes up: failures 0, 1, 2, 3 and 4 give 5, 10, 20, 40 and 60 s.
  const qint64 delay = retryDelay(failures_);
  ++failures_;
  lastDelayMs_ = delay;
  if (retryTimer_) retryTimer_->deleteLater();
  retryTimer_ = clock_.singleShot(delay, this, [this, serial] {
    if (serial != serial_) return;
    load(!map::hasSharedStyle());
  });
}

void StyleLoad::retryNow() {
  if (retryTimer_) retryTimer_->stop();
  load(true);
}

}  // namespace map
