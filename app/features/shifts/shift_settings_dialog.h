#pragma once
// "Vardiya Ayarları": staff switch shifts on or off for their centre, edit the weekly
// template of shift blocks day by day, set the break rules, the reminder and the late
// tolerance, and save all of it in one write. The shifts page opens it with the plan it
// has loaded and, after a save, reloads its week. Also here: the small dialog that picks
// the days a weekday's blocks are copied to, and the help dialog of the shift screens.
//
// The dialog owns one ShiftSettingsDraft and edits it in place. Saving validates the
// draft, reads this week's plan again to choose the version stamp (the fresh one when the
// settings themselves did not change since the page read them, else the one read with the
// plan, so the service refuses a write over another user's change) and sends the whole
// settings. While it saves every input is locked. A member the draft could not read shows
// no value with its note, and a save is refused naming it until the user sets it.

#include "core/async.h"
#include "features/shifts/shift_settings.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ShiftClockField;
class ShiftNumberField;
class Workspace;
namespace components {
class AppIconButton;
class BusyLabel;
class ErrorLine;
class FilterTabs;
}  // namespace components

struct ShiftHelp {
  QString title;
  QStringList lines;
};

namespace shifts {
// The help records of the settings dialog's cards.
ShiftHelp templateHelp();
ShiftHelp breaksHelp();
ShiftHelp reminderHelp();
// Shows a help record in a small dialog ("shift-help-dialog-" and the title); completes
// when it closes.
Task<void> showShiftHelp(QWidget* context, const ShiftHelp& help);
}  // namespace shifts

// Picks the weekdays to copy the source day's blocks to; all six chosen at first.
class ShiftCopyDaysDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ShiftCopyDaysDialog(const QString& sourceDay, QWidget* parent = nullptr);
  // The chosen days, Monday to Sunday.
  QStringList chosen() const;
  QCheckBox* dayBox(const QString& day) const;
  QPushButton* applyButton() const { return apply_; }
  static Task<std::optional<QStringList>> ask(QWidget* context, const QString& sourceDay);

 private:
  void sync();
  QList<QCheckBox*> boxes_;
  QPushButton* apply_;
};

class ShiftSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  ShiftSettingsDialog(Workspace& workspace, const boost::json::value& plan, QWidget* parent = nullptr);
  ~ShiftSettingsDialog() override;

  const ShiftSettingsDraft& draft() const { return draft_; }
  const QString& selectedDay() const { return selectedDay_; }
  bool busy() const { return busy_; }
  int revision() const { return revision_; }
  std::optional<QString> error() const { return error_; }

  void selectDay(const QString& day);
  void addBlock();
  void removeBlock(int index);
  // Applies a copy of the selected day to the targets (the copy dialog's answer).
  void copyDayTo(const QStringList& targets);
  // "Diğer günlere kopyala": asks for the days, then copies.
  void copyDays();
  void save();

  // Opens the dialog modally; true after a successful save.
  static Task<bool> open(QWidget* context, Workspace& workspace, const boost::json::value& plan);

  // Closes without saving, unless a save runs.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct BlockRow {
    QString key;
    QWidget* row;
    ShiftClockField* start;
    ShiftClockField* end;
    ShiftNumberField* capacity;
    QLabel* nextDay;
    components::AppIconButton* remove;
  };
  QWidget* helpCard(const ShiftHelp& help, const QString& helpKey, QWidget* body);
  QWidget* numberSetting(const QString& key, const QString& label, const QString& member,
                         qint64 ShiftSettingsDraft::*field, const QString& note = QString());
  QWidget* choiceSetting(const QString& key, const QString& label, const QString& member,
                         QString ShiftSettingsDraft::*field, const QList<QPair<QString, QString>>& choices);
  // The note under a setting whose stored value could not be read.
  QLabel* unreadNote(const QString& key, const QString& member, QWidget* parent);
  void syncBlocks();
  void syncDayTabs();
  void syncBusy();
  void syncNotes();
  void fail(const QString& message);

  Workspace& workspace_;
  // The settings and their stamp as the plan gave them.
  boost::json::value original_;
  boost::json::value planStamp_;
  ShiftSettingsDraft draft_;
  QString selectedDay_ = QStringLiteral("1");
  bool busy_ = false;
  std::optional<QString> error_;
  int revision_ = 0;

  components::AppIconButton* close_;
  QCheckBox* enabled_;
  components::FilterTabs* dayTabs_;
  QLabel* dayName_;
  QLabel* noBlocks_;
  QLabel* unreadDay_;
  // Each unread setting's note with its member.
  QList<QPair<QString, QLabel*>> unreadNotes_;
  QVBoxLayout* blockLayout_;
  QList<BlockRow> rows_;
  QPushButton* add_;
  QPushButton* copy_;
  QList<ShiftNumberField*> numberFields_;
  QList<components::FilterTabs*> choiceTabs_;
  QLabel* breaksOff_ = nullptr;
  components::ErrorLine* errorLine_;
  QPushButton* cancel_;
  QPushButton* save_;
  components::BusyLabel* saveLabel_;
};
