/*
 * Drives the dispatch controller through a scripted service and a clock the tests move by hand,
 * checking fit estimates, selection rules, courier ranking and a submit whose session changes
 * midway. Tests seed the records first and then call start(), because the workspace and controller
 * work from what that load returned. Timed requests go out only after clock.advance() followed by
 * spinEvents(); pending() then lists those in flight, and answer() completes one. Expected counts
 * therefore depend on the exact order of advancing, spinning and answering.
 */
#include "features/dispatch/dispatch_controller.h"

#include "core/data.h"
#include "core/workspace.h"
#include "domain/dispatch_rules.h"

#include "app/features/dispatch/dispatch_fixture.h"

namespace {

namespace json = boost::json;

class DispatchFixture : public ScriptedDispatch {
 protected:
  // Set in the constructor, which runs before SetUp, so the flag already holds when the first
  // request is made.
  DispatchFixture() { holdArrivals = true; }
};

TEST_F(DispatchFixture, FitSetsGoInChunksOfTwentyOneAfterAnother) {
  seed(45);
  start();
  dc->selectCourier(courierRecord("k1"));
  // Toggled out of order on purpose: the set id expected below is k1:o01,o02,o03, so ids are built
  // from sorted order ids and not from the order of clicks.
  for (const char* id : {"o03", "o01", "o02"}) dc->toggle(orderRecord(QString::fromLatin1(id)));
  ASSERT_EQ(dc->selectedIds().size(), 3);
  // Loading is reported from the moment a plan is due, before the debounce has let any request
  // out.
  EXPECT_TRUE(dc->fitsLoading());
  EXPECT_TRUE(pending("/dispatch/fit-estimates").empty()) << "debounced";
  clock.advance(DispatchController::kDebounceMs);
  spinEvents();

  std::vector<int> sizes;
  QStringList ids;
  // 46 sets at 20 per request need three rounds (20, 20, 6). The bound of five ends the loop even
  // if requests kept coming, and the size check then fails.
  for (int round = 0; round < 5; ++round) {
    const auto now = pending("/dispatch/fit-estimates");
    if (now.empty()) break;
    ASSERT_EQ(now.size(), 1u) << "chunks are sent one after another";
    const auto body = bodyOf(now[0]);
    const auto& sets = body.at("candidates").as_array();
    sizes.push_back(int(sets.size()));
    for (const auto& s : sets) ids << data::textOf(s.at("id"));
    // Each answer releases the next chunk; an empty estimate list is enough to move on.
    answer(now[0], json::object{{"estimates", json::array{}}});
  }
  EXPECT_EQ(sizes, (std::vector<int>{20, 20, 6}));
  ASSERT_EQ(ids.size(), 46);
  QStringList sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ids, sorted) << "sets go in id order";
  EXPECT_TRUE(ids.contains("k1:o01,o02,o03"));
  EXPECT_FALSE(dc->fitsLoading());

  // Nothing changed: no further plan and no request, however often the model notifies.
  const int before = http->size();
  // Clearing and choosing the same three orders ends where it began, yet the plan runs again
  // because the signature changed on the way.
  dc->clearSelection();
  for (const char* id : {"o03", "o01", "o02"}) dc->toggle(orderRecord(QString::fromLatin1(id)));
  clock.advance(DispatchController::kDebounceMs);
  spinEvents();
  EXPECT_EQ(pending("/dispatch/fit-estimates").size(), 1u) << "the selection changed in between";
  answer(pending("/dispatch/fit-estimates")[0], json::object{});
  while (!pending("/dispatch/fit-estimates").empty()) answer(pending("/dispatch/fit-estimates")[0], json::object{});
  // Counted only after the chunks have drained, so the comparison with before shows that the
  // reselection did send requests, while the refresh that follows must add no fit request.
  const int settled = http->size();
  ws->refresh();
  spinEvents();
  clock.advance(DispatchController::kDebounceMs);
  spinEvents();
  EXPECT_TRUE(pending("/dispatch/fit-estimates").empty()) << "an unchanged signature sends nothing";
  EXPECT_GT(settled, before);
}

