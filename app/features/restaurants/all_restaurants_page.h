#pragma once
// "Tüm Restoranlar": every restaurant's operation settings in one table with search and
// filters, and the bar that opens the settings applied to all of them. The page keeps no
// data of its own and updates in place whenever the Workspace changes.

#include "features/restaurants/all_restaurants.h"

#include <QWidget>

#include <functional>

class Workspace;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class DataTableLite;
class SettingsListFilterButton;
class SettingsListFilterPanel;
class SettingsListActiveFilters;

class AllRestaurantsPage : public QWidget {
  Q_OBJECT
 public:
  // openBulk: builds the settings applied to all restaurants (none: the bar only counts).
  AllRestaurantsPage(Workspace& workspace, std::function<QWidget*(Workspace&, QWidget*)> makeBulk = {},
                     QWidget* parent = nullptr);

  void setQuery(const QString& query);
  void setFilter(const QString& key, const QString& value);
  void toggleFilters();
  void toggleBulk();
  const all_restaurants::AllRestaurantsView& shown() const { return view_; }
  int columnCount() const;
  int filterCount() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void syncTableHeight();
  bool finance() const;

  Workspace& workspace_;
  std::function<QWidget*(Workspace&, QWidget*)> makeBulk_;
  QString query_;
  settings_list_filters::FilterValues values_;
  bool filtersOpen_ = false;
  bool bulkOpen_ = false;
  bool builtFinance_ = false;
  all_restaurants::AllRestaurantsView view_;

  SettingsListFilterButton* filterButton_;
  SettingsListFilterPanel* filterPanel_;
  SettingsListActiveFilters* active_;
  QLabel* bulkCount_;
  QLabel* bulkArrow_;
  QVBoxLayout* column_;  // the scrolling column: heading, search, bar, bulk, table
  QWidget* bulk_ = nullptr;
  DataTableLite* table_;
  QLabel* empty_;
};
