#pragma once
// The body of one restaurant sales report: the period line, the turnover tiles by payment
// kind, the extra lines, the platform shares, the payment lines, the day-end table (or the
// day-end report button for one day), the restaurant table and the paged order table with
// "Daha fazla". It keeps no state of its own: the sales view hands it the reply and the
// order rows, and every tap goes back through an action.
//
// SalesTable is the compact text table of the report. It draws only the rows inside the
// exposed area and asks for their cells when it draws them, so ten thousand orders cost
// nothing until they scroll into view.

#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class MoneyTile;
class AmountLine;
class QLabel;
class QPushButton;
class QVBoxLayout;
namespace components {
class BusyLabel;
class EmptyState;
class InlineBanner;
class SectionCard;
}  // namespace components

// The order rows of a report: the first page's items, then the further pages' rows when
// they belong to the shown query; a row whose id was already taken is dropped (rows
// without an id share the empty one). Pointers into the two lists.
std::vector<const boost::json::object*> mergeSalesRows(const boost::json::value& firstPageItems,
                                                       const boost::json::array* furtherRows);

class SalesTable : public QWidget {
  Q_OBJECT
 public:
  struct Column {
    QString label;
    int flex = 1;
    bool right = false;
  };
  static constexpr int kHeaderHeight = 30;
  static constexpr int kRowHeight = 40;

  using Cell = std::function<QString(int row, int column)>;
  using Key = std::function<QString(int row)>;
  using Tap = std::function<void(int row)>;

  explicit SalesTable(QList<Column> columns, QWidget* parent = nullptr);
  void setColumns(QList<Column> columns);
  // Replaces the rows: their number and how to read a cell, a key and a tap. Nothing is
  // read until a row is drawn.
  void setRows(int count, Cell cell, Key key, Tap tap = {});
  int rowCount() const { return count_; }
  int columnCount() const { return int(columns_.size()); }
  QString cellText(int row, int column) const { return cell_ ? cell_(row, column) : QString(); }
  QString rowKey(int row) const { return key_ ? key_(row) : QString(); }
  // The row with this key, or -1.
  int rowOf(const QString& key) const;
  void tapRow(int row);
  // Rows drawn by the last paint (for tests and the frame budget).
  int lastPaintedRows() const { return painted_; }
  // The rows [first, last) that a paint of `area` draws.
  std::pair<int, int> rowsIn(const QRect& area) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QList<Column> columns_;
  int count_ = 0;
  Cell cell_;
  Key key_;
  Tap tap_;
  int painted_ = 0;
};

class ShareRow : public QWidget {
  Q_OBJECT
 public:
  ShareRow(const QString& key, const QString& label, qint64 count, qint64 amountKurus, qint64 totalKurus,
           std::function<void()> onTap, QWidget* parent = nullptr);
  // Shows other figures in the same labels.
  void set(const QString& label, qint64 count, qint64 amountKurus, qint64 totalKurus, std::function<void()> onTap);
  // The filled part of the bar, 0..1.
  double fraction() const { return fraction_; }
  static double shareOf(qint64 amountKurus, qint64 totalKurus);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  double fraction_ = 0;
  std::function<void()> onTap_;
  QLabel* name_;
  QLabel* count_;
  QLabel* amount_;
};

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