TEST_F(DispatchFixture, EstimatesAreMatchedAndAnUnavailableOneRemovesTheOldOne) {
  seed(1);
  start();
  dc->selectCourier(courierRecord("k1"));
  clock.advance(DispatchController::kDebounceMs);
  spinEvents();
  auto p = pending("/dispatch/fit-estimates");
  ASSERT_EQ(p.size(), 1u);
  // The id joins courier and orders (k1:o00); courierId has to agree with it for the estimate to
  // be kept.
  const json::object good{{"id", "k1:o00"},
                          {"courierId", "k1"},
                          {"orderIds", json::array{"o00"}},
                          {"status", "AVAILABLE"},
                          {"pickupEtaSeconds", 120},
                          {"incrementalDurationSeconds", 300},
                          {"incrementalDistanceMeters", 900.5}};
  // One decoy has the requested id but another courier, the other the right courier but an id that
  // was not asked for. Both come before the good one, so neither may stop the rest of the list
  // from being read.
  json::object otherCourier = good;
  otherCourier["courierId"] = "k2";
  json::object unknown = good;
  unknown["id"] = "k1:o99";
  answer(p[0], json::object{{"estimates", json::array{otherCourier, unknown, good}}});
  ASSERT_EQ(dc->fits().size(), 1);
  ASSERT_NE(dc->orderFit(orderRecord("o00")), nullptr);

  // The forced plan keeps the estimate on screen until the new reply replaces it.
  const QString sig = dc->fitsSignature();
  // The first debounce has already passed, so this brings the clock to kFitsForceMs after the
  // courier was chosen. The new request appears only after one more kDebounceMs.
  clock.advance(DispatchController::kFitsForceMs - DispatchController::kDebounceMs);
  spinEvents();
  EXPECT_EQ(sig, dc->fitsSignature());
  EXPECT_EQ(dc->fits().size(), 1);
  clock.advance(DispatchController::kDebounceMs);
  spinEvents();
  p = pending("/dispatch/fit-estimates");
  ASSERT_EQ(p.size(), 1u);
  json::object gone = good;
  // Same id and courier as before, so the reply addresses the stored estimate and removes it
  // instead of leaving the old 120 s pickup time in place.
  gone["status"] = "UNAVAILABLE";
  answer(p[0], json::object{{"estimates", json::array{gone}}});
  EXPECT_TRUE(dc->fits().isEmpty());
  EXPECT_EQ(dispatch_fit::fitLabel(dc->orderFit(orderRecord("o00")), 0), QStringLiteral("Rota hesaplanamadı"));
}

