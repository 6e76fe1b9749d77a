/*
 * Sorts an order record into one tab of the order lists and picks the short code it goes by,
 * reading the fields by name. No state is kept between calls. The tab rules run in a fixed order
 * with the finished states first, and the first match wins.
 */
#include "features/orders/order_sheet.h"

#include "core/data.h"


namespace order_sheet {

namespace {
QString text(const boost::json::value& record, std::string_view key) {
  return data::textOf(data::member(record, key));
}
// A field holding only spaces counts as absent.
bool present(const boost::json::value& record, std::string_view key) { return !text(record, key).trimmed().isEmpty(); }
}  // namespace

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

bool centerSelfDelivered(const boost::json::value& order) {
  return text(order, "marketplaceFulfillment") == QLatin1String("RESTAURANT_SELF") &&
         text(order, "status") != QLatin1String("CANCELLED");
}

SheetTab sheetTabOf(const boost::json::value& order) {
  const QString status = text(order, "status");
  if (status == QLatin1String("CANCELLED")) return SheetTab::cancelled;
  if (status == QLatin1String("DELIVERED")) return SheetTab::delivered;
  // Tested before the courier fields, so a RESTAURANT_SELF order that has an `activeCourierId`
  // still lands in delivered.
  if (centerSelfDelivered(order)) return SheetTab::delivered;
  if (status == QLatin1String("PICKED_UP") || status == QLatin1String("EN_ROUTE_TO_DROPOFF")) return SheetTab::onTheWay;
  // A recorded pickup outranks the courier id: with both set the order is on the way, not
  // assigned.
  if (present(order, "pickedUpAt")) return SheetTab::onTheWay;
  if (present(order, "activeCourierId")) return SheetTab::assigned;
  return SheetTab::waiting;
}

QString orderShortCode(const boost::json::value& order) {
  const std::int64_t daily = data::integer(data::member(order, "dailyNumber"));
  if (daily >= 1) return QString::number(daily);
  return data::orderLabel(order);
}

}  // namespace order_sheet
