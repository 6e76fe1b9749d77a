#pragma once
// "Tüm Kuryeler": the order settings of every courier of the centre side by side, with a
// search by name and filters. The page reads the couriers' settings list itself (when it
// starts, after a courier's settings dialog and after each bulk change), keeps the
// service's order, and opens a courier's work settings in a dialog on a click or Enter.
// A card at the top opens "Hepsine Uygula".

#include "core/async.h"
#include "features/couriers/bulk_courier_settings.h"
#include "features/couriers/all_couriers_settings.h"

#include <boost/json.hpp>

#include <QWidget>

#include <optional>

class Workspace;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class DataTableLite;
class SettingsListFilterButton;
class SettingsListFilterPanel;
class SettingsListActiveFilters;
namespace components {
class Chevron;
class ErrorLine;
class SearchField;
}  // namespace components

namespace all_couriers_settings {
// A courier's work settings in a dialog titled "KURYE AYARLARI"; completes when the
// dialog closes, however it was closed.
Task<void> showCourierSettings(QWidget* context, Workspace& workspace, const boost::json::object& row);
// The courier record the dialog opens with: the Workspace's courier of that id, else a
// minimal record of the row.
boost::json::object courierRecordFor(const Workspace& workspace, const boost::json::object& row);
}  // namespace all_couriers_settings

class AllCouriersSettings : public QWidget {
  Q_OBJECT
 public:
  // ask: the confirmation of the bulk changes (the app's yes-or-no dialog when none).
  explicit AllCouriersSettings(Workspace& workspace, all_couriers_settings::Ask ask = {}, QWidget* parent = nullptr);

  void setSearch(const QString& text);
  void setFilter(const QString& key, const QString& value);
  void clearFilters();
  void toggleFilters();
  void toggleBulk();
  // The bulk panel's report of a change: its reply as the list (or none), then the list
  // is read again and the Workspace refreshed.
  void applied(std::optional<boost::json::object> reply);
  // Reads the list again. A first read that fails shows its failure with "Tekrar dene" in
  // place of the page; a later one keeps the list it had without a word.
  void load();
  // Opens the dialog of a row and reads the list again when it closes.
  void open(const boost::json::object& row);

  const std::optional<boost::json::object>& list() const { return list_; }
  // The failure of the first read, shown while no list has been read (empty otherwise).
  const QString& loadError() const { return loadError_; }
  // Rows shown after the search and the filters, and rows of the list.
  int shownCount() const { return shownCount_; }
  int totalCount() const { return static_cast<int>(all_.size()); }
  int columnCount() const;
  int filterCount() const;
  BulkCourierSettings* bulk() const { return bulk_; }
  DataTableLite* table() const { return table_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A list reply was taken (for tests and screenshots).
  void listChanged();

 private:
  void sync();
  void syncFilters();
  void takeList(boost::json::object list);
  void syncTableHeight();
  bool finance() const;

  Workspace& workspace_;
  all_couriers_settings::Ask ask_;
  std::optional<boost::json::object> list_;
  QString loadError_;
  // The list's couriers and filters, made again only when a new list arrives.
  QList<boost::json::object> all_;
  QList<all_couriers_settings::CourierFilter> filters_;
  int shownCount_ = 0;
  QString search_;
  settings_list_filters::FilterValues values_;
  bool filtersOpen_ = false;
  bool bulkOpen_ = false;
  bool builtFinance_ = false;
  QStringList builtZones_;
  int loadSeq_ = 0;
  // Which list the bulk panel was last given.
  int listVersion_ = 0;
  int bulkList_ = -1;

  QVBoxLayout* column_;
  components::ErrorLine* errorLine_;
  QWidget* bulkCard_;
  QWidget* searchBox_;
  components::Chevron* bulkArrow_;
  QWidget* bulkSlot_;
  BulkCourierSettings* bulk_ = nullptr;
  components::SearchField* searchField_;
  SettingsListFilterButton* filterButton_;
  SettingsListFilterPanel* filterPanel_;
  SettingsListActiveFilters* active_;
  QWidget* tableBox_;
  DataTableLite* table_;
  QLabel* empty_;
};