TEST_F(DispatchFixture, SelectionLimitAndSplitGroups) {
  seed(52);
  // o50 and o51 become two parts of one split group, which may not go to the same courier.
  orders[50].as_object()["splitGroupId"] = "g1";
  orders[51].as_object()["splitGroupId"] = "g1";
  start();
  dc->selectCourier(courierRecord("k1"));
  dc->toggle(orderRecord("o50"));
  dc->toggle(orderRecord("o51"));
  EXPECT_EQ(dc->error(), QStringLiteral("Bölünmüş paketler farklı kuryelere atanmalı."));
  EXPECT_EQ(dc->selectedIds(), QStringList{"o50"});
  // Two-digit padding matches the seeded ids (7 gives o07). With o50 already chosen, o00 to o48
  // fill the selection to 50 and o49 is the 51st, which is refused.
  for (int i = 0; i < 50; ++i) dc->toggle(orderRecord(QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0'))));
  EXPECT_EQ(dc->selectedIds().size(), 50);
  EXPECT_EQ(dc->error(), QStringLiteral("Tek işlemde en fazla 50 paket seçilebilir."));
  EXPECT_FALSE(dc->selectedIds().contains("o49"));
  // A selected order always comes out.
  dc->toggle(orderRecord("o50"));
  // Deselecting is allowed at the limit, and the toggle that succeeds also clears the earlier
  // message.
  EXPECT_EQ(dc->selectedIds().size(), 49);
  EXPECT_TRUE(dc->error().isEmpty());

  // Of 52 orders at most 51 can go together because of the split pair, and the limit cuts that to
  // 50. The check leaves open which half of the pair is taken.
  dc->selectAll();
  EXPECT_EQ(dc->selectedIds().size(), 50);
  EXPECT_FALSE(dc->selectedIds().contains("o50") && dc->selectedIds().contains("o51"));
}

// A courier or restaurant listed with an empty id names no orders and cannot be dispatched
// to: no session opens for it (its panel would list every waiting order of the centre
// under "Bekleyen" and show no name); the orders without a restaurant or courier stay
// nobody's, and records with an id are chosen as ever.
TEST_F(DispatchFixture, ARecordWithoutAnIdOpensNoSession) {
  seed(3);
  orders.push_back(order(QStringLiteral("w1"), ""));
  orders.back().as_object()["restaurantId"] = nullptr;
  couriers.push_back(courier("", "Kimliksiz Kurye"));
  restaurants.push_back(json::object{{"id", ""}, {"centerId", "c1"}, {"name", "Kimliksiz Lokanta"}});
  start();
  dc->selectRestaurant(json::object{{"id", ""}, {"centerId", "c1"}, {"name", "Kimliksiz Lokanta"}});
  EXPECT_EQ(dc->focus(), DispatchFocus::none);
  EXPECT_TRUE(dc->restaurantOrders().empty());
  dc->selectCourier(courier("", "Kimliksiz Kurye"));
  EXPECT_EQ(dc->focus(), DispatchFocus::none);
  EXPECT_TRUE(dc->courierOrders().empty());
  EXPECT_EQ(ws->restaurantName(QString()), QStringLiteral("Restoran")) << "an order without a restaurant names none";
  EXPECT_EQ(ws->courierName(QString()), QStringLiteral("Atanmadı"));

  dc->selectRestaurant(json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", "Çiya"}});
  ASSERT_EQ(dc->focus(), DispatchFocus::restaurant);
  QStringList listed;
  for (const auto* o : dc->candidates()) listed << data::textOf(data::member(*o, "id"));
  EXPECT_EQ(listed, (QStringList{"o00", "o01", "o02"})) << "the order without a restaurant is not r1's";
  // Tried with a restaurant session open, where a courier could be picked as the target.
  dc->selectCourier(courier("", "Kimliksiz Kurye"));
  EXPECT_TRUE(dc->courierId().isEmpty()) << "the empty id is no courier to choose";
}

TEST_F(DispatchFixture, RankingRequestsAreSpacedAndMapRanksTakeTheFirstFive) {
  seed(2);
  for (const char* id : {"k3", "k4", "k5", "k6"}) couriers.push_back(courier(id, id));
  start();
  dc->selectRestaurant(restaurants[0].as_object());
  ASSERT_EQ(dc->focus(), DispatchFocus::restaurant);
  EXPECT_TRUE(pending("/dispatch/h3-ranking").empty());
  clock.advance(DispatchController::kDebounceMs);
  spinEvents();
  auto p = pending("/dispatch/h3-ranking");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FALSE(bodyOf(p[0]).contains("orderIds")) << "nothing selected";
  json::array ranked;
  const char* ids[] = {"k1", "k2", "k3", "k4", "k5", "k6"};
  // Pushed worst first, so the rank order seen below comes from the rank values and not from the
  // reply's order.
  for (int rank = 5; rank >= 0; --rank)
    ranked.push_back(json::object{{"courierId", ids[rank]}, {"rank", rank}, {"line", "x"}, {"note", ""}});
  answer(p[0], json::object{{"restaurantId", "r1"}, {"couriers", ranked}, {"rejected", json::array{}}});
  ASSERT_TRUE(dc->ranking().has_value());
  const auto ranks = dc->mapRanks();
  // Ranks 0 to 4 are the first five, but rank 0 (k1) gets no entry in the map, which leaves k2 to
  // k5 with ranks 1 to 4.
  EXPECT_EQ(ranks.size(), 4);
  EXPECT_EQ(ranks.value("k2"), 1);
  EXPECT_EQ(ranks.value("k5"), 4);
  EXPECT_FALSE(ranks.contains("k1"));
  EXPECT_FALSE(ranks.contains("k6"));
  // Compares addresses: the candidates point at the workspace's own records, not at copies.
  EXPECT_EQ(dc->candidateCouriers().front(), &courierRecord("k1")) << "ranked couriers lead in rank order";

  // A workspace change 1 s after the request began: the next one 2 s later.
  clock.advance(1000);
  ws->refresh();
  spinEvents();
  EXPECT_TRUE(pending("/dispatch/h3-ranking").empty());
  // 1000 + 1999 = 2999 ms since the first request began is still too early; the next millisecond
  // completes the 3000 ms spacing.
  clock.advance(1999);
  spinEvents();
  EXPECT_TRUE(pending("/dispatch/h3-ranking").empty());
  clock.advance(1);
  spinEvents();
  EXPECT_EQ(pending("/dispatch/h3-ranking").size(), 1u);

  // A reply for another restaurant is ignored.
  answer(pending("/dispatch/h3-ranking")[0], json::object{{"restaurantId", "r9"}, {"couriers", json::array{}}});
  EXPECT_EQ(dc->mapRanks().size(), 4);
}

TEST_F(DispatchFixture, RefusalsAndCollectionRestrictions) {
  seed(2);
  orders[0].as_object()["collectionMethod"] = "CASH";
  couriers[0].as_object()["dispatchSettingsOverride"] = json::object{{"cashOrdersEnabled", false}};
  start();
  EXPECT_EQ(dc->unavailable(DispatchAction::pool), QStringLiteral("Bu işlem merkez ayarlarında kapalı."));
  dc->selectCourier(courierRecord("k1"));
  EXPECT_EQ(dc->unavailable(DispatchAction::assign), QStringLiteral("Paket seçin."));
  dc->toggle(orderRecord("o00"));
  EXPECT_EQ(dc->unavailable(DispatchAction::assign), std::nullopt);
  // A restriction is reported when a selected order's collection method is switched off for the
  // courier. It does not make the assignment unavailable, as the check above shows.
  EXPECT_EQ(dc->collectionRestrictions(), QStringList{"CASH"});
}

}  // namespace

namespace {

// The session moves on while the submit's refresh runs: the submit stops without a
// message, sends nothing and is no longer busy.
TEST_F(DispatchFixture, ASessionThatMovedOnDuringTheSubmitRefreshSendsNothing) {
  // The lambdas read dc and api when called, so they act on the controller built in that round.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"signed out", [this] { api->logout(); }},
      {"courier left the centre", [this] { couriers.erase(couriers.begin()); }},
      {"disposed", [this] { dc->dispose(); }},
  };
  for (const auto& [name, moveOn] : cases) {
    SCOPED_TRACE(name);
    // Every round starts from empty lists, since the second case erases a courier and seed() fills
    // them again.
    orders.clear();
    couriers.clear();
    restaurants.clear();
    holdOrders = false;
    seed(2);
    start();
    dc->selectCourier(courierRecord("k1"));
    dc->toggle(orderRecord("o00"));
    ASSERT_EQ(dc->selectedIds().size(), 1);
    ASSERT_EQ(dc->unavailable(DispatchAction::assign), std::nullopt);
    // Held only after start(), so the first load completes and just the submit's own refresh
    // hangs.
    holdOrders = true;
    auto submitted = dc->submit(DispatchAction::assign);
    spinEvents();
    ASSERT_TRUE(dc->busy());
    // Indexes are taken before the session moves on, so exactly the requests of that moment get
    // answered below.
    const auto heldOrders = http->matching("GET", "/orders");
    const auto heldCouriers = http->matching("GET", "/couriers");
    ASSERT_TRUE(http->at(heldOrders.back()).pending());
    moveOn();
    holdOrders = false;
    // The courier list is sent as it stands after moveOn(), without k1 in the second case.
    // Requests that are no longer pending are skipped.
    for (int i : heldCouriers)
      if (http->at(i).pending()) http->reply(i, 200, wrap(couriers));
    for (int i : heldOrders)
      if (http->at(i).pending()) http->reply(i, 200, wrap(json::object{{"items", orders}, {"total", orders.size()}}));
    await(submitted);
    // Stopping is not a failure: the task completes with false, and the error text stays empty.
    ASSERT_TRUE(submitted.isOk());
    EXPECT_FALSE(submitted.get());
    EXPECT_TRUE(http->matching("POST", "/force-assign").empty());
    EXPECT_TRUE(http->matching("POST", "/bundle-force-assign").empty());
    EXPECT_EQ(dc->error(), QString());
    EXPECT_FALSE(dc->busy());
    // Controller first, then workspace; the next round's start() builds both again.
    dc.reset();
    ws.reset();
  }
}

}  // namespace
