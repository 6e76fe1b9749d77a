// The live markers on a small fixture: relations, ranks, names, numbered stops, staleness
// and tooltips.

#include "core/data.h"
#include "features/map/map_markers.h"
#include "tilvex/map_camera.h"
#include "tilvex/view/map_overlays.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

namespace json = boost::json;
using map_markers::MarkerInput;

json::object parse(const char* text) { return json::parse(text).as_object(); }

// The input's records by id, as the map finds the workspace's: the first of its id.
map_markers::RecordFinder finderOf(const MarkerInput& in) {
  return [in](map_presentation::MapSpotKind kind, const QString& id) -> const json::object* {
    auto first = [&](const auto& list) -> const json::object* {
      for (const json::object& r : list)
        if (data::textOf(data::member(r, "id")) == id) return &r;
      return nullptr;
    };
    switch (kind) {
      case map_presentation::MapSpotKind::courier: return in.couriers ? first(*in.couriers) : nullptr;
      case map_presentation::MapSpotKind::restaurant: return in.restaurants ? first(*in.restaurants) : nullptr;
      case map_presentation::MapSpotKind::destination: return in.orders ? first(*in.orders) : nullptr;
    }
    return nullptr;
  };
}

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-02T12:00:00Z"), Qt::ISODate);

json::object courier(const char* id, const char* name, double lat, double lng, const char* recordedAt = "2026-03-02T11:59:00Z") {
  json::object c = parse(R"({"status": "ACTIVE", "availability": "ONLINE", "centerId": "c1", "finishShiftRequestedAt": null})");
  c["id"] = id;
  c["fullName"] = name;
  c["currentLocation"] = json::object{{"latitude", lat}, {"longitude", lng}, {"recordedAt", recordedAt}};
  return c;
}

json::object restaurant(const char* id, const char* name, double lat, double lng) {
  json::object r = parse(R"({"status": "ACTIVE"})");
  r["id"] = id;
  r["name"] = name;
  r["pickupAddress"] = json::object{{"point", json::object{{"latitude", lat}, {"longitude", lng}}}};
  return r;
}

json::object order(const char* id, const char* restaurantId, const char* courierId, const char* status, double lat,
                   double lng, int daily) {
  json::object o;
  o["id"] = id;
  o["restaurantId"] = restaurantId;
  if (courierId) o["activeCourierId"] = courierId;
  o["status"] = status;
  o["dailyNumber"] = daily;
  o["createdAt"] = "2026-03-02T11:50:00Z";
  o["pickup"] = json::object{{"point", json::object{{"latitude", 41.0}, {"longitude", 29.0}}}};
  o["dropoff"] = json::object{{"fullText", "Moda Cd. 1"}, {"point", json::object{{"latitude", lat}, {"longitude", lng}}}};
  return o;
}

class MapMarkers : public ::testing::Test {
 protected:
  std::vector<json::object> couriers, restaurants, orders;
  const RecordList orderList = RecordList::reading(orders);
  json::object center = parse(R"({"id": "c1", "automaticOfferSettings": {"maxPackagesPerCourier": 4}})");
  QHash<QString, qint64> unread;

  void SetUp() override {
    couriers = {courier("k1", "Ali Kurt", 41.00, 29.00), courier("k2", "Veli Can", 41.01, 29.01),
                courier("k3", "Ayşe Er", 41.02, 29.02)};
    restaurants = {restaurant("r1", "Çorba Evi", 41.03, 29.03), restaurant("r2", "Pide Salonu", 41.04, 29.04)};
    orders = {order("o1", "r1", "k1", "ASSIGNED", 41.05, 29.05, 11), order("o2", "r2", nullptr, "CREATED", 41.06, 29.06, 12),
              order("o3", "r2", "k2", "PICKED_UP", 41.07, 29.07, 13)};
  }
  MarkerInput input() {
    MarkerInput in;
    in.couriers = &couriers;
    in.restaurants = &restaurants;
    in.orders = &orderList;
    in.center = &center;
    in.unread = &unread;
    in.centerId = QStringLiteral("c1");
    in.now = kNow;
    in.detail = MapDetail::street;
    return in;
  }
  static QStringList ids(const map_markers::MarkerBuild& b) {
    QStringList out;
    for (const auto& m : b.markers) out << m.id;
    return out;
  }
  static int indexOf(const map_markers::MarkerBuild& b, const QString& id) { return ids(b).indexOf(id); }
};

TEST_F(MapMarkers, ASelectionWinsOverTheCallersCourierFocus) {
  auto in = input();
  in.courierId = QStringLiteral("k1");
  in.focusedCourierId = QStringLiteral("k1");
  in.selectedOrderIds = {QStringLiteral("o3")};
  const auto b = map_markers::build(in);
  // k1 is focused (full); k2 is related through the selected o3; k3 is neither
  EXPECT_TRUE(b.target(QStringLiteral("courier-k1"), finderOf(in)).selected);
  EXPECT_TRUE(b.target(QStringLiteral("courier-k2"), finderOf(in)).selected);
  EXPECT_FALSE(b.target(QStringLiteral("courier-k3"), finderOf(in)).selected);
  // the selected order's restaurant is related; the focused courier's own order is not related
  EXPECT_GT(indexOf(b, QStringLiteral("restaurant-r2")), indexOf(b, QStringLiteral("restaurant-r1")));
  EXPECT_FALSE(b.target(QStringLiteral("destination-o1"), finderOf(in)).selected);
  EXPECT_TRUE(b.target(QStringLiteral("destination-o3"), finderOf(in)).selected);
  // the focused courier comes after every other token of its tier
  EXPECT_GT(indexOf(b, QStringLiteral("courier-k1")), indexOf(b, QStringLiteral("courier-k2")));
}

TEST_F(MapMarkers, WithoutSelectionTheFocusedCourierRelatesItsOrdersAndPickups) {
  auto in = input();
  in.focusedCourierId = QStringLiteral("k1");
  in.focusedRestaurantId = QStringLiteral("r2");
  const auto b = map_markers::build(in);
  // the courier's relations win: r1 (its ASSIGNED pick-up) is emphasised, r2 is focused but
  // its order o2 is not related
  const QStringList order = ids(b);
  EXPECT_LT(order.indexOf(QStringLiteral("destination-o2")), order.indexOf(QStringLiteral("destination-o1")));
  EXPECT_TRUE(b.target(QStringLiteral("restaurant-r2"), finderOf(in)).selected);
}

TEST_F(MapMarkers, RanksPinCourierIconsNotNamesAndTheFocusedShowsNone) {
  auto in = input();
  in.filter = MapMarkerFilter::all()
                  .withGroup(MapMarkerGroup::idleCouriers, false)
                  .withGroup(MapMarkerGroup::busyCouriers, false)
                  .withName(MapMarkerGroup::idleCouriers, false)
                  .withName(MapMarkerGroup::busyCouriers, false);
  in.courierRanks = {{QStringLiteral("k3"), 1}, {QStringLiteral("k2"), 2}};
  in.focusedCourierId = QStringLiteral("k2");
  const auto b = map_markers::build(in);
  const QStringList all = ids(b);
  EXPECT_TRUE(all.contains(QStringLiteral("courier-k3"))) << "a ranked courier always shows";
  EXPECT_FALSE(all.contains(QStringLiteral("courier-name-k3"))) << "its name follows the name switch";
  EXPECT_FALSE(all.contains(QStringLiteral("courier-k1")));
  EXPECT_TRUE(b.target(QStringLiteral("courier-k3"), finderOf(in)).label().startsWith(QStringLiteral("1. Ayşe Er")));
  EXPECT_TRUE(b.target(QStringLiteral("courier-k2"), finderOf(in)).label().startsWith(QStringLiteral("Veli Can")))
      << "the focused courier shows no rank";
  // the rank badges are found by their keys on the ranked courier's token, the focused none
  EXPECT_EQ(b.badges.value(QStringLiteral("courier-map-rank-1")), QStringLiteral("courier-k3"));
  EXPECT_FALSE(b.badges.contains(QStringLiteral("courier-map-rank-2")));
  in.courierRanks = {{QStringLiteral("k3"), 0}};
  EXPECT_FALSE(map_markers::build(in).badges.contains(QStringLiteral("courier-map-rank-0"))) << "a rank of 0 draws no badge";
}

TEST_F(MapMarkers, NamesHideAtOverviewButDailyNumbersStay) {
  auto in = input();
  const auto street = ids(map_markers::build(in));
  EXPECT_TRUE(street.contains(QStringLiteral("courier-name-k1")));
  EXPECT_TRUE(street.contains(QStringLiteral("restaurant-name-r1")));
  EXPECT_TRUE(street.contains(QStringLiteral("destination-number-o2")));
  in.detail = MapDetail::overview;
  const auto overview = ids(map_markers::build(in));
  EXPECT_FALSE(overview.contains(QStringLiteral("courier-name-k1")));
  EXPECT_FALSE(overview.contains(QStringLiteral("restaurant-name-r1")));
  EXPECT_TRUE(overview.contains(QStringLiteral("destination-number-o2")));
}

TEST_F(MapMarkers, ExtraSelectedOrdersAreNumberedAfterTheCouriersOwnStops) {
  orders.push_back(order("o4", "r1", "k1", "ASSIGNED", 41.08, 29.08, 14));
  auto in = input();
  in.courierId = QStringLiteral("k1");
  in.focusedCourierId = QStringLiteral("k1");
  in.selectedOrderIds = {QStringLiteral("o2")};
  const auto b = map_markers::build(in);
  ASSERT_EQ(b.numberedStops.size(), 6u);
  EXPECT_EQ(b.numberedStops[4].orderId, QStringLiteral("o2"));
  EXPECT_TRUE(b.numberedStops[4].isPickup());
  EXPECT_EQ(b.destinationRanks.value(QStringLiteral("o2")), 6);
  EXPECT_TRUE(ids(b).contains(QStringLiteral("stop-numbers-dropoff-6")));
  EXPECT_EQ(b.badges.value(QStringLiteral("stop-number-6")), QStringLiteral("stop-numbers-dropoff-6"));
  // the grid stands on a numbered delivery point: its daily number goes beside, never inside
  EXPECT_TRUE(ids(b).contains(QStringLiteral("destination-number-o2")));
  DeliveryPointMarker numbered;
  numbered.numberText = QStringLiteral("12");
  numbered.selected = true;
  numbered.stopNumber = 6;
  numbered.routeNumbered = true;
  EXPECT_EQ(numbered.insideNumber(), QString());
  EXPECT_EQ(numbered.besideNumber(), QStringLiteral("12"));
  EXPECT_EQ(numbered.size(), 34);
}

