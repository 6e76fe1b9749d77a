/*
 * Checks the order in which a courier visits pick-ups and drop-offs. A stored plan, or a
 * projection that matches it, is cleaned against the orders the courier still holds, and missing
 * stops are added. Edits then move one stop at a time and are refused when they would break the
 * order. Most cases write a route as one line of KIND:order pieces, which two helpers turn into
 * stops and back.
 */
#include "domain/route_stops.h"

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

json::object rec(const char* text) { return json::parse(text).as_object(); }

// Joins the stops into one text, so a single comparison covers their number, kind and order.
QString line(const RouteStops& stops) {
  QStringList out;
  for (const RouteStop& s : stops) out << s.text();
  return out.join(QLatin1Char(' '));
}

// Reverses line(). A piece is written kind first, but a stop is built from the order id first,
// hence parts[1] before parts[0]. Each piece must contain a colon, because both halves are read
// without a check.
RouteStops parse(const QString& text) {
  RouteStops out;
  for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const auto parts = piece.split(QLatin1Char(':'));
    out.push_back({parts[1], parts[0]});
  }
  return out;
}

// A: at the restaurant (needs a pick-up), assigned first; B: picked up.
std::vector<json::object> heldOrders() {
  // B is listed before A although A was assigned five minutes earlier, so a result that starts
  // with A comes from the assignment time and not from the list. Z is finished and O belongs to
  // another courier, so neither may give a stop.
  return {
      rec(R"({"id":"B","status":"PICKED_UP","activeCourierId":"c1","courierAssignedAt":"2026-05-02T09:05:00Z","dailyNumber":8})"),
      rec(R"({"id":"A","status":"AT_PICKUP","activeCourierId":"c1","courierAssignedAt":"2026-05-02T09:00:00Z","dailyNumber":7})"),
      rec(R"({"id":"Z","status":"DELIVERED","activeCourierId":"c1"})"),
      rec(R"({"id":"O","status":"ASSIGNED","activeCourierId":"c2"})")};
}

json::object courierWithPlan(const char* stops, int revision = 4) {
  json::object c{{"id", "c1"}};
  c["routePlan"] = json::object{{"revision", revision}, {"stops", json::parse(stops)}};
  return c;
}

}  // namespace

TEST(RouteStops, PlansAreNormalisedAgainstTheHeldOrders) {
  const auto orders = heldOrders();
  struct Case {
    const char* plan;
    const char* stops;
  };
  // An empty plan gives the default: orders by assignment time, each pick-up before its drop-off.
  // In the second case the plan puts A's drop-off first, which is turned round, and B, which it
  // leaves out, is added at the end.
  const Case cases[] = {
      {"[]", "PICKUP:A DROPOFF:A DROPOFF:B"},
      {R"([{"orderId":"A","kind":"DROPOFF"},{"orderId":"A","kind":"PICKUP"}])", "PICKUP:A DROPOFF:A DROPOFF:B"},
      {R"([{"orderId":"B","kind":"DROPOFF"},{"orderId":"A","kind":"PICKUP"},{"orderId":"A","kind":"DROPOFF"}])",
       "DROPOFF:B PICKUP:A DROPOFF:A"},
      // Orders the courier no longer holds and pick-ups already made are dropped.
      {R"([{"orderId":"O","kind":"PICKUP"},{"orderId":"B","kind":"PICKUP"},{"orderId":"B","kind":"DROPOFF"},{"orderId":" ","kind":"PICKUP"},{"orderId":"A","kind":"LUNCH"}])",
       "DROPOFF:B PICKUP:A DROPOFF:A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line(order_sheet::courierRouteStops(courierWithPlan(c.plan), order_sheet::refs(orders))), c.stops)
        << c.plan;

  // A plan of 101 stops is ignored whole.
  json::array big;
  // B's drop-off leads the plan while the default starts with A, so the first stop shows whether
  // the plan was used. The hundred X orders are not held and add no stops.
  big.emplace_back(json::object{{"orderId", "B"}, {"kind", "DROPOFF"}});
  for (int i = 0; i < 100; ++i)
    big.emplace_back(json::object{{"orderId", "X" + std::to_string(i)}, {"kind", "DROPOFF"}});
  json::object courier{{"id", "c1"}, {"routePlan", json::object{{"revision", 1}, {"stops", big}}}};
  EXPECT_EQ(line(order_sheet::courierRouteStops(courier, order_sheet::refs(orders))), "PICKUP:A DROPOFF:A DROPOFF:B");
  big.erase(big.end() - 1);  // 100 stops: the plan counts
  // The courier holds its own copy of the array, so the shortened one has to be stored again.
  courier["routePlan"].as_object()["stops"] = big;
  EXPECT_EQ(line(order_sheet::courierRouteStops(courier, order_sheet::refs(orders))), "DROPOFF:B PICKUP:A DROPOFF:A");
}

TEST(RouteStops, ProjectionCountsOnlyWhenItMatches) {
  const auto orders = heldOrders();
  const auto courier = courierWithPlan("[]", 4);
  // The stored plan is empty and would give A first, so a result starting with B proves that the
  // projection was used. The CURRENT anchor is not a stop and is skipped.
  const char* good = R"({"status":"AVAILABLE","courierId":"c1","routePlanRevision":4,"anchors":[
      {"kind":"CURRENT"},{"kind":"DROPOFF","orderId":"B"},{"kind":"PICKUP","orderId":"A"},{"kind":"DROPOFF","orderId":"A"}]})";
  const auto projection = rec(good);
  EXPECT_EQ(line(order_sheet::courierRouteStops(courier, order_sheet::refs(orders), &projection)),
            "DROPOFF:B PICKUP:A DROPOFF:A");

  // Copies the good projection and replaces one member, so each refusal has a single cause.
  const auto variant = [&](const char* key, json::value v) {
    auto j = projection;
    j[key] = v;
    return j;
  };
  // In turn: revision 5 against the plan's 4, another courier, a status other than AVAILABLE, A's
  // drop-off missing, and A's drop-off ahead of its pick-up. Each one falls back to the order of
  // the stored plan.
  const json::object refused[] = {
      variant("routePlanRevision", 5),
      variant("courierId", "c2"),
      variant("status", "STALE"),
      variant("anchors", json::parse(R"([{"kind":"DROPOFF","orderId":"B"},{"kind":"PICKUP","orderId":"A"}])")),
      variant(
          "anchors",
          json::parse(
              R"([{"kind":"DROPOFF","orderId":"A"},{"kind":"PICKUP","orderId":"A"},{"kind":"DROPOFF","orderId":"B"}])")),
  };
  for (const auto& j : refused)
    EXPECT_EQ(line(order_sheet::courierRouteStops(courier, order_sheet::refs(orders), &j)),
              "PICKUP:A DROPOFF:A DROPOFF:B")
        << json::serialize(j);
}

