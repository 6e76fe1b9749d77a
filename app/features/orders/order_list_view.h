#pragma once
// The scrolling list of one order tab: only the rows in view exist as widgets, kept by
// order id and updated in place when the rows change, with more rows asked for near its end.

#include "domain/sheet_rows.h"
#include "features/orders/order_row.h"

#include <boost/json.hpp>

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Clock;
class QLabel;
namespace motion {
class Tween;
}

// The scrolling list of one tab: only the rows in view exist as widgets, kept by order id
// and updated in place when the rows change.
class OrderListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // What the row of one sheet row shows and does (none: no row).
  using RowBuilder = std::function<std::optional<OrderRowSpec>(const SheetRow&)>;
  static constexpr int kRowHeight = 86;
  static constexpr int kLoadMoreDistance = 160;

  OrderListView(RowBuilder builder, std::function<void()> onLoadMore,
                QString emptyText = QStringLiteral("Bu listede sipariş yok."), QWidget* parent = nullptr);
  // What keeps the records the rows point into alive (OrderPanel::heldRecords).
  using Held = std::shared_ptr<const void>;
  // New rows: the rows in view that stay are updated in place; a scrollKey that changes
  // to another text scrolls back to the top. With `held` the rows point into the owner's
  // records, which the list keeps while it shows: a resize or a scroll after the owner
  // replaced them (before it hands over new rows) still reads them. Once hidden the list
  // lets them go (an old list kept behind another page holds no old records): until new
  // rows come it moves the rows built already, which keep copies of their own, and builds
  // none. Without `held` the list copies the orders.
  void setRows(std::vector<SheetRow> rows, std::optional<QString> scrollKey, bool hasMore, Held held = {});
  // The rows; read their orders only while rowsReadable().
  const std::vector<SheetRow>& rows() const { return rows_; }
  // The rows' orders can be read now (false only once the list was hidden with held rows).
  bool rowsReadable() const { return readable_; }
  // The row widgets that exist now (those in view).
  int builtRows() const { return int(built_.size()); }
  OrderRow* rowWidget(const QString& orderId) const { return built_.value(orderId); }
  void setRowHeight(int height) { rowHeight_ = height; }
  int rowHeight() const { return rowHeight_; }
  // Back at the top at once, as a new list stands (no easing), and asking for more rows
  // at its end again.
  void startOver();
  QLabel* emptyLabel() const { return empty_; }
  // Runs the after-frame check now (tests).
  void fillViewport();
  // The clock the scroll back to the top runs on (the countdowns' clock unless set).
  void setClock(Clock& clock) { clock_ = &clock; }
  static constexpr int kScrollToTopMs = 250;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void hideEvent(QHideEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // Places the rows in view; `fresh` asks the builder again for the rows kept.
  void layoutRows(bool fresh = false);
  // A row whose order left the view: parked while fewer than a view's rows are, else (or
  // while it holds the focus or an open menu) dropped.
  void letGo(OrderRow* row);
  void placeLoader(int count, int offset, int width);
  // Gives the hover to the row under the pointer, if it rests on the list.
  void followPointer();
  void endReached();
  void scheduleFill();
  RowBuilder builder_;
  std::function<void()> onLoadMore_;
  std::vector<SheetRow> rows_;
  // Without `held`, the list's own copy of its rows' orders, which rows_ points into: the
  // records the caller lent may be replaced (a refresh) before the caller hands over new
  // rows, while a resize still lays the list out.
  std::vector<boost::json::object> orders_;
  Held held_;
  bool readable_ = true;
  // The rows in view as last placed (row index, order id).
  std::vector<std::pair<int, QString>> placed_;
  std::optional<QString> scrollKey_;
  bool hasMore_ = false;
  int lastRequestedCount_ = -1;
  QHash<QString, OrderRow*> built_;
  // Rows put away (OrderRow::park) when their orders left the view, at most a view's worth:
  // a search that empties the list and a Backspace that fills it again, a refresh or a
  // page's return show orders in them instead of making rows (each some twenty-five
  // widgets with their styles) anew.
  std::vector<OrderRow*> parked_;
  QLabel* empty_ = nullptr;
  QWidget* loader_ = nullptr;
  bool fillPending_ = false;
  int rowHeight_ = kRowHeight;
  Clock* clock_ = nullptr;
  QPointer<motion::Tween> toTop_;
};
