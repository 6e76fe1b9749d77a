// The live workspace against the running stand-in: the first refresh matches the
// service's centre, the stepped day reaches the lists through the live stream (location
// patches and event refreshes), test events arrive on Workspace::events(), and a dropped
// stream resumes with Last-Event-ID and gets the missed events replayed.
//
// The service runs for real on the real event loop; the workspace's own timers (event
// refresh, reconnection) run on a ManualClock so the test moves them without waiting.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "support/wait_until.h"
#include "support/signed_in_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>

#include <functional>
#include <map>
#include <vector>

namespace json = boost::json;
using velmora::test::DevService;

namespace {

// Runs the real event loop until pred holds or limitMs have passed.
using velmora::test::waitUntil;

QString idOf(const json::value& record) { return data::textOf(data::member(record, "id")); }
QString typeOf(const json::value& record) { return data::textOf(data::member(record, "type")); }

class WorkspaceLive : public velmora::test::SignedInSuite {
 protected:
  WorkspaceLive() {
    workspaceClock = &clock;
    readOnSetUp = false;
  }
  void SetUp() override {
    SignedInSuite::SetUp();
    if (HasFatalFailure()) return;
    QObject::connect(&ws->events(), &EventStream::received, [this](const json::object& e) {
      seen.push_back(e);
      if (typeOf(e) == QLatin1String("courier.location.updated")) {
        ++locationEvents;
        if (!ws->live()) ++locationEventsWhileNotLive;
      }
    });
    QObject::connect(&ws->locations(), &ChangeNotifier::changed, [this] { ++locationPatches; });
  }

  void TearDown() override {
    SignedInSuite::TearDown();
    api.reset();
    QCoreApplication::processEvents();
  }

  // Starts the workspace and waits for the first refresh and the live connection.
  void startLive() {
    auto started = ws->start();
    ASSERT_TRUE(waitUntil([&] { return started.isSettled(); }));
    ASSERT_FALSE(ws->error().has_value()) << ws->error()->toStdString();
    ASSERT_TRUE(waitUntil([&] { return ws->live(); })) << "the live stream did not connect";
    ASSERT_TRUE(waitUntil([&] { return seenType("connected") > 0; }));
  }

  int seenType(const char* type) const {
    int n = 0;
    for (const auto& e : seen) n += typeOf(e) == QLatin1String(type);
    return n;
  }
  int seenId(const QString& id) const {
    int n = 0;
    for (const auto& e : seen) n += idOf(e) == id;
    return n;
  }

  // A read of the service as the signed-in user, outside the workspace: the `data` of the reply.
  json::value serviceGet(const QString& path) {
    const QByteArray token = "Bearer " + data::textOf(data::member(api->tokens(), "accessToken")).toUtf8();
    const auto r = service_->http("GET", QStringLiteral("/v1") + path, {}, {{"Authorization", token}});
    EXPECT_EQ(r.status, 200) << path.toStdString();
    return data::member(r.json, "data");
  }

