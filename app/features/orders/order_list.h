#pragma once
// The views that show orders as rows and the flows that act on them: the shared
// one-second ticker of the countdowns, the readiness countdown, the courier-arrival
// label, one order row, the list that builds only the rows in view, the action bar under
// a list, the courier picker and the confirmation flows of the order commands.

#include "core/async.h"
#include "features/orders/order_panel.h"
#include "domain/sheet_rows.h"

#include <boost/json.hpp>

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class Timer;
namespace motion {
class Tween;
}
class QAction;
class QHBoxLayout;

class QToolButton;
class QVBoxLayout;
class MarketplaceIssueBadge;

// One repeating one-second timer shared by every countdown on screen; it runs only while
// at least one listener is registered.
class SecondClock : public QObject {
  Q_OBJECT
 public:
  explicit SecondClock(Clock& clock, QObject* parent = nullptr);
  void addListener(QObject* listener);
  void removeListener(QObject* listener);
  int listeners() const { return listeners_.size(); }
  Clock& clock() const { return clock_; }

 signals:
  void tick();

 private:
  Clock& clock_;
  QList<QObject*> listeners_;
  QPointer<Timer> timer_;
};

namespace order_list {
// The run's one ticker, made at its first use on the given clock (the system clock when
// none is given) and never disposed.
SecondClock& secondClock(Clock* clock = nullptr);
}  // namespace order_list

// The per-second readiness text of one order.
class ReadinessCountdown : public QLabel {
  Q_OBJECT
 public:
  explicit ReadinessCountdown(const boost::json::object& order, QWidget* parent = nullptr);
  ~ReadinessCountdown() override;
  void setOrder(const boost::json::object& order);
  void refresh();

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  boost::json::object order_;
  bool listening_ = false;
};

// The per-second arrival of the courier at the restaurant, with a timer of its own.
class CourierArrival : public QLabel {
  Q_OBJECT
 public:
  CourierArrival(Clock& clock, const boost::json::object& order, std::optional<boost::json::object> arrival,
                 QWidget* parent = nullptr);
  void set(const boost::json::object& order, std::optional<boost::json::object> arrival);
  void refresh();

 private:
  Clock& clock_;
  boost::json::object order_;
  std::optional<boost::json::object> arrival_;
  Timer* timer_ = nullptr;
};

// One command behind a row's "⋯" button.
struct OrderRowCommand {
  QString label;
  std::function<void()> run;
};

// Everything one row shows and does; callbacks left empty switch their control off.
struct OrderRowSpec {
  SheetRow row;
  QString restaurantName;
  std::optional<QString> courierName;
  bool selected = false;
  bool busy = false;
  std::optional<QString> arrivalAt;
  std::optional<PoolState> poolState;
  std::function<void()> onTap;
  std::function<void()> onDetail;
  std::function<void()> onCancel;
  std::function<void()> onReopen;
  std::function<void(bool)> onPool;
  std::function<void()> onCourierName;
  std::function<void()> onRestaurantName;
  // After the detail button: a "⋯" button (tooltip "Paket işlemleri") opening these
  // commands; none without commands.
  std::vector<OrderRowCommand> commands;
  // Under the lines: the courier's arrival at the restaurant (`CourierArrival`) on this
  // clock, with the order's arrival record or none.
  Clock* arrivalClock = nullptr;
  std::optional<boost::json::object> arrival;
  QString detailKey;
  QString key;
};

namespace order_list_parts {
class AreaLine;
class ElidedLabel;
class LinkLabel;
}  // namespace order_list_parts

