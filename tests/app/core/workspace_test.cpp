/*
 * Drives Workspace and CellAreas through a fake HTTP client, a fake centre that answers by path,
 * and a clock the tests advance by hand. A test signs in, makes the workspace, sets what the
 * centre will answer and awaits a refresh; it then reads the lists, lookups, revisions and
 * signals. Stream tests go on from there by pushing event bytes into a client the workspace
 * opened. With a worker set on the Api, replies are read and records made there, and they land
 * once events are spun. Answers must be set before the refresh that should see them.
 */
#include "core/background.h"
#include "core/cell_areas.h"
#include "core/data.h"
#include "core/workspace.h"

#include "api_fixture.h"
#include "support/fake_centre.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QUrlQuery>

#include <cstdio>
#include <map>

namespace {

namespace json = boost::json;

// A fake centre for the five reads of a refresh, answered at once or held.
class WorkspaceFixture : public ApiFixture {
 protected:
  // me() reads this at each request and adds a centerId for CENTER_STAFF only. A test that takes
  // another role sets it before the first refresh; a GLOBAL_ADMIN comes without a centre, starts
  // in the first one of the list, c1, and can then be moved with selectCenter.
  QString role = QStringLiteral("CENTER_STAFF");
  bool hold = false;         // keep requests in flight until answered by hand
  std::optional<json::array> couriers;  // the couriers' reply, when not the one courier below
  int failStatus = 0;        // answer "/auth/me" with this status when set
  // One client for each stream connection, in the order they were opened, so the size counts the
  // connections and back() is the latest. The shared pointers keep a client readable after the
  // workspace has let go of it.
  std::vector<std::shared_ptr<FakeHttpClient>> streamClients;
  std::unique_ptr<Workspace> ws;
  std::optional<json::array> orderItems;  // the orders answered instead of the usual four

  json::object me() const {
    json::object m{{"id", "u1"}, {"role", role.toStdString()}};
    if (role == QLatin1String("CENTER_STAFF")) m["centerId"] = "c1";
    return m;
  }

  velmora::test::FakeCentre centre;

  std::optional<http::Response> answer(const http::Request& r) const { return centre.answer(r); }

  void SetUp() override {
    using velmora::test::FakeCentre;
    ApiFixture::SetUp();
    // The handlers read the fixture's fields when a request comes, not when they are registered,
    // so a test can set failStatus, couriers or orderItems between two refreshes. A handler that a
    // test adds later for the same path takes over from these.
    centre.on("GET", QStringLiteral("/auth/me"), [this](const http::Request&) {
      if (failStatus) return std::optional(FakeHttpClient::json(failStatus, R"({"message":"Servis hatası"})"));
      return std::optional(FakeCentre::reply(me()));
    });
    centre.on(
        "GET", QStringLiteral("/centers"),
        json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}}, json::object{{"id", "c2"}, {"name", "Beşiktaş"}}});
    centre.restaurants = json::array{json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", "Lezzet"}},
                                     json::object{{"id", "r2"}, {"centerId", "c2"}, {"name", "Öteki"}}};
    centre.on("GET", QStringLiteral("/couriers"), [this](const http::Request&) {
      if (couriers) return std::optional(FakeCentre::reply(*couriers));
      return std::optional(FakeCentre::reply(
          json::array{json::object{{"id", "k1"},
                                   {"centerId", "c1"},
                                   {"fullName", "Ayşe Kaya"},
                                   {"currentLocation", json::object{{"latitude", 40.99},
                                                                    {"longitude", 29.03},
                                                                    {"recordedAt", "2026-03-10T09:00:00.000Z"},
                                                                    {"h3R10", "8a1ec1aa"}}}}}));
    });
    // The four orders cover the scope and the sorting of the list: o1 is in c1 by its own centre,
    // o2 by its fulfilling centre, o3 is of another centre, and o4 has no time. The query is not
    // looked at, so offset and limit have no effect here; tests about paging put their own
    // function in http->autoRespond.
    centre.on("GET", QStringLiteral("/orders"), [this](const http::Request&) {
      json::array items{json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "CREATED"}, {"createdAt", "2026-03-10T08:00:00Z"}},
                        json::object{{"id", "o2"}, {"centerId", "c9"}, {"fulfillingCenterId", "c1"}, {"status", "CREATED"},
                                     {"createdAt", "2026-03-10T08:30:00Z"}},
                        json::object{{"id", "o3"}, {"centerId", "c2"}, {"status", "CREATED"}, {"createdAt", "2026-03-10T08:40:00Z"}},
                        json::object{{"id", "o4"}, {"centerId", "c1"}, {"status", "CREATED"}}};
      if (orderItems) items = *orderItems;
      return std::optional(FakeCentre::reply(json::object{{"items", items}, {"total", 4}}));
    });
    centre.holdWhile("", QString(), [this] { return hold; });
    centre.serve(*http);
  }

  // A second call replaces the workspace by one that has read nothing, while the centre's answers,
  // the session and the recorded requests stay. The new workspace is built before the old one is
  // destroyed, and both add their stream clients to the same list.
  void makeWorkspace() {
    ws = std::make_unique<Workspace>(*api, clock, [this] {
      auto c = std::make_shared<FakeHttpClient>();
      streamClients.push_back(c);
      return c;
    });
  }

  // Counts the matching GET requests over the whole test, not since the last call. A refresh run
  // asks for /auth/me once, so that count stands for the number of runs; tests take it before a
  // step and compare the difference.
  int count(const QString& suffix) const { return int(http->matching(QStringLiteral("GET"), suffix).size()); }

  void settle(const Task<void>& t) { await(t); }
};

}  // namespace

TEST_F(WorkspaceFixture, RefreshLoadsScopedRecordsNewestFirst) {
  signIn();
  makeWorkspace();
  QSignalSpy spy(ws.get(), &Workspace::changed);
  settle(ws->refresh());
  EXPECT_EQ(ws->centerId(), QStringLiteral("c1"));
  EXPECT_EQ(data::textOf(data::member(ws->center(), "name")), QStringLiteral("Kadıköy"));
  // The reply holds two restaurants, but r2 belongs to c2, so a user of c1 is left with one.
  ASSERT_EQ(ws->restaurants().size(), 1u);
  ASSERT_EQ(ws->couriers().size(), 1u);
  // o2 is fulfilled by this centre; o3 belongs to another; o4 has no time and goes last.
  ASSERT_EQ(ws->orders().size(), 3u);
  EXPECT_EQ(data::textOf(data::member(ws->orders()[0], "id")), QStringLiteral("o2"));
  EXPECT_EQ(data::textOf(data::member(ws->orders()[1], "id")), QStringLiteral("o1"));
  EXPECT_EQ(data::textOf(data::member(ws->orders()[2], "id")), QStringLiteral("o4"));
  EXPECT_FALSE(ws->loading());
  EXPECT_TRUE(ws->lastRefreshed().has_value());
  EXPECT_GE(spy.count(), 2);  // start and end
  EXPECT_EQ(ws->restaurantName(QStringLiteral("r1")), QStringLiteral("Lezzet"));
  // Ids that no list holds give a fixed word in place of a name, one for restaurants and another
  // for couriers.
  EXPECT_EQ(ws->restaurantName(QStringLiteral("zz")), QStringLiteral("Restoran"));
  EXPECT_EQ(ws->courierName(QStringLiteral("zz")), QStringLiteral("Atanmadı"));
  // scope joins the centre with & when the path has a query already and with ? when it has none,
  // as the two paths show.
  EXPECT_EQ(ws->scope(QStringLiteral("/x?a=1")), QStringLiteral("/x?a=1&centerId=c1"));
  EXPECT_EQ(ws->scope(QStringLiteral("/x")), QStringLiteral("/x?centerId=c1"));
}

// Each record's revision stays through refreshes while the record reads the same; a
// changed and a new record get new ones, and the revisions follow the list's order however
// the records move in it.
TEST_F(WorkspaceFixture, RecordsKeepTheirRevisionWhileTheyReadTheSame) {
  signIn();
  makeWorkspace();
  auto item = [](const char* id, const char* status, const char* at) {
    return json::object{{"id", id}, {"centerId", "c1"}, {"status", status}, {"createdAt", at}};
  };
  orderItems = json::array{item("o1", "CREATED", "2026-03-10T08:00:00Z"), item("o2", "CREATED", "2026-03-10T08:10:00Z"),
                           item("o3", "CREATED", "2026-03-10T08:20:00Z")};
  settle(ws->refresh());
  // Gives the revision found at the same index as the record, since the two lists run in parallel;
  // the size check guards that pairing. The result is a vector so that at(0) throws when the id is
  // not listed, which ends the test there instead of comparing a made-up number.
  auto revisionsOf = [&](const char* id) {
    std::vector<quint64> out;
    EXPECT_EQ(ws->orderRevisions().size(), ws->orders().size());
    for (size_t i = 0; i < ws->orders().size() && i < ws->orderRevisions().size(); ++i) {
      if (data::textOf(data::member(ws->orders()[i], "id")) == QLatin1String(id)) out.push_back(ws->orderRevisions()[i]);
    }
    return out;
  };
  const quint64 o1 = revisionsOf("o1").at(0), o2 = revisionsOf("o2").at(0), o3 = revisionsOf("o3").at(0);
  // Four distinct values out of o1, o2, o3 and 0 prove two things at once: no two of these orders
  // share a revision, and none of them has the revision 0.
  EXPECT_EQ(QSet<quint64>({o1, o2, o3, 0}).size(), 4);
  ASSERT_EQ(ws->courierRevisions().size(), 1u);
  ASSERT_EQ(ws->restaurantRevisions().size(), 1u);
  const quint64 courier = ws->courierRevisions()[0], restaurant = ws->restaurantRevisions()[0];
  // the same content again (new objects): every revision stays
  settle(ws->refresh());
  EXPECT_EQ(revisionsOf("o1").at(0), o1);
  EXPECT_EQ(revisionsOf("o3").at(0), o3);
  EXPECT_EQ(ws->courierRevisions()[0], courier);
  // o2 changes, o4 arrives first in the list and o3 goes
  orderItems = json::array{item("o1", "CREATED", "2026-03-10T08:00:00Z"), item("o2", "ASSIGNED", "2026-03-10T08:10:00Z"),
                           item("o4", "CREATED", "2026-03-10T08:30:00Z")};
  settle(ws->refresh());
  ASSERT_EQ(ws->orders().size(), 3u);
  EXPECT_EQ(revisionsOf("o1").at(0), o1);
  const quint64 changed = revisionsOf("o2").at(0), added = revisionsOf("o4").at(0);
  EXPECT_NE(changed, o2);
  // The set also holds o3, which has left the list: a new revision must differ from the earlier
  // ones too, or whoever remembers the number of o3 could take o4 for it.
  EXPECT_EQ(QSet<quint64>({o1, o2, o3, changed, added}).size(), 5);
  EXPECT_EQ(ws->courierRevisions()[0], courier);
  EXPECT_EQ(ws->restaurantRevisions()[0], restaurant);
}

