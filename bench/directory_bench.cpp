// A keystroke in the couriers directory (500 couriers) and in the restaurants directory
// (300 restaurants), each centre with 2,000 active orders: the search, the list and a
// painted frame. Target: within one 16 ms frame.
#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/directory/accounts_view.h"
#include "shell/shell_navigator.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QApplication>
#include <QPixmap>

#include <string>

namespace json = boost::json;

namespace {

using bench::InstantClient;
using bench::wrap;
using bench::jsonReply;

// Measures a search keystroke in the couriers or restaurants directory, from setting the query to
// a frame drawn into a pixmap. This type holds the generated centre and answers requests from it,
// with fixed replies encoded once and orders kept as JSON so that they can be served in pages. The
// benchmark function signs in from a stored session, loads the workspace, checks that the data
// arrived and then starts timing. The clients refer to the centre without owning it, so it has to
// outlive them.
struct Centre {
  QByteArray me, centers, restaurants, couriers;
  json::array orders;
  Centre(int restaurantCount, int courierCount, int orderCount) {
    const char* names[] = {"Ayşe Kaya", "Mehmet Demir", "Gökhan Erdem", "Şule Çelik", "Oğuz Aydın"};
    const char* districts[] = {"Kadıköy", "Üsküdar", "Ataşehir", "Maltepe", "Beşiktaş"};
    me = wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerStaffRole", "OWNER"}, {"centerId", "c1"}});
    centers = wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}, {"status", "ACTIVE"}}});
    json::array r;
    for (int i = 0; i < restaurantCount; ++i) {
      // Name and district share the index i % 5, so they occur in fixed pairs and names repeat.
      // Restaurant 7 has the address "Moda Cad. No:7, Ataşehir".
      r.push_back(json::object{{"id", "rst_" + std::to_string(i)}, {"centerId", "c1"}, {"name", std::string("Restoran ") + names[i % 5]},
                               {"status", "ACTIVE"}, {"phone", "0216 555 " + std::to_string(1000 + i)},
                               {"pickupAddress", json::object{{"fullText", std::string("Moda Cad. No:") + std::to_string(i) + ", " + districts[i % 5]}}},
                               {"deliveryFeeKurus", 8500}});
    }
    restaurants = wrap(r);
    json::array c;
    for (int i = 0; i < courierCount; ++i) {
      // The number after the name keeps couriers apart although five names are shared by all of
      // them. Courier 7 has phone "0532 1000007" and plate "34 VLM 7".
      c.push_back(json::object{{"id", "cur_" + std::to_string(i)}, {"centerId", "c1"}, {"fullName", std::string(names[i % 5]) + " " + std::to_string(i)},
                               {"phone", "0532 " + std::to_string(1000000 + i)}, {"vehiclePlate", "34 VLM " + std::to_string(i)},
                               {"availability", i % 3 == 0 ? "OFFLINE" : "ONLINE"}, {"memberNumber", i}});
    }
    couriers = wrap(c);
    json::array o;
    for (int i = 0; i < orderCount; ++i) {
      // Orders are dealt out in turn, so order 1234 goes to rst_34 and cur_234. With 2,000 orders
      // each of the 500 couriers has four, and each of the 300 restaurants has six or seven.
      o.push_back(json::object{{"id", "o" + std::to_string(i)}, {"centerId", "c1"}, {"status", "ASSIGNED"},
                               {"restaurantId", "rst_" + std::to_string(i % restaurantCount)},
                               {"activeCourierId", "cur_" + std::to_string(i % courierCount)},
                               {"createdAt", "2026-03-10T08:00:00Z"}});
    }
    orders = std::move(o);
  }
  // Chooses by the path. Orders also need the request itself, since the page to return depends on
  // it. Realtime paths get no response at all, and other unknown paths get an empty array.
  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    if (path.endsWith(QLatin1String("/auth/me"))) return jsonReply(me);
    if (path.endsWith(QLatin1String("/centers"))) return jsonReply(centers);
    if (path.endsWith(QLatin1String("/restaurants"))) return jsonReply(restaurants);
    if (path.endsWith(QLatin1String("/couriers"))) return jsonReply(couriers);
    if (path.endsWith(QLatin1String("/orders"))) return bench::pageReply(orders, r);
    if (path.contains(QLatin1String("/realtime"))) return std::nullopt;
    return jsonReply(wrap(json::array{}));
  }
};

