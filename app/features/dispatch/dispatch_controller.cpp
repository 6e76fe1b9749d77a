#include "features/dispatch/dispatch_controller.h"

#include "core/data.h"
#include "core/workspace.h"

DispatchController::DispatchController(Workspace& workspace, QObject* parent)
    : QObject(parent), workspace_(workspace) {
  // changed() announces the session's own changes only: views that also show the
  // workspace listen to it themselves, so re-announcing its changes here would make every
  // workspace notification reach them twice.
}

DispatchController::~DispatchController() = default;

bool DispatchController::ownCentre(const boost::json::object& record) const {
  return data::textOf(data::member(record, "centerId")) == workspace_.centerId();
}

void DispatchController::close() {
  if (disposed_ || assigning_) return;
  focus_ = DispatchFocus::none;
  courierId_.clear();
  restaurantId_.clear();
  selectedOrders_.clear();
  error_.clear();
  emit changed();
}

void DispatchController::selectCourier(const boost::json::object& courier) {
  if (disposed_ || !ownCentre(courier)) return;
  const QString id = data::textOf(data::member(courier, "id"));
  if (focus_ == DispatchFocus::none) focus_ = DispatchFocus::courier;
  if (focus_ == DispatchFocus::courier && id != courierId_) selectedOrders_.clear();
  courierId_ = id;
  error_.clear();
  emit changed();
}

void DispatchController::selectRestaurant(const boost::json::object& restaurant) {
  if (disposed_ || !ownCentre(restaurant)) return;
  if (focus_ == DispatchFocus::none) focus_ = DispatchFocus::restaurant;
  restaurantId_ = data::textOf(data::member(restaurant, "id"));
  selectedOrders_.clear();
  error_.clear();
  emit changed();
}

void DispatchController::setAssigning(bool assigning) {
  if (assigning_ == assigning) return;
  assigning_ = assigning;
  emit changed();
}

void DispatchController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  disconnect(&workspace_, nullptr, this, nullptr);
}