// Each refresh tells per list which records it added, removed and changed, from the
// records revision before it to the one after; a record that reads the same is kept as it
// was (not copied again: its members stay where they are), and every record is held in
// memory of its own, never in the memory its page was read into.
TEST_F(WorkspaceFixture, RefreshesTellWhatChangedAndKeepWhatReadsTheSame) {
  signIn();
  makeWorkspace();
  auto item = [](const char* id, const char* status, const char* at) {
    return json::object{{"id", id}, {"centerId", "c1"}, {"status", status}, {"createdAt", at}};
  };
  auto sorted = [](QStringList ids) {
    ids.sort();
    return ids;
  };
  // The address of the record's first member stands for the place where its members are stored. A
  // record that is kept has the same address after a refresh, and one made anew while the old one
  // still exists cannot share it. Missing and empty records give null.
  auto members = [&](const char* id) -> const void* {
    const json::object* o = ws->order(QLatin1String(id));
    return o && !o->empty() ? &*o->begin() : nullptr;
  };
  orderItems = json::array{item("o1", "CREATED", "2026-03-10T08:00:00Z"), item("o2", "CREATED", "2026-03-10T08:10:00Z"),
                           item("o3", "CREATED", "2026-03-10T08:20:00Z")};
  settle(ws->refresh());
  // A default storage_ptr points to the default memory resource. A record whose storage equals it
  // holds memory of its own; one left in the resource of its page would differ here, and its
  // memory would be bound to that of the whole page.
  const json::storage_ptr own;
  for (const json::object& o : ws->orders()) EXPECT_EQ(o.storage().get(), own.get());
  EXPECT_EQ(ws->orderChanges().to, ws->recordsRevision());
  EXPECT_EQ(sorted(ws->orderChanges().added), QStringList({"o1", "o2", "o3"}));
  EXPECT_EQ(ws->courierChanges().added, QStringList({"k1"}));
  EXPECT_EQ(ws->restaurantChanges().added, QStringList({"r1"}));
  const void* o1 = members("o1");
  const void* o2 = members("o2");
  // Both must be found, since two null addresses would compare equal further down and hide a lost
  // record.
  ASSERT_TRUE(o1 && o2);

  // The cases run in order on one workspace, each from the state the one before left. o2 turns
  // ASSIGNED in the second case and is sent as ASSIGNED again in the third, so there it counts as
  // kept. The id lists are what the refresh must report, in sorted order, and the flags tell
  // whether the members stay at their address.
  struct Case {
    const char* name;
    json::array orders;
    QStringList added, removed, changed;
    bool o1Kept, o2Kept;
  };
  const Case cases[] = {
      {"the same again",
       json::array{item("o1", "CREATED", "2026-03-10T08:00:00Z"), item("o2", "CREATED", "2026-03-10T08:10:00Z"),
                   item("o3", "CREATED", "2026-03-10T08:20:00Z")},
       {},
       {},
       {},
       true,
       true},
      {"o2 changes, o4 arrives, o3 goes",
       json::array{item("o1", "CREATED", "2026-03-10T08:00:00Z"), item("o2", "ASSIGNED", "2026-03-10T08:10:00Z"),
                   item("o4", "CREATED", "2026-03-10T08:30:00Z")},
       {"o4"},
       {"o3"},
       {"o2"},
       true,
       false},
      {"o1 of another centre now",
       json::array{json::object{{"id", "o1"}, {"centerId", "c2"}, {"status", "CREATED"}},
                   item("o2", "ASSIGNED", "2026-03-10T08:10:00Z"), item("o4", "CREATED", "2026-03-10T08:30:00Z")},
       {},
       {"o1"},
       {},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // o2 is compared with its place just before this refresh, because the second case gives it a
    // new record; o1 is compared with its place after the first refresh. In the third case o1
    // comes with the centerId c2, so it leaves the scope and is reported as removed although the
    // reply still holds it.
    const void* keptO2 = members("o2");
    const quint64 before = ws->recordsRevision();
    orderItems = c.orders;
    settle(ws->refresh());
    const Workspace::RecordChanges& changes = ws->orderChanges();
    EXPECT_EQ(changes.from, before);
    EXPECT_EQ(changes.to, ws->recordsRevision());
    EXPECT_EQ(sorted(changes.added), c.added);
    EXPECT_EQ(sorted(changes.removed), c.removed);
    EXPECT_EQ(sorted(changes.changed), c.changed);
    EXPECT_TRUE(ws->courierChanges().none());
    EXPECT_TRUE(ws->restaurantChanges().none());
    if (c.o1Kept) {
      EXPECT_EQ(members("o1"), o1) << "an order that reads the same is not copied";
    } else if (ws->order(QStringLiteral("o1"))) {
      EXPECT_NE(members("o1"), o1);
    }
    if (c.o2Kept) EXPECT_EQ(members("o2"), keptO2);
    // the lookups and the orders' content are those of the reply, wherever a record came from
    for (const json::object& o : ws->orders()) {
      EXPECT_EQ(o.storage().get(), own.get());
      // Compares addresses: the lookup must give the listed record itself, not an equal copy and
      // not a record of the list that was replaced.
      EXPECT_EQ(ws->order(data::textOf(data::member(o, "id"))), &o);
    }
  }
  EXPECT_EQ(data::textOf(data::member(ws->orders()[0], "id")), QStringLiteral("o4"));
  EXPECT_EQ(data::textOf(data::member(*ws->order(QStringLiteral("o2")), "status")), QStringLiteral("ASSIGNED"));

  // a courier that moves is a changed courier
  couriers = json::array{json::object{{"id", "k1"}, {"centerId", "c1"}, {"fullName", "Ayşe Kaya"}},
                         json::object{{"id", "k2"}, {"centerId", "c1"}, {"fullName", "Ali Can"}}};
  settle(ws->refresh());
  // k1 now comes without its currentLocation, and that is enough to count as changed. The orders
  // read as before, so their changes are none although this refresh moved the couriers: each list
  // reports for itself.
  EXPECT_EQ(ws->courierChanges().changed, QStringList({"k1"}));
  EXPECT_EQ(ws->courierChanges().added, QStringList({"k2"}));
  EXPECT_TRUE(ws->orderChanges().none());
}

// Orders read page by page: an order of a later page that reads as one in place is kept
// like one of the first page, and each order is listed once.
TEST_F(WorkspaceFixture, OrdersOfEveryPageAreKept) {
  signIn();
  makeWorkspace();
  json::array all;
  // Each order is one second newer than the one before it: i = 449 gives 449 / 60 = 7 and 449 % 60
  // = 29, so 08:07:29, the newest of all. With the newest first, p449 leads the list although it
  // is the last one sent.
  for (int i = 0; i < 450; ++i) {
    char at[32];
    std::snprintf(at, sizeof at, "2026-03-10T08:%02d:%02dZ", i / 60, i % 60);
    all.push_back(
        json::object{{"id", "p" + std::to_string(i)}, {"centerId", "c1"}, {"status", "CREATED"}, {"createdAt", at}});
  }
  // Takes the place of the fixture's answers: requests for orders are cut by offset and limit, the
  // others go on to the centre. all is held by reference, so the change made to p5 further down is
  // in the pages of the next refresh. total is the count of all orders, not of the page.
  http->autoRespond = [this, &all](const http::Request& r) -> std::optional<http::Response> {
    if (!r.url.path().endsWith(QLatin1String("/orders"))) return answer(r);
    const QUrlQuery query(r.url);
    const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
    const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
    json::array page;
    // The end is cut to the size of the list, so the last page comes out short and an offset past
    // the end gives an empty page.
    for (int i = offset; i < std::min<int>(offset + limit, int(all.size())); ++i) page.push_back(all[size_t(i)]);
    return FakeHttpClient::json(200, wrap(json::object{{"items", page}, {"total", all.size()}}));
  };
  settle(ws->refresh());
  ASSERT_EQ(ws->orders().size(), 450u);
  EXPECT_EQ(count(QStringLiteral("/orders")), 3);
  const json::object* last = ws->order(QStringLiteral("p440"));
  ASSERT_TRUE(last);
  // p440 stands far beyond the first page, as 450 orders take three requests. Its members must
  // stay at this address through a refresh in which p5, an order of the first page, changes.
  const void* members = &*last->begin();
  all[5].get_object()["status"] = "ASSIGNED";
  settle(ws->refresh());
  ASSERT_EQ(ws->orders().size(), 450u);
  EXPECT_EQ(&*ws->order(QStringLiteral("p440"))->begin(), members);
  EXPECT_EQ(ws->orderChanges().changed, QStringList({"p5"}));
  EXPECT_EQ(data::textOf(data::member(ws->orders()[0], "id")), QStringLiteral("p449"));
  EXPECT_EQ(data::textOf(data::member(*ws->order(QStringLiteral("p5")), "status")), QStringLiteral("ASSIGNED"));
}

// Couriers and restaurants that read the same keep their records through refreshes as
// orders do (their members stay where they are), a changed or new one is the one read, and
// the lookups by id find the first record of each id in every list however the records
// come and go, with ids of any text and of other kinds.
TEST_F(WorkspaceFixture, EveryListKeepsWhatReadsTheSameAndItsLookupsStayRight) {
  signIn();
  makeWorkspace();
  // The id is a json::value so that a record can carry the number 7 as well as a text. The lookups
  // take ids as text and find that record under "7".
  auto courier = [](json::value id, const char* name) {
    return json::object{{"id", std::move(id)}, {"centerId", "c1"}, {"fullName", name}};
  };
  auto restaurant = [](json::value id, const char* name) {
    return json::object{{"id", std::move(id)}, {"centerId", "c1"}, {"name", name}};
  };
  auto membersOf = [](const json::object* o) -> const void* { return o && !o->empty() ? &*o->begin() : nullptr; };
  auto idOf = [](const json::object& o) { return data::textOf(data::member(o, "id")); };
  // The lookups of a list: each id's first record, nothing for an id it does not hold.
  auto lookupsRight = [&](const auto& list, auto lookup, const QStringList& gone) {
    for (size_t i = 0; i < list.size(); ++i) {
      // Finds the first record with the same id text by a plain walk, which ends at i at the
      // latest. With the ids 7, k4, 7 and kurye-ş, the record at index 2 gives first = 0, so the
      // lookup of 7 must return the record at index 0 for both of them.
      size_t first = 0;
      while (idOf(list[first]) != idOf(list[i])) ++first;
      EXPECT_EQ(lookup(idOf(list[i])), &list[first]) << idOf(list[i]).toStdString();
      EXPECT_EQ(list[i].storage().get(), json::storage_ptr().get());
    }
    for (const QString& id : gone) EXPECT_EQ(lookup(id), nullptr) << id.toStdString();
  };
  auto couriersRight = [&](const QStringList& gone) {
    lookupsRight(
        ws->couriers(), [&](const QString& id) { return ws->courier(id); }, gone);
  };
  auto restaurantsRight = [&](const QStringList& gone) {
    lookupsRight(
        ws->restaurants(), [&](const QString& id) { return ws->restaurant(id); }, gone);
  };

  // The rounds run in order on one workspace. An id in a kept list had a record in the round
  // before and must still have it at the same address; an id that is listed before and after but
  // is in no kept list must have a new record. This way each round checks that records are reused
  // and also that changed ones are not.
  struct Round {
    const char* name;
    json::array couriers, restaurants;
    QStringList keptCouriers, keptRestaurants;  // ids whose records stay where they were
    QStringList gone;                           // ids no list holds now
  };
  const Round rounds[] = {
      {"the first read",
       json::array{courier("k1", "Ayşe"), courier("k2", "Ali"), courier("kurye-ş", "Şule"), courier(7, "Yedi")},
       json::array{restaurant("r1", "Lezzet"), restaurant("r3", "Dürümzade")},
       {},
       {},
       {"k9", "r9", ""}},
      {"the same again",
       json::array{courier("k1", "Ayşe"), courier("k2", "Ali"), courier("kurye-ş", "Şule"), courier(7, "Yedi")},
       json::array{restaurant("r1", "Lezzet"), restaurant("r3", "Dürümzade")},
       {"k1", "k2", "kurye-ş", "7"},
       {"r1", "r3"},
       {}},
      {"k1 goes, k4 comes first, k2 and r1 change, the rest move",
       json::array{courier("k4", "Oğuz"), courier(7, "Yedi"), courier("kurye-ş", "Şule"), courier("k2", "Ali Can")},
       json::array{restaurant("r3", "Dürümzade"), restaurant("r1", "Lezzet Sofrası"), restaurant("r5", "Çiya")},
       {"7", "kurye-ş"},
       {"r3"},
       {"k1"}},
      {"an id twice: the first keeps its record and is the one found",
       json::array{courier(7, "Yedi"), courier("k4", "Oğuz"), courier(7, "Yedi"), courier("kurye-ş", "Başka")},
       json::array{restaurant("r5", "Çiya"), restaurant("r5", "Çiya")},
       {"7", "k4"},
       {"r5"},
       {"k1", "k2", "r1", "r3"}},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    // Taken before the replies change. emplace keeps the first entry of an id, which is also the
    // record the lookup returns. In the first round the workspace has read nothing, so both maps
    // are empty and there are no addresses to compare.
    std::map<QString, const void*> couriersBefore, restaurantsBefore;
    for (const auto& c : ws->couriers()) couriersBefore.emplace(idOf(c), membersOf(&c));
    for (const auto& r : ws->restaurants()) restaurantsBefore.emplace(idOf(r), membersOf(&r));
    couriers = round.couriers;
    centre.restaurants = round.restaurants;
    settle(ws->refresh());
    ASSERT_EQ(ws->couriers().size(), round.couriers.size());
    ASSERT_EQ(ws->restaurants().size(), round.restaurants.size());
    // Array equality follows the order of the items too, so this also shows that couriers and
    // restaurants stay in the order of the reply; they are not sorted by time as orders are.
    EXPECT_EQ(json::value_from(ws->couriers()), json::value(round.couriers)) << "the content is the reply's";
    EXPECT_EQ(json::value_from(ws->restaurants()), json::value(round.restaurants));
    for (const auto& [id, members] : couriersBefore) {
      // An id that has left the list has no record to compare here. That its lookup gives null is
      // checked at the end of the round, for the ids in gone.
      if (!ws->courier(id)) continue;
      if (round.keptCouriers.contains(id))
        EXPECT_EQ(membersOf(ws->courier(id)), members) << id.toStdString() << " reads the same: not made again";
      else
        EXPECT_NE(membersOf(ws->courier(id)), members) << id.toStdString() << " reads differently: the one read";
    }
    for (const auto& [id, members] : restaurantsBefore) {
      if (!ws->restaurant(id)) continue;
      if (round.keptRestaurants.contains(id))
        EXPECT_EQ(membersOf(ws->restaurant(id)), members) << id.toStdString();
      else
        EXPECT_NE(membersOf(ws->restaurant(id)), members) << id.toStdString();
    }
    couriersRight(round.gone);
    restaurantsRight(round.gone);
    // The orders are the same in every round of this test. Their lookups are checked all the same,
    // and they must give null for the courier and restaurant ids in gone, which no order has.
    lookupsRight(
        ws->orders(), [&](const QString& id) { return ws->order(id); }, round.gone);
  }
}

// The active orders are the listed ones not delivered nor cancelled, in list order, as the
// records themselves (never copies).
TEST_F(WorkspaceFixture, ActiveOrdersPointAtTheListedRecords) {
  signIn();
  makeWorkspace();
  // The status is a json::value so that null and the number 3 can stand in its place. Neither is
  // DELIVERED or CANCELLED, so o5 and o6 count as active: an order with an unreadable status stays
  // in the list of those still to be dealt with.
  auto item = [](const char* id, json::value status, const char* at) {
    return json::object{{"id", id}, {"centerId", "c1"}, {"status", std::move(status)}, {"createdAt", at}};
  };
  orderItems =
      json::array{item("o1", "CREATED", "2026-03-10T08:05:00Z"),   item("o2", "DELIVERED", "2026-03-10T08:04:00Z"),
                  item("o3", "PICKED_UP", "2026-03-10T08:03:00Z"), item("o4", "CANCELLED", "2026-03-10T08:02:00Z"),
                  item("o5", nullptr, "2026-03-10T08:01:00Z"),     item("o6", 3, "2026-03-10T08:00:00Z")};
  settle(ws->refresh());
  ASSERT_EQ(ws->orders().size(), 6u);
  const std::vector<const json::object*> active = ws->activeOrders();
  // The times fall from o1 to o6, so the list keeps the order written above and the active ones
  // stand at 0, 2, 4 and 5. Comparing the pointers checks the order and the identity of the
  // records in one step.
  const std::vector<const json::object*> expected{&ws->orders()[0], &ws->orders()[2], &ws->orders()[4],
                                                  &ws->orders()[5]};
  EXPECT_EQ(active, expected);
}

TEST_F(WorkspaceFixture, ConcurrentTriggersShareOneRunAndFreshCallersOneFollowUp) {
  signIn();
  makeWorkspace();
  hold = true;
  std::vector<Task<void>> plain;
  // With the replies held, the first call starts the run and the nine others join it, so a single
  // /auth/me is sent for all ten.
  for (int i = 0; i < 10; ++i) plain.push_back(ws->refresh());
  spinEvents();
  EXPECT_EQ(count(QStringLiteral("/auth/me")), 1);
  EXPECT_TRUE(ws->loading());
  // refresh(true) asks for a read that begins after the call, so the run under way, whose requests
  // are already out, is not enough for it. The three callers get one and the same task, which
  // stands for the run that follows.
  Task<void> f1 = ws->refresh(true), f2 = ws->refresh(true), f3 = ws->refresh(true);
  EXPECT_TRUE(f1 == f2 && f2 == f3);
  // Released before the held requests are answered, because the follow-up run sends its own
  // requests once the first run ends. With hold still set those would stay pending too, and f1
  // would not settle.
  hold = false;
  // Answer the held run by hand.
  for (int i = 0; i < http->size(); ++i) {
    if (http->at(i).pending()) {
      auto r = answer(http->at(i).request);
      http->reply(i, r->status, r->body);
    }
  }
  spinEvents();
  for (auto& t : plain) EXPECT_TRUE(t.isSettled());
  settle(f1);
  EXPECT_TRUE(f3.isSettled());
  EXPECT_EQ(count(QStringLiteral("/auth/me")), 2) << "exactly one follow-up run for the fresh callers";
}

TEST_F(WorkspaceFixture, FailureBackOffLadderAndWhenTheSentenceShows) {
  signIn();
  makeWorkspace();
  settle(ws->refresh());
  ASSERT_TRUE(ws->lastRefreshed().has_value());
  failStatus = 503;
  // Counted after the first good refresh. The runs from here on are the one asked for by hand,
  // three retries after 2, 5 and 10 s, and a last one after 15 s, which makes before + 5.
  const int before = count(QStringLiteral("/auth/me"));
  settle(ws->refresh());
  EXPECT_FALSE(ws->error().has_value()) << "a passing failure is hidden while data is on screen";
  // Retries after 2, 5 and 10 s; the fourth failure in a row shows its sentence.
  const qint64 delays[] = {2000, 5000, 10000};
  for (qint64 d : delays) {
    clock.advance(d - 1);
    spinEvents();
    // Taken one millisecond before the retry is due. A retry that came early would already be in n
    // and the last millisecond would add nothing, so the check bounds the delay from both sides.
    // The events spun after each move let the failed run end before the clock moves on to the next
    // delay.
    const int n = count(QStringLiteral("/auth/me"));
    clock.advance(1);
    spinEvents();
    EXPECT_EQ(count(QStringLiteral("/auth/me")), n + 1) << d;
  }
  EXPECT_TRUE(ws->error().has_value());
  // Fourth failure waits 15 s; the fifth schedules nothing more.
  clock.advance(15000);
  spinEvents();
  EXPECT_EQ(count(QStringLiteral("/auth/me")), before + 5);
  // 29 s is longer than any step of the ladder, so a sixth run would have shown by now.
  clock.advance(29000);
  spinEvents();
  EXPECT_EQ(count(QStringLiteral("/auth/me")), before + 5);
}

TEST_F(WorkspaceFixture, FirstFailureShowsAtOnceAndRefusalsAreNotRetried) {
  signIn();
  makeWorkspace();
  failStatus = 503;
  settle(ws->refresh());
  EXPECT_TRUE(ws->error().has_value()) << "nothing loaded yet: the first failure shows";

  // The 503 above is a failure of the kind that is tried again, and the clock has not moved since.
  // The refused refresh must therefore also put an end to a retry that was still waiting, or a
  // request would show up within the 60 s below.
  failStatus = 403;
  settle(ws->refresh());
  const int n = count(QStringLiteral("/auth/me"));
  clock.advance(60000);
  spinEvents();
  EXPECT_EQ(count(QStringLiteral("/auth/me")), n) << "a refusal is not retried";
}

TEST_F(WorkspaceFixture, StaffWithoutTheirCentreGetsTheSentence) {
  signIn();
  makeWorkspace();
  // The user names c7 while the list of centres holds c1 and c2. The fault lies with the account
  // and not with the reading, so the centres that were read stay available next to the sentence.
  centre.on("", QStringLiteral("/auth/me"), json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c7"}});
  settle(ws->refresh());
  EXPECT_EQ(ws->error().value_or(QString()), QStringLiteral("Hesabınıza bağlı bir operasyon merkezi bulunamadı."));
  EXPECT_EQ(ws->centers().size(), 2u);
}

TEST_F(WorkspaceFixture, ABrokenReplyIsAFailedRefreshAndTheLastDataStays) {
  signIn();
  makeWorkspace();
  settle(ws->refresh());
  ASSERT_EQ(ws->orders().size(), 3u);
  const auto refreshedAt = ws->lastRefreshed();
  // Every case is answered with status 200, so it is the body alone that makes the refresh fail:
  // JSON cut short, JSON of the wrong shape, plain text or nothing at all. The suffix picks the
  // one read that is spoilt while the others answer as usual. One bad reply must leave all the
  // lists as they were, including those whose own reply was good.
  struct Case {
    const char* name;
    const char* suffix;
    QByteArray body;
  };
  const std::vector<Case> cases = {
      {"orders page cut short", "/orders", R"({"data":{"items":[{"id":"o1","centerId":"c1"},{"id":"o)"},
      {"orders page without a list", "/orders", R"({"data":{"items":"none","total":0}})"},
      {"orders page that is a list of lists", "/orders", R"({"data":{"items":{"0":{"id":"o1"}}}})"},
      {"orders page of plain text", "/orders", "Service Unavailable"},
      {"couriers as a record", "/couriers", R"({"data":{"id":"k1"}})"},
      {"restaurants cut short", "/restaurants", R"({"data":[{"id":"r1","cent)"},
      {"centres as a number", "/centers", R"({"data":7})"},
      {"user as a list", "/auth/me", R"({"data":[]})"},
      {"empty user body", "/auth/me", ""},
  };
  const Case* broken = nullptr;  // the case under way: its one read answers with its body
  // Both functions look at broken when a request comes. It is null until the loop sets it, and
  // after the loop it still points to the last case, so the new workspace made at the end gets an
  // empty user body as well and has no earlier data to fall back on.
  centre.on(
      "", QString(), [&](const http::Request&) { return std::optional(FakeHttpClient::json(200, broken->body)); },
      [&](const http::Request& r) { return broken && r.url.path().endsWith(QLatin1String(broken->suffix)); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    broken = &c;
    settle(ws->refresh());
    EXPECT_EQ(ws->orders().size(), 3u);
    EXPECT_EQ(ws->couriers().size(), 1u);
    EXPECT_EQ(ws->restaurants().size(), 1u);
    EXPECT_EQ(ws->centerId(), QStringLiteral("c1"));
    EXPECT_EQ(ws->lastRefreshed(), refreshedAt) << "a broken reply is no success";
    clock.advance(60000);  // let the retry ladder run out between cases
    spinEvents();
  }
  // Nothing loaded yet: the sentence shows at once.
  makeWorkspace();
  settle(ws->refresh());
  EXPECT_EQ(ws->error().value_or(QString()), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
  EXPECT_TRUE(ws->orders().empty());
}

namespace {

// Everything a refresh puts in the workspace, as text.
std::string stateOf(const Workspace& ws) {
  // The text also depends on the order of the members in each record, so comparing it is stricter
  // than comparing values. Orders are added apart because they are held in another type than the
  // three other lists. Error, refresh time and revisions are not part of it; tests that care about
  // these compare them on their own.
  json::array lists;
  for (const auto* records : {&ws.centers(), &ws.restaurants(), &ws.couriers()}) {
    lists.emplace_back(json::array(records->begin(), records->end()));
  }
  lists.emplace_back(json::array(ws.orders().begin(), ws.orders().end()));
  return json::serialize(ws.me()) + json::serialize(ws.center()) + json::serialize(lists) + ws.centerId().toStdString();
}

}  // namespace

// Records made on a worker are those made on the UI thread, and land in one turn; the
// lookups by id point into the new lists.
TEST_F(WorkspaceFixture, RecordsMadeOffTheUiThreadAreTheSame) {
  signIn();
  makeWorkspace();
  settle(ws->refresh());
  const std::string inlineState = stateOf(*ws);
  ASSERT_EQ(ws->orders().size(), 3u);

  // Jobs wait in this worker until run() is called, which lets the test stop between the steps:
  // five jobs read the replies, then one makes the records. Events must be spun after each batch,
  // as that is when the results come back to the UI thread.
  ManualWorker worker;
  api->setWorker(&worker);
  QSignalSpy spy(ws.get(), &Workspace::changed);
  // Taken before the run starts. It must still hold while the records are being made, and be
  // exactly one higher at the end, which shows that the new lists took over in a single step.
  const quint64 revision = ws->recordsRevision();
  Task<void> done = ws->refresh();
  spinEvents();
  EXPECT_EQ(worker.pending(), 5) << "the five replies are read on the worker";
  worker.run();
  spinEvents();
  EXPECT_EQ(worker.pending(), 1) << "then the records are made there";
  EXPECT_FALSE(done.isSettled());
  EXPECT_EQ(ws->recordsRevision(), revision) << "the shown records stay until the new ones land";
  worker.run();
  spinEvents();
  ASSERT_TRUE(done.isSettled());
  EXPECT_EQ(stateOf(*ws), inlineState);
  EXPECT_EQ(ws->recordsRevision(), revision + 1);
  // The pointers must lead into the lists now shown. o4 has no time and is the last of three, so
  // it stands at index 2. r2 was in the reply but belongs to c2, so its lookup gives null.
  EXPECT_EQ(ws->order(QStringLiteral("o4")), &ws->orders()[2]);
  EXPECT_EQ(ws->courier(QStringLiteral("k1")), &ws->couriers()[0]);
  EXPECT_EQ(ws->restaurant(QStringLiteral("r1")), &ws->restaurants()[0]);
  EXPECT_EQ(ws->restaurant(QStringLiteral("r2")), nullptr);
  EXPECT_FALSE(ws->loading());
  worker.run();  // the old lists are freed there too

  // The run's own background thread gives the same.
  api->setWorker(&background::worker());
  Task<void> threaded = ws->refresh();
  // The real thread does not follow the test clock, so wall time limits the wait, to 15 s. Each
  // turn waits for an event for up to 50 ms, which avoids a busy loop.
  QElapsedTimer waited;
  waited.start();
  while (!threaded.isSettled() && waited.elapsed() < 15000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  ASSERT_TRUE(threaded.isSettled());
  EXPECT_EQ(stateOf(*ws), inlineState);
  EXPECT_FALSE(ws->error().has_value());
}

// Records made for a workspace that was closed, switched to another centre or deleted
// meanwhile are dropped; a broken reply read on the worker fails the run as it does on
// the UI thread.
TEST_F(WorkspaceFixture, RecordsMadeOffTheUiThreadLandOnlyWhereTheyAreStillWanted) {
  role = QStringLiteral("GLOBAL_ADMIN");
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("GLOBAL_ADMIN")));
  ManualWorker worker;
  api->setWorker(&worker);
  // Until the records are being made: the replies are in and read.
  auto untilMaking = [&](Task<void>& done) {
    // The ASSERTs below leave only this lambda, so each caller wraps it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well. The run() here reads the replies; on return exactly one job is
    // waiting, the one that makes the records. That is the moment at which the blocks further down
    // close, delete or switch the workspace.
    done = ws->refresh();
    spinEvents();
    worker.run();
    spinEvents();
    ASSERT_EQ(worker.pending(), 1);
    ASSERT_FALSE(done.isSettled());
  };
  auto drive = [&](const Task<void>& done) {
    // Up to 20 turns, because the next job may be queued only after events have carried the result
    // of the one before. The run() after the loop takes the jobs no task waits for, such as
    // freeing old lists.
    for (int i = 0; i < 20 && !done.isSettled(); ++i) {
      worker.run();
      spinEvents();
    }
    worker.run();
  };
  Task<void> done;
  {
    SCOPED_TRACE("closed");
    makeWorkspace();
    ASSERT_NO_FATAL_FAILURE(untilMaking(done));
    // The job is already queued when the workspace closes. What it makes is thrown away, but the
    // task must still settle, or a caller that waits for the refresh would be left waiting.
    ws->dispose();
    drive(done);
    EXPECT_TRUE(done.isSettled());
    EXPECT_TRUE(ws->orders().empty());
    EXPECT_TRUE(ws->centers().empty());
    EXPECT_FALSE(ws->lastRefreshed().has_value());
  }
  {
    SCOPED_TRACE("deleted");
    makeWorkspace();
    ASSERT_NO_FATAL_FAILURE(untilMaking(done));
    // Here the job outlives the workspace, so what it brings back must not reach the deleted
    // object. The block makes no claim about done; it checks that the job can run to its end and
    // that no further job follows it.
    ws.reset();
    worker.run();
    spinEvents();
    EXPECT_EQ(worker.pending(), 0);
  }
  {
    SCOPED_TRACE("switched");
    makeWorkspace();
    ASSERT_NO_FATAL_FAILURE(untilMaking(done));
    // The waiting job makes records for c1, while selectCenter starts a read for c2. If the first
    // result landed, the list would show the three orders of c1 in place of o3 alone.
    Task<void> switched = ws->selectCenter(QStringLiteral("c2"));
    drive(switched);
    ASSERT_TRUE(switched.isSettled());
    EXPECT_EQ(ws->centerId(), QStringLiteral("c2"));
    ASSERT_EQ(ws->orders().size(), 1u) << "only the new centre's read landed";
    EXPECT_EQ(data::textOf(data::member(ws->orders()[0], "id")), QStringLiteral("o3"));
  }
  {
    SCOPED_TRACE("broken");
    centre.on("", QStringLiteral("/couriers"),
              [](const http::Request&) { return std::optional(FakeHttpClient::json(200, R"({"data":{"id":"k1"}})")); });
    // This block goes on with the workspace of the block before, which is in c2 and shows one
    // order. The couriers come as a record where a list is due, so the run fails, and neither the
    // orders nor the refresh time may move.
    const auto refreshedAt = ws->lastRefreshed();
    done = ws->refresh();
    drive(done);
    ASSERT_TRUE(done.isSettled());
    EXPECT_EQ(ws->orders().size(), 1u) << "the shown data stays";
    EXPECT_EQ(ws->lastRefreshed(), refreshedAt);
  }
}

// Orders whose bytes a refresh has read before are not parsed again: whatever the pages
// hold (orders in the same bytes, in other bytes of the same content, changed, moved, gone,
// repeated within and across pages, strings with escapes, brackets and text of every
// script, broken orders), the records, the orders kept in memory, their revisions, the
// changes and the failures are those of the same pages parsed whole, read on the UI
// thread or on the worker.
TEST_F(WorkspaceFixture, OrdersReadByTheirBytesGiveWhatPagesParsedWholeGive) {
  signIn();
  // The rows are raw text because their bytes matter here. o1Spaced differs from o1 only in its
  // blanks and o3Unescaped from o3 only in how the address is spelt, so each pair reads the same,
  // while the rows named Changed have another status. Brackets, quotes and backslashes inside the
  // strings must not be taken for the end of an order.
  const std::string o1 =
      R"({"id":"o1","centerId":"c1","status":"CREATED","createdAt":"2026-03-10T08:00:00Z","note":"a \"[quoted]\" {b} \\ ] ,"})";
  const std::string o1Spaced =
      R"({ "id" : "o1", "centerId":"c1" ,"status":"CREATED","createdAt":"2026-03-10T08:00:00Z","note":"a \"[quoted]\" {b} \\ ] ,"})";
  const std::string o1Changed =
      R"({"id":"o1","centerId":"c1","status":"ASSIGNED","createdAt":"2026-03-10T08:00:00Z","note":"a \"[quoted]\" {b} \\ ] ,"})";
  const std::string o2 =
      R"({"id":"o2","centerId":"c1","status":"CREATED","createdAt":"2026-03-10T08:10:00Z","tags":[["x","]"],{"k":"}"}]})";
  const std::string o2Changed =
      R"({"id":"o2","centerId":"c1","status":"PICKED_UP","createdAt":"2026-03-10T08:10:00Z","tags":[["x","]"],{"k":"}"}]})";
  const std::string o3 =
      R"({"id":"o3","centerId":"c1","createdAt":"2026-03-10T08:20:00Z","address":"Kad\u0131k\u00f6y \ud83d\ude00"})";
  const std::string o3Unescaped =
      "{\"id\":\"o3\",\"centerId\":\"c1\",\"createdAt\":\"2026-03-10T08:20:00Z\",\"address\":\"Kadıköy 😀\"}";
  const std::string o4 = R"({"id":"o4","centerId":"c9","fulfillingCenterId":"c1","createdAt":"2026-03-10T08:30:00Z"})";
  // x1 belongs to another centre, so it is read but not listed. n7 has a number for its id, noId
  // has no id and nullId has null; both ways of reading must treat these alike.
  const std::string x1 = R"({"id":"x1","centerId":"c2","status":"CREATED"})";
  const std::string n7 = R"({"id":7,"centerId":"c1","status":"CREATED"})";
  const std::string noId = R"({"centerId":"c1","status":"CREATED","createdAt":"2026-03-10T07:00:00Z"})";
  const std::string nullId = R"({"id":null,"centerId":"c1","status":"OFFERED"})";
  // More than a page: the first of each id is listed, wherever it stands.
  std::vector<std::string> long_;
  for (int i = 0; i < 220; ++i)
    long_.push_back(R"({"id":"f)" + std::to_string(i) + R"(","centerId":"c1","status":"CREATED"})");
  // o1 stands at row 3 and, changed, at row 210; o2 stands at 199 and again at 200, and changed at
  // 201. As the first of each id is listed, both show as CREATED, and PICKED_UP, which among these
  // rows only o2Changed holds, must not appear in the state.
  long_[3] = o1;
  long_[210] = o1Changed;
  long_[199] = o2;
  long_[200] = o2;
  long_[201] = o2Changed;

  struct Step {
    const char* name;
    std::vector<std::string> rows;
    const char* frame = R"({"data":{"items":[%1],"total":%2}})";  // %1: the rows, %2: their count
  };
  // The order of the steps matters, since each one is a refresh of the same workspace. A step may
  // meet bytes it saw in the step before, bytes last seen two steps earlier, or orders that went
  // and came back. Broken steps stand between good ones, so the next good step is read against
  // what the failed one left behind. A new step changes what the later ones start from.
  const std::vector<Step> steps = {
      {"a broken first page", {o1, R"({"id":"o5","centerId":"c1",})"}},
      {"the first read", {o1, o2, o3, o4, x1, n7, noId, noId, nullId}},
      {"the same bytes again", {o1, o2, o3, o4, x1, n7, noId, noId, nullId}},
      {"other bytes of the same content", {o1Spaced, o2, o3Unescaped, o4, x1, n7, noId, noId, nullId}},
      {"the same bytes as last time", {o1Spaced, o2, o3Unescaped, o4, x1, n7, noId, noId, nullId}},
      {"the bytes of the time before", {o1, o2, o3, o4, x1, n7, noId, noId, nullId}},
      {"a changed order", {o1, o2Changed, o3, o4, x1, n7, noId, noId, nullId}},
      {"orders move", {nullId, noId, n7, x1, o4, o3, o2Changed, o1, noId}},
      {"orders go", {o1, o2Changed, n7}},
      {"orders come back", {o1, o2Changed, o3, o4, n7}},
      {"an id repeated", {o1Changed, o1, o2Changed, o4, o2, o4, o3}},
      {"a broken order", {o1, o2, R"({"id":"o5","centerId":"c1",})", o3}},
      {"a string never closed", {o1, o2, R"({"id":"o5","centerId":"c1","note":"abc}])", o3}},
      {"an order that is no record", {o1, o2, "7", R"("o5")", "[1,[2]]", o3}},
      {"a bare list, which keeps repeated ids", {o1, o2, o1Changed, o3, o4, o1, o2}, "[%1]"},
      {"a bare list again", {o1, o2, o1Changed, o3, o4, o1, o2}, "[%1]"},
      {"items without data", {o1, o2Changed, o3, o4}, R"({"items":[%1],"total":%2})"},
      {"more than a page", long_},
      {"more than a page again", long_},
      {"a page of the same bytes shifted", std::vector<std::string>(long_.begin() + 1, long_.end())},
  };

  // The pages of the step under way; parsed whole, their frame is one the split does not
  // take on (an escaped key) but that reads the same.
  const Step* step = nullptr;
  bool whole = false;
  http->autoRespond = [&](const http::Request& r) -> std::optional<http::Response> {
    if (!r.url.path().endsWith(QLatin1String("/orders"))) return answer(r);
    const QUrlQuery query(r.url);
    const size_t offset = query.queryItemValue(QStringLiteral("offset")).toUInt();
    const size_t limit = query.queryItemValue(QStringLiteral("limit")).toUInt();
    std::string rows;
    // Offset and limit are followed, so the long steps come in more than one page. The rows are
    // joined with a comma, a line break and blanks, so the space between two orders has to be
    // skipped and is no part of either.
    for (size_t i = offset; i < std::min(offset + limit, step->rows.size()); ++i)
      rows += (i > offset ? ",\n  " : "") + step->rows[i];
    std::string frame = step->frame;
    // Replaces the first match only, and does nothing when there is none, as the bare list has no
    // %2. The rows go in last, so text inside an order cannot be mistaken for a placeholder or for
    // one of the two keys.
    auto replace = [&frame](std::string_view what, const std::string& with) {
      if (const size_t at = frame.find(what); at != std::string::npos) frame.replace(at, what.size(), with);
    };
    if (whole) {
      if (frame.front() == '[') frame = "{\"data\":" + frame + "}";
      replace("\"data\"", R"("d\u0061ta")");
      replace("\"items\"", R"("it\u0065ms")");
    }
    replace("%2", std::to_string(step->rows.size()));
    replace("%1", rows);
    return FakeHttpClient::json(200, QByteArray::fromStdString(frame));
  };

  // What each step left in the workspace, the revisions numbered in the order they came.
  struct Seen {
    std::string state;
    std::vector<int> revisions;
    QStringList kept, added, removed, changed;
    QString error;
    bool replaced = false;  // the lists were replaced
    bool operator==(const Seen&) const = default;
  };
  auto sorted = [](QStringList ids) {
    ids.sort();
    return ids;
  };
  auto run = [&](Worker* worker) {
    // Each run starts with a new workspace that holds no records, so the first step meets the same
    // state every time. The workspace is destroyed before the worker is taken away from the Api at
    // the end.
    api->setWorker(worker);
    makeWorkspace();
    // Gives each revision the number of its first appearance, because two workspaces need not
    // count from the same start. Revisions 12, 15, 12 become 0, 1, 0, so two runs agree when the
    // same records kept and changed theirs, whatever the values were.
    std::map<quint64, int> numbers;
    std::vector<Seen> seen;
    for (const Step& s : steps) {
      step = &s;
      // Where the members of each order lay before the refresh; for an id listed twice the first
      // one counts. An order goes into kept when a record of its id has that same address
      // afterwards, so reuse of records is compared as well as their content.
      std::map<QString, const void*> before;
      for (const json::object& o : ws->orders())
        before.emplace(data::textOf(data::member(o, "id")), o.empty() ? nullptr : &*o.begin());
      const quint64 revision = ws->recordsRevision();
      Task<void> done = ws->refresh(true);
      QElapsedTimer waited;
      waited.start();
      while (!done.isSettled() && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
      EXPECT_TRUE(done.isSettled()) << s.name;
      Seen now;
      now.state = stateOf(*ws);
      for (quint64 revision : ws->orderRevisions())
        now.revisions.push_back(numbers.emplace(revision, int(numbers.size())).first->second);
      for (const json::object& o : ws->orders()) {
        const QString id = data::textOf(data::member(o, "id"));
        const auto was = before.find(id);
        if (was != before.end() && !o.empty() && was->second == &*o.begin()) now.kept << id;
      }
      now.added = sorted(ws->orderChanges().added);
      now.removed = sorted(ws->orderChanges().removed);
      now.changed = sorted(ws->orderChanges().changed);
      now.error = ws->error().value_or(QString());
      now.replaced = ws->recordsRevision() != revision;
      seen.push_back(std::move(now));
    }
    ws.reset();
    api->setWorker(nullptr);
    return seen;
  };
  whole = true;
  // This run is the measure for the two that follow: every page is parsed whole, on the UI thread.
  // Its results are compared with theirs step by step, so all runs must go through the same steps
  // in the same order.
  const std::vector<Seen> parsedWhole = run(nullptr);
  // The whole reading is itself what it should be.
  ASSERT_EQ(parsedWhole.size(), steps.size());
  auto wholeAt = [&](std::string_view name) -> const Seen& {
    // Stops at the last step when no name matches, so a step that is renamed above must be renamed
    // in the checks below too, or they read the wrong one.
    size_t i = 0;
    while (i + 1 < steps.size() && steps[i].name != name) ++i;
    return parsedWhole[i];
  };
  EXPECT_EQ(wholeAt("a broken first page").error, QStringLiteral("Sunucudan gelen yanıt okunamadı."));
  for (const char* id : {"o1", "o2", "o3", "o4", "7"})
    EXPECT_TRUE(wholeAt("the same bytes again").kept.contains(QLatin1String(id))) << id;
  EXPECT_EQ(wholeAt("a changed order").changed, QStringList({"o2"}));
  // A string that does not end makes the page unreadable, so the lists stay. A row that is valid
  // JSON but no object is another matter: the page can be read, and the lists are replaced.
  EXPECT_FALSE(wholeAt("a string never closed").replaced);
  EXPECT_TRUE(wholeAt("an order that is no record").replaced);
  EXPECT_EQ(wholeAt("more than a page").state.find("PICKED_UP"), std::string::npos) << "the first of each id is listed";
  whole = false;
  const std::pair<const char*, Worker*> readings[] = {{"on the UI thread", nullptr},
                                                      {"on the worker", &background::worker()}};
  for (const auto& [name, worker] : readings) {
    SCOPED_TRACE(name);
    const std::vector<Seen> split = run(worker);
    ASSERT_EQ(split.size(), steps.size());
    // Compared field by field, so that a failure names the step and tells which part of the
    // outcome went another way.
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(steps[i].name);
      EXPECT_EQ(split[i].state, parsedWhole[i].state);
      EXPECT_EQ(split[i].revisions, parsedWhole[i].revisions);
      EXPECT_EQ(split[i].kept, parsedWhole[i].kept);
      EXPECT_EQ(split[i].added, parsedWhole[i].added);
      EXPECT_EQ(split[i].removed, parsedWhole[i].removed);
      EXPECT_EQ(split[i].changed, parsedWhole[i].changed);
      EXPECT_EQ(split[i].error, parsedWhole[i].error);
      EXPECT_EQ(split[i].replaced, parsedWhole[i].replaced);
    }
  }
}

