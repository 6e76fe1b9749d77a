/*
 * Picks, tests and draws points against a service area held as a JSON array of entries, each a
 * "boundary" ring with optional "holes". mainAreaCoverage takes that array from the zones;
 * pointInMainArea and mainAreaEdgeMeters read the rings anew on each call, and
 * randomMainAreaPoints uses both to filter candidates drawn from the bounding box.
 * resizeTestPoints builds on the random draw, so a list can grow or shrink without moving the
 * points it keeps. The remaining functions build texts, a request path and map pins. No state is
 * kept between calls.
 */
#include "features/zones/test_points.h"

#include "core/api.h"
#include "features/map/zone_overlay.h"
#include "domain/zone_records.h"

#include <cmath>
#include <limits>
#include <random>

namespace test_points {

json::array mainAreaCoverage(const std::vector<json::object>& zones) {
  for (const auto& z : zones) {
    if (operation_zones::isActiveMainArea(z)) return operation_zones::zoneCoverage(z);
  }
  return {};
}

std::vector<data::Point> _ring(const json::value& list) { return map::pointsOf(list); }

// Even-odd ray test: every edge crossed east of the point flips the answer. The edge from the last
// point back to the first is included, so a ring need not repeat its first point. An empty ring
// gives false because the loop never runs.
bool _ringContains(const std::vector<data::Point>& ring, const data::Point& point) {
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const auto& a = ring[i];
    const auto& b = ring[j];
    // An edge counts only when its ends lie on different sides of the point's latitude. This skips
    // horizontal edges, so the division below never has a zero divisor.
    if ((a.latitude > point.latitude) != (b.latitude > point.latitude)) {
      const double x = (b.longitude - a.longitude) * (point.latitude - a.latitude) / (b.latitude - a.latitude) + a.longitude;
      if (point.longitude < x) inside = !inside;
    }
  }
  return inside;
}

bool pointInMainArea(const data::Point& point, const json::array& coverage) {
  for (const auto& entry : coverage) {
    if (!entry.is_object()) continue;
    const auto boundary = _ring(data::member(entry.get_object(), "boundary"));
    if (boundary.size() < 3 || !_ringContains(boundary, point)) continue;
    bool inHole = false;
    const auto& holes = data::member(entry.get_object(), "holes");
    if (holes.is_array()) {
      for (const auto& h : holes.get_array()) {
        const auto hole = _ring(h);
        if (hole.size() >= 3 && _ringContains(hole, point)) {
          inHole = true;
          break;
        }
      }
    }
    // A point in a hole of one entry may still lie in another entry, so the search goes on instead
    // of returning false here.
    if (!inHole) return true;
  }
  return false;
}

double _segmentMeters(const data::Point& p, const data::Point& a, const data::Point& b) {
  // A degree of longitude shrinks with latitude; the cosine at p brings both axes to the same
  // scale, in a flat plane with p at the origin.
  const double c = std::cos(p.latitude * M_PI / 180.0);
  const double ax = (a.longitude - p.longitude) * c, ay = a.latitude - p.latitude;
  const double bx = (b.longitude - p.longitude) * c, by = b.latitude - p.latitude;
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = 0;
  // Projects the origin onto the segment and clamps to its ends. From (-1, 1) to (1, 1), t is 2 /
  // 4 = 0.5 and the nearest point is (0, 1). A zero-length segment keeps t at 0 and measures to a.
  if (len2 > 0) t = std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0);
  return std::hypot(ax + t * dx, ay + t * dy) * 111320.0;
}

double mainAreaEdgeMeters(const data::Point& point, const json::array& coverage) {
  double best = std::numeric_limits<double>::infinity();
  auto ringEdges = [&](const std::vector<data::Point>& ring) {
    const std::size_t n = ring.size();
    // The modulo joins the last point to the first. If a ring already repeats its first point,
    // that edge has no length and changes nothing.
    for (std::size_t k = 0; k < n; ++k) best = std::min(best, _segmentMeters(point, ring[k], ring[(k + 1) % n]));
  };
  for (const auto& entry : coverage) {
    if (!entry.is_object()) continue;
    ringEdges(_ring(data::member(entry.get_object(), "boundary")));
    const auto& holes = data::member(entry.get_object(), "holes");
    if (holes.is_array()) {
      for (const auto& h : holes.get_array()) ringEdges(_ring(h));
    }
  }
  return best;
}

double roundTo6(double value) { return std::round(value * 1e6) / 1e6; }

