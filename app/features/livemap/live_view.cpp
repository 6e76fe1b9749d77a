#include "features/livemap/live_view.h"

#include "features/map/map_marker_filter_button.h"
#include "features/map/operations_map.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/accounts/accounts_view.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/dispatch/dispatch_panel.h"
#include "features/messages/message_desk.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// Until the live page's lists and panels arrive, the page is the operations map with its
// filter button.
LiveView::LiveView(Workspace& workspace, DispatchController& dispatch, OrderPanel&, OrderPanel&, Preferences& preferences,
                   MessageDesk& desk, std::optional<boost::json::object> selectedOrder, Opener onOrder,
                   std::function<void()> onCloseOrder, Opener onCourier, QWidget* parent)
    : QWidget(parent),
      desk_(desk),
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

  // The side panel with dispatch, beside the page.
  sidePanel_ = new QWidget(this);
  sidePanel_->setObjectName(QStringLiteral("live-side-panel"));
  sidePanel_->setFixedWidth(420);
  sidePanel_->setStyleSheet(QStringLiteral("#live-side-panel{background:white;border-left:1px solid #E4E1D9;}"));
  auto* side = new QVBoxLayout(sidePanel_);
  side->setContentsMargins(0, 0, 0, 0);
  sidePanel_->hide();
  connect(&dispatch_, &DispatchController::changed, this, &LiveView::syncDispatchPanel);
  syncDispatchPanel();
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

void LiveView::syncDispatchPanel() {
  const bool shown = dispatch_.hasFocus() && !selectedOrder_;
  if (shown && !dispatchPanel_) {
    dispatchPanel_ = new DispatchPanel(
        dispatch_, [this](const boost::json::object& order) { openOrder(order); }, desk_.drafts(),
        [this](const boost::json::object& record) {
          accounts::showAccount(this, workspace_, record, dispatch_.focus() == DispatchFocus::courier);
        },
        [this](const boost::json::object& order) { return restaurantNameSelection(order); }, sidePanel_);
    sidePanel_->layout()->addWidget(dispatchPanel_);
  } else if (!shown && dispatchPanel_) {
    dispatchPanel_->deleteLater();
    dispatchPanel_ = nullptr;
  }
  sidePanel_->setVisible(shown);
  if (shown) sidePanel_->setGeometry(width() - sidePanel_->width(), 0, sidePanel_->width(), height());
  sidePanel_->raise();
}

void LiveView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  sidePanel_->setGeometry(width() - sidePanel_->width(), 0, sidePanel_->width(), height());
}

void LiveView::openOrder(const boost::json::object& order) {
  if (dispatch_.busy()) return;
  dispatch_.close();
  if (onOrder_) onOrder_(order);
}

void LiveView::selectRestaurant(const boost::json::object& restaurant) {
  if (dispatch_.busy()) return;
  if (selectedOrder_ && onCloseOrder_) onCloseOrder_();
  dispatch_.selectRestaurant(restaurant);
}

std::function<void()> LiveView::restaurantNameSelection(const boost::json::object& order) {
  const QString id = data::textOf(data::member(order, "restaurantId"));
  if (id.isEmpty()) return {};
  for (const auto& r : workspace_.restaurants())
    if (data::textOf(data::member(r, "id")) == id) {
      QPointer<LiveView> self(this);
      const boost::json::object restaurant = r;
      return [self, restaurant] {
        if (self) self->selectRestaurant(restaurant);
      };
    }
  return {};
}
