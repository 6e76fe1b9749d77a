// The order commands of the order panel against the running stand-in: what each sends,
// how a refused collection method is asked about and sent again, how the first failure
// of a multi-order command ends it, and the pool switch that sends one request however
// often it is pressed. The simulated day is frozen so the orders stay where they are.

#include "core/data.h"
#include "support/orders_live_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

namespace json = boost::json;

namespace {

using velmora::test::waitUntil;

// Reads one field of a record as text. Values that are not strings are converted too: a false
// boolean is compared with "false" further down.
QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// Adds nothing to the suite, which supplies the panel, the workspace, the service and the helpers.
// The questions list records what ask() was asked, and agree sets the answer it gives.
class OrderCommands : public velmora::test::OrdersLiveSuite {};

}  // namespace

TEST_F(OrderCommands, OneOrderForceAssignsTwoSendOneBundle) {
  // Make three waiting orders cash-free so no collection question comes up.
  auto orders = waitingOrders(3);
  ASSERT_EQ(orders.size(), 3u);
  // patch() changes the record on the service only. The workspace has to refresh and the list has
  // to be read again, or the commands would work with copies from before the change.
  for (auto& o : orders) patch("orders", text(o, "id"), {{"collectionMethod", "NONE"}});
  refresh();
  orders = waitingOrders(3, "NONE");
  ASSERT_EQ(orders.size(), 3u);
  const auto ahmet = courier("cur_001");

  EXPECT_TRUE(settle(panel->assign(ahmet, {orders[0]}, ask())));
  const auto single = posts("/force-assign");
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(text(single[0], "path"), "/v1/orders/" + text(orders[0], "id") + "/force-assign");
  const auto body = data::member(single[0], "json");
  EXPECT_EQ(text(body, "courierId"), "cur_001");
  // The version sent is that of the copy handed to the panel, which lets the service notice a
  // record changed in between.
  EXPECT_EQ(data::integer(data::member(body, "expectedOrderVersion")), data::integer(data::member(orders[0], "version")));
  EXPECT_TRUE(data::member(body, "overrideCollectionMethodRestriction").is_null());
  EXPECT_EQ(service_->requestLog("/couriers/cur_001/dispatch-settings").size(), 1u);
  EXPECT_EQ(text(stored(text(orders[0], "id")), "activeCourierId"), "cur_001");
  EXPECT_TRUE(questions.empty());

  // The first order is already assigned, so the bundle uses the two still waiting.
  EXPECT_TRUE(settle(panel->assign(ahmet, {orders[1], orders[2]}, ask())));
  const auto bundles = posts("/orders/bundle-force-assign");
  ASSERT_EQ(bundles.size(), 1u);
  const auto bundle = data::member(bundles[0], "json");
  // Comparing the serialized arrays checks the order of the ids as well as the ids. The versions
  // below are keyed by order id.
  EXPECT_EQ(json::serialize(data::member(bundle, "orderIds")),
            json::serialize(json::array{orders[1].at("id"), orders[2].at("id")}));
  const auto versions = data::member(bundle, "orderVersions");
  EXPECT_EQ(data::integer(data::member(versions, text(orders[1], "id").toStdString())), data::integer(data::member(orders[1], "version")));
  EXPECT_EQ(data::integer(data::member(versions, text(orders[2], "id").toStdString())), data::integer(data::member(orders[2], "version")));
  // The log still holds the single assignment from above, hence 1. The bundle's path has no slash
  // directly before "force-assign", so it is not counted here.
  EXPECT_EQ(posts("/force-assign").size(), 1u) << "a bundle is one request";
  EXPECT_EQ(panel->message(), "");
}

