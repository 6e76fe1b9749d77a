/*
 * Builds the account dialog of one restaurant and opens it for a user who may write finance data.
 * The frame gets a factory that makes the detail view for whatever period it is handed, and the
 * opener passes the finished frame on to the shared dialog code.
 */
#include "features/accounts/restaurant_accounts.h"

#include "core/api.h"
#include "core/workspace.h"
#include "features/accounts/account_frame.h"
#include "features/accounts/account_host.h"
#include "features/accounts/restaurant_account_detail.h"

namespace restaurant_accounts {

AccountDialogFrame* restaurantAccountFrame(Workspace& workspace, const QString& name, const QString& id,
                                           std::function<void()> onRecorded) {
  return account_host::accountFrame(workspace, false, id, name, QStringLiteral("RESTORANLA HESAP"),
                                    [w = &workspace, id, onRecorded](const StatementPeriod& period) {
                                      // The workspace is held by pointer and must outlive the
                                      // frame; id and onRecorded are copied.
                                      return new RestaurantAccountDetail(*w, id, period, 0, onRecorded);
                                    });
}

Task<void> showRestaurantAccount(QWidget* context, Workspace& workspace, const QString& name, const QString& id,
                                 std::function<void()> onRecorded) {
  if (!workspace.api().canWriteFinance()) return resolvedTask();
  return account_frame::openAccountDialog(context, restaurantAccountFrame(workspace, name, id, std::move(onRecorded)));
}

}  // namespace restaurant_accounts
