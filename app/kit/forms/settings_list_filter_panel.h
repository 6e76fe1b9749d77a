#pragma once
// The panel of the long settings tables' filters: one drop-down chip per filter. It holds
// no state of its own: the page keeps the filter values and passes them in (set… updates
// the panel in place).

#include "kit/forms/settings_list_filter_views.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class FlowLayout;
class SettingsListFilterChip;

class SettingsListFilterPanel : public QWidget {
  Q_OBJECT
 public:
  SettingsListFilterPanel(const QString& keyPrefix, QList<FilterChipSpec> filters,
                          settings_list_filter_views::Values values,
                          std::function<void(const QString& key, const QString& value)> onChanged,
                          QWidget* parent = nullptr);
  void setValues(const settings_list_filter_views::Values& values);
  void setFilters(QList<FilterChipSpec> filters, const settings_list_filter_views::Values& values);
  QList<SettingsListFilterChip*> chips() const { return chips_; }

 private:
  // Follows the filters: a chip is kept by its filter's key.
  void follow(const settings_list_filter_views::Values& values);
  QString prefix_;
  QList<FilterChipSpec> filters_;
  std::function<void(const QString&, const QString&)> onChanged_;
  FlowLayout* flow_;
  QList<SettingsListFilterChip*> chips_;
};