TEST_F(OrderCommands, BundleRefusedForCashAsksAgainAndResendsWithTheOverride) {
  auto orders = waitingOrders(2);
  ASSERT_EQ(orders.size(), 2u);
  // One cash order beside one without collection shows that a single refused order is enough to
  // hold back the bundle.
  patch("orders", text(orders[0], "id"), {{"collectionMethod", "CASH"}});
  patch("orders", text(orders[1], "id"), {{"collectionMethod", "NONE"}});
  refresh();
  const auto ids = QStringList{text(orders[0], "id"), text(orders[1], "id")};
  // Picks the patched orders by id from the refreshed workspace; their sequence is the workspace's
  // and may differ from that of ids.
  orders.clear();
  for (const auto& o : ws->orders())
    if (ids.contains(text(o, "id"))) orders.push_back(o);
  ASSERT_EQ(orders.size(), 2u);
  // This copy must be taken before the patch below, with no refresh in between. With newer
  // settings the panel would ask before sending, and the refusal by the service would not be
  // reached.
  const auto ahmet = courier("cur_001");  // as the workspace last read him: takes cash
  // Meanwhile the courier stopped taking cash on the service.
  patch("couriers", "cur_001", {{"dispatchSettingsOverride", json::object{{"cashOrdersEnabled", false}}}});

  // Both pickups come before both drop-offs, a route that the second request has to repeat
  // unchanged.
  const RouteStops stops{{text(orders[0], "id"), "PICKUP"}, {text(orders[1], "id"), "PICKUP"},
                         {text(orders[0], "id"), "DROPOFF"}, {text(orders[1], "id"), "DROPOFF"}};
  EXPECT_TRUE(settle(panel->assign(ahmet, orders, ask(), false, false, stops)));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Tahsilat Ayarı Kapalı");
  EXPECT_EQ(questions[0].message,
            "Ahmet Çelik seçili siparişin tahsilat yöntemini kabul etmiyor. Güncel kurye ayarını geçersiz kılıp yine de "
            "atamak istiyor musunuz?");
  EXPECT_EQ(questions[0].action, "Yine de ata");
  const auto sent = posts("/orders/bundle-force-assign");
  // One question but two requests: the first is refused, the agreement leads to the second, and
  // only that one carries the override.
  ASSERT_EQ(sent.size(), 2u);
  const auto first = data::member(sent[0], "json");
  const auto second = data::member(sent[1], "json");
  EXPECT_TRUE(data::member(first, "overrideCollectionMethodRestriction").is_null());
  EXPECT_EQ(data::member(second, "overrideCollectionMethodRestriction"), json::value(true));
  EXPECT_EQ(json::serialize(data::member(second, "routeStops")), json::serialize(data::member(first, "routeStops")));
  EXPECT_EQ(data::rows(data::member(second, "routeStops")).size(), 4u);
  EXPECT_EQ(panel->message(), "") << "the refusal turns into the question, not a message";
  EXPECT_EQ(text(stored(ids[0]), "activeCourierId"), "cur_001");
}

TEST_F(OrderCommands, DecliningTheCollectionQuestionSendsNothing) {
  auto cash = waitingOrders(1);
  ASSERT_EQ(cash.size(), 1u);
  patch("orders", text(cash[0], "id"), {{"collectionMethod", "CASH"}});
  refresh();
  cash = {};
  // Any waiting cash order will do; the loop keeps the last one found as a list of one.
  for (const auto& o : waitingOrders(10))
    if (text(o, "collectionMethod") == QLatin1String("CASH")) cash = {o};
  ASSERT_EQ(cash.size(), 1u);
  agree = false;
  // Mustafa Aksoy's own setting refuses cash: asked before anything is sent.
  EXPECT_FALSE(settle(panel->assign(courier("cur_003"), cash, ask())));
  ASSERT_EQ(questions.size(), 1u);
  // This wording names the payment method and belongs to the check made before sending; the bundle
  // test above shows the wording used after a refusal by the service.
  EXPECT_EQ(questions[0].message,
            "Mustafa Aksoy için Nakit siparişler kapalı. Seçili paketi yine de bu kuryeye atamak istiyor musunuz?");
  EXPECT_TRUE(posts("/force-assign").empty());
  // A courier finishing the shift is refused before anything is asked or sent.
  questions.clear();
  EXPECT_FALSE(settle(panel->assign(courier("cur_005"), cash, ask())));
  EXPECT_EQ(panel->message(), "Kurye mesaisini bitiriyor; yeni görev alamaz.");
  EXPECT_TRUE(questions.empty());
  // Not even the courier's dispatch settings are requested, so this check comes ahead of any
  // traffic.
  EXPECT_TRUE(service_->requestLog("/couriers/cur_005/").empty());
}

// Cancels go out one by one in list order. The first is accepted; the second carries version n
// while the service holds n + 1 and is refused; the third is not sent. Nothing is rolled back, so
// the first order stays cancelled although the command as a whole returns false.
TEST_F(OrderCommands, FirstStaleCancelEndsTheCommand) {
  auto orders = waitingOrders(3);
  ASSERT_EQ(orders.size(), 3u);
  // The second order changed on the service after the workspace read it.
  patch("orders", text(orders[1], "id"), {{"version", data::integer(data::member(orders[1], "version")) + 1}});

  EXPECT_FALSE(settle(panel->cancel(orders)));
  const auto cancels = posts("/cancel");
  ASSERT_EQ(cancels.size(), 2u) << "the third order is not sent";
  EXPECT_EQ(text(cancels[0], "path"), "/v1/orders/" + text(orders[0], "id") + "/cancel");
  const auto body = data::member(cancels[0], "json");
  // The fallback of -1 keeps a missing field from passing as a pay of 0.
  EXPECT_EQ(data::integer(data::member(body, "courierPayKurus"), -1), 0);
  EXPECT_EQ(text(body, "reason"), "Takip merkezi tarafından sipariş iptal edildi.");
  EXPECT_EQ(text(stored(text(orders[0], "id")), "status"), "CANCELLED");
  EXPECT_EQ(text(stored(text(orders[2], "id")), "status"), "CREATED");
  EXPECT_EQ(panel->message(), "Kayıt bu arada değişti. Sayfayı yenileyin.");
  // A failed command must release the panel too, or later commands would be refused.
  EXPECT_FALSE(panel->busy());
  // The refresh after the command shows the change.
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& o : ws->orders())
      if (text(o, "id") == text(orders[0], "id")) return false;
    return true;
  })) << "the cancelled order leaves the live list";
}

