// Overlays stay in place through pan, zoom and a resize of the map view; gestures move
// the camera and can be switched off.
#include "tilvex/view/map_view.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

const LatLng kCentre{41.0082, 28.9784};

// A square of about 2 km around a point, as lat/lon offsets.
std::vector<LatLng> square(LatLng c, double d) {
  // The ring runs south-west, south-east, north-east, north-west and is not closed by repeating
  // the first point. `d` is half the side in degrees: 0.02 around kCentre spans latitudes 40.9882
  // to 41.0282.
  return {{c.latitude - d, c.longitude - d}, {c.latitude - d, c.longitude + d}, {c.latitude + d, c.longitude + d},
          {c.latitude + d, c.longitude - d}};
}

// The solid red differs from the fixture's blue fill, black outline and white background, so one
// exact pixel comparison tells whether the marker covers a point.
QImage pin() {
  QImage img(12, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(220, 0, 0));
  return img;
}

QImage shot(MapView& view) {
  // QImage leaves new pixels uninitialised, so the white expected in the polygon's hole has to be
  // painted by render().
  QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  view.render(p);
  return img;
}

struct OverlayFixture : ::testing::Test {
  MapView view;
  OverlayLayer layer;
  // Lies over the blue ring, outside the hole: 0.0118 degrees north and 0.0116 east of kCentre,
  // between the hole's 0.008 and the outer 0.02.
  LatLng markerAt{41.02, 28.99};

  void SetUp() override {
    view.resize(640, 480);
    QPalette pal = view.palette();
    // The fixture adds no layer besides the overlays, so this window colour is what the hole must
    // show.
    pal.setColor(QPalette::Window, Qt::white);
    view.setPalette(pal);
    view.setCamera(MapCamera{kCentre, 12, 0, {}});
    PolygonOverlay zone;
    zone.id = "zone";
    zone.outer = square(kCentre, 0.02);
    zone.holes = {square(kCentre, 0.008)};
    zone.fill = QColor(0, 0, 255);
    // Dash lengths count in line widths: {4, 2} at 3 px gives 12 px of ink and 6 px of gap.
    zone.outline = StrokeStyle{QColor(0, 0, 0), 3, {4, 2}};
    MarkerOverlay marker;
    marker.id = "courier";
    marker.position = markerAt;
    marker.image = pin();
    marker.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    layer.setPolygons({zone});
    layer.setMarkers({marker});
    // The view gets a pointer to the fixture's layer, so a later setMarkers() on `layer` changes
    // what the next shot() draws, without adding it again.
    view.addOverlay(&layer);
  }

  // Every sample position comes from the view's current camera, so the same checks hold after any
  // camera change as long as the sampled points stay inside the image.
  void expectInPlace(const char* when) {
    const QImage img = shot(view);
    const MapCamera& cam = view.camera();
    const QPoint centre = cam.toScreen(kCentre).toPoint();
    EXPECT_EQ(img.pixel(centre), qRgb(255, 255, 255)) << when << ": the hole shows what lies under it";
    // 0.014 is midway between the hole's edge at 0.008 and the outer edge at 0.02, well clear of
    // both outlines.
    const QPoint inRing = cam.toScreen({kCentre.latitude, kCentre.longitude + 0.014}).toPoint();
    EXPECT_EQ(img.pixel(inRing), qRgb(0, 0, 255)) << when << ": the ring is filled";
    const QPointF tip = cam.toScreen(markerAt);
    // The pin is 20 px high with its bottom on the point, so 10 px up is its middle and 3 px down
    // is already outside it.
    EXPECT_EQ(img.pixel(QPointF(tip.x(), tip.y() - 10).toPoint()), qRgb(220, 0, 0)) << when << ": the pin stands on its point";
    EXPECT_NE(img.pixel(QPointF(tip.x(), tip.y() + 3).toPoint()), qRgb(220, 0, 0)) << when;
    // The outline is dashed: along the north edge both ink and gaps appear.
    int ink = 0, gap = 0;
    const double north = kCentre.latitude + 0.02;
    // Samples from 0.015 degrees west to almost 0.015 east of the centre, which stays clear of the
    // corners at 0.02. Near-black counts as ink; blue fill and white both count as gap.
    for (int i = 0; i < 200; ++i) {
      const QPoint p = cam.toScreen({north, kCentre.longitude - 0.015 + 0.03 * i / 200}).toPoint();
      // QImage::pixel() needs coordinates inside the image. Skipped samples count as neither ink
      // nor gap, so the two may add up to less than 200.
      if (!QRect(QPoint(0, 0), img.size()).contains(p)) continue;
      (qRed(img.pixel(p)) < 60 && qBlue(img.pixel(p)) < 60 ? ink : gap)++;
    }
    EXPECT_GT(ink, 20) << when;
    EXPECT_GT(gap, 20) << when;
  }
};

}  // namespace

