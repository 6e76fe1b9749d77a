#include "features/livemap/live_view.h"

#include "kit/screen_placeholder.h"

#include <QVBoxLayout>

LiveView::LiveView(Workspace& workspace, DispatchController& dispatch, OrderPanel&, OrderPanel&, Preferences&,
                   MessageDesk&, std::optional<boost::json::object> selectedOrder, Opener onOrder,
                   std::function<void()> onCloseOrder, Opener onCourier, QWidget* parent)
    : QWidget(parent), workspace_(workspace), dispatch_(dispatch), selectedOrder_(std::move(selectedOrder)),
      onOrder_(std::move(onOrder)), onCloseOrder_(std::move(onCloseOrder)), onCourier_(std::move(onCourier)) {
  auto* layout = screen_placeholder::build(this, QStringLiteral("Harita"), QStringLiteral("scooter"));
  layout->setContentsMargins(24, 20, 24, 20);
}