TEST_F(WorkspaceFixture, ZonesPathEncodesTheCentreAndRefusesDotSegments) {
  role = QStringLiteral("GLOBAL_ADMIN");
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("GLOBAL_ADMIN")));
  makeWorkspace();
  settle(ws->refresh());
  centre.zones = json::array{json::object{{"id", "z1"}}};
  // An administrator can select any id, so this one carries the characters that would split or end
  // a URL path. Encoded they stay within one segment: / becomes %2F, ? becomes %3F, # becomes %23
  // and the blank becomes %20.
  settle(ws->selectCenter(QStringLiteral("a/b?x#y z")));
  auto zones = ws->loadZones();
  settle(zones);
  ASSERT_TRUE(zones.isOk()) << errorOf(zones).toStdString();
  EXPECT_EQ(ws->zones().size(), 1u);
  EXPECT_EQ(http->at(http->size() - 1).request.url.toString(QUrl::FullyEncoded),
            QStringLiteral("https://svc.test/v1/centers/a%2Fb%3Fx%23y%20z/operation-zones"));

  // Dots need no percent-encoding, so these two ids would stay as they are and be resolved as
  // steps in the path: centers/../operation-zones would mean operation-zones, another address. The
  // call therefore fails with a sentence, before a request for zones goes out.
  for (const char* id : {"..", "."}) {
    settle(ws->selectCenter(QString::fromLatin1(id)));
    // Selecting a centre sends requests of its own, so the count is taken after that has settled
    // and only later requests are looked at.
    const int sent = http->size();
    auto refused = ws->loadZones();
    settle(refused);
    EXPECT_EQ(errorOf(refused), QStringLiteral("Kayıt kimliği geçersiz.")) << id;
    for (int i = sent; i < http->size(); ++i) {
      EXPECT_FALSE(http->at(i).request.url.path().contains(QLatin1String("operation-zones"))) << id;
    }
  }

  // A zones reply of the wrong shape fails and the zones already read stay.
  settle(ws->selectCenter(QStringLiteral("c1")));
  settle(ws->loadZones());
  ASSERT_EQ(ws->zones().size(), 1u);
  centre.on("", QStringLiteral("/operation-zones"),
            [](const http::Request&) { return std::optional(FakeHttpClient::json(200, R"({"data":{"zones":7}})")); });
  auto broken = ws->loadZones();
  settle(broken);
  EXPECT_TRUE(broken.isFailed());
  EXPECT_EQ(ws->zones().size(), 1u);
}

