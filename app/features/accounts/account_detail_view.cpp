/*
 * Common part of an account's detail view: an equation card beside tabbed lists, both inside a
 * ResourceView that reads the statement. The constructor makes the empty card and list holders;
 * sentences, payment actions and tables are added next, and finish() then assembles the layout and
 * starts the first read. After that, a new period, a new host counter or a recorded payment leads
 * back to load(), which renews the request and its keys. Data that arrives goes to showStatement.
 */
#include "features/accounts/account_detail_view.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/accounts/account_frame.h"
#include "features/accounts/account_host.h"
#include "kit/panel.h"
#include "kit/resource_view.h"
#include "kit/section_card.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using theme::TextStyle;

AccountDetailView::AccountDetailView(Workspace& workspace, const QString& id, StatementPeriod period, int hostCounter,
                                     std::function<void()> onRecorded, const QString& kind, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      id_(id),
      kind_(kind),
      period_(std::move(period)),
      host_(hostCounter),
      onRecorded_(std::move(onRecorded)) {
  setObjectName(kind + QStringLiteral("-account-") + id);
  // Uses period_, because the period parameter has already been moved from.
  const auto card = account_host::equationCard(kind + QStringLiteral("-equation"), period_.label());
  card_ = card.card;
  cardBody_ = card.body;
  cardColumn_ = card.column;
  const auto lists = account_host::accountLists([this](int v) { selectListAt(v); });
  listsBody_ = lists.body;
  tabs_ = lists.tabs;
  lists_ = lists.lists;
}

// Pages join lists_ in call order, which fixes their index. The stack is handed back through the
// reference so that showLists can switch between table and empty page.
DataTableLite* AccountDetailView::addTable(DataTableLite* table, const QString& emptyTitle, const QString& icon,
                                           QStackedWidget*& stack) {
  stack = account_host::tableOrEmpty(table, emptyTitle, icon);
  lists_->addWidget(stack);
  return table;
}

// Call once, after the card's parts are added: the counts line and the stretch are appended to
// whatever cardColumn_ already holds.
void AccountDetailView::finish() {
  // The card's last line, under the parts the derived card made.
  cardColumn_->addSpacing(8);
  counts_ = account_host::smallGrey(QString(), cardBody_);
  counts_->setObjectName(kind_ + QStringLiteral("-equation-counts"));
  cardColumn_->addWidget(counts_);
  cardColumn_->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new components::Panel(listsBody_);
  panel->setObjectName(kind_ + QStringLiteral("-lists"));
  split_ = new AccountSplit(card_, panel);
  resource_ =
      new ResourceView(workspace_.clock(), ResourceView::Reads::record, {}, split_,
                       [this](const boost::json::value& data, const std::function<void()>&) { showStatement(data); });
  outer->addWidget(resource_);
  selectListAt(0);
  load();
}

QString AccountDetailView::query() const { return account_host::statementQuery(period_); }

void AccountDetailView::load() {
  const QString path = statementPath();
  Api* api = &workspace_.api();
  // Captures the path by value, so a request keeps the period it was made for even if period_
  // changes later. The loader is set before the keys, so a read started by a key change finds the
  // new path.
  resource_->setLoad([api, path] { return api->request(path); });
  resource_->setCacheKey(id_ + QLatin1Char('|') + query());
  // The cache key names account and period only; the two counters are added here. A recorded
  // payment therefore changes the reload key while the cache key stays the same.
  resource_->setReloadKey(id_ + QLatin1Char('|') + query() + QLatin1Char('|') + QString::number(host_) +
                          QLatin1Char('|') + QString::number(own_));
  card_->setSubtitle(period_.label());
  loaded();
}

void AccountDetailView::setPeriod(const StatementPeriod& period) {
  // An equal period returns early, so setting it again renews nothing.
  if (period == period_) return;
  period_ = period;
  load();
}

void AccountDetailView::setHostCounter(int counter) {
  if (counter == host_) return;
  host_ = counter;
  load();
}

void AccountDetailView::afterRecord(const Task<bool>& recorded) {
  // A failed task, or one that ended with false, recorded nothing, so neither this view nor the
  // owner is refreshed.
  if (!recorded.isOk() || !recorded.get()) return;
  // Raised before load(), which writes it into the reload key; otherwise the key would be
  // unchanged.
  ++own_;
  load();
  if (onRecorded_) onRecorded_();
}

void AccountDetailView::showCounts(const boost::json::value& data) {
  const boost::json::value& totals = data::member(data, "totals");
  auto t = [&](std::string_view k) { return data::integer(data::member(totals, k)); };
  counts_->setText(QString::number(t("deliveredCount")) + QStringLiteral(" teslim · ") +
                   QString::number(t("cancelledCount")) + QStringLiteral(" iptal · ") +
                   QString::number(t("returnedCount")) + QStringLiteral(" iade"));
}

MoneySentence* AccountDetailView::addSentence(const QString& key, TextStyle style, int pixelSize) {
  auto* sentence = new MoneySentence(key, QString(), Tone::neutral, style, cardBody_);
  // Starts from the font the style has set and changes only size and weight, so it must follow
  // construction.
  QFont f = sentence->font();
  f.setPixelSize(pixelSize);
  f.setBold(true);
  sentence->setFont(f);
  cardColumn_->addWidget(sentence);
  return sentence;
}

QWidget* AccountDetailView::addPaymentActions(QList<AccountAction> actions) {
  auto* buttons = new AccountActions(std::move(actions), cardBody_);
  buttons->layout()->setContentsMargins(0, 12, 0, 0);
  cardColumn_->addWidget(buttons);
  return buttons;
}

void AccountDetailView::showLists(QList<components::FilterTabItem> tabs, const std::vector<DataTableLite::Row>& orders,
                                  const std::vector<DataTableLite::Row>& movements, int selected) {
  tabs_->setItems(std::move(tabs));
  tabs_->setValue(selected);
  // Page 0 is the table and page 1 the empty message. Both stacks must have been set through
  // addTable before the first data arrives.
  ordersStack_->setCurrentIndex(orders.empty() ? 1 : 0);
  movementsStack_->setCurrentIndex(movements.empty() ? 1 : 0);
  orders_->setRows(orders);
  movements_->setRows(movements);
}
