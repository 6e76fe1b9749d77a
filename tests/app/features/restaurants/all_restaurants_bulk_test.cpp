// The restaurants' bulk settings offscreen against a scripted service: where each row
// sends its change, the count in the confirmation, and a declined confirmation.

#include "features/restaurants/all_restaurants_bulk.h"

#include "core/data.h"
#include "core/workspace.h"
#include "kit/notice_host.h"
#include "kit/forms/editable_setting.h"

#include "support/fake_centre.h"
#include "app/core/api_fixture.h"

#include "support/money_setting_check.h"
#include "support/press_check.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace json = boost::json;

namespace {

// Joins a signed-in API, a scripted centre and a workspace. Reads are answered by the centre at
// once, while changes such as PATCH and POST stay open until the test replies. That lets a test
// look at the sent body first and then choose success, refusal or a reply of the wrong shape.
class RestaurantsBulk : public ApiFixture {
 protected:
  // Held by pointer because it is built on the API object: a test that signs in with another role
  // has to drop it, replace the API and build it again in that order.
  std::unique_ptr<Workspace> ws;
  velmora::test::FakeCentre centre;
  // A reference into the scripted centre, so it has to be declared after it. Assigning to it
  // changes what the next read returns; a view sees the new list only once the workspace has been
  // refreshed.
  json::array& restaurants = centre.restaurants;
  // Two live restaurants with equal values, one of them a test restaurant, and an archived one
  // without any. The live two agree, so a row can show one value, and a count of 2 proves that the
  // archived one was left out.
  const json::array firstRestaurants = json::parse(R"([
      {"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE","operationNote":"Zil","centerPreparationExtraMinutes":3},
      {"id":"r2","centerId":"c1","name":"Test Büfe","status":"ACTIVE","isTest":true,"operationNote":"Zil","centerPreparationExtraMinutes":3},
      {"id":"r3","centerId":"c1","name":"Eski Köfte","status":"ARCHIVED"}])")
                                           .as_array();
  bool answer = true;
  std::vector<int> asked;

  // The routes have to be in place before the first refresh, because that refresh is what fills
  // the workspace. Awaiting it means a view made by a test finds its restaurants at once.
  void SetUp() override {
    ApiFixture::SetUp();
    restaurants = firstRestaurants;
    centre.on("GET", QStringLiteral("/orders"), json::object{{"items", json::array{}}, {"total", 0}});
    // Reads that have no script of their own get an empty list, so they do not hold up a test.
    // Other methods return nothing here, which leaves the request waiting for the test's own
    // reply.
    centre.otherwise = [](const http::Request& r) -> std::optional<http::Response> {
      if (r.method != "GET") return std::nullopt;
      return velmora::test::FakeCentre::reply(json::array{});
    };
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OWNER"));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }
  // The workspace refers to the API object, so it is released while that object still exists.
  void TearDown() override { ws.reset(); }
  // Builds the view with a function in place of the confirmation dialog. It records the count and
  // resolves with the answer valid at that moment. The function refers to this fixture, so the
  // view must not outlive it.
  std::unique_ptr<AllRestaurantsBulkSettings> make() {
    return std::make_unique<AllRestaurantsBulkSettings>(*ws, nullptr, [this](QWidget*, int n) {
      asked.push_back(n);
      return resolvedTask(answer);
    });
  }
  // Saving and replying only start work that continues in later events. The first round runs it,
  // the posted events are then delivered, and the second round runs what those set off. Checks
  // made before this would still see the old state.
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
};

// Walks four rows of one view in turn. The extra minutes and the automatic switch go as PATCH to
// the defaults with the centre's id in the body, while the note and the group time go as POST to
// the centre's bulk settings, where the id is in the path.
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
  // The whole body is compared as text, so a field that was not changed must not travel along.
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
  // Clearing the row has to send an explicit null; an empty body would leave the stored group time
  // as it is.
  group->reset();
  settle();
  // The shorter path also finds the note's request from before, hence two matches with the new one
  // last.
  const auto bulk2 = http->matching(QStringLiteral("POST"), QStringLiteral("/restaurants/bulk-settings"));
  ASSERT_EQ(bulk2.size(), 2u);
  EXPECT_EQ(http->at(bulk2[1]).bodyText(), R"({"h3GroupMaxExtraSeconds":null})");

