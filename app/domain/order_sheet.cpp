/*
 * Sorts order records into the tabs of the order sheet and derives what the sheet shows and allows
 * for each. Time texts become UTC milliseconds through parseIso, and readiness, lateness and the
 * operational day are computed from those numbers. sheetSourceOrders merges the live, delivered
 * and cancelled lists into one list of pointers to the callers' records. The tab rule and
 * orderFinished underlie most of the predicates further down, so a change to either moves the
 * offered actions too.
 */
#include "domain/order_sheet.h"

#include "core/data.h"
#include "core/record_fields.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace order_sheet {

using namespace record_fields;
namespace json = boost::json;

namespace {

constexpr qint64 kHourMs = 3600 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year. For 1970-01-01 this gives year 1969, era 4, year of era 369 and day of year
  // 306; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<qint64>(doe) - 719468;
}

bool isLeap(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; parseIsoFast tests the month before it calls
// this.
int daysInMonth(qint64 y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The fast path of the service's form: "YYYY-MM-DDTHH:MM[:SS[.fff…]](Z|±HH[:]MM)".
// Anything else (a local time, a date alone, another separator) goes to Qt's reader.
std::optional<qint64> parseIsoFast(std::string_view s, bool& handled) {
  // Tells the caller how to take an empty result: while false, the text is not of this form and Qt
  // may try it; once true, the refusal is final.
  handled = false;
  auto digits = [&](size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
  };
  int year, month, day, hour, minute, second = 0, millis = 0;
  // The digits helper checks its own bounds, but the separators are indexed directly, so the
  // length test has to come before them.
  if (!digits(0, 4, year) || s.size() < 16 || s[4] != '-' || !digits(5, 2, month) || s[7] != '-' ||
      !digits(8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(11, 2, hour) || s[13] != ':' ||
      !digits(14, 2, minute))
    return std::nullopt;
  size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    if (!digits(at + 1, 2, second)) return std::nullopt;
    at += 3;
    if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
      ++at;
      int n = 0;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        // Digits past the third are read but dropped, so ".123456" is 123 ms. The padding below
        // turns ".5" into 500 ms.
        if (n < 3) millis = millis * 10 + (s[at] - '0');
        ++n;
        ++at;
      }
      if (n == 0) return std::nullopt;
      for (int i = n; i < 3; ++i) millis *= 10;
    }
  }
  qint64 offsetMinutes = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const int sign = s[at] == '-' ? -1 : 1;
    int oh, om = 0;
    if (!digits(at + 1, 2, oh)) return std::nullopt;
    at += 3;
    if (at < s.size() && s[at] == ':') ++at;
    if (at < s.size()) {
      if (!digits(at, 2, om)) return std::nullopt;
      at += 2;
    }
    // The sign covers hours and minutes together: "-03:30" is -210 minutes. The minutes may be
    // missing, as in "+03".
    offsetMinutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;  // no zone: a local time, left to Qt
  }
  // From here the text has a date, a time and a zone, so trailing characters or an impossible date
  // such as 30 February are refused without a second reading by Qt.
  handled = true;
  if (at != s.size()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
  // Subtracting the offset turns wall time into UTC: 2026-05-02T00:00+03:00 is 2026-05-01T21:00Z.
  return ((days * 24 + hour) * 60 + minute - offsetMinutes) * 60'000 + qint64(second) * 1000 + millis;
}

std::optional<qint64> parseIso(std::string_view s) {
  bool handled = false;
  if (auto ms = parseIsoFast(s, handled)) return ms;
  if (handled) return std::nullopt;
  QString t = QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Qt gets the "T" form and at most three fraction digits, so extra digits are cut off as on the
  // fast path.
  if (t.size() > 10 && t[10] == QLatin1Char(' ')) t[10] = QLatin1Char('T');
  static const QRegularExpression kLongFraction(QStringLiteral("(T\\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\d+"));
  t.replace(kLongFraction, QStringLiteral("\\1"));
  const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) return std::nullopt;
  return dt.toMSecsSinceEpoch();
}

// Integer division rounding toward negative infinity.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Built once and then shared. The zone is invalid where the system has no data for it, which
// istanbulClock checks.
const QTimeZone& istanbulZone() {
  static const QTimeZone zone(QByteArrayLiteral("Europe/Istanbul"));
  return zone;
}

