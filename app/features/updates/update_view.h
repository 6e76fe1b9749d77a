#pragma once
// The update banner of the shell, the update section of the settings screen and the
// update dialog. Each observes the one DesktopUpdates and updates in place.

#include "core/async.h"
#include "kit/theme.h"

#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>

#include <optional>

class DesktopUpdates;
class QLabel;
class QPushButton;
class QScrollArea;
namespace velmora_loader {
class VelmoraLoader;
}
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

// A thin bar of the download fraction, or the brand loader when the fraction is unknown.
class UpdateProgress : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateProgress(QWidget* parent = nullptr);
  void setFraction(std::optional<double> fraction);
  std::optional<double> fraction() const { return fraction_; }
  // The thickness of the bar (4 unless set).
  void setBarHeight(int height) { barHeight_ = height; update(); }
  QSize sizeHint() const override { return QSize(160, 22); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> fraction_;
  int barHeight_ = 4;
  velmora_loader::VelmoraLoader* loader_;
};

// A 36 px tile in the tone's soft colour with the icon in its strong colour.
class UpdateIcon : public QLabel {
  Q_OBJECT
 public:
  UpdateIcon(const QString& icon, Tone tone, QWidget* parent = nullptr);
  void set(const QString& icon, Tone tone);
  QString iconName() const { return icon_; }

 private:
  QString icon_;
};

class VersionChip : public QLabel {
  Q_OBJECT
 public:
  VersionChip(const QString& version, bool current, QWidget* parent = nullptr);
};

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

namespace update_view {
Task<void> showUpdateDialog(QWidget* context, DesktopUpdates& updates);
Task<void> startUpdate(QWidget* context, DesktopUpdates& updates);
// "d MMMM HH:mm" in Istanbul time with the Turkish month names.
QString updateCheckedLabel(const QDateTime& time);
}  // namespace update_view
