// The restaurant balance card against a scripted service: the month bounds, a reply
// about another restaurant, and polling after a refusal. The period summary: its request
// paths, the counts and money it shows, and what a user without the finance right is sent.

#include "features/restaurants/restaurant_balance.h"

#include "core/workspace.h"
#include "domain/statement_words.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include "support/money_figures.h"
#include "support/press_check.h"
#include <QApplication>
#include <QPushButton>
#include <QUrlQuery>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

TEST(RestaurantBalanceRules, EveryMomentOfDecemberEndsOnNewYearsEveInUtc) {
  const std::vector<const char*> moments{"2026-11-30T21:00:00.000Z", "2026-12-15T12:00:00.000Z",
                                         "2026-12-31T20:59:59.999Z"};
  for (const char* m : moments) {
    const auto [from, to] = restaurant_detail::istanbulMonthRange(QDateTime::fromString(QString::fromLatin1(m), Qt::ISODateWithMs));
    EXPECT_EQ(from, "2026-11-30T21:00:00.000Z") << m;
    EXPECT_EQ(to, "2026-12-31T20:59:59.999Z") << m;
  }
  // One millisecond later it is January in Istanbul.
  const auto [from, to] =
      restaurant_detail::istanbulMonthRange(QDateTime::fromString(QStringLiteral("2026-12-31T21:00:00.000Z"), Qt::ISODateWithMs));
  EXPECT_EQ(from, "2026-12-31T21:00:00.000Z");
  EXPECT_EQ(to, "2027-01-31T20:59:59.999Z");
}

// A read of a restaurant's balance, whatever the restaurant.
bool isBalance(const http::Request& r) { return r.url.path().contains(QLatin1String("/restaurant-balances/")); }

class BalanceCard : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;
  int status = 200;
  json::object reply = json::parse(R"({"restaurantId":"r1","restaurantName":"Moda Balık","balanceKurus":-125000})").as_object();

  void SetUp() override {
    ApiFixture::SetUp();
    centre.on(
        "", QString(),
        [this](const http::Request&) {
          if (status != 200)
            return std::optional(
                FakeHttpClient::json(status, R"({"message":"Bu işlem için yetkiniz yok.","code":"FORBIDDEN"})"));
          return std::optional(velmora::test::FakeCentre::reply(reply));
        },
        isBalance);
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OWNER"));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  }
  int balanceRequests() const {
    return int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurant-balances/r1")).size());
  }
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
};