TEST_F(MapMarkers, ExtraOrdersAreNumberedInTheOrderTheyWereSelected) {
  orders.push_back(order("o5", "r1", nullptr, "CREATED", 41.09, 29.09, 15));
  for (const QStringList& picked : {QStringList{QStringLiteral("o5"), QStringLiteral("o2")},
                                    QStringList{QStringLiteral("o2"), QStringLiteral("o5")}}) {
    auto in = input();
    in.courierId = QStringLiteral("k1");
    in.focusedCourierId = QStringLiteral("k1");
    in.selectedOrderIds = QSet<QString>(picked.begin(), picked.end());
    in.selectionOrder = picked;
    const auto b = map_markers::build(in);
    QStringList extra;
    for (const auto& stop : b.numberedStops) {
      if (stop.orderId != QLatin1String("o1") && !extra.contains(stop.orderId)) extra << stop.orderId;
    }
    EXPECT_EQ(extra, picked) << picked.join(u',').toStdString();
    EXPECT_LT(b.destinationRanks.value(picked[0]), b.destinationRanks.value(picked[1]));
  }
}

TEST_F(MapMarkers, ASingleStopRouteIsNotNumbered) {
  orders = {order("o1", "r1", "k1", "PICKED_UP", 41.05, 29.05, 11)};
  auto in = input();
  in.courierId = QStringLiteral("k1");
  EXPECT_TRUE(map_markers::build(in).numberedStops.empty());
}

TEST_F(MapMarkers, TooltipsReadAsTheOperatorSeesThem) {
  // a fix 300 s old is fresh, 301 s old is stale
  EXPECT_FALSE(map_markers::locationStale(courier("x", "X", 41, 29, "2026-03-02T11:55:00Z"), kNow));
  EXPECT_TRUE(map_markers::locationStale(courier("x", "X", 41, 29, "2026-03-02T11:54:59Z"), kNow));
  EXPECT_TRUE(map_markers::locationStale(courier("x", "X", 41, 29, "dün"), kNow));
  unread.insert(QStringLiteral("k1"), 2);
  auto in = input();
  const auto b = map_markers::build(in);
  // the capacity is the centre's automatic courier capacity (4 here), as the strip shows it
  EXPECT_EQ(b.target(QStringLiteral("courier-k1"), finderOf(in)).label(),
            QStringLiteral("Ali Kurt · 1/4 paket\n2 okunmamış mesaj\nYön: son teslimat noktası"));
  // a null finishShiftRequestedAt is not finishing; a value is
  json::object finishing = courier("k9", "Son Vardiya", 41, 29);
  finishing["finishShiftRequestedAt"] = "2026-03-02T11:00:00Z";
  EXPECT_EQ(map_markers::courierTooltip(finishing, std::nullopt, 2, 3, 0, false, kNow),
            QStringLiteral("Son Vardiya · 2/3 paket · Vardiya bitiriyor"));
  json::object late = order("o7", "r1", nullptr, "CREATED", 41, 29, 7);
  late["source"] = "MANUAL";
  late["createdAt"] = "2026-03-02T11:40:00Z";
  orders.push_back(late);
  const auto alert = map_markers::build(input());
  EXPECT_EQ(alert.target(QStringLiteral("restaurant-r1"), finderOf(input())).label(),
            QStringLiteral("Çorba Evi · 1 atama bekleyen paket\nKurye ataması 15 dakikadan fazla gecikti"));
  EXPECT_EQ(alert.target(QStringLiteral("destination-o2"), finderOf(input())).label(),
            QStringLiteral("12 · ") + data::label(QStringLiteral("CREATED")) + QStringLiteral("\nModa Cd. 1"));
}

// An empty or missing id names no record: the orders without a courier or restaurant are
// filed under none, not under a courier or restaurant listed with an empty id, whose
// markers carry no packages, no waiting count and no heading, even while one of them is
// focused.
TEST_F(MapMarkers, TheEmptyIdMatchesNoOrder) {
  couriers.push_back(courier("", "Kimliksiz Kurye", 41.08, 29.08));
  restaurants.push_back(restaurant("", "Kimliksiz Lokanta", 41.09, 29.09));
  json::object noRestaurant = order("o8", "", nullptr, "CREATED", 41.1, 29.1, 18);
  noRestaurant["restaurantId"] = nullptr;
  orders.push_back(noRestaurant);
  orders.push_back(order("o9", "", "", "CREATED", 41.11, 29.11, 19));
  json::object missing = order("o10", "", nullptr, "CREATED", 41.12, 29.12, 20);
  missing.erase("restaurantId");
  orders.push_back(missing);
  for (const std::optional<QString>& focus : {std::optional<QString>(), std::optional<QString>(QString())}) {
    SCOPED_TRACE(focus ? "focused" : "not focused");
    auto in = input();
    in.focusedCourierId = focus;
    const auto b = map_markers::build(in);
    ASSERT_TRUE(b.hasTarget(QStringLiteral("courier-")));
    ASSERT_TRUE(b.hasTarget(QStringLiteral("restaurant-")));
    EXPECT_EQ(b.target(QStringLiteral("courier-"), finderOf(in)).label(),
              QStringLiteral("Kimliksiz Kurye · 0/4 paket"));
    EXPECT_EQ(b.target(QStringLiteral("restaurant-"), finderOf(in)).label(),
              QStringLiteral("Kimliksiz Lokanta · 0 atama bekleyen paket"));
    // the others read as before
    EXPECT_EQ(b.target(QStringLiteral("courier-k1"), finderOf(in)).label(),
              QStringLiteral("Ali Kurt · 1/4 paket\nYön: son teslimat noktası"));
  }
  auto in = input();
  in.focusedRestaurantId = QString();
  const auto b = map_markers::build(in);
  for (const char* id : {"o2", "o8", "o9", "o10"})
    EXPECT_FALSE(b.target(QStringLiteral("destination-") + QLatin1String(id), finderOf(in)).selected) << id;
}

TEST_F(MapMarkers, StandaloneAndZonesOnlyMaps) {
  auto in = input();
  in.standalone = true;
  in.pin = data::Point{41, 29};
  EXPECT_EQ(ids(map_markers::build(in)), QStringList{QStringLiteral("pin")});
  in.standalone = false;
  in.pin.reset();
  in.zonesOnly = true;
  EXPECT_TRUE(map_markers::build(in).markers.empty());
}

TEST_F(MapMarkers, MembersAtOneSpotFormAGroup) {
  // a courier standing at its restaurant
  couriers[0]["currentLocation"] = json::object{{"latitude", 41.03}, {"longitude", 29.03}, {"recordedAt", "2026-03-02T11:59:00Z"}};
  const auto b = map_markers::build(input());
  const auto group = b.group(QStringLiteral("courier:k1"));
  ASSERT_TRUE(group);
  ASSERT_EQ(group->size(), 2u);
  EXPECT_EQ(group->front().key(), QStringLiteral("courier:k1"));
  EXPECT_EQ(group->back().key(), QStringLiteral("restaurant:r1"));
}

// The markers of a build with the changes of a move in place applied.
std::vector<tilvex::MarkerOverlay> applied(std::vector<tilvex::MarkerOverlay> markers,
                                           const map_markers::MarkerChanges& changes) {
  for (const auto& m : changes.moves) markers.at(m.index).position = m.position;
  for (const auto& [index, marker] : changes.replaced) markers.at(index) = marker;
  return markers;
}

// A build brought up to date in place (its markers given apart) against a new build of
// the same input: the same markers in the same order, spots, lifts and tap targets.
void expectSameBuild(const std::vector<tilvex::MarkerOverlay>& markers, const map_markers::MarkerBuild& moved,
                     const map_markers::MarkerBuild& fresh, const MarkerInput& in, const std::string& what) {
  ASSERT_EQ(markers.size(), fresh.markers.size()) << what;
  for (size_t i = 0; i < markers.size(); ++i) {
    const auto& a = markers[i];
    const auto& b = fresh.markers[i];
    EXPECT_EQ(a.id, b.id) << what << " #" << i;
    EXPECT_EQ(a.picture, b.picture) << what << " " << a.id.toStdString();
    EXPECT_EQ(a.position.latitude, b.position.latitude) << what << " " << a.id.toStdString();
    EXPECT_EQ(a.position.longitude, b.position.longitude) << what << " " << a.id.toStdString();
    EXPECT_EQ(a.offset, b.offset) << what << " " << a.id.toStdString();
    EXPECT_EQ(a.alignment, b.alignment) << what << " " << a.id.toStdString();
    EXPECT_EQ(a.tappable, b.tappable) << what << " " << a.id.toStdString();
  }
  ASSERT_EQ(moved.members.size(), fresh.members.size()) << what;
  for (size_t i = 0; i < fresh.members.size(); ++i) {
    EXPECT_EQ(moved.members[i].key(), fresh.members[i].key()) << what;
    EXPECT_EQ(moved.members[i].point, fresh.members[i].point) << what;
  }
  EXPECT_EQ(moved.memberGroups, fresh.memberGroups) << what;
  EXPECT_EQ(moved.lifts, fresh.lifts) << what;
  for (const auto& member : fresh.members) {
    const auto want = fresh.group(member.key());
    const auto group = moved.group(member.key());
    ASSERT_EQ(bool(group), bool(want)) << what << " " << member.key().toStdString();
    if (!want) continue;
    ASSERT_EQ(group->size(), want->size()) << what;
    for (size_t i = 0; i < group->size(); ++i) {
      EXPECT_EQ((*group)[i].key(), (*want)[i].key()) << what;
      EXPECT_EQ((*group)[i].point, (*want)[i].point) << what;
    }
  }
  EXPECT_EQ(moved.memberAt(), fresh.memberAt()) << what;
  EXPECT_EQ(moved.openable(), fresh.openable()) << what;
  ASSERT_EQ(moved.markerMember().size(), fresh.markerMember().size()) << what;
  for (auto it = fresh.markerMember().cbegin(); it != fresh.markerMember().cend(); ++it) {
    ASSERT_TRUE(moved.hasTarget(it.key())) << what;
    const MapMarkerTarget target = moved.target(it.key(), finderOf(in)),
                          expected = fresh.target(it.key(), finderOf(in));
    EXPECT_EQ(target.label(), expected.label()) << what << " " << it.key().toStdString();
    EXPECT_EQ(target.selected, expected.selected) << what;
    EXPECT_EQ(target.member, expected.member) << what;
  }
}

