// The money account and restaurant screens against the running stand-in, signed in as
// the owner: the two statement lists load the seeded month, a restaurant's account adds
// up and a courier's keeps its two sides, and the restaurant's settings read the
// centre's group extra time. With VELMORA_SHOTS_DIR set (and a real display, e.g.
// Xvfb), each screen is also photographed with ImageMagick's "import -window root".

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/accounts/account_frame.h"
#include "features/directory/accounts_view.h"
#include "features/accounts/courier_account_detail.h"
#include "features/accounts/courier_accounts_view.h"
#include "features/accounts/money_dialogs.h"
#include "features/accounts/restaurant_account_detail.h"
#include "features/accounts/restaurant_accounts_view.h"
#include "features/accounts/courier_accounts.h"
#include "features/accounts/restaurant_accounts.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "features/restaurants/restaurant_identity.h"
#include "features/restaurants/restaurant_lifecycle_actions.h"
#include "features/restaurants/restaurant_marketplace_status.h"
#include "features/restaurants/restaurant_operation_settings.h"
#include "kit/data_table.h"
#include "kit/forms/editable_setting.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "support/screen_shots.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QVBoxLayout>

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Fixture for the account screens. The workspace ws and the api come from SignedInSuite; this
// class adds a window for a screen under test and a lookup of one restaurant's record.
class AccountScreensLive : public velmora::test::SignedInSuite {
 protected:
  // The caller owns the returned window and deletes it. The test deletes each window before
  // building the next one, so findChild and the screenshots deal with one screen at a time.
  static QWidget* window(QWidget* content, QSize size = QSize(1360, 860)) {
    return velmora::test::shotWindow(content, size, QMargins(24, 20, 24, 20));
  }
  // Returns a copy of the record whose id matches, or an empty object when none does, so a caller
  // has to check empty() before using it.
  json::object restaurant(const char* id) const {
    for (const auto& r : ws->restaurants())
      if (data::textOf(data::member(r, "id")) == QLatin1String(id)) return r;
    return {};
  }
};