void keystroke(benchmark::State& state, bool courier) {
  // Declared first and so destroyed last, because the lambdas below hold it by reference.
  const Centre centre(300, 500, 2000);
  ManualClock clock;
  auto client = std::make_shared<InstantClient>([&centre](const http::Request& r) { return centre.answer(r); });
  auto vault = std::make_shared<MemorySecureVault>();
  // The stored session has to be in the vault before restore() reads it. This lets the run start
  // signed in without a login step.
  vault->put(QString::fromLatin1(SecureVault::kSessionKey),
             QStringLiteral(R"({"user":{"id":"u1","role":"CENTER_STAFF","centerStaffRole":null},"tokens":{"accessToken":"a","refreshToken":"r","accessTokenExpiresAt":"2099-01-01T00:00:00Z","refreshTokenExpiresAt":"2099-01-01T00:00:00Z"}})"));
  Api api(client, vault, clock, QStringLiteral("http://127.0.0.1:9/v1"));
  // Restoring must finish before the workspace refreshes, as the workspace loads its data through
  // this signed-in api. Both waits run the event loop until the task settles.
  auto restored = api.restore();
  while (!restored.isSettled()) QCoreApplication::processEvents();
  // The factory makes a separate client at each call, and all of them answer from the same centre.
  Workspace workspace(api, clock, [&centre] { return std::make_shared<InstantClient>([&centre](const http::Request& r) { return centre.answer(r); }); });
  auto refreshed = workspace.refresh();
  while (!refreshed.isSettled()) QCoreApplication::processEvents();
  // One lower bound serves both modes: 500 couriers pass it and so do exactly 300 restaurants.
  // Orders must number exactly 2,000. Without this check a centre that failed to load would be
  // timed on short lists and look fast.
  if ((courier ? workspace.couriers().size() : workspace.restaurants().size()) < 300 || workspace.activeOrders().size() != 2000) {
    state.SkipWithError(("the centre did not load: " + std::to_string(workspace.couriers().size()) + " couriers, " +
                         std::to_string(workspace.restaurants().size()) + " restaurants, " + std::to_string(workspace.activeOrders().size()) +
                         " orders, session " + std::to_string(api.session().has_value()) + " " +
                         workspace.error().value_or(QString()).toStdString()).c_str());
    return;
  }
  MemoryPreferences prefs;
  ShellNavigator navigator(workspace, ShellNavigator::OrderAction());
  AccountsView view(workspace, navigator, courier, QString(), prefs, {});
  view.resize(1280, 800);
  view.show();
  QApplication::processEvents();
  // Made once at the size of the view, so allocating the frame is not part of the keystroke.
  QPixmap frame(view.size());
  // Mixes a name typed letter by letter, spellings with and without Turkish letters, a district, a
  // phone prefix and a plate in lower case. The phone prefix and the plate occur in the courier
  // data but not in that of the restaurants.
  const QStringList typed{"a", "ay", "ayş", "ays", "ayse", "ayse k", "ayse ka", "kadikoy", "0532", "34 vlm", ""};
  int i = 0;
  for (auto _ : state) {
    view.setQuery(typed[i++ % typed.size()]);
    // render() draws the view into the pixmap before it returns, so the time covers the painting
    // without depending on when the window is next shown.
    view.render(&frame);
    benchmark::DoNotOptimize(frame);
  }
  // Called after the timing, while the api, the clock and the centre the workspace uses are still
  // alive.
  workspace.dispose();
}

void BM_CourierDirectoryKeystroke(benchmark::State& state) { keystroke(state, true); }
BENCHMARK(BM_CourierDirectoryKeystroke)->Unit(benchmark::kMillisecond);

// Uses the same centre as the courier run, so just the directory shown and its 300 rows differ.
void BM_RestaurantDirectoryKeystroke(benchmark::State& state) { keystroke(state, false); }
BENCHMARK(BM_RestaurantDirectoryKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
