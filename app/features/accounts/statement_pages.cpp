#include "features/accounts/statement_view.h"

#include "kit/components.h"

#include <QVBoxLayout>

// The restaurant and courier account lists take these two places once they are built
// (RestaurantAccountsView and CourierAccountsView); until then each tab shows the summary's
// heading with the tab bar over an empty state.
namespace statement_pages {

namespace {

class PendingAccountsPage : public QWidget, public StatementPeriodPage {
 public:
  PendingAccountsPage(const StatementPageContext& context, const QString& title, const QString& icon) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new components::PageHeading(QStringLiteral("Hesap Özeti"), QString(), {}, nullptr,
                                                  context.tabs ? context.tabs() : nullptr));
    column->addWidget(new components::EmptyState(title, QString(), icon), 1);
  }
  void setPeriod(const StatementPeriod&) override {}
};

}  // namespace

QWidget* restaurants(const StatementPageContext& context) {
  return new PendingAccountsPage(context, QStringLiteral("Restoranlarla hesap"), QStringLiteral("shop"));
}

QWidget* couriers(const StatementPageContext& context) {
  return new PendingAccountsPage(context, QStringLiteral("Kuryelerle hesap"), QStringLiteral("two_wheeler"));
}

}  // namespace statement_pages
