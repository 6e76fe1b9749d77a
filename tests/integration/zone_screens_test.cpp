// The zone screens against the running stand-in: the editor clipping a subzone to its main
// area (half outside, wholly outside), drawing corners, the zones page, zone help and the
// test points map in both modes. Each screen is saved as a picture for a look; under Xvfb,
// with VELMORA_SCREENSHOT_DIR set, the display is taken too (import).

#include "core/api.h"
#include "core/clock.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/map/map_style.h"
#include "features/map/operations_map.h"
#include "features/zones/test_points_dialog.h"
#include "features/zones/zone_drawing.h"
#include "features/zones/zone_editor.h"
#include "features/zones/zone_help.h"
#include "domain/zone_records.h"
#include "features/setup/operations_setup.h"
#include "features/zones/zones_view.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"
#include "support/screen_shots.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;

namespace {

// The screens over a real map get longer than the usual wait.
bool waitUntil(const std::function<bool()>& pred, int limitMs = 20000) { return velmora::test::waitUntil(pred, limitMs); }

// Takes the picture only after the event loop has run for a while, so repaints and layouts still
// queued are done when the widget is saved.
void save(QWidget& w, const QString& name) {
  // The predicate never holds, so this is a plain 300 ms pause that keeps handling events; its
  // false result is expected and dropped.
  waitUntil([] { return false; }, 300);
  velmora::test::saveScreen(w, QStringLiteral("zone_screens"), name);
}

using velmora::test::tilesSettled;

// Bounds in degrees. They start inside out (south 90, north -90), so the first point sets all four
// sides. A box that got no point stays inside out, with south above north.
struct Box {
  double south = 90, west = 180, north = -90, east = -180;
};
// The smallest box around every ring of the zone's coverage, not around one ring alone. For points
// (40.97, 29.01) and (40.99, 29.05) it gives south 40.97, north 40.99, west 29.01 and east 29.05.
Box boxOf(const json::object& zone) {
  Box b;
  for (const auto& ring : operation_zones::zoneCoverage(zone)) {
    for (const auto& p : ring.as_object().at("boundary").as_array()) {
      const auto pt = data::point(p);
      // An entry that does not read as a point is passed over and leaves the box as it was.
      if (!pt) continue;
      b.south = std::min(b.south, pt->latitude);
      b.north = std::max(b.north, pt->latitude);
      b.west = std::min(b.west, pt->longitude);
      b.east = std::max(b.east, pt->longitude);
    }
  }
  return b;
}

// Signs in through the base suite, points the maps at the running service and has the zones loaded
// before a test body starts. Timers of the workspace run on the manual clock, while replies and
// tiles come over the real event loop.
class ZoneScreens : public velmora::test::SignedInSuite {
 protected:
  ManualClock clock;

  // The base suite gets only the address, and it is set here so that it is known before SetUp
  // runs.
  ZoneScreens() { workspaceClock = &clock; }
  void SetUp() override {
    SignedInSuite::SetUp();
    // A fatal assertion in the base SetUp ends only that function. Without this check the lines
    // below would go on with a set-up that failed.
    if (HasFatalFailure()) return;
    // The map host is built from the service's own address, so this has to follow the base SetUp.
    qputenv("VELMORA_MAP_HOST", (service_->baseUrl().toString() + QStringLiteral("/maps")).toUtf8());
    map::resetStyleLoader();
    Contracts::loadFile(Contracts::assetPath());
    auto zones = ws->loadZones();
    // Settled covers failure as well as success, so the result is checked apart from the wait.
    ASSERT_TRUE(waitUntil([&] { return zones.isSettled(); }));
    ASSERT_TRUE(zones.isOk());
  }
  // Dialogs still open, for instance after an assertion ended a test early, are deleted before the
  // base suite takes down what they work on.
  void TearDown() override {
    for (auto* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(w)) delete w;
    }
    SignedInSuite::TearDown();
    map::resetStyleLoader();
  }
  // Gives a copy of the first active main area, which stays valid when the workspace loads its
  // zones again. Without one it gives an empty object, so callers check for that first.
  json::object mainArea() const {
    for (const auto& z : ws->zones()) {
      if (operation_zones::isActiveMainArea(z)) return z;
    }
    return {};
  }
  // Corners run south-west, south-east, north-east, north-west, so the outline does not cross
  // itself. The first corner is not repeated at the end.
  static std::vector<data::Point> rectangle(double south, double west, double north, double east) {
    return {{south, west}, {south, east}, {north, east}, {north, west}};
  }
};