// The markers `next` says it repeats are those `shown` had at those places, and it repeats
// the markers named `repeated` and makes those named `remade` anew; `count` receives how
// many it repeats.
void expectRepeats(const map_markers::MarkerBuild& shown, const map_markers::MarkerBuild& next,
                   const std::vector<const char*>& repeated, const std::vector<const char*>& remade,
                   const std::string& what, int* count = nullptr) {
  ASSERT_EQ(next.repeats.size(), next.markers.size()) << what;
  for (size_t i = 0; i < next.markers.size(); ++i) {
    const int was = next.repeats[i];
    if (was < 0) continue;
    if (count) ++*count;
    ASSERT_LT(size_t(was), shown.markers.size()) << what;
    EXPECT_EQ(shown.markers[size_t(was)].id, next.markers[i].id) << what;
    EXPECT_EQ(shown.markers[size_t(was)].picture, next.markers[i].picture) << what;
    EXPECT_EQ(shown.markers[size_t(was)].position, next.markers[i].position) << what;
    EXPECT_EQ(shown.markers[size_t(was)].offset, next.markers[i].offset) << what;
  }
  auto repeatsOf = [&](const char* id) {
    for (size_t i = 0; i < next.markers.size(); ++i)
      if (next.markers[i].id == QLatin1String(id)) return std::optional<int>(next.repeats[i]);
    return std::optional<int>();
  };
  for (const char* id : repeated) {
    const auto was = repeatsOf(id);
    ASSERT_TRUE(was) << what << " " << id;
    EXPECT_GE(*was, 0) << what << " " << id;
  }
  for (const char* id : remade) {
    const auto was = repeatsOf(id);
    ASSERT_TRUE(was) << what << " " << id;
    EXPECT_EQ(*was, -1) << what << " " << id;
  }
}

// A location event brings the markers of the moved couriers up to date in place, and the
// result is what a new build would give; what it cannot follow needs a new build.
TEST_F(MapMarkers, CouriersMoveInPlaceOnlyWhenANewBuildWouldMatch) {
  auto fix = [&](size_t courier, double lat, double lng) {
    couriers[courier]["currentLocation"] = json::object{{"latitude", lat}, {"longitude", lng}, {"recordedAt", "2026-03-02T11:59:30Z"}};
  };
  // k3 (no orders, no heading) steps aside and k2 turns nowhere: both move in place
  {
    auto in = input();
    auto built = map_markers::build(in);
    fix(2, 41.0205, 29.0204);
    fix(1, 41.01, 29.0101);
    const auto changes = map_markers::courierMoves(built, in);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->moves.size(), 4u) << "two pins and two names";
    EXPECT_TRUE(changes->replaced.empty());
    const auto fresh = map_markers::build(in);
    expectSameBuild(applied(built.markers, *changes), built, fresh, in, "k2 and k3 move");
    // and again from the moved build, with nothing moved: no changes at all
    const auto none = map_markers::courierMoves(built, in);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
  // moves that regroup the spots, lift labels or turn a pin remake those markers alone
  struct Moves {
    const char* what;
    std::function<void()> move;
    size_t replaced;  // markers made anew
    // moves after the first, each brought in place from the last and matched with a new build
    std::vector<std::function<void()>> then = {};
  };
  const double metreEast = 1 / 84014.0;  // (at r1's latitude)
  const std::vector<Moves> inPlace = {
      {"k3 joins r1's spot (one of their names lifts over the other)", [&] { fix(2, 41.03, 29.03); }, 1},
      {"k1's heading turns to its delivery point behind it", [&] { fix(0, 41.10, 29.10); }, 1},
      {"k3 joins r1's spot, then leaves it", [&] { fix(2, 41.03, 29.03); }, 1},
      {"k2 and k3 line up east of r1 12 m apart (one spot), then k2 leaves a gap between them",
       [&] {
         fix(1, 41.03, 29.03 + 12 * metreEast);
         fix(2, 41.03, 29.03 + 24 * metreEast);
       },
       2,
       {[&] { fix(1, 41.01, 29.01); }, [&] { fix(1, 41.03, 29.03 + 12 * metreEast); }}},
      {"k3 closes the gap between r1's spot and k2, then moves within the spot and leaves",
       [&] {
         fix(0, 41.03, 29.03);
         fix(1, 41.03, 29.03 + 30 * metreEast);
       },
       1,
       {[&] { fix(2, 41.03, 29.03 + 15 * metreEast); }, [&] { fix(2, 41.03, 29.03 + 16 * metreEast); },
        [&] { fix(2, 41.0205, 29.0204); }}},
      {"k3 jumps far from the centre, then comes back to r1's spot",
       [&] { fix(2, 60.0, 10.0); },
       0,
       {[&] { fix(2, 41.03, 29.03); }, [&] { fix(0, 41.03, 29.03 + 5 * metreEast); }}},
  };
  for (const Moves& c : inPlace) {
    SetUp();
    auto in = input();
    auto built = map_markers::build(in);
    c.move();
    const auto changes = map_markers::courierMoves(built, in);
    ASSERT_TRUE(changes) << c.what;
    EXPECT_EQ(changes->replaced.size(), c.replaced) << c.what;
    if (std::string(c.what).find("lifts") != std::string::npos && changes->replaced.size() == 1) {
      // a lifted name is the same picture, moved up on the screen
      const auto& [at, lifted] = changes->replaced.front();
      EXPECT_EQ(lifted.picture, built.markers[at].picture) << c.what;
      EXPECT_LT(lifted.offset.y(), built.markers[at].offset.y()) << c.what;
    }
    auto markers = applied(built.markers, *changes);
    expectSameBuild(markers, built, map_markers::build(in), in, c.what);
    for (const auto& move : c.then) {
      move();
      built.markers = markers;
      const auto next = map_markers::courierMoves(built, in);
      ASSERT_TRUE(next) << c.what;
      markers = applied(std::move(markers), *next);
      expectSameBuild(markers, built, map_markers::build(in), in, c.what);
    }
    if (c.then.empty() && std::string(c.what).find("leaves") != std::string::npos) {
      fix(2, 41.0205, 29.0204);
      built.markers = markers;
      const auto back = map_markers::courierMoves(built, in);
      ASSERT_TRUE(back) << c.what;
      expectSameBuild(applied(markers, *back), built, map_markers::build(in), in, c.what);
    }
  }
  struct Case {
    const char* what;
    std::function<void(MarkerInput&)> change;
  };
  const std::vector<Case> needsABuild = {
      {"k3 loses its fix", [&](MarkerInput&) { couriers[2].erase("currentLocation"); }},
      {"a waiting order's alert level is due",
       [&](MarkerInput& in) { in.now = kNow.addSecs(60); }},
      {"the map turns", [&](MarkerInput& in) { in.rotation = 30; }},
  };
  for (const Case& c : needsABuild) {
    SetUp();
    orders[1]["preparedAt"] = "2026-03-02T11:56:00Z";  // level 1 until 12:01
    auto in = input();
    auto built = map_markers::build(in);
    const auto before = built.members;
    c.change(in);
    EXPECT_FALSE(map_markers::courierMoves(built, in)) << c.what;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(built.members[i].point, before[i].point) << c.what;
  }
  // a build that numbers a route is always made anew
  auto in = input();
  in.courierId = QStringLiteral("k1");
  auto built = map_markers::build(in);
  if (!built.numberedStops.empty()) EXPECT_FALSE(map_markers::courierMoves(built, in));
}

