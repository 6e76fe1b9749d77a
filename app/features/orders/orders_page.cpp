// The orders page "Siparişler".
#include "core/clock.h"
#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "features/orders/order_panel.h"
#include "domain/order_sheet.h"
#include "features/orders/orders_view.h"
#include "features/orders/sheet_tabs_bar.h"
#include "features/orders/waiting_sort_switch.h"
#include "kit/buttons.h"
#include "kit/floating_place.h"
#include "kit/frame_gate.h"
#include "kit/page_heading.h"
#include "kit/panel.h"
#include "kit/search_field.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace json = boost::json;
using namespace record_fields;

// Gives no name in three cases: the order has no active courier, the workspace has no record of
// that courier, or the record's name is empty.
std::optional<QString> OrdersView::courierOf(const Workspace& workspace, const json::object& order) {
  const QString id = text(order, "activeCourierId");
  if (id.isEmpty()) return std::nullopt;
  if (const json::object* c = workspace.courier(id)) {
    const QString name = text(*c, "fullName");
    if (!name.isEmpty()) return name;
  }
  return std::nullopt;
}

// Takes the workspace record's name first, then the name stored on the order, then the fixed word
// "Restoran", so the result is never empty.
QString OrdersView::restaurantOf(const Workspace& workspace, const json::object& order) {
  // an order without a restaurant id names none, not one listed with an empty id
  const QString id = text(order, "restaurantId");
  if (const json::object* r = id.isEmpty() ? nullptr : workspace.restaurant(id)) {
    if (present(*r, "name")) return text(*r, "name");
  }
  if (present(order, "restaurantName")) return text(order, "restaurantName");
  return QStringLiteral("Restoran");
}

namespace {

// (read from the record in place, as data::orderLabel and data::address read it: a
// json::value made of the order would copy it whole)
QString searchTextOf(const json::object& order, const QString& restaurant, const std::optional<QString>& courier) {
  const json::value* code = order.if_contains("displayCode");
  const json::value& address = data::member(data::member(order, "dropoff"), "fullText");
  const QStringList parts{order_sheet::orderShortCode(order),
                          code && !code->is_null() ? data::textOf(*code) : text(order, "id"),
                          restaurant,
                          address.is_null() ? QStringLiteral("Adres bilgisi yok") : data::textOf(address),
                          order_sheet::dropoffAreaLabel(order),
                          courier.value_or(QString())};
  // The parts are joined by spaces and folded by `data::searchKey`, the same function `setQuery`
  // puts the typed text through. Both sides must keep using it, or `contains` would compare unlike
  // forms.
  return data::searchKey(parts.join(QLatin1Char(' ')));
}

QString searchTextOf(const Workspace& workspace, const json::object& order) {
  return searchTextOf(order, OrdersView::restaurantOf(workspace, order), OrdersView::courierOf(workspace, order));
}

}  // namespace

// Expects `query` already folded by `data::searchKey`. It builds the order's search text anew on
// each call and uses none of the page's cached keys.
bool OrdersView::matches(const Workspace& workspace, const json::object& order, const QString& query) {
  if (query.isEmpty()) return true;
  return searchTextOf(workspace, order).contains(query);
}

// Answers from `searchKeys_`, which is keyed by the record's address and therefore holds for one
// panel and sheet generation only. A non-empty query needs a live panel, which `sync` checks
// before it filters.
bool OrdersView::matchesQuery(const json::object& order) {
  if (query_.isEmpty()) return true;
  // The names come from the workspace's records, which a new sheet follows.
  const std::pair<const OrderPanel*, quint64> sheet{panel_.data(), panel_->sheetGeneration()};
  if (searchFor_ != sheet) {
    searchFor_ = sheet;
    searchKeys_.clear();
    // Keys by revision outlive the sheet by one step. A key made under generation 5 sits in
    // `keysBefore_` under 6; if it is used there it moves back to `revisionKeys_`, otherwise it is
    // dropped when the search first meets generation 7.
    keysBefore_ = std::move(revisionKeys_);
    revisionKeys_.clear();
  }
  auto it = searchKeys_.constFind(&order);
  if (it == searchKeys_.cend()) it = searchKeys_.insert(&order, revisionKey(order));
  return it->contains(query_);
}

