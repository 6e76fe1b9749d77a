#pragma once
// Opening another subsystem's screen from a view: an order in the shell's detail, a
// courier's detail, a restaurant's account. The shell implements it and hands it to the
// views it builds, so no subsystem includes another's views to open them.

#include <boost/json.hpp>

class QWidget;

class Navigator {
 public:
  virtual ~Navigator() = default;
  // The order in the shell's order detail.
  virtual void openOrder(const boost::json::object& order) = 0;
  // The courier's detail dialog over the context's window.
  virtual void openCourier(QWidget* context, const boost::json::object& courier) = 0;
  // The restaurant's account dialog over the context's window.
  virtual void openRestaurantAccount(QWidget* context, const boost::json::object& restaurant) = 0;
};
