// The courier detail offscreen against a scripted service: the pure rules, the work
// settings' fresh reads before every write, the zone toggle against a zone added
// elsewhere, a stale write, the loads per tick, a statement reply that began before a
// payout, and the stops editor.

#include "support/fake_centre.h"
#include "support/money_figures.h"
#include "support/money_setting_check.h"
#include "support/press_check.h"
#include "support/scrim_check.h"
#include "features/couriers/courier_detail.h"
#include "features/couriers/courier_work_settings.h"
#include "features/couriers/courier_stops.h"
#include "features/couriers/courier_history.h"
#include "kit/forms/contract_dialog.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/pickers.h"
#include "kit/forms/service_price.h"
#include "features/couriers/courier_account.h"
#include "features/couriers/courier_operation_settings.h"
#include <QDialog>

#include "core/contracts.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_row.h"
#include "features/orders/order_panel.h"

#include "app/core/api_fixture.h"
#include "kit/notice_host.h"
#include "kit/overline.h"
#include "kit/theme.h"
#include "shell/shell_navigator.h"
#include "support/fit_check.h"
#include "support/look_check.h"
#include "support/screen_shots.h"

#include <QDir>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

// These rules are pure functions, so the test needs no fixture, service or widget. A failure here
// points at the rule itself and not at a view that uses it.
TEST(CourierDetailRules, ListsLinksAndLoadOrder) {
  using namespace courier_detail;
  // Spaces and dashes are dropped and a leading plus is kept. The seven and the twelve digits
  // become links; four digits are refused with or without the plus, and so are sixteen. A leading
  // space does no harm.
  const std::vector<std::pair<const char*, const char*>> phones{
      {"+90 532 123 45 67", "tel:+905321234567"}, {"0532-123-4567", "tel:05321234567"},
      {"12 34", ""}, {"+1234", ""}, {"1234567890123456", ""}, {" 1234567", "tel:1234567"}};
  // A refused number comes back as no value; value_or turns it into an empty string so that the
  // table can write a refusal as "".
  for (const auto& [phone, link] : phones)
    EXPECT_EQ(telLink(QString::fromUtf8(phone)).value_or(QString()), QString::fromUtf8(link)) << phone;

  // The fresh list holds r2 twice on purpose. Closing r3 drops the repeat, keeps the order and
  // appends, giving r2, r1, r3; opening r2 must remove both copies, or the restaurant would stay
  // closed. The flag has opposite senses: true takes an id off the blocked list but puts one on
  // the zone list, where adding z1 again leaves a single z1.
  const QStringList fresh{QStringLiteral("r2"), QStringLiteral("r1"), QStringLiteral("r2")};
  EXPECT_EQ(blockedAfter(fresh, QStringLiteral("r3"), false), (QStringList{"r2", "r1", "r3"}));
  EXPECT_EQ(blockedAfter(fresh, QStringLiteral("r2"), true), (QStringList{"r1"}));
  EXPECT_EQ(zonesAfter({"z1"}, QStringLiteral("z1"), true), (QStringList{"z1"}));

  // The main area is named first and the subzones follow in the given order, joined by commas.
  // With neither there is still a text, so the card's header is not left blank.
  EXPECT_EQ(zoneSummary(true, {}), "Merkez Geneli");
  EXPECT_EQ(zoneSummary(false, {}), "Bölge yok");
  EXPECT_EQ(zoneSummary(true, {"Moda", "Fikirtepe"}), "Merkez Geneli, Moda, Fikirtepe");
  // Without the flag the answer is derived from the zones: no zone means the main area is on, a
  // subzone means it is off. An explicit false wins even over an empty zone list, which would
  // otherwise give true.
  EXPECT_TRUE(mainAreaOf(json::parse(R"({"zones":[]})").as_object()));
  EXPECT_FALSE(mainAreaOf(json::parse(R"({"zones":[{"id":"z","kind":"SUBZONE"}]})").as_object()));
  EXPECT_FALSE(mainAreaOf(json::parse(R"({"mainServiceAreaEnabled":false,"zones":[]})").as_object()));

  // The positions count along the whole route from zero with the pick-ups included. Two pick-ups
  // come first, so the drop-offs of a and b stand at 2 and 3, not at 0 and 1.
  const RouteStops stops{{"a", "PICKUP"}, {"b", "PICKUP"}, {"a", "DROPOFF"}, {"b", "DROPOFF"}};
  const auto positions = dropoffPositions(stops);
  EXPECT_EQ(positions.value("a"), 2);
  EXPECT_EQ(positions.value("b"), 3);

  // A tick (1) begun before a payout, the reload after it (2): the reload lands first,
  // the tick's late reply is dropped.
  LoadOrder loads;
  // begin() hands out a token when a load starts and land() decides with it when the reply comes.
  // The order of beginning counts, not the order of answering.
  const int tick = loads.begin();
  const int reload = loads.begin();
  EXPECT_TRUE(loads.land(reload));
  EXPECT_FALSE(loads.land(tick));
  // A refused landing does not block what follows: a load begun afterwards gets a newer token and
  // lands.
  EXPECT_TRUE(loads.land(loads.begin()));

  // The revision on the courier's own route plan wins, so 4 is taken over 9. If it is null the
  // second record's routePlanRevision is used, and with no second record at all the result is 0.
  json::object courier{{"id", "k1"}, {"routePlan", json::object{{"revision", 4}}}};
  EXPECT_EQ(courier_stops::expectedRevision(courier, json::object{{"routePlanRevision", 9}}), 4);
  courier["routePlan"] = json::object{{"revision", nullptr}};
  EXPECT_EQ(courier_stops::expectedRevision(courier, json::object{{"routePlanRevision", 9}}), 9);
  EXPECT_EQ(courier_stops::expectedRevision(courier, std::nullopt), 0);
}

// Fixture for the views. FakeCentre answers the requests that have a handler, and a request
// without an answer stays pending until the test replies to it by its index in `http`. SetUp fills
// the centre; a test then adjusts orders, role or handlers and calls start(), which signs in and
// loads the workspace. Views are built after that, from *ws.
class CourierViews : public ApiFixture {
 protected:
  // start() reads the role when it signs in, so a test that wants another one has to set it before
  // calling start().
  const char* staffRole = "OWNER";
  velmora::test::FakeCentre centre;
  // This and the next two are references into `centre`, so assigning to them or pushing onto them
  // changes what the service answers at the next read. They have to stay declared after `centre`.
  json::array& liveOrders = centre.orders;
  json::array& couriers = centre.couriers;
  json::array& restaurants = centre.restaurants;
  // What the service holds; tests change it to play another user.
  json::object dispatch = json::parse(R"({"cashOrdersEnabled":true,"posOrdersEnabled":false,
      "overrides":{"blockedRestaurantIds":[]},"updatedAt":"2026-12-01T10:00:00.000Z"})").as_object();
  // These are the operation zones of courier k1. The centre's own list of zones is centre.zones,
  // which fillCentre sets; the two are separate records.
  json::object zones = json::parse(R"({"mainServiceAreaEnabled":true,"zones":[]})").as_object();
  // While true, statement requests get no answer from the centre and stay in flight, so a test can
  // choose their content and the order in which they land.
  bool holdStatements = false;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<ShellNavigator> navigator;

  std::optional<http::Response> answer(const http::Request& r) { return centre.answer(r); }
  // Shows the work settings and opens their pay card's editor as a user does; null when
  // the card or its edit button is not there to press.
  ServicePriceCard* openPayCard(CourierWorkSettings& view) {
    // The view needs a size, has to be shown and must have had its first reads answered before the
    // button is looked up, because the pay card stays hidden while there are no settings to show.
    view.resize(520, 900);
    view.show();
    settle();
    auto* fee = view.findChild<ServicePriceCard*>();
    // The press goes through the real button, so a missing or unpressable one comes back as null.
    // Callers assert on that before they touch the fields.
    if (!fee || !userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"))))
      return nullptr;
    return fee;
  }
  // The last PATCH sent since the request `before`, or -1.
  int lastPatch(int before) const {
    // A later match overwrites an earlier one, so the newest PATCH wins. Callers take http->size()
    // before they act: with 10 requests then and a PATCH at index 11 the result is 11, while a
    // PATCH at index 7 from an earlier case is not seen.
    int patch = -1;
    for (int i = before; i < http->size(); ++i)
      if (http->at(i).request.method == "PATCH") patch = i;
    return patch;
  }
  // The history and the live order list are both read from /orders; the scope in the query tells
  // them apart. Handlers that should touch the history alone take this as their condition.
  static bool isHistory(const http::Request& r) {
    return QUrlQuery(r.url).queryItemValue(QStringLiteral("scope")) == QLatin1String("HISTORY");
  }

  // The centre "c1" with courier k1, two restaurants and two subzones; k1's settings,
  // zones and statement; the rest stays in flight.
  void fillCentre() {
    using velmora::test::FakeCentre;
    couriers = json::parse(R"([{"id":"k1","fullName":"Emre Kaya","phone":"+90 532 111 22 33",
        "availability":"ONLINE","centerId":"c1"}])")
                   .as_array();
    restaurants =
        json::parse(R"([{"id":"r1","name":"Moda Balık","centerId":"c1"},{"id":"r2","name":"Çiya","centerId":"c1"}])")
            .as_array();
    centre.zones = json::parse(R"([{"id":"z1","name":"Moda","kind":"SUBZONE","status":"ACTIVE"},
        {"id":"z2","name":"Fikirtepe","kind":"SUBZONE","status":"ACTIVE"}])")
                       .as_array();
    // The data function runs when a request arrives, not when the handler is registered. That is
    // how a test can change `dispatch` or `zones` after a view has loaded and have the next read
    // see it.
    auto read = [](std::function<json::value()> data) {
      return [data](const http::Request&) { return std::optional<http::Response>(FakeCentre::reply(data())); };
    };
    // The total is taken from the same array as the items, so the two agree whatever orders a test
    // puts in.
    centre.on("", QStringLiteral("/orders"), read([this] {
                return json::object{{"items", liveOrders}, {"total", liveOrders.size()}};
              }));
    // This is registered for GET alone. A PATCH to the same path finds no answer and stays
    // pending, so tests can look at the view while a write is under way and then reply themselves.
    centre.on("GET", QStringLiteral("/dispatch-settings"), read([this] { return dispatch; }));
    centre.on("GET", QStringLiteral("/couriers/k1/operation-zones"), read([this] { return zones; }));
    centre.on("GET", QStringLiteral("/special-order-pool"), json::parse(R"({"courierIds":[],"updatedAt":"x"})"));
    centre.on("", QStringLiteral("/route-projection"), json::object{});
    // Fallback for the paths without a handler of their own. It reads holdStatements at each
    // request, so the flag also works when it is set after SetUp. No value means the request is
    // left in flight.
    centre.otherwise = [this](const http::Request& r) -> std::optional<http::Response> {
      const QString path = r.url.path();
      if (path.contains(QLatin1String("/center/accounts/couriers/")))
        return FakeCentre::reply(json::parse(R"({"user":{"email":"emre@ornek.com"}})"));
      if (path.contains(QLatin1String("/statements/couriers/")) && !holdStatements)
        return FakeCentre::reply(statement(100));
      return std::nullopt;
    };
  }

  // The amounts are in kuruş, so 100 is 1,00. The nesting detail, account, cashKurus is the path
  // the tests read back from the view.
  static json::object statement(std::int64_t cash) {
    return json::object{{"detail", json::object{{"account", json::object{{"cashKurus", cash}, {"payKurus", 0}}}}}};
  }

  // The base goes first because serve() needs the `http` that comes from it. The centre is filled
  // before it is connected, so no request can meet an empty one.
  void SetUp() override {
    ApiFixture::SetUp();
    fillCentre();
    centre.serve(*http);
  }
  // Kept apart from SetUp so that a test can set the role, the orders and extra handlers before
  // the workspace makes its first load. Changes made after this reach the views through a new
  // read.
  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    // The factory hands the workspace clients of its own. What is sent through those does not
    // appear in `http`, so it upsets neither log() nor the request indexes.
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    navigator = std::make_unique<ShellNavigator>(*ws, ShellNavigator::OrderAction());
    await(ws->refresh());
  }
  // Replies and layout run through the event queue, and handling one posted event can post
  // another, hence the second spin. Time does not move here: polling and typing delays need
  // clock.advance before this.
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
  // The requests sent so far, as "METHOD path".
  QStringList log(int from = 0) const {
    // mid(3) cuts the three leading characters of the path, the prefix of the API base, so that
    // entries read "GET /couriers/k1/dispatch-settings". Passing the size taken before an action
    // lists what that action sent.
    QStringList out;
    for (int i = from; i < http->size(); ++i)
      out << QString::fromLatin1(http->at(i).request.method) + QLatin1Char(' ') + http->at(i).request.url.path().mid(3);
    return out;
  }
  // The request must carry a JSON object. Parsing throws on an empty body, and as_object throws on
  // any other kind of value.
  json::object bodyOf(int index) const {
    return json::parse(http->at(index).request.body.toStdString()).as_object();
  }
  // The failure dialogs are windows of their own and are looked for among the application's
  // top-level widgets. One left open would be picked up by failureText() in the next case.
  static void closeFailureDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("setting-failure")) w->close();
  }
  // Joins the sentence and the window title with " | " so that one comparison covers both. An
  // empty string means no failure dialog is visible, which some tests expect.
  static QString failureText() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("setting-failure") && w->isVisible())
        return w->findChild<QLabel*>(QStringLiteral("setting-failure-text"))->text() + QStringLiteral(" | ") +
               w->windowTitle();
    return {};
  }
};

TEST_F(CourierViews, WorkSettingsReadAfreshBeforeEachWriteAndKeepOtherUsersChanges) {
  start();
  // The first load sees no closed restaurant and the 10:00 stamp. Everything changed in `dispatch`
  // after this is unknown to the view until it reads again.
  CourierWorkSettings view(*ws, couriers[0].as_object());
  view.show();
  settle();
  ASSERT_TRUE(view.dispatchSettings().has_value());
  // Another user closed r2 meanwhile and moved the version on.
  dispatch["overrides"] = json::object{{"blockedRestaurantIds", json::array{"r2"}}};
  // The stamp moves together with the list, as it would with a real write. Had the view sent the
  // one it loaded, the service would have to take the write for a stale one.
  dispatch["updatedAt"] = "2026-12-01T11:00:00.000Z";
  const int before = http->size();
  view.setRestaurant(QStringLiteral("r1"), false);
  settle();
  EXPECT_EQ(view.pending().size(), 1);  // the block stays disabled until the write answers
  EXPECT_FALSE(view.findChild<QCheckBox*>(QStringLiteral("courier-setting-cash-switch"))->isEnabled());
  // The order matters as much as the set: the read has to be finished before the write is
  // composed. The full comparison also shows that one toggle costs exactly these two requests.
  ASSERT_EQ(log(before), (QStringList{"GET /couriers/k1/dispatch-settings", "PATCH /couriers/k1/dispatch-settings"}));
  const json::object body = bodyOf(before + 1);
  // The body carries the 11:00 stamp of the fresh read and r2, which the view had never seen,
  // followed by the newly closed r1. A list built from the view's own copy would be just r1 and
  // would open r2 again.
  EXPECT_EQ(body.at("expectedUpdatedAt"), "2026-12-01T11:00:00.000Z");
  EXPECT_EQ(body.at("blockedRestaurantIds"), json::parse(R"(["r2","r1"])"));
  // Index before + 1 is the PATCH, after the GET. The reply echoes the written list while
  // `dispatch` still names r2 alone, so r2 and r1 on screen must have been taken from the reply.
  http->reply(before + 1, 200, wrap(json::object{{"updatedAt", "n"}, {"overrides", body}}));
  settle();
  EXPECT_TRUE(view.pending().isEmpty());
  EXPECT_EQ(view.closedRestaurants(), (QStringList{"r2", "r1"}));
}

