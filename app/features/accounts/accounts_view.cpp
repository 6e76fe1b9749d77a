#include "features/accounts/accounts_view.h"

#include "kit/screen_placeholder.h"

AccountsView::AccountsView(Workspace& workspace, bool courier, const QString&, Preferences&,
                           std::function<void()> onAllSettings, std::function<void()> onShifts, QWidget* parent)
    : QWidget(parent), workspace_(workspace), courier_(courier), onAllSettings_(std::move(onAllSettings)),
      onShifts_(std::move(onShifts)) {
  screen_placeholder::build(this, courier ? QStringLiteral("Kuryeler") : QStringLiteral("Restoranlar"),
                            courier ? QStringLiteral("scooter") : QStringLiteral("inbox"));
}

StatementView::StatementView(Workspace& workspace, StatementTab, std::function<void(const boost::json::object&)> onOrder,
                             QWidget* parent)
    : QWidget(parent), workspace_(workspace), onOrder_(std::move(onOrder)) {
  screen_placeholder::build(this, QStringLiteral("Hesap Özeti"), QStringLiteral("inbox"));
}

namespace accounts {
Task<void> showAccount(QWidget*, Workspace&, const boost::json::object&, bool) { return resolvedTask(); }
}  // namespace accounts