// Takes one subzone through a chain of changes in which every step builds on the area left by the
// one before, so the steps cannot be reordered without changing the expected cells and history.
TEST_F(ZoneScreens, EditorClipsASubzoneToItsMainArea) {
  const json::object main = mainArea();
  ASSERT_FALSE(main.empty());
  const Box b = boxOf(main);
  // The rectangles below are placed at the middle height of the main area and measured from its
  // easternmost point. The second one needs the area to reach within 0.006 degrees of that edge at
  // this height, or clipping would leave nothing.
  const double midLat = (b.south + b.north) / 2;
  ZoneEditor editor(*ws, std::nullopt, false);
  editor.resize(1200, 800);
  editor.show();
  ASSERT_TRUE(waitUntil([&] { return editor.map()->mapReady(); }));

  // wholly outside while the subzone is empty: the sentence, nothing changes
  editor.state().addDrawnArea(rectangle(midLat - 0.003, b.east + 0.02, midLat + 0.003, b.east + 0.03));
  // The drawing call does not hand back its outcome; it is read from the state once busy() has
  // dropped.
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  EXPECT_EQ(editor.state().error(),
            QStringLiteral("Seçtiğiniz yer ana çalışma alanının tamamen dışında. Alt bölgeyi gri çizginin içinde seçin."));
  EXPECT_FALSE(editor.state().hasArea());
  // A refused drawing leaves no undo step behind.
  EXPECT_TRUE(editor.state().history().empty());

  // half outside the main area's east edge
  editor.state().addDrawnArea(rectangle(midLat - 0.004, b.east - 0.006, midLat + 0.004, b.east + 0.006));
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  ASSERT_FALSE(editor.state().error().has_value()) << editor.state().error()->toStdString();
  ASSERT_TRUE(editor.state().info().has_value());
  // Only the closing sentence is compared; what the message says before it is left open.
  EXPECT_TRUE(editor.state().info()->endsWith(QStringLiteral(" Ana çalışma alanının dışında kalan kısımlar çıkarıldı.")))
      << editor.state().info()->toStdString();
  // The binary searches below need these ids in ascending order, so the test relies on zoneCellIds
  // giving them sorted.
  const auto mainCells = freehand::zoneCellIds(main);
  // Clipping is checked by cell id: the subzone may hold only cells that the main area holds too,
  // which avoids comparing outlines with rounding.
  for (const auto& c : freehand::zoneCellIds(editor.state().geometry())) {
    ASSERT_TRUE(std::binary_search(mainCells.begin(), mainCells.end(), c)) << c.toStdString();
  }
  EXPECT_TRUE(editor.findChild<QWidget*>(QStringLiteral("zone-info"))->isVisible());
  editor.map()->fit();
  // The result is not checked, since missing tiles would only make the picture poorer.
  waitUntil([&] { return tilesSettled(editor.map()->mapView()); });
  save(editor, QStringLiteral("zone-editor-clipped"));

  // outside again, now with an area: the subzone stays as it is
  const auto before = freehand::zoneCellIds(editor.state().geometry());
  editor.state().addDrawnArea(rectangle(midLat - 0.003, b.east + 0.02, midLat + 0.003, b.east + 0.03));
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  // The same outside rectangle as at the start now gives a notice through info() and not an error,
  // because there is an area to keep.
  EXPECT_EQ(editor.state().info(), QStringLiteral("Çizdiğiniz yer ana çalışma alanının dışında kaldı; alt bölge değişmedi."));
  EXPECT_EQ(freehand::zoneCellIds(editor.state().geometry()), before);

  // grow by one ring stays inside too
  editor.state().transform(QStringLiteral("EXPAND_ONE_RING"));
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  for (const auto& c : freehand::zoneCellIds(editor.state().geometry())) {
    ASSERT_TRUE(std::binary_search(mainCells.begin(), mainCells.end(), c));
  }
  // One step for the clipped drawing and one for the expansion; the two drawings that lay wholly
  // outside added none.
  EXPECT_EQ(editor.state().history().size(), 2u);

  // one cell out by a click inside it, and back in
  const auto cellsBefore = freehand::zoneCellIds(editor.state().geometry());
  // The cell and its outline are read only until the centre is worked out. They must not be used
  // after changeCell, which changes the geometry they come from.
  const auto& cell = editor.state().geometry().at("cells").as_array()[0].as_object();
  double lat = 0, lng = 0;
  const auto& outline = cell.at("boundary").as_array();
  for (const auto& p : outline) {
    // Adds each corner's share of the mean, so latitudes 1, 1, 3 and 3 give 0.25 + 0.25 + 0.75 +
    // 0.75 = 2. For a convex cell the mean of the corners lies inside it, so the click hits this
    // cell and no neighbour.
    lat += data::point(p)->latitude / static_cast<double>(outline.size());
    lng += data::point(p)->longitude / static_cast<double>(outline.size());
  }
  // changeCell takes a point only; whether the cell there goes or comes depends on the tool, so
  // the tool is set first.
  editor.state().setTool(QStringLiteral("remove"));
  editor.state().changeCell({lat, lng});
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  ASSERT_FALSE(editor.state().error().has_value()) << editor.state().error()->toStdString();
  EXPECT_EQ(freehand::zoneCellIds(editor.state().geometry()).size(), cellsBefore.size() - 1);
  editor.state().setTool(QStringLiteral("add"));
  editor.state().changeCell({lat, lng});
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  // Comparing the ids and not just their number shows that the same cell came back.
  EXPECT_EQ(freehand::zoneCellIds(editor.state().geometry()), cellsBefore);
}