// A stored base fee the program cannot read (beyond 64 bits, or of the wrong type such as
// "12,5") opens empty with a note in the card's error line, and saving sends nothing until a
// fee is typed; a readable fee opens and travels as before.
TEST_F(CourierViews, WorkSettingsOpenAnUnreadableFeeEmptyAndSendNoMadeUpFigure) {
  const QString note = QStringLiteral("Kayıtlı tutar okunamadı; yeni tutarı girin.");
  // Stored figure, text expected in the field, and whether it can be read. 9223372036854775808 is
  // one above the largest signed 64-bit number; -1e300 is far outside it on the other side; 12345
  // kuruş show as 123,45.
  const std::vector<std::tuple<const char*, const char*, bool>> cases{{"9223372036854775808", "", false},
                                                                      {"-1e300", "", false},
                                                                      {R"("12,5")", "", false},
                                                                      {"true", "", false},
                                                                      {"12345", "123,45", true}};
  start();
  for (const auto& [stored, shown, readable] : cases) {
    SCOPED_TRACE(stored);
    // The figure is pasted in as JSON text, so it reaches the view just as the service would write
    // it. Passing it through a C++ number would already change the values that do not fit.
    dispatch["tariff"] = json::parse(std::string(R"({"baseFeeKurus":)") + stored + "}");
    CourierWorkSettings view(*ws, couriers[0].as_object());
    ServicePriceCard* fee = openPayCard(view);
    ASSERT_NE(fee, nullptr);
    EXPECT_EQ(fee->flatField()->text(), QString::fromUtf8(shown));
    bool noted = false;
    // The note has to be visible as well as present: a hidden label that holds the text would tell
    // the user nothing, so both are checked.
    for (auto* l : fee->findChild<QWidget*>(QStringLiteral("service-price-error"))->findChildren<QLabel*>())
      noted |= l->isVisible() && l->text() == note;
    EXPECT_EQ(noted, !readable);
    const int before = http->size();
    QWidget* save = fee->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"));
    ASSERT_TRUE(userClick(save));
    settle();
    // The first press must send nothing and keep the note, since an empty field is no fee. After
    // 90 is typed the second press goes through and the checks below meet it.
    if (!readable) {
      EXPECT_TRUE(log(before).filter(QStringLiteral("PATCH")).isEmpty()) << "nothing is sent for an empty field";
      EXPECT_EQ(fee->error().value_or(QString()), note);
      fee->flatField()->setText(QStringLiteral("90"));
      ASSERT_TRUE(userClick(save));
      settle();
    }
    const int patch = lastPatch(before);
    ASSERT_GE(patch, 0);
    // 123,45 travels back as 12345, and the typed 90 becomes 9000 kuruş. The PATCH is left
    // unanswered; the next round builds a new view and counts from its own starting index.
    EXPECT_EQ(data::member(bodyOf(patch), "tariff").as_object().at("baseFeeKurus").as_int64(), readable ? 12345 : 9000)
        << "the typed fee, never 0";
  }
}

// The older threshold pricing opens as two bands: a threshold or fee the program cannot
// read opens its field empty with the note, never as a made-up 0, and nothing is sent
// until it is typed; readable figures open and travel as they are.
TEST_F(CourierViews, WorkSettingsOpenAnUnreadableThresholdPricingEmpty) {
  const QString note = QStringLiteral("Kayıtlı tutar okunamadı; yeni tutarı girin.");
  start();
  // withMistyped adds figures of the wrong type to the shared table of money figures. A case whose
  // expected text is the dash is one the program cannot read.
  for (const auto& c : velmora::test::withMistyped(velmora::test::kMoneyFigures)) {
    SCOPED_TRACE(c.figure);
    const bool readable = QString::fromUtf8(c.shown) != QStringLiteral("—");
    const std::string f = c.figure;
    // The same figure is used as the threshold in metres and as the fee in kuruş, so one case
    // tests both fields. The fee beyond the threshold stays at a plain 12000, to show that a bad
    // neighbour does not spoil it.
    dispatch["tariff"] = json::parse(R"({"baseFeeKurus":9000,"distancePricing":{"thresholdMeters":)" + f +
                                     R"(,"upToThresholdFeeKurus":)" + f + R"(,"beyondThresholdFeeKurus":12000}})");
    CourierWorkSettings view(*ws, couriers[0].as_object());
    ServicePriceCard* fee = openPayCard(view);
    ASSERT_NE(fee, nullptr);
    ASSERT_TRUE(fee->bandsMode());
    // 12345 metres show as 12,3 kilometres, while the same number as a fee shows in full as
    // 123,45. The end of the second band is not stored but filled in: 18,3 is six kilometres past
    // 12,3, and without a readable threshold it is a plain 18.
    EXPECT_EQ(fee->kmField(0)->text(), readable ? QStringLiteral("12,3") : QString());
    EXPECT_EQ(fee->feeField(0)->text(), readable ? QStringLiteral("123,45") : QString());
    EXPECT_EQ(fee->kmField(1)->text(), readable ? QStringLiteral("18,3") : QStringLiteral("18"));
    EXPECT_EQ(fee->feeField(1)->text(), QStringLiteral("120,00"));
    EXPECT_EQ(fee->error().value_or(QString()), readable ? QString() : note);
    const int before = http->size();
    QWidget* save = fee->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"));
    ASSERT_TRUE(userClick(save));
    settle();
    if (!readable) {
      EXPECT_TRUE(log(before).filter(QStringLiteral("PATCH")).isEmpty()) << "nothing is sent for an empty field";
      // Both stored figures of the first band were unreadable, so both fields are empty and both
      // have to be typed before the save can go out.
      fee->kmField(0)->setText(QStringLiteral("6"));
      fee->feeField(0)->setText(QStringLiteral("90"));
      ASSERT_TRUE(userClick(save));
      settle();
    }
    const int patch = lastPatch(before);
    ASSERT_GE(patch, 0);
    const json::object body = bodyOf(patch);
    // The old pricing is written back as distanceBands, so the first band is looked up there and
    // not under distancePricing.
    const json::value& first = data::member(body, "tariff").at_pointer("/distanceBands/0");
    // What is sent is what the field shows: 12,3 kilometres become 12300 metres, not the stored
    // 12345. The fee has no such rounding and goes back as 12345. The typed 6 and 90 become 6000
    // and 9000.
    EXPECT_EQ(first.at("upToMeters").as_int64(), readable ? 12300 : 6000);
    EXPECT_EQ(first.at("feeKurus").as_int64(), readable ? 12345 : 9000) << "the stored or typed figure, never 0";
  }
}

