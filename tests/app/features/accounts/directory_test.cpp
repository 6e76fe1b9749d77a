// The couriers and restaurants directories: search, grouping, columns by width, the
// finance-only balance poll, the detail host's width and place, the restaurant detail's
// choice of the newer record, and the zone courier list.

#include "app/features/setup/desk_fixture.h"

#include "core/preferences.h"
#include "features/accounts/account_detail.h"
#include "features/accounts/accounts_view.h"
#include "features/accounts/zone_courier_list.h"
#include "kit/data_table.h"
#include "kit/side_panel.h"

#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QPushButton>

namespace json = boost::json;

namespace {


// Reads one field of each record as text, in the order of the vector, so one comparison checks
// both which rows are shown and how they are sorted.
QStringList names(const std::vector<const json::object*>& records, const char* field) {
  QStringList out;
  for (const auto* r : records) out << data::textOf(data::member(*r, field));
  return out;
}

// A desk with four restaurants, five couriers and five assigned orders, read into the workspace
// before a test begins. One restaurant is simulated, one archived, one courier is BUSY and one has
// no availability, so each test can tell from counts and order which rows a view keeps.
class Directory : public DeskFixture {
 protected:
  json::array restaurants;
  MemoryPreferences prefs;
  // The base set-up goes first, as the workspace and the scripted routes come from it. Rows and
  // routes must then be in place before the refresh, which is what carries them into the
  // workspace.
  void SetUp() override {
    DeskFixture::SetUp();
    restaurants = json::parse(R"([
      {"id":"r1","name":"Zeytin","status":"ACTIVE","pickupAddress":{"fullText":"Caferağa Mah., Kadıköy"},"deliveryFeeKurus":8500},
      {"id":"r2","name":"Test Mutfağı","simulated":true,"pickupAddress":{"fullText":"Moda"}},
      {"id":"r3","name":"Ayva","pickupAddress":{"fullText":"Beşiktaş"}},
      {"id":"r4","name":"Eski","status":"ARCHIVED"}])").as_array();
    couriers = json::parse(R"([
      {"id":"k1","fullName":"Ali Kaya","availability":"ONLINE","memberNumber":3,"phone":"0532 111 2233","vehiclePlate":"34 ABC 12"},
      {"id":"k2","fullName":"Berk Şen","availability":"ONLINE","memberNumber":1},
      {"id":"k3","fullName":"Cem Ilgın","availability":"ONLINE","memberNumber":2},
      {"id":"k4","fullName":"Deniz Ak","availability":"BUSY","memberNumber":4},
      {"id":"k5","fullName":"Ece Er","memberNumber":5}])").as_array();
    // k1 carries three orders, k2 and k3 one each; r1 has two and r3 three. Those sums are behind
    // the five active packages and the courier order expected below.
    orders = json::parse(R"([
      {"id":"o1","status":"ASSIGNED","restaurantId":"r1","activeCourierId":"k1"},
      {"id":"o2","status":"ASSIGNED","restaurantId":"r1","activeCourierId":"k1"},
      {"id":"o3","status":"ASSIGNED","restaurantId":"r3","activeCourierId":"k1"},
      {"id":"o4","status":"ASSIGNED","restaurantId":"r3","activeCourierId":"k2"},
      {"id":"o5","status":"ASSIGNED","restaurantId":"r3","activeCourierId":"k3"}])").as_array();
    for (auto* list : {&restaurants, &couriers, &orders}) {
      for (auto& row : *list) row.as_object()["centerId"] = "c1";
    }
    routes["GET /restaurants"] = [this](const QString&) { return Reply{200, restaurants}; };
    // The balance of r3 is text that is no number, so a poll that reads this reply has one usable
    // row and one to skip.
    routes["GET /restaurant-balances"] = [](const QString&) {
      return Reply{200, json::parse(R"([{"restaurantId":"r1","balanceKurus":-12000},{"restaurantId":"r3","balanceKurus":"x"}])")};
    };
    await(ws->refresh(true));
    // The requests of the set-up are dropped here, so a test counts only what its own view sends.
    log.clear();
  }
};