QString joinedPresent(const QString& a, const QString& b) {
  QStringList parts;
  if (!a.isEmpty()) parts << a;
  if (!b.isEmpty()) parts << b;
  return parts.join(QStringLiteral(", "));
}

}  // namespace

OrderList refs(const std::vector<Order>& orders) { return refs(RecordList::reading(orders)); }

// The result holds pointers to the records and copies none, so the records must outlive it and
// stay where they are.
OrderList refs(const RecordList& orders) {
  OrderList out;
  out.reserve(orders.size());
  for (const Order& o : orders) out.push_back(&o);
  return out;
}

QString sheetTabName(SheetTab tab) {
  switch (tab) {
    case SheetTab::waiting: return QStringLiteral("waiting");
    case SheetTab::assigned: return QStringLiteral("assigned");
    case SheetTab::onTheWay: return QStringLiteral("onTheWay");
    case SheetTab::delivered: return QStringLiteral("delivered");
    case SheetTab::cancelled: return QStringLiteral("cancelled");
  }
  return QStringLiteral("waiting");
}

// Strings are parsed without a copy; other values except null go through their text form. An
// absent, null or unreadable time is an empty result, never 0, which would be a real instant in
// 1970.
std::optional<qint64> timeOf(const json::value& value) {
  if (const json::string* s = value.if_string()) return parseIso(std::string_view(s->data(), s->size()));
  if (value.is_null()) return std::nullopt;
  const QByteArray text = data::textOf(value).toUtf8();
  return parseIso(std::string_view(text.constData(), size_t(text.size())));
}

std::optional<qint64> timeOf(const Order& order, std::string_view key) {
  const json::value* v = order.if_contains(key);
  if (!v) return std::nullopt;
  return timeOf(*v);
}

// ---- Tabs ---------------------------------------------------------------------------

bool centerSelfDelivered(const Order& order) {
  // A cancelled order is left out, so it stays on the cancelled tab and finishes by its status.
  return is(order, "marketplaceFulfillment", "RESTAURANT_SELF") && !is(order, "status", "CANCELLED");
}

bool centerSelfDelivered(const json::value& order) {
  const Order* o = order.if_object();
  return o && centerSelfDelivered(*o);
}

// The first matching rule wins, so the order of the tests matters. Cancelled comes before
// self-delivery, in step with centerSelfDelivered, and a pickup time comes before the courier id,
// because a picked-up order normally still has its courier. A null pointer stands for a missing
// field, and an unknown status falls through to the remaining fields.
SheetTab sheetTabOf(const json::value* status, const json::value* fulfillment, const json::value* pickedUpAt,
                    const json::value* activeCourierId) {
  const json::string* s = status ? status->if_string() : nullptr;
  const std::string_view code = s ? std::string_view(s->data(), s->size()) : std::string_view();
  if (code == "CANCELLED") return SheetTab::cancelled;
  if (code == "DELIVERED") return SheetTab::delivered;
  const json::string* f = fulfillment ? fulfillment->if_string() : nullptr;
  if (f && std::string_view(f->data(), f->size()) == "RESTAURANT_SELF") return SheetTab::delivered;  // self-delivered
  if (code == "PICKED_UP" || code == "EN_ROUTE_TO_DROPOFF") return SheetTab::onTheWay;
  if (pickedUpAt && presentValue(*pickedUpAt)) return SheetTab::onTheWay;
  if (activeCourierId && presentValue(*activeCourierId)) return SheetTab::assigned;
  return SheetTab::waiting;
}

SheetTab sheetTabOf(const Order& order) {
  return sheetTabOf(order.if_contains("status"), order.if_contains("marketplaceFulfillment"),
                    order.if_contains("pickedUpAt"), order.if_contains("activeCourierId"));
}

// A value that is not an object is treated as an empty order and lands on the waiting tab.
SheetTab sheetTabOf(const json::value& order) {
  static const Order kEmpty;
  const Order* o = order.if_object();
  return sheetTabOf(o ? *o : kEmpty);
}

bool orderFinished(const Order& order) {
  const std::string_view status = code(order, "status");
  return status == "DELIVERED" || status == "CANCELLED" || centerSelfDelivered(order);
}

// ---- Readiness ----------------------------------------------------------------------

