#include "features/orders/orders_view.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_panel.h"
#include "features/orders/order_sheet.h"
#include "kit/components.h"
#include "kit/screen_placeholder.h"
#include "kit/side_panel.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

OrdersView::OrdersView(Workspace& workspace, OrderPanel& panel, OrderOpener onOrder, std::function<void()> onHistory,
                       QWidget* parent)
    : QWidget(parent), workspace_(workspace), panel_(&panel), onOrder_(std::move(onOrder)),
      onHistory_(std::move(onHistory)) {
  auto* history = components::makeButton(QStringLiteral("Geçmiş siparişler"), QStringLiteral("outlined"));
  history->setObjectName(QStringLiteral("orders-history-link"));
  connect(history, &QPushButton::clicked, this, [this] {
    if (onHistory_) onHistory_();
  });
  screen_placeholder::build(this, QStringLiteral("Siparişler"), QStringLiteral("inbox"), {history});
}

OrdersView::~OrdersView() {
  if (panel_) panel_->setActive(false);
}

void OrdersView::setPanel(OrderPanel& panel) {
  if (panel_ == &panel) return;
  if (panel_) panel_->setActive(false);
  panel_ = &panel;
  if (isVisible()) panel_->setActive(true);
}

void OrdersView::showEvent(QShowEvent*) {
  if (panel_) panel_->setActive(true);
}

void OrdersView::hideEvent(QHideEvent*) {
  if (panel_) panel_->setActive(false);
}

OrderHistoryView::OrderHistoryView(Workspace& workspace, OrderOpener onOrder, QString selectedId,
                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), workspace_(workspace), onOrder_(std::move(onOrder)), selectedId_(std::move(selectedId)),
      onBack_(std::move(onBack)) {
  auto* back = components::makeButton(QStringLiteral("Geri"), QStringLiteral("outlined"));
  back->setObjectName(QStringLiteral("orders-history-back"));
  connect(back, &QPushButton::clicked, this, [this] {
    if (onBack_) onBack_();
  });
  screen_placeholder::build(this, QStringLiteral("Geçmiş Siparişler"), QStringLiteral("inbox"), {back});
}

