#include "features/livemap/live_view.h"

#include "features/map/map_marker_filter_button.h"
#include "features/map/operations_map.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// Until the live page's lists and panels arrive, the page is the operations map with its
// filter button.
LiveView::LiveView(Workspace& workspace, DispatchController& dispatch, OrderPanel&, OrderPanel&, Preferences& preferences,
                   MessageDesk&, std::optional<boost::json::object> selectedOrder, Opener onOrder,
                   std::function<void()> onCloseOrder, Opener onCourier, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      dispatch_(dispatch),
      selectedOrder_(std::move(selectedOrder)),
      onOrder_(std::move(onOrder)),
      onCloseOrder_(std::move(onCloseOrder)),
      onCourier_(std::move(onCourier)),
      preferences_(preferences),
      filter_(MapMarkerFilter::read(preferences)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* controls = new QWidget();
  controls->setObjectName(QStringLiteral("live-map-controls"));
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  filterButton_ = new MapMarkerFilterButton(
      filter_, [this](MapMarkerGroup g, bool on) { applyFilter(filter_.withGroup(g, on)); },
      [this](MapMarkerGroup g, bool on) { applyFilter(filter_.withName(g, on)); },
      [this](bool on) { applyFilter(filter_.withSubzones(on)); }, controls);
  row->addWidget(filterButton_);

  OperationsMapParams params;
  params.externalFocus = true;
  params.rememberCamera = true;
  params.overlayControls = controls;
  params.showSubzones = filter_.subzones();
  params.markerFilter = filter_;
  map_ = new OperationsMap(workspace_, std::move(params), systemClock(), this);
  map_->setObjectName(QStringLiteral("live-map"));
  layout->addWidget(map_);
}

void LiveView::applyFilter(const MapMarkerFilter& filter) {
  filter_ = filter;
  filterButton_->setFilter(filter_);
  OperationsMapParams params = map_->params();
  params.showSubzones = filter_.subzones();
  params.markerFilter = filter_;
  map_->setParams(std::move(params));
  filter_.save(preferences_);
}
