#pragma once
// The settings section "Otomatik Atama" of the page "Sipariş Dağıtımı": the on/off switch,
// the "Gelişmiş" part (excluded zones and time windows), one row per numeric setting and
// the pool delay, and "Varsayılana Dön". It reads the selected centre record of the
// Workspace and updates its rows in place on every notification. While the stored settings
// are not an object the section shows their note and no value of them, and sends nothing.

#include "core/async.h"
#include "features/dispatch/h3_dispatch_settings.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class EditableSetting;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SwitchSetting;
class Workspace;

// Excluded zones and time windows. Sends nothing itself: every change goes to onSave.
class H3DispatchAdvanced : public QWidget {
  Q_OBJECT
 public:
  using Save = std::function<Task<void>(const boost::json::object&)>;
  struct State {
    std::vector<boost::json::object> zones;
    boost::json::array windows;
    QStringList disabledZoneIds;
    // The stored lists did not read in full: changes built on them are refused.
    bool windowsUnread = false;
    bool zonesUnread = false;
    // The stored settings are not an object: no zone or window is shown, every change is
    // refused.
    bool settingsUnread = false;
  };

  H3DispatchAdvanced(State state, Save onSave, QWidget* parent = nullptr);
  void setState(State state);

  // The add line, as the "Ekle" button and Enter run it.
  void add();
  // Hands a change of the window list to onSave with the busy flag and the error text.
  Task<bool> run(const boost::json::object& changes);
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  void setNewAction(const QString& action);

 private:
  void syncZones();
  void syncWindows();
  void syncBusy();

  State state_;
  Save onSave_;
  bool busy_ = false;
  QString newAction_ = QStringLiteral("ON");
  std::optional<QString> error_;

  QVBoxLayout* zoneRows_;
  QHash<QString, kept_rows::MadeRow> zoneSwitches_;
  QLabel* everyHour_;
  QVBoxLayout* windowRows_;
  QWidget* windowBox_;
  struct WindowLine {
    QWidget* line = nullptr;
    QLabel* label = nullptr;
    QPushButton* action = nullptr;
  };
  std::vector<WindowLine> windowLines_;
  QPushButton* onPart_;
  QPushButton* offPart_;
  QLineEdit* start_;
  QLineEdit* end_;
  QPushButton* addButton_;
  QLabel* errorLabel_;
};

class H3DispatchSettingsSection : public QWidget {
  Q_OBJECT
 public:
  explicit H3DispatchSettingsSection(Workspace& workspace, QWidget* parent = nullptr);

  // Saves changes and records the saved document; the calling row reports a failure.
  Task<void> save(const boost::json::object& changes);
  // Asks, then saves the default changes; a failure shows as a red notice.
  void resetToDefaults();
  void setAdvancedOpen(bool open);
  H3DispatchAdvanced* advanced() const { return advanced_; }

 private:
  void sync();
  Workspace& workspace_;
  std::optional<H3DispatchSaved> saved_;
  bool advancedOpen_ = false;
  boost::json::object shown_;
  std::optional<std::int64_t> shownDelay_;

  SwitchSetting* enabled_;
  // The note shown while the stored settings cannot be read.
  QLabel* unread_;
  QPushButton* advancedToggle_;
  H3DispatchAdvanced* advanced_;
  std::map<QString, EditableSetting*> rows_;
  QPushButton* defaults_;
};