  // Emits an event of the centre and waits until the workspace has counted it: every event
  // the service sent before it has then been handled.
  QString barrier() {
    const json::value marker = service_->emitEvent(QStringLiteral("test.barrier"), json::object{},
                                                   QStringLiteral("cnt_kadikoy"));
    const QString id = idOf(marker);
    EXPECT_FALSE(id.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return ws->lastEventId() == id; }, 20000))
        << "the workspace did not reach event " << id.toStdString();
    return id;
  }

  // Lets the pending event refresh fire and waits for it to end.
  void runEventRefresh() {
    const auto before = ws->lastRefreshed();
    clock.advance(Workspace::kEventRefreshMs);
    ASSERT_TRUE(waitUntil([&] { return !ws->loading() && ws->lastRefreshed() != before; }))
        << "no refresh followed the events";
  }

  // The centre's active orders as the service lists them: id -> status.
  std::map<QString, QString> serviceOrders() {
    const json::value page = serviceGet(QStringLiteral("/orders?scope=ACTIVE&limit=200&offset=0"));
    EXPECT_LT(data::integer(data::member(page, "total")), 200);
    std::map<QString, QString> out;
    for (const auto& o : data::rows(data::member(page, "items"))) {
      // The centre's lists leave out orders a marketplace fulfils.
      if (data::marketplaceFulfilled(o)) continue;
      out[idOf(o)] = data::textOf(data::member(o, "status"));
    }
    return out;
  }
  std::map<QString, QString> workspaceOrders() const {
    std::map<QString, QString> out;
    for (const auto& o : ws->orders()) out[idOf(o)] = data::textOf(data::member(o, "status"));
    return out;
  }
  static QSet<QString> idsOf(const json::value& list) {
    QSet<QString> out;
    for (const auto& r : data::rows(list)) out.insert(idOf(r));
    return out;
  }
  static QSet<QString> idsOf(const Workspace::Records& list) {
    QSet<QString> out;
    for (const auto& r : list) out.insert(idOf(r));
    return out;
  }
  struct Fix {
    double latitude = 0;
    double longitude = 0;
  };
  static std::map<QString, Fix> fixesOf(const json::value& couriers) {
    std::map<QString, Fix> out;
    for (const auto& c : data::rows(couriers)) {
      const auto& loc = data::member(c, "currentLocation");
      out[idOf(c)] = {data::number(data::member(loc, "latitude")), data::number(data::member(loc, "longitude"))};
    }
    return out;
  }
  std::map<QString, Fix> workspaceFixes() const {
    json::array list;
    for (const auto& c : ws->couriers()) list.push_back(c);
    return fixesOf(list);
  }

  ManualClock clock;
  std::vector<json::object> seen;
  int locationEvents = 0;
  int locationEventsWhileNotLive = 0;
  int locationPatches = 0;
};

TEST_F(WorkspaceLive, StartMatchesTheCentreAndFollowsTheSimulatedDay) {
  startLive();

  // The first refresh: the owner's centre and exactly its records.
  EXPECT_EQ(ws->centerId(), QStringLiteral("cnt_kadikoy"));
  EXPECT_EQ(idOf(ws->center()), QStringLiteral("cnt_kadikoy"));
  EXPECT_EQ(idsOf(ws->couriers()), idsOf(serviceGet(QStringLiteral("/couriers"))));
  EXPECT_EQ(idsOf(ws->restaurants()), idsOf(serviceGet(QStringLiteral("/restaurants"))));
  EXPECT_FALSE(ws->couriers().empty());
  const std::map<QString, QString> initial = workspaceOrders();
  EXPECT_FALSE(initial.empty());
  EXPECT_EQ(initial, serviceOrders());
  for (const auto& c : ws->couriers()) EXPECT_EQ(data::textOf(data::member(c, "centerId")), QStringLiteral("cnt_kadikoy"));
  for (size_t i = 1; i < ws->orders().size(); ++i) {
    EXPECT_GE(data::textOf(data::member(ws->orders()[i - 1], "createdAt")),
              data::textOf(data::member(ws->orders()[i], "createdAt")))
        << "newest first";
  }
  const std::map<QString, Fix> startFixes = workspaceFixes();
  int refreshes = int(service_->requestLog(QStringLiteral("/auth/me")).size());

  // Twelve simulated seconds (6 ticks of 2 s): the orders move on to their next states.
  service_->step(6);
  barrier();
  runEventRefresh();
  EXPECT_EQ(int(service_->requestLog(QStringLiteral("/auth/me")).size()), ++refreshes)
      << "all the events of the burst share one refresh";
  std::map<QString, QString> now = workspaceOrders();
  EXPECT_EQ(now, serviceOrders());
  int movedOn = 0;
  for (const auto& [id, status] : now) movedOn += initial.count(id) && initial.at(id) != status;
  EXPECT_GT(movedOn, 0) << "statuses move on";

  // Three more simulated minutes: every order of the start is done and new ones came in.
  service_->step(90);
  barrier();

  // Couriers moved through location events alone, while the stream was live; no refresh yet.
  EXPECT_GT(locationEvents, 0);
  EXPECT_EQ(locationEventsWhileNotLive, 0);
  EXPECT_GT(locationPatches, 0);
  EXPECT_EQ(int(service_->requestLog(QStringLiteral("/auth/me")).size()), refreshes)
      << "the events wait for the coalesced refresh";
  const std::map<QString, Fix> serviceFixes = fixesOf(serviceGet(QStringLiteral("/couriers")));
  const std::map<QString, Fix> patched = workspaceFixes();
  int moved = 0;
  for (const auto& [id, fix] : patched) {
    ASSERT_TRUE(serviceFixes.count(id)) << id.toStdString();
    EXPECT_NEAR(fix.latitude, serviceFixes.at(id).latitude, 1e-9) << id.toStdString();
    EXPECT_NEAR(fix.longitude, serviceFixes.at(id).longitude, 1e-9) << id.toStdString();
    const Fix& was = startFixes.at(id);
    moved += (was.latitude != fix.latitude || was.longitude != fix.longitude);
  }
  EXPECT_GT(moved, 0) << "no courier moved";

  runEventRefresh();
  EXPECT_EQ(int(service_->requestLog(QStringLiteral("/auth/me")).size()), ++refreshes);
  now = workspaceOrders();
  EXPECT_EQ(now, serviceOrders());
  int appeared = 0;
  for (const auto& [id, status] : now) appeared += !initial.count(id);
  EXPECT_GT(appeared, 0) << "new orders appear";
  EXPECT_GT(seenType("order.status.updated"), 0);
  EXPECT_FALSE(ws->error().has_value());
}

