#include "tilvex/grid/grid_layout.h"

#include <gtest/gtest.h>

using namespace tilvex;

namespace {
MapCamera camera(double zoom, double lat, double lng, QSizeF size, double rotation = 0) {
  MapCamera c;
  c.zoom = zoom;
  c.center = {lat, lng};
  c.viewSize = size;
  c.rotation = rotation;
  return c;
}
}  // namespace

TEST(GridLayout, ZoomIsFlooredAndClamped) {
  EXPECT_EQ(GridLayout::forCamera(camera(3.7, 0, 0, {256, 256})).zoom, 3);
  EXPECT_EQ(GridLayout::forCamera(camera(31.2, 0, 0, {256, 256})).zoom, 30);
  EXPECT_EQ(GridLayout::forCamera(camera(-2, 0, 0, {256, 256})).zoom, 0);
}

TEST(GridLayout, EdgesTable) {
  // Zoom 0, a view narrower than the world, centred: columns -1..1, one row.
  const GridLayout z0 = GridLayout::forCamera(camera(0, 0, 0, {200, 200}));
  EXPECT_EQ(z0, (GridLayout{0, -1, 1, 0, 0}));
  // Zoom 2, centre at world pixel (512, 512), a 512-wide view: its right edge lies exactly
  // on a tile border (768), so the grid ends one column beyond the last touched one.
  const GridLayout z2 = GridLayout::forCamera(camera(2, 0, 0, {512, 512}));
  EXPECT_EQ(z2.minX, 0);
  EXPECT_EQ(z2.maxX, 3);
  EXPECT_EQ(z2.minY, 0);
  EXPECT_EQ(z2.maxY, 3);
  // A 90-degree rotation swaps the box the grid covers.
  const GridLayout wide = GridLayout::forCamera(camera(5, 0, 0, {1024, 256}));
  const GridLayout turned = GridLayout::forCamera(camera(5, 0, 0, {1024, 256}, 90));
  EXPECT_EQ(wide.maxX - wide.minX, turned.maxY - turned.minY);
  // Fractional zoom: the grid is computed at the floored zoom with the scale taken out.
  const GridLayout frac = GridLayout::forCamera(camera(5.99, 0, 0, {1024, 1024}));
  EXPECT_EQ(frac.zoom, 5);
  EXPECT_EQ(frac.maxX - frac.minX + 1, 6);
}

TEST(GridLayout, KeysNearestFirstAndPriorities) {
  const GridLayout g{4, 2, 6, 3, 5};
  const auto keys = g.keysByDistance();
  ASSERT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.front(), TileKey(4, 4, 4));
  EXPECT_EQ(g.priorityOf(TileKey(4, 4, 4)), 0);
  EXPECT_EQ(g.priorityOf(TileKey(4, 5, 4)), 4);
  EXPECT_EQ(g.priorityOf(TileKey(4, 6, 5)), 20);
  // Half-tile distances round halves away from zero: d^2 = 0.25 -> 1.
  const GridLayout even{4, 0, 1, 0, 0};
  EXPECT_EQ(even.priorityOf(TileKey(4, 0, 0)), 1);
}

TEST(GridLayout, DisplayTileRect) {
  EXPECT_EQ(grid_layout::displayTileRect(TileKey(5, 10, 12), 5), QRectF(2560, 3072, 256, 256));
  EXPECT_EQ(grid_layout::displayTileRect(TileKey(5, 10, 12), 6), QRectF(5120, 6144, 512, 512));
  EXPECT_EQ(grid_layout::displayTileRect(TileKey(5, -1, 0), 5), QRectF(-256, 0, 256, 256));
  EXPECT_NEAR(grid_layout::displayTileRect(TileKey(5, 1, 0), 5.5).width(), 256 * std::sqrt(2.0), 1e-9);
}

