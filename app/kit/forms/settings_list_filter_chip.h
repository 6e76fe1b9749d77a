#pragma once
// One filter of the long settings tables as a drop-down chip. It holds no state of its own:
// the page keeps the filter values and passes them in (setCurrent updates the chip in
// place).

#include "kit/forms/settings_list_filter_views.h"

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

// One drop-down chip: "Label: Current ▾"; its menu lists "Hepsi" and the options.
class SettingsListFilterChip : public QToolButton {
  Q_OBJECT
 public:
  SettingsListFilterChip(const QString& keyPrefix, const FilterChipSpec& filter, const QString& current,
                         std::function<void(const QString&, const QString&)> onChanged, QWidget* parent = nullptr);
  void setCurrent(const QString& value);
  // Another label or options for the same filter, and its value: the chip and its menu
  // stay (an open menu stays open), the entries are made again only when the options
  // changed.
  void setFilter(const FilterChipSpec& filter, const QString& current);
  const QString& key() const { return filter_.key; }
  // The current choice ("all" when the stored value is not one of the options).
  QString current() const { return current_; }
  bool highlighted() const { return current_ != QLatin1String("all"); }
  // The same as choosing the entry of that value in the menu.
  void choose(const QString& value);

 private:
  void fillMenu();
  void sync();
  QString prefix_;
  FilterChipSpec filter_;
  QString current_;
  std::function<void(const QString&, const QString&)> onChanged_;
};