std::vector<data::Point> randomMainAreaPoints(const json::array& coverage, int n) {
  std::vector<data::Point> boundary;
  for (const auto& entry : coverage) {
    if (!entry.is_object()) continue;
    const auto ring = _ring(data::member(entry.get_object(), "boundary"));
    boundary.insert(boundary.end(), ring.begin(), ring.end());
  }
  if (n < 1 || boundary.empty()) return {};
  double minLat = boundary.front().latitude, maxLat = minLat, minLng = boundary.front().longitude, maxLng = minLng;
  for (const auto& p : boundary) {
    minLat = std::min(minLat, p.latitude);
    maxLat = std::max(maxLat, p.latitude);
    minLng = std::min(minLng, p.longitude);
    maxLng = std::max(maxLng, p.longitude);
  }
  std::mt19937_64 rng{std::random_device{}()};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<data::Point> out;
  // Bounds the loop for thin or tiny areas, so fewer than n points may come back. For n = 5 there
  // are at most 2,000 tries; the first 1,000 demand the edge distance, the rest accept any point
  // inside.
  const long long tries = static_cast<long long>(n) * 400;
  const long long strict = static_cast<long long>(n) * 200;
  for (long long t = 0; t < tries && static_cast<int>(out.size()) < n; ++t) {
    const double lat = minLat + unit(rng) * (maxLat - minLat);
    const double lng = minLng + unit(rng) * (maxLng - minLng);
    const data::Point candidate{lat, lng};
    if (!pointInMainArea(candidate, coverage)) continue;
    if (t < strict && mainAreaEdgeMeters(candidate, coverage) < 300) continue;
    out.push_back({roundTo6(lat), roundTo6(lng)});
  }
  return out;
}

std::vector<data::Point> resizeTestPoints(const std::vector<data::Point>& points, int n, const json::array& coverage) {
  if (n < 0) n = 0;
  // Shrinking keeps the first n points in order, so the numbers shown for them stay the same.
  if (static_cast<int>(points.size()) >= n) return {points.begin(), points.begin() + n};
  std::vector<data::Point> out = points;
  // Asks for the difference only: 3 points resized to 5 request 2 more. The result stays shorter
  // than n when the draw finds fewer.
  const auto more = randomMainAreaPoints(coverage, n - static_cast<int>(points.size()));
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

QString testPointsRowText(const QString& label, int count) { return label + QStringLiteral(" · ") + QString::number(count); }

QString testScenarioConfirmText(int newCouriers, int keptCouriers) {
  // The kept part is left out below 1, so (3, 2) gives both halves joined by a semicolon and (3,
  // 0) only the first sentence.
  const QString kept = keptCouriers >= 1
                           ? QStringLiteral("mevcut ") + QString::number(keptCouriers) + QStringLiteral(" kurye yerinde kalır")
                           : QString();
  if (newCouriers != 0) {
    return kept.isEmpty() ? QString::number(newCouriers) + QStringLiteral(" yeni test kuryesi eklenir.")
                          : QString::number(newCouriers) + QStringLiteral(" yeni test kuryesi eklenir; ") + kept + u'.';
  }
  return kept.isEmpty() ? QStringLiteral("Yeni kurye eklenmez.") : QStringLiteral("Yeni kurye eklenmez; ") + kept + u'.';
}

QString testRestaurantsPath(const QString& centerId) {
  // One encoded path segment; an empty, "." or ".." id gives a refused path.
  return api::path(QStringLiteral("centers"), centerId, QStringLiteral("test-restaurants"));
}

std::vector<TestPin> testViewPins(const std::optional<json::object>& view, bool includeCouriers) {
  std::vector<TestPin> out;
  if (!view) return out;
  for (const auto& r : data::rows(data::member(*view, "testRestaurants"))) {
    const auto& o = r.get_object();
    const auto p = data::point(data::member(o, "point"));
    if (!p) continue;
    QString name = data::textOf(data::member(o, "name"));
    // Shortens the label to fit the pin: "Test Restoran 7" becomes "7". The 14 is the length of
    // the searched text, including its trailing space.
    const int at = name.indexOf(QStringLiteral("Test Restoran "));
    if (at >= 0) name.remove(at, 14);
    out.push_back({TestPinKind::restaurant, *p, name, true});
  }
  if (includeCouriers) {
    for (const auto& c : data::rows(data::member(*view, "couriers"))) {
      const auto p = data::point(data::member(c.get_object(), "location"));
      if (!p) continue;
      out.push_back({TestPinKind::courier, *p, QString(), true});
    }
  }
  return out;
}

}  // namespace test_points
