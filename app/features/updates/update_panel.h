#pragma once
// The update section of the settings screen: the installed version, the state of the
// update with its progress, when it was last checked and the check and update buttons.

#include <QFrame>
#include <QString>

class DesktopUpdates;
class QLabel;
class QPushButton;
class UpdateIcon;
class UpdateProgress;
namespace components {
class BusyLabel;
}

class UpdatePanel : public QFrame {
  Q_OBJECT
 public:
  explicit UpdatePanel(DesktopUpdates& updates, QWidget* parent = nullptr);
  QString statusText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void sync();
  DesktopUpdates& updates_;
  UpdateIcon* icon_;
  QLabel* version_;
  QLabel* status_;
  QLabel* checked_;
  QPushButton* update_;
  QPushButton* check_;
  components::BusyLabel* checkLabel_;
  UpdateProgress* progress_;
};
