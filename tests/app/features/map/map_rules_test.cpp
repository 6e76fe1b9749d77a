/*
 * Checks the rules behind a map on hand-made JSON records and points: which markers share a spot,
 * how names stack, when a restaurant's alert level rises, which couriers are drawn, what a stored
 * marker filter means, which zone polygons appear and where the camera goes. Rules that have a
 * second, quicker form, such as alert facts, courier members and the sweep for near points, are
 * held against a plainer reading of the same data. Times are fixed strings and random points come
 * from a fixed seed, and each test builds its own inputs through small helpers, so the tests do
 * not depend on their order.
 */
#include "core/memory_preferences.h"
#include "features/map/courier_appearance.h"
#include "features/map/map_camera_rules.h"
#include "features/map/map_marker_filter.h"
#include "features/map/map_presentation.h"
#include "features/map/zone_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <numeric>
#include <random>

namespace json = boost::json;
using namespace map_presentation;

namespace {
json::object obj(const char* text) { return json::parse(text).as_object(); }
// A point `metres` north of the base point (a degree of latitude here is about 111,050 m).
data::Point north(const data::Point& base, double metres) {
  data::Point p = base;
  // Bisection over the added latitude. The upper end must overshoot the target, and dividing by
  // 100,000 does that because a degree is longer than 100,000 m: for 500 m it is 0.005 degree,
  // about 555 m.
  double lo = 0, hi = metres / 100000.0;
  for (int i = 0; i < 80; ++i) {
    // The wanted offset stays between lo and hi: a point still too near raises lo, any other
    // lowers hi. Eighty halvings go far below what a double can tell apart, so the last midpoint
    // is good enough to return.
    const double mid = (lo + hi) / 2;
    p.latitude = base.latitude + mid;
    (vincentyMeters(base, p) < metres ? lo : hi) = mid;
  }
  return p;
}
const data::Point kBase{40.99, 29.03};
}  // namespace

TEST(MapPresentation, DistanceIsRoundedAndNaNNeverJoins) {
  // The distance is rounded to whole metres before it is compared: 19.4 m becomes 19 and joins,
  // 19.6 m becomes 20 and does not.
  EXPECT_TRUE(withinSpot(kBase, north(kBase, 19.4)));
  EXPECT_FALSE(withinSpot(kBase, north(kBase, 19.6)));
  // Nearly antipodal points: Vincenty does not settle; such a distance never joins and
  // counts as beyond 100 m.
  const data::Point a{0, 0}, b{0.5, 179.7};
  EXPECT_TRUE(std::isnan(mapDistance(a, b)));
  EXPECT_FALSE(withinSpot(a, b));
  const json::object courier = obj(R"({"id": "c1", "currentLocation": {"latitude": 0, "longitude": 0}})");
  const std::vector<json::object> orders{obj(
      R"({"id": "o1", "activeCourierId": "c1", "status": "ASSIGNED", "dropoff": {"point": {"latitude": 0.5, "longitude": 179.7}}})")};
  EXPECT_TRUE(courierDirection(courier, orders).has_value());
}

TEST(MapPresentation, GroupsChainAndStackLabels) {
  // Couriers 1 and 3 are 30 m apart, too far to join directly, but each is 15 m from courier 2, so
  // all three form one group. The restaurant 500 m away has no partner and is left out of the
  // result, whose size of 3 counts grouped markers and not groups.
  const auto b = north(kBase, 15), c = north(kBase, 30);
  const auto groups = mapSpotGroups({{MapSpotKind::courier, "1", kBase}, {MapSpotKind::courier, "2", b},
                                     {MapSpotKind::courier, "3", c}, {MapSpotKind::restaurant, "4", north(kBase, 500)}});
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups.value("courier:1"), groups.value("courier:3"));
  EXPECT_FALSE(groups.contains("restaurant:4"));

  // The two destinations are 10 m apart and so stand on one spot. They are passed in reverse, yet
  // "a" keeps its place and "b" rises by 18: the stacking order comes from the labels themselves,
  // not from the list. A label that need not move has no entry at all.
  MapStackLabel first{MapSpotKind::destination, "a", kBase, true, 10, std::nullopt, "x", 3};
  MapStackLabel second{MapSpotKind::destination, "b", north(kBase, 10), true, 10, std::nullopt, "y", 7};
  const auto lifts = stackMapLabels({second, first});
  EXPECT_FALSE(lifts.contains("destination:a"));
  EXPECT_DOUBLE_EQ(lifts.value("destination:b"), 18);

  // A courier whose flag is false still pushes the restaurant's name up. The lift is the courier's
  // 26.0 less the restaurant's own 9, which gives 17.
  MapStackLabel courierHidden{MapSpotKind::courier, "c", kBase, false, 20, 26.0, "K", 0};
  MapStackLabel restaurant{MapSpotKind::restaurant, "r", north(kBase, 5), true, 9, std::nullopt, "R", 0};
  EXPECT_DOUBLE_EQ(stackMapLabels({courierHidden, restaurant}).value("restaurant:r"), 17);
}

