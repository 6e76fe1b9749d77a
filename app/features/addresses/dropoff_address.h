#pragma once
// The rules around an order's drop-off address change: whether it may change, the notice
// after a change and the detail lines of a change in the order's activity.

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>

namespace dropoff_address {

// Active, not fulfilled by the marketplace, and no return under way.
bool dropoffAddressChangeable(const boost::json::value& order);
// "Adres güncellendi", with the price lines when the user may see money.
QString dropoffChangeNotice(const boost::json::value& change, bool showMoney);
// The "Hizmet bedeli" and "Hak ediş" lines of the amounts that moved; none without the right.
std::optional<QStringList> dropoffPriceChanges(const boost::json::value& record, bool showMoney,
                                               const QString& next = QStringLiteral("next"));
// Who changed it, the new address and, with the right, the price lines.
QStringList dropoffActivityDetails(const boost::json::value& activity, bool showMoney);

}  // namespace dropoff_address