// The steps build on each other: the zoom starts from the panned camera and the resize from the
// zoomed one.
TEST_F(OverlayFixture, StaysInPlaceThroughPanZoomAndResize) {
  expectInPlace("start");
  view.setCenter({41.015, 28.99});
  expectInPlace("after a pan");
  view.setZoom(13.3);
  expectInPlace("after a zoom");
  view.resize(900, 700);
  expectInPlace("after a resize");
  // Qt holds back the resize event of a hidden widget, and this view is not shown, so the check
  // also covers a size that reaches the camera without a show.
  EXPECT_EQ(view.camera().viewSize, QSizeF(900, 700));
}

TEST_F(OverlayFixture, UprightMarkersIgnoreTheMapRotation) {
  view.setRotation(90);
  // A box turned with the map would measure 20 by 12 at 90 degrees; 12 by 20 means the rotation
  // was left out.
  const QRectF r = OverlayLayer::markerRect(layer.markers()[0], view.camera());
  EXPECT_DOUBLE_EQ(r.width(), 12);
  EXPECT_DOUBLE_EQ(r.height(), 20);
  const QImage img = shot(view);
  const QPointF tip = view.camera().toScreen(markerAt);
  EXPECT_EQ(img.pixel(QPointF(tip.x(), tip.y() - 10).toPoint()), qRgb(220, 0, 0));
  // A heading marker turns with the map: drawn sideways at 90 degrees.
  MarkerOverlay arrow = layer.markers()[0];
  arrow.keepUpright = false;
  arrow.alignment = Qt::AlignCenter;
  layer.setMarkers({arrow});
  const QImage turned = shot(view);
  const QPointF c = view.camera().toScreen(markerAt);
  // Turned, the 12 by 20 image is 20 wide and 12 high around its centre: 7 px to the right is
  // inside its half width of 10, and 8 px down is beyond its half height of 6. Upright, both
  // results would be the other way round.
  EXPECT_EQ(turned.pixel(QPointF(c.x() + 7, c.y()).toPoint()), qRgb(220, 0, 0));
  EXPECT_NE(turned.pixel(QPointF(c.x(), c.y() + 8).toPoint()), qRgb(220, 0, 0));
}

TEST_F(OverlayFixture, FloatingWidgetFollowsItsPosition) {
  auto* label = new QLabel("Kurye");
  label->setFixedSize(60, 20);
  view.addFloatingWidget(label, markerAt, Qt::AlignBottom | Qt::AlignHCenter);
  auto expectAt = [&] {
    const QPointF p = view.camera().toScreen(markerAt);
    // QRect::center() works in whole pixels and the widget itself sits on whole pixels, hence the
    // tolerance of 1.5.
    EXPECT_NEAR(label->geometry().center().x(), p.x(), 1.5);
    // QRect::bottom() is the last row inside the rectangle: a 20 px label at y 100 has bottom()
    // 119, so one more gives the edge that touches the point.
    EXPECT_NEAR(label->geometry().bottom() + 1, p.y(), 1.5);
  };
  expectAt();
  view.setCenter({41.0, 29.0});
  expectAt();
  view.setZoom(14);
  expectAt();
}

