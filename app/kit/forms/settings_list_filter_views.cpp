/*
 * Implements four widgets for filtering a long table: a toggle button, a drop-down chip, a panel
 * of such chips and a bar of active filters. The owner pushes values in through the setters, and
 * clicks come back through callbacks without touching the stored values, so the owner has to call
 * the setters again to show a change. The panel creates and feeds the chips, while the button and
 * the bar work on their own. Panel and bar both update by key: a widget still needed survives, and
 * one no longer needed is hidden at once and deleted later.
 */
#include "kit/forms/settings_list_filter_views.h"

#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/forms/flow_layout.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

using namespace settings_list_filter_views;

namespace {

const QString kAll = QStringLiteral("all");

// A linear scan over the pairs; the panel calls it for each filter, and a filter missing from
// values gets an empty string rather than an error.
QString valueOf(const Values& values, const QString& key) {
  for (const auto& [k, v] : values) {
    if (k == key) return v;
  }
  return {};
}

}  // namespace

// ---- SettingsListFilterButton ----------------------------------------------------------------

SettingsListFilterButton::SettingsListFilterButton(const QString& keyPrefix, int activeCount, bool open,
                                                   std::function<void()> onPressed, QWidget* parent)
    : QPushButton(parent) {
  setObjectName(keyPrefix + QStringLiteral("-filter-toggle"));
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::TextStyle::button));
  setFixedHeight(36);
  // onPressed is copied into the lambda and lives as long as the connection; the check is needed
  // because calling an empty std::function throws.
  connect(this, &QPushButton::clicked, this, [onPressed] {
    if (onPressed) onPressed();
  });
  set(activeCount, open);
}

void SettingsListFilterButton::set(int activeCount, bool open) {
  // The count goes into the text but openness only into the highlight, so an open panel with
  // nothing chosen still reads plain Filtre.
  highlighted_ = activeCount > 0 || open;
  setText(activeCount > 0 ? QStringLiteral("Filtre · %1").arg(activeCount) : QStringLiteral("Filtre"));
  const QRgb ink = highlighted_ ? theme::brand : theme::ink;
  setIcon(theme::icon(QStringLiteral("filter"), theme::color(ink)));
  theme::setRole(this, "filter");
  theme::setStyleProperty(this, "on", highlighted_);
}

// ---- SettingsListFilterChip ------------------------------------------------------------------

SettingsListFilterChip::SettingsListFilterChip(const QString& keyPrefix, const FilterChipSpec& filter,
                                               const QString& current,
                                               std::function<void(const QString&, const QString&)> onChanged,
                                               QWidget* parent)
    : QToolButton(parent), prefix_(keyPrefix), filter_(filter), onChanged_(std::move(onChanged)) {
  setObjectName(keyPrefix + QStringLiteral("-filter-") + filter.key);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::TextStyle::label));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // With the text beside the icon, right-to-left layout puts the icon after the text, which places
  // the arrow at the right end of the chip.
  setLayoutDirection(Qt::RightToLeft);
  setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(this);
  menu->setObjectName(objectName() + QStringLiteral("-menu"));
  theme::setRole(menu, "tall-checks");
  setMenu(menu);
  fillMenu();
  setCurrent(current);
}

// Rebuilds the menu from filter_.options behind a leading Hepsi entry, so two options give three
// entries. The new entries start unticked; both callers go on to setCurrent, whose sync ticks the
// right one.
void SettingsListFilterChip::fillMenu() {
  QMenu* list = menu();
  // The old entries go on the next turn: one of them may be the entry being chosen now.
  for (QAction* action : list->actions()) {
    list->removeAction(action);
    // The old action lives until the event loop runs; clearing its name keeps a lookup by object
    // name from finding it instead of its replacement.
    action->setObjectName(QString());
    action->deleteLater();
  }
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
  const bool sameOptions = filter.options == filter_.options;
  filter_ = filter;
  if (!sameOptions) fillMenu();
  setCurrent(current);
}

void SettingsListFilterChip::setCurrent(const QString& value) {
  // Starts from all and moves only on a match, so current_ ends as all or as one of the option
  // values. A filter without a stored value therefore normally ends up unhighlighted.
  current_ = kAll;
  for (const auto& option : filter_.options) {
    if (option.first == value) current_ = value;
  }
  sync();
}

// Reports the filter's key with the value, which is all for Hepsi. Neither current_ nor the text
// changes here, and the value is not checked against the options.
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
  // Choosing an entry ticks it at once, before the owner has taken the value over; setting each
  // tick from current_ brings the menu back in line.
  for (QAction* action : menu()->actions()) action->setChecked(action->data().toString() == current_);
}

// ---- SettingsListFilterPanel -----------------------------------------------------------------

SettingsListFilterPanel::SettingsListFilterPanel(const QString& keyPrefix, QList<FilterChipSpec> filters,
                                                 Values values,
                                                 std::function<void(const QString&, const QString&)> onChanged,
                                                 QWidget* parent)
    : QWidget(parent), prefix_(keyPrefix), filters_(std::move(filters)), onChanged_(std::move(onChanged)) {
  setObjectName(keyPrefix + QStringLiteral("-filter-panel"));
  flow_ = new FlowLayout(this, 8, 8);
  follow(values);
}

