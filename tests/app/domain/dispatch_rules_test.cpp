/*
 * Checks the dispatch rules as plain functions over JSON records: whether an order may be assigned
 * by hand or published to the pool, how a courier's route estimate is keyed, validated, ranked and
 * worded, and how the arrival countdown reads. The helpers build a record that passes, and the
 * cases override a few of its fields, so a failure points at the field that caused it. No state is
 * shared between the tests, and the current time is passed in rather than read from the clock.
 */
#include "domain/dispatch_rules.h"

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

json::object rec(const char* text) { return json::parse(text).as_object(); }

// Each change replaces a whole top-level key and merges nothing. A case that passes a "pickup"
// holding only a point therefore also drops its resolutionStatus, which is what the "unresolved"
// case relies on.
json::object eligible(std::initializer_list<std::pair<const char*, json::value>> changes = {}) {
  json::object o = rec(R"({"id":"o1","centerId":"cnt","status":"CREATED",
    "pickup":{"resolutionStatus":"RESOLVED","point":{"latitude":40.98,"longitude":29.02}},
    "dropoff":{"resolutionStatus":"RESOLVED","point":{"latitude":40.99,"longitude":29.03}}})");
  for (const auto& [k, v] : changes) o[k] = v;
  return o;
}

// The extra text is spliced in before the closing brace, so it must start with a comma. It may
// repeat a key already present: Boost.JSON keeps the last duplicate, so the extra value wins.
json::object fit(const char* extra = "") {
  return rec((std::string(R"({"status":"AVAILABLE","pickupEtaSeconds":120,"incrementalDurationSeconds":300,
    "incrementalDistanceMeters":1240,"quality":"ROUTED_STANDARD_APPROXIMATION","zoneFit":{"status":"IN_ZONE"})") +
              extra + "}")
                 .c_str());
}

}  // namespace

