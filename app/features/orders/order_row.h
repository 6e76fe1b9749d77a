#pragma once
// One order as a row of a list: what the row shows and does (OrderRowSpec, with the
// commands behind its "⋯" button) and the row widget that follows its order in place.

#include "domain/order_sheet.h"
#include "domain/sheet_rows.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class CourierArrival;
class MarketplaceIssueBadge;
class QLabel;
class QToolButton;
class QVBoxLayout;
class ReadinessCountdown;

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

namespace order_row_style {
class ElidedLabel;
}
namespace order_row_parts {
class AreaLine;
class LinkLabel;
}  // namespace order_row_parts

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
  // Puts the row away for its list to show another order in later: its menu closed, the row
  // hidden and unnamed (no part answers to the order any more), and its next spec applied
  // whole.
  void park();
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
  // Names the row and its parts after the order they show (a row kept by its list may
  // come to show another order).
  void nameParts(const QString& id);
  // Runs one of the spec's callbacks (not while busy unless `whileBusy`).
  void run(std::function<void()> OrderRowSpec::*callback, bool whileBusy = false);
  void syncHoverButtons();
  QMenu* freshMenu();
  OrderRowSpec spec_;
  boost::json::object order_;  // the row's own copy; spec_.row.order points here
  bool applied_ = false;
  std::optional<QString> namedFor_;  // the order id the parts are named after
  bool hovered_ = false;
  QPointer<QMenu> menu_;
  QLabel* badge_ = nullptr;
  order_row_parts::LinkLabel* restaurant_ = nullptr;
  ReadinessCountdown* waitCountdown_ = nullptr;
  order_row_parts::LinkLabel* courierLink_ = nullptr;
  order_row_style::ElidedLabel* courierText_ = nullptr;
  order_row_parts::AreaLine* area_ = nullptr;
  QLabel* cash_ = nullptr;
  QWidget* third_ = nullptr;
  order_row_style::ElidedLabel* arrivalLine_ = nullptr;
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
