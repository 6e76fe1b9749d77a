#pragma once
// Test points inside the centre's main service area, for the test-courier simulator: the
// main area's coverage, a point-in-area test with holes, the distance to the area's edge,
// random points well inside the area, resizing a list of points, the pins of the test
// records and the texts around them.

#include "core/data.h"

#include <boost/json.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace test_points {

namespace json = boost::json;

enum class TestPinKind { courier, restaurant, dropoff };

struct TestPin {
  TestPinKind kind = TestPinKind::dropoff;
  data::Point point;
  QString label;
  bool existing = false;
};

// The coverage rings of the first active main service area; empty without one.
json::array mainAreaCoverage(const std::vector<json::object>& zones);
bool pointInMainArea(const data::Point& point, const json::array& coverage);
// Metres to the nearest edge of any ring (holes included); infinity without edges.
double mainAreaEdgeMeters(const data::Point& point, const json::array& coverage);
// At most n points inside the area, 300 m from its edges for the first n × 200 tries,
// rounded to 6 decimals.
std::vector<data::Point> randomMainAreaPoints(const json::array& coverage, int n);
std::vector<data::Point> resizeTestPoints(const std::vector<data::Point>& points, int n, const json::array& coverage);
QString testPointsRowText(const QString& label, int count);
QString testScenarioConfirmText(int newCouriers, int keptCouriers);
QString testRestaurantsPath(const QString& centerId);
std::vector<TestPin> testViewPins(const std::optional<json::object>& view, bool includeCouriers);

// Internal pieces, open for tests.
std::vector<data::Point> _ring(const json::value& list);
bool _ringContains(const std::vector<data::Point>& ring, const data::Point& point);
double _segmentMeters(const data::Point& p, const data::Point& a, const data::Point& b);
double roundTo6(double value);

}  // namespace test_points