// One order. A row is made once per order and follows it in place (`setSpec`): hover,
// an open menu and the focus stay while the owner refreshes. Its menus are popups owned
// by the row, never run on its stack: they close when the row goes, and their entries
// call the row's callbacks as they are when chosen.
class OrderRow : public QFrame {
  Q_OBJECT
 public:
  explicit OrderRow(OrderRowSpec spec, QWidget* parent = nullptr);
  // The row shows `spec` now (the same order, newer facts and callbacks). A spec that shows
  // what the row shows already only hands over its callbacks: nothing is restyled or
  // repainted.
  void setSpec(OrderRowSpec spec);
  const OrderRowSpec& spec() const { return spec_; }
  QString orderId() const;
  bool hovered() const { return hovered_; }
  // Whether the pointer rests on the row; its list says so when rows move under a pointer
  // that stays (no enter or leave comes then).
  void setHovered(bool on);
  // The primary tap and the context menu (at a global position; it opens and returns).
  void tap();
  void menu(const QPoint& globalPos);
  // The "⋯" commands' menu under its button.
  void openCommands();
  // The menu open now (the context menu or the commands), else none.
  QMenu* openMenu() const { return menu_; }
  // The entries the context menu would show now (empty while busy).
  QStringList menuEntries() const;

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void apply();
  // Runs one of the spec's callbacks (not while busy unless `whileBusy`).
  void run(std::function<void()> OrderRowSpec::*callback, bool whileBusy = false);
  void syncHoverButtons();
  QMenu* freshMenu();
  OrderRowSpec spec_;
  boost::json::object order_;  // the row's own copy; spec_.row.order points here
  bool applied_ = false;
  bool hovered_ = false;
  QPointer<QMenu> menu_;
  QLabel* badge_ = nullptr;
  order_list_parts::LinkLabel* restaurant_ = nullptr;
  ReadinessCountdown* waitCountdown_ = nullptr;
  order_list_parts::LinkLabel* courierLink_ = nullptr;
  order_list_parts::ElidedLabel* courierText_ = nullptr;
  order_list_parts::AreaLine* area_ = nullptr;
  QLabel* cash_ = nullptr;
  QWidget* third_ = nullptr;
  order_list_parts::ElidedLabel* arrivalLine_ = nullptr;
  QLabel* distance_ = nullptr;
  ReadinessCountdown* assignedCountdown_ = nullptr;
  QLabel* finish_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  CourierArrival* arrivalFooter_ = nullptr;
  MarketplaceIssueBadge* marketplace_ = nullptr;
  QWidget* hoverButtons_ = nullptr;
  QToolButton* undo_ = nullptr;
  QToolButton* cancel_ = nullptr;
  QToolButton* pool_ = nullptr;
  QToolButton* detail_ = nullptr;
  QToolButton* more_ = nullptr;
};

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
  // Answers whether the records that rows borrow are still there.
  using Lease = std::function<bool()>;
  // New rows: the rows in view that stay are updated in place; a scrollKey that changes
  // to another text scrolls back to the top. With a lease the rows keep borrowing their
  // orders, and the list reads them only while the lease holds: a resize or a scroll
  // after the owner's records went (before it hands over new rows) moves the rows built
  // already, which keep copies of their own, and builds none. Without one the list
  // copies the orders.
  void setRows(std::vector<SheetRow> rows, std::optional<QString> scrollKey, bool hasMore, Lease lease = {});
  // The rows; with a lease, read their orders only while it holds.
  const std::vector<SheetRow>& rows() const { return rows_; }
  // The rows' orders can be read now.
  bool rowsReadable() const { return !lease_ || lease_(); }
  // The row widgets that exist now (those in view).
  int builtRows() const { return int(built_.size()); }
  OrderRow* rowWidget(const QString& orderId) const { return built_.value(orderId); }
  void setRowHeight(int height) { rowHeight_ = height; }
  int rowHeight() const { return rowHeight_; }
  QLabel* emptyLabel() const { return empty_; }
  // Runs the after-frame check now (tests).
  void fillViewport();
  // The clock the scroll back to the top runs on (the countdowns' clock unless set).
  void setClock(Clock& clock) { clock_ = &clock; }
  static constexpr int kScrollToTopMs = 250;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // Places the rows in view; `fresh` asks the builder again for the rows kept.
  void layoutRows(bool fresh = false);
  void placeLoader(int count, int offset, int width);
  // Gives the hover to the row under the pointer, if it rests on the list.
  void followPointer();
  void endReached();
  void scheduleFill();
  RowBuilder builder_;
  std::function<void()> onLoadMore_;
  std::vector<SheetRow> rows_;
  // Without a lease, the list's own copy of its rows' orders, which rows_ points into: the
  // records the caller lent may be replaced (a refresh) before the caller hands over new
  // rows, while a resize still lays the list out.
  std::vector<boost::json::object> orders_;
  Lease lease_;
  // The rows in view as last placed (row index, order id).
  std::vector<std::pair<int, QString>> placed_;
  std::optional<QString> scrollKey_;
  bool hasMore_ = false;
  int lastRequestedCount_ = -1;
  QHash<QString, OrderRow*> built_;
  QLabel* empty_ = nullptr;
  QWidget* loader_ = nullptr;
  bool fillPending_ = false;
  int rowHeight_ = kRowHeight;
  Clock* clock_ = nullptr;
  QPointer<motion::Tween> toTop_;
};