// Relies on both calls being made without running the event loop in between, so the cancel is
// still out when the reopen is asked. The empty message separates this refusal from a failed
// command, which leaves a text.
TEST_F(OrderCommands, ACommandAskedWhileOneRunsIsRefusedSilently) {
  auto orders = waitingOrders(2);
  ASSERT_EQ(orders.size(), 2u);
  auto running = panel->cancel({orders[0]});
  EXPECT_EQ(panel->busy(), QStringLiteral("CANCEL"));
  auto refused = panel->reopen({orders[1]});
  EXPECT_FALSE(settle(refused));
  EXPECT_TRUE(settle(running));
  EXPECT_EQ(panel->message(), "");
  EXPECT_TRUE(posts("/reopen").empty());
}

TEST_F(OrderCommands, DoublePressOfThePoolButtonSendsOneRequest) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  auto first = panel->setPool(orders[0], true);
  auto second = panel->setPool(orders[0], true);
  // Checked before any events run: the second press is answered with false on the spot, without
  // waiting for the first.
  EXPECT_TRUE(second.isSettled());
  EXPECT_FALSE(second.get());
  EXPECT_EQ(panel->poolStateFor(orders[0]), PoolState::inPool) << "the asked state shows at once";
  EXPECT_TRUE(settle(first));
  EXPECT_EQ(posts("/orders/courier-pool").size(), 1u);
  EXPECT_FALSE(text(stored(text(orders[0], "id")), "courierPoolPublishedAt").isEmpty());
  // The override covers the time until the workspace's own record shows the pool state, so its
  // removal can come later than the reply.
  EXPECT_TRUE(waitUntil([&] { return panel->poolOverrides().isEmpty(); })) << "the override goes once the workspace agrees";
}

TEST_F(OrderCommands, ReopenFirstAssignsWithTheReopenedVersion) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  patch("orders", text(orders[0], "id"), {{"collectionMethod", "NONE"}});
  ASSERT_TRUE(settle(panel->cancel(orders)));
  // Read from the service because cancelling changed the record; the copy in orders still has the
  // earlier status.
  const json::object cancelled = stored(text(orders[0], "id"));
  ASSERT_EQ(text(cancelled, "status"), "CANCELLED");
  // The last argument asks for the reopen before the assignment.
  ASSERT_TRUE(settle(panel->assign(courier("cur_001"), {cancelled}, ask(), false, true)));
  const auto assigned = posts("/force-assign");
  ASSERT_EQ(assigned.size(), 1u);
  // Reopening raises the version by one and the assignment must use the new value: a cancelled
  // record at version 3 has to be assigned with 4.
  EXPECT_EQ(data::integer(data::member(data::member(assigned[0], "json"), "expectedOrderVersion")),
            data::integer(data::member(cancelled, "version")) + 1);
  EXPECT_EQ(text(stored(text(orders[0], "id")), "status"), "ASSIGNED");
}

TEST_F(OrderCommands, ArrivalsAndDispatchSettingsRead) {
  OrderPanel active(*ws, false);
  // Arrivals come in some time after the panel is made active, hence the wait.
  active.setActive(true);
  EXPECT_TRUE(waitUntil([&] { return !active.arrivals().isEmpty(); }));
  active.dispose();
  // Asks the service directly with the session's token, bypassing the panel. The blocked
  // restaurant found here is the one the next test depends on.
  const auto settings = service_->http("GET", "/v1/couriers/cur_006/dispatch-settings", {},
                                       {{"Authorization", "Bearer " + text(api->tokens(), "accessToken").toUtf8()}});
  EXPECT_EQ(json::serialize(data::member(data::member(data::member(settings.json, "data"), "overrides"), "blockedRestaurantIds")),
            R"(["rst_002"])");
}

