/*
 * Checks the rows, counts, actions and texts that an order sheet derives from order and courier
 * JSON. Orders are first picked by tab, courier or restaurant, then sorted, and each row gets a
 * tone and possibly a group mark. The later tests cover what can be done with a selection, the
 * courier directory, short labels, and the facts read from a single order. Where time matters, the
 * tests pass in a fixed moment, so lateness does not depend on the clock.
 */
#include "domain/sheet_rows.h"

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

// 10:00 UTC is the reference for readiness: an earlier readyAt makes a waiting order late.
const QDateTime kNow(QDate(2026, 5, 2), QTime(10, 0), Qt::UTC);

json::object rec(const char* text) { return json::parse(text).as_object(); }

// kNow is in UTC, so the text ends in Z and reads back as the same moment.
QString at(qint64 secondsFromNow) { return kNow.addSecs(secondsFromNow).toString(Qt::ISODateWithMs); }

// A waiting order of a restaurant, ready at an offset from now, dropped off at a point.
json::object waiting(const char* id, const char* restaurant, qint64 readyIn, double lat, double lng) {
  json::object o{
      {"id", id}, {"status", "CREATED"}, {"restaurantId", restaurant}, {"readyAt", at(readyIn).toStdString()}};
  // Pick-up and drop-off share one point, so both ways of sorting measure the same distance.
  o["pickup"] = json::object{{"point", json::object{{"latitude", lat}, {"longitude", lng}}}};
  o["dropoff"] = json::object{{"point", json::object{{"latitude", lat}, {"longitude", lng}}}};
  return o;
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// tone added later. The final return serves values outside the enum.
QString tone(RowTone t) {
  switch (t) {
    case RowTone::waiting: return "waiting";
    case RowTone::late: return "late";
    case RowTone::assigned: return "assigned";
    case RowTone::own: return "own";
    case RowTone::other: return "other";
  }
  return {};
}

// "id tone [group]" per row.
QStringList lines(const std::vector<SheetRow>& rows) {
  QStringList out;
  for (const SheetRow& r : rows) {
    QString line = r.id() + QLatin1Char(' ') + tone(r.tone);
    // The mark is optional: without a group the line ends after the tone, and a group that is
    // neither start nor middle prints as end.
    if (r.group) line += *r.group == RowGroup::start ? " start" : *r.group == RowGroup::middle ? " middle" : " end";
    out << line;
  }
  return out;
}

}  // namespace

TEST(SheetRows, PlainWaitingRowsPutLateFirst) {
  std::vector<json::object> orders = {
      waiting("early", "r1", 600, 40.99, 29.03),
      waiting("late", "r2", -60, 40.99, 29.03),  // ready time passed: automatic ready, late
      waiting("later", "r1", 1200, 40.99, 29.03),
      rec(R"({"id":"held","status":"ASSIGNED","activeCourierId":"c1"})"),
  };
  // The set of anchors is empty, so distance plays no part. The late order leads, then the others
  // follow by ready time: 600 s before 1200 s. The held order belongs to another tab.
  const auto rows =
      order_sheet::sheetTabRows(SheetTab::waiting, order_sheet::refs(orders), kNow, {}, WaitingSort::dropoff);
  EXPECT_EQ(lines(rows), QStringList({"late late", "early waiting", "later waiting"}));
  // An anchor on another tab, or naming nothing, gives the plain rows.
  EXPECT_EQ(lines(order_sheet::sheetTabRows(SheetTab::waiting, order_sheet::refs(orders), kNow, {"held", "nope"},
                                            WaitingSort::dropoff)),
            lines(rows));
}

TEST(SheetRows, AnchorFramesItsRestaurantThenOthersByDistance) {
  // 0.01° of latitude is about 1.1 km.
  std::vector<json::object> orders = {
      waiting("far", "r3", 100, 41.02, 29.03), waiting("a", "r1", 300, 40.99, 29.03),
      waiting("a2", "r1", 900, 40.50, 29.03),  waiting("near-late", "r2", -30, 41.00, 29.03),
      waiting("a1", "r1", 600, 40.60, 29.03),  rec(R"({"id":"nopoint","status":"CREATED","restaurantId":"r4"})"),
  };
  const auto rows =
      order_sheet::sheetTabRows(SheetTab::waiting, order_sheet::refs(orders), kNow, {"a"}, WaitingSort::dropoff);
  // The anchor's restaurant comes first as one framed block, by ready time (300, 600, 900 s),
  // although a1 and a2 lie much farther away than the rest. The others follow by distance from the
  // anchor: 0.01° for near-late, 0.03° for far. An order without a point can't be measured and
  // goes last.
  EXPECT_EQ(lines(rows), QStringList({"a waiting start", "a1 waiting middle", "a2 waiting end", "near-late late",
                                      "far waiting", "nopoint waiting"}));
  // Alone in its restaurant: no group marks.
  const auto alone =
      order_sheet::sheetTabRows(SheetTab::waiting, order_sheet::refs(orders), kNow, {"far"}, WaitingSort::pickup);
  // No other order shares the restaurant r3, so the anchor still leads but there is no block to
  // frame.
  EXPECT_EQ(lines(alone).first(), "far waiting");
  for (const SheetRow& r : alone) EXPECT_FALSE(r.group);
}

