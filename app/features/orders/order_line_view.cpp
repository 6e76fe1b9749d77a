#include "features/orders/order_line_view.h"

#include "core/data.h"
#include "features/orders/order_lines.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

QLabel* plainLabel(const QString& text, theme::TextStyle style, QColor color = QColor()) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  theme::applyTextStyle(label, style, color);
  return label;
}

}  // namespace

namespace order_line_view {

QWidget* orderLineView(const json::object& line, const QString& prefix, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* title = plainLabel(prefix + order_lines::orderLineTitle(line), theme::TextStyle::bodyStrong);
  title->setObjectName(QStringLiteral("order-line-title"));
  column->addWidget(title);
  for (const OrderLineDetail& detail : order_lines::orderLineDetails(line)) {
    const bool removed = detail.kind == OrderLineDetailKind::removed;
    auto* label = plainLabel(detail.text, theme::TextStyle::small,
                             removed ? theme::color(theme::danger) : theme::color(theme::mutedInk));
    if (removed) label->setFont(theme::font(theme::TextStyle::small, 600));
    label->setObjectName(QStringLiteral("order-line-detail"));
    column->addWidget(label);
  }
  return view;
}

}  // namespace order_line_view

OrderContents::OrderContents(const json::object& order, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("order-contents"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(10);
  items_ = data::member(order, "items");
  description_ = data::textOf(data::member(order, "description"));
  build();
}

void OrderContents::setOrder(const json::object& order) {
  const json::value& items = data::member(order, "items");
  const QString description = data::textOf(data::member(order, "description"));
  if (items == items_ && description == description_) return;
  items_ = items;
  description_ = description;
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  build();
}

void OrderContents::build() {
  const json::array lines = data::rows(items_);
  const bool hasItems = items_.is_array() && !items_.get_array().empty();
  if (!hasItems || lines.empty()) {
    const QString description = description_.trimmed();
    QLabel* label = description.isEmpty()
                        ? plainLabel(QStringLiteral("İçerik girilmemiş."), theme::TextStyle::body, theme::color(theme::mutedInk))
                        : plainLabel(description, theme::TextStyle::bodyStrong);
    label->setObjectName(QStringLiteral("order-contents-description"));
    layout_->addWidget(label);
    return;
  }
  for (const json::value& v : lines) {
    const json::object& line = v.get_object();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("order-line"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    const QString prefix = QString::number(order_lines::lineQuantity(line)) + QStringLiteral(" × ");
    h->addWidget(order_line_view::orderLineView(line, prefix), 1);
    auto* price = plainLabel(data::money(data::member(line, "lineTotalKurus")), theme::TextStyle::bodyStrong);
    price->setWordWrap(false);
    price->setObjectName(QStringLiteral("order-line-price"));
    price->setAlignment(Qt::AlignRight | Qt::AlignTop);
    h->addWidget(price, 0, Qt::AlignTop);
    layout_->addWidget(row);
  }
}
