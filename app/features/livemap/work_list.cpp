/*
 * Builds one of the live page's order lists and keeps it in step with the OrderPanel at index_ and
 * with the page. Clicks on the tabs, sort switch and size buttons go to the panel or the page and
 * change nothing here directly. sync() reads the resulting state back, compares it with what the
 * widgets were last given (head_, rows_, preselected_) and passes on only the parts that differ.
 * Typed text goes through the event loop to the page's query, by which setRows() then filters the
 * rows.
 */
#include "features/livemap/work_list.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/live_view.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "features/orders/order_panel.h"
#include "features/orders/sheet_tabs_bar.h"
#include "features/orders/waiting_sort_switch.h"
#include "kit/app_icon_button.h"
#include "kit/search_field.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Only a JSON true turns the pool on; the number 1 or the string "true" compares unequal.
bool poolEnabled(const Workspace& workspace) {
  return data::member(data::member(workspace.center(), "manualDispatchActionSettings"), "courierPoolEnabled") ==
         boost::json::value(true);
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  theme::setRole(line, "rule");
  return line;
}

}  // namespace

WorkList::WorkList(LiveView& page, int index, QWidget* parent) : QWidget(parent), page_(page), index_(index) {
  setObjectName(prefix() + QStringLiteral("-list"));
  // The callbacks below keep this reference, so the panel must outlive the list.
  OrderPanel& panel = page_.panel(index_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  tabs_ = new SheetTabsBar(
      prefix(), [&panel](SheetTab tab) { panel.showTab(tab); }, this);
  auto* tabsBox = new QWidget(this);
  auto* tabsRow = new QVBoxLayout(tabsBox);
  tabsRow->setContentsMargins(10, 10, 10, 8);
  tabsRow->addWidget(tabs_);
  column->addWidget(tabsBox);

  auto* tools = new QWidget(this);
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(10, 0, 4, 8);
  row->setSpacing(6);
  search_ = new components::SearchField(
      QStringLiteral("Sipariş, restoran, adres ara"), [this](const QString& text) { queryTyped(text); }, false, tools);
  search_->setObjectName(prefix() + QStringLiteral("-search"));
  row->addWidget(search_, 1);
  sort_ = new WaitingSortSwitch(
      panel.sort(), [&panel](WaitingSort sort) { panel.setSort(sort); }, tools);
  row->addWidget(sort_);
  // The button starts with no action: sync() gives it the icon, tooltip and handler that fit the
  // list's current size.
  size_ = new components::AppIconButton(QStringLiteral("arrow_forward"), QStringLiteral("Listeyi büyüt"), std::nullopt,
                                        {}, QColor(), 32, tools);
  size_->setObjectName(prefix() + QStringLiteral("-list-size"));
  row->addWidget(size_);
  auto* fold = new components::AppIconButton(
      QStringLiteral("visibility_off"), QStringLiteral("Bu listeyi gizle"), std::nullopt,
      [this] { page_.setSize(index_, live::ListSize::hidden); }, QColor(), 32, tools);
  fold->setObjectName(prefix() + QStringLiteral("-list-fold"));
  row->addWidget(fold);
  // toggleList() acts on the page's lists together, so one button in the first list is enough; the
  // fold button above hides this list alone.
  if (index_ == 0) {
    auto* hide = new components::AppIconButton(
        QStringLiteral("chevrons_left"), QStringLiteral("Listeleri gizle"), std::nullopt,
        [this] { page_.toggleList(); }, QColor(), 32, tools);
    hide->setObjectName(QStringLiteral("work-list-hide"));
    row->addWidget(hide);
  }
  column->addWidget(tools);
  column->addWidget(divider(this));

  list_ = new OrderListView(
      [this, &panel](const SheetRow& sheetRow) -> std::optional<OrderRowSpec> {
        // The record is read through a bare pointer, so it must still be alive when the row is
        // built; setRows() hands the list panel.heldRecords() together with the rows.
        const boost::json::object& order = *sheetRow.order;
        return order_list::panelRowSpec(
            this, panel, sheetRow, page_.courierOf(order),
            prefix() + QStringLiteral("-order-") + data::textOf(data::member(order, "id")),
            [this](const boost::json::object& o) { page_.openOrder(o); }, page_.restaurantOf(order),
            poolEnabled(page_.workspace()), page_.courierNameSelection(order), page_.restaurantNameSelection(order));
      },
      [&panel] { panel.loadMore(); }, QStringLiteral("Bu listede sipariş yok."), this);
  column->addWidget(list_, 1);
  bar_ = new OrderActionBar(panel, std::nullopt, this);
  column->addWidget(bar_);
  setAutoFillBackground(true);
}

void WorkList::sync() {
  OrderPanel& panel = page_.panel(index_);
  const bool pooled = poolEnabled(page_.workspace());
  const bool large = page_.listSizes()[size_t(index_)] == live::ListSize::large;
  // In the pool view no sheet tab is marked. With the pool off its count is held at 0, so changes
  // among the pool orders don't make the head differ.
  Head head{panel.poolView() ? std::nullopt : std::optional<SheetTab>(panel.tab()),
            panel.tabCounts(),
            pooled,
            panel.poolView(),
            pooled ? int(panel.poolOrders().size()) : 0,
            panel.sort(),
            large};
  if (head_ != head) {
    std::optional<SheetTabsBar::Pool> pool;
    if (pooled) {
      OrderPanel* p = &panel;
      pool = SheetTabsBar::Pool{head.poolView, head.poolCount, [p] { p->togglePoolView(); }};
    }
    tabs_->set(head.tab, head.counts, pool);
    sort_->setSort(head.sort);
    size_->setIconName(large ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"));
    size_->setTooltipText(large ? QStringLiteral("Listeyi küçült") : QStringLiteral("Listeyi büyüt"));
    // The handler keeps the size as it was at this sync; that stays right because `large` is part
    // of Head, so a new size installs a new handler. A normal list asks for large, a large one for
    // normal.
    size_->setOnPressed(
        [this, large] { page_.setSize(index_, large ? live::ListSize::normal : live::ListSize::large); });
    head_ = head;
  }
  // the field always shows the query that filters the list
  const QString& query = page_.listQuery(index_);
  // While a typed text waits in the queue the page still holds the older query, and writing that
  // back would wipe out the letters just typed.
  if (!typing_ && search_->text() != query) search_->setText(query);

  const QString key = prefix() + QStringLiteral("-list-") +
                      (panel.poolView() ? QStringLiteral("pool") : order_sheet::sheetTabName(panel.tab()));
  // Everything the rows depend on is gathered here to be compared as one value. A new input to the
  // row builder or to setRows() needs a place in it too, or the list keeps showing old rows when
  // only that input changes.
  Rows rows{page_.workspace().recordsRevision(),
            panel.historyRevision(),
            panel.visibleRowsKey(page_.workspace().clock().now()),
            key,
            query,
            panel.scrollKey(),
            panel.hasMoreRows(),
            panel.selectedIds(),
            panel.busy().has_value(),
            panel.arrivals(),
            panel.poolOverrides(),
            pooled};
  // a list that let its records go while hidden takes its rows again
  if (rows_ != rows || !list_->rowsReadable()) {
    rows_ = std::move(rows);
    setRows(panel, query, key);
  }

  DispatchController& dispatch = page_.dispatch();
  const boost::json::object* preselected = nullptr;
  // A courier is preselected only while dispatch is focused on one and no restaurant has been
  // chosen.
  if (dispatch.focus() == DispatchFocus::courier && dispatch.restaurantId().isEmpty()) preselected = dispatch.courier();
  // The held copy is compared by value, so the bar follows a change in the same courier's record
  // as well as a switch to another courier. Once none is preselected, the bar is told a single
  // time, when the copy is dropped.
  if (preselected ? preselected_ != *preselected : preselected_.has_value()) {
    if (preselected)
      preselected_.emplace(*preselected, boost::json::storage_ptr());
    else
      preselected_.reset();
    bar_->setPreselected(preselected_);
  }
}

void WorkList::setRows(OrderPanel& panel, const QString& query, const QString& key) {
  std::vector<SheetRow> rows = panel.visibleRows(page_.workspace().clock().now());
  // The query is folded once here, as listMatches() expects it, and not again for each row. A
  // query of spaces alone filters nothing.
  if (const QString folded = data::searchKey(query.trimmed()); !folded.isEmpty()) {
    std::erase_if(rows, [&](const SheetRow& row) { return !page_.listMatches(index_, *row.order, folded); });
  }
  list_->setObjectName(key);
  // The position key joins the sheet's key and the panel's scroll key, ending in a bare "|" when
  // the panel has none. hasMoreRows() is passed as the panel gives it, whatever the filter has
  // removed.
  list_->setRows(std::move(rows), key + u'|' + panel.scrollKey().value_or(QString()), panel.hasMoreRows(),
                 panel.heldRecords());
}

void WorkList::queryTyped(const QString& text) {
  // Keys that come faster than the list follows them are followed once, for the last text.
  typed_ = text;
  // A call is already queued and will read typed_ when it runs: "a", "ab" and "abc" typed before
  // the loop turns give one setQuery() with "abc".
  if (typing_) return;
  typing_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before setQuery(), so that a sync() run from within it compares the field with
        // the query again and later typing queues a new call.
        typing_ = false;
        page_.setQuery(index_, typed_);
      },
      Qt::QueuedConnection);
}
