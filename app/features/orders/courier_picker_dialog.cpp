/*
 * Asks the operator for one courier for a fixed set of orders and gives the choice back through
 * the dialog's result and chosen(). The constructor builds the frame once and ends in sync(),
 * which reads the panel's offers, brings the lines up to date and enables the main button when
 * there is a choice. A click on a line goes to choose(), which changes chosen_ and calls sync()
 * again. The dialog itself changes no order.
 */
#include "features/orders/courier_picker_dialog.h"

#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/orders/order_list.h"
#include "features/orders/order_row_style.h"
#include "kit/kept_rows.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace json = boost::json;
using namespace record_fields;
using namespace order_row_style;

CourierPickerDialog::CourierPickerDialog(OrderPanel& panel, std::vector<json::object> orders, bool change,
                                         QWidget* parent)
    : QDialog(parent), panel_(panel), orders_(std::move(orders)), change_(change) {
  setObjectName(QStringLiteral("courier-picker"));
  // The count comes from orders_, since the orders parameter has already been moved from: three
  // orders give "3 Sipariş İçin Kurye Seç".
  const QString title =
      change_ ? QStringLiteral("Yeni Kuryeyi Seç") : QStringLiteral("%1 Sipariş İçin Kurye Seç").arg(orders_.size());
  setWindowTitle(title);
  resize(440, 520);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 16);
  v->setSpacing(12);
  auto* heading = new QLabel(title, this);
  QFont f = heading->font();
  f.setPixelSize(18);
  f.setBold(true);
  heading->setFont(f);
  v->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget(scroll);
  list_ = new QVBoxLayout(host);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  scroll->setWidget(host);
  v->addWidget(scroll, 1);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Vazgeç"), this);
  order_list::sheetNeutralButton(cancel);
  primary_ = new QPushButton(change_ ? QStringLiteral("Kuryeyi değiştir") : QStringLiteral("Kuryeye ata"), this);
  primary_->setObjectName(change_ ? QStringLiteral("picker-reassign") : QStringLiteral("picker-assign"));
  order_list::sheetPrimaryButton(primary_);
  buttons->addWidget(cancel, 1);
  buttons->addWidget(primary_, 1);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(primary_, &QPushButton::clicked, this, [this] {
    // Without a choice the click does nothing, so this button cannot accept the dialog while
    // chosen() is empty.
    if (chosen_) accept();
  });
  sync();
}

QStringList CourierPickerDialog::courierIds() const {
  QStringList out;
  for (const auto& c : choices_) out << text(c.courier, "id");
  return out;
}

QPushButton* CourierPickerDialog::line(const QString& courierId) const {
  const auto it = lines_.constFind(courierId);
  return it == lines_.constEnd() ? nullptr : it->button;
}

// Choosing the chosen courier again clears the choice. Otherwise the offered record is copied into
// chosen_, so it outlives the next rebuild of choices_; an id that is not among the offers leaves
// the earlier choice as it was.
void CourierPickerDialog::choose(const QString& courierId) {
  // The empty id names no courier: nothing to choose.
  if (courierId.isEmpty()) return;
  if (chosen_ && data::sameId(text(*chosen_, "id"), courierId))
    chosen_.reset();
  else
    for (const auto& c : choices_)
      if (data::sameId(text(c.courier, "id"), courierId)) chosen_ = c.courier;
  sync();
}

CourierPickerDialog::Line CourierPickerDialog::makeLine(const QString& id) {
  Line l;
  QWidget* host = list_->parentWidget();
  l.button = new QPushButton(host);
  l.button->setObjectName(QStringLiteral("picker-courier-") + id);
  l.button->setCursor(Qt::PointingHandCursor);
  l.button->setMinimumHeight(44);
  auto* h = new QHBoxLayout(l.button);
  h->setContentsMargins(12, 0, 10, 0);
  l.mark = oneLine(QString(), l.button, kNeutral, 14, QFont::Bold);
  l.mark->setObjectName(QStringLiteral("picker-mark-") + id);
  // Its own 20 px in the row (the one-line labels' ignored width would let the name start
  // under it).
  l.mark->setFixedWidth(20);
  l.mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  h->addWidget(l.mark);
  l.name = elided(QString(), l.button, theme::color(theme::listInk), 13, QFont::DemiBold);
  h->addWidget(l.name, 1);
  l.load = oneLine(QString(), l.button, kNeutral, 12, QFont::Bold);
  l.load->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  h->addWidget(l.load);
  l.distance = oneLine(QString(), l.button, kNeutral, 12);
  l.distance->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  l.distance->setMinimumWidth(56);
  l.distance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(l.distance);
  // The id is captured by value because the reference passed in may be gone by the time of a
  // click.
  connect(l.button, &QPushButton::clicked, this, [this, id] { choose(id); });
  return l;
}

void CourierPickerDialog::sync() {
  // refs points into orders_, which nothing resizes after construction, so the pointers hold for
  // the call.
  order_sheet::OrderList refs;
  for (const auto& o : orders_) refs.push_back(&o);
  choices_ = panel_.courierChoices(refs);
  const auto capacity = data::automaticCourierCapacity(json::value(panel_.workspace().center()));
  // Made once, on the first pass: the empty text takes layout position 0 and the stretch follows
  // it, so lines placed from 1 on sit between the two and gather at the top.
  if (!none_) {
    none_ = new QLabel(QStringLiteral("Uygun kurye yok."), list_->parentWidget());
    none_->setAlignment(Qt::AlignCenter);
    theme::setRole(none_, "list-none");
    list_->addWidget(none_);
    list_->addStretch(1);
  }
  none_->setVisible(choices_.empty());
  // The lines are kept by courier id and updated in place, in the choices' order.
  const QString chosenId = chosen_ ? text(*chosen_, "id") : QString();
  QSet<QString> seen;
  int index = 1;  // after the empty line
  for (const auto& c : choices_) {
    const QString id = text(c.courier, "id");
    // A courier offered twice gets one line, from its first entry; skipping before index++ leaves
    // no gap in the positions.
    if (seen.contains(id)) continue;
    seen.insert(id);
    auto it = lines_.find(id);
    if (it == lines_.end()) it = lines_.insert(id, makeLine(id));
    Line& l = *it;
    const int on = chosen_ && !id.isEmpty() && id == chosenId ? 1 : 0;
    // Restyled only when the state differs from the one shown. A new line holds -1, which equals
    // neither 0 nor 1, so its first pass sets the style and the mark.
    if (l.chosen != on) {
      l.chosen = on;
      theme::setRole(l.button, "choice-line");
      theme::setStyleProperty(l.button, "on", bool(on));
      l.mark->setText(on ? QStringLiteral("✔") : QStringLiteral("○"));
      theme::setRole(l.mark, "choice-mark");
      theme::setStyleProperty(l.mark, "on", bool(on));
    }
    l.name->setFullText(text(c.courier, "fullName"));
    l.load->setText(QStringLiteral("%1/%2").arg(c.load).arg(capacity));
    l.distance->setText(c.distance ? order_sheet::dispatchDistance(*c.distance) : QStringLiteral("—"));
    kept_rows::place(list_, l.button, index++);
  }
  // Has to wait until seen is complete: during the loop, couriers not yet reached would look as if
  // they were no longer offered.
  kept_rows::dropNotSeen(lines_, seen, list_, [](const Line& l) { return l.button; });
  primary_->setEnabled(chosen_.has_value());
}
