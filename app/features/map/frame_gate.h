#pragma once
// At most one run per frame: requests that arrive while a run happened less than a frame
// ago wait for the next frame boundary, and any number of requests before it make one
// run. The live positions of couriers arrive many times a second; the markers follow them
// once per frame, on the injected clock.

#include "core/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>

class FrameGate : public QObject {
 public:
  static constexpr qint64 kFrameMs = 16;

  FrameGate(Clock& clock, std::function<void()> run, QObject* parent = nullptr)
      : QObject(parent), clock_(clock), run_(std::move(run)) {}

  // Asks for a run: now when the last one is a frame ago or more, otherwise at the next
  // frame boundary; a request while one waits joins it.
  void request() {
    if (waiting_ && waiting_->isActive()) return;
    const qint64 since = clock_.monotonicMs() - lastRun_;
    if (lastRun_ < 0 || since >= kFrameMs) {
      run_();
      return;
    }
    if (waiting_) waiting_->deleteLater();
    waiting_ = clock_.singleShot(kFrameMs - since, this, [this] { run_(); });
  }
  // The owner ran (by this gate or on its own): the next frame starts from now.
  void ran() { lastRun_ = clock_.monotonicMs(); }
  bool waiting() const { return waiting_ && waiting_->isActive(); }

 private:
  Clock& clock_;
  std::function<void()> run_;
  qint64 lastRun_ = -1;
  QPointer<Timer> waiting_;
};
