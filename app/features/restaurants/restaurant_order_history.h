#pragma once
// The restaurant's finished orders in its detail: a search, courier / payment / day
// filters, the total and pages from the service (5 first, then 30). Only the latest load
// lands; the search waits for a 300 ms pause; every order the service sends is shown.

#include "domain/history_filters.h"
#include "features/orders/history_pages.h"
#include "kit/forms/pickers.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class Workspace;
namespace restaurant_detail {
class MenuChip;
// A time as "5 Ara 14:30" in Istanbul; "" when the value is not a time.
QString _istanbulShort(const boost::json::value& value);
}  // namespace restaurant_detail
namespace velmora_loader {
class VelmoraLoader;
}

class RestaurantOrderHistory : public QWidget {
  Q_OBJECT
 public:
  RestaurantOrderHistory(Workspace& workspace, const QString& restaurantId,
                         std::function<void(const boost::json::object&)> onOpen, int reloadCounter,
                         QWidget* parent = nullptr);
  ~RestaurantOrderHistory() override;
  void setReloadCounter(int counter);
  void load(int offset = 0);
  void setSearch(const QString& text);
  void setCourier(const QString& courierId);
  void setPayment(const QString& method);
  void setDate(HistoryDate date, std::optional<forms::DateRange> range = std::nullopt);
  // The date chip's choice: custom asks for the days first, a cancelled picker changes nothing.
  void chooseDate(HistoryDate date);
  HistoryDate date() const { return date_; }
  const std::vector<boost::json::object>& items() const { return items_; }
  qint64 total() const { return total_; }

 private:
  QWidget* makeRow(const boost::json::object& order);
  void sync();
  Workspace& workspace_;
  QString id_;
  std::function<void(const boost::json::object&)> onOpen_;
  int reloadCounter_;
  QString search_, courier_, payment_;
  HistoryDate date_ = HistoryDate::all;
  std::optional<forms::DateRange> range_;
  std::vector<boost::json::object> items_;
  qint64 total_ = 0;
  HistoryPager pager_;
  restaurant_detail::MenuChip* courierChip_;
  restaurant_detail::MenuChip* paymentChip_;
  restaurant_detail::MenuChip* dateChip_;
  velmora_loader::VelmoraLoader* loader_;
  QLabel* count_;
  QLabel* error_label_;
  QPushButton* retry_;
  QVBoxLayout* rows_;
  QHash<QString, kept_rows::MadeRow> rowWidgets_;
  QLabel* empty_;
  QPushButton* more_;
};
