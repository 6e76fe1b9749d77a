#pragma once
// The facts every order screen reads from an order record: its sheet tab, readiness and
// lateness, the operational day and the merge of live and finished orders for the
// lists, the short texts, the area labels and the predicates that gate the order
// commands. Pure functions over service records (string-keyed JSON objects); they keep
// no state, never change a record and never fail: a missing or mistyped member reads as
// its default. Rows, tabs and route stops built on them live in sheet_rows.h and
// route_stops.h.

#include "core/record_list.h"

#include <QDateTime>
#include <QString>

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

// The tabs of every order list, in display order.
enum class SheetTab { waiting, assigned, onTheWay, delivered, cancelled };
inline constexpr SheetTab kSheetTabs[] = {SheetTab::waiting, SheetTab::assigned, SheetTab::onTheWay,
                                          SheetTab::delivered, SheetTab::cancelled};

// The tone of a readiness timing (countdowns colour them grey, green, amber, red).
enum class TimingTone { neutral, success, warning, danger };

// The readiness of an order at an instant: what state it names, the "mm:ss" text (or
// "--:--" when no time runs) and its tone.
struct ReadinessTiming {
  QString label;
  QString text;
  TimingTone tone = TimingTone::neutral;
  friend bool operator==(const ReadinessTiming&, const ReadinessTiming&) = default;
};

// The courier-pool state of an order that can be in the pool or published to it.
enum class PoolState { inPool, outOfPool };

// From 04:00 to 04:00 of the next day, Istanbul time (fixed UTC+3); start belongs to the
// day, end does not.
struct OperationalDay {
  qint64 startMs = 0;
  qint64 endMs = 0;
  QDateTime start() const { return QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC); }
  QDateTime end() const { return QDateTime::fromMSecsSinceEpoch(endMs, Qt::UTC); }
  bool contains(qint64 ms) const { return ms >= startMs && ms < endMs; }
  friend bool operator==(const OperationalDay&, const OperationalDay&) = default;
};

namespace order_sheet {

using Order = boost::json::object;
// A list of orders that borrows the records of the lists it was made from: valid while
// those lists are not changed.
using OrderList = std::vector<const Order*>;

// Pointers to every record of a list, in order.
OrderList refs(const std::vector<Order>& orders);
OrderList refs(const RecordList& orders);

// The name of a tab as used in view keys ("waiting", "onTheWay", ...).
QString sheetTabName(SheetTab tab);

// ---- Reading conventions ---------------------------------------------------------
// The instant of an ISO-8601 date-time text, in milliseconds since the epoch; none for
// anything that is not such a text.
std::optional<qint64> timeOf(const boost::json::value& value);
std::optional<qint64> timeOf(const Order& order, std::string_view key);

// ---- Tabs and finishing ----------------------------------------------------------
bool centerSelfDelivered(const Order& order);
bool centerSelfDelivered(const boost::json::value& order);
SheetTab sheetTabOf(const Order& order);
SheetTab sheetTabOf(const boost::json::value& order);
// The same from the members it reads (none: missing): status, marketplaceFulfillment,
// pickedUpAt and activeCourierId.
SheetTab sheetTabOf(const boost::json::value* status, const boost::json::value* fulfillment,
                    const boost::json::value* pickedUpAt, const boost::json::value* activeCourierId);
bool orderFinished(const Order& order);

// ---- Readiness -------------------------------------------------------------------
ReadinessTiming readinessTiming(const Order& order, const QDateTime& now);
ReadinessTiming readinessTiming(const Order& order, qint64 nowMs);
TimingTone readinessTone(const Order& order, qint64 nowMs);
// Whole seconds as "mm:ss" (a negative value counts as 0; minutes are not capped).
QString minuteSecond(std::int64_t seconds);
// On the waiting tab and its readiness is overdue.
bool orderIsLate(const Order& order, const QDateTime& now);
bool orderIsLate(const Order& order, qint64 nowMs);
// The instant from which the order is late (orderIsLate holds from it on); none when it
// cannot become late as it stands.
std::optional<qint64> lateFrom(const Order& order);
// lateFrom of an order known to be on the waiting tab, from the members it reads (none:
// missing): preparedAt, readyAt (read already), source and createdAt.
std::optional<qint64> waitingLateFrom(const boost::json::value* preparedAt, std::optional<qint64> readyAt,
                                      const boost::json::value* source, const boost::json::value* createdAt);

// ---- The operational day and the merge of the lists ------------------------------
OperationalDay operationalDay(const QDateTime& instant);
OperationalDay operationalDay(qint64 ms);
// When the order finished (self-delivery start, delivery, cancellation; else creation).
std::optional<qint64> terminalAt(const Order& order);
// The candidate is a newer copy of the kept record (higher version; equal versions:
// a strictly later updatedAt).
bool newerOrderCopy(const Order& candidate, const Order& kept);
// What the order lists show: the live orders (newest copy of each, unfinished only),
// then the day's delivered and cancelled orders, newest finish first.
OrderList sheetSourceOrders(const OrderList& live, const OrderList& delivered, const OrderList& cancelled,
                            const OperationalDay& day);
// The centre's finished history leaves out marketplace-fulfilled orders that the
// restaurant did not deliver itself.
bool shownInCenterHistory(const Order& order);

// ---- Short texts -----------------------------------------------------------------
// The order's daily number when at least 1, else its display code or id.
QString orderShortCode(const Order& order);
QString orderShortCode(const boost::json::value& order);
// "HH:mm" in Istanbul of the instant in the value's text, or "".
QString istanbulClock(const boost::json::value& value);
QString dropoffAreaLabel(const Order& order);
QString addressAreaLabel(const boost::json::value& address);

// ---- Predicates of the order commands ---------------------------------------------
bool orderCanBeCancelled(const Order& order);
bool hasActiveReturnFlow(const Order& order);
bool cancelledCanReopen(const Order& order);
bool deliveredCanReopen(const Order& order);
bool selectableForCourierDispatch(const Order& order);
bool unassignAvailable(const Order& order);
bool courierChangeAllowed(const Order& order);
bool orderPoolPublishable(const Order& order);
std::optional<PoolState> poolStateOf(const Order& order);
// One of the statuses in which a courier holds the order.
bool activeCourierStatus(const Order& order);

}  // namespace order_sheet
