#pragma once
// The live page "Harita": the operations map with the work lists, the selected order's
// panel and the dispatch panel.

#include <boost/json.hpp>

#include <QWidget>

#include <functional>
#include <optional>

class DispatchController;
class MessageDesk;
class OrderPanel;
class Preferences;
class Workspace;

class LiveView : public QWidget {
  Q_OBJECT
 public:
  using Opener = std::function<void(const boost::json::object&)>;
  LiveView(Workspace& workspace, DispatchController& dispatch, OrderPanel& liveOrders, OrderPanel& liveOrdersSecond,
           Preferences& preferences, MessageDesk& desk, std::optional<boost::json::object> selectedOrder,
           Opener onOrder, std::function<void()> onCloseOrder, Opener onCourier, QWidget* parent = nullptr);
  void setSelectedOrder(std::optional<boost::json::object> order) { selectedOrder_ = std::move(order); }
  const std::optional<boost::json::object>& selectedOrder() const { return selectedOrder_; }

 private:
  Workspace& workspace_;
  DispatchController& dispatch_;
  std::optional<boost::json::object> selectedOrder_;
  Opener onOrder_;
  std::function<void()> onCloseOrder_;
  Opener onCourier_;
};
