/*
 * Draws a clickable chip and builds its menu anew from the stored options at each opening. A mouse
 * release inside the chip opens the menu, and picking an item passes its value to the owner's
 * callback. The chip does not change its label, highlight or tick on a pick; the owner does that
 * by calling set().
 */
#include "features/restaurants/menu_chip.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using theme::TextStyle;

namespace restaurant_detail {

MenuChip::MenuChip(const QString& key, const QString& icon, const QString& label, bool active, QList<Option> options,
                   QVariant selected, std::function<void(const QVariant&)> onSelected, QWidget* parent)
    : QFrame(parent),
      key_(key),
      active_(active),
      options_(std::move(options)),
      selected_(std::move(selected)),
      onSelected_(std::move(onSelected)) {
  setObjectName(key);
  setFixedHeight(34);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 8, 0);
  row->setSpacing(6);
  auto* mark = new QLabel(this);
  mark->setPixmap(theme::iconPixmap(icon, theme::color(theme::brand), 16));
  row->addWidget(mark);
  label_ = components::makeLabel(label, TextStyle::label, this);
  row->addWidget(label_, 1);
  auto* arrow = new QLabel(this);
  arrow->setPixmap(theme::iconPixmap(QStringLiteral("expand_more"), theme::color(theme::mutedInk), 16));
  row->addWidget(arrow);
}

void MenuChip::set(const QString& label, bool active, const QVariant& selected) {
  label_->setText(label);
  active_ = active;
  selected_ = selected;
  update();
}

QList<std::tuple<QString, QString, bool>> MenuChip::items() const {
  QList<std::tuple<QString, QString, bool>> out;
  for (const Option& o : options_) out.append({key_ + QLatin1Char('-') + o.name, o.label, o.value == selected_});
  return out;
}

// Only reports the value: selected_ stays as it was until set() is called, so an owner that drops
// the choice has nothing to undo here.
void MenuChip::choose(const QVariant& value) {
  if (onSelected_) onSelected_(value);
}

void MenuChip::openMenu() {
  auto* menu = new QMenu(this);
  // Each opening makes a new menu, so it deletes itself on closing; otherwise menus would pile up
  // as children of the chip.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setToolTipsVisible(false);
  for (const Option& o : options_) {
    QAction* action = menu->addAction(o.label);
    action->setObjectName(key_ + QLatin1Char('-') + o.name);
    action->setCheckable(true);
    action->setChecked(o.value == selected_);
    // Copied into the connection, so a pick does not depend on options_, which setOptions() may
    // replace while the menu is open.
    const QVariant value = o.value;
    connect(action, &QAction::triggered, this, [this, value] { choose(value); });
  }
  menu->popup(mapToGlobal(QPoint(0, height())));
}

void MenuChip::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // A press that is dragged off the chip before the release opens nothing.
  if (rect().contains(event->position().toPoint())) openMenu();
}

void MenuChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Half a pixel inward puts the 1 px border on whole pixels, so it is neither blurred nor cut at
  // the edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(path, theme::color(active_ ? theme::brandSoft : theme::white));
  p.setPen(QPen(theme::color(active_ ? theme::brand : theme::strongLine), 1));
  p.drawPath(path);
}

}  // namespace restaurant_detail
