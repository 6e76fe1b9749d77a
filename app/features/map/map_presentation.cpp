/*
 * Works out what the operations map shows from JSON orders and couriers and from plain points: who
 * appears, how urgent waiting orders are, where couriers are heading, how markers that share a
 * spot are grouped and labelled, and how a route is cut into legs. Alerts are split in two, a step
 * that reads an order once and a step that turns the result into a level for a given time. Spots
 * rest on one rounded distance with a 20 m limit; grouping finds the nearby pairs, and the group
 * lists then feed the shared member lists and the label lifts. Unknown distances are NaN, which
 * fails the comparisons that would join points. Many results hold pointers into the caller's
 * orders, so those must outlive them.
 */
#include "features/map/map_presentation.h"
#include "kit/theme.h"

#include "domain/sheet_rows.h"

#include "core/geodesy.h"

#include "kit/text_helpers.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>

namespace map_presentation {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Marks an unknown distance. Comparisons such as `d < 20` are false for it, so an unknown distance
// does not put two points together.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

// A JSON null counts as missing, the same as an absent key.
bool present(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && !v->is_null();
}

// The common service form "YYYY-MM-DDTHH:MM:SS[.mmm](Z|+HH:MM|-HH:MM)" read without
// Qt's general parser (the alert rules read thousands of these on every marker build);
// anything else goes to QDateTime::fromString. Gives none when the text is not that form.
std::optional<qint64> quickInstantMs(std::string_view t) {
  // Reads exactly n ASCII digits and checks the length first, so it can be called at any position.
  // Signs and spaces fail, unlike with most number parsers.
  auto digits = [&](size_t at, size_t n, int& out) {
    if (at + n > t.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      const char c = t[i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  // Date and time take 19 characters and at least one more must follow for the zone, hence 20. The
  // length test comes first because the fixed positions after it are read without further checks.
  if (t.size() < 20 || !digits(0, 4, year) || t[4] != '-' || !digits(5, 2, month) || t[7] != '-' ||
      !digits(8, 2, day) || t[10] != 'T' || !digits(11, 2, hour) || t[13] != ':' || !digits(14, 2, minute) ||
      t[16] != ':' || !digits(17, 2, second))
    return std::nullopt;
  size_t at = 19;
  if (t[at] == '.') {
    // A fraction must have exactly three digits. ".5Z" fails here, and ".123456Z" fails below
    // because a "4" stands where the zone should begin; both are then left to Qt's parser.
    if (!digits(at + 1, 3, ms)) return std::nullopt;
    at += 4;
  }
  int offsetMinutes = 0;
  if (at < t.size() && t[at] == 'Z') {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    int oh = 0, om = 0;
    if (!digits(at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' || !digits(at + 4, 2, om) || oh > 23 ||
        om > 59)
      return std::nullopt;
    // "+03:00" gives 180 and "-03:30" gives -210. The value is subtracted at the end, since local
    // time ahead of UTC means an earlier instant.
    offsetMinutes = (t[at] == '-' ? -1 : 1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Text left over after the zone is refused, and so is second 60. The day is not checked here
  // because QDate rejects one that the month does not have.
  if (at != t.size() || year < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  const QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;
  constexpr qint64 kEpochDay = 2440588;  // QDate(1970, 1, 1).toJulianDay()
  // For 1970-01-02T03:00:00+03:00 the date gives one day, 86400000 ms, and the three hours cancel
  // against the offset of 180 minutes, leaving 86400000.
  return (date.toJulianDay() - kEpochDay) * 86400000LL + ((hour * 60LL + minute - offsetMinutes) * 60LL + second) * 1000LL +
         ms;
}

std::optional<QDateTime> quickInstant(std::string_view t) {
  if (auto ms = quickInstantMs(t)) return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
  return std::nullopt;
}

// Tries the quick form, then Qt's ISO parser with and without milliseconds. A missing, null or
// unreadable member gives none.
std::optional<QDateTime> instant(const json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (const json::string* s = v->if_string()) {
    if (auto quick = quickInstant(std::string_view(s->data(), s->size()))) return quick;
  }
  const QString t = data::textOf(*v);
  QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d;
}

// The stored text of a string member (empty for anything else): codes compare equal
// exactly when their text would.
std::string_view code(const json::object& o, std::string_view key) {
  // The view points into the order's own string, so it must not outlive that object or a change to
  // the member.
  if (const json::value* v = o.if_contains(key))
    if (const json::string* s = v->if_string()) return std::string_view(s->data(), s->size());
  return {};
}

// Whether the member's text equals `want` (given as UTF-8), without making the text when
// the member is a string. The empty id names no record: it equals nothing, not even an
// empty or missing member.
bool textEquals(const json::object& o, std::string_view key, const QByteArray& want) {
  if (want.isEmpty()) return false;
  const json::value* v = o.if_contains(key);
  if (!v || v->is_null()) return false;
  if (const json::string* s = v->if_string()) return std::string_view(s->data(), s->size()) == std::string_view(want.constData(), size_t(want.size()));
  // A value that is not a string is compared by its text, so a numeric id 17 matches "17".
  return data::textOf(*v) == QString::fromUtf8(want);
}

// Whole minutes from `from` to `to`, truncated toward zero.
std::int64_t wholeMinutes(const QDateTime& from, const QDateTime& to) {
  // 299999 ms is 4 minutes, and -59999 ms is 0.
  const std::int64_t ms = from.msecsTo(to);
  return ms / 60000;
}

// Union-find over the indexes 0 to n-1. An element whose parent is itself is the root that stands
// for its set, and two elements are in one set when their roots are equal.
struct DisjointSet {
  std::vector<int> parent;
  explicit DisjointSet(int n) : parent(static_cast<size_t>(n)) { std::iota(parent.begin(), parent.end(), 0); }
  // The first loop finds the root; the second points every element on the path straight at it, so
  // later lookups are short.
  int find(int x) {
    int root = x;
    while (parent[static_cast<size_t>(root)] != root) root = parent[static_cast<size_t>(root)];
    while (parent[static_cast<size_t>(x)] != root) {
      const int next = parent[static_cast<size_t>(x)];
      parent[static_cast<size_t>(x)] = root;
      x = next;
    }
    return root;
  }
  // The root of i's set takes over j's. Which root survives does not affect the final groups,
  // because nearnessGroups() orders them by their first member.
  void join(int i, int j) {
    const int ri = find(i);
    const int rj = find(j);
    if (ri != rj) parent[static_cast<size_t>(rj)] = ri;
  }
};

// The haversine distance on the mean earth sphere, in metres.
double sphereMeters(const data::Point& a, const data::Point& b) {
  constexpr double kRadius = 6371008.8;
  const double rad = kPi / 180;
  const double dLat = (b.latitude - a.latitude) * rad;
  const double dLng = (b.longitude - a.longitude) * rad;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLng / 2) * std::sin(dLng / 2);
  // Rounding can push the root slightly above 1 for points on opposite sides of the globe, and
  // asin would then return NaN.
  return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Undoes the sRGB transfer curve for one channel in 0 to 1, since luminance has to be summed from
// linear light.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(const QColor& c) {
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

QString kindName(MapSpotKind kind) {
  switch (kind) {
    case MapSpotKind::courier: return QStringLiteral("courier");
    case MapSpotKind::restaurant: return QStringLiteral("restaurant");
    case MapSpotKind::destination: return QStringLiteral("destination");
  }
  return {};
}

// The kind prefix keeps a courier and a restaurant with the same id apart: "courier:42" and
// "restaurant:42".
QString spotKey(MapSpotKind kind, const QString& id) {
  const QString kindText = kindName(kind);
  QString key;
  key.reserve(kindText.size() + 1 + id.size());
  key.append(kindText).append(u':').append(id);
  return key;
}

double vincentyMeters(const data::Point& p1, const data::Point& p2) {
  // Where the iteration does not settle the distance is unknown: NaN, never a guess.
  bool settled = false;
  const double d = geodesy::vincentyMeters(p1, p2, &settled);
  return settled ? d : kNaN;
}

// Because of the rounding, the limit of 20 in withinSpot() really lies at 19.5 m: 19.4 m becomes
// 19 and counts as the same spot, 19.5 m becomes 20 and does not.
double mapDistance(const data::Point& a, const data::Point& b) {
  const double d = vincentyMeters(a, b);
  return std::isfinite(d) ? std::round(d) : kNaN;
}

bool withinSpot(const data::Point& a, const data::Point& b) { return mapDistance(a, b) < 20; }  // NaN: false

bool finishingShift(const json::object& courier) { return present(courier, "finishShiftRequestedAt"); }

bool courierOnMap(const json::object& courier, std::int64_t packageCount) {
  return courierOnMap(courierMembers(courier), packageCount);
}

// One pass over the object replaces six lookups. The switch on key length means a key is compared
// with at most one name, so a new member must go under the case for its exact length. Pointers
// refer into `courier`, and those for missing members keep their defaults.
CourierMembers courierMembers(const json::object& courier) {
  CourierMembers m;
  for (const auto& member : courier) {
    const std::string_view key(member.key().data(), member.key().size());
    const json::value* v = &member.value();
    switch (key.size()) {
      case 2:
        if (key == "id") m.id = v;
        break;
      case 6:
        if (key == "status") m.status = v;
        break;
      case 8:
        if (key == "fullName") m.fullName = v;
        break;
      case 12:
        if (key == "availability") m.availability = v;
        break;
      case 15:
        if (key == "currentLocation") m.currentLocation = v;
        break;
      case 22:
        if (key == "finishShiftRequestedAt") m.finishShiftRequestedAt = v;
        break;
      default: break;
    }
  }
  return m;
}

bool finishingShift(const CourierMembers& courier) {
  return courier.finishShiftRequestedAt && !courier.finishShiftRequestedAt->is_null();
}

// An active courier with a usable location is shown while online. Once the end of the shift has
// been requested, availability no longer matters and only open packages keep the courier visible:
// with one package shown, with none hidden.
bool courierOnMap(const CourierMembers& courier, std::int64_t packageCount) {
  // only a stored text reads as a code (a number or an object never reads "ACTIVE")
  auto codeOf = [](const json::value* v) {
    const json::string* s = v ? v->if_string() : nullptr;
    return s ? std::string_view(s->data(), s->size()) : std::string_view();
  };
  if (codeOf(courier.status) != "ACTIVE") return false;
  if (!courier.currentLocation || !data::point(*courier.currentLocation)) return false;
  if (!finishingShift(courier)) return codeOf(courier.availability) == "ONLINE";
  return packageCount > 0;
}

bool waitingForCourier(const json::value* c, const json::value* statusValue) {
  return order_sheet::waitingForCourier(c, statusValue);
}

bool waitingForCourier(const json::object& order) {
  return waitingForCourier(order.if_contains("activeCourierId"), order.if_contains("status"));
}

namespace {
// Gives 0 for no alert up to 3 for the most urgent. This form is used when `now` may be invalid;
// orderAlert() with alertLevelAt() expresses the same rule on milliseconds, so a change to one
// belongs in the other.
int orderAlertLevel(const json::object& order, const QDateTime& now) {
  if (!waitingForCourier(order)) return 0;
  if (code(order, "marketplaceSyncStatus") == "PROVIDER_STATE_AHEAD") return 0;
  const auto& test = data::member(order, "marketplaceTestPackage");
  if (test.is_bool() && test.get_bool()) return 0;
  const std::string_view decision = code(order, "marketplaceDecision");
  // A provider's order counts as undecided until its decision reads ACCEPTED, even when the
  // decision is missing. Such an order raises nothing while it is still CREATED and has no
  // preparation time.
  const bool awaitingDecision = decision == "PENDING" || (present(order, "marketplaceProvider") && decision != "ACCEPTED");
  if (awaitingDecision && code(order, "status") == "CREATED" && !present(order, "preparedAt")) return 0;
  const auto created = instant(order, "createdAt");
  const auto prepared = instant(order, "preparedAt");
  const auto ready = instant(order, "readyAt");
  // A ready time at or before creation is treated as not given, and the wait is measured from
  // another moment instead.
  if (!ready || (created && *ready <= *created)) {
    std::optional<QDateTime> base;
    // Manual orders count from their creation; others count from preparation and raise nothing
    // until they have that time.
    if (code(order, "source") == "MANUAL" && created) {
      base = created;
    } else {
      base = prepared;
    }
    if (!base) return 0;
    if (!prepared && now < *base) return 0;
    const std::int64_t minutes = wholeMinutes(*base, now);
    // 4 minutes gives 1, 5 to 14 give 2, and 15 or more give 3. A prepared order whose base lies
    // ahead has a negative or zero count and so also gets 1.
    return minutes < 5 ? 1 : minutes < 15 ? 2 : 3;
  }
  QDateTime reference = *ready;
  // The later of the two times counts. Ready at 12:00 but prepared at 12:05, the order is at level
  // 2 at 12:19 and reaches 3 at 12:20.
  if (prepared && *prepared > reference) reference = *prepared;
  if (now < reference) return prepared ? 1 : 0;
  return wholeMinutes(reference, now) < 15 ? 2 : 3;
}
// The same rule on milliseconds since the epoch (a valid now): the markers read it for
// every waiting order of every restaurant on each build.
// `changes` is brought back to the first instant after now at which the level may differ.
// The members the alert rule reads, found in one pass over the order (a busy centre has
// thousands of waiting orders on every marker build).
struct AlertFields {
  const json::value* activeCourierId = nullptr;
  const json::value* status = nullptr;
  const json::value* source = nullptr;
  const json::value* readyAt = nullptr;
  const json::value* createdAt = nullptr;
  const json::value* preparedAt = nullptr;
  const json::value* marketplaceDecision = nullptr;
  const json::value* marketplaceProvider = nullptr;
  const json::value* marketplaceSyncStatus = nullptr;
  const json::value* marketplaceTestPackage = nullptr;
};

// Sorts the members by key length before comparing names, as courierMembers() does. Two lengths, 6
// and 19, are shared by two names each, which is why those cases have a second comparison.
AlertFields alertFields(const json::object& order) {
  AlertFields f;
  for (const auto& member : order) {
    const std::string_view key(member.key().data(), member.key().size());
    const json::value* v = &member.value();
    switch (key.size()) {
      case 6:
        if (key == "status") f.status = v;
        else if (key == "source") f.source = v;
        break;
      case 7:
        if (key == "readyAt") f.readyAt = v;
        break;
      case 9:
        if (key == "createdAt") f.createdAt = v;
        break;
      case 10:
        if (key == "preparedAt") f.preparedAt = v;
        break;
      case 15:
        if (key == "activeCourierId") f.activeCourierId = v;
        break;
      case 19:
        if (key == "marketplaceDecision") f.marketplaceDecision = v;
        else if (key == "marketplaceProvider") f.marketplaceProvider = v;
        break;
      case 21:
        if (key == "marketplaceSyncStatus") f.marketplaceSyncStatus = v;
        break;
      case 22:
        if (key == "marketplaceTestPackage") f.marketplaceTestPackage = v;
        break;
      default:
        break;
    }
  }
  return f;
}

std::string_view codeOf(const json::value* v) {
  if (v)
    if (const json::string* s = v->if_string()) return std::string_view(s->data(), s->size());
  return {};
}

bool presentValue(const json::value* v) { return v && !v->is_null(); }

// instantMs for a member already found
std::optional<qint64> instantMsOf(const json::value* v) {
  // Follows the same order of parsers as instant() but stops at milliseconds, so the common form
  // never builds a QDateTime.
  if (!v || v->is_null()) return std::nullopt;
  if (const json::string* s = v->if_string()) {
    if (auto quick = quickInstantMs(std::string_view(s->data(), s->size()))) return quick;
  }
  const QString t = data::textOf(*v);
  QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d.toMSecsSinceEpoch();
}

// The same rule as orderAlertLevel on milliseconds since the epoch (a valid now): the
// markers read it for every waiting order of every restaurant on each build. `changes` is
// brought back to the first instant after now at which the level may differ.
int orderAlertLevelMs(const json::object& order, qint64 now, qint64& changes) {
  return alertLevelAt(orderAlert(order), now, changes);
}
}  // namespace

// Does the part of the alert rule that does not depend on the current time. The result is small
// and can be kept and passed to alertLevelAt() for different times, as long as the order itself
// has not changed. The early returns hand back an OrderAlert whose kind has not been set.
OrderAlert orderAlert(const json::object& order) {
  OrderAlert out;
  const AlertFields f = alertFields(order);
  // waitingForCourier: any courier value but null and the empty text counts as a courier
  if (const json::value* c = f.activeCourierId) {
    const json::string* s = c->if_string();
    if (!c->is_null() && !(s && s->empty())) return out;
  }
  const std::string_view status = codeOf(f.status);
  if (!(status == "CREATED" || status == "SCHEDULED" || status == "OFFERED")) return out;
  if (codeOf(f.marketplaceSyncStatus) == "PROVIDER_STATE_AHEAD") return out;
  if (f.marketplaceTestPackage && f.marketplaceTestPackage->is_bool() && f.marketplaceTestPackage->get_bool())
    return out;
  const std::string_view decision = codeOf(f.marketplaceDecision);
  const bool awaitingDecision = decision == "PENDING" || (presentValue(f.marketplaceProvider) && decision != "ACCEPTED");
  if (awaitingDecision && status == "CREATED" && !presentValue(f.preparedAt)) return out;
  const auto created = instantMsOf(f.createdAt);
  const auto prepared = instantMsOf(f.preparedAt);
  const auto ready = instantMsOf(f.readyAt);
  out.prepared = prepared.has_value();
  if (!ready || (created && *ready <= *created)) {
    // The condition groups as (MANUAL and created) ? created : prepared, so a manual order without
    // a creation time falls back to its preparation time.
    const std::optional<qint64> base = codeOf(f.source) == "MANUAL" && created ? created : prepared;
    if (!base) return OrderAlert{};
    out.kind = OrderAlert::Kind::waiting;
    out.at = *base;
    return out;
  }
  out.kind = OrderAlert::Kind::ready;
  // Readiness is counted from the later time, so an order prepared after its promised time starts
  // its 15 minutes at preparation.
  out.at = prepared && *prepared > *ready ? *prepared : *ready;
  return out;
}

// Turns a stored alert into a level for `now` and lowers `changes` to the nearest moment ahead at
// which that level may differ. `changes` is only ever lowered, so one variable can be passed
// through many orders and ends at the earliest such moment.
int alertLevelAt(const OrderAlert& alert, qint64 now, qint64& changes) {
  auto changesAt = [&](qint64 at) {
    if (at > now) changes = std::min(changes, at);
  };
  switch (alert.kind) {
    case OrderAlert::Kind::none: return 0;
    case OrderAlert::Kind::waiting: {
      // The thresholds match the whole-minute tests below exactly. For an alert 6 minutes old, the
      // first two have passed and only the third, 9 minutes ahead, is recorded; the level is 2.
      changesAt(alert.at);
      changesAt(alert.at + 5 * 60000);
      changesAt(alert.at + 15 * 60000);
      if (!alert.prepared && now < alert.at) return 0;
      const std::int64_t minutes = (now - alert.at) / 60000;
      return minutes < 5 ? 1 : minutes < 15 ? 2 : 3;
    }
    case OrderAlert::Kind::ready:
      // Ready alerts have two steps: the ready time itself and 15 minutes after it. Before the
      // first, only a prepared order shows, at level 1.
      changesAt(alert.at);
      changesAt(alert.at + 15 * 60000);
      if (now < alert.at) return alert.prepared ? 1 : 0;
      return (now - alert.at) / 60000 < 15 ? 2 : 3;
  }
  return 0;
}

int restaurantAlertLevel(const std::vector<const json::object*>& orders, const QDateTime& now) {
  qint64 steadyUntil = std::numeric_limits<qint64>::max();
  return restaurantAlertLevel(orders, now, steadyUntil);
}

// The level of a restaurant is that of its most urgent order; null entries are skipped and an
// empty list gives 0. steadyUntil is lowered and not reset, so the caller supplies the starting
// value, as the overload above does with the largest number.
int restaurantAlertLevel(const std::vector<const json::object*>& orders, const QDateTime& now, qint64& steadyUntil) {
  int level = 0;
  if (now.isValid()) {
    const qint64 at = now.toMSecsSinceEpoch();
    for (const auto* order : orders) {
      if (order) level = std::max(level, orderAlertLevelMs(*order, at, steadyUntil));
    }
    return level;
  }
  // With an invalid time no period of validity can be given, so the smallest value marks the
  // result as already out of date.
  steadyUntil = std::numeric_limits<qint64>::min();
  for (const auto* order : orders) {
    if (order) level = std::max(level, orderAlertLevel(*order, now));
  }
  return level;
}

int restaurantAlertLevel(const std::vector<json::object>& orders, const QDateTime& now) {
  int level = 0;
  for (const auto& order : orders) level = std::max(level, orderAlertLevel(order, now));
  return level;
}

namespace {
// The stop sequence of the courier whose id text is `courier` (UTF-8).
std::vector<const json::object*> stopSequence(const QByteArray& courier, const std::vector<const json::object*>& orders) {
  // Keeps the courier's orders that are neither delivered nor cancelled and have a usable drop-off
  // point, then sorts them by assignment time and id. The returned pointers are the ones passed
  // in.
  std::vector<const json::object*> out;
  for (const json::object* order : orders) {
    if (!textEquals(*order, "activeCourierId", courier)) continue;
    const std::string_view status = code(*order, "status");
    if (status == "DELIVERED" || status == "CANCELLED") continue;
    if (!data::point(data::member(data::member(*order, "dropoff"), "point"))) continue;
    out.push_back(order);
  }
  // A single stop needs no order, which saves building the sort keys.
  if (out.size() < 2) return out;
  // Ordered by the texts of the assignment time (or creation) and the id. Stored ASCII
  // texts compare as their bytes (the order of their UTF-16 texts); others are made.
  struct Keyed {
    const json::object* order;
    std::string_view atBytes, idBytes;
    bool ascii;
    QString at, id;
  };
  auto asciiCode = [](const json::object& o, std::string_view key, std::string_view& bytes) {
    const json::value* v = o.if_contains(key);
    const json::string* s = v ? v->if_string() : nullptr;
    if (!s) return false;
    for (char c : *s) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    bytes = std::string_view(s->data(), s->size());
    return true;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(out.size());
  bool allAscii = true;
  for (const json::object* o : out) {
    Keyed k{o, {}, {}, false, {}, {}};
    // The choice is made for each order, so orders without an assignment time are sorted by
    // creation among the assigned ones.
    const std::string_view atKey = present(*o, "courierAssignedAt") ? "courierAssignedAt" : "createdAt";
    k.ascii = asciiCode(*o, atKey, k.atBytes) && asciiCode(*o, "id", k.idBytes);
    if (!k.ascii) {
      k.at = text(*o, atKey);
      k.id = text(*o, "id");
    }
    allAscii = allAscii && k.ascii;
    keyed.push_back(std::move(k));
  }
  // One non-ASCII key switches the whole sort to QString, because the comparison must use the same
  // form for every pair. The ASCII entries, which had no QString made so far, get theirs here.
  if (!allAscii) {
    for (Keyed& k : keyed) {
      if (!k.ascii) continue;
      k.at = QString::fromLatin1(k.atBytes.data(), qsizetype(k.atBytes.size()));
      k.id = QString::fromLatin1(k.idBytes.data(), qsizetype(k.idBytes.size()));
    }
  }
  // Orders equal in both time and id keep the sequence in which they came in.
  std::stable_sort(keyed.begin(), keyed.end(), [allAscii](const Keyed& x, const Keyed& y) {
    if (allAscii) {
      if (x.atBytes != y.atBytes) return x.atBytes < y.atBytes;
      return x.idBytes < y.idBytes;
    }
    if (x.at != y.at) return x.at < y.at;
    return x.id < y.id;
  });
  for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].order;
  return out;
}
}  // namespace

std::vector<const json::object*> courierStopSequence(const QString& courierId,
                                                     const std::vector<const json::object*>& orders) {
  return stopSequence(courierId.toUtf8(), orders);
}

// The pointers refer to elements of `orders`, so the result is valid only while that vector is
// alive and not resized.
std::vector<const json::object*> courierStopSequence(const QString& courierId, const std::vector<json::object>& orders) {
  std::vector<const json::object*> refs;
  refs.reserve(orders.size());
  for (const auto& o : orders) refs.push_back(&o);
  return courierStopSequence(courierId, refs);
}

std::optional<data::Point> courierHeadingTarget(const json::object& courier,
                                                const std::vector<const json::object*>& orders) {
  const json::value& id = data::member(courier, "id");
  const json::string* storedId = id.if_string();
  // fromRawData() wraps the stored id without copying it, which is fine here because the courier
  // object outlives the call. An id that is not a string is turned into text first.
  const auto stops = storedId ? stopSequence(QByteArray::fromRawData(storedId->data(), qsizetype(storedId->size())), orders)
                              : courierStopSequence(data::textOf(id), orders);
  if (stops.empty()) return std::nullopt;
  // The target is the last stop of the sequence, the one assigned most recently, not the nearest
  // one.
  return data::point(data::member(data::member(*stops.back(), "dropoff"), "point"));
}

std::optional<double> headingTo(const data::Point& from, const data::Point& to) {
  // The great-circle distance on the mean sphere is within 0.7 % of the ellipsoid's:
  // only a distance near 100 m needs the exact one.
  const double rough = sphereMeters(from, to);
  // Under 98 m there is no heading and over 103 m there is one without further measuring. Between
  // them the rounded exact distance decides: 100.4 m becomes 100 and gives none, 100.6 m becomes
  // 101 and gives a heading.
  if (rough < 98) return std::nullopt;
  if (!(rough > 103)) {
    const double d = mapDistance(from, to);
    if (std::isfinite(d) && !(d > 100)) return std::nullopt;
  }
  const double rad = kPi / 180;
  const double phi1 = from.latitude * rad, phi2 = to.latitude * rad;
  const double dl = (to.longitude - from.longitude) * rad;
  // The initial bearing along the great circle, clockwise from north.
  const double theta =
      std::atan2(std::sin(dl) * std::cos(phi2), std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl));
  // atan2 gives -180 to 180 degrees; adding a full turn before the remainder brings it into 0 up
  // to 360, so -90, due west, becomes 270.
  return std::fmod(theta / rad + 360.0, 360.0);
}

// There is no direction when the courier has no usable location, has no open stop, or is already
// close to the target.
std::optional<double> courierDirection(const json::object& courier, const std::vector<const json::object*>& orders) {
  const auto from = data::point(data::member(courier, "currentLocation"));
  if (!from) return std::nullopt;
  const auto to = courierHeadingTarget(courier, orders);
  if (!to) return std::nullopt;
  return headingTo(*from, *to);
}

std::optional<double> courierDirection(const json::object& courier, const std::vector<json::object>& orders) {
  std::vector<const json::object*> refs;
  refs.reserve(orders.size());
  for (const auto& o : orders) refs.push_back(&o);
  return courierDirection(courier, refs);
}

QString courierMapLabel(const QString& fullName) {
  // Every marker rebuild asks for every courier's label: the labels are kept by name.
  static QHash<QString, QString> known;
  if (auto it = known.constFind(fullName); it != known.constEnd()) return *it;
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  // Whatever follows a middle dot is dropped, then the label is built from the first letter of the
  // first word and the whole last word: "One Two Three · x" gives "O.Three" before capitals. A
  // single word serves as both, so "One" gives "O.One".
  const int dot = fullName.indexOf(QChar(0x00B7));
  const QString head = (dot >= 0 ? fullName.left(dot) : fullName).trimmed();
  const QStringList words = head.split(spaces, Qt::SkipEmptyParts);
  QString label;
  if (words.isEmpty()) {
    label = QStringLiteral("K.KURYE");
  } else {
    const QString& first = words.first();
    // Takes a whole visible character, so a letter written with a separate combining mark or as a
    // surrogate pair is not cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, first);
    const qsizetype end = finder.toNextBoundary();
    const QString initial = first.left(end > 0 ? end : 1);
    label = components::turkishCaps(initial + u'.' + words.last());
  }
  // Bounds the memory held by the cache. Emptying it costs only the rebuilding of labels on their
  // next use.
  if (known.size() > 4000) known.clear();
  known.insert(fullName, label);
  return label;
}

// Compares the contrast ratios (lighter + 0.05) / (darker + 0.05) of both inks against the fill
// and takes the higher; a tie goes to the mark ink. In the second ratio 1.05 is white's luminance
// of 1 plus 0.05.
QColor mapCounterInk(const QColor& fill) {
  const double l = luminance(fill);
  const double dark = (l + 0.05) / (luminance(theme::color(theme::markInk)) + 0.05);
  const double white = 1.05 / (l + 0.05);
  return dark >= white ? theme::color(theme::markInk) : QColor(Qt::white);
}

// Nearness carries over: with A and B 15 m apart and B and C 15 m apart, all three form one group
// even if A and C are 30 m apart. The result lists indexes into `points`, and points without a
// neighbour do not appear.
std::vector<std::vector<int>> nearnessGroups(const std::vector<data::Point>& points) {
  const int n = static_cast<int>(points.size());
  DisjointSet set(n);
  // Only pairs that can lie within 20 m are measured: the rounded distance is below 20
  // only when the true one is below 19.5 m, and a degree of latitude is never shorter
  // than 110.5 km. The partition equals that of measuring every pair.
  struct Entry {
    double latitude;
    double longitude;
    int index;
  };
  // About 0.00018 degrees, which is slightly more than 20 m at the shortest degree of latitude, so
  // no pair under 19.5 m is missed.
  constexpr double kLatWindow = 20.0 / 110000.0;
  std::vector<Entry> byLatitude;
  byLatitude.reserve(static_cast<size_t>(n));
  double farthest = 0;  // the largest distance from the equator, in degrees
  // Infinite starting values let the first finite point set all the bounds. If there is none, they
  // stay infinite and the test for the narrow case fails.
  double low = std::numeric_limits<double>::infinity(), high = -low;
  double lowLng = low, highLng = high;
  for (int i = 0; i < n; ++i) {
    const data::Point& p = points[static_cast<size_t>(i)];
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) continue;  // (never within a spot)
    byLatitude.push_back({p.latitude, p.longitude, i});
    lowLng = std::min(lowLng, p.longitude);
    highLng = std::max(highLng, p.longitude);
    farthest = std::max(farthest, std::abs(p.latitude));
    low = std::min(low, p.latitude);
    high = std::max(high, p.latitude);
  }
  const auto byLat = [](const Entry& x, const Entry& y) { return x.latitude < y.latitude; };
  const size_t m = byLatitude.size();
  // one longitude window for every point: the widest, that of the point farthest from the
  // equator
  const double cosLat = std::cos(std::min(farthest + 0.01, 89.99) * kPi / 180);
  // Allows 30 m, well beyond the spot, because a degree of longitude shrinks with the cosine of
  // the latitude. With the farthest point at 41 degrees it is about 30 / 83760, or 0.00036
  // degrees.
  const double lngWindow = 30.0 / (111000.0 * std::max(cosLat, 1e-6));
  // Away from the poles a flat measure within the windows is within 1 % of the true
  // distance: a pair flatly more than 21 m apart is not within the spot.
  const bool flatMeasure = farthest < 85;
  constexpr double kRadius = 6371008.8, kRad = kPi / 180;
  // The pairs that only the exact distance tells, measured once every nearer pair has
  // joined its points: on a dense street most of them are joined through others by then,
  // and a pair already in one group needs no measure (the groups are the same whatever
  // the order the pairs join in).
  std::vector<std::pair<int, int>> doubtful;
  // A pair within both windows (cosHere: the cosine of the first one's latitude).
  auto measure = [&](const Entry& p, const Entry& q, double cosHere) {
    double dLng = std::abs(q.longitude - p.longitude);
    // Across the 180th meridian, 179.9999 and -179.9999 differ by 359.9998 degrees on paper but by
    // 0.0002 on the ground.
    if (dLng > 180) dLng = 360 - dLng;
    if (dLng > lngWindow) return;
    if (set.find(p.index) == set.find(q.index)) return;  // (joined through others)
    if (flatMeasure) {
      // East-west and north-south distances in metres. Their squares are compared with squared
      // limits, which avoids a square root.
      const double x = dLng * kRad * cosHere * kRadius, y = (q.latitude - p.latitude) * kRad * kRadius;
      const double flat = x * x + y * y;
      if (flat > 21.0 * 21.0) return;
      // Flatly under 19 m, the true distance is under 19.5 m (the sphere and the
      // ellipsoid differ by less than 0.6 % at any latitude): within the spot, unmeasured.
      if (flat < 19.0 * 19.0) {
        set.join(std::min(p.index, q.index), std::max(p.index, q.index));
        return;
      }
    }
    // Reached by pairs between 19 and 21 m flatly, and by every pair within the longitude window
    // when some point lies at 85 degrees or beyond.
    doubtful.emplace_back(std::min(p.index, q.index), std::max(p.index, q.index));
  };
  // Within less than half the globe's longitudes no pair is nearer round the other way.
  const bool narrow = lowLng > -std::numeric_limits<double>::infinity() && highLng - lowLng < 180;
  // The grid is used only with fewer than four latitude windows per point, or its counters would
  // be mostly empty. 100 points spread over 0.05 degrees need 275 windows and use it; over 0.1
  // degrees they need 550 and are sorted instead.
  if (m > 1 && narrow && (high - low) / kLatWindow < 4.0 * double(m)) {
    // The points of a centre span a few thousand windows of latitude at most, and each
    // window the whole width of the centre: the points are sorted by their window of
    // latitude (counting), then by longitude within it. A point meets those of its own
    // window and the next one's within the window of longitude; windows further apart are
    // more than a window of latitude apart.
    const size_t cells = static_cast<size_t>((high - low) / kLatWindow) + 1;
    // Clamped so that rounding cannot place the northernmost point beyond the last window.
    auto cellOf = [&](double latitude) { return std::min(cells - 1, static_cast<size_t>((latitude - low) / kLatWindow)); };
    std::vector<std::uint32_t> start(cells + 1, 0);
    // Counts are stored one place up, so that summing them turns each into the start of its
    // window: counts of 2, 0 and 3 give the starts 0, 2, 2 and the end 5.
    for (const Entry& e : byLatitude) ++start[cellOf(e.latitude) + 1];
    for (size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
    // A separate copy moves forward as points are placed, because `start` is still needed to mark
    // the window bounds.
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    std::vector<Entry> sorted(m);
    for (const Entry& e : byLatitude) sorted[next[cellOf(e.latitude)]++] = e;
    const auto byLng = [](const Entry& x, const Entry& y) { return x.longitude < y.longitude; };
    for (size_t c = 0; c < cells; ++c) {
      if (start[c + 1] - start[c] > 1) std::sort(sorted.begin() + start[c], sorted.begin() + start[c + 1], byLng);
    }
    for (size_t c = 0; c < cells; ++c) {
      const size_t end = start[c + 1], nextEnd = c + 1 < cells ? start[c + 2] : end;
      // It only moves east: the points of a window are visited by rising longitude, so one skipped
      // for an earlier point is too far west for the later ones as well.
      size_t from = end;  // the first of the next window not west of the point's window
      for (size_t a = start[c]; a < end; ++a) {
        const Entry& p = sorted[a];
        const double cosHere = flatMeasure ? std::cos(p.latitude * kRad) : 0;
        // Starting after the point itself, and looking only at the next window and not the
        // previous one, meets each pair once.
        for (size_t b = a + 1; b < end && sorted[b].longitude - p.longitude <= lngWindow; ++b) measure(p, sorted[b], cosHere);
        while (from < nextEnd && sorted[from].longitude < p.longitude - lngWindow) ++from;
        for (size_t b = from; b < nextEnd && sorted[b].longitude - p.longitude <= lngWindow; ++b) {
          // Points in neighbouring windows can be almost two windows apart, so the latitude needs
          // its own check here.
          if (sorted[b].latitude - p.latitude <= kLatWindow) measure(p, sorted[b], cosHere);
        }
      }
    }
  } else {
    // For scattered points, or a wide span of longitudes where neighbours may meet across the
    // 180th meridian. Sorting by latitude lets the inner loop stop at the first point beyond the
    // window, and `measure` handles the longitude.
    std::sort(byLatitude.begin(), byLatitude.end(), byLat);
    for (size_t a = 0; a < m; ++a) {
      const Entry& p = byLatitude[a];
      const double cosHere = flatMeasure ? std::cos(p.latitude * kRad) : 0;
      for (size_t b = a + 1; b < m && byLatitude[b].latitude - p.latitude <= kLatWindow; ++b) measure(p, byLatitude[b], cosHere);
    }
  }
  for (const auto& [i, j] : doubtful) {
    // The roots are compared again because an earlier pair in this loop may have joined these two
    // already.
    if (set.find(i) != set.find(j) && withinSpot(points[static_cast<size_t>(i)], points[static_cast<size_t>(j)]))
      set.join(i, j);
  }
  // groups in order of their first member; single members are left out
  std::vector<int> roots(static_cast<size_t>(n));
  std::vector<int> sizes(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    roots[static_cast<size_t>(i)] = set.find(i);
    ++sizes[static_cast<size_t>(roots[static_cast<size_t>(i)])];
  }
  std::vector<std::vector<int>> groups;
  std::vector<int> slotOfRoot(static_cast<size_t>(n), -1);
  // The lowest index of a set opens its group, so groups are ordered by first member and the
  // indexes within each rise. With 0 joined to 3 and 1 joined to 4, the result is {0, 3}, {1, 4},
  // and 2 is left out.
  for (int i = 0; i < n; ++i) {
    const int root = roots[static_cast<size_t>(i)];
    if (sizes[static_cast<size_t>(root)] < 2) continue;
    // A reference, so assigning to it below records the group's position for the members that
    // follow.
    int& slot = slotOfRoot[static_cast<size_t>(root)];
    if (slot < 0) {
      slot = static_cast<int>(groups.size());
      groups.emplace_back();
      groups.back().reserve(static_cast<size_t>(sizes[static_cast<size_t>(root)]));
    }
    groups[static_cast<size_t>(slot)].push_back(i);
  }
  return groups;
}

QHash<QString, SpotGroup> mapSpotGroups(const std::vector<MapSpotMember>& members) {
  std::vector<data::Point> points;
  points.reserve(members.size());
  for (const auto& m : members) points.push_back(m.point);
  return mapSpotGroups(members, nearnessGroups(points));
}

// Holds only members that share a spot; a key that is missing means the marker stands alone.
// `groups` must hold indexes into this same `members` list.
QHash<QString, SpotGroup> mapSpotGroups(const std::vector<MapSpotMember>& members,
                                        const std::vector<std::vector<int>>& groups) {
  std::vector<SpotGroup> byMember(members.size());
  placeSpotGroups(members, groups, byMember);
  QHash<QString, SpotGroup> out;
  for (size_t k = 0; k < members.size(); ++k) {
    if (byMember[k]) out.insert(members[k].key(), byMember[k]);
  }
  return out;
}

// Every member of a group receives the same shared list and not a copy. `byMember` must already
// have one entry per member, and entries outside the groups are left as they are.
void placeSpotGroups(const std::vector<MapSpotMember>& members, const std::vector<std::vector<int>>& groups,
                     std::vector<SpotGroup>& byMember) {
  for (const auto& group : groups) {
    auto list = std::make_shared<std::vector<MapSpotMember>>();
    list->reserve(group.size());
    for (int i : group) list->push_back(members[static_cast<size_t>(i)]);
    const SpotGroup shared = std::move(list);
    for (int i : group) byMember[static_cast<size_t>(i)] = shared;
  }
}

QHash<QString, double> stackMapLabels(const std::vector<MapStackLabel>& labels) {
  std::vector<data::Point> points;
  points.reserve(labels.size());
  for (const auto& l : labels) points.push_back(l.point);
  return stackMapLabels(labels, nearnessGroups(points));
}

QHash<QString, double> stackMapLabels(const std::vector<MapStackLabel>& labels, const std::vector<std::vector<int>>& groups) {
  const std::vector<double> lifts = stackMapLabelLifts(labels, groups);
  QHash<QString, double> out;
  for (size_t k = 0; k < labels.size(); ++k) {
    // Only lifted labels are stored, so a missing key means a lift of zero.
    if (lifts[k] > 0) out.insert(spotKey(labels[k].kind, labels[k].id), lifts[k]);
  }
  return out;
}

std::vector<double> stackMapLabelLifts(const std::vector<MapStackLabel>& labels,
                                       const std::vector<std::vector<int>>& groups) {
  std::vector<double> lifts(labels.size(), 0.0);
  for (const auto& group : groups) stackGroupLifts(labels, group, lifts);
  return lifts;
}

// Stacks the visible labels of one spot upwards, each at least 18 above the one before and none
// below the group's largest clearance. With bottoms of 10, 10 and 40 and no clearance, the
// positions are 10, 28 and 46, and the lifts 0, 18 and 6.
void stackGroupLifts(const std::vector<MapStackLabel>& labels, const std::vector<int>& group,
                     std::vector<double>& lifts) {
  double floor = -std::numeric_limits<double>::infinity();
  std::vector<const MapStackLabel*> visible;
  visible.reserve(group.size());
  for (int i : group) {
    const auto& l = labels[static_cast<size_t>(i)];
    // Every member is reset, hidden ones included, so values from an earlier use of the vector do
    // not remain.
    lifts[static_cast<size_t>(i)] = 0;
    // Hidden labels still contribute their clearance to the floor.
    if (l.clearance) floor = std::max(floor, *l.clearance);
    if (l.visible) visible.push_back(&l);
  }
  // The id settles the last ties, so labels with the same kind, number and text keep their places
  // from one build to the next whatever order they arrive in.
  std::sort(visible.begin(), visible.end(), [](const MapStackLabel* x, const MapStackLabel* y) {
    if (x->kind != y->kind) return static_cast<int>(x->kind) < static_cast<int>(y->kind);
    if (x->dailyNumber != y->dailyNumber) return x->dailyNumber < y->dailyNumber;
    if (x->text != y->text) return x->text < y->text;
    return x->id < y->id;
  });
  double previous = -std::numeric_limits<double>::infinity();
  for (const auto* l : visible) {
    const double position = std::max({l->bottom, floor, previous + 18});
    // The pointers lead into `labels`, so subtracting its start gives back the label's index.
    if (position > l->bottom) lifts[static_cast<size_t>(l - labels.data())] = position - l->bottom;
    previous = position;
  }
}

// Gathers the numbers of stops that share a spot, with pickups and drop-offs kept apart. A stop is
// compared with the first point of each group only, so unlike in nearnessGroups() nearness does
// not carry over from member to member.
std::vector<MapStopNumberGroup> mapStopNumberGroups(const std::vector<RouteStopEntry>& stops) {
  std::vector<MapStopNumberGroup> groups;
  for (const auto& stop : stops) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const MapStopNumberGroup& g) {
      return g.pickup == stop.pickup && withinSpot(g.point, stop.point);
    });
    if (it != groups.end()) {
      it->numbers.push_back(stop.number);
    } else {
      groups.push_back(MapStopNumberGroup{stop.pickup, stop.point, {stop.number}});
    }
  }
  return groups;
}

// Gives columns, then rows. Up to four numbers stand in one column; beyond that the grid is close
// to square with at most four columns, so 5 gives 3 by 2 and 17 gives 4 by 5.
std::pair<int, int> stopNumberGrid(int count) {
  if (count <= 4) return {1, std::max(count, 0)};
  const int columns = std::min(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))), 4);
  return {columns, (count + columns - 1) / columns};
}

// ---- routes ----

std::vector<std::optional<data::Point>> routeLegStops(const json::array& anchors) {
  // Gives one entry for each anchor object that is not CURRENT, in order. The first is none unless
  // the route starts at the courier's own point, because no leg leads to the place where the route
  // begins. The empty entry stays in the list so that later positions, and the leg numbers taken
  // from them, do not shift.
  std::vector<std::optional<data::Point>> out;
  bool startsAtCourier = false;
  if (!anchors.empty() && anchors.front().is_object()) {
    const auto& first = anchors.front().get_object();
    startsAtCourier = text(first, "kind") == QLatin1String("CURRENT") && data::point(data::member(first, "point"));
  }
  size_t k = 0;
  for (const auto& a : anchors) {
    if (!a.is_object()) continue;
    const auto& anchor = a.get_object();
    if (text(anchor, "kind") == QLatin1String("CURRENT")) continue;
    if (startsAtCourier || k > 0) {
      out.push_back(data::point(data::member(anchor, "point")));
    } else {
      out.push_back(std::nullopt);
    }
    ++k;
  }
  return out;
}

// Finds the vertex where the route first reaches the stop, which need not be the closest one
// overall. With distances 200, 50, 20, 60 and 5 the limit is 35, so the search stops at the 20 and
// a later pass at 5 is not taken. Without a measurable distance it returns `start`.
size_t stopVertexIndex(const std::vector<data::Point>& points, const data::Point& stop, size_t start) {
  if (start >= points.size()) return start;
  std::vector<double> d(points.size(), std::numeric_limits<double>::infinity());
  double smallest = std::numeric_limits<double>::infinity();
  for (size_t i = start; i < points.size(); ++i) {
    const double m = mapDistance(points[i], stop);
    // An unmeasurable distance becomes infinite, so that vertex cannot fall within the limit.
    d[i] = std::isfinite(m) ? m : std::numeric_limits<double>::infinity();
    smallest = std::min(smallest, d[i]);
  }
  if (!std::isfinite(smallest)) return start;
  const double limit = smallest + 30;
  size_t i = start;
  while (i < points.size() && !(d[i] <= limit)) ++i;
  if (i >= points.size()) return start;
  while (i + 1 < points.size() && d[i + 1] < d[i]) ++i;
  return i;
}

// Cuts the line at each stop's vertex, and neighbouring legs share that vertex so they meet when
// drawn. With ten points and stops at vertices 4 and 9, the legs run from 0 to 4 and from 4 to 9.
// Fewer than two points give no legs.
std::vector<RouteLeg> splitRouteIntoLegs(const std::vector<data::Point>& points,
                                         const std::vector<std::optional<data::Point>>& stops) {
  std::vector<RouteLeg> legs;
  if (points.size() < 2) return legs;
  const size_t last = points.size() - 1;
  size_t start = 0;
  for (size_t n = 0; n < stops.size(); ++n) {
    // A stop without a point makes no cut but keeps its number, so the following leg may be 2 with
    // no leg 1.
    if (!stops[n] || start >= last) continue;
    const size_t v = stopVertexIndex(points, *stops[n], start);
    // A stop at the current start would make a leg of a single point, so it is passed over.
    if (v > start) {
      legs.push_back({static_cast<int>(n) + 1,
                      std::vector<data::Point>(points.begin() + std::ptrdiff_t(start), points.begin() + std::ptrdiff_t(v) + 1)});
      start = v;
    }
  }
  if (start >= last) return legs;
  if (!legs.empty()) {
    // The rest of the line goes to the last leg. That leg already ends at `start`, so copying
    // begins one vertex later.
    legs.back().points.insert(legs.back().points.end(), points.begin() + std::ptrdiff_t(start) + 1, points.end());
  } else {
    legs.push_back({1, std::vector<data::Point>(points.begin() + std::ptrdiff_t(start), points.end())});
  }
  return legs;
}

// Each pair is an offset and a length of at most 30 points. Steps of 29 make neighbours share a
// point, so the line has no gaps: 60 points give (0, 30), (29, 30) and (58, 2).
std::vector<std::pair<size_t, size_t>> routeChunks(size_t n) {
  std::vector<std::pair<size_t, size_t>> out;
  // Also keeps `n - 1` from wrapping round to a huge value when n is 0.
  if (n < 2) return out;
  for (size_t offset = 0; offset < n - 1; offset += 29) out.emplace_back(offset, std::min<size_t>(30, n - offset));
  return out;
}

QString routeSummaryText(double meters, double seconds) {
  const QString km = QString::number(meters / 1000.0, 'f', 1);
  const long long minutes = static_cast<long long>(std::ceil(seconds / 60.0));
  return km + QStringLiteral(" km · ") + QString::number(minutes) + QStringLiteral(" dk · Trafik hariç");
}

}  // namespace map_presentation
