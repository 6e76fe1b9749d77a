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
  QString key() const { return spotKey(kind, id); }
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
bool waitingForCourier(const json::object& order);
int restaurantAlertLevel(const std::vector<const json::object*>& orders, const QDateTime& now);
int restaurantAlertLevel(const std::vector<json::object>& orders, const QDateTime& now);
std::vector<const json::object*> courierStopSequence(const QString& courierId, const std::vector<json::object>& orders);
std::optional<double> courierDirection(const json::object& courier, const std::vector<json::object>& orders);
QString courierMapLabel(const QString& fullName);
QColor mapCounterInk(const QColor& fill);

// ---- grouping ----
using SpotGroup = std::shared_ptr<const std::vector<MapSpotMember>>;
// Spot key -> the member's whole group (the same list for every member); single members
// have no entry.
QHash<QString, SpotGroup> mapSpotGroups(const std::vector<MapSpotMember>& members);
// Spot key -> upward lift in logical pixels, only for labels that move.
QHash<QString, double> stackMapLabels(const std::vector<MapStackLabel>& labels);
std::vector<MapStopNumberGroup> mapStopNumberGroups(const std::vector<RouteStopEntry>& stops);
// (columns, rows)
std::pair<int, int> stopNumberGrid(int count);

// The groups of items within 20 m of each other, chains included, as lists of input
// indexes in input order; groups ordered by their first member. Single items are left
// out. Exposed for tests and the benchmark.
std::vector<std::vector<int>> nearnessGroups(const std::vector<data::Point>& points);

}  // namespace map_presentation
