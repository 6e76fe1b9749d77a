// Drawing on a live operations map with real pointer events: pen strokes, corner clicks,
// the corner controls and Escape.
#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "core/workspace.h"
#include "features/map/map_style.h"
#include "features/map/operations_map.h"
#include "features/zones/zone_drawing.h"
#include "tilvex/view/map_overlays.h"
#include "tilvex/view/map_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Sends Qt events straight to the map view of a real OperationsMap, so a test covers the whole way
// from pointer to result. Finished rings arrive in drawn and hints in messages, through the
// callbacks set in params(). A test calls open() first, because map and drawing are empty until
// then.
class ZoneDrawingTest : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;  // no zones
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<OperationsMap> map;
  ZoneDrawing* drawing = nullptr;
  std::vector<std::vector<data::Point>> drawn;
  QStringList messages;

  void SetUp() override {
    ApiFixture::SetUp();
    centre.serve(*http);
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    map::resetStyleLoader();
    map::setStyleLoader([]() -> Task<tilvex::StylePtr> { return resolvedTask<tilvex::StylePtr>(nullptr); });
  }
  void TearDown() override {
    // The map was built on *ws, so it has to go before the workspace does.
    map.reset();
    map::resetStyleLoader();
    ws.reset();
  }

  OperationsMapParams params(std::optional<ZoneDrawMethod> method) {
    OperationsMapParams p;
    p.standalone = true;
    p.zonesOnly = true;
    p.drawMethod = method;
    p.onDrawnArea = [this](const std::vector<data::Point>& ring) { drawn.push_back(ring); };
    p.onDrawMessage = [this](const QString& m) { messages << m; };
    return p;
  }

  void open(std::optional<ZoneDrawMethod> method) {
    map = std::make_unique<OperationsMap>(*ws, params(method), clock);
    drawing = new ZoneDrawing(map.get());
    // The fixed size keeps the pixel positions used in the tests inside the view.
    map->resize(800, 600);
    map->show();
    spinEvents();
    ASSERT_TRUE(map->mapReady());
  }

  // Follows Qt's rules for mouse events: a move names no button but reports the left one as held,
  // and a release no longer counts its button as held. sendEvent delivers at once, so the handlers
  // have run when this returns.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, at, map->mapView()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(map->mapView(), &e);
  }
  void click(QPointF at) {
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
  }
};

TEST_F(ZoneDrawingTest, ANarrowStrokeGivesTheHintAndAWideOneARing) {
  open(ZoneDrawMethod::freehand);
  mouse(QEvent::MouseButtonPress, {100, 100});
  // y flips between 100 and 105, so each move is about 6.4 px long and gets recorded, while the
  // whole stroke is only 5 px high and stays too narrow.
  for (int x = 104; x <= 300; x += 4) mouse(QEvent::MouseMove, {double(x), 100.0 + (x % 8 ? 5 : 0)});
  mouse(QEvent::MouseButtonRelease, {300, 100});
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(messages, QStringList{QStringLiteral("Alan eklenmedi: fareyi basılı tutup alanın çevresini biraz daha geniş çizin.")});

  mouse(QEvent::MouseButtonPress, {100, 100});
  // The circle has a radius of 100 px around (200, 200) and starts at its left side. 200 steps
  // make each about 3.14 px, just over the 3 px a stroke needs to accept a move; many more steps
  // would lose points.
  for (int i = 1; i <= 200; ++i) {
    const double a = 2 * M_PI * i / 200;
    mouse(QEvent::MouseMove, {200 + 100 * std::cos(a + M_PI), 200 + 100 * std::sin(a + M_PI)});
  }
  mouse(QEvent::MouseButtonRelease, {100, 200});
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_GE(drawn[0].size(), 3u);
  EXPECT_LE(drawn[0].size(), 60u);
  // Releasing the button ends the stroke, so none is left behind for the next press.
  EXPECT_FALSE(drawing->stroke().has_value());
}

