/*
 * Measures the distance between two points in degrees on the WGS84 ellipsoid by iterating on the
 * longitude difference of an auxiliary sphere. The angles of the last round then feed a series
 * that turns the arc into metres. The rounded form only wraps this result.
 */
#include "core/geodesy.h"

#include <cmath>

namespace geodesy {

double vincentyMeters(const data::Point& p1, const data::Point& p2, bool* settled) {
  // Set first, so the NaN exit and 200 rounds without convergence both leave it false.
  if (settled) *settled = false;
  constexpr double a = 6378137.0;
  constexpr double f = 1 / 298.257223563;
  constexpr double b = a * (1 - f);
  constexpr double rad = M_PI / 180.0;
  const double L = (p2.longitude - p1.longitude) * rad;
  const double U1 = std::atan((1 - f) * std::tan(p1.latitude * rad));
  const double U2 = std::atan((1 - f) * std::tan(p2.latitude * rad));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

  // L needs no wrapping at the date line: 179 to -179 gives -358 degrees, whose sine and cosine
  // equal those of 2.
  double lambda = L, lambdaP = 0;
  double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
  for (int i = 0; i < 200; ++i) {
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    sinSigma = std::sqrt((cosU2 * sinLambda) * (cosU2 * sinLambda) +
                         (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda) * (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda));
    if (sinSigma == 0) {
      if (settled) *settled = true;
      return 0.0;  // the same point
    }
    cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    cosSqAlpha = 1 - sinAlpha * sinAlpha;
    // With both points on the equator cosSqAlpha is 0 and the quotient would be 0/0.
    cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0.0;  // equatorial line
    const double C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
    lambdaP = lambda;
    lambda = L + (1 - C) * f * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    if (!std::isfinite(lambda)) return std::nan("");
    // 1e-12 radians is about 6 micrometres on the ground.
    if (std::fabs(lambda - lambdaP) <= 1e-12) {
      if (settled) *settled = true;
      break;
    }
  }
  // Along the equator uSq is 0, so A is 1, B is 0 and the result is b * sigma: one degree gives
  // about 111319 m.
  const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
  const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
  const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
  const double deltaSigma =
      B * sinSigma *
      (cos2SigmaM + B / 4 *
                        (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                         B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
  return b * A * (sigma - deltaSigma);
}

std::int64_t vincentyRoundedMeters(const data::Point& a, const data::Point& b) {
  return std::llround(vincentyMeters(a, b));
}

}  // namespace geodesy
