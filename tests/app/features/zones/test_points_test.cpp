/*
 * Checks how test restaurants and couriers are placed inside the main service area. Areas are JSON
 * lists of a boundary with optional holes; the inside test and the edge distance both read them,
 * and the random placement has to satisfy both. Resizing a point list builds on that placement.
 * The remaining parts turn server JSON into pins and coverage, build the Turkish texts and the
 * request path, and drive the map dialog, which needs the map's style loader replaced before it is
 * created.
 */
#include "core/api.h"
#include "features/map/map_style.h"
#include "features/zones/test_points.h"
#include "features/zones/test_points_dialog.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QLabel>

namespace {

namespace json = boost::json;
using data::Point;

// Corners run south-west, south-east, north-east, north-west, and the first is not repeated, so
// the code under test has to close the ring itself.
json::array ring(double south, double west, double north, double east) {
  return json::array{json::object{{"latitude", south}, {"longitude", west}}, json::object{{"latitude", south}, {"longitude", east}},
                     json::object{{"latitude", north}, {"longitude", east}}, json::object{{"latitude", north}, {"longitude", west}}};
}

// About 11 x 8.4 km around Kadıköy, with a 1.1 km hole in the middle.
json::array largeArea() {
  // The list of holes is filled by push_back: a braced list of one array is read as a copy
  // of that array by some compilers.
  json::array holes;
  holes.push_back(ring(40.995, 29.045, 41.005, 29.055));
  return json::array{json::object{{"boundary", ring(40.95, 29.0, 41.05, 29.1)}, {"holes", std::move(holes)}}};
}

TEST(TestPoints, InsideWithHolesAndEdgeDistance) {
  const auto area = largeArea();
  EXPECT_TRUE(test_points::pointInMainArea({40.97, 29.02}, area));
  EXPECT_FALSE(test_points::pointInMainArea({41.0, 29.05}, area));  // in the hole
  EXPECT_FALSE(test_points::pointInMainArea({41.2, 29.05}, area));
  EXPECT_FALSE(test_points::pointInMainArea({40.97, 29.02}, json::array{}));
  // a ring of two points is no area, but its edge still counts for the distance
  const json::array thin{json::object{{"boundary", json::array{json::object{{"latitude", 41.0}, {"longitude", 29.0}},
                                                               json::object{{"latitude", 41.0}, {"longitude", 29.1}}}}}};
  EXPECT_FALSE(test_points::pointInMainArea({41.0, 29.05}, thin));
  // The edge runs along latitude 41, so 0.001 degrees north of it is 0.001 * 111,320 m = 111.32 m.
  EXPECT_NEAR(test_points::mainAreaEdgeMeters({41.001, 29.05}, thin), 111.32, 0.01);
  // With no edge to measure, the distance is infinite, so a check for a minimum distance would
  // pass; being inside has to be tested separately.
  EXPECT_TRUE(std::isinf(test_points::mainAreaEdgeMeters({41, 29}, json::array{})));
}

TEST(TestPoints, RandomPointsLie300MetresInsideALargeArea) {
  const auto area = largeArea();
  const auto points = test_points::randomMainAreaPoints(area, 50);
  ASSERT_EQ(points.size(), 50u);
  for (const auto& p : points) {
    EXPECT_TRUE(test_points::pointInMainArea(p, area));
    // The distance counts to the hole's edges too, so points keep away from the hole as well as
    // from the outer boundary.
    EXPECT_GE(test_points::mainAreaEdgeMeters(p, area), 299.9);  // rounding to 6 decimals moves < 0.1 m
    // Exact equality is meant: rounding a value that is already rounded must give the same double
    // back.
    EXPECT_EQ(p.latitude, test_points::roundTo6(p.latitude));
    EXPECT_EQ(p.longitude, test_points::roundTo6(p.longitude));
  }
  EXPECT_TRUE(test_points::randomMainAreaPoints(area, 0).empty());
  EXPECT_TRUE(test_points::randomMainAreaPoints(json::array{}, 5).empty());
  // narrower than 600 m: the later tries take any inside point
  const json::array narrow{json::object{{"boundary", ring(41.0, 29.0, 41.004, 29.1)}}};
  // The strip is 0.004 degrees high, about 445 m, so no point in it is more than about 223 m from
  // an edge. A strict 300 m rule would find none.
  EXPECT_EQ(test_points::randomMainAreaPoints(narrow, 5).size(), 5u);
}

TEST(TestPoints, ResizeAndTexts) {
  const auto area = largeArea();
  const std::vector<Point> five{{40.96, 29.01}, {40.97, 29.01}, {40.98, 29.01}, {40.99, 29.01}, {41.0, 29.01}};
  EXPECT_EQ(test_points::resizeTestPoints(five, 3, area), (std::vector<Point>(five.begin(), five.begin() + 3)));
  // Growing keeps the points already placed, in order, and adds random ones behind them, so only
  // the old part can be compared exactly. Shrinking, above, cuts from the end.
  const auto grown = test_points::resizeTestPoints({five[0], five[1], five[2]}, 5, area);
  ASSERT_EQ(grown.size(), 5u);
  EXPECT_EQ(grown[2], five[2]);
  EXPECT_TRUE(test_points::resizeTestPoints(five, 0, area).empty());
  EXPECT_TRUE(test_points::resizeTestPoints(five, -2, area).empty());

  EXPECT_EQ(test_points::testScenarioConfirmText(3, 2), QStringLiteral("3 yeni test kuryesi eklenir; mevcut 2 kurye yerinde kalır."));
  // With no couriers yet, the half sentence about existing ones is left out, both for added
  // couriers and for none.
  EXPECT_EQ(test_points::testScenarioConfirmText(3, 0), QStringLiteral("3 yeni test kuryesi eklenir."));
  EXPECT_EQ(test_points::testScenarioConfirmText(0, 0), QStringLiteral("Yeni kurye eklenmez."));
  EXPECT_EQ(test_points::testScenarioConfirmText(0, 2), QStringLiteral("Yeni kurye eklenmez; mevcut 2 kurye yerinde kalır."));
  EXPECT_EQ(test_points::testPointsRowText(QStringLiteral("Teslim Noktaları"), 4), QStringLiteral("Teslim Noktaları · 4"));
  // The id is encoded as one path segment: the slash becomes %2F, the space %20 and the question
  // mark %3F, so it cannot split the path or start a query.
  EXPECT_EQ(test_points::testRestaurantsPath(QStringLiteral("c/1 ?")), QStringLiteral("/centers/c%2F1%20%3F/test-restaurants"));
  // Percent-encoding leaves dots as they are, so an id of two dots stays a parent-directory
  // segment and has to be caught by the path check.
  EXPECT_TRUE(api::refusedPath(test_points::testRestaurantsPath(QStringLiteral(".."))));
}

TEST(TestPoints, PinsOfTheTestView) {
  const auto view = json::parse(R"({
    "testRestaurants": [{"name": "Test Restoran 3", "point": {"latitude": 41, "longitude": 29}}, {"name": "Yok"}],
    "couriers": [{"location": {"latitude": 41.1, "longitude": 29.1}}, {"location": {"latitude": "x"}}]})").as_object();
  auto pins = test_points::testViewPins(view, true);
  // The restaurant without a point and the courier whose latitude is a string give no pin, which
  // leaves one of each kind. The label is the number at the end of the restaurant's name.
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[0].kind, test_points::TestPinKind::restaurant);
  EXPECT_EQ(pins[0].label, QStringLiteral("3"));
  EXPECT_TRUE(pins[0].existing);
  EXPECT_EQ(pins[1].kind, test_points::TestPinKind::courier);
  EXPECT_EQ(test_points::testViewPins(view, false).size(), 1u);
  EXPECT_TRUE(test_points::testViewPins(std::nullopt, true).empty());

  const std::vector<json::object> zones{
      json::parse(R"({"kind":"MAIN_SERVICE_AREA","status":"ARCHIVED","coverage":[{"boundary":[]}]})").as_object(),
      json::parse(R"({"kind":"MAIN_SERVICE_AREA","status":"ACTIVE","coverage":[{"boundary":[1],"holes":[]}]})").as_object()};
  EXPECT_EQ(test_points::mainAreaCoverage(zones).size(), 1u);
  EXPECT_TRUE(test_points::mainAreaCoverage({}).empty());
}