TEST_F(WorkspaceFixture, CentreSwitchDropsTheOldGeneration) {
  role = QStringLiteral("GLOBAL_ADMIN");
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("GLOBAL_ADMIN")));
  makeWorkspace();
  settle(ws->refresh());
  EXPECT_EQ(ws->centerId(), QStringLiteral("c1")) << "an administrator starts in the first centre";
  hold = true;
  // The run for c1 and the switch to c2 both start while replies are held. The lists must be empty
  // as soon as selectCenter returns, before any reply for c2 is in, so that no record of c1 is
  // shown under the new centre.
  Task<void> running = ws->refresh();
  Task<void> switched = ws->selectCenter(QStringLiteral("c2"));
  EXPECT_TRUE(ws->restaurants().empty());
  EXPECT_TRUE(ws->orders().empty());
  hold = false;
  // The held (old-generation) replies arrive: they must not fill the lists of c1.
  for (int i = 0; i < http->size(); ++i) {
    if (http->at(i).pending()) {
      auto r = answer(http->at(i).request);
      if (r) http->reply(i, r->status, r->body);
    }
  }
  settle(switched);
  EXPECT_EQ(ws->centerId(), QStringLiteral("c2"));
  ASSERT_EQ(ws->restaurants().size(), 1u);
  EXPECT_EQ(data::textOf(data::member(ws->restaurants()[0], "id")), QStringLiteral("r2"));
  ASSERT_EQ(ws->orders().size(), 1u);
  EXPECT_EQ(data::textOf(data::member(ws->orders()[0], "id")), QStringLiteral("o3"));
}

