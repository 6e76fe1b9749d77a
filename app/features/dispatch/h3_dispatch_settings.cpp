/*
 * Reads the automatic-dispatch part of a centre record into validated values and sends edits of it
 * back. The field table and the defaults drive the reading, the display, the parsing and the
 * reset, so a number has one set of bounds throughout. Time windows are checked as a list and then
 * judged against an Istanbul minute of the day. A save sends the changes with the stamp of the
 * record it started from, layers the reply over the old reading, writes that into the workspace
 * and then refreshes. The unread checks tell an empty list from a refused one.
 */
#include "features/dispatch/h3_dispatch_settings.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace h3_dispatch_settings {

namespace {

const json::value& memberOf(const json::object& o, std::string_view key) { return data::member(o, key); }

// Takes a signed or unsigned JSON integer and gives none for the rest. A double such as 180.0 is
// not accepted, and an unsigned value above INT64_MAX is refused before the cast could wrap it to
// a negative number.
std::optional<std::int64_t> exactInteger(const json::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64() && v.get_uint64() <= std::uint64_t(INT64_MAX)) return std::int64_t(v.get_uint64());
  return std::nullopt;
}

// Bounds are declared in the edited unit, while the record holds seconds for minute fields, so a
// range of 0 to 30 minutes is checked as 0 to 1800.
std::int64_t storedMin(const H3DispatchField& f) { return f.inMinutes ? f.min * 60 : f.min; }
std::int64_t storedMax(const H3DispatchField& f) { return f.inMinutes ? f.max * 60 : f.max; }

// The typographic minus is what h3DispatchDisplay shows for negative numbers; parseH3DispatchField
// turns it back into an ASCII hyphen, so shown text can be typed or pasted in again.
const QString kEnDash = QStringLiteral("\u2013");
const QString kMinus = QStringLiteral("\u2212");

}  // namespace

// Built once and kept for the life of the program, so the pointers fieldOf gives out stay valid.
// Every key here needs an entry in h3DispatchDefaults, because the reading and the reset look it
// up with at(), which throws on a missing key.
const std::vector<H3DispatchField>& h3DispatchFields() {
  static const std::vector<H3DispatchField> fields = {
      {QStringLiteral("corridorSeconds"), QStringLiteral("Rota koridoru"), true, QStringLiteral("dk"), 0, 8},
      {QStringLiteral("pickupReachSeconds"), QStringLiteral("Son alım noktasına uzaklık"), true, QStringLiteral("dk"),
       0, 8},
      {QStringLiteral("dropoffReachSeconds"), QStringLiteral("Son teslim noktasına uzaklık"), true,
       QStringLiteral("dk"), 0, 8},
      {QStringLiteral("boundaryReachSeconds"), QStringLiteral("Sınıra yakınlık"), true, QStringLiteral("dk"), 0, 8},
      {QStringLiteral("groupMaxExtraSeconds"), QStringLiteral("Paket Birleştirme Ek Süre"), true, QStringLiteral("dk"),
       0, 30},
      {QStringLiteral("readyToleranceSeconds"), QStringLiteral("Hazır olma toleransı"), true, QStringLiteral("dk"), 0,
       10},
      {QStringLiteral("reassignGainSeconds"), QStringLiteral("Geciken Paketi Aktarma Süre Kazancı"), true,
       QStringLiteral("dk"), 1, 30},
      {QStringLiteral("maxReassignments"), QStringLiteral("Bir paket en fazla kaç kez aktarılır"), false,
       QStringLiteral("kez"), 0, 5},
      {QStringLiteral("courierCapacityPackages"), QStringLiteral("Kurye kapasitesi"), false, QStringLiteral("paket"), 1,
       50},
      {QStringLiteral("capacityOverflowPackages"), QStringLiteral("Yoğunlukta ek paket"), false,
       QStringLiteral("paket"), 0, 5},
      {QStringLiteral("poolReachSeconds"), QStringLiteral("Havuzu görecek kuryelerin restorana uzaklığı"), true,
       QStringLiteral("dk"), 1, 60},
  };
  return fields;
}

