#include "features/couriers/courier_accounts.h"

Task<void> courier_accounts::showCourierMoney(QWidget*, Workspace&, const QString&, const QString&,
                                              std::function<void()>) {
  return resolvedTask();
}

Task<bool> courier_stops::openCourierStops(QWidget*, Workspace&, const boost::json::object&,
                                           std::optional<std::vector<boost::json::object>>) {
  return resolvedTask(false);
}