TEST(MapPresentation, AlertLevels) {
  const QDateTime now = QDateTime::fromString("2026-03-10T12:00:00Z", Qt::ISODate);
  auto level = [&](const char* text) { return restaurantAlertLevel(std::vector<json::object>{obj(text)}, now); };
  // A manual order is judged by its age: created at 11:54 it is 6 minutes old at noon, which is
  // level 2, while a creation time in the future gives 0.
  EXPECT_EQ(level(R"({"status": "CREATED", "source": "MANUAL", "createdAt": "2026-03-10T11:54:00Z"})"), 2);
  EXPECT_EQ(level(R"({"status": "CREATED", "source": "MANUAL", "createdAt": "2026-03-10T12:04:00Z"})"), 0);
  // Other orders are judged by their ready time: 1 minute past it is level 2 and 15 minutes past
  // it is level 3. The creation an hour earlier does not count, as the 0 for a ready time still to
  // come shows.
  EXPECT_EQ(level(R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "readyAt": "2026-03-10T11:59:00Z"})"), 2);
  EXPECT_EQ(level(R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "readyAt": "2026-03-10T11:45:00Z"})"), 3);
  EXPECT_EQ(level(R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "readyAt": "2026-03-10T12:10:00Z"})"), 0);
  // An order already prepared raises level 1 even before its ready time. Once a courier has been
  // assigned the status alone silences the order, as the last case shows for a manual order an
  // hour old.
  EXPECT_EQ(level(R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "preparedAt": "2026-03-10T11:50:00Z", "readyAt": "2026-03-10T12:10:00Z"})"), 1);
  EXPECT_EQ(level(R"({"status": "ASSIGNED", "source": "MANUAL", "createdAt": "2026-03-10T11:00:00Z"})"), 0);
}

// An order's alert facts, read once, give its level at every instant as the order itself
// does, and the instant they name for the next change holds the level until then.
TEST(MapPresentation, AlertFactsGiveTheOrdersLevelAtEveryInstant) {
  // The samples mix what can change the outcome: manual and other orders, a ready time before or
  // after the prepared time, a creation time later than both, a courier id that is set or empty,
  // and marketplace fields. The expected level is not written down; it is what
  // restaurantAlertLevel says of the same order.
  const char* orders[] = {
      R"({"status": "CREATED", "source": "MANUAL", "createdAt": "2026-03-10T11:54:00Z"})",
      R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "readyAt": "2026-03-10T11:59:00Z"})",
      R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "preparedAt": "2026-03-10T11:50:00Z", "readyAt": "2026-03-10T12:10:00Z"})",
      R"({"status": "OFFERED", "createdAt": "2026-03-10T11:30:00Z", "preparedAt": "2026-03-10T12:05:00Z", "readyAt": "2026-03-10T11:40:00Z"})",
      R"({"status": "SCHEDULED", "createdAt": "2026-03-10T12:00:00Z", "readyAt": "2026-03-10T11:40:00Z", "preparedAt": "2026-03-10T11:45:00Z"})",
      R"({"status": "CREATED", "createdAt": "2026-03-10T12:00:00Z", "readyAt": "2026-03-10T11:40:00Z"})",
      R"({"status": "CREATED", "source": "MANUAL", "createdAt": "2026-03-10T11:54:00Z", "activeCourierId": "k1"})",
      R"({"status": "CREATED", "source": "MANUAL", "createdAt": "2026-03-10T11:54:00Z", "activeCourierId": ""})",
      R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "readyAt": "2026-03-10T11:59:00Z", "marketplaceDecision": "PENDING"})",
      R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "preparedAt": "2026-03-10T11:10:00Z", "marketplaceProvider": "x"})",
      R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "readyAt": "2026-03-10T11:59:00Z", "marketplaceSyncStatus": "PROVIDER_STATE_AHEAD"})",
      R"({"status": "CREATED", "createdAt": "2026-03-10T11:00:00Z", "readyAt": "2026-03-10T11:59:00Z", "marketplaceTestPackage": true})",
      R"({"status": "ASSIGNED", "source": "MANUAL", "createdAt": "2026-03-10T11:00:00Z"})",
  };
  const QDateTime start = QDateTime::fromString("2026-03-10T11:00:00Z", Qt::ISODate);
  for (const char* text : orders) {
    SCOPED_TRACE(text);
    const json::object order = obj(text);
    // The facts are taken once, outside the loop, so nothing in them may depend on the current
    // time.
    const OrderAlert alert = orderAlert(order);
    // every half minute over two hours, and the instants either side of each change
    for (int step = 0; step <= 240; ++step) {
      const QDateTime now = start.addSecs(30 * step);
      const qint64 ms = now.toMSecsSinceEpoch();
      // The largest value stands for "no further change". It is set anew for each instant, so that
      // an answer from the step before cannot pass for a new one.
      qint64 changes = std::numeric_limits<qint64>::max();
      const int level = alertLevelAt(alert, ms, changes);
      ASSERT_EQ(level, restaurantAlertLevel(std::vector<json::object>{order}, now))
          << now.toString(Qt::ISODate).toStdString();
      // The change has to lie strictly ahead. A caller that waited for an instant equal to now
      // would wake at once, find the same state and make no progress.
      ASSERT_GT(changes, ms);
      if (changes == std::numeric_limits<qint64>::max()) continue;
      // One millisecond before the named change the level must still be the present one. A manual
      // order of 11:54 is at level 1 at 11:55 and reaches level 2 at 11:59, so an instant named
      // later than that would already show level 2 here.
      const QDateTime before = QDateTime::fromMSecsSinceEpoch(changes - 1, Qt::UTC);
      ASSERT_EQ(restaurantAlertLevel(std::vector<json::object>{order}, before), level);
    }
  }
}