// While distance bands are on the flat fee is not shown: a save that did not type it sends
// the stored figure back as the service wrote it, never a fallback or its truncation.
TEST_F(CourierViews, WithBandsTheHiddenBaseFeeGoesBackAsStored) {
  start();
  // Apart from 9000, each of these would be altered by reading it as a whole number: 12.9 would
  // turn into 12, and the texts and the true would have to be replaced by some fallback.
  for (const char* stored : {R"("12,5")", "true", R"("9223372036854775808")", "12.9", "9000"}) {
    SCOPED_TRACE(stored);
    dispatch["tariff"] = json::parse(std::string(R"({"baseFeeKurus":)") + stored +
                                     R"(,"distanceBands":[{"upToMeters":6000,"feeKurus":9000},)"
                                     R"({"upToMeters":12000,"feeKurus":12000}]})");
    CourierWorkSettings view(*ws, couriers[0].as_object());
    ServicePriceCard* fee = openPayCard(view);
    ASSERT_NE(fee, nullptr);
    ASSERT_TRUE(fee->bandsMode());
    EXPECT_EQ(fee->error().value_or(QString()), QString()) << "a hidden figure asks for nothing";
    // One band fee is changed, from 90 to 95, so that the save carries something new beside the
    // hidden base fee that it must leave alone.
    fee->feeField(0)->setText(QStringLiteral("95"));
    const int before = http->size();
    ASSERT_TRUE(userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    settle();
    const int patch = lastPatch(before);
    ASSERT_GE(patch, 0) << fee->error().value_or(QString()).toStdString();
    const json::object body = bodyOf(patch);
    const json::value& tariff = data::member(body, "tariff");
    // The comparison is between JSON values, so the kind counts as well: the text "12,5" has to
    // come back as a text and 12.9 as the same fraction. The band next to it shows that the typed
    // 95 went out as 9500.
    EXPECT_EQ(tariff.at("baseFeeKurus"), json::parse(stored));
    EXPECT_EQ(tariff.at_pointer("/distanceBands/0/feeKurus").as_int64(), 9500);
  }
}

// Bands the card cannot read (a tariff, a band list, a band or an older threshold pricing of
// another kind) open as unreadable bands with their note, as the all-couriers pay card opens
// them, never as the default rows or a flat fee that a save would write over them.
TEST_F(CourierViews, WorkSettingsOpenBandsOfAnotherKindAsUnreadable) {
  const QString note = QStringLiteral("Kayıtlı kilometre aralıkları okunamadı; yeni aralıkları girin.");
  // The table goes from the outside in: a tariff that is no object, a band list that is no list, a
  // list with one bad band, and an older threshold pricing of another kind. In the mixed list the
  // second band is fine, yet the whole list counts as unread, so no shorter list can replace the
  // stored one.
  const char* const tariffs[] = {
      R"("x")",
      "7",
      "true",
      "[]",
      R"({"baseFeeKurus":9000,"distanceBands":"x"})",
      R"({"baseFeeKurus":9000,"distanceBands":7})",
      R"({"baseFeeKurus":9000,"distanceBands":true})",
      R"({"baseFeeKurus":9000,"distanceBands":{"upToMeters":6000}})",
      R"({"baseFeeKurus":9000,"distanceBands":["x",{"upToMeters":6000,"feeKurus":9000}]})",
      R"({"baseFeeKurus":9000,"distancePricing":"x"})",
      R"({"baseFeeKurus":9000,"distancePricing":7})",
      R"({"baseFeeKurus":9000,"distancePricing":true})",
      R"({"baseFeeKurus":9000,"distancePricing":[1]})",
  };
  start();
  for (const char* tariff : tariffs) {
    SCOPED_TRACE(tariff);
    dispatch["tariff"] = json::parse(tariff);
    CourierWorkSettings view(*ws, couriers[0].as_object());
    ServicePriceCard* fee = openPayCard(view);
    ASSERT_NE(fee, nullptr);
    // The closed card shows the dash although most of these tariffs hold a readable base fee of
    // 9000. Showing 90 would claim a flat fee where the stored pricing is something the card could
    // not read.
    EXPECT_EQ(fee->findChild<QLabel*>(QStringLiteral("service-price-value-kurye-hak-edişi"))->text(), "—");
    EXPECT_TRUE(fee->bandsMode()) << "the form opens on the bands it could not read";
    EXPECT_EQ(fee->kmField(0)->text(), QString());
    EXPECT_EQ(fee->feeField(0)->text(), QString());
    EXPECT_EQ(fee->error().value_or(QString()), note);
    const int before = http->size();
    ASSERT_TRUE(userClick(fee->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    settle();
    // lastPatch gives -1 when nothing was sent. The empty first row is what stops the save here,
    // so it must not be filled with a default.
    EXPECT_EQ(lastPatch(before), -1) << "nothing is written over bands that were not read";
  }
}

// The order settings are switches as the view shows them: a track wider than high, the
// white thumb at the left end on the strong-line track when off and at the right end on
// the brand track when on. A click on the switch's centre and Space each send the new value.
TEST_F(CourierViews, OrderSettingsAreSwitchesFlippedByAClickOrSpace) {
  // The theme is applied before the view is built, because the test compares painted pixels with
  // the theme's colours.
  theme::applyDesktopTheme(*qApp);
  start();
  CourierWorkSettings view(*ws, couriers[0].as_object());
  view.resize(520, 640);
  view.show();
  settle();
  using velmora::test::indicatorRect;
  // Gives the colours painted at the left and the right end of a switch, as names that can be
  // compared. It looks at the rendered view and not at isChecked(), so a switch that is set but
  // painted wrongly is caught.
  auto ends = [&](QCheckBox* box) { return velmora::test::indicatorEnds(&view, box); };
  const QString white = QColor(Qt::white).name(), brand = theme::color(theme::brand).name(),
                strong = theme::color(theme::strongLine).name();
  for (const char* name : {"cash", "pos", "pool", "special", "off-shift"}) {
    SCOPED_TRACE(name);
    auto* box = view.findChild<QCheckBox*>(QStringLiteral("courier-setting-%1-switch").arg(QLatin1String(name)));
    ASSERT_TRUE(box && box->isVisible());
    const QRect t = indicatorRect(box);
    // The track must be at least one and a half times as wide as high: a height of 20 needs a
    // width of 30 or more. An ordinary square check mark box fails this.
    EXPECT_GE(t.width(), t.height() * 3 / 2) << "a track, not a square box";
    const auto [left, right] = ends(box);
    if (box->isChecked()) {
      EXPECT_EQ(left, brand);
      EXPECT_EQ(right, white);
    } else {
      EXPECT_EQ(left, white);
      EXPECT_EQ(right, strong);
    }
  }

  auto* pos = view.findChild<QCheckBox*>(QStringLiteral("courier-setting-pos-switch"));
  ASSERT_FALSE(pos->isChecked());
  // Takes the latest PATCH, checks the value in it and answers it. `dispatch` is updated first so
  // that the reply and any later read agree. The asserts inside leave just this lambda when they
  // fail, not the test.
  auto sendsAndLands = [&](bool on) {
    const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/dispatch-settings"));
    ASSERT_FALSE(patches.empty());
    const json::object body = bodyOf(patches.back());
    EXPECT_EQ(body.at("posOrdersEnabled"), on);
    dispatch["posOrdersEnabled"] = on;
    http->reply(patches.back(), 200, wrap(dispatch));
    settle();
    EXPECT_TRUE(view.pending().isEmpty());
    EXPECT_EQ(pos->isChecked(), on);
    EXPECT_EQ(ends(pos), on ? std::make_pair(brand, white) : std::make_pair(white, strong));
  };
  // The click goes to the middle of the painted track, not of the whole widget, since that is
  // where a user aims.
  QTest::mouseClick(pos, Qt::LeftButton, {}, indicatorRect(pos).center());
  settle();
  sendsAndLands(true);
  pos->setFocus();
  QTest::keyClick(pos, Qt::Key_Space);
  settle();
  // The second flip starts from the state the first one landed, so it has to send false. A switch
  // that ignored the reply would send true again.
  sendsAndLands(false);
}

TEST_F(CourierViews, ZoneToggleBuildsItsListFromTheZonesReadRightBefore) {
  start();
  CourierWorkSettings view(*ws, couriers[0].as_object());
  view.show();
  settle();
  // The zones are opened after the first load. The list then on screen holds no subzone, which is
  // what makes the later change by someone else invisible to the view.
  view.setZonesOpen(true);
  settle();
  // Someone adds z2 for this courier after the block loaded.
  zones = json::parse(R"({"mainServiceAreaEnabled":true,"zones":[{"id":"z2","name":"Fikirtepe","kind":"SUBZONE"}]})")
              .as_object();
  const int before = http->size();
  view.toggleZone(QStringLiteral("z1"), true);
  settle();
  ASSERT_EQ(log(before), (QStringList{"GET /couriers/k1/operation-zones", "PUT /couriers/k1/operation-zones"}));
  // The fresh list comes first and the new zone after it. From the view's own copy the list would
  // be z1 alone, and since the body carries the full list the other user's z2 would be lost. The
  // main-area flag goes along with the value just read.
  EXPECT_EQ(bodyOf(before + 1).at("zoneIds"), json::parse(R"(["z2","z1"])"));
  EXPECT_EQ(bodyOf(before + 1).at("mainServiceAreaEnabled"), true);
}

TEST_F(CourierViews, StaleWriteShowsTheDialogReloadsAndTheSwitchReturns) {
  start();
  CourierWorkSettings view(*ws, couriers[0].as_object());
  view.show();
  settle();
  EXPECT_FALSE(view.shownOn(QStringLiteral("posOrdersEnabled")));
  const int before = http->size();
  view.setSwitch(QStringLiteral("posOrdersEnabled"), true);
  settle();
  // The switch already shows the new value while the PATCH is pending. This is what has to be
  // undone when the write is refused.
  EXPECT_TRUE(view.shownOn(QStringLiteral("posOrdersEnabled")));
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/dispatch-settings"));
  ASSERT_EQ(patches.size(), 1u);
  // The stale write is answered with 409 and a message of its own. The dialog is expected to show
  // that message word for word, under the title for settings.
  http->reply(patches[0], 409,
              R"({"message":"Ayarlar bu arada değişti. Yeniden deneyin.","code":"STALE_UPDATE"})");
  settle();
  EXPECT_EQ(failureText(), "Ayarlar bu arada değişti. Yeniden deneyin. | Ayar Kaydedilemedi");
  // More than one read of the pool shows that a failed write reloads the whole block, also the
  // parts that the switch had nothing to do with.
  EXPECT_GT(http->matching(QStringLiteral("GET"), QStringLiteral("/special-order-pool")).size(), 1u);
  EXPECT_TRUE(view.pending().isEmpty());
  // The service still says false, so the switch returns to false; it must also take a press again,
  // or the user could not retry.
  EXPECT_FALSE(view.shownOn(QStringLiteral("posOrdersEnabled")));
  EXPECT_TRUE(view.findChild<QCheckBox*>(QStringLiteral("courier-setting-pos-switch"))->isEnabled());
  closeFailureDialogs();
  (void)before;
}

// The work settings' three reads, seen in the courier detail: while they run the
// switches show the defaults; once a read has failed and none has succeeded, every row of
// that read shows the failure's sentence instead of a value (no "Açık"/"Kapalı", no
// "Hepsi açık", no zone summary) and its switches stay disabled; "Yenile" reads them again
// and the courier's values come.
TEST_F(CourierViews, WorkSettingsNeverReadShowTheFailureInsteadOfDefaultsUntilYenile) {
  theme::applyDesktopTheme(*qApp);
  // The courier's values are chosen to differ from what is shown while reading: orders by POS are
  // on and the main area is off. Without this the last phase could pass on defaults that were
  // never replaced.
  dispatch["posOrdersEnabled"] = true;
  zones = json::parse(R"({"mainServiceAreaEnabled":false,"zones":[{"id":"z1","name":"Moda","kind":"SUBZONE"}]})")
              .as_object();
  // The handlers hold this by reference, so one assignment switches all three reads from hanging
  // to failing to answering. It affects requests still to come, not those already waiting.
  enum class Mode { hold, fail, answer } mode = Mode::hold;
  const struct Read {
    const char* suffix;
    const char* sentence;
    std::function<json::value()> data;
  } reads[] = {{"/dispatch-settings", "Kurye ayarları okunamadı.", [this] { return json::value(dispatch); }},
               {"/special-order-pool", "Özel havuz okunamadı.",
                [] { return json::parse(R"({"courierIds":["k1"],"updatedAt":"x"})"); }},
               {"/couriers/k1/operation-zones", "Bölgeler okunamadı.", [this] { return json::value(zones); }}};
  for (const Read& read : reads)
    centre.on("GET", QString::fromLatin1(read.suffix),
              [&mode, read](const http::Request&) -> std::optional<http::Response> {
                // No value keeps the request pending, which holds the view in its reading state
                // for as long as the first phase needs it.
                if (mode == Mode::hold) return std::nullopt;
                if (mode == Mode::answer) return velmora::test::FakeCentre::reply(read.data());
                return FakeHttpClient::json(
                    500, QByteArray(R"({"code":"INTERNAL","message":")") + read.sentence + QByteArray(R"("})"));
              });
  start();
  CourierDetail detail(*ws, *navigator, couriers[0].as_object());
  detail.resize(560, 900);
  detail.show();
  settle();
  CourierWorkSettings* view = detail.workSettings();
  ASSERT_TRUE(view);
  // What each part shows: a switch row's second line ("Açık", "Kapalı" or a sentence) and
  // whether it takes a press, a card header's text at its right, a card's failure line.
  enum class Part { row, summary, line };
  // Turns each kind of part into one short string so that a table can hold the expectations. A
  // widget that is not found gives "(none)", so a renamed part fails a comparison instead of
  // crashing the test.
  const auto shown = [&](Part part, const char* key) -> QString {
    auto* widget = view->findChild<QWidget*>(QString::fromLatin1(key));
    if (!widget) return QStringLiteral("(none)");
    switch (part) {
      case Part::row: {
        auto* box = widget->findChild<QCheckBox*>(QString::fromLatin1(key) + QStringLiteral("-switch"));
        if (!box) return QStringLiteral("(none)");
        // The second label of a row is its value or its sentence. The suffix " on" or " off" adds
        // whether the switch takes a press, so a row that reads correctly but is wrongly enabled
        // still fails.
        return widget->findChildren<QLabel*>().value(1)->text() + (box->isEnabled() ? " on" : " off");
      }
      case Part::summary:
        // The header also holds its title and its icons. Skipping the Overline and the labels that
        // carry a picture leaves the summary text.
        for (QLabel* label : widget->findChildren<QLabel*>())
          if (!qobject_cast<components::Overline*>(label) && label->pixmap().isNull()) return label->text();
        return QStringLiteral("(none)");
      // A failure line that is hidden counts as empty, whatever text it still holds, because the
      // user does not see it.
      case Part::line: return widget->isVisible() ? static_cast<QLabel*>(widget)->text() : QString();
    }
    return {};
  };
  // The restaurant and zone rows sit inside collapsed cards, so both are opened before anything is
  // compared.
  ASSERT_TRUE(userClick(view->findChild<QWidget*>(QStringLiteral("courier-setting-restaurants-toggle"))));
  ASSERT_TRUE(userClick(view->findChild<QWidget*>(QStringLiteral("courier-setting-zones-toggle"))));
  settle();

  // While the reads run every switch shows its default, disabled. Once they fail, each
  // row shows its own read's sentence and no value, the headers show no summary and each
  // card's line tells its read's failure. "Yenile" reads them again and the courier's values
  // come.
  const struct Shown {
    Part part;
    const char* key;
    const char* reading;
    const char* failed;
    const char* refreshed;
  } parts[] = {
      {Part::row, "courier-setting-cash", "Kapalı off", "Kurye ayarları okunamadı. off", "Açık on"},
      {Part::row, "courier-setting-pos", "Kapalı off", "Kurye ayarları okunamadı. off", "Açık on"},
      {Part::row, "courier-setting-pool", "Açık off", "Kurye ayarları okunamadı. off", "Açık on"},
      {Part::row, "courier-setting-off-shift", "Açık off", "Kurye ayarları okunamadı. off", "Açık on"},
      {Part::row, "courier-setting-special", "Kapalı off", "Özel havuz okunamadı. off", "Açık on"},
      {Part::summary, "courier-setting-restaurants-toggle", "Hepsi açık", "", "Hepsi açık"},
      {Part::line, "courier-restaurants-failure", "", "Kurye ayarları okunamadı.", ""},
      {Part::row, "courier-restaurant-r1", "Açık off", "Kurye ayarları okunamadı. off", "Açık on"},
      {Part::row, "courier-restaurant-r2", "Açık off", "Kurye ayarları okunamadı. off", "Açık on"},
      {Part::row, "courier-zone-main", "Açık off", "Bölgeler okunamadı. off", "Kapalı on"},
      {Part::summary, "courier-setting-zones-toggle", "Merkez Geneli", "", "Moda"},
      {Part::line, "courier-zones-failure", "", "Bölgeler okunamadı.", ""},
  };
  // The argument is a pointer to a member of Shown and picks the column to compare. A phase is
  // therefore one call, and a new part needs one more row in the table.
  const auto expectPhase = [&](const char* Shown::*phase) {
    for (const Shown& p : parts) EXPECT_EQ(shown(p.part, p.key), QString::fromUtf8(p.*phase)) << p.key;
  };
  {
    SCOPED_TRACE("while reading");
    expectPhase(&Shown::reading);
  }

  mode = Mode::fail;
  // The three reads sent in the first phase are still waiting, and changing the mode does not
  // reach them. They are answered by hand with 500; the handler covers a read that starts later.
  for (const Read& read : reads)
    for (int i : http->matching(QStringLiteral("GET"), QString::fromLatin1(read.suffix)))
      if (http->at(i).pending()) http->reply(i, 500, QByteArray(R"({"message":")") + read.sentence + "\"}");
  settle();
  {
    SCOPED_TRACE("failed");
    expectPhase(&Shown::failed);
  }
  EXPECT_FALSE(view->findChild<ServicePriceCard*>()->isVisible()) << "no tariff without the settings";
  // A failure sentence is longer than "Açık" or "Kapalı" and may wrap. The label must be at least
  // as high as its text needs at its present width, or the last words would be cut off.
  for (QLabel* line :
       {view->findChild<QLabel*>(QStringLiteral("courier-zones-failure")),
        view->findChild<QWidget*>(QStringLiteral("courier-setting-cash"))->findChildren<QLabel*>().value(1)}) {
    ASSERT_TRUE(line);
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString() << " is cut";
  }

  // The refresh is pressed in the courier detail and not in the settings, so this also checks that
  // the button reaches the three reads.
  mode = Mode::answer;
  ASSERT_TRUE(userClick(detail.findChild<QWidget*>(QStringLiteral("courier-detail-refresh"))));
  settle();
  SCOPED_TRACE("after Yenile");
  expectPhase(&Shown::refreshed);
}

// A 2xx whose data is not the record (a text, a list, a number) is a failed read: each
// part shows the failure as a failed read does, never the defaults of an empty record;
// the fee card stays hidden and "İade Ücreti" shows no value and opens empty; no change
// is built from such a read.
TEST_F(CourierViews, WorkSettingsTakeARecordOfTheWrongTypeForAFailedRead) {
  const QString sentence = QStringLiteral("Sunucudan gelen yanıt okunamadı.");
  // These replace the answers from fillCentre for the same paths. Each is a successful reply with
  // a different wrong kind: a text, a list of numbers and a single number.
  centre.on("GET", QStringLiteral("/dispatch-settings"), json::value("x"));
  centre.on("GET", QStringLiteral("/couriers/k1/operation-zones"), json::array{1, 2});
  centre.on("GET", QStringLiteral("/special-order-pool"), json::value(5));
  start();
  CourierWorkSettings view(*ws, couriers[0].as_object());
  view.resize(560, 1000);
  view.show();
  settle();
  // The view must treat the text as no settings at all. An empty record here would let the
  // defaults through, and every check below would meet values nobody stored.
  EXPECT_FALSE(view.dispatchSettings().has_value());
  EXPECT_EQ(view.dispatchFailure().value_or(QString()), sentence);
  EXPECT_EQ(view.poolFailure().value_or(QString()), sentence);
  EXPECT_EQ(view.zonesFailure().value_or(QString()), sentence);
  for (const char* key :
       {"courier-setting-cash", "courier-setting-pos", "courier-setting-special", "courier-zone-main"}) {
    auto* row = view.findChild<QWidget*>(QString::fromLatin1(key));
    ASSERT_TRUE(row) << key;
    EXPECT_EQ(row->findChildren<QLabel*>().value(1)->text(), sentence) << key;
  }
  EXPECT_FALSE(view.findChild<ServicePriceCard*>()->isVisible()) << "no tariff without the settings";
  auto* extra = view.findChild<EditableSetting*>(QStringLiteral("courier-return-extra"));
  ASSERT_TRUE(extra);
  // The extra fee has no figure to show, and opening the editor must not invent one: a 0 in the
  // field could be saved with a single press.
  EXPECT_EQ(extra->findChild<QLabel*>(QStringLiteral("courier-return-extra-value"))->text(), QString())
      << "no value, never a made-up 0";
  ASSERT_TRUE(userClick(extra->findChild<QWidget*>(QStringLiteral("courier-return-extra-change"))));
  EXPECT_EQ(extra->findChild<QLineEdit*>(QStringLiteral("courier-return-extra-field"))->text(), QString());

  // One change for each kind of write: a restaurant, a switch, a zone and the special pool. Each
  // depends on a record that could not be read, so the log may hold further reads but no PATCH or
  // PUT.
  const int before = http->size();
  view.setRestaurant(QStringLiteral("r1"), false);
  view.setSwitch(QStringLiteral("cashOrdersEnabled"), false);
  view.toggleZone(QStringLiteral("z1"), true);
  view.toggleSpecial(true);
  settle();
  EXPECT_TRUE(log(before).filter(QRegularExpression(QStringLiteral("^(PATCH|PUT)"))).isEmpty())
      << log(before).join(", ").toStdString();
}

// A change reads the settings afresh and rewrites one member of them: when that member (or
// the object holding it) is there but of another type, or the fresh read is no record, the
// change is refused with the card's dialog and nothing is sent; the block reads again.
TEST_F(CourierViews, AChangeIsRefusedWhenWhatItRewritesCannotBeRead) {
  // An empty optional means the ordinary answer. A case fills one of them after the view has
  // loaded, so the first read is good and just the read before the write goes bad.
  std::optional<json::value> dispatchFresh, zonesFresh, poolFresh;
  centre.on("GET", QStringLiteral("/dispatch-settings"), [&](const http::Request&) {
    return std::optional(velmora::test::FakeCentre::reply(dispatchFresh.value_or(json::value(dispatch))));
  });
  centre.on("GET", QStringLiteral("/couriers/k1/operation-zones"), [&](const http::Request&) {
    return std::optional(velmora::test::FakeCentre::reply(zonesFresh.value_or(json::value(zones))));
  });
  centre.on("GET", QStringLiteral("/special-order-pool"), [&](const http::Request&) {
    return std::optional(
        velmora::test::FakeCentre::reply(poolFresh.value_or(json::parse(R"({"courierIds":["k9"],"updatedAt":"x"})"))));
  });
  start();
  // Each case points at the reply it spoils, gives the change to try and the title of the dialog
  // that must appear. Take "blockedRestaurantIds":"r2": read as an empty list, closing r1 would
  // send r1 alone and open r2 without anyone asking. Titles differ by card, so the check also
  // tells which of the three reported the failure.
  const struct Case {
    const char* name;
    std::optional<json::value>* fresh;
    const char* value;
    std::function<void(CourierWorkSettings&)> change;
    const char* title;
  } cases[] = {
      {"blocked ids a text", &dispatchFresh, R"({"overrides":{"blockedRestaurantIds":"r2"},"updatedAt":"u"})",
       [](CourierWorkSettings& v) { v.setRestaurant(QStringLiteral("r1"), false); }, "Ayar Kaydedilemedi"},
      {"overrides a list", &dispatchFresh, R"({"overrides":["r2"],"updatedAt":"u"})",
       [](CourierWorkSettings& v) { v.setRestaurant(QStringLiteral("r1"), false); }, "Ayar Kaydedilemedi"},
      {"settings a text", &dispatchFresh, R"("x")",
       [](CourierWorkSettings& v) { v.setRestaurant(QStringLiteral("r1"), false); }, "Ayar Kaydedilemedi"},
      {"settings a list", &dispatchFresh, R"([1,2])",
       [](CourierWorkSettings& v) { v.setSwitch(QStringLiteral("posOrdersEnabled"), true); }, "Ayar Kaydedilemedi"},
      {"zones a text", &zonesFresh, R"({"mainServiceAreaEnabled":true,"zones":"z2"})",
       [](CourierWorkSettings& v) { v.toggleZone(QStringLiteral("z1"), true); }, "Çalışma Bölgesi Kaydedilemedi"},
      {"zones reply a list", &zonesFresh, R"([1,2])", [](CourierWorkSettings& v) { v.toggleZone(QString(), false); },
       "Çalışma Bölgesi Kaydedilemedi"},
      {"a zone that is no record", &zonesFresh, R"({"mainServiceAreaEnabled":true,"zones":[7]})",
       [](CourierWorkSettings& v) { v.toggleZone(QString(), false); }, "Çalışma Bölgesi Kaydedilemedi"},
      {"a sub-zone id a number", &zonesFresh, R"({"mainServiceAreaEnabled":true,"zones":[{"id":7,"kind":"SUBZONE"}]})",
       [](CourierWorkSettings& v) { v.toggleZone(QStringLiteral("z1"), true); }, "Çalışma Bölgesi Kaydedilemedi"},
      {"a zone kind an object", &zonesFresh,
       R"({"mainServiceAreaEnabled":true,"zones":[{"id":"z2","kind":{"k":"SUBZONE"}}]})",
       [](CourierWorkSettings& v) { v.toggleZone(QStringLiteral("z1"), true); }, "Çalışma Bölgesi Kaydedilemedi"},
      {"the main-area flag a text", &zonesFresh, R"({"mainServiceAreaEnabled":"true","zones":[]})",
       [](CourierWorkSettings& v) { v.toggleZone(QStringLiteral("z1"), true); }, "Çalışma Bölgesi Kaydedilemedi"},
      {"pool ids a number", &poolFresh, R"({"courierIds":5,"updatedAt":"x"})",
       [](CourierWorkSettings& v) { v.toggleSpecial(true); }, "Özel Havuz Güncellenemedi"},
      {"pool a number", &poolFresh, R"(5)", [](CourierWorkSettings& v) { v.toggleSpecial(true); },
       "Özel Havuz Güncellenemedi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three go back to the ordinary answer before the view is made, or the previous case would
    // already spoil its first load.
    dispatchFresh.reset();
    zonesFresh.reset();
    poolFresh.reset();
    CourierWorkSettings view(*ws, couriers[0].as_object());
    view.show();
    settle();
    // A loaded view is the precondition of the case: otherwise the change could be refused for
    // want of settings and not because of the fresh read.
    ASSERT_TRUE(view.dispatchSettings().has_value());
    *c.fresh = json::parse(c.value);  // what the service answers from now on
    const int before = http->size();
    c.change(view);
    settle();
    // The log may hold the fresh read and the reload after the refusal; what must be absent is a
    // request that writes. The expression is anchored at the start because entries begin with the
    // method.
    EXPECT_TRUE(log(before).filter(QRegularExpression(QStringLiteral("^(PATCH|PUT)"))).isEmpty())
        << log(before).join(", ").toStdString();
    EXPECT_EQ(failureText(), QStringLiteral("Sunucudan gelen yanıt okunamadı. | ") + QString::fromUtf8(c.title));
    // Nothing may stay marked as under way after a refusal, since the row would remain disabled
    // with no reply left to wait for.
    EXPECT_TRUE(view.pending().isEmpty());
    closeFailureDialogs();
  }
}

// Every write of the card is built from what it read: each member a body depends on (the
// overrides, their list of closed restaurants, the special pool's courierIds and each
// record's stamp), set in turn to each other kind, goes out exactly as stored, or the
// change is refused and nothing is sent. A missing list is the empty list, a missing stamp
// goes out as null.
TEST_F(CourierViews, EachWriteCarriesWhatItReadOrSendsNothing) {
  // The records as the stand-in gives them.
  const json::object realDispatch = json::parse(R"({"courierId":"k1","cashOrdersEnabled":true,"posOrdersEnabled":false,
      "overrides":{"courierPoolEnabled":null,"offShiftWorkEnabled":null,"blockedRestaurantIds":["r2"],"maxActivePackages":null},
      "tariff":{"baseFeeKurus":8500,"perKilometerKurus":0,"distancePricing":null,"distanceBands":[]},
      "returnPricing":null,"speedFactor":1,"updatedAt":"2026-12-01T10:00:00.000Z"})")
                                        .as_object();
  const json::object realPool =
      json::parse(R"({"courierIds":["k9"],"updatedAt":"2026-12-01T09:00:00.000Z"})").as_object();
  // The handler holds this by reference and the loop changes it for each case, as it does with
  // `dispatch`.
  json::object pool = realPool;
  centre.on("GET", QStringLiteral("/special-order-pool"),
            [&pool](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(pool)); });
  start();

  // The position in this table is used as Case::writer, and the last entry, 4, is the one that
  // reads the pool instead of the settings. Inserting a writer means renumbering the cases. run()
  // returns a task because the two save functions report a refusal through it; the others show a
  // dialog and give back a finished task.
  const struct Writer {
    const char* name;
    const char* method;
    const char* path;
    std::function<Task<void>(CourierWorkSettings&)> run;
  } writers[] = {
      {"restaurant row", "PATCH", "/couriers/k1/dispatch-settings",
       [](CourierWorkSettings& v) {
         v.setRestaurant(QStringLiteral("r1"), false);
         return resolvedTask();
       }},
      {"switch", "PATCH", "/couriers/k1/dispatch-settings",
       [](CourierWorkSettings& v) {
         v.setSwitch(QStringLiteral("posOrdersEnabled"), true);
         return resolvedTask();
       }},
      {"operation settings", "PATCH", "/couriers/k1/dispatch-settings",
       [](CourierWorkSettings& v) {
         return v.saveDispatch(json::object{{"maxActivePackages", 3}});
       }},
      {"tariff", "PATCH", "/couriers/k1/dispatch-settings",
       [](CourierWorkSettings& v) { return v.saveTariff(json::value(9000), std::nullopt); }},
      {"special pool", "PUT", "/centers/c1/special-order-pool",
       [](CourierWorkSettings& v) {
         v.toggleSpecial(true);
         return resolvedTask();
       }},
  };
  // A null pointer stands for a change that must be refused. `missing` is recognised by its
  // address, so the cases have to use the constant; the same text typed again would be parsed as
  // JSON.
  const char* const refused = nullptr;
  const char* const missing = "(missing)";
  struct Case {
    int writer;
    const char* member;  // a pointer into the record the writer reads
    const char* value;   // as JSON, or `missing`
    const char* key;     // the body member it goes to
    const char* sent;    // what that member carries, or refused
  };
  // Absent and wrong are kept apart here. null or a missing list counts as empty, so closing r1
  // sends r1 alone; a text, a number or an object is refused. One bad entry refuses the whole
  // list, because leaving it out would change what is stored. Repeats are merged: r2, r2, r3 and
  // the new r1 go out as r2, r3, r1.
  std::vector<Case> cases{
      {0, "/overrides", R"("r2")", "blockedRestaurantIds", refused},
      {0, "/overrides", "7", "blockedRestaurantIds", refused},
      {0, "/overrides", "true", "blockedRestaurantIds", refused},
      {0, "/overrides", R"(["r2"])", "blockedRestaurantIds", refused},
      {0, "/overrides", R"([7])", "blockedRestaurantIds", refused},
      {0, "/overrides", R"({"courierPoolEnabled":true})", "blockedRestaurantIds", R"(["r1"])"},
      {0, "/overrides", "null", "blockedRestaurantIds", R"(["r1"])"},
      {0, "/overrides", missing, "blockedRestaurantIds", R"(["r1"])"},
      {0, "/overrides/blockedRestaurantIds", R"(["r2","r2","r3"])", "blockedRestaurantIds", R"(["r2","r3","r1"])"},
      {0, "/overrides/blockedRestaurantIds", R"("r2")", "blockedRestaurantIds", refused},
      {0, "/overrides/blockedRestaurantIds", "7", "blockedRestaurantIds", refused},
      {0, "/overrides/blockedRestaurantIds", "true", "blockedRestaurantIds", refused},
      {0, "/overrides/blockedRestaurantIds", R"({"id":"r2"})", "blockedRestaurantIds", refused},
      {0, "/overrides/blockedRestaurantIds", R"(["r2",7])", "blockedRestaurantIds", refused},
      {0, "/overrides/blockedRestaurantIds", R"(["r2",null])", "blockedRestaurantIds", refused},
      {0, "/overrides/blockedRestaurantIds", R"(["r2",{"id":"r4"}])", "blockedRestaurantIds", refused},
      {0, "/overrides/blockedRestaurantIds", "null", "blockedRestaurantIds", R"(["r1"])"},
      {0, "/overrides/blockedRestaurantIds", missing, "blockedRestaurantIds", R"(["r1"])"},
      {4, "/courierIds", R"(["k9","k9"])", "courierIds", R"(["k9","k1"])"},
      {4, "/courierIds", R"("k9")", "courierIds", refused},
      {4, "/courierIds", "7", "courierIds", refused},
      {4, "/courierIds", "true", "courierIds", refused},
      {4, "/courierIds", R"({"id":"k9"})", "courierIds", refused},
      {4, "/courierIds", R"(["k9",7])", "courierIds", refused},
      {4, "/courierIds", R"(["k9",null])", "courierIds", refused},
      {4, "/courierIds", R"(["k9",{"id":"k8"}])", "courierIds", refused},
      {4, "/courierIds", R"(["k9",""])", "courierIds", refused},
      {4, "/courierIds", "null", "courierIds", R"(["k1"])"},
      {4, "/courierIds", missing, "courierIds", R"(["k1"])"},
  };
  // Each writer's stamp: a text goes back as it is, a missing one as null, any other kind
  // refuses the change.
  for (int w = 0; w < 5; ++w)
    for (const char* value : {R"("v2")", "7", "7.5", "true", R"({"at":"v2"})", R"(["v2"])", "null", missing}) {
      // Just the JSON text begins with a quotation mark, so its first character is enough to tell
      // it from the other kinds.
      const bool text = value[0] == '"';
      const bool none = value == missing || std::string_view(value) == "null";
      // The five writers times eight values add forty cases. "v2" returns as it was, null and
      // missing become null, and the remaining five kinds are refused. A list that contains "v2"
      // is one of them: the stamp must not be dug out of it.
      cases.push_back({w, "/updatedAt", value, "expectedUpdatedAt", text ? value : none ? "null" : refused});
    }

  for (const Case& c : cases) {
    const Writer& writer = writers[c.writer];
    SCOPED_TRACE(std::string(writer.name) + ": " + c.member + " = " + c.value);
    // Both records are restored first, so a case differs from the good state in exactly one
    // member.
    dispatch = realDispatch;
    pool = realPool;
    json::object& record = c.writer == 4 ? pool : dispatch;
    const std::string pointer = c.member;
    const std::size_t cut = pointer.rfind('/');
    // Splits the pointer into the object that holds the member and the member's name. "/updatedAt"
    // has its last slash at 0, so the holder is the record itself;
    // "/overrides/blockedRestaurantIds" has it at 10, which gives "overrides" as the holder.
    json::object& holder = cut == 0 ? record : record.at(pointer.substr(1, cut - 1)).as_object();
    const std::string key = pointer.substr(cut + 1);
    if (c.value == missing)
      holder.erase(key);
    else
      holder[key] = json::parse(c.value);
    CourierWorkSettings view(*ws, couriers[0].as_object());
    view.show();
    settle();
    // The record is still an object, so the settings count as read even with a spoilt member. The
    // refusal has to come from the change that needs that member.
    ASSERT_TRUE(view.dispatchSettings().has_value());
    const int before = http->size();
    const Task<void> done = writer.run(view);
    settle();
    std::vector<int> writes;
    // matching() returns indexes from the whole history of `http`, which all cases share, so those
    // before this case are left out.
    for (int i : http->matching(QString::fromLatin1(writer.method), QString::fromLatin1(writer.path)))
      if (i >= before) writes.push_back(i);
    if (!c.sent) {
      // The text after << is built just when the check fails, and then there is a write to show,
      // so front() is not called on an empty list.
      EXPECT_TRUE(writes.empty()) << http->at(writes.front()).bodyText().toStdString();
      // The card's dialog tells it, or the fee and operation editors that asked for the save.
      QString said = failureText().section(QStringLiteral(" | "), 0, 0);
      // A switch or row tells its failure in a dialog. saveDispatch and saveTariff leave it to the
      // editor that called them, so with no dialog open the sentence is taken from the failed
      // task.
      if (said.isEmpty() && done.isFailed()) said = api::friendlyError(done.error());
      // An empty id is a readable text but cannot name a record, so ["k9",""] is refused with the
      // sentence about the id and not with the one about the reply.
      EXPECT_EQ(said,
                QString::fromUtf8(std::string_view(c.value) == R"(["k9",""])" ? "Kayıt kimliği geçersiz."
                                                                              : "Sunucudan gelen yanıt okunamadı."));
      EXPECT_TRUE(view.pending().isEmpty()) << "the switch goes back";
      closeFailureDialogs();
      continue;
    }
    // Exactly one write: a second one would carry the same stamp and could be taken for a stale
    // change.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(data::member(bodyOf(writes[0]), c.key), json::parse(c.sent));
    closeFailureDialogs();
  }
}

// The card's menu forms ("Hesabı düzenle", "Kurye tarifesi") are built from a fresh read:
// each stamp, and the overrides the tariff form starts from, set in turn to each other kind,
// go out exactly as stored, or no form opens, nothing is sent and the notice says the reply
// could not be read. The account form leaves a missing stamp out; the tariff sends it as null.
TEST_F(CourierViews, TheMenuFormsCarryWhatTheyReadOrOpenNothing) {
  // The contracts document is shared by the whole program. It is kept here and put back at the
  // end, because the forms of this test need the full one from the asset file.
  const json::object saved = Contracts::document();
  Contracts::loadFile(Contracts::assetPath());
  const json::value realAccount = json::parse(R"({"courier":{"id":"k1","fullName":"Emre Kaya","phone":"0532 111 22 33",
      "updatedAt":"2026-12-01T08:00:00.000Z"},"user":{"fullName":"Emre Kaya","email":"emre@ornek.com",
      "updatedAt":"2026-12-01T07:00:00.000Z"}})");
  const json::object realDispatch = json::parse(R"({"courierId":"k1","cashOrdersEnabled":true,"posOrdersEnabled":false,
      "overrides":{"maxActivePackages":7},"updatedAt":"2026-12-01T10:00:00.000Z"})")
                                        .as_object();
  json::value account = realAccount;
  centre.on("GET", QStringLiteral("/center/accounts/couriers/k1"),
            [&account](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(account)); });
  // The saves are answered with an empty record, so a submitted form can finish and close.
  centre.on("PATCH", QStringLiteral("/center/accounts/couriers/k1"), json::object{});
  centre.on("PATCH", QStringLiteral("/couriers/k1/dispatch-settings"), json::object{});
  start();
  // One courier detail serves all the cases, so what a case leaves behind, a notice or an open
  // form, has to be cleared before the next.
  CourierDetail detail(*ws, *navigator, couriers[0].as_object());
  detail.resize(560, 900);
  detail.show();
  components::NoticeHost host(&detail, clock);
  settle();

  // Three marks that are compared by address, as are the cases built from them. `leftOut` means
  // that the body has no such member, which is not the same as sending null.
  const char* const missing = "(missing)";
  const char* const refused = nullptr;
  const char* const leftOut = "(left out)";
  struct Case {
    bool tariff;         // "Kurye tarifesi", else "Hesabı düzenle"
    const char* member;  // a pointer into the record the form reads
    const char* value;   // as JSON, or `missing`
    const char* key;     // the body member it goes to
    const char* sent;    // what that member carries, `leftOut`, or refused
  };
  std::vector<Case> cases;
  for (const char* value : {R"("v2")", "7", "7.5", "true", R"({"at":"v2"})", R"(["v2"])", "null", missing}) {
    const bool text = value[0] == '"';
    const bool none = value == missing || std::string_view(value) == "null";
    // The same eight values are tried on three stamps. A missing or null stamp of the courier or
    // the user is left out of the account form, while the tariff form sends null for it. The other
    // kinds keep the form from opening.
    cases.push_back({false, "/courier/updatedAt", value, "expectedUpdatedAt", text ? value : none ? leftOut : refused});
    cases.push_back({false, "/user/updatedAt", value, "expectedUserUpdatedAt",
                     text   ? value
                     : none ? leftOut
                            : refused});
    cases.push_back({true, "/updatedAt", value, "expectedUpdatedAt", text ? value : none ? "null" : refused});
  }
  // The account's records themselves of another kind: no stamp is taken from elsewhere.
  for (const char* value : {R"("x")", "7", R"([{"updatedAt":"v2"}])"}) {
    // Here the whole record is of another kind. The list holds an object with a stamp "v2" inside,
    // which must not be found and used.
    cases.push_back({false, "/courier", value, "expectedUpdatedAt", refused});
    cases.push_back({false, "/user", value, "expectedUserUpdatedAt", refused});
  }
  for (const char* value : {R"("x")", "7", "true", R"([{"maxActivePackages":7}])"})
    cases.push_back({true, "/overrides", value, "maxActivePackages", refused});
  // 9 differs from the usual 7, so the form can have got it just from this case's record. With no
  // overrides there is no limit to carry and the member is left out.
  cases.push_back({true, "/overrides", R"({"maxActivePackages":9})", "maxActivePackages", "9"});
  cases.push_back({true, "/overrides", "null", "maxActivePackages", leftOut});
  cases.push_back({true, "/overrides", missing, "maxActivePackages", leftOut});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tariff ? "tariff: " : "account: ") + c.member + " = " + c.value);
    account = realAccount;
    dispatch = realDispatch;
    json::object& record = c.tariff ? dispatch : account.as_object();
    const std::string pointer = c.member;
    const std::size_t cut = pointer.rfind('/');
    // A pointer with one slash leaves the record itself as the holder; "/courier/updatedAt" goes
    // one level down into "courier".
    json::object& holder = cut == 0 ? record : record.at(pointer.substr(1, cut - 1)).as_object();
    const std::string key = pointer.substr(cut + 1);
    if (c.value == missing)
      holder.erase(key);
    else
      holder[key] = json::parse(c.value);
    // A notice from the case before would satisfy the check for the sentence below, so it is
    // cleared before the form is asked for.
    host.clear();
    const QString path =
        c.tariff ? QStringLiteral("/couriers/k1/dispatch-settings") : QStringLiteral("/center/accounts/couriers/k1");
    const int before = http->size();
    if (c.tariff)
      detail.editTariff();
    else
      detail.editAccount();
    settle();
    forms::ContractDialog* form = nullptr;
    // The form is a window of its own, so it is looked for among the visible top-level widgets. If
    // none is found the pointer stays null, which is the expected result of a refusal.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<forms::ContractDialog*>(w); d && d->isVisible()) form = d;
    if (!c.sent) {
      EXPECT_EQ(form, nullptr) << "no form opens";
      // If a form did open it is closed at once, so that a failed case does not make the following
      // ones fail with it.
      if (form) form->cancel();
      settle();
      EXPECT_EQ(lastPatch(before), -1) << "a member of another kind is never sent";
      QString said;
      if (host.current())
        for (QLabel* l : host.current()->findChildren<QLabel*>())
          if (l->text() == QStringLiteral("Sunucudan gelen yanıt okunamadı.")) said = l->text();
      EXPECT_EQ(said, QStringLiteral("Sunucudan gelen yanıt okunamadı."));
      continue;
    }
    ASSERT_NE(form, nullptr);
    // Some forms ask for a reason before they can be submitted. It is typed where the field
    // exists, and the other forms go on without it.
    if (auto* reason = form->findChild<QWidget*>(QStringLiteral("field-reason")))
      QTest::keyClicks(reason, QStringLiteral("Telefon yenilendi"));
    ASSERT_TRUE(userClick(form->findChild<QPushButton*>(QStringLiteral("contract-submit"))));
    settle();
    // Earlier cases have sent to the same path, so the last PATCH must also be newer than the
    // start of this one. The form's own error is printed if it refused to submit.
    const auto patches = http->matching(QStringLiteral("PATCH"), path);
    ASSERT_TRUE(!patches.empty() && patches.back() >= before) << (form->error() ? form->error()->toStdString() : "");
    const json::object body = bodyOf(patches.back());
    if (c.sent == leftOut)
      EXPECT_FALSE(body.contains(c.key)) << json::serialize(body);
    else
      EXPECT_EQ(data::member(body, c.key), json::parse(c.sent)) << json::serialize(body);
    // A form that is still open would be found by the next case and taken for its own.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<forms::ContractDialog*>(w); d && d->isVisible()) d->cancel();
    settle();
  }
  Contracts::setDocument(saved);
}