TEST(TileRetention, ReadinessAndRetainedLabels) {
  EXPECT_TRUE(tile_retention::currentLevelReady({}));
  const TileStatus fading{true, false, false, TileKey(6, 20, 24)};
  EXPECT_FALSE(tile_retention::currentLevelReady({fading}));
  const TileStatus loadingNoLabels{false, true, true, TileKey(6, 21, 25)};
  const TileStatus done{true, true, false, TileKey(6, 20, 24)};
  const TileKey retained(5, 10, 12);
  EXPECT_TRUE(tile_retention::retainedSymbolsNeeded({done, loadingNoLabels}, true, retained));
  EXPECT_FALSE(tile_retention::retainedSymbolsNeeded({done}, true, retained));
  EXPECT_FALSE(tile_retention::retainedSymbolsNeeded({loadingNoLabels}, false, retained));
  // Nothing covers it: its labels stay full candidates.
  EXPECT_TRUE(tile_retention::retainedSymbolsNeeded({TileStatus{true, true, false, TileKey(6, 40, 40)}}, true, retained));
  // Overlap table.
  EXPECT_TRUE(tile_retention::keysOverlap(TileKey(5, 10, 12), TileKey(6, 21, 25)));
  EXPECT_FALSE(tile_retention::keysOverlap(TileKey(5, 10, 12), TileKey(6, 22, 25)));
  EXPECT_TRUE(tile_retention::keysOverlap(TileKey(6, -2, 0), TileKey(5, -1, 0)));
  EXPECT_FALSE(tile_retention::keysOverlap(TileKey(5, -1, 0), TileKey(5, 31, 0))) << "x is not wrapped";
}

TEST(MapCameraTest, FitCameraTable) {
  const LatLngBounds istanbul{{40.95, 28.90}, {41.10, 29.10}};
  struct Row {
    QSizeF size;
    QMarginsF padding;
    double maxZoom;
  } rows[] = {
      {{800, 600}, {}, 20},
      {{800, 600}, {40, 40, 40, 40}, 20},
      {{800, 600}, {300, 0, 0, 0}, 20},  // a side panel on the left
      {{800, 600}, {}, 9},               // capped by the maximum zoom
  };
  for (const auto& r : rows) {
    CameraConstraints k;
    k.maxZoom = r.maxZoom;
    const MapCamera cam = fitCamera(istanbul, r.size, r.padding, k);
    const QPointF sw = cam.toScreen(istanbul.southWest), ne = cam.toScreen(istanbul.northEast);
    const QRectF inner(QPointF(r.padding.left(), r.padding.top()),
                       QPointF(r.size.width() - r.padding.right(), r.size.height() - r.padding.bottom()));
    EXPECT_GE(sw.x(), inner.left() - 0.5);
    EXPECT_LE(ne.x(), inner.right() + 0.5);
    EXPECT_GE(ne.y(), inner.top() - 0.5);
    EXPECT_LE(sw.y(), inner.bottom() + 0.5);
    // Centred in the padded area.
    const QPointF mid = (sw + ne) / 2;
    EXPECT_NEAR(mid.x(), inner.center().x(), 0.5);
    EXPECT_NEAR(mid.y(), inner.center().y(), 0.5);
    if (r.maxZoom < 10) {
      EXPECT_DOUBLE_EQ(cam.zoom, 9);
    } else {
      // One side fills the padded area exactly.
      EXPECT_TRUE(std::abs((ne.x() - sw.x()) - inner.width()) < 0.5 || std::abs((sw.y() - ne.y()) - inner.height()) < 0.5);
    }
  }
}

TEST(MapCameraTest, ScreenRoundTripWithRotation) {
  const MapCamera c = camera(12.5, 41.0, 29.0, {640, 480}, 30);
  const QPointF p(100, 50);
  EXPECT_NEAR(c.toScreen(c.fromScreen(p)).x(), 100, 1e-6);
  EXPECT_NEAR(c.toScreen(c.fromScreen(p)).y(), 50, 1e-6);
  const MapCamera z = c.zoomedAbout(1, p);
  EXPECT_NEAR(z.toScreen(c.fromScreen(p)).x(), 100, 1e-6) << "the point under the cursor stays put";
  CameraConstraints k;
  k.minZoom = 3;
  k.maxZoom = 18;
  EXPECT_DOUBLE_EQ(constrainCamera(camera(25, 89, 0, {1, 1}), k).zoom, 18);
  EXPECT_DOUBLE_EQ(constrainCamera(camera(25, 89, 0, {1, 1}), k).center.latitude, MapCamera::kMaxLatitude);
}
