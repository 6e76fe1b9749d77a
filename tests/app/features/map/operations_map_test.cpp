#include "features/map/operations_map.h"
#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/frame_gate.h"
#include "features/map/map_style.h"
#include "support/corner_check.h"
#include "support/ratio_rerun.h"
#include "tilvex/view/map_view.h"
#include "support/press_check.h"
#include "kit/error_line.h"

#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

class OperationsMapTest : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  velmora::test::FakeCentre centre;
  json::array& zones = centre.zones;
  int reads = 0;
  bool answerRefresh = false;  // the workspace's reads stay in flight until then
  const char* couriersBody = R"({"data": []})";
  std::vector<std::shared_ptr<FakeHttpClient>> streamClients;  // the live stream's connections

  // The workspace of a signed-in staff member of centre c1: the zones are the centre's.
  void loadCentre() {
    answerRefresh = true;
    auto t = ws->refresh(true);
    await(t);
    ASSERT_EQ(ws->centerId(), QStringLiteral("c1"));
  }
  std::vector<Promise<tilvex::StylePtr>> pending;
  enum class Style { fail, none, hold } style = Style::none;

  void SetUp() override {
    ApiFixture::SetUp();
    centre.on("GET", QStringLiteral("/couriers"), [this](const http::Request&) {
      return std::optional(FakeHttpClient::json(200, QByteArray(couriersBody)));
    });
    for (const char* read : {"/auth/me", "/centers", "/couriers", "/restaurants", "/orders"})
      centre.holdWhile("GET", QString::fromLatin1(read), [this] { return !answerRefresh; });
    centre.serve(*http);
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [this] {
      streamClients.push_back(std::make_shared<FakeHttpClient>());
      return streamClients.back();
    });
    OperationsMap::sessionCameras().clear();
    map::resetStyleLoader();
    map::setStyleLoader([this]() -> Task<tilvex::StylePtr> {
      ++reads;
      if (style == Style::fail) return Task<tilvex::StylePtr>::failedWith(std::runtime_error("style down"));
      if (style == Style::none) {
        Promise<tilvex::StylePtr> p;
        p.resolve(nullptr);
        return p.task();
      }
      pending.emplace_back();
      return pending.back().task();
    });
  }
  void TearDown() override {
    map::resetStyleLoader();
    ws.reset();
  }

  std::unique_ptr<OperationsMap> makeMap(OperationsMapParams params = {}) {
    auto m = std::make_unique<OperationsMap>(*ws, std::move(params), clock);
    m->resize(800, 600);
    m->show();
    spinEvents();
    return m;
  }
  // `m` shows the markers a map made now shows (one whose markers are built whole).
  void showsWhatAWholeBuildShows(OperationsMap& m) {
    auto whole = makeMap();
    ASSERT_FALSE(whole->markersBuilding());
    const auto& a = m.markerLayer()->markers();
    const auto& b = whole->markerLayer()->markers();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].id, b[i].id);
      EXPECT_EQ(a[i].position, b[i].position) << a[i].id.toStdString();
      EXPECT_EQ(a[i].picture, b[i].picture) << a[i].id.toStdString();
    }
  }
};

TEST_F(OperationsMapTest, FailingStyleIsRetriedOnTheLadderWithTheErrorLine) {
  style = Style::fail;
  auto m = makeMap();
  ASSERT_TRUE(m->errorLine()->isVisible());
  EXPECT_EQ(m->errorLine()->message(), QStringLiteral("Harita açılamadı."));
  std::vector<qint64> delays;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(m->styleRetryPending());
    delays.push_back(m->styleRetryDelayMs());
    clock.advance(m->styleRetryDelayMs() - 1);
    spinEvents();
    EXPECT_EQ(reads, i + 1) << "retried early";
    clock.advance(1);
    spinEvents();
    EXPECT_EQ(reads, i + 2);
  }
  EXPECT_EQ(delays, (std::vector<qint64>{5000, 10000, 20000, 40000, 60000, 60000}));
  // A map opened later counts its own failures and starts again at 5 s.
  auto later = makeMap();
  EXPECT_EQ(later->styleRetryDelayMs(), 5000);
}

TEST_F(OperationsMapTest, TwoMapsMakeOneReadAndARetryJoinsTheOther) {
  style = Style::hold;
  auto a = makeMap();
  auto b = makeMap();
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(a->loader()->isVisible());
  pending[0].reject(std::make_exception_ptr(std::runtime_error("down")));
  spinEvents();
  EXPECT_FALSE(map::hasSharedStyle());
  clock.advance(5000);
  spinEvents();
  EXPECT_EQ(reads, 2);  // the second map joined the first map's retry
  pending[1].resolve(nullptr);
  spinEvents();
  EXPECT_EQ(a->styleFailures(), 2);  // no style counts too: the map shows without a base map and retries
  EXPECT_TRUE(a->styleRetryPending());
  EXPECT_TRUE(a->mapView() && a->mapView()->isVisible());
  EXPECT_FALSE(a->hasBaseLayer());
}

TEST_F(OperationsMapTest, CentreWithoutAreaOrPointsOpensAtTheDefaultCamera) {
  auto m = makeMap();
  ASSERT_TRUE(m->mapReady());
  const auto& camera = m->mapView()->camera();
  EXPECT_NEAR(camera.center.latitude, 39.6484, 1e-9);
  EXPECT_NEAR(camera.center.longitude, 27.8826, 1e-9);
  EXPECT_DOUBLE_EQ(camera.zoom, 13);
  EXPECT_DOUBLE_EQ(m->mapView()->constraints().minZoom, 4);
  EXPECT_FALSE(m->mapView()->constraints().centerBounds.has_value());
  EXPECT_FALSE(m->cameraTouched());
}

TEST_F(OperationsMapTest, APinAloneIsShownAtZoom15AndFitLeavesCameraTouched) {
  OperationsMapParams params;
  params.pin = data::Point{41.0151372, 28.9795312};
  params.standalone = true;
  auto m = makeMap(params);
  EXPECT_DOUBLE_EQ(m->mapView()->camera().zoom, 15);
  EXPECT_NEAR(m->mapView()->camera().center.latitude, 41.0151372, 1e-9);
  m->zoomBy(1);
  EXPECT_TRUE(m->cameraTouched());
  m->fit();
  EXPECT_TRUE(m->cameraTouched());
  EXPECT_DOUBLE_EQ(m->mapView()->camera().zoom, 15);
}

