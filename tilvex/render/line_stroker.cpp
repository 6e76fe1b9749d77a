#include "tilvex/render/line_stroker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tilvex::line_stroker {

namespace {

// Round caps and joins are flattened to chords at most this far (device pixels) inside
// the true arc.
constexpr double kArcTolerance = 0.05;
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
  void point(const Vec& p) {
    pts_.push_back(p.x);
    pts_.push_back(p.y);
  }
  // Sends the polygon. With `orient`, it is first wound clockwise on screen (negative
  // shoelace area, as the outline of a straight stroke is) and dropped when flat.
  void end(bool orient = true) {
    const std::size_t n = pts_.size() / 2;
    if (n < 3) return;
    if (!orient) {
      out_.addPolygon(pts_.data(), n);
      return;
    }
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

// Points of the arc around `c` from `c + u` through `sweep` radians (the end excluded;
// the start too when `fromSecond`, for a caller that has just emitted it). The points
// between the ends lie a little outside the circle, so that each chord crosses it and
// the polygon strays as far out at its corners as in at its chords' middles: half the
// error of chords between points on the circle, and none on average.
void arc(Emitter& e, const Vec& c, const Vec& u, double sweep, double radius, bool fromSecond = false) {
  const int steps = arcSteps(radius, sweep);
  if (fromSecond && steps == 1) return;
  const double a = sweep / steps, ca = std::cos(a), sa = std::sin(a);
  const double out = 2 / (1 + std::cos(a / 2));
  Vec r = u;
  for (int i = 0; i < steps; ++i) {
    if (i == 0) {
      if (!fromSecond) e.point(c + r);
    } else {
      e.point(c + r * out);
    }
    r = {r.x * ca - r.y * sa, r.x * sa + r.y * ca};
  }
}

inline Vec leftNormal(Vec d, double hw) { return {-d.y * hw, d.x * hw}; }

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

// The points of the left-hand offset at vertex `p` between travel directions `a` and `b`
// (`reach`: half the shorter of the two segments). On the bend's inner side the two
// offsets meet where they cross when that lies within both segments' halves; otherwise
// the outline runs through the vertex itself (the two segments overlap there and the
// non-zero rule keeps them covered). On the outer side it takes the join's shape.
void sideJoin(Emitter& e, const Vec& p, const Vec& a, const Vec& b, double hw, double reach, const StrokeStyle& style) {
  const double c = cross(a, b), k = dot(a, b);
  const Vec ua = leftNormal(a, hw), ub = leftNormal(b, hw);
  if (std::abs(c) < 1e-9) {
    if (k > 0) {  // straight on
      e.point(p + ua);
      return;
    }
  }
  if (c >= 0 && 1 + k > 1e-9 && hw * c <= reach * (1 + k)) {
    // The inner side of a bend: the offsets cross hw * tan(turn / 2) from the vertex along
    // each segment, within the half that is this vertex's (at any turn short of a full
    // reversal: running through the vertex instead would cover the overlap twice in the
    // edge pixels' sums).
    e.point(p + (ua + ub) * (1 / (1 + k)));
    return;
  }
  e.point(p + ua);
  if (c >= 0) {
    // Inner side (and a turn right back, which keeps no join beyond the vertex).
    e.point(p);
  } else {
    switch (style.join) {
      case Qt::RoundJoin: {
        // A turn within one arc step (cos of the turn at least that of the step, twice
        // acos(1 - tolerance / hw)) is the chord between the two offsets: nothing between.
        const double t = 1 - kArcTolerance / hw;
        if (hw <= kArcTolerance || k >= 2 * t * t - 1) break;
        const double sweep = std::atan2(cross(ua, ub), dot(ua, ub));
        arc(e, p, ua, sweep, hw, true);
        break;
      }
      case Qt::BevelJoin:
        break;
      default: {
        const double limit = style.miterLimit * style.width;
        const double denominator = 1 + k;  // 2 cos^2 of half the turn
        if (denominator > 1e-12 && hw * hw * 2 / denominator <= limit * limit) {
          e.point(p + (ua + ub) * (1 / denominator));
        } else {
          // Cut off at the limit along each outer edge.
          e.point(p + ua + a * limit);
          e.point(p + ub - b * limit);
        }
        break;
      }
    }
  }
  e.point(p + ub);
}

// The left-hand offset of an open chain of `k` points with directions `d` and lengths `len`
// (k - 1 of each).
void openSide(Emitter& e, const Vec* q, const Vec* d, const double* len, std::size_t k, double hw,
              const StrokeStyle& style) {
  e.point(q[0] + leftNormal(d[0], hw));
  for (std::size_t i = 1; i + 1 < k; ++i) {
    sideJoin(e, q[i], d[i - 1], d[i], hw, 0.5 * std::min(len[i - 1], len[i]), style);
  }
  e.point(q[k - 1] + leftNormal(d[k - 2], hw));
}

// The left-hand offset of a ring of `k` points, `d[i]` (length `len[i]`) leading from
// point i to i + 1.
void ringSide(Emitter& e, const Vec* q, const Vec* d, const double* len, std::size_t k, double hw,
              const StrokeStyle& style) {
  e.begin();
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t before = i == 0 ? k - 1 : i - 1;
    sideJoin(e, q[i], d[before], d[i], hw, 0.5 * std::min(len[before], len[i]), style);
  }
  e.end(false);
}

}  // namespace