TEST_F(ZoneDrawingTest, FiveThousandMovesKeepAtMostFourThousandPointsAndRedrawOncePerFrame) {
  open(ZoneDrawMethod::freehand);
  mouse(QEvent::MouseButtonPress, {10, 10});
  const int afterPress = drawing->publications();
  for (int i = 1; i <= 5000; ++i) {
    // y grows by only 0.1 px per move, too little to be recorded. The 3 px zigzag in both
    // directions makes each step longer than 4 px and keeps the path inside the 600 px high view,
    // ending at y = 510.
    mouse(QEvent::MouseMove, {10 + (i % 2) * 3.0, 10 + i * 0.1 + (i % 2) * 3.0});
    ASSERT_LE(drawing->stroke()->points().size(), 4000u);
  }
  EXPECT_EQ(drawing->publications(), afterPress) << "the sketch waits for the next frame";
  // Runs the waiting redraw. All 5,000 moves together cause one publication, and the sketch then
  // matches the thinned stroke.
  QApplication::processEvents();
  EXPECT_EQ(drawing->publications(), afterPress + 1);
  EXPECT_EQ(drawing->sketch().size(), drawing->stroke()->points().size());
  // Escape while a stroke exists drops it
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(map->mapView(), &escape);
  EXPECT_FALSE(drawing->stroke().has_value());
}

TEST_F(ZoneDrawingTest, CornersAFullRingTheControlsAndEscape) {
  open(ZoneDrawMethod::corners);
  auto* finish = map->findChild<QPushButton*>(QStringLiteral("corner-finish"));
  auto* undo = map->findChild<QPushButton*>(QStringLiteral("corner-undo"));
  ASSERT_TRUE(finish && undo);
  EXPECT_FALSE(undo->isEnabled());
  // a press that moved 8 px panned the map: no corner
  mouse(QEvent::MouseButtonPress, {300, 300});
  mouse(QEvent::MouseButtonRelease, {308, 300});
  EXPECT_TRUE(drawing->corners().empty());

  // A grid of 25 columns and 10 rows, 20 px apart, from (40, 50) to (520, 230). The spacing
  // matters: a click within 6 px of the last corner would be ignored, and one within 12 px of the
  // first would close the ring early.
  for (int i = 0; i < 250; ++i) click({40.0 + (i % 25) * 20.0, 40.0 + (i / 25) * 20.0 + 10});
  ASSERT_EQ(drawing->corners().size(), 250u);
  EXPECT_TRUE(finish->isEnabled());
  // Far from both the first and the last corner, so only the limit can refuse it.
  click({700, 500});
  EXPECT_EQ(drawing->corners().size(), 250u);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.back(), QStringLiteral("En fazla 250 nokta konabilir. “Bitir”e basın."));

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(map->mapView(), &escape);
  EXPECT_TRUE(drawing->corners().empty());
  EXPECT_TRUE(drawing->sketch().empty());

  // three corners, then a click on the first closes the ring
  click({100, 100});
  click({300, 100});
  click({300, 300});
  EXPECT_EQ(drawing->sketchLayer()->markers().size(), 3u);
  // About 5.7 px from the first corner, so with three corners it closes the ring. The click itself
  // adds no corner, hence three points in the result.
  click({104, 104});
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].size(), 3u);
  EXPECT_TRUE(drawing->corners().empty());
}

TEST_F(ZoneDrawingTest, FinishingWithTooFewUsableCornersKeepsThem) {
  open(ZoneDrawMethod::corners);
  click({100, 100});
  click({300, 100});
  // Two corners are too few, so this gives the hint and leaves them in place for the user to go
  // on.
  drawing->finishCorners();
  EXPECT_EQ(messages.back(), QStringLiteral("Alanı kapatmak için en az 3 nokta koyun."));
  EXPECT_EQ(drawing->corners().size(), 2u);
  // switching the method clears the sketch
  map->setParams(params(ZoneDrawMethod::freehand));
  EXPECT_TRUE(drawing->corners().empty());
  // without onDrawnArea a corner click only says the area is being prepared
  auto p = params(ZoneDrawMethod::corners);
  // With no receiver for a finished area, corners would lead nowhere, so the click is answered
  // with a message and not stored.
  p.onDrawnArea = nullptr;
  map->setParams(p);
  click({100, 100});
  EXPECT_TRUE(drawing->corners().empty());
  EXPECT_EQ(messages.back(), QStringLiteral("Alan hazırlanıyor; birazdan yeniden deneyin."));
}

}  // namespace