TEST_F(OperationsMapTest, LiveMapReopenedForTheSameCentreKeepsItsCamera) {
  zones = json::parse(R"([{"id": "m", "kind": "MAIN_SERVICE_AREA", "status": "ACTIVE", "coverage": [{"boundary": [
      {"latitude": 40.97, "longitude": 29.02}, {"latitude": 40.97, "longitude": 29.08}, {"latitude": 41.01, "longitude": 29.08},
      {"latitude": 41.01, "longitude": 29.02}], "holes": []}]}])").as_array();
  loadCentre();
  OperationsMapParams params;
  params.rememberCamera = true;
  tilvex::MapCamera moved;
  {
    auto m = makeMap(params);
    ASSERT_TRUE(m->mapReady());
    EXPECT_GT(m->mapView()->constraints().minZoom, 4);  // bounded by the padded main area
    m->zoomBy(1);
    moved = m->mapView()->camera();
  }
  auto again = makeMap(params);
  EXPECT_TRUE(again->cameraTouched());
  EXPECT_DOUBLE_EQ(again->mapView()->camera().zoom, moved.zoom);
  EXPECT_NEAR(again->mapView()->camera().center.latitude, moved.center.latitude, 1e-9);
  // The zones that arrive afterwards do not fit the restored camera away.
  ws->loadZones();
  spinEvents();
  EXPECT_DOUBLE_EQ(again->mapView()->camera().zoom, moved.zoom);
}