// "Özel Havuz" of a courier whose id can be no record is refused as every other row of the
// card is, before anything is sent: the pool never gets the id.
TEST_F(CourierViews, TheSpecialPoolRefusesACourierWhoseIdIsNoRecord) {
  start();
  // "." and ".." mean the current and the parent directory in a path, so a request with such an id
  // would go to another address; the empty id would leave a gap in it. None of them can name a
  // courier.
  for (const char* id : {"..", ".", ""}) {
    SCOPED_TRACE(std::string("id \"") + id + "\"");
    json::object courier = couriers[0].as_object();
    courier["id"] = id;
    CourierWorkSettings view(*ws, courier);
    view.show();
    settle();
    const int before = http->size();
    view.toggleSpecial(true);
    settle();
    // Just PUT matters, since that is how the pool is written. Reads made while the view loads are
    // not what this test is about.
    EXPECT_TRUE(log(before).filter(QStringLiteral("PUT")).isEmpty()) << log(before).join(", ").toStdString();
    EXPECT_EQ(failureText(), QStringLiteral("Kayıt kimliği geçersiz. | Özel Havuz Güncellenemedi"));
    EXPECT_TRUE(view.pending().isEmpty());
    closeFailureDialogs();
  }
}

// The per-kilometre amount of a flat tariff is read as every amount is: one that cannot be
// read shows "—" in the note, never a missing note as if it were 0.
TEST_F(CourierViews, ThePerKilometreNoteReadsItsAmountAsEveryAmount) {
  start();
  // The stored figure and the note it leads to. A text of plain digits is accepted like the
  // number, so both forms of 150 give 1,50. A real 0 has no note at all, which is why an
  // unreadable amount may not be treated as 0: the surcharge would vanish from the card.
  const std::pair<const char*, const char*> cases[] = {{"150", "Kilometre başına +₺1,50"},
                                                       {R"("150")", "Kilometre başına +₺1,50"},
                                                       {"0", ""},
                                                       {R"("abc")", "Kilometre başına +—"},
                                                       {R"("12,5")", "Kilometre başına +—"},
                                                       {"true", "Kilometre başına +—"},
                                                       {"9223372036854775808", "Kilometre başına +—"}};
  for (const auto& [stored, note] : cases) {
    SCOPED_TRACE(stored);
    dispatch["tariff"] = json::parse(std::string(R"({"baseFeeKurus":9000,"perKilometerKurus":)") + stored + "}");
    CourierWorkSettings view(*ws, couriers[0].as_object());
    view.resize(520, 900);
    view.show();
    settle();
    auto* label = view.findChild<QLabel*>(QStringLiteral("service-price-note"));
    ASSERT_TRUE(label);
    // A hidden label counts as no note, whatever text it still holds.
    EXPECT_EQ(label->isVisible() ? label->text() : QString(), QString::fromUtf8(note));
  }
}

