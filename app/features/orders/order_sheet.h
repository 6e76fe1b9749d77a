#pragma once
// Pure rules over order records shared by the order lists.

#include <QString>

#include <boost/json.hpp>

// The tabs of every order list, in display order.
enum class SheetTab { waiting, assigned, onTheWay, delivered, cancelled };

namespace order_sheet {

// The name of a tab as used in view keys ("waiting", "onTheWay", ...).
QString sheetTabName(SheetTab tab);

bool centerSelfDelivered(const boost::json::value& order);
SheetTab sheetTabOf(const boost::json::value& order);
// The order's daily number when at least 1, else its display code or id.
QString orderShortCode(const boost::json::value& order);

}  // namespace order_sheet
