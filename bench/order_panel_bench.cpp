// The order lists of a busy centre on every repaint: the visible rows of each tab (the
// waiting tab also around a selected order) and the tab counts over 2,000 active orders
// and 1,000 finished orders of the day, and the courier choices of the picker over 500
// couriers. Each must stay well inside a 16 ms frame.
//
// The service is an in-process client that answers at once with reply bytes built
// before the measurement; the finished history arrives in one page per status.

#include "features/orders/order_panel.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QUrlQuery>

#include <memory>
#include <optional>
#include <random>
#include <string>

namespace json = boost::json;

namespace {

using bench::jsonReply;
using bench::benchTime;
using bench::wrap;

// These counts drive both the generator and the check in Setup::loaded(). The courier and
// restaurant counts also bound the random ids given to orders, so each reference names a record
// that exists.
constexpr int kActive = 2000;
constexpr int kFinishedPerStatus = 500;
constexpr int kCouriers = 500;
constexpr int kRestaurants = 150;

struct ServiceData {
  QByteArray me, centers, restaurants, couriers, delivered, cancelled, empty;
  json::array active;  // answered page by page, as the workspace reads them

  // All random values come from one generator with a fixed seed, drawn in the order written, so
  // runs with the same standard library get the same versions, positions and references. Adding or
  // moving a draw shifts those after it.
  ServiceData() {
    std::mt19937 rng(11);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto coord = [&](double base) { return base + std::uniform_real_distribution<double>(-0.05, 0.05)(rng); };
    auto point = [&] { return json::object{{"latitude", coord(40.99)}, {"longitude", coord(29.03)}}; };
    me = wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerStaffRole", "OWNER"}, {"centerId", "c1"}});
    centers = wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}, {"status", "ACTIVE"}}});
    json::array restaurantList;
    for (int i = 0; i < kRestaurants; ++i)
      restaurantList.push_back(json::object{{"id", "rst_" + std::to_string(i)}, {"centerId", "c1"}, {"name", "Lokanta " + std::to_string(i)}});
    restaurants = wrap(restaurantList);
    json::array courierList;
    static const char* names[] = {"Ayşe Kaya", "Mehmet Demir", "Gökhan Erdem", "Şule Çelik", "Oğuz Aydın"};
    // Every fifth courier is OFFLINE, which gives 400 online and 100 offline. The names repeat
    // with the same period, so the offline couriers all carry the last name of the list.
    for (int i = 0; i < kCouriers; ++i) {
      courierList.push_back(json::object{{"id", "cur_" + std::to_string(i)},
                                         {"centerId", "c1"},
                                         {"fullName", std::string(names[i % 5]) + " " + std::to_string(i)},
                                         {"status", "ACTIVE"},
                                         {"availability", i % 5 == 4 ? "OFFLINE" : "ONLINE"},
                                         {"currentLocation", point()}});
    }
    couriers = wrap(courierList);
    static const char* statuses[] = {"CREATED", "SCHEDULED", "OFFERED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP",
                                     "PICKED_UP", "EN_ROUTE_TO_DROPOFF"};
    // Builds the fields that active and finished orders share; the loops below add couriers and
    // status times. The id comes from `i` alone, so callers must pass ranges that do not overlap:
    // 5 gives ord_100005 and 10005 gives ord_110005.
    auto order = [&](int i, const char* status) {
      json::object o{{"id", "ord_" + std::to_string(100000 + i)},
                     {"displayCode", "VLM-" + std::to_string(4000 + i)},
                     {"dailyNumber", i + 1},
                     {"status", status},
                     {"centerId", "c1"},
                     {"version", between(1, 30)},
                     {"source", i % 4 ? "MANUAL" : "ORDER_SITE"},
                     {"restaurantId", "rst_" + std::to_string(between(0, kRestaurants - 1))},
                     {"createdAt", benchTime(between(20, 240), i)},
                     {"updatedAt", benchTime(between(0, 20), i)},
                     {"readyAt", benchTime(between(-20, 30), i)},
                     {"pickup", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point()}}},
                     {"dropoff", json::object{{"resolutionStatus", "RESOLVED"},
                                              {"point", point()},
                                              {"components", json::object{{"district", "Kadıköy"}, {"neighborhood", "Moda Mahallesi"}}}}}};
      return o;
    };
    for (int i = 0; i < kActive; ++i) {
      // Going round the eight statuses gives 250 active orders of each; order 11, with 11 % 8 = 3,
      // is ASSIGNED.
      json::object o = order(i, statuses[i % 8]);
      // A courier is set from ASSIGNED on, five statuses of eight, so 1,250 orders name one and
      // 750 do not.
      if (i % 8 >= 3) o["activeCourierId"] = "cur_" + std::to_string(between(0, kCouriers - 1));
      if (i % 8 == 6) o["pickedUpAt"] = benchTime(5, i);
      active.push_back(std::move(o));
    }
    json::array deliveredList, cancelledList;
    for (int i = 0; i < kFinishedPerStatus; ++i) {
      json::object d = order(10000 + i, "DELIVERED");
      d["deliveredAt"] = benchTime(between(1, 200), i);
      deliveredList.push_back(std::move(d));
      json::object c = order(20000 + i, "CANCELLED");
      c["cancelledAt"] = benchTime(between(1, 200), i);
      cancelledList.push_back(std::move(c));
    }
    delivered = wrap(json::object{{"items", deliveredList}, {"total", kFinishedPerStatus}});
    cancelled = wrap(json::object{{"items", cancelledList}, {"total", kFinishedPerStatus}});
    empty = wrap(json::array{});
  }

  // Picks the reply by the end of the path, which QUrl gives without the query, so parameters do
  // not disturb the match. A path that matches none of the tests gets an empty list, not an error.
  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    if (path.endsWith(QLatin1String("/realtime/events"))) return std::nullopt;
    if (path.endsWith(QLatin1String("/auth/me"))) return jsonReply(me);
    if (path.endsWith(QLatin1String("/centers"))) return jsonReply(centers);
    if (path.endsWith(QLatin1String("/restaurants"))) return jsonReply(restaurants);
    if (path.endsWith(QLatin1String("/couriers"))) return jsonReply(couriers);
    if (path.endsWith(QLatin1String("/orders"))) {
      const QUrlQuery q(r.url);
      // Finished orders need scope=HISTORY; within it, a status other than CANCELLED, or none,
      // gets the delivered list.
      if (q.queryItemValue(QStringLiteral("scope")) != QLatin1String("HISTORY")) return bench::pageReply(active, r);
      return jsonReply(q.queryItemValue(QStringLiteral("status")) == QLatin1String("CANCELLED") ? cancelled : delivered);
    }
    return jsonReply(empty);
  }
};

