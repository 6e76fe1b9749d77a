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

OrderDetail::OrderDetail(Workspace& workspace, boost::json::object order, std::function<void()> onClose,
                         std::function<void(const boost::json::object&)>, QWidget* parent)
    : QWidget(parent), workspace_(workspace), order_(std::move(order)), onClose_(std::move(onClose)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  title_ = new QLabel;
  title_->setTextFormat(Qt::PlainText);
  theme::applyTextStyle(title_, theme::TextStyle::sectionTitle);
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                              [this] {
                                                if (onClose_) onClose_();
                                              });
  close->setObjectName(QStringLiteral("order-detail-close"));
  layout->addWidget(new PanelHeader(title_, QStringLiteral("SİPARİŞ"), nullptr, QString(), {close}));
  auto* body = new QWidget;
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(16, 12, 16, 16);
  lines->setSpacing(10);
  status_ = new components::InfoLine(QStringLiteral("Durum"), QString());
  restaurant_ = new components::InfoLine(QStringLiteral("Restoran"), QString());
  dropoff_ = new components::InfoLine(QStringLiteral("Teslimat"), QString());
  courier_ = new components::InfoLine(QStringLiteral("Kurye"), QString());
  amount_ = new components::InfoLine(QStringLiteral("Tutar"), QString());
  for (auto* line : {status_, restaurant_, dropoff_, courier_, amount_}) lines->addWidget(line);
  lines->addStretch(1);
  layout->addWidget(body, 1);
  sync();
}

QString OrderDetail::orderId() const { return data::textOf(data::member(order_, "id")); }

void OrderDetail::setOrder(const boost::json::object& order) {
  if (order == order_) return;
  order_ = order;
  sync();
}

void OrderDetail::sync() {
  const boost::json::value order(order_);
  title_->setText(order_sheet::orderShortCode(order));
  status_->setValue(data::label(data::textOf(data::member(order_, "status"))));
  restaurant_->setValue(workspace_.restaurantName(data::textOf(data::member(order_, "restaurantId"))));
  dropoff_->setValue(data::address(order, "dropoff"));
  courier_->setValue(workspace_.courierName(data::textOf(data::member(order_, "activeCourierId"))));
  amount_->setValue(data::money(data::member(order_, "orderAmountKurus")));
}
