/*
 * Pins down the order sheet's rules as functions of plain JSON: readiness timing and lateness,
 * time parsing, the operational day, merging of order lists, short texts and which commands an
 * order allows. Orders are built from JSON literals and, where time matters, stamped relative to
 * one fixed UTC instant, so results don't depend on when the tests run. The timing table goes
 * further than comparing outputs: it checks that the tone, the late flag and the instant lateness
 * begins agree with one another. Merged lists are reduced to a string of ids, which checks
 * membership and order together.
 */
#include "domain/order_sheet.h"

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

// Returns by value, so the object outlives the temporary parse result. A malformed literal throws
// from json::parse and fails the test that wrote it.
json::object rec(const char* text) { return json::parse(text).as_object(); }

// 10:00 UTC is 13:00 in Istanbul, well inside the operational day that begins at 01:00 UTC.
const QDateTime kNow(QDate(2026, 5, 2), QTime(10, 0), Qt::UTC);

// Negative offsets lie in the past. Milliseconds are written out because the rounding case needs
// them: at(300'200) gives 10:05:00.200.
QString at(qint64 msFromNow) { return kNow.addMSecs(msFromNow).toString(Qt::ISODateWithMs); }

// Takes the order by value, so a base order shared by several table rows stays unchanged.
json::object withTimes(json::object o, std::initializer_list<std::pair<const char*, qint64>> times) {
  for (const auto& [key, ms] : times) o[key] = at(ms).toStdString();
  return o;
}

QString ids(const order_sheet::OrderList& orders) {
  QStringList out;
  for (const auto* o : orders) out << QString::fromStdString(std::string(o->at("id").as_string()));
  return out.join(QLatin1Char(' '));
}

}  // namespace

