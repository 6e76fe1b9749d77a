/*
 * Connects the order commands of an OrderPanel to the widgets that start them. Row specs carry
 * callbacks that look the order up again when pressed, and the command flows chain tasks: ask the
 * operator or open the courier picker, then call the panel. Those steps outlast the call that
 * started them, so the panel and the context widget are held through QPointer and checked before
 * use. A flow that is dismissed, or whose widgets are gone, resolves to false without going on to
 * the next command. The button styles and the danger menu entry used around these flows are here
 * too.
 */
#include "features/orders/order_list.h"

#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/orders/courier_picker_dialog.h"
#include "features/orders/order_row_style.h"
#include "kit/modal.h"
#include "kit/style_role.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <memory>

namespace json = boost::json;
using namespace record_fields;

namespace {

// A menu entry drawn in the danger red (the entries of a menu are not widgets, so the
// theme's style sheet cannot colour one of them): each menu showing the action gets a
// row of its own, which closes the menu and triggers the action when clicked.
class DangerAction : public QWidgetAction {
 public:
  DangerAction(const QString& text, QObject* parent) : QWidgetAction(parent) { setText(text); }

 protected:
  // Qt calls this for each menu the action is added to and parents the row to that menu, which is
  // how the row finds the menu to close.
  QWidget* createWidget(QWidget* parent) override {
    auto* row = new DangerRow(this, parent);
    return row;
  }

 private:
  class DangerRow : public QLabel {
   public:
    DangerRow(QAction* action, QWidget* parent) : QLabel(action->text(), parent), action_(action) {
      setObjectName(QStringLiteral("order-menu-danger-row"));
      setTextFormat(Qt::PlainText);
      setFixedHeight(48);
      // Without this attribute Qt sends the label no HoverEnter or HoverLeave, and event() would
      // never restyle it.
      setAttribute(Qt::WA_Hover);
      setCursor(Qt::PointingHandCursor);
      restyle(false);
    }

   protected:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::HoverEnter) restyle(true);
      if (e->type() == QEvent::HoverLeave) restyle(false);
      return QLabel::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
      // A press that is dragged off the row and released elsewhere does nothing, as with an
      // ordinary button.
      if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
      // Closing the menu may destroy the action and this row with it. The local pointer turns null
      // in that case, and no member is read after close().
      QPointer<QAction> action(action_);
      if (auto* menu = qobject_cast<QMenu*>(parentWidget())) menu->close();
      if (action) action->trigger();
    }

   private:
    void restyle(bool hovered) {
      theme::setRole(this, "danger-row");
      theme::setStyleProperty(this, "hovered", hovered);
    }
    QPointer<QAction> action_;
  };
};

// A function-local static, so the hook exists from its first use; while it is empty, pickCourier
// opens the real dialog.
order_list::PickerHook& pickerHook() {
  static order_list::PickerHook hook;
  return hook;
}

}  // namespace

void order_list::sheetPrimaryButton(QPushButton* b) {
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  theme::setRole(b, "sheet-primary");
}

void order_list::sheetNeutralButton(QPushButton* b, bool danger) {
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  theme::setRole(b, danger ? "sheet-danger" : "sheet-neutral");
}

QAction* order_list::dangerAction(const QString& text, QObject* parent) { return new DangerAction(text, parent); }

// The loader is created the first time the button loads and then only shown or hidden. Its colour
// is therefore fixed by the value of primary in that first call. Since the text is cleared while
// loading, the accessible name carries the state for screen readers.
void order_list::setButtonLoading(QPushButton* b, bool loading, const QString& label, bool primary) {
  auto* loader = b->findChild<velmora_loader::VelmoraLoader*>(QStringLiteral("button-loader"),
                                                             Qt::FindDirectChildrenOnly);
  if (loading && !loader) {
    auto* layout = b->layout() ? b->layout() : new QHBoxLayout(b);
    layout->setContentsMargins(0, 0, 0, 0);
    loader = new velmora_loader::VelmoraLoader(22, QStringLiteral("Yükleniyor"),
                                               primary ? QColor(Qt::white) : order_row_style::kSelection, b);
    loader->setObjectName(QStringLiteral("button-loader"));
    layout->addWidget(loader);
    layout->setAlignment(loader, Qt::AlignCenter);
  }
  if (loader) loader->setVisible(loading);
  b->setText(loading ? QString() : label);
  b->setAccessibleName(loading ? QStringLiteral("Yükleniyor") : label);
}

QWidget* order_list::buttonLoader(const QPushButton* b) {
  auto* loader = b->findChild<velmora_loader::VelmoraLoader*>(QStringLiteral("button-loader"),
                                                             Qt::FindDirectChildrenOnly);
  // isHidden() tells whether the loader itself was hidden, whereas isVisible() would also be false
  // when the button's page is not on screen.
  return loader && !loader->isHidden() ? loader : nullptr;
}

