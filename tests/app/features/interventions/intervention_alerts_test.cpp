/*
 * Drives the InterventionAlerts model through a real Workspace, with a fake service behind it and
 * a clock moved by hand. A test fills the service's open list, starts the model, changes the list
 * and reloads; the model compares the new list with the one before and decides what pops up as a
 * toast. Live events and the clock reach the same model by other ways, and the preferences hold
 * the seen mark of each centre. The list has to be filled before startModel(), because the first
 * load happens there and is quiet.
 */
#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "core/data.h"
#include "core/memory_preferences.h"
#include "core/workspace.h"
#include "features/interventions/intervention_alerts.h"

#include <QSignalSpy>
#include <QUrlQuery>

namespace {

namespace json = boost::json;

json::object item(const QString& id, const QString& detectedAt, const QString& status = QStringLiteral("OPEN")) {
  return json::object{{"id", id.toStdString()},
                      {"status", status.toStdString()},
                      {"kind", "PICKUP_DELAYED"},
                      {"priority", "HIGH"},
                      {"title", "Paket restoranda bekliyor"},
                      {"detectedAt", detectedAt.toStdString()}};
}

// "2026-03-10T09:MM:00Z" for minute m: later minutes are newer.
QString at(int minute) { return QStringLiteral("2026-03-10T%1:%2:00Z").arg(8 + minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0')); }

// Holds both ends of the exchange: the service's answers and the model under test. The handlers
// read the fields when a request arrives, so assigning open or holdInterventions changes the next
// answer without registering anything again.
class AlertsTest : public ApiFixture {
 protected:
  // Set it before startModel(): the session's role and the /auth/me answer are both taken from it
  // and have to agree.
  bool admin = false;
  bool holdInterventions = false;
  QHash<QString, json::array> open;  // centre id -> open interventions the service holds
  MemoryPreferences prefs;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<InterventionAlerts> alerts;

  velmora::test::FakeCentre centre;

  void SetUp() override {
    using velmora::test::FakeCentre;
    ApiFixture::SetUp();
    centre.on("GET", QStringLiteral("/dispatch-interventions"),
              [this](const http::Request& r) -> std::optional<http::Response> {
                // No answer leaves the request pending, so a test can reply to it later by its
                // index and choose the order of replies.
                if (holdInterventions) return std::nullopt;
                // Each centre has its own list, and a centre without an entry in open answers with
                // an empty one.
                const QString center = QUrlQuery(r.url).queryItemValue(QStringLiteral("centerId"));
                return FakeCentre::reply(json::object{{"items", open.value(center)}});
              });
    centre.on("GET", QStringLiteral("/auth/me"), [this](const http::Request&) {
      json::object me{{"id", "u1"}, {"role", admin ? "GLOBAL_ADMIN" : "CENTER_STAFF"}};
      // A staff account is tied to c1, while the admin has no centre of its own and can switch
      // between those listed by /centers.
      if (!admin) me["centerId"] = "c1";
      return std::optional(FakeCentre::reply(me));
    });
    centre.on("GET", QStringLiteral("/centers"), json::array{json::object{{"id", "c1"}}, json::object{{"id", "c2"}}});
    centre.otherwise = [](const http::Request&) { return std::optional(FakeCentre::reply(json::array{})); };
    centre.serve(*http);
  }

  void startModel() {
    signIn(sessionJson(QStringLiteral("u1"), admin ? QStringLiteral("GLOBAL_ADMIN") : QStringLiteral("CENTER_STAFF")));
    // The factory hands out a separate fake client, so requests sent through it do not show up in
    // http or in interventionReads().
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    alerts = std::make_unique<InterventionAlerts>(*ws, prefs);
    // The model is started before the workspace is refreshed. Tests rely on the first list being
    // loaded when startModel() returns, without calling load() themselves.
    alerts->start();
    await(ws->refresh());
    spinEvents();
  }

  void reload() {
    await(alerts->load());
    spinEvents();
  }

  QStringList ids(const std::vector<json::object>& list) const {
    QStringList out;
    for (const auto& i : list) out << data::textOf(data::member(i, "id"));
    return out;
  }
  QStringList toastIds() const { return ids(alerts->toasts()); }

  // Puts an event straight into the workspace's event stream, as if it had arrived live.
  void event(const QString& type, const json::object& payload = {}) {
    ws->events().add(json::object{{"type", type.toStdString()}, {"payload", payload}});
  }
  // Counts every read so far, held ones included, so tests compare it with an earlier count.
  int interventionReads() const { return int(http->matching(QStringLiteral("GET"), QStringLiteral("/dispatch-interventions")).size()); }

  // The alerts were built on *ws, so they go before it.
  void TearDown() override {
    alerts.reset();
    ws.reset();
  }

 public:
  // Builds n0, n1 and so on at minutes 100, 101 and up, then swaps the newest for "old" at minute
  // 50. With 30 before, n29 leaves and "old" may simply have moved up from below the limit. With
  // 29 before, n28 leaves, and the list had room, so "old" would have been in it had it existed.
  // It is public because the free function floorCase calls it.
  void runFloorCase(int previous) {
    json::array list;
    for (int i = 0; i < previous; ++i) list.push_back(item(QStringLiteral("n%1").arg(i), at(100 + i)));
    open["c1"] = list;
    startModel();
    // The newest closes; an older one, never shown, enters the list.
    list.erase(list.begin() + (previous - 1));
    list.push_back(item(QStringLiteral("old"), at(50)));
    open["c1"] = list;
    reload();
    if (previous == 30) {
      EXPECT_TRUE(alerts->toasts().empty());
    } else {
      EXPECT_EQ(toastIds(), (QStringList{"old"}));
    }
    // A re-detected intervention (same id, new time) is news either way.
    list.push_back(item(QStringLiteral("n3"), at(400)));
    // Takes out the first n3, still at index 3, so the id stands in the list once, with its new
    // time.
    list.erase(list.begin() + 3);
    open["c1"] = list;
    reload();
    ASSERT_FALSE(alerts->toasts().empty());
    // Only the top toast is compared, since in the 29 case the one for "old" may still be showing.
    EXPECT_EQ(toastIds().first(), QStringLiteral("n3"));
  }
};

TEST_F(AlertsTest, FirstLoadIsQuietThenTheThreeNewestToastNewestOnTop) {
  // The fake ignores the status filter and returns x as well, so the model itself has to drop what
  // is not open.
  open["c1"] = json::array{item("a", at(1)), item("b", at(2)), item("x", at(3), "RESOLVED")};
  startModel();
  ASSERT_TRUE(alerts->loaded());
  EXPECT_EQ(ids(alerts->items()), (QStringList{"b", "a"})) << "open only, newest first";
  EXPECT_TRUE(alerts->toasts().empty()) << "the first load of a centre never toasts";
  EXPECT_EQ(alerts->unread(), 2);
  const QString request = http->at(http->matching(QStringLiteral("GET"), QStringLiteral("/dispatch-interventions")).front()).target();
  // The limit of 30 is also the length at which a list counts as full in runFloorCase().
  EXPECT_EQ(request, QStringLiteral("/v1/dispatch-interventions?status=OPEN&limit=30&centerId=c1"));

  open["c1"] = json::array{item("a", at(1)), item("b", at(2)), item("c", at(3)), item("d", at(4)), item("e", at(5)),
                           item("f", at(6))};
  reload();
  EXPECT_EQ(toastIds(), (QStringList{"f", "e", "d"}));
  EXPECT_TRUE(alerts->toastTimerRunning(QStringLiteral("d")));
  EXPECT_FALSE(alerts->toastTimerRunning(QStringLiteral("c"))) << "the fourth new one has no toast and no timer";
}

TEST_F(AlertsTest, ToastsLiveTenSecondsUnlessHeld) {
  open["c1"] = json::array{};
  startModel();
  open["c1"] = json::array{item("a", at(1)), item("b", at(2))};
  reload();
  ASSERT_EQ(toastIds(), (QStringList{"b", "a"}));
  alerts->hold(QStringLiteral("b"));
  // One millisecond short of ten seconds, then the last one: this pins the exact moment at which a
  // goes.
  clock.advance(9'999);
  EXPECT_EQ(toastIds(), (QStringList{"b", "a"}));
  clock.advance(1);
  spinEvents();
  EXPECT_EQ(toastIds(), (QStringList{"b"})) << "a is gone after 10 s";
  clock.advance(60'000);
  spinEvents();
  EXPECT_EQ(toastIds(), (QStringList{"b"})) << "held under the pointer";
  alerts->release(QStringLiteral("b"));
  clock.advance(9'000);
  EXPECT_EQ(toastIds(), (QStringList{"b"})) << "a full 10 s again";
  clock.advance(1'000);
  spinEvents();
  EXPECT_TRUE(alerts->toasts().empty());
}

// Once the previous list was full (30), an entry that only moves up into it is older
// than everything it held and is not news; with 29 before, the same entry pops up.
void floorCase(AlertsTest& t, int previous);

TEST_F(AlertsTest, EntriesThatOnlyMoveUpIntoAFullListAreNotNew) { floorCase(*this, 30); }
TEST_F(AlertsTest, WithRoomLeftAnOlderNewcomerIsNews) { floorCase(*this, 29); }

TEST_F(AlertsTest, ReDetectedInterventionIsUnreadAgainAfterBeingOpened) {
  open["c1"] = json::array{item("a", at(1))};
  startModel();
  // Opening a marks it read as detected at minute 1. The same id detected at minute 9 must count
  // as new, so the id alone cannot decide what is read.
  alerts->markOpened(alerts->items().front());
  EXPECT_EQ(alerts->unread(), 0);
  open["c1"] = json::array{item("a", at(9))};
  reload();
  EXPECT_EQ(toastIds(), (QStringList{"a"}));
  EXPECT_EQ(alerts->unread(), 1);
}

TEST_F(AlertsTest, LiveEventsDismissAtOnceAndReloadOnce300msAfterTheFirst) {
  open["c1"] = json::array{};
  startModel();
  open["c1"] = json::array{item("a", at(1)), item("b", at(2))};
  reload();
  ASSERT_EQ(toastIds(), (QStringList{"b", "a"}));
  const int reads = interventionReads();
  // The toast goes before the clock moves or a reload runs: the event's own status is enough.
  event(QStringLiteral("dispatch.intervention.updated"), {{"interventionId", "b"}, {"status", "RESOLVED"}});
  EXPECT_EQ(toastIds(), (QStringList{"a"})) << "a closed intervention's toast goes at once";
  // The later events fall inside the wait begun by the first and must not restart it: 200 + 99 + 1
  // = 300. If each event began a new wait, the reload would come at 500.
  clock.advance(200);
  event(QStringLiteral("dispatch.intervention.updated"), {{"interventionId", "a"}, {"status", "OPEN"}});
  event(QStringLiteral("dispatch.intervention.updated"), {{"interventionId", "a"}});
  event(QStringLiteral("order.status.updated"), {{"orderId", "o1"}});
  EXPECT_EQ(toastIds(), (QStringList{"a"})) << "an open or missing status removes nothing";
  EXPECT_EQ(interventionReads(), reads);
  clock.advance(99);
  EXPECT_EQ(interventionReads(), reads);
  clock.advance(1);
  spinEvents();
  EXPECT_EQ(interventionReads(), reads + 1) << "one reload, 300 ms after the first event";
  // This event names no intervention, yet it leads to a reload after the same 300 ms.
  event(QStringLiteral("realtime.snapshot-required"));
  clock.advance(300);
  spinEvents();
  EXPECT_EQ(interventionReads(), reads + 2);
}

TEST_F(AlertsTest, WhileThePanelIsOpenNothingToastsNorAfterItCloses) {
  open["c1"] = json::array{};
  startModel();
  alerts->setPanelOpen(true);
  open["c1"] = json::array{item("a", at(1))};
  reload();
  EXPECT_TRUE(alerts->toasts().empty());
  alerts->setPanelOpen(false);
  // a came in while the panel was open and is already part of the previous list, so this reload
  // brings nothing new.
  reload();
  EXPECT_TRUE(alerts->toasts().empty());
}

TEST_F(AlertsTest, SeenMarkIsKeptPerCentreAndNeverMovesBack) {
  admin = true;
  prefs.setValue(QStringLiteral("notifications.seenAt.c1"), at(2));
  prefs.setValue(QStringLiteral("notifications.seenAt.c2"), at(0));
  open["c1"] = json::array{item("a", at(1)), item("b", at(2)), item("c", at(3))};
  open["c2"] = json::array{item("z", at(1))};
  startModel();
  EXPECT_EQ(alerts->centerId(), QStringLiteral("c1"));
  // The items are c, b, a, newest first, so index 1 is b, detected at minute 2 like the stored
  // mark. Only c is later, which gives one unread.
  EXPECT_FALSE(alerts->isUnread(alerts->items()[1])) << "detected exactly at the mark is read";
  EXPECT_EQ(alerts->unread(), 1);
  alerts->markOpened(alerts->items()[0]);
  EXPECT_EQ(alerts->unread(), 0);
  alerts->markAllSeen();
  // The mark moves to the time of the newest loaded item, here c at minute 3.
  EXPECT_EQ(prefs.stringValue(QStringLiteral("notifications.seenAt.c1")), at(3));

  open["c2"] = json::array{item("z", at(1))};
  await(ws->selectCenter(QStringLiteral("c2")));
  spinEvents();
  EXPECT_EQ(alerts->centerId(), QStringLiteral("c2"));
  EXPECT_EQ(ids(alerts->items()), (QStringList{"z"}));
  EXPECT_EQ(alerts->seenAt().value_or(QString()), at(0));
  EXPECT_EQ(alerts->unread(), 1);
  // The first load after a switch is quiet too: z is unread, being later than the mark at minute
  // 0, but gets no toast.
  EXPECT_TRUE(alerts->toasts().empty());

  open["c2"] = json::array{};
  reload();
  alerts->markAllSeen();  // nothing loaded: the stored mark stays
  EXPECT_EQ(prefs.stringValue(QStringLiteral("notifications.seenAt.c2")), at(0));
}

TEST_F(AlertsTest, OnlyTheLatestReplyOfTheCentreIsAppliedAndFailuresKeepTheList) {
  open["c1"] = json::array{item("a", at(1))};
  startModel();
  holdInterventions = true;
  alerts->load();
  alerts->load();
  spinEvents();
  const auto pending = http->matching(QStringLiteral("GET"), QStringLiteral("/dispatch-interventions"));
  // The matching requests include the read made by startModel(), so the two held ones are taken
  // from the end.
  const int older = pending[pending.size() - 2];
  const int newer = pending.back();
  http->reply(newer, 200, wrap(json::object{{"items", json::array{item("a", at(1)), item("b", at(2))}}}));
  spinEvents();
  // If this late empty reply were applied, it would wipe the list just shown.
  http->reply(older, 200, wrap(json::object{{"items", json::array{}}}));
  spinEvents();
  EXPECT_EQ(ids(alerts->items()), (QStringList{"b", "a"})) << "an older reply arriving late is dropped";

  alerts->load();
  spinEvents();
  http->reply(http->matching(QStringLiteral("GET"), QStringLiteral("/dispatch-interventions")).back(), 500,
              R"({"message":"Servis hatası"})");
  spinEvents();
  EXPECT_FALSE(alerts->error().isEmpty());
  EXPECT_EQ(ids(alerts->items()), (QStringList{"b", "a"}));
  EXPECT_TRUE(alerts->loaded());

  alerts->dispose();
  // The spy is attached after dispose(), so it counts only signals sent later: an event, a minute
  // of clock time and a release must all stay silent.
  QSignalSpy spy(alerts.get(), &InterventionAlerts::changed);
  event(QStringLiteral("realtime.snapshot-required"));
  clock.advance(60'000);
  alerts->release(QStringLiteral("b"));
  spinEvents();
  EXPECT_EQ(spy.count(), 0);
}

TEST(InterventionReaders, TargetAndCaption) {
  using intervention_alerts::interventionCaption;
  using intervention_alerts::interventionTarget;
  // The checks below fix the order of choice: order, then courier, then restaurant, and the feed
  // when none is given. An empty or null id counts as missing, so the next one is taken.
  const auto target = [](const char* text) { return interventionTarget(json::parse(text).as_object()); };
  EXPECT_EQ(target(R"({"orderId":"o1","courierId":"k1"})"), std::make_pair(QStringLiteral("o1"), InterventionTargetKind::order));
  EXPECT_EQ(target(R"({"orderId":"","courierId":"k1"})"), std::make_pair(QStringLiteral("k1"), InterventionTargetKind::courier));
  EXPECT_EQ(target(R"({"orderId":null,"restaurantId":"r1"})"),
            std::make_pair(QStringLiteral("r1"), InterventionTargetKind::restaurant));
  EXPECT_EQ(target(R"({"title":"x"})"), std::make_pair(QString(), InterventionTargetKind::feed));
  // Both records have the same kind, so it is the start of the id that picks the caption here.
  EXPECT_EQ(interventionCaption(json::parse(R"({"id":"automatic-dispatch-excluded:k1","kind":"PICKUP_DELAYED"})").as_object()),
            QStringLiteral("Otomatik atama"));
  EXPECT_EQ(interventionCaption(json::parse(R"({"id":"i1","kind":"PICKUP_DELAYED"})").as_object()),
            data::label(QStringLiteral("PICKUP_DELAYED")));
}

void floorCase(AlertsTest& t, int previous) { t.runFloorCase(previous); }

}  // namespace
