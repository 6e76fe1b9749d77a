/*
 * Turns a centre's stored shift settings into an editable draft, checks it, and builds the request
 * body that saves it. ShiftSettingsDraft::from reads each member, takes a default for a missing
 * one and notes in `unread` any value it cannot take; toJson writes the draft back, with the noted
 * values in place of the fields. The two meet through member names such as
 * "breakRules.maxMinutes", which have to be spelled alike in the reader, the writer and the
 * Turkish notes. Before shiftSettingsBody is sent, both shiftSettingsUnread and
 * shiftSettingsProblem have to return none, because neither covers the other's cases.
 */
#include "features/shifts/shift_settings.h"

#include "core/data.h"
#include "features/shifts/shift_rules.h"

#include <QMap>

#include <algorithm>
#include <atomic>

namespace json = boost::json;

namespace {

// Counting starts at 1, so the serial 0 of a default-built ShiftBlockDraft never equals one given
// out here. The atomic counter keeps serials distinct even if blocks are made on several threads.
quint64 nextSerial() {
  static std::atomic<quint64> counter{1};
  return counter++;
}

QString textOr(const json::value& record, std::string_view key, const QString& fallback) {
  return data::textOf(data::member(record, key), fallback);
}

qint64 integerOr(const json::value& record, std::string_view key, qint64 fallback) {
  return data::integer(data::member(record, key), fallback);
}

// The whole number a member holds (a number with its fraction cut off, or a text of a
// decimal whole number); none for any other value.
std::optional<qint64> wholeOf(const json::value& value) {
  // Booleans, lists and objects are refused before the tolerant reader can turn them into a number
  // or a fallback.
  if (!value.is_number() && !value.is_string()) return std::nullopt;
  // Reading twice with different fallbacks shows whether the fallback was used: "12" gives 12 and
  // 12 and is taken, "abc" gives 0 and 1 and is refused. A single read could not tell a stored 0
  // from a failed one.
  const qint64 a = data::integer(value, 0);
  const qint64 b = data::integer(value, 1);
  if (a != b) return std::nullopt;
  return a;
}

// A block the draft can write back as it read it: an object whose id, start and end are
// texts and whose head count is a whole number (each may be missing or null).
bool blockReadable(const json::value& block) {
  if (!block.is_object()) return false;
  for (const char* key : {"id", "start", "end"}) {
    const json::value& v = data::member(block, key);
    if (!v.is_null() && !v.is_string()) return false;
  }
  const json::value& capacity = data::member(block, "capacity");
  return capacity.is_null() || wholeOf(capacity).has_value();
}

// A day's blocks, or none when the day is not a list of readable blocks. Null is no block.
std::optional<QList<ShiftBlockDraft>> blocksOf(const json::value& day) {
  QList<ShiftBlockDraft> blocks;
  // An empty list means a day without shifts; none means the day could not be read. Callers must
  // keep the two apart, since only the second goes into `unread`.
  if (day.is_null()) return blocks;
  const json::array* list = day.if_array();
  if (!list) return std::nullopt;
  for (const auto& block : *list) {
    // One unreadable block refuses the whole day. Skipping just that block would drop it from the
    // stored template at the next save.
    if (!blockReadable(block)) return std::nullopt;
    blocks << ShiftBlockDraft::from(block);
  }
  return blocks;
}

// A clock that does not parse is passed on as typed, so toJson cannot fail on a half-typed draft;
// shiftSettingsProblem is what refuses it.
QString normalised(const QString& clock) { return shifts::normalizeShiftClock(clock).value_or(clock); }

}  // namespace

// ---- ShiftBlockDraft ----------------------------------------------------------------------------

ShiftBlockDraft ShiftBlockDraft::make(QString start, QString end, qint64 capacity, std::optional<QString> id) {
  ShiftBlockDraft block;
  block.serial = nextSerial();
  block.id = std::move(id);
  block.start = std::move(start);
  block.end = std::move(end);
  block.capacity = capacity;
  return block;
}