// Manual orders read their creation time whatever its written form: offsets, milliseconds,
// other fractions, local times and impossible dates must read as Qt reads them.
TEST(MapPresentation, AlertLevelsReadEveryTimeFormLikeQt) {
  const QDateTime now = QDateTime::fromString("2026-03-10T12:00:00Z", Qt::ISODate);
  // Several forms sit right at a limit. 14:54+03:00 is 11:54 UTC, 6 minutes old and level 2;
  // 09:46-02:15 is 12:01 UTC, in the future and level 0; 11:44:59.999 is just over 15 minutes old
  // and level 3; 11:55:00.001 is just under 5 minutes old and level 1.
  const char* forms[] = {
      "2026-03-10T11:54:00Z",      "2026-03-10T11:54:00.999Z", "2026-03-10T11:45:00.000Z", "2026-03-10T14:54:00+03:00",
      "2026-03-10T09:46:00-02:15", "2026-03-10T11:54:00.5Z",   "2026-03-10T11:54:00.12345Z", "2026-03-10T11:54:00",
      "2026-02-30T11:54:00Z",      "2026-03-10T24:00:00Z",     "2026-03-10T11:54Z",        "2026-03-10 11:54:00Z",
      "2026-03-10T11:54:00+0300",  "garbage",                  "2026-03-10T11:44:59.999Z", "2026-03-10T11:55:00.001Z",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    const std::string text = std::string(R"({"status": "CREATED", "source": "MANUAL", "createdAt": ")") + form + "\"}";
    // Qt itself supplies the expected time, first with milliseconds and then without. A form with
    // no offset is read as local time, so its level depends on the time zone of the machine, and a
    // level written down here would hold in some zones only.
    QDateTime qt = QDateTime::fromString(QString::fromUtf8(form), Qt::ISODateWithMs);
    if (!qt.isValid()) qt = QDateTime::fromString(QString::fromUtf8(form), Qt::ISODate);
    int expected = 0;
    // A time that Qt cannot read leaves level 0, as does one later than now. One equal to now does
    // not: it counts as zero minutes old and gives level 1.
    if (qt.isValid() && !(now < qt)) {
      // Integer division drops the started minute, so 4 minutes 59.999 seconds counts as 4 and
      // stays at level 1.
      const qint64 minutes = qt.msecsTo(now) / 60000;
      expected = minutes < 5 ? 1 : minutes < 15 ? 2 : 3;
    }
    EXPECT_EQ(restaurantAlertLevel(std::vector<json::object>{obj(text.c_str())}, now), expected);
  }
}

// The route order of a courier: assignment time (creation time without one), then id,
// compared as texts; a numeric courier id matches its text.
TEST(MapPresentation, StopSequenceOrder) {
  // Orders "d", "e" and "f" each miss one condition: "d" is delivered, "e" belongs to courier 8
  // and "f" has no drop-off point. All three carry the time 08:00, so any of them let through by
  // mistake would come first in the sequence.
  const std::vector<json::object> orders{
      obj(R"({"id": "b", "activeCourierId": 7, "status": "ASSIGNED", "createdAt": "2026-03-10T10:00:00Z", "dropoff": {"point": {"latitude": 41, "longitude": 29}}})"),
      obj(R"({"id": "a", "activeCourierId": "7", "status": "ASSIGNED", "courierAssignedAt": "2026-03-10T10:00:00Z", "dropoff": {"point": {"latitude": 41, "longitude": 29}}})"),
      obj(R"({"id": "c", "activeCourierId": "7", "status": "PICKED_UP", "courierAssignedAt": "2026-03-10T09:00:00Z", "dropoff": {"point": {"latitude": 41.01, "longitude": 29}}})"),
      obj(R"({"id": "d", "activeCourierId": "7", "status": "DELIVERED", "courierAssignedAt": "2026-03-10T08:00:00Z", "dropoff": {"point": {"latitude": 41, "longitude": 29}}})"),
      obj(R"({"id": "e", "activeCourierId": "8", "status": "ASSIGNED", "createdAt": "2026-03-10T08:00:00Z", "dropoff": {"point": {"latitude": 41, "longitude": 29}}})"),
      obj(R"({"id": "f", "activeCourierId": "7", "status": "ASSIGNED", "createdAt": "2026-03-10T08:00:00Z"})"),
  };
  QStringList ids;
  for (const json::object* o : courierStopSequence(QStringLiteral("7"), orders)) ids << QString::fromUtf8(o->at("id").as_string().c_str());
  // "c" leads with 09:00. "a" was assigned at 10:00 and "b" falls back on its creation at 10:00,
  // so the two tie and the id decides.
  EXPECT_EQ(ids, (QStringList{"c", "a", "b"}));
  // the heading points at the last stop ("b", due north of a courier 2 km south of it)
  const auto heading = courierDirection(obj(R"({"id": 7, "currentLocation": {"latitude": 40.982, "longitude": 29}})"), orders);
  ASSERT_TRUE(heading.has_value());
  EXPECT_NEAR(*heading, 0.0, 1e-6);
}

