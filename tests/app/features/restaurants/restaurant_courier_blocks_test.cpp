// The restaurant's courier blocks against a scripted service: the count, a write built
// from the list read right before it, and a refused write.

#include "features/restaurants/restaurant_courier_blocks.h"
#include "features/restaurants/restaurant_order_history.h"
#include "features/restaurants/menu_chip.h"
#include "features/restaurants/restaurant_detail_rules.h"

#include "core/workspace.h"
#include "kit/theme.h"
#include "support/fake_centre.h"
#include "support/money_figures.h"
#include "support/press_check.h"
#include "support/screen_shots.h"

#include "app/core/api_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QUrlQuery>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

// A read of finished orders.
bool isHistory(const http::Request& r) {
  // The scope is read from the parsed query, so the position of the parameter does not matter. A
  // request without one gives an empty string and does not match.
  return QUrlQuery(r.url).queryItemValue(QStringLiteral("scope")) == QLatin1String("HISTORY");
}

// Signs in a centre owner and loads a workspace of three couriers, with a scripted service behind
// it. The rules read `settings` and `couriers` when a request arrives, so a test steers the
// answers by changing these members. Changes to a courier record reach `ws` only after another
// refresh, while `settings` is read anew with each change of a switch.
class CourierBlocks : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  velmora::test::FakeCentre centre;
  // A reference into the centre's own list, so an edit here changes what the service hands out. It
  // must stay declared after `centre`, because members are initialised in the order of
  // declaration.
  json::array& couriers = centre.couriers;
  // k1 and k3 both block r1, but k3 is passive, so r1 counts one closed courier. k2 has no
  // override at all and starts open for each restaurant.
  const json::array firstCouriers = json::parse(R"([
      {"id":"k1","fullName":"Emre","status":"ACTIVE","centerId":"c1","createdAt":"2026-01-01T00:00:00Z",
       "dispatchSettingsOverride":{"blockedRestaurantIds":["r1"]}},
      {"id":"k2","fullName":"Ali","status":"ACTIVE","centerId":"c1","createdAt":"2026-01-01T00:00:00Z"},
      {"id":"k3","fullName":"Eski","status":"PASSIVE","centerId":"c1",
       "dispatchSettingsOverride":{"blockedRestaurantIds":["r1"]}}])")
                                        .as_array();
  // r9 stands twice on purpose of the checks below: a write built from this list must carry it
  // once. "v7" is the stamp the write has to hand back.
  json::object settings = json::parse(R"({"overrides":{"blockedRestaurantIds":["r9","r9"]},"updatedAt":"v7"})").as_object();

  // The rules are in place before the centre serves and the sign-in happens, and the refresh comes
  // last, since it needs both.
  void SetUp() override {
    ApiFixture::SetUp();
    couriers = firstCouriers;
    // The courier's settings are read from `settings`; their changes stay in flight.
    centre.hold("", QStringLiteral("/dispatch-settings"));
    // Only GET is answered here; a PATCH on the same path still falls under the hold and waits
    // until a test replies to it. That leaves time to look at the view in the middle of a write.
    centre.on("GET", QStringLiteral("/dispatch-settings"), [this](const http::Request&) {
      return std::optional<http::Response>(velmora::test::FakeCentre::reply(settings));
    });
    // The history starts out as an empty page. Tests that need rows add a narrower rule that
    // matches with isHistory.
    centre.on("", QStringLiteral("/orders"), json::object{{"items", json::array{}}, {"total", 0}});
    centre.otherwise = [](const http::Request&) {
      return std::optional<http::Response>(velmora::test::FakeCentre::reply(json::array{}));
    };
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OWNER"));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    // The tests index `ws->couriers()` directly, [0] being k1 and [1] k2, so the list has to be
    // loaded before the first test line runs.
    await(ws->refresh());
  }
  // One round of events is not enough: an answer can post further events, which are delivered in
  // the middle, and the second round runs what those set off. The test clock does not move here.
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
};