// Builds the order's search text, or reuses the one kept for its content revision. The names are
// looked up on each call because they come from other records: a renamed courier leaves the
// order's revision as it was.
QString OrdersView::revisionKey(const json::object& order) {
  QString restaurant = restaurantOf(workspace_, order);
  std::optional<QString> courier = courierOf(workspace_, order);
  // only the workspace's own record of the order has its content revision
  const auto& revisions = workspace_.orderRevisions();
  // Revisions are matched to orders by index, so lists of different lengths cannot be paired, and
  // the text is then built without being kept.
  const qsizetype at = revisions.size() == workspace_.orders().size() ? workspace_.orderAt(text(order, "id")) : -1;
  // A record with the same id at another address is a copy whose content may differ, so it must
  // not read or fill the entry of the workspace's own record.
  if (at < 0 || &workspace_.orders()[size_t(at)] != &order) return searchTextOf(order, restaurant, courier);
  const quint64 revision = revisions[size_t(at)];
  for (auto* keys : {&revisionKeys_, &keysBefore_}) {
    auto kept = keys->find(revision);
    // A revision alone is not enough: the entry counts only if both names are still the ones its
    // text was built with.
    if (kept == keys->end() || kept->second.restaurant != restaurant || kept->second.courier != courier) continue;
    if (keys == &revisionKeys_) return kept->second.key;
    // Moving the entry over, instead of copying it, leaves in `keysBefore_` only what the current
    // sheet has not asked for.
    RevisionKey carried = std::move(kept->second);
    keys->erase(kept);
    return revisionKeys_.insert_or_assign(revision, std::move(carried)).first->second.key;
  }
  QString key = searchTextOf(order, restaurant, courier);
  revisionKeys_.insert_or_assign(revision, RevisionKey{std::move(restaurant), std::move(courier), key});
  return key;
}