// Kept out of the table because the value sits beside the settings object in the centre record. It
// is stored in minutes already, so inMinutes is false and no factor of 60 is applied; the negative
// lower bound is what lets the parser accept a sign.
const H3DispatchField& h3PoolDelayField() {
  static const H3DispatchField field{QStringLiteral("courierPoolAutoPublishDelayMinutes"),
                                     QStringLiteral("Süreyle havuza açma"),
                                     false,
                                     QStringLiteral("dk"),
                                     -60,
                                     120};
  return field;
}

const H3DispatchField* fieldOf(const QString& key) {
  for (const auto& f : h3DispatchFields())
    if (f.key == key) return &f;
  return key == h3PoolDelayField().key ? &h3PoolDelayField() : nullptr;
}

// Numbers are in the stored unit, so 180 stands for 3 minutes. The key set also serves as the
// filter in saveH3DispatchSettings: a changed or replied member that is not listed here does not
// enter the merged settings.
const json::object& h3DispatchDefaults() {
  static const json::object defaults = {
      {"enabled", false},
      {"corridorSeconds", 180},
      {"pickupReachSeconds", 300},
      {"dropoffReachSeconds", 300},
      {"boundaryReachSeconds", 300},
      {"groupMaxExtraSeconds", 240},
      {"readyToleranceSeconds", 180},
      {"reassignGainSeconds", 180},
      {"maxReassignments", 2},
      {"courierCapacityPackages", 3},
      {"capacityOverflowPackages", 2},
      {"poolReachSeconds", 900},
      {"disabledZoneIds", json::array{}},
      {"activeWindows", json::array{}},
  };
  return defaults;
}

// Each member is judged on its own, so one bad number falls back to its default without touching
// its neighbours. A corridorSeconds of 500 lies above 8 * 60 = 480 and reads as 180.
json::object h3DispatchSettingsOf(const json::object& center) {
  const json::object stored = data::obj(memberOf(center, "h3DispatchSettings"));
  json::object out;
  const json::value& enabled = memberOf(stored, "enabled");
  out["enabled"] = enabled.is_bool() ? enabled.get_bool() : false;
  const json::object& defaults = h3DispatchDefaults();
  for (const auto& f : h3DispatchFields()) {
    const std::string key = f.key.toStdString();
    const auto value = exactInteger(memberOf(stored, key));
    // Whole minutes are not demanded here: a stored 200 is within bounds, stays 200 and is
    // displayed as 3 minutes 20 seconds.
    if (value && *value >= storedMin(f) && *value <= storedMax(f)) {
      out[key] = *value;
    } else {
      out[key] = defaults.at(key);
    }
  }
  json::array zones;
  if (const auto* list = memberOf(stored, "disabledZoneIds").if_array()) {
    // The list is taken whole or not at all; a single entry that is not a string leaves it empty.
    // storedZonesUnread applies the same test, so the two have to change together.
    const bool allText = std::all_of(list->begin(), list->end(), [](const json::value& v) { return v.is_string(); });
    if (allText) zones = *list;
  }
  out["disabledZoneIds"] = std::move(zones);
  out["activeWindows"] = _windowsOf(memberOf(stored, "activeWindows"));
  return out;
}

// Auto-publish counts as off only on an explicit false; a missing flag still yields a delay. A
// delay that is not an integer becomes the default of 10, while one out of range is clamped
// instead of replaced, so 500 gives 120.
std::optional<std::int64_t> h3PoolDelayOf(const json::object& center) {
  const json::value& on = memberOf(center, "courierPoolAutoPublishEnabled");
  if (on.is_bool() && !on.get_bool()) return std::nullopt;
  const auto delay = exactInteger(memberOf(center, "courierPoolAutoPublishDelayMinutes"));
  if (!delay) return kDefaultPoolDelayMinutes;
  return std::clamp<std::int64_t>(*delay, h3PoolDelayField().min, h3PoolDelayField().max);
}