// Switching k2 off for r1 goes through a read and then a write: the read gives ["r9","r9"], the
// repeat is dropped and r1 is put at the end, so ["r9","r1"] is sent.
TEST_F(CourierBlocks, CountsActiveCouriersAndWritesTheFreshList) {
  RestaurantCourierBlocks view(*ws, QStringLiteral("r1"));
  view.show();
  EXPECT_EQ(view.countText(), "1 kapalı");  // the passive courier is not counted
  view.setExpanded(true);
  EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("restaurant-courier-k2")), nullptr);
  // The passive k3 gets no row either, although its record blocks r1.
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("restaurant-courier-k3")), nullptr);
  // `false` means the courier no longer takes this restaurant's packages, so the restaurant is
  // added to the courier's blocked list.
  view.toggle(ws->couriers()[1], false);
  // The PATCH goes out only after the GET of the settings has been answered, so the events must
  // run before the requests are counted.
  settle();
  // k2's write is still held, and meanwhile the switch of another courier, k1, is locked too: one
  // change at a time for the whole view.
  EXPECT_FALSE(view.findChild<QCheckBox*>(QStringLiteral("restaurant-courier-k1-switch"))->isEnabled());
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/couriers/k2/dispatch-settings"));
  ASSERT_EQ(patches.size(), 1u);
  // Compared as JSON values, so the order of the members is free, while the order inside the list
  // still counts.
  EXPECT_EQ(json::parse(http->at(patches[0]).request.body.toStdString()),
            json::parse(R"({"blockedRestaurantIds":["r9","r1"],"expectedUpdatedAt":"v7"})"));
}

