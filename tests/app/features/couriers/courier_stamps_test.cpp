// The courier's stamps go back exactly as read: the route plan's revision from the stops
// editor (0 when there is none) and the automatic-offer control's version (0 when missing).
// A stamp of another kind sends nothing, says the reply could not be read and reads the
// courier again.

#include "features/couriers/courier_operation_settings.h"
#include "features/couriers/courier_stops.h"
#include "features/orders/order_panel.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include <gtest/gtest.h>

namespace {

namespace json = boost::json;

const QString kUnreadable = QStringLiteral("Sunucudan gelen yanıt okunamadı.");

struct Kind {
  const char* what;
  const char* stored;  // the member's JSON; none when missing
  bool readable;
};

const Kind kKinds[] = {
    {"a whole number", "7", true},
    {"missing", nullptr, true},
    {"null", "null", true},
    {"a text", "\"7\"", false},
    {"a fraction", "1.5", false},
    {"true", "true", false},
    {"an object", "{\"revision\":7}", false},
    {"a list", "[7]", false},
};

class CourierStamps : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;

  void SetUp() override {
    ApiFixture::SetUp();
    centre.couriers = json::parse(R"([{"id":"k1","fullName":"Emre Kaya","centerId":"c1","status":"ACTIVE",
        "availability":"ONLINE","routePlan":{"revision":3,"stops":[]}}])")
                          .as_array();
    centre.orders = json::parse(R"([
        {"id":"o1","status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r1","centerId":"c1","version":1},
        {"id":"o2","status":"ASSIGNED","activeCourierId":"k1","restaurantId":"r1","centerId":"c1","version":1}])")
                        .as_array();
    centre.on("GET", QStringLiteral("/route-projection"), json::object{});
    centre.on("PUT", QStringLiteral("/route-plan"), json::object{});
    centre.on("PATCH", QStringLiteral("/automatic-offer-control"), json::object{});
    centre.on("GET", QStringLiteral("/courier-arrivals"), json::array{});
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF")));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }
  void TearDown() override { ws.reset(); }

  int reads(const char* suffix) const {
    return int(http->matching(QStringLiteral("GET"), QString::fromLatin1(suffix)).size());
  }
  std::vector<int> sentSince(const char* method, const char* suffix, int before) const {
    std::vector<int> out;
    for (int i : http->matching(QString::fromLatin1(method), QString::fromLatin1(suffix)))
      if (i >= before) out.push_back(i);
    return out;
  }
  json::object bodyOf(int index) const { return json::parse(http->at(index).request.body.toStdString()).as_object(); }
  json::object courierWith(std::string_view container, std::string_view key, const Kind& kind) const {
    json::object courier = centre.couriers[0].as_object();
    json::object inner{{"paused", false}};
    if (kind.stored) inner[key] = json::parse(kind.stored);
    courier[container] = std::move(inner);
    return courier;
  }
};

// The stops editor saves an edited order with the plan's revision as read; a revision of
// another kind sends nothing and the editor reads the courier and its stops again, after
// which the revision the service now holds goes back.
TEST_F(CourierStamps, TheStopsEditorSendsTheRevisionAsReadOrReadsAgain) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    courier_stops::CourierStopsDialog dialog(*ws, courierWith("routePlan", "revision", kind), {});
    dialog.show();
    spinEvents();
    ASSERT_TRUE(dialog.loaded());
    ASSERT_EQ(dialog.stops()->size(), 4u);
    // the first two neighbours that may change places do
    RouteStops moved;
    for (std::size_t i = 0; i + 1 < dialog.stops()->size() && moved.empty(); ++i) {
      RouteStops next = *dialog.stops();
      std::swap(next[i], next[i + 1]);
      if (dialog.apply(next)) moved = next;
    }
    ASSERT_FALSE(moved.empty());
    const int before = http->size();
    const int courierReads = reads("/couriers");
    const int projections = reads("/route-projection");
    dialog.save();
    spinEvents();
    const auto sent = sentSince("PUT", "/couriers/k1/route-plan", before);
    if (kind.readable) {
      ASSERT_EQ(sent.size(), 1u);
      const json::value expected =
          kind.stored && json::parse(kind.stored).is_number() ? json::parse(kind.stored) : json::value(0);
      EXPECT_EQ(json::serialize(bodyOf(sent[0]).at("expectedRevision")), json::serialize(expected));
      continue;
    }
    EXPECT_TRUE(sent.empty()) << "nothing is sent";
    EXPECT_EQ(dialog.panel().message(), kUnreadable);
    EXPECT_GT(reads("/couriers"), courierReads) << "the courier is read again";
    EXPECT_GT(reads("/route-projection"), projections) << "the stops are read again";
    ASSERT_TRUE(dialog.loaded());
    EXPECT_EQ(dialog.revision(), 3) << "the revision the service holds";
    ASSERT_TRUE(dialog.apply(moved));
    const int again = http->size();
    dialog.save();
    spinEvents();
    const auto resent = sentSince("PUT", "/couriers/k1/route-plan", again);
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(bodyOf(resent[0]).at("expectedRevision"), 3);
  }
}

// The automatic-offer switch sends the control's version as read (0 when missing); one of
// another kind is refused at the row and the courier is read again.
TEST_F(CourierStamps, TheAutomaticSwitchSendsTheControlVersionAsReadOrNothing) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    CourierOperationSettings view(*ws, courierWith("automaticOfferControl", "version", kind), std::nullopt,
                                  [](json::object) { return resolvedTask(); });
    const int before = http->size();
    const int courierReads = reads("/couriers");
    auto sent = view.setAutomatic(false);
    await(sent);
    const auto patches = sentSince("PATCH", "/couriers/k1/automatic-offer-control", before);
    if (kind.readable) {
      ASSERT_TRUE(sent.isOk());
      ASSERT_EQ(patches.size(), 1u);
      const json::value expected =
          kind.stored && json::parse(kind.stored).is_number() ? json::parse(kind.stored) : json::value(0);
      EXPECT_EQ(json::serialize(bodyOf(patches[0]).at("expectedControlVersion")), json::serialize(expected));
      EXPECT_FALSE(view.automaticShown()) << "the choice shows while the record has not moved on";
    } else {
      ASSERT_TRUE(sent.isFailed());
      EXPECT_EQ(api::friendlyError(sent.error()), kUnreadable);
      EXPECT_TRUE(patches.empty());
      EXPECT_GT(reads("/couriers"), courierReads) << "the courier is read again";
      EXPECT_TRUE(view.automaticShown()) << "the stored value stays";
    }
  }
}

}  // namespace
