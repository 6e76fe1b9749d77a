/*
 * Draws the live page's order lists and the narrow forms that replace them. A list keeps no orders
 * itself: clicks and typed text go out to its OrderPanel or to the LiveView, and sync() reads
 * their state back into the tabs, search field, rows and action bar. Anything that changes that
 * state therefore has to be followed by a sync() before it shows. The hidden bar and the rail show
 * counts only, and pressing them asks for the lists again.
 */
#include "features/livemap/live_lists.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/live_view.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "features/orders/order_panel.h"
#include "features/orders/sheet_tabs.h"
#include "kit/app_icon_button.h"
#include "kit/count_badge.h"
#include "kit/search_field.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Only a JSON true turns the pool on. A value of another type, such as the number 1 or the string
// "true", counts as off.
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
  OrderPanel& panel = page_.panel(index_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // This callback, like those for sorting and loading more, refers to the page's panel itself, so
  // the panel has to outlive this widget.
  tabs_ = new SheetTabsBar(prefix(), [&panel](SheetTab tab) { panel.showTab(tab); }, this);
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
  sort_ = new WaitingSortSwitch(panel.sort(), [&panel](WaitingSort sort) { panel.setSort(sort); }, tools);
  row->addWidget(sort_);
  // Created without an action. sync() gives it the icon, tooltip and action that fit the list's
  // present size, so it does nothing until the first sync().
  size_ = new components::AppIconButton(QStringLiteral("arrow_forward"), QStringLiteral("Listeyi büyüt"), std::nullopt,
                                        {}, QColor(), 32, tools);
  size_->setObjectName(prefix() + QStringLiteral("-list-size"));
  row->addWidget(size_);
  auto* fold = new components::AppIconButton(
      QStringLiteral("visibility_off"), QStringLiteral("Bu listeyi gizle"), std::nullopt,
      [this] { page_.setSize(index_, live::ListSize::hidden); }, QColor(), 32, tools);
  fold->setObjectName(prefix() + QStringLiteral("-list-fold"));
  row->addWidget(fold);
  // The button that folds away both lists belongs to the page rather than to one index, so the
  // first list alone carries it.
  if (index_ == 0) {
    auto* hide = new components::AppIconButton(QStringLiteral("chevrons_left"), QStringLiteral("Listeleri gizle"),
                                               std::nullopt, [this] { page_.toggleList(); }, QColor(), 32, tools);
    hide->setObjectName(QStringLiteral("work-list-hide"));
    row->addWidget(hide);
  }
  column->addWidget(tools);
  column->addWidget(divider(this));

  // Courier, restaurant and pool setting are looked up when a row is built, not when the list is
  // created, so a rebuilt row shows the current records. The name passed along tells the two lists
  // apart: order id 42 in the second list gives "work2-order-42".
  list_ = new OrderListView(
      [this, &panel](const SheetRow& sheetRow) -> std::optional<OrderRowSpec> {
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
  // Stays empty while the pool is off, so the tab bar is given no pool entry.
  std::optional<SheetTabsBar::Pool> pool;
  if (poolEnabled(page_.workspace())) {
    OrderPanel* p = &panel;
    pool = SheetTabsBar::Pool{panel.poolView(), int(panel.poolOrders().size()), [p] { p->togglePoolView(); }};
  }
  // In the pool view no tab is passed as the selected one, because the rows then come from the
  // pool and not from a tab.
  tabs_->set(panel.poolView() ? std::nullopt : std::optional<SheetTab>(panel.tab()), panel.tabCounts(), pool);
  sort_->setSort(panel.sort());
  // the field always shows the query that filters the list
  const QString& query = page_.listQuery(index_);
  // While a typed text waits to be followed, the page still holds the older query. Writing that
  // back now would wipe out the latest keystrokes.
  if (!typing_ && search_->text() != query) search_->setText(query);
  const bool large = page_.listSizes()[size_t(index_)] == live::ListSize::large;
  size_->setIconName(large ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"));
  size_->setTooltipText(large ? QStringLiteral("Listeyi küçült") : QStringLiteral("Listeyi büyüt"));
  // The action captures the size seen in this sync(), so it has to be set anew each time: a large
  // list goes back to normal, any other becomes large.
  size_->setOnPressed([this, large] { page_.setSize(index_, large ? live::ListSize::normal : live::ListSize::large); });

  std::vector<SheetRow> rows = panel.visibleRows(page_.workspace().clock().now());
  // The query is folded once here, not once per row. A query of blanks folds to nothing and leaves
  // the rows unfiltered.
  if (const QString folded = data::searchKey(query.trimmed()); !folded.isEmpty()) {
    std::erase_if(rows, [&](const SheetRow& row) { return !page_.listMatches(index_, *row.order, folded); });
  }
  // Names the list by what it shows, for example "work2-list-pool" for the second list in its pool
  // view. Below, the panel's scroll key is added after a bar, or nothing if it has none.
  const QString key = prefix() + QStringLiteral("-list-") +
                      (panel.poolView() ? QStringLiteral("pool") : order_sheet::sheetTabName(panel.tab()));
  list_->setObjectName(key);
  list_->setRows(std::move(rows), key + u'|' + panel.scrollKey().value_or(QString()), panel.hasMoreRows(),
                 panel.heldRecords());
  DispatchController& dispatch = page_.dispatch();
  // Offers the courier only when dispatch is focused on one and no restaurant is chosen. In the
  // other cases the empty value is still passed on, so the action bar does not keep an earlier
  // courier.
  std::optional<boost::json::object> preselected;
  if (dispatch.focus() == DispatchFocus::courier && dispatch.restaurantId().isEmpty() && dispatch.courier())
    preselected = *dispatch.courier();
  bar_->setPreselected(std::move(preselected));
}

void WorkList::queryTyped(const QString& text) {
  // Keys that come faster than the list follows them are followed once, for the last text.
  typed_ = text;
  // If "a", "ab" and "abc" arrive before the event loop turns, the first queues the call and the
  // others only replace typed_, so the page gets "abc" once.
  if (typing_) return;
  typing_ = true;
  // With this widget as the context object, Qt drops the queued call if the widget is destroyed
  // first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the page is told, so that a sync() run from setQuery() may write to the
        // field again and a new text can queue its own call.
        typing_ = false;
        page_.setQuery(index_, typed_);
      },
      Qt::QueuedConnection);
}

namespace live {

HiddenListBar::HiddenListBar(LiveView& page, int index, QWidget* parent) : QWidget(parent), page_(page), index_(index) {
  setObjectName((index == 0 ? QStringLiteral("work") : QStringLiteral("work2")) + QStringLiteral("-list-unfold"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  QFont f(QString::fromLatin1(theme::fontFamily));
  f.setPixelSize(13);
  f.setBold(true);
  label_->setFont(f);
  row->addWidget(label_, 1);
  auto* eye = new QLabel(this);
  eye->setPixmap(theme::iconPixmap(QStringLiteral("visibility"), QColor::fromRgba(theme::mutedInk), 18));
  eye->setToolTip(QStringLiteral("Listeyi göster"));
  row->addWidget(eye);
  setAutoFillBackground(true);
}

// With three orders waiting, two assigned and one on the way this reads "Bekleyen 3 · Atanan 2 ·
// Yolda 1".
QString HiddenListBar::text() const {
  const TabCounts counts = page_.panel(index_).tabCounts();
  return QStringLiteral("Bekleyen %1 · Atanan %2 · Yolda %3")
      .arg(counts[SheetTab::waiting])
      .arg(counts[SheetTab::assigned])
      .arg(counts[SheetTab::onTheWay]);
}

void HiddenListBar::sync() {
  const QString t = text();
  const int width = std::max(40, label_->width());
  if (t == shown_ && width == shownWidth_) return;
  shown_ = t;
  shownWidth_ = width;
  label_->setText(label_->fontMetrics().elidedText(t, Qt::ElideRight, width));
  // The tooltip keeps the full text, which the label may have cut.
  label_->setToolTip(t);
}

void HiddenListBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) page_.setSize(index_, ListSize::normal);
}

CollapsedListRail::CollapsedListRail(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("work-list-show"));
  setFixedWidth(40);
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 12);
  column->setSpacing(0);
  auto* chevron = new QLabel(this);
  chevron->setPixmap(theme::iconPixmap(QStringLiteral("chevrons_right"), QColor::fromRgba(theme::mutedInk), 20));
  chevron->setToolTip(QStringLiteral("Listeyi göster"));
  column->addWidget(chevron, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  waiting_ = new components::CountBadge(0, Tone::danger, /*showZero=*/false, /*muted=*/false, this);
  waiting_->setToolTip(QStringLiteral("Bekleyen siparişler"));
  column->addWidget(waiting_, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  moving_ = new QLabel(QStringLiteral("0"), this);
  moving_->setObjectName(QStringLiteral("work-list-moving"));
  moving_->setToolTip(QStringLiteral("Atanan ve yoldaki paketler"));
  column->addWidget(moving_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setAutoFillBackground(true);
}

// The waiting badge disappears at zero, while the number of moving packages stays and reads 0.
void CollapsedListRail::set(int waiting, int moving) {
  waiting_->setCount(waiting);
  waiting_->setVisible(waiting > 0);
  moving_->setText(QString::number(moving));
}

void CollapsedListRail::mouseReleaseEvent(QMouseEvent* e) {
  // The callback may be empty, and calling an empty std::function throws, hence the last test.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void CollapsedListRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(theme::line));
  // "Siparişler", turned to read from bottom to top, below the counts
  p.save();
  QFont f(QString::fromLatin1(theme::fontFamily));
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(QColor::fromRgba(theme::mutedInk));
  // Placed from the count label's geometry, so the word follows the layout. After the turn by -90
  // degrees, drawing runs upwards from the origin. That is why the origin lies 80 below the top:
  // the 80 long text box then covers top to top + 80. In a rail 40 wide the origin is at x 25, and
  // the box spans x 13 to 33.
  const int top = moving_->geometry().bottom() + 14;
  p.translate(width() / 2.0 + 5, top + 80);
  p.rotate(-90);
  p.drawText(QRectF(0, -12, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Siparişler"));
  p.restore();
}

}  // namespace live
