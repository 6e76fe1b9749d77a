// The dispatch submit against the running stand-in: refusals that only the submit's own
// refresh can see, a session that moved on during it, the collection override and the
// pool publication of a mixed selection. The simulated day is frozen.

#include "core/data.h"
#include "support/orders_live_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

namespace json = boost::json;

namespace {

using velmora::test::waitUntil;

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

class DispatchSubmit : public velmora::test::OrdersLiveSuite {
 protected:
  DispatchSubmit() : OrdersLiveSuite(true) {}
};

}  // namespace

TEST_F(DispatchSubmit, CourierGoneOfflineDuringTheRefreshIsRefused) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  patch("orders", text(orders[0], "id"), {{"collectionMethod", "NONE"}});
  refresh();
  dc->selectCourier(courier("cur_001"));
  dc->toggle(*live(text(orders[0], "id")));
  ASSERT_EQ(dc->selectedIds().size(), 1);
  // Proves that the assignment was allowed by what the workspace knew so far. The refusal further
  // down can then come only from what the submit itself finds out.
  ASSERT_EQ(dc->unavailable(DispatchAction::assign), std::nullopt);
  // No refresh() follows, and that is the point: the workspace still holds the courier as
  // available when the submit starts. A refresh here would turn this into a test of the ordinary
  // check.
  patch("couriers", "cur_001", {{"availability", "OFFLINE"}});
  EXPECT_FALSE(settle(dc->submit(DispatchAction::assign)));
  EXPECT_EQ(dc->error(), QStringLiteral("Kurye çevrimiçi değil."));
  EXPECT_TRUE(posts("/force-assign").empty());
  // A refusal has to end the busy state as well, or the controller would stay locked after it.
  EXPECT_FALSE(dc->busy());
}

TEST_F(DispatchSubmit, CourierLeavingTheCentreMeanwhileSendsNothingAndShowsNothing) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  dc->selectCourier(courier("cur_001"));
  dc->toggle(*live(text(orders[0], "id")));
  ASSERT_EQ(dc->selectedIds().size(), 1);
  patch("couriers", "cur_001", {{"centerId", "cnt_elsewhere"}});
  EXPECT_FALSE(settle(dc->submit(DispatchAction::assign)));
  // Unlike the offline courier, this case returns false without any sentence. A caller therefore
  // can't take an empty error() as a sign of success and has to look at the result too.
  EXPECT_EQ(dc->error(), QString());
  EXPECT_TRUE(posts("/force-assign").empty());
  EXPECT_FALSE(dc->busy());
}

TEST_F(DispatchSubmit, CashToACashRefusingCourierNeedsTheOverride) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  const QString id = text(orders[0], "id");
  patch("orders", id, {{"collectionMethod", "CASH"}});
  refresh();
  dc->selectCourier(courier("cur_003"));
  dc->toggle(*live(id));
  EXPECT_EQ(dc->collectionRestrictions(), QStringList{"CASH"});
  // Without the override the submit stops before sending and keeps the selection. The second
  // submit relies on that, as the order is not toggled again in between.
  EXPECT_FALSE(settle(dc->submit(DispatchAction::assign)));
  EXPECT_EQ(dc->error(), QStringLiteral("Kuryenin tahsilat ayarı kapalı."));
  EXPECT_TRUE(posts("/force-assign").empty());
  EXPECT_TRUE(settle(dc->submit(DispatchAction::assign, true)));
  const auto sent = posts("/force-assign");
  ASSERT_EQ(sent.size(), 1u);
  // The override must travel in the request and not only lift the local check, so the service can
  // tell a deliberate assignment from a mistaken one.
  EXPECT_EQ(data::member(data::member(sent[0], "json"), "overrideCollectionMethodRestriction"), json::value(true));
  EXPECT_EQ(text(stored(id), "activeCourierId"), "cur_003");
  // A successful submit empties the selection; the refused one above did not.
  EXPECT_TRUE(dc->selectedIds().isEmpty());
  EXPECT_EQ(dc->error(), QString());
}

TEST_F(DispatchSubmit, PoolTakesOnlyThePublishableIds) {
  auto orders = waitingOrders(2);
  ASSERT_EQ(orders.size(), 2u);
  // Two waiting orders of one restaurant.
  const QString a = text(orders[0], "id"), b = text(orders[1], "id");
  // The two waiting orders may come from different restaurants. The second takes over the first
  // one's restaurant and pickup, so that both belong to the restaurant selected below.
  patch("orders", b, {{"restaurantId", orders[0].at("restaurantId")}, {"pickup", orders[0].at("pickup")}});
  // This order is already offered and carries a publication time, so it can't be published again.
  // Of the two selected orders only the other one is left for the pool.
  patch("orders", a, {{"status", "OFFERED"}, {"courierPoolPublishedAt", "2026-03-10T08:00:00.000Z"}});
  refresh();
  const QString restaurantId = text(*live(a), "restaurantId");
  const json::object* restaurant = nullptr;
  for (const auto& r : ws->restaurants())
    if (text(r, "id") == restaurantId) restaurant = &r;
  ASSERT_NE(restaurant, nullptr);
  dc->selectRestaurant(*restaurant);
  dc->toggle(*live(a));
  dc->toggle(*live(b));
  ASSERT_EQ(dc->selectedIds().size(), 2);
  // One publishable order is enough to enable the action, even with an unpublishable one beside
  // it.
  EXPECT_TRUE(dc->enabled(DispatchAction::pool));
  EXPECT_TRUE(settle(dc->submit(DispatchAction::pool))) << dc->error().toStdString();
  const auto sent = posts("/orders/courier-pool");
  ASSERT_EQ(sent.size(), 1u);
  // Compares the whole array as text, so a second id in it fails the test just as a missing one
  // does.
  EXPECT_EQ(json::serialize(data::member(data::member(sent[0], "json"), "orderIds")),
            json::serialize(json::array{json::value(b.toStdString())}));
}