// A crowded map (within about 60 m) where couriers keep moving among one another, the
// restaurants and the delivery points: spots form and break up, labels stack and unstack
// and pins turn; after every round of moves in place the build equals a new one.
TEST_F(MapMarkers, MovesInPlaceOnACrowdedMapEqualNewBuilds) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> near(-0.0003, 0.0003);
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back("k" + std::to_string(i));
  for (int i = 0; i < 4; ++i) ids.push_back("r" + std::to_string(i));
  for (int i = 0; i < 30; ++i) ids.push_back("o" + std::to_string(i));
  couriers.clear();
  restaurants.clear();
  orders.clear();
  for (int i = 0; i < 12; ++i) couriers.push_back(courier(ids[size_t(i)].c_str(), "Kurye Ad", 41 + near(rng), 29 + near(rng)));
  for (int i = 0; i < 4; ++i)
    restaurants.push_back(restaurant(ids[size_t(12 + i)].c_str(), "Lokanta", 41 + near(rng), 29 + near(rng)));
  for (int i = 0; i < 30; ++i) {
    // a third waiting, the rest carried round the couriers; some delivery points far enough
    // for the pins to point at them
    const double far = i % 5 == 0 ? 0.01 : 0;
    orders.push_back(order(ids[size_t(16 + i)].c_str(), ids[size_t(12 + i % 4)].c_str(),
                           i % 3 == 0 ? nullptr : ids[size_t(i % 12)].c_str(), i % 3 == 0 ? "CREATED" : "PICKED_UP",
                           41 + near(rng) + far, 29 + near(rng), 100 + i));
  }
  // (selected delivery points show their numbers inside: the labels are not all the members')
  struct Variant {
    MapDetail detail;
    QSet<QString> selected;
  };
  const std::vector<Variant> variants = {{MapDetail::street, {}},
                                         {MapDetail::overview, {}},
                                         {MapDetail::street, {QStringLiteral("o1"), QStringLiteral("o7")}}};
  for (const auto& [detail, selected] : variants) {
    auto in = input();
    in.detail = detail;
    in.selectedOrderIds = selected;
    in.listedOrderIds = {QStringLiteral("o4"), QStringLiteral("o5")};
    auto built = map_markers::build(in);
    std::vector<tilvex::MarkerOverlay> markers = built.markers;
    int replaced = 0;
    for (int round = 0; round < 40; ++round) {
      for (size_t i = 0; i < couriers.size(); ++i) {
        if ((round + int(i)) % 3 != 0) continue;
        const double lat = 41 + near(rng), lng = 29 + near(rng);
        couriers[i]["currentLocation"] =
            json::object{{"latitude", lat}, {"longitude", lng}, {"recordedAt", "2026-03-02T11:59:30Z"}};
      }
      const auto changes = map_markers::courierMoves(built, in);
      ASSERT_TRUE(changes) << "round " << round;
      replaced += int(changes->replaced.size());
      markers = applied(std::move(markers), *changes);
      expectSameBuild(markers, built, map_markers::build(in), in, "round " + std::to_string(round));
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(replaced, 0) << "labels were lifted and pins turned on the way";
  }
}

// A map followed through refreshes and new parameters: a build kept while nothing it shows
// changed (its records pointed at the new lists), and builds that keep the rules over a
// restaurant's or a courier's orders and the markers of unchanged delivery points from the
// builds before them (with the orders' facts read ahead or not), equal new builds that know
// no revisions, through a table of changes.
// Revisions as the workspace gives them: kept while a record reads the same, and each naming
// one content for good (one count for every test of the program).
struct RecordRevisions {
  std::map<std::string, std::pair<json::object, quint64>> known;
  std::vector<quint64> operator()(const char* kind, const std::vector<json::object>& list) {
    static quint64 last = 0;
    std::vector<quint64> out;
    for (const auto& r : list) {
      auto& k = known[std::string(kind) + json::serialize(r.at("id"))];
      if (!k.second || k.first != r) k = {r, ++last};
      out.push_back(k.second);
    }
    return out;
  }
};

// The markers a build says it repeats are those the shown build had at those places.
TEST_F(MapMarkers, KeptAndRemadeBuildsEqualNewBuilds) {
  orders[1]["preparedAt"] = "2026-03-02T11:56:00Z";  // r2 waits: level 1 until 12:01
  RecordRevisions revisionsOf;
  std::vector<quint64> courierRevisions, restaurantRevisions, orderRevisions;
  auto in = input();
  in.hasOrderOpen = true;
  auto withRevisions = [&] {
    // every refresh brings new objects
    auto c = couriers, r = restaurants, o = orders;
    couriers = std::move(c);
    restaurants = std::move(r);
    orders = std::move(o);
    courierRevisions = revisionsOf("courier", couriers);
    restaurantRevisions = revisionsOf("restaurant", restaurants);
    orderRevisions = revisionsOf("order", orders);
    MarkerInput kept = in;
    kept.couriers = &couriers;
    kept.restaurants = &restaurants;
    kept.orders = &orderList;
    kept.courierRevisions = &courierRevisions;
    kept.restaurantRevisions = &restaurantRevisions;
    kept.orderRevisions = &orderRevisions;
    return kept;
  };
  // more delivery points, so that most of a build's markers can be kept
  for (int n = 0; n < 12; ++n) {
    const std::string oid = "p" + std::to_string(n);
    orders.push_back(order(oid.c_str(), n % 2 ? "r1" : "r2", nullptr, "CREATED", 41.1 + 0.01 * n, 29.1, 30 + n));
  }
  map_markers::MarkerBuilder builder;  // the map's, which keeps what it can from build to build
  auto built = builder.build(withRevisions());
  struct Step {
    const char* what;
    std::function<void()> change;
    bool kept;  // the build stays as it is
    bool partly = false;  // a new build keeps markers of the one before
    // couriers' and restaurants' markers the new build must repeat, and must make anew
    std::vector<const char*> repeated = {}, remade = {};
  };
  const std::vector<Step> steps = {
      {"a refresh with the same records", [] {}, true},
      {"a refresh that changes one delivery point's state", [&] { orders[4]["status"] = "OFFERED"; }, false, true},
      {"a delivery point moves and another's daily number changes",
       [&] {
         orders[5]["dropoff"].as_object()["point"] = json::object{{"latitude", 41.3}, {"longitude", 29.3}};
         orders[6]["dailyNumber"] = 77;
       },
       false, true},
      {"a delivery point moves onto another's spot (their numbers stack)",
       [&] { orders[7]["dropoff"].as_object()["point"] = orders[8]["dropoff"].as_object()["point"]; }, false, true},
      {"the orders come in another order", [&] { std::reverse(orders.begin() + 3, orders.end()); }, false, true},
      {"an order is delivered", [&] { orders[9]["status"] = "DELIVERED"; }, false, true},
      {"a courier moves away and another joins a delivery point",
       [&] {
         couriers[0]["currentLocation"] = json::object{{"latitude", 41.2}, {"longitude", 29.2}, {"recordedAt", "2026-03-02T11:59:40Z"}};
         couriers[2]["currentLocation"] = orders[10]["dropoff"].as_object()["point"];
         couriers[2]["currentLocation"].as_object()["recordedAt"] = "2026-03-02T11:59:40Z";
       },
       false, true},
      {"delivery point names hidden",
       [&] { in.filter = MapMarkerFilter::all().withName(MapMarkerGroup::destinations, false); }, false},
      {"delivery point names shown again", [&] { in.filter = MapMarkerFilter::all(); }, false},
      {"a minute passes, no alert level due", [&] { in.now = kNow.addSecs(40); }, true},
      {"an order changes state",
       [&] {
         orders[1]["activeCourierId"] = "k3";
         orders[1]["status"] = "ASSIGNED";
       },
       false},
      {"an order is added",
       [&] {
         orders.push_back(order("o9", "r1", nullptr, "CREATED", 41.051, 29.051, 19));
         orders.back()["preparedAt"] = "2026-03-02T11:50:00Z";
       },
       false},
      {"the alert level is due",
       [&] { in.now = kNow.addSecs(6 * 60); },
       false,
       true,
       {"courier-k1", "courier-k2", "courier-k3", "restaurant-r2", "restaurant-name-r2"},
       {"restaurant-r1"}},
      {"a courier's new order", [&] { orders.push_back(order("o10", "r2", "k2", "ASSIGNED", 41.2, 29.2, 20)); }, false},
      {"an order is removed", [&] { orders.erase(orders.begin()); }, false},
      {"a courier moves",
       [&] {
         couriers[1]["currentLocation"] = json::object{{"latitude", 41.011}, {"longitude", 29.011}, {"recordedAt", "2026-03-02T12:05:00Z"}};
       },
       false,
       true,
       {"courier-k1", "courier-k3", "restaurant-r1", "restaurant-r2", "restaurant-name-r1"},
       {"courier-k2", "courier-name-k2"}},
      {"a courier's name changes", [&] { couriers[2]["fullName"] = "Ayşe Erdem"; }, false},
      {"a selection",
       [&] { in.selectedOrderIds = {QStringLiteral("o3")}; },
       false,
       true,
       {"courier-k1", "restaurant-r1"},
       {"courier-k2", "restaurant-r2"}},
      {"the same selection again", [] {}, true},
      {"listed orders", [&] { in.listedOrderIds = {QStringLiteral("o9")}; }, false},
      {"a filter",
       [&] { in.filter = MapMarkerFilter::all().withGroup(MapMarkerGroup::idleCouriers, false); },
       false,
       true,
       {"restaurant-r1"}},
      {"a focused courier",
       [&] {
         in.selectedOrderIds.clear();
         in.focusedCourierId = QStringLiteral("k2");
       },
       false,
       true,
       {"courier-k2", "courier-k3"}},  // k2 was grown by the selection already
      {"unread messages", [&] { unread.insert(QStringLiteral("k1"), 3); }, false},
      {"the centre's capacity",
       [&] {
         center["automaticOfferSettings"] = json::object{{"maxPackagesPerCourier", 1}};
       },
       false},
      // what a build keeps of each courier by its place in the list and its revision
      {"the couriers come in another order", [&] { std::reverse(couriers.begin(), couriers.end()); }, false, true},
      {"a courier goes offline", [&] { couriers[0]["availability"] = "OFFLINE"; }, false},
      {"a courier asks to finish its shift", [&] { couriers[1]["finishShiftRequestedAt"] = "2026-03-02T12:06:00Z"; },
       false},
      {"a courier that moved in place is read again by its new revision",
       [&] {
         couriers[2]["currentLocation"].as_object()["latitude"] = 41.015;
         couriers[2]["status"] = "PASSIVE";
       },
       false},
      {"a refresh with the same records, at last", [] {}, true},
  };
  for (const Step& step : steps) {
    step.change();
    MarkerInput kept = withRevisions();
    EXPECT_EQ(map_markers::keep(built, kept), step.kept) << step.what;
    if (!step.kept) {
      kept.shown = &built;
      // every other build has its orders' facts read ahead, as the map does on a turn of
      // its own (some of them twice)
      const auto at = &step - steps.data();
      if (at % 2 == 1) builder.prepare(kept);
      if (at % 4 == 1) builder.prepare(kept);
      auto next = builder.build(kept);
      int repeated = 0;
      expectRepeats(built, next, step.repeated, step.remade, step.what, &repeated);
      if (HasFatalFailure()) return;
      if (step.partly) {
        EXPECT_GT(repeated, 0) << step.what;
        EXPECT_LT(next.remade, int(next.markers.size())) << step.what;
      }
      built = std::move(next);
    }
    MarkerInput plain = kept;
    plain.courierRevisions = plain.restaurantRevisions = plain.orderRevisions = nullptr;
    const auto fresh = map_markers::build(plain);
    expectSameBuild(built.markers, built, fresh, plain, step.what);
    for (auto it = fresh.memberAt().cbegin(); it != fresh.memberAt().cend(); ++it)
      EXPECT_EQ(built.record(it.key(), finderOf(kept)), fresh.record(it.key(), finderOf(plain)))
          << step.what << " " << it.key().toStdString();
    EXPECT_EQ(built.alertsSteadyUntil, fresh.alertsSteadyUntil) << step.what;
    EXPECT_EQ(built.openable(), fresh.openable()) << step.what;
    EXPECT_EQ(built.memberAt(), fresh.memberAt()) << step.what;
    if (HasFatalFailure()) return;
  }
}

