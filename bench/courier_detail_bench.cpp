// The courier detail over 500 couriers and 2,000 active orders, and a restaurant's
// courier-blocks card over the 500 couriers: one rebuild of each after a
// refresh notification (the stops, the drop-off positions, the package rows and the
// stops line worked out again, the widgets kept in place) within a 16 ms frame. The
// service is an in-process client answering at once.

#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/couriers/courier_detail.h"
#include "features/restaurants/restaurant_courier_blocks.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QApplication>
#include <QUrlQuery>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace json = boost::json;

namespace {

constexpr int kOrders = 1000;  // 2 × kOrders active orders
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
  json::array orderList;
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
                                         {"fullName", "Kurye " + std::to_string(i)},
                                         {"phone", "0532 " + std::to_string(100 + i) + " 10 20"}, {"memberNumber", i}, {"status", "ACTIVE"},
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
    orderList = orders;
    empty = wrap(json::array{});
  }
  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    if (path.endsWith(QLatin1String("/realtime/events")) || path.contains(QLatin1String("/dispatch/"))) return std::nullopt;
    if (path.endsWith(QLatin1String("/auth/me"))) return reply(me);
    if (path.endsWith(QLatin1String("/centers"))) return reply(centers);
    if (path.endsWith(QLatin1String("/restaurants"))) return reply(restaurants);
    if (path.endsWith(QLatin1String("/couriers"))) return reply(couriers);
    if (path.endsWith(QLatin1String("/orders"))) {
      // One page of the active orders, as the list reads them page by page.
      const QUrlQuery query(r.url);
      const std::size_t offset = query.queryItemValue(QStringLiteral("offset")).toULongLong();
      const std::size_t limit = query.queryItemValue(QStringLiteral("limit")).toULongLong();
      json::array page;
      for (std::size_t i = offset; i < orderList.size() && i < offset + limit; ++i) page.push_back(orderList[i]);
      return reply(wrap(json::object{{"items", page}, {"total", orderList.size()}}));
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
  }
  ~Setup() {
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

}  // namespace

// A Workspace notification: the detail works out its stops and package rows again.
void BM_CourierDetailRebuild(benchmark::State& state) {
  auto& s = setup();
  json::object courier;
  for (const auto& c : s.ws->couriers())
    if (c.at("id") == "cur_3") courier = c;
  CourierDetail detail(*s.ws, courier);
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