// Goes through the screens one after another: the two lists, a restaurant's dialog, a courier's
// dialog, then the settings column. The payment and cash dialogs are filled in and photographed
// but never submitted, so no step changes a balance that a later one reads.
TEST_F(AccountScreensLive, StatementListsAccountsAndRestaurantSettings) {
  // The account summary: restaurants, then couriers, sharing one period.
  auto* statement = new StatementView(*ws, StatementTab::restaurants, {});
  // A QPointer turns null if the widget is destroyed elsewhere, which keeps the delete at the end
  // of this part harmless.
  QPointer<QWidget> frame = window(statement);
  auto* restaurants = statement->findChild<RestaurantAccountsView*>();
  ASSERT_NE(restaurants, nullptr);
  // The list loads through the event loop, so its rows may only be counted once the content is
  // showing.
  ASSERT_TRUE(waitUntil([&] { return restaurants->resource()->showing() == ResourceView::Showing::content; }));
  EXPECT_GE(restaurants->list()->table()->rows().size(), 15u);
  shot("01-restaurant-accounts");
  auto* couriersTab = statement->findChild<QWidget*>(QStringLiteral("statement-tab-couriers"));
  ASSERT_NE(couriersTab, nullptr);
  // The courier side is reached by a request set on the workspace, not by pressing the tab. The
  // next two lines look for the view and its choice without waiting, so the statement has to react
  // to the request at once.
  ws->statementRequest().setValue(StatementRequest{true, QStringLiteral("cur_002"), QStringLiteral("Mehmet Yıldız")});
  auto* couriers = statement->findChild<CourierAccountsView*>();
  ASSERT_TRUE(couriers->chosen().has_value());
  // The request chose one courier; the choice is dropped so that the whole list can be counted.
  couriers->clearChoice();
  ASSERT_TRUE(waitUntil([&] { return couriers->resource()->showing() == ResourceView::Showing::content; }));
  EXPECT_EQ(couriers->list()->table()->rows().size(), 20u);
  shot("02-courier-accounts");
  delete frame;

  // One restaurant's account dialog and a payment in it.
  QWidget* host = window(new QWidget);
  restaurant_accounts::showRestaurantAccount(host, *ws, QStringLiteral("Cemal Usta Dürüm"), QStringLiteral("rst_001"));
  auto* detail = host->findChild<RestaurantAccountDetail*>();
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(waitUntil([&] { return detail->resource()->showing() == ResourceView::Showing::content; }));
  EXPECT_TRUE(detail->split()->sideBySide());
  shot("03-restaurant-account-dialog");
  // The base is optional, and the amount typed below dereferences it, so a missing one has to stop
  // the test here.
  const kurus::Amount base = detail->paymentBase();
  ASSERT_TRUE(base.has_value());
  auto* payment = restaurant_accounts::_restaurantPaymentDialog(host, *api, base, true, QStringLiteral("rst_001"));
  payment->show();
  // Flips the sign, turns kuruş into lira and adds 100 lira: a base of -250000 types 2600.
  payment->amountField()->setText(QString::number(-*base / 100 + 100));
  payment->noteField()->setText(QStringLiteral("Havale"));
  shot("04-restaurant-payment");
  // The dialog goes before the host it was given, because a host that owns it would already have
  // destroyed it.
  delete payment;
  delete host;

  // One courier's money frame.
  host = window(new QWidget);
  courier_accounts::showCourierMoney(host, *ws, QStringLiteral("cur_002"), QStringLiteral("Mehmet Yıldız"));
  auto* courier = host->findChild<CourierAccountDetail*>();
  ASSERT_NE(courier, nullptr);
  ASSERT_TRUE(waitUntil([&] { return courier->resource()->showing() == ResourceView::Showing::content; }));
  // The outer parentheses are required: the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_NE(courier->moneyFigures(), (courier_accounts::CashAndPay{0, 0}));
  shot("05-courier-account-dialog");
  auto* money = courier_accounts::_courierMoneyDialog(host, *api, QStringLiteral("cur_002"), courier->moneyFigures().first,
                                                      courier->moneyFigures().second, true);
  money->show();
  // Typed in Turkish notation, with a point for thousands and a comma for decimals: 1250 lira.
  money->amountField()->setText(QStringLiteral("1.250,00"));
  shot("06-courier-cash-handover");
  delete money;
  delete host;

  // A restaurant's identity, settings and lifecycle, as the account detail stacks them.
  const json::object record = restaurant("rst_002");
  ASSERT_FALSE(record.empty());
  auto* column = new QWidget;
  auto* stack = new QVBoxLayout(column);
  stack->setSpacing(16);
  stack->addWidget(new RestaurantIdentity(*ws, record, QStringLiteral("restoran002@velmora.test"), {}));
  auto* settings = new RestaurantOperationSettings(*ws, record, {}, 0);
  stack->addWidget(settings);
  stack->addWidget(new RestaurantLifecycleActions(*ws, record, {}, {}));
  stack->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  // setWidget hands the column to the scroll area, so deleting the host at the end also frees the
  // identity, settings and lifecycle widgets.
  scroll->setWidget(column);
  host = window(scroll, QSize(720, 880));
  auto* group = settings->findChild<EditableSetting*>(QStringLiteral("restaurant-setting-group-extra"));
  ASSERT_NE(group, nullptr);
  // The restaurant has no value of its own: the row reads the centre's.
  EXPECT_EQ(group->valueText(), QStringLiteral("Merkez: %1 dk").arg(restaurant_detail::centerGroupExtraMinutes(ws->center())));
  // The marketplace rows arrive on their own, so the photograph waits for the single expected one.
  ASSERT_TRUE(waitUntil([&] { return settings->marketplace()->rowCount() == 1; }));
  shot("07-restaurant-identity-settings");
  delete host;
}

}  // namespace
