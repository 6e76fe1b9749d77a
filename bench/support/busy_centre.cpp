/*
 * Builds a fake service's data as JSON and answers requests from memory, so a bench can run a
 * signed-in workspace without a network. BusyCentreData makes its records from a fixed random
 * seed, keeps the reply bytes ready and picks one by the request's path. InstantClient turns such
 * an answer into a task settled before send() returns, and a missing answer into an exchange that
 * stays open. SignedInCentre joins the two with an Api and a Workspace, whose work is delivered by
 * running the event loop. After change() alters the records, the replies built from them have to
 * be made again.
 */
#include "support/busy_centre.h"

#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <random>
#include <tuple>

namespace bench {

// The promise is settled before the call is returned, so a caller finds its result ready without
// the event loop turning. The responder sees the request by const reference, which leaves it whole
// to be moved into open_ when there is no answer.
http::Call InstantClient::send(http::Request request) {
  Promise<http::Response> promise;
  http::Call call;
  call.result = promise.task();
  if (responder_) {
    if (auto reply = responder_(request)) {
      promise.resolve(std::move(*reply));
      call.cancel = [] {};
      return call;
    }
  }
  // The promise is copied into both the open list and the cancel function. Whichever settles it
  // first wins, and the isSettled() checks here and in close() keep it from being settled twice. A
  // cancelled exchange stays listed in open_ until close().
  open_.push_back({std::move(request), promise});
  call.cancel = [promise]() mutable {
    if (!promise.isSettled()) promise.rejectWith(http::Error(http::ErrorKind::Cancelled, "cancelled"));
  };
  return call;
}

// Exchanges that were cancelled or answered earlier are still in the list, so they are passed over
// and only the unsettled ones are rejected.
void InstantClient::close() {
  for (auto& [request, promise] : open_) {
    if (!promise.isSettled()) promise.rejectWith(http::Error(http::ErrorKind::Cancelled, "closed"));
  }
  open_.clear();
}

http::Response jsonReply(const QByteArray& body) {
  http::Response r;
  r.status = 200;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  r.body = body;
  return r;
}

QByteArray wrap(const json::value& v) { return QByteArray::fromStdString(json::serialize(json::object{{"data", v}})); }

// Counts back from 09:00 in whole minutes, so minutesBefore has to lie between 0 and 540 to stay
// within the day, and salt must not be negative. For example benchTime(75, 1234) has total 465 and
// gives 07:45, with 1234 % 60 = 34 seconds and 1234 % 1000 = 234 milliseconds:
// "2026-03-10T07:45:34.234Z".
std::string benchTime(int minutesBefore, int salt) {
  const int total = 9 * 60 - minutesBefore;
  char buf[40];
  std::snprintf(buf, sizeof buf, "2026-03-10T%02d:%02d:%02d.%03dZ", total / 60, total % 60, salt % 60, salt % 1000);
  return buf;
}

// A parameter that is absent or not a number reads as 0. A request without a limit therefore gets
// an empty page from pageReply, though still with the right total.
std::pair<std::size_t, std::size_t> pageAsked(const http::Request& request) {
  const QUrlQuery query(request.url);
  return {query.queryItemValue(QStringLiteral("offset")).toULongLong(),
          query.queryItemValue(QStringLiteral("limit")).toULongLong()};
}

http::Response pageReply(const json::array& items, const http::Request& request) {
  // {"data":{"items":[…],"total":n}}, each item serialised where it stands: copying the
  // page's records first made the service's replies churn the heap the program shares.
  const auto [offset, limit] = pageAsked(request);
  QByteArray body = R"({"data":{"items":[)";
  json::serializer writer;
  char buffer[4096];
  // The page is cut off at the end of the list: with 8,000 items, offset 7900 and limit 200 it
  // holds the 100 items from 7900 to 7999. An offset past the end gives an empty list.
  for (std::size_t i = offset; i < items.size() && i < offset + limit; ++i) {
    if (i > offset) body += ',';
    // The serializer keeps a pointer to the item, not a copy. Each read hands out at most one
    // buffer's worth, so a record longer than 4096 bytes is appended in several parts, and each
    // part must be appended before the next read reuses the buffer.
    writer.reset(&items[i]);
    while (!writer.done()) {
      const std::string_view part = writer.read(buffer, sizeof buffer);
      body.append(part.data(), qsizetype(part.size()));
    }
  }
  body += R"(],"total":)" + QByteArray::number(qulonglong(items.size())) + "}}";
  return jsonReply(body);
}

std::unique_ptr<Api> signedInOwner(std::shared_ptr<http::Client> client, std::shared_ptr<MemorySecureVault> vault,
                                   Clock& clock, const QString& base) {
  // The expiry times are counted from the bench's own clock, not the wall clock, so the tokens are
  // still valid when restore() looks at them, whatever the real date is.
  const json::object session{
      {"user", json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerStaffRole", "OWNER"}}},
      {"tokens", json::object{{"accessToken", "a1"},
                              {"refreshToken", "r1"},
                              {"accessTokenExpiresAt", clock.now().addDays(1).toString(Qt::ISODateWithMs).toStdString()},
                              {"refreshTokenExpiresAt", clock.now().addDays(30).toString(Qt::ISODateWithMs).toStdString()}}}};
  // The session must be in the vault before restore() runs, and it is written here because the
  // vault pointer is moved into the Api on the next line.
  vault->put(QString::fromLatin1(SecureVault::kSessionKey), QString::fromStdString(json::serialize(session)));
  auto api = std::make_unique<Api>(std::move(client), std::move(vault), clock, base);
  // The worker is set before restore() so that replies read during the restore already go through
  // the background thread.
  api->setWorker(&background::worker());
  settle(api->restore());
  return api;
}

// The client is built from the member `answer`, not from the parameter, which has been moved from
// by then. This works because `answer` is declared before `client` and so is initialised first.
SignedInCentre::SignedInCentre(InstantClient::Responder answerWith, Load load)
    : answer(std::move(answerWith)), client(std::make_shared<InstantClient>(answer)) {
  api = signedInOwner(client, vault, clock);
  // The workspace calls this when it opens its live stream, and a later call replaces `stream`
  // with a new client. The function holds `this`, so the struct must stay where it was built; its
  // copy operations are deleted.
  ws = std::make_unique<Workspace>(*api, clock, [this] {
    stream = std::make_shared<InstantClient>(answer);
    return stream;
  });
  if (load == Load::refreshed) settle(ws->refresh());
}

// Draining after dispose() delivers the work still queued while the Api, the clock and the clients
// exist. Without it that work could run after the members it uses are gone.
SignedInCentre::~SignedInCentre() {
  ws->dispose();
  drain();
}

namespace {

// The members of the stand-in's orders besides those the benches read (times, address
// parts, amounts, one to three items with options), shaped and sized as its seed makes them.
void standInMembers(json::object& o, int i) {
  // Minutes run from 10 to 59, so they have two digits without padding, and they match the minute
  // the constructor gives the same order's createdAt.
  const std::string at = "2026-03-10T08:" + std::to_string(10 + i % 50) + ":00.000Z";
  o["displayCode"] = "KDK-" + std::to_string(1000 + i % 9000);
  o["fulfillingCenterId"] = "c1";
  o["restaurantName"] = "Lokanta " + std::to_string(i % 300);
  o["source"] = "MANUAL";
  o["updatedAt"] = at;
  o["readyAt"] = at;
  o["deliveryDueAt"] = at;
  for (const char* none :
       {"preparedAt", "courierAssignedAt", "pickedUpAt", "deliveredAt", "cancelledAt", "courierWorkEndedAt",
        "selfDeliveryStartedAt", "description", "splitGroupId", "courierPoolPublishedAt", "returnFlow",
        "marketplaceProvider", "marketplaceDecision", "automaticHoldUntil", "cancellationReason",
        "marketplaceFulfillment", "marketplaceDeliveryType", "marketplaceOutboundIssue", "lastCourierRelease"})
    o[none] = nullptr;
  // The order must already have its "dropoff" and "pickup" objects: as_object() throws on the null
  // that operator[] puts in for a missing key.
  json::object& dropoff = o["dropoff"].as_object();
  dropoff["h3R10"] = "8a1ec" + std::to_string(1000000000 + i);
  dropoff["pinSource"] = "AUTOMATIC";
  dropoff["components"] = json::object{{"province", "İstanbul"},
                                       {"district", "Kadıköy"},
                                       {"neighborhood", "Caferağa Mahallesi"},
                                       {"street", "Moda Caddesi"},
                                       {"buildingNumber", std::to_string(1 + i % 120)},
                                       {"buildingName", nullptr},
                                       {"apartmentNumber", nullptr},
                                       {"additionalText", nullptr}};
  o["pickup"].as_object()["fullText"] = "Caferağa Mah. Moda Cad. No:" + std::to_string(i % 40) + ", Kadıköy/İstanbul";
  o["dropoffArea"] = json::object{{"district", "Kadıköy"}, {"neighborhood", "Caferağa Mahallesi"}};
  o["routeDistanceMeters"] = 800 + i % 4000;
  o["collectionMethod"] = i % 4 == 0 ? "CASH" : i % 4 == 1 ? "POS" : "NONE";
  o["deliveryFeeKurus"] = 4500;
  // The remainder is taken first, so amounts go from 15000 to 74900 in steps of 100 and then
  // repeat.
  o["orderAmountKurus"] = 15000 + i % 600 * 100;
  o["collectionAmountKurus"] = 0;
  o["courierEarningKurus"] = 6500 + i % 400;
  o["sharedToPool"] = false;
  json::array items;
  // An order has i % 3 + 1 items. Order 5 has three: items 0 and 2 get the added sauce (5 and 7
  // are odd), item 1 gets the removed onion (6 divides by 3), and the quantities are 1, 2 and 1.
  for (int k = 0; k <= i % 3; ++k) {
    json::array options;
    if ((i + k) % 2) options.push_back(json::object{{"name", "Acı sos"}, {"quantity", 1}, {"removed", false}});
    if ((i + k) % 3 == 0) options.push_back(json::object{{"name", "Soğan"}, {"quantity", 1}, {"removed", true}});
    items.push_back(json::object{{"productName", "Tavuk dürüm"},
                                 {"quantity", 1 + k % 2},
                                 {"unitPriceKurus", 18500},
                                 {"lineTotalKurus", 18500 * (1 + k % 2)},
                                 {"note", k % 2 ? "Bol acılı olsun" : ""},
                                 {"options", std::move(options)}});
  }
  o["items"] = std::move(items);
}

}  // namespace

// The fixed seed gives the same centre on each run, which keeps timings comparable. Coordinates
// are drawn in the order the records are built, so an extra draw shifts those that follow. Both
// counts must be at least 1 when there are orders, since they are used as divisors.
BusyCentreData::BusyCentreData(int ordersPerState, int courierCount, int restaurantCount) {
  std::mt19937 rng(7);
  auto coord = [&](double base) { return base + std::uniform_real_distribution<double>(-0.05, 0.05)(rng); };
  auto point = [&] { return json::object{{"latitude", coord(40.99)}, {"longitude", coord(29.03)}}; };
  me = wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerStaffRole", "OWNER"}, {"centerId", "c1"}});
  centers = wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}, {"status", "ACTIVE"}}});
  auto restaurantId = [restaurantCount](int i) {
    return restaurantCount == 1 ? std::string("r1") : "r" + std::to_string(i % restaurantCount);
  };
  for (int i = 0; i < restaurantCount; ++i) {
    json::object r{{"id", restaurantId(i)}, {"centerId", "c1"}, {"name", restaurantCount == 1 ? "Lokanta" : "Lokanta " + std::to_string(i)}};
    // More than one restaurant also switches on the full records, here and for the orders below.
    // With a single restaurant the records stay minimal.
    if (restaurantCount > 1) {
      r["status"] = "ACTIVE";
      r["pickupAddress"] = json::object{{"fullText", "Moda Cad. No:" + std::to_string(i) + ", Kadıköy"}, {"point", point()}};
    }
    restaurantList.push_back(std::move(r));
  }
  restaurants = wrap(restaurantList);
  for (int i = 0; i < courierCount; ++i)
    courierList.push_back(json::object{{"id", "cur_" + std::to_string(i)}, {"centerId", "c1"},
                                       {"fullName", "Kurye " + std::to_string(i)},
                                       {"phone", "0532 " + std::to_string(100 + i) + " 10 20"}, {"memberNumber", i}, {"status", "ACTIVE"},
                                       {"availability", "ONLINE"}, {"currentLocation", point()},
                                       {"updatedAt", "2026-03-10T08:00:00Z"}, {"routePlanRevision", i}});
  couriers = wrap(courierList);
  for (int i = 0; i < 2 * ordersPerState; ++i) {
    json::object o{{"id", "ord_" + std::to_string(100000 + i)}, {"status", i < ordersPerState ? "CREATED" : "ASSIGNED"},
                   {"centerId", "c1"}, {"version", 3}, {"restaurantId", restaurantId(i)},
                   {"createdAt", "2026-03-10T08:" + std::to_string(10 + i % 50) + ":00Z"},
                   {"pickup", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point()}}},
                   {"dropoff", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point()}}}};
    // Assigned orders go round the couriers by index. With 4,000 orders per state and 2,000
    // couriers, order 4000 goes to cur_0, 5999 to cur_1999 and 6000 to cur_0 again, so each
    // courier has two.
    if (i >= ordersPerState) o["activeCourierId"] = "cur_" + std::to_string(i % courierCount);
    if (restaurantCount > 1) {
      o["dailyNumber"] = i + 1;
      o["customer"] = json::object{{"fullName", "Müşteri " + std::to_string(i)}, {"phone", "0532 000 00 00"}};
      o["dropoff"].as_object()["fullText"] = "Moda Cad. No:" + std::to_string(i % 120) + " D:3, Kadıköy/İstanbul";
      o["totalKurus"] = 10000 + i % 500 * 100;
      o["paymentMethod"] = i % 2 ? "CASH" : "ONLINE";
      // the rest of what the stand-in's orders carry, so the records weigh what the
      // program's do (the memory figures compare with the program's)
      standInMembers(o, i);
    }
    orders.push_back(std::move(o));
  }
  empty = wrap(json::array{});
}

