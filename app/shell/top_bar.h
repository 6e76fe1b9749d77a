/*
 * Declares the bar that shows the state of the shell and its workspace and turns clicks into calls
 * on them. The constructor builds the widgets, and sync() then copies the current state into them
 * and has to be called again when that state or the window width changes. The sound button also
 * follows a change signal of its own.
 */
#pragma once

#include <QString>
#include <QWidget>

class DesktopShell;
class QComboBox;
class QLabel;
namespace components {
class AppIconButton;
class CountBadge;
class StatusDot;
}  // namespace components

// ---- Top bar ---------------------------------------------------------------------------

class TopBar : public QWidget {
  Q_OBJECT
 public:
  explicit TopBar(DesktopShell& shell, QWidget* parent = nullptr);
  void sync();
  // The connection state's label: "Canlı", "Bağlanıyor" or "Çevrimdışı".
  QString connectionLabel() const;
  QString connectionToolTip() const;
  bool connectionLabelShown() const;
  QComboBox* centerSwitch() const { return centerSwitch_; }
  QLabel* centerName() const { return centerName_; }
  QWidget* messagesToggle() const { return messagesToggle_; }
  components::AppIconButton* refreshButton() const { return refresh_; }
  QWidget* notificationsButton() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void syncSound();
  // Held by reference, so the shell must outlive the bar.
  DesktopShell& shell_;
  QComboBox* centerSwitch_ = nullptr;
  QLabel* centerName_ = nullptr;
  QWidget* pill_ = nullptr;
  components::StatusDot* pillDot_ = nullptr;
  QLabel* pillLabel_ = nullptr;
  components::AppIconButton* refresh_ = nullptr;
  components::AppIconButton* sound_ = nullptr;
  components::AppIconButton* shortcutsButton_ = nullptr;
  class NotificationsButton* bell_ = nullptr;
  QWidget* messagesToggle_ = nullptr;
  QLabel* messagesIcon_ = nullptr;
  QLabel* messagesText_ = nullptr;
  components::CountBadge* messagesBadge_ = nullptr;
  // True only while sync() refills the centre list, so that the list's handler ignores it.
  bool syncingCenters_ = false;
};
