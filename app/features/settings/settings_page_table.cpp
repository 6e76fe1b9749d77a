// The group pages that other subsystems build. Each adds one entry here.
#include "features/settings/settings_groups.h"

#include "features/couriers/all_couriers_settings_page.h"
#include "features/couriers/test_couriers_page.h"
#include "features/credits/package_credit_cards.h"
#include "features/credits/package_credit_history_page.h"
#include "features/restaurants/all_restaurants_bulk.h"
#include "features/restaurants/all_restaurants_page.h"

#include <QScrollArea>

namespace settings {

// The table is built on the first call and kept, so the returned reference and its iterators stay
// valid. A key found here takes precedence in SettingsView::makePage() over a page of the view's
// own.
const QHash<QString, PageFactory>& externalPages() {
  static const QHash<QString, PageFactory> table = {
      {QStringLiteral("all-restaurants"),
       [](const PageContext& c) -> QWidget* {
         return new AllRestaurantsPage(
             c.workspace, [](Workspace& w, QWidget* parent) -> QWidget* { return new AllRestaurantsBulkSettings(w, parent); });
       }},
      {QStringLiteral("all-couriers"),
       [](const PageContext& c) -> QWidget* { return new AllCouriersSettings(c.workspace); }},
      {QStringLiteral("test-couriers"),
       [](const PageContext& c) -> QWidget* { return scrollingPage(new TestCouriersSettings(c.workspace)); }},
      {QStringLiteral("balance"),
       [](const PageContext& c) -> QWidget* { return scrollingPage(new PackageCreditHistoryPage(c.workspace)); }},
      {QStringLiteral("credit-cards"),
       [](const PageContext& c) -> QWidget* {
         // The callback is copied out of the context instead of capturing c, because c may be a
         // temporary that ends with this call while the cards still hold the lambda. Pressing
         // through to it switches the screen to "balance".
         return new PackageCreditCards(c.workspace, [s = c.setSection] { s(QStringLiteral("balance")); }, c.onOpenReports);
       }},
  };
  return table;
}

}  // namespace settings