// A change's 2xx whose data is not the settings is not taken for them (an empty record
// would show every switch off and every restaurant open): the block reads them again.
TEST_F(CourierViews, AChangesReplyThatIsNoRecordIsReadAgain) {
  // r2 is closed and orders by cash are on. An empty record would show the opposite of both, so
  // these two values reveal whether one was accepted.
  dispatch["overrides"] = json::object{{"blockedRestaurantIds", json::array{"r2"}}};
  start();
  CourierWorkSettings view(*ws, couriers[0].as_object());
  view.show();
  settle();
  ASSERT_TRUE(view.shownOn(QStringLiteral("cashOrdersEnabled")));
  // All four changes run on the same view one after another, so each also shows that the one
  // before left the block usable.
  const struct Case {
    const char* name;
    std::function<void()> change;
    const char* method;
    const char* path;
    const char* readAgain;
  } cases[] = {
      {"a switch", [&] { view.setSwitch(QStringLiteral("posOrdersEnabled"), true); }, "PATCH", "/dispatch-settings",
       "/dispatch-settings"},
      {"a restaurant", [&] { view.setRestaurant(QStringLiteral("r1"), false); }, "PATCH", "/dispatch-settings",
       "/dispatch-settings"},
      {"a zone", [&] { view.toggleZone(QStringLiteral("z1"), true); }, "PUT", "/operation-zones",
       "/couriers/k1/operation-zones"},
      {"the special pool", [&] { view.toggleSpecial(true); }, "PUT", "/special-order-pool", "/special-order-pool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = http->size();
    c.change();
    settle();
    const auto writes = http->matching(QString::fromLatin1(c.method), QString::fromLatin1(c.path));
    ASSERT_FALSE(writes.empty());
    ASSERT_GE(writes.back(), before);
    // Counted after the write went out and before it is answered. The fresh read that precedes
    // every write is therefore already included and cannot pass for the reload.
    const int reads = int(http->matching(QStringLiteral("GET"), QString::fromLatin1(c.readAgain)).size());
    // A successful reply whose data is a text. The write counts as done, so no failure may be
    // shown, but there is nothing in the reply to display.
    http->reply(writes.back(), 200, R"({"data":"x"})");
    settle();
    EXPECT_GT(int(http->matching(QStringLiteral("GET"), QString::fromLatin1(c.readAgain)).size()), reads)
        << "read again";
    EXPECT_TRUE(view.pending().isEmpty());
    EXPECT_EQ(failureText(), QString()) << "the change was stored: no failure";
    EXPECT_TRUE(view.shownOn(QStringLiteral("cashOrdersEnabled"))) << "the service's settings, not an empty record";
    // The centre never stored the changes, so a true reload shows r2 alone and the main area. r1
    // or a zone in these lists would mean that the view kept its own guess.
    EXPECT_EQ(view.closedRestaurants(), QStringList{QStringLiteral("r2")});
    EXPECT_EQ(view.zoneSummaryText(), QStringLiteral("Merkez Geneli"));
  }
}

TEST_F(CourierViews, EachTickAsksThreeThingsForFinanceTwoOtherwiseAndNothingAfterClose) {
  for (const char* role : {"OWNER", "DISPATCHER"}) {
    staffRole = role;
    // Each role gets a new client, so the request indexes start at zero, and a new api on top of
    // it. The centre has to be connected again because it was serving the old client.
    http = std::make_shared<FakeHttpClient>();
    centre.serve(*http);
    api = makeApi();
    start();
    auto view = std::make_unique<CourierDetail>(*ws, *navigator, couriers[0].as_object());
    view->show();
    settle();
    // Moves the clock by one polling period of 15 seconds and counts just the three reads of the
    // courier detail. Other requests in the same period, such as those of the workspace, are left
    // out.
    const auto perTick = [&] {
      const int before = http->size();
      clock.advance(15'000);
      settle();
      int n = 0;
      for (const QString& line : log(before))
        if (line.contains(QLatin1String("route-projection")) || line.contains(QLatin1String("/statements/")) ||
            line.contains(QLatin1String("/center/accounts/couriers/")))
          ++n;
      return n;
    };
    EXPECT_EQ(perTick(), role == std::string("OWNER") ? 3 : 2) << role;
    // The address comes from the account read, so both roles are still expected to make it.
    EXPECT_EQ(view->email(), "emre@ornek.com");
    view.reset();
    // With the detail destroyed a further period must bring none of these requests, which shows
    // that its polling ended with it.
    EXPECT_EQ(perTick(), 0) << role;
    // The workspace was made from *api and goes before the next round puts a new api in its place.
    ws.reset();
  }
}

TEST_F(CourierViews, AStatementLoadBegunBeforeAPayoutIsDroppedWhenItAnswersAfterTheReload) {
  holdStatements = true;
  start();
  CourierDetail view(*ws, *navigator, couriers[0].as_object());
  view.show();
  settle();
  // Asks again at every call, so the size grows as loads start. The position is the order of
  // sending: 0 is the first load, 1 the tick and 2 the reload.
  auto statements = [&] { return http->matching(QStringLiteral("GET"), QStringLiteral("/statements/couriers/k1")); };
  ASSERT_EQ(statements().size(), 1u);
  http->reply(statements()[0], 200, wrap(statement(500)));
  settle();
  clock.advance(15'000);  // a tick starts before the payout and hangs
  settle();
  ASSERT_EQ(statements().size(), 2u);
  view.load();  // the reload after the payout
  settle();
  ASSERT_EQ(statements().size(), 3u);
  // The newest load answers first, with 0. Then the tick answers with the 500 from before the
  // payout; accepting it would show the courier as still holding money that was already settled.
  http->reply(statements()[2], 200, wrap(statement(0)));
  settle();
  http->reply(statements()[1], 200, wrap(statement(500)));
  settle();
  EXPECT_EQ(data::integer(data::member(data::member(data::member(*view.statement(), "detail"), "account"), "cashKurus")),
            0);
}

// A cash figure beyond the 64-bit range is no value, never 0: the money card writes it
// "—", and the money dialog's "Şimdi" line reads "—", not "Hesap kapalı." as if the
// courier held nothing.
TEST_F(CourierViews, ACashFigureBeyondTheRangeShowsAsNoValueNeverZero) {
  holdStatements = true;
  start();
  CourierDetail view(*ws, *navigator, couriers[0].as_object());
  view.show();
  settle();
  const auto statements = http->matching(QStringLiteral("GET"), QStringLiteral("/statements/couriers/k1"));
  ASSERT_EQ(statements.size(), 1u);
  json::object beyond = statement(0);
  // 1 shifted left by 63 is 9223372036854775808, one more than a signed 64-bit number can hold. It
  // is stored as an unsigned number, so it reaches the view unchanged.
  beyond["detail"].as_object()["account"].as_object()["cashKurus"] = std::uint64_t{1} << 63;
  http->reply(statements[0], 200, wrap(beyond));
  settle();
  auto text = [&](const char* key) {
    auto* label = view.findChild<QLabel*>(QString::fromLatin1(key));
    // A missing label gives a text of its own, so it cannot be confused with a label that is there
    // but empty.
    return label ? label->text() : QStringLiteral("(yok)");
  };
  // The net amount and the sentence are worked out from the cash figure. Once that is no value
  // they cannot be given either, so all three show the dash.
  EXPECT_EQ(text("courier-money-cash"), QStringLiteral("—"));
  EXPECT_EQ(text("courier-money-net"), QStringLiteral("—"));
  EXPECT_EQ(text("courier-money-sentence"), QStringLiteral("—"));

  ASSERT_TRUE(userClick(view.findChild<QWidget*>(QStringLiteral("courier-balance-receive"))));
  settle();
  EXPECT_EQ(text("courier-money-now"), QStringLiteral("Şimdi: —"));
  // The money dialog belongs to the view and is closed before the view is destroyed at the end of
  // the test.
  for (auto* dialog : view.findChildren<QDialog*>())
    if (dialog->isVisible()) dialog->reject();
  settle();
}

TEST_F(CourierViews, StopsEditorKeepsPickupsFirstAndAssignsNewOrdersWithTheirStops) {
  liveOrders = json::parse(R"([
      {"id":"o1","dailyNumber":7,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r1","centerId":"c1"},
      {"id":"o2","dailyNumber":8,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r2","centerId":"c1"}])").as_array();
  start();
  json::object courier = couriers[0].as_object();
  // The new order is still WAITING and has no courier. It gets into the editor through the last
  // argument and not through the courier's live orders.
  const json::object fresh{{"id", "o3"}, {"dailyNumber", 9}, {"status", "WAITING"}, {"restaurantId", "r1"}};
  courier_stops::CourierStopsDialog dialog(*ws, courier, {fresh});
  dialog.show();
  settle();
  ASSERT_TRUE(dialog.loaded());
  const RouteStops& stops = *dialog.stops();
  // Two stops for each of the three orders. The courier's own two fill the places 0 to 3 and the
  // new order follows with its pick-up at 4 and its drop-off at 5.
  ASSERT_EQ(stops.size(), 6u);
  EXPECT_EQ(stops[4], (RouteStop{"o3", "PICKUP"}));
  EXPECT_EQ(stops[5], (RouteStop{"o3", "DROPOFF"}));
  auto* newRow = dialog.findChild<QWidget*>(QStringLiteral("stop-row-DROPOFF:o3"));
  ASSERT_NE(newRow, nullptr);
  EXPECT_NE(newRow->findChild<QLabel*>(QStringLiteral("stop-new")), nullptr);
  // The drop-off of o3 may not pass its pick-up: its up button is off, a drag is refused.
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("stop-up-5"))->isEnabled());
  // Place 0 would put the drop-off of o3 before its own pick-up at 4. drop() answers false and
  // leaves the list as it was, so the stop is still at 5.
  EXPECT_FALSE(dialog.drop(5, 0));
  EXPECT_EQ(dialog.stops()->at(5), (RouteStop{"o3", "DROPOFF"}));
  auto* assign = dialog.findChild<QPushButton*>(QStringLiteral("stops-assign"));
  ASSERT_NE(assign, nullptr);
  EXPECT_TRUE(assign->isEnabled());  // at once, without a change
  const int before = http->size();
  ASSERT_TRUE(userClick(assign));
  settle();
  bool sent = false;
  for (int i = before; i < http->size(); ++i) {
    const QByteArray body = http->at(i).request.body;
    // The request is recognised by its body and not by its path. Requests without routeStops, such
    // as reads started by the press, are passed over.
    if (!body.contains("routeStops")) continue;
    const json::object b = json::parse(body.toStdString()).as_object();
    // The whole route is sent, the four existing stops as well as the two new ones, in the order
    // shown.
    EXPECT_EQ(b.at("routeStops").as_array().size(), 6u);
    EXPECT_EQ(b.at("routeStops").as_array()[4], json::parse(R"({"orderId":"o3","kind":"PICKUP"})"));
    sent = true;
  }
  EXPECT_TRUE(sent) << log(before).join(QLatin1Char('\n')).toStdString();
}

TEST_F(CourierViews, StopsSaveWaitsForAChangeAndSendsTheRevision) {
  liveOrders = json::parse(R"([
      {"id":"o1","dailyNumber":7,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r1","centerId":"c1"}])").as_array();
  start();
  json::object courier = couriers[0].as_object();
  // The plan is at revision 3 and its stop list is empty although the courier has an order. The
  // editor has to add the missing pick-up and drop-off itself, which gives the "2 durak" below.
  courier["routePlan"] = json::object{{"revision", 3}, {"stops", json::array{}}};
  courier_stops::CourierStopsDialog dialog(*ws, courier, {});
  dialog.show();
  settle();
  auto* save = dialog.findChild<QPushButton*>(QStringLiteral("stops-save"));
  ASSERT_NE(save, nullptr);
  // Adding those stops is not a change by the user, so there is nothing to save yet. This differs
  // from assigning new orders, where the button works at once.
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("stops-count"))->text(), "2 durak");
  EXPECT_EQ(dialog.revision(), 3);
  // Pick-up and drop-off of one order: neither may pass the other.
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("stop-down-0"))->isEnabled());
  // The first stop has nothing above it, so its up arrow is off for that reason and not because of
  // the order of pick-up and drop-off.
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("stop-up-0"))->isEnabled());
}

