/*
 * Cuts polylines and rings to a rectangle with two separate methods. clipPolyline walks the
 * segments, narrows each to its visible parameter span and collects joined spans in a per-thread
 * scratch buffer, from which every finished run is copied out. For a closed ring it finally
 * stitches the last run to the first when both meet at the ring's first point. clipRing instead
 * passes the whole ring through four half-plane cuts, each reading the previous cut's output.
 */
#include "tilvex/render/geometry_clipper.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace tilvex::geometry_clipper {

namespace {

struct SegmentClip {
  double t0 = 0;
  double t1 = 1;

  // Applies p * t <= q to the span. Negative p means the segment is entering, so t0 rises;
  // positive p means it is leaving, so t1 falls. With minX 0, x0 -5 and dx 10, p is -10 and q is
  // -5, giving t0 = 0.5.
  bool edge(double p, double q) {
    if (p == 0) return !(q < 0);
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
      return true;
    }
    if (r < t0) return false;
    if (r < t1) t1 = r;
    return true;
  }

  bool clip(const ClipRect& rect, double x0, double y0, double dx, double dy) {
    t0 = 0;
    t1 = 1;
    return edge(-dx, x0 - rect.minX) && edge(dx, rect.maxX - x0) && edge(-dy, y0 - rect.minY) &&
           edge(dy, rect.maxY - y0);
  }
};

thread_local std::vector<float> t_runScratch;

// Called in mid-run, so it relies on resize keeping the floats already written.
void growRunScratch(std::size_t needed) {
  std::size_t size = t_runScratch.empty() ? 512 : t_runScratch.size() * 2;
  while (size < needed) size *= 2;
  t_runScratch.resize(size);
}

}  // namespace

std::size_t runScratchCapacity() { return t_runScratch.size(); }

ClippedRuns clipPolyline(const float* coords, std::size_t floatCount, const ClipRect& rect, bool closed) {
  ClippedRuns out;
  const std::size_t n = floatCount / 2;
  if (n < 2) return out;
  if (t_runScratch.empty()) t_runScratch.resize(512);

  SegmentClip seg;
  bool inRun = false;
  std::size_t count = 0;
  double runStart = 0;
  double travelled = 0;
  bool ringEndsInside = false;

  auto append = [&](double x, double y) {
    if (t_runScratch.size() < count + 2) growRunScratch(count + 2);
    t_runScratch[count] = float(x);
    t_runScratch[count + 1] = float(y);
    count += 2;
  };
  auto flush = [&] {
    if (inRun && count >= 4) {
      out.runs.emplace_back(t_runScratch.begin(), t_runScratch.begin() + std::ptrdiff_t(count));
      out.runStarts.push_back(runStart);
    }
    inRun = false;
    count = 0;
  };

  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const std::size_t j = (i + 1 == n) ? 0 : i + 1;
    const double x0 = coords[2 * i], y0 = coords[2 * i + 1];
    const double x1 = coords[2 * j], y1 = coords[2 * j + 1];
    const double dx = x1 - x0, dy = y1 - y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A repeated point is skipped without ending the run.
    if (len == 0) continue;
    const bool visible = seg.clip(rect, x0, y0, dx, dy);
    // A segment that only touches the rectangle at one point has t0 == t1 and counts as outside.
    if (visible && seg.t1 > seg.t0) {
      // When a run continues, the segment's start is already stored as the previous segment's end.
      if (!inRun || seg.t0 > 0) {
        flush();
        inRun = true;
        runStart = seg.t0 * len + travelled;
        append(x0 + dx * seg.t0, y0 + dy * seg.t0);
      }
      append(x0 + dx * seg.t1, y0 + dy * seg.t1);
      if (seg.t1 < 1) {
        flush();
      } else if (closed && i + 1 == n) {
        ringEndsInside = true;
      }
    } else {
      flush();
    }
    // Hidden segments count too, since run starts are measured along the unclipped line.
    travelled += len;
  }
  flush();

  if (closed && ringEndsInside && !out.runStarts.empty() && out.runStarts[0] == 0) {
    if (out.runs.size() == 1) {
      out.runClosed.assign(1, true);
      return out;
    }
    std::vector<float> last = std::move(out.runs.back());
    const double lastStart = out.runStarts.back();
    out.runs.pop_back();
    out.runStarts.pop_back();
    std::vector<float>& first = out.runs.front();
    // The last run already ends on the ring's first point, so the first run's copy is dropped.
    last.insert(last.end(), first.begin() + 2, first.end());
    first = std::move(last);
    // With a perimeter of 40 and a last run starting at 35, the joined run starts at -5.
    out.runStarts[0] = lastStart - travelled;
  }
  out.runClosed.assign(out.runs.size(), false);
  return out;
}

std::optional<std::vector<float>> clipRing(const float* coords, std::size_t floatCount, const ClipRect& rect) {
  if (floatCount < 6) return std::nullopt;
  std::size_t count = floatCount & ~std::size_t(1);
  std::vector<float> a(count + 16), b(count + 16);
  std::memcpy(a.data(), coords, count * sizeof(float));

  for (int e = 0; e < 4; ++e) {
    // A cut writes at most two points for each one read, hence twice the count.
    if (b.size() < 2 * count + 8) b.assign(2 * count + 8, 0.f);
    auto inside = [&](double x, double y) {
      if (std::isnan(x) || std::isnan(y)) return false;
      switch (e) {
        case 0: return x >= rect.minX;
        case 1: return x <= rect.maxX;
        case 2: return y >= rect.minY;
        default: return y <= rect.maxY;
      }
    };
    // Starting from the last point makes the closing edge implicit.
    double px = a[count - 2], py = a[count - 1];
    bool prevIn = inside(px, py);
    std::size_t j = 0;
    for (std::size_t i = 0; i < count; i += 2) {
      const double cx = a[i], cy = a[i + 1];
      const bool curIn = inside(cx, cy);
      // The two ends lie on different sides, so for ordinary coordinates the divisor below is not
      // zero.
      if (prevIn != curIn) {
        double ix, iy;
        if (e < 2) {
          const double X = e == 0 ? rect.minX : rect.maxX;
          iy = py + (cy - py) * ((X - px) / (cx - px));
          ix = X;
        } else {
          const double Y = e == 2 ? rect.minY : rect.maxY;
          ix = px + (cx - px) * ((Y - py) / (cy - py));
          iy = Y;
        }
        b[j] = float(ix);
        b[j + 1] = float(iy);
        j += 2;
      }
      if (curIn) {
        b[j] = float(cx);
        b[j + 1] = float(cy);
        j += 2;
      }
      px = cx;
      py = cy;
      prevIn = curIn;
    }
    if (j < 6) return std::nullopt;
    count = j;
    std::swap(a, b);
  }
  return std::vector<float>(a.begin(), a.begin() + std::ptrdiff_t(count));
}

}  // namespace tilvex::geometry_clipper