// Matches the chips to filters_ by key. Going from the filters status and city to city and courier
// reuses the city chip, creates one for courier and retires the one for status. Keys have to be
// unique, as the hash holds one chip per key.
void SettingsListFilterPanel::follow(const Values& values) {
  QHash<QString, SettingsListFilterChip*> old;
  for (SettingsListFilterChip* chip : std::as_const(chips_)) old.insert(chip->key(), chip);
  QList<SettingsListFilterChip*> chips;
  for (const FilterChipSpec& filter : std::as_const(filters_)) {
    SettingsListFilterChip* chip = old.take(filter.key);
    if (chip) {
      chip->setFilter(filter, valueOf(values, filter.key));
    } else {
      chip = new SettingsListFilterChip(prefix_, filter, valueOf(values, filter.key), onChanged_, this);
    }
    chips << chip;
  }
  for (SettingsListFilterChip* gone : std::as_const(old)) {
    flow_->removeWidget(gone);
    kept_rows::closePopups(gone);
    gone->hide();
    // Not a direct delete, because the change of filters can come out of this very chip's
    // callback, while its menu is still handling the choice.
    gone->deleteLater();
  }
  // The kept chips in the filters' order.
  while (QLayoutItem* item = flow_->takeAt(0)) delete item;
  // Emptying the layout deleted its items but not the chips themselves, so they can be added back
  // here in the new order.
  for (SettingsListFilterChip* chip : std::as_const(chips)) flow_->addWidget(chip);
  chips_ = chips;
}

void SettingsListFilterPanel::setValues(const Values& values) {
  // follow keeps chips_ and filters_ at the same length and order, so one index serves both.
  for (int i = 0; i < chips_.size(); ++i) chips_[i]->setCurrent(valueOf(values, filters_[i].key));
}

void SettingsListFilterPanel::setFilters(QList<FilterChipSpec> filters, const Values& values) {
  filters_ = std::move(filters);
  follow(values);
}

// ---- SettingsListActiveFilters ---------------------------------------------------------------

SettingsListActiveFilters::SettingsListActiveFilters(const QString& keyPrefix, Active active,
                                                     const QString& countLabel,
                                                     std::function<void(const QString&)> onRemove,
                                                     std::function<void()> onClear, QWidget* parent)
    : QWidget(parent), prefix_(keyPrefix), onRemove_(std::move(onRemove)), onClear_(std::move(onClear)) {
  setObjectName(keyPrefix + QStringLiteral("-active-filters"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  chipsBox_ = new QWidget(this);
  flow_ = new FlowLayout(chipsBox_, 6, 6);
  row->addWidget(chipsBox_, 1);
  clear_ = components::makeButton(QStringLiteral("Temizle"), QStringLiteral("text"), this);
  clear_->setObjectName(keyPrefix + QStringLiteral("-filter-clear"));
  connect(clear_, &QPushButton::clicked, this, [this] {
    if (onClear_) onClear_();
  });
  row->addWidget(clear_, 0, Qt::AlignTop);
  count_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
  count_->setObjectName(keyPrefix + QStringLiteral("-count"));
  row->addWidget(count_, 0, Qt::AlignTop | Qt::AlignRight);
  active_ = {{QStringLiteral("\x01"), QString()}};  // forces the first build
  set(active, countLabel);
}

QString SettingsListActiveFilters::countText() const { return count_->text(); }

void SettingsListActiveFilters::set(const Active& active, const QString& countLabel) {
  count_->setText(countLabel);
  if (active == active_) return;
  active_ = active;
  // The chips are kept by filter key: only their text changes, and they stand in the
  // order of the active filters.
  QHash<QString, QWidget*> old = chips_;
  chips_.clear();
  for (const auto& [key, label] : active_) {
    QWidget* chip = old.take(key);
    if (!chip) {
      chip = new QWidget(chipsBox_);
      chip->setObjectName(prefix_ + QStringLiteral("-active-") + key);
      chip->setAttribute(Qt::WA_StyledBackground, true);
      theme::setRole(chip, "soft-chip");
      auto* layout = new QHBoxLayout(chip);
      layout->setContentsMargins(10, 2, 4, 2);
      layout->setSpacing(2);
      auto* text = components::makeLabel(QString(), theme::TextStyle::label, chip, theme::color(theme::brand));
      text->setObjectName(chip->objectName() + QStringLiteral("-text"));
      layout->addWidget(text);
      const QString k = key;
      auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kaldır"), std::nullopt,
                                                  [this, k] {
                                                    if (onRemove_) onRemove_(k);
                                                  },
                                                  theme::color(theme::brand), 22, chip);
      close->setObjectName(prefix_ + QStringLiteral("-active-") + key + QStringLiteral("-remove"));
      layout->addWidget(close);
    }
    // The label is found through the name it got at creation and used without a null check, so the
    // chip's object name must not change afterwards.
    chip->findChild<QLabel*>(chip->objectName() + QStringLiteral("-text"))->setText(label);
    chips_.insert(key, chip);
  }
  for (QWidget* gone : std::as_const(old)) {
    flow_->removeWidget(gone);
    gone->hide();  // the deletion waits for the event loop: its remove button may be running
    gone->deleteLater();
  }
  while (QLayoutItem* item = flow_->takeAt(0)) delete item;
  for (const auto& [key, label] : active_) {
    QWidget* chip = chips_.value(key);
    if (flow_->indexOf(chip) < 0) flow_->addWidget(chip);
    // A child created under a parent that is already visible starts hidden, so chips added by a
    // later update are shown explicitly.
    chip->show();
  }
  clear_->setVisible(!active_.isEmpty());
}
