/*
 * Keeps four pages in a stacked layout and builds each on its first selection. A tab click, a link
 * from the income page and a workspace request all end in select, which stores the tab, builds the
 * page if needed, raises it and moves the tab bars that still exist. The shared period comes from
 * a page through the context's onPeriod into setPeriod, which passes it on to the built pages that
 * share it.
 */
#include "features/accounts/statement_view.h"

#include "core/workspace.h"
#include "features/accounts/center_income_view.h"
#include "features/accounts/sales_view.h"
#include "kit/filter_tabs.h"

#include <QStackedLayout>

namespace {

constexpr StatementTab kTabs[] = {StatementTab::income, StatementTab::restaurants, StatementTab::couriers,
                                  StatementTab::sales};

QString tabLabel(StatementTab tab) {
  switch (tab) {
    case StatementTab::income: return QStringLiteral("Gelir");
    case StatementTab::restaurants: return QStringLiteral("Restoranlarla hesap");
    case StatementTab::couriers: return QStringLiteral("Kuryelerle hesap");
    case StatementTab::sales: return QStringLiteral("Restoran satışları");
  }
  return {};
}

}  // namespace

QString StatementView::tabName(StatementTab tab) {
  switch (tab) {
    case StatementTab::income: return QStringLiteral("income");
    case StatementTab::restaurants: return QStringLiteral("restaurants");
    case StatementTab::couriers: return QStringLiteral("couriers");
    case StatementTab::sales: return QStringLiteral("sales");
  }
  return {};
}

StatementView::StatementView(Workspace& workspace, StatementTab initialTab,
                             std::function<void(const boost::json::object&)> selectOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), selectOrder_(std::move(selectOrder)) {
  setObjectName(QStringLiteral("statement-view"));
  // A waiting request outranks initialTab. It is read before build, since the page being built may
  // clear it.
  const auto& request = workspace_.statementRequest().value();
  tab_ = request ? (request->courier ? StatementTab::couriers : StatementTab::restaurants) : initialTab;

  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  // One placeholder per tab keeps the stack indexes equal to the enum values, whatever order the
  // pages are built in.
  for (int i = 0; i < 4; ++i) {
    auto* empty = new QWidget;
    pages_ << empty;
    stack_->addWidget(empty);
  }
  build(tab_);
  stack_->setCurrentIndex(int(tab_));
  connect(&workspace_.statementRequest(), &StatementRequestNotifier::changed, this, &StatementView::_request);
}

StatementView::~StatementView() = default;

QWidget* StatementView::page(StatementTab tab) const { return isBuilt(tab) ? pages_.value(int(tab)) : nullptr; }

components::FilterTabs* StatementView::makeTabs() {
  QList<components::FilterTabItem> items;
  for (StatementTab t : kTabs) {
    items << components::FilterTabItem{std::nullopt, QStringLiteral("statement-tab-") + tabName(t), tabLabel(t), int(t)};
  }
  auto* bar = new components::FilterTabs(items, int(tab_), [this](const QVariant& v) {
    select(StatementTab(v.toInt()));
  });
  bar->setObjectName(QStringLiteral("statement-tabs"));
  bars_ << bar;
  return bar;
}

void StatementView::build(StatementTab tab) {
  if (built_.contains(int(tab))) return;
  // Marked before the page exists, so a nested call for the same tab during construction returns
  // at once instead of building a second page.
  built_.insert(int(tab));
  StatementPageContext context{workspace_, period_, [this](const StatementPeriod& p) { setPeriod(p); },
                               [this] { return makeTabs(); }};
  QWidget* page = nullptr;
  switch (tab) {
    case StatementTab::income:
      page = new CenterIncomeView(context, [this] { select(StatementTab::restaurants); },
                                  [this] { select(StatementTab::couriers); });
      break;
    case StatementTab::restaurants: page = statement_pages::restaurants(context); break;
    case StatementTab::couriers: page = statement_pages::couriers(context); break;
    case StatementTab::sales: page = new SalesView(workspace_, [this] { return makeTabs(); }, selectOrder_); break;
  }
  QWidget* old = pages_[int(tab)];
  // The new page enters at the tab's index and pushes the placeholder one further; removing that
  // restores the later tabs. For couriers, index 2, the placeholder moves to 3 and sales to 4,
  // then sales returns to 3.
  stack_->insertWidget(int(tab), page);
  stack_->removeWidget(old);
  old->deleteLater();
  pages_[int(tab)] = page;
}

void StatementView::select(StatementTab tab) {
  // Stored before build, because makeTabs starts a new page's bar on tab_.
  tab_ = tab;
  build(tab);
  stack_->setCurrentIndex(int(tab));
  for (const auto& bar : bars_) {
    // The QPointer reads null once its bar has been destroyed, so such entries are skipped.
    if (bar) bar->setValue(int(tab));
  }
}

void StatementView::setPeriod(const StatementPeriod& period) {
  period_ = period;
  for (StatementTab t : {StatementTab::income, StatementTab::restaurants, StatementTab::couriers}) {
    // A page not built yet is null here and is skipped; it gets period_ from its context when
    // build creates it.
    if (auto* shared = dynamic_cast<StatementPeriodPage*>(page(t))) shared->setPeriod(period_);
  }
}

void StatementView::_request() {
  const auto& request = workspace_.statementRequest().value();
  if (!request) return;
  select(request->courier ? StatementTab::couriers : StatementTab::restaurants);
}