QString minuteSecond(std::int64_t seconds) {
  // Negative spans show as "00:00". Minutes are not carried into hours: 3725 seconds is "62:05".
  const std::int64_t s = std::max<std::int64_t>(0, seconds);
  return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// The one decision behind both the readiness text and its tone. The seconds count down for
// upcoming and up for prepared, autoReady and manualReady; the other kinds leave them 0.
struct Readiness {
  enum Kind { pickedUp, prepared, upcoming, none, autoReady, manualReady } kind;
  std::int64_t seconds = 0;
  TimingTone tone = TimingTone::neutral;
};

// Tests run from the strongest fact to the weakest: picked up or finished, then preparedAt, then
// readyAt, then the age of a manual order. An unreadable time is passed over like a missing one.
Readiness readiness(const Order& order, qint64 nowMs) {
  const std::string_view status = code(order, "status");
  if (status == "PICKED_UP" || status == "EN_ROUTE_TO_DROPOFF" || status == "DELIVERED" || status == "CANCELLED" ||
      present(order, "pickedUpAt"))
    return {Readiness::pickedUp, 0, TimingTone::neutral};
  if (const auto prepared = timeOf(order, "preparedAt")) {
    const std::int64_t s = std::max<qint64>(0, (nowMs - *prepared) / 1000);
    // Green below 7 minutes, a warning below 15, danger from 15 on: 500 seconds since preparation
    // is a warning. The 900 must agree with the 900'000 ms in waitingLateFrom.
    const TimingTone tone = s < 420 ? TimingTone::success : s < 900 ? TimingTone::warning : TimingTone::danger;
    return {Readiness::prepared, s, tone};
  }
  const auto ready = timeOf(order, "readyAt");
  if (ready && *ready > nowMs) {
    const qint64 ms = *ready - nowMs;
    // Rounded up, so the last millisecond still shows "00:01" and the countdown does not read zero
    // before the time is reached. With 300500 ms left it is 301 seconds and still neutral; at 300
    // it turns to a warning.
    const std::int64_t s = (ms + 999) / 1000;
    return {Readiness::upcoming, s, s > 300 ? TimingTone::neutral : TimingTone::warning};
  }
  // A ready time equal to now already counts as reached, and the tone is danger from that first
  // moment.
  if (ready) return {Readiness::autoReady, std::max<qint64>(0, (nowMs - *ready) / 1000), TimingTone::danger};
  if (is(order, "source", "MANUAL")) {
    if (const auto created = timeOf(order, "createdAt")) {
      const std::int64_t s = std::max<qint64>(0, (nowMs - *created) / 1000);
      // A manual order with no readable ready time is judged by its age since creation. The limit
      // of 300 seconds pairs with the 300'000 ms in waitingLateFrom.
      return {Readiness::manualReady, s, s < 300 ? TimingTone::success : TimingTone::danger};
    }
  }
  return {Readiness::none, 0, TimingTone::neutral};
}

}  // namespace

ReadinessTiming readinessTiming(const Order& order, qint64 nowMs) {
  static const QString kNoTime = QStringLiteral("--:--");
  const Readiness r = readiness(order, nowMs);
  switch (r.kind) {
    // This kind also covers finished orders, so the status is read again to choose the label.
    case Readiness::pickedUp: {
      const std::string_view status = code(order, "status");
      const QString label = status == "CANCELLED"   ? QStringLiteral("İptal edildi")
                            : status == "DELIVERED" ? QStringLiteral("Teslim edildi")
                                                    : QStringLiteral("Kurye aldı");
      return {label, kNoTime, TimingTone::neutral};
    }
    case Readiness::prepared:
    case Readiness::manualReady: return {QStringLiteral("Hazır"), minuteSecond(r.seconds), r.tone};
    case Readiness::upcoming: return {QStringLiteral("Hazırlanacak"), minuteSecond(r.seconds), r.tone};
    case Readiness::autoReady: return {QStringLiteral("Otomatik hazır"), minuteSecond(r.seconds), r.tone};
    case Readiness::none: break;
  }
  return {QStringLiteral("Süre yok"), kNoTime, TimingTone::neutral};
}

ReadinessTiming readinessTiming(const Order& order, const QDateTime& now) {
  return readinessTiming(order, now.toMSecsSinceEpoch());
}

TimingTone readinessTone(const Order& order, qint64 nowMs) { return readiness(order, nowMs).tone; }

