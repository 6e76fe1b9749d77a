#pragma once
// The stops of a courier's route: the stored plan made consistent with the orders the
// courier holds, the service's projected order when it covers exactly those stops, the
// checks and edits of a stop order, the short stop line and the map's stop list. Pure
// functions; the courier stop editor saves an edited order through the route-plan
// command of the order panel.

#include "domain/order_sheet.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>
#include <vector>

// One stop: collect the package at the restaurant ("PICKUP") or hand it to the customer
// ("DROPOFF").
struct RouteStop {
  QString orderId;
  QString kind;

  bool isPickup() const { return kind == QLatin1String("PICKUP"); }
  // "PICKUP:42"
  QString text() const { return kind + QLatin1Char(':') + orderId; }
  // {"orderId": …, "kind": …}
  boost::json::object toJson() const;
  friend bool operator==(const RouteStop&, const RouteStop&) = default;
};

inline size_t qHash(const RouteStop& stop, size_t seed = 0) noexcept {
  return qHashMulti(seed, stop.orderId, stop.kind);
}

using RouteStops = std::vector<RouteStop>;

namespace order_sheet {

// A plan holds at most this many stops; a longer one is ignored as a whole.
inline constexpr size_t kMaxPlanStops = 100;

// The stops of a stored plan: objects with a non-blank orderId and a known kind.
RouteStops routeStopsOf(const boost::json::value& stops);
// The stops of the courier's orders in the order of its plan, or of the service's
// projection when that covers exactly the same stops in a valid order.
RouteStops courierRouteStops(const Order& courier, const OrderList& orders, const Order* projection = nullptr);
// No stop twice, and no stop of an order before that order's pick-up.
bool validStopOrder(const RouteStops& stops);
bool sameStops(const RouteStops& a, const RouteStops& b);
// The stop at `from` dragged to `to`; none when refused or the result is not valid.
std::optional<RouteStops> dropStop(const RouteStops& stops, int from, int to);
// The stop at `index` swapped with its neighbour `step` away; none when refused.
std::optional<RouteStops> moveStop(const RouteStops& stops, int index, int step);
// "7 Alım › 7 Teslim"
QString stopsLine(const RouteStops& stops, const QHash<QString, const Order*>& ordersById);
// The courier's stops followed by the pick-up and drop-off of each extra order.
RouteStops courierMapStops(const Order& courier, const OrderList& orders, const QStringList& extraIds,
                           const Order* projection = nullptr);
// The courier of an assigned or on-the-way row, or none.
std::optional<QString> sheetRowMapCourierId(const Order& order);
// The name cut to 15 characters for a map label.
QString restaurantMapName(const QString& name);

// The JSON list of stops as the route-plan save and the assignment send them.
boost::json::array stopsJson(const RouteStops& stops);

}  // namespace order_sheet
