// Parsing a large active-orders reply and reading every order through the
// data:: readers. Target: well under 16 ms for 2,000 orders (~5 MB of JSON).
#include "core/data.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// Counts the bytes a parse holds, to report the peak.
class CountingResource : public json::memory_resource {
 public:
  std::size_t current = 0;
  // The highest value current has reached; it never goes down, so it can be read after the memory
  // has been released.
  std::size_t peak = 0;

 private:
  // Counts the sizes asked for, without the heap's own overhead. With the arena in front, these
  // are whole arena blocks rather than single JSON values. The aligned form of new must stay
  // paired with the aligned delete below.
  void* do_allocate(std::size_t n, std::size_t align) override {
    current += n;
    peak = std::max(peak, current);
    return ::operator new(n, std::align_val_t(align));
  }
  void do_deallocate(void* p, std::size_t n, std::size_t align) override {
    current -= n;
    ::operator delete(p, std::align_val_t(align));
  }
  // Only the same object counts as equal, since a block freed through another instance would upset
  // both counters.
  bool do_is_equal(const json::memory_resource& other) const noexcept override { return this == &other; }
};

std::string isoTime(std::int64_t secondsFromBase) {
  const std::int64_t base = 1772700000;  // early March 2026
  const std::int64_t t = base + secondsFromBase;
  const std::int64_t day = t / 86400, sec = t % 86400;
  char buf[40];
  std::snprintf(buf, sizeof buf, "2026-03-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(5 + day % 20),
                static_cast<long long>(sec / 3600), static_cast<long long>(sec / 60 % 60),
                static_cast<long long>(sec % 60), static_cast<long long>(t % 1000));
  return buf;
}

