// Manual dispatch over a busy centre: the candidate orders, the candidate couriers and
// the fit signature with 500 eligible orders and 500 couriers (each within 2 ms), and an
// order list of 2,000 rows scrolled while the countdowns tick (each step within a 16 ms
// frame). The service is an in-process client answering at once.

#include "features/dispatch/dispatch_controller.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "features/orders/second_clock.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QScrollBar>

#include <memory>
#include <vector>

namespace json = boost::json;

namespace {

constexpr int kOrders = 500;
constexpr int kCouriers = 500;

// The busy centre with a courier chosen and 20 orders ticked for it.
struct Setup : bench::SignedInCentre {
  std::unique_ptr<DispatchController> dc;

  Setup() : SignedInCentre([](const http::Request& r) { return bench::busyCentreData(kOrders, kCouriers).answer(r); }) {
    dc = std::make_unique<DispatchController>(*ws);
    dc->selectCourier(ws->couriers().front());
    for (int i = 0; i < 20; ++i) dc->toggle(ws->orders()[size_t(i)]);
  }
  ~Setup() { dc->dispose(); }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_Candidates(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.dc->candidates());
  state.counters["orders"] = double(s.dc->candidates().size());
}
BENCHMARK(BM_Candidates)->Unit(benchmark::kMillisecond);

void BM_CandidateCouriers(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.dc->candidateCouriers());
  state.counters["couriers"] = double(s.dc->candidateCouriers().size());
}
BENCHMARK(BM_CandidateCouriers)->Unit(benchmark::kMillisecond);

void BM_FitSignature(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.dc->fitsSignature());
}
BENCHMARK(BM_FitSignature)->Unit(benchmark::kMillisecond);

// One scroll step of a 2,000-row list with a countdown tick, then the repaint.
void BM_OrderListScrollWhileTicking(benchmark::State& state) {
  auto& s = setup();
  ManualClock& clock = s.clock;
  SecondClock::shared(&clock);
  std::vector<json::object> records;
  for (int i = 0; i < 2000; ++i) records.push_back(s.ws->orders()[size_t(i % s.ws->orders().size())]);
  std::vector<SheetRow> rows;
  for (const auto& o : records) rows.push_back(SheetRow{&o, RowTone::waiting, std::nullopt, std::nullopt});
  OrderListView list(
      [](const SheetRow& row) {
        OrderRowSpec spec;
        spec.row = row;
        spec.restaurantName = QStringLiteral("Lokanta");
        return spec;
      },
      {});
  list.resize(600, 800);
  list.show();
  list.setRows(rows, QStringLiteral("bench"), false);
  Setup::drain();
  int value = 0;
  for (auto _ : state) {
    value = (value + 37) % std::max(1, list.verticalScrollBar()->maximum());
    list.verticalScrollBar()->setValue(value);
    clock.advance(1000);
    list.viewport()->repaint();
    QCoreApplication::processEvents();
  }
  state.counters["built"] = list.builtRows();
}
BENCHMARK(BM_OrderListScrollWhileTicking)->Unit(benchmark::kMillisecond);

}  // namespace