// The map takes the markers a build keeps from the shown one out of the layer's list
// instead of copying them (MarkerInput::takeShown, takeShown, OverlayLayer::setMarkers):
// through refreshes, couriers moved in place and new parameters, the layer shows what a new
// build gives; a member that changed has its markers made anew, one that did not has its
// marker on screen taken, ids that vanished lose theirs, and orders whose id is empty (two
// of them, one id entry) are drawn as a new build draws them.
TEST_F(MapMarkers, MarkersTakenFromTheScreenEqualNewBuilds) {
  RecordRevisions revisionsOf;
  for (int n = 0; n < 12; ++n) {
    const std::string oid = "p" + std::to_string(n);
    orders.push_back(order(oid.c_str(), n % 2 ? "r1" : "r2", nullptr, "CREATED", 41.1 + 0.01 * n, 29.1, 30 + n));
  }
  std::vector<quint64> courierRevisions, restaurantRevisions, orderRevisions;
  auto in = input();
  auto withRevisions = [&] {
    courierRevisions = revisionsOf("courier", couriers);
    restaurantRevisions = revisionsOf("restaurant", restaurants);
    orderRevisions = revisionsOf("order", orders);
    MarkerInput kept = in;
    kept.courierRevisions = &courierRevisions;
    kept.restaurantRevisions = &restaurantRevisions;
    kept.orderRevisions = &orderRevisions;
    return kept;
  };
  tilvex::OverlayLayer layer;
  QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
  const tilvex::MapCamera camera{{41.05, 29.05}, 12, 0, QSizeF(400, 300)};
  map_markers::MarkerBuilder builder;
  map_markers::MarkerBuild shown;
  // a build shown as the map shows it, over `shown`; gives the ids of the markers taken
  // from the screen
  auto show = [&](map_markers::MarkerBuild& built) {
    std::vector<tilvex::MarkerOverlay> markers = std::move(built.markers);
    built.markers.clear();
    const std::vector<char> takes = map_markers::takeShown(built, markers, &shown, layer.markers().size());
    layer.setMarkers(std::move(markers), built.repeats, takes);
    QSet<QString> taken;
    for (size_t i = 0; i < takes.size(); ++i) {
      if (takes[i]) taken.insert(layer.markers()[i].id);
    }
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    layer.paint(painter, camera);
    return taken;
  };
  shown = builder.build(withRevisions());
  EXPECT_TRUE(shown.taken.empty()) << "nothing was shown to take from";
  show(shown);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<const char*> taken, remade = {}, gone = {};
    bool most = true;  // most markers are taken (a refresh of a few records)
  };
  const double away = 41.2;
  const std::vector<Step> steps = {
      {"one delivery point's daily number changes",
       [&] { orders[3]["dailyNumber"] = 88; },
       {"destination-p1", "destination-number-p1", "courier-k1", "restaurant-r1", "courier-name-k1"},
       {"destination-p0", "destination-number-p0"}},
      {"an order is delivered and a new one takes its place",
       [&] {
         orders[4]["status"] = "DELIVERED";
         orders.push_back(order("p20", "r1", nullptr, "CREATED", 41.3, 29.3, 50));
       },
       {"destination-p0", "destination-p2", "courier-k2"},
       {"destination-p20", "destination-number-p20"},
       {"destination-p1", "destination-number-p1"}},
      {"a courier moved in place, then a refresh puts it back where the build had it",
       [&] {
         const json::object was = couriers[2]["currentLocation"].as_object();
         couriers[2]["currentLocation"].as_object()["latitude"] = away;
         auto moved = withRevisions();
         const auto changes = map_markers::courierMoves(shown, moved);
         ASSERT_TRUE(changes);
         std::vector<std::pair<size_t, tilvex::LatLng>> positions;
         for (const auto& m : changes->moves) positions.emplace_back(m.index, m.position);
         layer.moveMarkers(positions);
         layer.replaceMarkers(changes->replaced);
         couriers[2]["currentLocation"] = was;
       },
       {"courier-k1", "destination-p2"},
       {"courier-k3"}},
      {"orders whose id is empty",
       [&] {
         orders.push_back(order("", "r1", nullptr, "CREATED", 41.31, 29.31, 60));
         orders.push_back(order("", "r2", nullptr, "CREATED", 41.32, 29.32, 61));
       },
       {"destination-p2", "courier-k3"},
       {"destination-", "destination-number-"}},
      {"an order whose id is empty changes", [&] { orders.back()["dailyNumber"] = 62; }, {"destination-p2"}},
      {"delivery point names hidden",
       [&] { in.filter = MapMarkerFilter::all().withName(MapMarkerGroup::destinations, false); },
       {"courier-k1"},
       {},
       {"destination-number-p2"},
       false},
  };
  for (const Step& step : steps) {
    step.change();
    if (HasFatalFailure()) return;
    MarkerInput kept = withRevisions();
    ASSERT_FALSE(map_markers::keep(shown, kept)) << step.what;
    kept.shown = &shown;
    kept.takeShown = true;
    auto next = builder.build(kept);
    const QSet<QString> taken = show(next);
    shown = std::move(next);
    MarkerInput plain = kept;
    plain.courierRevisions = plain.restaurantRevisions = plain.orderRevisions = nullptr;
    plain.shown = nullptr;
    plain.takeShown = false;
    const auto fresh = map_markers::build(plain);
    expectSameBuild(layer.markers(), shown, fresh, plain, step.what);
    if (HasFatalFailure()) return;
    QSet<QString> onScreen;
    for (const auto& m : layer.markers()) onScreen.insert(m.id);
    for (const char* id : step.taken) EXPECT_TRUE(taken.contains(QLatin1String(id))) << step.what << " " << id;
    for (const char* id : step.remade) {
      EXPECT_TRUE(onScreen.contains(QLatin1String(id))) << step.what << " " << id;
      EXPECT_FALSE(taken.contains(QLatin1String(id))) << step.what << " " << id;
    }
    for (const char* id : step.gone) EXPECT_FALSE(onScreen.contains(QLatin1String(id))) << step.what << " " << id;
    if (step.most) EXPECT_GT(taken.size(), layer.markers().size() / 2) << step.what << ": most stand as they stood";
  }
}

// Records that share an id (two couriers whose id is empty, an order listed twice) each
// keep their markers on screen through builds that take the markers standing as they stood
// from the screen: one marker shown is taken for one of them only, and the others' markers
// are their own.
TEST_F(MapMarkers, RecordsOfOneIdEachKeepTheirMarkersOnScreen) {
  couriers.push_back(courier("", "Kimliksiz Kurye", 41.08, 29.08));
  couriers.push_back(courier("", "Kimliksiz Kurye", 41.08, 29.08));
  couriers.push_back(courier("", "Kimliksiz Kurye", 41.2, 29.2));
  orders.push_back(order("o8", "r1", nullptr, "CREATED", 41.1, 29.1, 18));
  orders.push_back(orders.back());
  RecordRevisions revisionsOf;
  std::vector<quint64> courierRevisions, restaurantRevisions, orderRevisions;
  auto in = input();
  auto withRevisions = [&] {
    courierRevisions = revisionsOf("courier", couriers);
    restaurantRevisions = revisionsOf("restaurant", restaurants);
    orderRevisions = revisionsOf("order", orders);
    MarkerInput kept = in;
    kept.courierRevisions = &courierRevisions;
    kept.restaurantRevisions = &restaurantRevisions;
    kept.orderRevisions = &orderRevisions;
    return kept;
  };
  tilvex::OverlayLayer layer;
  map_markers::MarkerBuilder builder;
  map_markers::MarkerBuild shown = builder.build(withRevisions());
  layer.setMarkers(std::move(shown.markers));
  shown.markers.clear();
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"another order changes", [&] { orders[0]["dailyNumber"] = 31; }},
      {"another order changes again", [&] { orders[0]["dailyNumber"] = 32; }},
      {"the lone courier whose id is empty joins the other two", [&] { couriers.back() = couriers[3]; }},
      {"an order changes once more", [&] { orders[1]["dailyNumber"] = 33; }},
  };
  for (const auto& [what, change] : steps) {
    change();
    MarkerInput kept = withRevisions();
    kept.shown = &shown;
    kept.takeShown = true;
    auto next = builder.build(kept);
    std::vector<tilvex::MarkerOverlay> markers = std::move(next.markers);
    next.markers.clear();
    const std::vector<char> takes = map_markers::takeShown(next, markers, &shown, layer.markers().size());
    layer.setMarkers(std::move(markers), next.repeats, takes);
    shown = std::move(next);
    MarkerInput plain = kept;
    plain.courierRevisions = plain.restaurantRevisions = plain.orderRevisions = nullptr;
    plain.shown = nullptr;
    plain.takeShown = false;
    expectSameBuild(layer.markers(), shown, map_markers::build(plain), plain, what);
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::count_if(layer.markers().begin(), layer.markers().end(),
                            [](const tilvex::MarkerOverlay& m) { return m.id == QLatin1String("courier-"); }),
              3)
        << what;
  }
}

