// The order commands send each order's version back exactly as they read it: a whole
// number as stored, a missing one as null, and one of any other kind never, so nothing is
// sent, the panel says the reply could not be read and the orders are read again.

#include "features/orders/order_panel.h"
#include "features/dispatch/order_stamps.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace json = boost::json;

// Compared with both the exception from building a request and the panel's message, so the two
// must use the same wording.
const QString kUnreadable = QStringLiteral("Sunucudan gelen yanıt okunamadı.");

// A version as the service may write it; `stored` is the member's JSON, none when missing.
struct Kind {
  const char* what;
  const char* stored;
  // True when a command may be sent at all; a missing version counts, since it is sent as null.
  bool readable;
};

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
// would change it. The decimal 7.0 must also come back as a decimal and not as 7. An empty text is
// refused like other texts and is not taken for a missing version.
const Kind kKinds[] = {
    {"a whole number", "7", true},
    {"a large whole number", "9007199254740993", true},
    {"a whole number written as a decimal", "7.0", true},
    {"missing", nullptr, true},
    {"null", "null", true},
    {"a text", "\"7\"", false},
    {"an empty text", "\"\"", false},
    {"a fraction", "1.5", false},
    {"true", "true", false},
    {"an object", "{\"version\":7}", false},
    {"a list", "[7]", false},
};

json::object orderWith(const char* id, const Kind& kind) {
  json::object o{{"id", id}, {"centerId", "c1"}, {"status", "CREATED"}};
  // With no stored text the member stays absent, while "null" stores a JSON null; both must lead
  // to null in the request.
  if (kind.stored) o["version"] = json::parse(kind.stored);
  return o;
}

// What the body must carry for the version: the stored value, null when missing.
json::value expected(const Kind& kind) { return kind.stored ? json::parse(kind.stored) : json::value(nullptr); }

// True only for an ApiException with the expected message. No exception, or another message, gives
// false, and exceptions of other types pass through and fail the test.
bool isUnreadable(const std::function<void()>& f) {
  try {
    f();
  } catch (const ApiException& e) {
    return e.message() == kUnreadable;
  }
  return false;
}

// Checks the request builder alone, without a panel or network: the last argument selects the
// override, and the number of orders selects the single or the bundle path.
TEST(OrderStamps, ForceAssignmentCarriesEveryVersionAsReadOrIsNotBuilt) {
  const json::object settled = json::parse(R"({"id":"o1","version":3})").as_object();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    const json::object order = orderWith("o2", kind);

    // One order: force-assign with its version.
    if (kind.readable) {
      const auto one = order_stamps::forceAssignment(QStringLiteral("k1"), {order}, false);
      EXPECT_EQ(one.path, "/orders/o2/force-assign");
      EXPECT_EQ(one.body.at("expectedOrderVersion"), expected(kind));
      // Comparing the written text as well catches a change in the form of a number, which
      // equality of values might let through.
      EXPECT_EQ(json::serialize(one.body.at("expectedOrderVersion")), json::serialize(expected(kind)));
      EXPECT_EQ(one.body.at("courierId"), "k1");
      // Without the override the member is absent, not false.
      EXPECT_FALSE(one.body.contains("overrideCollectionMethodRestriction"));
    } else {
      EXPECT_TRUE(isUnreadable([&] { order_stamps::forceAssignment(QStringLiteral("k1"), {order}, false); }));
    }

    // A bundle: the order with the odd version comes second, after a sound one.
    if (kind.readable) {
      const auto both = order_stamps::forceAssignment(QStringLiteral("k1"), {settled, order}, true);
      EXPECT_EQ(both.path, "/orders/bundle-force-assign");
      EXPECT_EQ(both.body.at("orderIds"), json::parse(R"(["o1","o2"])"));
      // Bundle versions are keyed by order id, so each one must land under its own order.
      EXPECT_EQ(both.body.at("orderVersions").at("o1"), 3);
      EXPECT_EQ(json::serialize(both.body.at("orderVersions").at("o2")), json::serialize(expected(kind)));
      EXPECT_EQ(both.body.at("overrideCollectionMethodRestriction"), true);
    } else {
      // One unreadable version stops the whole bundle; the sound order is not sent by itself.
      EXPECT_TRUE(isUnreadable([&] { order_stamps::forceAssignment(QStringLiteral("k1"), {settled, order}, true); }));
    }
  }
}

