#pragma once
// The finished orders of one courier, collapsible under the courier detail: a search
// field, restaurant / payment / date filters, pages from the service (5 first, then 30)
// and "Daha Fazla". Only the latest load lands; the search waits for a 300 ms pause.

#include "domain/history_filters.h"
#include "features/orders/history_pages.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QDate>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;
namespace components {
class Chevron;
class ErrorLine;
class SearchField;
}  // namespace components

namespace courier_history {
// The custom date choice as the select shows it: "5 Ara", or "5 Ara – 12 Ara".
QString rangeLabel(QDate first, QDate last);
}  // namespace courier_history

class CourierOrderHistory : public QFrame {
  Q_OBJECT
 public:
  CourierOrderHistory(Workspace& workspace, const QString& courierId,
                      std::function<void(const boost::json::object&)> onOpen, QWidget* parent = nullptr);
  ~CourierOrderHistory() override;

  void toggle();
  void load(bool more = false);
  void setSearch(const QString& text);
  void setRestaurant(const QString& restaurantId);
  void setPayment(const QString& method);
  void setDate(HistoryDate date);
  void setCustomRange(QDate first, QDate last);
  // "Tarih Seç": the days from the range picker; a cancelled picker changes nothing.
  void chooseRange();

  bool isOpen() const { return open_; }
  const std::vector<boost::json::object>& orders() const { return orders_; }
  int received() const { return received_; }
  qint64 total() const { return total_; }
  const std::optional<QString>& error() const { return pager_.error(); }

 private:
  void sync();
  // The restaurant options: "Tüm Restoranlar", then every restaurant of the workspace by name.
  void syncRestaurants();
  void syncRows();
  QWidget* makeRow(const boost::json::object& order);

  Workspace& workspace_;
  QString courierId_;
  std::function<void(const boost::json::object&)> onOpen_;
  bool open_ = false;
  QString search_;
  QString restaurant_;
  QString payment_;
  HistoryDate date_ = HistoryDate::all;
  std::optional<std::pair<QDate, QDate>> range_;
  std::vector<boost::json::object> orders_;
  int received_ = 0;
  qint64 total_ = 0;
  HistoryPager pager_;

  components::Chevron* arrow_;
  QWidget* body_;
  components::SearchField* searchField_;
  QComboBox* restaurantBox_;
  QComboBox* paymentBox_;
  QComboBox* dateBox_;
  components::ErrorLine* errorLine_;
  QVBoxLayout* rows_;
  QHash<QString, kept_rows::MadeRow> rowWidgets_;
  QLabel* empty_;
  QPushButton* more_;
  QFrame* moreLine_;  // the thin line over "Daha Fazla"
};