// Draws with the pointer instead of handing over a finished outline, then saves through to the
// service and the workspace's list.
TEST_F(ZoneScreens, EditorDrawingCornersAndSavingASubzone) {
  ZoneEditor editor(*ws, std::nullopt, false);
  editor.resize(1200, 800);
  editor.show();
  ASSERT_TRUE(waitUntil([&] { return editor.map()->mapReady(); }));
  waitUntil([&] { return tilesSettled(editor.map()->mapView()); });
  {
    // as opened: the toolbar is drawn over the map
    QWidget* draw = editor.findChild<QPushButton*>(QStringLiteral("tool-draw"));
    // childAt gives the topmost widget at the button's middle. A map stacked above the toolbar
    // would be found here instead; a child of the button counts as the button.
    QWidget* shown = editor.childAt(draw->mapTo(&editor, draw->rect().center()));
    EXPECT_TRUE(shown == draw || draw->isAncestorOf(shown));
  }
  save(editor, QStringLiteral("zone-editor-new"));
  ASSERT_TRUE(userClick(editor.findChild<QPushButton*>(QStringLiteral("tool-draw"))));
  waitUntil([&] { return tilesSettled(editor.map()->mapView()); });
  auto* drawing = editor.drawing();
  const QSizeF size = editor.map()->mapView()->size();
  // Offsets from the middle of the map keep the corners on it whatever size the layout gives it.
  const QPointF c(size.width() / 2, size.height() / 2);
  // Upper left, upper right, lower right, lower left, with y growing downwards. Going round in
  // this order keeps the outline from crossing itself.
  for (const QPointF d : {QPointF(-90, -50), QPointF(60, -80), QPointF(110, 40), QPointF(-40, 90)}) {
    // Press and release at the same spot make a tap, which sets one corner. The calls go straight
    // to the drawing, so no mouse event passes through the widgets.
    drawing->pointerDown(0, c + d, Qt::LeftButton);
    drawing->pointerUp(0, c + d);
  }
  ASSERT_EQ(drawing->corners().size(), 4u);
  save(editor, QStringLiteral("zone-editor-drawing"));

  drawing->finishCorners();
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  ASSERT_TRUE(editor.state().hasArea()) << editor.state().error().value_or(QString()).toStdString();
  editor.state().setName(QStringLiteral("Moda Sahil"));
  // Answers any question with yes at once, so saving does not wait for a person.
  editor.state().setConfirm([](const QString&, const QString&, const QString&) { return resolvedTask(true); });
  const std::size_t before = ws->zones().size();
  editor.state().save();
  // The editor closes itself after a successful save; one that stays open means the save was
  // refused or is still running.
  ASSERT_TRUE(waitUntil([&] { return !editor.isVisible(); }));
  EXPECT_EQ(editor.result(), json::value(true));
  EXPECT_EQ(ws->zones().size(), before + 1) << "the next list shows it";
}

