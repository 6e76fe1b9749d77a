#pragma once
// The live page "Harita": the operations map with the work lists, the selected order's
// panel and the dispatch panel.

#include "features/map/map_marker_filter.h"

#include <boost/json.hpp>

#include <QWidget>

#include <functional>
#include <optional>

class DispatchController;
class MapMarkerFilterButton;
class OperationsMap;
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
  OperationsMap* map() const { return map_; }
  MapMarkerFilterButton* filterButton() const { return filterButton_; }
  const MapMarkerFilter& markerFilter() const { return filter_; }

 private:
  Workspace& workspace_;
  DispatchController& dispatch_;
  std::optional<boost::json::object> selectedOrder_;
  Opener onOrder_;
  std::function<void()> onCloseOrder_;
  Opener onCourier_;
  Preferences& preferences_;
  MapMarkerFilter filter_;
  OperationsMap* map_ = nullptr;
  MapMarkerFilterButton* filterButton_ = nullptr;

  void applyFilter(const MapMarkerFilter& filter);
};
