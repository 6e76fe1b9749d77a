// The money account screens offscreen against a scripted service: the two statement
// lists (tiles, columns by width, the statement request), the account detail's layout,
// the account dialog's way to the summary, and the money dialog (warning, confirmation,
// the entry sent, refusals, and no closing while an entry is on its way).

#include "core/data.h"
#include "core/statement_request_notifier.h"
#include "core/workspace.h"
#include "features/accounts/account_frame.h"
#include "features/accounts/courier_account_detail.h"
#include "features/accounts/courier_account_list.h"
#include "features/accounts/courier_accounts_view.h"
#include "features/accounts/courier_money_card.h"
#include "features/accounts/money_dialogs.h"
#include "features/accounts/fee_orders_table.h"
#include "features/accounts/restaurant_account_detail.h"
#include "features/accounts/restaurant_account_list.h"
#include "features/accounts/restaurant_accounts_view.h"
#include "features/accounts/restaurant_service_fees_view.h"
#include "features/accounts/courier_accounts.h"
#include "features/accounts/restaurant_accounts.h"
#include "kit/forms/money_tile.h"
#include "kit/inline_banner.h"
#include "kit/status_pill.h"
#include "kit/data_table.h"
#include "kit/resource_view.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include "domain/statement_words.h"
#include "support/drawn_texts.h"
#include "support/money_figures.h"
#include "support/press_check.h"
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <limits>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

// Fixture for the account screens: a signed-in workspace whose GET requests are answered from the
// statements map, while POSTs stay open until the test replies. A test fills statements, calls
// start(), builds a view on *ws and calls settle() so that the reply reaches the widgets. The
// workspace is not there before start(), so nothing may use *ws earlier.
class AccountScreens : public ApiFixture {
 protected:
  // Read by start(), so a test for another role has to set it before that call.
  const char* staffRole = "FINANCE";
  QHash<QString, json::value> statements;  // path without query -> reply data
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;

  static QString pathOf(const http::Request& r) { return r.url.path().mid(3); }  // without "/v1"

  // The base fixture runs first because it provides the http client that the fake service is
  // attached to.
  void SetUp() override {
    ApiFixture::SetUp();
    centre.on(
        "GET", QString(),
        [this](const http::Request& r) {
          // The reply is looked up when the request arrives, not when the handler is registered; a
          // test can therefore put a new statement under the same path and reload to see it.
          return std::optional(velmora::test::FakeCentre::reply(statements.value(pathOf(r))));
        },
        [this](const http::Request& r) { return statements.contains(pathOf(r)); });
    centre.serve(*http);  // changes wait for the test
  }
  // Signs in with staffRole as it stands now and then builds the workspace on that session.
  // Calling it again replaces the workspace, so views on the old one must be gone by then.
  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  }
  // The numbers returned are positions in the recorded requests, to be used with http->at() and
  // reply().
  std::vector<int> posts(const QString& suffix) const { return http->matching(QStringLiteral("POST"), suffix); }
  // Two rounds are used with the posted events delivered between them, since handling a reply can
  // post layout or update events that in turn start more work.
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
  // A widget that is not found yields "<missing name>" instead of a null access, so the failed
  // comparison names the widget.
  template <class W>
  static QString textOf(QWidget* root, const char* name) {
    auto* w = root->findChild<W*>(QString::fromLatin1(name));
    return w ? w->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
  }
  // The whole text has to match, and hidden labels count as well, so visibility needs a check of
  // its own.
  static bool hasLabel(QWidget* root, const QString& text) {
    for (auto* label : root->findChildren<QLabel*>())
      if (label->text() == text) return true;
    return false;
  }
};

// One consistent courier account: cash 1000 + 20000 - 0 - 6000 = 15000 and pay 0 + 8000 = 8000.
// The range ends after generatedAt, so the statement's sentence uses the closing figures, and the
// live account holds the same two values. A test that changes one of the pairs has to decide
// whether the other should follow.
json::value courierStatement() {
  return json::parse(R"({
    "range":{"from":"2026-03-01T01:00:00Z","to":"2026-03-11T01:00:00Z"},"generatedAt":"2026-03-10T09:00:00Z",
    "totals":{"deliveredCount":12,"cancelledCount":1,"returnedCount":0},
    "detail":{"account":{"cashKurus":15000,"payKurus":8000},"custodyKurus":15000,
              "cash":{"openingKurus":1000,"collectedKurus":20000,"toRestaurantKurus":0,"handedOverKurus":6000,"closingKurus":15000},
              "pay":{"openingKurus":0,"earningKurus":8000,"extraPayKurus":0,"paidKurus":0,"closingKurus":8000}},
    "orders":[{"orderId":"o1","finishedAt":"2026-03-09T10:00:00Z","displayCode":"KDK-1","restaurantName":"Moda","outcome":"DELIVERED","collectionMethod":"POS","collectedKurus":5000,"earningKurus":700,"extraPayKurus":0}],
    "movements":[{"id":"m1","occurredAt":"2026-03-09T20:00:00Z","label":"Kuryeye Ödeme","note":"Haftalık","amountKurus":-25000}]})");
}

// The first tile adds up what restaurants owe, 5000 + 2000 shown as a positive 70,00 ₺, the second
// what is owed to them, and the third takes the overdue accounts alone, here r1 with 50,00 ₺. Each
// also counts its restaurants.
TEST_F(AccountScreens, RestaurantTilesSumTheRowsAndTheTablesAddTwoColumnsFrom1080Px) {
  RestaurantAccountList list({});
  list.setStatement(json::parse(R"({"rows":[
      {"restaurantId":"r1","restaurantName":"Moda","account":{"balanceKurus":-5000,"overdue":true}},
      {"restaurantId":"r2","restaurantName":"Fener","account":{"balanceKurus":3000}},
      {"restaurantId":"r3","restaurantName":"Kozyatağı","account":{"balanceKurus":-2000}}]})"));
  EXPECT_EQ(list.tile(0)->valueText(), "70,00 ₺");
  EXPECT_TRUE(hasLabel(list.tile(0), QStringLiteral("2 restoran · bugün")));
  EXPECT_EQ(list.tile(1)->valueText(), "30,00 ₺");
  EXPECT_TRUE(hasLabel(list.tile(1), QStringLiteral("1 restoran · bugün")));
  EXPECT_EQ(list.tile(2)->valueText(), "1 hesap");
  EXPECT_TRUE(hasLabel(list.tile(2), QStringLiteral("Alacak 50,00 ₺")));
  EXPECT_EQ(list.table()->rows().size(), 3u);

  CourierAccountList couriers({});
  list.show();
  couriers.show();
  // 1079 and 1080 sit on both sides of the switch from five to seven columns; 700 comes last to
  // see the two extra columns go away again after they were shown.
  for (auto [width, columns] : {std::pair{1079, 5}, std::pair{1080, 7}, std::pair{700, 5}}) {
    list.resize(width, 600);
    couriers.resize(width, 600);
    EXPECT_EQ(list.table()->cellGeometry(width).size(), size_t(columns)) << width;
    EXPECT_EQ(couriers.table()->cellGeometry(width).size(), size_t(columns)) << width;
  }
}

// A balance the account does not state reads "—" in "Hesap (bugün)", as on Restoranlar and
// its card, never "Hesap kapalı": null, a missing member, and a row without an account
// whose closing balance is missing too. A balance of 0 is a closed account.
TEST_F(AccountScreens, RestaurantBalanceNotStatedReadsAsNoValue) {
  RestaurantAccountList list({});
  list.resize(1000, 600);  // (without "Ödemeler", whose empty cell is a dash too)
  list.show();
  const struct {
    // A JSON member pasted into the row; the empty text leaves the row with neither an account nor
    // a closing balance.
    const char* row;
    const char* shown;
  } cases[] = {
      {R"("account":{"balanceKurus":null})", "—"},
      {R"("account":{"overdue":false})", "—"},
      {R"("closingBalanceKurus":null)", "—"},
      {"", "—"},
      {R"("account":{"balanceKurus":0})", "Hesap kapalı"},
      {R"("account":{"balanceKurus":-2500})", "Size 25,00 ₺ ödeyecek"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // The comma belongs to the added member: with an empty case it would leave a trailing comma
    // that does not parse.
    const std::string extra = *c.row ? std::string(",") + c.row : std::string();
    list.setStatement(json::parse(R"({"rows":[{"restaurantId":"r1","restaurantName":"Moda")" + extra + "}]}"));
    settle();
    const QStringList drawn = velmora::test::drawnTexts(list.table());
    EXPECT_TRUE(drawn.contains(QString::fromUtf8(c.shown))) << drawn.join(QLatin1Char('|')).toStdString();
    // A dash somewhere in the table would not rule out the closed-account wording next to it, so
    // that is checked too.
    if (QString::fromUtf8(c.shown) == QStringLiteral("—"))
      EXPECT_FALSE(drawn.contains(QStringLiteral("Hesap kapalı"))) << drawn.join(QLatin1Char('|')).toStdString();
  }
}

// A payment of the period beyond the 64-bit range or otherwise unreadable keeps its line in
// the "Ödemeler" cell with "—", never left out as if there were none; one that is read is
// written as it is.
TEST_F(AccountScreens, RestaurantPaymentsThatCannotBeReadShowAsNoValue) {
  // Each shared case pairs a figure as JSON text with the text expected on screen, "—" for one
  // that cannot be read.
  const auto cases = velmora::test::storedMoneyFigures();
  RestaurantAccountList list({});
  list.resize(1200, 600);
  list.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    const std::string f = c.figure;
    // The figure is pasted in as received for one restaurant and as sent for the other, so both
    // wordings are checked in the same drawing.
    list.setStatement(json::parse(R"({"rows":[
        {"restaurantId":"r1","restaurantName":"Moda","receivedKurus":)" +
                                  f + R"(,"sentKurus":0},
        {"restaurantId":"r2","restaurantName":"Fener","sentKurus":)" +
                                  f + "}]}"));
    settle();
    const QStringList drawn = velmora::test::drawnTexts(list.table());
    const QString shown = QString::fromUtf8(c.shown);
    EXPECT_TRUE(drawn.contains(QStringLiteral("Alınan ") + shown)) << drawn.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("Yapılan ") + shown)) << drawn.join(QLatin1Char('|')).toStdString();
  }
}