TEST(DispatchRules, ManualEligibilityTable) {
  struct Case {
    const char* name;
    json::object order;
    bool expected;
  };
  // Several rows come in pairs that show what lifts a refusal: OFFERED passes once
  // courierPoolPublishedAt is set, a PENDING decision passes with preparedAt or in SCHEDULED, and
  // another centerId passes when fulfillingCenterId is "cnt". The bad point is resolved but has
  // latitude 91, beyond the limit of 90.
  const Case cases[] = {
      {"plain", eligible(), true},
      {"other centre", eligible({{"centerId", "x"}}), false},
      {"fulfilled here", eligible({{"centerId", "x"}, {"fulfillingCenterId", "cnt"}}), true},
      {"has courier", eligible({{"activeCourierId", "c1"}}), false},
      {"marketplace fulfilled", eligible({{"marketplaceDeliveryType", "GO"}}), false},
      {"offered", eligible({{"status", "OFFERED"}}), false},
      {"offered in pool", eligible({{"status", "OFFERED"}, {"courierPoolPublishedAt", "2026-05-02T09:00:00Z"}}), true},
      {"return", eligible({{"returnFlow", json::object{{"status", "AWAITING_CENTER_DECISION"}}}}), false},
      {"provider ahead", eligible({{"marketplaceSyncStatus", "PROVIDER_STATE_AHEAD"}}), false},
      {"test package", eligible({{"marketplaceTestPackage", true}}), false},
      {"pending created", eligible({{"marketplaceDecision", "PENDING"}}), false},
      {"pending created prepared",
       eligible({{"marketplaceDecision", "PENDING"}, {"preparedAt", "2026-05-02T09:00:00Z"}}), true},
      {"pending scheduled", eligible({{"marketplaceDecision", "PENDING"}, {"status", "SCHEDULED"}}), true},
      {"provider not accepted", eligible({{"marketplaceProvider", "Yemekçi"}}), false},
      {"provider accepted", eligible({{"marketplaceProvider", "Yemekçi"}, {"marketplaceDecision", "ACCEPTED"}}), true},
      {"unresolved",
       eligible({{"pickup", json::object{{"point", json::object{{"latitude", 40.98}, {"longitude", 29.02}}}}}}), false},
      {"bad point",
       eligible({{"dropoff", json::object{{"resolutionStatus", "RESOLVED"},
                                          {"point", json::object{{"latitude", 91}, {"longitude", 29}}}}}}),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(dispatch::dispatchOrderEligible(c.order, "cnt"), c.expected) << c.name;
  EXPECT_TRUE(dispatch::poolPublishable(rec(R"({"status":"SCHEDULED"})")));
  EXPECT_FALSE(dispatch::poolPublishable(rec(R"({"status":"OFFERED"})")));
  EXPECT_FALSE(dispatch::poolPublishable(rec(R"({"status":"CREATED","sharedToPool":true})")));
}

TEST(DispatchRules, FitEstimates) {
  // The order ids are sorted into the key, so the same selection finds the same estimate whatever
  // order it was picked in.
  EXPECT_EQ(dispatch_fit::fitId("c1", {"o7", "o2"}), "c1:o2,o7");
  EXPECT_EQ(dispatch_fit::fitId("c1", {"b", "a"}), dispatch_fit::fitId("c1", {"a", "b"}));

  EXPECT_TRUE(dispatch_fit::validFit(fit()));
  // A number sent as text is refused, not converted.
  EXPECT_FALSE(dispatch_fit::validFit(rec(
      R"({"status":"AVAILABLE","pickupEtaSeconds":"120","incrementalDurationSeconds":1,"incrementalDistanceMeters":1})")));
  EXPECT_FALSE(dispatch_fit::validFit(rec(
      R"({"status":"UNAVAILABLE","pickupEtaSeconds":1,"incrementalDurationSeconds":1,"incrementalDistanceMeters":1})")));
  EXPECT_FALSE(dispatch_fit::validFit(rec(
      R"({"status":"AVAILABLE","pickupEtaSeconds":-1,"incrementalDurationSeconds":1,"incrementalDistanceMeters":1})")));

  // A negative result puts the first estimate ahead; here 120 s to the pickup beats 121 s.
  EXPECT_LT(dispatch_fit::comparePackageFits(fit(), fit(R"(,"pickupEtaSeconds":121)"), 0), 0);
  // The zone outweighs the time: 1 s of added duration in WITHIN_OVERFLOW still loses to 300 s in
  // IN_ZONE.
  EXPECT_GT(dispatch_fit::comparePackageFits(
                fit(R"(,"zoneFit":{"status":"WITHIN_OVERFLOW"},"incrementalDurationSeconds":1)"), fit(), 0),
            0);
  // Quality comes before duration too: a fallback estimate of 300 s ranks behind a routed one of
  // 900 s.
  EXPECT_GT(dispatch_fit::comparePackageFits(fit(R"(,"quality":"ESTIMATED_FALLBACK")"),
                                             fit(R"(,"incrementalDurationSeconds":900)"), 1),
            0);
  EXPECT_EQ(dispatch_fit::comparePackageFits(fit(), fit(), 1), 0);
  EXPECT_EQ(dispatch_fit::zoneRank(rec("{}")), 3);

  const auto package = fit(R"(,"deliveryDurationSeconds":600,"deliveryDistanceMeters":2500)");
  EXPECT_EQ(dispatch_fit::fitLabel(&package, 0),
            QStringLiteral("Restorana 2 dk\nPaket görevi 10 dk · 2,5 km · Ana bölgede"));
  // With 1 as the last argument the second line shows the added 300 s and 1240 m instead of the
  // package's own 600 s and 2500 m.
  EXPECT_EQ(dispatch_fit::fitLabel(&package, 1),
            QStringLiteral("Restorana 2 dk\nRotaya +5 dk · +1,2 km · Ana bölgede"));
  // Minutes round up, so 61 s reads as 2 dk, and the fallback quality adds the "~". Without
  // delivery figures the package line uses the incremental ones, 300 s and 1240 m.
  const auto rough =
      fit(R"(,"quality":"ESTIMATED_FALLBACK","pickupEtaSeconds":61,"zoneFit":{"status":"OUTSIDE_PREFERENCE"})");
  EXPECT_EQ(dispatch_fit::fitLabel(&rough, 0),
            QStringLiteral("Restorana ~2 dk\nPaket görevi ~5 dk · 1,2 km · Bölge dışında"));
  EXPECT_EQ(dispatch_fit::fitLabel(nullptr, 0), QStringLiteral("Rota hesaplanamadı"));

  struct Distance {
    double metres;
    const char* text;
  };
  // Metres round to tens after the unit is chosen, so 995 gives "1000 m" and not kilometres. Only
  // the first entry names its type, because the list's type is deduced from it.
  for (const Distance& d : {Distance{0, "0 m"}, {994, "990 m"}, {995, "1000 m"}, {1240, "1,2 km"}})
    EXPECT_EQ(dispatch_fit::routeDistance(d.metres), QString::fromUtf8(d.text)) << d.metres;
  EXPECT_EQ(dispatch_fit::routeDistance(-2), "0 m");
  EXPECT_TRUE(dispatch_fit::routeDistance(-1e300).endsWith(" m"));  // no overflow on absurd input
  // Converting a double this large to an integer is undefined in C++, so the label has to bound it
  // first; the test leaves the resulting number open.
  const auto absurd = fit(R"(,"deliveryDurationSeconds":1e300)");
  EXPECT_TRUE(dispatch_fit::fitLabel(&absurd, 0).contains("Paket görevi "));
}

TEST(DispatchRules, ArrivalLabel) {
  const QDateTime now(QDate(2026, 5, 2), QTime(10, 0), Qt::UTC);
  const auto order = rec(R"({"activeCourierId":"c1"})");
  const auto row = [](const char* extra) {
    return rec((std::string(R"({"courierId":"c1","target":"RESTAURANT","status":"AVAILABLE","distanceMeters":1240)") +
                extra + "}")
                   .c_str());
  };
  // Seconds round up as well: 61.2 s left reads as 01:02.
  const auto soon = row(R"(,"etaAt":"2026-05-02T10:01:01.200Z")");
  EXPECT_EQ(dispatch_fit::arrivalLabel(&soon, order, now), QStringLiteral("Tahmini varış 01:02 · 1,2 km"));
  // A time already past stops at 00:00 instead of going negative, and a distance sent as text
  // shows as a dash.
  const auto passed = row(R"(,"etaAt":"2026-05-02T09:59:00Z","distanceMeters":"12")");
  EXPECT_EQ(dispatch_fit::arrivalLabel(&passed, order, now), QStringLiteral("Tahmini varış 00:00 · —"));
  const auto arrived = row(R"(,"status":"ARRIVED")");
  EXPECT_EQ(dispatch_fit::arrivalLabel(&arrived, order, now), QStringLiteral("Kurye geldi · 00:00"));
  // The row belongs to c2 while the order's courier is c1, so neither its time nor its distance is
  // shown.
  const auto other = row(R"(,"courierId":"c2","etaAt":"2026-05-02T10:01:00Z")");
  EXPECT_EQ(dispatch_fit::arrivalLabel(&other, order, now), QStringLiteral("Tahmini varış --:-- · —"));
  // Minutes do not roll over into hours: two hours read as 120:00.
  const auto far = row(R"(,"etaAt":"2026-05-02T12:00:00Z")");
  EXPECT_EQ(dispatch_fit::arrivalLabel(&far, order, now), QStringLiteral("Tahmini varış 120:00 · 1,2 km"));
  EXPECT_EQ(dispatch_fit::arrivalLabel(nullptr, order, now), QStringLiteral("Tahmini varış --:-- · —"));
  // An arrival without a courier is no arrival of an order without one.
  const auto nobodys = rec(R"({"target":"RESTAURANT","status":"ARRIVED","etaAt":"2026-05-02T10:01:00Z"})");
  EXPECT_EQ(dispatch_fit::arrivalLabel(&nobodys, rec("{}"), now), QStringLiteral("Tahmini varış --:-- · —"));
  // An empty courier id on the order counts as no courier, just like a missing one.
  EXPECT_EQ(dispatch_fit::arrivalLabel(&nobodys, rec(R"({"activeCourierId":""})"), now),
            QStringLiteral("Tahmini varış --:-- · —"));
}
