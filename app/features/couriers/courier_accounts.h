#pragma once
// The courier screens the dispatch panel opens: the courier's money account and its
// route stops.

#include "core/async.h"

#include <boost/json.hpp>

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;
class Workspace;

namespace courier_accounts {

// Opens the courier money dialog for a user with the finance right and completes when it
// closes; a user without the finance right gets nothing and it completes at once.
Task<void> showCourierMoney(QWidget* context, Workspace& workspace, const QString& courierId, const QString& fullName,
                            std::function<void()> onRecorded = {});

}  // namespace courier_accounts

namespace courier_stops {

// Opens the courier stops dialog (features/couriers/courier_stops.cpp); true when the
// stops were saved or the new orders assigned.
Task<bool> openCourierStops(QWidget* context, Workspace& workspace, const boost::json::object& courier,
                            std::optional<std::vector<boost::json::object>> newOrders = std::nullopt);

}  // namespace courier_stops
