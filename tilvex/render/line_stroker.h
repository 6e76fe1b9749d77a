#pragma once
// Turns a polyline (device pixels) into the outline of its stroke: out along the left
// offset and back along the right one, the caps at the ends (a ring gives two offset rings
// instead). At a bend the outer side takes the join's shape (round, mitred or bevelled);
// the inner side turns where the two offsets cross when that lies within both segments'
// halves, and otherwise runs through the vertex, where the two segments overlap, so the
// outline is filled by the non-zero rule (the coverage rasterizer's). Miters reaching more than
// `miterLimit` widths from their vertex are cut off there, as the painter's own stroker
// does.

#include <Qt>

#include <cstddef>

namespace tilvex {

struct StrokeStyle {
  double width = 1;  // device pixels
  Qt::PenCapStyle cap = Qt::FlatCap;
  Qt::PenJoinStyle join = Qt::MiterJoin;
  double miterLimit = 2;
};

class PolygonSink {
 public:
  virtual ~PolygonSink() = default;
  // A closed polygon of `count` points (x, y pairs).
  virtual void addPolygon(const double* xy, std::size_t count) = 0;
};

namespace line_stroker {

// `count` points as x, y pairs. A closed polyline (or one whose last point is its first)
// joins at its start instead of taking caps. Repeated points are skipped; a polyline of
// one distinct point draws a dot for round and square caps.
void strokePolyline(const double* xy, std::size_t count, bool closed, const StrokeStyle& style, PolygonSink& out);

}  // namespace line_stroker
}  // namespace tilvex
