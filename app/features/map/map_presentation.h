#pragma once
// How the operations map presents couriers, restaurants and delivery points: pure rules,
// no state, no input or output. Missing or ill-typed record fields give the neutral
// answer. The marker builder calls them on every rebuild; the courier strip and manual
// dispatch share courierOnMap and courierMapLabel.

#include "core/data.h"

#include <boost/json.hpp>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace map_presentation {

namespace json = boost::json;

enum class MapSpotKind { courier, restaurant, destination };
QString kindName(MapSpotKind kind);
// "courier:<id>" and so on.
QString spotKey(MapSpotKind kind, const QString& id);

struct MapSpotMember {
  MapSpotKind kind = MapSpotKind::courier;
  QString id;
  data::Point point;
  // Its key when the maker had it at hand (a marker build keeps one per id); made from
  // the kind and id otherwise.
  QString spot;
  QString key() const { return spot.isEmpty() ? spotKey(kind, id) : spot; }
};

struct MapStackLabel {
  MapSpotKind kind = MapSpotKind::courier;
  QString id;
  data::Point point;
  bool visible = true;
  double bottom = 0;
  std::optional<double> clearance;
  QString text;
  std::int64_t dailyNumber = 0;
};

struct RouteStopEntry {
  int number = 0;
  bool pickup = false;
  data::Point point;
};

struct MapStopNumberGroup {
  bool pickup = false;
  data::Point point;
  std::vector<int> numbers;
  friend bool operator==(const MapStopNumberGroup&, const MapStopNumberGroup&) = default;
};

// ---- distance ----
// The Vincenty distance on the WGS84 ellipsoid in metres, unrounded; NaN when the
// iteration does not settle (nearly antipodal points).
double vincentyMeters(const data::Point& a, const data::Point& b);
// The map distance: Vincenty rounded to whole metres, halves away from zero; NaN stays NaN.
double mapDistance(const data::Point& a, const data::Point& b);
// Rounded distance strictly below 20 m (NaN never is).
bool withinSpot(const data::Point& a, const data::Point& b);

// ---- couriers and orders ----
// The courier has asked to finish its shift: finishShiftRequestedAt holds a value that
// is not null. Missing or null is not finishing.
bool finishingShift(const json::object& courier);
bool courierOnMap(const json::object& courier, std::int64_t packageCount);
// The members of a courier the map reads (null: absent), found in one pass over its members
// instead of a search for each: a busy map reads thousands of couriers at each build.
struct CourierMembers {
  const json::value* id = nullptr;
  const json::value* status = nullptr;
  const json::value* availability = nullptr;
  const json::value* currentLocation = nullptr;
  const json::value* finishShiftRequestedAt = nullptr;
  const json::value* fullName = nullptr;
};
CourierMembers courierMembers(const json::object& courier);
bool finishingShift(const CourierMembers& courier);
bool courierOnMap(const CourierMembers& courier, std::int64_t packageCount);
bool waitingForCourier(const json::object& order);
// The same from the order's activeCourierId and status members already found (null: absent).
bool waitingForCourier(const json::value* activeCourierId, const json::value* status);
int restaurantAlertLevel(const std::vector<const json::object*>& orders, const QDateTime& now);
// The same, also bringing `steadyUntil` (ms since the epoch) back to the first later
// instant at which the level of one of the orders may change (now itself when unknown).
int restaurantAlertLevel(const std::vector<const json::object*>& orders, const QDateTime& now, qint64& steadyUntil);
int restaurantAlertLevel(const std::vector<json::object>& orders, const QDateTime& now);
// What an order's alert level is made of, read once from its members: the level at any
// instant then follows from these alone (alertLevelAt), so a reader that keeps them for an
// order's content need not read its members again as the time passes.
struct OrderAlert {
  enum class Kind : quint8 { none, waiting, ready };
  Kind kind = Kind::none;  // none: never an alert (level 0 at every instant)
  bool prepared = false;   // the order has a preparedAt
  qint64 at = 0;           // waiting: the instant its wait counts from; ready: its reference instant
  friend bool operator==(const OrderAlert&, const OrderAlert&) = default;
};
OrderAlert orderAlert(const json::object& order);
// The order's level at `now` (ms since the epoch), bringing `changes` back to the first
// later instant at which it may differ (as restaurantAlertLevel does).
int alertLevelAt(const OrderAlert& alert, qint64 now, qint64& changes);
std::vector<const json::object*> courierStopSequence(const QString& courierId, const std::vector<json::object>& orders);
std::vector<const json::object*> courierStopSequence(const QString& courierId,
                                                     const std::vector<const json::object*>& orders);