QString h3DispatchDisplay(const H3DispatchField& field, std::int64_t value) {
  if (!field.inMinutes) {
    const QString number = value < 0 ? kMinus + QString::number(-value) : QString::number(value);
    return number + QLatin1Char(' ') + field.unit;
  }
  // Splits seconds for minute fields: 180 becomes "3 dk", and 200 becomes "3 dk 20 sn".
  const std::int64_t minutes = value / 60;
  const std::int64_t seconds = value % 60;
  if (seconds == 0) return QString::number(minutes) + QStringLiteral(" dk");
  return QString::number(minutes) + QStringLiteral(" dk ") + QString::number(seconds) + QStringLiteral(" sn");
}

QString h3DispatchInitialText(const H3DispatchField& field, std::int64_t value) {
  if (!field.inMinutes) return QString::number(value);
  // The editor works in whole minutes, so the stored seconds are rounded with halves going up: 200
  // gives "3" and 90 gives "2". The text can therefore be coarser than the stored value, which
  // h3DispatchDisplay shows in full.
  return QString::number(std::llround(double(value) / 60.0));
}

// Gives either a refusal sentence or a value in the stored unit, leaving the other one empty. For
// a 0 to 8 minute field, "5" gives 300 and "9" gives the sentence with the bounds.
all_settings::SettingParse parseH3DispatchField(const H3DispatchField& field, const QString& text) {
  QString t = text.trimmed();
  const int minus = t.indexOf(kMinus);
  if (minus >= 0) t.replace(minus, 1, QStringLiteral("-"));
  const QString error =
      QString::number(field.min) + kEnDash + QString::number(field.max) +
      (field.inMinutes ? QStringLiteral(" dk arası tam sayı yazın.") : QStringLiteral(" arası tam sayı yazın."));
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
  static const QRegularExpression signedDigits(QStringLiteral("^-?[0-9]{1,3}$"));
  // The pattern runs before the conversion: it turns away empty text, fractions and a plus sign,
  // and its limit of three digits means toLongLong cannot overflow. A minus passes only for a
  // field whose lower bound is negative.
  const bool shaped = (field.min < 0 ? signedDigits : digits).match(t).hasMatch();
  if (!shaped) return {error, std::nullopt};
  const std::int64_t n = t.toLongLong();
  if (n < field.min || n > field.max) return {error, std::nullopt};
  return {std::nullopt, field.inMinutes ? n * 60 : n};
}

// Collects just the numbers that differ from their defaults, so an untouched document gives an
// empty object. The enabled flag, the zones and the windows are not part of the reset.
json::object h3DispatchDefaultChanges(const json::object& settings, std::optional<std::int64_t> poolDelay) {
  json::object changes;
  const json::object& defaults = h3DispatchDefaults();
  for (const auto& f : h3DispatchFields()) {
    const std::string key = f.key.toStdString();
    const json::value& value = memberOf(settings, key);
    const json::value& def = defaults.at(key);
    const auto number = exactInteger(value);
    // A missing or non-integer value counts as different, so the default is written over it as
    // well.
    if (!number || *number != def.as_int64()) changes[key] = def;
  }
  // An empty optional compares unequal to 10, so the delay is also included while auto-publish is
  // off. When that change is saved, the local merge marks auto-publish as on unless the reply
  // carries its own flag.
  if (poolDelay != kDefaultPoolDelayMinutes) changes[h3PoolDelayField().key.toStdString()] = kDefaultPoolDelayMinutes;
  return changes;
}