TEST_F(BalanceCard, AsksForTheMonthAndShowsOnlyThisRestaurantsBalance) {
  RestaurantBalanceCard card(*ws, QStringLiteral("r1"), QString(), 0, {});
  card.resize(420, 120);
  card.show();
  settle();
  const QUrlQuery q(http->at(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurant-balances/r1"))[0]).request.url);
  EXPECT_EQ(q.queryItemValue(QStringLiteral("limit")), "200");
  EXPECT_EQ(q.queryItemValue(QStringLiteral("offset")), "0");
  EXPECT_TRUE(card.shownText().startsWith(QStringLiteral("Bu restoran size "))) << card.shownText().toStdString();

  reply["restaurantId"] = "r2";
  clock.advance(15'000);
  settle();
  EXPECT_EQ(card.shownText(), "—");
}

// A balance that no 64-bit figure can hold reads "—", never as a clamped or zero figure; the
// largest and smallest that fit are written out exactly. The money actions stay: recording a
// payment needs no balance.
TEST_F(BalanceCard, ABalanceBeyondTheRangeReadsAsNoValue) {
  struct Case {
    const char* balance;  // as the service writes it
    const char* shown;
  } cases[] = {
      {"9223372036854775808", "—"},
      {"18446744073709551615", "—"},
      {"1e19", "—"},
      {"-1e300", "—"},
      {"9223372036854775807", "Bu restorana 92.233.720.368.547.758,07 ₺ ödeyeceksiniz."},
      {"-9223372036854775808", "Bu restoran size 92.233.720.368.547.758,08 ₺ ödeyecek."},
  };
  RestaurantBalanceCard card(*ws, QStringLiteral("r1"), QString(), 0, {});
  card.resize(420, 160);
  card.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    reply["balanceKurus"] = json::parse(c.balance);
    clock.advance(15'000);
    settle();
    EXPECT_EQ(card.shownText(), QString::fromUtf8(c.shown));
    for (const char* key : {"restaurant-transfer-receive", "restaurant-transfer-pay"}) {
      auto* button = card.findChild<QWidget*>(QString::fromLatin1(key));
      EXPECT_TRUE(button && button->isVisible()) << key;
    }
  }
}

// A balance the record does not state (missing or null) or that cannot be read shows "—",
// as the restaurant's row on the directory shows it: never a closed account or a figure
// worked out from 0, and with no due line. A text of whole digits is read as its number.
// "Restorandan ödeme aldım" and "Restorana ödeme yaptım" stay, as on the account page, and
// open the payment dialog for this restaurant.
TEST_F(BalanceCard, ABalanceThatCannotBeReadReadsAsNoValueNeverAClosedAccount) {
  std::vector<std::pair<std::string, QString>> cases{
      {"null", QStringLiteral("—")},
      {"", QStringLiteral("—")},  // no balanceKurus at all
      {R"("-12345")", QStringLiteral("Bu restoran size 123,45 ₺ ödeyecek.")},
      {R"("0")", QStringLiteral("Hesap kapalı.")},
      {"{}", QStringLiteral("—")},
  };
  for (const char* figure : velmora::test::kUnreadableMoneyFigures) cases.emplace_back(figure, QStringLiteral("—"));
  RestaurantBalanceCard card(*ws, QStringLiteral("r1"), QString(), 0, {});
  card.resize(420, 160);
  card.show();
  for (const auto& [balance, shown] : cases) {
    SCOPED_TRACE(balance);
    if (balance.empty())
      reply.erase("balanceKurus");
    else
      reply["balanceKurus"] = json::parse(balance);
    clock.advance(15'000);
    settle();
    EXPECT_EQ(card.shownText(), shown);
    for (const char* key : {"restaurant-transfer-receive", "restaurant-transfer-pay"}) {
      auto* button = card.findChild<QWidget*>(QString::fromLatin1(key));
      EXPECT_TRUE(button && button->isVisible()) << key;
    }
  }
}

TEST_F(BalanceCard, ARefusalStopsThePollForGoodAndTheRetrySendsOne) {
  status = 403;
  RestaurantBalanceCard card(*ws, QStringLiteral("r1"), QString(), 0, {});
  card.resize(420, 120);
  card.show();
  settle();
  EXPECT_EQ(balanceRequests(), 1);
  EXPECT_EQ(card.shownText(), "Hesap alınamadı · Yenile");
  EXPECT_FALSE(card.polling());
  clock.advance(60'000);
  settle();
  EXPECT_EQ(balanceRequests(), 1);
  ASSERT_TRUE(userClick(card.findChild<QPushButton*>(QStringLiteral("restaurant-balance-retry"))));
  settle();
  EXPECT_EQ(balanceRequests(), 2);
  clock.advance(60'000);
  settle();
  EXPECT_EQ(balanceRequests(), 2);
}

TEST(RestaurantPeriodPaths, BoundsOfThePeriodReachEveryRequest) {
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-14T10:15:42.123Z"), Qt::ISODateWithMs);
  const json::object bare = json::parse(R"({"id":"r 1"})").as_object();
  const json::object made = json::parse(R"({"id":"r1","createdAt":"2025-03-01T09:00:00.000Z"})").as_object();
  struct Case {
    const json::object* restaurant;
    HistoryDate period;
    std::optional<forms::DateRange> range;
    std::array<const char*, 6> want;
  };
  const std::vector<Case> cases{
      // No creation date and no bound: nothing from, up to the start of the next minute.
      {&bare, HistoryDate::all, std::nullopt,
       {"/orders?scope=ALL&restaurantId=r%201&to=2026-12-14T10%3A15%3A59.999Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r%201&status=CANCELLED&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r%201&status=DELIVERED&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r%201&status=DELIVERED&collectionMethod=CASH&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r%201&status=DELIVERED&collectionMethod=POS&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/restaurant-balances/r%201?to=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0"}},
      // All time starts at the restaurant's creation.
      {&made, HistoryDate::all, std::nullopt,
       {"/orders?scope=ALL&restaurantId=r1&from=2025-03-01T09%3A00%3A00.000Z&to=2026-12-14T10%3A15%3A59.999Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=CANCELLED&completedFrom=2025-03-01T09%3A00%3A00.000Z&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=DELIVERED&completedFrom=2025-03-01T09%3A00%3A00.000Z&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=DELIVERED&collectionMethod=CASH&completedFrom=2025-03-01T09%3A00%3A00.000Z&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=DELIVERED&collectionMethod=POS&completedFrom=2025-03-01T09%3A00%3A00.000Z&completedTo=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0",
        "/restaurant-balances/r1?from=2025-03-01T09%3A00%3A00.000Z&to=2026-12-14T10%3A16%3A00.000Z&limit=1&offset=0"}},
      // One custom day: Istanbul midnight to the next, the created list ending a millisecond before.
      {&made, HistoryDate::custom, forms::DateRange{QDate(2026, 12, 1), QDate(2026, 12, 1)},
       {"/orders?scope=ALL&restaurantId=r1&from=2026-11-30T21%3A00%3A00.000Z&to=2026-12-01T20%3A59%3A59.999Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=CANCELLED&completedFrom=2026-11-30T21%3A00%3A00.000Z&completedTo=2026-12-01T21%3A00%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=DELIVERED&completedFrom=2026-11-30T21%3A00%3A00.000Z&completedTo=2026-12-01T21%3A00%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=DELIVERED&collectionMethod=CASH&completedFrom=2026-11-30T21%3A00%3A00.000Z&completedTo=2026-12-01T21%3A00%3A00.000Z&limit=1&offset=0",
        "/orders?scope=HISTORY&restaurantId=r1&status=DELIVERED&collectionMethod=POS&completedFrom=2026-11-30T21%3A00%3A00.000Z&completedTo=2026-12-01T21%3A00%3A00.000Z&limit=1&offset=0",
        "/restaurant-balances/r1?from=2026-11-30T21%3A00%3A00.000Z&to=2026-12-01T21%3A00%3A00.000Z&limit=1&offset=0"}},
  };
  for (const Case& c : cases) {
    const auto got = RestaurantPeriodSummary::paths(*c.restaurant, c.period, c.range, now);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(got[i].toStdString(), c.want[i]) << i;
  }
}

class PeriodSummary : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;
  json::object restaurant = json::parse(R"({"id":"r1","createdAt":"2025-03-01T09:00:00.000Z"})").as_object();
  QString balanceOwner = QStringLiteral("r1");
  bool failCancelled = false;
  bool outage = false;  // every read fails, as while the service is down
  json::object breakdown =
      json::parse(R"({"deliveredOrderCount":41,"courierCashCollectionKurus":123450,"courierPosCollectionKurus":67800})")
          .as_object();

  void start(const char* staffRole) {
    using velmora::test::FakeCentre;
    centre.on("", QStringLiteral("/orders"), [this](const http::Request& r) {
      const QUrlQuery q(r.url);
      const QString status = q.queryItemValue(QStringLiteral("status"));
      const QString method = q.queryItemValue(QStringLiteral("collectionMethod"));
      if (status == QLatin1String("CANCELLED") && failCancelled)
        return std::optional(FakeHttpClient::json(500, R"({"message":"Sunucu hatası"})"));
      const int total = status.isEmpty() ? 57 : status == QLatin1String("CANCELLED") ? 3 : method == QLatin1String("CASH") ? 30 : method == QLatin1String("POS") ? 9 : 40;
      return std::optional(FakeCentre::reply(json::object{{"items", json::array{}}, {"total", total}}));
    });
    centre.on(
        "", QString(),
        [this](const http::Request&) {
          json::object reply{{"restaurantId", balanceOwner.toStdString()}, {"period", {{"breakdown", breakdown}}}};
          return std::optional(FakeCentre::reply(reply));
        },
        isBalance);
    // While the service is down every request but a token refresh fails.
    centre.on(
        "", QString(),
        [](const http::Request&) {
          return std::optional(FakeHttpClient::json(503, R"({"message":"Service Unavailable"})"));
        },
        [this](const http::Request& r) { return outage && !r.url.path().endsWith(QLatin1String("/auth/refresh")); });
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  }
  int sent(const char* path) const { return int(http->matching(QStringLiteral("GET"), QString::fromLatin1(path)).size()); }
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
};

TEST_F(PeriodSummary, FinanceUsersSeeTheCountsAndTheMoneyOfThePeriod) {
  start("OWNER");
  RestaurantPeriodSummary view(*ws, restaurant, 4, 0);
  settle();
  EXPECT_EQ(sent("/orders"), 5);
  EXPECT_EQ(sent("/restaurant-balances/r1"), 1);
  EXPECT_EQ(view.shown(QStringLiteral("Oluşturulan")), "57");
  EXPECT_EQ(view.shown(QStringLiteral("Teslim")), "41");  // the breakdown's own count wins
  EXPECT_EQ(view.shown(QStringLiteral("Açık")), "4");
  EXPECT_EQ(view.shown(QStringLiteral("İptal")), "3");
  EXPECT_FALSE(view.shown(QStringLiteral("Kapıda nakit")).isEmpty());
  EXPECT_EQ(view.shown(QStringLiteral("Hizmet bedeli")), statement_words::statementMoney(0));

  // Another restaurant's balance hides the money and leaves the delivered figure to the
  // orders; a count whose read fails keeps the figure already shown.
  balanceOwner = QStringLiteral("r2");
  failCancelled = true;
  clock.advance(30'000);
  settle();
  EXPECT_EQ(sent("/orders"), 10);
  EXPECT_EQ(view.shown(QStringLiteral("Teslim")), "40");
  EXPECT_EQ(view.shown(QStringLiteral("İptal")), "3");
  EXPECT_TRUE(view.shown(QStringLiteral("Kapıda nakit")).isEmpty());
}

// During an outage the month's figures that were read stay on screen through every failed
// refresh; a period chosen during it has none to keep and shows dashes.
TEST_F(PeriodSummary, AnOutageKeepsTheFiguresThatWereRead) {
  start("OWNER");
  RestaurantPeriodSummary view(*ws, restaurant, 4, 0);
  settle();
  const QStringList labels = {"Oluşturulan", "Teslim", "Açık", "İptal", "Kapıda nakit", "Kapıda kart", "Hizmet bedeli"};
  QStringList before;
  for (const QString& l : labels) before << view.shown(l);
  ASSERT_EQ(before.value(0), "57");
  ASSERT_FALSE(before.value(4).isEmpty());

  outage = true;
  for (int refresh = 0; refresh < 2; ++refresh) {
    clock.advance(30'000);
    settle();
    for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(view.shown(labels[i]), before[i]) << labels[i].toStdString();
  }
  EXPECT_EQ(sent("/orders"), 15) << "the failed refreshes were sent";
  view.setReloadCounter(1);
  settle();
  for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(view.shown(labels[i]), before[i]) << labels[i].toStdString();

  view.choose(HistoryDate::lastMonth);
  settle();
  EXPECT_EQ(view.shown(QStringLiteral("Oluşturulan")), "–");
  EXPECT_EQ(view.shown(QStringLiteral("Açık")), "4");
  outage = false;
  clock.advance(30'000);
  settle();
  EXPECT_EQ(view.shown(QStringLiteral("Oluşturulan")), "57");
}

// A money figure of the period beyond the 64-bit range or otherwise unreadable shows "—"
// in its row, never 0 and never hidden; one in the range, a text of digits too, is written
// as it is.
TEST_F(PeriodSummary, AMoneyFigureThatCannotBeReadShowsAsNoValue) {
  start("OWNER");
  RestaurantPeriodSummary view(*ws, restaurant, 4, 0);
  const auto cases = velmora::test::storedMoneyFigures();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    for (const char* key : {"courierCashCollectionKurus", "courierPosCollectionKurus", "deliveryServiceKurus"})
      breakdown[key] = json::parse(c.figure);
    clock.advance(30'000);
    settle();
    for (const char* label : {"Kapıda nakit", "Kapıda kart", "Hizmet bedeli"})
      EXPECT_EQ(view.shown(QString::fromUtf8(label)), QString::fromUtf8(c.shown)) << label;
    EXPECT_EQ(view.shown(QStringLiteral("Teslim")), "41");
  }
}

TEST_F(PeriodSummary, WithoutFinanceFiveRequestsAndNoMoney) {
  start("DISPATCHER");
  ASSERT_FALSE(api->canWriteFinance());
  RestaurantPeriodSummary view(*ws, restaurant, 0, 0);
  settle();
  EXPECT_EQ(sent("/orders"), 5);
  EXPECT_EQ(sent("/restaurant-balances/"), 0);
  EXPECT_EQ(view.shown(QStringLiteral("Teslim")), "40");
  EXPECT_TRUE(view.shown(QStringLiteral("Kapıda nakit")).isEmpty());

  // A new period clears the figures at once and counts again; the open count stays.
  view.choose(HistoryDate::today);
  EXPECT_EQ(view.shown(QStringLiteral("Oluşturulan")), "–");
  EXPECT_EQ(view.shown(QStringLiteral("Açık")), "0");
  EXPECT_EQ(view.chipLabel(), "Bugün");
  settle();
  EXPECT_EQ(sent("/orders"), 10);
  EXPECT_EQ(view.shown(QStringLiteral("Oluşturulan")), "57");
  view.chooseDays({QDate(2026, 12, 1), QDate(2026, 12, 1)});
  EXPECT_EQ(view.period(), HistoryDate::custom);
  EXPECT_EQ(view.chipLabel(), "1 Aralık 2026");
}

}  // namespace
