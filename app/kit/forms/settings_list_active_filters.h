#pragma once
// The bar of the long settings tables' active filters with the row count. It holds no state
// of its own: the page keeps the filter values and passes them in (set updates the bar in
// place).

#include "kit/forms/settings_list_filter_views.h"

#include <QHash>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class FlowLayout;
class QLabel;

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