void strokePolyline(const double* xy, std::size_t count, bool closed, const StrokeStyle& style, PolygonSink& out) {
  if (count == 0 || !(style.width > 0) || !std::isfinite(style.width)) return;
  const double hw = style.width / 2;
  thread_local std::vector<Vec> pts, dirs, back, backDirs;
  thread_local std::vector<double> lens, backLens;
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
  dirs.resize(segments);
  lens.resize(segments);
  backLens.resize(segments);
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec d = pts[(i + 1) % m] - pts[i];
    // Repeated points are gone, so every segment has a length (hypot's care for overflow
    // is not needed at device-pixel sizes).
    const double l = std::sqrt(d.x * d.x + d.y * d.y);
    lens[i] = l;
    dirs[i] = d * (1 / l);
  }
  // The way back: the same points reversed, each direction turned round.
  back.assign(pts.rbegin(), pts.rend());
  backDirs.resize(segments);
  if (closed) {
    // Ring point j of the way back is pts[m - 1 - j]; it leads to pts[m - 2 - j].
    for (std::size_t j = 0; j < segments; ++j) {
      backDirs[j] = dirs[(2 * m - 2 - j) % m] * -1;
      backLens[j] = lens[(2 * m - 2 - j) % m];
    }
    ringSide(e, pts.data(), dirs.data(), lens.data(), m, hw, style);
    ringSide(e, back.data(), backDirs.data(), backLens.data(), m, hw, style);
    return;
  }
  for (std::size_t j = 0; j < segments; ++j) {
    backDirs[j] = dirs[segments - 1 - j] * -1;
    backLens[j] = lens[segments - 1 - j];
  }
  if (style.cap == Qt::SquareCap) {
    pts.front() = pts.front() - dirs.front() * hw;
    pts.back() = pts.back() + dirs.back() * hw;
    back.front() = pts.back();
    back.back() = pts.front();
  }
  e.begin();
  if (style.cap == Qt::RoundCap) arc(e, pts.front(), leftNormal(dirs.front(), hw) * -1, -M_PI, hw);
  openSide(e, pts.data(), dirs.data(), lens.data(), m, hw, style);
  if (style.cap == Qt::RoundCap) arc(e, pts.back(), leftNormal(dirs.back(), hw), -M_PI, hw);
  openSide(e, back.data(), backDirs.data(), backLens.data(), m, hw, style);
  e.end(false);
}

}  // namespace tilvex::line_stroker
