#include "tilvex/render/line_stroker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tilvex::line_stroker {

namespace {

// Round caps and joins are flattened to chords at most this far (device pixels) inside
// the true arc.
constexpr double kArcTolerance = 0.1;
constexpr int kMaxArcSteps = 64;

struct Vec {
  double x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
inline double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

class Emitter {
 public:
  explicit Emitter(PolygonSink& out) : out_(out), pts_(scratch()) {}

  void begin() { pts_.clear(); }
  void point(Vec p) {
    pts_.push_back(p.x);
    pts_.push_back(p.y);
  }
  // Sends the polygon wound clockwise on screen (negative shoelace area, as every segment
  // quad is), reversing it when needed; flat ones are dropped.
  void end() {
    const std::size_t n = pts_.size() / 2;
    if (n < 3) return;
    double area = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) area += pts_[2 * j] * pts_[2 * i + 1] - pts_[2 * i] * pts_[2 * j + 1];
    if (area == 0 || !std::isfinite(area)) return;
    if (area > 0) {
      for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) {
        std::swap(pts_[2 * i], pts_[2 * j]);
        std::swap(pts_[2 * i + 1], pts_[2 * j + 1]);
      }
    }
    out_.addPolygon(pts_.data(), n);
  }

 private:
  static std::vector<double>& scratch() {
    thread_local std::vector<double> buffer;
    return buffer;
  }

  PolygonSink& out_;
  std::vector<double>& pts_;
};

int arcSteps(double radius, double sweep) {
  if (radius <= kArcTolerance) return 1;
  const double step = 2 * std::acos(1 - kArcTolerance / radius);
  return std::clamp(int(std::ceil(std::abs(sweep) / step)), 1, kMaxArcSteps);
}

// Points of the arc around `c` from `c + u` through `sweep` radians (the end excluded).
void arc(Emitter& e, Vec c, Vec u, double sweep, double radius) {
  const int steps = arcSteps(radius, sweep);
  const double a = sweep / steps, ca = std::cos(a), sa = std::sin(a);
  Vec r = u;
  for (int i = 0; i < steps; ++i) {
    e.point(c + r);
    r = {r.x * ca - r.y * sa, r.x * sa + r.y * ca};
  }
}

void cap(Emitter& e, Vec p, Vec d, double hw, Qt::PenCapStyle style) {
  if (style != Qt::RoundCap) return;  // square caps lengthen the end segments instead
  // A half disc beyond the end, `d` pointing outwards.
  const Vec n{-d.y * hw, d.x * hw};
  e.begin();
  arc(e, p, n, -M_PI, hw);
  e.point(p - n);
  e.end();
}

void dot(Emitter& e, Vec p, double hw, Qt::PenCapStyle style) {
  if (style == Qt::FlatCap) return;
  e.begin();
  if (style == Qt::RoundCap) {
    arc(e, p, Vec{hw, 0}, 2 * M_PI, hw);
  } else {
    e.point(p + Vec{-hw, -hw});
    e.point(p + Vec{hw, -hw});
    e.point(p + Vec{hw, hw});
    e.point(p + Vec{-hw, hw});
  }
  e.end();
}

void join(Emitter& e, Vec p, Vec d0, Vec d1, double hw, const StrokeStyle& style) {
  const double c = cross(d0, d1), k = dot(d0, d1);
  if (std::abs(c) < 1e-9 && k > 0) return;  // straight on
  // The outer side is away from the turn.
  const double side = c > 0 ? -1 : 1;
  const Vec u0 = Vec{-d0.y, d0.x} * (hw * side), u1 = Vec{-d1.y, d1.x} * (hw * side);
  const Vec a = p + u0, b = p + u1;
  e.begin();
  e.point(p);
  e.point(a);
  switch (style.join) {
    case Qt::RoundJoin: {
      double sweep = std::atan2(cross(u0, u1), dot(u0, u1));
      if (std::abs(std::abs(sweep) - M_PI) < 1e-9) {
        // A turn right back: the half disc lies ahead of the incoming segment.
        const Vec mid{u0.x * std::cos(sweep / 2) - u0.y * std::sin(sweep / 2),
                      u0.x * std::sin(sweep / 2) + u0.y * std::cos(sweep / 2)};
        if (dot(mid, d0) < 0) sweep = -sweep;
      }
      arc(e, p, u0, sweep, hw);
      break;
    }
    case Qt::BevelJoin:
      break;
    default: {
      const double limit = style.miterLimit * style.width;
      const double denominator = 1 + k;  // 2 cos^2 of half the turn
      const bool clipped = denominator < 1e-12 || hw * hw * 2 / denominator > limit * limit;
      if (!clipped) {
        e.point(p + (u0 + u1) * (1 / denominator));
      } else {
        // Cut off at the limit along each outer edge.
        e.point(a + d0 * limit);
        e.point(b - d1 * limit);
      }
      break;
    }
  }
  e.point(b);
  e.end();
}

}  // namespace

void strokePolyline(const double* xy, std::size_t count, bool closed, const StrokeStyle& style, PolygonSink& out) {
  if (count == 0 || !(style.width > 0) || !std::isfinite(style.width)) return;
  const double hw = style.width / 2;
  thread_local std::vector<Vec> pts;
  pts.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Vec v{xy[2 * i], xy[2 * i + 1]};
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
    if (!pts.empty() && pts.back().x == v.x && pts.back().y == v.y) continue;
    pts.push_back(v);
  }
  if (pts.size() >= 3 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) {
    closed = true;
    pts.pop_back();
  }
  const std::size_t m = pts.size();
  Emitter e(out);
  if (m == 0) return;
  if (m == 1) {
    dot(e, pts[0], hw, style.cap);
    return;
  }
  if (m == 2) closed = false;
  const std::size_t segments = closed ? m : m - 1;
  const bool square = !closed && style.cap == Qt::SquareCap;
  auto direction = [&](std::size_t i) {
    const Vec a = pts[i], b = pts[(i + 1) % m];
    const Vec d = b - a;
    const double len = std::hypot(d.x, d.y);
    return d * (1 / len);
  };
  Vec first = direction(0), prev = first;
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec d = i == 0 ? first : direction(i);
    if (i > 0) join(e, pts[i], prev, d, hw, style);
    Vec a = pts[i], b = pts[(i + 1) % m];
    if (square && i == 0) a = a - d * hw;
    if (square && i + 1 == segments) b = b + d * hw;
    const Vec n{-d.y * hw, d.x * hw};
    e.begin();
    e.point(a + n);
    e.point(b + n);
    e.point(b - n);
    e.point(a - n);
    e.end();
    prev = d;
  }
  if (closed) {
    join(e, pts[0], prev, first, hw, style);
  } else {
    cap(e, pts[0], first * -1, hw, style.cap);
    cap(e, pts[m - 1], prev, hw, style.cap);
  }
}

}  // namespace tilvex::line_stroker