// Keeps the precedence of readiness(): an unreadable preparedAt falls through to readyAt, then to
// a manual order's creation. For a preparation at 12:00:00 the result is 12:15:00. Empty means the
// order has nothing to be late against.
std::optional<qint64> waitingLateFrom(const json::value* preparedAt, std::optional<qint64> readyAt,
                                      const json::value* source, const json::value* createdAt) {
  // The instants at which readiness() turns to its danger tone; on the waiting tab no
  // order is picked up or finished.
  if (preparedAt) {
    if (const auto prepared = timeOf(*preparedAt)) return *prepared + 900'000;
  }
  if (readyAt) return *readyAt;
  const json::string* s = source ? source->if_string() : nullptr;
  if (s && std::string_view(s->data(), s->size()) == "MANUAL" && createdAt) {
    if (const auto created = timeOf(*createdAt)) return *created + 300'000;
  }
  return std::nullopt;
}

// Lateness exists on the waiting tab alone; once a courier is assigned the order is no longer late
// here.
std::optional<qint64> lateFrom(const Order& order) {
  if (sheetTabOf(order) != SheetTab::waiting) return std::nullopt;
  return waitingLateFrom(order.if_contains("preparedAt"), timeOf(order, "readyAt"), order.if_contains("source"),
                         order.if_contains("createdAt"));
}

bool orderIsLate(const Order& order, qint64 nowMs) {
  const auto from = lateFrom(order);
  // The instant itself counts as late, matching the moment at which the tone becomes danger.
  return from && nowMs >= *from;
}

bool orderIsLate(const Order& order, const QDateTime& now) { return orderIsLate(order, now.toMSecsSinceEpoch()); }

// ---- The operational day ----------------------------------------------------------

OperationalDay operationalDay(qint64 ms) {
  // Istanbul wall time less four hours; its calendar date starts the day at 01:00 UTC.
  const qint64 shifted = ms + 3 * kHourMs - 4 * kHourMs;
  // Rounds down rather than toward zero, so instants before 1970 also fall into the right day. An
  // instant at 00:30 UTC on 2 May shifts to 23:30 on 1 May, so its day runs from 01:00 UTC on 1
  // May to 01:00 UTC on 2 May.
  const qint64 dayIndex = floorDiv(shifted, kDayMs);
  const qint64 start = dayIndex * kDayMs + kHourMs;
  return {start, start + kDayMs};
}

OperationalDay operationalDay(const QDateTime& instant) { return operationalDay(instant.toMSecsSinceEpoch()); }

// The instant that decides which operational day a finished order belongs to. Each missing or
// unreadable time gives way to the next candidate, ending at createdAt. A self-delivered order
// ends at updatedAt instead, and without that it has no instant and sheetSourceOrders leaves it
// out.
std::optional<qint64> terminalAt(const Order& order) {
  if (centerSelfDelivered(order)) {
    if (auto t = timeOf(order, "selfDeliveryStartedAt")) return t;
    return timeOf(order, "updatedAt");
  }
  const std::string_view status = code(order, "status");
  if (status == "DELIVERED") {
    if (auto t = timeOf(order, "deliveredAt")) return t;
    if (auto t = timeOf(order, "courierWorkEndedAt")) return t;
  } else if (status == "CANCELLED") {
    if (auto t = timeOf(order, "cancelledAt")) return t;
  }
  return timeOf(order, "createdAt");
}

// The higher version wins, and updatedAt only breaks a tie. With equal times, or one of them
// unreadable, the kept copy stays, so the order in which copies are offered decides.
bool newerOrderCopy(const Order& candidate, const Order& kept) {
  const std::int64_t a = data::integer(data::member(candidate, "version"));
  const std::int64_t b = data::integer(data::member(kept, "version"));
  if (a != b) return a > b;
  const auto ta = timeOf(candidate, "updatedAt");
  const auto tb = timeOf(kept, "updatedAt");
  return ta && tb && *ta > *tb;
}

