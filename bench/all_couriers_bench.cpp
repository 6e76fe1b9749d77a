// "Tüm Kuryeler" at 500 couriers: one search keystroke (the search and thirteen filters
// over the list, the count, the table's rows and the repaint of the window) within a
// 16 ms frame; and the same rebuild without widgets. The service is an in-process client
// answering at once.

#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/couriers/all_couriers_settings.h"
#include "features/couriers/all_couriers_settings_page.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QApplication>

#include <memory>
#include <optional>
#include <random>
#include <string>

namespace json = boost::json;

namespace {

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

QByteArray wrap(const json::value& v) { return QByteArray::fromStdString(json::serialize(json::object{{"data", v}})); }

const char* kFirst[] = {"Ali", "Ayşe", "Çağrı", "Şule", "İbrahim", "Ömer", "Gül", "Hasan", "Işıl", "Mehmet", "Zeynep", "Ürün"};
const char* kLast[] = {"Kurt", "Çelik", "Öztürk", "Yılmaz", "Şahin", "Doğan", "Aksoy", "Kılıç", "Güneş", "Arslan"};

json::object courierList(int n) {
  std::mt19937 rng(11);
  json::array zones;
  for (int z = 0; z < 12; ++z) zones.push_back(json::object{{"id", "z" + std::to_string(z)}, {"name", "Bölge " + std::to_string(z)}});
  json::array restaurants;
  for (int r = 0; r < 300; ++r) restaurants.push_back(json::object{{"id", "r" + std::to_string(r)}, {"name", "Restoran " + std::to_string(r)}});
  json::array couriers;
  for (int i = 0; i < n; ++i) {
    json::array zoneIds;
    for (int k = 0; k < int(rng() % 3); ++k) zoneIds.push_back(json::string("z" + std::to_string(rng() % 12)));
    json::array blocked;
    for (int k = 0; k < int(rng() % 4); ++k) blocked.push_back(json::string("r" + std::to_string(rng() % 300)));
    json::object tariff{{"baseFeeKurus", 9000}};
    if (i % 3 == 0) tariff["distanceBands"] = json::array{json::object{{"upToMeters", 3000}, {"feeKurus", 8000}}};
    couriers.push_back(json::object{
        {"courierId", "k" + std::to_string(i)},
        {"fullName", std::string(kFirst[rng() % 12]) + " " + kLast[rng() % 10] + " " + std::to_string(i)},
        {"availability", i % 4 ? "ONLINE" : "OFFLINE"},
        {"simulated", i % 50 == 0},
        {"cashOrdersEnabled", i % 5 != 0},
        {"posOrdersEnabled", i % 7 != 0},
        {"courierPoolEnabled", i % 2 == 0},
        {"specialOrderPool", i % 9 == 0},
        {"automaticDispatchEnabled", i % 11 != 0},
        {"offShiftWorkEnabled", i % 3 == 0},
        {"mainServiceAreaEnabled", zoneIds.empty()},
        {"zoneIds", zoneIds},
        {"maxActivePackages", 3 + i % 3},
        {"ownMaxActivePackages", i % 6 == 0},
        {"tariff", tariff},
        {"ownTariff", i % 3 == 0},
        {"returnServiceExtraKurus", 2500},
        {"ownReturnPricing", i % 8 == 0},
        {"blockedRestaurantIds", blocked},
    });
  }
  return json::object{{"couriers", couriers}, {"zones", zones}, {"restaurants", restaurants}};
}

const QByteArray& listReply() {
  static const QByteArray body = wrap(courierList(kCouriers));
  return body;
}

std::optional<http::Response> answer(const http::Request& r) {
  http::Response out;
  out.status = 200;
  out.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  const QString path = r.url.path();
  if (path.endsWith(QLatin1String("/couriers/settings")))
    out.body = listReply();
  else if (path.endsWith(QLatin1String("/auth/me")))
    out.body = wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c1"}});
  else if (path.endsWith(QLatin1String("/centers")))
    out.body = wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}}});
  else if (path.endsWith(QLatin1String("/orders")))
    out.body = wrap(json::object{{"items", json::array{}}, {"total", 0}});
  else
    out.body = wrap(json::array{});
  return out;
}

struct Setup {
  ManualClock clock;
  std::shared_ptr<InstantClient> client = std::make_shared<InstantClient>(answer);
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

// What a typist enters, one keystroke per iteration, then erases again.
const QStringList& keystrokes() {
  static const QStringList texts = {QStringLiteral("a"), QStringLiteral("al"), QStringLiteral("ali"), QStringLiteral("ali "),
                                    QStringLiteral("ali k"), QStringLiteral("ali ku"), QStringLiteral("ali k"), QStringLiteral("ali "),
                                    QStringLiteral("ali"), QStringLiteral("al"), QStringLiteral("a"), QString()};
  return texts;
}

}  // namespace

// One keystroke in the search field of the page at 500 couriers, with two filters on,
// and the repaint of the window that follows.
void BM_AllCouriersSearchKeystroke(benchmark::State& state) {
  auto& s = setup();
  AllCouriersSettings page(*s.ws);
  page.resize(1280, 900);
  page.show();
  Setup::drain();
  for (int i = 0; i < 200 && !page.list(); ++i) QCoreApplication::processEvents();
  page.setFilter(QStringLiteral("test"), QStringLiteral("hide"));
  page.setFilter(QStringLiteral("capacity"), QStringLiteral("center"));
  int k = 0;
  for (auto _ : state) {
    page.setSearch(keystrokes()[k++ % keystrokes().size()]);
    page.repaint();
    benchmark::DoNotOptimize(page.shownCount());
  }
  page.setSearch(QString());
  state.counters["couriers"] = double(page.totalCount());
}
BENCHMARK(BM_AllCouriersSearchKeystroke)->Unit(benchmark::kMillisecond);

// The same keystroke without widgets: search, filters and the shown rows.
void BM_AllCouriersSearchRules(benchmark::State& state) {
  const json::object list = courierList(kCouriers);
  const settings_list_filters::FilterValues values{{"test", "hide"}, {"capacity", "center"}, {"zone", "z3"}};
  int k = 0;
  for (auto _ : state) {
    auto view = all_couriers_settings::buildCourierSettingsView(list, keystrokes()[k++ % keystrokes().size()], values, true);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_AllCouriersSearchRules)->Unit(benchmark::kMillisecond);