OrdersView::OrdersView(Workspace& workspace, OrderPanel& panel, OrderOpener onOrder, std::function<void()> onHistory,
                       QWidget* parent)
    : QWidget(parent), workspace_(workspace), panel_(&panel), onOrder_(std::move(onOrder)),
      onHistory_(std::move(onHistory)) {
  setObjectName(QStringLiteral("orders-page"));
  setMaximumWidth(960);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(12);
  auto* history = components::makeButton(QStringLiteral("Geçmiş siparişler"), QStringLiteral("text"));
  history->setObjectName(QStringLiteral("orders-history-link"));
  history->setIcon(theme::icon(QStringLiteral("history"), theme::color(theme::indigo)));
  connect(history, &QPushButton::clicked, this, [this] {
    if (onHistory_) onHistory_();
  });
  v->addWidget(new components::PageHeading(QStringLiteral("Siparişler"), QString(), {history}, nullptr, nullptr, this));

  // The tabs, the search and the sort switch on one line, or the tabs on a line of their
  // own above the other two where one line leaves the tabs too little room for their texts.
  line_ = new QBoxLayout(QBoxLayout::LeftToRight);
  line_->setSpacing(12);
  // The callbacks test `panel_` on each call, as the page can outlast the panel it was given.
  tabs_ = new SheetTabsBar(QStringLiteral("orders"), [this](SheetTab tab) {
    if (panel_) panel_->showTab(tab);
  }, this);
  tabs_->setMaximumWidth(560);
  tabs_->setClock(workspace_.clock());
  line_->addWidget(tabs_, 1);
  auto* line = new QHBoxLayout;
  line->setSpacing(0);
  line_->addLayout(line);
  // Keeps the search and the switch at the left edge when the line turns into two rows.
  line_->setAlignment(line, Qt::AlignLeft);
  auto* search = new components::SearchField(QStringLiteral("Sipariş, restoran, adres ara"),
                                             [this](const QString& text) { setQuery(text); }, false, this);
  search->setObjectName(QStringLiteral("orders-search"));
  search->setFixedWidth(260);
  search_ = search;
  line->addWidget(search);
  line->addSpacing(8);
  sortSwitch_ = new WaitingSortSwitch(panel.sort(), [this](WaitingSort sort) {
    if (panel_) panel_->setSort(sort);
  }, this);
  line->addWidget(sortSwitch_);
  v->addLayout(line_);
  for (QWidget* part :
       {static_cast<QWidget*>(tabs_), static_cast<QWidget*>(search), static_cast<QWidget*>(sortSwitch_)})
    floating_place::markHeading(part);

  auto* body = new QWidget(this);
  panelLayout_ = new QVBoxLayout(body);
  panelLayout_->setContentsMargins(0, 0, 0, 0);
  panelLayout_->setSpacing(0);
  list_ = new OrderListView(
      [this](const SheetRow& row) -> std::optional<OrderRowSpec> {
        if (!panel_) return std::nullopt;
        const json::object& order = *row.order;
        return order_list::panelRowSpec(this, *panel_, row, courierOf(workspace_, order),
                                         QStringLiteral("order-row-") + text(order, "id"), onOrder_,
                                         restaurantOf(workspace_, order),
                                         data::member(data::member(workspace_.center(), "manualDispatchActionSettings"),
                                                      "courierPoolEnabled") == json::value(true));
      },
      [this] {
        if (panel_) panel_->loadMore();
      },
      QStringLiteral("Bu listede sipariş yok."), body);
  list_->setClock(workspace_.clock());
  panelLayout_->addWidget(list_, 1);
  bar_ = new OrderActionBar(panel, std::nullopt, body);
  panelLayout_->addWidget(bar_);
  v->addWidget(new components::Panel(body, 0, this), 1);

  // The visible rows depend on the clock's time as well as on the records, so the page also syncs
  // at an interval. The timer runs only between `showEvent` and `hideEvent`.
  repaint_ = new Timer(workspace_.clock(), this);
  repaint_->setInterval(kRepaintMs);
  connect(repaint_, &Timer::timeout, this, &OrdersView::sync);
  // behind another page the panel's changes wait: the page syncs as it shows again
  panelChanges_ = whenShown(workspace_.clock(), this, [this] { sync(); });
  connectPanel();
  sync();
}

OrdersView::~OrdersView() {
  // A page hidden before it goes has let go of the panel already, and the page that
  // replaced it may hold it now.
  if (panel_ && isVisible()) panel_->setActive(false);
}

void OrdersView::connectPanel() {
  // Dropping the earlier connection first lets this run again without one change asking for two
  // syncs.
  disconnect(panelConnection_);
  if (panel_) panelConnection_ = connect(panel_, &OrderPanel::changed, panelChanges_, &FrameGate::request);
}

void OrdersView::setQuery(const QString& text) {
  query_ = data::searchKey(text.trimmed());
  sync();
}

void OrdersView::startVisit() {
  if (auto* field = qobject_cast<QLineEdit*>(search_)) {
    // (as a new field: no undo history of the last visit; the page syncs as it shows)
    const QSignalBlocker quiet(field);
    field->setText(QString());
  }
  // The blocked signal kept `setQuery` from running, so the stored query has to be emptied here as
  // well.
  query_.clear();
  list_->startOver();
}