TEST(MapPresentation, LabelsInkAndGrids) {
  // The label is an initial, a dot and the last word in capitals; what follows the middle dot is
  // dropped. Capitals follow Turkish rules, where i becomes İ and ı becomes I, so a plain
  // upper-casing would give the wrong initial.
  EXPECT_EQ(courierMapLabel(QStringLiteral("ilker Aydın · yedek")), QStringLiteral("İ.AYDIN"));
  EXPECT_EQ(courierMapLabel(QStringLiteral("   ")), QStringLiteral("K.KURYE"));
  // The accent is a separate code point after the e, so the initial has to take both. A name of
  // one word serves as initial and as surname.
  EXPECT_EQ(courierMapLabel(QStringLiteral("e\u0301mre")), QStringLiteral("E\u0301.E\u0301MRE"));
  EXPECT_EQ(mapCounterInk(QColor(0xFF, 0x6A, 0x2C)), QColor(0x11, 0x11, 0x11));
  EXPECT_EQ(mapCounterInk(QColor(0x4C, 0x5F, 0xE0)), QColor(Qt::white));
  // The pair is columns, then rows. Up to 4 numbers form a single column here, 5 need 3 columns by
  // 2 rows, and 17 need 4 by 5, which leaves 3 of 20 cells empty.
  EXPECT_EQ(stopNumberGrid(4), std::make_pair(1, 4));
  EXPECT_EQ(stopNumberGrid(5), std::make_pair(3, 2));
  EXPECT_EQ(stopNumberGrid(17), std::make_pair(4, 5));
  // All three stops lie on one point, but number 2 has the other flag and gets a group of its own.
  // Being at the same place is not enough to share a grid.
  const auto groups = mapStopNumberGroups({{1, false, kBase}, {2, true, kBase}, {3, false, kBase}});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].numbers, (std::vector<int>{1, 3}));
}

// Records may carry "finishShiftRequestedAt": null; that is not finishing, so an idle
// online courier is still drawn and keeps its own colour.
TEST(MapPresentation, FinishShiftNullIsNotFinishing) {
  const auto online = obj(R"({"status": "ACTIVE", "availability": "ONLINE", "finishShiftRequestedAt": null,
                              "currentLocation": {"latitude": 41, "longitude": 29}})");
  EXPECT_FALSE(finishingShift(online));
  EXPECT_TRUE(courierOnMap(online, 0));
  EXPECT_EQ(CourierAppearance::from({}, online, 0).color, QColor(0xFF, 0x6A, 0x2C));
  // A courier who is finishing stays on the map only while packages remain: hidden with 0, drawn
  // with 1.
  auto finishing = online;
  finishing["finishShiftRequestedAt"] = "2026-03-10T10:00:00Z";
  EXPECT_FALSE(courierOnMap(finishing, 0));
  EXPECT_TRUE(courierOnMap(finishing, 1));
  EXPECT_EQ(CourierAppearance::from({}, finishing, 0).color, QColor(0x5B, 0x60, 0x6B));
  auto offline = online;
  // Packages do not keep an offline courier on the map: with 3 of them this one, who is not
  // finishing, is still hidden.
  offline["availability"] = "OFFLINE";
  EXPECT_FALSE(courierOnMap(offline, 3));
}

