#pragma once
// The views of the long settings tables' filters: the "Filtre" button, the panel of one
// drop-down chip per filter, and the bar of active filters with the row count. They hold
// no state of their own: the page keeps the filter values and the open flag and passes
// them in (set… updates a view in place).

#include <QHash>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class FlowLayout;
class QLabel;

namespace settings_list_filter_views {
// (option value, option label) pairs; filter key -> value; (filter key, text) pairs.
using Options = QList<QPair<QString, QString>>;
using Values = QList<QPair<QString, QString>>;
using Active = QList<QPair<QString, QString>>;
}  // namespace settings_list_filter_views

// What a filter chip needs to know of a filter.
struct FilterChipSpec {
  QString key;
  QString label;
  settings_list_filter_views::Options options;
};

class SettingsListFilterButton : public QPushButton {
  Q_OBJECT
 public:
  SettingsListFilterButton(const QString& keyPrefix, int activeCount, bool open, std::function<void()> onPressed,
                           QWidget* parent = nullptr);
  void set(int activeCount, bool open);
  bool highlighted() const { return highlighted_; }

 private:
  bool highlighted_ = false;
};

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

// The active filters as chips with a remove button each, kept by filter key.
class SettingsListActiveFilters : public QWidget {
  Q_OBJECT
 public:
  SettingsListActiveFilters(const QString& keyPrefix, settings_list_filter_views::Active active,
                            const QString& countLabel, std::function<void(const QString& key)> onRemove,
                            std::function<void()> onClear, QWidget* parent = nullptr);
  void set(const settings_list_filter_views::Active& active, const QString& countLabel);
  QString countText() const;

 private:
  QString prefix_;
  settings_list_filter_views::Active active_;
  std::function<void(const QString&)> onRemove_;
  std::function<void()> onClear_;
  QWidget* chipsBox_;
  FlowLayout* flow_;
  QHash<QString, QWidget*> chips_;  // the active filters' chips by filter key
  QPushButton* clear_;
  QLabel* count_;
};
