/*
 * Builds the ordered stops of a courier's route and checks edits to that order. courierRouteStops
 * gathers the held orders, reads the stored plan and lets normalizeStops reconcile the two; a
 * service projection replaces the result only if it holds exactly the same stops in a valid order.
 * courierMapStops extends that list for the map. dropStop and moveStop work on a copy and return
 * it only when validStopOrder accepts it, so the caller's list stays as it was.
 */
#include "domain/route_stops.h"

#include "core/data.h"
#include "core/record_fields.h"

#include <QSet>

#include <algorithm>

using namespace record_fields;
namespace json = boost::json;

json::object RouteStop::toJson() const {
  return json::object{{"orderId", orderId.toStdString()}, {"kind", kind.toStdString()}};
}

namespace order_sheet {

namespace {

// These texts are matched against stored plans and written out again by toJson, so they are part
// of the JSON format.
const QString kPickup = QStringLiteral("PICKUP");
const QString kDropoff = QStringLiteral("DROPOFF");

// In these statuses the pick-up is still ahead; any other held order gets only a drop-off stop.
bool needsPickup(const Order& order) {
  const std::string_view s = code(order, "status");
  return s == "ASSIGNED" || s == "EN_ROUTE_TO_PICKUP" || s == "AT_PICKUP";
}

// The orders the courier holds, by assignment.
struct RouteOrder {
  QString id;
  QString key;
  bool pickup;
};

std::vector<RouteOrder> routeOrders(const Order& courier, const OrderList& orders) {
  const QByteArray courierId = id(courier).toUtf8();
  // This view borrows the bytes of courierId, so that array must stay a named variable for the
  // whole loop.
  const std::string_view wanted(courierId.constData(), size_t(courierId.size()));
  std::vector<RouteOrder> out;
  for (const Order* o : orders) {
    if (!is(*o, "activeCourierId", wanted) || !activeCourierStatus(*o)) continue;
    const json::value* assigned = o->if_contains("courierAssignedAt");
    // The assignment time orders the route; a missing or null one falls back to the creation time.
    const QString key = assigned && !assigned->is_null() ? data::textOf(*assigned) : text(*o, "createdAt");
    out.push_back({id(*o), key, needsPickup(*o)});
  }
  // Keys are compared as text, not as instants. The id settles equal keys, so the result does not
  // depend on the order of the input list.
  std::sort(out.begin(), out.end(), [](const RouteOrder& a, const RouteOrder& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.id < b.id;
  });
  return out;
}

// Gives every held order its needed stops once, keeping the plan's order where it can. With A
// needing a pick-up and B not, the plan "drop A, drop B" becomes drop B, pick up A, drop A: A's
// drop-off is refused at first, then added at the end.
RouteStops normalizeStops(const std::vector<RouteOrder>& route, const RouteStops& plan) {
  QHash<QString, bool> held;  // order id -> needs a pick-up
  for (const RouteOrder& r : route) held.insert(r.id, r.pickup);
  RouteStops result;
  QSet<RouteStop> placed;
  auto append = [&](const RouteStop& stop) {
    const auto it = held.constFind(stop.orderId);
    if (it == held.cend()) return;
    const bool pickup = stop.kind == kPickup;
    if (!pickup && stop.kind != kDropoff) return;
    if (pickup && !*it) return;
    if (placed.contains(stop)) return;
    // A drop-off waits until its order's pick-up is placed, if it needs one.
    if (!pickup && *it && !placed.contains(RouteStop{stop.orderId, kPickup})) return;
    placed.insert(stop);
    result.push_back(stop);
  };
  if (plan.size() <= kMaxPlanStops)
    for (const RouteStop& s : plan) append(s);
  // Stops the plan lacks follow in assignment order. Pick-ups must go first, or append would
  // refuse the drop-offs that depend on them.
  for (const RouteOrder& r : route) append({r.id, kPickup});
  for (const RouteOrder& r : route) append({r.id, kDropoff});
  return result;
}

}  // namespace

RouteStops routeStopsOf(const json::value& stops) {
  RouteStops out;
  const json::array* list = stops.if_array();
  if (!list) return out;
  for (const json::value& v : *list) {
    const Order* o = v.if_object();
    if (!o) continue;
    const QString orderId = text(*o, "orderId");
    const QString kind = text(*o, "kind");
    // Trimming serves only the blank test; the id is kept as written. Duplicates also stay, and
    // normalizeStops drops them.
    if (orderId.trimmed().isEmpty() || (kind != kPickup && kind != kDropoff)) continue;
    out.push_back({orderId, kind});
  }
  return out;
}

RouteStops courierRouteStops(const Order& courier, const OrderList& orders, const Order* projection) {
  const Order& plan = object(courier, "routePlan");
  const RouteStops normalized = normalizeStops(routeOrders(courier, orders), routeStopsOf(data::member(plan, "stops")));
  if (!projection) return normalized;
  const Order& j = *projection;
  // A projection counts only when available, for this courier and made from the same plan
  // revision; otherwise its order may be outdated.
  if (!is(j, "status", "AVAILABLE") || !data::sameId(text(j, "courierId"), id(courier)) ||
      data::integer(data::member(j, "routePlanRevision")) != data::integer(data::member(plan, "revision")))
    return normalized;
  RouteStops projected;
  const json::value* anchors = j.if_contains("anchors");
  if (anchors && anchors->is_array()) {
    for (const json::value& v : anchors->get_array()) {
      const Order* a = v.if_object();
      // The CURRENT anchor is not a stop of an order.
      if (!a || is(*a, "kind", "CURRENT")) continue;
      const QString orderId = text(*a, "orderId");
      if (orderId.trimmed().isEmpty()) continue;
      projected.push_back({orderId, text(*a, "kind")});
    }
  }
  // validStopOrder rules out duplicates, so equal sizes plus every normalized stop being present
  // prove the two sets equal. An anchor of an unknown kind therefore fails the comparison.
  if (projected.size() != normalized.size() || !validStopOrder(projected)) return normalized;
  const QSet<RouteStop> have(projected.begin(), projected.end());
  for (const RouteStop& s : normalized)
    if (!have.contains(s)) return normalized;
  return projected;
}

bool validStopOrder(const RouteStops& stops) {
  // Pick-ups are collected first because a drop-off without one in the list is valid, as when the
  // package is already collected. "Drop 7" passes; "drop 7, pick up 7" does not.
  QSet<QString> pickups;
  for (const RouteStop& s : stops)
    if (s.kind == kPickup) pickups.insert(s.orderId);
  QSet<RouteStop> seen;
  QSet<QString> pickedUp;
  for (const RouteStop& s : stops) {
    if (seen.contains(s)) return false;
    seen.insert(s);
    if (s.kind == kPickup) {
      pickedUp.insert(s.orderId);
    } else if (pickups.contains(s.orderId) && !pickedUp.contains(s.orderId)) {
      return false;
    }
  }
  return true;
}

bool sameStops(const RouteStops& a, const RouteStops& b) { return a == b; }

std::optional<RouteStops> dropStop(const RouteStops& stops, int from, int to) {
  const int n = int(stops.size());
  if (from == to || from < 0 || to < 0 || from >= n || to >= n) return std::nullopt;
  RouteStops copy = stops;
  const RouteStop moved = copy[size_t(from)];
  // Erasing before inserting makes `to` the final index: moving 0 to 2 in a, b, c gives b, c, a.
  copy.erase(copy.begin() + from);
  copy.insert(copy.begin() + to, moved);
  if (!validStopOrder(copy)) return std::nullopt;
  return copy;
}

std::optional<RouteStops> moveStop(const RouteStops& stops, int index, int step) {
  const int n = int(stops.size());
  const int other = index + step;
  if (index < 0 || index >= n || other < 0 || other >= n) return std::nullopt;
  RouteStops copy = stops;
  std::swap(copy[size_t(index)], copy[size_t(other)]);
  if (!validStopOrder(copy)) return std::nullopt;
  return copy;
}

QString stopsLine(const RouteStops& stops, const QHash<QString, const Order*>& ordersById) {
  QStringList pieces;
  for (const RouteStop& s : stops) {
    const Order* order = ordersById.value(s.orderId);
    // A stop whose order is not in the map is left out of the line.
    if (!order) continue;
    pieces << orderShortCode(*order) + (s.kind == kPickup ? QStringLiteral(" Alım") : QStringLiteral(" Teslim"));
  }
  return pieces.join(QStringLiteral(" › "));
}

RouteStops courierMapStops(const Order& courier, const OrderList& orders, const QStringList& extraIds,
                           const Order* projection) {
  RouteStops stops = courierRouteStops(courier, orders, projection);
  QSet<RouteStop> have(stops.begin(), stops.end());
  for (const QString& extra : extraIds) {
    for (const QString& kind : {kPickup, kDropoff}) {
      RouteStop s{extra, kind};
      if (have.contains(s)) continue;
      // Recording each added stop keeps an id repeated in extraIds from adding it twice.
      have.insert(s);
      stops.push_back(std::move(s));
    }
  }
  return stops;
}

std::optional<QString> sheetRowMapCourierId(const Order& order) {
  const SheetTab tab = sheetTabOf(order);
  if (tab != SheetTab::assigned && tab != SheetTab::onTheWay) return std::nullopt;
  const QString courier = text(order, "activeCourierId");
  if (courier.isEmpty()) return std::nullopt;
  return courier;
}

QString restaurantMapName(const QString& name) {
  // Cutting by code points keeps a character outside the 16-bit range whole; the second trim
  // removes a space left at the cut.
  const QList<uint> points = name.trimmed().toUcs4();
  const QList<uint> head = points.mid(0, 15);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size()).trimmed();
}

json::array stopsJson(const RouteStops& stops) {
  json::array out;
  out.reserve(stops.size());
  for (const RouteStop& s : stops) out.emplace_back(s.toJson());
  return out;
}

}  // namespace order_sheet
