/*
 * Checks clipPolyline and clipRing against a fixed 10 by 10 square. A clipped polyline comes back
 * as three parallel lists with one entry per run: its points, where along the input it begins, and
 * whether it is closed. A clipped ring is one polygon or an empty optional. Points are compared
 * exactly, which works because the cuts fall on whole numbers.
 */
#include "tilvex/render/geometry_clipper.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tilvex;
using namespace tilvex::geometry_clipper;
using V = std::vector<float>;

namespace {
const ClipRect kRect{0, 0, 10, 10};
}

TEST(GeometryClipper, PolylineTable) {
  struct Row {
    const char* name;
    V line;
    bool closed;
    std::vector<V> runs;
    // Distance along the input from its first point to where the run begins. In "leaves and
    // re-enters" that is 14 + 2 + 5 = 21. A joined ring run begins before the first point, so its
    // start is negative: 6 + 8 back from (2, 2) to (10, 8) gives -14.
    std::vector<double> starts;
    std::vector<bool> closedRuns;
  } rows[] = {
      {"inside", {1, 1, 5, 1, 5, 5}, false, {{1, 1, 5, 1, 5, 5}}, {0}, {false}},
      {"leaves and re-enters", {1, 5, 15, 5, 15, 7, 1, 7}, false, {{1, 5, 10, 5}, {10, 7, 1, 7}}, {0, 21}, {false, false}},
      {"along an edge", {0, 0, 10, 0}, false, {{0, 0, 10, 0}}, {0}, {false}},
      {"ring inside", {1, 1, 5, 1, 5, 5}, true, {{1, 1, 5, 1, 5, 5, 1, 1}}, {0}, {true}},
      {"ring leaving, joined", {2, 2, 20, 2, 20, 8, 2, 8}, true, {{10, 8, 2, 8, 2, 2, 10, 2}}, {-14}, {false}},
      {"ring starting outside", {20, 2, 2, 2, 2, 8, 20, 8}, true, {{10, 2, 2, 2, 2, 8, 10, 8}}, {10}, {false}},
      {"repeated closing point", {1, 1, 5, 1, 5, 5, 1, 1}, true, {{1, 1, 5, 1, 5, 5, 1, 1}}, {0}, {false}},
      {"outside", {20, 20, 30, 30}, false, {}, {}, {}},
      {"touches a corner", {-5, 5, 5, -5}, false, {}, {}, {}},
      {"one point", {1, 1}, false, {}, {}, {}},
  };
  for (const auto& r : rows) {
    const ClippedRuns out = clipPolyline(r.line, kRect, r.closed);
    EXPECT_EQ(out.runs, r.runs) << r.name;
    EXPECT_EQ(out.runStarts, r.starts) << r.name;
    EXPECT_EQ(out.runClosed, r.closedRuns) << r.name;
  }
}

TEST(GeometryClipper, LongRunGrowsTheScratch) {
  V line;
  for (int i = 0; i < 300; ++i) {
    line.push_back(float(i % 10));
    line.push_back(float(i % 2));
  }
  const ClippedRuns out = clipPolyline(line, kRect, false);
  // Must stop the test on failure, since the next check indexes runs[0]. Every point lies within
  // 0..9 by 0..1, so nothing is cut.
  ASSERT_EQ(out.runs.size(), 1u);
  EXPECT_EQ(out.runs[0].size(), 600u);
  EXPECT_GE(runScratchCapacity(), 1024u);
}

TEST(GeometryClipper, RingTable) {
  EXPECT_EQ(*clipRing(V{1, 1, 5, 1, 5, 5}, kRect), (V{1, 1, 5, 1, 5, 5}));
  EXPECT_FALSE(clipRing(V{20, 20, 30, 20, 30, 30}, kRect));
  EXPECT_FALSE(clipRing(V{1, 1, 2, 2}, kRect));
  // A square half over the right edge keeps its left half, cut on the edge.
  EXPECT_EQ(*clipRing(V{5, 2, 15, 2, 15, 8, 5, 8}, kRect), (V{5, 2, 10, 2, 10, 8, 5, 8}));
  // Not-a-number points are outside.
  EXPECT_FALSE(clipRing(V{NAN, 1, NAN, 2, NAN, 3}, kRect));
}
