// The settings tables and the preparation-time panel on the UI thread, each within a
// 16 ms frame:
// - one rebuild of "Tüm Restoranlar" (sort, search, ten filters, closing-courier counts)
//   at 300 restaurants with 500 couriers, and at 1,000 restaurants;
// - toggling a category of a 1,000-product preparation-time view (selection state of
//   every category and the selected products counted once).
#include "features/restaurants/all_restaurants.h"
#include "features/restaurants/restaurant_prep_times_rules.h"

#include <benchmark/benchmark.h>

#include <random>

namespace json = boost::json;

namespace {

// Times two rule functions without any widgets: rebuilding the restaurants table view, and
// toggling a category in the preparation-time selection. Restaurants and couriers are generated
// once per run, and their ids share one scheme so that a courier's blocked list points at
// restaurants that exist. The toggle benchmark carries its selection from one iteration to the
// next, so the amount selected changes as it runs.
const char* kWords[] = {"Işık", "İnci", "Çiğköfte", "Dürüm", "Şiş", "Ocakbaşı", "Pide", "Lahmacun", "Mantı", "Köfte",
                        "Balık", "Kahvaltı", "Börek", "Tatlı", "Ev", "Usta", "Sofrası", "Salonu", "Evi", "Büfe"};

std::vector<json::object> restaurants(int n) {
  // The fixed seed makes names and phones repeat from run to run. The other fields follow from i
  // alone.
  std::mt19937 rng(7);
  std::vector<json::object> out;
  for (int i = 0; i < n; ++i) {
    json::object r;
    r["id"] = "rst_" + std::to_string(i);
    r["name"] = std::string(kWords[rng() % 20]) + " " + kWords[rng() % 20] + " " + std::to_string(rng() % 40);
    r["phone"] = "0216 " + std::to_string(300 + rng() % 600) + " 12 " + std::to_string(10 + rng() % 89);
    r["pickupAddress"] = json::object{{"fullText", std::string("Caferağa Mah. ") + kWords[rng() % 20] + " Sok. No:" + std::to_string(i)}};
    // The first test wins where both divisors fit: 23 is ARCHIVED, but 391, which is 17 times 23,
    // is SUSPENDED.
    r["status"] = i % 17 == 0 ? "SUSPENDED" : i % 23 == 0 ? "ARCHIVED" : "ACTIVE";
    r["simulated"] = i % 29 == 0;
    // Cycles through 8500, 9000 and 9500, so a third of the rows equal the default fee given to
    // the rebuild and the others differ from it.
    r["deliveryFeeKurus"] = 8500 + (i % 3) * 500;
    if (i % 4 == 0) r["deliveryFeeDistanceBands"] = json::array{json::object{{"upToMeters", 3000}, {"feeKurus", 8500}}};
    r["automaticOfferEnabled"] = i % 5 != 0;
    r["returnUndeliverableToRestaurant"] = i % 2 == 0;
    r["returnPricing"] = json::object{{"withReturn", json::object{{"mode", "ORDER_FEE"}, {"extraKurus", 1000 * (i % 3)}}}};
    r["centerPreparationExtraMinutes"] = i % 4;
    // The key is left out of the other rows instead of being set to zero, so the rebuild also
    // meets records without it. The note below and the distance bands above are handled the same
    // way.
    if (i % 6 == 0) r["h3GroupMaxExtraSeconds"] = 120;
    if (i % 7 == 0) r["operationNote"] = "Arka kapıdan teslim";
    out.push_back(std::move(r));
  }
  return out;
}

// Each courier blocks three restaurants spread by fixed steps instead of random draws. With 300
// restaurants, courier 50 starts at 350 % 300 and blocks rst_50, rst_63 and rst_76.
// restaurantCount must be above zero, as it is the divisor.
std::vector<json::object> couriers(int n, int restaurantCount) {
  std::vector<json::object> out;
  for (int i = 0; i < n; ++i) {
    json::array blocked;
    for (int k = 0; k < 3; ++k) blocked.push_back(json::string("rst_" + std::to_string((i * 7 + k * 13) % restaurantCount)));
    out.push_back(json::object{{"id", "crr_" + std::to_string(i)}, {"status", i % 9 ? "ACTIVE" : "SUSPENDED"}, {"blockedRestaurantIds", blocked}});
  }
  return out;
}

void BM_AllRestaurantsRebuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto rs = restaurants(n);
  // The courier count stays at 500 for both table sizes, so going from 300 to 1,000 restaurants
  // changes the rows and not the number of couriers. Passing n keeps the blocked ids inside the
  // table.
  const auto cs = couriers(500, n);
  const json::object defaults{{"deliveryFeeKurus", 8500}, {"returnServiceExtraKurus", 0}, {"centerPreparationExtraMinutes", 0}};
  // ten filters on, each with the option that lets most rows through
  const settings_list_filters::FilterValues values{{"status", "ACTIVE"}, {"automatic", "on"},   {"return", "on"},
                                                   {"fee", "center"},    {"return-extra", "own"}, {"preparation", "own"},
                                                   {"group", "center"},  {"note", "no"},          {"couriers", "yes"},
                                                   {"test", "hide"}};
  for (auto _ : state) {
    // The inputs are built outside the loop and reused unchanged, so each iteration does the same
    // work.
    auto view = all_restaurants::buildAllRestaurantsView(rs, cs, defaults, QStringLiteral("a"), values, true);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_AllRestaurantsRebuild)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PrepCategoryToggle(benchmark::State& state) {
  json::array categories;
  // Twenty categories of fifty products. The id c * 50 + p is unique across categories, so
  // category 3, product 7 is p157, while the names repeat in each category.
  for (int c = 0; c < 20; ++c) {
    json::array products;
    for (int p = 0; p < 50; ++p)
      products.push_back(json::object{{"productId", "p" + std::to_string(c * 50 + p)}, {"name", "Ürün " + std::to_string(p)},
                                      {"entered", json::object{{"baseSeconds", 600}, {"extraSeconds", 30}}}});
    categories.push_back(json::object{{"category", "Kategori " + std::to_string(c)}, {"products", products}});
  }
  const std::optional<json::object> view = json::object{{"restaurantId", "r1"}, {"categories", categories}};
  // A reference into view, which therefore has to stay alive and unchanged for the whole loop.
  const auto& cats = view->at("categories").as_array();
  QSet<QString> selected;
  int i = 0;
  for (auto _ : state) {
    const auto& cat = cats[static_cast<std::size_t>(i++ % 20)].as_object();
    using namespace restaurant_prep_times;
    // The last argument is true unless the whole category is selected, so a partly selected
    // category is treated like an empty one. The state is worked out from the selection as it was
    // before this toggle.
    selected = toggledSelection(selected, categoryProductIds(cat), categorySelectionState(cat, selected) != PrepSelection::all);
    int all = 0;
    // Adds one for each fully selected category. All twenty are checked after each toggle, not
    // just the one that changed.
    for (const auto& c : cats) all += categorySelectionState(c.as_object(), selected) == PrepSelection::all;
    const auto picked = selectedPrepTimeProducts(view, selected);
    benchmark::DoNotOptimize(all);
    benchmark::DoNotOptimize(picked);
  }
}
BENCHMARK(BM_PrepCategoryToggle)->Unit(benchmark::kMillisecond);

}  // namespace
