// The live workspace under load: one refresh of a busy centre (500, 2,000 and 8,000
// active orders in pages of 200, 500 couriers, 150 restaurants: reply parsing,
// filtering, sorting, storing and notifying; 2,000 orders must fit one 16.7 ms frame and
// the cost must grow no faster than the orders), and a burst of 1,000 courier location fixes through the stream parser
// into the workspace, which must notify the locations notifier only. The large centre's
// refresh is also timed turn by turn on the UI thread (BM_LargeCentreRefreshTurns), and
// split between the background thread and the UI thread when about 1 % of its orders and
// couriers changed (BM_LargeCentreRefresh, the refresh a live event brings; with every
// order page parsed whole instead of only the orders whose bytes changed,
// BM_LargeCentreRefreshWholePages).
//
// The service is an in-process client that answers every request at once with reply
// bytes built before the measurement.

#include "core/data.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

using bench::jsonReply;
using bench::wrap;

constexpr int kOrders = 2000;  // the stream bench's centre
constexpr int kCouriers = 500;
constexpr int kRestaurants = 150;
constexpr int kPage = 200;
constexpr int kLocationBurst = 1000;

// Reply bytes of a busy centre "c1" (and a few records of another centre, "c2").
struct ServiceData {
  QByteArray me, centers, restaurants, couriers, empty, unread;
  std::vector<QByteArray> orderPages;
  int orderCount;

