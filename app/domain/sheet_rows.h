#pragma once
// The rows of the order lists built from the order facts: the rows of each tab (the
// waiting tab around a selected order, framing its restaurant's other orders), the
// counts per tab, the rows of one restaurant or courier, the bulk actions a selection
// allows, the couriers directory groups and the short texts of an order row. Pure
// functions; sort keys and distances are computed once per call, never in comparators.

#include "core/data.h"
#include "core/kurus.h"
#include "domain/order_sheet.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// How a row is coloured.
enum class RowTone { waiting, late, assigned, own, other };
// The place of a row in a framed same-restaurant group.
enum class RowGroup { start, middle, end };
// How the waiting tab measures distances from its anchor: between pick-up points (the
// nearest restaurant first) or between drop-off points (the nearest delivery first).
enum class WaitingSort { pickup, dropoff };

// One row of an order list. The order is borrowed from the list the row was built from.
struct SheetRow {
  const boost::json::object* order = nullptr;
  RowTone tone = RowTone::waiting;
  // Metres, set only by a caller that measures one (the dispatch panel).
  std::optional<double> distance;
  std::optional<RowGroup> group;
  // The order's id text when the row was built from its facts (null: read from the order).
  QString knownId = {};
  QString id() const;
};

// The bulk actions a selection allows.
struct SelectionActions {
  bool assign = false;
  bool change = false;
  bool unassign = false;
  bool reopen = false;
  bool delivered = false;
  friend bool operator==(const SelectionActions&, const SelectionActions&) = default;
};

// The number of orders per tab.
struct TabCounts {
  std::array<int, 5> values{};
  int& operator[](SheetTab tab) { return values[size_t(tab)]; }
  int operator[](SheetTab tab) const { return values[size_t(tab)]; }
  friend bool operator==(const TabCounts&, const TabCounts&) = default;
};

namespace order_sheet {

using Courier = boost::json::object;
using CourierList = std::vector<const Courier*>;

// What the order lists read of one order, read once (the record is borrowed).
struct OrderFacts {
  const Order* order = nullptr;
  QString id;
  SheetTab tab = SheetTab::waiting;
  bool finished = false;
  // readyAt, else createdAt, else 0: the waiting and assigned tabs' order.
  qint64 readyKey = 0;
  // From when the order is late (orderIsLate), if ever.
  std::optional<qint64> lateFrom;
  // When a finished order finished (terminalAt); read for finished orders only.
  std::optional<qint64> finishedAt;
  // Delivered or cancelled (an order the restaurant delivered itself is finished, not closed).
  bool closed = false;
  // What the map reads besides, for an order that is not closed: where it is delivered,
  // its daily number and whether it waits for a courier.
  std::optional<data::Point> dropoff;
  long long dailyNumber = 0;
  bool waitingForCourier = false;
  // Published to the courier pool ("courierPoolPublishedAt" given) and held by no courier
  // ("activeCourierId" not given), both read as record_fields::present reads them.
  bool inCourierPool = false;
};
OrderFacts factsOf(const Order& order);

// Whether an order waits for a courier: no courier (null or the empty text) and a status
// of "CREATED", "SCHEDULED" or "OFFERED". Either value may be missing.
bool waitingForCourier(const boost::json::value* activeCourierId, const boost::json::value* status);

std::vector<SheetRow> sheetTabRows(SheetTab tab, const OrderList& orders, const QDateTime& now,
                                   const QStringList& anchorIds, WaitingSort sort);
// The same over facts read before. `changes`, when given, receives the instants between
// which the rows stay as they are (from, until): a waiting order turning late moves.
std::vector<SheetRow> sheetTabRows(SheetTab tab, const std::vector<const OrderFacts*>& orders, qint64 nowMs,
                                   const QStringList& anchorIds, WaitingSort sort,
                                   std::pair<qint64, qint64>* changes = nullptr);
std::vector<SheetRow> waitingRowsAroundAnchor(const Order& anchor, const OrderList& waiting, const QDateTime& now,
                                              WaitingSort sort);
TabCounts sheetTabCounts(const OrderList& orders);
std::vector<SheetRow> restaurantSheetRows(const QString& restaurantId, const OrderList& orders, const QDateTime& now);
std::vector<SheetRow> courierSheetRows(const Courier& courier, const OrderList& orders,
                                       const QHash<QString, int>& stopPositions);
SelectionActions selectionActions(const OrderList& selected);

// (couriers not on line, couriers on line): the idle ones by member number, the ones on
// line busiest first.
std::pair<CourierList, CourierList> courierDirectoryGroups(const CourierList& couriers,
                                                           const std::function<int(const QString&)>& load);
QString courierPackageAreasLabel(const OrderList& orders);
QString courierListStatusLabel(const Courier& courier, int packages);

// Dispatch distance: kilometres with one decimal from 1000 m of the unrounded value,
// else metres rounded to 10 (at least 10).
QString dispatchDistance(double metres);
QString deliveredRowText(const Order& order);
QString courierPackageStateLabel(const Order& order);
bool cashReturned(const Order& order);
// The cash to collect of a CASH order (0 for a negative amount or another method), none
// for an amount beyond the 64-bit range.
kurus::Amount rowCashKurus(const Order& order);
QString restaurantMapSelectLabel(const QString& name);
QString courierMapSelectLabel(const QString& name);

}  // namespace order_sheet
