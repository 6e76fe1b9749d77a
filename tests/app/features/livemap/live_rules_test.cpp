// The live page's rules: width sharing, stored layout, list search and the courier strip.

#include "core/memory_preferences.h"
#include "core/workspace.h"
#include "features/livemap/live_rules.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include <gtest/gtest.h>

#include <optional>

#include <functional>

namespace {

namespace json = boost::json;
using live::ListSize;

// as_object() throws when the text is not a JSON object, so pass object literals.
json::object parse(const char* text) { return json::parse(text).as_object(); }

// The lists take their width first and the side panel gives way. At 1100 the lists take 380 of the
// page and the panel shrinks from 380 to 360; at 1000 it stops at 300. With the lists closed or
// both hidden, the same 1000 px page leaves the panel its full 380.
TEST(LiveRules, ThePanelSharesThePageWidth) {
  struct Case {
    double page;
    bool open;
    std::array<ListSize, 2> sizes;
    double panel;
    double expected;
  };
  const std::array<ListSize, 2> normal{ListSize::normal, ListSize::normal};
  const std::array<ListSize, 2> hidden{ListSize::hidden, ListSize::hidden};
  for (const Case& c : std::vector<Case>{{1600, true, normal, 380, 380},
                                         {1100, true, normal, 380, 360},
                                         {1000, true, normal, 380, 300},
                                         {1000, false, normal, 380, 380},
                                         {1000, true, hidden, 380, 380},
                                         {2400, true, normal, 520, 520}}) {
    const double lists = live::listsColumnWidth(c.page, c.open, c.sizes);
    EXPECT_EQ(live::panelDisplayWidth(c.page, lists, c.panel), c.expected) << c.page << " " << c.open;
  }
  // The column's base width steps from 380 to 420 at a page width of 1300, and two large lists
  // double it: 760 below the step and 840 from it on.
  EXPECT_EQ(live::listsColumnWidth(1299, true, normal), 380);
  EXPECT_EQ(live::listsColumnWidth(1300, true, normal), 420);
  EXPECT_EQ(live::listsColumnWidth(1299, true, {ListSize::large, ListSize::large}), 760);
  EXPECT_EQ(live::listsColumnWidth(1300, true, {ListSize::large, ListSize::large}), 840);
}

// Out-of-range numbers are pulled to the nearest bound, 300 to 320 and 600 to 520, while a missing
// value gives the default of 380.
TEST(LiveRules, TheStoredPanelWidthIsClamped) {
  MemoryPreferences prefs;
  EXPECT_EQ(live::readPanelWidth(prefs), 380);
  for (auto [stored, read] : std::vector<std::pair<double, double>>{{300, 320}, {600, 520}, {400, 400}}) {
    prefs.setValue(QStringLiteral("live.panelWidth"), stored);
    EXPECT_EQ(live::readPanelWidth(prefs), read);
  }
  // Text that is no number gives the default and not a bound. An unknown size word is treated
  // alike and reads as normal.
  prefs.setValue(QStringLiteral("live.panelWidth"), QStringLiteral("geniş"));
  EXPECT_EQ(live::readPanelWidth(prefs), 380);
  EXPECT_EQ(live::listSizeFrom(QStringLiteral("large")), ListSize::large);
  EXPECT_EQ(live::listSizeFrom(QStringLiteral("kocaman")), ListSize::normal);
}

// The last argument is the list asked for. With the lists open, a hidden list 0 passes the choice
// to list 1. With the lists closed the two functions part: a map selection still needs a list to
// go to and gets 0, while no list is emphasised and the answer is nullopt.
TEST(LiveRules, MapSelectionsGoToAShownList) {
  const std::array<ListSize, 2> firstHidden{ListSize::hidden, ListSize::normal};
  EXPECT_EQ(live::mapSelectionList(true, {ListSize::normal, ListSize::normal}, 1), 1);
  EXPECT_EQ(live::mapSelectionList(true, firstHidden, 0), 1);
  EXPECT_EQ(live::mapSelectionList(false, firstHidden, 1), 0);
  EXPECT_EQ(live::emphasisedList(true, firstHidden, 0), 1);
  EXPECT_EQ(live::emphasisedList(false, firstHidden, 1), std::nullopt);
}

TEST(LiveRules, TheListSearchFoldsTurkishLetters) {
  json::object order = parse(R"({"id": "o1", "dailyNumber": 42, "dropoffArea": {"district": "Kadıköy", "neighborhood": "Moda"}})");
  EXPECT_TRUE(live::matches(order, QStringLiteral("corba"), QStringLiteral("Çorba Evi"), std::nullopt));
  // A query of nothing but spaces counts as no query and matches the order.
  EXPECT_TRUE(live::matches(order, QStringLiteral("   "), QStringLiteral("Çorba Evi"), std::nullopt));
  EXPECT_TRUE(live::matches(order, QStringLiteral("adres"), QStringLiteral("Çorba Evi"), std::nullopt))
      << "an order without an address is found by the word of its placeholder";
  EXPECT_TRUE(live::matches(order, QStringLiteral("KADIKÖY"), QStringLiteral("X"), std::nullopt));
  EXPECT_TRUE(live::matches(order, QStringLiteral("ali"), QStringLiteral("X"), QStringLiteral("Ali Kurt")));
  // The same query without a courier name fails, which shows that the match above came from that
  // name and not from the order.
  EXPECT_FALSE(live::matches(order, QStringLiteral("ali"), QStringLiteral("X"), std::nullopt));
}

// Six couriers that cover the strip's cases: a is online with a phone and member number, b and e
// are offline, c has asked to finish the shift, and f is not active. d carries a null finish
// request, which has to count as none.
std::vector<json::object> stripCouriers() {
  return {parse(R"({"id": "a", "fullName": "Zeki Ak", "status": "ACTIVE", "availability": "ONLINE", "phone": "0532 111 22 33", "memberNumber": 7})"),
          parse(R"({"id": "b", "fullName": "Can Er", "status": "ACTIVE", "availability": "OFFLINE"})"),
          parse(R"({"id": "c", "fullName": "Ayşe Öz", "status": "ACTIVE", "availability": "ONLINE", "finishShiftRequestedAt": "2026-01-01T10:00:00Z"})"),
          parse(R"({"id": "d", "fullName": "Deniz Su", "status": "ACTIVE", "availability": "ONLINE", "finishShiftRequestedAt": null})"),
          parse(R"({"id": "e", "fullName": "Ece Ay", "status": "ACTIVE", "availability": "OFFLINE"})"),
          parse(R"({"id": "f", "fullName": "Fikret", "status": "PASSIVE", "availability": "ONLINE"})")};
}

// The list holds pointers to the courier records, so the vector they came from has to outlive it;
// the tests keep it in a local variable for that reason.
QStringList ids(const std::vector<const json::object*>& list) {
  QStringList out;
  for (const auto* c : list) out << QString::fromStdString(std::string(c->at("id").as_string()));
  return out;
}

TEST(LiveRules, TheStripShowsTheBusiestFirstThenByState) {
  const auto couriers = stripCouriers();
  // a, b and c tie at two packages, so their state decides among them. d and e are missing from
  // the hash and count as carrying none.
  const QHash<QString, int> load{{QStringLiteral("a"), 2}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 2}};
  // load 2: online (a), finishing (c), offline (b); then the idle d; the offline idle e and
  // the passive f are left out
  EXPECT_EQ(ids(live::liveStripCouriers(couriers, load, QString())),
            (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d")}));
  // The arguments after the courier are the load and the capacity. Being offline or finishing a
  // shift wins over the load; after that 0 reads as idle, 2 of 3 as carrying and 5 of 3 as full.
  EXPECT_EQ(live::stripStateText(couriers[1], 2, 3), QStringLiteral("Çevrimdışı"));
  EXPECT_EQ(live::stripStateText(couriers[2], 2, 3), QStringLiteral("Vardiya bitiriyor"));
  EXPECT_EQ(live::stripStateText(couriers[3], 0, 3), QStringLiteral("Boşta"));
  EXPECT_EQ(live::stripStateText(couriers[0], 2, 3), QStringLiteral("Paketli"));
  EXPECT_EQ(live::stripStateText(couriers[0], 5, 3), QStringLiteral("Dolu"));
}

TEST(LiveRules, TheStripSearchComparesNamesPhonesAndMemberNumbers) {
  const auto couriers = stripCouriers();
  const QHash<QString, int> none;
  EXPECT_EQ(ids(live::liveStripCouriers(couriers, none, QStringLiteral("111 22"))), QStringList{QStringLiteral("a")});
  // Phones are compared by their digits. This query becomes 90532111, which does not occur in
  // 05321112233, so the country code finds nobody; the next one becomes 53211122, which does.
  EXPECT_EQ(ids(live::liveStripCouriers(couriers, none, QStringLiteral("+90 (532) 111"))), QStringList{});
  EXPECT_EQ(ids(live::liveStripCouriers(couriers, none, QStringLiteral("(532) 111-22"))), QStringList{QStringLiteral("a")});
  // No phone in the list contains a 7, so the match can come only from the member number.
  EXPECT_EQ(ids(live::liveStripCouriers(couriers, none, QStringLiteral("7"))), QStringList{QStringLiteral("a")});
  EXPECT_EQ(ids(live::liveStripCouriers(couriers, none, QStringLiteral("ayse"))), QStringList{QStringLiteral("c")});
}

// The keys kept from sync to sync sort the strip as keys read afresh do, through a run of
// refreshes of a workspace that rename, add, remove and reorder couriers, refreshes the
// keys did not follow and an id listed twice.
class StripKeys : public ApiFixture {};

TEST_F(StripKeys, KeptStripKeysSortAsAFullSort) {
  // One change to the courier list and what to expect of it. The steps run in order on the same
  // list, so an index in a step refers to what the earlier steps left: after the swap, c[0] is d
  // and c[3] is b. Inserting a step in the middle shifts what the later ones touch.
  struct Step {
    const char* what;
    std::function<void(std::vector<json::object>&)> change;
    int refreshes = 1;  // more than one: the keys are not brought along between them
    std::optional<bool> moved = std::nullopt;  // what updateStripKeys answers, when told
  };
  auto courier = [](const char* id, const char* name) {
    return json::object{
        {"id", id}, {"centerId", "c1"}, {"fullName", name}, {"status", "ACTIVE"}, {"availability", "ONLINE"}};
  };
  // b and e share a name from the start, so the sort has a tie to settle in the first step
  // already.
  std::vector<json::object> couriers{courier("a", "Zeki Ak"), courier("b", "Can Er"), courier("c", "Ayşe Öz"),
                                     courier("d", "Deniz Su"), courier("e", "Can Er")};
  const std::vector<Step> steps{
      {"nothing changed", [](auto&) {}},
      {"a courier moved",
       [](auto& c) {
         c[1]["currentLocation"] = json::object{{"latitude", 41.0}};
       }},
      {"it moved on",
       [](auto& c) {
         // b already has a location and just its value changes, so updateStripKeys has to answer
         // false; going off line in the next step answers true.
         c[1]["currentLocation"] = json::object{{"latitude", 41.1}};
       },
       1, false},
      {"it went off line", [](auto& c) { c[1]["availability"] = "OFFLINE"; }, 1, true},
      {"a member added to another", [](auto& c) { c[3]["finishShiftRequestedAt"] = "2026-03-02T12:00:00Z"; }, 1, true},
      {"a location's member",
       [](auto& c) {
         // d had no location before, so even a newly added location member has to leave the answer
         // at false.
         c[3]["currentLocation"] = json::object{{"h3R10", "8a1"}};
       },
       1, false},
      {"a name changed", [](auto& c) { c[0]["fullName"] = "Ahmet Ak"; }},
      {"a name became a tie", [](auto& c) { c[3]["fullName"] = "Ayşe Öz"; }},
      {"a courier added", [&](auto& c) { c.insert(c.begin() + 2, courier("f", "Bora Tan")); }},
      {"a courier removed", [](auto& c) { c.erase(c.begin()); }},
      {"two swapped places", [](auto& c) { std::swap(c[0], c[3]); }},
      {"an id changed in place", [](auto& c) { c[1]["id"] = "g"; }},
      {"an id that is no text", [](auto& c) { c[2]["id"] = 7; }},
      {"the same place, an empty text id", [](auto& c) { c[2]["id"] = ""; }},
      {"a name that is no text", [](auto& c) { c[1]["fullName"] = nullptr; }},
      {"renamed over refreshes not followed", [](auto& c) { c[3]["fullName"] = "Ebru Tan"; }, 2},
      {"an id listed twice", [](auto& c) { c.push_back(c[0]), c.back()["fullName"] = "Zafer Ok"; }},
      {"listed once again", [](auto& c) { c.pop_back(); }},
      {"a courier removed and another renamed", [](auto& c) { c.erase(c.begin() + 1), c[0]["fullName"] = "Ali Can"; }},
  };
  velmora::test::FakeCentre centre;
  centre.serve(*http);
  signIn();
  Workspace ws(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  // Lives across all the steps, so each update starts from the keys of the one before. The
  // namespace is needed because the plain name is the test fixture here.
  live::StripKeys keys;
  for (const Step& step : steps) {
    step.change(couriers);
    centre.couriers = json::array(couriers.begin(), couriers.end());
    for (int i = 0; i < step.refreshes; ++i) await(ws.refresh());
    const bool moved = live::updateStripKeys(keys, ws);
    if (step.moved) EXPECT_EQ(moved, *step.moved) << step.what;
    const std::vector<json::object>& listed = ws.couriers();
    // The workspace has to list both records when an id is sent twice, otherwise the
    // index-by-index checks below would not line up.
    ASSERT_EQ(listed.size(), couriers.size()) << step.what;
    // each courier's look as read afresh: what its record holds but its location
    ASSERT_EQ(keys.looks.size(), listed.size()) << step.what;
    for (size_t k = 0; k < listed.size(); ++k) {
      EXPECT_EQ(keys.looks[k], live::stripLook(listed[k])) << step.what << " at " << k;
      // Works on a copy: another location has to leave the look equal, and then another status has
      // to make it differ. All couriers here are ACTIVE, so the status is a real change.
      json::object other = listed[k];
      other["currentLocation"] = json::object{{"latitude", 1.5}};
      EXPECT_EQ(live::stripLook(other), keys.looks[k]) << step.what << ": a location is no part of a look";
      other["status"] = "INACTIVE";
      EXPECT_NE(live::stripLook(other), keys.looks[k]) << step.what;
    }
    // loads that tie some couriers, so the names decide among them
    QHash<QString, int> load;
    for (const auto& c : listed)
      if (c.at("id").is_string()) load.insert(QString::fromStdString(std::string(c.at("id").as_string())), 1);
    // Replaces the 1 set in the loop, so d sorts ahead of the others. While d is listed twice,
    // both of its records get this load.
    load.insert(QStringLiteral("d"), 2);
    for (const QString& query : {QString(), QStringLiteral("can")}) {
      const auto kept = live::liveStripCouriers(listed, keys, load, query);
      const auto full = live::liveStripCouriers(listed, load, query);
      // The lists hold pointers, so equality means the same records in the same order. Two
      // couriers with the same name and load in swapped places would fail here, though their texts
      // look alike.
      EXPECT_EQ(kept, full) << step.what << " / " << query.toStdString();
    }
    for (size_t k = 0; k < listed.size(); ++k) {
      const json::value& id = listed[k].at("id");
      // The one id that is not text is the number 7, and its key has to read "7".
      const QString expected = id.is_string() ? QString::fromStdString(std::string(id.as_string())) : QStringLiteral("7");
      EXPECT_EQ(keys.ids[k], expected) << step.what << " at " << k;
    }
  }
}

TEST(LiveRules, LocationAgeAndTheStripTooltip) {
  // The time is fixed and passed in, so the age limit can be tested to the second: 11:55:00 is
  // exactly five minutes old and still fresh, 11:54:59 is stale.
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-02T12:00:00Z"), Qt::ISODate);
  json::object c = parse(R"({"fullName": "Zeki Ak", "availability": "ONLINE", "currentLocation": {"recordedAt": "2026-03-02T11:55:00Z"}})");
  EXPECT_EQ(live::locationAge(c, now), live::LocationAge::fresh);
  c["currentLocation"].as_object()["recordedAt"] = "2026-03-02T11:54:59Z";
  EXPECT_EQ(live::locationAge(c, now), live::LocationAge::stale);
  // The numbers are load, capacity and unread messages. The load may exceed the capacity and is
  // shown as it is, 5/3, and the stale location adds a line of its own.
  EXPECT_EQ(live::stripTooltip(c, 5, 3, 2, now),
            QStringLiteral("Zeki Ak\nDolu · 5/3 paket\nKonum güncel değil\n2 okunmamış mesaj"));
  // other spellings of the same instant
  c["currentLocation"].as_object()["recordedAt"] = "2026-03-02T14:55:00.000+03:00";
  EXPECT_EQ(live::locationAge(c, now), live::LocationAge::fresh);
  // With its offset this is 11:54:59.999 UTC, one millisecond past the limit, so the comparison
  // must not drop fractions of a second.
  c["currentLocation"].as_object()["recordedAt"] = "2026-03-02T14:54:59.999+03:00";
  EXPECT_EQ(live::locationAge(c, now), live::LocationAge::stale);
  // A time that can't be read gives none, the same as no location at all, and not stale.
  c["currentLocation"].as_object()["recordedAt"] = "dün";
  EXPECT_EQ(live::locationAge(c, now), live::LocationAge::none);
  c.erase("currentLocation");
  EXPECT_EQ(live::locationAge(c, now), live::LocationAge::none);
}

}  // namespace