// No answer means the client leaves the exchange open. A path that matches none of the tests gets
// an empty list rather than an error.
std::optional<http::Response> BusyCentreData::answer(const http::Request& r) const {
  const QString path = r.url.path();
  if (path.endsWith(QLatin1String("/realtime/events")) || path.contains(QLatin1String("/dispatch/"))) return std::nullopt;
  if (path.endsWith(QLatin1String("/auth/me"))) return jsonReply(me);
  if (path.endsWith(QLatin1String("/centers"))) return jsonReply(centers);
  if (path.endsWith(QLatin1String("/restaurants"))) return jsonReply(restaurants);
  if (path.endsWith(QLatin1String("/couriers"))) return jsonReply(couriers);
  if (path.endsWith(QLatin1String("/orders"))) {
    // the day's finished orders: none yet
    if (QUrlQuery(r.url).queryItemValue(QStringLiteral("scope")) == QLatin1String("HISTORY"))
      return jsonReply(wrap(json::object{{"items", json::array{}}, {"total", 0}}));
    // An empty entry means the page has not been made yet, as even a page without items has its
    // envelope. The map is filled from a const method without a lock, so answers must not be asked
    // for on two threads at once.
    QByteArray& page = pages[pageAsked(r)];
    if (page.isEmpty()) page = pageReply(orders, r).body;
    return jsonReply(page);
  }
  return jsonReply(empty);
}

