/*
 * Fills the accounts screen with a placeholder whose title and icon depend on the account kind,
 * and opens a single account's detail on request.
 */
#include "features/accounts/accounts_view.h"

#include "features/couriers/courier_detail.h"
#include "kit/screen_placeholder.h"

AccountsView::AccountsView(Workspace& workspace, bool courier, const QString&, Preferences&,
                           std::function<void()> onAllSettings, std::function<void()> onShifts, QWidget* parent)
    : QWidget(parent), workspace_(workspace), courier_(courier), onAllSettings_(std::move(onAllSettings)),
      onShifts_(std::move(onShifts)) {
  screen_placeholder::build(this, courier ? QStringLiteral("Kuryeler") : QStringLiteral("Restoranlar"),
                            courier ? QStringLiteral("scooter") : QStringLiteral("inbox"));
}

namespace accounts {
// Both branches return a task, so a caller can wait on either kind in the same way; for a
// restaurant no dialog opens and the task is already complete.
Task<void> showAccount(QWidget* context, Workspace& workspace, const boost::json::object& record, bool courier) {
  if (courier) return courier_detail::showCourierDetail(context, workspace, record);
  return resolvedTask();
}
}  // namespace accounts