TEST(SheetRows, EqualRoundedDistancesFollowReadiness) {
  // Points about 1,499.6 m and 1,500.4 m north of the anchor both measure 1,500 m.
  const double metresPerDegree = 111'034.6;  // near 41° N on the ellipsoid
  // The two points differ by less than a metre and round to the same distance, so the ready time
  // decides: c at 400 s goes before b at 500 s, although b is listed first.
  std::vector<json::object> orders = {
      waiting("anchor", "r1", 100, 41.0, 29.0),
      waiting("b", "r2", 500, 41.0 + 1500.4 / metresPerDegree, 29.0),
      waiting("c", "r3", 400, 41.0 + 1499.6 / metresPerDegree, 29.0),
  };
  const auto rows =
      order_sheet::sheetTabRows(SheetTab::waiting, order_sheet::refs(orders), kNow, {"anchor"}, WaitingSort::pickup);
  EXPECT_EQ(lines(rows), QStringList({"anchor waiting", "c waiting", "b waiting"}));
}

TEST(SheetRows, FinishedTabsNewestFirstAndCounts) {
  std::vector<json::object> orders = {
      rec(R"({"id":"d1","status":"DELIVERED","deliveredAt":"2026-05-02T09:00:00Z"})"),
      rec(R"({"id":"d2","status":"DELIVERED","deliveredAt":"2026-05-02T09:30:00Z"})"),
      rec(R"({"id":"d3","status":"DELIVERED","updatedAt":"2026-05-02T09:10:00Z"})"),
      rec(R"({"id":"d0","status":"DELIVERED"})"),
      rec(R"({"id":"x","status":"CANCELLED"})"),
      rec(R"({"id":"w","status":"CREATED"})"),
  };
  const auto rows =
      order_sheet::sheetTabRows(SheetTab::delivered, order_sheet::refs(orders), kNow, {}, WaitingSort::dropoff);
  // d3 has no delivery time, so its update time of 09:10 is used and puts it between 09:30 and
  // 09:00. d0 has no time at all and goes last. Finished rows get the assigned tone even without a
  // courier.
  EXPECT_EQ(lines(rows), QStringList({"d2 assigned", "d3 assigned", "d1 assigned", "d0 assigned"}));
  const TabCounts counts = order_sheet::sheetTabCounts(order_sheet::refs(orders));
  // The counts run in tab order, with waiting first and delivered and cancelled last. Each of the
  // six orders is counted in one tab.
  EXPECT_EQ(counts.values, (std::array<int, 5>{1, 0, 0, 4, 1}));
}