// The members the map reads of a courier, found in one pass, are the members a search for
// each finds (among others of the same lengths), and the map's rules read them as they read
// the record.
TEST(MapPresentation, CourierMembersReadAsTheRecordReads) {
  // The first record holds decoys as long as the real keys: "ix" beside "id", "region" beside
  // "status", "nickName" beside "fullName", "availableFor" beside "availability". A match by
  // length alone, or by length and first letter, would pick the wrong one.
  const char* couriers[] = {
      R"({"zone": "a", "id": "k1", "ix": 1, "region": "x", "status": "ACTIVE", "nickName": "K", "fullName": "Ali Kurt",
          "availableFor": 3, "availability": "ONLINE", "currentLocator": 1,
          "currentLocation": {"latitude": 41, "longitude": 29}, "finishShiftRequestedBy": "x",
          "finishShiftRequestedAt": null})",
      R"({"currentLocation": {"latitude": 41, "longitude": 29}, "availability": "ONLINE", "status": "ACTIVE",
          "finishShiftRequestedAt": "2026-03-10T10:00:00Z", "id": 7})",
      R"({"status": "ACTIVE", "availability": "ONLINE", "currentLocation": {"latitude": "x", "longitude": 29}})",
      R"({"status": "ACTIVE", "availability": "ONLINE"})",
      R"({"status": 1, "availability": "ONLINE", "currentLocation": {"latitude": 41, "longitude": 29}})",
      R"({"status": "ACTIVE", "availability": "OFFLINE", "currentLocation": {"latitude": 41, "longitude": 29}})",
      R"({})",
  };
  for (const char* text : couriers) {
    SCOPED_TRACE(text);
    const json::object courier = obj(text);
    const CourierMembers m = courierMembers(courier);
    // These comparisons are between addresses: each member must point at the record's own value,
    // not at an equal copy, and be null where the key is missing. The record therefore has to
    // outlive the members.
    EXPECT_EQ(m.id, courier.if_contains("id"));
    EXPECT_EQ(m.status, courier.if_contains("status"));
    EXPECT_EQ(m.availability, courier.if_contains("availability"));
    EXPECT_EQ(m.currentLocation, courier.if_contains("currentLocation"));
    EXPECT_EQ(m.finishShiftRequestedAt, courier.if_contains("finishShiftRequestedAt"));
    EXPECT_EQ(m.fullName, courier.if_contains("fullName"));
    EXPECT_EQ(finishingShift(m), finishingShift(courier));
    for (int packages : {0, 1}) {
      // The drawing rule is spelt out again from the raw record: a finishing courier needs
      // packages and its availability is not looked at, while any other must be online. Both
      // package counts are tried because only the finishing case depends on them.
      const bool drawn = finishingShift(courier)
                             ? packages > 0
                             : courier.if_contains("availability") && *courier.if_contains("availability") == "ONLINE";
      // The order matters: at() throws on a missing key, so its presence is tested first. The
      // status is read the same way below.
      const bool located = courier.if_contains("currentLocation") && data::point(courier.at("currentLocation"));
      const bool active = courier.if_contains("status") && courier.at("status") == "ACTIVE";
      EXPECT_EQ(courierOnMap(m, packages), active && located && drawn) << packages;
    }
  }
}

TEST(CourierAppearanceRules, OpacityAndCapacity) {
  const auto courier = obj(R"({"id": "c1"})");
  const auto center = obj(R"({"mapAppearanceSettings": {"assignableCourierOpacity": 0.6, "fullCourierOpacity": "abc"}})");
  // The appearance takes the stored 0.6 as it is, while the settings draft moves it to the nearest
  // step, 0.5.
  EXPECT_DOUBLE_EQ(CourierAppearance::from(center, courier, 0).opacity, 0.6);
  EXPECT_DOUBLE_EQ(MapAppearanceDraft::fromSettings(center.at("mapAppearanceSettings").as_object()).opacity(CourierState::assignable), 0.5);
  // With 3 packages the courier is no longer assignable, so the 0.6 does not apply, and the
  // unreadable "abc" for full couriers gives 1.0.
  EXPECT_DOUBLE_EQ(CourierAppearance::from(center, courier, 3).opacity, 1.0);
  // The capacity is the one the courier strip and dispatch use: the automatic offer
  // setting counts when the centre has no direct capacity.
  const auto capacityTwo = obj(R"({"automaticOfferSettings": {"maxPackagesPerCourier": 2}})");
  EXPECT_DOUBLE_EQ(CourierAppearance::from(capacityTwo, courier, 2).opacity, 1.0);
  EXPECT_DOUBLE_EQ(CourierAppearance::from(obj(R"({"maxActivePackagesPerCourier": 0})"), courier, 0).opacity, 1.0);
  // Channels are repaired one by one: 300 is cut to 255, -5 is raised to 0 and the missing blue
  // becomes 0. A number written as text is accepted, and 34.9 loses its fraction instead of being
  // rounded up.
  const auto colors = MapAppearanceDraft::fromSettings(obj(R"({"assignableCourierIconColorRgb": {"red": 300, "green": -5},
      "fullCourierIconColorRgb": {"red": "12", "green": 34.9, "blue": 56}})"));
  EXPECT_EQ(colors.color(CourierState::assignable), QColor(255, 0, 0));
  EXPECT_EQ(colors.color(CourierState::full), QColor(12, 34, 56));
  EXPECT_EQ(MapAppearanceDraft::fromSettings(MapAppearanceDraft().toJson()), MapAppearanceDraft());
  // In the short form each digit is doubled, so fa3 reads as FFAA33, which is 255, 170, 51. The #
  // may stand anywhere, as the next case shows, but a letter beyond F gives no colour.
  EXPECT_EQ(map_appearance::parseHex(QStringLiteral("#fa3")), QColor(255, 170, 51));
  EXPECT_EQ(map_appearance::parseHex(QStringLiteral("FF#6A2C")), QColor(0xFF, 0x6A, 0x2C));
  EXPECT_FALSE(map_appearance::parseHex(QStringLiteral("#GG0000")));
  // Each channel takes two digits, with a leading zero where needed: 0, 87, 184 become 00, 57, B8.
  EXPECT_EQ(map_appearance::colorHex(QColor(0, 87, 184)), QStringLiteral("#0057B8"));
  // 0.425 lies halfway between 0.35 and 0.5, and a tie goes to the lower step.
  EXPECT_DOUBLE_EQ(map_appearance::snapOpacity(0.425), 0.35);
  EXPECT_DOUBLE_EQ(map_appearance::snapOpacity(0.85), 0.7);
}

