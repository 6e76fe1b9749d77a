/*
 * A tool button with an exclusive menu that offers one filter's options after an added Hepsi
 * entry. Menu clicks run through choose to the callback and leave current_ alone; the chip's text
 * follows once the owner passes the value to setCurrent or setFilter. Both end in sync, which
 * derives the text, the icon colour and the menu ticks from current_ and filter_. So filter_ and
 * the menu have to be in place before setCurrent runs, an order the constructor keeps.
 */
#include "kit/forms/settings_list_filter_chip.h"

#include "kit/style_role.h"
#include "kit/theme.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

const QString kAll = QStringLiteral("all");

}  // namespace

SettingsListFilterChip::SettingsListFilterChip(const QString& keyPrefix, const FilterChipSpec& filter,
                                               const QString& current,
                                               std::function<void(const QString&, const QString&)> onChanged,
                                               QWidget* parent)
    : QToolButton(parent), prefix_(keyPrefix), filter_(filter), onChanged_(std::move(onChanged)) {
  setObjectName(keyPrefix + QStringLiteral("-filter-") + filter.key);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::TextStyle::label));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setLayoutDirection(Qt::RightToLeft);
  setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(this);
  menu->setObjectName(objectName() + QStringLiteral("-menu"));
  theme::setRole(menu, "tall-checks");
  setMenu(menu);
  fillMenu();
  setCurrent(current);
}

void SettingsListFilterChip::fillMenu() {
  QMenu* list = menu();
  // The old entries go on the next turn: one of them may be the entry being chosen now.
  for (QAction* action : list->actions()) {
    list->removeAction(action);
    action->setObjectName(QString());
    action->deleteLater();
  }
  // The search goes by type, so it has to come before the new group is created under the same
  // parent.
  if (auto* old = list->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
  auto* group = new QActionGroup(list);
  group->setExclusive(true);
  QList<QPair<QString, QString>> entries{{kAll, QStringLiteral("Hepsi")}};
  entries.append(filter_.options);
  for (const auto& entry : entries) {
    const QString value = entry.first;
    QAction* action = list->addAction(entry.second);
    action->setObjectName(objectName() + QLatin1Char('-') + value);
    action->setCheckable(true);
    action->setData(value);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, value] { choose(value); });
  }
}

void SettingsListFilterChip::setFilter(const FilterChipSpec& filter, const QString& current) {
  // Compared before filter_ is overwritten; afterwards the two would be equal and the menu would
  // keep its old entries.
  const bool sameOptions = filter.options == filter_.options;
  filter_ = filter;
  if (!sameOptions) fillMenu();
  setCurrent(current);
}

void SettingsListFilterChip::setCurrent(const QString& value) {
  // A value outside the options falls back to all: with the options open and closed, a stored
  // archived shows Hepsi.
  current_ = kAll;
  for (const auto& option : filter_.options) {
    if (option.first == value) current_ = value;
  }
  sync();
}

void SettingsListFilterChip::choose(const QString& value) {
  if (onChanged_) onChanged_(filter_.key, value);
}

void SettingsListFilterChip::sync() {
  QString label = QStringLiteral("Hepsi");
  for (const auto& option : filter_.options) {
    if (option.first == current_) label = option.second;
  }
  setText(filter_.label + QStringLiteral(": ") + label);
  setIcon(theme::icon(QStringLiteral("expand_more"), theme::color(highlighted() ? theme::brand : theme::mutedInk), 16));
  theme::setRole(this, "filter");
  theme::setStyleProperty(this, "on", highlighted());
  // setChecked does not emit triggered, so ticking an entry here does not call choose again.
  for (QAction* action : menu()->actions()) action->setChecked(action->data().toString() == current_);
}