// The main area is picked from found neighbourhoods here, and the editor hands its result to the
// caller instead of saving it.
TEST_F(ZoneScreens, SetUpModeWithANeighbourhoodFromTheSearch) {
  ZoneEditor editor(*ws, std::nullopt, true);
  editor.resize(1200, 800);
  editor.show();
  EXPECT_EQ(editor.title(), QStringLiteral("Ana Çalışma Alanını Belirle"));
  editor.state().searchAreas(QStringLiteral("caferağa"));
  // The search waits on the workspace's clock, which stands still until the test moves it. Without
  // this step the wait below would run out.
  clock.advance(400);
  ASSERT_TRUE(waitUntil([&] { return !editor.state().searching() && !editor.state().candidates().empty(); }));
  // A copy, because adding the area also clears the search that the candidate came from.
  const json::object candidate = editor.state().candidates()[0].as_object();
  editor.state().addArea(candidate);
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  ASSERT_TRUE(editor.state().hasArea()) << editor.state().error().value_or(QString()).toStdString();
  EXPECT_EQ(editor.state().info(), QStringLiteral("Caferağa Mahallesi eklendi."));
  EXPECT_TRUE(editor.state().areaQuery().isEmpty());

  // removing the only neighbourhood empties the area without a preview
  service_->clearRequestLog();
  editor.state().removeArea(editor.state().areas()[0].as_object());
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  EXPECT_EQ(editor.state().info(), QStringLiteral("Caferağa Mahallesi çıkarıldı. Alan şu an boş."));
  // The log was cleared just before the removal, so an entry here could only come from the removal
  // itself.
  EXPECT_TRUE(service_->requestLog(QStringLiteral("/operation-zones/preview")).empty());
  // Checked without a wait, so undo has to bring the area back by the time it returns.
  editor.state().undo();
  ASSERT_TRUE(editor.state().hasArea());

  // "Bu alanı kullan" hands the body back and sends nothing
  service_->clearRequestLog();
  editor.state().save();
  ASSERT_TRUE(waitUntil([&] { return !editor.isVisible(); }));
  // Looked at only after the editor has closed, when a request sent by the save would already be
  // in the log. The shorter pattern is meant to match any zone request, not just previews.
  EXPECT_TRUE(service_->requestLog(QStringLiteral("operation-zones")).empty());
  const auto& result = editor.result().as_object();
  EXPECT_GT(result.at("cellCount").as_int64(), 50);
  EXPECT_EQ(result.at("administrativeAreas").as_array().size(), 1u);
}