// Runs in a fixed order: refuse an unreadable record, attach the stamp, send the PATCH, merge the
// reply, write the members, refresh. The centre id and the record are copied first, because the
// continuation runs later and must work from the state the request was built on.
Task<json::object> saveH3DispatchSettings(Workspace& workspace, const json::object& changes) {
  const QString centreId = workspace.centerId();
  const json::object before = workspace.center();
  if (storedSettingsUnread(before)) return Task<json::object>::failedWith(ApiException(settingsUnreadSentence()));
  const QString path = api::path(QStringLiteral("centers"), centreId, QStringLiteral("h3-dispatch-settings"));
  json::object body = changes;
  Workspace* ws = &workspace;
  try {
    // The centre's stamp goes back as read; one that is not a text refuses the change and
    // the centre is read again.
    const json::value stamp = api::stampAsRead(memberOf(before, "updatedAt"), api::Stamp::text);
    // With no stamp in the record the request goes out without expectedUpdatedAt.
    if (!stamp.is_null()) body["expectedUpdatedAt"] = stamp;
  } catch (...) {
    // The exception is held while the centre is read again and then rethrown, so the caller gets
    // the stamp error whatever came of the refresh.
    const std::exception_ptr error = std::current_exception();
    return ws->refresh(true).next(ws, [error](const Task<void>&) -> json::object { std::rethrow_exception(error); });
  }
  return workspace.api()
      .mutate(path, body, QStringLiteral("PATCH"))
      .next(ws, [ws, centreId, before, changes](const Task<json::value>& t) -> Task<json::object> {
        // A reply that is not the record is not merged: the centre is read again.
        const auto changed = api::changedRecord(t.get());
        if (!changed) {
          return ws->refresh(true).next(ws, [ws](const Task<void>&) { return h3DispatchSettingsOf(ws->center()); });
        }
        const json::object& reply = *changed;
        const json::object& defaults = h3DispatchDefaults();
        // Three layers, with later ones winning: the validated old reading, the changes sent, then
        // the non-null members of the reply. If corridorSeconds was 180, 300 was sent and the
        // reply says 240, the merged value is 240.
        json::object merged = h3DispatchSettingsOf(before);
        for (const auto& [key, value] : changes)
          if (defaults.contains(key)) merged[key] = value;
        for (const auto& [key, unused] : defaults) {
          (void)unused;
          const json::value* value = reply.if_contains(key);
          if (value && !value->is_null()) merged[key] = *value;
        }
        // A stored list that did not read in full stays in the record as it was, so the
        // editors keep refusing changes built on the empty reading until a refresh.
        json::object stored = merged;
        const json::object raw = data::obj(memberOf(before, "h3DispatchSettings"));
        for (const char* key : {"activeWindows", "disabledZoneIds"}) {
          const bool unread =
              std::string_view(key) == "activeWindows" ? storedWindowsUnread(before) : storedZonesUnread(before);
          const json::value* replied = reply.if_contains(key);
          // The raw list is put back unless this save or the reply supplied that list. at() cannot
          // throw here, since unread is true only when the member exists and is not null. The
          // caller still receives the merged document with the empty reading.
          if (unread && !changes.contains(key) && !(replied && !replied->is_null())) stored[key] = raw.at(key);
        }
        json::object members;
        members["h3DispatchSettings"] = std::move(stored);
        const std::string poolKey = h3PoolDelayField().key.toStdString();
        // The pool members are written only when the delay was part of this save. Values from the
        // reply come first; without them the flag becomes true and the delay is the one that was
        // sent.
        if (const json::value* sent = changes.if_contains(poolKey)) {
          const json::value& on = memberOf(reply, "courierPoolAutoPublishEnabled");
          members["courierPoolAutoPublishEnabled"] = on.is_null() ? json::value(true) : on;
          const json::value& delay = memberOf(reply, poolKey);
          members[poolKey] = delay.is_null() ? *sent : delay;
        }
        const json::value* enabled = changes.if_contains("enabled");
        const json::object control = data::obj(memberOf(before, "automaticOfferControl"));
        const json::value& paused = memberOf(control, "paused");
        // Switching dispatch on also lifts a pause in the local record: paused becomes false and
        // pausedUntil goes, while the other members of the control stay as they were.
        if (enabled && enabled->is_bool() && enabled->get_bool() && paused.is_bool() && paused.get_bool()) {
          json::object cleared = control;
          cleared["paused"] = false;
          cleared.erase("pausedUntil");
          members["automaticOfferControl"] = std::move(cleared);
        }
        const json::value& newVersion = memberOf(reply, "updatedAt");
        // The next save takes its expectedUpdatedAt from this member, so the version left by this
        // one has to be stored along with the settings.
        if (!newVersion.is_null()) members["updatedAt"] = newVersion;
        // The id was taken before the request, so the write names the centre that was patched even
        // if another one has been selected meanwhile.
        ws->writeCenterMembers(centreId, members);
        return ws->refresh().next(ws, [merged](const Task<void>&) { return merged; });
      });
}