TEST(RouteStops, EditsKeepAValidOrder) {
  const RouteStops stops = parse("PICKUP:A DROPOFF:A DROPOFF:B");
  EXPECT_FALSE(order_sheet::dropStop(stops, 1, 0));  // drop-off above its pick-up
  // The last argument is the place the stop ends up in: A's drop-off goes from index 1 to index 2
  // and B's closes the gap.
  EXPECT_EQ(line(*order_sheet::dropStop(stops, 1, 2)), "PICKUP:A DROPOFF:B DROPOFF:A");
  EXPECT_EQ(line(*order_sheet::dropStop(stops, 2, 0)), "DROPOFF:B PICKUP:A DROPOFF:A");
  // Dropping a stop where it already stands is no edit and gives no value, just like a place
  // outside the list.
  EXPECT_FALSE(order_sheet::dropStop(stops, 1, 1));
  EXPECT_FALSE(order_sheet::dropStop(stops, 0, 3));
  EXPECT_FALSE(order_sheet::moveStop(stops, 0, -1));
  EXPECT_FALSE(order_sheet::moveStop(stops, 2, 1));
  // One step down would put A's pick-up below its own drop-off.
  EXPECT_FALSE(order_sheet::moveStop(stops, 0, 1));
  EXPECT_EQ(line(*order_sheet::moveStop(stops, 2, -1)), "PICKUP:A DROPOFF:B DROPOFF:A");
  // The same stop twice is not a valid order.
  EXPECT_FALSE(order_sheet::validStopOrder(parse("DROPOFF:B DROPOFF:B")));
  EXPECT_TRUE(order_sheet::validStopOrder({}));
  EXPECT_TRUE(order_sheet::sameStops(stops, parse("PICKUP:A DROPOFF:A DROPOFF:B")));
  EXPECT_FALSE(order_sheet::sameStops(stops, parse("PICKUP:A DROPOFF:A")));
}

TEST(RouteStops, LinesMapStopsAndNames) {
  const auto orders = heldOrders();
  QHash<QString, const json::object*> byId;
  // The map holds pointers into orders, so the loop must bind by reference, and orders must stay
  // alive and unchanged while the map is used.
  for (const auto& o : orders) byId.insert(QString::fromStdString(std::string(o.at("id").as_string())), &o);
  // The line shows daily numbers, so A appears as 7. Q is not in the map and is left out.
  EXPECT_EQ(order_sheet::stopsLine(parse("PICKUP:A DROPOFF:A DROPOFF:Q"), byId), QStringLiteral("7 Alım › 7 Teslim"));
  EXPECT_EQ(order_sheet::stopsLine({}, byId), "");
  // Extra orders go to the end as pick-up and drop-off. A is already on the route and is not added
  // twice.
  EXPECT_EQ(line(order_sheet::courierMapStops(courierWithPlan("[]"), order_sheet::refs(orders), {"N", "A"})),
            "PICKUP:A DROPOFF:A DROPOFF:B PICKUP:N DROPOFF:N");
  EXPECT_EQ(order_sheet::sheetRowMapCourierId(orders[0]), QStringLiteral("c1"));
  // Z still names courier c1 but is delivered, so its row leads to no courier on the map.
  EXPECT_FALSE(order_sheet::sheetRowMapCourierId(orders[2]));
  // Names are trimmed and cut to 15 characters. In the last case below, the cut falls right after
  // "Evi ", and the space left at the end goes too.
  EXPECT_EQ(order_sheet::restaurantMapName(QStringLiteral("  Abcdefghijklmnopqrst")),
            QStringLiteral("Abcdefghijklmno"));
  EXPECT_EQ(order_sheet::restaurantMapName(QStringLiteral("Kuşdili Köfteci Evi")), QStringLiteral("Kuşdili Köfteci"));
  EXPECT_EQ(order_sheet::restaurantMapName(QStringLiteral("Fenerbahçe Mant Evi")), QStringLiteral("Fenerbahçe Mant"));
  EXPECT_EQ(order_sheet::restaurantMapName(QStringLiteral("Moda Balık Evi 1")), QStringLiteral("Moda Balık Evi"));
}
