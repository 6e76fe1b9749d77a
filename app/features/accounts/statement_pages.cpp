#include "features/accounts/statement_view.h"

#include "features/accounts/courier_accounts_view.h"
#include "features/accounts/restaurant_accounts_view.h"

// The restaurant and courier tabs of the account summary: each list takes the statement
// request of its kind, shows the shared period and passes a new one to the screen.
namespace statement_pages {

QWidget* restaurants(const StatementPageContext& context) {
  return new RestaurantAccountsView(context.workspace, context.period, context.onPeriod,
                                    context.tabs ? context.tabs() : nullptr);
}

QWidget* couriers(const StatementPageContext& context) {
  return new CourierAccountsView(context.workspace, context.period, context.onPeriod,
                                 context.tabs ? context.tabs() : nullptr);
}

}  // namespace statement_pages