TEST_F(Directory, RestaurantsSearchFoldedSortTestLastAndPollBalancesForFinance) {
  AccountsView view(*ws, false, QString(), prefs, {});
  view.resize(1200, 700);
  view.show();
  spinEvents(5);
  // Ayva comes before Zeytin by name, the simulated restaurant goes last although "Test" sorts
  // before "Zeytin", and the archived r4 is left out. The subtitle counts the same three rows and
  // the 2 + 3 orders of r1 and r3.
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"r3", "r1", "r2"}));
  EXPECT_EQ(view.subtitle(), "3 restoran · 5 aktif paket");
  // Plain letters find "Kadıköy" in the address of r1: both the query and the text are compared
  // with ı and ö folded to i and o.
  view.setQuery("kadikoy");
  EXPECT_EQ(names(view.shown(), "id"), QStringList{"r1"});
  view.setQuery("yok böyle");
  EXPECT_EQ(view.emptyTitle(), std::optional<QString>("Aramaya Uyan Kayıt Yok"));
  view.setQuery("");
  // The balance poll: at once, then every 15 s; rows without a numeric balance are skipped.
  EXPECT_EQ(take("GET /restaurant-balances").size(), 1);
  ASSERT_TRUE(view.balances().has_value());
  EXPECT_TRUE(view.balances()->contains("r1"));
  EXPECT_FALSE(view.balances()->contains("r3"));
  // The clock is the fixture's own, so 15 seconds pass at once. Taking the requests above also
  // removed them from the log, which is why one more poll again counts as 1 and not 2.
  clock.advance(15'000);
  spinEvents(5);
  EXPECT_EQ(take("GET /restaurant-balances").size(), 1);
  QStringList labels;
  // Columns depend on the width passed in, not on the widget's size: the pickup address is missing
  // at 700 and present at 800.
  for (const auto& c : view.columns(700)) labels << c.label;
  EXPECT_EQ(labels, (QStringList{"Restoran", "Durum", "Aktif Paket", "Hesap", "Hizmet bedeli"}));
  labels.clear();
  for (const auto& c : view.columns(800)) labels << c.label;
  EXPECT_TRUE(labels.contains("Alım Adresi"));
  // Selecting keeps its detail through a search that hides the row.
  view.select("r1");
  spinEvents(3);
  ASSERT_TRUE(view.layoutHost()->detail());
  EXPECT_EQ(view.layoutHost()->detail()->objectName(), "account-detail-r1");
  // This query matches only r3, so the selected r1 is no longer listed while its detail has to
  // stay open.
  view.setQuery("ayva");
  EXPECT_EQ(view.layoutHost()->detail()->objectName(), "account-detail-r1");
}

