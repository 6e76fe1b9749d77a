#include "features/accounts/accounts_view.h"

#include "core/notifier.h"
#include "core/workspace.h"
#include "features/accounts/courier_account_views.h"
#include "features/accounts/restaurant_account_views.h"
#include "kit/components.h"
#include "kit/screen_placeholder.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

AccountsView::AccountsView(Workspace& workspace, bool courier, const QString&, Preferences&,
                           std::function<void()> onAllSettings, std::function<void()> onShifts, QWidget* parent)
    : QWidget(parent), workspace_(workspace), courier_(courier), onAllSettings_(std::move(onAllSettings)),
      onShifts_(std::move(onShifts)) {
  screen_placeholder::build(this, courier ? QStringLiteral("Kuryeler") : QStringLiteral("Restoranlar"),
                            courier ? QStringLiteral("scooter") : QStringLiteral("inbox"));
}

// Until the centre's income and sales tabs are built, the summary shows the restaurant
// and courier accounts as two tabs sharing one period.
StatementView::StatementView(Workspace& workspace, StatementTab firstTab,
                             std::function<void(const boost::json::object&)> onOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), onOrder_(std::move(onOrder)) {
  setObjectName(QStringLiteral("StatementView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* stack = new QStackedWidget(this);
  column->addWidget(stack);
  auto period = std::make_shared<StatementPeriod>(StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt});
  QPointer<QStackedWidget> guard(stack);
  auto show = [guard](int index) {
    if (!guard) return;
    guard->setCurrentIndex(index);
    for (auto* tabs : guard->findChildren<components::FilterTabs*>(QStringLiteral("statement-tabs"))) tabs->setValue(index);
  };
  auto tabs = [show] {
    auto* strip = new components::FilterTabs(
        {{std::nullopt, QStringLiteral("statement-tab-restaurants"), QStringLiteral("Restoranlarla hesap"), 0},
         {std::nullopt, QStringLiteral("statement-tab-couriers"), QStringLiteral("Kuryelerle hesap"), 1}},
        0, [show](const QVariant& v) { show(v.toInt()); });
    strip->setObjectName(QStringLiteral("statement-tabs"));
    return strip;
  };
  // A pending request decides the first tab; later ones switch to their tab before the
  // tab's view takes them.
  auto follow = [this, show] {
    if (const auto& request = workspace_.statementRequest().value()) show(request->courier ? 1 : 0);
  };
  connect(&workspace_.statementRequest(), &StatementRequestNotifier::changed, this, follow);
  const auto& pending = workspace_.statementRequest().value();
  const int first = pending ? (pending->courier ? 1 : 0) : firstTab == StatementTab::couriers ? 1 : 0;
  auto restaurants = QPointer<RestaurantAccountsView>();
  auto couriers = QPointer<CourierAccountsView>();
  auto setPeriod = std::make_shared<std::function<void(const StatementPeriod&)>>();
  restaurants = new RestaurantAccountsView(workspace_, *period, [setPeriod](const StatementPeriod& p) { (*setPeriod)(p); }, tabs());
  couriers = new CourierAccountsView(workspace_, *period, [setPeriod](const StatementPeriod& p) { (*setPeriod)(p); }, tabs());
  *setPeriod = [period, restaurants, couriers](const StatementPeriod& p) {
    *period = p;
    if (restaurants) restaurants->setPeriod(p);
    if (couriers) couriers->setPeriod(p);
  };
  stack->addWidget(restaurants);
  stack->addWidget(couriers);
  show(first);
}

namespace accounts {
Task<void> showAccount(QWidget*, Workspace&, const boost::json::object&, bool) { return resolvedTask(); }
}  // namespace accounts