TEST_F(WorkspaceFixture, BadgesFollowTheirRules) {
  signIn();
  makeWorkspace();
  // k1 has two threads, 3 as a text and 2 as a number, which add up to 5. k2 has nothing unread
  // and k3 is of another centre, so neither gets an entry. With the 4 unread order messages the
  // badge comes to 5 + 4 = 9.
  centre.supportThreads =
      json::array{json::object{{"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", "3"}},
                  json::object{{"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", 2}},
                  json::object{{"centerId", "c1"}, {"courierId", "k2"}, {"unreadMessageCount", 0}},
                  json::object{{"centerId", "c2"}, {"courierId", "k3"}, {"unreadMessageCount", 9}}};
  centre.unreadMessages = 4;
  // This read fails while the others succeed: its own count stays 0, and the message and report
  // badges still get their numbers.
  centre.on("", QStringLiteral("membership-requests"),
            [](const http::Request&) { return std::optional(FakeHttpClient::json(500, "{}")); });
  // Two of these four reports count: the open one without a centre and the open one of c1. The
  // open one of c2 and the closed one of c1 do not.
  centre.safetyReports = json::array{
      json::object{{"status", "OPEN"}}, json::object{{"status", "OPEN"}, {"centerId", "c2"}},
      json::object{{"status", "OPEN"}, {"centerId", "c1"}}, json::object{{"status", "CLOSED"}, {"centerId", "c1"}}};
  settle(ws->refresh());
  // A settled refresh does not yet mean that the badges are in, so events are spun for a while
  // before they are looked at.
  spinEvents(50);
  EXPECT_EQ(ws->unreadByCourier().value(QStringLiteral("k1")), 5);
  EXPECT_FALSE(ws->unreadByCourier().contains(QStringLiteral("k2")));
  EXPECT_FALSE(ws->unreadByCourier().contains(QStringLiteral("k3")));
  EXPECT_EQ(ws->messageBadge(), 9);
  EXPECT_EQ(ws->openReports(), 2) << "an owner counts open reports of this centre and of none";
  EXPECT_EQ(ws->pendingCourierRequests(), 0);

  // Every refresh reads the badges again; the views hear of them only when one moved.
  QSignalSpy told(ws.get(), &Workspace::changed);
  settle(ws->refresh());
  spinEvents(50);
  // The number of signals from a refresh in which no badge moves. Each step below changes one
  // source and must give exactly one signal more, which shows that a move is told and that steady
  // badges are not.
  const qsizetype steady = told.count();
  struct Move {
    const char* what;
    std::function<void()> change;
    std::function<bool()> read;
  };
  // The moves build on each other. Order messages go from 4 to 6, so the badge is 5 + 6 = 11; then
  // the threads shrink to one unread message of k2, so it is 1 + 6 = 7; the reports go last, from
  // 2 to 0.
  const Move moves[] = {
      {"order messages", [&] { centre.unreadMessages = 6; }, [&] { return ws->messageBadge() == 11; }},
      {"a courier's messages",
       [&] {
         centre.supportThreads =
             json::array{json::object{{"centerId", "c1"}, {"courierId", "k2"}, {"unreadMessageCount", 1}}};
       },
       [&] { return ws->unreadByCourier().value(QStringLiteral("k2")) == 1 && ws->messageBadge() == 7; }},
      {"reports", [&] { centre.safetyReports = json::array{}; }, [&] { return ws->openReports() == 0; }},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.what);
    move.change();
    told.clear();
    settle(ws->refresh());
    spinEvents(50);
    EXPECT_TRUE(move.read());
    EXPECT_EQ(told.count(), steady + 1);
  }
}