// The panel against a fake centre whose commands are answered at once.
class OrderCommandStamps : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;

  // The base fixture comes first because the members used here belong to it. The answers are
  // registered before signing in and refreshing, so that the first reads already find them.
  void SetUp() override {
    ApiFixture::SetUp();
    centre.on("POST", QString(), json::object{});
    centre.on("PUT", QStringLiteral("/route-plan"), json::object{});
    centre.on("GET", QStringLiteral("/courier-arrivals"), json::array{});
    centre.on("GET", QStringLiteral("/dispatch-settings"), json::object{{"overrides", json::object{}}});
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF")));
    // Clients made by this factory are separate from http, so requests through them do not enter
    // the counts below.
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    // Waiting here finishes the first reads before a test takes its starting counts.
    await(ws->refresh());
  }
  // Releases the workspace, which was built on the fixture's api, while the fixture is still
  // whole.
  void TearDown() override { ws.reset(); }

  // How often the workspace has read the live orders.
  int orderReads() const {
    // Other requests to /orders are left out, so they cannot pass for a new read of the live
    // orders.
    int n = 0;
    for (int i : http->matching(QStringLiteral("GET"), QStringLiteral("/orders")))
      if (http->at(i).target().contains(QLatin1String("scope=ACTIVE"))) ++n;
    return n;
  }
  std::vector<int> posts(const QString& suffix) const { return http->matching(QStringLiteral("POST"), suffix); }
  // The index refers to the full request history of http; the body must be a JSON object, or the
  // conversion throws.
  json::object bodyOf(int index) const { return json::parse(http->at(index).request.body.toStdString()).as_object(); }
};