namespace order_list {

// A menu entry drawn in the danger red; the menu closes and the action triggers when its
// row is clicked.
QAction* dangerAction(const QString& text, QObject* parent);

// The two button styles of the order bars.
void sheetPrimaryButton(QPushButton* button);
void sheetNeutralButton(QPushButton* button, bool danger = false);
// Shows the brand loader (labelled "Yükleniyor"; white on a primary button) in place of
// the button's label, or the label again.
void setButtonLoading(QPushButton* button, bool loading, const QString& label, bool primary = true);
// The loader inside the button while it loads, else none.
QWidget* buttonLoader(const QPushButton* button);

// The order row of one sheet row, bound to the panel.
OrderRowSpec panelRowSpec(QWidget* context, OrderPanel& panel, const SheetRow& row,
                        std::optional<QString> courierName, const QString& key,
                        std::function<void(const boost::json::object&)> onDetail, const QString& restaurantName,
                        bool poolEnabled = false, std::function<void()> onCourierName = {},
                        std::function<void()> onRestaurantName = {});

struct PickedCourier {
  boost::json::object courier;
  CourierAction action = CourierAction::assign;
};
Task<std::optional<PickedCourier>> pickCourier(QWidget* context, OrderPanel& panel,
                                               const std::vector<boost::json::object>& orders, bool change = false);
Task<bool> assignWithPicker(QWidget* context, OrderPanel& panel, const std::vector<boost::json::object>& orders,
                            bool reopenFirst = false);
Task<bool> changeWithPicker(QWidget* context, OrderPanel& panel, const std::vector<boost::json::object>& orders);
Task<bool> reopenDelivered(QWidget* context, OrderPanel& panel, const std::vector<boost::json::object>& orders);
// Reopens cancelled orders, waits for a refresh that began after the reopen, then assigns
// them through the picker with their reopened versions.
Task<bool> reopenThenAssign(QWidget* context, OrderPanel& panel, const std::vector<boost::json::object>& orders);
void cancelOrderFlow(QWidget* context, OrderPanel& panel, const boost::json::object& order);
Task<bool> confirmTitle(QWidget* context, const QString& title, const QString& action, bool danger = false);
AskOperator askOperator(QWidget* context);

// Tests replace the picker dialog with a function of their own.
using PickerHook = std::function<Task<std::optional<PickedCourier>>(OrderPanel&, const std::vector<boost::json::object>&, bool)>;
void setPickerHook(PickerHook hook);

}  // namespace order_list

// The buttons under an order list for the panel's selection.
class OrderActionBar : public QWidget {
  Q_OBJECT
 public:
  OrderActionBar(OrderPanel& panel, std::optional<boost::json::object> preselected = std::nullopt,
                 QWidget* parent = nullptr);
  void setPreselected(std::optional<boost::json::object> courier);
  // Labels of the buttons shown now, in order.
  QStringList buttonLabels() const;
  QPushButton* button(const QString& keyPart) const;
  void sync();

 private:
  void press(const QString& keyPart);
  QPointer<OrderPanel> panel_;
  std::optional<boost::json::object> preselected_;
  QString lastPressed_;
  QLabel* message_ = nullptr;
  QWidget* buttons_ = nullptr;
  QHBoxLayout* buttonLayout_ = nullptr;
  QHash<QString, QPushButton*> buttonsByKey_;
  QList<QPushButton*> shown_;
  QStringList shownKeys_;
};

// "N Sipariş İçin Kurye Seç" / "Yeni Kuryeyi Seç". Its lines are kept by courier id: a
// choice updates them in place (the list keeps its scroll and the line under the pointer).
class CourierPickerDialog : public QDialog {
  Q_OBJECT
 public:
  CourierPickerDialog(OrderPanel& panel, std::vector<boost::json::object> orders, bool change,
                      QWidget* parent = nullptr);
  const std::optional<boost::json::object>& chosen() const { return chosen_; }
  void choose(const QString& courierId);
  QStringList courierIds() const;
  QPushButton* primaryButton() const { return primary_; }
  QPushButton* line(const QString& courierId) const;

 private:
  struct Line {
    QPushButton* button = nullptr;
    QLabel* mark = nullptr;
    order_list_parts::ElidedLabel* name = nullptr;
    QLabel* load = nullptr;
    QLabel* distance = nullptr;
    int chosen = -1;  // the style shown: -1 none yet, 0 plain, 1 chosen
  };
  void sync();
  Line makeLine(const QString& id);
  OrderPanel& panel_;
  std::vector<boost::json::object> orders_;
  bool change_;
  std::optional<boost::json::object> chosen_;
  std::vector<CourierChoice> choices_;
  QHash<QString, Line> lines_;
  QLabel* none_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QPushButton* primary_ = nullptr;
};