// The write is built from a fresh read: each member it depends on (the overrides, their
// list, the stamp), set in turn to each other kind, goes out exactly as stored or refuses
// the change (nothing sent, the switch back, "Ayar Kaydedilemedi" with the sentence). A
// missing list falls back on the courier record's, a missing stamp on the record's older
// ones.
TEST_F(CourierBlocks, TheWriteCarriesWhatWasReadOrIsRefused) {
  // The settings as the stand-in gives them; k1's record blocks r1 and has only createdAt.
  const json::object real = json::parse(R"({"courierId":"k1","cashOrdersEnabled":true,"posOrdersEnabled":true,
      "overrides":{"courierPoolEnabled":null,"offShiftWorkEnabled":null,"blockedRestaurantIds":["r9","r9","r2"],
                   "maxActivePackages":null},
      "tariff":{"baseFeeKurus":8500,"perKilometerKurus":0,"distancePricing":null,"distanceBands":[]},
      "returnPricing":null,"speedFactor":1,"updatedAt":"v7"})")
                                .as_object();
  // A null list marks a row whose change must not be sent; the loop tests for it with `!c.list`.
  const char* const refused = nullptr;
  // Recognised by its address and not by its text, so a row must use this constant itself and not
  // write the words out again.
  const char* const missing = "(missing)";
  // Each row replaces one member of `real` and then closes k1 for r5. With the fresh list,
  // ["r9","r9","r2"] becomes ["r9","r2","r5"]; when it falls back on k1's record, ["r1"] becomes
  // ["r1","r5"]. A null list is not a missing one: it counts as empty and gives ["r5"].
  struct Case {
    const char* member;  // "overrides", "blockedRestaurantIds" (in the overrides) or "updatedAt"
    const char* value;   // as JSON, or `missing`
    const char* list;    // the list sent, or refused
    // Written as JSON, quotes included. Refused rows leave it empty, which is fine because the
    // loop moves on before parsing it.
    const char* stamp;   // the stamp sent
    const char* sentence = "Sunucudan gelen yanıt okunamadı.";  // of a refusal
  } cases[] = {
      {"updatedAt", "\"v7\"", R"(["r9","r2","r5"])", "\"v7\""},  // as read
      {"overrides", "\"r2\"", refused, ""},
      {"overrides", "5", refused, ""},
      {"overrides", "true", refused, ""},
      {"overrides", R"(["r2"])", refused, ""},
      {"overrides", R"([7])", refused, ""},
      {"overrides", "null", R"(["r1","r5"])", "\"v7\""},  // no list stored: the record's
      {"overrides", missing, R"(["r1","r5"])", "\"v7\""},
      {"blockedRestaurantIds", "\"r2\"", refused, ""},
      {"blockedRestaurantIds", "7", refused, ""},
      {"blockedRestaurantIds", "true", refused, ""},
      {"blockedRestaurantIds", R"({"id":"r2"})", refused, ""},
      {"blockedRestaurantIds", R"(["r2",7])", refused, ""},
      {"blockedRestaurantIds", R"(["r2",null])", refused, ""},
      {"blockedRestaurantIds", R"(["r2",{"id":"r4"}])", refused, ""},
      {"blockedRestaurantIds", R"([["r2"]])", refused, ""},
      {"blockedRestaurantIds", R"(["r2",""])", refused, "", "Kayıt kimliği geçersiz."},  // no record has it
      {"blockedRestaurantIds", "null", R"(["r5"])", "\"v7\""},                           // stored with no value: empty
      {"blockedRestaurantIds", missing, R"(["r1","r5"])", "\"v7\""},
      {"updatedAt", "5", refused, ""},
      {"updatedAt", "true", refused, ""},
      {"updatedAt", R"({"at":"v7"})", refused, ""},
      {"updatedAt", R"(["v7"])", refused, ""},
      {"updatedAt", "null", R"(["r9","r2","r5"])", "\"2026-01-01T00:00:00Z\""},  // the record's createdAt
      {"updatedAt", missing, R"(["r9","r2","r5"])", "\"2026-01-01T00:00:00Z\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " = " + c.value);
    // Starts each row from the full settings again, so the change made by the row before does not
    // linger.
    settings = real;
    // The list sits inside the overrides, the other two members at the top. The reference is taken
    // after the reset, because assigning `settings` replaces the object it may point into.
    json::object& target =
        std::string_view(c.member) == "blockedRestaurantIds" ? settings["overrides"].as_object() : settings;
    // Compares pointers, which works because the rows hold the very constant `missing`.
    if (c.value == missing)
      target.erase(c.member);
    else
      target[c.member] = json::parse(c.value);
    // r5 is in none of the lists, so k1 starts open for it and its place at the end of a sent list
    // shows that it was added. A new view per row keeps the switch state of one row out of the
    // next.
    RestaurantCourierBlocks view(*ws, QStringLiteral("r5"));
    view.show();
    view.setExpanded(true);
    // The request log grows over all rows; only a PATCH from this position on belongs to the
    // current one.
    const int before = http->size();
    view.toggle(ws->couriers()[0], false);
    settle();
    std::vector<int> patches;
    for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/couriers/k1/dispatch-settings")))
      if (i >= before) patches.push_back(i);
    if (!c.list) {
      // The streamed text is evaluated only when the check fails, and then there is a first PATCH
      // to print.
      EXPECT_TRUE(patches.empty()) << http->at(patches.front()).bodyText().toStdString();
      QWidget* dialog = nullptr;
      // The failure dialog is a window of its own, so it is looked for among the top-level widgets
      // and not below the view. The visibility check passes over one that an earlier row closed
      // but that may still exist.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("setting-failure") && w->isVisible()) dialog = w;
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Ayar Kaydedilemedi");
      EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("setting-failure-text"))->text(),
                QString::fromUtf8(c.sentence));
      EXPECT_TRUE(view.isOpen(ws->couriers()[0])) << "the switch goes back";
      // Closed before the next row, which would otherwise find this dialog and take it for its
      // own.
      dialog->close();
      settle();
      continue;
    }
    // Stops here unless there is exactly one, since the body is read from the first entry.
    ASSERT_EQ(patches.size(), 1u);
    const json::value body = json::parse(http->at(patches[0]).request.body.toStdString());
    // Both members are compared as a whole object, so an extra member in the body would fail as
    // well.
    EXPECT_EQ(body, (json::object{{"blockedRestaurantIds", json::parse(c.list)},
                                  {"expectedUpdatedAt", json::parse(c.stamp)}}));
  }
}