  auto* automatic = view->findChild<BulkSwitchSetting*>(QStringLiteral("all-restaurants-bulk-automatic"));
  auto* summary = automatic->findChild<QLabel*>(QStringLiteral("all-restaurants-bulk-automatic-summary"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(QFontInfo(summary->font()).family().toStdString(), QFontInfo(automatic->font()).family().toStdString()) << "the counts keep the theme's family";
  automatic->apply(false);
  settle();
  const auto defaults2 = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"));
  ASSERT_EQ(defaults2.size(), 2u);
  EXPECT_EQ(http->at(defaults2[1]).bodyText(), R"({"centerId":"c1","automaticOfferEnabled":false})");
  EXPECT_TRUE(automatic->busy());
  // A failed change has to end the busy state as well, or the switch could not be used again.
  reply(defaults2[1], 500, R"({"message":"Sunucu hatası"})");
  settle();
  EXPECT_FALSE(automatic->busy());
}

// With every restaurant on the centre's group time (a centre without values of its own:
// 4 minutes) the row reads the centre's time, opens empty and shows that time as its hint.
TEST_F(RestaurantsBulk, TheGroupRowShowsTheCentresMinutesAsItsHint) {
  auto view = make();
  auto* group = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-group-extra"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->valueText(), QStringLiteral("Merkez: 4 dk"));
  group->open();
  settle();
  EXPECT_EQ(group->fieldText(), QString());
  QLineEdit* field = nullptr;
  // The row holds more than one place for a text field, so the one in use is found by its
  // visibility. Asking relative to the row works although the view itself is never shown.
  for (auto* line : group->findChildren<QLineEdit*>())
    if (line->isVisibleTo(group)) field = line;
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->placeholderText(), QStringLiteral("Merkez: 4 dk"));
}

TEST_F(RestaurantsBulk, ADeclinedQuestionSendsNothingAndClosesTheEditor) {
  answer = false;
  auto view = make();
  auto* prep = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-extra-minutes"));
  prep->open();
  prep->setFieldText(QStringLiteral("9"));
  prep->save();
  settle();
  // The question was asked once, and its refusal is treated as a cancelled edit: the editor
  // closes, no error is shown and no request leaves.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(prep->editing());
  EXPECT_FALSE(prep->error().has_value());
  EXPECT_TRUE(http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults")).empty());
  // an input the parser refuses is not even asked about
  prep->open();
  // Refused by the field's own parser, so the order matters: the text is checked before anyone is
  // asked. The count of questions stays at 1 and, unlike after a declined question, an error is
  // shown.
  prep->setFieldText(QStringLiteral("500"));
  prep->save();
  settle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(prep->error().has_value());
}

}  // namespace

#include "features/restaurants/all_restaurants.h"
#include "features/restaurants/restaurant_settings_panel.h"
#include "features/restaurants/restaurant_courier_blocks.h"
#include "kit/forms/service_price.h"
#include "kit/app_icon_button.h"

#include <QLineEdit>

using velmora::test::userClick;

namespace {

// Follows one fee from the field to the service and back. The amounts are in kuruş: 8500 shows as
// "85,00" and a typed "90" travels as 9000. The body also carries the time stamp that was read, a
// reason, and a null for the bands because the card is in flat mode.
TEST_F(RestaurantsBulk, SettingsPanelShowsTheSavedFeeAtOnceAndTheMissingRestaurant) {
  restaurants = json::parse(R"([{"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE",
      "deliveryFeeKurus":8500,"updatedAt":"2026-03-10T08:00:00.000Z"}])").as_array();
  await(ws->refresh(true));
  RestaurantSettingsPanel panel(*ws, QStringLiteral("r1"), [] {});
  auto* fee = panel.feeCard();
  ASSERT_NE(fee, nullptr);
  EXPECT_EQ(fee->objectName(), "service-price-hizmet-bedeli");
  fee->open();
  EXPECT_FALSE(fee->bandsMode());
  EXPECT_EQ(fee->flatField()->text(), "85,00");
  fee->flatField()->setText(QStringLiteral("90"));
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
  EXPECT_FALSE(fee->editing());
  // The panel takes the record from the reply itself, raising its revision to 1, so the new fee is
  // there without waiting for the list to be read again.
  EXPECT_EQ(panel.revision(), 1);
  ASSERT_TRUE(panel.current().has_value());
  EXPECT_EQ(data::integer(data::member(*panel.current(), "deliveryFeeKurus")), 9000) << "before the refresh arrives";

  // An id that is not in the list still yields a panel with a label, but without a current record.
  RestaurantSettingsPanel gone(*ws, QStringLiteral("nope"), [] {});
  EXPECT_FALSE(gone.current().has_value());
  auto* missing = gone.findChild<QLabel*>();
  ASSERT_NE(missing, nullptr);
}

