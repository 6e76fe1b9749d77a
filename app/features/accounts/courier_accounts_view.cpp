/*
 * Sets up the couriers tab by handing the shared tab host its list type, detail type and texts,
 * and adds no behaviour of its own.
 */
#include "features/accounts/courier_accounts_view.h"

#include "core/workspace.h"
#include "domain/statement_period.h"
#include "features/accounts/statement_tab_host.h"
#include "kit/filter_tabs.h"

#include <QWidget>

#include <functional>
#include <utility>

namespace {
StatementTabHost::Spec courierTab() {
  return StatementTabHost::withViews<CourierAccountList, CourierAccountDetail>(
      {.courier = true,
       .subtitle = QStringLiteral(
           "Kuryelerdeki nakit ve kuryelere ödenecek hak ediş ayrı tutulur; netleşirse ne olacağı altında "
           "yazar. Gün 04:00'te başlar."),
       .allName = QStringLiteral("Tüm kuryeler")});
}
}  // namespace

// period and onPeriod are moved into the base, so a body added here must not read them.
CourierAccountsView::CourierAccountsView(Workspace& workspace, StatementPeriod period,
                                         std::function<void(const StatementPeriod&)> onPeriod,
                                         components::FilterTabs* tabs, QWidget* parent)
    : StatementTabHost(workspace, std::move(period), std::move(onPeriod), tabs, courierTab(), parent) {}