TEST_F(Directory, UserWithoutFinanceSendsNoBalanceRequestAndSeesNoMoneyColumns) {
  me["centerStaffRole"] = "DISPATCHER";
  // The role is part of the session, so the test signs out and in again as a dispatcher. The log
  // is cleared after the new refresh, and the assertion below makes sure that the finance right is
  // really gone before its effects are checked.
  await(api->logout());
  signIn(sessionJson("u1", "CENTER_STAFF", "DISPATCHER"));
  await(ws->refresh(true));
  log.clear();
  ASSERT_FALSE(api->canWriteFinance());
  AccountsView view(*ws, false, QString(), prefs, {});
  spinEvents(5);
  // Thirty seconds would hold two further polls for a finance user, so an empty log means that
  // neither the first request nor a later one was sent.
  clock.advance(30'000);
  spinEvents(5);
  EXPECT_TRUE(take("GET /restaurant-balances").isEmpty());
  // The width of 1200 is well above the 700 at which a finance user sees both money columns, so a
  // narrow table cannot be the reason they are missing.
  for (const auto& c : view.columns(1200)) {
    EXPECT_NE(c.label, "Hesap");
    EXPECT_NE(c.label, "Hizmet bedeli");
  }
  EXPECT_FALSE(view.findChild<QPushButton*>("accounts-bulk-price"));
}

TEST_F(Directory, CouriersOnlineFirstByLoadBusyHiddenButCountedOnline) {
  AccountsView view(*ws, true, QString(), prefs, {});
  view.resize(1000, 700);
  view.show();
  spinEvents(3);
  // The subtitle counts the BUSY k4 as online, 3 + 1 = 4, while the list and its footer hold just
  // the three ONLINE couriers. k4 therefore sits with k5 behind the toggle, which shows 2.
  EXPECT_EQ(view.subtitle(), "5 kurye · 4 çevrimiçi");
  // k1 leads with three orders although its member number is 3; by member number alone it would
  // come after k2 and k3.
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"k1", "k2", "k3"}));
  EXPECT_EQ(view.footerText(), "3 çevrimiçi kurye");
  EXPECT_EQ(view.offlineToggle()->text(), "Çevrimdışı kuryeler (2)");
  view.offlineToggle()->click();
  EXPECT_EQ(names(view.shown(), "id"), (QStringList{"k1", "k2", "k3", "k4", "k5"}));
  // The search also looks at the plate, in any letter case, and at the phone number below; k1 is
  // the one courier with either.
  view.setQuery("34 abc");
  EXPECT_EQ(names(view.shown(), "id"), QStringList{"k1"});
  view.setQuery("0532");
  EXPECT_EQ(names(view.shown(), "id"), QStringList{"k1"});
  QStringList labels;
  for (const auto& c : view.columns(610)) labels << c.label;
  EXPECT_EQ(labels, (QStringList{"Kurye", "Bulunduğu Yer"}));
}

TEST(DetailHost, WidthBoundsAndPlace) {
  struct Case {
    double available, stored, width;
    // A stored width is kept within 340 and 560, even where less room is available: 300 with 400
    // stored still gives 340. Of the cases here, the panel docks at 1200 and floats at 800 and
    // 300.
    bool docked;
  } cases[] = {{800, 560, 560, false}, {1200, 560, 560, true}, {300, 400, 340, false}, {1200, 340, 340, true}};
  for (const auto& c : cases) {
    const auto g = account_detail::geometry(c.available, c.stored);
    EXPECT_EQ(g.width, c.width) << c.available;
    EXPECT_EQ(g.docked, c.docked) << c.available;
  }
  EXPECT_EQ(account_detail::storedWidth(700), std::optional<double>(560));
  EXPECT_EQ(account_detail::storedWidth(100), std::optional<double>(340));
  // An unset preference gives no width at all instead of one of the bounds, so the caller can tell
  // it from a stored value.
  EXPECT_EQ(account_detail::storedWidth(QVariant()), std::nullopt);
}

TEST(DetailHost, OverlaysWithShadowAt800AndDocksAt1200) {
  MemoryPreferences prefs;
  // The preference is written before the layout is made, because the shared width is checked right
  // after construction: 700 is cut to 560.
  prefs.setValue("detail.width", 700);
  auto* list = new QWidget();
  InlineDetailLayout layout(list, prefs, {});
  EXPECT_EQ(account_detail::sharedWidth(), 560);
  layout.resize(800, 600);
  layout.show();
  layout.setDetail(new QWidget());
  spinEvents(2);
  // At 800 the panel lies over the list, which keeps its full width and is set off by the shadow.
  EXPECT_EQ(list->width(), 800);
  EXPECT_TRUE(qobject_cast<QGraphicsDropShadowEffect*>(layout.panel()->graphicsEffect()));
  layout.resize(1200, 600);
  spinEvents(2);
  // Docked, the panel takes its 560 and another 16 from the list, which is left with 624; the
  // shadow goes, since nothing is covered any more.
  EXPECT_EQ(list->width(), 1200 - 576);
  EXPECT_FALSE(layout.panel()->graphicsEffect());
}