  explicit ServiceData(int orderCount = kOrders) : orderCount(orderCount) {
    std::mt19937 rng(7);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto coord = [&](double base, double spread) { return base + std::uniform_real_distribution<double>(-spread, spread)(rng); };
    auto pick = [&](std::initializer_list<const char*> list) { return *(list.begin() + between(0, int(list.size()) - 1)); };

    me = wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerStaffRole", "OWNER"}, {"centerId", "c1"},
                           {"fullName", "Elif Yılmaz"}});
    centers = wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}, {"status", "ACTIVE"}},
                               json::object{{"id", "c2"}, {"name", "Beşiktaş"}, {"status", "ACTIVE"}}});
    json::array restaurantList;
    for (int i = 0; i < kRestaurants + 20; ++i) {
      restaurantList.push_back(json::object{
          {"id", "rst_" + std::to_string(i)},
          {"centerId", i < kRestaurants ? "c1" : "c2"},
          {"name", pick({"Çiya Sofrası", "Köfteci Yusuf", "Dürümzade", "Hünkar Lokantası", "Kadıköy Pidecisi"})},
          {"status", "ACTIVE"},
          {"phone", "0216 555 " + std::to_string(between(1000, 9999))},
          {"pickupAddress", json::object{{"fullText", "Caferağa Mah. Moda Cad. No:" + std::to_string(i)},
                                         {"point", json::object{{"latitude", coord(40.99, 0.05)}, {"longitude", coord(29.03, 0.05)}}}}},
          {"balanceKurus", between(-100000, 400000)}});
    }
    restaurants = wrap(restaurantList);
    json::array courierList;
    for (int i = 0; i < kCouriers + 50; ++i) {
      courierList.push_back(json::object{
          {"id", "cur_" + std::to_string(i)},
          {"centerId", i < kCouriers ? "c1" : "c2"},
          {"fullName", pick({"Ayşe Kaya", "Mehmet Demir", "Gökhan Erdem", "Şule Çelik", "Oğuz Aydın"})},
          {"status", "ACTIVE"},
          {"availability", pick({"ONLINE", "BUSY", "OFFLINE"})},
          {"vehicleType", "MOTORCYCLE"},
          {"currentLocation", json::object{{"latitude", coord(40.99, 0.05)},
                                           {"longitude", coord(29.03, 0.05)},
                                           {"recordedAt", "2026-03-10T08:59:00.000Z"},
                                           {"h3R10", "8a1ec1aa" + std::to_string(i)}}},
          {"cashBalanceKurus", between(0, 150000)},
          {"routePlan", json::object{{"revision", 1}, {"stops", json::array{}}}}});
    }
    couriers = wrap(courierList);
    empty = wrap(json::array{});
    unread = wrap(json::object{{"unreadMessageCount", 3}});

    json::array orders;
    for (int i = 0; i < orderCount; ++i) {
      json::object o;
      o["id"] = "ord_" + std::to_string(100000 + i) + "_c7f2a9d1e4b3";
      o["displayCode"] = "VLM-" + std::to_string(4000 + i);
      o["status"] = pick({"CREATED", "OFFERED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP", "PICKED_UP", "EN_ROUTE_TO_DROPOFF"});
      o["centerId"] = i % 50 == 49 ? "c9" : "c1";  // a few fulfilled for this centre by another's order
      if (i % 50 == 49) o["fulfillingCenterId"] = "c1";
      if (i % 100 == 17) o["marketplaceDeliveryType"] = "GO";  // fulfilled by the marketplace: not listed
      o["restaurantId"] = "rst_" + std::to_string(between(0, kRestaurants - 1));
      o["restaurantName"] = pick({"Çiya Sofrası", "Köfteci Yusuf", "Dürümzade"});
      o["activeCourierId"] = i % 3 ? json::value("cur_" + std::to_string(between(0, kCouriers - 1))) : json::value(nullptr);
      o["createdAt"] = bench::benchTime(between(0, 240), i);
      o["updatedAt"] = bench::benchTime(between(0, 10), i);
      o["version"] = between(1, 40);
      o["dropoff"] = json::object{{"fullText", "Moda Cad. No:" + std::to_string(between(1, 120)) + " D:3, Kadıköy/İstanbul"},
                                  {"point", json::object{{"latitude", coord(40.99, 0.05)}, {"longitude", coord(29.03, 0.05)}}},
                                  {"h3R10", "8a1ec1aa0f7ffff"}};
      o["customer"] = json::object{{"fullName", "Müşteri " + std::to_string(i)}, {"phone", "0532 000 00 00"}};
      json::array items;
      for (int k = 0; k < 3; ++k) {
        items.push_back(json::object{{"name", pick({"Lahmacun", "Adana Dürüm", "Ayran", "Künefe"})},
                                     {"quantity", between(1, 3)},
                                     {"unitPriceKurus", between(3000, 25000)}});
      }
      o["items"] = std::move(items);
      o["totalKurus"] = between(10000, 90000);
      o["deliveryFeeKurus"] = between(2000, 6000);
      o["paymentMethod"] = pick({"CASH", "CARD_ON_DELIVERY", "ONLINE"});
      o["source"] = pick({"MANUAL", "ORDER_SITE", "MARKETPLACE"});
      orders.push_back(std::move(o));
    }
    for (int offset = 0; offset < orderCount; offset += kPage) {
      json::array page(orders.begin() + offset, orders.begin() + std::min(orderCount, offset + kPage));
      orderPages.push_back(wrap(json::object{{"items", std::move(page)}, {"total", orderCount}}));
    }
  }

  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    if (path.endsWith(QLatin1String("/auth/me"))) return jsonReply(me);
    if (path.endsWith(QLatin1String("/centers"))) return jsonReply(centers);
    if (path.endsWith(QLatin1String("/restaurants"))) return jsonReply(restaurants);
    if (path.endsWith(QLatin1String("/couriers"))) return jsonReply(couriers);
    if (path.endsWith(QLatin1String("/orders"))) {
      const int offset = QUrlQuery(r.url).queryItemValue(QStringLiteral("offset")).toInt();
      const size_t page = size_t(offset / kPage);
      return jsonReply(page < orderPages.size() ? orderPages[page] : wrap(json::object{{"items", json::array{}}, {"total", orderCount}}));
    }
    if (path.endsWith(QLatin1String("unread-summary"))) return jsonReply(unread);
    if (path.endsWith(QLatin1String("/realtime/events"))) return std::nullopt;  // the stream stays open
    return jsonReply(empty);  // support threads, membership requests, reports
  }
};

const ServiceData& serviceData(int orders = kOrders) {
  static std::map<int, std::unique_ptr<ServiceData>> byCount;
  auto& d = byCount[orders];
  if (!d) d = std::make_unique<ServiceData>(orders);
  return *d;
}

// A signed-in Api over the instant client, and a workspace of centre "c1" not yet refreshed.
struct Setup : bench::SignedInCentre {
  explicit Setup(int orders = kOrders)
      : SignedInCentre([&data = serviceData(orders)](const http::Request& r) { return data.answer(r); }, Load::signedInOnly) {}
};

