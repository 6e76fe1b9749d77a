#pragma once
// The vocabulary of the centre's automatic-dispatch tuning: the descriptors of the numeric
// settings with their bounds and defaults, the validated reading of the stored settings,
// their display, editor text and parsing, the time windows and excluded zones, and the
// save with its local merge into the selected centre record. The settings section, the
// map's "O" button, the operations set-up wizard and the restaurant settings all read the
// same descriptors from here.

#include "core/async.h"
#include "kit/forms/all_settings.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class Workspace;

// One numeric automatic-dispatch setting.
struct H3DispatchField {
  QString key;
  QString label;
  // Stored in seconds, shown and edited in whole minutes.
  bool inMinutes = false;
  // Shown after a value that is not in minutes.
  QString unit;
  // Inclusive bounds in the edited unit.
  std::int64_t min = 0;
  std::int64_t max = 0;
};

// What the time windows say at one moment.
enum class H3Schedule { on, outside, closed };

// One row of the excluded-zones list.
struct H3ZoneRow {
  QString id;
  QString label;
  bool on = true;
  friend bool operator==(const H3ZoneRow&, const H3ZoneRow&) = default;
};

// The settings document of a view's last save and the centre version it belongs to.
struct H3DispatchSaved {
  boost::json::object settings;
  QString updatedAt;

  // The saved document while the centre record still has the version the save left;
  // otherwise the record's own settings.
  static boost::json::object current(const boost::json::object& center, const std::optional<H3DispatchSaved>& saved);
};

namespace h3_dispatch_settings {

namespace json = boost::json;

// The eleven fields of the settings document, in row order.
const std::vector<H3DispatchField>& h3DispatchFields();
// The courier-pool auto-publish delay (stored in the centre record itself).
const H3DispatchField& h3PoolDelayField();
// The field of a key (one of the eleven or the pool delay), or null.
const H3DispatchField* fieldOf(const QString& key);
// enabled, the eleven defaults, disabledZoneIds and activeWindows, in that order.
const json::object& h3DispatchDefaults();
inline constexpr std::int64_t kDefaultPoolDelayMinutes = 10;

// The validated settings document of a record holding `h3DispatchSettings`.
json::object h3DispatchSettingsOf(const json::object& center);
// The pool auto-publish delay in minutes, none while auto-publish is off.
std::optional<std::int64_t> h3PoolDelayOf(const json::object& center);

QString h3DispatchDisplay(const H3DispatchField& field, std::int64_t value);
QString h3DispatchInitialText(const H3DispatchField& field, std::int64_t value);
all_settings::SettingParse parseH3DispatchField(const H3DispatchField& field, const QString& text);
// The changes that bring the numeric values (and the pool delay) back to their defaults.
json::object h3DispatchDefaultChanges(const json::object& settings, std::optional<std::int64_t> poolDelay);

// PATCHes the changes with the centre's version, merges the reply into the selected
// centre record in place, waits for a refresh and gives the merged document. Fails with
// the request's ApiException; nothing is written then. While the stored settings are not
// an object (storedSettingsUnread) nothing is sent: it fails with settingsUnreadSentence().
// A reply that is not the record is not merged: the centre is read again and its
// settings are given.
Task<json::object> saveH3DispatchSettings(Workspace& workspace, const json::object& changes);

// ---- time windows ------------------------------------------------------------------
inline constexpr int kMaxWindows = 12;

json::array _windowsOf(const json::value& value);
std::optional<int> h3ClockMinutes(const QString& text);
std::optional<int> h3ClockMinutes(const json::value& value);
QString h3WindowAction(const json::object& window);
std::optional<QString> normalizeClock(const QString& text);

struct WindowAdd {
  std::optional<QString> refusal;
  std::optional<json::array> windows;
};
WindowAdd h3AddWindow(const json::array& windows, const QString& start, const QString& end, const QString& action);
json::array h3ToggleWindowAction(const json::array& windows, int index);
json::array h3RemoveWindow(const json::array& windows, int index);
QString h3WindowTimeLabel(const json::object& window);
bool h3WindowContains(const json::object& window, int minute);
// What the windows say at a minute of the day.
H3Schedule h3ScheduleAtMinute(const json::array& windows, int minute);
// What the windows say at the present moment (`now` from the injected clock), on the
// wall clock of Europe/Istanbul.
H3Schedule h3DispatchScheduleAt(const json::array& windows, const QDateTime& now);
// The minute of the day of an instant in Europe/Istanbul.
int istanbulMinute(const QDateTime& instant);

// Active zones: main service areas first in list order, then the others by name.
std::vector<H3ZoneRow> h3ZoneRows(const std::vector<json::object>& zones, const QStringList& disabledZoneIds);

// ---- stored members that did not read in full -----------------------------------------
// A stored list with one bad entry reads as empty; a change built on that reading would
// overwrite every stored entry, so such changes are refused until the record reads.
bool storedWindowsUnread(const json::object& center);
bool storedZonesUnread(const json::object& center);
// The stored settings are there but are not an object: none of them can be read, and no
// change is sent while the record stays so.
bool storedSettingsUnread(const json::object& center);
QString windowsUnreadSentence();
QString zonesUnreadSentence();
QString settingsUnreadSentence();

}  // namespace h3_dispatch_settings