// A list that falls back on the courier record's is read as strictly: a record whose list
// holds a member that is not a text refuses the change.
TEST_F(CourierBlocks, TheRecordsListIsReadAsStrictlyAsAFreshOne) {
  couriers[0].as_object()["dispatchSettingsOverride"] = json::parse(R"({"blockedRestaurantIds":["r1",7]})");
  await(ws->refresh(true));
  // The overrides are there but hold no list, which sends the change to the record's list, the one
  // with the 7 in it.
  settings = json::parse(R"({"overrides":{},"updatedAt":"v7"})").as_object();
  RestaurantCourierBlocks view(*ws, QStringLiteral("r5"));
  view.show();
  view.toggle(ws->couriers()[0], false);
  settle();
  EXPECT_TRUE(http->matching(QStringLiteral("PATCH"), QStringLiteral("/couriers/k1/dispatch-settings")).empty());
  // Gathers the text of each visible failure dialog, so the comparison also proves that there is
  // just one.
  QStringList shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("setting-failure") && w->isVisible()) {
      shown << w->findChild<QLabel*>(QStringLiteral("setting-failure-text"))->text();
      w->close();
    }
  EXPECT_EQ(shown, QStringList{QStringLiteral("Sunucudan gelen yanıt okunamadı.")});
  settle();
}

// A courier's name is outside text: the switch's tooltip shows its characters, never
// markup (bold, a link, or a picture read from the local disk).
TEST_F(CourierBlocks, TheSwitchTooltipShowsANameWithMarkupAsItsCharacters) {
  // Besides the tags the name ends in an entity: a name put into the tooltip unescaped would show
  // "&" in place of "&amp;" and lose its tags.
  const std::string name = R"(<b>Ali</b> <a href="https://x.test">tıkla</a> <img src="file:///etc/hostname"> &amp;)";
  couriers[1].as_object()["fullName"] = name;
  await(ws->refresh());
  RestaurantCourierBlocks view(*ws, QStringLiteral("r1"));
  view.show();
  view.setExpanded(true);
  auto* row = view.findChild<QWidget*>(QStringLiteral("restaurant-courier-k2"));
  ASSERT_NE(row, nullptr);
  // The tooltip may sit on a child of the row or on the row itself, so the check does not depend
  // on which widget carries it.
  QString tip;
  for (QWidget* w : row->findChildren<QWidget*>())
    if (!w->toolTip().isEmpty()) tip = w->toolTip();
  if (tip.isEmpty()) tip = row->toolTip();
  // Reads the tooltip as rich text and takes back the plain characters. Left as markup,
  // "<b>Ali</b>" would come back as "Ali"; escaped, it comes back letter for letter.
  QTextDocument shown;
  shown.setHtml(tip);
  EXPECT_EQ(shown.toPlainText(), QString::fromStdString(name) + QStringLiteral(" bu restoranın paketlerini alır"))
      << tip.toStdString();
}

// The count follows the change at once and the answer corrects it: 1 closed before, 2 while the
// write is pending, 1 again after the refusal.
TEST_F(CourierBlocks, ARefusedWriteShowsTheDialogAndTheSwitchReturns) {
  RestaurantCourierBlocks view(*ws, QStringLiteral("r1"));
  view.show();
  view.setExpanded(true);
  view.toggle(ws->couriers()[1], false);
  settle();
  EXPECT_EQ(view.countText(), "2 kapalı");
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/couriers/k2/dispatch-settings"));
  ASSERT_EQ(patches.size(), 1u);
  // The held PATCH is answered by hand with a conflict. The service's own message must appear in
  // the dialog, not a general sentence.
  http->reply(patches[0], 409, R"({"message":"Ayarlar bu arada değişti.","code":"VERSION_CONFLICT"})");
  settle();
  // The count is already back while the dialog is still open; only the lock on the switches waits
  // for it to close.
  EXPECT_EQ(view.countText(), "1 kapalı");
  QWidget* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("setting-failure") && w->isVisible()) dialog = w;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("setting-failure-text"))->text(), "Ayarlar bu arada değişti.");
  EXPECT_TRUE(view.busy().has_value());  // every switch waits for the dialog
  dialog->close();
  settle();
  EXPECT_FALSE(view.busy().has_value());
}

