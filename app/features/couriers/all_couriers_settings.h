#pragma once
// Rules of the all-couriers settings table and its bulk settings: the search and the
// bands the bulk pay card opens with.

#include <boost/json.hpp>

#include <QString>

namespace all_couriers_settings {

// Every word of the search occurs in the courier's folded fullName; an empty search
// matches every row.
bool courierSettingsMatches(const boost::json::object& row, const QString& search);
// The bands of a centre tariff for the pay card: its distanceBands when there are any,
// else the two bands of its legacy threshold pricing, else none (a flat fee).
boost::json::array courierTariffBands(const boost::json::object& tariff);

}  // namespace all_couriers_settings
