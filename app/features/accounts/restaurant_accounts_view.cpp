/*
 * Sets up the restaurants tab by handing the shared tab host a spec with the list and detail
 * types, the subtitle and the name of the "all" choice; the class adds no behaviour of its own
 * here.
 */
#include "features/accounts/restaurant_accounts_view.h"

#include "core/workspace.h"

namespace {
StatementTabHost::Spec restaurantTab() {
  // list() in the header casts without a check, so the list type named here must stay
  // RestaurantAccountList.
  return StatementTabHost::withViews<RestaurantAccountList, RestaurantAccountDetail>(
      {.courier = false,
       .subtitle = QStringLiteral(
           "Restoranlardan alacağınız ve restoranlara ödeyeceğiniz; ikisi birbirinden düşülmez. Gün 04:00'te "
           "başlar."),
       .allName = QStringLiteral("Tüm restoranlar")});
}
}  // namespace

RestaurantAccountsView::RestaurantAccountsView(Workspace& workspace, StatementPeriod period,
                                               std::function<void(const StatementPeriod&)> onPeriod,
                                               components::FilterTabs* tabs, QWidget* parent)
    : StatementTabHost(workspace, std::move(period), std::move(onPeriod), tabs, restaurantTab(), parent) {}