// The change set between two lists of records as the workspace makes it: by id, the first
// record of an id compared.
Workspace::RecordChanges recordChanges(const std::vector<json::object>& was, const std::vector<json::object>& now) {
  auto firsts = [](const std::vector<json::object>& list) {
    std::map<QString, const json::object*> out;
    for (const auto& r : list) out.try_emplace(data::textOf(data::member(r, "id")), &r);
    return out;
  };
  const auto before = firsts(was), after = firsts(now);
  Workspace::RecordChanges c;
  for (const auto& [id, r] : after) {
    const auto it = before.find(id);
    if (it == before.end()) {
      c.added << id;
    } else if (*it->second != *r) {
      c.changed << id;
    }
  }
  for (const auto& [id, r] : before) {
    if (!after.contains(id)) c.removed << id;
  }
  return c;
}

// The workspace's change sets of the three lists at each refresh: each refresh's lists
// against the last one's, numbered one records revision on.
struct ChangeSets {
  std::vector<json::object> lastCouriers, lastRestaurants, lastOrders;
  Workspace::RecordChanges couriers, restaurants, orders;
  quint64 records = 0;
  void refresh(const std::vector<json::object>& nowCouriers, const std::vector<json::object>& nowRestaurants,
               const std::vector<json::object>& nowOrders) {
    couriers = recordChanges(lastCouriers, nowCouriers);
    restaurants = recordChanges(lastRestaurants, nowRestaurants);
    orders = recordChanges(lastOrders, nowOrders);
    for (Workspace::RecordChanges* changes : {&couriers, &restaurants, &orders}) {
      changes->from = records;
      changes->to = records + 1;
    }
    ++records;
    lastCouriers = nowCouriers;
    lastRestaurants = nowRestaurants;
    lastOrders = nowOrders;
  }
  // a build's input following them
  MarkerInput following(MarkerInput in) const {
    in.courierChanges = &couriers;
    in.restaurantChanges = &restaurants;
    in.orderChanges = &orders;
    in.recordsRevision = records;
    return in;
  }
};

// The map's builder follows the workspace's change sets: each refresh names the records it
// added, removed and changed, and a build brings what it kept of the last lists it built to
// the new ones by them alone (no revisions given here); after a refresh it did not build
// (a change set that does not start where it stands) it reads the lists anew. Every build
// equals a new one; the delivery points a change set leaves alone keep their markers.
TEST_F(MapMarkers, BuildsFollowingChangeSetsEqualNewBuilds) {
  for (int n = 0; n < 12; ++n) {
    const std::string oid = "p" + std::to_string(n);
    orders.push_back(order(oid.c_str(), n % 2 ? "r1" : "r2", n % 3 ? nullptr : "k2", n % 3 ? "CREATED" : "ASSIGNED",
                           41.1 + 0.01 * n, 29.1, 30 + n));
  }
  ChangeSets changes;
  auto in = input();
  in.hasOrderOpen = true;
  in.listedOrderIds = {QStringLiteral("p4")};
  // a refresh: new objects, and what changed since the last one
  auto refresh = [&] {
    auto c = couriers, r = restaurants, o = orders;
    couriers = std::move(c);
    restaurants = std::move(r);
    orders = std::move(o);
    changes.refresh(couriers, restaurants, orders);
  };
  auto following = [&] { return changes.following(in); };
  refresh();
  map_markers::MarkerBuilder builder;  // the map's
  auto built = builder.build(following());
  struct Step {
    const char* what;
    std::function<void()> change;
    bool built = true;  // false: a refresh the map does not build
    // markers the new build must repeat, and must make anew
    std::vector<const char*> repeated = {}, remade = {};
  };
  auto movePoint = [&](size_t at, double lat) {
    orders[at]["dropoff"].as_object()["point"] = json::object{{"latitude", lat}, {"longitude", 29.2}};
  };
  auto erase = [&](std::vector<json::object>& list, const char* id) {
    std::erase_if(list, [&](const json::object& r) { return r.at("id") == id; });
  };
  auto orderOf = [&](const char* id) -> json::object& {
    return *std::find_if(orders.begin(), orders.end(), [&](const json::object& o) { return o.at("id") == id; });
  };
  const std::vector<Step> steps = {
      {"a refresh that changes nothing", [] {}, true, {"destination-p2", "destination-number-p2", "courier-k1"}},
      {"an order changes state and a delivery point moves",
       [&] {
         orders[4]["status"] = "OFFERED";
         movePoint(5, 41.31);
       },
       true,
       {"destination-p0", "destination-p6", "restaurant-r1"},
       {"destination-p2"}},
      {"an order is removed", [&] { erase(orders, "p6"); }, true, {"destination-p0", "destination-p7"}},
      {"the same id comes back with another point and daily number",
       [&] { orders.push_back(order("p6", "r1", nullptr, "CREATED", 41.41, 29.4, 91)); },
       true,
       {"destination-p0", "destination-p7"},
       {"destination-p6", "destination-number-p6"}},
      {"an order is removed and a point moves, not built",
       [&] {
         erase(orders, "p8");
         movePoint(2, 41.32);
       },
       false},
      {"the same id comes back as it was, a daily number changes (after the refresh not built)",
       [&] {
         orders.push_back(order("p8", "r2", nullptr, "CREATED", 41.18, 29.1, 38));
         orders[1]["dailyNumber"] = 55;
       },
       true,
       {},
       {"destination-p0", "destination-p8"}},
      {"the orders come in another order",
       [&] { std::reverse(orders.begin(), orders.end()); },
       true,
       {"destination-p0", "destination-p9"}},
      {"a courier is removed", [&] { erase(couriers, "k3"); }, true, {"courier-k1", "destination-p0"}},
      {"it comes back elsewhere, with an order of its own",
       [&] {
         couriers.push_back(courier("k3", "Ayşe Er", 41.25, 29.25));
         orders.push_back(order("o7", "r1", "k3", "PICKED_UP", 41.26, 29.26, 70));
       },
       true,
       {"courier-k1", "destination-p0"},
       {"courier-k3", "destination-o7"}},
      {"an order listed twice (the second record of an id)",
       [&] {
         orders.push_back(orders.front());
         orders.back()["dailyNumber"] = 99;
       },
       true,
       {"destination-p0"}},
      {"a restaurant changes and an order closes",
       [&] {
         restaurants[0]["name"] = "Çorba Evi 2";
         orders[3]["status"] = "DELIVERED";
       },
       true,
       {"destination-p0"}},
      {"two waiting orders of a restaurant are ready, one for half an hour",
       [&] {
         orderOf("p1")["readyAt"] = "2026-03-02T11:55:00Z";
         orderOf("p5")["createdAt"] = "2026-03-02T11:20:00Z";
         orderOf("p5")["readyAt"] = "2026-03-02T11:30:00Z";
       }},
      {"the later one is taken by a courier", [&] { orderOf("p5")["activeCourierId"] = "k1"; }},
      {"another order of the restaurant changes (the ready one read as kept)",
       [&] { orderOf("p7")["dailyNumber"] = 77; }},
      {"time passes: the ready one waits a quarter of an hour", [&] { in.now = kNow.addSecs(11 * 60); }},
      {"a new order of the restaurant, prepared and ready later",
       [&] {
         orders.push_back(order("p20", "r1", nullptr, "CREATED", 41.6, 29.6, 20));
         orders.back()["preparedAt"] = "2026-03-02T11:58:00Z";
         orders.back()["readyAt"] = "2026-03-02T12:30:00Z";
         orderOf("p1")["status"] = "ASSIGNED";
       }},
      {"a delivery point of a lower daily number joins another's spot: the other's number is lifted",
       [&] { orderOf("p0")["dropoff"].as_object()["point"] = orderOf("o2")["dropoff"].as_object()["point"]; },
       true,
       {"destination-o2"},
       {"destination-number-o2"}},
      {"it leaves again: the lifted number is let down",
       [&] {
         orderOf("p0")["dropoff"].as_object()["point"] = json::object{{"latitude", 41.49}, {"longitude", 29.1}};
       },
       true,
       {"destination-o2"},
       {"destination-number-o2"}},
      {"a centre switch empties the lists",
       [&] {
         in.centerId = QStringLiteral("c2");
         couriers.clear();
         restaurants.clear();
         orders.clear();
       }},
      {"the other centre's lists, some ids as before",
       [&] {
         couriers = {courier("k1", "Can Ak", 41.5, 29.5)};
         restaurants = {restaurant("r1", "Simit", 41.51, 29.51)};
         orders = {order("p0", "r1", "k1", "ASSIGNED", 41.52, 29.52, 1)};
       },
       true,
       {},
       {"courier-k1", "restaurant-r1", "destination-p0"}},
  };
  for (const Step& step : steps) {
    step.change();
    refresh();
    if (!step.built) continue;
    MarkerInput next = following();
    next.shown = &built;
    // some builds have a part of their orders' facts read ahead, or all of them
    const auto at = &step - steps.data();
    if (at % 3 == 1) builder.prepare(next, 5);
    if (at % 3 == 2) builder.prepare(next);
    auto made = builder.build(next);
    expectRepeats(built, made, step.repeated, step.remade, step.what);
    if (HasFatalFailure()) return;
    built = std::move(made);
    const auto fresh = map_markers::build(in);
    expectSameBuild(built.markers, built, fresh, in, step.what);
    EXPECT_EQ(built.badges, fresh.badges) << step.what;
    EXPECT_EQ(built.openable(), fresh.openable()) << step.what;
    EXPECT_EQ(built.alertsSteadyUntil, fresh.alertsSteadyUntil) << step.what;
    if (HasFatalFailure()) return;
    // nothing replaced since (the same records revision): the build stands as it is
    EXPECT_TRUE(map_markers::keep(built, following())) << step.what;
  }
}