TEST_F(CourierViews, MovingAStopKeepsEveryRowAndTheFocusedArrow) {
  liveOrders = json::parse(R"([
      {"id":"o1","dailyNumber":7,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r1","centerId":"c1"},
      {"id":"o2","dailyNumber":8,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r2","centerId":"c1"}])").as_array();
  start();
  courier_stops::CourierStopsDialog dialog(*ws, couriers[0].as_object(), {});
  dialog.show();
  settle();
  ASSERT_TRUE(dialog.loaded());
  ASSERT_EQ(dialog.stops()->size(), 4u);
  // The rows are held by QPointer, which turns null when a widget is deleted. A list that was
  // rebuilt after the move is thereby noticed, even if it looks the same.
  QHash<QString, QPointer<QWidget>> rows;
  for (const auto& stop : *dialog.stops())
    rows.insert(stop.text(), dialog.findChild<QWidget*>(QStringLiteral("stop-row-") + stop.text()));
  // The stop at place 1 changes places with the one at 2. Both are remembered by their text, since
  // the places are what the test changes.
  const QString moved = (*dialog.stops())[1].text();
  const QString next = (*dialog.stops())[2].text();
  // The focus rests on the stop's up arrow while the stop is dragged one place down.
  QPointer<QWidget> up = rows.value(moved)->findChild<QWidget*>(QStringLiteral("stop-up-1"));
  QPointer<QWidget> down = rows.value(moved)->findChild<QWidget*>(QStringLiteral("stop-down-1"));
  // Both arrows have to be enabled, so the stop is free to move either way and the refusal of a
  // forbidden order plays no part here.
  ASSERT_TRUE(up && down && up->isEnabled() && down->isEnabled());
  up->setFocus();
  ASSERT_TRUE(dialog.drop(1, 2));
  settle();
  ASSERT_EQ((*dialog.stops())[2].text(), moved);
  ASSERT_EQ((*dialog.stops())[1].text(), next);
  // The same rows, in the new order; the arrows now name the stop's new place and the
  // focus has not moved.
  for (auto it = rows.cbegin(); it != rows.cend(); ++it) EXPECT_TRUE(it.value()) << it.key().toStdString();
  ASSERT_TRUE(up && down);
  // The names count from zero and the texts from one: place 2 is called "stop-up-2" and reads "3."
  // and "3. durağı". All of them have to be renewed on the widget that moved.
  EXPECT_EQ(down->objectName(), "stop-down-2");
  EXPECT_EQ(up->objectName(), "stop-up-2");
  EXPECT_EQ(up->accessibleName(), "3. durağı yukarı taşı");
  // The focus inside the dialog is asked for, so the result does not depend on whether the test
  // window is the active one.
  EXPECT_EQ(dialog.focusWidget(), up.data());
  EXPECT_EQ(rows.value(moved)->findChild<QLabel*>(QStringLiteral("stop-number"))->text(), "3.");
  EXPECT_LT(rows.value(next)->y(), rows.value(moved)->y());
  // The focused arrow moves the same stop back, from its new place.
  ASSERT_TRUE(up->isEnabled());
  // The key goes to the arrow that was made for place 1. If it still acted on that place it would
  // move the other stop to the top; it has to take its own stop from 2 back to 1.
  QTest::keyClick(up, Qt::Key_Space);
  settle();
  EXPECT_EQ((*dialog.stops())[1].text(), moved);
  EXPECT_TRUE(rows.value(moved));
}

TEST(CourierHistoryRules, TheQueryIsFormEncodedTrimmedAndCut) {
  // With offset 0 the page is 5 records, so opening the card stays cheap; later pages are 30. In
  // the query a plus becomes %2B and a space becomes a plus. An unescaped plus would be read as a
  // space and the phone number would not be found.
  history_pages::Query q;
  q.centerId = QStringLiteral("c1");
  q.courierId = QStringLiteral("k1");
  q.search = QStringLiteral("  +90 532  ");
  EXPECT_EQ(history_pages::pagePath(q),
            "/orders?centerId=c1&scope=HISTORY&limit=5&offset=0&q=%2B90+532&courierId=k1");
  // A further page of 30. The search text is cut from 130 to 120 characters, and "&courierId"
  // right behind it shows that no more follow. The colons of the time are escaped as %3A.
  q.offset = 35;
  q.search = QString(130, QLatin1Char('a'));
  q.completedFrom = QStringLiteral("2026-12-13T21:00:00.000Z");
  const QString path = history_pages::pagePath(q);
  EXPECT_TRUE(path.contains(QStringLiteral("limit=30&offset=35&q=") + QString(120, QLatin1Char('a')) + QStringLiteral("&courierId")))
      << path.toStdString();
  EXPECT_TRUE(path.endsWith(QStringLiteral("completedFrom=2026-12-13T21%3A00%3A00.000Z")));
}

TEST_F(CourierViews, HistoryPagesByRecordsReceivedAndSendsOneRequestAfterQuickTyping) {
  start();
  // Six finished orders of which one is delivered by a marketplace: it is received but
  // not shown, and the next page still starts after it.
  json::array finished;
  for (int i = 0; i < 40; ++i)
    finished.push_back(json::object{{"id", QStringLiteral("h%1").arg(i).toStdString()},
                                    {"dailyNumber", i + 1},
                                    {"status", "DELIVERED"}});
  // The record is marked before the handler is registered, because the handler keeps its own copy
  // of the list.
  finished[1].as_object()["marketplaceFulfillment"] = "MARKETPLACE";
  centre.on(
      "", QString(),
      [finished](const http::Request& r) {
        const QUrlQuery q(r.url);
        const int offset = q.queryItemValue(QStringLiteral("offset")).toInt();
        const int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
        json::array page;
        // The last page stops at the end of the list: an offset of 35 with a limit of 30 gives the
        // remaining 5. The total stays 40 on every page, so the card can tell when it has received
        // everything.
        for (int i = offset; i < std::min<int>(40, offset + limit); ++i) page.push_back(finished[size_t(i)]);
        return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", page}, {"total", 40}}));
      },
      isHistory);
  CourierOrderHistory history(*ws, QStringLiteral("k1"), {});
  history.show();
  const int before = http->size();
  ASSERT_TRUE(userClick(history.findChild<QWidget*>(QStringLiteral("courier-history-toggle"))));
  settle();
  auto* more = history.findChild<QPushButton*>(QStringLiteral("courier-history-more"));
  auto* moreLine = history.findChild<QFrame*>(QStringLiteral("courier-history-more-line"));
  ASSERT_TRUE(more && moreLine);
  EXPECT_TRUE(more->isVisible() && moreLine->isVisible()) << "the button stands under a thin line";
  // Comparing the places checks the layout as well: the line has to end above the button.
  EXPECT_LT(moreLine->geometry().bottom(), more->geometry().top());
  ASSERT_TRUE(userClick(more));
  settle();
  ASSERT_TRUE(userClick(more));
  settle();
  QStringList asked;
  for (int i = before; i < http->size(); ++i) {
    const QUrlQuery q(http->at(i).request.url);
    asked << q.queryItemValue(QStringLiteral("limit")) + QLatin1Char('@') + q.queryItemValue(QStringLiteral("offset"));
    EXPECT_TRUE(http->at(i).request.url.query().startsWith(QLatin1String("centerId=c1&scope=HISTORY")));
  }
  // The offset grows by what was received: 5, then 5 + 30 = 35. The first page shows 4 of its 5
  // records, so counting the rows on screen would ask from 4 and bring one record twice.
  EXPECT_EQ(asked, (QStringList{"5@0", "30@5", "30@35"}));
  // 40 records were received and one of them is not shown. The button goes because the received
  // number reached the total; waiting for 40 rows would leave it there for good.
  EXPECT_EQ(history.orders().size(), 39u);
  EXPECT_FALSE(more->isVisible());
  EXPECT_FALSE(moreLine->isVisible());

  const int typed = http->size();
  auto* search = history.findChild<QLineEdit*>(QStringLiteral("courier-history-search"));
  for (const char* t : {"+", "+9", "+90", "+90 ", "+90 5"}) {
    // Five changes 100 ms apart. The waiting starts again with each of them, so no request goes
    // out although half a second passes in all.
    search->setText(QString::fromLatin1(t));
    clock.advance(100);
    settle();
  }
  EXPECT_EQ(http->size(), typed);
  // Now 400 ms have passed since the last change, and a single request goes out with the final
  // text. The half-typed versions are never asked for.
  clock.advance(300);
  settle();
  ASSERT_EQ(http->size(), typed + 1);
  EXPECT_TRUE(http->at(typed).request.url.toString(QUrl::FullyEncoded).contains(QLatin1String("q=%2B90+5")))
      << http->at(typed).request.url.toString(QUrl::FullyEncoded).toStdString();
}

// Every collapsible card of the courier's detail shows the theme's chevron at its right
// edge, pointing down while closed and up while open ("Performans" showed an arrow "↑").
TEST_F(CourierViews, CollapsibleCardsShowTheThemesChevronAtTheirRightEdge) {
  theme::applyDesktopTheme(*qApp);
  start();
  CourierOrderHistory history(*ws, QStringLiteral("k1"), {});
  CourierPerformanceCard performance(*ws, json::object{{"id", "k1"}, {"fullName", "Işıl Çelik"}});
  // Both cards are handled as plain frames, so another collapsible card can be added with the name
  // of its toggle.
  const std::pair<QFrame*, const char*> cards[] = {{&history, "courier-history-toggle"},
                                                   {&performance, "courier-performance-toggle"}};
  for (const auto& [card, toggle] : cards) {
    SCOPED_TRACE(card->objectName().toStdString());
    card->resize(460, card->sizeHint().height());
    card->show();
    settle();
    for (const bool open : {false, true}) {
      // Looks for the painted chevron of the given direction. An empty rectangle means that it was
      // not found, for instance because the arrow still points the wrong way.
      const QRect chevron = velmora::test::chevronAt(card, open);
      ASSERT_FALSE(chevron.isEmpty()) << (open ? "open" : "closed");
      // The gap between the chevron and the card's last pixel column may be 16 at most.
      EXPECT_LE(card->width() - 1 - chevron.right(), 16) << "at the card's right edge";
      EXPECT_LE(chevron.top(), 40) << "in the card's header";
      // The press comes at the end of the closed round, so the second round meets the open card.
      // It has grown by then and gets its new preferred height before it is looked at.
      if (!open) {
        ASSERT_TRUE(userClick(card->findChild<QWidget*>(QString::fromLatin1(toggle))));
        settle();
        card->resize(460, card->sizeHint().height());
        settle();
      }
    }
  }
}

TEST_F(CourierViews, OnlyTheLatestHistoryLoadLands) {
  start();
  CourierOrderHistory history(*ws, QStringLiteral("k1"), {});
  // The history is held back before the card is opened, so that both of its loads are waiting at
  // the same time.
  centre.hold("", QString(), isHistory);
  history.show();
  ASSERT_TRUE(userClick(history.findChild<QWidget*>(QStringLiteral("courier-history-toggle"))));
  // Opening the card starts the first load and the payment filter starts a second while the first
  // is unanswered. The first reply would show orders that do not fit the filter.
  history.setPayment(QStringLiteral("CASH"));
  settle();
  const auto asked = http->matching(QStringLiteral("GET"), QStringLiteral("/orders"));
  ASSERT_GE(asked.size(), 2u);
  const int second = asked.back();
  // The live order list uses the same path and may have been asked earlier, so the last two
  // requests are taken as the two loads of the history.
  const int first = asked[asked.size() - 2];
  // The newer load is answered first and the older one after it. Just the order called "new" may
  // be left; if the late reply were accepted it would replace or join it.
  http->reply(second, 200, wrap(json::parse(R"({"items":[{"id":"new","status":"DELIVERED"}],"total":1})")));
  settle();
  http->reply(first, 200, wrap(json::parse(R"({"items":[{"id":"old","status":"DELIVERED"}],"total":1})")));
  settle();
  ASSERT_EQ(history.orders().size(), 1u);
  EXPECT_EQ(history.orders()[0].at("id"), "new");
}

// The range picker answers as the user would; it remembers what it was asked.
struct RangeAnswer : forms::Pickers {
  // No value means that the user closed the picker without choosing.
  std::optional<forms::DateRange> answer;
  std::vector<forms::DateRangeOptions> asked;
  // The answer is ready at once, so the card can go on without a window being opened or pressed.
  Task<std::optional<forms::DateRange>> pickDateRange(QWidget*, const forms::DateRangeOptions& options) override {
    asked.push_back(options);
    return resolvedTask(answer);
  }
};

// "Tarih Seç" asks the range picker for days up to today from 1 January three years back;
// a picked range is sent and shown in the select, a cancelled one sends nothing and
// leaves the choice in force. Selects with a value chosen turn green; every row has its
// top line and a chevron.
TEST_F(CourierViews, HistoryTakesACustomRangeAndShowsTheChosenSelects) {
  theme::applyDesktopTheme(*qApp);
  start();
  json::array finished = json::parse(R"([
      {"id":"h1","dailyNumber":12,"status":"DELIVERED","restaurantId":"r1","deliveredAt":"2026-12-05T11:30:00.000Z",
       "pickup":{"label":"Moda Balık"},"dropoff":{"label":"Caferağa, Moda Cad. 12"}},
      {"id":"h2","dailyNumber":13,"status":"CANCELLED","restaurantId":"r2","cancelledAt":"2026-12-09T08:00:00.000Z",
       "dropoff":{"label":"Osmanağa, Söğütlüçeşme Cad. 4"}}])").as_array();
  centre.on(
      "", QString(),
      [finished](const http::Request&) {
        return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", finished}, {"total", 2}}));
      },
      isHistory);
  RangeAnswer picker;
  // The pickers are set for the whole program and this one lives on the test's stack. It is taken
  // out again at the end, or a later test would call an object that is gone.
  forms::setPickers(&picker);
  CourierOrderHistory history(*ws, QStringLiteral("k1"), {});
  history.resize(560, 420);
  history.show();
  ASSERT_TRUE(userClick(history.findChild<QWidget*>(QStringLiteral("courier-history-toggle"))));
  settle();
  auto* date = history.findChild<QComboBox*>(QStringLiteral("courier-history-date"));
  auto* payment = history.findChild<QComboBox*>(QStringLiteral("courier-history-payment"));
  ASSERT_TRUE(date && payment);
  const auto chosen = [](QComboBox* box) { return box->property("chosen").toBool(); };
  // A click on an item of the open list, as the user chooses (also the item in force).
  const auto choose = [](QComboBox* box, int index) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  };
  EXPECT_EQ(date->itemText(date->count() - 1), QStringLiteral("Tarih Seç"));
  // Today is taken from the test clock as a day in Istanbul, so the expected limits do not depend
  // on the date or the time zone of the machine.
  const QDate today = history_filters::istanbulDayOf(clock.now());

  struct Case {
    const char* name;
    std::optional<forms::DateRange> answer;
    QString shown;        // the select's text afterwards
    bool sent;            // a page was asked for
  };
  // The order matters: the third case cancels over the range that the second one set, and the
  // fourth replaces it. One day is shown as a single date and not as a range from itself to
  // itself.
  const Case cases[] = {
      {"cancelled", std::nullopt, QStringLiteral("Tüm Tarihler"), false},
      {"a range", forms::DateRange{QDate(2026, 12, 5), QDate(2026, 12, 12)}, QStringLiteral("5 Ara – 12 Ara"), true},
      {"cancelled over a range", std::nullopt, QStringLiteral("5 Ara – 12 Ara"), false},
      {"one day", forms::DateRange{QDate(2026, 12, 9), QDate(2026, 12, 9)}, QStringLiteral("9 Ara"), true},
  };
  // The range that the picker should offer next time. It changes only when a choice was accepted,
  // so after a cancel the earlier range is still expected.
  std::optional<forms::DateRange> before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picker.answer = c.answer;
    const int sent = http->size();
    choose(date, date->count() - 1);  // the last item, "Tarih Seç" (or the range in force)
    settle();
    ASSERT_FALSE(picker.asked.empty());
    const auto& asked = picker.asked.back();
    EXPECT_EQ(asked.helpText, QStringLiteral("Gün ya da tarih aralığı seçin"));
    EXPECT_EQ(asked.first, QDate(today.year() - 3, 1, 1));
    EXPECT_EQ(asked.last, today);
    EXPECT_EQ(asked.initial, before);
    EXPECT_EQ(date->currentText(), c.shown);
    // The select counts as chosen whenever it shows something other than all dates, which also
    // holds after a cancel over a range.
    EXPECT_EQ(chosen(date), c.shown != QStringLiteral("Tüm Tarihler"));
    EXPECT_EQ(http->size() > sent, c.sent);
    if (c.sent) {
      const QUrlQuery q(http->at(http->size() - 1).request.url);
      // Both ends are sent, for a single day too, since the service filters by times and not by
      // days.
      EXPECT_TRUE(q.hasQueryItem(QStringLiteral("completedFrom")) && q.hasQueryItem(QStringLiteral("completedTo")));
      before = c.answer;
    }
  }
  choose(payment, 1);
  settle();
  EXPECT_EQ(payment->currentText(), QStringLiteral("Nakit"));
  EXPECT_TRUE(chosen(payment));
  EXPECT_FALSE(chosen(history.findChild<QComboBox*>(QStringLiteral("courier-history-restaurant"))));
  // The same select with nothing chosen and with a choice does not look the same.
  const QColor idle = history.findChild<QComboBox*>(QStringLiteral("courier-history-restaurant"))->grab().toImage().pixelColor(6, 17);
  const QColor picked = payment->grab().toImage().pixelColor(6, 17);
  EXPECT_NE(idle, picked);

  for (const char* id : {"h1", "h2"}) {
    auto* row = history.findChild<QFrame*>(QStringLiteral("courier-history-") + QString::fromLatin1(id));
    ASSERT_TRUE(row) << id;
    EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("courier-history-chevron"))) << id;
    const QImage shot = row->grab().toImage();
    // The top line is read from the first row of pixels in the middle of the record's row. The
    // first record is checked as well, so the line is not limited to the gaps between records.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 0), theme::color(theme::tableLine)) << id << ": its top line";
  }
  velmora::test::saveScreen(history, QStringLiteral("couriers"), QStringLiteral("courier_history_custom_range"));
  forms::setPickers(nullptr);
}