// ---- time windows -------------------------------------------------------------------

std::optional<int> h3ClockMinutes(const QString& text) {
  // Strict two-digit form from 00:00 to 23:59; "9:30" and "24:00" give none. Typed text goes
  // through normalizeClock first.
  static const QRegularExpression clock(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$"));
  const auto m = clock.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // Minutes since midnight: "11:30" gives 11 * 60 + 30 = 690.
  return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}

std::optional<int> h3ClockMinutes(const json::value& value) { return h3ClockMinutes(data::textOf(value)); }

// Only the exact text OFF closes; a missing or different action reads as ON. _windowsOf refuses
// unknown actions before it calls this.
QString h3WindowAction(const json::object& window) {
  const json::value& action = memberOf(window, "action");
  return action.is_string() && action.get_string() == "OFF" ? QStringLiteral("OFF") : QStringLiteral("ON");
}

// All or nothing: the first bad entry empties the whole result. storedWindowsUnread depends on
// this when it compares sizes, so skipping single entries here would change what it reports.
json::array _windowsOf(const json::value& value) {
  const json::array* list = value.if_array();
  if (!list) return {};
  json::array out;
  for (const json::value& element : *list) {
    const json::object window = data::obj(element);
    const auto start = h3ClockMinutes(memberOf(window, "start"));
    const auto end = h3ClockMinutes(memberOf(window, "end"));
    const json::value& action = memberOf(window, "action");
    // A window without an action is accepted and becomes ON, but an action that is present must be
    // ON or OFF; even an explicit null refuses the list.
    const bool actionOk = window.if_contains("action") == nullptr ||
                          (action.is_string() && (action.get_string() == "ON" || action.get_string() == "OFF"));
    if (!start || !end || *start == *end || !actionOk) return {};
    out.push_back(json::object{{"start", data::textOf(memberOf(window, "start")).toStdString()},
                               {"end", data::textOf(memberOf(window, "end")).toStdString()},
                               {"action", h3WindowAction(window).toStdString()}});
  }
  return out;
}

// Brings loosely typed times to the strict form: "9.30", "9,30" and "930" give "09:30", "9" gives
// "09:00" and "9:5" gives "09:05". Only the first dot or comma becomes a colon, so "9.30.1"
// matches no pattern.
std::optional<QString> normalizeClock(const QString& text) {
  QString t = text.trimmed();
  const int sep = t.indexOf(QRegularExpression(QStringLiteral("[.,]")));
  if (sep >= 0) t[sep] = QLatin1Char(':');
  static const QRegularExpression withColon(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})$"));
  // The last two digits are the minutes, so "930" splits into 9 and 30 and "1130" into 11 and 30.
  // Two digits alone are too short for this pattern and fall through to the hours.
  static const QRegularExpression packed(QStringLiteral("^([0-9]{1,2})([0-9]{2})$"));
  static const QRegularExpression hoursOnly(QStringLiteral("^([0-9]{1,2})$"));
  QString hours;
  QString minutes;
  if (auto m = withColon.match(t); m.hasMatch()) {
    hours = m.captured(1);
    minutes = m.captured(2);
  } else if (auto p = packed.match(t); p.hasMatch()) {
    hours = p.captured(1);
    minutes = p.captured(2);
  } else if (auto h = hoursOnly.match(t); h.hasMatch()) {
    hours = h.captured(1);
    minutes = QStringLiteral("00");
  } else {
    return std::nullopt;
  }
  const QString clock =
      hours.rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') + minutes.rightJustified(2, QLatin1Char('0'));
  // The patterns check the shape alone; this turns away values out of range such as "25:00" or
  // "1175".
  if (!h3ClockMinutes(clock)) return std::nullopt;
  return clock;
}