TEST(MapMarkerFilterRules, ReadingFallsBackPerRule) {
  MemoryPreferences prefs;
  EXPECT_EQ(MapMarkerFilter::read(prefs), MapMarkerFilter::defaults());
  EXPECT_FALSE(MapMarkerFilter::defaults().restaurant(false, false));
  // The second argument overrides the group's setting: with it a restaurant without packages is
  // shown although its group is off by default.
  EXPECT_TRUE(MapMarkerFilter::defaults().restaurant(false, true));
  // One stored text is valid JSON but a list, one cannot be parsed and one is a bare number. None
  // of them is an object, so there are no single rules to save and the whole filter falls back.
  for (const char* stored : {"[]", "{broken", "7"}) {
    prefs.setValue(QStringLiteral("live.mapMarkerFilter"), QString::fromUtf8(stored));
    EXPECT_EQ(MapMarkerFilter::read(prefs), MapMarkerFilter::defaults()) << stored;
  }
  // Here each rule falls back by itself. The boolean false for busyCouriers is kept, the list
  // under "names" is ignored so names stay shown, and "true" in quotes is not a boolean, so
  // subzones stay off.
  prefs.setValue(QStringLiteral("live.mapMarkerFilter"), QStringLiteral(R"({"busyCouriers": false, "names": [], "subzones": "true"})"));
  const auto f = MapMarkerFilter::read(prefs);
  EXPECT_FALSE(f.show(MapMarkerGroup::busyCouriers));
  EXPECT_FALSE(f.show(MapMarkerGroup::restaurantsWithoutPackages));
  EXPECT_TRUE(f.showName(MapMarkerGroup::busyCouriers));
  EXPECT_FALSE(f.subzones());
  EXPECT_TRUE(f.changed());
  // One package makes the courier busy and that group is off, so the courier appears only when the
  // second argument is true.
  EXPECT_TRUE(f.courier(1, true));
  EXPECT_FALSE(f.courier(1, false));
  // Whether a filter has changed depends on its values and not on its past: once the one differing
  // group is back on, it equals the defaults again.
  const auto back = f.withGroup(MapMarkerGroup::busyCouriers, true);
  EXPECT_EQ(back, MapMarkerFilter::defaults());
  EXPECT_FALSE(back.changed());
  // The same two settings made in either order must compare equal, and equal filters must hash
  // alike or a hash table would keep them as two keys.
  const auto x = MapMarkerFilter::defaults().withSubzones(true).withName(MapMarkerGroup::destinations, false);
  const auto y = MapMarkerFilter::defaults().withName(MapMarkerGroup::destinations, false).withSubzones(true);
  EXPECT_EQ(x, y);
  EXPECT_EQ(qHash(x), qHash(y));
  x.save(prefs);
  EXPECT_EQ(MapMarkerFilter::read(prefs), x);
}