TEST_F(OrderCommands, ClosedRestaurantIsAskedAboutAndReassignSkipsTheCollectionCheck) {
  // Hasan Özdemir does not serve Moda Balık Evi (rst_002).
  auto orders = waitingOrders(2);
  ASSERT_EQ(orders.size(), 2u);
  // Without a collection method the closed restaurant is the only thing left to ask about.
  patch("orders", text(orders[0], "id"), {{"restaurantId", "rst_002"}, {"collectionMethod", "NONE"}});
  refresh();
  json::object fish;
  for (const auto& o : ws->orders())
    if (text(o, "id") == text(orders[0], "id")) fish = o;
  agree = false;
  EXPECT_FALSE(settle(panel->assign(courier("cur_006"), {fish}, ask())));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Kapalı Restoran");
  EXPECT_EQ(questions[0].message, "Hasan Özdemir için Moda Balık Evi kapalı. Yine de atansın mı?");
  EXPECT_EQ(questions[0].action, "Ata");
  EXPECT_TRUE(posts("/force-assign").empty());

  // Assigned elsewhere first, then moved to him: the closed restaurant is asked about,
  // the collection settings are not.
  agree = true;
  // The declined attempt sent nothing, so this copy of the order is still current and can be used
  // again.
  ASSERT_TRUE(settle(panel->assign(courier("cur_001"), {fish}, ask())));
  // The blocked list is repeated beside the cash setting, so it remains in place whether the patch
  // merges the object or replaces it.
  patch("couriers", "cur_006", {{"dispatchSettingsOverride", json::object{{"blockedRestaurantIds", json::array{"rst_002"}},
                                                                          {"cashOrdersEnabled", false}}}});
  patch("orders", text(fish, "id"), {{"collectionMethod", "CASH"}});
  refresh();  // the workspace now knows he takes no cash and the order is paid in cash
  questions.clear();
  // Read after the assignment and the patch, so it carries the version that the move has to send.
  const json::object cashHeld = stored(text(fish, "id"));
  ASSERT_EQ(text(cashHeld, "collectionMethod"), "CASH");
  // Confirms that the workspace knows about the cash refusal; otherwise the absence of a
  // collection question would prove nothing.
  ASSERT_EQ(text(data::member(courier("cur_006"), "dispatchSettingsOverride"), "cashOrdersEnabled"), "false");
  EXPECT_TRUE(settle(panel->reassign(courier("cur_006"), {cashHeld}, ask())));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Kapalı Restoran");
  const auto moved = posts("/reassign-courier");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(text(data::member(moved[0], "json"), "targetCourierId"), "cur_006");
  EXPECT_EQ(data::integer(data::member(data::member(moved[0], "json"), "expectedOrderVersion")),
            data::integer(data::member(cashHeld, "version")));
  EXPECT_EQ(text(stored(text(fish, "id")), "activeCourierId"), "cur_006");
}

TEST_F(OrderCommands, UnassignHoldsTheOrderAndRoutePlansCarryTheirRevision) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  patch("orders", text(orders[0], "id"), {{"collectionMethod", "NONE"}});
  // Uses the service's record because the workspace has not been refreshed since the patch.
  ASSERT_TRUE(settle(panel->assign(courier("cur_001"), {stored(text(orders[0], "id"))}, ask())));
  refresh();
  const json::object held = stored(text(orders[0], "id"));
  // Taken after the refresh, so the courier's record includes the route plan that the assignment
  // led to, with its current revision.
  const json::object ahmet = courier("cur_001");
  const auto stops = order_sheet::courierRouteStops(ahmet, order_sheet::refs(ws->orders()));
  ASSERT_FALSE(stops.empty());
  const qint64 revision = data::integer(data::member(data::member(ahmet, "routePlan"), "revision"));
  // The accepted save moves the plan to a new revision, so sending the same number again is
  // refused even though the stops are identical.
  EXPECT_TRUE(settle(panel->saveRoutePlan(ahmet, stops, revision)));
  EXPECT_FALSE(settle(panel->saveRoutePlan(ahmet, stops, revision))) << "a stale revision is refused";
  EXPECT_FALSE(panel->message().isEmpty());

  EXPECT_TRUE(settle(panel->unassign({held})));
  const auto sent = posts("/unassign-courier");
  ASSERT_EQ(sent.size(), 1u);
  const auto body = data::member(sent[0], "json");
  // Taking the order off the courier returns it to CREATED with a hold of 15 minutes, which the
  // service stores as an end time.
  EXPECT_EQ(data::integer(data::member(body, "automaticHoldMinutes")), 15);
  EXPECT_EQ(text(body, "reason"), "Takip merkezi tarafından paket kuryeden çıkarıldı.");
  const auto after = stored(text(orders[0], "id"));
  EXPECT_EQ(text(after, "status"), "CREATED");
  EXPECT_FALSE(text(after, "automaticHoldUntil").isEmpty());
}
