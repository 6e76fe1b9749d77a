#include "features/couriers/courier_accounts.h"

// The courier money dialog lives with the other money accounts
// (features/accounts/courier_account_views.cpp).

Task<bool> courier_stops::openCourierStops(QWidget*, Workspace&, const boost::json::object&,
                                           std::optional<std::vector<boost::json::object>>) {
  return resolvedTask(false);
}
