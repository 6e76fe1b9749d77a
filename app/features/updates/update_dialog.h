#pragma once
// The update dialog: the current and the offered version, the release notes, the
// download's progress or its failure, and the buttons that start, cancel or close it.

#include <QDialog>
#include <QString>

class DesktopUpdates;
class QLabel;
class QPushButton;
class UpdateIcon;
class UpdateProgress;
namespace components {
class InlineBanner;
}

class UpdateDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UpdateDialog(DesktopUpdates& updates, QWidget* parent = nullptr);
  QString titleText() const;
  QString statusText() const;
  QPushButton* closeButton() const { return close_; }
  QPushButton* mainButton() const { return main_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void reject() override;

 private:
  void sync();
  DesktopUpdates& updates_;
  UpdateIcon* icon_;
  QLabel* title_;
  QWidget* versions_;
  QLabel* current_;
  QLabel* next_;
  QWidget* notesBox_;
  QLabel* notes_;
  UpdateProgress* progress_;
  QLabel* working_;
  components::InlineBanner* failed_;
  QLabel* note_;
  QPushButton* cancel_;
  QPushButton* close_;
  QPushButton* main_;
};