TEST(OrderFacts, ReadinessTimingTable) {
  struct Case {
    const char* name;
    json::object order;
    const char* label;
    const char* text;
    TimingTone tone;
  };
  const json::object waiting = rec(R"({"status":"CREATED"})");
  // A preparedAt counts up: 419 s is 6 × 60 + 59, "06:59", and the tone changes at exactly 420 s
  // and 900 s. A readyAt counts down and rounds up, so 300.2 s reads as 301 s, "05:01". Manual
  // orders count from createdAt and go straight to danger at 300 s; without the MANUAL source the
  // same createdAt gives no time. A pickedUpAt outranks even a long overdue preparedAt.
  const Case cases[] = {
      {"prepared 419 s", withTimes(waiting, {{"preparedAt", -419'000}}), "Hazır", "06:59", TimingTone::success},
      {"prepared 420 s", withTimes(waiting, {{"preparedAt", -420'000}}), "Hazır", "07:00", TimingTone::warning},
      {"prepared 899 s", withTimes(waiting, {{"preparedAt", -899'000}}), "Hazır", "14:59", TimingTone::warning},
      {"prepared 900 s", withTimes(waiting, {{"preparedAt", -900'000}}), "Hazır", "15:00", TimingTone::danger},
      {"prepared ahead", withTimes(waiting, {{"preparedAt", 5'000}}), "Hazır", "00:00", TimingTone::success},
      {"ready 300.2 s ahead", withTimes(waiting, {{"readyAt", 300'200}}), "Hazırlanacak", "05:01", TimingTone::neutral},
      {"ready 300 s ahead", withTimes(waiting, {{"readyAt", 300'000}}), "Hazırlanacak", "05:00", TimingTone::warning},
      {"ready now", withTimes(waiting, {{"readyAt", 0}}), "Otomatik hazır", "00:00", TimingTone::danger},
      {"manual 299 s", withTimes(rec(R"({"status":"CREATED","source":"MANUAL"})"), {{"createdAt", -299'000}}), "Hazır",
       "04:59", TimingTone::success},
      {"manual 300 s", withTimes(rec(R"({"status":"CREATED","source":"MANUAL"})"), {{"createdAt", -300'000}}), "Hazır",
       "05:00", TimingTone::danger},
      {"no time", withTimes(waiting, {{"createdAt", -300'000}}), "Süre yok", "--:--", TimingTone::neutral},
      {"picked up", withTimes(rec(R"({"status":"ASSIGNED"})"), {{"pickedUpAt", -10'000}, {"preparedAt", -2'000'000}}),
       "Kurye aldı", "--:--", TimingTone::neutral},
      {"cancelled", rec(R"({"status":"CANCELLED"})"), "İptal edildi", "--:--", TimingTone::neutral},
      {"delivered", rec(R"({"status":"DELIVERED"})"), "Teslim edildi", "--:--", TimingTone::neutral},
      {"unparsable", rec(R"({"status":"CREATED","readyAt":"yarın","source":"MANUAL"})"), "Süre yok", "--:--",
       TimingTone::neutral},
  };
  // The rows are checked against three functions at once, so moving a threshold in one of them
  // without the others fails here.
  for (const Case& c : cases) {
    const ReadinessTiming t = order_sheet::readinessTiming(c.order, kNow);
    EXPECT_EQ(t.label, QString::fromUtf8(c.label)) << c.name;
    EXPECT_EQ(t.text, QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(t.tone, c.tone) << c.name;
    // Late is the danger tone on the waiting tab; it starts exactly at lateFrom, where
    // the readiness turns to danger.
    const bool late = order_sheet::sheetTabOf(c.order) == SheetTab::waiting && c.tone == TimingTone::danger;
    EXPECT_EQ(order_sheet::orderIsLate(c.order, kNow), late) << c.name;
    // Probes one millisecond before the boundary and the boundary itself. For a preparedAt the
    // danger tone starts 900 s later, for a manual createdAt 300 s later, and for a readyAt at
    // that very time.
    if (const auto from = order_sheet::lateFrom(c.order)) {
      EXPECT_NE(order_sheet::readinessTiming(c.order, *from - 1).tone, TimingTone::danger) << c.name;
      EXPECT_EQ(order_sheet::readinessTiming(c.order, *from).tone, TimingTone::danger) << c.name;
    } else {
      // An order without a lateness instant must not become late merely by waiting, so it is asked
      // again a day later.
      EXPECT_FALSE(order_sheet::orderIsLate(c.order, kNow.addDays(1))) << c.name;
    }
  }
  // A manual order at 300 s is late on the waiting tab, not once a courier holds it.
  json::object manual = withTimes(rec(R"({"status":"CREATED","source":"MANUAL"})"), {{"createdAt", -300'000}});
  EXPECT_TRUE(order_sheet::orderIsLate(manual, kNow));
  // The status stays CREATED; the courier id by itself takes the order out of lateness.
  manual["activeCourierId"] = "c1";
  EXPECT_FALSE(order_sheet::orderIsLate(manual, kNow));
}

TEST(OrderFacts, MinuteSecondAndTimes) {
  // Minutes are not carried into hours: 7627 s is 127 × 60 + 7. Negative durations clamp to zero.
  EXPECT_EQ(order_sheet::minuteSecond(7627), "127:07");
  EXPECT_EQ(order_sheet::minuteSecond(7507), "125:07");
  EXPECT_EQ(order_sheet::minuteSecond(-5), "00:00");
  EXPECT_EQ(order_sheet::timeOf(json::value("2026-05-02T10:00:00.250Z")), kNow.toMSecsSinceEpoch() + 250);
  // 13:00 at +03:00 is 10:00 UTC, so an explicit offset is applied and not dropped.
  EXPECT_EQ(order_sheet::timeOf(json::value("2026-05-02T13:00:00+03:00")), kNow.toMSecsSinceEpoch());
  // Digits beyond milliseconds are cut off: .123456 becomes 123 ms.
  EXPECT_EQ(order_sheet::timeOf(json::value("2026-05-02T10:00:00.123456Z")), kNow.toMSecsSinceEpoch() + 123);
  // A date the calendar doesn't have gives no time instead of rolling over into March. Text
  // without a time, numbers and null end the same way.
  EXPECT_FALSE(order_sheet::timeOf(json::value("2026-02-30T10:00:00Z")));
  EXPECT_FALSE(order_sheet::timeOf(json::value("")));
  EXPECT_FALSE(order_sheet::timeOf(json::value(12)));
  EXPECT_FALSE(order_sheet::timeOf(json::value()));
}

TEST(OrderFacts, OperationalDayTurnsAtFourIstanbul) {
  // 03:59:59 Istanbul on 2 May is 00:59:59 UTC.
  const auto before = order_sheet::operationalDay(QDateTime(QDate(2026, 5, 2), QTime(0, 59, 59), Qt::UTC));
  EXPECT_EQ(before.start(), QDateTime(QDate(2026, 5, 1), QTime(1, 0), Qt::UTC));
  EXPECT_EQ(before.end(), QDateTime(QDate(2026, 5, 2), QTime(1, 0), Qt::UTC));
  // 01:00 UTC is exactly 04:00 in Istanbul and already belongs to the new day, so the start is
  // inclusive and the end exclusive.
  const auto after = order_sheet::operationalDay(QDateTime(QDate(2026, 5, 2), QTime(1, 0), Qt::UTC));
  EXPECT_EQ(after.start(), QDateTime(QDate(2026, 5, 2), QTime(1, 0), Qt::UTC));
  EXPECT_EQ(after.end(), QDateTime(QDate(2026, 5, 3), QTime(1, 0), Qt::UTC));
  // Late evening UTC is already the next Istanbul date but the same operational day.
  const auto evening = order_sheet::operationalDay(QDateTime(QDate(2026, 5, 2), QTime(22, 30), Qt::UTC));
  EXPECT_EQ(evening, after);
}

TEST(OrderFacts, SheetSourceOrdersMergesCopiesAndKeepsTheDay) {
  const auto day = order_sheet::operationalDay(kNow);
  // The sheet's list holds plain pointers to orders, so these vectors must stay alive and
  // unresized until the ids are read. The repeated "a" must come out once.
  std::vector<json::object> live = {
      rec(R"({"id":"a","status":"CREATED","version":7})"),
      rec(R"({"id":"b","status":"ASSIGNED","version":3,"updatedAt":"2026-05-02T09:00:00Z"})"),
      rec(R"({"id":"y","status":"DELIVERED","version":2,"deliveredAt":"2026-05-01T23:00:00Z"})"),  // previous day
      rec(R"({"id":"a","status":"CREATED","version":7})"),
  };
  // For "b" the versions tie at 3, so the update times decide: 08:00 here loses to 09:00 in the
  // live list, and the order stays ASSIGNED.
  std::vector<json::object> delivered = {
      rec(R"({"id":"a","status":"DELIVERED","version":8,"deliveredAt":"2026-05-02T09:30:00Z"})"),  // newer copy wins
      rec(R"({"id":"b","status":"DELIVERED","version":3,"updatedAt":"2026-05-02T08:00:00Z","deliveredAt":"2026-05-02T09:40:00Z"})"),
      rec(R"({"id":"d","status":"DELIVERED","createdAt":"2026-05-02T05:00:00Z"})"),  // placed by createdAt
      rec(R"({"id":"s","status":"ASSIGNED","marketplaceFulfillment":"RESTAURANT_SELF"})"),  // no finish time
      rec(R"({"id":"c","status":"DELIVERED","deliveredAt":"2026-05-02T09:30:00Z"})"),
  };
  std::vector<json::object> cancelled = {
      rec(R"({"id":"x","status":"CANCELLED","cancelledAt":"2026-05-02T08:00:00Z"})"),
      rec(R"({"id":"k","status":"ASSIGNED","version":1})"),  // not finished, not live: not shown
  };
  const auto out = order_sheet::sheetSourceOrders(order_sheet::refs(live), order_sheet::refs(delivered),
                                                  order_sheet::refs(cancelled), day);
  // "y" finished at 23:00 UTC on 1 May, before the day starts at 01:00 UTC, and drops out. "x"
  // follows "d" although 08:00 is later than 05:00, so the order is not by time alone.
  EXPECT_EQ(ids(out), "b a c d x");

  // Equal versions and equal or unparsable update times keep the first copy.
  const auto kept = rec(R"({"id":"a","version":7,"updatedAt":"2026-05-02T09:00:00Z"})");
  EXPECT_FALSE(order_sheet::newerOrderCopy(rec(R"({"id":"a","version":7,"updatedAt":"2026-05-02T09:00:00Z"})"), kept));
  EXPECT_FALSE(order_sheet::newerOrderCopy(rec(R"({"id":"a","version":7,"updatedAt":"bozuk"})"), kept));
  // With equal versions a single second is enough to replace the kept copy.
  EXPECT_TRUE(order_sheet::newerOrderCopy(rec(R"({"id":"a","version":7,"updatedAt":"2026-05-02T09:00:01Z"})"), kept));
  // The version is compared first; a later update time can't rescue version 6 against 7.
  EXPECT_FALSE(order_sheet::newerOrderCopy(rec(R"({"id":"a","version":6,"updatedAt":"2026-05-02T11:00:00Z"})"), kept));
}

TEST(OrderFacts, HistoryFilterAndShortTexts) {
  EXPECT_TRUE(order_sheet::shownInCenterHistory(rec(R"({"status":"DELIVERED"})")));
  // Deliveries carried out by the marketplace are left out of the centre's history;
  // RESTAURANT_SELF below shows that a marketplace order as such is not.
  EXPECT_FALSE(order_sheet::shownInCenterHistory(rec(R"({"status":"DELIVERED","marketplaceDeliveryType":"GO"})")));
  EXPECT_FALSE(order_sheet::shownInCenterHistory(rec(R"({"status":"DELIVERED","marketplaceFulfillment":"PLATFORM"})")));
  EXPECT_TRUE(order_sheet::shownInCenterHistory(rec(R"({"status":"DELIVERED","marketplaceFulfillment":"RESTAURANT_SELF"})")));

  // A daily number of 0 counts as none, so the code falls back to the id.
  EXPECT_EQ(order_sheet::orderShortCode(rec(R"({"dailyNumber":0,"id":"o-9"})")), "o-9");
  // Istanbul is three hours ahead, so 21:05 UTC wraps past midnight to 00:05.
  EXPECT_EQ(order_sheet::istanbulClock(json::value("2026-05-02T21:05:00Z")), "00:05");
  EXPECT_EQ(order_sheet::istanbulClock(json::value()), "");

  // The dropoffArea wins over the address components, and its parts are trimmed before joining.
  EXPECT_EQ(order_sheet::dropoffAreaLabel(rec(
                R"({"dropoffArea":{"district":" Kadıköy ","neighborhood":"Moda Mahallesi"},"dropoff":{"components":{"district":"X"}}})")),
            QStringLiteral("Kadıköy, Moda Mahallesi"));
  EXPECT_EQ(order_sheet::dropoffAreaLabel(rec(R"({"dropoff":{"components":{"district":"Üsküdar","neighborhood":""}}})")),
            QStringLiteral("Üsküdar"));
  // The full text is split at commas, blank parts are skipped and the first two that remain are
  // kept, which drops the trailing district.
  EXPECT_EQ(order_sheet::dropoffAreaLabel(rec(R"({"dropoff":{"fullText":" , Caferağa Mah. , Moda Cad. No:5, Kadıköy"}})")),
            QStringLiteral("Caferağa Mah., Moda Cad. No:5"));
  // The label is the last fallback and is returned as stored, spaces included.
  EXPECT_EQ(order_sheet::dropoffAreaLabel(rec(R"({"dropoff":{"label":" Ev "}})")), QStringLiteral(" Ev "));
}

TEST(OrderFacts, CommandPredicates) {
  // Gives both ends of the trip a resolved point, which an order must have before it can be
  // reported as out of the pool.
  const auto resolved = [](json::object o) {
    o["pickup"] = json::object{{"resolutionStatus", "RESOLVED"}, {"point", json::object{{"latitude", 40.98}, {"longitude", 29.02}}}};
    o["dropoff"] = json::object{{"resolutionStatus", "RESOLVED"}, {"point", json::object{{"latitude", 40.99}, {"longitude", 29.03}}}};
    return o;
  };
  EXPECT_TRUE(order_sheet::selectableForCourierDispatch(rec(R"({"status":"SCHEDULED"})")));
  EXPECT_FALSE(order_sheet::selectableForCourierDispatch(rec(R"({"status":"OFFERED"})")));
  // An OFFERED order can be selected once it has been published to the courier pool; the same
  // status without that time is refused above.
  EXPECT_TRUE(order_sheet::selectableForCourierDispatch(rec(R"({"status":"OFFERED","courierPoolPublishedAt":"2026-05-02T09:00:00Z"})")));
  EXPECT_FALSE(order_sheet::selectableForCourierDispatch(rec(R"({"status":"CREATED","returnFlow":{"status":"RETURN_REQUESTED"}})")));
  EXPECT_FALSE(order_sheet::cancelledCanReopen(rec(R"({"status":"CANCELLED","returnFlow":{"status":"EN_ROUTE_TO_RESTAURANT"}})")));
  // A provider made of blanks counts as no provider, so the order is still treated as purely
  // manual.
  EXPECT_TRUE(order_sheet::deliveredCanReopen(rec(R"({"status":"DELIVERED","source":"MANUAL","marketplaceProvider":" "})")));
  EXPECT_FALSE(order_sheet::deliveredCanReopen(rec(R"({"status":"DELIVERED","source":"MANUAL","marketplaceProvider":"Yemekçi"})")));
  EXPECT_TRUE(order_sheet::courierChangeAllowed(rec(R"({"status":"AT_PICKUP","activeCourierId":"c1"})")));
  // The pickup time blocks the change even though the status still says AT_PICKUP.
  EXPECT_FALSE(order_sheet::courierChangeAllowed(rec(R"({"status":"AT_PICKUP","activeCourierId":"c1","pickedUpAt":"2026-05-02T09:00:00Z"})")));
  EXPECT_TRUE(order_sheet::unassignAvailable(rec(R"({"status":"PICKED_UP","activeCourierId":"c1"})")));
  EXPECT_FALSE(order_sheet::unassignAvailable(rec(R"({"status":"CREATED","activeCourierId":"c1"})")));

  EXPECT_EQ(order_sheet::poolStateOf(resolved(rec(R"({"status":"CREATED"})"))), PoolState::outOfPool);
  // A published order is in the pool even with no addresses on it; resolution matters for the
  // out-of-pool state.
  EXPECT_EQ(order_sheet::poolStateOf(rec(R"({"status":"OFFERED","courierPoolPublishedAt":"2026-05-02T09:00:00Z"})")),
            PoolState::inPool);
  EXPECT_FALSE(order_sheet::poolStateOf(rec(R"({"status":"CREATED"})")));  // unresolved addresses
  EXPECT_FALSE(order_sheet::poolStateOf(resolved(rec(R"({"status":"CREATED","sharedToPool":true})"))));
  // The text "true" is not the boolean true, so it doesn't count as shared and a pool state is
  // still given.
  EXPECT_TRUE(order_sheet::poolStateOf(resolved(rec(R"({"status":"CREATED","sharedToPool":"true"})"))));
  EXPECT_FALSE(order_sheet::poolStateOf(resolved(rec(R"({"status":"DELIVERED"})"))));
}
