// The route rules: estimate chunks, the summary line and the legs cut at the stops.

#include "features/map/map_presentation.h"

#include <gtest/gtest.h>

namespace {

namespace json = boost::json;
using namespace map_presentation;

TEST(RouteRules, ChunksOfThirtyShareOnePoint) {
  using Chunks = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(routeChunks(1), Chunks{});
  EXPECT_EQ(routeChunks(2), (Chunks{{0, 2}}));
  EXPECT_EQ(routeChunks(30), (Chunks{{0, 30}}));
  EXPECT_EQ(routeChunks(31), (Chunks{{0, 30}, {29, 2}}));
  EXPECT_EQ(routeChunks(59), (Chunks{{0, 30}, {29, 30}}));
}

TEST(RouteRules, SummaryRoundsMinutesUp) {
  EXPECT_EQ(routeSummaryText(4321, 700), QStringLiteral("4.3 km · 12 dk · Trafik hariç"));
  EXPECT_EQ(routeSummaryText(500, 61), QStringLiteral("0.5 km · 2 dk · Trafik hariç"));
}

std::vector<data::Point> line(int n) {
  std::vector<data::Point> out;
  for (int i = 0; i < n; ++i) out.push_back({41.0 + i * 0.001, 29.0});  // about 111 m apart
  return out;
}

TEST(RouteRules, LegsEndAtTheStopsTheLinePasses) {
  const auto points = line(5);
  // courier first, then one stop at the end: one leg, index 1
  json::array one = json::parse(R"([{"kind": "CURRENT", "point": {"latitude": 41, "longitude": 29}},
                                    {"kind": "DROPOFF", "orderId": "a", "point": {"latitude": 41.004, "longitude": 29}}])")
                        .as_array();
  auto legs = splitRouteIntoLegs(points, routeLegStops(one));
  ASSERT_EQ(legs.size(), 1u);
  EXPECT_EQ(legs[0].index, 1);
  EXPECT_EQ(legs[0].points.size(), 5u);
  // a route that does not start at the courier leaves its first stop unnumbered
  json::array noCurrent = json::parse(R"([{"kind": "PICKUP", "orderId": "a", "point": {"latitude": 41, "longitude": 29}},
                                          {"kind": "DROPOFF", "orderId": "a", "point": {"latitude": 41.002, "longitude": 29}},
                                          {"kind": "DROPOFF", "orderId": "b", "point": {"latitude": 41.004, "longitude": 29}}])")
                              .as_array();
  const auto stops = routeLegStops(noCurrent);
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_FALSE(stops[0].has_value());
  legs = splitRouteIntoLegs(points, stops);
  ASSERT_EQ(legs.size(), 2u);
  EXPECT_EQ(legs[0].index, 2);
  EXPECT_EQ(legs[0].points.size(), 3u);
  EXPECT_EQ(legs[1].index, 3);
  // a stop the line never comes near does not cut it
  std::vector<std::optional<data::Point>> far{data::Point{42.0, 30.0}};
  legs = splitRouteIntoLegs(points, far);
  ASSERT_EQ(legs.size(), 1u);
  EXPECT_EQ(legs[0].index, 1);
  EXPECT_EQ(legs[0].points.size(), 5u);
}

TEST(RouteRules, ALineThatPassesAStopTwiceIsCutAtTheFirstPass) {
  std::vector<data::Point> points{{41.0, 29.0}, {41.002, 29.0}, {41.004, 29.0}, {41.002, 29.0001}, {41.0, 29.0001}};
  EXPECT_EQ(stopVertexIndex(points, {41.002, 29.00005}, 0), 1u);
}

}  // namespace