// A new size of the map is no move of the user: the camera fitted to the main area fits it
// again at the new size, and the zones that arrive later still fit it. A gesture, a zoom
// tool and a restored camera are the user's.
TEST_F(OperationsMapTest, OnlyTheUsersMovesTouchTheCamera) {
  zones = json::parse(R"([{"id": "m", "kind": "MAIN_SERVICE_AREA", "status": "ACTIVE", "coverage": [{"boundary": [
      {"latitude": 40.97, "longitude": 29.02}, {"latitude": 40.97, "longitude": 29.08}, {"latitude": 41.01, "longitude": 29.08},
      {"latitude": 41.01, "longitude": 29.02}], "holes": []}]}])").as_array();
  loadCentre();
  auto wholeAreaInView = [](OperationsMap& m) {
    const tilvex::MapCamera& camera = m.mapView()->camera();
    const QRectF view(QPointF(0, 0), camera.viewSize);
    for (const auto& p : m.mainAreaPoints()) {
      if (!view.contains(camera.toScreen({p.latitude, p.longitude}))) return false;
    }
    return !m.mainAreaPoints().empty();
  };
  OperationsMapParams params;
  params.rememberCamera = true;
  auto sized = [&](QSize first) {
    auto m = std::make_unique<OperationsMap>(*ws, params, clock);
    m->resize(first);
    m->show();
    spinEvents();
    return m;
  };
  double fittedZoom = 0;
  {
    auto direct = sized(QSize(900, 700));
    fittedZoom = direct->mapView()->camera().zoom;
  }
  {
    // first laid out small, as a page does before its layout runs
    OperationsMap::sessionCameras().clear();
    auto m = sized(QSize(160, 120));
    ASSERT_TRUE(m->mapReady());
    m->resize(900, 700);
    spinEvents();
    EXPECT_FALSE(m->cameraTouched()) << "a resize is no move of the user";
    EXPECT_TRUE(wholeAreaInView(*m));
    EXPECT_NEAR(m->mapView()->camera().zoom, fittedZoom, 1e-6) << "fitted again at the new size";
  }
  struct Case {
    const char* what;
    std::function<void(OperationsMap&)> move;
  };
  const std::vector<Case> cases = {
      {"a drag",
       [](OperationsMap& m) {
         QTest::mousePress(m.mapView(), Qt::LeftButton, {}, QPoint(300, 200));
         QTest::mouseMove(m.mapView(), QPoint(360, 240));
         QTest::mouseRelease(m.mapView(), Qt::LeftButton, {}, QPoint(360, 240));
       }},
      {"the wheel",
       [](OperationsMap& m) {
         QWheelEvent wheel(QPointF(200, 200), m.mapView()->mapToGlobal(QPointF(200, 200)), {}, QPoint(0, 120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(m.mapView(), &wheel);
       }},
      {"the zoom-out tool",
       [](OperationsMap& m) { EXPECT_TRUE(userClick(m.findChild<QToolButton*>(QStringLiteral("map-zoom-out")))); }},
  };
  for (const Case& c : cases) {
    OperationsMap::sessionCameras().clear();
    auto m = makeMap(params);
    ASSERT_FALSE(m->cameraTouched()) << c.what;
    c.move(*m);
    EXPECT_TRUE(m->cameraTouched()) << c.what;
    const tilvex::MapCamera moved = m->mapView()->camera();
    m->resize(700, 500);
    spinEvents();
    EXPECT_NEAR(m->mapView()->camera().zoom, moved.zoom, 1e-9) << c.what << ": a moved camera stays put";
    ws->loadZones();
    spinEvents();
    EXPECT_NEAR(m->mapView()->camera().zoom, moved.zoom, 1e-9) << c.what << ": the zones do not fit it away";
    // reopened for the centre: the restored camera is the user's too
    m.reset();
    auto again = makeMap(params);
    EXPECT_TRUE(again->cameraTouched()) << c.what;
  }
}

TEST_F(OperationsMapTest, ShapesSimplifyAtAThirdOfAPixelUnderA10Point5PxAttribution) {
  auto m = makeMap();
  ASSERT_TRUE(m->mapReady());
  EXPECT_DOUBLE_EQ(m->polygonLayer()->simplification(), 0.3);
  EXPECT_DOUBLE_EQ(m->lineLayer()->simplification(), 0.3);
  EXPECT_DOUBLE_EQ(m->markerLayer()->simplification(), 0) << "markers are not shapes";
  auto* attribution = m->findChild<QLabel*>(QStringLiteral("map-attribution"));
  ASSERT_TRUE(attribution);
  EXPECT_DOUBLE_EQ(attribution->font().pointSizeF() / 0.75, 10.5);
}

TEST_F(OperationsMapTest, EscapeClearsTheSketchOnlyInTheMapsOwnWindow) {
  auto m = makeMap();
  int resets = 0;
  bool sketch = true;
  m->setSketchHooks([&] { return sketch; }, [&] { ++resets; });
  QDialog dialog;
  auto* field = new QLineEdit(&dialog);
  dialog.show();
  spinEvents();
  QKeyEvent dialogEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(field, &dialogEscape);
  EXPECT_EQ(resets, 0) << "Escape in a dialog above the map is the dialog's";
  QKeyEvent mapEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(m->mapView(), &mapEscape);
  EXPECT_EQ(resets, 1);
  sketch = false;
  QKeyEvent nothingDrawn(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(m->mapView(), &nothingDrawn);
  EXPECT_EQ(resets, 1);
}

TEST_F(OperationsMapTest, DetailChangesRebuildPanningDoesNot) {
  auto m = makeMap();
  const int before = m->rebuilds();
  tilvex::MapCamera c = m->mapView()->camera();
  c.center.longitude += 0.001;
  m->mapView()->setCamera(c);
  EXPECT_EQ(m->rebuilds(), before);
  c.zoom = 10;
  m->mapView()->setCamera(c);
  EXPECT_EQ(m->detail(), MapDetail::overview);
  EXPECT_EQ(m->rebuilds(), before + 1);
  // a burst of positions within an interval of that build makes one rebuild, at the next
  // boundary (positions are followed five times a second)
  const qint64 interval = FrameGate::kLocationsMs;
  ws->locations().notify();
  ws->locations().notify();
  ws->locations().notify();
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rebuilds(), before + 1);
  clock.advance(interval - 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rebuilds(), before + 1);
  clock.advance(1);
  ws->locations().notify();  // joins the waiting one
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rebuilds(), before + 2);
  // an interval later a position rebuilds on the next turn of the event loop
  clock.advance(interval);
  ws->locations().notify();
  ws->locations().notify();
  EXPECT_EQ(m->rebuilds(), before + 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(m->rebuilds(), before + 3);
}

// Behind another page the map does not follow positions: moves made while it is hidden
// are followed once, after it shows again; a map shown with no move waiting builds nothing.
TEST_F(OperationsMapTest, AHiddenMapFollowsThePositionsOnceWhenItShowsAgain) {
  auto m = makeMap();
  ASSERT_TRUE(m->isVisible());
  auto turns = [] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  const int before = m->rebuilds();
  m->hide();
  for (int i = 0; i < 3; ++i) {
    ws->locations().notify();
    clock.advance(FrameGate::kLocationsMs);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(m->rebuilds(), before) << "no rebuild while hidden";
  m->show();
  EXPECT_EQ(m->rebuilds(), before) << "the page is drawn first";
  turns();
  EXPECT_EQ(m->rebuilds(), before + 1);
  m->hide();
  m->show();
  clock.advance(FrameGate::kLocationsMs);
  turns();
  EXPECT_EQ(m->rebuilds(), before + 1) << "nothing waited";
  // hidden while a run waits for the frame boundary: it waits for the map to show
  ws->locations().notify();
  QCoreApplication::processEvents();
  ws->locations().notify();
  m->hide();
  clock.advance(FrameGate::kLocationsMs);
  QCoreApplication::processEvents();
  const int hidden = m->rebuilds();
  m->show();
  turns();
  EXPECT_EQ(m->rebuilds(), hidden + 1);
}

// A marker build runs a slice at a time, a slice a turn on the map's clock, while the
// markers it replaces stay on screen; records replaced before it completes start it over,
// and what it shows at last is what a build made whole shows.
// A record listed with an empty id has no panel: a tap or a long press on its marker does
// nothing, while the markers of records with an id act as ever.
TEST_F(OperationsMapTest, AMarkerOfARecordWithoutAnIdOpensNothing) {
  json::array couriers;
  for (const char* id : {"", "k1"})
    couriers.push_back(json::object{
        {"id", id},
        {"fullName", std::string("Kurye ") + id},
        {"status", "ACTIVE"},
        {"availability", "ONLINE"},
        {"centerId", "c1"},
        {"currentLocation",
         {{"latitude", 41.0}, {"longitude", *id ? 29.01 : 29.02}, {"recordedAt", "2026-03-10T08:59:00Z"}}}});
  const std::string body = json::serialize(json::object{{"data", std::move(couriers)}});
  couriersBody = body.c_str();
  for (const char* id : {"", "r1"})
    centre.restaurants.push_back(
        json::object{{"id", id},
                     {"name", std::string("Lokanta ") + id},
                     {"centerId", "c1"},
                     {"status", "ACTIVE"},
                     {"pickupAddress", {{"point", {{"latitude", 41.01}, {"longitude", *id ? 29.03 : 29.04}}}}}});
  for (const char* id : {"", "o1"})
    centre.orders.push_back(json::object{
        {"id", id},
        {"centerId", "c1"},
        {"restaurantId", "r1"},
        {"status", "CREATED"},
        {"dailyNumber", *id ? 11 : 12},
        {"createdAt", "2026-03-10T08:50:00Z"},
        {"dropoff", {{"fullText", "Sokak 1"}, {"point", {{"latitude", 41.02}, {"longitude", *id ? 29.05 : 29.06}}}}}});
  loadCentre();
  QStringList acted;
  OperationsMapParams params;
  auto note = [&acted](const char* what) {
    return [&acted, what](const json::object& r) {
      acted << QString::fromLatin1(what) + QLatin1Char(':') + data::textOf(data::member(r, "id"));
    };
  };
  params.onCourierTap = note("courier");
  params.onRestaurantTap = note("restaurant");
  params.onOrderTap = note("order");
  params.onOrderOpen = note("open");
  auto m = makeMap(std::move(params));
  spinEvents();
  for (const char* marker : {"courier-", "restaurant-", "destination-"}) {
    ASSERT_TRUE(m->markerBuild().hasTarget(QString::fromLatin1(marker))) << marker;
    m->tapMarker(QString::fromLatin1(marker));
    m->longPressMarker(QString::fromLatin1(marker));
    spinEvents();
  }
  EXPECT_TRUE(acted.isEmpty()) << acted.join(", ").toStdString();
  m->tapMarker(QStringLiteral("restaurant-r1"));
  m->tapMarker(QStringLiteral("destination-o1"));
  m->tapMarker(QStringLiteral("courier-k1"));
  spinEvents();
  EXPECT_EQ(acted, (QStringList{"restaurant:r1", "order:o1", "courier:k1"}));
}

TEST_F(OperationsMapTest, AMarkerBuildRunsInSlicesAndStartsOverWhenTheRecordsChange) {
  auto couriersOf = [](std::initializer_list<const char*> ids) {
    json::array list;
    double east = 0;
    for (const char* id : ids) {
      list.push_back(json::object{
          {"id", id},
          {"fullName", std::string("Kurye ") + id},
          {"status", "ACTIVE"},
          {"availability", "ONLINE"},
          {"centerId", "c1"},
          {"currentLocation",
           {{"latitude", 41.0}, {"longitude", 29.0 + (east += 0.01)}, {"recordedAt", "2026-03-10T08:59:00Z"}}}});
    }
    return json::serialize(json::object{{"data", std::move(list)}});
  };
  std::string body = couriersOf({"k1", "k2"});
  couriersBody = body.c_str();
  loadCentre();
  auto m = makeMap();
  m->setMarkerSlice(1);
  auto shownIds = [&] {
    QStringList out;
    for (const auto& marker : m->markerLayer()->markers()) out << marker.id;
    out.sort();
    return out;
  };
  std::vector<QStringList> shown;  // every list the layer was given
  QObject::connect(m->markerLayer(), &tilvex::OverlayLayer::changed, m.get(), [&] { shown.push_back(shownIds()); });
  // turns of the event loop, each with the timers due on the map's clock
  int slices = 0;
  auto turns = [&](int count) {
    for (int i = 0; i < count; ++i) {
      spinEvents(1);
      if (m->markersBuilding()) ++slices;
      clock.advance(0);
    }
    spinEvents();
  };
  turns(100);
  const QStringList first = shownIds();
  ASSERT_TRUE(first.contains(QStringLiteral("courier-k2"))) << first.join(u' ').toStdString();
  ASSERT_FALSE(m->markersBuilding());

  // a refresh brings a third courier: its build takes slices, the first markers shown meanwhile
  body = couriersOf({"k1", "k2", "k3"});
  couriersBody = body.c_str();
  await(ws->refresh(true));
  spinEvents();  // (the page's paint, the facts read ahead, the build's first slice)
  ASSERT_TRUE(m->markersBuilding());
  EXPECT_EQ(shownIds(), first);
  // replaced again (quietly: the map sees it at its next slice) before the build completes
  body = couriersOf({"k1", "k4"});
  couriersBody = body.c_str();
  {
    QSignalBlocker quiet(ws.get());
    await(ws->refresh(true));
  }
  shown.clear();
  clock.advance(0);
  EXPECT_FALSE(m->markersBuilding()) << "the build of replaced records stops";
  slices = 0;
  turns(100);
  ASSERT_FALSE(m->markersBuilding());
  EXPECT_GT(slices, 5) << "one marker a slice";
  const QStringList last = shownIds();
  EXPECT_TRUE(last.contains(QStringLiteral("courier-k4")));
  EXPECT_FALSE(last.contains(QStringLiteral("courier-k2")));
  for (const QStringList& ids : shown) EXPECT_FALSE(ids.contains(QStringLiteral("courier-k3"))) << "never shown";

  // a map building whole shows the same markers
  showsWhatAWholeBuildShows(*m);
}

// Couriers that moved since the markers were built, with nothing else changed (a refresh
// under way, a badge told at once): the markers move in place, no build runs over slices.
TEST_F(OperationsMapTest, AChangeOfNothingButFixesMovesTheCouriersInPlace) {
  couriersBody = R"({"data": [
      {"id": "k1", "fullName": "Kurye Bir", "status": "ACTIVE", "availability": "ONLINE", "centerId": "c1",
       "currentLocation": {"latitude": 41.0, "longitude": 29.0, "recordedAt": "2026-03-10T08:59:00Z"}},
      {"id": "k2", "fullName": "Kurye İki", "status": "ACTIVE", "availability": "ONLINE", "centerId": "c1",
       "currentLocation": {"latitude": 41.01, "longitude": 29.02, "recordedAt": "2026-03-10T08:59:00Z"}}]})";
  answerRefresh = true;
  await(ws->start());
  spinEvents();
  ASSERT_FALSE(streamClients.empty());
  FakeHttpClient& stream = *streamClients.back();
  ASSERT_GE(stream.size(), 1);
  http::Response head;
  head.status = 200;
  stream.at(0).request.onHeaders(head);

  auto m = makeMap();
  m->setMarkerSlice(1);
  ws->locations().notify();  // (a build made whole above; one of a slice a turn from here)
  for (int i = 0; i < 200 && m->markersBuilding(); ++i) {
    spinEvents(1);
    clock.advance(0);
  }
  ASSERT_FALSE(m->markersBuilding());
  auto positionOf = [&](const QString& id) -> std::optional<tilvex::LatLng> {
    for (const auto& marker : m->markerLayer()->markers())
      if (marker.id == id) return marker.position;
    return std::nullopt;
  };
  ASSERT_TRUE(positionOf(QStringLiteral("courier-k1")));

  clock.advance(FrameGate::kLocationsMs);
  const json::object fix{{"id", "l1"},
                         {"organizationId", "c1"},
                         {"payload", json::object{{"courierId", "k1"},
                                                  {"location", json::object{{"latitude", 41.005},
                                                                            {"longitude", 29.0},
                                                                            {"recordedAt", "2026-03-10T09:00:05Z"}}}}}};
  stream.at(stream.size() - 1)
      .request.onData("event: courier.location.updated\ndata: " + QByteArray::fromStdString(json::serialize(fix)) +
                      "\n\n");
  emit ws->changed();  // told before the map followed the fix
  for (int i = 0; i < 6; ++i) {
    spinEvents(1);
    clock.advance(0);
    EXPECT_FALSE(m->markersBuilding()) << "turn " << i;
  }
  const auto moved = positionOf(QStringLiteral("courier-k1"));
  ASSERT_TRUE(moved);
  EXPECT_DOUBLE_EQ(moved->latitude, 41.005);

  // what it shows is what a map building whole shows
  showsWhatAWholeBuildShows(*m);
}