// Compares widget addresses across updates: rows and chips whose entry remains must be the same
// objects, not new ones that look alike.
TEST_F(ZoneScreens, FoundAreasAndChosenChipsAreKeptWhileTheChoiceChanges) {
  ZoneEditor editor(*ws, std::nullopt, true);
  editor.resize(1200, 800);
  editor.show();
  // Candidates of an earlier search may still be there, so the wait also asks that the search has
  // ended. Gives false when nothing was found in time.
  auto search = [&](const QString& text) {
    editor.state().searchAreas(text);
    clock.advance(400);
    return waitUntil([&] { return !editor.state().searching() && !editor.state().candidates().empty(); });
  };
  // The found rows by their place name.
  auto rows = [&] {
    // A QPointer turns null when its button is destroyed, so a map taken now later tells which
    // rows were deleted.
    QHash<QString, QPointer<QPushButton>> out;
    for (auto* b : editor.findChildren<QPushButton*>())
      if (b->objectName().startsWith(QLatin1String("area-candidate-")) && b->parentWidget())
        out.insert(b->text().section(u'\n', 0, 0), b);
    return out;
  };
  // The first candidate whose label begins with the given text, as a copy; an empty object when
  // none does.
  auto candidate = [&](const QString& label) {
    for (const auto& c : editor.state().candidates())
      if (data::textOf(data::member(c, "label")).startsWith(label)) return c.as_object();
    return json::object();
  };
  ASSERT_TRUE(search(QStringLiteral("ağa")));
  const auto wide = rows();
  // With a single row, the narrower search would have nothing to drop.
  ASSERT_GE(wide.size(), 2);
  // The last place found, searched for by its own name, stays as the same row.
  QString kept;
  // No break, so the last neighbourhood wins. If there is none, kept stays empty and the next
  // assertion stops the test.
  for (const auto& c : editor.state().candidates())
    if (data::textOf(data::member(c, "kind")) == QLatin1String("NEIGHBORHOOD")) kept = data::textOf(data::member(c, "label"));
  ASSERT_TRUE(wide.contains(kept)) << kept.toStdString();
  // The kept row has to survive the new search even while the pointer is over it.
  QTest::mouseMove(wide.value(kept).data());
  // Searches for the part of the label before the first comma: "A, B" gives "A".
  ASSERT_TRUE(search(kept.section(u',', 0, 0)));
  // Objects given to deleteLater go only when this event is delivered. Delivering it now makes the
  // pointers to dropped rows null before they are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto narrow = rows();
  EXPECT_EQ(narrow.value(kept), wide.value(kept));
  EXPECT_LT(narrow.size(), wide.size());
  // Every row that is no longer found must be destroyed, not merely hidden or left without a
  // parent.
  for (auto it = wide.cbegin(); it != wide.cend(); ++it) {
    if (!narrow.contains(it.key())) EXPECT_FALSE(it.value()) << it.key().toStdString();
  }

  // Chosen areas: a chip stays while others come and go.
  ASSERT_TRUE(search(QStringLiteral("caferağa")));
  editor.state().addArea(candidate(QStringLiteral("Caferağa")));
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  // Chips are named by position, so the name alone would also fit a rebuilt chip; the pointer is
  // kept to tell the two apart.
  QPointer<QWidget> first = editor.findChild<QWidget*>(QStringLiteral("zone-area-0"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(search(QStringLiteral("osmanağa")));
  editor.state().addArea(candidate(QStringLiteral("Osmanağa")));
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  ASSERT_EQ(editor.state().areas().size(), 2u) << editor.state().error().value_or(QString()).toStdString();
  EXPECT_EQ(editor.findChild<QWidget*>(QStringLiteral("zone-area-0")), first.data());
  auto* second = editor.findChild<QWidget*>(QStringLiteral("zone-area-1"));
  ASSERT_TRUE(second);
  editor.state().setConfirm([](const QString&, const QString&, const QString&) { return resolvedTask(true); });
  // The button is looked up inside the second chip, so the removal hits the second area and not
  // the first.
  ASSERT_TRUE(userClick(second->findChild<QAbstractButton*>(QStringLiteral("zone-area-remove"))));
  ASSERT_TRUE(waitUntil([&] { return !editor.state().busy(); }));
  // Otherwise a chip waiting for its deletion could still be found by name below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(editor.state().areas().size(), 1u);
  EXPECT_EQ(editor.findChild<QWidget*>(QStringLiteral("zone-area-0")), first.data());
  EXPECT_FALSE(editor.findChild<QWidget*>(QStringLiteral("zone-area-1")));
}

TEST_F(ZoneScreens, ZonesPageAndHelp) {
  QWidget window;
  window.resize(1280, 800);
  // The window owns the view as its child and deletes it when the test ends.
  auto* view = new ZonesView(*ws, operations_setup::configureServiceArea, &window);
  view->setGeometry(16, 16, 1248, 768);
  window.setObjectName(QStringLiteral("zones-window"));
  window.setStyleSheet(QStringLiteral("#zones-window { background: #F4F6F5; }"));
  window.show();
  ASSERT_TRUE(waitUntil([&] { return view->map()->mapReady() && view->zones().size() >= 4; }));
  for (const auto& z : view->zones()) EXPECT_EQ(z.at("status").as_string(), "ACTIVE");
  // as opened: the whole main area in view
  waitUntil([&] { return tilesSettled(view->map()->mapView()); }, 8000);
  {
    const tilvex::MapCamera& camera = view->map()->mapView()->camera();
    const QRectF shown(QPointF(0, 0), camera.viewSize);
    // Shows that the camera stands where the page put it, so the check below judges the opening
    // view and not a moved one.
    EXPECT_FALSE(view->map()->cameraTouched());
    // Each point is projected to pixels and must fall in the rectangle from (0, 0) to the view's
    // size; one corner off screen fails the test.
    for (const auto& p : view->map()->mainAreaPoints()) {
      EXPECT_TRUE(shown.contains(camera.toScreen({p.latitude, p.longitude}))) << p.latitude << ", " << p.longitude;
    }
  }
  save(window, QStringLiteral("zones-page-opened"));
  view->select(QString::fromUtf8(view->zones()[1].at("id").as_string().c_str()));
  waitUntil([&] { return tilesSettled(view->map()->mapView()); }, 8000);
  save(window, QStringLiteral("zones-page"));

  // The task settles when the dialog closes, so it is kept until accept() below.
  auto shown = operation_zone_help::showOperationZoneHelp(&window, QStringLiteral("cells"));
  QDialog* help = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    help = window.findChild<QDialog*>(QStringLiteral("zone-help-dialog-cells"));
    return help && help->isVisible();
  }));
  save(*help, QStringLiteral("zone-help"));
  help->accept();
  EXPECT_TRUE(waitUntil([&] { return shown.isSettled(); }));
}