// A believable reply of the active-orders endpoint.
std::string makeActiveOrdersReply(int count) {
  // The fixed seed makes runs of one build parse the same text. All helpers draw from this one
  // generator, so adding, removing or moving a draw changes the values after it.
  std::mt19937 rng(42);
  // The distribution includes both ends, hence size - 1; the list must not be empty.
  auto pick = [&](std::initializer_list<const char*> list) {
    return *(list.begin() + std::uniform_int_distribution<int>(0, int(list.size()) - 1)(rng));
  };
  auto between = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); };
  auto coord = [&](double base, double spread) { return base + std::uniform_real_distribution<double>(-spread, spread)(rng); };
  auto point = [&]() {
    json::object p;
    p["latitude"] = coord(41.02, 0.12);
    p["longitude"] = coord(29.0, 0.2);
    return p;
  };
  json::array orders;
  orders.reserve(count);
  for (int i = 0; i < count; ++i) {
    json::object o;
    o["id"] = "ord_" + std::to_string(100000 + i) + "_c7f2a9d1e4b3";
    o["displayCode"] = "VLM-" + std::to_string(4000 + i);
    o["dailyNumber"] = i + 1;
    o["status"] = pick({"CREATED", "OFFERED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP", "PICKED_UP", "EN_ROUTE_TO_DROPOFF"});
    o["centerId"] = "ctr_kadikoy_01";
    o["source"] = pick({"MANUAL", "YEMEKSEPETI", "GETIR_YEMEK", "ORDER_SITE"});
    o["version"] = between(1, 40);
    json::object restaurant;
    restaurant["id"] = "rst_" + std::to_string(between(1, 180));
    restaurant["name"] = pick({"Çiya Sofrası", "Köfteci Yusuf", "Dürümzade", "Hünkar Lokantası", "Kadıköy Pidecisi"});
    restaurant["phone"] = "+90 216 555 " + std::to_string(between(1000, 9999));
    json::object pickup;
    pickup["fullText"] = "Caferağa Mah. Moda Cd. No:" + std::to_string(between(1, 200)) + " Kadıköy/İstanbul";
    pickup["point"] = point();
    restaurant["pickupAddress"] = std::move(pickup);
    o["restaurant"] = std::move(restaurant);
    json::object customer;
    customer["name"] = pick({"Ayşe Yılmaz", "Mehmet Öztürk", "Işıl Çağlar", "Gökhan Şahin"});
    customer["phone"] = "+90 532 " + std::to_string(between(1000000, 9999999));
    o["customer"] = std::move(customer);
    json::object dropoff;
    dropoff["fullText"] = "Osmanağa Mah. Söğütlüçeşme Cd. No:" + std::to_string(between(1, 300)) + " Daire " +
                          std::to_string(between(1, 30)) + " Kadıköy/İstanbul";
    json::object components;
    components["province"] = "İstanbul";
    components["district"] = "Kadıköy";
    components["neighborhood"] = pick({"Osmanağa Mahallesi", "Caferağa Mahallesi", "Fenerbahçe Mahallesi", "Moda Mah."});
    components["street"] = "Söğütlüçeşme Caddesi";
    components["buildingNo"] = std::to_string(between(1, 300));
    components["apartmentNo"] = std::to_string(between(1, 30));
    components["floor"] = std::to_string(between(0, 9));
    dropoff["components"] = std::move(components);
    dropoff["point"] = point();
    dropoff["h3Cell"] = "891ec90" + std::to_string(between(100000, 999999)) + "ffff";
    dropoff["deliveryNote"] = "Zile basmayın, kapıya bırakın. Apartman görevlisine teslim edilebilir.";
    dropoff["resolutionStatus"] = "RESOLVED";
    o["dropoff"] = std::move(dropoff);
    json::array items;
    std::int64_t total = 0;
    const int itemCount = int(between(3, 8));
    for (int k = 0; k < itemCount; ++k) {
      json::object item;
      item["id"] = "itm_" + std::to_string(i) + "_" + std::to_string(k);
      item["name"] = pick({"Adana Dürüm", "Lahmacun", "Mercimek Çorbası", "Ayran", "Künefe", "İskender Porsiyon"});
      // The line total is the product, and total adds these up, so the order amount always agrees
      // with its items: 2 at 10000 and 1 at 5000 give 25000.
      const std::int64_t qty = between(1, 3), unit = between(2500, 32000);
      item["quantity"] = qty;
      item["unitPriceKurus"] = unit;
      item["totalKurus"] = qty * unit;
      item["note"] = pick({"", "Acısız olsun", "Soğan yok", "Ekstra sos"});
      json::array options;
      options.emplace_back(pick({"Büyük boy", "Orta boy"}));
      item["options"] = std::move(options);
      total += qty * unit;
      items.emplace_back(std::move(item));
    }
    o["items"] = std::move(items);
    o["orderAmountKurus"] = total;
    o["deliveryFeeKurus"] = between(3000, 9000);
    o["courierEarningKurus"] = between(2500, 6000);
    o["collectionMethod"] = pick({"NONE", "CASH", "POS"});
    o["collectionAmountKurus"] = total;
    // One random offset per order keeps its times in sequence: created, assigned 300 s later,
    // prepared at 700, ready at 900 and updated at 1000.
    const std::int64_t t = between(0, 20000);
    o["createdAt"] = isoTime(t);
    o["readyAt"] = isoTime(t + 900);
    // Orders 0, 3, 6 and so on get null here, so the reader meets both kinds of value.
    o["preparedAt"] = (i % 3) ? json::value(isoTime(t + 700)) : json::value(nullptr);
    o["courierAssignedAt"] = (i % 2) ? json::value(isoTime(t + 300)) : json::value(nullptr);
    // Uses the same test as courierAssignedAt, so the courier and the assignment time are both set
    // or both null. The status is drawn separately and does not follow them.
    o["activeCourierId"] = (i % 2) ? json::value("cur_" + std::to_string(between(1, 90))) : json::value(nullptr);
    o["pickedUpAt"] = nullptr;
    o["updatedAt"] = isoTime(t + 1000);
    // The added half makes this a floating-point number in the JSON, unlike the whole amounts
    // around it.
    o["estimatedDistanceMeters"] = between(400, 9000) + 0.5;
    o["marketplaceFulfillment"] = nullptr;
    o["notes"] = "Sipariş notu: lütfen poşetleri ayrı verin; içecekler soğuk kalsın. Kapı kodu 4512.";
    orders.emplace_back(std::move(o));
  }
  json::object reply;
  reply["data"] = std::move(orders);
  return json::serialize(reply);
}

// The fields own their values and hold no pointers into the JSON, so a record stays valid after
// the parsed reply is gone. The points are optional because an order may have no usable position.
struct OrderRecord {
  QString id;
  QString code;
  QString status;
  QString restaurantId;
  QString restaurantName;
  QString address;
  QString createdAt;
  QString activeCourierId;
  std::int64_t amountKurus = 0;
  std::int64_t feeKurus = 0;
  std::int64_t itemCount = 0;
  double distance = 0;
  std::optional<data::Point> dropoff;
  std::optional<data::Point> pickup;
};