// The first page asks for 5 rows and "more" asks for 30 from offset 5, the number already loaded.
TEST_F(CourierBlocks, RestaurantHistoryPagesWithoutTheCentre) {
  centre.on(
      "", QString(),
      [](const http::Request& r) {
        json::array page;
        // Gives as many rows as were asked for, whatever the total of 12 says, so the row count
        // shows the page sizes: 5 + 30 = 35.
        const int limit = QUrlQuery(r.url).queryItemValue(QStringLiteral("limit")).toInt();
        for (int i = 0; i < limit; ++i)
          page.push_back(json::object{{"id", "o" + std::to_string(i)}, {"status", "DELIVERED"}});
        return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", page}, {"total", 12}}));
      },
      isHistory);
  const int before = http->size();
  RestaurantOrderHistory history(*ws, QStringLiteral("r1"), {}, 0);
  history.show();
  settle();
  ASSERT_TRUE(userClick(history.findChild<QPushButton*>(QStringLiteral("restaurant-history-more"))));
  settle();
  QStringList asked;
  // Lists each request since the history was made, in order, so the comparison also shows that
  // nothing else was asked, such as another read of the centre.
  for (int i = before; i < http->size(); ++i) asked << http->at(i).request.url.query();
  EXPECT_EQ(asked, (QStringList{"scope=HISTORY&limit=5&offset=0&restaurantId=r1",
                                "scope=HISTORY&limit=30&offset=5&restaurantId=r1"}));
  // The ids o0 to o4 come in both pages and are counted twice: a page is appended as it arrives,
  // with no merging by id.
  EXPECT_EQ(history.items().size(), 35u);
}

// A collected amount of a finished order beyond the 64-bit range shows "—" in its row,
// never 0 nor left out; one in the range is written as it is.
TEST_F(CourierBlocks, RestaurantHistoryAmountBeyondTheRangeShowsTheDash) {
  // Captured by reference, so the one rule below serves a new figure on each turn of the loop.
  std::string figure;
  centre.on(
      "", QString(),
      [&figure](const http::Request&) {
        // The figure is pasted into the JSON text and then parsed, so digits too large for 64 bits
        // take the same way through the parser as in a real answer.
        return std::optional(velmora::test::FakeCentre::reply(json::parse(
            R"({"total":1,"items":[{"id":"o1","status":"DELIVERED","collectionMethod":"CASH","collectionAmountKurus":)" +
            figure + "}]}")));
      },
      isHistory);
  const auto& cases = velmora::test::kOrderMoneyFigures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    figure = c.figure;
    RestaurantOrderHistory history(*ws, QStringLiteral("r1"), {}, 0);
    history.show();
    settle();
    auto* amount = history.findChild<QLabel*>(QStringLiteral("restaurant-history-amount"));
    // A missing label turns into a readable mismatch here, where calling text() on null would
    // crash the test.
    EXPECT_EQ(amount ? amount->text() : QStringLiteral("<no amount>"), QString::fromUtf8(c.shown));
  }
}

