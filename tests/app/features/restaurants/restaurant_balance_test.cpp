// The restaurant balance card against a scripted service: the month bounds, a reply
// about another restaurant, and polling after a refusal.

#include "features/restaurants/restaurant_balance.h"

#include "core/workspace.h"

#include "app/core/api_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QUrlQuery>

namespace json = boost::json;

namespace {

QByteArray wrap(const json::value& v) { return QByteArray::fromStdString(json::serialize(json::object{{"data", v}})); }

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

class BalanceCard : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  int status = 200;
  json::object reply = json::parse(R"({"restaurantId":"r1","restaurantName":"Moda Balık","balanceKurus":-125000})").as_object();

  void SetUp() override {
    ApiFixture::SetUp();
    http->autoRespond = [this](const http::Request& r) -> std::optional<http::Response> {
      if (!r.url.path().contains(QLatin1String("/restaurant-balances/"))) return std::nullopt;
      if (status != 200) return FakeHttpClient::json(status, R"({"message":"Bu işlem için yetkiniz yok.","code":"FORBIDDEN"})");
      return FakeHttpClient::json(200, wrap(reply));
    };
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

TEST_F(BalanceCard, ARefusalStopsThePollForGoodAndTheRetrySendsOne) {
  status = 403;
  RestaurantBalanceCard card(*ws, QStringLiteral("r1"), QString(), 0, {});
  settle();
  EXPECT_EQ(balanceRequests(), 1);
  EXPECT_EQ(card.shownText(), "Hesap alınamadı · Yenile");
  EXPECT_FALSE(card.polling());
  clock.advance(60'000);
  settle();
  EXPECT_EQ(balanceRequests(), 1);
  card.findChild<QPushButton*>(QStringLiteral("restaurant-balance-retry"))->click();
  settle();
  EXPECT_EQ(balanceRequests(), 2);
  clock.advance(60'000);
  settle();
  EXPECT_EQ(balanceRequests(), 2);
}

}  // namespace