// The state fields (selected, busy, arrival, pool) are a snapshot taken now, so a later change in
// the panel needs a new spec. The callbacks instead resolve the order through current() when they
// run, and do nothing if it yields none or the panel is gone.
OrderRowSpec order_list::panelRowSpec(QWidget* context, OrderPanel& panel, const SheetRow& row,
                                      std::optional<QString> courierName, const QString& key,
                                      std::function<void(const json::object&)> onDetail, const QString& restaurantName,
                                      bool poolEnabled, std::function<void()> onCourierName,
                                      std::function<void()> onRestaurantName) {
  const json::object& listed = *row.order;
  const QString id = text(listed, "id");
  QPointer<OrderPanel> p(&panel);
  QPointer<QWidget> ctx(context);
  // The callbacks act on the order as the panel's sheet lists it when pressed (none when
  // it left the sheet: its row goes at the next sync). A row of an order the sheet does not
  // list (an older day's) keeps a copy, in memory of its own: a copy in the record's
  // storage would hold the whole refresh that read it.
  std::shared_ptr<const json::object> copy;
  // The comparison is by address: a row counts as listed only if it points at the very object the
  // sheet returns for its id.
  if (panel.sheetOrder(id) != &listed) copy = std::make_shared<const json::object>(listed, json::storage_ptr());
  // a copy for the call: the command may outlive the records listed now
  const auto current = [p, id, copy]() -> std::optional<json::object> {
    if (copy) return *copy;
    const json::object* now = p ? p->sheetOrder(id) : nullptr;
    if (!now) return std::nullopt;
    return json::object(*now, json::storage_ptr());
  };
  OrderRowSpec spec;
  spec.row = row;
  spec.restaurantName = restaurantName;
  spec.courierName = std::move(courierName);
  spec.key = key;
  spec.onCourierName = std::move(onCourierName);
  spec.onRestaurantName = std::move(onRestaurantName);
  spec.selected = panel.selectedIds().contains(id);
  spec.busy = panel.busy().has_value();
  if (panel.arrivals().contains(id)) spec.arrivalAt = panel.arrivals().value(id);
  if (poolEnabled) spec.poolState = panel.poolStateFor(listed);
  spec.onTap = [p, current] {
    if (const auto order = current(); order && p) p->toggle(*order);
  };
  spec.onDetail = [onDetail, current] {
    if (const auto order = current(); order && onDetail) onDetail(*order);
  };
  spec.onPool = [p, current](bool on) {
    if (const auto order = current(); order && p) p->setPool(*order, on);
  };
  // Whether cancelling or reopening is offered is decided from the order as it is now; otherwise
  // the callback stays empty. The press then acts on the current copy.
  if (order_sheet::orderCanBeCancelled(listed))
    spec.onCancel = [p, ctx, current] {
      if (const auto order = current(); order && p && ctx) cancelOrderFlow(ctx, *p, *order);
    };
  if (order_sheet::cancelledCanReopen(listed))
    spec.onReopen = [p, current] {
      if (const auto order = current(); order && p) p->reopenRow(*order);
    };
  return spec;
}

void order_list::setPickerHook(PickerHook hook) { pickerHook() = std::move(hook); }

Task<std::optional<order_list::PickedCourier>> order_list::pickCourier(QWidget* context, OrderPanel& panel,
                                                                       const std::vector<json::object>& orders,
                                                                       bool change) {
  if (pickerHook()) return pickerHook()(panel, orders, change);
  auto* dialog = new CourierPickerDialog(panel, orders, change, context ? context->window() : nullptr);
  QPointer<CourierPickerDialog> guard(dialog);
  auto chosen = std::make_shared<std::optional<json::object>>();
  // The choice is copied out on acceptance into shared storage, so the continuation below reads it
  // without touching the dialog.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
  return components::openModal(dialog).next(nullptr, [chosen, change](const Task<int>& t) {
    std::optional<PickedCourier> out;
    // Accepting with no courier chosen gives the same empty result as dismissing the dialog.
    if (t.get() == QDialog::Accepted && *chosen)
      out = PickedCourier{**chosen, change ? CourierAction::reassign : CourierAction::assign};
    return out;
  });
}

// The orders are captured by value, because the operator may take any amount of time in the picker
// and the caller's vector may be gone by then. The result is false when nothing was picked, else
// whatever the panel's assign yields.
Task<bool> order_list::assignWithPicker(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders,
                                        bool reopenFirst) {
  QPointer<QWidget> ctx(context);
  QPointer<OrderPanel> p(&panel);
  return pickCourier(context, panel, orders).next(nullptr, [ctx, p, orders, reopenFirst](const Task<std::optional<PickedCourier>>& t) {
    const auto picked = t.get();
    if (!picked || !ctx || !p) return resolvedTask(false);
    return p->assign(picked->courier, orders, askOperator(ctx), false, reopenFirst);
  });
}