TEST_F(OverlayFixture, GesturesMoveTheCameraAndCanBeSwitchedOff) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The old centre serves as a landmark: it starts in the middle of the view, and dragging from
  // (300, 200) to (340, 230) must carry it 40 px right and 30 px down.
  const MapCamera before = view.camera();
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 200));
  QTest::mouseMove(&view, QPoint(340, 230));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(340, 230));
  EXPECT_NEAR(view.camera().toScreen(before.center).x(), view.width() / 2.0 + 40, 1);
  EXPECT_NEAR(view.camera().toScreen(before.center).y(), view.height() / 2.0 + 30, 1);

  const double zoom = view.camera().zoom;
  QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_NEAR(view.camera().zoom, zoom + 1, 1e-9);

  MapGestures off;
  off.dragPan = false;
  off.doubleClickZoom = false;
  off.wheelZoom = false;
  view.setGestures(off);
  const MapCamera still = view.camera();
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 200));
  QTest::mouseMove(&view, QPoint(380, 260));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(380, 260));
  QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(100, 100));
  // An angle delta of 120 is one notch of a common wheel. sendEvent() delivers before it returns,
  // so the camera can be compared on the next line.
  QWheelEvent wheel(QPointF(200, 200), view.mapToGlobal(QPointF(200, 200)), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &wheel);
  EXPECT_EQ(view.camera(), still);
}

TEST_F(OverlayFixture, FitBoundsWithPaddingAndConstraints) {
  CameraConstraints k;
  k.minZoom = 5;
  k.maxZoom = 16;
  view.setConstraints(k);
  const LatLngBounds b{{40.98, 28.95}, {41.03, 29.05}};
  // The margins are left, top, right, bottom. The unequal left and right values would show a
  // mix-up of the sides; the checks allow half a pixel for rounding.
  view.fitBounds(b, QMarginsF(200, 20, 20, 20));
  const QPointF sw = view.camera().toScreen(b.southWest), ne = view.camera().toScreen(b.northEast);
  EXPECT_GE(sw.x(), 199.5);
  EXPECT_LE(ne.x(), view.width() - 19.5);
  view.setZoom(30);
  EXPECT_DOUBLE_EQ(view.camera().zoom, 16);
}

// A camera change says whether the user made it: a gesture does, a new widget size or a
// camera the program sets does not (the maps above count only the user's moves).
TEST_F(OverlayFixture, OnlyAGestureReportsAUserMove) {
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  std::vector<bool> reports;
  // Connected after the window is exposed, so camera changes made by showing it are not recorded.
  // The slot runs directly in the same thread, which makes `reports` complete when a case's run()
  // returns.
  QObject::connect(&view, &MapView::cameraChanged, &view,
                   [&](const MapCamera&, bool byGesture) { reports.push_back(byGesture); });
  struct Case {
    const char* what;
    bool byGesture;
    std::function<void()> run;
  };
  // The cases share one view and run in this order. The minimum zoom set by the constraints case
  // stays in force, and the double-click before the wheel case raises the zoom, which leaves room
  // to turn the wheel the other way.
  const std::vector<Case> cases = {
      {"a resize", false, [&] { view.resize(view.width() + 60, view.height() - 40); }},
      {"a camera set by the program", false, [&] { view.setCenter({41.02, 28.99}); }},
      {"a fit", false, [&] { view.fitBounds({{40.98, 28.95}, {41.03, 29.05}}); }},
      {"new constraints", false,
       [&] {
         CameraConstraints k;
         // Lies above the current zoom on purpose: constraints the camera already meets would give
         // it no reason to move, and the case would fail for lack of a report.
         k.minZoom = view.camera().zoom + 0.5;
         view.setConstraints(k);
       }},
      {"a drag", true,
       [&] {
         QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 200));
         QTest::mouseMove(&view, QPoint(340, 230));
         QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(340, 230));
       }},
      {"a double-click", true, [&] { QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(100, 100)); }},
      {"the wheel", true,
       [&] {
         QWheelEvent wheel(QPointF(200, 200), view.mapToGlobal(QPointF(200, 200)), {}, QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(&view, &wheel);
       }},
  };
  for (const Case& c : cases) {
    reports.clear();
    c.run();
    ASSERT_FALSE(reports.empty()) << c.what << " moved nothing";
    // One step may emit several changes, and each of them has to carry the same origin.
    for (bool r : reports) EXPECT_EQ(r, c.byGesture) << c.what;
  }
}