void BM_WorkspaceRefresh(benchmark::State& state) {
  const int orders = int(state.range(0));
  Setup s(orders);
  int changed = 0;
  QObject::connect(s.ws.get(), &Workspace::changed, [&] { ++changed; });
  Setup::settle(s.ws->refresh());  // warm up
  if (s.ws->orders().size() != size_t(orders - orders / 100) || s.ws->couriers().size() != size_t(kCouriers)) {
    state.SkipWithError("the refresh did not load the centre");
    return;
  }
  changed = 0;
  for (auto _ : state) {
    Setup::settle(s.ws->refresh());
  }
  state.counters["orders"] = double(s.ws->orders().size());
  state.counters["couriers"] = double(s.ws->couriers().size());
  state.counters["notifications/refresh"] = benchmark::Counter(double(changed) / double(state.iterations()));
  state.SetItemsProcessed(int64_t(orders) * int64_t(state.iterations()));
  state.SetComplexityN(orders);
}
// The fitted complexity (BigO row) must come out as N or better.
BENCHMARK(BM_WorkspaceRefresh)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

// The calling thread's CPU time in milliseconds.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Starts a refresh and waits for it, timing each turn of the event loop in the UI
// thread's CPU time (waiting for the background thread costs none); returns the longest
// turn, the work that could hold one frame.
double refreshTimingTurns(Workspace& ws, int& turns) {
  double longest = 0;
  double at = threadCpuMs();
  const Task<void> done = ws.refresh();  // the first turn: the requests go out
  for (;;) {
    const double now = threadCpuMs();
    longest = std::max(longest, now - at);
    ++turns;
    if (done.isSettled()) break;
    at = threadCpuMs();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  for (int i = 0; i < 4; ++i) {  // what the refresh left for the next turns (badges)
    at = threadCpuMs();
    QCoreApplication::processEvents();
    longest = std::max(longest, threadCpuMs() - at);
  }
  return longest;
}

// The large centre's refresh (8,000 active orders in 41 pages, 2,000 couriers, 300
// restaurants) as the UI thread sees it: the replies are read and the records made on the
// background thread. CPU is the UI thread's time per refresh; longest_turn_ms the longest
// stretch of it without a return to the event loop (the goal: within a 16.7 ms frame).
void BM_LargeCentreRefreshTurns(benchmark::State& state) {
  bench::SignedInCentre s([](const http::Request& r) { return bench::largeCentreData().answer(r); });
  if (s.ws->orders().size() != size_t(2 * bench::kLargeOrdersPerState)) {
    state.SkipWithError("the large centre did not load");
    return;
  }
  double longest = 0;
  int turns = 0;
  for (auto _ : state) longest = std::max(longest, refreshTimingTurns(*s.ws, turns));
  state.counters["longest_turn_ms"] = longest;
  state.counters["turns/refresh"] = double(turns) / double(state.iterations());
  state.counters["orders"] = double(s.ws->orders().size());
}
BENCHMARK(BM_LargeCentreRefreshTurns)->Unit(benchmark::kMillisecond);

// The background thread's CPU time in milliseconds, read there (after what it was given before).
double workerCpuMs() {
  const Task<double> read = offThread(background::worker(), [] { return threadCpuMs(); });
  bench::settle(read);
  return read.get();
}

// Serialises every order page of `data` before it is asked for: making the replies is the
// service's work, not the program's.
void answerPagesAhead(const bench::BusyCentreData& data) {
  for (size_t offset = 0; offset <= data.orders.size(); offset += size_t(Api::kPageLimit)) {
    http::Request request;
    request.url =
        QUrl(QStringLiteral("http://bench/orders?scope=ACTIVE&limit=%1&offset=%2").arg(Api::kPageLimit).arg(offset));
    data.answer(request);
  }
}

// Whether the order pages come in a frame the program splits into their orders before
// parsing (the service's own), or in one it does not take on and parses whole.
enum class OrderFrames { split, parsedWhole };

// One refresh of the large centre after about 1 % of its orders and couriers changed (what
// each live event brings 1.2 s later). worker_ms: the background thread's CPU time per
// refresh (the replies parsed, the records fingerprinted and marked, the changes worked out,
// the old lists freed); ui_ms: the UI thread's (the requests sent, install() and the
// notification); longest_turn_ms: the longest turn of the UI thread's event loop in it.
void largeCentreRefresh(benchmark::State& state, OrderFrames frames) {
  auto data = std::make_shared<bench::BusyCentreData>(bench::largeCentreData());
  bench::SignedInCentre s([data](const http::Request& r) { return data->answer(r); });
  if (s.ws->orders().size() != size_t(2 * bench::kLargeOrdersPerState)) {
    state.SkipWithError("the large centre did not load");
    return;
  }
  int round = 0, turns = 0;
  double worker = 0, ui = 0, longest = 0, changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    data->change(++round, 0.01, 0.01);
    answerPagesAhead(*data);
    if (frames == OrderFrames::parsedWhole) {
      // The same pages with their envelope's key escaped: read the same, split never.
      for (auto& [asked, page] : data->pages) page.replace(0, 8, R"({"d\u0061ta":)");
    }
    const double workerBefore = workerCpuMs();
    state.ResumeTiming();
    const double uiBefore = threadCpuMs();
    longest = std::max(longest, refreshTimingTurns(*s.ws, turns));
    state.PauseTiming();
    ui += threadCpuMs() - uiBefore;
    worker += workerCpuMs() - workerBefore;
    changed += double(s.ws->orderChanges().changed.size() + s.ws->courierChanges().changed.size());
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["worker_ms"] = worker / n;
  state.counters["ui_ms"] = ui / n;
  state.counters["longest_turn_ms"] = longest;
  state.counters["changed/refresh"] = changed / n;
  state.counters["orders"] = double(s.ws->orders().size());
}
void BM_LargeCentreRefresh(benchmark::State& state) { largeCentreRefresh(state, OrderFrames::split); }
BENCHMARK(BM_LargeCentreRefresh)->Unit(benchmark::kMillisecond);
// The same with every order page parsed whole (what every refresh did before the split).
void BM_LargeCentreRefreshWholePages(benchmark::State& state) { largeCentreRefresh(state, OrderFrames::parsedWhole); }
BENCHMARK(BM_LargeCentreRefreshWholePages)->Unit(benchmark::kMillisecond);

// The SSE bytes of 1,000 location fixes spread over the centre's couriers.
QByteArray locationBurst() {
  QByteArray out;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  for (int i = 0; i < kLocationBurst; ++i) {
    const json::object data{
        {"id", std::to_string(1000 + i)},
        {"type", "courier.location.updated"},
        {"organizationId", "c1"},
        {"occurredAt", "2026-03-10T09:05:00.000Z"},
        {"payload", json::object{{"courierId", "cur_" + std::to_string((i * 7) % kCouriers)},
                                 {"location", json::object{{"latitude", 40.99 + jitter(rng)},
                                                           {"longitude", 29.03 + jitter(rng)},
                                                           {"recordedAt", "2026-03-10T09:05:00.000Z"},
                                                           {"h3R10", "8a1ec1aa0f7ffff"}}}}}};
    out += "id: " + QByteArray::number(1000 + i) + "\nevent: courier.location.updated\ndata: " +
           QByteArray::fromStdString(json::serialize(data)) + "\n\n";
  }
  return out;
}

void BM_LocationBurst(benchmark::State& state) {
  Setup s;
  Setup::settle(s.ws->start());
  if (!s.stream || s.stream->open().size() != 1) {
    state.SkipWithError("the live stream was not opened");
    return;
  }
  http::Request& request = s.stream->open().front().first;
  http::Response head;
  head.status = 200;
  request.onHeaders(head);
  if (!s.ws->live()) {
    state.SkipWithError("the live stream is not live");
    return;
  }
  int changed = 0, locations = 0;
  QObject::connect(s.ws.get(), &Workspace::changed, [&] { ++changed; });
  QObject::connect(&s.ws->locations(), &ChangeNotifier::changed, [&] { ++locations; });
  // The burst arrives in network-sized chunks, cut anywhere (also inside UTF-8 or CR LF).
  const QByteArray bytes = locationBurst();
  std::vector<QByteArray> chunks;
  for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024) chunks.push_back(bytes.mid(at, 16 * 1024));
  for (auto _ : state) {
    for (const QByteArray& chunk : chunks) request.onData(chunk);
    state.PauseTiming();
    Setup::drain();  // the replaced idle timers
    state.ResumeTiming();
  }
  // No refresh may follow the fixes either.
  s.clock.advance(Workspace::kEventRefreshMs + 1);
  Setup::drain();
  if (changed != 0) state.SkipWithError("a location fix notified the workspace's listeners");
  if (locations != kLocationBurst * int(state.iterations())) state.SkipWithError("not every fix was applied");
  state.counters["fixes"] = benchmark::Counter(double(locations), benchmark::Counter::kIsRate);
  state.counters["workspace notifications"] = double(changed);
  state.SetBytesProcessed(int64_t(bytes.size()) * int64_t(state.iterations()));
}
BENCHMARK(BM_LocationBurst)->Unit(benchmark::kMillisecond);

}  // namespace
