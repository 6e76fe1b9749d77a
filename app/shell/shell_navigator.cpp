/*
 * Turns navigation requests from views into calls to the feature modules, adding the shared
 * workspace to each. Opening an order is the exception: it goes to the callback given at
 * construction. The widget passed as context is handed on unchanged, and nothing is remembered
 * between calls.
 */
#include "shell/shell_navigator.h"

#include "features/accounts/courier_accounts.h"
#include "features/accounts/restaurant_accounts.h"
#include "features/couriers/courier_stops.h"
#include "features/directory/accounts_view.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_panel.h"
#include "features/setup/invitations.h"

ShellNavigator::ShellNavigator(Workspace& workspace, OrderAction selectOrder)
    : workspace_(workspace), selectOrder_(std::move(selectOrder)) {}

void ShellNavigator::openOrder(const boost::json::object& order) {
  // Without a callback the request is dropped silently.
  if (selectOrder_) selectOrder_(order);
}

void ShellNavigator::openOrderDialog(QWidget* context, const boost::json::object& order, const QString& name) {
  orders::openOrderCard(context, workspace_, order, name);
}

void ShellNavigator::openCourier(QWidget* context, const boost::json::object& courier) {
  // The last argument picks the kind of account: true for a courier here, false in
  // openRestaurantAccount.
  accounts::showAccount(context, workspace_, *this, courier, true);
}

Task<bool> ShellNavigator::openCourierStops(QWidget* context, const boost::json::object& courier,
                                            std::optional<std::vector<boost::json::object>> newOrders) {
  // The list is taken by value and moved on, which spares a copy of the orders.
  return courier_stops::openCourierStops(context, workspace_, courier, std::move(newOrders));
}

void ShellNavigator::openRestaurantAccount(QWidget* context, const boost::json::object& restaurant) {
  accounts::showAccount(context, workspace_, *this, restaurant, false);
}

void ShellNavigator::openCourierMoney(QWidget* context, const QString& courierId, const QString& fullName) {
  courier_accounts::showCourierMoney(context, workspace_, courierId, fullName);
}

void ShellNavigator::openRestaurantMoney(QWidget* context, const QString& name, const QString& restaurantId) {
  // Name comes before id here, the reverse of openCourierMoney; both are QString, so a swap would
  // still compile.
  restaurant_accounts::showRestaurantAccount(context, workspace_, name, restaurantId);
}

void ShellNavigator::openInvite(QWidget* context) { invite::showInviteDialog(context, workspace_); }