// The restaurant select offers every restaurant of the workspace, also one added after
// the card was made, in name order, and keeps the one chosen (the same select, in place).
TEST_F(CourierViews, HistoryOffersRestaurantsAddedLater) {
  start();
  CourierOrderHistory history(*ws, QStringLiteral("k1"), {});
  history.resize(560, 420);
  history.show();
  ASSERT_TRUE(userClick(history.findChild<QWidget*>(QStringLiteral("courier-history-toggle"))));
  settle();
  auto* box = history.findChild<QComboBox*>(QStringLiteral("courier-history-restaurant"));
  ASSERT_TRUE(box);
  const auto offered = [&] {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  };
  // The names are sorted by the Turkish alphabet, with the entry for all restaurants kept at the
  // top. The centre lists Moda Balık first, so its own order is not what is shown.
  EXPECT_EQ(offered(), (QStringList{"Tüm Restoranlar", "Çiya", "Moda Balık"}));
  box->showPopup();
  QAbstractItemView* view = box->view();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view->visualRect(view->model()->index(2, 0)).center());
  settle();
  ASSERT_EQ(box->currentText(), QStringLiteral("Moda Balık"));
  // The restaurant is added to the centre's list through the reference and reaches the card
  // through a new read of the workspace. The card itself is not made again.
  restaurants.push_back(json::parse(R"({"id":"r3","name":"Ayva","centerId":"c1"})"));
  await(ws->refresh(true));
  settle();
  EXPECT_EQ(offered(), (QStringList{"Tüm Restoranlar", "Ayva", "Çiya", "Moda Balık"}));
  // Ayva sorts first and pushes Moda Balık from place 2 to 3. A select that kept the place would
  // now show Çiya, so the choice has to be kept by the restaurant.
  EXPECT_EQ(box->currentText(), QStringLiteral("Moda Balık")) << "the choice stays";
  EXPECT_TRUE(box->property("chosen").toBool());
  // The new one can be chosen.
  const int sent = http->size();
  box->showPopup();
  // The list view from before the refresh is used again, so this also relies on the select being
  // the same widget. Place 1 is now Ayva, which must send r3.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view->visualRect(view->model()->index(1, 0)).center());
  settle();
  ASSERT_GT(http->size(), sent);
  EXPECT_EQ(QUrlQuery(http->at(http->size() - 1).request.url).queryItemValue(QStringLiteral("restaurantId")),
            QStringLiteral("r3"));
}

TEST(CourierPerformanceRules, DurationsRangesAndRows) {
  using namespace courier_operation_settings;
  // Seconds are rounded to whole minutes, half a minute upwards: 29 gives 0 and 30 gives 1.
  // Rounding comes before the split into hours, so 3599 becomes 60 minutes and reads "1 sa 0 dk",
  // not "60 dk". 5430 is 90.5 minutes, so 91. A negative time counts as 0.
  const std::vector<std::pair<double, const char*>> durations{
      {29, "0 dk"}, {30, "1 dk"}, {-5, "0 dk"}, {3600, "1 sa 0 dk"}, {5430, "1 sa 31 dk"}, {3599, "1 sa 0 dk"}};
  for (const auto& [s, text] : durations) EXPECT_EQ(performanceDuration(s), QString::fromUtf8(text)) << s;

  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-14T10:20:30.000Z"), Qt::ISODateWithMs);
  // All dates for a courier created two years ago, or with no readable creation: 400 days.
  for (const char* created : {"2024-12-01T00:00:00.000Z", "", "dün"}) {
    // The end is rounded up to the next full minute, from 10:20:30 to 10:21:00. The start is 400
    // days earlier: 365 days lead to 14 December 2025 and 35 more to 9 November. An unreadable
    // creation date falls back to the same limit.
    const auto [from, to] = courierPerformanceRange(HistoryDate::all, now, QString::fromLatin1(created));
    EXPECT_EQ(to, "2026-12-14T10:21:00.000Z");
    EXPECT_EQ(from, "2025-11-09T10:21:00.000Z") << created;
  }
  const auto [from, to] = courierPerformanceRange(HistoryDate::all, now, QStringLiteral("2026-12-01T08:00:00.000Z"));
  // A courier created within the 400 days starts at the creation time, which is used as it is and
  // not rounded.
  EXPECT_EQ(from, "2026-12-01T08:00:00.000Z");

  // The waits test the averages: the same 600 seconds once with no measured delivery and once with
  // four.
  const json::object reply = json::parse(R"({"deliveredCount":12,"restaurantWaitSeconds":600,"restaurantWaitMeasuredCount":0,
      "dropoffWaitSeconds":600,"dropoffWaitMeasuredCount":4,"earningKurus":150000,"averageDeliverySeconds":0})").as_object();
  const auto rows = courierPerformanceRows(reply, false);
  ASSERT_EQ(rows.size(), 8u);
  // Without a measured delivery there is nothing to divide by, so a dash is shown in place of the
  // 600 seconds. With four the average is 150 seconds, or 2.5 minutes, which rounds to 3. A stored
  // average of 0 is a value and reads "0 dk".
  EXPECT_EQ(rows[4].second, "–");
  EXPECT_EQ(rows[5].second, "10 dk · ort. 3 dk");
  EXPECT_EQ(rows[7].second, "0 dk");
  // The second argument adds three rows to the eight. If the reply says that money is hidden they
  // stay out even when asked for. Removing the average from the record gives a dash, in contrast
  // to the stored 0 above.
  EXPECT_EQ(courierPerformanceRows(reply, true).size(), 11u);
  json::object hidden = reply;
  hidden["moneyHidden"] = true;
  hidden.erase("averageDeliverySeconds");
  EXPECT_EQ(courierPerformanceRows(hidden, true).size(), 8u);
  EXPECT_EQ(courierPerformanceRows(hidden, true).back().second, "–");
}

TEST_F(CourierViews, PerformanceIgnoresFiguresOfAnotherCourier) {
  start();
  CourierPerformanceCard card(*ws, couriers[0].as_object());
  card.show();
  ASSERT_TRUE(userClick(card.findChild<QWidget*>(QStringLiteral("courier-performance-toggle"))));
  settle();
  const auto asked = http->matching(QStringLiteral("GET"), QStringLiteral("/couriers/k1/performance"));
  ASSERT_EQ(asked.size(), 1u);
  // The request was for k1 but the record names k2. Its figures are dropped, since they would be
  // shown under the wrong courier's name.
  http->reply(asked[0], 200, wrap(json::parse(R"({"courierId":"k2","deliveredCount":5})")));
  settle();
  EXPECT_FALSE(card.figures().has_value());
  // After a minute the card asks again by itself, so a dropped reply leaves it empty just until
  // the next round. The second reply names k1 and is taken.
  clock.advance(60'000);
  settle();
  const auto again = http->matching(QStringLiteral("GET"), QStringLiteral("/couriers/k1/performance"));
  ASSERT_EQ(again.size(), 2u);
  http->reply(again[1], 200, wrap(json::parse(R"({"courierId":"k1","deliveredCount":5})")));
  settle();
  ASSERT_TRUE(card.figures().has_value());
}

// A money figure of the performance card beyond the 64-bit range shows "—", never 0; one
// in the range is written as it is.
TEST_F(CourierViews, PerformanceMoneyBeyondTheRangeShowsAsNoValue) {
  start();
  const auto& cases = velmora::test::kMoneyFigures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    CourierPerformanceCard card(*ws, couriers[0].as_object());
    card.show();
    ASSERT_TRUE(userClick(card.findChild<QWidget*>(QStringLiteral("courier-performance-toggle"))));
    settle();
    const auto asked = http->matching(QStringLiteral("GET"), QStringLiteral("/couriers/k1/performance"));
    ASSERT_FALSE(asked.empty());
    // One figure goes into three amounts, so a case covers three lines of the card.
    const std::string f = c.figure;
    http->reply(asked.back(), 200,
                wrap(json::parse(R"({"courierId":"k1","deliveredCount":5,"earningKurus":)" + f +
                                 R"(,"cashReturnedKurus":)" + f + R"(,"posCollectedKurus":)" + f + "}")));
    settle();
    // Finds a line by its title and returns the text beside it. It walks the numbered lines until
    // one is missing, so it does not depend on their order, and a title that is not there gives
    // "<no line>".
    const auto value = [&](const char* name) {
      for (int i = 0; auto* line = card.findChild<QWidget*>(QStringLiteral("courier-performance-%1").arg(i)); ++i) {
        const auto labels = line->findChildren<QLabel*>();
        if (labels.size() == 2 && labels[0]->text() == QString::fromUtf8(name)) return labels[1]->text();
      }
      return QStringLiteral("<no line>");
    };
    for (const char* name : {"Toplam Hak Ediş", "Toplam Nakit İadesi", "Toplam POS"})
      EXPECT_EQ(value(name), QString::fromUtf8(c.shown)) << name;
  }
}

TEST(CourierAccountRules, SaveWaitsForEveryRule) {
  using courier_account::accountReady;
  // A good value for each field. The checks below change one at a time, so a refusal can be traced
  // to a single rule.
  const QString name = QStringLiteral("Emre Kaya"), phone = QStringLiteral("(0532) 111 22 33"),
                mail = QStringLiteral("emre@ornek.com");
  // The last argument says whether a login exists already. If so the password may stay empty,
  // which keeps the old one; without a login it has to be given.
  EXPECT_TRUE(accountReady(name, phone, mail, QString(), true));
  EXPECT_FALSE(accountReady(name, phone, mail, QString(), false));
  EXPECT_TRUE(accountReady(name, phone, mail, QStringLiteral("Guclu.Sifre1"), false));
  EXPECT_FALSE(accountReady(name, QStringLiteral("532 111 22 3"), mail, QString(), true));  // 9 digits
  // The name is measured without the spaces around it, so this one is a single letter.
  EXPECT_FALSE(accountReady(QStringLiteral(" E "), phone, mail, QString(), true));
  EXPECT_FALSE(accountReady(name, phone, QStringLiteral("emre@ornek"), QString(), true));
  EXPECT_FALSE(accountReady(name, phone, QStringLiteral("em re@ornek.com"), QString(), true));
  // A typed password has to meet the rules even if a login exists and none was needed. The first
  // has seven characters and the second has no special character.
  EXPECT_FALSE(accountReady(name, phone, mail, QStringLiteral("Kisa.1a"), true));
  EXPECT_FALSE(accountReady(name, phone, mail, QStringLiteral("Ozelsizsifre1"), true));
}

TEST_F(CourierViews, LoginAccountSendsAPasswordOnlyWhenTyped) {
  start();
  for (const bool withUser : {false, true}) {
    // The first handler covers the save and is registered before the one for GET, which then takes
    // over the reading of the account.
    centre.on("", QStringLiteral("/center/accounts/couriers/k1"), json::object{});
    centre.on(
        "GET", QStringLiteral("/center/accounts/couriers/k1"),
        json::parse(
            withUser
                ? R"({"courier":{"fullName":"Emre Kaya","phone":"0532 111 22 33","updatedAt":"c1"},
                 "user":{"email":"emre@ornek.com","updatedAt":"u1"}})"
                : R"({"courier":{"fullName":"Emre Kaya","phone":"0532 111 22 33","updatedAt":"c1"},"user":null})"));
    courier_account::CourierAccountDialog dialog(*ws, QStringLiteral("k1"));
    dialog.show();
    settle();
    auto* save = dialog.findChild<QPushButton*>(QStringLiteral("courier-account-save"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("courier-account-name"))->text(), "Emre Kaya");
    // Without a login the address alone is not enough: the save stays off until a password is
    // there as well.
    if (!withUser) {
      EXPECT_FALSE(save->isEnabled());
      dialog.findChild<QLineEdit*>(QStringLiteral("courier-account-email"))->setText(QStringLiteral("emre@ornek.com"));
      EXPECT_FALSE(save->isEnabled());
      dialog.findChild<QLineEdit*>(QStringLiteral("courier-account-password"))->setText(QStringLiteral("Guclu.Sifre1"));
    }
    ASSERT_TRUE(save->isEnabled()) << withUser;
    const int before = http->size();
    ASSERT_TRUE(userClick(save));
    settle();
    const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/center/accounts/couriers/k1"));
    ASSERT_FALSE(patches.empty());
    ASSERT_GE(patches.back(), before);
    const json::object body = bodyOf(patches.back());
    // With a login the password is not sent when it was not typed, so the old one stays. The
    // user's stamp is sent just when there is a user record to protect. The courier's stamp goes
    // along both times.
    EXPECT_EQ(body.contains("password"), !withUser);
    EXPECT_EQ(body.contains("expectedUserUpdatedAt"), withUser);
    EXPECT_EQ(body.at("expectedUpdatedAt"), "c1");
    EXPECT_EQ(body.at("phone"), "0532 111 22 33");
  }
}

// The login account's save carries both stamps exactly as read (the user's left out and the
// courier's null when missing); a stamp of another kind sends nothing, says the reply could
// not be read, reads the account again and keeps what was typed.
TEST_F(CourierViews, LoginAccountSendsItsStampsAsReadOrNothing) {
  start();
  centre.on("", QStringLiteral("/center/accounts/couriers/k1"), json::object{});
  // A text and null may be sent on; the number, the flag, the object and the list may not. Each is
  // tried in the courier's and in the user's stamp while the other one stays good.
  for (const char* stamp : {R"("s1")", "null", "7", "true", "{}", R"(["s1"])"}) {
    for (const char* part : {"courier", "user"}) {
      SCOPED_TRACE(std::string(part) + " " + stamp);
      json::value account =
          json::parse(R"({"courier":{"fullName":"Emre Kaya","phone":"0532 111 22 33","updatedAt":"c1"},
                 "user":{"email":"emre@ornek.com","updatedAt":"u1"}})");
      account.at(part).as_object()["updatedAt"] = json::parse(stamp);
      centre.on("GET", QStringLiteral("/center/accounts/couriers/k1"), account);
      courier_account::CourierAccountDialog dialog(*ws, QStringLiteral("k1"));
      dialog.show();
      settle();
      // Gives the save something to send, and serves later to show that reading the account again
      // does not overwrite what was typed.
      dialog.findChild<QLineEdit*>(QStringLiteral("courier-account-name"))->setText(QStringLiteral("Emre Can Kaya"));
      const int before = http->size();
      // Counted after the dialog has loaded, so one more read can come just from the refused save.
      const auto reads = http->matching(QStringLiteral("GET"), QStringLiteral("/center/accounts/couriers/k1")).size();
      ASSERT_TRUE(userClick(dialog.findChild<QPushButton*>(QStringLiteral("courier-account-save"))));
      settle();
      const json::value read = json::parse(stamp);
      if (read.is_string() || read.is_null()) {
        const int patch = lastPatch(before);
        ASSERT_GE(patch, 0);
        const json::object body = bodyOf(patch);
        // The two stamps treat null differently: the courier's is sent as null, while the user's
        // is left out of the body.
        if (part == std::string("courier")) {
          EXPECT_EQ(body.at("expectedUpdatedAt"), read);
        } else {
          EXPECT_EQ(body.contains("expectedUserUpdatedAt"), read.is_string());
          if (read.is_string()) EXPECT_EQ(body.at("expectedUserUpdatedAt"), read);
        }
        continue;
      }
      EXPECT_EQ(lastPatch(before), -1) << "a stamp of another kind is never sent";
      EXPECT_EQ(http->matching(QStringLiteral("GET"), QStringLiteral("/center/accounts/couriers/k1")).size(), reads + 1)
          << "the account is read again";
      // The centre still answers with the old name, so the new one in the field shows that the
      // second read left the typing alone.
      EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("courier-account-name"))->text(), "Emre Can Kaya");
      bool said = false;
      for (auto* l : dialog.findChildren<QLabel*>())
        said |= l->isVisible() && l->text() == QStringLiteral("Sunucudan gelen yanıt okunamadı.");
      EXPECT_TRUE(said);
    }
  }
}

