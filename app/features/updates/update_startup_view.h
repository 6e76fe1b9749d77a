#pragma once
// The start-up update screen the root view shows while the start-up checks run.

#include <QWidget>

class Clock;
class DesktopUpdates;
class QLabel;
class QPushButton;
class Timer;
class UpdateProgress;

// The full-window screen shown while DesktopUpdates::startupPending holds.
class UpdateStartupView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kContinueAfterMs = 10'000;
  static constexpr int kStatusFadeMs = 250;
  static constexpr int kContinueFadeMs = 300;
  static constexpr int kBarHeight = 3;
  UpdateStartupView(DesktopUpdates& updates, Clock& clock, QWidget* parent = nullptr);
  // The status line as shown (at most two lines, cut with "…").
  QString statusText() const;
  QPushButton* continueButton() const { return continue_; }
  QPushButton* retryButton() const { return retry_; }

 private:
  void sync();
  void crossFadeStatus(const QString& text);
  DesktopUpdates& updates_;
  Clock* clock_ = nullptr;
  QString fullStatus_;
  Timer* continueTimer_;
  bool canContinue_ = false;
  QLabel* status_;
  QWidget* retryRow_;
  QWidget* progressRow_;
  UpdateProgress* bar_;
  QPushButton* retry_;
  QPushButton* leave_;
  QPushButton* continue_;
};
