/*
 * Draws the lines of one order and keeps them current as new copies of it come in. OrderContents
 * keeps its own copy of the items and the description, and setOrder rebuilds nothing when both are
 * unchanged. Otherwise sync walks the lines and hands each one, with its quantity as a prefix, to
 * the OrderLineView at the same position. Both classes reuse their widgets: a line view hides
 * labels it does not need, while the contents view deletes line views past the end. The
 * description label takes over when there are no lines to draw.
 */
#include "features/orders/order_line_view.h"

#include "core/data.h"
#include "features/orders/order_lines.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

// Order texts are free input, so the label is fixed to plain text: a name such as "<b>Ayran</b>"
// appears as typed instead of being read as markup. It has no parent until a layout takes it in.
QLabel* plainLabel(const QString& text, theme::TextStyle style, QColor color = QColor()) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  theme::applyTextStyle(label, style, color);
  return label;
}

}  // namespace

OrderLineView::OrderLineView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("order-line"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  column_ = new QVBoxLayout;
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
  title_ = plainLabel(QString(), theme::TextStyle::bodyStrong);
  title_->setObjectName(QStringLiteral("order-line-title"));
  column_->addWidget(title_);
  h->addLayout(column_, 1);
  price_ = plainLabel(QString(), theme::TextStyle::bodyStrong);
  price_->setWordWrap(false);
  price_->setObjectName(QStringLiteral("order-line-price"));
  price_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  h->addWidget(price_, 0, Qt::AlignTop);
}

void OrderLineView::setLine(const json::object& line, const QString& prefix) {
  title_->setText(prefix + order_lines::orderLineTitle(line));
  price_->setText(data::money(data::member(line, "lineTotalKurus")));
  const std::vector<OrderLineDetail> details = order_lines::orderLineDetails(line);
  // Labels are added up to the largest detail count seen so far. After a line with three details,
  // a line with one uses the first label and leaves the other two hidden.
  while (details_.size() < details.size()) {
    QLabel* label = plainLabel(QString(), theme::TextStyle::small);
    label->setObjectName(QStringLiteral("order-line-detail"));
    column_->addWidget(label);
    details_.push_back(label);
  }
  for (size_t i = 0; i < details_.size(); ++i) {
    QLabel* label = details_[i];
    const bool shown = i < details.size();
    // A label beyond the line's details stays hidden until a later copy needs it.
    label->setVisible(shown);
    if (!shown) continue;
    const bool removed = details[i].kind == OrderLineDetailKind::removed;
    if (label->text() != details[i].text) label->setText(details[i].text);
    // Set again on each call, because a label belongs to a position and not to a kind: the first
    // label may show a removed ingredient now and a note for the next line.
    theme::applyTextStyle(label, theme::TextStyle::small,
                          removed ? theme::color(theme::danger) : theme::color(theme::mutedInk));
    if (removed) label->setFont(theme::font(theme::TextStyle::small, 600));
  }
}

OrderContents::OrderContents(const json::object& order, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("order-contents"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(10);
  descriptionLabel_ = plainLabel(QString(), theme::TextStyle::body);
  descriptionLabel_->setObjectName(QStringLiteral("order-contents-description"));
  layout_->addWidget(descriptionLabel_);
  items_ = data::member(order, "items");
  description_ = data::textOf(data::member(order, "description"));
  sync();
}

void OrderContents::setOrder(const json::object& order) {
  const json::value& items = data::member(order, "items");
  const QString description = data::textOf(data::member(order, "description"));
  // Returning here keeps a refresh with the same contents from touching any label. Other fields of
  // the order may differ and are not looked at.
  if (items == items_ && description == description_) return;
  items_ = items;
  description_ = description;
  sync();
}

void OrderContents::sync() {
  const json::array lines = data::rows(items_);
  // An empty array, or one from which data::rows yields nothing, counts as having no items, so the
  // description is shown.
  const bool hasItems = items_.is_array() && !items_.get_array().empty() && !lines.empty();
  size_t shown = 0;
  if (hasItems) {
    for (const json::value& v : lines) {
      const json::object& line = v.get_object();
      // Only a position without a view gets a new one: with two views and three lines, the third
      // line creates a view and the first two are refilled.
      if (shown == lines_.size()) {
        auto* view = new OrderLineView(this);
        layout_->addWidget(view);
        lines_.push_back(view);
      }
      const QString prefix = QString::number(order_lines::lineQuantity(line)) + QStringLiteral(" × ");
      lines_[shown]->setLine(line, prefix);
      lines_[shown]->setVisible(true);
      ++shown;
    }
  }
  // Lines the order no longer has go; the others stay where they are.
  while (lines_.size() > shown) {
    OrderLineView* gone = lines_.back();
    lines_.pop_back();
    layout_->removeWidget(gone);
    // deleteLater runs only once control is back in the event loop, so the view is hidden now to
    // keep it off the screen until then.
    gone->hide();
    gone->deleteLater();
  }
  descriptionLabel_->setVisible(!hasItems);
  const QString description = description_.trimmed();
  descriptionLabel_->setText(hasItems ? QString() : description.isEmpty() ? QStringLiteral("İçerik girilmemiş.") : description);
  theme::applyTextStyle(descriptionLabel_, description.isEmpty() ? theme::TextStyle::body : theme::TextStyle::bodyStrong,
                        description.isEmpty() ? theme::color(theme::mutedInk) : QColor());
}
