/*
 * Builds a signed-in workspace and a dispatch controller over scripted HTTP, so tests can decide
 * when each held request completes. A test fills the lists, usually through seed(), then calls
 * start(), which signs in, awaits one refresh and creates the controller. After that it finds
 * unanswered commands with pending(), inspects them with bodyOf() and completes them with
 * answer(); all three share the same request indices.
 */
#pragma once
// A scripted service for the dispatch controller and its panel: the workspace reads
// answered at once by a fake centre, the dispatch reads and the commands held until the
// test answers them.

#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class ScriptedDispatch : public ApiFixture {
 protected:
  // Must stay declared before the references below, which bind to its members. Changing a list
  // through them changes the centre's own data.
  velmora::test::FakeCentre centre;
  boost::json::array& orders = centre.orders;
  boost::json::array& couriers = centre.couriers;
  boost::json::array& restaurants = centre.restaurants;
  boost::json::array& support = centre.supportThreads;
  boost::json::object& center = centre.center;
  // Read once, in start(), so set it before that call.
  const char* staffRole = nullptr;
  // Leaves the order and courier lists of a refresh in flight.
  bool holdOrders = false;
  // Leaves the courier arrivals in flight instead of answering them with none.
  bool holdArrivals = false;
  // Declared before the controller, which is built on a reference to it and must be destroyed
  // first.
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<DispatchController> dc;

  void SetUp() override {
    ApiFixture::SetUp();
    centre.on("GET", QStringLiteral("/courier-arrivals"), boost::json::array{});
    // The predicates capture the fixture and read its flags when called, so a test can flip a flag
    // after SetUp.
    centre.holdWhile("GET", QStringLiteral("/courier-arrivals"), [this] { return holdArrivals; });
    centre.holdWhile("GET", QStringLiteral("/couriers"), [this] { return holdOrders; });
    centre.holdWhile("GET", QStringLiteral("/orders"), [this] { return holdOrders; });
    centre.serve(*http);
  }
  void TearDown() override {
    // The controller refers to the workspace, so it goes first.
    dc.reset();
    ws.reset();
  }

  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    // The refresh is awaited before the controller exists, so the controller starts on a loaded
    // workspace. Data meant for that first load has to be in the lists already.
    await(ws->refresh());
    dc = std::make_unique<DispatchController>(*ws);
  }

  static boost::json::object point(double lat, double lng) { return boost::json::object{{"latitude", lat}, {"longitude", lng}}; }

  // An order with no courier set and both ends resolved to points. The default restaurant id
  // matches the one seed() adds.
  static boost::json::object order(const QString& id, const char* restaurant = "r1") {
    namespace json = boost::json;
    return json::object{{"id", id.toStdString()},
                        {"centerId", "c1"},
                        {"status", "CREATED"},
                        {"version", 3},
                        {"restaurantId", restaurant},
                        {"createdAt", "2026-03-10T08:30:00Z"},
                        {"pickup", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point(40.99, 29.03)}}},
                        {"dropoff", json::object{{"resolutionStatus", "RESOLVED"}, {"point", point(40.98, 29.05)}}}};
  }
  // Stands roughly 140 metres from the pickup point of order(), and at the same spot for each
  // courier built here.
  static boost::json::object courier(const char* id, const char* name) {
    return boost::json::object{{"id", id},         {"centerId", "c1"},        {"status", "ACTIVE"},
                               {"availability", "ONLINE"}, {"fullName", name}, {"currentLocation", point(40.991, 29.031)}};
  }

  void seed(int orderCount) {
    // Ids are zero-padded to two digits: o00, o01, up to o09, then o10. Counting restarts at o00
    // on each call, so seeding twice repeats ids.
    for (int i = 0; i < orderCount; ++i) orders.push_back(order(QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0'))));
    couriers.push_back(courier("k1", "Ayşe Kaya"));
    couriers.push_back(courier("k2", "Mehmet Demir"));
    restaurants.push_back(boost::json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", "Çiya"}});
  }

  // Looks in the workspace, not in the centre's list, so it needs start() first. A missing id
  // throws, which ends the test instead of handing back a null. Look the record up again after a
  // refresh.
  const boost::json::object& courierRecord(const char* id) {
    for (const auto& c : ws->couriers())
      if (data::textOf(data::member(c, "id")) == QLatin1String(id)) return c;
    throw std::logic_error("no courier");
  }
  const boost::json::object& orderRecord(const QString& id) {
    for (const auto& o : ws->orders())
      if (data::textOf(data::member(o, "id")) == id) return o;
    throw std::logic_error("no order");
  }

  // Lists only POST requests still waiting for a reply. Each result is an index into the HTTP
  // fake, not a position in this list.
  std::vector<int> pending(const char* suffix) const {
    std::vector<int> out;
    for (int i : http->matching("POST", suffix))
      if (http->at(i).pending()) out.push_back(i);
    return out;
  }
  boost::json::object bodyOf(int index) const {
    return boost::json::parse(http->at(index).request.body.toStdString()).as_object();
  }
  void answer(int index, const boost::json::value& data) {
    // Wraps the data in the success envelope, then spins the event loop so that queued reactions
    // can run before the test checks their effect.
    http->reply(index, 200, wrap(data));
    spinEvents();
  }
};
