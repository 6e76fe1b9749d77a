/*
 * Opens one courier's money account in a dialog. showCourierMoney checks the user's finance right,
 * has courierAccountFrame build the frame and returns the dialog's task; the frame gets a factory
 * that makes the account view for a given period.
 */
#include "features/accounts/courier_accounts.h"

#include "core/api.h"
#include "core/workspace.h"
#include "domain/statement_period.h"
#include "features/accounts/account_frame.h"
#include "features/accounts/account_host.h"
#include "features/accounts/courier_account_detail.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace courier_accounts {

AccountDialogFrame* courierAccountFrame(Workspace& workspace, const QString& courierId, const QString& fullName,
                                        std::function<void()> onRecorded) {
  // The factory keeps a pointer to the workspace, which must therefore live longer than the frame;
  // the id and callback are its own copies.
  return account_host::accountFrame(workspace, true, courierId, fullName, QStringLiteral("KURYEYLE HESAP"),
                                    [w = &workspace, courierId, onRecorded](const StatementPeriod& period) {
                                      return new CourierAccountDetail(*w, courierId, period, 0, onRecorded);
                                    });
}

Task<void> showCourierMoney(QWidget* context, Workspace& workspace, const QString& courierId, const QString& fullName,
                            std::function<void()> onRecorded) {
  // A caller can await the result either way: without the right the task is already finished.
  if (!workspace.api().canWriteFinance()) return resolvedTask();
  return account_frame::openAccountDialog(context,
                                          courierAccountFrame(workspace, courierId, fullName, std::move(onRecorded)));
}

}  // namespace courier_accounts
