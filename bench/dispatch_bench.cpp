// Manual dispatch over a busy centre: the candidate orders, the candidate couriers and
// the fit signature with 500 eligible orders and 500 couriers (each within 2 ms), and an
// order list of 2,000 rows scrolled while the countdowns tick (each step within a 16 ms
// frame). The service is an in-process client answering at once.

#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/orders/order_list.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QApplication>
#include <QScrollBar>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace json = boost::json;

namespace {

constexpr int kOrders = 500;
constexpr int kCouriers = 500;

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
  QByteArray me, centers, restaurants, couriers, active, empty;
  ServiceData() {
    std::mt19937 rng(7);
    auto coord = [&](double base) { return base + std::uniform_real_distribution<double>(-0.05, 0.05)(rng); };
    auto point = [&] { return json::object{{"latitude", coord(40.99)}, {"longitude", coord(29.03)}}; };
    me = wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerStaffRole", "OWNER"}, {"centerId", "c1"}});
    centers = wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}, {"status", "ACTIVE"}}});
    restaurants = wrap(json::array{json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", "Lokanta"}}});
    json::array courierList;
    for (int i = 0; i < kCouriers; ++i)
      courierList.push_back(json::object{{"id", "cur_" + std::to_string(i)}, {"centerId", "c1"},
                                         {"fullName", "Kurye " + std::to_string(i)}, {"status", "ACTIVE"},
                                         {"availability", "ONLINE"}, {"currentLocation", point()},
                                         {"updatedAt", "2026-03-10T08:00:00Z"}, {"routePlanRevision", i}});
    couriers = wrap(courierList);
    json::array orders;
    for (int i = 0; i < 2 * kOrders; ++i) {
      json::object o{{"id", "ord_" + std::to_string(100000 + i)}, {"status", i < kOrders ? "CREATED" : "ASSIGNED"},
                     {"centerId", "c1"}, {"version", 3}, {"restaurantId", "r1"},
                     {"createdAt", "2026-03-10T08:" + std::to_string(10 + i % 50) + ":00Z"},
                     {"pickup", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point()}}},
                     {"dropoff", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point()}}}};
      if (i >= kOrders) o["activeCourierId"] = "cur_" + std::to_string(i % kCouriers);
      orders.push_back(std::move(o));
    }
    active = wrap(json::object{{"items", orders}, {"total", orders.size()}});
    empty = wrap(json::array{});
  }
  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    if (path.endsWith(QLatin1String("/realtime/events")) || path.contains(QLatin1String("/dispatch/"))) return std::nullopt;
    if (path.endsWith(QLatin1String("/auth/me"))) return reply(me);
    if (path.endsWith(QLatin1String("/centers"))) return reply(centers);
    if (path.endsWith(QLatin1String("/restaurants"))) return reply(restaurants);
    if (path.endsWith(QLatin1String("/couriers"))) return reply(couriers);
    if (path.endsWith(QLatin1String("/orders"))) return reply(active);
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
  std::unique_ptr<DispatchController> dc;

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
    dc = std::make_unique<DispatchController>(*ws);
    dc->selectCourier(ws->couriers().front());
    for (int i = 0; i < 20; ++i) dc->toggle(ws->orders()[size_t(i)]);
  }
  ~Setup() {
    dc->dispose();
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
  order_list::secondClock(&clock);
  std::vector<json::object> records;
  for (int i = 0; i < 2000; ++i) records.push_back(s.ws->orders()[size_t(i % s.ws->orders().size())]);
  std::vector<SheetRow> rows;
  for (const auto& o : records) rows.push_back(SheetRow{&o, RowTone::waiting, std::nullopt, std::nullopt});
  OrderListView list(
      [](const SheetRow& row) {
        OrderRowSpec spec;
        spec.row = row;
        spec.restaurantName = QStringLiteral("Lokanta");
        return new OrderRow(spec);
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