// Works on a copy and gives either a refusal or the new list, so the caller's list stays as it
// was.
WindowAdd h3AddWindow(const json::array& windows, const QString& start, const QString& end, const QString& action) {
  const auto s = normalizeClock(start);
  const auto e = normalizeClock(end);
  if (!s || !e) return {QStringLiteral("Saatleri 11:00 gibi yazın."), std::nullopt};
  if (*s == *e) return {QStringLiteral("Başlangıç ve bitiş aynı olamaz."), std::nullopt};
  for (const json::value& w : windows) {
    // Compares the normalized texts and ignores the action, so the same hours cannot be listed
    // once as ON and once as OFF. "9" is found to duplicate a stored window that starts at "09:00"
    // if the ends agree too.
    if (data::textOf(data::member(w, "start")) == *s && data::textOf(data::member(w, "end")) == *e)
      return {QStringLiteral("Bu saat aralığı zaten var."), std::nullopt};
  }
  // The sentence below spells out the number, so it has to change together with kMaxWindows.
  if (windows.size() >= std::size_t(kMaxWindows))
    return {QStringLiteral("En fazla 12 saat aralığı eklenebilir."), std::nullopt};
  json::array out = windows;
  out.push_back(json::object{{"start", s->toStdString()},
                             {"end", e->toStdString()},
                             {"action", action == QLatin1String("OFF") ? "OFF" : "ON"}});
  return {std::nullopt, std::move(out)};
}

// Rebuilds every window with an explicit action, so one stored without it gains ON, or OFF when it
// is the one flipped. An index outside the list flips nothing.
json::array h3ToggleWindowAction(const json::array& windows, int index) {
  json::array out;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const json::object w = data::obj(windows[i]);
    QString action = h3WindowAction(w);
    if (int(i) == index) action = action == QLatin1String("OFF") ? QStringLiteral("ON") : QStringLiteral("OFF");
    out.push_back(json::object{{"start", data::textOf(memberOf(w, "start")).toStdString()},
                               {"end", data::textOf(memberOf(w, "end")).toStdString()},
                               {"action", action.toStdString()}});
  }
  return out;
}

json::array h3RemoveWindow(const json::array& windows, int index) {
  json::array out;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (int(i) != index) out.push_back(windows[i]);
  return out;
}

QString h3WindowTimeLabel(const json::object& window) {
  const QString start = data::textOf(memberOf(window, "start"));
  const QString end = data::textOf(memberOf(window, "end"));
  QString label = start + QStringLiteral(" \u2013 ") + end;
  // An end before the start means the window runs past midnight: 22:00 to 02:00 compares 120 with
  // 1320 and gets the next-day note.
  if (h3ClockMinutes(end).value_or(0) < h3ClockMinutes(start).value_or(0)) label += QStringLiteral(" (ertesi gün)");
  return label;
}

// The start belongs to the window and the end does not, so 11:00 to 15:00 and 15:00 to 18:00 meet
// without sharing a minute. Unreadable or equal times contain nothing.
bool h3WindowContains(const json::object& window, int minute) {
  const auto start = h3ClockMinutes(memberOf(window, "start"));
  const auto end = h3ClockMinutes(memberOf(window, "end"));
  if (!start || !end || *start == *end) return false;
  if (*start < *end) return minute >= *start && minute < *end;
  // Past midnight either side is enough. For 22:00 to 02:00, minute 1410 (23:30) and minute 60
  // (01:00) are inside, and minute 120 (02:00) is not.
  return minute >= *start || minute < *end;
}

// OFF windows win over ON windows whatever their order. With ON 11:00 to 23:00 and OFF 15:00 to
// 16:00, 15:30 is closed, 12:00 is on and 09:00 is outside.
H3Schedule h3ScheduleAtMinute(const json::array& windows, int minute) {
  if (windows.empty()) return H3Schedule::on;
  bool anyOn = false;
  bool inOn = false;
  for (const json::value& v : windows) {
    const json::object w = data::obj(v);
    const bool off = h3WindowAction(w) == QLatin1String("OFF");
    const bool holds = h3WindowContains(w, minute);
    if (off && holds) return H3Schedule::closed;
    if (!off) {
      anyOn = true;
      inOn = inOn || holds;
    }
  }
  // Being outside needs at least one ON window; a list made up of OFF windows leaves the rest of
  // the day on.
  return anyOn && !inOn ? H3Schedule::outside : H3Schedule::on;
}