// A build made a slice at a time gives what a build made whole gives, whatever the size of
// its slices; one dropped halfway (the map starts over when its records are replaced)
// leaves no marker the next build would take as a repeat of another.
TEST_F(MapMarkers, ABuildInSlicesEqualsABuildMadeWhole) {
  for (int n = 0; n < 12; ++n) {
    const std::string oid = "p" + std::to_string(n);
    orders.push_back(order(oid.c_str(), n % 2 ? "r1" : "r2", n % 3 ? nullptr : "k2", n % 3 ? "CREATED" : "ASSIGNED",
                           41.1 + 0.0001 * n, 29.1, 30 + n));
  }
  quint64 last = 0;
  auto numbered = [&](size_t count) {
    std::vector<quint64> out(count);
    for (auto& r : out) r = ++last;
    return out;
  };
  std::vector<quint64> courierRevisions = numbered(couriers.size()), restaurantRevisions = numbered(restaurants.size()),
                       orderRevisions = numbered(orders.size());
  auto in = input();
  in.courierRevisions = &courierRevisions;
  in.restaurantRevisions = &restaurantRevisions;
  in.orderRevisions = &orderRevisions;
  in.listedOrderIds = {QStringLiteral("p1"), QStringLiteral("p4")};
  in.focusedCourierId = QStringLiteral("k2");
  in.hasOrderOpen = true;
  const auto whole = map_markers::build(in);
  // (a slice of one unit makes one marker: a build of these records takes dozens)
  auto slices = [](map_markers::MarkerBuilder& builder, int budget, int most) {
    int count = 1;
    while (!builder.step(budget) && count < most) ++count;
    return count;
  };
  for (int budget : {1, 2, 5, 17, 100000}) {
    const std::string what = "slices of " + std::to_string(budget);
    map_markers::MarkerBuilder builder;
    builder.start(in);
    const int count = slices(builder, budget, 1000);
    const auto sliced = builder.take();
    EXPECT_EQ(count == 1, budget == 100000) << what << " took " << count;
    if (budget == 1) EXPECT_GT(count, 20) << what;
    expectSameBuild(sliced.markers, sliced, whole, in, what);
    EXPECT_EQ(sliced.badges, whole.badges) << what;
    EXPECT_EQ(sliced.openable(), whole.openable()) << what;
    EXPECT_EQ(sliced.alertsSteadyUntil, whole.alertsSteadyUntil) << what;
  }

  // a build in progress tells whether it builds what an input asks for
  {
    map_markers::MarkerBuilder builder;
    builder.start(in);
    ASSERT_FALSE(builder.step(1));
    EXPECT_TRUE(builder.building(in));
    auto other = in;
    other.detail = MapDetail::overview;
    EXPECT_FALSE(builder.building(other)) << "other parameters";
    const json::object before = center;
    center["automaticOfferSettings"] = json::object{{"maxPackagesPerCourier", 1}};
    EXPECT_FALSE(builder.building(in)) << "the centre changed in place";
    center = before;
    EXPECT_TRUE(builder.building(in));
    ASSERT_TRUE(builder.step(100000));
    EXPECT_FALSE(builder.building(in)) << "complete";
  }

  // the couriers move; a build of that is dropped when all its markers are made, and the
  // same records are built again over the build shown
  map_markers::MarkerBuilder builder, scratch;  // (the scratch builder counts the slices)
  const auto shown = builder.build(in);
  scratch.build(in);
  for (auto& c : couriers) {
    auto& at = c["currentLocation"].as_object();
    at["latitude"] = at["latitude"].as_double() + 0.002;
  }
  courierRevisions = numbered(couriers.size());
  in.shown = &shown;
  scratch.start(in);
  const int count = slices(scratch, 1, 1000);
  builder.start(in);
  for (int k = 0; k < count - 1; ++k) ASSERT_FALSE(builder.step(1));
  builder.start(in);
  ASSERT_TRUE(builder.step(100000));
  const auto next = builder.take();
  ASSERT_EQ(next.repeats.size(), next.markers.size());
  for (size_t i = 0; i < next.markers.size(); ++i) {
    const int was = next.repeats[i];
    if (was < 0) continue;
    ASSERT_LT(size_t(was), shown.markers.size());
    EXPECT_EQ(shown.markers[size_t(was)].id, next.markers[i].id);
    EXPECT_EQ(shown.markers[size_t(was)].picture, next.markers[i].picture) << next.markers[i].id.toStdString();
    EXPECT_EQ(shown.markers[size_t(was)].position, next.markers[i].position) << next.markers[i].id.toStdString();
  }
  in.shown = nullptr;
  expectSameBuild(next.markers, next, map_markers::build(in), in, "built again after a dropped build");
}