TEST(OverlaySimplification, PointsThatDoNotChangeTheShapeAreLeftOut) {
  using Points = std::vector<QPointF>;
  struct Case {
    const char* what;
    Points in;
    double tolerance;
    bool closed;
    Points out;
  };
  // Distances are measured from the line between the kept points: 0.2 is within 0.3 and goes, 0.4
  // stays. With tolerance 0 even a bend of 0.01 stays. In the last case all points lie within 0.3
  // of each other, so the input comes back whole.
  const std::vector<Case> cases = {
      {"a bend within the tolerance", {{0, 0}, {10, 0.2}, {20, 0}}, 0.3, false, {{0, 0}, {20, 0}}},
      {"a bend beyond it", {{0, 0}, {10, 0.4}, {20, 0}}, 0.3, false, {{0, 0}, {10, 0.4}, {20, 0}}},
      {"points crowding one spot", {{0, 0}, {0.1, 0.1}, {0.2, 0}, {10, 10}}, 0.3, false, {{0, 0}, {10, 10}}},
      {"no tolerance", {{0, 0}, {10, 0.01}, {20, 0}}, 0, false, {{0, 0}, {10, 0.01}, {20, 0}}},
      {"a square with a point on each side", {{0, 0}, {5, 0.1}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}, 0.3, true,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"a ring that would fall below three points keeps its shape", {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.3,
       true, {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(simplifiedLine(c.in, c.tolerance, c.closed), c.out) << c.what;

  OverlayLayer layer;
  layer.setSimplification(0.3);
  EXPECT_DOUBLE_EQ(layer.simplification(), 0.3);
  // A negative tolerance is stored as 0, which leaves lines as they are.
  layer.setSimplification(-1);
  EXPECT_DOUBLE_EQ(layer.simplification(), 0);
}

// A dashed outline fitted to each side: every corner starts a dash and every side ends in
// a gap, whatever its length (95 px sides do not hold a whole number of 10 px periods).
TEST(DashedOutlines, APatternFittedToEachSideStartsADashAtEveryCorner) {
  const MapCamera camera{kCentre, 14, 0, QSizeF(300, 300)};
  const std::vector<QPointF> corners = {{100, 100}, {195, 100}, {195, 195}, {100, 195}};
  PolygonOverlay square;
  square.id = "drawn";
  // The corners are picked in pixels and turned into positions with the same camera that paints
  // them, so the outline lands on known pixels again.
  for (const QPointF& c : corners) square.outer.push_back(camera.fromScreen(c));
  // {3, 2} at 2 px is a 6 px dash and a 4 px gap. Without the final `true`, the pattern would run
  // on: 2.5 px before the first corner it is 2.5 px into a dash, and 2 px after it, at 97 px, it
  // is in a gap, so both checks below would fail.
  square.outline = StrokeStyle{QColor(0, 71, 179), 2, {3, 2}, true};
  OverlayLayer layer;
  layer.setPolygons({square});
  QImage img(camera.viewSize.toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter p(&img);
    layer.paint(p, camera);
  }
  // The red limit separates the stroke, with red 0, from white, with red 255, and accepts pixels
  // that antialiasing has partly mixed with white.
  auto inked = [&](QPoint at) { return qBlue(img.pixel(at)) > 120 && qRed(img.pixel(at)) < 150; };
  for (size_t i = 0; i < corners.size(); ++i) {
    const QPointF from = corners[i], to = corners[(i + 1) % corners.size()];
    const QPointF along = (to - from) / 95.0;
    // the pixel under a point of the 2 px line
    auto onLine = [](QPointF p) { return QPoint(int(std::floor(p.x())), int(std::floor(p.y()))); };
    EXPECT_TRUE(inked(onLine(from + along * 2))) << "side " << i << " starts with a dash";
    EXPECT_FALSE(inked(onLine(to - along * 2.5))) << "side " << i << " ends in a gap";
  }
}