TEST_F(CourierViews, AutomaticSwitchHoldsItsValueUntilTheVersionMovesAndOfflineSendsNoKey) {
  start();
  json::object courier = couriers[0].as_object();
  // The version lets the view decide between what it was told by the write and what the courier's
  // record says.
  courier["automaticOfferControl"] = json::object{{"paused", false}, {"version", 4}};
  CourierOperationSettings view(*ws, courier, std::nullopt, [](json::object) { return resolvedTask(); });
  view.show();
  EXPECT_TRUE(view.automaticShown());
  auto sent = view.setAutomatic(false);
  settle();
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/couriers/k1/automatic-offer-control"));
  ASSERT_EQ(patches.size(), 1u);
  // The version on screen goes along so that the service can notice a change in between. The key
  // lets it recognise a repeat of the same request; taking the courier offline below goes without
  // one.
  EXPECT_EQ(bodyOf(patches[0]).at("expectedControlVersion"), 4);
  EXPECT_FALSE(http->at(patches[0]).header("Idempotency-Key").isEmpty());
  http->reply(patches[0], 200, wrap(json::object{{"paused", true}, {"version", 5}}));
  settle();
  // The reply at version 5 is newer than the record at version 4 that the view was given, so the
  // switch keeps the reply's value. Going back to the record would make it jump until the next
  // refresh.
  EXPECT_FALSE(view.automaticShown());  // the record still says version 4, not paused
  courier["automaticOfferControl"] = json::object{{"paused", false}, {"version", 6}};
  view.setInputs(courier, std::nullopt);
  EXPECT_TRUE(view.automaticShown());  // a newer record wins

  courier["availability"] = "ONLINE";
  view.setInputs(courier, std::nullopt);
  auto* offline = view.findChild<QPushButton*>(QStringLiteral("courier-offline"));
  ASSERT_NE(offline, nullptr);
  EXPECT_TRUE(offline->isVisible());
  view.takeOffline();
  settle();
  // takeOffline asks for confirmation and sends nothing by itself. The accept button is looked for
  // among all visible widgets, since the question may be a window of its own.
  QPushButton* accept = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String("confirmAccept") && w->isVisible()) accept = qobject_cast<QPushButton*>(w);
  ASSERT_NE(accept, nullptr);
  ASSERT_TRUE(userClick(accept));
  settle();
  const auto offlines = http->matching(QStringLiteral("PATCH"), QStringLiteral("/couriers/k1/availability"));
  ASSERT_EQ(offlines.size(), 1u);
  EXPECT_TRUE(http->at(offlines[0]).header("Idempotency-Key").isEmpty());
  EXPECT_EQ(bodyOf(offlines[0]).at("availability"), "OFFLINE");
}

// "İade Ücreti" of a stored extra fee the program cannot read shows "—" and opens empty
// with the note; Kaydet sends nothing until a fee is typed, never a made-up 0.
TEST_F(CourierViews, ReturnExtraOfAnUnreadableFeeOpensEmptyAndSendsNoMadeUpFigure) {
  start();
  // The changes handed to the save function are collected here, so this test needs no request to
  // the service. The list grows over all the cases.
  std::vector<std::int64_t> sent;
  for (const auto& c : velmora::test::withMistyped(velmora::test::kOrderMoneyFigures)) {
    SCOPED_TRACE(c.figure);
    const json::object settings{
        {"returnPricing",
         json::parse(std::string(R"({"withReturn":{"mode":"ORDER_FEE","extraKurus":)") + c.figure + "}}")}};
    CourierOperationSettings view(*ws, couriers[0].as_object(), settings, [&sent](json::object change) {
      // as_int64 throws if the figure is missing or of another kind, so something other than a
      // whole number cannot slip in.
      sent.push_back(change.at("returnPricing").at_pointer("/withReturn/extraKurus").as_int64());
      return resolvedTask();
    });
    view.resize(560, 700);
    view.show();
    // The shared check gets a way to read what was sent and a way to let the view settle, so it
    // can press, look, type and press again for any money setting.
    velmora::test::pressMoneySetting(
        view.findChild<EditableSetting*>(QStringLiteral("courier-return-extra")), c, [&sent] { return sent; },
        [] { settle(); });
  }
}

TEST_F(CourierViews, SpeedFactorRowCarriesItsHelpOnlyWhenTheGuideHasIt) {
  start();
  const json::object saved = Contracts::document();
  const json::object part{{"heading", "Öğrenilen hız"}, {"value", "×1,25"}, {"text", "Kurye ortalamadan hızlı."},
                          {"shapes", json::array{}}};
  const json::object settings{{"speedFactor", 1.25}};
  for (const bool withHelp : {true, false}) {
    json::object guide;
    // The second guide has a title but no parts. A button for it would open an empty explanation,
    // so it has to be treated like no guide.
    if (withHelp) guide["COURIER_SPEED_FACTOR_HELP"] = json::object{{"title", "Hız Katsayısı Nedir?"}, {"parts", json::array{part}}};
    else guide["COURIER_SPEED_FACTOR_HELP"] = json::object{{"title", "Başlıksız değil"}, {"parts", json::array{}}};
    // The view takes the guide from the program-wide document, so it is replaced before the view
    // is built and put back after the loop.
    Contracts::setDocument(json::object{{"guide", guide}});
    CourierOperationSettings view(*ws, couriers[0].as_object(), settings, [](json::object) { return resolvedTask(); });
    view.show();
    settle();
    auto* row = view.findChild<QWidget*>(QStringLiteral("courier-speed-factor"));
    ASSERT_NE(row, nullptr) << withHelp;
    auto* help = row->findChild<QAbstractButton*>(QStringLiteral("courier-speed-factor-help"));
    EXPECT_EQ(help != nullptr, withHelp);
    if (!help) continue;
    EXPECT_TRUE(help->toolTip().startsWith(QStringLiteral("Hız Katsayısı Nedir?")));
    ASSERT_TRUE(userClick(help));
    settle();
    auto* dialog = view.findChild<QDialog*>(QStringLiteral("courier-speed-factor-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Hız Katsayısı Nedir?");
    dialog->close();
  }
  Contracts::setDocument(saved);
}

// Renders the courier detail and the stops editor to PNG files under
// <build>/test-output/couriers/ for a visual check.
TEST_F(CourierViews, TheDialogDimsItsWindowAndClosesBesideTheCardByEscOrItsButton) {
  start();
  QWidget window;
  window.resize(1200, 900);
  window.show();
  // Three ways to close, each on a dialog of its own, because each must finish the task and remove
  // the dialog.
  for (const std::string how : {"beside", "esc", "button"}) {
    Task<void> shown = courier_detail::showCourierDetail(&window, *ws, *navigator, couriers[0].as_object());
    settle();
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("courier-detail-dialog"));
    ASSERT_NE(dialog, nullptr) << how;
    // the scrim over the whole window, the detail on a card 560 wide and the window less 64
    // (at most 780) high
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint) << how;
    // The dialog is a window of its own, so its place is compared in screen coordinates with the
    // top left corner of the window behind it.
    EXPECT_EQ(dialog->geometry(), QRect(window.mapToGlobal(QPoint(0, 0)), window.size())) << how;
    auto* detail = dialog->findChild<CourierDetail*>(QStringLiteral("courier-detail"));
    ASSERT_NE(detail, nullptr) << how;
    // 900 less 64 would be 836, so the limit of 780 decides the height here.
    EXPECT_EQ(detail->size(), QSize(560, 780)) << how;
    const QImage shot = dialog->grab().toImage();
    // A picture of the dialog alone cannot show the dimming of what lies behind it, so the helper
    // looks at the dialog and the window together. The card has to be fully opaque, or the window
    // would show through the courier's data.
    EXPECT_TRUE(test_support::dimsWindowAt(dialog, &window, QPoint(5, 5))) << how << ": the window behind is dimmed";
    const QPoint inCard = detail->mapTo(dialog, QPoint(detail->width() / 2, detail->height() - 5));
    EXPECT_EQ(shot.pixelColor(inCard).alpha(), 255) << how << ": the card is not dimmed";
    // The window is resized while the dialog is open, and the scrim has to cover the new size at
    // once. The size is then restored for the presses that follow.
    window.resize(1000, 860);
    EXPECT_EQ(dialog->geometry(), QRect(window.mapToGlobal(QPoint(0, 0)), window.size())) << how << ": follows its window";
    window.resize(1200, 900);

    // The task stays open as long as the dialog does, so a caller can wait for the user to finish.
    EXPECT_FALSE(shown.isSettled()) << how;
    if (how == "beside") {
      QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    } else if (how == "esc") {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      ASSERT_TRUE(userClick(dialog->findChild<QAbstractButton*>(QStringLiteral("courier-detail-close"))));
    }
    settle();
    EXPECT_TRUE(shown.isSettled()) << how;
    // A dialog that deletes itself later does so by an event that a nested loop may leave in the
    // queue. It is delivered here, or findChild could still see the closed one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("courier-detail-dialog")), nullptr) << how;
  }
  // a press on the card itself keeps it open
  Task<void> shown = courier_detail::showCourierDetail(&window, *ws, *navigator, couriers[0].as_object());
  settle();
  auto* dialog = window.findChild<QDialog*>(QStringLiteral("courier-detail-dialog"));
  ASSERT_NE(dialog, nullptr);
  auto* card = dialog->findChild<CourierDetail*>(QStringLiteral("courier-detail"))->parentWidget();
  // The press is sent to the dialog itself at a point inside the card, so it is the position that
  // must keep it open and not the widget that happens to receive it.
  QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, card->geometry().center());
  settle();
  EXPECT_FALSE(shown.isSettled());
  dialog->reject();
  settle();
  EXPECT_TRUE(shown.isSettled());
}

// An order of the courier opens in its own dialog: a card 470 wide above the courier's, over
// the one scrim that dims the window and the courier's card under it; a press beside the card
// closes it and leaves the courier's open.
TEST_F(CourierViews, AnOrderOpensOnACardOverTheCourierDialog) {
  liveOrders = json::parse(R"([
      {"id":"o1","dailyNumber":7,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r1","centerId":"c1"}])")
                   .as_array();
  start();
  QWidget window;
  window.resize(1200, 900);
  window.show();
  Task<void> shown = courier_detail::showCourierDetail(&window, *ws, *navigator, couriers[0].as_object());
  settle();
  auto* courierDialog = window.findChild<QDialog*>(QStringLiteral("courier-detail-dialog"));
  ASSERT_NE(courierDialog, nullptr);
  QAbstractButton* open = nullptr;
  // More than one button may carry this name, so the visible one is taken; a hidden one could not
  // be pressed.
  for (auto* b : courierDialog->findChildren<QAbstractButton*>())
    if (b->objectName() == QLatin1String("order-detail-o1") && b->isVisible()) open = b;
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(userClick(open));
  settle();
  auto* dialog = courierDialog->findChild<QDialog*>(QStringLiteral("courier-order-dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
  auto* detail = dialog->findChild<OrderDetail*>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->width(), 470);
  // The order's dialog and the courier's lie over the same window. Two scrims would darken it
  // twice, so the combined picture has to match a single one.
  EXPECT_TRUE(test_support::dimsWindowAt(dialog, &window, QPoint(5, 5))) << "the window dimmed once";
  // The dialog may be deleted when it closes. The guarded pointer turns null then, and either that
  // or a hidden dialog counts as closed.
  QPointer<QDialog> alive(dialog);
  QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  settle();
  EXPECT_TRUE(!alive || !alive->isVisible()) << "a press beside the card closes it";
  EXPECT_FALSE(shown.isSettled()) << "the courier's dialog stays";
  courierDialog->reject();
  settle();
  EXPECT_TRUE(shown.isSettled());
}

// The package rows are the courier's open orders whatever tab they would be on: a refresh
// keeps their selection; an order handed to another courier leaves it with its row, and
// the action bar follows.
TEST_F(CourierViews, PackageSelectionFollowsTheCouriersOrders) {
  // The second courier has to exist before an order can be handed to it. The two orders differ in
  // status, which decides what the bar offers.
  couriers.push_back(json::parse(R"({"id":"k2","fullName":"Ali Can","availability":"ONLINE","centerId":"c1"})"));
  liveOrders = json::parse(R"([
      {"id":"o1","dailyNumber":7,"status":"PICKED_UP","pickedUpAt":"2026-03-10T08:40:00Z","activeCourierId":"k1",
       "restaurantId":"r1","centerId":"c1","version":1},
      {"id":"o2","dailyNumber":8,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r2","centerId":"c1","version":1}])")
                   .as_array();
  start();
  CourierDetail detail(*ws, *navigator, couriers[0].as_object());
  detail.resize(560, 700);
  detail.show();
  settle();
  auto* bar = detail.findChild<OrderActionBar*>();
  ASSERT_NE(bar, nullptr);
  for (const char* id : {"o1", "o2"}) {
    auto* row = detail.findChild<OrderRow*>(QStringLiteral("courier-order-") + QLatin1String(id));
    ASSERT_NE(row, nullptr) << id;
    // Both rows are pressed near their corner, away from the buttons on them, so the press selects
    // the row and does not start an action.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
  }
  settle();
  // With o1 already picked up, taking the orders from the courier is all that both allow. Once o2
  // is selected alone, changing the courier is offered as well.
  ASSERT_EQ(bar->buttonLabels(), QStringList{"Kuryeden al"});

  // Read again unchanged: both rows and the selection stay.
  await(ws->refresh());
  settle();
  EXPECT_EQ(bar->buttonLabels(), QStringList{"Kuryeden al"});
  // The row is looked up again by its name, so the check holds whether the refresh kept the widget
  // or made a new one.
  EXPECT_TRUE(detail.findChild<OrderRow*>(QStringLiteral("courier-order-o2"))->spec().selected);

  // o1 goes to another courier: its row and its selection go, o2 stays selected.
  liveOrders[0].as_object()["activeCourierId"] = "k2";
  await(ws->refresh());
  settle();
  // o1 is still a live order, just not this courier's, and must leave the list. If its selection
  // stayed behind, the bar would act on an order that is no longer shown.
  EXPECT_EQ(detail.findChild<OrderRow*>(QStringLiteral("courier-order-o1")), nullptr);
  EXPECT_TRUE(detail.findChild<OrderRow*>(QStringLiteral("courier-order-o2"))->spec().selected);
  EXPECT_EQ(bar->buttonLabels(), (QStringList{"Kurye değiştir", "Kuryeden al"})) << "the bar acts on o2 alone";

  liveOrders[1].as_object()["activeCourierId"] = "k2";
  await(ws->refresh());
  settle();
  EXPECT_TRUE(bar->buttonLabels().isEmpty());
  EXPECT_FALSE(bar->isVisible()) << "nothing selected is shown: the bar hides";
}

// This test checks just that the pictures can be written; what they show is for a person to judge.
// The orders and addresses are filled in so that no part of the view stays empty.
TEST_F(CourierViews, Screenshots) {
  theme::applyDesktopTheme(*qApp);
  liveOrders = json::parse(R"([
      {"id":"o1","dailyNumber":7,"status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r1","centerId":"c1",
       "createdAt":"2026-12-14T09:00:00.000Z","dropoff":{"label":"Caferağa, Moda Cad. 12"}},
      {"id":"o2","dailyNumber":8,"status":"PICKED_UP","activeCourierId":"k1","restaurantId":"r2","centerId":"c1",
       "createdAt":"2026-12-14T09:05:00.000Z","dropoff":{"label":"Osmanağa, Söğütlüçeşme Cad. 4"}}])").as_array();
  start();
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/couriers");
  QDir().mkpath(dir);
  CourierDetail detail(*ws, *navigator, couriers[0].as_object());
  detail.resize(560, 900);
  detail.show();
  settle();
  // The restaurant and zone cards are opened so that their rows are in the picture too.
  detail.workSettings()->setRestaurantsOpen(true);
  detail.workSettings()->setZonesOpen(true);
  settle();
  // Some more turns of the event loop let the opened cards finish their layout before the picture
  // is taken.
  spinEvents(20);
  EXPECT_TRUE(detail.grab().save(dir + QStringLiteral("/courier_detail.png")));

  const json::object fresh{{"id", "o3"}, {"dailyNumber", 9}, {"status", "WAITING"}, {"restaurantId", "r1"},
                           {"dropoff", json::object{{"label", "Rasimpaşa, Rıhtım Cad. 1"}}}};
  courier_stops::CourierStopsDialog dialog(*ws, couriers[0].as_object(), {fresh});
  dialog.resize(560, 560);
  dialog.show();
  settle();
  spinEvents(20);
  EXPECT_TRUE(dialog.grab().save(dir + QStringLiteral("/courier_stops.png")));

  courier_account::CourierAccountDialog account(*ws, QStringLiteral("k1"));
  account.show();
  settle();
  // The dialog takes its final size after the account has been read, because the fields and notes
  // change how much room it needs.
  account.adjustSize();
  spinEvents(20);
  EXPECT_TRUE(account.grab().save(dir + QStringLiteral("/courier_login_account.png")));
}

}  // namespace
