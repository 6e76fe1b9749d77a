// The restaurants' bulk settings offscreen against a scripted service: where each row
// sends its change, the count in the confirmation, and a declined confirmation.

#include "features/restaurants/all_restaurants_bulk.h"

#include "core/data.h"
#include "core/workspace.h"
#include "kit/forms/setting_rows.h"

#include "app/core/api_fixture.h"

#include <QApplication>
#include <QLabel>

namespace json = boost::json;

namespace {

QByteArray wrap(const json::value& v) { return QByteArray::fromStdString(json::serialize(json::object{{"data", v}})); }

class RestaurantsBulk : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  json::array restaurants = json::parse(R"([
      {"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE","operationNote":"Zil","centerPreparationExtraMinutes":3},
      {"id":"r2","centerId":"c1","name":"Test Büfe","status":"ACTIVE","isTest":true,"operationNote":"Zil","centerPreparationExtraMinutes":3},
      {"id":"r3","centerId":"c1","name":"Eski Köfte","status":"ARCHIVED"}])").as_array();
  bool answer = true;
  std::vector<int> asked;

  void SetUp() override {
    ApiFixture::SetUp();
    http->autoRespond = [this](const http::Request& r) -> std::optional<http::Response> {
      const QString path = r.url.path();
      if (r.method != QLatin1String("GET")) return std::nullopt;
      if (path.endsWith(QLatin1String("/auth/me")))
        return FakeHttpClient::json(200, wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c1"}}));
      if (path.endsWith(QLatin1String("/centers")))
        return FakeHttpClient::json(200, wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}}}));
      if (path.endsWith(QLatin1String("/restaurants"))) return FakeHttpClient::json(200, wrap(restaurants));
      if (path.endsWith(QLatin1String("/orders")))
        return FakeHttpClient::json(200, wrap(json::object{{"items", json::array{}}, {"total", 0}}));
      return FakeHttpClient::json(200, wrap(json::array{}));
    };
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OWNER"));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }
  void TearDown() override { ws.reset(); }
  std::unique_ptr<AllRestaurantsBulkSettings> make() {
    return std::make_unique<AllRestaurantsBulkSettings>(*ws, nullptr, [this](QWidget*, int n) {
      asked.push_back(n);
      return resolvedTask(answer);
    });
  }
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
};

TEST_F(RestaurantsBulk, EachRowSendsToItsEndpointAfterCountingTheLiveRestaurants) {
  auto view = make();
  auto* note = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-note"));
  auto* prep = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-extra-minutes"));
  ASSERT_NE(note, nullptr);
  ASSERT_NE(prep, nullptr);
  EXPECT_EQ(note->valueText(), "Zil");
  EXPECT_EQ(prep->valueText(), "3 dk");

  prep->open();
  prep->setFieldText(QStringLiteral("7"));
  prep->save();
  settle();
  ASSERT_EQ(asked, std::vector<int>{2}) << "the archived restaurant is not counted, the test one is";
  const auto defaults = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"));
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_EQ(http->at(defaults[0]).bodyText(), R"({"centerId":"c1","centerPreparationExtraMinutes":7})");
  reply(defaults[0], 200, wrap(json::parse(R"({"restaurantDefaults":{"centerPreparationExtraMinutes":7},"updatedRestaurantCount":2})")));
  settle();
  EXPECT_FALSE(prep->editing());

  note->open();
  note->setFieldText(QStringLiteral("Arka kapı"));
  note->save();
  settle();
  const auto bulk = http->matching(QStringLiteral("POST"), QStringLiteral("/centers/c1/restaurants/bulk-settings"));
  ASSERT_EQ(bulk.size(), 1u);
  EXPECT_EQ(http->at(bulk[0]).bodyText(), R"({"operationNote":"Arka kapı"})");
  reply(bulk[0], 200, wrap(json::parse(R"({"updatedRestaurantCount":2})")));
  settle();
  EXPECT_FALSE(note->editing());

  auto* group = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-group-extra"));
  group->reset();
  settle();
  const auto bulk2 = http->matching(QStringLiteral("POST"), QStringLiteral("/restaurants/bulk-settings"));
  ASSERT_EQ(bulk2.size(), 2u);
  EXPECT_EQ(http->at(bulk2[1]).bodyText(), R"({"h3GroupMaxExtraSeconds":null})");

  auto* automatic = view->findChild<BulkSwitchSetting*>(QStringLiteral("all-restaurants-bulk-automatic"));
  automatic->apply(false);
  settle();
  const auto defaults2 = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"));
  ASSERT_EQ(defaults2.size(), 2u);
  EXPECT_EQ(http->at(defaults2[1]).bodyText(), R"({"centerId":"c1","automaticOfferEnabled":false})");
  EXPECT_TRUE(automatic->busy());
  reply(defaults2[1], 500, R"({"message":"Sunucu hatası"})");
  settle();
  EXPECT_FALSE(automatic->busy());
}

TEST_F(RestaurantsBulk, ADeclinedQuestionSendsNothingAndClosesTheEditor) {
  answer = false;
  auto view = make();
  auto* prep = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-extra-minutes"));
  prep->open();
  prep->setFieldText(QStringLiteral("9"));
  prep->save();
  settle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(prep->editing());
  EXPECT_FALSE(prep->error().has_value());
  EXPECT_TRUE(http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults")).empty());
  // an input the parser refuses is not even asked about
  prep->open();
  prep->setFieldText(QStringLiteral("500"));
  prep->save();
  settle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(prep->error().has_value());
}

}  // namespace

#include "features/restaurants/all_restaurants.h"
#include "features/restaurants/restaurant_settings_panel.h"

namespace {

TEST_F(RestaurantsBulk, SettingsPanelShowsTheSavedFeeAtOnceAndTheMissingRestaurant) {
  restaurants = json::parse(R"([{"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE",
      "deliveryFeeKurus":8500,"updatedAt":"2026-03-10T08:00:00.000Z"}])").as_array();
  await(ws->refresh(true));
  RestaurantSettingsPanel panel(*ws, QStringLiteral("r1"), [] {});
  auto* fee = panel.findChild<EditableSetting*>(QStringLiteral("restaurant-settings-fee"));
  ASSERT_NE(fee, nullptr);
  fee->open();
  fee->setFieldText(QStringLiteral("90"));
  fee->save();
  settle();
  const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement"));
  ASSERT_EQ(sent.size(), 1u);
  const auto body = json::parse(http->at(sent[0]).bodyText().toStdString()).as_object();
  EXPECT_EQ(body.at("deliveryFeeKurus").as_int64(), 9000);
  EXPECT_TRUE(body.at("deliveryFeeDistanceBands").is_null());
  EXPECT_EQ(body.at("expectedUpdatedAt").as_string(), "2026-03-10T08:00:00.000Z");
  EXPECT_EQ(QString::fromStdString(std::string(body.at("reason").as_string())),
            all_restaurants::agreementReason(9000, false));
  reply(sent[0], 200, wrap(json::parse(R"({"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE",
      "deliveryFeeKurus":9000,"updatedAt":"2026-03-10T08:05:00.000Z"})")));
  settle();
  EXPECT_EQ(panel.revision(), 1);
  ASSERT_TRUE(panel.current().has_value());
  EXPECT_EQ(data::integer(data::member(*panel.current(), "deliveryFeeKurus")), 9000) << "before the refresh arrives";

  RestaurantSettingsPanel gone(*ws, QStringLiteral("nope"), [] {});
  EXPECT_FALSE(gone.current().has_value());
  auto* missing = gone.findChild<QLabel*>();
  ASSERT_NE(missing, nullptr);
}

}  // namespace
