#pragma once
// Preparation times of one restaurant's products: their save and help, and the dialog of
// the panel that shows and changes them (RestaurantPrepTimesPanel, with its edit dialog
// PrepTimeEditDialog; the rules in restaurant_prep_times_rules.h).

#include "core/async.h"

#include <boost/json.hpp>

#include <QString>

#include <optional>

class Api;
class Workspace;
class QWidget;

namespace operation_zone_help {
struct OperationZoneHelp;
}

namespace restaurant_prep_times {

namespace json = boost::json;

// PATCHes the change through Api::mutate; the reply's data as the changed view, or none when
// it is not an object (the caller then reads the view again, never takes an empty one).
Task<std::optional<json::object>> saveRestaurantPrepTimes(Api& api, const QString& restaurantId,
                                                          const json::object& body);

std::optional<operation_zone_help::OperationZoneHelp> prepTimesHelp();

// Opens the panel in a modal dialog; settles when it closes.
Task<void> showRestaurantPrepTimes(QWidget* context, Workspace& workspace, const QString& restaurantId);

}  // namespace restaurant_prep_times
