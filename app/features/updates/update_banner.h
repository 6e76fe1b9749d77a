#pragma once
// The update banner of the shell: the offered version with "Sonra" and "Güncelle", or the
// download's progress while the update works; it observes the one DesktopUpdates.

#include <QString>
#include <QWidget>

class DesktopUpdates;
class QPushButton;
class UpdateProgress;
namespace components {
class InlineBanner;
}

class UpdateBanner : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateBanner(DesktopUpdates& updates, QWidget* parent = nullptr);
  QString text() const;

 private:
  void sync();
  DesktopUpdates& updates_;
  components::InlineBanner* banner_;
  UpdateProgress* progress_;
  QPushButton* later_;
  QPushButton* update_;
  QWidget* trailing_;
};
