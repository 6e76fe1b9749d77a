// The started couriers of the map's "K" button over 500 couriers and 2,000 active orders:
// one keystroke in the search (the loads, the filtered and ordered list, and the dialog's
// list refilled) within a 16 ms frame. The service is an in-process client answering at once.

#include "features/dispatch/started_couriers.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <QListWidget>

namespace {

constexpr int kOrders = 1000;  // 2 × kOrders active orders
constexpr int kCouriers = 500;

bench::SignedInCentre& setup() {
  static bench::SignedInCentre s([](const http::Request& r) { return bench::busyCentreData(kOrders, kCouriers).answer(r); });
  return s;
}

const QStringList kTyped = {QStringLiteral("k"), QStringLiteral("ku"), QStringLiteral("kur"), QStringLiteral("kurye 1"),
                            QStringLiteral("kurye 12"), QStringLiteral("0532 1"), QString()};

}  // namespace

// The list rules alone, per keystroke.
void BM_StartedCouriersKeystroke(benchmark::State& state) {
  auto& s = setup();
  int i = 0;
  for (auto _ : state) {
    const auto loads = started_couriers::activeCourierLoads(s.ws->orders());
    benchmark::DoNotOptimize(started_couriers::startedCouriers(s.ws->couriers(), loads, kTyped[i++ % kTyped.size()]));
  }
  state.counters["couriers"] = double(s.ws->couriers().size());
  state.counters["orders"] = double(s.ws->orders().size());
}
BENCHMARK(BM_StartedCouriersKeystroke)->Unit(benchmark::kMillisecond);

// The dialog as the operator types: every keystroke refills its list.
void BM_StartedCouriersDialogKeystroke(benchmark::State& state) {
  auto& s = setup();
  StartedCouriersDialog dialog(*s.ws, QStringLiteral("cur_3"));
  dialog.resize(420, 560);
  int i = 0;
  for (auto _ : state) {
    dialog.setQuery(kTyped[i++ % kTyped.size()]);
    benchmark::DoNotOptimize(dialog.list()->count());
  }
  dialog.setQuery(QString());
  state.counters["rows"] = double(dialog.list()->count());
}
BENCHMARK(BM_StartedCouriersDialogKeystroke)->Unit(benchmark::kMillisecond);
