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
  UpdateStartupView(DesktopUpdates& updates, Clock& clock, QWidget* parent = nullptr);
  bool canContinue() const { return canContinue_; }
  QString statusText() const;
  QPushButton* continueButton() const { return continue_; }
  QPushButton* retryButton() const { return retry_; }
  QPushButton* leaveButton() const { return leave_; }

 private:
  void sync();
  DesktopUpdates& updates_;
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