int istanbulMinute(const QDateTime& instant) {
  static const QTimeZone zone(QByteArrayLiteral("Europe/Istanbul"));
  // If the system has no data for the zone, a fixed three hours are added to UTC. An instant at
  // 21:30 UTC becomes 00:30 on the next day, which is minute 30.
  const QDateTime local = zone.isValid() ? instant.toTimeZone(zone) : instant.toUTC().addSecs(3 * 3600);
  const QTime t = local.time();
  return t.hour() * 60 + t.minute();
}

H3Schedule h3DispatchScheduleAt(const json::array& windows, const QDateTime& now) {
  if (windows.empty()) return H3Schedule::on;
  return h3ScheduleAtMinute(windows, istanbulMinute(now));
}

std::vector<H3ZoneRow> h3ZoneRows(const std::vector<json::object>& zones, const QStringList& disabledZoneIds) {
  std::vector<H3ZoneRow> main;
  std::vector<std::pair<QString, H3ZoneRow>> others;
  for (const json::object& z : zones) {
    if (data::textOf(memberOf(z, "status")) != QLatin1String("ACTIVE")) continue;
    const QString id = data::textOf(memberOf(z, "id"));
    const bool on = !disabledZoneIds.contains(id);
    if (data::textOf(memberOf(z, "kind")) == QLatin1String("MAIN_SERVICE_AREA")) {
      main.push_back({id, QStringLiteral("Ana çalışma bölgesi"), on});
    } else {
      const QString name = data::textOf(memberOf(z, "name"));
      others.push_back({name, {id, name, on}});
    }
  }
  // Zones with the same name keep their list order, since the sort is stable; the main areas were
  // gathered separately and stay in front.
  std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [name, row] : others) main.push_back(std::move(row));
  return main;
}

bool storedWindowsUnread(const json::object& center) {
  const json::object settings = data::obj(memberOf(center, "h3DispatchSettings"));
  const json::value& stored = memberOf(settings, "activeWindows");
  if (stored.is_null()) return false;
  const json::array* list = stored.if_array();
  if (!list) return true;
  // _windowsOf returns every entry or none, so the sizes differ exactly when a non-empty list was
  // refused. A stored empty list gives 0 on both sides and counts as read.
  return _windowsOf(stored).size() != list->size();
}

bool storedZonesUnread(const json::object& center) {
  const json::object settings = data::obj(memberOf(center, "h3DispatchSettings"));
  const json::value& stored = memberOf(settings, "disabledZoneIds");
  if (stored.is_null()) return false;
  const json::array* list = stored.if_array();
  if (!list) return true;
  return std::any_of(list->begin(), list->end(), [](const json::value& v) { return !v.is_string(); });
}

bool storedSettingsUnread(const json::object& center) {
  const json::value& stored = memberOf(center, "h3DispatchSettings");
  return !stored.is_null() && !stored.is_object();
}

QString settingsUnreadSentence() {
  return QStringLiteral(
      "Kayıtlı otomatik atama ayarları okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.");
}

QString windowsUnreadSentence() {
  return QStringLiteral(
      "Kayıtlı saat aralıkları okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.");
}

QString zonesUnreadSentence() {
  return QStringLiteral(
      "Kayıtlı kapalı bölgeler okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.");
}

}  // namespace h3_dispatch_settings

boost::json::object H3DispatchSaved::current(const boost::json::object& center,
                                             const std::optional<H3DispatchSaved>& saved) {
  // The test is for equal version texts, not for the newer one, so any other version in the record
  // makes the record's own settings win.
  if (saved && data::textOf(data::member(center, "updatedAt")) == saved->updatedAt) return saved->settings;
  return h3_dispatch_settings::h3DispatchSettingsOf(center);
}