// The random steps are seeded by the round, so the same sequence of rounds gives the same data
// again.
void BusyCentreData::change(int round, double orderShare, double courierShare, bool everything) {
  std::mt19937 rng{static_cast<unsigned>(round)};
  std::uniform_real_distribution<double> step(-0.002, 0.002);
  const std::string stamp = benchTime(0, round);
  auto picked = [&](size_t i, double share) {
    if (everything || share >= 1) return true;
    if (share <= 0) return false;
    // The share becomes a stride that moves with the round. A share of 0.25 gives a stride of 4,
    // and in round 3 picks 1, 5, 9 and so on. The division is cut to a whole number, so 0.4 gives
    // a stride of 2 and changes half the records.
    const size_t every = std::max<size_t>(1, size_t(1 / share));
    return (i + size_t(round)) % every == 0;
  };
  for (size_t i = 0; i < orders.size(); ++i) {
    if (!picked(i, orderShare)) continue;
    json::object& o = orders[i].as_object();
    // waiting orders are offered and back, assigned ones picked up and back
    const std::string_view status = o["status"].as_string();
    // `status` is a view into the string being replaced, so the new value is chosen before the
    // assignment. An order picked twice is back where it began, but its version has gone up by
    // two.
    o["status"] = status == "CREATED" ? "OFFERED" : status == "OFFERED" ? "CREATED" : status == "ASSIGNED" ? "PICKED_UP" : "ASSIGNED";
    o["version"] = o["version"].to_number<std::int64_t>() + 1;
    o["updatedAt"] = stamp;
  }
  for (size_t i = 0; i < courierList.size(); ++i) {
    if (!picked(i, courierShare)) continue;
    json::object& c = courierList[i].as_object();
    json::object& at = c["currentLocation"].as_object();
    // Steps add up from round to round, so a courier wanders from its starting point.
    at["latitude"] = at["latitude"].to_number<double>() + step(rng);
    at["longitude"] = at["longitude"].to_number<double>() + step(rng);
    at["recordedAt"] = stamp;
  }
  if (everything) {
    for (auto& r : restaurantList) r.as_object()["updatedAt"] = stamp;
  }
  restaurants = wrap(restaurantList);
  couriers = wrap(courierList);
  // The kept page bodies hold the orders as they were; without this, later requests would still
  // get the old ones.
  pages.clear();
}

// The first call for a size builds the data and later calls share it until the program ends. It is
// handed out const, so a bench that wants change() needs a BusyCentreData of its own.
const BusyCentreData& busyCentreData(int ordersPerState, int courierCount, int restaurantCount) {
  static std::map<std::tuple<int, int, int>, std::unique_ptr<BusyCentreData>> bySize;
  auto& d = bySize[{ordersPerState, courierCount, restaurantCount}];
  if (!d) d = std::make_unique<BusyCentreData>(ordersPerState, courierCount, restaurantCount);
  return *d;
}

}  // namespace bench
