#pragma once
// The live page's rules, without widgets: how its width is shared, its stored layout, the
// work lists' search and the courier strip's order.

#include <boost/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

class Preferences;
class Workspace;

namespace live {

namespace json = boost::json;

enum class ListSize { hidden, normal, large };
QString listSizeName(ListSize size);
ListSize listSizeFrom(const QString& name);  // an unknown text reads as normal

inline constexpr double kDefaultPanelWidth = 380;
// "live.panelWidth" read at start: clamped to 320..520.
double readPanelWidth(const Preferences& preferences);

// The width of one work list: 420 on a page of at least 1300 px, else 380.
double listWidth(double pageWidth);
// The lists column: none when the lists are closed or both hidden (the rail stands there
// instead), twice the list width when both are large.
double listsColumnWidth(double pageWidth, bool listOpen, const std::array<ListSize, 2>& sizes);
bool listsShown(bool listOpen, const std::array<ListSize, 2>& sizes);
// The side panel's width: the room left beside 360 px of map (300..520), no wider than
// the operator's width and never below 300.
double panelDisplayWidth(double pageWidth, double listsWidth, double panelWidth);

// The list that takes orders tapped on the map.
int mapSelectionList(bool listOpen, const std::array<ListSize, 2>& sizes, int activeList);
// The list whose rows the map emphasises; none while the lists are closed or both hidden.
std::optional<int> emphasisedList(bool listOpen, const std::array<ListSize, 2>& sizes, int activeList);

// The search text of an order in a work list, and whether it matches a query.
QString orderSearchText(const json::object& order, const QString& restaurantName, const std::optional<QString>& courierName);
bool matches(const json::object& order, const QString& query, const QString& restaurantName,
             const std::optional<QString>& courierName);

// What the strip reads of each courier's id and name, by position in the courier list:
// the id text, the name folded for search and that name's place among all the names, and
// the courier's look (stripLook). Made at one records revision of the workspace and
// brought to the next by its courier changes alone: the keys of removed couriers go,
// those of added ones are read, a changed courier's look is read and its name only when
// the look moved (a courier that only moved keeps its keys), and the rest move with their
// couriers (found by id). From any other revision, or while an id is listed twice, they
// are read afresh.
struct StripKeys {
  std::optional<quint64> records;  // the workspace's records revision they were made at
  QString center;
  std::vector<QString> ids, names;
  std::vector<int> nameOrder;  // equal names share a place
  // Made by updateStripKeys only: each courier's look and the content revision of the
  // record it was read from.
  std::vector<quint64> looks, revisions;
};
// A fingerprint of everything a courier's record holds but its location: what the strip
// shows of a courier and where it lists it follow that part alone (and the location's age).
quint64 stripLook(const json::object& courier);
// Reads the keys of these couriers afresh (without their looks).
void readStripKeys(StripKeys& keys, const std::vector<json::object>& couriers);
// Brings the keys to the workspace's couriers; true when they read or lie otherwise than
// before, looks included (false: the same keys and looks in the same places).
bool updateStripKeys(StripKeys& keys, const Workspace& workspace);

// The couriers of the strip, the busiest first (then by state, then by name).
std::vector<const json::object*> liveStripCouriers(const std::vector<json::object>& couriers,
                                                   const QHash<QString, int>& load, const QString& query);
// The same with the couriers' keys made for this list.
std::vector<const json::object*> liveStripCouriers(const std::vector<json::object>& couriers, const StripKeys& keys,
                                                   const QHash<QString, int>& load, const QString& query);
// "Vardiya bitiriyor", "Çevrimdışı", "Boşta", "Paketli" or "Dolu".
QString stripStateText(const json::object& courier, int load, long long capacity);
enum class LocationAge { none, stale, fresh };
LocationAge locationAge(const json::object& courier, const QDateTime& now);
QString stripTooltip(const json::object& courier, int load, long long capacity, long long unread, const QDateTime& now);

}  // namespace live