TEST(ZoneOverlay, SubzoneColoursAndDrawing) {
  std::vector<json::object> zones{
      obj(R"({"id": "m", "kind": "MAIN_SERVICE_AREA", "status": "ACTIVE", "coverage": [{"boundary": [
          {"latitude": 0, "longitude": 0}, {"latitude": 0, "longitude": 1}, {"latitude": 1, "longitude": 1}],
          "holes": [[{"latitude": 0.1, "longitude": 0.5}, {"latitude": 0.2, "longitude": 0.6}, {"latitude": 0.2, "longitude": 0.5}]]}]})"),
      obj(R"({"id": "b", "kind": "SUBZONE", "status": "ACTIVE", "createdAt": "2026-02-01", "polygon": [
          {"latitude": 0, "longitude": 0}, {"latitude": 0, "longitude": 1}, {"latitude": 1, "longitude": 1}]})"),
      obj(R"({"id": "a", "kind": "SUBZONE", "status": "ACTIVE", "createdAt": "2026-02-01"})"),
      obj(R"({"id": "z", "kind": "SUBZONE", "status": "ARCHIVED", "createdAt": "2025-01-01"})"),
  };
  // Subzones "a" and "b" have the same kind, status and creation date, yet still get two different
  // colours.
  EXPECT_EQ(map::subzoneColor(zones[2], zones), QColor(0x7C, 0x5C, 0xFF));
  EXPECT_EQ(map::subzoneColor(zones[1], zones), QColor(0xFF, 0x7A, 0x45));
  // An archived subzone's colour comes from a hash that is the same in every run.
  EXPECT_EQ(map::stableHash(QStringLiteral("z")), 0xFF0C53ADu);  // FNV-1a
  // The hash leaves 1 when divided by 12, so this is the second palette colour. The arithmetic
  // must be unsigned: read as a signed 32-bit number the hash is negative, its remainder is -3,
  // and that is no palette index.
  EXPECT_EQ(map::subzoneColor(zones[3], zones), map::subzonePalette()[0xFF0C53ADu % 12]);

  map::ZoneOverlayInput in;
  // The input holds only the address of the list, so the zones must stay alive and in place while
  // it is used.
  in.zones = &zones;
  auto polygons = map::zonePolygons(in);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0].holes.size(), 1u);
  in.showSubzones = true;
  // With subzones on, three polygons come out in drawing order: the main area, subzone "b" with
  // its 1.3 border, then the dashed outline. Subzone "a" has no polygon and adds nothing.
  in.outline = {{0, 0}, {0, 1}, {1, 1}};
  polygons = map::zonePolygons(in);
  ASSERT_EQ(polygons.size(), 3u);
  EXPECT_DOUBLE_EQ(polygons[1].borderWidth, 1.3);
  EXPECT_TRUE(polygons[2].dashed);
  // Standalone mode leaves a single polygon, although the subzones and the outline are still set
  // in the input.
  in.standalone = true;
  EXPECT_EQ(map::zonePolygons(in).size(), 1u);
}

TEST(MapCameraRules, BoundsZoomAndFitChoice) {
  // Two points are too few for service bounds; the third one below lies inside the box of the
  // first two and only makes up the number.
  EXPECT_FALSE(map::paddedServiceBounds({{41, 29}, {41.001, 29.001}}));
  const auto b = *map::paddedServiceBounds({{41, 29}, {41.001, 29.001}, {41.0005, 29.0002}});
  EXPECT_NEAR(41 - b.southWest.latitude, 0.018, 1e-9);
  // A degree of longitude shrinks with latitude, so the 0.018 degree margin is divided by the
  // cosine at the middle latitude, 41.0005. That makes about 0.0239 degree, the same width on the
  // ground as the margin to the south.
  EXPECT_NEAR(b.northEast.longitude - 29.001, 0.018 / std::cos(41.0005 * M_PI / 180), 1e-9);
  // A view without width cannot hold the bounds at any zoom, so a fixed zoom of 4 is returned.
  EXPECT_DOUBLE_EQ(map::zoomToShow(b, QSizeF(0, 100)), 4);
  const double z = map::zoomToShow(b, QSizeF(800, 600));
  EXPECT_GT(z, 10);
  EXPECT_LT(z, 15);
  map::FitInput in;
  in.all = {{1, 1}};
  in.mainArea = {{2, 2}, {3, 3}};
  EXPECT_EQ(map::fitPoints(in).size(), 1u);  // a main area of fewer than 3 points is not used
  // A pin goes before the other points, even though all and mainArea are still filled.
  in.pin = data::Point{5, 5};
  EXPECT_EQ(map::fitPoints(in).front(), (data::Point{5, 5}));
  // Margins are in the order left, top, right, bottom: the first flag changes only the top, from
  // 90 to 65.
  EXPECT_EQ(map::cameraPadding(false, true), QMarginsF(60, 90, 70, 55));
  EXPECT_EQ(map::cameraPadding(true, true), QMarginsF(60, 65, 70, 55));
  // A smaller span means a closer view and so more detail.
  EXPECT_EQ(map::detailForSpan(0.09), MapDetail::overview);
  EXPECT_EQ(map::detailForSpan(0.0179), MapDetail::street);
  // Drawing takes map gestures away according to the method: corners turns off double-tap zoom,
  // and freehand turns off dragging.
  EXPECT_FALSE(map::interactionFlags(ZoneDrawMethod::corners).doubleTapZoom);
  EXPECT_FALSE(map::interactionFlags(ZoneDrawMethod::freehand).drag);
  EXPECT_TRUE(map::interactionFlags(std::nullopt).doubleTapDragZoom);
}

