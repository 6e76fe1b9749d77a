#include <gtest/gtest.h>

#include <chrono>

#include "tilvex/render/label_collision.h"

using namespace tilvex;
using namespace std::chrono_literals;

TEST(CollisionIndex, StrictOverlapAndAllOrNothing) {
  _CollisionIndex index(QSizeF(800, 600));
  EXPECT_TRUE(index.tryPlaceAll({QRectF(100, 100, 50, 20)}));
  const struct {
    QRectF box;
    bool fits;
  } rows[] = {
      {QRectF(150, 100, 10, 20), true},    // touches the right edge
      {QRectF(100, 120, 50, 5), true},     // touches the bottom edge
      {QRectF(149.5, 119.5, 5, 5), false}, // overlaps a corner
      {QRectF(110, 105, 5, 5), false},     // inside
      {QRectF(0, 0, 800, 600), false},     // covers it
      {QRectF(-400, -400, 10, 10), true},  // outside the view
  };
  for (const auto& r : rows) {
    _CollisionIndex probe(QSizeF(800, 600));
    probe.tryPlaceAll({QRectF(100, 100, 50, 20)});
    EXPECT_EQ(probe.tryPlaceAll({r.box}), r.fits) << r.box.x() << "," << r.box.y();
  }
  // One colliding box refuses the whole list and stores none of it.
  EXPECT_FALSE(index.tryPlaceAll({QRectF(300, 300, 10, 10), QRectF(120, 110, 4, 4)}));
  EXPECT_TRUE(index.tryPlaceAll({QRectF(300, 300, 10, 10)}));
  EXPECT_EQ(index.boxCount(), 2u);
  // Boxes far outside the grid still collide with each other.
  EXPECT_TRUE(index.tryPlaceAll({QRectF(5000, 5000, 10, 10)}));
  EXPECT_FALSE(index.tryPlaceAll({QRectF(5005, 5005, 10, 10)}));
  EXPECT_TRUE(index.tryPlaceAll({QRectF(-5000, 5000, 10, 10)}));
}

TEST(CollisionIndex, AcceptAllStoresNothing) {
  _CollisionIndex index = _CollisionIndex::acceptAll();
  EXPECT_TRUE(index.tryPlaceAll({QRectF(0, 0, 10, 10)}));
  EXPECT_TRUE(index.tryPlaceAll({QRectF(0, 0, 10, 10)}));
  EXPECT_EQ(index.boxCount(), 0u);
}

// A huge box (a huge "icon-size") is filed under the cells of the view grown by 512 px
// only, and still collides as a whole box.
TEST(CollisionIndex, HugeBoxesAreClampedToTheGrownView) {
  const auto start = std::chrono::steady_clock::now();
  _CollisionIndex index(QSizeF(1000, 800));
  EXPECT_TRUE(index.tryPlaceAll({QRectF(-1e9, -1e9, 2e9, 2e9)}));
  EXPECT_FALSE(index.tryPlaceAll({QRectF(400, 300, 10, 10)}));
  EXPECT_FALSE(index.tryPlaceAll({QRectF(9e8, 9e8, 10, 10)}));  // far outside, inside the huge box
  EXPECT_FALSE(index.tryPlaceAll({QRectF(-9e8, 5e8, 10, 10)}));
  _CollisionIndex other(QSizeF(1000, 800));
  EXPECT_TRUE(other.tryPlaceAll({QRectF(2e9, 2e9, 1e9, 1e9)}));
  EXPECT_TRUE(other.tryPlaceAll({QRectF(100, 100, 10, 10)}));
  EXPECT_FALSE(other.tryPlaceAll({QRectF(2.5e9, 2.5e9, 1, 1)}));
  // Not-a-number boxes neither crash nor collide.
  EXPECT_TRUE(other.tryPlaceAll({QRectF(qQNaN(), 0, 10, 10)}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(PlacementThrottle, Timeline) {
  PlacementThrottle t;
  const QSizeF size(800, 600);
  const struct {
    int ms;
    long long generation;
    QSizeF size;
    bool places;
    bool pending;
  } frames[] = {
      {0, 1, size, true, false},      // the first frame places at once
      {16, 1, size, false, false},    // nothing changed
      {50, 2, size, false, true},     // panning: held back by the interval
      {100, 3, size, false, true},
      {150, 4, size, true, false},    // 150 ms after the last placement
      {200, 5, size, false, true},
      {300, 6, size, true, false},
      {310, 6, QSizeF(900, 600), true, false},  // a resize places at once
      {320, 7, QSizeF(900, 600), false, true},
      {100, 7, QSizeF(900, 600), true, false},  // the clock went back
      {5000, 7, QSizeF(900, 600), false, false},  // at rest: never again
  };
  for (const auto& f : frames) {
    EXPECT_EQ(t.shouldPlace(f.generation, 150ms, std::chrono::milliseconds(f.ms), f.size), f.places) << f.ms;
    EXPECT_EQ(t.pending, f.pending) << f.ms;
  }
  t.reset();
  EXPECT_TRUE(t.shouldPlace(7, 150ms, 5010ms, QSizeF(900, 600)));
}