// The dialog's content keeps its height: a message line takes its room from the map, so
// the count and the buttons stay where they were; the map's corners are rounded by 12 px.
TEST(TestPointsDialog, AMessageTakesItsRoomFromTheMapWhoseCornersAreRound) {
  map::resetStyleLoader();
  // The task is already finished and holds a null style, so the dialog has no style to wait for.
  // The loader is shared state, which is why it is reset before and after the test.
  map::setStyleLoader([]() -> Task<tilvex::StylePtr> { return resolvedTask<tilvex::StylePtr>(nullptr); });
  test_points::TestPointsMapOptions options;
  options.points = std::vector<Point>{{41.0, 29.02}, {41.01, 29.03}};
  TestPointsMapDialog dialog(largeArea(), QStringLiteral("Teslim Noktaları"), options);
  dialog.show();
  spinEvents();
  auto* count = dialog.findChild<QLabel*>(QStringLiteral("test-points-count"));
  auto* area = dialog.findChild<QWidget*>(QStringLiteral("test-points-area"));
  ASSERT_TRUE(count && area);
  // Sizes and positions are read before the tap, as the message changes the layout.
  const int height = dialog.height();
  const QPoint countAt = count->mapTo(&dialog, QPoint(0, 0));
  const int mapHeight = area->height();
  // The tap lies outside the area, which ends at latitude 41.05 and longitude 29.1, so it brings
  // up the message.
  dialog.tapMap({41.2, 29.5});
  spinEvents();
  ASSERT_TRUE(dialog.message().has_value());
  auto* message = dialog.findChild<QLabel*>(QStringLiteral("test-points-message"));
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(dialog.height(), height);
  EXPECT_EQ(count->mapTo(&dialog, QPoint(0, 0)), countAt) << "the actions do not move";
  // The 8 is the gap between the map and the message line.
  EXPECT_EQ(area->height(), mapHeight - 8 - message->height()) << "the map gives the message and its gap their room";
  // rounded corners: the corner pixel is cut away, the pixels 12 px in are kept
  const QRegion shape = area->mask();
  // A widget without a mask returns an empty region, which contains no point at all. The corner
  // checks below would then pass without any rounding.
  ASSERT_FALSE(shape.isEmpty());
  for (QPoint corner : {QPoint(0, 0), QPoint(area->width() - 1, 0), QPoint(0, area->height() - 1),
                        QPoint(area->width() - 1, area->height() - 1)}) {
    EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
  }
  // (12, 12) is the centre of the corner's arc, and the middle of the top edge must not be cut
  // either.
  EXPECT_TRUE(shape.contains(QPoint(12, 12)));
  EXPECT_TRUE(shape.contains(QPoint(area->width() / 2, 0)));
  map::resetStyleLoader();
}

}  // namespace
