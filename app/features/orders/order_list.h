#pragma once
// The order commands' shared flows and button styles: the two button styles of the order
// bars with their loading state, the danger entry of a row's menu, the row spec bound to
// a panel, the courier picker flow and the confirmations of the order commands.

#include "core/async.h"
#include "domain/sheet_rows.h"
#include "features/orders/order_panel.h"
#include "features/orders/order_row.h"

#include <boost/json.hpp>

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QObject;
class QPushButton;
class QWidget;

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
