/*
 * Holds the shift forms' and week view's calculations as free functions without shared mutable
 * state: dates and weeks, Turkish labels, request paths and bodies, and the checks on typed hours.
 * Typed clocks pass through normalizeShiftClock, which yields a fixed "HH:mm" form that the
 * comparisons and the minute arithmetic depend on. Instants from the JSON become the same form
 * through shiftClock, so the two can be compared as texts. Unreadable input mostly gives an empty
 * optional, an empty text or the raw text back, and the caller decides what to do with it.
 */
#include "features/shifts/shift_rules.h"

#include "core/api.h"
#include "core/data.h"
#include "domain/history_filters.h"

#include <QRegularExpression>

#include <algorithm>

namespace json = boost::json;

namespace shifts {

namespace {

// Monday first, so an ISO weekday minus one is the index. The lookups use value(), which gives an
// empty string for a number outside the list instead of failing.
const QStringList kDays{QStringLiteral("Pazartesi"), QStringLiteral("Salı"), QStringLiteral("Çarşamba"),
                        QStringLiteral("Perşembe"),  QStringLiteral("Cuma"), QStringLiteral("Cumartesi"),
                        QStringLiteral("Pazar")};
const QStringList kShortDays{QStringLiteral("Pzt"), QStringLiteral("Sal"), QStringLiteral("Çar"), QStringLiteral("Per"),
                             QStringLiteral("Cum"), QStringLiteral("Cmt"), QStringLiteral("Paz")};
const QStringList kMonths{QStringLiteral("Ocak"),   QStringLiteral("Şubat"),   QStringLiteral("Mart"),
                          QStringLiteral("Nisan"),  QStringLiteral("Mayıs"),   QStringLiteral("Haziran"),
                          QStringLiteral("Temmuz"), QStringLiteral("Ağustos"), QStringLiteral("Eylül"),
                          QStringLiteral("Ekim"),   QStringLiteral("Kasım"),   QStringLiteral("Aralık")};

// Tries the form with milliseconds first, then the one without. The result is in UTC, which
// shiftClock needs because it adds a fixed offset.
std::optional<QDateTime> instantOf(const QString& text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toUTC();
}

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// Accepts only 0-9, unlike QChar::isDigit, which also takes the digits of other scripts. Empty
// text is refused, so callers need no separate test for it.
bool asciiDigits(const QString& s) {
  return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// ---- weeks and dates -------------------------------------------------------------------------

QDate shiftWeekStart(const QDateTime& instant, int weekOffset) {
  const QDate day = history_filters::istanbulDayOf(instant);
  // Steps back to Monday and then whole weeks: on a Wednesday (day 3) offset 0 gives -2 days and
  // offset 1 gives +5. Negative offsets reach past weeks.
  return day.addDays(-(day.dayOfWeek() - 1) + 7 * qint64(weekOffset));
}

QList<QDate> shiftWeekDays(QDate monday) {
  QList<QDate> days;
  for (int i = 0; i < 7; ++i) days << monday.addDays(i);
  return days;
}

QPair<QString, QString> shiftWeekRange(const QDateTime& instant, int weekOffset) {
  const QDate monday = shiftWeekStart(instant, weekOffset);
  // Both ends are inclusive: Monday and the Sunday six days later.
  return {shiftDateKey(monday), shiftDateKey(monday.addDays(6))};
}

// Walks this week and the next two and drops the days already past. On a Monday that leaves 21
// days, on a Sunday 1 + 14 = 15.
QList<QDate> oneOffShiftDays(const QDateTime& now) {
  const QDate today = history_filters::istanbulDayOf(now);
  QList<QDate> out;
  for (int offset = 0; offset < 3; ++offset) {
    for (const QDate& day : shiftWeekDays(shiftWeekStart(now, offset))) {
      if (day >= today) out << day;
    }
  }
  return out;
}

// Pads with zeros to a fixed width (month 3 becomes "03"), so keys for four-digit years sort as
// texts in date order and can be read back by parseShiftDate.
QString shiftDateKey(QDate date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// The pattern demands the padded form, and QDate then refuses impossible days: month 13 passes the
// pattern but still gives none.
std::optional<QDate> parseShiftDate(const QString& value) {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
  const auto m = pattern.match(value);
  if (!m.hasMatch()) return std::nullopt;
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!d.isValid()) return std::nullopt;
  return d;
}

// ---- labels ----------------------------------------------------------------------------------

QString weekdayName(int isoWeekday) { return kDays.value(isoWeekday - 1); }
QString weekdayShortName(int isoWeekday) { return kShortDays.value(isoWeekday - 1); }
QString monthName(int month) { return kMonths.value(month - 1); }

QString shiftDayMonth(QDate date) { return QStringLiteral("%1 %2").arg(date.day()).arg(monthName(date.month())); }

QString shiftDateLabel(const QString& dateKey) {
  const auto date = parseShiftDate(dateKey);
  // Text that is not a date key is shown as it came instead of as an empty label.
  if (!date) return dateKey;
  return weekdayName(date->dayOfWeek()) + QLatin1Char(' ') + shiftDayMonth(*date);
}

// Names the month and year only as often as needed: "3–9 Mart" within a month, "31 Mart – 6 Nisan"
// across two, and a year on both sides when the week spans New Year.
QString shiftWeekLabel(QDate monday) {
  const QDate sunday = monday.addDays(6);
  if (monday.year() == sunday.year() && monday.month() == sunday.month()) {
    return QStringLiteral("%1–%2 %3").arg(monday.day()).arg(sunday.day()).arg(monthName(sunday.month()));
  }
  if (monday.year() == sunday.year()) {
    return QStringLiteral("%1 %2 – %3 %4")
        .arg(monday.day())
        .arg(monthName(monday.month()))
        .arg(sunday.day())
        .arg(monthName(sunday.month()));
  }
  return QStringLiteral("%1 %2 %3 – %4 %5 %6")
      .arg(monday.day())
      .arg(monthName(monday.month()))
      .arg(monday.year())
      .arg(sunday.day())
      .arg(monthName(sunday.month()))
      .arg(sunday.year());
}

QString shiftClock(const QString& instant) {
  const auto t = instantOf(instant);
  if (!t) return QString();
  // Istanbul time as a fixed UTC+3, without daylight saving: 06:00 UTC reads "09:00" and 22:30 UTC
  // reads "01:30" of the next day.
  return t->addSecs(3 * 3600).toString(QStringLiteral("HH:mm"));
}

QString shiftRangeLabel(const json::value& slot) {
  return shiftClock(text(slot, "startAt")) + QStringLiteral("–") + shiftClock(text(slot, "endAt"));
}

// Assigned couriers over capacity, so two entries in a slot for three read "2/3".
QString shiftFillLabel(const json::value& slot) {
  return QStringLiteral("%1/%2")
      .arg(data::rows(data::member(slot, "couriers")).size())
      .arg(data::integer(data::member(slot, "capacity")));
}

bool shiftEndsNextDay(const QString& start, const QString& end) {
  const auto s = normalizeShiftClock(start);
  const auto e = normalizeShiftClock(end);
  if (!s || !e) return false;
  // Normalised clocks are zero-padded, so comparing them as texts follows the time of day. Equal
  // clocks count as ending the next day, in line with the 1440 minutes that shiftBlockMinutes
  // gives for them.
  return !(*e > *s);
}

QString courierShiftStatusLabel(const QString& status) {
  if (status == QLatin1String("LATE")) return QStringLiteral("Gecikti");
  if (status == QLatin1String("WORKING")) return QStringLiteral("Çalışıyor");
  if (status == QLatin1String("ON_BREAK")) return QStringLiteral("Molada");
  if (status == QLatin1String("DONE")) return QStringLiteral("Bitti");
  if (status == QLatin1String("MISSED")) return QStringLiteral("Gelmedi");
  // Also the label for a status not listed above, so an unknown value reads as not started.
  return QStringLiteral("Başlamadı");
}

Tone courierShiftStatusTone(const QString& status) {
  if (status == QLatin1String("LATE")) return Tone::warning;
  if (status == QLatin1String("WORKING")) return Tone::success;
  if (status == QLatin1String("ON_BREAK")) return Tone::info;
  if (status == QLatin1String("MISSED")) return Tone::danger;
  // DONE has no tone of its own and shares the neutral one with not started and unknown statuses.
  return Tone::neutral;
}

QString breakReservationsLine(const json::value& plan) {
  json::array list = data::rows(data::member(plan, "breakReservations"));
  if (list.empty()) return QString();
  // Sorts a copy, so the plan stays untouched. The start stamps are compared as texts, which
  // matches their time order as long as they share one format.
  std::stable_sort(list.begin(), list.end(),
                   [](const json::value& a, const json::value& b) { return text(a, "startAt") < text(b, "startAt"); });
  QStringList entries;
  for (const auto& r : list) {
    QString entry = text(r, "fullName").trimmed() + QLatin1Char(' ') + shiftClock(text(r, "startAt")) +
                    QStringLiteral("–") + shiftClock(text(r, "endsAt"));
    const bool whenFree = data::member(r, "whenFree").is_bool() && data::member(r, "whenFree").as_bool();
    const bool waiting = data::member(r, "waiting").is_bool() && data::member(r, "waiting").as_bool();
    // At most one remark is added: when both flags are set, waiting wins and only "paket bitince"
    // appears.
    if (whenFree && !waiting) entry += QStringLiteral(" (yer boşalınca)");
    if (waiting) entry += QStringLiteral(" · paket bitince");
    entries << entry;
  }
  return QStringLiteral("Mola sırası: ") + entries.join(QStringLiteral(", "));
}

// Returns a copy of the request, and only while it is pending; a missing request or one with
// another status gives none.
std::optional<json::object> pendingShiftExtension(const json::value& courierEntry) {
  const json::value& request = data::member(courierEntry, "extensionRequest");
  if (!request.is_object()) return std::nullopt;
  if (text(request, "status") != QLatin1String("PENDING")) return std::nullopt;
  return request.as_object();
}

int shiftPendingExtensions(const json::value& slot) {
  int n = 0;
  for (const auto& entry : data::rows(data::member(slot, "couriers"))) {
    if (pendingShiftExtension(entry)) ++n;
  }
  return n;
}

// Groups by the slot's own "date" text, not by its instants, so a shift running past midnight is
// listed once, under the day it is filed on. The result is ordered by start.
QList<json::object> shiftSlotsOn(const json::value& plan, const QString& dateKey) {
  QList<json::object> out;
  for (const auto& slot : data::rows(data::member(plan, "slots"))) {
    if (data::member(slot, "date").is_string() && text(slot, "date") == dateKey) out << slot.as_object();
  }
  std::stable_sort(out.begin(), out.end(), [](const json::object& a, const json::object& b) {
    return text(a, "startAt") < text(b, "startAt");
  });
  return out;
}

// ---- paths -----------------------------------------------------------------------------------

QString _c(const QString& centerId) { return api::path(QStringLiteral("centers"), centerId); }

QString shiftPlanPath(const QString& centerId, const QString& from, const QString& to) {
  // Both ends go into the query as given, so pass date keys such as those from shiftWeekRange.
  return _c(centerId) + QStringLiteral("/shifts?from=") + from + QStringLiteral("&to=") + to;
}

QString shiftsPath(const QString& centerId) { return _c(centerId) + QStringLiteral("/shifts"); }

QString shiftSlotPath(const QString& centerId, const QString& slotId, const QString& action) {
  QString out = shiftsPath(centerId) + api::path(slotId);
  // Without an action the path names the slot itself.
  if (!action.isEmpty()) out += QLatin1Char('/') + action;
  return out;
}

QString shiftCourierPath(const QString& centerId, const QString& slotId, const QString& courierId,
                         const QString& action) {
  // Treats "couriers" as the slot's action and then appends the courier and what to do with them.
  return shiftSlotPath(centerId, slotId, QStringLiteral("couriers")) + api::path(courierId) + QLatin1Char('/') + action;
}

// ---- bodies ----------------------------------------------------------------------------------

json::object shiftVersionBody(const json::value& slot, json::object body) {
  // A missing stamp is sent as ""; one that is not a text fails with api::unreadableReply().
  body["expectedUpdatedAt"] = api::stampAsRead(data::member(slot, "updatedAt"), api::Stamp::text, json::string());
  return body;
}

std::optional<json::object> shiftEditBody(const json::value& slot, qint64 capacity, const QString& end,
                                          const QString& start) {
  // Both sides are brought to "HH:mm" before comparing, so typing "9.00" over a 09:00 start is no
  // change. A clock that cannot be read is kept as typed.
  const QString s = normalizeShiftClock(start).value_or(start);
  const QString e = normalizeShiftClock(end).value_or(end);
  json::object body;
  if (s != shiftClock(text(slot, "startAt"))) body["start"] = s.toStdString();
  if (e != shiftClock(text(slot, "endAt"))) body["end"] = e.toStdString();
  if (capacity != data::integer(data::member(slot, "capacity"))) body["capacity"] = capacity;
  // None means nothing differs from the slot. The version stamp is added after this test, since
  // with it the body would no longer be empty.
  if (body.empty()) return std::nullopt;
  return shiftVersionBody(slot, std::move(body));
}

json::object oneOffShiftBody(qint64 capacity, const QStringList& courierIds, const QString& dateKey, const QString& end,
                             const QString& start) {
  json::object body;
  body["date"] = dateKey.toStdString();
  body["start"] = normalizeShiftClock(start).value_or(start).toStdString();
  body["end"] = normalizeShiftClock(end).value_or(end).toStdString();
  body["capacity"] = capacity;
  // The key is left out entirely when nobody was chosen, rather than sent as an empty array.
  if (!courierIds.isEmpty()) {
    json::array ids;
    for (const auto& id : courierIds) ids.emplace_back(id.toStdString());
    body["courierIds"] = std::move(ids);
  }
  return body;
}

bool isShiftConflict(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so it is ruled out first. The rethrow
  // is how the stored error's type is found; anything but an ApiException is no conflict.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.code() == QLatin1String("SHIFT_VERSION_CONFLICT") || e.code() == QLatin1String("CENTER_VERSION_CONFLICT");
  } catch (...) {
    return false;
  }
}

// ---- clock times and hours -------------------------------------------------------------------

std::optional<QString> normalizeShiftClock(const QString& typed) {
  // Accepts a clock with ":" or "." and also bare digits: "9" gives "09:00", "930" gives "09:30"
  // and "9.30" the same.
  QString t = typed.trimmed();
  t.replace(QLatin1Char('.'), QLatin1Char(':'));
  QString hour;
  QString minute;
  const int colon = t.indexOf(QLatin1Char(':'));
  if (colon >= 0) {
    hour = t.left(colon);
    minute = t.mid(colon + 1);
    // Minutes need exactly two digits here, so "9:5" is refused rather than guessed as 9:05 or
    // 9:50.
    if (hour.size() < 1 || hour.size() > 2 || minute.size() != 2 || !asciiDigits(hour) || !asciiDigits(minute)) {
      return std::nullopt;
    }
  } else if (asciiDigits(t) && t.size() <= 2) {
    hour = t;
    minute = QStringLiteral("0");
  } else if (asciiDigits(t) && (t.size() == 3 || t.size() == 4)) {
    // The last two digits are the minutes: "930" splits into 9 and 30, "1745" into 17 and 45.
    hour = t.left(t.size() - 2);
    minute = t.right(2);
  } else {
    return std::nullopt;
  }
  const int h = hour.toInt();
  const int m = minute.toInt();
  // The digit tests leave no sign, so only the upper bounds need checking; "24:00" is refused.
  if (h > 23 || m > 59) return std::nullopt;
  return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

int shiftBlockMinutes(const QString& start, const QString& end) {
  // Reads fixed positions, so both clocks must already be normalised; "9:00" would be cut in the
  // wrong place.
  const auto minutes = [](const QString& clock) { return clock.left(2).toInt() * 60 + clock.mid(3, 2).toInt(); };
  const int d = minutes(end) - minutes(start);
  // An end at or before the start belongs to the next day: 22:00 to 06:00 is 360 - 1320 = -960,
  // plus 1440 gives 480 minutes. Equal clocks give a full 1440.
  return d > 0 ? d : d + 1440;
}

std::optional<qint64> readWholeNumber(const QString& typed) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // One leading sign is allowed, but digits must follow it: "+5" reads as 5 and "-" alone gives
  // none.
  const int digitsFrom = (t[0] == u'-' || t[0] == u'+') ? 1 : 0;
  if (!asciiDigits(t.mid(digitsFrom))) return std::nullopt;
  bool ok = false;
  const qint64 value = t.toLongLong(&ok);
  // Digits alone do not guarantee a value; a number too large for 64 bits ends here as none.
  if (!ok) return std::nullopt;
  return value;
}

// Reports the first problem found, or none when all is well. Callers that got none may dereference
// the normalised clocks and the number without further tests.
std::optional<QString> shiftHoursProblem(const QString& start, const QString& end, const QString& capacity) {
  const auto s = normalizeShiftClock(start);
  const auto e = normalizeShiftClock(end);
  // Has to come before the length check, which works on the normalised clocks.
  if (!s || !e) return QStringLiteral("Saat SS:DD olmalı.");
  const int length = shiftBlockMinutes(*s, *e);
  if (length < kMinShiftMinutes || length > kMaxShiftMinutes) {
    return QStringLiteral("Vardiya en az 30 dakika, en çok 16 saat olmalı.");
  }
  const auto n = readWholeNumber(capacity);
  if (!n || *n < 1 || *n > kMaxCapacity) return QStringLiteral("Kişi sayısı 1–200 olmalı.");
  return std::nullopt;
}

}  // namespace shifts