// A workspace change: what the page redrew for it is drawn before the map builds its
// markers again, on a later turn of the event loop, once; a page that gives the map new
// parameters on the same change makes the only rebuild.
TEST_F(OperationsMapTest, AWorkspaceChangeRebuildsOnceAfterThePageIsDrawn) {
  auto m = makeMap();
  struct PageProbe : QWidget {
    std::function<void()> painted;
    void paintEvent(QPaintEvent*) override {
      if (painted) painted();
    }
  } page;
  page.resize(200, 100);
  page.show();
  spinEvents();
  std::vector<int> rebuildsAtPaint;
  page.painted = [&] { rebuildsAtPaint.push_back(m->rebuilds()); };
  bool newParams = false;
  QObject::connect(ws.get(), &Workspace::changed, &page, [&] {
    page.update();
    if (newParams) m->setParams(m->params());
  });

  const int before = m->rebuilds();
  emit ws->changed();
  EXPECT_EQ(m->rebuilds(), before) << "nothing is built while the change is told";
  spinEvents();
  EXPECT_EQ(m->rebuilds(), before + 1);
  ASSERT_FALSE(rebuildsAtPaint.empty());
  EXPECT_EQ(rebuildsAtPaint.front(), before) << "the page was drawn before the markers were built";

  newParams = true;
  emit ws->changed();
  EXPECT_EQ(m->rebuilds(), before + 2) << "new parameters rebuild at once";
  spinEvents();
  EXPECT_EQ(m->rebuilds(), before + 2) << "and that rebuild read the change";

  // changes told in a row before the map's turn make one rebuild
  newParams = false;
  emit ws->changed();
  emit ws->changed();
  spinEvents();
  EXPECT_EQ(m->rebuilds(), before + 3);

  // a change after one that gave new parameters (and rebuilt at once) is still built
  newParams = true;
  emit ws->changed();
  EXPECT_EQ(m->rebuilds(), before + 4);
  newParams = false;
  emit ws->changed();
  spinEvents();
  EXPECT_EQ(m->rebuilds(), before + 5) << "the second change was built";

  // a view that asks for another repaint later in the change's turn, after the paint (its
  // repaint waits for the next turn), is drawn again before the markers are built, not in
  // the rebuild's turn
  struct LateAsk : QObject {
    QWidget* page = nullptr;
    bool event(QEvent* e) override {
      if (e->type() != QEvent::User) return QObject::event(e);
      page->update();
      return true;
    }
  } lateAsk;
  lateAsk.page = &page;
  rebuildsAtPaint.clear();
  page.painted = [&] { rebuildsAtPaint.push_back(m->rebuilds()); };
  QCoreApplication::postEvent(&lateAsk, new QEvent(QEvent::User), Qt::LowEventPriority - 50);
  emit ws->changed();
  spinEvents();
  EXPECT_EQ(m->rebuilds(), before + 6);
  ASSERT_GE(rebuildsAtPaint.size(), 2u);
  EXPECT_EQ(rebuildsAtPaint[0], before + 5);
  EXPECT_EQ(rebuildsAtPaint[1], before + 5) << "the second paint came before the rebuild";
}