// The courier chip offers every courier of the workspace, also one who joins after the
// card was made, and keeps the courier chosen.
TEST_F(CourierBlocks, RestaurantHistoryOffersCouriersWhoJoinLater) {
  RestaurantOrderHistory history(*ws, QStringLiteral("r1"), {}, 0);
  history.show();
  settle();
  auto* chip = history.findChild<restaurant_detail::MenuChip*>(QStringLiteral("restaurant-history-courier"));
  ASSERT_TRUE(chip);
  // Puts the tick into the text, so one comparison covers the names, their order and which one is
  // chosen.
  const auto offered = [&] {
    QStringList out;
    for (const auto& [key, label, ticked] : chip->items()) out << label + (ticked ? QStringLiteral(" ✓") : QString());
    return out;
  };
  // Sorted by name although the service lists Emre first. The passive k3 is offered here, unlike
  // in the list of switches.
  EXPECT_EQ(offered(), (QStringList{"Tüm Kuryeler ✓", "Ali", "Emre", "Eski"}));
  chip->choose(QStringLiteral("k1"));
  settle();
  couriers.push_back(json::parse(R"({"id":"k4","fullName":"Banu","status":"ACTIVE","centerId":"c1"})"));
  couriers[0].as_object()["fullName"] = "Emre Can";
  // The history is not made again: its chip has to pick up both the new courier and the new name
  // from the workspace.
  await(ws->refresh(true));
  settle();
  // The tick stays with the id k1 while its label changes, and Banu takes her place by name, not
  // at the end.
  EXPECT_EQ(offered(), (QStringList{"Tüm Kuryeler", "Ali", "Banu", "Emre Can ✓", "Eski"}));
  EXPECT_TRUE(chip->active());
  bool named = false;
  for (auto* label : chip->findChildren<QLabel*>()) named = named || label->text() == QStringLiteral("Emre Can");
  EXPECT_TRUE(named) << "the chip names the chosen courier as the workspace does now";
}

// Istanbul is three hours ahead of UTC, so 11:30Z reads 14:30, and 21:05Z on 31 December is
// already 00:05 on 1 January. A text that is no date, a null and a number all give an empty text.
TEST(RestaurantHistoryTime, IstanbulShortReadsOnlyTimes) {
  const std::vector<std::pair<json::value, const char*>> cases{
      {json::value("2026-12-05T11:30:00.000Z"), "5 Ara 14:30"},
      {json::value("2026-12-31T21:05:00Z"), "1 Oca 00:05"},
      {json::value("dün"), ""},
      {json::value(nullptr), ""},
      {json::value(42), ""},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(restaurant_detail::_istanbulShort(v).toStdString(), want) << json::serialize(v);
}

TEST_F(CourierBlocks, RestaurantHistoryRowsAndDateChip) {
  centre.on(
      "", QString(),
      [](const http::Request&) {
        // d1 carries two times, and its status picks the one shown: delivered on 5 December, not
        // cancelled on the 1st. c1 has an amount that must stay hidden because its method is NONE.
        // p1 has a time that cannot be read and no amount.
        const json::array page = json::parse(R"([
        {"id":"d1","status":"DELIVERED","collectionMethod":"CASH","collectionAmountKurus":45050,
         "deliveredAt":"2026-12-05T11:30:00.000Z","cancelledAt":"2026-12-01T00:00:00.000Z"},
        {"id":"c1","status":"CANCELLED","collectionMethod":"NONE","collectionAmountKurus":9900,
         "cancelledAt":"2026-12-06T08:00:00.000Z"},
        {"id":"p1","status":"CANCELLED","collectionMethod":"ONLINE","cancelledAt":"bozuk"}])")
                                     .as_array();
        return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", page}, {"total", 3}}));
      },
      isHistory);
  RestaurantOrderHistory history(*ws, QStringLiteral("r1"), {}, 0);
  history.show();
  settle();
  // Tells a missing row from a row without the asked label, so a failure says which of the two it
  // was.
  auto textOf = [&](const char* row, const char* part) {
    auto* r = history.findChild<QWidget*>(QStringLiteral("restaurant-history-") + QString::fromLatin1(row));
    if (!r) return QStringLiteral("<no row>");
    auto* l = r->findChild<QLabel*>(QStringLiteral("restaurant-history-") + QString::fromLatin1(part));
    return l ? l->text() : QStringLiteral("<none>");
  };
  struct Case {
    const char* row;
    const char* status;
    const char* payment;
    const char* time;
    bool amount;
  };
  for (const Case& c : std::vector<Case>{{"d1", "Teslim edildi", "Nakit", "5 Ara 14:30", true},
                                         {"c1", "İptal", "O.Ödeme", "6 Ara 11:00", false},  // no amount for NONE
                                         {"p1", "İptal", "", "", false}}) {
    EXPECT_EQ(textOf(c.row, "status"), QString::fromUtf8(c.status)) << c.row;
    EXPECT_EQ(textOf(c.row, "payment"), QString::fromUtf8(c.payment)) << c.row;
    EXPECT_EQ(textOf(c.row, "time"), QString::fromUtf8(c.time)) << c.row;
    // Asks only whether the amount label exists: a row without an amount has no such label, not an
    // empty one.
    EXPECT_EQ(textOf(c.row, "amount") != QLatin1String("<none>"), c.amount) << c.row;
  }

  // The date chip offers no month choices and narrows the completion range.
  auto* chip = history.findChild<restaurant_detail::MenuChip*>(QStringLiteral("restaurant-history-date"));
  ASSERT_NE(chip, nullptr);
  QStringList keys;
  for (const auto& [key, label, ticked] : chip->items()) keys << key;
  EXPECT_EQ(keys, (QStringList{"restaurant-history-date-all", "restaurant-history-date-today",
                               "restaurant-history-date-yesterday", "restaurant-history-date-last7",
                               "restaurant-history-date-last30", "restaurant-history-date-custom"}));
  const int before = http->size();
  chip->choose(QVariant(int(HistoryDate::today)));
  settle();
  // Makes sure the choice sent something; otherwise the last request looked at next would be an
  // older one.
  ASSERT_GT(http->size(), before);
  const QUrlQuery q(http->at(http->size() - 1).request.url);
  EXPECT_TRUE(q.hasQueryItem(QStringLiteral("completedFrom")));
  EXPECT_TRUE(q.hasQueryItem(QStringLiteral("completedTo")));
  EXPECT_EQ(history.date(), HistoryDate::today);
}

