/*
 * Declares the navigator that lets views open orders, accounts, money screens and invitations
 * through the Navigator interface, without including the modules that show them. It keeps a
 * workspace reference and one callback, and no other state.
 */
#pragma once
// The shell's navigation: what a view opens in another subsystem (kit/navigator.h).

#include "kit/navigator.h"

#include <boost/json.hpp>

#include <functional>

class Workspace;

class ShellNavigator : public Navigator {
 public:
  using OrderAction = std::function<void(const boost::json::object&)>;

  // `selectOrder` shows an order in the shell's detail.
  ShellNavigator(Workspace& workspace, OrderAction selectOrder);

  void openOrder(const boost::json::object& order) override;
  void openOrderDialog(QWidget* context, const boost::json::object& order, const QString& name) override;
  void openCourier(QWidget* context, const boost::json::object& courier) override;
  Task<bool> openCourierStops(QWidget* context, const boost::json::object& courier,
                              std::optional<std::vector<boost::json::object>> newOrders) override;
  void openRestaurantAccount(QWidget* context, const boost::json::object& restaurant) override;
  // Takes the id first, while openRestaurantMoney takes the name first.
  void openCourierMoney(QWidget* context, const QString& courierId, const QString& fullName) override;
  void openRestaurantMoney(QWidget* context, const QString& name, const QString& restaurantId) override;
  void openInvite(QWidget* context) override;

 private:
  // Held by reference, so the workspace must outlive the navigator.
  Workspace& workspace_;
  OrderAction selectOrder_;
};
