#pragma once
// Distances on the WGS84 ellipsoid between two points, shared by the order lists, the
// courier choices and dispatch: the one Vincenty measure of the program.

#include "core/data.h"

#include <cstdint>

namespace geodesy {

// The Vincenty (inverse formula) distance in metres; 0 for the same point. For nearly
// antipodal points, where the iteration does not settle, the last estimate is given.
// `settled`, when given, tells whether the iteration converged; a non-finite step gives NaN.
double vincentyMeters(const data::Point& a, const data::Point& b, bool* settled = nullptr);
// The same, rounded to whole metres.
std::int64_t vincentyRoundedMeters(const data::Point& a, const data::Point& b);

}  // namespace geodesy