// Meant for a block that blockReadable has accepted; the fallbacks here then stand in for missing
// or null members. An empty id becomes none, so toJson leaves "id" out instead of sending an empty
// text.
ShiftBlockDraft ShiftBlockDraft::from(const json::value& block) {
  const QString id = data::textOf(data::member(block, "id"));
  return make(textOr(block, "start", QStringLiteral("09:00")), textOr(block, "end", QStringLiteral("17:00")),
              integerOr(block, "capacity", 1), id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

json::object ShiftBlockDraft::toJson() const {
  json::object out;
  if (id) out["id"] = id->toStdString();
  out["start"] = normalised(start).toStdString();
  out["end"] = normalised(end).toStdString();
  out["capacity"] = capacity;
  return out;
}

// Goes through make for the new serial and keeps the clocks as typed; they are normalised only
// when written.
ShiftBlockDraft ShiftBlockDraft::copy(bool keepId) const {
  return make(start, end, capacity, keepId ? id : std::nullopt);
}

// ---- ShiftSettingsDraft -------------------------------------------------------------------------

ShiftSettingsDraft ShiftSettingsDraft::from(const json::value& settings) {
  ShiftSettingsDraft d;
  // An object that is not one leaves every member below it unread.
  const auto holds = [](const json::value& v) { return v.is_null() || v.is_object(); };
  // Null settings count as read and give a draft of defaults. For a list or a number this is
  // false, and the flag is handed down so that each member below is noted as unread.
  const bool settingsRead = holds(settings);
  const json::object s = data::obj(settings);
  const auto unreadable = [&d](const QString& member, const json::value& stored) {
    d.unread << Unread{member, stored};
  };

  const json::value& enabled = data::member(s, "enabled");
  if (settingsRead && (enabled.is_null() || enabled.is_bool())) {
    d.enabled = enabled.is_bool() && enabled.as_bool();
  } else {
    unreadable(QStringLiteral("enabled"), enabled);
  }

  const json::value& weeklyValue = data::member(s, "weeklyTemplate");
  // A template that is not an object makes all seven days unread, each with null as its stored
  // value.
  const bool weeklyRead = settingsRead && holds(weeklyValue);
  const json::object weekly = data::obj(weeklyValue);
  for (const auto& key : shifts::weekdayKeys()) {
    const json::value& day = data::member(weekly, key.toStdString());
    const auto blocks = weeklyRead ? blocksOf(day) : std::nullopt;
    if (!blocks) unreadable(shifts::weekdayMember(key), day);
    // The day is inserted even when unread, as an empty list, so a draft read here holds all seven
    // keys.
    d.weeklyTemplate.insert(key, blocks.value_or(QList<ShiftBlockDraft>{}));
  }

  // The parent is tested first because members of an unreadable parent look missing. With
  // "breakRules" stored as 5, maxMinutes reads as null; without the test it would pass as a real
  // default of 30, but this way it is noted as unread and the 30 only fills the field.
  const auto whole = [&](bool parentRead, const json::object& parent, const char* key, const QString& member,
                         qint64 fallback) -> qint64 {
    const json::value& v = data::member(parent, key);
    if (parentRead && v.is_null()) return fallback;
    if (const auto n = parentRead ? wholeOf(v) : std::nullopt) return *n;
    unreadable(member, v);
    return fallback;
  };
  const auto choice = [&](bool parentRead, const json::object& parent, const char* key, const QString& member,
                          const QStringList& choices, const QString& fallback) -> QString {
    const json::value& v = data::member(parent, key);
    if (parentRead && v.is_null()) return fallback;
    // The match is exact and case-sensitive: "COUNT" is taken, "count" is noted as unread.
    if (parentRead && v.is_string() && choices.contains(data::textOf(v))) return data::textOf(v);
    unreadable(member, v);
    return fallback;
  };
  const json::value& rulesValue = data::member(s, "breakRules");
  const bool rulesRead = settingsRead && holds(rulesValue);
  const json::object rules = data::obj(rulesValue);
  // The last argument is the default for a missing member and equals the field's initialiser in
  // the header; change both together. The order of these calls is the order of `unread`, and so
  // decides which member a refused save names first.
  d.maxConcurrent = whole(rulesRead, rules, "maxConcurrent", QStringLiteral("breakRules.maxConcurrent"), 2);
  d.maxMinutes = whole(rulesRead, rules, "maxMinutes", QStringLiteral("breakRules.maxMinutes"), 30);
  d.maxBreaksPerShift = whole(rulesRead, rules, "maxBreaksPerShift", QStringLiteral("breakRules.maxBreaksPerShift"), 1);
  d.allowance = choice(rulesRead, rules, "allowance", QStringLiteral("breakRules.allowance"),
                       {QStringLiteral("MINUTES"), QStringLiteral("COUNT")}, QStringLiteral("MINUTES"));
  d.whenFull =
      choice(rulesRead, rules, "whenFull", QStringLiteral("breakRules.whenFull"),
             {QStringLiteral("QUEUE"), QStringLiteral("SLOT"), QStringLiteral("BOTH")}, QStringLiteral("BOTH"));
  d.reminderMinutes = whole(settingsRead, s, "reminderMinutes", QStringLiteral("reminderMinutes"), 30);
  d.lateToleranceMinutes = whole(settingsRead, s, "lateToleranceMinutes", QStringLiteral("lateToleranceMinutes"), 10);
  return d;
}

bool ShiftSettingsDraft::isUnread(const QString& member) const {
  return std::any_of(unread.begin(), unread.end(), [&](const Unread& u) { return u.member == member; });
}

// Removes the note only; the caller puts the chosen value in the field. Without that, the default
// left by the read would be sent as the user's choice. A member that was read is unaffected.
void ShiftSettingsDraft::markSet(const QString& member) {
  unread.removeIf([&](const Unread& u) { return u.member == member; });
}

json::object ShiftSettingsDraft::toJson() const {
  // An unread member goes back as it was stored.
  const auto put = [this](json::object& out, const char* key, const QString& member, json::value value) {
    // The note wins over the field, so an edit to an unread member is not written until markSet
    // removes its note.
    for (const auto& u : unread) {
      if (u.member == member) {
        out[key] = u.stored;
        return;
      }
    }
    out[key] = std::move(value);
  };
  json::object out;
  put(out, "enabled", QStringLiteral("enabled"), enabled);
  json::object weekly;
  for (const auto& key : shifts::weekdayKeys()) {
    json::array blocks;
    // A key absent from the map yields an empty list, so the day is written as [] and not left
    // out.
    for (const auto& block : weeklyTemplate.value(key)) blocks.emplace_back(block.toJson());
    const std::string k = key.toStdString();
    put(weekly, k.c_str(), shifts::weekdayMember(key), std::move(blocks));
  }
  out["weeklyTemplate"] = std::move(weekly);
  json::object rules;
  put(rules, "maxConcurrent", QStringLiteral("breakRules.maxConcurrent"), maxConcurrent);
  put(rules, "maxMinutes", QStringLiteral("breakRules.maxMinutes"), maxMinutes);
  put(rules, "maxBreaksPerShift", QStringLiteral("breakRules.maxBreaksPerShift"), maxBreaksPerShift);
  put(rules, "allowance", QStringLiteral("breakRules.allowance"), json::string(allowance.toStdString()));
  put(rules, "whenFull", QStringLiteral("breakRules.whenFull"), json::string(whenFull.toStdString()));
  out["breakRules"] = std::move(rules);
  put(out, "reminderMinutes", QStringLiteral("reminderMinutes"), reminderMinutes);
  put(out, "lateToleranceMinutes", QStringLiteral("lateToleranceMinutes"), lateToleranceMinutes);
  return out;
}

// ---- rules --------------------------------------------------------------------------------------

namespace shifts {

// The texts are also the numbers that weekdayName takes after toInt. Their order sets the order in
// which days are read, written and checked.
const QStringList& weekdayKeys() {
  static const QStringList keys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
  return keys;
}

// The codes here are repeated in ShiftSettingsDraft::from and shiftSettingsProblem, as are those
// of whenFullChoices; a new choice has to be added in all three places.
const QList<QPair<QString, QString>>& allowanceChoices() {
  static const QList<QPair<QString, QString>> choices{{QStringLiteral("MINUTES"), QStringLiteral("Dakika ile")},
                                                      {QStringLiteral("COUNT"), QStringLiteral("Mola sayısı ile")}};
  return choices;
}

const QList<QPair<QString, QString>>& whenFullChoices() {
  static const QList<QPair<QString, QString>> choices{{QStringLiteral("QUEUE"), QStringLiteral("Sıraya girer")},
                                                      {QStringLiteral("SLOT"), QStringLiteral("Saat seçer")},
                                                      {QStringLiteral("BOTH"), QStringLiteral("İkisi de")}};
  return choices;
}

// Unlike the choice reader inside ShiftSettingsDraft::from, this leaves no trace of a refused
// value: the caller cannot tell a fallback from a stored choice.
QString _choice(const json::value& value, const QStringList& choices, const QString& fallback) {
  if (!value.is_string()) return fallback;
  const QString text = data::textOf(value);
  return choices.contains(text) ? text : fallback;
}

// Stops at the first problem, going through the days from Monday and then the break rules,
// reminder and tolerance. It looks at the fields alone: an unread member holds a valid default
// there and passes, so shiftSettingsUnread has to be asked as well.
std::optional<QString> shiftSettingsProblem(const ShiftSettingsDraft& draft) {
  for (const auto& key : weekdayKeys()) {
    const QString day = weekdayName(key.toInt());
    const auto blocks = draft.weeklyTemplate.value(key);
    if (blocks.size() > kMaxBlocksPerDay) {
      return QStringLiteral("%1 en çok %2 vardiya olabilir.").arg(day).arg(kMaxBlocksPerDay);
    }
    for (int i = 0; i < blocks.size(); ++i) {
      const QString prefix = QStringLiteral("%1 %2. vardiya").arg(day).arg(i + 1);
      const auto start = normalizeShiftClock(blocks[i].start);
      const auto end = normalizeShiftClock(blocks[i].end);
      if (!start || !end) return prefix + QStringLiteral(": saat SS:DD olmalı.");
      // An end before the start falls on the next day: 22:00 to 06:00 is 480 minutes and passes.
      // Equal clocks count as 1,440 minutes and are refused as too long.
      const int length = shiftBlockMinutes(*start, *end);
      if (length < kMinShiftMinutes || length > kMaxShiftMinutes) {
        // The limits are written out in this sentence, 960 minutes as 16 hours, so it has to
        // change along with kMinShiftMinutes and kMaxShiftMinutes.
        return prefix + QStringLiteral(" en az 30 dakika, en çok 16 saat olmalı.");
      }
      if (blocks[i].capacity < 1 || blocks[i].capacity > kMaxCapacity) {
        return prefix + QStringLiteral(": kişi sayısı 1–%1 olmalı.").arg(kMaxCapacity);
      }
    }
  }
  // Both bounds are allowed values: a maxConcurrent of 0 or 100 passes, 101 does not.
  const auto outside = [](qint64 v, qint64 lo, qint64 hi) { return v < lo || v > hi; };
  if (outside(draft.maxConcurrent, 0, 100)) return QStringLiteral("Aynı anda molada 0–100 olmalı.");
  if (outside(draft.maxMinutes, 5, 120)) return QStringLiteral("Mola süresi 5–120 olmalı.");
  if (outside(draft.maxBreaksPerShift, 1, 10)) return QStringLiteral("Vardiya başına mola 1–10 olmalı.");
  if (draft.allowance != QLatin1String("MINUTES") && draft.allowance != QLatin1String("COUNT")) {
    return QStringLiteral("Mola hakkını seçin.");
  }
  if (draft.whenFull != QLatin1String("QUEUE") && draft.whenFull != QLatin1String("SLOT") &&
      draft.whenFull != QLatin1String("BOTH")) {
    return QStringLiteral("Sınır doluyken ne olacağını seçin.");
  }
  if (outside(draft.reminderMinutes, 0, 240)) return QStringLiteral("Hatırlatma 0–240 olmalı.");
  if (outside(draft.lateToleranceMinutes, 0, 120)) return QStringLiteral("Geç kalma toleransı 0–120 olmalı.");
  return std::nullopt;
}

QString weekdayMember(const QString& day) { return QStringLiteral("weeklyTemplate.") + day; }

QString unreadSettingNote(const QString& member) {
  static const QMap<QString, QString> names{
      {QStringLiteral("enabled"), QStringLiteral("vardiya açık/kapalı durumu")},
      {QStringLiteral("breakRules.maxConcurrent"), QStringLiteral("aynı anda molada kişi sayısı")},
      {QStringLiteral("breakRules.maxMinutes"), QStringLiteral("mola süresi")},
      {QStringLiteral("breakRules.maxBreaksPerShift"), QStringLiteral("vardiya başına mola sayısı")},
      {QStringLiteral("breakRules.allowance"), QStringLiteral("mola hakkı")},
      {QStringLiteral("breakRules.whenFull"), QStringLiteral("sınır doluyken seçimi")},
      {QStringLiteral("reminderMinutes"), QStringLiteral("hatırlatma süresi")},
      {QStringLiteral("lateToleranceMinutes"), QStringLiteral("geç kalma toleransı")},
  };
  QString name = names.value(member);
  // An empty day gives the bare prefix "weeklyTemplate.", so what follows it in the member name is
  // the weekday number: "weeklyTemplate.1" becomes "Pazartesi vardiyaları". The weekdays are
  // therefore not in the map above.
  const QString dayPrefix = weekdayMember(QString());
  if (member.startsWith(dayPrefix))
    name = weekdayName(member.mid(dayPrefix.size()).toInt()) + QStringLiteral(" vardiyaları");
  return QStringLiteral("Kayıtlı %1 okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.").arg(name);
}

std::optional<QString> shiftSettingsUnread(const ShiftSettingsDraft& draft) {
  if (draft.unread.isEmpty()) return std::nullopt;
  return unreadSettingNote(draft.unread.front().member);
}

// Both sides pass through a draft, so differences of form do not count: a missing
// "reminderMinutes" equals a stored 30, and "9.30" equals "09:30". Block ids do count, serials do
// not, and members the draft does not read are ignored.
bool sameShiftSettings(const json::value& a, const json::value& b) {
  // Settings that are not an object are compared as they were stored.
  const auto holds = [](const json::value& v) { return v.is_null() || v.is_object(); };
  // A draft of such a value keeps only nulls for its members, so 5 and a list would come out
  // equal; the raw texts tell them apart.
  if (!holds(a) || !holds(b)) return json::serialize(a) == json::serialize(b);
  return json::serialize(ShiftSettingsDraft::from(a).toJson()) == json::serialize(ShiftSettingsDraft::from(b).toJson());
}

QString shiftSettingsPath(const QString& centerId) { return _c(centerId) + QStringLiteral("/shift-settings"); }

json::object shiftSettingsBody(const ShiftSettingsDraft& draft, const QString& expectedUpdatedAt) {
  json::object body;
  body["settings"] = draft.toJson();
  body["expectedUpdatedAt"] = expectedUpdatedAt.toStdString();
  return body;
}

// Target blocks keep their own ids by position and take hours and head count from the source. With
// three source blocks and a target holding ids a and b, the result has a, b and a block without an
// id; with one source block, b is gone. An empty source empties the targets. Notes in `unread` are
// out of reach here, so the caller has to call markSet for each target day that was unread.
void copyShiftDay(ShiftTemplate& weeklyTemplate, const QString& sourceDay, const QStringList& targetDays) {
  QList<ShiftBlockDraft> source;
  for (const auto& block : weeklyTemplate.value(sourceDay)) source << block.copy(true);
  for (const auto& target : targetDays) {
    // Skipping the source day leaves its blocks and their serials as they are.
    if (target == sourceDay) continue;
    const auto old = weeklyTemplate.value(target);
    QList<ShiftBlockDraft> next;
    for (int i = 0; i < source.size(); ++i) {
      // Each target gets its own copies, so no two days share a serial; the source's id is dropped
      // so that it cannot appear under a second day.
      ShiftBlockDraft block = source[i].copy(false);
      if (i < old.size()) block.id = old[i].id;
      next << block;
    }
    weeklyTemplate.insert(target, next);
  }
}

}  // namespace shifts