TEST(SheetRows, CourierAndRestaurantRows) {
  std::vector<json::object> orders = {
      rec(R"({"id":"o1","status":"ASSIGNED","activeCourierId":"c1","readyAt":"2026-05-02T09:00:00Z"})"),
      rec(R"({"id":"o2","status":"PICKED_UP","activeCourierId":"c1","readyAt":"2026-05-02T08:00:00Z"})"),
      rec(R"({"id":"o3","status":"AT_PICKUP","activeCourierId":"c1","readyAt":"2026-05-02T07:00:00Z"})"),
      rec(R"({"id":"o4","status":"DELIVERED","activeCourierId":"c1"})"),
      rec(R"({"id":"o5","status":"ASSIGNED","activeCourierId":"c2"})"),
  };
  // The map gives the place of an order in the courier's route. It beats the ready time, which
  // would give o3, o2, o1; o3 has no place and goes last. The delivered o4 and the other courier's
  // o5 are left out.
  const auto rows =
      order_sheet::courierSheetRows(rec(R"({"id":"c1"})"), order_sheet::refs(orders), {{"o1", 1}, {"o2", 2}});
  EXPECT_EQ(lines(rows), QStringList({"o1 own", "o2 own", "o3 own"}));

  std::vector<json::object> restaurant = {
      rec(R"({"id":"r-held","status":"ASSIGNED","activeCourierId":"c1","restaurantId":"r1"})"),
      rec(R"({"id":"r-wait","status":"CREATED","restaurantId":"r1","readyAt":"2026-05-02T10:30:00Z"})"),
      rec(R"({"id":"r-late","status":"CREATED","restaurantId":"r1","readyAt":"2026-05-02T09:30:00Z"})"),
      rec(R"({"id":"r-num","status":"CREATED","restaurantId":1})"),
      rec(R"({"id":"r-done","status":"DELIVERED","restaurantId":"r1"})"),
  };
  // Late orders lead, then waiting ones, then those already with a courier. r-late was ready at
  // 09:30, before the fixed 10:00, and r-wait is due at 10:30. r-num has the number 1 as its
  // restaurant and doesn't match "r1"; r-done is finished.
  EXPECT_EQ(lines(order_sheet::restaurantSheetRows("r1", order_sheet::refs(restaurant), kNow)),
            QStringList({"r-late late", "r-wait waiting", "r-held assigned"}));
}