std::optional<double> courierDirection(const json::object& courier, const std::vector<json::object>& orders);
std::optional<double> courierDirection(const json::object& courier, const std::vector<const json::object*>& orders);
// The two halves of courierDirection: where the courier heads (its last stop's delivery
// point) and the heading from a fix to it (none within 100 m).
std::optional<data::Point> courierHeadingTarget(const json::object& courier, const std::vector<const json::object*>& orders);
std::optional<double> headingTo(const data::Point& from, const data::Point& to);
QString courierMapLabel(const QString& fullName);
QColor mapCounterInk(const QColor& fill);

// ---- grouping ----
using SpotGroup = std::shared_ptr<const std::vector<MapSpotMember>>;
// Spot key -> the member's whole group (the same list for every member); single members
// have no entry.
QHash<QString, SpotGroup> mapSpotGroups(const std::vector<MapSpotMember>& members);
// Spot key -> upward lift in logical pixels, only for labels that move.
QHash<QString, double> stackMapLabels(const std::vector<MapStackLabel>& labels);
// The same two from the nearness groups of the items' points, made once by the caller
// (a marker build whose labels stand at its members' points).
QHash<QString, SpotGroup> mapSpotGroups(const std::vector<MapSpotMember>& members,
                                        const std::vector<std::vector<int>>& groups);
QHash<QString, double> stackMapLabels(const std::vector<MapStackLabel>& labels, const std::vector<std::vector<int>>& groups);
// The same lifts by label, in the labels' order (0: not lifted).
std::vector<double> stackMapLabelLifts(const std::vector<MapStackLabel>& labels,
                                       const std::vector<std::vector<int>>& groups);
// The lifts of one group's labels alone, written into `lifts` (by label; its other
// entries are left).
void stackGroupLifts(const std::vector<MapStackLabel>& labels, const std::vector<int>& group,
                     std::vector<double>& lifts);
// The same groups by member index: gives each member of `groups` its whole group (the
// same list for every member of it) in `byMember` (one entry per member); others are left.
void placeSpotGroups(const std::vector<MapSpotMember>& members, const std::vector<std::vector<int>>& groups,
                     std::vector<SpotGroup>& byMember);
std::vector<MapStopNumberGroup> mapStopNumberGroups(const std::vector<RouteStopEntry>& stops);
// (columns, rows)
std::pair<int, int> stopNumberGrid(int count);

// ---- routes ----
struct RouteLeg {
  int index = 1;  // 1-based position in the stop list of the stop where the leg ends
  std::vector<data::Point> points;
};
// One entry per stop anchor (kind not "CURRENT"): its point, or none for a stop that ends
// no leg (the first stop of a route that does not start at the courier).
std::vector<std::optional<data::Point>> routeLegStops(const json::array& anchors);
std::vector<RouteLeg> splitRouteIntoLegs(const std::vector<data::Point>& points,
                                         const std::vector<std::optional<data::Point>>& stops);
// The vertex (from start) at which the line passes the stop: the first vertex within 30 m
// of the closest approach, then on while the next vertex comes closer.
size_t stopVertexIndex(const std::vector<data::Point>& points, const data::Point& stop, size_t start);
// The estimate chunks of a route of n points: up to 30 points each, sharing one point,
// as (offset, count).
std::vector<std::pair<size_t, size_t>> routeChunks(size_t n);
// "4.3 km · 12 dk · Trafik hariç"
QString routeSummaryText(double meters, double seconds);

// The groups of items within 20 m of each other, chains included, as lists of input
// indexes in input order; groups ordered by their first member. Single items are left
// out. Exposed for tests and the benchmark.
std::vector<std::vector<int>> nearnessGroups(const std::vector<data::Point>& points);

}  // namespace map_presentation