OrderList sheetSourceOrders(const OrderList& live, const OrderList& delivered, const OrderList& cancelled,
                            const OperationalDay& day) {
  // One entry per order id, holding the newest copy seen in any of the three lists.
  QHash<QString, const Order*> kept;
  kept.reserve(qsizetype(live.size() + delivered.size() + cancelled.size()));
  std::vector<QString> liveIds;
  liveIds.reserve(live.size());
  auto take = [&kept](const Order* order, std::vector<QString>* ids) {
    QString key = id(*order);
    auto it = kept.find(key);
    if (it == kept.end()) {
      kept.insert(key, order);
      if (ids) ids->push_back(std::move(key));
    } else {
      if (newerOrderCopy(*order, **it)) *it = order;
      if (ids) ids->push_back(std::move(key));
    }
  };
  // Live goes first, so its copy wins when versions and times tie. Only live ids are recorded: an
  // unfinished order found just in the delivered or cancelled list does not reach the result.
  for (const Order* o : live) take(o, &liveIds);
  for (const Order* o : delivered) take(o, nullptr);
  for (const Order* o : cancelled) take(o, nullptr);

  OrderList out;
  out.reserve(size_t(kept.size()));
  QSet<QString> listed;
  listed.reserve(qsizetype(liveIds.size()));
  // Walks the recorded ids to keep the order of the live list, since the hash has none; a repeated
  // id is listed once. If a newer copy from another list is finished, the order is skipped here
  // and considered for the finished part below.
  for (const QString& key : liveIds) {
    if (listed.contains(key)) continue;
    listed.insert(key);
    const Order* order = kept.value(key);
    if (!orderFinished(*order)) out.push_back(order);
  }

  struct Finished {
    qint64 at;
    QString id;
    const Order* order;
  };
  std::vector<Finished> deliveredDay, cancelledDay;
  for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
    const Order& order = *it.value();
    if (!orderFinished(order)) continue;
    const auto at = terminalAt(order);
    // The day limits finished orders only; unfinished ones above are listed whatever their age.
    if (!at || !day.contains(*at)) continue;
    // A self-delivered order goes with the delivered ones whatever its status says, as on its tab.
    const bool isDelivered = centerSelfDelivered(order) || is(order, "status", "DELIVERED");
    (isDelivered ? deliveredDay : cancelledDay).push_back({*at, it.key(), &order});
  }
  auto newestFirst = [](const Finished& a, const Finished& b) {
    if (a.at != b.at) return a.at > b.at;
    // The id breaks ties, because the hash is walked in no fixed order and equal times could
    // otherwise change places between calls.
    return a.id < b.id;
  };
  std::sort(deliveredDay.begin(), deliveredDay.end(), newestFirst);
  std::sort(cancelledDay.begin(), cancelledDay.end(), newestFirst);
  for (const auto& f : deliveredDay) out.push_back(f.order);
  for (const auto& f : cancelledDay) out.push_back(f.order);
  return out;
}

// Orders without marketplace marks are shown. A marketplace order, known by a fulfilment value or
// the delivery type "GO", is shown only when the restaurant delivered it itself and it was not
// cancelled.
bool shownInCenterHistory(const Order& order) {
  const bool marketplace = !data::member(order, "marketplaceFulfillment").is_null() ||
                           text(order, "marketplaceDeliveryType") == QLatin1String("GO");
  if (!marketplace) return true;
  return centerSelfDelivered(order);
}

// ---- Short texts --------------------------------------------------------------------

QString orderShortCode(const Order& order) {
  // Daily numbers start at 1, so a zero or negative one falls back to the display code and then to
  // the id.
  const std::int64_t daily = data::integer(data::member(order, "dailyNumber"));
  if (daily >= 1) return QString::number(daily);
  const json::value* code = order.if_contains("displayCode");
  if (code && !code->is_null()) return data::textOf(*code);
  return id(order);
}

QString orderShortCode(const json::value& order) {
  const std::int64_t daily = data::integer(data::member(order, "dailyNumber"));
  if (daily >= 1) return QString::number(daily);
  return data::orderLabel(order);
}

QString istanbulClock(const json::value& value) {
  const auto ms = timeOf(value);
  if (!ms) return {};
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
  // Without zone data the clock uses a fixed UTC+3, so 21:05 UTC still shows as "00:05".
  const QDateTime local = istanbulZone().isValid() ? utc.toTimeZone(istanbulZone()) : utc.toOffsetFromUtc(3 * 3600);
  return local.toString(QStringLiteral("HH:mm"));
}

// Either of district and neighbourhood is enough on its own. Failing both, the first two non-empty
// pieces of the full text are used, so ", A, B, C" gives "A, B"; the label is the last resort.
QString addressAreaLabel(const json::value& address) {
  const json::value& components = data::member(address, "components");
  const QString fromComponents = joinedPresent(data::textOf(data::member(components, "district")).trimmed(),
                                               data::textOf(data::member(components, "neighborhood")).trimmed());
  if (!fromComponents.isEmpty()) return fromComponents;
  QStringList pieces;
  for (const QString& piece : data::textOf(data::member(address, "fullText")).split(QLatin1Char(','))) {
    const QString t = piece.trimmed();
    if (t.isEmpty()) continue;
    pieces << t;
    if (pieces.size() == 2) break;
  }
  if (!pieces.isEmpty()) return pieces.join(QStringLiteral(", "));
  return data::textOf(data::member(address, "label"));
}

