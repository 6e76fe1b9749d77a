// The money account lists built from their replies, and the service-fee table growing.
// Targets: the restaurants list of 300 restaurants and the couriers list of 500 couriers,
// from the reply's text to a painted frame, each within one 16 ms frame; "Daha fazla" on
// 1,000 deliveries shows 200 more rows within 100 ms.
#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/accounts/courier_account_list.h"
#include "features/accounts/restaurant_account_list.h"
#include "features/accounts/restaurant_service_fees_view.h"
#include "kit/resource_view.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QApplication>
#include <QPixmap>

#include <string>

namespace json = boost::json;

namespace {

// Values follow from the row index, so each run gets the same text, and the remainders mix the
// cases: row 0 is overdue with a balance of 1000, row 1 is not and has -1091. The totals are fixed
// figures, not sums of the rows.
std::string restaurantsReply(int n) {
  json::array rows;
  for (int i = 0; i < n; ++i) {
    rows.push_back(json::object{
        {"restaurantId", "rst_" + std::to_string(i)}, {"restaurantName", "Restoran " + std::to_string(i)},
        {"deliveredCount", 40 + i % 30}, {"serviceFeeKurus", 180000 + i * 13}, {"returnFeeKurus", i % 5 * 2500},
        {"cashCollectedKurus", 350000 + i}, {"posCollectedKurus", 120000 + i}, {"cashFromCourierKurus", i % 7 * 1000},
        {"receivedKurus", i % 3 ? 50000 : 0}, {"sentKurus", i % 4 ? 0 : 20000}, {"closingBalanceKurus", -5000 + i * 37},
        {"account", json::object{{"balanceKurus", (i % 2 ? -1 : 1) * (1000 + i * 91)}, {"overdue", i % 9 == 0},
                                 {"paymentDueAt", "2026-03-15T09:00:00Z"}, {"settlementTermDays", 7}}}});
  }
  return json::serialize(json::object{
      {"data", json::object{{"rows", rows},
                            {"totals", json::object{{"deliveredCount", 15000}, {"serviceFeeKurus", 99999999}}}}}});
}

// Same scheme as restaurantsReply(), with the balances nested under "detail". For 500 couriers the
// remainders of cashKurus and payKurus do not wrap yet: the last row has 499 * 130 = 64870.
std::string couriersReply(int n) {
  json::array rows;
  for (int i = 0; i < n; ++i) {
    rows.push_back(json::object{
        {"courierId", "cur_" + std::to_string(i)}, {"courierName", "Kurye " + std::to_string(i)},
        {"deliveredCount", 100 + i % 40}, {"earningKurus", 900000 + i}, {"extraPayKurus", i % 6 * 2000},
        {"cashCollectedKurus", 400000 + i}, {"cashHandedOverKurus", 300000}, {"paidKurus", 500000},
        {"detail", json::object{{"account", json::object{{"cashKurus", i * 130 % 90000}, {"payKurus", i * 77 % 120000}}},
                                {"cash", json::object{{"closingKurus", 1}}},
                                {"pay", json::object{{"closingKurus", 2}}}}}});
  }
  return json::serialize(json::object{{"data", json::object{{"rows", rows}, {"totals", json::object{}}}}});
}

// Works for a list type that can be built from {} and has setStatement(). Showing the list and
// running its events happens before the loop, so the first show is not timed. One list serves all
// iterations, so from the second on, the time includes replacing the previous statement.
template <class List>
void buildList(benchmark::State& state, const std::string& text) {
  List list({});
  list.resize(1280, 800);
  list.show();
  QApplication::processEvents();
  QPixmap frame(list.size());
  for (auto _ : state) {
    const json::value reply = json::parse(text);
    list.setStatement(reply.at("data"));
    // render() paints at once into the pixmap, so the frame is finished inside the timed part
    // without waiting for the event loop.
    list.render(&frame);
    benchmark::DoNotOptimize(frame);
  }
}

// The reply text is made before the timed loop starts, so only parsing, filling and painting
// count.
void BM_RestaurantList300(benchmark::State& state) { buildList<RestaurantAccountList>(state, restaurantsReply(300)); }
BENCHMARK(BM_RestaurantList300)->Unit(benchmark::kMillisecond);

void BM_CourierList500(benchmark::State& state) { buildList<CourierAccountList>(state, couriersReply(500)); }
BENCHMARK(BM_CourierList500)->Unit(benchmark::kMillisecond);

// Returns a parsed value without the "data" wrapper, because the view is given the statement
// directly and parsing is not part of this measurement.
json::value feesReply(int n) {
  json::array orders;
  for (int i = 0; i < n; ++i)
    orders.push_back(json::object{{"orderId", "o" + std::to_string(i)}, {"finishedAt", "2026-03-09T10:15:00Z"},
                                  {"displayCode", "KDK-" + std::to_string(i)}, {"sourceLabel", "Telefon"},
                                  {"routeMeters", 1200 + i}, {"serviceFeeKurus", 4500}, {"returnFeeKurus", 0}});
  return json::object{{"totals", json::object{{"deliveryCount", n}}}, {"orders", orders}};
}

// "Daha fazla" on a statement of 1,000 deliveries: 200 more rows laid out and painted.
void BM_ServiceFeesMore(benchmark::State& state) {
  ManualClock clock;
  Api api(http_client::createDesktopHttpClient(), std::make_shared<MemorySecureVault>(), clock,
          QStringLiteral("http://127.0.0.1:9/v1"));
  // The clock, Api and workspace are declared before the view that is built on them, so they are
  // destroyed after it.
  Workspace workspace(api, clock);
  const json::value data = feesReply(1000);
  RestaurantServiceFeesView fees(workspace, QStringLiteral("r1"), StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}, 0);
  // The lambda keeps its own copy of the statement and hands out another on each call.
  fees.resource()->setFallback([data] { return std::optional<json::value>(data); });
  fees.resize(1000, 700);
  fees.show();
  QPixmap frame(fees.size());
  for (auto _ : state) {
    state.PauseTiming();
    // Another period and back: the table starts again at 200 rows.
    fees.setPeriod(StatementPeriod{QStringLiteral("LAST_MONTH"), std::nullopt});
    fees.setPeriod(StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt});
    fees.present(data);
    // Work queued by the reset is run while the timer is paused, so it does not count towards
    // showMore().
    QApplication::processEvents();
    state.ResumeTiming();
    fees.showMore();
    // Delivers the layout requests posted by showMore() before painting, so that their cost is
    // inside the timed part.
    QApplication::sendPostedEvents();
    fees.render(&frame);
    benchmark::DoNotOptimize(frame);
  }
  // Read after the last iteration: 200 rows after the reset plus 200 more should give 400.
  state.counters["rows"] = fees.shown();
}
// The count is fixed because the library otherwise repeats until enough timed work has piled up,
// and each repeat would also pay for the long untimed reset.
BENCHMARK(BM_ServiceFeesMore)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