// Brings the whole page in line with the panel: tabs and pool button, sort switch, then the rows,
// filtered by the query. It can run at any time and as often as needed, and the list widget is
// replaced only when the tab or pool view changes.
void OrdersView::sync() {
  if (!panel_) return;
  OrderPanel& panel = *panel_;
  const bool poolOn = data::member(data::member(workspace_.center(), "manualDispatchActionSettings"),
                                   "courierPoolEnabled") == json::value(true);
  std::optional<SheetTabsBar::Pool> pool;
  if (poolOn) {
    // The button's callback holds its own guarded pointer, so a press after the panel is gone does
    // nothing.
    QPointer<OrderPanel> p(&panel);
    pool = SheetTabsBar::Pool{panel.poolView(), int(panel.poolOrders().size()), [p] {
                                if (p) p->togglePoolView();
                              }};
  }
  // In the pool view no tab is passed as the current one.
  tabs_->set(panel.poolView() ? std::nullopt : std::optional<SheetTab>(panel.tab()), panel.tabCounts(), pool);
  // Comes after `set`, since the new counts can change the width the tabs need.
  arrangeLine();
  sortSwitch_->setSort(panel.sort());
  std::vector<SheetRow> rows;
  std::vector<SheetRow> visible = panel.visibleRows(workspace_.clock().now());
  if (query_.isEmpty()) {
    rows = std::move(visible);
  } else {
    for (auto& r : visible)
      if (matchesQuery(*r.order)) rows.push_back(r);
  }
  // For example "orders-list-pool" or "orders-list-onTheWay"; it serves both as the list's object
  // name and as the sign that another list is due.
  const QString key = QStringLiteral("orders-list-") +
                      (panel.poolView() ? QStringLiteral("pool") : order_sheet::sheetTabName(panel.tab()));
  if (key != listKey_) {
    // Each tab and the pool view get a list of their own: from the top, asking afresh.
    listKey_ = key;
    // Repeats the callbacks given to the first list in the constructor; a change to one belongs in
    // the other too.
    auto* fresh = new OrderListView(
        [this](const SheetRow& row) -> std::optional<OrderRowSpec> {
          if (!panel_) return std::nullopt;
          const json::object& order = *row.order;
          const bool on = data::member(data::member(workspace_.center(), "manualDispatchActionSettings"),
                                       "courierPoolEnabled") == json::value(true);
          return order_list::panelRowSpec(this, *panel_, row, courierOf(workspace_, order),
                                           QStringLiteral("order-row-") + text(order, "id"), onOrder_,
                                           restaurantOf(workspace_, order), on);
        },
        [this] {
          if (panel_) panel_->loadMore();
        },
        QStringLiteral("Bu listede sipariş yok."), list_->parentWidget());
    fresh->setClock(workspace_.clock());
    // the layout hands back the old list's item, which is ours to delete
    delete panelLayout_->replaceWidget(list_, fresh);
    list_->hide();
    // Deleted later, from the event loop, so a call still running in the old list can finish.
    list_->deleteLater();
    list_ = fresh;
  }
  list_->setObjectName(key);
  list_->setRows(std::move(rows), panel.scrollKey(), panel.hasMoreRows(), panel.heldRecords());
}

// The panel is made active before the sync, so the rows are read from an active panel. Settling
// comes last, because the held changes count as shown only once the sync has run.
void OrdersView::showEvent(QShowEvent*) {
  if (panel_) panel_->setActive(true);
  repaint_->start();
  sync();
  // this sync has the changes held while the page was hidden
  panelChanges_->settle();
}

// Lets go of the panel and stops the interval, so a hidden page does no timed work.
void OrdersView::hideEvent(QHideEvent*) {
  if (panel_) panel_->setActive(false);
  repaint_->stop();
}

void OrdersView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // At 760 pixels the field is 260 wide, at 759 it is 180. It is set before `arrangeLine`, which
  // reads that width.
  if (search_) search_->setFixedWidth(width() >= 760 ? 260 : 180);
  arrangeLine();
}

// Chooses between one row and two by comparing the page's width with what the parts need. With a
// 260 search and a switch of 150, the tools take 12 + 260 + 8 + 150 = 430, so a 960 page stays on
// one line while the tabs need at most 530.
void OrdersView::arrangeLine() {
  if (!line_ || !search_) return;
  // The 12 and the 8 repeat the spacings set in the constructor and must change with them.
  // `maximumWidth` is the field's fixed width, which holds even before the layout has applied it.
  const int tools = 12 + search_->maximumWidth() + 8 + sortSwitch_->sizeHint().width();
  const auto direction = width() >= tabs_->wholeWidth() + tools ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (line_->direction() != direction) line_->setDirection(direction);
}