QString dropoffAreaLabel(const Order& order) {
  // The separate area record counts only when it has a district; a neighbourhood alone is passed
  // over in favour of the dropoff address.
  const Order& area = object(order, "dropoffArea");
  if (present(area, "district"))
    return joinedPresent(text(area, "district").trimmed(), text(area, "neighborhood").trimmed());
  const json::value* dropoff = order.if_contains("dropoff");
  return addressAreaLabel(dropoff ? *dropoff : json::value());
}

// ---- Predicates ---------------------------------------------------------------------

bool activeCourierStatus(const Order& order) {
  const std::string_view s = code(order, "status");
  return s == "ASSIGNED" || s == "EN_ROUTE_TO_PICKUP" || s == "AT_PICKUP" || s == "PICKED_UP" ||
         s == "EN_ROUTE_TO_DROPOFF";
}

bool orderCanBeCancelled(const Order& order) { return !orderFinished(order); }

bool hasActiveReturnFlow(const Order& order) {
  const std::string_view s = code(object(order, "returnFlow"), "status");
  return s == "AWAITING_CENTER_DECISION" || s == "RETURN_REQUESTED" || s == "EN_ROUTE_TO_RESTAURANT";
}

bool cancelledCanReopen(const Order& order) { return is(order, "status", "CANCELLED") && !hasActiveReturnFlow(order); }

// Limited to manual orders without a marketplace provider; other delivered orders cannot be
// reopened.
bool deliveredCanReopen(const Order& order) {
  return is(order, "status", "DELIVERED") && is(order, "source", "MANUAL") && !present(order, "marketplaceProvider");
}

// An order with a courier or a running return is refused first. OFFERED qualifies only when the
// offer came from publishing to the pool, not when it has no publication time.
bool selectableForCourierDispatch(const Order& order) {
  if (present(order, "activeCourierId") || hasActiveReturnFlow(order)) return false;
  const std::string_view s = code(order, "status");
  if (s == "CREATED" || s == "SCHEDULED") return true;
  if (s == "OFFERED") return present(order, "courierPoolPublishedAt");
  return false;
}

bool unassignAvailable(const Order& order) { return present(order, "activeCourierId") && activeCourierStatus(order); }

// The assigned tab ends at pickup, so the courier can be changed only until then, while
// unassignAvailable still holds for PICKED_UP and EN_ROUTE_TO_DROPOFF.
bool courierChangeAllowed(const Order& order) {
  return !orderFinished(order) && present(order, "activeCourierId") && sheetTabOf(order) == SheetTab::assigned;
}

// Needs an order that is neither taken nor already shared, in one of the two opening statuses,
// with both ends resolved and carrying a readable point. A resolved status without a point is not
// enough.
bool orderPoolPublishable(const Order& order) {
  if (present(order, "activeCourierId") || present(order, "courierPoolPublishedAt")) return false;
  // Only a real boolean true blocks publishing; a missing or differently typed field does not.
  if (const json::value* shared = order.if_contains("sharedToPool"); shared && shared->is_bool() && shared->get_bool())
    return false;
  const std::string_view s = code(order, "status");
  if (s != "CREATED" && s != "SCHEDULED") return false;
  const Order& pickup = object(order, "pickup");
  const Order& dropoff = object(order, "dropoff");
  return is(pickup, "resolutionStatus", "RESOLVED") && is(dropoff, "resolutionStatus", "RESOLVED") &&
         data::point(data::member(pickup, "point")) && data::point(data::member(dropoff, "point"));
}

// Empty means the pool does not concern the order: it has a courier, is finished, or is
// unpublished and cannot be published. The published test comes before orderPoolPublishable, which
// refuses published orders and would make them look unconcerned.
std::optional<PoolState> poolStateOf(const Order& order) {
  if (present(order, "activeCourierId") || orderFinished(order)) return std::nullopt;
  if (present(order, "courierPoolPublishedAt")) return PoolState::inPool;
  if (orderPoolPublishable(order)) return PoolState::outOfPool;
  return std::nullopt;
}

}  // namespace order_sheet
