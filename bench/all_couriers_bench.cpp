// "Tüm Kuryeler" at 500 couriers: one search keystroke (the search and thirteen filters
// over the list, the count, the table's rows and the repaint of the window) within a
// 16 ms frame; and the same rebuild without widgets. The service is the benches' shared
// in-process client answering at once.

#include "features/couriers/all_couriers_settings.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QApplication>

#include <optional>
#include <random>
#include <string>

namespace json = boost::json;

namespace {

// Times one search keystroke over a generated list of 500 couriers, first through the page with
// its repaint and then through the view-building function alone. The generated list reaches the
// page as a wrapped reply from the in-process service, while the second benchmark passes the same
// JSON directly. Both step through one shared sequence of search texts, so their inputs match
// except for the filters. The signed-in centre and the encoded reply are created on first use and
// then kept.
constexpr int kCouriers = 500;

const char* kFirst[] = {"Ali", "Ayşe", "Çağrı", "Şule", "İbrahim", "Ömer", "Gül", "Hasan", "Işıl", "Mehmet", "Zeynep", "Ürün"};
const char* kLast[] = {"Kurt", "Çelik", "Öztürk", "Yılmaz", "Şahin", "Doğan", "Aksoy", "Kılıç", "Güneş", "Arslan"};

json::object courierList(int n) {
  // A fixed seed gives the same list in each run of a build, which keeps timings comparable. An
  // added or removed draw shifts the random values that follow it.
  std::mt19937 rng(11);
  json::array zones;
  for (int z = 0; z < 12; ++z) zones.push_back(json::object{{"id", "z" + std::to_string(z)}, {"name", "Bölge " + std::to_string(z)}});
  json::array restaurants;
  for (int r = 0; r < 300; ++r) restaurants.push_back(json::object{{"id", "r" + std::to_string(r)}, {"name", "Restoran " + std::to_string(r)}});
  json::array couriers;
  for (int i = 0; i < n; ++i) {
    json::array zoneIds;
    // The bound is drawn afresh at each check, so a courier gets at most two zones. With k = 1
    // only a draw of 2 lets the loop go on, and with k = 2 it must stop. The same zone may come up
    // twice.
    for (int k = 0; k < int(rng() % 3); ++k) zoneIds.push_back(json::string("z" + std::to_string(rng() % 12)));
    json::array blocked;
    // Works like the zone loop, with at most three entries. The ids stay within r0 to r299, so
    // each names a restaurant in the list above.
    for (int k = 0; k < int(rng() % 4); ++k) blocked.push_back(json::string("r" + std::to_string(rng() % 300)));
    json::object tariff{{"baseFeeKurus", 9000}};
    // Uses the same test as ownTariff below, so distance bands appear just on couriers marked as
    // having their own tariff.
    if (i % 3 == 0) tariff["distanceBands"] = json::array{json::object{{"upToMeters", 3000}, {"feeKurus", 8000}}};
    // The flags use different divisors so that filters meet many combinations. Courier 6, for
    // example, is ONLINE, has its own capacity of 3 and its own tariff, while courier 7 has a
    // capacity of 4 that is not its own. The main service area is on just when no zone was drawn.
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

// Encodes the list once and hands out the same bytes afterwards, so generating 500 couriers is not
// repeated for each request.
const QByteArray& listReply() {
  static const QByteArray body = bench::wrap(courierList(kCouriers));
  return body;
}

// Picks the reply by the end of the path. A path that matches none of the cases gets an empty
// array, so a request the page makes on the side is still answered.
std::optional<http::Response> answer(const http::Request& r) {
  const QString path = r.url.path();
  if (path.endsWith(QLatin1String("/couriers/settings"))) return bench::jsonReply(listReply());
  if (path.endsWith(QLatin1String("/auth/me")))
    return bench::jsonReply(bench::wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c1"}}));
  if (path.endsWith(QLatin1String("/centers")))
    return bench::jsonReply(bench::wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}}}));
  if (path.endsWith(QLatin1String("/orders"))) return bench::jsonReply(bench::wrap(json::object{{"items", json::array{}}, {"total", 0}}));
  return bench::jsonReply(bench::wrap(json::array{}));
}

bench::SignedInCentre& setup() {
  static bench::SignedInCentre s(answer);
  return s;
}

// What a typist enters, one keystroke per iteration, then erases again.
const QStringList& keystrokes() {
  // Neighbouring texts differ by one character, also from the twelfth back to the first, so the
  // sequence can repeat without a jump.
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
  bench::drain();
  // The list arrives through the event loop, so events are run until the page has it, for at most
  // 200 rounds.
  for (int i = 0; i < 200 && !page.list(); ++i) QCoreApplication::processEvents();
  // Both filters are set before the loop, so they stay on for each keystroke but the cost of
  // setting them is not timed.
  page.setFilter(QStringLiteral("test"), QStringLiteral("hide"));
  page.setFilter(QStringLiteral("capacity"), QStringLiteral("center"));
  int k = 0;
  for (auto _ : state) {
    page.setSearch(keystrokes()[k++ % keystrokes().size()]);
    // repaint() paints at once, whereas update() would leave the painting to a later event and out
    // of the measured time.
    page.repaint();
    benchmark::DoNotOptimize(page.shownCount());
  }
  page.setSearch(QString());
  // Reports the list size with the result, so a run on a list that did not load can be told from a
  // fast one.
  state.counters["couriers"] = double(page.totalCount());
}
BENCHMARK(BM_AllCouriersSearchKeystroke)->Unit(benchmark::kMillisecond);

// The same keystroke without widgets: search, filters and the shown rows.
void BM_AllCouriersSearchRules(benchmark::State& state) {
  const json::object list = courierList(kCouriers);
  // One filter more than the page benchmark sets (the zone), so the difference between the two
  // times is not purely the cost of the widgets.
  const settings_list_filters::FilterValues values{{"test", "hide"}, {"capacity", "center"}, {"zone", "z3"}};
  int k = 0;
  for (auto _ : state) {
    // The view is a new object in each iteration, so the time includes building and destroying it.
    auto view = all_couriers_settings::buildCourierSettingsView(list, keystrokes()[k++ % keystrokes().size()], values, true);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_AllCouriersSearchRules)->Unit(benchmark::kMillisecond);
