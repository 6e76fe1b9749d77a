#pragma once
// The body of one restaurant sales report: the period line, the turnover tiles by payment
// kind, the extra lines, the platform shares, the payment lines, the day-end table (or the
// day-end report button for one day), the restaurant table and the paged order table with
// "Daha fazla". It keeps no state of its own: the sales view hands it the reply and the
// order rows, and every tap goes back through an action.

#include "features/accounts/sales_table.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class AmountLine;
class MoneyTile;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ShareRow;
namespace components {
class BusyLabel;
class EmptyState;
class InlineBanner;
class SectionCard;
}  // namespace components

struct SalesActions {
  std::function<void()> onMore;
  std::function<void()> onExcel;
  std::function<void(const QString&)> onRestaurant;
  std::function<void(const QString&)> onSource;
  std::function<void(const QString&)> onDay;
  std::function<void(const boost::json::object&)> onOrder;
};

class SalesBody : public QWidget {
  Q_OBJECT
 public:
  explicit SalesBody(SalesActions actions, QWidget* parent = nullptr);

  // A new reply: redraws everything. The rows are pointers into records the caller keeps
  // alive until the next call.
  void setReply(const boost::json::value& data, std::vector<const boost::json::object*> rows, bool loadingMore);
  // Only the order rows and the further-page state changed.
  void setRows(std::vector<const boost::json::object*> rows, bool loadingMore);

  SalesTable* ordersTable() const { return orders_; }
  QPushButton* moreButton() const { return more_; }

  // The text of an order row in one column of the order table.
  static QString orderCell(const boost::json::object& row, int column, bool multiDay, bool centerScope);
  // Which columns the order table shows: a wider time for a range of days, the restaurant
  // for the whole centre.
  struct OrderColumns {
    bool multiDay = false;
    bool centerScope = false;
  };
  static QList<SalesTable::Column> orderColumns(OrderColumns shown);

 private:
  void syncOrders();

  SalesActions actions_;
  boost::json::value data_;
  std::vector<const boost::json::object*> rows_;
  bool multiDay_ = false;
  bool centerScope_ = false;
  qint64 total_ = 0;

  QLabel* period_;
  components::EmptyState* empty_;
  QWidget* report_;
  components::InlineBanner* banner_;
  QList<MoneyTile*> tiles_;
  QLabel* extra_;
  QLabel* discount_;
  QWidget* platformCard_;
  QVBoxLayout* platformRows_;
  QHash<QString, ShareRow*> platformLines_;
  QWidget* paymentCard_;
  QVBoxLayout* paymentRows_;
  QHash<QString, AmountLine*> paymentLines_;
  components::SectionCard* dayCard_;
  SalesTable* days_;
  QPushButton* dayReport_;
  QWidget* restaurantsCard_;
  SalesTable* restaurants_;
  components::SectionCard* ordersCard_;
  SalesTable* orders_;
  QPushButton* more_;
  components::BusyLabel* moreLabel_;
};