TEST_F(WorkspaceFixture, OperationsStaffMakeNoReportRequest) {
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OPERATIONS"));
  makeWorkspace();
  settle(ws->refresh());
  // Leaves time for badge requests that follow the refresh, so a count of 0 means that none was
  // sent and not that the check came too early.
  spinEvents(20);
  EXPECT_EQ(count(QStringLiteral("/communication-safety/reports")), 0);
  EXPECT_FALSE(ws->canReviewReports());
}

namespace {

QByteArray sse(const QByteArray& type, const json::object& data) {
  // The blank line at the end completes the event. serialize escapes line breaks inside texts, so
  // the JSON stays on its single data line.
  return "event: " + type + "\ndata: " + QByteArray::fromStdString(json::serialize(data)) + "\n\n";
}

}  // namespace

class WorkspaceStream : public WorkspaceFixture {
 protected:
  // Starts the workspace and answers the stream request with 200; returns its index.
  FakeHttpClient& startLive() {
    // Signs in and makes the workspace itself, so a test sets couriers or replaces the Api before
    // that point. Only the headers are answered: the request stays open, and later bytes go in
    // through onData. The client returned stays valid after a reconnect, because streamClients
    // holds it, but it is then no longer the one in use.
    signIn();
    makeWorkspace();
    settle(ws->start());
    spinEvents();
    EXPECT_FALSE(streamClients.empty());
    FakeHttpClient& stream = *streamClients.back();
    EXPECT_EQ(stream.size(), 1);
    http::Response head;
    head.status = 200;
    stream.at(0).request.onHeaders(head);
    return stream;
  }
  void push(FakeHttpClient& stream, const QByteArray& bytes) { stream.at(stream.size() - 1).request.onData(bytes); }
};

TEST_F(WorkspaceStream, EventsCoalesceIntoOneRefreshAndOtherCentresAreDropped) {
  FakeHttpClient& stream = startLive();
  EXPECT_TRUE(ws->live());
  std::vector<QString> seen;
  QObject::connect(&ws->events(), &EventStream::received,
                   [&](const json::object& e) { seen.push_back(data::textOf(data::member(e, "type"))); });
  const int before = count(QStringLiteral("/auth/me"));
  // The clock stands still while the six events arrive, so the five for c1 share one wait of 1200
  // ms: no refresh at 1199 and one at 1200. e9 names another centre and is not passed on, which is
  // why seen ends at 5.
  for (int i = 0; i < 5; ++i) {
    push(stream, sse("order.status.updated", json::object{{"id", "e" + std::to_string(i)}, {"organizationId", "c1"}}));
  }
  push(stream, sse("order.status.updated", json::object{{"id", "e9"}, {"organizationId", "c2"}}));
  EXPECT_EQ(ws->lastEventId().value_or(QString()), QStringLiteral("e9")) << "a dropped event still moves the cursor";
  EXPECT_EQ(seen.size(), 5u);
  clock.advance(1199);
  spinEvents();
  EXPECT_EQ(count(QStringLiteral("/auth/me")), before);
  clock.advance(1);
  spinEvents();
  EXPECT_EQ(count(QStringLiteral("/auth/me")), before + 1);
}

TEST_F(WorkspaceStream, LocationPatchMergesAndNotifiesOnlyLocations) {
  FakeHttpClient& stream = startLive();
  QSignalSpy workspaceSpy(ws.get(), &Workspace::changed);
  QSignalSpy locationSpy(&ws->locations(), &ChangeNotifier::changed);
  // The known fix of k1 is from 09:00:00, so the one from 08:59:00 is dropped and the one from
  // 09:00:05 is taken. The location sent here has no h3R10; the known value stays because the
  // members are merged into the location instead of replacing it.
  auto fix = [](const char* at, double lat) {
    return sse("courier.location.updated",
               json::object{{"id", std::string("l") + at},
                            {"organizationId", "c1"},
                            {"payload", json::object{{"courierId", "k1"},
                                                     {"location", json::object{{"latitude", lat},
                                                                               {"longitude", 29.04},
                                                                               {"recordedAt", at}}}}}});
  };
  push(stream, fix("2026-03-10T08:59:00.000Z", 41.5));  // older than the known fix
  EXPECT_EQ(locationSpy.count(), 0);
  push(stream, fix("2026-03-10T09:00:05.000Z", 41.0));
  EXPECT_EQ(locationSpy.count(), 1);
  EXPECT_EQ(workspaceSpy.count(), 0);
  const auto& loc = data::member(ws->couriers()[0], "currentLocation");
  EXPECT_DOUBLE_EQ(data::number(data::member(loc, "latitude")), 41.0);
  EXPECT_EQ(data::textOf(data::member(loc, "h3R10")), QStringLiteral("8a1ec1aa")) << "the cell id is kept";
  // 5 s is well past the 1200 ms after which an event that asks for a refresh would have started
  // one.
  clock.advance(5000);
  spinEvents();
  EXPECT_EQ(workspaceSpy.count(), 0) << "a location update starts no refresh";
}

namespace {

// What a fix does to a list of couriers, worked out on a copy the plain way: the first
// courier of the id, a valid point, a fix not older than the known one, its members
// merged into the known location. True when it applied.
bool applyFix(std::vector<json::object>& couriers, const json::object& payload) {
  const QString id = data::textOf(data::member(payload, "courierId"));
  for (auto& courier : couriers) {
    // The first courier of the id decides. Once the id matches, every way through the rest of the
    // loop returns, so a second courier with the same id is left alone even when the fix is
    // refused for the first.
    if (data::textOf(data::member(courier, "id")) != id) continue;
    const auto& location = data::member(payload, "location");
    if (!location.is_object() || !data::point(location)) return false;
    const auto knownAt = data::isoInstantMs(data::member(data::member(courier, "currentLocation"), "recordedAt"));
    // Without a readable known time, any valid point is taken, timed or not. With one, the fix
    // needs a time of its own that is not earlier; an equal time passes. Times are compared as
    // instants: 12:06 at +03:00 is 09:06 UTC and so comes after 09:05 UTC.
    if (knownAt) {
      const auto newAt = data::isoInstantMs(data::member(location, "recordedAt"));
      if (!newAt || *newAt < *knownAt) return false;
    }
    // A missing or null location becomes an empty object first, so the first fix of a courier goes
    // through the same merge as later ones. Members the fix does not name keep their values.
    json::value& slot = courier["currentLocation"];
    if (!slot.is_object()) slot = json::object();
    for (const auto& member : location.get_object()) slot.get_object()[member.key()] = member.value();
    return true;
  }
  return false;
}

json::object fixPayload(const json::value& courierId, json::value location) {
  return json::object{{"courierId", courierId}, {"location", std::move(location)}};
}

json::object place(double lat, double lng, const char* at) {
  json::object o{{"latitude", lat}, {"longitude", lng}};
  // A null time leaves recordedAt out altogether, so these fixes test a missing member and not one
  // that is present with the value null.
  if (at) o["recordedAt"] = at;
  return o;
}

}  // namespace

