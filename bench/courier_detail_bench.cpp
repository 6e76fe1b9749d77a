// The courier detail over 500 couriers and 2,000 active orders, and a restaurant's
// courier-blocks card over the 500 couriers: one rebuild of each after a
// refresh notification (the stops, the drop-off positions, the package rows and the
// stops line worked out again, the widgets kept in place) within a 16 ms frame. The
// service is an in-process client answering at once.

#include "features/couriers/courier_detail.h"
#include "features/restaurants/restaurant_courier_blocks.h"
#include "shell/shell_navigator.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

namespace json = boost::json;

namespace {

constexpr int kOrders = 1000;  // 2 × kOrders active orders
constexpr int kCouriers = 500;

using Setup = bench::SignedInCentre;

Setup& setup() {
  static Setup s([](const http::Request& r) { return bench::busyCentreData(kOrders, kCouriers).answer(r); });
  return s;
}

}  // namespace

// A Workspace notification: the detail works out its stops and package rows again.
void BM_CourierDetailRebuild(benchmark::State& state) {
  auto& s = setup();
  json::object courier;
  for (const auto& c : s.ws->couriers())
    if (c.at("id") == "cur_3") courier = c;
  ShellNavigator navigator(*s.ws, ShellNavigator::OrderAction());
  CourierDetail detail(*s.ws, navigator, courier);
  detail.resize(560, 780);
  detail.show();
  Setup::drain();
  for (auto _ : state) {
    emit s.ws->changed();
    benchmark::DoNotOptimize(detail.packageIds().size());
  }
  state.counters["packages"] = double(detail.packageIds().size());
  state.counters["orders"] = double(s.ws->orders().size());
}
BENCHMARK(BM_CourierDetailRebuild)->Unit(benchmark::kMillisecond);

// A Workspace notification with the restaurant's courier-blocks card open: 500 rows
// worked out and updated in place.
void BM_CourierBlocksRebuild(benchmark::State& state) {
  auto& s = setup();
  RestaurantCourierBlocks blocks(*s.ws, QStringLiteral("r1"));
  blocks.resize(420, 800);
  blocks.setExpanded(true);
  blocks.show();
  Setup::drain();
  for (auto _ : state) {
    emit s.ws->changed();
    benchmark::DoNotOptimize(blocks.countText());
  }
  state.counters["couriers"] = double(s.ws->couriers().size());
}
BENCHMARK(BM_CourierBlocksRebuild)->Unit(benchmark::kMillisecond);