TEST(SheetRows, SelectionActionsTable) {
  struct Case {
    const char* name;
    std::vector<const char*> orders;
    SelectionActions expected;
  };
  // The five flags are given by position, and {} means that no action is offered. The selection is
  // judged as a whole: one waiting order together with one assigned order allows nothing. A
  // picked-up order in the selection takes away the second flag that assigned orders have on their
  // own. A return on a cancelled order blocks all five, and a delivered order entered by hand
  // gains the last one.
  const Case cases[] = {
      {"none", {}, {}},
      {"cancelled", {R"({"status":"CANCELLED"})"}, {true, false, false, true, false}},
      {"cancelled with return", {R"({"status":"CANCELLED","returnFlow":{"status":"RETURN_REQUESTED"}})"}, {}},
      {"delivered manual", {R"({"status":"DELIVERED","source":"MANUAL"})"}, {true, false, false, true, true}},
      {"waiting", {R"({"status":"CREATED"})", R"({"status":"SCHEDULED"})"}, {true, false, false, false, false}},
      {"assigned and picked up",
       {R"({"status":"ASSIGNED","activeCourierId":"c1"})", R"({"status":"PICKED_UP","activeCourierId":"c2"})"},
       {false, false, true, false, false}},
      {"assigned", {R"({"status":"AT_PICKUP","activeCourierId":"c1"})"}, {false, true, true, false, false}},
      {"mixed", {R"({"status":"CREATED"})", R"({"status":"ASSIGNED","activeCourierId":"c1"})"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<json::object> orders;
    for (const char* o : c.orders) orders.push_back(rec(o));
    EXPECT_EQ(order_sheet::selectionActions(order_sheet::refs(orders)), c.expected) << c.name;
  }
}

TEST(SheetRows, DirectoryAndTexts) {
  std::vector<json::object> couriers = {
      rec(R"({"id":"k3","memberNumber":3,"fullName":"Cem","availability":"OFFLINE"})"),
      rec(R"({"id":"k1","memberNumber":1,"fullName":"Ali","availability":"ONLINE"})"),
      rec(R"({"id":"k2","memberNumber":2,"fullName":"Berk","availability":"ONLINE"})"),
      rec(R"({"id":"k4","memberNumber":1,"fullName":"Ayşe","availability":"BUSY"})"),
  };
  // The callback gives the number of packages a courier carries: two for k2, none for the others.
  // The result splits into couriers who are not ONLINE, BUSY included, and those who are. The
  // groups hold pointers to the courier objects, so couriers must outlive them.
  const auto [off, on] = order_sheet::courierDirectoryGroups(order_sheet::refs(couriers),
                                                             [](const QString& id) { return id == "k2" ? 2 : 0; });
  ASSERT_EQ(off.size(), 2u);
  // k4 has member number 1 and k3 has 3, the reverse of their order in the input.
  EXPECT_EQ(off[0]->at("id"), "k4");
  EXPECT_EQ(off[1]->at("id"), "k3");
  ASSERT_EQ(on.size(), 2u);
  // The load comes before the member number: k2 carries two packages and stands ahead of k1, who
  // carries none.
  EXPECT_EQ(on[0]->at("id"), "k2");

  std::vector<json::object> packages = {
      rec(R"({"dropoffArea":{"district":"Kadıköy","neighborhood":"Moda Mahallesi"}})"),
      rec(R"({"dropoff":{"components":{"district":"Kadıköy","neighborhood":"Moda Mahallesi"}}})"),
      rec(R"({"dropoffArea":{"district":"Kadıköy","neighborhood":"Fenerbahçe"}})"),
  };
  // The area is read from dropoffArea or from the drop-off's components. The first two packages
  // name the same place, so it appears once, and the word "Mahallesi" is dropped. With a single
  // district, its name is left out.
  EXPECT_EQ(order_sheet::courierPackageAreasLabel(order_sheet::refs(packages)), QStringLiteral("Moda, Fenerbahçe"));
  packages.push_back(rec(R"({"dropoffArea":{"district":"Üsküdar"}})"));
  // A second district makes the short names ambiguous, so each gets its district in front. The new
  // package has no neighbourhood and shows the district alone.
  EXPECT_EQ(order_sheet::courierPackageAreasLabel(order_sheet::refs(packages)),
            QStringLiteral("Kadıköy/Moda, Kadıköy/Fenerbahçe, Üsküdar"));

  // A courier who asked to finish the shift is shown as offline with a note, although the
  // availability is still ONLINE and two packages are on the way.
  EXPECT_EQ(order_sheet::courierListStatusLabel(
                rec(R"({"availability":"ONLINE","finishShiftRequestedAt":"2026-05-02T09:00:00Z"})"), 2),
            QStringLiteral("Çevrimdışı · Mevcut paketlerini tamamlıyor"));
  EXPECT_EQ(order_sheet::courierListStatusLabel(rec(R"({"availability":"ONLINE"})"), 2),
            QStringLiteral("2 paket taşıyor"));
  // BUSY is shown as offline, and the two packages are not mentioned.
  EXPECT_EQ(order_sheet::courierListStatusLabel(rec(R"({"availability":"BUSY"})"), 2), QStringLiteral("Çevrimdışı"));

  struct Distance {
    double metres;
    const char* text;
  };
  // Below 1000 m the value is rounded to tens, with 10 m as the least: 4 would round to 0 and
  // shows as 10 m. The unit is chosen before rounding, so 995 becomes "1000 m" while 1000 becomes
  // "1,0 km". Kilometres keep one decimal: 12345 m gives 12,3.
  const Distance distances[] = {{4, "10 m"}, {995, "1000 m"}, {1000, "1,0 km"}, {12345, "12,3 km"}, {994, "990 m"}};
  for (const auto& d : distances)
    EXPECT_EQ(order_sheet::dispatchDistance(d.metres), QString::fromUtf8(d.text)) << d.metres;
  EXPECT_TRUE(order_sheet::dispatchDistance(1e300).endsWith(" km"));  // no overflow on absurd input
  // A negative distance falls under the same 10 m minimum.
  EXPECT_EQ(order_sheet::dispatchDistance(-1e300), "10 m");

  // 09:05 UTC is shown as 12:05, three hours ahead.
  EXPECT_EQ(order_sheet::deliveredRowText(rec(R"({"status":"DELIVERED","deliveredAt":"2026-05-02T09:05:00Z"})")),
            QStringLiteral("Teslim edildi 12:05"));
  // Delivery by the restaurant itself is enough for this short text; neither a status nor a time
  // is needed.
  EXPECT_EQ(order_sheet::deliveredRowText(rec(R"({"marketplaceFulfillment":"RESTAURANT_SELF"})")),
            QStringLiteral("KG"));
  // Only a positive amount to be collected in cash counts. A negative amount gives 0, digits given
  // as text are read, and another collection method gives 0 whatever the amount.
  EXPECT_EQ(order_sheet::rowCashKurus(rec(R"({"collectionMethod":"CASH","collectionAmountKurus":-5})")), 0);
  EXPECT_EQ(order_sheet::rowCashKurus(rec(R"({"collectionMethod":"CASH","collectionAmountKurus":"12500"})")), 12500);
  EXPECT_EQ(order_sheet::rowCashKurus(rec(R"({"collectionMethod":"POS","collectionAmountKurus":12500})")), 0);
  // One APPLIED return is enough, even with a PENDING one ahead of it in the list.
  EXPECT_TRUE(order_sheet::cashReturned(rec(R"({"cashReturns":[{"status":"PENDING"},{"status":"APPLIED"}]})")));
}

// What the map reads of an order besides the lists: whether it is closed (delivered or
// cancelled: a self-delivered order is finished for the lists but still on the map), and
// for an order that is not, its drop-off point, daily number and whether it waits for a
// courier.
TEST(SheetRows, FactsReadWhatTheMapDrawsOfAnOrder) {
  struct Case {
    const char* what;
    const char* order;
    bool closed, finished;
    std::optional<data::Point> dropoff;
    long long dailyNumber;
    bool waiting;
  };
  const data::Point moda{40.98, 29.03};
  // The delivered order carries a number, and a point too, yet the facts hold neither: once an
  // order is closed they stay at their defaults. An empty courier id counts as no courier, a
  // missing daily number reads as 0 and the text "12" as 12. An empty drop-off object gives no
  // point.
  const Case cases[] = {
      {"waiting",
       R"({"id":"o1","status":"CREATED","dailyNumber":7,"dropoff":{"point":{"latitude":40.98,"longitude":29.03}}})",
       false, false, moda, 7, true},
      {"offered to none",
       R"({"id":"o2","status":"OFFERED","activeCourierId":"","dropoff":{"point":{"latitude":40.98,"longitude":29.03}}})",
       false, false, moda, 0, true},
      {"assigned", R"({"id":"o3","status":"ASSIGNED","activeCourierId":"k1","dailyNumber":"12","dropoff":{}})", false,
       false, std::nullopt, 12, false},
      {"delivered",
       R"({"id":"o4","status":"DELIVERED","dailyNumber":9,"dropoff":{"point":{"latitude":40.98,"longitude":29.03}}})",
       true, true, std::nullopt, 0, false},
      {"cancelled", R"({"id":"o5","status":"CANCELLED","dailyNumber":9})", true, true, std::nullopt, 0, false},
      {"delivered by the restaurant",
       R"({"id":"o6","status":"CREATED","marketplaceFulfillment":"RESTAURANT_SELF","dailyNumber":3,"dropoff":{"point":{"latitude":40.98,"longitude":29.03}}})",
       false, true, moda, 3, true},
  };
  // The name of the case is printed with each failed check, which tells the cases apart inside one
  // test.
  for (const Case& c : cases) {
    const json::object order = rec(c.order);
    const order_sheet::OrderFacts f = order_sheet::factsOf(order);
    EXPECT_EQ(f.closed, c.closed) << c.what;
    EXPECT_EQ(f.finished, c.finished) << c.what;
    EXPECT_EQ(f.dropoff, c.dropoff) << c.what;
    EXPECT_EQ(f.dailyNumber, c.dailyNumber) << c.what;
    EXPECT_EQ(f.waitingForCourier, c.waiting) << c.what;
  }
}

// Whether an order stands in the courier pool: published there and held by no courier,
// each member read as given only when its text is not blank.
TEST(SheetRows, FactsTellWhetherAnOrderStandsInTheCourierPool) {
  struct Case {
    const char* what;
    const char* order;
    bool inPool;
  };
  // A courier id of null or blanks leaves the order in the pool, while the number 7 counts as a
  // courier because its text is not blank. The publishing time follows the same rule: a blank or
  // null one means the order was not published. The status changes none of these results.
  const Case cases[] = {
      {"published, no courier", R"({"id":"o1","status":"CREATED","courierPoolPublishedAt":"2026-05-02T09:00:00Z"})",
       true},
      {"published, a courier",
       R"({"id":"o2","status":"ASSIGNED","courierPoolPublishedAt":"2026-05-02T09:00:00Z","activeCourierId":"k1"})",
       false},
      {"published, a null courier",
       R"({"id":"o3","status":"CREATED","courierPoolPublishedAt":"2026-05-02T09:00:00Z","activeCourierId":null})",
       true},
      {"published, a blank courier",
       R"({"id":"o4","status":"OFFERED","courierPoolPublishedAt":"2026-05-02T09:00:00Z","activeCourierId":"  "})",
       true},
      {"a courier id that is a number",
       R"({"id":"o5","status":"ASSIGNED","courierPoolPublishedAt":"2026-05-02T09:00:00Z","activeCourierId":7})", false},
      {"published at a blank text", R"({"id":"o6","status":"CREATED","courierPoolPublishedAt":" "})", false},
      {"published at null", R"({"id":"o7","status":"CREATED","courierPoolPublishedAt":null})", false},
      {"never published", R"({"id":"o8","status":"CREATED"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(order_sheet::factsOf(rec(c.order)).inCourierPool, c.inPool) << c.what;
}
