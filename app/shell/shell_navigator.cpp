#include "shell/shell_navigator.h"

#include "features/directory/accounts_view.h"

ShellNavigator::ShellNavigator(Workspace& workspace, OrderAction selectOrder)
    : workspace_(workspace), selectOrder_(std::move(selectOrder)) {}

void ShellNavigator::openOrder(const boost::json::object& order) {
  if (selectOrder_) selectOrder_(order);
}

void ShellNavigator::openCourier(QWidget* context, const boost::json::object& courier) {
  accounts::showAccount(context, workspace_, courier, true);
}

void ShellNavigator::openRestaurantAccount(QWidget* context, const boost::json::object& restaurant) {
  accounts::showAccount(context, workspace_, restaurant, false);
}