// Runs 7 commands against 11 kinds of version, 77 rounds, each with a fresh panel on the same
// workspace.
TEST_F(OrderCommandStamps, EveryCommandSendsTheVersionAsReadOrNothing) {
  const json::object courier = json::parse(R"({"id":"k1","fullName":"Emre Kaya","centerId":"c1"})").as_object();
  using Orders = std::vector<json::object>;
  struct Command {
    const char* name;
    bool bothOrders;   // sent for a sound order first and the order with the odd version second
    const char* path;  // the suffix every request of the command ends with
    std::function<Task<bool>(OrderPanel&, const Orders&)> run;
    // Finds the version of the odd order in a request body, since commands name it differently:
    // expectedOrderVersion, expectedVersion or an entry in orderVersions.
    std::function<json::value(const json::object& body)> stampOfSecond;
  };
  // The returned function keeps only the pointer, which is sound for the string literals passed
  // below.
  auto member = [](const char* key) { return [key](const json::object& body) { return body.at(key); }; };
  const Command commands[] = {
      {"assign one", false, "/force-assign",
       [&](OrderPanel& p, const Orders& o) { return p.assign(courier, o, {}, /*overrideCollection=*/true); },
       member("expectedOrderVersion")},
      {"assign a bundle", true, "/bundle-force-assign",
       [&](OrderPanel& p, const Orders& o) { return p.assign(courier, o, {}, /*overrideCollection=*/true); },
       [](const json::object& body) { return body.at("orderVersions").at("o2"); }},
      {"reopen then assign", false, "/reopen",
       [&](OrderPanel& p, const Orders& o) { return p.assign(courier, o, {}, true, /*reopenFirst=*/true); },
       member("expectedVersion")},
      {"reassign", true, "/reassign-courier",
       [&](OrderPanel& p, const Orders& o) { return p.reassign(courier, o, {}); }, member("expectedOrderVersion")},
      {"unassign", true, "/unassign-courier", [](OrderPanel& p, const Orders& o) { return p.unassign(o); },
       member("expectedOrderVersion")},
      {"cancel", true, "/cancel", [](OrderPanel& p, const Orders& o) { return p.cancel(o); },
       member("expectedVersion")},
      {"reopen", true, "/reopen", [](OrderPanel& p, const Orders& o) { return p.reopen(o); },
       member("expectedVersion")},
  };
  for (const Command& command : commands) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(command.name) + ", version " + kind.what);
      Orders orders;
      // The sound order goes first on purpose: if versions were checked one at a time while
      // sending, its request would already be out when the second is refused.
      if (command.bothOrders) orders.push_back(json::parse(R"({"id":"o1","centerId":"c1","version":3})").as_object());
      orders.push_back(orderWith("o2", kind));
      OrderPanel panel(*ws, false);
      // The request history grows from round to round, so this marks where the current one begins.
      const int before = http->size();
      const int readsBefore = orderReads();
      auto done = command.run(panel, orders);
      await(done);
      // A refusal is a normal result, false, and not a failed task.
      ASSERT_TRUE(done.isOk());
      std::vector<int> sent;
      for (int i : posts(QString::fromLatin1(command.path)))
        if (i >= before) sent.push_back(i);
      if (kind.readable) {
        EXPECT_TRUE(done.get());
        EXPECT_EQ(panel.message(), QString());
        ASSERT_FALSE(sent.empty());
        // Commands that send one request per order send the odd order's last, and a bundle has a
        // single request, so the last one fits both.
        const json::value stamp = command.stampOfSecond(bodyOf(sent.back()));
        EXPECT_EQ(json::serialize(stamp), json::serialize(expected(kind))) << "the version as stored";
      } else {
        EXPECT_FALSE(done.get());
        EXPECT_TRUE(sent.empty()) << "nothing is sent, not even for the sound order";
        // Looks at every new request, not just those with the command's path, so a POST to another
        // path is caught too.
        for (int i = before; i < http->size(); ++i)
          EXPECT_NE(http->at(i).request.method, "POST") << http->at(i).target().toStdString();
        EXPECT_EQ(panel.message(), kUnreadable);
        EXPECT_GT(orderReads(), readsBefore) << "the orders are read again";
      }
      panel.dispose();
    }
  }
}

// The revision follows the same rule as the versions with one difference: missing or null is sent
// as 0, not as null.
TEST_F(OrderCommandStamps, TheRoutePlanSendsItsRevisionAsReadZeroWhenMissing) {
  const json::object courier = json::parse(R"({"id":"k1","fullName":"Emre Kaya","centerId":"c1"})").as_object();
  const RouteStops stops{{"o1", "PICKUP"}, {"o1", "DROPOFF"}};
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    OrderPanel panel(*ws, false);
    const int before = http->size();
    const int readsBefore = orderReads();
    // A missing revision is passed as JSON null, so the panel sees no difference between the two.
    const json::value revision = kind.stored ? json::parse(kind.stored) : json::value(nullptr);
    auto done = panel.saveRoutePlan(courier, stops, revision);
    await(done);
    ASSERT_TRUE(done.isOk());
    std::vector<int> sent;
    for (int i : http->matching(QStringLiteral("PUT"), QStringLiteral("/couriers/k1/route-plan")))
      if (i >= before) sent.push_back(i);
    if (kind.readable) {
      ASSERT_EQ(sent.size(), 1u);
      // Numbers go back as stored, so 7.0 stays a decimal; among the readable kinds only null and
      // missing turn into 0.
      const json::value expectedRevision = kind.stored && revision.is_number() ? revision : json::value(0);
      EXPECT_EQ(json::serialize(bodyOf(sent[0]).at("expectedRevision")), json::serialize(expectedRevision));
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(panel.message(), kUnreadable);
      // A refused plan also makes the panel read the orders again, as the order commands do.
      EXPECT_GT(orderReads(), readsBefore);
    }
    panel.dispose();
  }
}

}  // namespace