// The buttons and the attribution over the map stay above whatever the map holds, but a
// change of the page that leaves them in place does not raise them again: each raise
// repainted them and the map beneath them, every marker of a busy centre included.
TEST_F(OperationsMapTest, TheChromeStaysOnTopWithoutRepaintingAtEachChange) {
  OperationsMapParams params;
  auto* controls = new QWidget();
  controls->setObjectName(QStringLiteral("page-controls"));
  controls->setFixedSize(40, 30);
  params.overlayControls = controls;
  auto m = makeMap(params);
  auto* tools = m->findChild<QWidget*>(QStringLiteral("map-tools"));
  auto* attribution = m->findChild<QWidget*>(QStringLiteral("map-attribution"));
  ASSERT_TRUE(tools && attribution);
  struct Paints : QObject {
    QHash<QObject*, int> count;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count[o];
      return false;
    }
  } paints;
  for (QWidget* w : {tools, attribution, controls, static_cast<QWidget*>(m->mapView())}) w->installEventFilter(&paints);
  for (int i = 0; i < 3; ++i) {
    emit ws->changed();
    m->setParams(m->params());
    spinEvents();
  }
  EXPECT_EQ(paints.count.value(tools), 0);
  EXPECT_EQ(paints.count.value(attribution), 0);
  EXPECT_EQ(paints.count.value(controls), 0);

  // a widget the map comes to hold later goes under the chrome at the next change
  auto* later = new QWidget(m.get());
  later->setGeometry(0, 0, 800, 600);
  later->show();
  m->setParams(m->params());
  spinEvents();
  auto widgets = [&] {
    QList<QWidget*> out;
    for (QObject* o : m->children()) {
      if (auto* w = qobject_cast<QWidget*>(o)) out.push_back(w);
    }
    return out;
  };
  const QList<QWidget*> order = widgets();
  ASSERT_GE(order.size(), 4);
  EXPECT_EQ(order.mid(order.size() - 3), (QList<QWidget*>{tools, attribution, controls}));
  EXPECT_LT(order.indexOf(later), order.indexOf(tools));
}

// The page's own buttons over the live map ("H" and "O") are there when the page comes back
// after the window was resized while another page was shown: inside the shown map, on top,
// and they take a press.
TEST_F(OperationsMapTest, ThePagesButtonsReturnWithThePageAfterAResizeElsewhere) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(140, 30, 0, 0);
  auto* pages = new QStackedWidget(&window);
  column->addWidget(pages);
  auto* controls = new QWidget();
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  QList<QPushButton*> buttons;
  QHash<QPushButton*, int> presses;
  for (const QString& text : {QStringLiteral("H"), QStringLiteral("O")}) {
    auto* b = new QPushButton(text, controls);
    QObject::connect(b, &QPushButton::clicked, b, [&presses, b] { ++presses[b]; });
    row->addWidget(b);
    buttons.push_back(b);
  }
  OperationsMapParams params;
  params.overlayControls = controls;
  auto* m = new OperationsMap(*ws, params, clock);
  pages->addWidget(m);
  pages->addWidget(new QWidget());
  window.resize(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  spinEvents();
  ASSERT_TRUE(m->mapReady());
  for (const QSize& size : {QSize(1100, 700), QSize(760, 520)}) {
    pages->setCurrentIndex(1);
    spinEvents();
    window.resize(size);
    spinEvents();
    pages->setCurrentIndex(0);
    spinEvents();
    const QRect shownMap(m->mapTo(&window, QPoint(0, 0)), m->size());
    ASSERT_EQ(m->size(), pages->size());
    for (QPushButton* b : buttons) {
      const QString name = b->text() + QStringLiteral(" at ") + QString::number(size.width());
      ASSERT_TRUE(b->isVisible()) << name.toStdString();
      const QRect at(b->mapTo(&window, QPoint(0, 0)), b->size());
      EXPECT_TRUE(shownMap.contains(at)) << name.toStdString();
      EXPECT_EQ(window.childAt(at.center()), b) << name.toStdString() << " is not covered";
      const int before = presses.value(b);
      QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->mapFrom(&window, at.center()));
      EXPECT_EQ(presses.value(b), before + 1) << name.toStdString();
    }
  }
}

// A rounded map's corners are smooth: along each arc the window shows pixels between what
// lies behind the map and the map itself, beyond it only what lies behind, within it the map.
TEST_F(OperationsMapTest, RoundedCornersAreSmoothedAgainstWhatLiesBehind) {
  const QColor behind(20, 40, 160), ground(240, 228, 196);
  QWidget window;
  velmora::test::fillWith(window, behind);
  window.resize(480, 360);
  OperationsMapParams params;
  params.rounded = true;
  auto* m = new OperationsMap(*ws, params, clock, &window);
  QPalette inner = m->palette();
  inner.setColor(QPalette::Window, ground);
  m->setPalette(inner);
  m->setGeometry(37, 23, 400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  spinEvents();
  ASSERT_TRUE(m->mapReady());
  const double ratio = m->devicePixelRatioF();
  if (velmora::test::ratioFromOutside() > 0) EXPECT_EQ(ratio, velmora::test::ratioFromOutside());
  const int side = int(std::lround(12 * ratio));
  const QRect map(QPoint(int(std::lround(37 * ratio)), int(std::lround(23 * ratio))), m->size() * ratio);
  auto checkCorners = [&](QColor under, const char* when) {
    const QImage shown = velmora::test::shownImage(window);
    ASSERT_FALSE(shown.isNull());
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    shown.copy(map.adjusted(-4, -4, 4, 4))
        .save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/rounded_map_%1_x%2.png")
                  .arg(QString::fromLatin1(when))
                  .arg(ratio));
    // The top corners and the bottom left one (the attribution's text lies in the last).
    for (int corner = 0; corner < 3; ++corner)
      velmora::test::expectSmoothCorner(shown, map, corner, side, under, ground, ratio, when);
  };
  checkCorners(behind, "opened");
  // what lies behind changes its look: the corners follow
  const QColor changed(150, 20, 30);
  velmora::test::fillWith(window, changed);
  spinEvents();
  checkCorners(changed, "restyled");
}

