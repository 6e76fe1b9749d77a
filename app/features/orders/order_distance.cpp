/*
 * Builds the distance text from an order's JSON. A usable route length wins; without one, both end
 * points are measured in a straight line, and a missing point leaves the text empty.
 */
#include "features/orders/order_distance.h"

#include "core/data.h"

#include <algorithm>
#include <cmath>

namespace json = boost::json;

namespace order_distance {

QString orderDistanceLabel(const json::object& order) {
  const json::value& route = data::member(order, "routeDistanceMeters");
  if (route.is_number()) {
    const double m = route.to_number<double>();
    if (std::isfinite(m) && m >= 0) return formatOrderDistance(m);
  }
  const auto from = data::point(data::member(data::member(order, "pickup"), "point"));
  const auto to = data::point(data::member(data::member(order, "dropoff"), "point"));
  if (!from || !to) return {};
  return QStringLiteral("~") + formatOrderDistance(haversineMeters(from->latitude, from->longitude, to->latitude, to->longitude));
}

double haversineMeters(double latitude1, double longitude1, double latitude2, double longitude2) {
  constexpr double rad = M_PI / 180.0;
  const double p1 = latitude1 * rad, p2 = latitude2 * rad;
  const double dp = p2 - p1, dl = (longitude2 - longitude1) * rad;
  const double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can lift sqrt(a) just over 1 for nearly opposite points, where asin would return NaN.
  return 12'742'000.0 * std::asin(std::min(1.0, std::sqrt(a)));
}

QString formatOrderDistance(double m) {
  if (!std::isfinite(m) || m < 0) return {};
  // The floor makes 0 m read "10 m". 996 m rounds to 1000, so it falls through to "1,0 km".
  const double r = std::max(10.0, std::round(m / 10.0) * 10.0);
  if (r < 1000) return QString::number(r, 'f', 0) + QStringLiteral(" m");
  const double tenths = std::round(m / 100.0);
  // 9949 m gives 99 tenths, "9,9 km"; 9950 m gives 100 and reads "10 km".
  if (tenths >= 100) return QString::number(std::round(m / 1000.0), 'f', 0) + QStringLiteral(" km");
  const int t = int(tenths);
  return QStringLiteral("%1,%2 km").arg(t / 10).arg(t % 10);
}

}  // namespace order_distance