// Passes change = true, so the picker opens in its change mode, and ends in reassign instead of
// assign.
Task<bool> order_list::changeWithPicker(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders) {
  QPointer<QWidget> ctx(context);
  QPointer<OrderPanel> p(&panel);
  return pickCourier(context, panel, orders, true).next(nullptr, [ctx, p, orders](const Task<std::optional<PickedCourier>>& t) {
    const auto picked = t.get();
    if (!picked || !ctx || !p) return resolvedTask(false);
    return p->reassign(picked->courier, orders, askOperator(ctx));
  });
}

Task<bool> order_list::reopenDelivered(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders) {
  // Checked before asking, so no confirmation opens while another command is running.
  if (panel.busy()) return resolvedTask(false);
  QPointer<OrderPanel> p(&panel);
  return confirmTitle(context, QStringLiteral("Siparişi Geri Al"), QStringLiteral("Geri al"))
      .next(nullptr, [p, orders](const Task<bool>& t) {
        if (!t.get() || !p) return resolvedTask(false);
        return p->reopen(orders);
      });
}

// Only the ids are carried across the reopen, because the orders passed in hold the versions from
// before it. The steps are strictly in sequence: reopen, forced refresh, collect the orders again
// by id, select them, open the picker. A failed reopen ends the chain with false.
Task<bool> order_list::reopenThenAssign(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders) {
  QStringList ids;
  for (const auto& o : orders) ids << text(o, "id");
  QPointer<QWidget> ctx(context);
  QPointer<OrderPanel> p(&panel);
  return panel.reopen(orders).next(nullptr, [ctx, p, ids](const Task<bool>& reopened) -> Task<bool> {
    if (!reopened.get() || !p) return resolvedTask(false);
    // A plain refresh may be a poll that began before the reopen and still carries the
    // old versions: wait for one that starts after it.
    return p->workspace().refresh(true).next(nullptr, [ctx, p, ids](const Task<void>&) -> Task<bool> {
      if (!ctx || !p) return resolvedTask(false);
      std::vector<json::object> found;
      // Orders that the refresh no longer lists drop out: of three ids with two still present, the
      // picker gets two orders. With none left the flow ends before any dialog.
      for (const auto& o : p->workspace().orders())
        if (ids.contains(text(o, "id"))) found.push_back(o);
      if (found.empty()) return resolvedTask(false);
      p->select(ids);
      // reopenFirst keeps its default of false, since these orders have already been reopened
      // above.
      return assignWithPicker(ctx, *p, found);
    });
  });
}

// Nothing is returned, so a caller cannot wait for the outcome. The order is copied into the
// continuation and stays valid while the question is open.
void order_list::cancelOrderFlow(QWidget* context, OrderPanel& panel, const json::object& order) {
  if (panel.busy()) return;
  QPointer<OrderPanel> p(&panel);
  confirmTitle(context, QStringLiteral("Siparişi İptal Et"), QStringLiteral("Siparişi iptal et"), true)
      .then(nullptr, [p, order](const Task<bool>& t) {
        // isOk() comes first so that get() is read only from a task that succeeded; a failed
        // confirmation counts as a no.
        if (t.isOk() && t.get() && p) p->cancel({order});
      });
}

namespace {

// A question made of a title and two buttons, with no message text. The buttons only end the
// dialog as rejected or accepted; confirmTitle turns that into a bool.
class TitleDialog : public QDialog {
 public:
  TitleDialog(QWidget* parent, const QString& title, const QString& action, bool danger) : QDialog(parent) {
    setWindowTitle(title);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 22, 24, 20);
    v->setSpacing(18);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    v->addWidget(heading);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    auto* no = new QPushButton(QStringLiteral("Vazgeç"), this);
    order_list::sheetNeutralButton(no);
    auto* yes = new QPushButton(action, this);
    yes->setObjectName(QStringLiteral("confirm-title-action"));
    if (danger) {
      yes->setMinimumHeight(44);
      theme::setRole(yes, "sheet-alert");
    } else {
      order_list::sheetPrimaryButton(yes);
    }
    h->addWidget(no);
    h->addWidget(yes);
    v->addLayout(h);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    // Enter therefore confirms, in the danger style as well; Escape rejects, as in any QDialog.
    yes->setDefault(true);
    yes->setFocus();
  }
};

}  // namespace

// Closing the dialog in any way other than accepting it resolves to false. Without a context the
// dialog has no parent window.
Task<bool> order_list::confirmTitle(QWidget* context, const QString& title, const QString& action, bool danger) {
  auto* d = new TitleDialog(context ? context->window() : nullptr, title, action, danger);
  return components::openModal(d).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

// The returned function can be kept and called later by a panel command. If the widget has gone by
// then, it answers no without showing a question.
AskOperator order_list::askOperator(QWidget* context) {
  QPointer<QWidget> ctx(context);
  return [ctx](const QString& title, const QString& message, const QString& action) -> Task<bool> {
    if (!ctx) return resolvedTask(false);
    return components::confirm(ctx, title, message, action);
  };
}
