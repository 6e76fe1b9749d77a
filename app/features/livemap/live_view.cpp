#include "features/livemap/live_view.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/accounts/accounts_view.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/dispatch/dispatch_panel.h"
#include "features/messages/message_desk.h"
#include "kit/screen_placeholder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

LiveView::LiveView(Workspace& workspace, DispatchController& dispatch, OrderPanel&, OrderPanel&, Preferences&,
                   MessageDesk& desk, std::optional<boost::json::object> selectedOrder, Opener onOrder,
                   std::function<void()> onCloseOrder, Opener onCourier, QWidget* parent)
    : QWidget(parent), desk_(desk), workspace_(workspace), dispatch_(dispatch), selectedOrder_(std::move(selectedOrder)),
      onOrder_(std::move(onOrder)), onCloseOrder_(std::move(onCloseOrder)), onCourier_(std::move(onCourier)) {
  auto* layout = screen_placeholder::build(this, QStringLiteral("Harita"), QStringLiteral("scooter"));
  layout->setContentsMargins(24, 20, 24, 20);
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
