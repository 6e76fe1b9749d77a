#pragma once
// Cuts feature geometry (flat x, y float arrays in a data tile's units) down to an
// axis-aligned rectangle before it becomes a path. Points on an edge count as inside.
// UI thread only: clipPolyline reuses one scratch buffer.

#include <cstddef>
#include <optional>
#include <vector>

namespace tilvex {

struct ClipRect {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
};

struct ClippedRuns {
  std::vector<std::vector<float>> runs;  // each at least 2 points
  // Distance along the unclipped line from its first point to the run's first point;
  // negative for a ring run joined across the ring's start.
  std::vector<double> runStarts;
  std::vector<bool> runClosed;  // true only for a whole ring to be closed
};

namespace geometry_clipper {

// Liang-Barsky per segment; runs inside the rectangle with their start distances.
// `closed` strokes a polygon ring (its closing segment included).
ClippedRuns clipPolyline(const float* coords, std::size_t count, const ClipRect& rect, bool closed);
inline ClippedRuns clipPolyline(const std::vector<float>& c, const ClipRect& r, bool closed) {
  return clipPolyline(c.data(), c.size(), r, closed);
}

// Sutherland-Hodgman; the part of a ring inside the rectangle, or none when fewer than
// three points remain.
std::optional<std::vector<float>> clipRing(const float* coords, std::size_t count, const ClipRect& rect);
inline std::optional<std::vector<float>> clipRing(const std::vector<float>& c, const ClipRect& r) {
  return clipRing(c.data(), c.size(), r);
}

// Floats the run scratch holds (it only grows), for tests.
std::size_t runScratchCapacity();

}  // namespace geometry_clipper
}  // namespace tilvex
