#pragma once
// Opening another subsystem's screen from a view: an order in the shell's detail or in a
// dialog, a courier's detail or stops, a restaurant's account, a courier's or a
// restaurant's money, the invitation of new accounts. The shell implements it and hands it
// to the views it builds, so no subsystem includes another's views to open them.

#include "core/async.h"

#include <boost/json.hpp>

#include <QString>

#include <optional>
#include <vector>

class QWidget;

class Navigator {
 public:
  virtual ~Navigator() = default;
  // The order in the shell's order detail.
  virtual void openOrder(const boost::json::object& order) = 0;
  // The order's detail in a dialog over the context's window (470 px wide, as high as the
  // window less 80 px), the dialog named `name`.
  virtual void openOrderDialog(QWidget* context, const boost::json::object& order, const QString& name) = 0;
  // The courier's detail dialog over the context's window.
  virtual void openCourier(QWidget* context, const boost::json::object& courier) = 0;
  // The courier stops editor; true when the stops were saved or the new orders assigned.
  virtual Task<bool> openCourierStops(QWidget* context, const boost::json::object& courier,
                                      std::optional<std::vector<boost::json::object>> newOrders) = 0;
  // The restaurant's account dialog over the context's window.
  virtual void openRestaurantAccount(QWidget* context, const boost::json::object& restaurant) = 0;
  // The courier's money dialog (finance users only).
  virtual void openCourierMoney(QWidget* context, const QString& courierId, const QString& fullName) = 0;
  // The restaurant's money dialog (finance users only).
  virtual void openRestaurantMoney(QWidget* context, const QString& name, const QString& restaurantId) = 0;
  // The dialog that invites couriers and restaurants to the centre.
  virtual void openInvite(QWidget* context) = 0;
};
