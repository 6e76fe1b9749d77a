#include "features/orders/order_panel.h"

#include "core/data.h"
#include "core/preferences.h"
#include "core/workspace.h"

OrderPanel::OrderPanel(Workspace& workspace, bool loadHistory, Preferences* preferences, QObject* parent)
    : QObject(parent), workspace_(workspace), preferences_(preferences), loadHistory_(loadHistory) {
  if (preferences_ && preferences_->stringValue(QStringLiteral("orders.waitingSort")) == QLatin1String("PICKUP")) {
    waitingSort_ = WaitingSort::pickup;
  }
  connect(&workspace_, &Workspace::changed, this, [this] {
    if (!disposed_) emit changed();
  });
}

OrderPanel::~OrderPanel() = default;

void OrderPanel::setTab(SheetTab tab) {
  if (disposed_ || tab_ == tab) return;
  tab_ = tab;
  emit changed();
}

void OrderPanel::setActive(bool active) {
  if (disposed_ || active_ == active) return;
  active_ = active;
  emit changed();
}

void OrderPanel::reveal(const boost::json::object& order) {
  const QString id = data::textOf(data::member(order, "id"));
  if (disposed_ || id.isEmpty() || busy_) return;
  poolView_ = false;
  tab_ = order_sheet::sheetTabOf(boost::json::value(order));
  visibleLimit_ = kVisibleLimit;
  error_.clear();
  selected_ = {id};
  emit changed();
}

void OrderPanel::dispose() {
  if (disposed_) return;
  disposed_ = true;
  disconnect(&workspace_, nullptr, this, nullptr);
}