// The sweep that skips far pairs must give the groups of measuring every pair: over a
// centre (its points sorted window by window), and with points near a pole (sorted whole).
TEST(MapPresentation, PrefilteredGroupsEqualThePlainRule) {
  // The reference answer: every pair is measured and joined by union-find, with no shortcut that
  // could hide the same mistake as the sweep.
  auto groupsOfEveryPair = [](const std::vector<data::Point>& points) {
    const int n = static_cast<int>(points.size());
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    // Follows parents up to the root and points each visited entry straight at it, which keeps
    // later searches short.
    std::function<int(int)> find = [&](int x) { return parent[size_t(x)] == x ? x : parent[size_t(x)] = find(parent[size_t(x)]); };
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        // The root of j is hung under the root of i, not j itself, so whole groups merge and a
        // chain of near points ends up as one.
        if (withinSpot(points[size_t(i)], points[size_t(j)])) parent[size_t(find(j))] = find(i);
      }
    }
    std::map<int, std::vector<int>> plain;
    // Indices are added in rising order, so each group is sorted within itself. Only the list of
    // groups is sorted afterwards, for the actual result too, so nearnessGroups must also give its
    // members in rising order.
    for (int i = 0; i < n; ++i) plain[find(i)].push_back(i);
    std::vector<std::vector<int>> expected;
    for (auto& [root, members] : plain) {
      // A point without a neighbour is not a group, as in mapSpotGroups.
      if (members.size() > 1) expected.push_back(members);
    }
    std::sort(expected.begin(), expected.end());
    return expected;
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> lat(40.99, 40.996), lng(29.03, 29.038);
  std::vector<data::Point> centre;
  for (int i = 0; i < 300; ++i) centre.push_back({lat(rng), lng(rng)});
  // pairs about 19 to 20 m apart, north-south and east-west, and points on one spot
  for (int i = 0; i < 40; ++i) {
    // The step runs from 18.8 to 19.58 m, across the 19.5 m where rounding turns 19 into 20, so
    // some pairs join and others do not. Successive pairs are 0.001 degree of longitude apart,
    // about 84 m, and do not touch.
    const double metres = 18.8 + 0.02 * i;
    centre.push_back({41.01, 29.05 + 0.001 * i});
    centre.push_back({41.01 + metres / 111000.0, 29.05 + 0.001 * i});
    centre.push_back({41.02, 29.05 + 0.001 * i});
    centre.push_back({41.02, 29.05 + 0.001 * i + metres / 84000.0});
  }
  centre.push_back({41.03, 29.03});
  centre.push_back({41.03, 29.03});
  // A NaN coordinate makes every distance NaN and so joins nothing. It also has no place in a sort
  // by "less than", so it must not disturb the order of the other points.
  centre.push_back({std::nan(""), 29.03});
  centre.push_back({41.03, std::nan("")});
  std::vector<data::Point> polar = centre;
  // Each point is about 11 m from the pole, on opposite meridians. They are therefore only about
  // 22 m apart, although 180 degrees of longitude lie between them.
  polar.push_back({89.9999, 10});
  polar.push_back({89.9999, -170});  // near the pole, far apart in longitude
  // a town across the date line: near round the other way
  std::vector<data::Point> dateLine;
  std::uniform_real_distribution<double> townLat(-16.502, -16.5), townLng(-0.0008, 0.0008);
  for (int i = 0; i < 120; ++i) {
    const double east = 180 + townLng(rng);
    // Longitudes past 180 are brought back into range: 180.0003 becomes -179.9997.
    dateLine.push_back({townLat(rng), east > 180 ? east - 360 : east});
  }
  // These two are about 11 m apart and must join, although their longitudes differ by almost 360.
  dateLine.push_back({-16.5, 179.99995});
  dateLine.push_back({-16.5, -179.99995});
  // a street of points a few metres apart east to west: long chains within one window of
  // latitude and across the next
  std::vector<data::Point> street = centre;
  for (int i = 0; i < 200; ++i) street.push_back({41.04 + (i % 3) * 0.00009, 29.0 + i * 0.00021});
  // squares of points a few metres apart (each chains into one group of hundreds), two of
  // them 19 to 21 m apart at their edges: most pairs are joined through others before
  // their own turn
  std::vector<data::Point> dense = centre;
  std::uniform_real_distribution<double> square(0, 0.0005);
  for (int i = 0; i < 500; ++i) {
    // Even points fall in the first square and odd ones in the second, which begins 19.9 m east of
    // the first one's edge.
    const double edge = i % 2 ? 0.0005 + 19.9 / 84000.0 : 0;
    dense.push_back({41.05 + square(rng), 29.06 + edge + square(rng)});
  }
  for (const auto* points : {&centre, &polar, &dateLine, &street, &dense}) {
    const auto expected = groupsOfEveryPair(*points);
    auto actual = nearnessGroups(*points);
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected) << points->size() << " points";
    // Two empty results would also be equal, so each set must really produce groups. The date line
    // set has few points packed closely and gets a lower bar; the others all contain the pairs of
    // the centre set.
    EXPECT_GT(expected.size(), points == &dateLine ? 4u : 30u);
  }
}
