#pragma once
// At most one run per frame (or per longer interval): requests that arrive while a run
// happened less than an interval ago wait for the next boundary, and any number of
// requests before it make one run. The live positions of couriers arrive many times a
// second (a thousand on a large centre); the pages follow them at most five times a
// second (kLocationsMs), on the injected clock: a courier's fix comes every few seconds,
// so the markers move as often as they would at every frame, and a page spends a
// fraction of the time on them.
//
// A gate whose parent is a widget does not run while that widget is hidden after it was
// shown (its page behind another, its window minimised): a request then waits, and runs
// once when it shows again, so a page no one sees does not follow every fix.

#include "core/clock.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class FrameGate : public QObject {
 public:
  static constexpr qint64 kFrameMs = 16;
  static constexpr qint64 kLocationsMs = 200;

  FrameGate(Clock& clock, std::function<void()> run, QObject* parent = nullptr, qint64 intervalMs = kFrameMs)
      : QObject(parent),
        clock_(clock),
        run_(std::move(run)),
        intervalMs_(intervalMs),
        shownBy_(qobject_cast<QWidget*>(parent)) {
    if (shownBy_) shownBy_->installEventFilter(this);
  }

  // Asks for a run: now when the last one is an interval ago or more, otherwise at the
  // next boundary; a request while one waits joins it.
  void request() {
    if (waiting_ && waiting_->isActive()) return;
    if (hidden_) {
      held_ = true;
      return;
    }
    const qint64 since = clock_.monotonicMs() - lastRun_;
    if (lastRun_ < 0 || since >= intervalMs_) {
      run_();
      return;
    }
    if (waiting_) waiting_->deleteLater();
    waiting_ = clock_.singleShot(intervalMs_ - since, this, [this] { runShown(); });
  }
  // The owner ran (by this gate or on its own): the next interval starts from now.
  void ran() { lastRun_ = clock_.monotonicMs(); }
  // The owner ran on its own as its widget showed: what was held while it was hidden is
  // done, and the run the show queued for it is dropped.
  void settle() {
    held_ = false;
    showRun_ = false;
  }
  bool waiting() const { return (waiting_ && waiting_->isActive()) || held_ || showRun_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == shownBy_ && event->type() == QEvent::Hide) hidden_ = true;
    if (watched == shownBy_ && event->type() == QEvent::Show) {
      hidden_ = false;
      if (held_) {
        // after the turn that shows the page, so that the page is drawn first
        held_ = false;
        showRun_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (!std::exchange(showRun_, false)) return;
              request();
            },
            Qt::QueuedConnection);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // A run at a frame boundary the widget may have been hidden by.
  void runShown() {
    if (hidden_) {
      held_ = true;
      return;
    }
    run_();
  }

  Clock& clock_;
  std::function<void()> run_;
  qint64 intervalMs_;
  QPointer<QWidget> shownBy_;
  qint64 lastRun_ = -1;
  QPointer<Timer> waiting_;
  bool hidden_ = false;  // the widget was hidden after it showed
  bool held_ = false;    // a request came while it was hidden
  bool showRun_ = false;  // the run queued by the show is still to come
};

// Runs `run` at each request, but while `widget` is hidden after it showed (its page
// behind another) requests run it once, after it shows again. A page follows what it does not
// show only when it shows it.
inline FrameGate* whenShown(Clock& clock, QWidget* widget, std::function<void()> run) {
  return new FrameGate(clock, std::move(run), widget, 0);
}