// A stored fee the program cannot read (beyond 64 bits, or of the wrong type) opens empty with
// a note in the card's error line, and saving sends nothing until a fee is typed; a
// readable fee opens and travels as before.
TEST_F(RestaurantsBulk, SettingsPanelOpensAnUnreadableFeeEmptyAndSendsNoMadeUpFigure) {
  const QString note = QStringLiteral("Kayıtlı tutar okunamadı; yeni tutarı girin.");
  // The first figure is one more than the largest signed 64-bit integer, the second is far outside
  // that range, and the next two are a text and a boolean. The last row is the control: 12345
  // opens as "123,45" and can be saved unchanged.
  const std::vector<std::tuple<const char*, const char*, bool>> cases{{"9223372036854775808", "", false},
                                                                      {"-1e300", "", false},
                                                                      {R"("12,5")", "", false},
                                                                      {"true", "", false},
                                                                      {"12345", "123,45", true}};
  for (const auto& [stored, shown, readable] : cases) {
    SCOPED_TRACE(stored);
    restaurants = json::parse(std::string(R"([{"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE",
        "deliveryFeeKurus":)") +
                              stored + R"(,"updatedAt":"2026-03-10T08:00:00.000Z"}])")
                      .as_array();
    await(ws->refresh(true));
    RestaurantSettingsPanel panel(*ws, QStringLiteral("r1"), [] {});
    panel.resize(600, 720);
    panel.show();
    auto* fee = panel.feeCard();
    ASSERT_NE(fee, nullptr);
    // The real buttons are pressed, not the card's methods, so the test also covers that they are
    // reachable; this is why the panel is given a size and shown.
    ASSERT_TRUE(userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-edit-hizmet-bedeli"))));
    EXPECT_EQ(fee->flatField()->text(), QString::fromUtf8(shown));
    auto* banner = fee->findChild<QWidget*>(QStringLiteral("service-price-error"));
    ASSERT_NE(banner, nullptr);
    bool noted = false;
    for (auto* l : banner->findChildren<QLabel*>()) noted |= l->isVisible() && l->text() == note;
    EXPECT_EQ(noted, !readable);
    // The recorded requests are kept from one round to the next, so each round compares with the
    // number it started from.
    const std::size_t before =
        http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement")).size();
    ASSERT_TRUE(userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-save-hizmet-bedeli"))));
    settle();
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement"));
    // For an unreadable fee the first press must send nothing and leave the form open with the
    // note. Only after "90" is typed does the second press send, so both branches end with exactly
    // one new request: 12345 or 9000.
    if (!readable) {
      EXPECT_EQ(sent.size(), before) << "nothing is sent for an empty field";
      EXPECT_TRUE(fee->editing());
      EXPECT_EQ(fee->error().value_or(QString()), note);
      fee->flatField()->setText(QStringLiteral("90"));
      ASSERT_TRUE(userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-save-hizmet-bedeli"))));
      settle();
    }
    const auto after = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement"));
    ASSERT_EQ(after.size(), before + 1);
    const auto body = json::parse(http->at(after.back()).bodyText().toStdString()).as_object();
    EXPECT_EQ(body.at("deliveryFeeKurus").as_int64(), readable ? 12345 : 9000) << "the typed fee, never 0";
  }
}

// "İade Bedeli" of restaurants whose stored extra fee the program cannot read shows "—" and
// opens empty with the note; Kaydet sends nothing until a fee is typed, never a made-up 0.
TEST_F(RestaurantsBulk, ReturnExtraOfAnUnreadableFeeOpensEmptyAndSendsNoMadeUpFigure) {
  // Collects the extra fee of each defaults change sent so far and passes over bodies without that
  // key. as_int64 throws on another kind of value, so a figure that went out as a text or a
  // fraction fails the test as well.
  const auto extras = [this] {
    std::vector<std::int64_t> out;
    for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"))) {
      const json::value body = json::parse(http->at(i).bodyText().toStdString());
      if (const json::value* extra = body.as_object().if_contains("returnServiceExtraKurus"))
        out.push_back(extra->as_int64());
    }
    return out;
  };
  for (const auto& c : velmora::test::withMistyped(velmora::test::kOrderMoneyFigures)) {
    SCOPED_TRACE(c.figure);
    // Starts from the clean list in each round, then gives all its restaurants the same figure, so
    // the row has one common value to show. The figure is spliced in as raw JSON, which allows
    // kinds that a typed number could not hold.
    restaurants = firstRestaurants;
    for (auto& r : restaurants)
      r.as_object()["returnPricing"] =
          json::parse(std::string(R"({"withReturn":{"mode":"ORDER_FEE","extraKurus":)") + c.figure + "}}");
    await(ws->refresh(true));
    auto view = make();
    view->resize(700, 900);
    view->show();
    settle();
    velmora::test::pressMoneySetting(view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-return-extra")),
                                     c, extras, [] { settle(); });
  }
}

// The bulk fee card over a centre default fee the program cannot read shows "—" and opens
// empty with the note, never as 0; Kaydet sends nothing until a fee is typed.
TEST_F(RestaurantsBulk, TheFeeCardOpensAnUnreadableDefaultFeeEmptyAndSendsNoMadeUpFigure) {
  // The same collection as for the extra fee, under the key of the delivery fee.
  const auto fees = [this] {
    std::vector<std::int64_t> out;
    for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"))) {
      const json::value body = json::parse(http->at(i).bodyText().toStdString());
      if (const json::value* fee = body.as_object().if_contains("deliveryFeeKurus")) out.push_back(fee->as_int64());
    }
    return out;
  };
  for (const auto& c : velmora::test::withMistyped(velmora::test::kOrderMoneyFigures)) {
    SCOPED_TRACE(c.figure);
    // This card reads the centre's defaults, so here the centre's record is changed and the
    // restaurants keep theirs.
    centre.center["restaurantDefaults"] = json::object{{"deliveryFeeKurus", json::parse(c.figure)}};
    await(ws->refresh(true));
    auto view = make();
    view->resize(700, 900);
    view->show();
    settle();
    velmora::test::pressMoneyCard(view->feeCard(), c, fees, [] { settle(); });
  }
}

// With distance bands on, the flat fee the card does not show goes back as the service
// wrote it, for a restaurant's agreement and for the centre's defaults alike: a fee of the
// wrong type is never written over with 0, and the form opens without a note for it.
TEST_F(RestaurantsBulk, WithBandsTheHiddenFeeGoesBackAsStored) {
  const json::array bands =
      json::parse(R"([{"upToMeters":6000,"feeKurus":8500},{"upToMeters":12000,"feeKurus":11000}])").as_array();
  // Shared by the restaurant's card and the bulk card, since both must behave alike. It replaces
  // the second band's fee by typing, 110 to 120, so that there is a real change to save. The
  // ASSERTs leave only this lambda; the callers' request counts then fail.
  const auto changeABand = [](ServicePriceCard* fee) {
    ASSERT_NE(fee, nullptr);
    auto* value = fee->findChild<QLabel*>(QStringLiteral("service-price-value-hizmet-bedeli"));
    EXPECT_EQ(value->text(), "Kilometreye Göre");
    ASSERT_TRUE(userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-edit-hizmet-bedeli"))));
    ASSERT_TRUE(fee->bandsMode());
    EXPECT_FALSE(fee->error().has_value());
    fee->feeField(1)->clear();
    QTest::keyClicks(fee->feeField(1), QStringLiteral("120"));
    ASSERT_TRUE(userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-save-hizmet-bedeli"))));
    settle();
  };
  // A text, a boolean and a fraction: none is a whole kuruş amount, so turning one into an integer
  // would lose it.
  for (const char* stored : {R"("12,5")", "true", "12.9"}) {
    SCOPED_TRACE(stored);
    restaurants = json::parse(R"([{"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE",
        "updatedAt":"2026-03-10T08:00:00Z"}])")
                      .as_array();
    restaurants[0].as_object()["deliveryFeeKurus"] = json::parse(stored);
    restaurants[0].as_object()["deliveryFeeDistanceBands"] = bands;
    // The same fee and bands are put on the centre, so the bulk card in the second half meets the
    // same case as the panel.
    centre.center["restaurantDefaults"] =
        json::object{{"deliveryFeeKurus", json::parse(stored)}, {"deliveryFeeDistanceBands", bands}};
    await(ws->refresh(true));

    RestaurantSettingsPanel panel(*ws, QStringLiteral("r1"), [] {});
    panel.resize(600, 720);
    panel.show();
    const std::size_t agreements =
        http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement")).size();
    changeABand(panel.feeCard());
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement"));
    ASSERT_EQ(sent.size(), agreements + 1);
    const auto body = json::parse(http->at(sent.back()).bodyText().toStdString()).as_object();
    // JSON values are compared with their kind, so a stored text has to come back as a text and a
    // boolean as a boolean.
    EXPECT_EQ(body.at("deliveryFeeKurus"), json::parse(stored)) << "as stored, never 0";
    EXPECT_EQ(body.at("deliveryFeeDistanceBands"),
              json::parse(R"([{"upToMeters":6000,"feeKurus":8500},{"upToMeters":12000,"feeKurus":12000}])"));

    auto view = make();
    view->resize(700, 900);
    view->show();
    settle();
    const std::size_t defaults =
        http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults")).size();
    changeABand(view->feeCard());
    const auto applied = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"));
    ASSERT_EQ(applied.size(), defaults + 1);
    EXPECT_EQ(json::parse(http->at(applied.back()).bodyText().toStdString()).at("deliveryFeeKurus"),
              json::parse(stored))
        << "as stored, never 0";
  }
}

TEST_F(RestaurantsBulk, SettingsPanelSendsDistanceBandsWithTheirReasonAndShowsARefusalInTheCard) {
  restaurants = json::parse(R"([{"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE","deliveryFeeKurus":8500,
      "deliveryFeeDistanceBands":[{"upToMeters":"6000","feeKurus":8500},{"upToMeters":12000,"feeKurus":11000}],
      "updatedAt":"2026-03-10T08:00:00Z"}])").as_array();
  await(ws->refresh(true));
  bool closed = false;
  RestaurantSettingsPanel panel(*ws, QStringLiteral("r1"), [&] { closed = true; });
  panel.resize(600, 720);
  panel.show();
  auto* fee = panel.feeCard();
  ASSERT_NE(fee, nullptr);
  fee->open();
  ASSERT_TRUE(fee->bandsMode()) << "stored bands open the band table";
  EXPECT_EQ(fee->rowLabel(0), "0–6 km");
  EXPECT_EQ(fee->rowLabel(1), "6–12 km");
  fee->feeField(1)->setText(QStringLiteral("120"));
  fee->save();
  settle();
  const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement"));
  ASSERT_EQ(sent.size(), 1u);
  const auto body = json::parse(http->at(sent[0]).bodyText().toStdString()).as_object();
  EXPECT_EQ(body.at("deliveryFeeKurus").as_int64(), 8500) << "the hidden flat fee travels too";
  EXPECT_EQ(body.at("deliveryFeeDistanceBands"),
            json::parse(R"([{"upToMeters":6000,"feeKurus":8500},{"upToMeters":12000,"feeKurus":12000}])"));
  EXPECT_EQ(body.at("reason").as_string(), "Yeni sipariş teslimat ücreti kilometreye göre güncellendi.");
  EXPECT_EQ(body.at("expectedUpdatedAt").as_string(), "2026-03-10T08:00:00Z");
  // The record has changed since it was read. The service's own sentence appears in the card, the
  // typed values stay, and the revision remains 0 because no record was taken.
  reply(sent[0], 409, R"({"code":"RESTAURANT_VERSION_CONFLICT","message":"Restoran bu arada değişti."})");
  settle();
  EXPECT_TRUE(fee->editing()) << "a refusal keeps the form open";
  EXPECT_EQ(fee->error().value_or(QString()), "Restoran bu arada değişti.");
  EXPECT_EQ(panel.revision(), 0);
  EXPECT_NE(panel.findChild<RestaurantCourierBlocks*>(), nullptr);
  auto* close = panel.findChild<components::AppIconButton*>(QStringLiteral("restaurant-settings-close"));
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(userClick(close));
  EXPECT_TRUE(closed);
}