// The note of the card's net line writes what is owed as it is, the most negative net too
// (it has no positive counterpart); a net that cannot be read has no note.
TEST_F(AccountScreens, CourierNetNoteWritesEveryReadableFigure) {
  // The fixed cases are the negative nets, where the courier pays; the shared figures are added
  // below and expect the opposite direction or no note at all.
  std::vector<std::pair<std::string, QString>> cases{
      {"-9223372036854775808", QStringLiteral("Kurye size 92.233.720.368.547.758,08 ₺ verecek.")},
      {"-12345", QStringLiteral("Kurye size 123,45 ₺ verecek.")}};
  for (const auto& c : velmora::test::kMoneyFigures) {
    const QString shown = QString::fromUtf8(c.shown);
    cases.emplace_back(c.figure, shown == QStringLiteral("—")
                                     ? QString()
                                     : QStringLiteral("Siz kuryeye ") + shown + QStringLiteral(" ödeyeceksiniz."));
  }
  start();
  for (const auto& [net, note] : cases) {
    SCOPED_TRACE(net);
    json::value statement = courierStatement();
    json::object& detail = statement.as_object()["detail"].as_object();
    // With closing cash at 0 the net is the closing pay itself, so each case sets the net
    // directly.
    detail["cash"].as_object()["closingKurus"] = 0;
    detail["pay"].as_object()["closingKurus"] = json::parse(net);
    // The map gets a copy, so the edits made through detail have to come before this line.
    statements[QStringLiteral("/statements/couriers/c1")] = statement;
    CourierAccountDetail view(*ws, QStringLiteral("c1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt},
                              0);
    view.resize(1000, 700);
    view.show();
    settle();
    auto* line = view.findChild<QLabel*>(QStringLiteral("courier-net-note"));
    ASSERT_NE(line, nullptr);
    // A hidden note counts as no note, whatever text it still holds.
    EXPECT_EQ(line->isVisible() ? line->text() : QString(), note);
  }
}

// The expected card widths follow 34 percent of the view, 306 of 900, up to a limit of 380: at
// 1200 the share would be 408. Below 900 the lists move under the card with a height of 520.
TEST_F(AccountScreens, CourierAccountStacksBelow900PxAndKeepsTheCardAThirdWideAbove) {
  start();
  statements[QStringLiteral("/statements/couriers/c1")] = courierStatement();
  CourierAccountDetail detail(*ws, QStringLiteral("c1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  detail.show();
  settle();
  // The geometry below means something just when the loaded statement is on show, not a loading or
  // error state.
  ASSERT_EQ(detail.resource()->showing(), ResourceView::Showing::content);
  EXPECT_EQ(detail.moneyFigures(), (courier_accounts::CashAndPay{15000, 8000}));

  detail.resize(899, 700);
  settle();
  EXPECT_FALSE(detail.split()->sideBySide());
  EXPECT_EQ(detail.split()->listsGeometry().height(), 520);
  EXPECT_GE(detail.split()->listsGeometry().top(), detail.split()->cardGeometry().bottom());

  detail.resize(900, 700);
  settle();
  EXPECT_TRUE(detail.split()->sideBySide());
  EXPECT_EQ(detail.split()->cardGeometry().width(), 306);
  EXPECT_EQ(detail.split()->listsGeometry().left(), 306 + 12);

  detail.resize(1200, 700);
  settle();
  EXPECT_EQ(detail.split()->cardGeometry().width(), 380);

  // The card shows the net and both money buttons for a finance user.
  EXPECT_NE(detail.findChild<QPushButton*>(QStringLiteral("courier-receive")), nullptr);
  EXPECT_NE(detail.findChild<QWidget*>(QStringLiteral("courier-net")), nullptr);
}

// A request for a statement travels through ws->statementRequest(): the dialog sets it, and the
// tab of the matching kind takes it and clears it. Both views are created after the first request,
// so they have to look at it on construction; later the courier view gets one while it is open.
TEST_F(AccountScreens, OpenInSummaryClosesTheDialogAndTheRestaurantTabTakesOnlyItsOwnRequest) {
  start();
  statements[QStringLiteral("/statements/restaurants/r1")] = json::parse(R"({"totals":{},"account":{"balanceKurus":-2000}})");
  QWidget window;
  window.resize(1300, 900);
  window.show();
  // The task stays unsettled while the dialog is open and settles when it closes, which is how the
  // test sees that the dialog has finished.
  Task<void> shown = restaurant_accounts::showRestaurantAccount(&window, *ws, QStringLiteral("Moda Balık"), QStringLiteral("r1"));
  settle();
  auto* dialog = window.findChild<QDialog*>(QStringLiteral("account-dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->size(), QSize(1180, 780));
  EXPECT_EQ(textOf<QLabel>(dialog, "account-overline"), "RESTORANLA HESAP");
  ASSERT_TRUE(userClick(dialog->findChild<QPushButton*>(QStringLiteral("account-open-statement"))));
  settle();
  EXPECT_TRUE(shown.isSettled()) << "the dialog closes first";
  ASSERT_TRUE(ws->statementRequest().value().has_value());
  EXPECT_EQ(ws->statementRequest().value()->id, "r1");
  EXPECT_FALSE(ws->statementRequest().value()->courier);

  // The courier tab leaves a restaurant request alone; the restaurant tab takes it.
  CourierAccountsView couriers(*ws, StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, {}, nullptr);
  // A request of the other kind must be neither chosen nor cleared, or the restaurant tab built
  // next would find nothing.
  EXPECT_FALSE(couriers.chosen().has_value());
  EXPECT_TRUE(ws->statementRequest().value().has_value());
  RestaurantAccountsView restaurants(*ws, StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, {}, nullptr);
  ASSERT_TRUE(restaurants.selected().has_value());
  EXPECT_EQ(restaurants.selected()->first, "r1");
  EXPECT_EQ(restaurants.selected()->second, "Moda Balık");
  EXPECT_FALSE(ws->statementRequest().value().has_value()) << "the request is cleared, so going back stays on the list";
  restaurants.clearSelection();
  EXPECT_FALSE(restaurants.selected().has_value());

  // A courier request while the tab is open chooses that courier.
  ws->statementRequest().setValue(StatementRequest{true, QStringLiteral("c9"), QStringLiteral("Ali Kurt")});
  ASSERT_TRUE(couriers.chosen().has_value());
  EXPECT_EQ(couriers.chosen()->first, "c9");
  EXPECT_FALSE(ws->statementRequest().value().has_value());
  // The same courier asked for again keeps its detail as it stands.
  QPointer<CourierAccountDetail> c9 = couriers.detail();
  ASSERT_TRUE(c9);
  c9->selectList(CourierAccountDetail::List::movements);
  ws->statementRequest().setValue(StatementRequest{true, QStringLiteral("c9"), QStringLiteral("Ali Kurt")});
  // Deferred deletions are asked for by type because sendPostedEvents() without one leaves them
  // for the event loop. A detail that was being replaced would be gone after this and c9 would be
  // null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(c9);
  EXPECT_EQ(couriers.detail(), c9.data());
  EXPECT_EQ(json::serialize(couriers.excelBody()), R"({"kind":"COURIER","period":"THIS_MONTH","payment":"ALL","id":"c9"})");
}

// The role has to be set before start(). Both tasks settle at once without a dialog, so a caller
// waiting on them is not left hanging.
TEST_F(AccountScreens, WithoutTheFinanceRightTheAccountDialogsDoNotOpen) {
  staffRole = "OPERATIONS";
  start();
  QWidget window;
  Task<void> a = restaurant_accounts::showRestaurantAccount(&window, *ws, QStringLiteral("Moda"), QStringLiteral("r1"));
  Task<void> b = courier_accounts::showCourierMoney(&window, *ws, QStringLiteral("c1"), QStringLiteral("Ali"));
  EXPECT_TRUE(a.isSettled());
  EXPECT_TRUE(b.isSettled());
  EXPECT_EQ(window.findChild<QDialog*>(), nullptr);
}

// Builds a service-fee statement of the given size with ids o0, o1 and so on. The day text has one
// digit to fill, so days may go up to 9.
json::value feesStatement(int deliveries, int days) {
  json::array orders, byDay;
  for (int i = 0; i < deliveries; ++i)
    orders.push_back(json::object{{"orderId", "o" + std::to_string(i)}, {"routeMeters", 1234}, {"serviceFeeKurus", 4500}});
  for (int d = 0; d < days; ++d)
    byDay.push_back(json::object{{"day", "2026-03-0" + std::to_string(d + 1)}, {"deliveryCount", 3}, {"totalKurus", 100}});
  return json::object{{"totals", json::object{{"deliveryCount", deliveries}}}, {"notBilled", json::object{{"count", 0}}},
                      {"orders", orders}, {"byDay", byDay}};
}

// From 450 deliveries the view shows 200, then 400, then the remaining 50 as well, and the button
// names what is left: 450 - 200 = 250. Ids start at 0, so o199 is the last row of the first page
// and o200 must not exist yet.
TEST_F(AccountScreens, ServiceFeesShow200MoreDeliveriesPerPressAnd200AgainOnlyForANewPeriod) {
  start();
  const QString path = QStringLiteral("/statements/restaurants/r1/service-fees");
  statements[path] = feesStatement(450, 1);
  RestaurantServiceFeesView fees(*ws, QStringLiteral("r1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  fees.show();
  settle();
  auto* more = fees.findChild<QPushButton*>(QStringLiteral("fees-more"));
  EXPECT_EQ(fees.rowCount(), 200);
  EXPECT_EQ(more->text(), "Daha fazla (250)");
  EXPECT_NE(fees.findChild<QWidget*>(QStringLiteral("fees-order-o199")), nullptr);
  EXPECT_EQ(fees.findChild<QWidget*>(QStringLiteral("fees-order-o200")), nullptr);
  EXPECT_FALSE(fees.findChild<QWidget*>(QStringLiteral("fees-days"))->isVisibleTo(&fees)) << "one day has no day card";
  EXPECT_EQ(textOf<QLabel>(&fees, "fees-not-billed"),
            "Pazaryeri kuryesi, gel-al ve restoranın kendi götürdüğü siparişler ücretlendirilmez.");
  ASSERT_TRUE(userClick(more));
  EXPECT_EQ(fees.rowCount(), 400);
  EXPECT_EQ(more->text(), "Daha fazla (50)");
  // A reload for a recorded payment keeps what is shown.
  statements[path] = feesStatement(450, 2);
  // A changed key makes the view load again for the same period; the second day in the new reply
  // brings up the day card.
  fees.setReloadKey(1);
  settle();
  EXPECT_EQ(fees.rowCount(), 400);
  EXPECT_TRUE(fees.findChild<QWidget*>(QStringLiteral("fees-days"))->isVisibleTo(&fees));
  ASSERT_TRUE(userClick(more));
  EXPECT_EQ(fees.rowCount(), 450);
  EXPECT_FALSE(more->isVisibleTo(&fees));
  // Another period starts again at 200.
  fees.setPeriod(StatementPeriod{QStringLiteral("LAST_MONTH"), std::nullopt});
  settle();
  // shown() is checked along with rowCount(), so that the limit itself and not just the rows
  // starts over.
  EXPECT_EQ(fees.shown(), 200);
  EXPECT_EQ(fees.rowCount(), 200);
}

TEST_F(AccountScreens, RestaurantCardShowsTheDueLineAndARecordedPaymentReloadsOnceThenTellsTheHost) {
  start();
  const QString path = QStringLiteral("/statements/restaurants/r1");
  statements[path] = json::parse(R"({"totals":{"openingBalanceKurus":-1000,"closingBalanceKurus":-6000,"serviceFeeKurus":5000,
      "cashCollectedKurus":0,"posCollectedKurus":0},
      "account":{"balanceKurus":-6000,"overdue":true,"paymentDueAt":"2026-03-05T09:00:00Z"},
      "movements":[{"id":"m1","label":"Para Verildi","amountKurus":-25000,"balanceAfterKurus":-6000}]})");
  QWidget window;
  int recorded = 0;
  // The detail is a child of the window, which deletes it. The callback stands for the host that
  // wants to hear about a recorded payment.
  auto* detail = new RestaurantAccountDetail(*ws, QStringLiteral("r1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0,
                                             [&] { ++recorded; }, &window);
  window.resize(1000, 700);
  detail->resize(1000, 700);
  window.show();
  settle();
  EXPECT_EQ(detail->paymentBase(), -6000);
  EXPECT_EQ(textOf<QLabel>(detail, "restaurant-equation-due"), "Son ödeme: 5 Mar · ödeme süresi 7 gün");
  EXPECT_NE(detail->findChild<components::StatusPill*>(QStringLiteral("restaurant-equation-overdue")), nullptr);
  EXPECT_EQ(detail->split()->cardGeometry().width(), 340);
  auto gets = [&] { return http->matching(QStringLiteral("GET"), path).size(); };
  // Counted before the payment, so that the check afterwards sees just the requests the payment
  // caused.
  const size_t before = gets();

  ASSERT_TRUE(userClick(detail->findChild<QPushButton*>(QStringLiteral("restaurant-receive"))));
  settle();
  auto* payment = window.findChild<MoneyEntryDialog*>();
  ASSERT_NE(payment, nullptr);
  // 60 lira is exactly the 6000 kuruş the restaurant owes and no more, so save() sends the entry
  // without asking first.
  payment->amountField()->setText(QStringLiteral("60"));
  payment->save();
  settle();
  const auto sent = posts(QStringLiteral("/restaurant-balances/r1/entries"));
  ASSERT_EQ(sent.size(), 1u);
  // The service's acceptance sets off the three effects checked below: one reload of the
  // statement, one call to the host and one step of the detail's own counter. A second reload
  // would show up as before + 2.
  reply(sent[0], 201, wrap(json::object{{"id", "e1"}, {"type", "CENTER_RECEIVED_PAYMENT"}, {"amountKurus", 6000}}));
  settle();
  EXPECT_EQ(gets(), before + 1) << "the statement loads once more";
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(detail->innerCounter(), 1);
}

TEST_F(AccountScreens, CourierMoneyCardTakesTheCustodyWithoutAnAccountAndShowsTheNet) {
  // Built from an error alone, the card shows the error text; each set() then gives it a new
  // statement, so one card serves all the steps.
  CourierMoneyCard card(std::nullopt, QStringLiteral("Bağlantı kurulamadı."), {});
  EXPECT_EQ(textOf<QLabel>(&card, "courier-money-error"), "Hesap okunamadı. Bağlantı kurulamadı.");
  // The net is 8000 - 15000 = -7000 and is written as an amount without a sign.
  card.set(json::parse(R"({"detail":{"account":{"cashKurus":15000,"payKurus":8000}}})"), std::nullopt);
  EXPECT_EQ(textOf<QLabel>(&card, "courier-money-net"), "70,00 ₺");
  // An account without cashKurus takes its cash from custodyKurus, and the missing pay counts as
  // 0.
  card.set(json::parse(R"({"detail":{"account":{},"custodyKurus":4200}})"), std::nullopt);
  EXPECT_EQ(textOf<QLabel>(&card, "courier-money-cash"), "42,00 ₺");
  EXPECT_EQ(textOf<QLabel>(&card, "courier-money-pay"), "0,00 ₺");
  card.set(json::parse(R"({})"), std::nullopt);
  EXPECT_EQ(textOf<QLabel>(&card, "courier-money-sentence"), "Hesap kapalı.");
}

// A figure the service sends beyond the 64-bit range, or in a form that cannot be read,
// shows as "—" on the money card and the account details and reaches the money dialogs as
// no value, never as 0.
TEST_F(AccountScreens, AFigureBeyondTheRangeShowsAsNoValueNeverZero) {
  // Missing and unreadable are different things here: an absent payKurus is 0,00 ₺, while one that
  // is too large, or a cash text that is no whole number, is "—". The net then has no value
  // either, and the sentence keeps the side that is known and not 0.
  struct Card {
    const char* statement;
    const char* cash;
    const char* pay;
    const char* net;
    const char* sentence;
  } cards[] = {
      {R"({"detail":{"account":{"cashKurus":9223372036854775808,"payKurus":300}}})", "—", "3,00 ₺", "—",
       "3,00 ₺ hak edişi var"},
      {R"({"detail":{"account":{"cashKurus":500,"payKurus":-1e300}}})", "5,00 ₺", "—", "—", "Kuryede 5,00 ₺ nakit var"},
      {R"({"detail":{"account":{},"custodyKurus":1e19}})", "—", "0,00 ₺", "—", "—"},
      // stored in a form that cannot be read
      {R"({"detail":{"account":{"cashKurus":"12,5","payKurus":25178}}})", "—", "251,78 ₺", "—",
       "251,78 ₺ hak edişi var"},
      {R"({"detail":{"account":{"cashKurus":500,"payKurus":true}}})", "5,00 ₺", "—", "—", "Kuryede 5,00 ₺ nakit var"},
      {R"({"detail":{"account":{},"custodyKurus":"abc"}})", "—", "0,00 ₺", "—", "—"},
  };
  // The same card takes the cases in turn, so a value left over from the case before would fail
  // the next one.
  CourierMoneyCard card(std::nullopt, std::nullopt, {});
  for (const Card& c : cards) {
    SCOPED_TRACE(c.statement);
    card.set(json::parse(c.statement), std::nullopt);
    EXPECT_EQ(textOf<QLabel>(&card, "courier-money-cash"), QString::fromUtf8(c.cash));
    EXPECT_EQ(textOf<QLabel>(&card, "courier-money-pay"), QString::fromUtf8(c.pay));
    EXPECT_EQ(textOf<QLabel>(&card, "courier-money-net"), QString::fromUtf8(c.net));
    EXPECT_EQ(textOf<QLabel>(&card, "courier-money-sentence"), QString::fromUtf8(c.sentence));
  }

  start();
  json::value courier = courierStatement();
  // Written as an unsigned 2^63, one above the largest signed value.
  courier.as_object()["detail"].as_object()["account"].as_object()["cashKurus"] = std::uint64_t{1} << 63;
  statements[QStringLiteral("/statements/couriers/c1")] = courier;
  CourierAccountDetail courierDetail(*ws, QStringLiteral("c1"),
                                     StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  statements[QStringLiteral("/statements/restaurants/r1")] =
      json::parse(R"({"totals":{"closingBalanceKurus":1e19},"account":{"balanceKurus":9223372036854775808}})");
  RestaurantAccountDetail restaurantDetail(*ws, QStringLiteral("r1"),
                                           StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  for (QWidget* detail : std::initializer_list<QWidget*>{&courierDetail, &restaurantDetail}) {
    detail->resize(1000, 700);
    detail->show();
  }
  settle();
  // The closing cash in this statement is still a readable 15000, but it does not replace the
  // unreadable live one.
  EXPECT_EQ(courierDetail.moneyFigures(), (courier_accounts::CashAndPay{std::nullopt, 8000}));
  EXPECT_EQ(restaurantDetail.paymentBase(), kurus::Amount());
  EXPECT_EQ(textOf<QLabel>(&restaurantDetail, "restaurant-equation-sentence"), QStringLiteral("—"));

  // The money dialogs: the "Şimdi" line leaves the unknown side out, and an amount warns
  // against no figure it cannot compare with.
  struct Dialog {
    QWidget* detail;
    const char* button;
    const char* now;
  } dialogs[] = {
      {&courierDetail, "courier-receive", "Şimdi: 80,00 ₺ hak edişi var"},
      {&restaurantDetail, "restaurant-receive", "Şimdi: —"},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.button);
    ASSERT_TRUE(userClick(d.detail->findChild<QPushButton*>(QString::fromLatin1(d.button))));
    settle();
    auto* dialog = d.detail->findChild<MoneyEntryDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The labels inside a dialog share its name up to "-dialog": restaurant-payment-dialog goes
    // with restaurant-payment-now.
    const QString prefix = dialog->objectName().chopped(int(qstrlen("-dialog")));
    EXPECT_EQ(dialog->findChild<QLabel*>(prefix + QStringLiteral("-now"))->text(), QString::fromUtf8(d.now));
    // Against a figure taken as 0 this amount would bring up the warning.
    dialog->amountField()->setText(QStringLiteral("1000000"));
    EXPECT_FALSE(dialog->findChild<QWidget*>(prefix + QStringLiteral("-warning"))->isVisible());
    // reject() may already have led to the dialog's deletion; the guarded pointer is then null and
    // deleting it does nothing. Otherwise the dialog is removed here, so it cannot outlive the
    // round.
    QPointer<MoneyEntryDialog> closed(dialog);
    dialog->reject();
    settle();
    delete closed.data();
  }
}

// A figure stored in a form that cannot be read ("12,5", "abc", true, a list, 2^63 as a
// number and as a text) is never worked into a sum, a net, a sentence, a preview or a
// warning as if it were 0: a list's sum with such a part and the tiles' sums show "—", an
// account's sentence keeps only the side that was read, and the money dialogs start from
// no value: "Şimdi" says what is known, and no warning or "Kayıttan sonra" line is worked
// out against the figure.
TEST_F(AccountScreens, AnUnreadableFigureIsLeftOutOfEverySumSentenceAndPreview) {
  start();
  const auto drawnText = [](DataTableLite* table) { return velmora::test::drawnTexts(table).join(QLatin1Char('|')); };
  for (const char* figure : velmora::test::kUnreadableMoneyFigures) {
    SCOPED_TRACE(figure);
    const std::string f = figure;

    // Restoranlarla hesap: "Kapıda tahsilat" with an unreadable part, a live balance and a
    // closing balance that cannot be read.
    RestaurantAccountList restaurants({});
    restaurants.resize(1200, 600);
    restaurants.show();
    // The readable part is 655767, so "6.557,67" anywhere in the table would mean the unreadable
    // part had been added as 0. The same figure is also the live balance of r1 and the closing
    // balance of r2, which covers both sources of a balance.
    restaurants.setStatement(json::parse(R"({"totals":{"deliveredCount":3,"cashCollectedKurus":)" + f +
                                         R"(,"posCollectedKurus":655767},
            "rows":[{"restaurantId":"r1","restaurantName":"Moda","cashCollectedKurus":)" +
                                         f + R"(,"posCollectedKurus":655767,"account":{"balanceKurus":)" + f + R"(}},
                    {"restaurantId":"r2","restaurantName":"Fener","closingBalanceKurus":)" +
                                         f + "}]}"));
    settle();
    const QString restaurantCells = drawnText(restaurants.table());
    EXPECT_FALSE(restaurantCells.contains(QStringLiteral("6.557,67"))) << restaurantCells.toStdString();
    EXPECT_FALSE(restaurantCells.contains(QStringLiteral("Hesap kapalı"))) << restaurantCells.toStdString();
    // An unreadable balance could belong to either side, so both balance tiles are left without a
    // sum.
    EXPECT_EQ(restaurants.tile(0)->valueText(), QStringLiteral("—"));
    EXPECT_EQ(restaurants.tile(1)->valueText(), QStringLiteral("—"));
    EXPECT_TRUE(hasLabel(restaurants.tile(3), QStringLiteral("3 teslimat · kapıda tahsilat —")));

    // Kuryelerle hesap: a cash that cannot be read leaves the net out of the row's sentence.
    CourierAccountList couriers({});
    couriers.resize(1200, 600);
    couriers.show();
    // The pay of 25178 is readable, so its own tile still shows a sum and the row keeps its
    // clause; what depends on the cash is lost.
    couriers.setStatement(json::parse(R"({"rows":[{"courierId":"c1","courierName":"Ali",
        "detail":{"account":{"cashKurus":)" +
                                      f + R"(,"payKurus":25178}}}]})"));
    settle();
    const QString courierCells = drawnText(couriers.table());
    EXPECT_TRUE(courierCells.contains(QStringLiteral("251,78 ₺ hak edişi var"))) << courierCells.toStdString();
    EXPECT_FALSE(courierCells.contains(QStringLiteral("ödeyeceksiniz"))) << courierCells.toStdString();
    EXPECT_EQ(couriers.tile(0)->valueText(), QStringLiteral("—"));
    EXPECT_EQ(couriers.tile(1)->valueText(), QStringLiteral("251,78 ₺"));

    // The accounts and their money dialogs.
    json::value courier = courierStatement();
    json::object& detail = courier.as_object()["detail"].as_object();
    // Both the live and the closing cash are replaced, so neither can step in for the other.
    detail["account"].as_object()["cashKurus"] = json::parse(f);
    detail["cash"].as_object()["closingKurus"] = json::parse(f);
    statements[QStringLiteral("/statements/couriers/c1")] = courier;
    CourierAccountDetail courierDetail(*ws, QStringLiteral("c1"),
                                       StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
    // Here the closing balance stays readable at -6000, and the payment base still has to be
    // empty: the dialog must not start from the closing figure in place of the live one.
    statements[QStringLiteral("/statements/restaurants/r1")] =
        json::parse(R"({"totals":{"closingBalanceKurus":-6000},"account":{"balanceKurus":)" + f + "}}");
    RestaurantAccountDetail restaurantDetail(*ws, QStringLiteral("r1"),
                                             StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
    for (QWidget* view : std::initializer_list<QWidget*>{&courierDetail, &restaurantDetail}) {
      view->resize(1000, 700);
      view->show();
    }
    settle();
    EXPECT_EQ(textOf<QLabel>(&courierDetail, "courier-equation-sentence"), QStringLiteral("80,00 ₺ hak edişi var"));
    EXPECT_EQ(courierDetail.moneyFigures(), (courier_accounts::CashAndPay{std::nullopt, 8000}));
    EXPECT_EQ(restaurantDetail.paymentBase(), kurus::Amount());

    struct Dialog {
      QWidget* detail;
      const char* button;
      const char* now;
    } dialogs[] = {
        {&courierDetail, "courier-receive", "Şimdi: 80,00 ₺ hak edişi var"},
        {&courierDetail, "courier-pay", "Şimdi: 80,00 ₺ hak edişi var"},
        {&restaurantDetail, "restaurant-receive", "Şimdi: —"},
        {&restaurantDetail, "restaurant-pay", "Şimdi: —"},
    };
    for (const Dialog& d : dialogs) {
      SCOPED_TRACE(d.button);
      ASSERT_TRUE(userClick(d.detail->findChild<QPushButton*>(QString::fromLatin1(d.button))));
      settle();
      auto* dialog = d.detail->findChild<MoneyEntryDialog*>();
      ASSERT_NE(dialog, nullptr);
      const QString prefix = dialog->objectName().chopped(int(qstrlen("-dialog")));
      EXPECT_EQ(dialog->findChild<QLabel*>(prefix + QStringLiteral("-now"))->text(), QString::fromUtf8(d.now));
      // Typed key by key as a user would; 10 lira is 1000 kuruş, and the amount itself stays valid
      // although nothing can be previewed from it.
      QTest::keyClicks(dialog->amountField(), QStringLiteral("10"));
      EXPECT_EQ(dialog->amount(), 1000);
      EXPECT_FALSE(dialog->findChild<QWidget*>(prefix + QStringLiteral("-warning"))->isVisible());
      auto* next = dialog->findChild<QLabel*>(prefix + QStringLiteral("-next"));
      EXPECT_FALSE(next->isVisible()) << next->text().toStdString();
      // Two dialogs are opened from each detail, and findChild() could return the earlier one if
      // it were still there.
      QPointer<MoneyEntryDialog> closed(dialog);
      dialog->reject();
      settle();
      delete closed.data();
    }
  }
}

// The card of a courier's account through 50 reloads (the host's "Yenile" and each
// entry's read): its sentence, lines, net and buttons are the same widgets showing the
// newest statement, the focused payment button keeps the focus, and a statement without
// the split detail hides the equation instead of dropping it.
TEST_F(AccountScreens, CourierCardKeepsItsWidgetsThroughReloads) {
  start();
  const QString path = QStringLiteral("/statements/couriers/c1");
  // Cash grows by 100 kuruş a turn in the three places that must agree: 1000 + 20000 + 100 * turn
  // - 6000 = 15000 + 100 * turn, so the cash side adds up on each turn. Without split the detail
  // is an empty object, the form that has no equation to show.
  auto statement = [](int turn, bool split) {
    json::value s = courierStatement();
    json::object& o = s.as_object();
    o["totals"].as_object()["deliveredCount"] = 12 + turn;
    json::object& detail = o["detail"].as_object();
    detail["account"].as_object()["cashKurus"] = 15000 + turn * 100;
    detail["cash"].as_object()["collectedKurus"] = 20000 + turn * 100;
    detail["cash"].as_object()["closingKurus"] = 15000 + turn * 100;
    // Every other turn the pay side does not add up: its correction line comes and goes.
    detail["pay"].as_object()["closingKurus"] = 8000 + (turn % 2) * 50;
    // This replaces the object that detail refers to, so it has to stay the last edit.
    if (!split) o["detail"] = json::object{};
    return s;
  };
  statements[path] = statement(0, true);
  CourierAccountDetail detail(*ws, QStringLiteral("c1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  detail.resize(1100, 700);
  detail.show();
  detail.activateWindow();
  settle();
  ASSERT_EQ(detail.resource()->showing(), ResourceView::Showing::content);
  // The guarded pointers turn null if a reload deletes the widget; a plain findChild() afterwards
  // would find a rebuilt one and notice nothing.
  QPointer<QLabel> sentence = detail.findChild<QLabel*>(QStringLiteral("courier-equation-sentence"));
  QPointer<QLabel> collected = detail.findChild<QLabel*>(QStringLiteral("courier-cash-COLLECTED-amount"));
  QPointer<QLabel> net = detail.findChild<QLabel*>(QStringLiteral("courier-net-amount"));
  QPointer<QLabel> counts = detail.findChild<QLabel*>(QStringLiteral("courier-equation-counts"));
  QPointer<QPushButton> receive = detail.findChild<QPushButton*>(QStringLiteral("courier-receive"));
  ASSERT_TRUE(sentence && collected && net && counts && receive);
  // A widget gets the keyboard focus just while its window is active, so the wait comes before
  // setFocus().
  ASSERT_TRUE(QTest::qWaitForWindowActive(&detail));
  receive->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(receive->hasFocus());
  const QFont sentenceFont = sentence->font();

  json::value last;
  for (int turn = 1; turn <= 50; ++turn) {
    // Turns 5, 15, 25, 35 and 45 arrive without the split detail; the last one, 50, has it, so the
    // final checks see the equation again.
    last = statement(turn, turn % 10 != 5);
    statements[path] = last;
    detail.setHostCounter(turn);
    settle();
    if (turn % 10 == 5) {
      EXPECT_TRUE(detail.findChild<QLabel*>(QStringLiteral("courier-no-detail"))->isVisibleTo(&detail));
      EXPECT_FALSE(net->isVisibleTo(&detail));
    }
  }
  ASSERT_TRUE(sentence && collected && net && counts && receive) << "a reload made the card again";
  EXPECT_EQ(detail.findChild<QLabel*>(QStringLiteral("courier-net-amount")), net.data());
  // Turn 50 has collected 20000 + 5000 = 25000 and 12 + 50 = 62 deliveries. Net and sentence are
  // compared with what statement_words gives for the same statement, so the check here is that the
  // newest figures arrived, not how they are worded.
  const CourierSettlementEquation eq = statement_words::courierSettlementLines(data::member(last, "detail"));
  EXPECT_EQ(net->text(), statement_words::equationMoney(eq.net.amountKurus));
  EXPECT_EQ(collected->text(), statement_words::equationMoney(25000));
  EXPECT_EQ(sentence->text(), statement_words::courierStatementSentence(last)->sentence);
  EXPECT_EQ(sentence->font(), sentenceFont) << "the card's sentence keeps its size";
  EXPECT_EQ(counts->text(), "62 teslim · 1 iptal · 0 iade");
  EXPECT_TRUE(net->isVisibleTo(&detail));
  EXPECT_FALSE(detail.findChild<QLabel*>(QStringLiteral("courier-no-detail"))->isVisibleTo(&detail));
  // Exactly one such label: a second would mean that a new card had been built next to the old
  // one.
  EXPECT_EQ(detail.findChildren<QLabel*>(QStringLiteral("courier-net-amount")).size(), 1);
  EXPECT_EQ(detail.findChild<QWidget*>(QStringLiteral("courier-pay-CORRECTION")), nullptr)
      << "the last statement adds up: no correction line";
  EXPECT_TRUE(receive->hasFocus()) << "the button keeps its focus";
}

// The card of a restaurant's account through 50 reloads, its due line and overdue mark
// coming and going: the same widgets, the newest figures.
TEST_F(AccountScreens, RestaurantCardKeepsItsWidgetsThroughReloads) {
  start();
  const QString path = QStringLiteral("/statements/restaurants/r1");
  // The due date is missing on turns 1, 5, 9 and so on, and the overdue flag is set on multiples
  // of 3. Turn 0 has both, so all the widgets can be remembered before the reloads start.
  auto statement = [](int turn) {
    json::object account{{"balanceKurus", -6000 - turn}, {"overdue", turn % 3 == 0}};
    if (turn % 4 != 1) account["paymentDueAt"] = "2026-03-05T09:00:00Z";
    return json::value(json::object{
        {"totals", json::object{{"openingBalanceKurus", -1000}, {"closingBalanceKurus", -6000 - turn},
                                {"serviceFeeKurus", 5000 + turn}, {"deliveredCount", turn}}},
        {"account", account}});
  };
  statements[path] = statement(0);
  RestaurantAccountDetail detail(*ws, QStringLiteral("r1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  detail.resize(1000, 700);
  detail.show();
  settle();
  QPointer<QLabel> sentence = detail.findChild<QLabel*>(QStringLiteral("restaurant-equation-sentence"));
  QPointer<QLabel> due = detail.findChild<QLabel*>(QStringLiteral("restaurant-equation-due"));
  QPointer<QWidget> overdue = detail.findChild<QWidget*>(QStringLiteral("restaurant-equation-overdue"));
  QPointer<QLabel> fee = detail.findChild<QLabel*>(QStringLiteral("restaurant-line-SERVICE_FEE-amount"));
  QPointer<QPushButton> receive = detail.findChild<QPushButton*>(QStringLiteral("restaurant-receive"));
  ASSERT_TRUE(sentence && due && overdue && fee && receive);
  for (int turn = 1; turn <= 50; ++turn) {
    statements[path] = statement(turn);
    detail.setOuterKey(turn);
    settle();
    EXPECT_EQ(due->isVisibleTo(&detail), turn % 4 != 1) << turn;
    // Turn 9 is the telling one: overdue is set but there is no due date, and the mark stays
    // hidden.
    EXPECT_EQ(overdue->isVisibleTo(&detail), turn % 4 != 1 && turn % 3 == 0) << turn;
  }
  ASSERT_TRUE(sentence && due && overdue && fee && receive) << "a reload made the card again";
  // Turn 50 gives -6000 - 50, and a fee of 5000 + 50, which the equation writes as negative
  // because it lowers what the restaurant is owed.
  EXPECT_EQ(detail.paymentBase(), -6050);
  EXPECT_EQ(fee->text(), statement_words::equationMoney(-5050));
  EXPECT_EQ(sentence->text(), statement_words::restaurantStatementSentence(statement(50)).sentence);
  EXPECT_EQ(detail.findChildren<QLabel*>(QStringLiteral("restaurant-line-SERVICE_FEE-amount")).size(), 1);
}

// Fees, counts and totals move with the turn while ids, keys and days stay the same, so a view can
// match its old lines to the new figures. The second day is constant and keeps the day card open,
// which needs more than one day.
json::value feesReplyOn(int turn, int deliveries) {
  json::array orders;
  for (int i = 0; i < deliveries; ++i)
    orders.push_back(json::object{{"orderId", "o" + std::to_string(i)}, {"displayCode", "K-" + std::to_string(i)},
                                  {"routeMeters", 1234}, {"serviceFeeKurus", 4500 + turn}});
  return json::object{
      {"totals", json::object{{"deliveryCount", deliveries}}},
      {"byBand", json::array{json::object{{"key", "NEAR"}, {"label", "0–3 km"}, {"count", turn}, {"unitFeeKurus", 4500},
                                          {"serviceFeeKurus", 4500 * turn}}}},
      {"byChannel", json::array{json::object{{"source", "PHONE"}, {"label", "Telefon"}, {"deliveryCount", turn},
                                             {"totalKurus", 100 * turn}}}},
      {"byDay", json::array{json::object{{"day", "2026-03-01"}, {"deliveryCount", turn}, {"totalKurus", turn}},
                            json::object{{"day", "2026-03-02"}, {"deliveryCount", 1}, {"totalKurus", 7}}}},
      {"orders", orders}};
}

// Every money figure of the service fees beyond the 64-bit range or otherwise unreadable
// shows "—" (a caption or note keeps its clause with "—"), never 0; one that is read is
// written as it is.
TEST_F(AccountScreens, ServiceFeesThatCannotBeReadShowAsNoValue) {
  start();
  const auto cases = velmora::test::storedMoneyFigures();
  const QString path = QStringLiteral("/statements/restaurants/r1/service-fees");
  std::unique_ptr<RestaurantServiceFeesView> fees;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    const std::string f = c.figure;
    // One figure fills each money member except the total of the second day, so the places that
    // write money are all checked in one round. That second day is there so that the day card
    // shows.
    statements[path] =
        json::parse(R"({"totals":{"deliveryCount":1,"returnCount":1,"serviceFeeKurus":)" + f + R"(,"returnFeeKurus":)" +
                    f + R"(,"correctionKurus":)" + f + R"(,"totalKurus":)" + f + R"(},
        "byBand":[{"key":"NEAR","label":"Yakın","count":1,"unitFeeKurus":)" +
                    f + R"(,"serviceFeeKurus":)" + f + R"(}],
        "byChannel":[{"source":"PHONE","label":"Telefon","deliveryCount":1,"totalKurus":)" +
                    f + R"(}],
        "byDay":[{"day":"2026-03-01","deliveryCount":1,"totalKurus":)" +
                    f + R"(,"returnFeeKurus":)" + f + R"(},
                 {"day":"2026-03-02","deliveryCount":1,"totalKurus":7}],
        "orders":[{"orderId":"o1","displayCode":"K-1","routeMeters":1234,"serviceFeeKurus":)" +
                    f + R"(,"returnFeeKurus":)" + f + "}]}");
    fees = std::make_unique<RestaurantServiceFeesView>(*ws, QStringLiteral("r1"),
                                                       StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
    fees->resize(900, 600);
    fees->show();
    settle();
    const QString shown = QString::fromUtf8(c.shown);
    for (const char* tile : {"fees-tile-service", "fees-tile-returns", "fees-tile-total"})
      EXPECT_EQ(fees->findChild<MoneyTile*>(QString::fromLatin1(tile))->valueText(), shown) << tile;
    EXPECT_EQ(textOf<QLabel>(fees.get(), "fees-tile-total-caption"), QStringLiteral("Düzeltme dahil: ") + shown);
    for (const char* amount : {"fees-band-NEAR-amount", "fees-channel-PHONE-amount", "fees-day-2026-03-01-amount"})
      EXPECT_EQ(textOf<QLabel>(fees.get(), amount), shown) << amount;
    EXPECT_TRUE(hasLabel(fees.get(), QStringLiteral("Yakın · 1 paket × ") + shown));
    EXPECT_EQ(textOf<QLabel>(fees.get(), "fees-day-2026-03-01-note"), QStringLiteral("İade bedeli ") + shown);
    // Fields are counted from 0, so section 4 to the end holds the delivery's service fee and
    // return fee.
    const QString row = fees->findChild<FeeOrdersTable*>()->rowText(QStringLiteral("fees-order-o1"));
    EXPECT_EQ(row.section(QStringLiteral(" | "), 4), shown + QStringLiteral(" | ") + shown);
  }
}

// The service fees through 50 reloads: the band, channel and day lines and the delivery
// rows are the same widgets with the newest figures, the scroll stays where the user
// left it, and a delivery that leaves the statement takes only its own row.
TEST_F(AccountScreens, ServiceFeesKeepTheirLinesRowsAndScrollThroughReloads) {
  start();
  const QString path = QStringLiteral("/statements/restaurants/r1/service-fees");
  // 120 deliveries stay under the first page of 200, so all rows are there without pressing for
  // more.
  statements[path] = feesReplyOn(0, 120);
  RestaurantServiceFeesView fees(*ws, QStringLiteral("r1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  fees.resize(900, 500);
  fees.show();
  settle();
  auto* scroll = fees.findChild<QScrollArea*>(QStringLiteral("fees-content"));
  auto* table = fees.findChild<FeeOrdersTable*>();
  ASSERT_TRUE(scroll && table);
  QPointer<QWidget> row = table->row(QStringLiteral("fees-order-o40"));
  QPointer<QWidget> next = table->row(QStringLiteral("fees-order-o41"));
  QPointer<QLabel> band = fees.findChild<QLabel*>(QStringLiteral("fees-band-NEAR-amount"));
  QPointer<QLabel> channel = fees.findChild<QLabel*>(QStringLiteral("fees-channel-PHONE-amount"));
  QPointer<QLabel> day = fees.findChild<QLabel*>(QStringLiteral("fees-day-2026-03-01-amount"));
  ASSERT_TRUE(row && next && band && channel && day);
  // The scroll bar may limit the value to its range, so the position reached is read back and
  // compared later.
  scroll->verticalScrollBar()->setValue(1500);
  const int scrolled = scroll->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  for (int turn = 1; turn <= 50; ++turn) {
    statements[path] = feesReplyOn(turn, 120);
    fees.setReloadKey(turn);
    settle();
  }
  ASSERT_TRUE(row && next && band && channel && day) << "a reload made the lines or rows again";
  // The figures of turn 50: the row's fee is 4500 + 50, the band 4500 * 50 = 225000 and the
  // channel 100 * 50 = 5000.
  EXPECT_EQ(table->rowText(QStringLiteral("fees-order-o40")).section(QStringLiteral(" | "), 4, 4),
            statement_words::equationMoney(4550));
  EXPECT_EQ(band->text(), statement_words::equationMoney(4500 * 50));
  EXPECT_EQ(channel->text(), statement_words::equationMoney(5000));
  EXPECT_EQ(day->text(), statement_words::equationMoney(50));
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(fees.findChildren<QLabel*>(QStringLiteral("fees-band-NEAR-amount")).size(), 1);

  // o40 leaves: its row goes, o41 moves up in place; one day left hides the day card.
  json::value fewer = feesReplyOn(51, 120);
  // Position 40 is o40, as the ids start at 0.
  fewer.as_object()["orders"].as_array().erase(fewer.as_object()["orders"].as_array().begin() + 40);
  fewer.as_object()["byDay"].as_array().pop_back();
  statements[path] = fewer;
  fees.setReloadKey(51);
  settle();
  EXPECT_FALSE(row) << "the row of a delivery that left is gone";
  ASSERT_TRUE(next);
  // This must still be the widget remembered at the start, not a new one in the place of o40.
  EXPECT_EQ(table->row(QStringLiteral("fees-order-o41")), next.data());
  EXPECT_EQ(fees.rowCount(), 119);
  EXPECT_FALSE(fees.findChild<QWidget*>(QStringLiteral("fees-days"))->isVisibleTo(&fees));
}

// Adds the money dialog to the account fixture. The test owns the dialog through the pointer, also
// after it closes, so its state can still be read once finished has fired. As a member of the
// derived class it is destroyed before the workspace in the base.
class MoneyDialog : public AccountScreens {
 protected:
  std::unique_ptr<MoneyEntryDialog> dialog;
  // A negative balance is what the restaurant owes, and received tells money coming in from money
  // paid out. The dialog has no parent window here.
  void open(std::int64_t balance, bool received, const QString& id = QStringLiteral("r1")) {
    start();
    dialog.reset(restaurant_accounts::_restaurantPaymentDialog(nullptr, *api, balance, received, id));
    dialog->show();
  }
  // Replaces both fields at once; leaving out the note empties it.
  void type(const QString& amount, const QString& note = {}) {
    dialog->amountField()->setText(amount);
    dialog->noteField()->setText(note);
  }
  // Null when the dialog has asked nothing yet, so tests check it before pressing its buttons.
  QDialog* question() const { return dialog->findChild<QDialog*>(QStringLiteral("confirmDialog")); }
};

// The restaurant owes 20000 and 30000 is entered: 10000 too much, which turns the balance to
// -20000 + 30000 = 10000 in its favour. Saving then opens a question instead of sending, and asks
// again on the next try after it was declined.
TEST_F(MoneyDialog, ReceivingMoreThanOwedWarnsAndAsksBeforeSending) {
  open(-20000, true);
  type(QStringLiteral("300"));
  EXPECT_EQ(textOf<QLabel>(dialog.get(), "restaurant-payment-now"), "Şimdi: Bu restoran size 200,00 ₺ ödeyecek.");
  auto* warning = dialog->findChild<components::InlineBanner*>(QStringLiteral("restaurant-payment-warning"));
  ASSERT_TRUE(warning && warning->isVisible());
  EXPECT_TRUE(hasLabel(warning, QStringLiteral("Bu restoranın size ödeyeceği 200,00 ₺; bu tutar ondan 100,00 ₺ fazla.")));
  EXPECT_EQ(textOf<QLabel>(dialog.get(), "restaurant-payment-next"), "Kayıttan sonra: Bu restorana 100,00 ₺ ödeyeceksiniz.");

  dialog->save();
  settle();
  ASSERT_NE(question(), nullptr);
  EXPECT_EQ(textOf<QLabel>(question(), "confirmTitle"), "Alacaktan fazla");
  ASSERT_TRUE(userClick(question()->findChild<QPushButton*>(QStringLiteral("confirmCancel"))));
  settle();
  EXPECT_TRUE(posts(QStringLiteral("/entries")).empty()) << "declining sends nothing";
  EXPECT_TRUE(dialog->isVisible());

  dialog->save();
  settle();
  ASSERT_TRUE(userClick(question()->findChild<QPushButton*>(QStringLiteral("confirmAccept"))));
  settle();
  ASSERT_EQ(posts(QStringLiteral("/restaurant-balances/r1/entries")).size(), 1u);
  // No note was typed, so the entry carries the default sentence for money received.
  EXPECT_EQ(http->at(posts(QStringLiteral("/entries"))[0]).bodyText(),
            R"({"type":"CENTER_RECEIVED_PAYMENT","amountKurus":30000,"note":"Restorandan ödeme alındı."})");
}

// The "₺" sits at the right end inside the amount field from the start, before any
// keystroke, and stays there as the field changes size.
TEST_F(MoneyDialog, TheLiraSignStandsAtTheRightEndOfTheAmountField) {
  open(-20000, true);
  settle();
  QLineEdit* field = dialog->amountField();
  auto* sign = field->findChild<QLabel*>(QStringLiteral("restaurant-payment-amount-suffix"));
  ASSERT_TRUE(sign);
  // The limits leave room for the sign's own width and for rounding: it starts within 24 pixels of
  // the right end and lies within 2 of the vertical middle.
  const auto atTheEnd = [&] {
    EXPECT_TRUE(sign->isVisible());
    EXPECT_EQ(sign->text(), QStringLiteral("₺"));
    EXPECT_GE(sign->x(), field->width() - 24);
    EXPECT_LE(sign->geometry().right(), field->width());
    EXPECT_NEAR(sign->geometry().center().y(), field->height() / 2, 2);
  };
  atTheEnd();
  dialog->card()->setFixedWidth(dialog->card()->width() + 120);
  settle();
  atTheEnd();
}

TEST_F(MoneyDialog, AmountsAreReadAsTurkishMoneyAndNothingTypedIsLost) {
  open(-20000, true);
  // Zero, a negative number and a word are no amounts: the save button is off, and Enter neither
  // sends nor clears what was typed.
  for (const QString amount : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("on")}) {
    type(amount, QStringLiteral("havale"));
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << amount.toStdString();
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("restaurant-payment-next"))->isVisible());
    QTest::keyClick(dialog->amountField(), Qt::Key_Return);
    EXPECT_EQ(dialog->amountField()->text(), amount);
    EXPECT_EQ(dialog->noteField()->text(), "havale");
  }
  EXPECT_TRUE(posts(QStringLiteral("/entries")).empty());
  // The comma is the decimal sign, so 12,5 is 1250 kuruş, and the spaces around the note are cut
  // off before sending.
  type(QStringLiteral("12,5"), QStringLiteral("  havale  "));
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
  dialog->save();
  settle();
  ASSERT_EQ(posts(QStringLiteral("/entries")).size(), 1u);
  EXPECT_EQ(http->at(posts(QStringLiteral("/entries"))[0]).bodyText(),
            R"({"type":"CENTER_RECEIVED_PAYMENT","amountKurus":1250,"note":"havale"})");
}

TEST_F(MoneyDialog, WhileTheEntryIsOnItsWayEscapeAndClosingLeaveTheDialogOpen) {
  open(-20000, true);
  type(QStringLiteral("50"), QStringLiteral("elden"));
  // The spy sees the dialog end by any route, which is what the attempts below must not bring
  // about.
  QSignalSpy finished(dialog.get(), &QDialog::finished);
  dialog->save();
  settle();
  ASSERT_TRUE(dialog->busy());
  // The request has no reply yet, so the dialog is busy and holds off each way of closing tried
  // here: Escape, a press on the scrim, close(), reject() and a close event sent directly.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  QTest::mouseClick(dialog.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));  // beside the card
  dialog->close();
  dialog->reject();
  QCloseEvent close;
  QApplication::sendEvent(dialog.get(), &close);
  settle();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(finished.isEmpty()) << "the opener is not told anything before the reply";
  EXPECT_FALSE(dialog->amountField()->isEnabled());

  const int post = posts(QStringLiteral("/entries"))[0];
  // Answering the entry that was held open is what finishes the dialog, once and as accepted.
  reply(post, 201, wrap(json::object{{"id", "e1"}, {"type", "CENTER_RECEIVED_PAYMENT"}, {"amountKurus", 5000}}));
  settle();
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

// The dialog stands on a card over the scrim of its window; a press beside the card closes
// it without an entry, a press on the card does not.
TEST_F(MoneyDialog, APressBesideTheCardClosesItWithoutAnEntry) {
  start();
  QWidget window;
  window.resize(1000, 700);
  window.show();
  dialog.reset(restaurant_accounts::_restaurantPaymentDialog(&window, *api, -20000, true, QStringLiteral("r1")));
  // The window is on the stack and the dialog is its child, so the window's destructor would
  // delete a dialog that the unique_ptr also owns. The guard is declared after the window and
  // therefore runs before it, even when an assertion leaves the test early.
  const auto release = qScopeGuard([this] { dialog.reset(); });  // before its window goes
  dialog->show();
  const QRect whole(window.mapToGlobal(QPoint(0, 0)), window.size());
  EXPECT_EQ(dialog->geometry(), whole);
  type(QStringLiteral("300"));  // the warning and the after line show: the card grows, the scrim stays
  settle();
  EXPECT_EQ(dialog->geometry(), whole) << "the scrim keeps covering the window";
  type(QStringLiteral("50"));
  EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dialog->card()->width(), 380 + 40) << "the content's 380 between the card's insets of 20";
  QSignalSpy finished(dialog.get(), &QDialog::finished);
  // The card is pressed first, because the press on the scrim ends the dialog.
  QTest::mouseClick(dialog.get(), Qt::LeftButton, Qt::NoModifier, dialog->card()->geometry().center());
  settle();
  EXPECT_TRUE(finished.isEmpty()) << "a press on the card keeps it open";
  QTest::mouseClick(dialog.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  settle();
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
  EXPECT_TRUE(posts(QStringLiteral("/entries")).empty());
}

// A refused entry gives the keyboard back to the field the user was in: the next digits
// and Enter go to it without a click, straight away and after the "more than owed" question.
TEST_F(MoneyDialog, AfterARefusedEntryTheKeysGoToTheFieldAgain) {
  struct Case {
    const char* name;
    const char* id;
    const char* typed;  // 200,00 is owed: 300 asks first
  };
  // Each case has its own restaurant: the refused entry stays in the outbox and would stop the
  // next one on the same account. 50 is below the 200,00 ₺ owed and goes straight out, while 300
  // passes through the question.
  for (const Case& c : {Case{"straight", "r1", "50"}, Case{"after the question", "r2", "300"}}) {
    SCOPED_TRACE(c.name);
    open(-20000, true, QString::fromLatin1(c.id));
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // "Yine de kaydet" when the question comes; the window manager then gives the dialog
    // back its activation.
    auto answerYes = [this] {
      settle();
      QDialog* asked = question();
      // Nothing was asked, as for 50, so there is nothing to answer.
      if (!asked || !asked->isVisible()) return;
      auto* yes = asked->findChild<QPushButton*>(QStringLiteral("confirmAccept"));
      QTest::mouseClick(yes, Qt::LeftButton, Qt::NoModifier, yes->rect().center());
      settle();
      dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    };
    QLineEdit* amount = dialog->amountField();
    QTest::mouseClick(amount, Qt::LeftButton, Qt::NoModifier, amount->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), amount);
    // From here the keys go to whichever widget has the focus, not to amount directly, so a lost
    // focus makes the test fail.
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    answerYes();
    const std::vector<int> sent = posts(QStringLiteral("/") + QString::fromLatin1(c.id) + QStringLiteral("/entries"));
    ASSERT_EQ(sent.size(), 1u);
    reply(sent[0], 503, R"({"message":"Bakımda"})");
    settle();
    ASSERT_TRUE(dialog->error().has_value());
    ASSERT_EQ(QApplication::focusWidget(), amount) << "the focus is back in the amount field";
    // Backspace and 5 turn 50 into 55 and 300 into 305. The text shows that the keys arrived, and
    // 305 is still more than the 200,00 ₺ owed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    EXPECT_EQ(amount->text(), QString::fromLatin1(c.typed).chopped(1) + QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    answerYes();
    // Enter saved again: the entry still waiting in the outbox stops this one.
    EXPECT_EQ(dialog->error(),
              std::optional<QString>(QStringLiteral("Önce bu hesaptaki bekleyen para hareketini kontrol edin.")));
    EXPECT_EQ(QApplication::focusWidget(), amount);
    // Dropped before the next case signs in again and makes a new workspace.
    dialog.reset();
  }
}

// The id holds a space and a slash, which the path of a money entry cannot take as they are;
// save() reports the error and leaves the dialog open for the user.
TEST_F(MoneyDialog, AnIdOutsideTheMoneyEntryPathsIsRefusedWithoutStoringOrSending) {
  open(0, false, QStringLiteral("r 1/x"));
  type(QStringLiteral("10"));
  dialog->save();
  settle();
  EXPECT_EQ(dialog->error(), "Bu hesap ödeme kaydı oluşturamaz.");
  EXPECT_EQ(textOf<QLabel>(dialog.get(), "restaurant-payment-error"), "Bu hesap ödeme kaydı oluşturamaz.");
  // The count runs over the whole test, so not even start() has sent a request.
  EXPECT_EQ(http->size(), 0) << "nothing is sent, not even as an ordinary change";
  // The outbox is read through a task, which has to be awaited before its entries can be looked
  // at.
  auto pending = api->pendingPayments();
  await(pending);
  EXPECT_TRUE(pending.get().empty()) << "nothing is stored";
  EXPECT_TRUE(dialog->isVisible());
}

// At the edges of the 64-bit range the account after the entry is written exactly when it
// fits, and left out, as with no amount, when it does not: never a wrapped figure.
TEST_F(MoneyDialog, TheAccountAfterTheEntryIsExactOrLeftOutAtTheLimits) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    bool courier;
    // For a restaurant this is the balance and pay is unused; for a courier it is the cash held,
    // with pay as the second side.
    std::int64_t balanceOrCash;
    std::int64_t pay;
    // True for money coming in: it raises a restaurant's balance and lowers a courier's cash.
    // False pays out and lowers the restaurant's balance or the courier's pay.
    bool receivedOrHandover;
    const char* next;  // "" when the line is left out
  } cases[] = {
      {"paying a restaurant that owes the most", false, kMin, 0, false, ""},
      {"receiving from a restaurant that owes the most", false, kMin, 0, true,
       "Kayıttan sonra: Bu restoran size 92.233.720.368.547.748,08 ₺ ödeyecek."},
      {"receiving from a restaurant owed the most", false, kMax, 0, true, ""},
      {"paying a restaurant owed the most", false, kMax, 0, false,
       "Kayıttan sonra: Bu restorana 92.233.720.368.547.748,07 ₺ ödeyeceksiniz."},
      {"cash taken from a courier who handed over the most", true, kMin, 0, true, ""},
      {"paying a courier overpaid the most", true, 0, kMin, false, ""},
      {"cash taken with both sides at the ends", true, kMax, kMin, true,
       "Kayıttan sonra: Kuryede 92.233.720.368.547.748,07 ₺ nakit var · Kuryeye 92.233.720.368.547.758,08 ₺ "
       "fazla ödendi"},
  };
  start();
  // Each case enters 10 lira, 1000 kuruş. kMin + 1000 fits and is written to the last digit, while
  // kMin - 1000 and kMax + 1000 do not fit and leave the line out. In the last case both sides fit
  // but their net does not, so the sentence stops after the two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.reset(c.courier ? courier_accounts::_courierMoneyDialog(nullptr, *api, QStringLiteral("c1"), c.balanceOrCash,
                                                                   c.pay, c.receivedOrHandover)
                           : restaurant_accounts::_restaurantPaymentDialog(nullptr, *api, c.balanceOrCash,
                                                                           c.receivedOrHandover, QStringLiteral("r1")));
    dialog->show();
    type(QStringLiteral("10"));
    auto* next =
        dialog->findChild<QLabel*>(dialog->objectName().replace(QStringLiteral("-dialog"), QStringLiteral("-next")));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->isVisible() ? next->text() : QString(), QString::fromUtf8(c.next));
    EXPECT_TRUE(dialog->saveButton()->isEnabled()) << "the amount itself stands";
  }
}

TEST_F(MoneyDialog, CourierPayoutPreviewAndWarning) {
  start();
  dialog.reset(courier_accounts::_courierMoneyDialog(nullptr, *api, QStringLiteral("c1"), 0, 0, false));
  dialog->show();
  // Nothing is due, so the whole amount is an overpayment and the question comes before the entry.
  // The two-letter note "ok" does not reach the request: the body below carries the default
  // sentence for a payout.
  type(QStringLiteral("10"), QStringLiteral("ok"));
  EXPECT_TRUE(hasLabel(dialog.get(),
                       QStringLiteral("Kuryenin ödenecek hak edişi yok; bu tutarın tamamı fazla ödeme olarak yazılır.")));
  dialog->save();
  settle();
  ASSERT_NE(question(), nullptr);
  EXPECT_EQ(textOf<QLabel>(question(), "confirmTitle"), "Hak edişten fazla");
  ASSERT_TRUE(userClick(question()->findChild<QPushButton*>(QStringLiteral("confirmAccept"))));
  settle();
  ASSERT_EQ(posts(QStringLiteral("/couriers/c1/balance-entries")).size(), 1u);
  EXPECT_EQ(http->at(posts(QStringLiteral("/balance-entries"))[0]).bodyText(),
            R"({"type":"COURIER_PAYOUT","amountKurus":1000,"note":"Kuryeye ödeme yapıldı."})");
}

}  // namespace