// The map's builder over a steady day of random refreshes: orders come, go and change
// state, courier and restaurant (empty and missing ids among them, an id listed twice);
// couriers move in place between refreshes and with them; restaurants change; time passes
// and the selection, focus and listed orders change now and then. Each refresh is built as
// the map builds it (the change sets and revisions, over the build shown, its markers taken
// from the layer's list, some in slices, some refreshes not built at all), and every build
// equals a build from scratch of the same records.
TEST_F(MapMarkers, BuildsOverRandomRefreshesEqualNewBuilds) {
  for (const unsigned seed : {7u, 19u, 2026u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    auto chance = [&](int percent) { return below(100) < percent; };
    // a few streets, the points on each some metres apart (most of a street one spot group)
    auto streetPoint = [&] {
      const int street = below(4);
      return std::pair(41.0 + 0.01 * street + 0.00003 * below(40), 29.0 + 0.00002 * below(6));
    };
    couriers.clear();
    restaurants.clear();
    orders.clear();
    std::vector<std::string> courierIds, restaurantIds;
    for (int n = 0; n < 14; ++n) courierIds.push_back("k" + std::to_string(n));
    for (int n = 0; n < 6; ++n) restaurantIds.push_back("r" + std::to_string(n));
    for (const auto& cid : courierIds) {
      const auto [lat, lng] = streetPoint();
      couriers.push_back(courier(cid.c_str(), ("Kurye " + cid).c_str(), lat, lng));
    }
    for (const auto& rid : restaurantIds) {
      const auto [lat, lng] = streetPoint();
      restaurants.push_back(restaurant(rid.c_str(), ("Lokanta " + rid).c_str(), lat, lng));
    }
    const char* statuses[] = {"CREATED",   "OFFERED",   "ASSIGNED",  "EN_ROUTE_TO_PICKUP",
                              "AT_PICKUP", "PICKED_UP", "DELIVERED", "CANCELLED"};
    int nextOrder = 0;
    auto someCourier = [&]() -> std::optional<std::string> {
      const int pick = below(10);
      if (pick == 0) return std::nullopt;
      if (pick == 1) return std::string();
      return courierIds[size_t(below(int(courierIds.size())))];
    };
    auto someRestaurant = [&]() -> std::optional<std::string> {
      const int pick = below(12);
      if (pick == 0) return std::nullopt;
      if (pick == 1) return std::string();
      return restaurantIds[size_t(below(int(restaurantIds.size())))];
    };
    auto setId = [](json::object& o, const char* key, const std::optional<std::string>& id) {
      if (id) {
        o[key] = id->c_str();
      } else {
        o.erase(key);
      }
    };
    auto addOrder = [&] {
      const auto [lat, lng] = streetPoint();
      const std::string oid = chance(4) ? std::string() : "o" + std::to_string(nextOrder++);
      json::object o = order(oid.c_str(), "", nullptr, statuses[below(6)], lat, lng, 1 + below(60));
      setId(o, "restaurantId", someRestaurant());
      setId(o, "activeCourierId", someCourier());
      if (chance(40)) o["preparedAt"] = "2026-03-02T11:5" + std::to_string(below(10)) + ":00Z";
      if (chance(30)) o["readyAt"] = "2026-03-02T11:" + std::to_string(30 + below(30)) + ":00Z";
      orders.push_back(std::move(o));
    };
    for (int n = 0; n < 90; ++n) addOrder();
    auto pickOrder = [&]() -> json::object& { return orders[size_t(below(int(orders.size())))]; };
    auto moveCourier = [&](json::object& c, const std::string& at) {
      auto [lat, lng] = streetPoint();
      if (chance(30) && !orders.empty()) {  // onto a delivery point
        const auto& p = data::member(data::member(pickOrder(), "dropoff"), "point");
        lat = data::member(p, "latitude").as_double();
        lng = data::member(p, "longitude").as_double();
      }
      c["currentLocation"] = json::object{{"latitude", lat}, {"longitude", lng}, {"recordedAt", at.c_str()}};
    };

    ChangeSets changes;
    RecordRevisions revisionsOf;
    std::vector<quint64> courierRevisions, restaurantRevisions, orderRevisions;
    auto in = input();
    in.hasOrderOpen = true;
    auto refresh = [&] {
      auto c = couriers, r = restaurants, o = orders;  // every refresh brings new objects
      couriers = std::move(c);
      restaurants = std::move(r);
      orders = std::move(o);
      changes.refresh(couriers, restaurants, orders);
      courierRevisions = revisionsOf("courier", couriers);
      restaurantRevisions = revisionsOf("restaurant", restaurants);
      orderRevisions = revisionsOf("order", orders);
    };
    auto mapInput = [&] {
      MarkerInput m = changes.following(in);
      m.courierRevisions = &courierRevisions;
      m.restaurantRevisions = &restaurantRevisions;
      m.orderRevisions = &orderRevisions;
      return m;
    };
    // the layer and the build shown, as the map holds them
    tilvex::OverlayLayer layer;
    layer.setPicturesAhead(0, [] {});
    map_markers::MarkerBuilder builder;
    map_markers::MarkerBuild shown;
    auto show = [&](map_markers::MarkerBuild& built) {
      std::vector<tilvex::MarkerOverlay> markers = std::move(built.markers);
      built.markers.clear();
      const std::vector<char> takes = map_markers::takeShown(built, markers, &shown, layer.markers().size());
      layer.setMarkers(std::move(markers), built.repeats, takes);
    };
    refresh();
    shown = builder.build(mapInput());
    show(shown);
    int built = 0, moved = 0;
    for (int round = 1; round <= 45; ++round) {
      const std::string what = "round " + std::to_string(round);
      const std::string at = "2026-03-02T11:59:" + std::to_string(10 + round) + "Z";
      // couriers move in place between refreshes (the live stream), as the map moves them
      if (chance(50)) {
        for (int n = below(5); n-- > 0;) moveCourier(couriers[size_t(below(int(couriers.size())))], at);
        auto movedIn = mapInput();
        movedIn.now = in.now;
        if (const auto changes = map_markers::courierMoves(shown, movedIn)) {
          std::vector<std::pair<size_t, tilvex::LatLng>> positions;
          for (const auto& m : changes->moves) positions.emplace_back(m.index, m.position);
          layer.moveMarkers(positions);
          layer.replaceMarkers(changes->replaced);
          ++moved;
        }
      }
      // the refresh's changes
      for (int n = 1 + below(6); n-- > 0;) {
        switch (below(14)) {
          case 0:
          case 1: addOrder(); break;
          case 2:
            if (!orders.empty()) orders.erase(orders.begin() + below(int(orders.size())));
            break;
          case 3:
          case 4: pickOrder()["status"] = statuses[below(8)]; break;
          case 5: setId(pickOrder(), "activeCourierId", someCourier()); break;
          case 6: setId(pickOrder(), "restaurantId", someRestaurant()); break;
          case 7: {
            const auto [lat, lng] = streetPoint();
            pickOrder()["dropoff"].as_object()["point"] = json::object{{"latitude", lat}, {"longitude", lng}};
            break;
          }
          case 8: pickOrder()["dailyNumber"] = 1 + below(60); break;
          case 9: moveCourier(couriers[size_t(below(int(couriers.size())))], at); break;
          case 10: {
            json::object& c = couriers[size_t(below(int(couriers.size())))];
            if (chance(50)) {
              c["availability"] = chance(50) ? "ONLINE" : "OFFLINE";
            } else {
              c["status"] = chance(70) ? "ACTIVE" : "PASSIVE";
            }
            break;
          }
          case 11: {
            json::object& r = restaurants[size_t(below(int(restaurants.size())))];
            if (chance(40)) {
              r["name"] = ("Lokanta " + std::to_string(below(100))).c_str();
            } else if (chance(50)) {
              r["status"] = chance(60) ? "ACTIVE" : "PASSIVE";
            } else {
              const auto [lat, lng] = streetPoint();
              r["pickupAddress"] = json::object{{"point", json::object{{"latitude", lat}, {"longitude", lng}}}};
            }
            break;
          }
          case 12:  // a courier or restaurant comes or goes, its id sometimes empty
            if (chance(50) && couriers.size() > 2) {
              couriers.erase(couriers.begin() + below(int(couriers.size())));
            } else if (chance(50)) {
              const auto [lat, lng] = streetPoint();
              const std::string cid = chance(30) ? std::string() : courierIds[size_t(below(int(courierIds.size())))];
              couriers.push_back(courier(cid.c_str(), "Yeni Kurye", lat, lng, at.c_str()));
            } else if (restaurants.size() > 2 && chance(50)) {
              restaurants.erase(restaurants.begin() + below(int(restaurants.size())));
            } else {
              const auto [lat, lng] = streetPoint();
              const std::string rid =
                  chance(30) ? std::string() : restaurantIds[size_t(below(int(restaurantIds.size())))];
              restaurants.push_back(restaurant(rid.c_str(), "Yeni Lokanta", lat, lng));
            }
            break;
          case 13:
            if (!orders.empty()) orders.push_back(pickOrder());  // an id listed twice
            break;
        }
      }
      // now and then time passes (alert levels fall due) or the map's parameters change
      if (chance(15)) in.now = in.now.addSecs(30 + below(400));
      if (chance(8)) {
        in.selectedOrderIds.clear();
        if (chance(60) && !orders.empty()) in.selectedOrderIds.insert(data::textOf(data::member(pickOrder(), "id")));
      }
      if (chance(8)) {
        in.focusedCourierId.reset();
        if (chance(60)) in.focusedCourierId = QString::fromStdString(courierIds[size_t(below(int(courierIds.size())))]);
      }
      if (chance(8)) {
        in.listedOrderIds.clear();
        for (int n = below(8); n-- > 0 && !orders.empty();)
          in.listedOrderIds.insert(data::textOf(data::member(pickOrder(), "id")));
      }
      refresh();
      if (chance(15)) continue;  // a refresh the map does not build
      MarkerInput next = mapInput();
      if (map_markers::keep(shown, next)) continue;
      next.shown = &shown;
      next.takeShown = true;
      if (chance(30)) builder.prepare(next, below(2) ? 5 : std::numeric_limits<int>::max());
      map_markers::MarkerBuild made;
      if (chance(40)) {
        builder.start(next);
        const int budget = 1 + below(40);
        for (int slices = 0; !builder.step(budget) && slices < 100000; ++slices) {
        }
        made = builder.take();
      } else {
        made = builder.build(next);
      }
      show(made);
      shown = std::move(made);
      ++built;
      // the same records from scratch
      MarkerInput plain = in;
      const auto fresh = map_markers::build(plain);
      expectSameBuild(layer.markers(), shown, fresh, plain, what);
      EXPECT_EQ(shown.badges, fresh.badges) << what;
      EXPECT_EQ(shown.alertsSteadyUntil, fresh.alertsSteadyUntil) << what;
      if (HasFailure()) return;
    }
    EXPECT_GT(built, 25);
    EXPECT_GT(moved, 5);
  }
}

// Names are never left out where markers crowd: only the labels of one spot (within 20 m)
// are lifted above one another; names of markers further apart keep their places.
TEST_F(MapMarkers, CrowdedNamesAllShowAndOnlyOneSpotsLabelsAreLifted) {
  // k1..k3 stand 30 m apart east of r1 (too far apart to stack), k4 and k5 5 m apart (stacked)
  const double metreEast = 1 / 84014.0;
  couriers = {courier("k1", "Ali Kurt", 41.03, 29.03 + 30 * metreEast),
              courier("k2", "Veli Can", 41.03, 29.03 + 60 * metreEast),
              courier("k3", "Ayşe Er", 41.03, 29.03 + 90 * metreEast),
              courier("k4", "Cem Ak", 41.028, 29.025), courier("k5", "Nur Su", 41.028, 29.025 + 5 * metreEast)};
  auto in = input();
  in.detail = MapDetail::neighborhood;
  const tilvex::MapCamera crowded{{41.03, 29.03}, 15, 0, QSizeF(800, 600)};
  for (const std::optional<QString>& focus : {std::optional<QString>(), std::optional<QString>(QStringLiteral("k3"))}) {
    in.focusedCourierId = focus;
    const auto b = map_markers::build(in);
    QStringList names;
    for (const auto& m : b.markers) {
      if (m.id.contains(QStringLiteral("-name-"))) names << m.id;
    }
    for (const char* name : {"courier-name-k1", "courier-name-k2", "courier-name-k3", "courier-name-k4",
                             "courier-name-k5", "restaurant-name-r1"}) {
      EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    }
    // how high each name's plate stands above its courier's point
    auto plateAbove = [&](const char* id) {
      for (const auto& m : b.markers) {
        if (m.id != QString::fromLatin1(id)) continue;
        const QRectF box = tilvex::OverlayLayer::markerRect(m, crowded);
        return crowded.toScreen(m.position).y() - (box.top() + m.picture->plate().bottom());
      }
      return -1000.0;
    };
    // the stacked pair: one keeps its place, the other stands 18 px above it
    EXPECT_NEAR(std::abs(plateAbove("courier-name-k4") - plateAbove("courier-name-k5")), 18, 0.01);
    EXPECT_NEAR(std::min(plateAbove("courier-name-k4"), plateAbove("courier-name-k5")), plateAbove("courier-name-k2"), 0.01);
    // k1 and (unless focused, which grows its token) k3 stand apart: their names stay put
    EXPECT_NEAR(plateAbove("courier-name-k1"), plateAbove("courier-name-k2"), 0.01);
    if (!focus) EXPECT_NEAR(plateAbove("courier-name-k3"), plateAbove("courier-name-k2"), 0.01);
  }
}

}  // namespace

namespace {

// The nearness groups kept as points move (a quarter of them each round, some into cells
// no point stood in, so that the table of cells grows) are those made anew for all the
// points where they are.
TEST(NearGroups, MovedPointsGroupAsGroupedAnew) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> across(0, 0.01), jitter(-0.00012, 0.00012);
  std::uniform_int_distribution<int> spot(0, 59);
  std::vector<data::Point> spots;  // about a kilometre across, several points near each
  for (int i = 0; i < 60; ++i) spots.push_back({41 + across(rng), 29 + across(rng)});
  auto near = [&] {
    const data::Point& s = spots[size_t(spot(rng))];
    return data::Point{s.latitude + jitter(rng), s.longitude + jitter(rng)};
  };
  std::vector<data::Point> points(300);
  for (auto& p : points) p = near();
  auto groups = map_presentation::nearnessGroups(points);
  map_markers::NearGroups kept;
  kept.reset(points, groups);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::pair<int, data::Point>> moves;
    for (int k = round % 4; k < 300; k += 4) {
      const data::Point to = k % 3 == 0 ? data::Point{41 + 3 * across(rng), 29 + 3 * across(rng)} : near();
      moves.emplace_back(k, to);
      points[size_t(k)] = to;
    }
    kept.move(moves, groups);
    ASSERT_EQ(groups, map_presentation::nearnessGroups(points)) << "round " << round;
  }
}

}  // namespace