TEST(DetailRecord, NewerSavedRecordWinsByInstantNotByText) {
  const json::object shown{{"id", "r1"}, {"updatedAt", "2026-03-10T10:00:00.5+03:00"}, {"deliveryFeeKurus", 8000}};
  // 07:00:01 UTC is later than 07:00:00.5 UTC, though it sorts lower as text.
  const json::object newer{{"id", "r1"}, {"updatedAt", "2026-03-10T07:00:01Z"}, {"deliveryFeeKurus", 9500}};
  const json::object older{{"id", "r1"}, {"updatedAt", "2026-03-10T06:59:00Z"}, {"deliveryFeeKurus", 7000}};
  EXPECT_EQ(data::integer(account_detail::current(shown, newer).at("deliveryFeeKurus")), 9500);
  EXPECT_EQ(data::integer(account_detail::current(shown, older).at("deliveryFeeKurus")), 8000);
  // Only when a stamp does not parse is the text order used.
  const json::object odd{{"id", "r1"}, {"updatedAt", "zzz"}, {"deliveryFeeKurus", 1}};
  // "zzz" sorts after "2026-…", so the record with the unreadable stamp wins by text. With no
  // saved record at all, the shown one is used as it is.
  EXPECT_EQ(data::integer(account_detail::current(shown, odd).at("deliveryFeeKurus")), 1);
  EXPECT_EQ(data::integer(account_detail::current(shown, std::nullopt).at("deliveryFeeKurus")), 8000);
}

TEST(ZoneCouriers, LoadStatesAndListing) {
  const auto c = [](const char* text) { return json::parse(text).as_object(); };
  // The two numbers are the courier's load and the limit: 3 of 3 is full, 0 of 3 is free. A
  // request to finish the shift goes before the load label, and a record without availability
  // counts as offline.
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"ONLINE"})"), 3, 3).label, "Dolu");
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"ONLINE"})"), 0, 3).label, "Boşta");
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"BUSY"})"), 1, 3).tone, Tone::info);
  EXPECT_EQ(accounts::courierLoadState(c(R"({"availability":"ONLINE","finishShiftRequestedAt":""})"), 1, 3).label, "Vardiya bitiriyor");
  EXPECT_EQ(accounts::courierLoadState(c(R"({})"), 0, 3).label, "Çevrimdışı");

  std::vector<json::object> zones{c(R"({"id":"z2","name":"Şişli","kind":"SUBZONE","courierIds":["k1","k2","ghost"]})"),
                                  c(R"({"id":"z3","name":"Beyoğlu","kind":"SUBZONE","courierIds":["k2","k9","k8"]})"),
                                  c(R"({"id":"z1","name":"İstanbul","kind":"MAIN_SERVICE_AREA"})")};
  // The main area comes first and the subzones follow by name, so Beyoğlu (z3) moves ahead of
  // Şişli (z2) although it was given later.
  const auto ordered = ZoneCourierList::ordered(zones);
  EXPECT_EQ(data::textOf(ordered[0].at("id")), "z1");
  EXPECT_EQ(data::textOf(ordered[1].at("id")), "z3");
  // The listing takes pointers, so these records are named variables that live until its groups
  // have been checked.
  const auto k1 = c(R"({"id":"k1"})"), k2 = c(R"({"id":"k2"})"), k3 = c(R"({"id":"k3"})");
  const auto listing = accounts::zoneListing(ordered, {&k1, &k2, &k3});
  // Distinct ids are counted over the subzones: k1, k2, ghost, k9 and k8 make 5. k2 is in two
  // zones but counts once, and ids without a courier record count too.
  EXPECT_EQ(listing.assigned, 5);
  EXPECT_EQ(listing.groups[0].couriers.size(), 1u);  // k3 only
  EXPECT_EQ(listing.groups[1].couriers.size(), 1u);  // Beyoğlu: k2
  EXPECT_EQ(listing.groups[2].couriers.size(), 2u);  // Şişli: k1, k2; the unknown one nowhere
  ZoneCourierList list;
  ZoneCourierList::Inputs in;
  in.zones = zones;
  in.couriers = {&k1};
  list.setInputs(in);
  // The footer also counts the ids in the zones, so it says 5 although k1 is the only courier
  // handed in.
  EXPECT_EQ(list.footerText(), "3 bölge · 5 kurye bir alt bölgede");
}

}  // namespace
