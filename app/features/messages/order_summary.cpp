/*
 * Shows one order, found by its id in the workspace, beside its conversation. The widgets are
 * built once with empty texts; sync() fills them at the start and again at each workspace change,
 * or switches to the empty state when activeOrder() finds nothing. The summary stores the id and
 * not the record, since a refresh may replace the records, so the button looks the order up again
 * when it is clicked.
 */
#include "features/messages/order_summary.h"

#include "core/data.h"
#include "core/workspace.h"
#include "domain/order_sheet.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/info_line.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/status_pill.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace json = boost::json;

// Holds the widgets of the filled state. Its members are public because OrderSummary::sync()
// writes the texts straight into them and the constructor connects the button.
class OrderSummary::Lines : public QWidget {
 public:
  explicit Lines(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    v->addWidget(new components::Overline(QStringLiteral("Sipariş")));
    auto* row = new QHBoxLayout;
    code = components::makeLabel(QString(), theme::TextStyle::sectionTitle, this);
    code->setObjectName(QStringLiteral("order-summary-code"));
    pill = new components::StatusPill(QString(), QString(), Tone::neutral, this);
    row->addWidget(code);
    row->addWidget(pill);
    row->addStretch(1);
    v->addLayout(row);
    restaurant = new components::InfoLine(QStringLiteral("Restoran"), QString(), this);
    dropoff = new components::InfoLine(QStringLiteral("Teslimat"), QString(), this);
    courier = new components::InfoLine(QStringLiteral("Kurye"), QString(), this);
    amount = new components::InfoLine(QStringLiteral("Tutar"), QString(), this);
    for (auto* line : {restaurant, dropoff, courier, amount}) v->addWidget(line);
    open = components::makeButton(QStringLiteral("Siparişi aç"), QStringLiteral("outlined"), this);
    open->setObjectName(QStringLiteral("order-summary-open"));
    v->addWidget(open);
    v->addStretch(1);
  }
  QLabel* code;
  components::StatusPill* pill;
  components::InfoLine* restaurant;
  components::InfoLine* dropoff;
  components::InfoLine* courier;
  components::InfoLine* amount;
  QPushButton* open;
};

OrderSummary::OrderSummary(Workspace& workspace, QString orderId,
                           std::function<void(const json::object&)> onSelectOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), orderId_(std::move(orderId)), onSelectOrder_(std::move(onSelectOrder)) {
  setObjectName(QStringLiteral("order-summary"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  empty_ = new components::EmptyState(QStringLiteral("Sipariş Özeti Yok"),
                                      QStringLiteral("Sipariş tamamlanmış ya da bu listede değil."),
                                      QStringLiteral("parcel"), nullptr, this);
  lines_ = new Lines(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the lines. body_ points to the scroll area, so hiding it
  // hides the lines with it.
  scroll->setWidget(lines_);
  body_ = scroll;
  stack->addWidget(empty_);
  stack->addWidget(body_);
  // The order may have finished since the texts were last written; the click then finds no active
  // order and does nothing.
  connect(lines_->open, &QPushButton::clicked, this, [this] {
    if (const json::object* order = activeOrder(); order && onSelectOrder_) {
      // choosing may replace the records: the order is kept on the stack
      const json::object chosen(*order, json::storage_ptr());
      onSelectOrder_(chosen);
    }
  });
  connect(&workspace_, &Workspace::changed, this, &OrderSummary::sync);
  sync();
}

const json::object* OrderSummary::activeOrder() const {
  // An empty id is not looked up at all.
  const json::object* order = orderId_.isEmpty() ? nullptr : workspace_.order(orderId_);
  if (!order) return nullptr;
  const QString status = data::textOf(data::member(*order, "status"));
  // A finished order counts as absent even while the workspace still holds its record: with the
  // status "CANCELLED" the result is null and the empty state shows. Any other status counts as
  // active.
  return status == QLatin1String("DELIVERED") || status == QLatin1String("CANCELLED") ? nullptr : order;
}

void OrderSummary::sync() {
  // (read in place: a copy of an order is made in the storage of the refresh that read it,
  // which frees nothing until the next refresh)
  const json::object* order = activeOrder();
  // Exactly one of the two is visible. When the order goes, the lines keep their old texts while
  // hidden, and they are all written again when an active order is found.
  empty_->setVisible(!order);
  body_->setVisible(order != nullptr);
  if (!order) return;
  lines_->code->setText(order_sheet::orderShortCode(json::value(*order, json::storage_ptr())));
  lines_->pill->set(data::textOf(data::member(*order, "status")));
  // The record holds ids, and the names are looked up in the workspace on each pass, so a renamed
  // restaurant or courier shows its new name after the next change.
  lines_->restaurant->setValue(workspace_.restaurantName(data::textOf(data::member(*order, "restaurantId"))));
  lines_->dropoff->setValue(data::address(*order, "dropoff"));
  lines_->courier->setValue(workspace_.courierName(data::textOf(data::member(*order, "activeCourierId"))));
  lines_->amount->setValue(data::money(data::member(*order, "orderAmountKurus")));
}