// Built at the first call, which a Setup makes outside the timed loop, then shared by later ones.
// It lasts until the program exits, so replies can be made from it at any point of a benchmark.
const ServiceData& serviceData() {
  static const ServiceData d;
  return d;
}

// The busy centre with the order panel and its finished history of the day loaded.
struct Setup : bench::SignedInCentre {
  std::unique_ptr<OrderPanel> panel;

  // The base constructor must finish before `*ws` is used for the panel. The function passed to it
  // may run while `panel` is still unset, so it reads only serviceData().
  Setup() : SignedInCentre([](const http::Request& r) { return serviceData().answer(r); }) {
    panel = std::make_unique<OrderPanel>(*ws);
    settle(panel->refreshHistory());
  }
  // Runs while the base is still whole: the panel itself is destroyed after this body, and the
  // base last.
  ~Setup() { panel->dispose(); }
  // Exact sizes, so a partly loaded centre is skipped with an error instead of giving a time that
  // looks too good.
  bool loaded() const {
    return ws->orders().size() == size_t(kActive) && panel->deliveredHistory().rows.size() == size_t(kFinishedPerStatus) &&
           panel->cancelledHistory().rows.size() == size_t(kFinishedPerStatus);
  }
};

// Arg: the tab (0 waiting … 4 cancelled); 5 is the waiting tab around a selected order.
void BM_VisibleRows(benchmark::State& state) {
  Setup s;
  if (!s.loaded()) {
    state.SkipWithError("the centre was not loaded");
    return;
  }
  const int arg = int(state.range(0));
  const SheetTab tab = arg == 5 ? SheetTab::waiting : SheetTab(arg);
  s.panel->showTab(tab);
  // Selected once before the loop, so each iteration measures the list around the selection. Index
  // 8 exists because loaded() has checked the size.
  if (arg == 5) s.panel->select({QString::fromStdString(std::string(s.ws->orders()[8].at("id").as_string()))});
  size_t rows = 0;
  for (auto _ : state) {
    auto visible = s.panel->visibleRows(s.clock.now());
    rows = visible.size();
    benchmark::DoNotOptimize(visible);
  }
  // The row count of the last iteration, reported so that times of different tabs can be read
  // against how much each returned.
  state.counters["rows"] = double(rows);
  s.panel->clearSelection();
}
BENCHMARK(BM_VisibleRows)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_TabCounts(benchmark::State& state) {
  Setup s;
  if (!s.loaded()) {
    state.SkipWithError("the centre was not loaded");
    return;
  }
  for (auto _ : state) {
    auto counts = s.panel->tabCounts();
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_TabCounts)->Unit(benchmark::kMillisecond);

void BM_CourierChoices(benchmark::State& state) {
  Setup s;
  if (!s.loaded()) {
    state.SkipWithError("the centre was not loaded");
    return;
  }
  // The list holds addresses inside the workspace's orders, so nothing may reload or change those
  // orders while the loop runs.
  const order_sheet::OrderList orders{&s.ws->orders()[0], &s.ws->orders()[1]};
  size_t choices = 0;
  for (auto _ : state) {
    auto list = s.panel->courierChoices(orders);
    choices = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["choices"] = double(choices);
}
BENCHMARK(BM_CourierChoices)->Unit(benchmark::kMillisecond);

}  // namespace