// Reads the orders in place (no copy of the list).
std::vector<OrderRecord> readOrders(const json::value& reply) {
  std::vector<OrderRecord> out;
  const json::array* orders = data::member(reply, "data").if_array();
  // A reply whose "data" is missing or not an array gives an empty list rather than an error.
  if (!orders) return out;
  out.reserve(orders->size());
  for (const json::value& o : *orders) {
    // Entries that are not objects are skipped, so the result can be shorter than the array.
    if (!o.is_object()) continue;
    OrderRecord r;
    r.id = data::textOf(data::member(o, "id"));
    r.code = data::orderLabel(o);
    r.status = data::textOf(data::member(o, "status"));
    const json::value& restaurant = data::member(o, "restaurant");
    r.restaurantId = data::textOf(data::member(restaurant, "id"));
    r.restaurantName = data::textOf(data::member(restaurant, "name"));
    r.pickup = data::point(data::member(data::member(restaurant, "pickupAddress"), "point"));
    r.address = data::address(o, "dropoff");
    r.dropoff = data::point(data::member(data::member(o, "dropoff"), "point"));
    r.createdAt = data::textOf(data::member(o, "createdAt"));
    r.activeCourierId = data::textOf(data::member(o, "activeCourierId"));
    r.amountKurus = data::integer(data::member(o, "orderAmountKurus"));
    r.feeKurus = data::integer(data::member(o, "deliveryFeeKurus"));
    r.distance = data::number(data::member(o, "estimatedDistanceMeters"));
    // Adds up quantities, not lines: two lines of 2 and 3 give 5. Without an items array the count
    // stays 0.
    if (const json::array* items = data::member(o, "items").if_array())
      for (const json::value& item : *items) r.itemCount += data::integer(data::member(item, "quantity"));
    out.push_back(std::move(r));
  }
  return out;
}

// The text is made on the first call and then shared. The benchmarks call this before their loops,
// so making it is not timed.
const std::string& reply() {
  static const std::string text = makeActiveOrdersReply(2000);
  return text;
}

void BM_ParseActiveOrders(benchmark::State& state) {
  const std::string& text = reply();
  std::size_t peak = 0;
  for (auto _ : state) {
    // A new counter for each iteration starts the peak at zero. It sits outside the inner block
    // because its peak is read after the arena has gone.
    CountingResource resource;
    {
      // The arena asks the counter for blocks, starting at about 1 MiB, and gives them back only
      // when it is destroyed. The storage_ptr made from its address does not own it, so the arena
      // must be declared before the parsed value. Releasing both at the end of the block is part
      // of the timed work.
      json::monotonic_resource arena(1 << 20, &resource);
      json::value parsed = json::parse(text, json::storage_ptr(&arena));
      benchmark::DoNotOptimize(parsed);
    }
    peak = std::max(peak, resource.peak);
  }
  // The total over all iterations, from which the library works out bytes per second.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
  state.counters["reply_bytes"] = double(text.size());
  state.counters["parse_peak_bytes"] = double(peak);
}
BENCHMARK(BM_ParseActiveOrders)->Unit(benchmark::kMillisecond);

// Adds readOrders() to the parse above, so the difference between the two results is roughly the
// cost of reading. The records' strings do not come from the arena, so json_peak_bytes leaves them
// out.
void BM_ParseAndReadActiveOrders(benchmark::State& state) {
  const std::string& text = reply();
  std::size_t peak = 0;
  std::size_t orders = 0;
  for (auto _ : state) {
    CountingResource resource;
    {
      json::monotonic_resource arena(1 << 20, &resource);
      json::value parsed = json::parse(text, json::storage_ptr(&arena));
      auto records = readOrders(parsed);
      orders = records.size();
      benchmark::DoNotOptimize(records);
    }
    peak = std::max(peak, resource.peak);
  }
  rusage usage{};
  // The maximum resident size belongs to the whole process and never falls, so it also covers
  // making the reply and benchmarks run earlier. Linux reports it in kilobytes.
  getrusage(RUSAGE_SELF, &usage);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
  state.counters["orders"] = double(orders);
  state.counters["json_peak_bytes"] = double(peak);
  state.counters["maxrss_kb"] = double(usage.ru_maxrss);
}
BENCHMARK(BM_ParseAndReadActiveOrders)->Unit(benchmark::kMillisecond);

// The same list handed out as copies by data::rows (what a caller pays when it
// keeps its own copy of every order).
void BM_RowsCopyActiveOrders(benchmark::State& state) {
  // Parsed once, outside the loop, so only making the copies and destroying them is timed.
  const json::value parsed = json::parse(reply());
  for (auto _ : state) {
    json::array copies = data::rows(data::member(parsed, "data"));
    benchmark::DoNotOptimize(copies);
  }
}
BENCHMARK(BM_RowsCopyActiveOrders)->Unit(benchmark::kMillisecond);

}  // namespace