TEST_F(ZoneScreens, TestPointsEditingAndPlacing) {
  const json::array coverage = test_points::mainAreaCoverage(ws->zones());
  ASSERT_FALSE(coverage.empty());
  // The places differ between runs, so the test relies only on their lying in the main area and on
  // their number.
  const auto points = test_points::randomMainAreaPoints(coverage, 5);
  ASSERT_EQ(points.size(), 5u);
  {
    test_points::TestPointsMapOptions options;
    options.points = points;
    options.fixed = {test_points::TestPin{test_points::TestPinKind::restaurant, points[0], QStringLiteral("1"), true}};
    TestPointsMapDialog dialog(coverage, QStringLiteral("Teslim Noktaları"), options);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.mapView()->isVisible() && dialog.mapView()->tileLayer(); }));
    // The hand shows over a pin a tap selects and goes again over bare map.
    auto hover = [&](const data::Point& p) {
      // Projects the place to view pixels and sends a move with no button held. sendEvent returns
      // after the event is handled, so the cursor can be read at once and the real pointer plays
      // no part.
      const QPointF at = dialog.mapView()->camera().toScreen({p.latitude, p.longitude});
      QMouseEvent move(QEvent::MouseMove, at, dialog.mapView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(dialog.mapView(), &move);
      return dialog.mapView()->cursor().shape();
    };
    EXPECT_EQ(hover(points[2]), Qt::PointingHandCursor);
    const Box area = boxOf(json::object{{"coverage", coverage}});
    // North-east of the box around the whole coverage, so no ring and no point placed in one can
    // be there.
    EXPECT_NE(hover({area.north + 0.02, area.east + 0.02}), Qt::PointingHandCursor);
    // Selects the third point, so that the tap on the map that follows is an attempt to move it.
    dialog.tapMarker(2);
    const Box b = boxOf(json::object{{"coverage", coverage}});
    dialog.tapMap({b.north + 0.05, b.east + 0.05});
    EXPECT_EQ(dialog.message(), QStringLiteral("Nokta ana çalışma alanının dışında."));
    EXPECT_EQ(dialog.points(), points) << "an outside tap moves nothing";
    waitUntil([&] { return tilesSettled(dialog.mapView()); }, 8000);
    save(dialog, QStringLiteral("test-points-editing"));
  }

  // Starts with no couriers, so the one counted after adding can only come from the add.
  const json::object view = json::parse(R"({"testRestaurants":[],"couriers":[],"limits":{"activeCouriers":2}})").as_object();
  // Declared before the mode and the dialog, since the callback writes to it by reference and it
  // has to outlive both.
  json::object adopted;
  auto mode = test_points::simulatorPlaceMode(test_points::TestPinKind::courier, view, *api, ws->centerId(),
                                              [&](const json::object& v) { adopted = v; });
  test_points::TestPointsMapOptions options;
  options.place = mode;
  TestPointsMapDialog dialog(coverage, QStringLiteral("Test Kuryesi Ekle"), options);
  dialog.show();
  ASSERT_TRUE(waitUntil([&] { return dialog.mapView()->isVisible(); }));
  auto* add = dialog.findChild<QPushButton*>(QStringLiteral("test-points-add"));
  // Nothing can be added until a tap has chosen a place.
  EXPECT_FALSE(add->isEnabled());
  dialog.tapMap(points[1]);
  EXPECT_TRUE(add->isEnabled());
  ASSERT_TRUE(userClick(add));
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }));
  ASSERT_FALSE(dialog.message().has_value()) << dialog.message()->toStdString();
  // The chosen place is used up by the successful add, so the next courier needs a new tap.
  EXPECT_FALSE(dialog.candidate().has_value());
  EXPECT_EQ(adopted.at("couriers").as_array().size(), 1u);
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("test-points-count"))->text(), QStringLiteral("Test kuryeleri · 1 / 20"));
  // Chooses another place without adding it, so the picture shows the added courier and a pending
  // choice together.
  dialog.tapMap(points[3]);
  waitUntil([&] { return tilesSettled(dialog.mapView()); }, 8000);
  save(dialog, QStringLiteral("test-points-placing"));
}

}  // namespace