TEST_F(WorkspaceLive, EmittedEventArrivesOnTheEventStream) {
  startLive();
  const json::object payload{{"requestId", "mrq_test"}, {"kind", "COURIER"}, {"note", "Yeni başvuru ğüşiöç"}};
  const json::value sent = service_->emitEvent(QStringLiteral("center.membership-request.created"), payload,
                                               QStringLiteral("cnt_kadikoy"));
  const QString id = idOf(sent);
  ASSERT_FALSE(id.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return seenId(id) > 0; }));
  const json::object* got = nullptr;
  for (const auto& e : seen) {
    if (idOf(e) == id) got = &e;
  }
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(typeOf(*got), QStringLiteral("center.membership-request.created"));
  EXPECT_EQ(data::textOf(data::member(*got, "organizationId")), QStringLiteral("cnt_kadikoy"));
  EXPECT_EQ(data::member(*got, "payload"), json::value(payload));
  EXPECT_EQ(ws->lastEventId(), id);

  // The event is no location fix: it brings a refresh 1.2 s later.
  runEventRefresh();
  EXPECT_FALSE(ws->error().has_value());
}

TEST_F(WorkspaceLive, ReconnectionResumesWithLastEventIdAndGetsTheMissedEvents) {
  startLive();
  const QString before = barrier();
  service_->clearRequestLog();

  ASSERT_EQ(data::integer(data::member(service_->control("POST", QStringLiteral("realtime/disconnect")), "closed")), 1);
  ASSERT_TRUE(waitUntil([&] { return !ws->live(); })) << "the end of the stream was not noticed";

  // Events while the workspace is away: the service logs them for the replay.
  const QString missed1 = idOf(service_->emitEvent(QStringLiteral("dispatch.intervention.updated"),
                                                   json::object{{"interventionId", "int_x"}, {"status", "OPEN"}},
                                                   QStringLiteral("cnt_kadikoy")));
  service_->step(2);
  const QString missed2 = idOf(service_->emitEvent(QStringLiteral("communication.report.updated"), json::object{},
                                                   QStringLiteral("cnt_kadikoy")));
  EXPECT_EQ(seenId(missed1), 0);
  EXPECT_TRUE(service_->requestLog(QStringLiteral("/realtime/events")).empty()) << "reconnects only after 5 s";

  clock.advance(Workspace::kReconnectMs);
  ASSERT_TRUE(waitUntil([&] { return ws->live(); })) << "the stream did not reconnect";
  ASSERT_TRUE(waitUntil([&] { return seenId(missed2) > 0; })) << "the missed events were not replayed";
  EXPECT_EQ(seenId(missed1), 1);
  EXPECT_EQ(seenId(missed2), 1);
  EXPECT_EQ(seenId(before), 1) << "events before the cursor are not sent again";
  EXPECT_EQ(ws->lastEventId(), missed2);

  const json::array log = service_->requestLog(QStringLiteral("/realtime/events"));
  ASSERT_EQ(log.size(), 1u);
  const json::value& headers = data::member(log[0], "headers");
  EXPECT_EQ(data::textOf(data::member(headers, "last-event-id")), before);
  EXPECT_EQ(data::textOf(data::member(headers, "accept")), QStringLiteral("text/event-stream"));
  EXPECT_TRUE(data::textOf(data::member(headers, "authorization")).startsWith(QLatin1String("Bearer ")));
}

}  // namespace