// A save of bands, then a declined and an accepted return to a flat fee on the same card. The
// count asked for is 3: the active, the simulated and the pending restaurant, without the archived
// one.
TEST_F(RestaurantsBulk, TheFeeCardChangesTheDefaultsAfterCountingEveryLiveRestaurant) {
  restaurants = json::parse(R"([
      {"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE"},
      {"id":"r2","centerId":"c1","name":"Aaa","status":"ACTIVE","simulated":true},
      {"id":"r3","centerId":"c1","name":"Bekleyen","status":"PENDING"},
      {"id":"r4","centerId":"c1","name":"Eski","status":"ARCHIVED"}])").as_array();
  await(ws->refresh(true));
  auto view = make();
  ServicePriceCard* fee = view->feeCard();
  ASSERT_NE(fee, nullptr);
  fee->open();
  EXPECT_EQ(fee->flatField()->text(), "85,00") << "the contracts' default fee without centre defaults";
  // The table starts with limits of 6, 12 and 18 km. The third row is removed and the second
  // becomes 10 km at 95,50, which is sent as 10000 metres and 9550 kuruş, while the untouched
  // first row carries the flat fee.
  fee->setBandsMode(true);
  EXPECT_EQ(fee->drafts().size(), 3u) << "6, 12 and 18 km ready behind the second tab";
  fee->removeBand(2);
  fee->kmField(1)->setText(QStringLiteral("10"));
  fee->feeField(1)->setText(QStringLiteral("95,50"));
  fee->save();
  settle();
  ASSERT_EQ(asked, std::vector<int>{3}) << "test and pending restaurants count, the archived one does not";
  const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"));
  ASSERT_EQ(sent.size(), 1u);
  // Compared as parsed JSON, so the order of the keys does not matter here; the flat save at the
  // end is compared as text.
  EXPECT_EQ(json::parse(http->at(sent[0]).bodyText().toStdString()),
            json::parse(R"({"centerId":"c1","deliveryFeeKurus":8500,
                "deliveryFeeDistanceBands":[{"upToMeters":6000,"feeKurus":8500},{"upToMeters":10000,"feeKurus":9550}]})"));
  reply(sent[0], 200, wrap(json::parse(R"({"restaurantDefaults":{"deliveryFeeKurus":8500,
      "deliveryFeeDistanceBands":[{"upToMeters":6000,"feeKurus":8500},{"upToMeters":10000,"feeKurus":9550}]},"updatedRestaurantCount":3})")));
  settle();
  EXPECT_FALSE(fee->editing());
  auto* value = fee->findChild<QLabel*>(QStringLiteral("service-price-value-hizmet-bedeli"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text(), "Kilometreye Göre") << "the new defaults show at once";

  // flat mode clears the bands; a declined question sends nothing and closes the form
  fee->open();
  // The form is opened again on stored bands, so it has to be switched back to flat mode first.
  // Once accepted, the body carries a null for the bands; leaving the key out would not tell the
  // service to drop them.
  fee->setBandsMode(false);
  fee->flatField()->setText(QStringLiteral("70"));
  answer = false;
  fee->save();
  settle();
  EXPECT_FALSE(fee->editing());
  EXPECT_FALSE(fee->error().has_value());
  EXPECT_EQ(http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults")).size(), 1u);
  answer = true;
  fee->open();
  fee->setBandsMode(false);
  fee->flatField()->setText(QStringLiteral("70"));
  fee->save();
  settle();
  const auto flat = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"));
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(http->at(flat[1]).bodyText(), R"({"centerId":"c1","deliveryFeeKurus":7000,"deliveryFeeDistanceBands":null})");
}

TEST_F(RestaurantsBulk, WithoutTheFinanceRightThereIsNoFeeCard) {
  // The role is changed both in the centre's user record and in the session, so the two agree. The
  // workspace goes before the API it refers to, and a new one is built after signing in.
  centre.user["centerStaffRole"] = "OPERATIONS";
  ws.reset();
  api = makeApi();
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OPERATIONS"));
  ASSERT_FALSE(api->canWriteFinance());
  ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  await(ws->refresh());
  auto view = make();
  EXPECT_EQ(view->feeCard(), nullptr);
  // The extra fee for returns is money too and disappears with the card, while the extra minutes
  // stay available to this role.
  EXPECT_EQ(view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-return-extra")), nullptr);
  EXPECT_NE(view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-extra-minutes")), nullptr);
}

// The old pricing has one limit and two fees. It becomes a band up to 5 km and a second one from
// there to 18 km, where the table ends. The save action may be empty because this test only opens
// the card.
TEST(RestaurantFeeCard, LegacyThresholdPricingOpensAsTwoBands) {
  const auto bands = distance_bands::thresholdAsBands(
      json::parse(R"({"thresholdMeters":5000,"upToThresholdFeeKurus":8000,"beyondThresholdFeeKurus":12000})").as_object());
  ServicePriceCard card(QStringLiteral("Hizmet Bedeli"), 8000, bands, std::nullopt, ServicePriceCard::FeeSaveAction{});
  card.open();
  ASSERT_TRUE(card.bandsMode());
  ASSERT_EQ(card.drafts().size(), 2u);
  EXPECT_EQ(card.rowLabel(0), "0–5 km");
  EXPECT_EQ(card.rowLabel(1), "5–18 km");
  EXPECT_EQ(card.drafts()[1].fee, "120,00");
}

}  // namespace

namespace {

// A change of the defaults whose reply states no defaults keeps showing the centre's
// defaults (read again with the centre), never an empty record in their place.
TEST_F(RestaurantsBulk, DefaultsTheReplyDoesNotStateAreReadAgainNeverTakenAsEmpty) {
  // The centre's 9000 differs from the 8500 used when a centre has no defaults, so a card that
  // took an empty record would show another fee and be caught.
  centre.center["restaurantDefaults"] = json::parse(R"({"deliveryFeeKurus":9000,"centerPreparationExtraMinutes":4})");
  restaurants =
      json::parse(
          R"([{"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE","centerPreparationExtraMinutes":3},
      {"id":"r2","centerId":"c1","name":"Çiya","status":"ACTIVE","centerPreparationExtraMinutes":5}])")
          .as_array();
  await(ws->refresh(true));
  // The answers cover defaults that are missing, a text, null or a list, and replies that are not
  // an object at all. All arrive with status 200, so only the content can tell them from a good
  // one.
  for (const char* answerText :
       {R"({"updatedRestaurantCount":2})", R"({"restaurantDefaults":"x","updatedRestaurantCount":2})",
        R"({"restaurantDefaults":null,"updatedRestaurantCount":2})",
        R"({"restaurantDefaults":[],"updatedRestaurantCount":2})", R"("x")", "[]"}) {
    SCOPED_TRACE(answerText);
    auto view = make();
    auto* prep = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-extra-minutes"));
    ASSERT_NE(prep, nullptr);
    ServicePriceCard* fee = view->feeCard();
    ASSERT_NE(fee, nullptr);
    auto* value = fee->findChild<QLabel*>(QStringLiteral("service-price-value-hizmet-bedeli"));
    ASSERT_NE(value, nullptr);
    const QString feeShown = value->text();
    // The restaurants have 3 and 5 minutes, so the row says that they differ; it reads the
    // restaurants and not the centre's 4.
    ASSERT_EQ(prep->valueText(), "Farklı");
    // Counted before the change, since earlier refreshes and rounds have read the centre already.
    const int centreReads = int(http->matching(QStringLiteral("GET"), QStringLiteral("/centers")).size());
    prep->open();
    prep->setFieldText(QStringLiteral("7"));
    prep->save();
    settle();
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/defaults"));
    ASSERT_FALSE(sent.empty());
    reply(sent.back(), 200, wrap(json::parse(answerText)));
    settle();
    EXPECT_EQ(value->text(), feeShown) << "the centre's fee, not the contracts' default of an empty record";
    fee->open();
    // The field must agree with the label: opening the form shows 9000 as "90,00". It is then
    // cancelled so that the next round starts with a closed card.
    EXPECT_EQ(fee->flatField()->text(), "90,00");
    fee->cancel();
    EXPECT_GT(int(http->matching(QStringLiteral("GET"), QStringLiteral("/centers")).size()), centreReads)
        << "the centre is read again";
  }
}

// A bulk change whose reply is not the count's record is not taken for a success: the row
// shows that the reply could not be read and the restaurants are read again, as they are
// after a reply that is one.
TEST_F(RestaurantsBulk, ABulkReplyThatIsNotAnObjectIsReadAgainAndSaidOnTheRow) {
  struct Case {
    const char* reply;
    bool taken;
  };
  // The first case is the control with a good reply. The last wraps a good record in a list, which
  // must not be unpacked and taken.
  for (const Case& c : {Case{R"({"updatedRestaurantCount":2})", true}, Case{R"("x")", false}, Case{"2", false},
                        Case{"true", false}, Case{"null", false}, Case{R"([{"updatedRestaurantCount":2}])", false}}) {
    // "5" is valid both as a note and as a number of minutes, so one input serves both rows and
    // both editors.
    for (const char* rowName : {"all-restaurants-note", "all-restaurants-group-extra"}) {
      SCOPED_TRACE(std::string(rowName) + ": " + c.reply);
      auto view = make();
      auto* row = view->findChild<EditableSetting*>(QString::fromLatin1(rowName));
      ASSERT_NE(row, nullptr);
      // Requests are numbered in the order they were sent. Keeping the size from before the save
      // lets the loop below pick this round's request out of all the earlier ones.
      const int before = http->size();
      row->open();
      row->setFieldText(QStringLiteral("5"));
      row->save();
      settle();
      std::vector<int> sent;
      for (int i : http->matching(QStringLiteral("POST"), QStringLiteral("/centers/c1/restaurants/bulk-settings")))
        if (i >= before) sent.push_back(i);
      ASSERT_EQ(sent.size(), 1u);
      // Taken after the save and before the reply, so a later read can only be due to the reply.
      const int reads = int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurants")).size());
      reply(sent[0], 200, wrap(json::parse(c.reply)));
      settle();
      EXPECT_GT(int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurants")).size()), reads)
          << "the restaurants are read again";
      if (c.taken) {
        EXPECT_FALSE(row->editing());
        EXPECT_FALSE(row->error().has_value());
        continue;
      }
      EXPECT_EQ(row->error().value_or(QString()), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
      EXPECT_TRUE(row->editing()) << "what was typed stays";
    }
  }
}

// The notice of a bulk change names the count its reply states (0 when missing), and no
// figure where the count cannot be read.
TEST_F(RestaurantsBulk, TheAppliedNoticeNamesNoCountItCouldNotRead) {
  struct Case {
    const char* reply;
    const char* notice;
  };
  // A count sent as the text "3" is still readable. A missing one counts as 0, which differs from
  // one that is there but unreadable: that gets the sentence without a figure.
  for (const Case& c :
       {Case{R"({"updatedRestaurantCount":2})", "2 restorana uygulandı."},
        Case{R"({"updatedRestaurantCount":"3"})", "3 restorana uygulandı."}, Case{"{}", "0 restorana uygulandı."},
        Case{R"({"updatedRestaurantCount":"abc"})", "Restoranlara uygulandı."},
        Case{R"({"updatedRestaurantCount":true})", "Restoranlara uygulandı."},
        Case{R"({"updatedRestaurantCount":{"n":2}})", "Restoranlara uygulandı."}}) {
    SCOPED_TRACE(c.reply);
    auto view = make();
    // Built on the view and before the save, so that the notice raised by the reply has somewhere
    // to appear.
    components::NoticeHost host(view.get(), clock);
    auto* row = view->findChild<EditableSetting*>(QStringLiteral("all-restaurants-note"));
    ASSERT_NE(row, nullptr);
    const int before = http->size();
    row->open();
    row->setFieldText(QStringLiteral("5"));
    row->save();
    settle();
    std::vector<int> sent;
    for (int i : http->matching(QStringLiteral("POST"), QStringLiteral("/centers/c1/restaurants/bulk-settings")))
      if (i >= before) sent.push_back(i);
    ASSERT_EQ(sent.size(), 1u);
    reply(sent[0], 200, wrap(json::parse(c.reply)));
    settle();
    QStringList shown;
    if (host.current())
      for (auto* l : host.current()->findChildren<QLabel*>()) shown << l->text();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.notice))) << shown.join(u'|').toStdString();
  }
}

// The agreement fee goes back with the restaurant's updatedAt exactly as read (null when
// missing); one that is not a text sends nothing, shows that the reply could not be read and
// reads the restaurants again. Only a reply that is this restaurant with a text updatedAt is
// taken as its record.
TEST_F(RestaurantsBulk, TheAgreementFeeSendsTheStampAsReadAndTakesOnlyTheRecordBack) {
  struct Case {
    const char* what;
    const char* stamp;  // the record's updatedAt as JSON; none when missing
    bool sent;
  };
  const Case stamps[] = {{"a text", R"("2026-03-10T08:00:00.000Z")", true},
                         {"missing", nullptr, true},
                         {"null", "null", true},
                         {"a number", "7", false},
                         {"true", "true", false},
                         {"an object", R"({"at":"x"})", false},
                         {"a list", R"(["2026-03-10T08:00:00.000Z"])", false}};
  // First half: what is done with the stamp that was read. Each round stores a record with another
  // kind of stamp, opens a new panel and saves 90; the body or its absence shows the outcome.
  for (const Case& c : stamps) {
    SCOPED_TRACE(c.what);
    json::object record = json::parse(R"({"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE",
        "deliveryFeeKurus":8500})")
                              .as_object();
    // A null pointer leaves the key out, while the text "null" stores a JSON null. The two are
    // different records, yet both have to send null as the expected stamp.
    if (c.stamp) record["updatedAt"] = json::parse(c.stamp);
    restaurants = json::array{record};
    await(ws->refresh(true));
    RestaurantSettingsPanel panel(*ws, QStringLiteral("r1"), [] {});
    auto* fee = panel.feeCard();
    ASSERT_NE(fee, nullptr);
    const int before = http->size();
    const int reads = int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurants")).size());
    fee->open();
    fee->flatField()->setText(QStringLiteral("90"));
    fee->save();
    settle();
    std::vector<int> sent;
    for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement")))
      if (i >= before) sent.push_back(i);
    if (c.sent) {
      ASSERT_EQ(sent.size(), 1u);
      const json::object body = json::parse(http->at(sent[0]).bodyText().toStdString()).as_object();
      EXPECT_EQ(body.at("expectedUpdatedAt"), c.stamp ? json::parse(c.stamp) : json::value(nullptr));
      EXPECT_EQ(body.at("deliveryFeeKurus"), 9000);
      // An empty object is no restaurant record. It answers the open request, so nothing is left
      // waiting when the panel goes at the end of the round.
      reply(sent[0], 200, wrap(json::object{}));
      settle();
    } else {
      // The stamp is checked before anything leaves. Sending one of the wrong kind would compare
      // against a value that the service never gave as a time.
      EXPECT_TRUE(sent.empty()) << "nothing is sent";
      EXPECT_EQ(fee->error().value_or(QString()), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
      EXPECT_GT(int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurants")).size()), reads)
          << "the restaurant is read again";
    }
  }

  // The replies: only r1's record with a text updatedAt is taken.
  restaurants = json::parse(R"([{"id":"r1","centerId":"c1","name":"Moda Balık","status":"ACTIVE",
      "deliveryFeeKurus":8500,"updatedAt":"2026-03-10T08:00:00.000Z"}])")
                    .as_array();
  await(ws->refresh(true));
  struct Reply {
    const char* reply;
    bool taken;
  };
  // One good record and five near misses: a stamp that is a number or a list, another restaurant's
  // id, no id, and a plain text. Each of the four records among the misses carries 9000, so taking
  // it by mistake would show.
  for (const Reply& r :
       {Reply{R"({"id":"r1","deliveryFeeKurus":9000,"updatedAt":"2026-03-10T08:05:00.000Z"})", true},
        Reply{R"({"id":"r1","deliveryFeeKurus":9000,"updatedAt":7})", false},
        Reply{R"({"id":"r1","deliveryFeeKurus":9000,"updatedAt":["2026-03-10T09:00:00.000Z"]})", false},
        Reply{R"({"id":"r2","deliveryFeeKurus":9000,"updatedAt":"2026-03-10T08:05:00.000Z"})", false},
        Reply{R"({"deliveryFeeKurus":9000,"updatedAt":"2026-03-10T08:05:00.000Z"})", false}, Reply{R"("x")", false}}) {
    SCOPED_TRACE(r.reply);
    // A panel keeps the record it has taken, so each reply gets a new one. The scripted centre
    // still holds 8500, which is why a refused reply leaves that figure even after the list is
    // read again.
    RestaurantSettingsPanel panel(*ws, QStringLiteral("r1"), [] {});
    auto* fee = panel.feeCard();
    const int before = http->size();
    fee->open();
    fee->flatField()->setText(QStringLiteral("90"));
    fee->save();
    settle();
    std::vector<int> sent;
    for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/agreement")))
      if (i >= before) sent.push_back(i);
    ASSERT_EQ(sent.size(), 1u);
    reply(sent[0], 200, wrap(json::parse(r.reply)));
    settle();
    ASSERT_TRUE(panel.current().has_value());
    EXPECT_EQ(data::integer(data::member(*panel.current(), "deliveryFeeKurus")), r.taken ? 9000 : 8500);
  }
}

}  // namespace