TEST_F(OperationsMapTest, RoundedCornersAreSmoothedAtRatio2) {
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("OperationsMapTest.RoundedCornersAreSmoothedAgainstWhatLiesBehind"),
                                     2);
}

TEST_F(OperationsMapTest, AMarkerTooltipOpensAfter350MsOfHoveringOnTheMapsClock) {
  couriersBody = R"({"data": [{"id": "k1", "centerId": "c1", "fullName": "Ayşe Er", "status": "ACTIVE", "availability": "ONLINE",
                     "currentLocation": {"latitude": 41.0, "longitude": 29.0, "recordedAt": "2026-03-10T08:59:00Z"}}]})";
  loadCentre();
  auto m = makeMap();
  tilvex::MapCamera c = m->mapView()->camera();
  c.center = {41.0, 29.0};
  m->mapView()->setCamera(c);
  spinEvents();
  ASSERT_EQ(ws->couriers().size(), 1u);
  const auto& markers = m->markerLayer()->markers();
  ASSERT_FALSE(markers.empty()) << m->markerBuild().markers.size();
  auto courier = std::find_if(markers.begin(), markers.end(), [](const auto& mk) { return mk.id == QStringLiteral("courier-k1"); });
  ASSERT_NE(courier, markers.end());
  auto moveTo = [&](const QPointF& at) {
    QMouseEvent move(QEvent::MouseMove, at, m->mapView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m->mapView(), &move);
  };
  const QPointF over = tilvex::OverlayLayer::markerRect(*courier, m->mapView()->camera()).center();
  moveTo(over);
  // the system's own tooltip event opens nothing
  QHelpEvent help(QEvent::ToolTip, over.toPoint(), m->mapView()->mapToGlobal(over.toPoint()));
  QCoreApplication::sendEvent(m->mapView(), &help);
  EXPECT_TRUE(m->markerTooltip().isEmpty());
  clock.advance(349);
  moveTo(over + QPointF(1, 0));  // moving within the marker keeps the count
  EXPECT_TRUE(m->markerTooltip().isEmpty());
  clock.advance(1);
  EXPECT_TRUE(m->markerTooltip().contains(QStringLiteral("Ayşe Er · 0/3 paket"))) << m->markerTooltip().toStdString();
  // leaving the marker closes it, and coming back counts 350 ms again
  moveTo(QPointF(3, 3));
  EXPECT_TRUE(m->markerTooltip().isEmpty());
  moveTo(over);
  clock.advance(200);
  EXPECT_TRUE(m->markerTooltip().isEmpty());
  clock.advance(150);
  EXPECT_FALSE(m->markerTooltip().isEmpty());
}

// A marker's build outlives the lists it was made from: a refresh replaces them (and frees
// the old ones) while the map's rebuild waits for the page's paint, or for a page behind
// another to show again. A tap, a long press or a tooltip in that window acts on the
// record of now, or does nothing when the record is gone.
enum class MarkerAction { tap, longPress, tooltip };
struct MarkerCase {
  const char* name;
  const char* marker;            // a marker of the member (at a spot: either one)
  std::vector<const char*> ids;  // the records it stands for (all changed or dropped)
  MarkerAction action;
  const char* acted;  // the callback the action runs ("": none)
};
const MarkerCase kMarkerCases[] = {
    {"CourierTap", "courier-k1", {"k1"}, MarkerAction::tap, "courier"},
    {"CourierTooltip", "courier-k1", {"k1"}, MarkerAction::tooltip, ""},
    {"RestaurantTap", "restaurant-r1", {"r1"}, MarkerAction::tap, "restaurant"},
    {"RestaurantTooltip", "restaurant-r1", {"r1"}, MarkerAction::tooltip, ""},
    {"OrderPointTap", "destination-o1", {"o1"}, MarkerAction::tap, "order"},
    {"OrderPointLongPress", "destination-o1", {"o1"}, MarkerAction::longPress, "open"},
    {"OrderPointTooltip", "destination-o1", {"o1"}, MarkerAction::tooltip, ""},
    {"SpotTap", "destination-o2", {"o2", "o3"}, MarkerAction::tap, "order"},
    {"SpotLongPress", "destination-o2", {"o2", "o3"}, MarkerAction::longPress, "open"},
    {"SpotTooltip", "destination-o2", {"o2", "o3"}, MarkerAction::tooltip, ""},
};

// (the case, whether the refresh drops the records instead of changing them, whether the
// map was behind another page meanwhile)
class MarkerAfterReplacement : public OperationsMapTest,
                               public ::testing::WithParamInterface<std::tuple<MarkerCase, bool, bool>> {
 protected:
  // The centre's records as they read before and after the refresh: the case's records
  // read otherwise after it, or are gone.
  std::string fill(bool after, bool dropped, const MarkerCase& c) {
    auto gone = [&](const char* id) {
      return after && dropped &&
             std::any_of(c.ids.begin(), c.ids.end(), [&](const char* x) { return std::string_view(x) == id; });
    };
    const std::string word = after ? "Yeni" : "Eski";
    json::array couriers;
    if (!gone("k1"))
      couriers.push_back(json::object{
          {"id", "k1"},
          {"fullName", word + " Kurye"},
          {"status", "ACTIVE"},
          {"availability", "ONLINE"},
          {"centerId", "c1"},
          {"currentLocation", {{"latitude", 41.0}, {"longitude", 29.0}, {"recordedAt", "2026-03-10T08:59:00Z"}}}});
    centre.restaurants.clear();
    if (!gone("r1"))
      centre.restaurants.push_back(
          json::object{{"id", "r1"},
                       {"centerId", "c1"},
                       {"name", word + " Lokanta"},
                       {"status", "ACTIVE"},
                       {"pickupAddress", {{"point", {{"latitude", 41.0}, {"longitude", 29.02}}}}}});
    centre.orders.clear();
    // o1 alone; o2 and o3 at one spot
    for (auto [id, daily, east] :
         {std::tuple{"o1", 11, 29.04}, std::tuple{"o2", 12, 29.06}, std::tuple{"o3", 13, 29.06}}) {
      if (gone(id)) continue;
      centre.orders.push_back(json::object{
          {"id", id},
          {"centerId", "c1"},
          {"restaurantId", "r1"},
          {"status", "CREATED"},
          {"dailyNumber", daily},
          {"createdAt", "2026-03-10T08:50:00Z"},
          {"dropoff", {{"fullText", word + " Sokak 1"}, {"point", {{"latitude", 41.0}, {"longitude", east}}}}}});
    }
    return json::serialize(json::object{{"data", std::move(couriers)}});
  }
};

