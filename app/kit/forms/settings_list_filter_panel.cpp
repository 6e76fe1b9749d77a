/*
 * Lays out one drop-down chip per filter in a flow and keeps chips_ in step with filters_. A
 * change of filters goes through follow, which reuses chips by key, whereas setValues only hands
 * new values to the chips already there. Choices made in a chip go straight to the owner's
 * callback, and the panel stores no values.
 */
#include "kit/forms/settings_list_filter_panel.h"

#include "kit/forms/flow_layout.h"
#include "kit/forms/settings_list_filter_chip.h"
#include "kit/kept_rows.h"

#include <QHash>

using namespace settings_list_filter_views;

namespace {

// The first match wins, and a missing key yields an empty string, which the chip shows as Hepsi
// unless an option has that value.
QString valueOf(const Values& values, const QString& key) {
  for (const auto& [k, v] : values) {
    if (k == key) return v;
  }
  return {};
}

}  // namespace

SettingsListFilterPanel::SettingsListFilterPanel(const QString& keyPrefix, QList<FilterChipSpec> filters, Values values,
                                                 std::function<void(const QString&, const QString&)> onChanged,
                                                 QWidget* parent)
    : QWidget(parent), prefix_(keyPrefix), filters_(std::move(filters)), onChanged_(std::move(onChanged)) {
  setObjectName(keyPrefix + QStringLiteral("-filter-panel"));
  flow_ = new FlowLayout(this, 8, 8);
  follow(values);
}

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
    gone->deleteLater();
  }
  // The kept chips in the filters' order.
  while (QLayoutItem* item = flow_->takeAt(0)) delete item;
  for (SettingsListFilterChip* chip : std::as_const(chips)) flow_->addWidget(chip);
  chips_ = chips;
}

void SettingsListFilterPanel::setValues(const Values& values) {
  // Pairs by index, which holds because follow builds chips_ with one chip per filter in the order
  // of filters_.
  for (int i = 0; i < chips_.size(); ++i) chips_[i]->setCurrent(valueOf(values, filters_[i].key));
}

void SettingsListFilterPanel::setFilters(QList<FilterChipSpec> filters, const Values& values) {
  filters_ = std::move(filters);
  follow(values);
}