// Fixes are written into the records where they lie, through an index made once per
// record lists; the records come out as a plain pass over a copy makes them, round after
// round, across a refresh that replaces them, with text ids and with ids of other kinds.
TEST_F(WorkspaceStream, FixesPatchedInPlaceEqualThePlainPatch) {
  // The couriers differ in what a fix meets: k2 has no location, k3 a null one, k4 a time that
  // cannot be read, and k1 comes twice. The second list adds a courier whose id is the number 7,
  // so the fixes for 7 and "7" find a courier only there.
  const json::array textIds{
      json::object{{"id", "k1"}, {"centerId", "c1"}, {"currentLocation", place(40.99, 29.03, "2026-03-10T09:00:00.000Z")}},
      json::object{{"id", "k2"}, {"centerId", "c1"}},
      json::object{{"id", "k3"}, {"centerId", "c1"}, {"currentLocation", nullptr}},
      json::object{{"id", "k4"}, {"centerId", "c1"}, {"currentLocation", place(41.0, 29.0, "soon")}},
      json::object{{"id", "k1"}, {"centerId", "c1"}, {"fullName", "the second k1"}}};
  json::array otherIds = textIds;
  otherIds.push_back(json::object{{"id", 7}, {"centerId", "c1"}});
  // The fixes are applied in order, so each one meets what those before it left. For k1, 09:00:05
  // is taken, 08:59:00 is dropped, 09:00:05 again is taken and moves it to 41.2, and the one
  // without a time is dropped.
  const std::vector<json::object> fixes{
      fixPayload("k1", place(41.0, 29.1, "2026-03-10T09:00:05.000Z")),
      fixPayload("k1", place(41.5, 29.1, "2026-03-10T08:59:00.000Z")),  // older: ignored
      fixPayload("k1", place(41.2, 29.2, "2026-03-10T09:00:05.000Z")),  // the same time: taken
      fixPayload("k1", place(41.3, 29.3, nullptr)),                     // no time after a timed one
      fixPayload("k2", place(40.5, 29.5, nullptr)),                     // the first fix, untimed
      fixPayload("k2", place(40.6, 29.6, "2026-03-10T09:01:00.000Z")),
      fixPayload("k2", place(40.7, 29.7, "2026-03-10T09:00:30.000Z")),
      fixPayload("k3", json::object{{"latitude", "40.8"}, {"longitude", 29.8}, {"speed", 4}}),
      fixPayload("k4", place(91.0, 29.0, "2026-03-10T09:02:00.000Z")),  // no valid point
      fixPayload("k4", place(40.9, 29.9, "2026-03-10T09:02:00.000Z")),
      fixPayload("k4", json::array{}),
      // members in another order than the known location's, a longer time text, a number
      // that turns into a text and a text into a number
      fixPayload("k4", json::object{{"longitude", 29.95}, {"latitude", 40.95}, {"recordedAt", "2026-03-10T09:05:00Z"}}),
      fixPayload("k4", place(40.96, 29.96, "2026-03-10T12:06:00.000000000+03:00")),
      fixPayload("k3", json::object{{"latitude", 40.81}, {"longitude", "29.81"}, {"speed", "fast"}}),
      fixPayload("k3", json::object{{"latitude", "40.82"}, {"longitude", 29.82}, {"speed", 5}, {"heading", 90}}),
      fixPayload("zz", place(40.9, 29.9, "2026-03-10T09:02:00.000Z")),
      fixPayload(7, place(40.1, 29.1, "2026-03-10T09:03:00.000Z")),
      fixPayload("7", place(40.2, 29.2, "2026-03-10T09:04:00.000Z")),
      fixPayload(nullptr, place(40.2, 29.2, "2026-03-10T09:04:00.000Z")),
  };
  for (const json::array* list : std::initializer_list<const json::array*>{&textIds, &otherIds}) {
    couriers = *list;
    // Lets go of the stream clients of the list before; the workspace that used them is reset at
    // the end of each turn. startLive then makes a new workspace, which reads the couriers set
    // just above.
    streamClients.clear();
    FakeHttpClient& stream = startLive();
    QSignalSpy locationSpy(&ws->locations(), &ChangeNotifier::changed);
    // The refresh that ends a round brings back the times of the reply, so the fixes of the second
    // round are taken and dropped as in the first, now against records that have been replaced.
    for (int round = 0; round < 2; ++round) {
      // A copy of the records as the refresh left them, patched the plain way beside the real
      // ones. The two are compared as text after every fix, so the order of the members must match
      // as well as their values, and a failure names the first fix that went wrong.
      std::vector<json::object> expected = ws->couriers();
      int applied = 0;
      for (size_t i = 0; i < fixes.size(); ++i) {
        const json::object event{{"id", "l" + std::to_string(round) + "-" + std::to_string(i)},
                                 {"organizationId", "c1"},
                                 {"payload", fixes[i]}};
        push(stream, sse("courier.location.updated", event));
        applied += applyFix(expected, fixes[i]);
        EXPECT_EQ(json::serialize(json::value_from(ws->couriers())), json::serialize(json::value_from(expected)))
            << (list == &textIds ? "text ids" : "other ids") << ", round " << round << ", fix " << i;
      }
      // There must be as many signals as fixes that the plain way applied, so a refused fix gives
      // none.
      EXPECT_EQ(locationSpy.count(), applied);
      locationSpy.clear();
      settle(ws->refresh());  // the records made anew: the next round finds them again
    }
    ws.reset();
  }
}

// A live fix without a courier id ("" or null) moves none of the couriers listed without an
// id (missing, null or ""): the empty id names no courier.
TEST_F(WorkspaceStream, AFixWithoutACourierIdMovesNoCourier) {
  couriers = json::array{
      json::object{{"centerId", "c1"}, {"fullName", "no id"}, {"currentLocation", place(40.99, 29.03, nullptr)}},
      json::object{{"id", ""}, {"centerId", "c1"}, {"currentLocation", place(40.98, 29.02, nullptr)}},
      json::object{{"id", nullptr}, {"centerId", "c1"}}, json::object{{"id", "k1"}, {"centerId", "c1"}}};
  FakeHttpClient& stream = startLive();
  ASSERT_EQ(ws->couriers().size(), 4u);
  QSignalSpy locationSpy(&ws->locations(), &ChangeNotifier::changed);
  // The whole list as text, so a fix written to any of the four couriers would show, even one that
  // gave no signal.
  const std::string before = json::serialize(json::value_from(ws->couriers()));
  int n = 0;
  for (const json::value& id : {json::value(""), json::value(nullptr)}) {
    SCOPED_TRACE(json::serialize(id));
    push(stream, sse("courier.location.updated",
                     json::object{{"id", "l" + std::to_string(n++)},
                                  {"organizationId", "c1"},
                                  {"payload", fixPayload(id, place(41.0, 29.1, "2026-03-10T09:00:05.000Z"))}}));
    EXPECT_EQ(locationSpy.count(), 0);
    EXPECT_EQ(json::serialize(json::value_from(ws->couriers())), before);
  }
  // the courier of the id is moved as before
  push(stream, sse("courier.location.updated",
                   json::object{{"id", "l9"},
                                {"organizationId", "c1"},
                                {"payload", fixPayload("k1", place(41.0, 29.1, "2026-03-10T09:00:05.000Z"))}}));
  EXPECT_EQ(locationSpy.count(), 1);
}

// A courier a live fix wrote to reads no longer as it was read: the next refresh gives it
// the record it reads, even when the service's reply is the same, while a courier no fix
// touched keeps its record.
TEST_F(WorkspaceStream, AFixedCourierTakesTheRecordReadAtTheNextRefresh) {
  couriers = json::array{
      json::object{
          {"id", "k1"}, {"centerId", "c1"}, {"currentLocation", place(40.99, 29.03, "2026-03-10T09:00:00.000Z")}},
      json::object{
          {"id", "k2"}, {"centerId", "c1"}, {"currentLocation", place(40.98, 29.02, "2026-03-10T09:00:00.000Z")}}};
  FakeHttpClient& stream = startLive();
  // Both rounds send the same fix. The refresh puts k1 back to 09:00:00, so 09:00:05 is newer
  // again and is taken a second time; this shows that a record restored once can be patched and
  // restored again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const void* k2 = &*ws->courier(QStringLiteral("k2"))->begin();
    const std::vector<quint64> revisions = ws->courierRevisions();
    const json::object event{{"id", "l" + std::to_string(round)},
                             {"organizationId", "c1"},
                             {"payload", fixPayload("k1", place(41.5, 29.5, "2026-03-10T09:00:05.000Z"))}};
    push(stream, sse("courier.location.updated", event));
    ASSERT_DOUBLE_EQ(data::number(data::member(data::member(ws->couriers()[0], "currentLocation"), "latitude")), 41.5);
    settle(ws->refresh());
    EXPECT_EQ(json::value_from(ws->couriers()), json::value(*couriers)) << "the fix gives way to the record read";
    EXPECT_EQ(&*ws->courier(QStringLiteral("k2"))->begin(), k2);
    // The revision goes with what the service sent, not with what the fix wrote. k1 gets another
    // record, but it reads as in the reply before, so its revision stays and the refresh reports
    // no changed courier.
    EXPECT_EQ(ws->courierRevisions(), revisions) << "the service's record reads as it did";
    EXPECT_TRUE(ws->courierChanges().none());
  }
}

TEST_F(WorkspaceStream, ReconnectsAfterARefusalWithTheLastCursor) {
  FakeHttpClient& stream = startLive();
  push(stream, sse("order.status.updated", json::object{{"id", "e41"}, {"organizationId", "c1"}}));
  // The connection ends: not live, a new connection 5 s later with Last-Event-ID.
  stream.reply(0, 200, "");
  spinEvents();
  EXPECT_FALSE(ws->live());
  // Each connection takes a client of its own, so one more entry in streamClients is one more
  // connection. None at 4999 ms and one at 5000 ms pins down the wait.
  const size_t clients = streamClients.size();
  clock.advance(4999);
  spinEvents();
  EXPECT_EQ(streamClients.size(), clients);
  clock.advance(1);
  spinEvents();
  ASSERT_EQ(streamClients.size(), clients + 1);
  FakeHttpClient& next = *streamClients.back();
  ASSERT_EQ(next.size(), 1);
  EXPECT_EQ(next.at(0).header("Last-Event-ID"), QByteArray("e41"));
  EXPECT_EQ(next.at(0).header("Accept"), QByteArray("text/event-stream"));
  // A 401 status clears live and tries again after 5 s.
  http::Response refused;
  refused.status = 401;
  next.at(0).request.onHeaders(refused);
  spinEvents();
  EXPECT_FALSE(ws->live());
  clock.advance(5000);
  spinEvents();
  EXPECT_EQ(streamClients.size(), clients + 2);
}

TEST_F(WorkspaceStream, SilenceAndBadBytesEndTheConnection) {
  FakeHttpClient& stream = startLive();
  (void)stream;
  const size_t clients = streamClients.size();
  // 65 s without a byte end the connection, and the wait for the next one starts then, so the new
  // client appears 5 s later. It counts as live only after its own headers with status 200.
  clock.advance(65000);
  spinEvents();
  EXPECT_FALSE(ws->live());
  clock.advance(5000);
  spinEvents();
  ASSERT_EQ(streamClients.size(), clients + 1);
  http::Response head;
  head.status = 200;
  streamClients.back()->at(0).request.onHeaders(head);
  EXPECT_TRUE(ws->live());
  // The byte C3 opens a two-byte character and 28 cannot be its second byte, so this text is not
  // valid UTF-8, although the event is otherwise complete.
  streamClients.back()->at(0).request.onData(QByteArray("data: {\"a\":\"\xC3\x28\"}\n\n"));
  EXPECT_FALSE(ws->live()) << "malformed UTF-8 ends the connection";
}

