/*
 * Returns an already finished task and uses none of its arguments, so the callback is not called.
 */
#include "features/restaurants/restaurant_accounts.h"

Task<void> restaurant_accounts::showRestaurantAccount(QWidget*, Workspace&, const QString&, const QString&,
                                                      std::function<void()>) {
  return resolvedTask();
}