TEST_P(MarkerAfterReplacement, ActsOnTheRecordOfNowBeforeTheMapRebuilds) {
  const MarkerCase& c = std::get<0>(GetParam());
  const bool dropped = std::get<1>(GetParam()), shownAgain = std::get<2>(GetParam());
  QStringList ids;
  for (const char* id : c.ids) ids << QString::fromLatin1(id);
  // the same-spot list chooses its first member at once
  std::vector<QString> listed;
  struct Opener {
    OperationsMap::SpotListOpener kept = OperationsMap::spotListOpener();
    ~Opener() { OperationsMap::spotListOpener() = kept; }
  } opener;
  OperationsMap::spotListOpener() = [&](QWidget*, Workspace&,
                                        const std::vector<map_presentation::MapSpotMember>& members) {
    for (const auto& m : members) listed.push_back(m.id);
    return resolvedTask(std::optional<QString>(members.front().key()));
  };
  std::string body = fill(false, dropped, c);
  couriersBody = body.c_str();
  loadCentre();
  std::vector<std::pair<QString, json::object>> acted;
  OperationsMapParams params;
  auto note = [&acted](const char* what) {
    return [&acted, what](const json::object& r) { acted.emplace_back(QString::fromLatin1(what), r); };
  };
  params.onCourierTap = note("courier");
  params.onRestaurantTap = note("restaurant");
  params.onOrderTap = note("order");
  params.onOrderOpen = note("open");
  auto m = makeMap(std::move(params));
  tilvex::MapCamera camera = m->mapView()->camera();
  camera.center = {41.0, 29.03};
  camera.zoom = 14;
  m->mapView()->setCamera(camera);
  spinEvents();
  const auto& markers = m->markerLayer()->markers();
  const auto marker =
      std::find_if(markers.begin(), markers.end(), [&](const auto& mk) { return mk.id == QLatin1String(c.marker); });
  ASSERT_NE(marker, markers.end()) << [&] {
    std::string shown;
    for (const auto& mk : markers) shown += mk.id.toStdString() + ' ';
    return shown + std::to_string(ws->orders().size());
  }();
  const QPointF at = tilvex::OverlayLayer::markerRect(*marker, m->mapView()->camera()).center();
  const QString hit = m->markerLayer()->markerAt(at, m->mapView()->camera());
  ASSERT_TRUE(hit == QLatin1String(c.marker) || (ids.size() > 1 && hit.startsWith(QStringLiteral("destination-o"))))
      << hit.toStdString();

  // the refresh replaces the lists; the map has not rebuilt when the user acts
  body = fill(true, dropped, c);
  couriersBody = body.c_str();
  if (shownAgain) {
    m->hide();
    await(ws->refresh(true));
  } else {
    QSignalBlocker beforeTheRebuild(ws.get());
    await(ws->refresh(true));
  }
  const int rebuilds = m->rebuilds();
  if (shownAgain) m->show();
  ASSERT_EQ(m->rebuilds(), rebuilds) << "the user acts before the map's rebuild";
  // What the user presses is still the marker of the build made from the old lists.
  ASSERT_EQ(m->markerLayer()->markerAt(at, m->mapView()->camera()), hit) << "the marker is no longer under the press";
  switch (c.action) {
    case MarkerAction::tap: QTest::mouseClick(m->mapView(), Qt::LeftButton, Qt::NoModifier, at.toPoint()); break;
    case MarkerAction::longPress:
      QTest::mousePress(m->mapView(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
      clock.advance(500);
      QTest::mouseRelease(m->mapView(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
      break;
    case MarkerAction::tooltip: {
      QMouseEvent move(QEvent::MouseMove, at, m->mapView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(m->mapView(), &move);
      clock.advance(350);
      break;
    }
  }
  if (ids.size() > 1 && c.action != MarkerAction::tooltip) {
    EXPECT_EQ(listed.size(), 2u) << "the spot's list shows both members";
    EXPECT_EQ(m->rebuilds(), rebuilds);
    QCoreApplication::processEvents();  // the choice (before the rebuild's events, which come later)
  }
  if (c.action == MarkerAction::tooltip) {
    if (dropped) {
      EXPECT_TRUE(m->markerTooltip().isEmpty()) << m->markerTooltip().toStdString();
    } else {
      EXPECT_TRUE(m->markerTooltip().contains(QStringLiteral("Yeni"))) << m->markerTooltip().toStdString();
      EXPECT_FALSE(m->markerTooltip().contains(QStringLiteral("Eski"))) << m->markerTooltip().toStdString();
    }
    return;
  }
  if (dropped) {
    EXPECT_TRUE(acted.empty()) << "nothing is done for a record that is gone";
    return;
  }
  ASSERT_EQ(acted.size(), 1u);
  EXPECT_EQ(acted[0].first, QLatin1String(c.acted));
  EXPECT_TRUE(ids.contains(data::textOf(data::member(acted[0].second, "id"))));
  const QString read = QString::fromStdString(json::serialize(acted[0].second));
  EXPECT_TRUE(read.contains(QStringLiteral("Yeni")) && !read.contains(QStringLiteral("Eski"))) << read.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfMarker, MarkerAfterReplacement,
                         ::testing::Combine(::testing::ValuesIn(kMarkerCases), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<MarkerAfterReplacement::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Dropped" : "Changed") +
                                  (std::get<2>(info.param) ? "OnAMapShownAgain" : "OnTheLiveMap");
                         });

// ---- the courier route ----------------------------------------------------------------

json::object anchorsReply(const char* courier, int count) {
  json::array anchors;
  anchors.push_back(json::object{{"kind", "CURRENT"}, {"point", {{"latitude", 41.0}, {"longitude", 29.0}}}});
  for (int i = 1; i < count; ++i) {
    anchors.push_back(json::object{{"kind", i % 2 ? "PICKUP" : "DROPOFF"},
                                   {"orderId", "o" + std::to_string(i)},
                                   {"point", {{"latitude", 41.0 + i * 0.001}, {"longitude", 29.0}}}});
  }
  return json::object{{"data", {{"status", "AVAILABLE"}, {"courierId", courier}, {"centerId", "c1"}, {"anchors", anchors}}}};
}

QByteArray body(const json::object& o) { return QByteArray::fromStdString(json::serialize(o)); }

TEST_F(OperationsMapTest, AnOrderWithoutPointsAsksForThemAndSendsNothing) {
  OperationsMapParams params;
  params.focusedOrder = json::object{{"id", "o1"}, {"pickup", {{"point", {{"latitude", 41}, {"longitude", 29}}}}}};
  auto m = makeMap(std::move(params));
  EXPECT_EQ(m->routeError().value_or(QString()), QStringLiteral("Rota için konum gerekli."));
  EXPECT_TRUE(http->matching(QStringLiteral("POST"), QStringLiteral("/routes/estimate")).empty());
  EXPECT_FALSE(m->routeLoading());
}

TEST_F(OperationsMapTest, ALongProjectionIsEstimatedInChunksThatShareAPoint) {
  loadCentre();
  OperationsMapParams params;
  params.externalFocus = true;
  params.courierId = QStringLiteral("k1");
  auto m = makeMap(std::move(params));
  const auto projection = http->matching(QStringLiteral("GET"), QStringLiteral("/couriers/k1/route-projection"));
  ASSERT_EQ(projection.size(), 1u);
  http->reply(projection[0], 200, body(anchorsReply("k1", 31)));
  spinEvents();
  auto estimates = http->matching(QStringLiteral("POST"), QStringLiteral("/routes/estimate"));
  ASSERT_EQ(estimates.size(), 1u) << "chunks go one after another";
  auto points = [&](int i) { return json::parse(http->at(i).bodyText().toStdString()).at("points").as_array(); };
  ASSERT_EQ(points(estimates[0]).size(), 30u);
  http->reply(estimates[0], 200,
              body(json::object{{"data",
                                 {{"status", "AVAILABLE"},
                                  {"geometry", json::array{json::object{{"latitude", 41}, {"longitude", 29}},
                                                           json::object{{"latitude", 41.029}, {"longitude", 29}}}},
                                  {"distanceMeters", 4000},
                                  {"durationSeconds", "600"}}}}));
  spinEvents();
  estimates = http->matching(QStringLiteral("POST"), QStringLiteral("/routes/estimate"));
  ASSERT_EQ(estimates.size(), 2u);
  const auto second = points(estimates[1]);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], points(estimates[0])[29]) << "the 30th point starts the next chunk";
  http->reply(estimates[1], 200,
              body(json::object{{"data",
                                 {{"status", "AVAILABLE"},
                                  {"geometry", json::array{json::object{{"latitude", 41.029}, {"longitude", 29}},
                                                           json::object{{"latitude", 41.030}, {"longitude", 29}}}},
                                  {"distanceMeters", 321},
                                  {"durationSeconds", 100}}}}));
  spinEvents();
  EXPECT_EQ(m->routeSummary().value_or(QString()), QStringLiteral("4.3 km · 12 dk · Trafik hariç"));
  EXPECT_EQ(m->routePoints().size(), 4u);
  EXPECT_FALSE(m->routeLegs().empty());
  EXPECT_FALSE(m->routeLoading());
  // the refresh every 15 s keeps the route on the map until the new one arrives
  clock.advance(15000);
  spinEvents();
  EXPECT_EQ(http->matching(QStringLiteral("GET"), QStringLiteral("/couriers/k1/route-projection")).size(), 2u);
  EXPECT_EQ(m->routePoints().size(), 4u);
}

TEST_F(OperationsMapTest, ALateReplyForThePreviousCourierIsDropped) {
  loadCentre();
  OperationsMapParams params;
  params.externalFocus = true;
  params.courierId = QStringLiteral("k1");
  auto m = makeMap(params);
  params.courierId = QStringLiteral("k2");
  m->setParams(params);
  const auto first = http->matching(QStringLiteral("GET"), QStringLiteral("/couriers/k1/route-projection"));
  ASSERT_EQ(first.size(), 1u);
  http->reply(first[0], 200, body(anchorsReply("k1", 3)));
  spinEvents();
  EXPECT_FALSE(m->routeProjection().has_value());
  EXPECT_TRUE(http->matching(QStringLiteral("POST"), QStringLiteral("/routes/estimate")).empty());
  EXPECT_TRUE(m->routeLoading()) << "the load of the second courier still runs";
}

TEST_F(OperationsMapTest, AnUnavailableEstimateShowsItsMessage) {
  OperationsMapParams params;
  params.focusedOrder = json::object{{"id", "o1"},
                                     {"pickup", {{"point", {{"latitude", 41}, {"longitude", 29}}}}},
                                     {"dropoff", {{"point", {{"latitude", 41.01}, {"longitude", 29.01}}}}}};
  auto m = makeMap(std::move(params));
  const auto estimates = http->matching(QStringLiteral("POST"), QStringLiteral("/routes/estimate"));
  ASSERT_EQ(estimates.size(), 1u);
  http->reply(estimates[0], 200, body(json::object{{"data", {{"status", "UNAVAILABLE"}}}}));
  spinEvents();
  EXPECT_EQ(m->routeError().value_or(QString()), QStringLiteral("Rota hesaplanamadı."));
}

// An estimate answered with no record is a failed read, shown on the route chip as an
// unreadable reply; never "Rota hesaplanamadı." as if the service had found no route.
TEST_F(OperationsMapTest, AnEstimateThatIsNoRecordIsAFailedRead) {
  const json::object available{{"status", "AVAILABLE"},
                               {"geometry", json::array{json::object{{"latitude", 41}, {"longitude", 29}},
                                                        json::object{{"latitude", 41.01}, {"longitude", 29.01}}}},
                               {"distanceMeters", 1500},
                               {"durationSeconds", 300}};
  OperationsMapParams params;
  params.focusedOrder = json::object{{"id", "o1"},
                                     {"pickup", {{"point", {{"latitude", 41}, {"longitude", 29}}}}},
                                     {"dropoff", {{"point", {{"latitude", 41.01}, {"longitude", 29.01}}}}}};
  size_t asked = 0;
  auto estimate = [&](const json::value& reply) {
    auto m = makeMap(params);
    const auto estimates = http->matching(QStringLiteral("POST"), QStringLiteral("/routes/estimate"));
    EXPECT_EQ(estimates.size(), ++asked) << "each map asks once";
    if (!estimates.empty()) http->reply(estimates.back(), 200, body(json::object{{"data", reply}}));
    spinEvents();
    return m;
  };
  const std::pair<const char*, json::value> cases[] = {
      {"a text", json::string("AVAILABLE")}, {"a number", 7}, {"a list", json::array{available}}, {"null", nullptr}};
  for (const auto& [kind, reply] : cases) {
    SCOPED_TRACE(kind);
    auto m = estimate(reply);
    EXPECT_EQ(m->routeError().value_or(QString()), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
    auto* chip = m->findChild<QLabel*>(QStringLiteral("map-route-text"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
    EXPECT_FALSE(m->routeSummary().has_value());
    EXPECT_TRUE(m->routePoints().empty());
    EXPECT_FALSE(m->routeLoading());
  }
  auto m = estimate(available);
  EXPECT_FALSE(m->routeError().has_value());
  EXPECT_EQ(m->routeSummary().value_or(QString()), QStringLiteral("1.5 km · 5 dk · Trafik hariç"));
  EXPECT_EQ(m->routePoints().size(), 2u);
}

}  // namespace