TEST_F(WorkspaceStream, AStreamThatKeepsTalkingStaysOnItsConnection) {
  // Each chunk restarts the silence watchdog; the watchdogs it replaced never fire, even
  // before the event loop has deleted them.
  FakeHttpClient& stream = startLive();
  const size_t clients = streamClients.size();
  for (int i = 0; i < 8; ++i) {
    push(stream, sse("heartbeat", json::object{{"id", "h" + std::to_string(i)}, {"organizationId", "c1"}}));
    // One step of 40 s is below the 65 s of silence, but two are above it, so a watchdog left over
    // from an earlier chunk would end the connection on the next turn. No events are spun in the
    // loop: that would give the event loop its chance to delete the replaced watchdogs, and the
    // case would no longer be tested.
    clock.advance(40'000);
    EXPECT_TRUE(ws->live()) << "after " << (i + 1) * 40 << " s";
  }
  EXPECT_EQ(streamClients.size(), clients);
  clock.advance(25'000);  // 65 s of silence since the last chunk
  EXPECT_FALSE(ws->live());
}

TEST_F(WorkspaceStream, NoLiveStreamInTheClearToAnotherHost) {
  // Replaced before signIn and makeWorkspace, because the workspace works with the Api it is made
  // with. The address is plain http to a host that is not this machine; start must then send
  // nothing at all, neither over the stream nor for the lists.
  api = std::make_unique<Api>(http, vault, clock, QStringLiteral("http://svc.test/v1"));
  signIn();
  makeWorkspace();
  settle(ws->start());
  spinEvents();
  EXPECT_TRUE(streamClients.empty()) << "the token would travel in the clear";
  EXPECT_EQ(http->size(), 0);
  EXPECT_EQ(ws->error().value_or(QString()), QStringLiteral("Sunucu adresi güvenli değil; bağlantı kurulmadı."));
  EXPECT_FALSE(ws->live());
}

TEST_F(WorkspaceStream, AnEndlessEventEndsTheConnection) {
  FakeHttpClient& stream = startLive();
  ASSERT_TRUE(ws->live());
  const size_t clients = streamClients.size();
  // The pieces hold no line break, so the event does not end and its bytes pile up. The first
  // piece and up to eight more make 9 x 256 KiB = 2.25 MiB, by which point the workspace must have
  // given up; the loop stops as soon as it does.
  const QByteArray piece(256 * 1024, 'a');
  push(stream, "data: " + piece);
  for (int i = 0; i < 8 && ws->live(); ++i) push(stream, piece);
  EXPECT_FALSE(ws->live());
  clock.advance(Workspace::kReconnectMs);
  spinEvents();
  EXPECT_EQ(streamClients.size(), clients + 1) << "it reconnects as after any drop";
}

TEST_F(WorkspaceStream, DisposeStopsEverything) {
  FakeHttpClient& stream = startLive();
  push(stream, sse("order.status.updated", json::object{{"id", "e1"}, {"organizationId", "c1"}}));
  ws->dispose();
  // Counted after the dispose, while the event above has a refresh waiting and the open stream has
  // its watchdog. 120 s is beyond the 1.2 s of the one, the 65 s of the other and the 5 s of a
  // reconnect, so whatever dispose had left running would have fired.
  const int n = http->size();
  clock.advance(120000);
  spinEvents();
  EXPECT_EQ(http->size(), n);
  EXPECT_TRUE(ws->events().isClosed());
}

class CellAreasTest : public WorkspaceFixture {};

TEST_F(CellAreasTest, BatchesOfThreeHundredInSortedOrderAndOneAskPerCell) {
  signIn();
  std::vector<QStringList> asked;
  http->autoRespond = [&](const http::Request& r) -> std::optional<http::Response> {
    // What follows the first = of the query is taken as the list of cells. It is decoded before it
    // is split, since the commas may come percent-encoded.
    const QString cells = QUrl::fromPercentEncoding(r.url.query(QUrl::FullyEncoded).section(QLatin1Char('='), 1).toUtf8());
    asked.push_back(cells.split(QLatin1Char(',')));
    json::object areas;
    for (const QString& c : asked.back()) {
      // c000 is left out of a reply that is AVAILABLE. That counts as an answer too: its label is
      // empty, and it is not asked for again.
      if (c != QLatin1String("c000")) areas[c.toStdString()] = json::object{{"district", "Kadıköy"}, {"neighborhood", "Caferağa Mahallesi"}};
    }
    return FakeHttpClient::json(200, wrap(json::object{{"status", "AVAILABLE"}, {"areas", areas}}));
  };
  CellAreas areas(*api);
  QSignalSpy spy(&areas, &CellAreas::changed);
  QStringList cells;
  // Gives 301 cells, from c300 down to c000. Sorted and cut at 300, the first request runs from
  // c000 to c299 and the second holds c300 alone.
  for (int i = 300; i >= 0; --i) cells << QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0'));
  await(areas.load(cells));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].size(), 300);
  EXPECT_EQ(asked[1].size(), 1);
  EXPECT_EQ(asked[0].front(), QStringLiteral("c000"));
  EXPECT_EQ(asked[1].front(), QStringLiteral("c300"));
  // Two replies but one signal, for the load as a whole. The label below joins district and
  // neighbourhood and leaves out the word Mahallesi.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(areas.label(QStringLiteral("c001")), QStringLiteral("Kadıköy, Caferağa"));
  EXPECT_EQ(areas.label(QStringLiteral("c000")), QString()) << "known without an area";
  await(areas.load(cells));
  EXPECT_EQ(asked.size(), 2u) << "known cells are never asked again";
}

TEST_F(CellAreasTest, UnavailableBatchStaysUnknownAndCellOfTrims) {
  signIn();
  int requests = 0;
  http->autoRespond = [&](const http::Request&) -> std::optional<http::Response> {
    ++requests;
    return FakeHttpClient::json(200, wrap(json::object{{"status", "UNAVAILABLE"}}));
  };
  CellAreas areas(*api);
  QSignalSpy spy(&areas, &CellAreas::changed);
  await(areas.load({QStringLiteral("a"), QStringLiteral("b")}));
  // UNAVAILABLE tells nothing about the cells, so a is still unknown and this load asks for it
  // again. That makes two requests and no signal, as no label has changed.
  await(areas.load({QStringLiteral("a")}));
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(spy.count(), 0);
  // A cell id made of blanks counts as none, and blanks around an id are cut off, so both
  // spellings of 8a lead to the same cell.
  EXPECT_EQ(CellAreas::cellOf(json::object{{"currentLocation", json::object{{"h3R10", "  "}}}}), QString());
  EXPECT_EQ(CellAreas::cellOf(json::object{{"currentLocation", json::object{{"h3R10", " 8a "}}}}), QStringLiteral("8a"));
  EXPECT_EQ(CellAreas::cellOf(json::object{}), QString());
}

TEST_F(WorkspaceStream, AListenerMayDisposeTheWorkspaceInTheMiddleOfAChunk) {
  FakeHttpClient& stream = startLive();
  int seen = 0;
  QObject::connect(&ws->events(), &EventStream::received, [&](const json::object&) {
    ++seen;
    ws->dispose();
  });
  // Both events come in one chunk, so e2 is still to be handled when the listener disposes the
  // workspace during e1. The stream has to notice this between the two events and not only when
  // the next chunk comes.
  push(stream, sse("order.status.updated", json::object{{"id", "e1"}, {"organizationId", "c1"}}) +
                   sse("order.status.updated", json::object{{"id", "e2"}, {"organizationId", "c1"}}));
  EXPECT_EQ(seen, 1) << "events after the dispose are dropped";
  EXPECT_TRUE(ws->isDisposed());
  // Past the 1.2 s of a refresh that e1 could have asked for and past the 5 s of a reconnect: with
  // the workspace disposed, moving the clock this far must do no harm.
  clock.advance(10000);
  spinEvents();
}

// A copy of the orders keeps every record it lists readable, as it was read, through the
// refreshes and the centre switch that replace the workspace's list; a refresh shares the
// records that read the same with the list it replaces, and only the copies of a record
// keep it (the worker frees the rest).
TEST_F(WorkspaceFixture, ACopyOfTheOrdersKeepsItsRecordsThroughRefreshesAndCentreSwitches) {
  role = QStringLiteral("GLOBAL_ADMIN");
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("GLOBAL_ADMIN")));
  ManualWorker worker;
  api->setWorker(&worker);
  makeWorkspace();
  auto run = [&](const Task<void>& done) {
    for (int i = 0; i < 20 && !done.isSettled(); ++i) {
      worker.run();
      spinEvents();
    }
    // Takes the jobs left after the task has settled. One of them may still hold the replaced
    // list, and the expired() checks at the end would then find its records in use.
    worker.run();
  };
  run(ws->refresh());
  // Copies the list and not the records: it holds o2, o1 and o4, in this order, and shares them
  // with the workspace.
  RecordList first = ws->orders();
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(data::textOf(data::member(first[1], "id")), QStringLiteral("o1"));
  const json::object* o2 = &first[0];
  // A weak pointer does not keep the record alive, so expired() tells when the last list that held
  // it is gone.
  const std::weak_ptr<const json::object> o1 = first.held(1);

  // o1 changes: the new list has a record of its own for it, and shares the others
  orderItems = json::array{
      json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "ASSIGNED"}, {"createdAt", "2026-03-10T08:00:00Z"}},
      json::object{{"id", "o2"},
                   {"centerId", "c9"},
                   {"fulfillingCenterId", "c1"},
                   {"status", "CREATED"},
                   {"createdAt", "2026-03-10T08:30:00Z"}},
      json::object{{"id", "o3"}, {"centerId", "c2"}, {"status", "CREATED"}, {"createdAt", "2026-03-10T08:40:00Z"}},
      json::object{{"id", "o4"}, {"centerId", "c1"}, {"status", "CREATED"}}};
  run(ws->refresh());
  ASSERT_EQ(ws->orders().size(), 3u);
  EXPECT_EQ(ws->order(QStringLiteral("o2")), o2) << "a record that reads the same is shared, not moved";
  EXPECT_EQ(ws->order(QStringLiteral("o4")), &first[2]);
  EXPECT_NE(ws->order(QStringLiteral("o1")), &first[1]);
  EXPECT_EQ(data::textOf(data::member(*ws->order(QStringLiteral("o1")), "status")), QStringLiteral("ASSIGNED"));
  EXPECT_EQ(data::textOf(data::member(first[1], "status")), QStringLiteral("CREATED")) << "the copy reads as it was";
  EXPECT_EQ(data::textOf(data::member(first[0], "id")), QStringLiteral("o2"));

  // a centre switch empties the workspace's list; the copy still reads every record
  RecordList second = ws->orders();
  // In c2 the workspace lists o3 alone, so from here on the records of c1 are held by the copies
  // first and second only.
  run(ws->selectCenter(QStringLiteral("c2")));
  ASSERT_EQ(ws->orders().size(), 1u);
  EXPECT_EQ(data::textOf(data::member(second[0], "id")), QStringLiteral("o2"));
  EXPECT_EQ(data::textOf(data::member(second[1], "status")), QStringLiteral("ASSIGNED"));
  EXPECT_FALSE(o1.expired()) << "the first copy keeps its o1";
  EXPECT_EQ(&second[0], o2);
  // Both copies hold the same o2, but each has its own o1. Dropping first must therefore free the
  // old o1 and leave o2 in place, and o2 goes only when second is dropped as well.
  const std::weak_ptr<const json::object> shared = second.held(0);
  first = {};
  EXPECT_TRUE(o1.expired()) << "its last copy gone, the old o1 is freed";
  EXPECT_FALSE(shared.expired());
  second = {};
  EXPECT_TRUE(shared.expired());
}
