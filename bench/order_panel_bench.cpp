// The order lists of a busy centre on every repaint: the visible rows of each tab (the
// waiting tab also around a selected order) and the tab counts over 2,000 active orders
// and 1,000 finished orders of the day, and the courier choices of the picker over 500
// couriers. Each must stay well inside a 16 ms frame.
//
// The service is an in-process client that answers at once with reply bytes built
// before the measurement; the finished history arrives in one page per status.

#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "features/orders/order_panel.h"
#include "core/secure_vault.h"
#include "core/workspace.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QCoreApplication>
#include <QUrlQuery>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace json = boost::json;

namespace {

constexpr int kActive = 2000;
constexpr int kFinishedPerStatus = 500;
constexpr int kCouriers = 500;
constexpr int kRestaurants = 150;

class InstantClient : public http::Client {
 public:
  using Responder = std::function<std::optional<http::Response>(const http::Request&)>;
  explicit InstantClient(Responder responder) : responder_(std::move(responder)) {}
  http::Call send(http::Request request) override {
    Promise<http::Response> promise;
    http::Call call;
    call.result = promise.task();
    call.cancel = [promise]() mutable {
      if (!promise.isSettled()) promise.rejectWith(http::Error(http::ErrorKind::Cancelled, "cancelled"));
    };
    if (auto reply = responder_(request)) {
      promise.resolve(std::move(*reply));
    } else {
      open_.push_back(promise);
    }
    return call;
  }
  void close() override {
    for (auto& p : open_)
      if (!p.isSettled()) p.rejectWith(http::Error(http::ErrorKind::Cancelled, "closed"));
    open_.clear();
  }

 private:
  Responder responder_;
  std::vector<Promise<http::Response>> open_;
};

http::Response reply(const QByteArray& body) {
  http::Response r;
  r.status = 200;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  r.body = body;
  return r;
}

QByteArray wrap(const json::value& v) { return QByteArray::fromStdString(json::serialize(json::object{{"data", v}})); }

std::string at(int minutesBefore, int salt) {
  const int total = 9 * 60 - minutesBefore;  // before 09:00 UTC of the bench day
  char buf[40];
  std::snprintf(buf, sizeof buf, "2026-03-10T%02d:%02d:%02d.%03dZ", total / 60, total % 60, salt % 60, salt % 1000);
  return buf;
}

struct ServiceData {
  QByteArray me, centers, restaurants, couriers, active, delivered, cancelled, empty;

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
    auto order = [&](int i, const char* status) {
      json::object o{{"id", "ord_" + std::to_string(100000 + i)},
                     {"displayCode", "VLM-" + std::to_string(4000 + i)},
                     {"dailyNumber", i + 1},
                     {"status", status},
                     {"centerId", "c1"},
                     {"version", between(1, 30)},
                     {"source", i % 4 ? "MANUAL" : "ORDER_SITE"},
                     {"restaurantId", "rst_" + std::to_string(between(0, kRestaurants - 1))},
                     {"createdAt", at(between(20, 240), i)},
                     {"updatedAt", at(between(0, 20), i)},
                     {"readyAt", at(between(-20, 30), i)},
                     {"pickup", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point()}}},
                     {"dropoff", json::object{{"resolutionStatus", "RESOLVED"},
                                              {"point", point()},
                                              {"components", json::object{{"district", "Kadıköy"}, {"neighborhood", "Moda Mahallesi"}}}}}};
      return o;
    };
    json::array activeList;
    for (int i = 0; i < kActive; ++i) {
      json::object o = order(i, statuses[i % 8]);
      if (i % 8 >= 3) o["activeCourierId"] = "cur_" + std::to_string(between(0, kCouriers - 1));
      if (i % 8 == 6) o["pickedUpAt"] = at(5, i);
      activeList.push_back(std::move(o));
    }
    active = wrap(json::object{{"items", activeList}, {"total", kActive}});
    json::array deliveredList, cancelledList;
    for (int i = 0; i < kFinishedPerStatus; ++i) {
      json::object d = order(10000 + i, "DELIVERED");
      d["deliveredAt"] = at(between(1, 200), i);
      deliveredList.push_back(std::move(d));
      json::object c = order(20000 + i, "CANCELLED");
      c["cancelledAt"] = at(between(1, 200), i);
      cancelledList.push_back(std::move(c));
    }
    delivered = wrap(json::object{{"items", deliveredList}, {"total", kFinishedPerStatus}});
    cancelled = wrap(json::object{{"items", cancelledList}, {"total", kFinishedPerStatus}});
    empty = wrap(json::array{});
  }

  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    if (path.endsWith(QLatin1String("/realtime/events"))) return std::nullopt;
    if (path.endsWith(QLatin1String("/auth/me"))) return reply(me);
    if (path.endsWith(QLatin1String("/centers"))) return reply(centers);
    if (path.endsWith(QLatin1String("/restaurants"))) return reply(restaurants);
    if (path.endsWith(QLatin1String("/couriers"))) return reply(couriers);
    if (path.endsWith(QLatin1String("/orders"))) {
      const QUrlQuery q(r.url);
      if (q.queryItemValue(QStringLiteral("scope")) != QLatin1String("HISTORY")) return reply(active);
      return reply(q.queryItemValue(QStringLiteral("status")) == QLatin1String("CANCELLED") ? cancelled : delivered);
    }
    return reply(empty);
  }
};

const ServiceData& serviceData() {
  static const ServiceData d;
  return d;
}

struct Setup {
  ManualClock clock;
  std::shared_ptr<InstantClient> client =
      std::make_shared<InstantClient>([](const http::Request& r) { return serviceData().answer(r); });
  std::shared_ptr<MemorySecureVault> vault = std::make_shared<MemorySecureVault>();
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<OrderPanel> panel;

  Setup() {
    const json::object session{
        {"user", json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerStaffRole", "OWNER"}}},
        {"tokens", json::object{{"accessToken", "a1"},
                                {"refreshToken", "r1"},
                                {"accessTokenExpiresAt", clock.now().addDays(1).toString(Qt::ISODateWithMs).toStdString()},
                                {"refreshTokenExpiresAt", clock.now().addDays(30).toString(Qt::ISODateWithMs).toStdString()}}}};
    vault->put(QString::fromLatin1(SecureVault::kSessionKey), QString::fromStdString(json::serialize(session)));
    api = std::make_unique<Api>(client, vault, clock, QStringLiteral("https://svc.test/v1"));
    settle(api->restore());
    ws = std::make_unique<Workspace>(*api, clock, [] {
      return std::make_shared<InstantClient>([](const http::Request&) { return std::nullopt; });
    });
    settle(ws->refresh());
    panel = std::make_unique<OrderPanel>(*ws);
    settle(panel->refreshHistory());
  }
  ~Setup() {
    panel->dispose();
    ws->dispose();
    drain();
  }
  template <class T>
  static void settle(const Task<T>& t) {
    while (!t.isSettled()) QCoreApplication::processEvents();
    drain();
  }
  static void drain() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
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
  if (arg == 5) s.panel->select({QString::fromStdString(std::string(s.ws->orders()[8].at("id").as_string()))});
  size_t rows = 0;
  for (auto _ : state) {
    auto visible = s.panel->visibleRows(s.clock.now());
    rows = visible.size();
    benchmark::DoNotOptimize(visible);
  }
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