// The courier and payment chips show what was chosen: its label, the highlight and the
// tick; the couriers are offered by name. While a page loads, the loader shows.
TEST_F(CourierBlocks, RestaurantHistoryChipsShowTheirFilterAndTheLoaderShowsWhileLoading) {
  theme::applyDesktopTheme(*qApp);
  bool hold = false;
  // The flag is looked up at each request, so the first load is answered normally and later ones
  // wait only while `hold` is true.
  centre.hold("", QString(), [&hold](const http::Request& r) { return hold && isHistory(r); });
  RestaurantOrderHistory history(*ws, QStringLiteral("r1"), {}, 0);
  history.resize(520, 600);
  history.show();
  settle();
  auto* loader = history.findChild<QWidget*>(QStringLiteral("restaurant-history-loader"));
  ASSERT_TRUE(loader);
  EXPECT_FALSE(loader->isVisible());
  auto chip = [&](const char* key) {
    return history.findChild<restaurant_detail::MenuChip*>(QStringLiteral("restaurant-history-") + QString::fromLatin1(key));
  };
  // Joins all the non-empty labels of the chip, so an equal text means that it shows this one
  // label and nothing beside it.
  auto shown = [&](const char* key) {
    QStringList texts;
    for (auto* l : chip(key)->findChildren<QLabel*>())
      if (!l->text().isEmpty()) texts << l->text();
    return texts.join(QLatin1Char('|'));
  };
  auto ticked = [&](const char* key) {
    QStringList out;
    for (const auto& [item, label, tick] : chip(key)->items())
      if (tick) out << label;
    return out.join(QLatin1Char('|'));
  };
  QStringList offered;
  for (const auto& [item, label, tick] : chip("courier")->items()) offered << label;
  EXPECT_EQ(offered, (QStringList{"Tüm Kuryeler", "Ali", "Emre", "Eski"}));

  struct Case {
    const char* chip;
    QString value, label;
    bool highlighted;
    QString query;  // what the load asks for
  };
  // In pairs, a filter is set and then taken back on the same chip, so the second row of each pair
  // checks that the highlight goes away again.
  const Case cases[] = {
      {"courier", QStringLiteral("k2"), QStringLiteral("Ali"), true, QStringLiteral("courierId=k2")},
      {"courier", QString(), QStringLiteral("Tüm Kuryeler"), false, QStringLiteral("restaurantId=r1")},
      {"payment", QStringLiteral("POS"), QStringLiteral("K.Kartı"), true, QStringLiteral("collectionMethod=POS")},
      {"payment", QString(), QStringLiteral("Tüm Ödemeler"), false, QStringLiteral("restaurantId=r1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    // Set before the choice, so that the page it loads stays pending and the loader can be seen.
    hold = true;
    chip(c.chip)->openMenu();
    auto* menu = chip(c.chip)->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    QAction* action = nullptr;
    // The entry is found by its visible text and triggered, which takes the way of a real click
    // through the menu.
    for (QAction* a : menu->actions())
      if (a->text() == c.label) action = a;
    ASSERT_TRUE(action);
    action->trigger();
    // Deleted at once, because the next row may use the same chip, and looking for its menu must
    // not find this old one.
    delete menu;
    settle();
    EXPECT_EQ(shown(c.chip), c.label);
    EXPECT_EQ(chip(c.chip)->active(), c.highlighted);
    EXPECT_EQ(ticked(c.chip), c.label);
    EXPECT_TRUE(http->at(http->size() - 1).request.url.query().contains(c.query));
    EXPECT_TRUE(loader->isVisible()) << "the page is loading";
    // Released before the answer is given by hand; the held page is the last request in the log.
    hold = false;
    http->reply(http->size() - 1, 200, wrap(json::object{{"items", json::array{}}, {"total", 0}}));
    settle();
    EXPECT_FALSE(loader->isVisible());
  }
  // Filtered to one courier with orders to show: the picture for a look.
  centre.on(
      "", QString(),
      [](const http::Request&) {
        return std::optional(velmora::test::FakeCentre::reply(json::parse(R"({"items":[
          {"id":"d1","dailyNumber":41,"status":"DELIVERED","activeCourierId":"k2","collectionMethod":"CASH",
           "collectionAmountKurus":45050,"deliveredAt":"2026-12-05T11:30:00.000Z",
           "dropoffArea":{"district":"Kadıköy","neighborhood":"Moda"}},
          {"id":"d2","dailyNumber":44,"status":"CANCELLED","activeCourierId":"k2","collectionMethod":"NONE",
           "cancelledAt":"2026-12-05T12:10:00.000Z","dropoffArea":{"district":"Kadıköy","neighborhood":"Caferağa"}}],
          "total":2})")));
      },
      [](const http::Request& r) {
        // Matches on the courier alone, so only a load filtered to k2 gets these two orders.
        return QUrlQuery(r.url).queryItemValue(QStringLiteral("courierId")) == QLatin1String("k2");
      });
  chip("courier")->choose(QStringLiteral("k2"));
  settle();
  EXPECT_EQ(shown("courier"), QStringLiteral("Ali"));
  EXPECT_EQ(history.items().size(), 2u);
  velmora::test::saveScreen(history, QStringLiteral("restaurants"), QStringLiteral("restaurant_history_one_courier"));
  // A courier who left the list reads as the workspace names it.
  history.setCourier(QStringLiteral("k9"));
  settle();
  EXPECT_EQ(shown("courier"), QStringLiteral("Atanmadı"));
  // The filter stays on though k9 is in no list: the highlight follows the chosen id and not
  // whether a name is found for it.
  EXPECT_TRUE(chip("courier")->active());
}

}  // namespace
