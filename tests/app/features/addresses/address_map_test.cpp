/*
 * Opens the address map inside its two hosts, the pin picker and the drop-off dialog, and checks
 * where the camera starts, how pins are placed and what is drawn. The fixture swaps the global
 * style loader for one that answers a null style at once, so maps become ready without a base
 * layer. Tests that need a signed-in workspace call start() after filling the fake centre, because
 * start() also loads the data. Most steps then spin the event loop before they look at a widget.
 */
#include "features/addresses/address_map.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/dropoff_address_dialog.h"
#include "features/addresses/pin_picker.h"
#include "features/addresses/structured_address.h"
#include "features/map/map_style.h"
#include "kit/error_line.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "support/corner_check.h"
#include "support/press_check.h"
#include "support/ratio_rerun.h"
#include "support/screen_shots.h"
#include "tilvex/view/map_view.h"

#include "support/fake_centre.h"
#include "app/core/api_fixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

// The ASSERT leaves only this helper, so a missing camera fails the test without stopping the
// caller. The 1e-6 degree tolerance is about a tenth of a metre.
void expectCamera(const std::optional<tilvex::MapCamera>& camera, double lat, double lng, double zoom) {
  ASSERT_TRUE(camera.has_value());
  EXPECT_NEAR(camera->center.latitude, lat, 1e-6);
  EXPECT_NEAR(camera->center.longitude, lng, 1e-6);
  EXPECT_NEAR(camera->zoom, zoom, 1e-9);
}

class AddressMapTest : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  // Binds to a member of centre, so it has to be declared after it.
  json::array& couriers = centre.couriers;
  std::unique_ptr<Workspace> ws;

  void SetUp() override {
    ApiFixture::SetUp();
    // A null style is a valid answer, not a failure: the map comes up without its base layer and
    // no test here depends on the network.
    map::setStyleLoader([] { return resolvedTask<tilvex::StylePtr>(nullptr); });
    map::sharedMapStyle(true);
    centre.on("", QStringLiteral("/orders"), json::object{{"items", json::array{}}, {"total", 0}});
    centre.hold("GET", QStringLiteral("/operation-zones"));
    centre.serve(*http);
  }
  void TearDown() override {
    ws.reset();
    // The loader is global, so it is put back; otherwise tests in other suites would run with the
    // one set here.
    map::resetStyleLoader();
  }
  // Kept out of SetUp so that a test can first fill couriers: refresh() reads the centre as it
  // stands at that moment.
  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF")));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }
  static json::object point(double lat, double lng) { return json::object{{"latitude", lat}, {"longitude", lng}}; }
};

// "Haritada işaretle" in an address form (a restaurant's pick-up address editor) opens
// the pin picker at once, with no order detail opened before, and the chosen point goes
// into the address; "Vazgeç" leaves the address as it was.
TEST_F(AddressMapTest, ThePinButtonOfAnAddressFormOpensThePickerAndPlacesThePin) {
  theme::applyDesktopTheme(*qApp);
  // No option list is used here, so a request would simply get a task that nobody resolves.
  AddressDraft draft([](const QString&) { return Promise<json::value>().task(); });
  draft.load(json::parse(R"({"components":{"province":"İstanbul","district":"Kadıköy",
      "neighborhood":"Caferağa Mahallesi","street":"Moda Caddesi","buildingNumber":"12"}})"));
  QWidget window;
  window.resize(560, 700);
  auto* form = new StructuredAddressFields(draft, true, {}, &window);
  form->resize(520, 640);
  window.show();
  spinEvents();
  auto* button = form->findChild<QPushButton*>(QStringLiteral("address-pin"));
  ASSERT_TRUE(button && button->isVisible());
  ASSERT_TRUE(draft.pinRequired());
  velmora::test::saveScreen(window, QStringLiteral("addresses"), QStringLiteral("address_editor_pin_required"));
  // Cancelling comes first because that round expects a draft without a point. The other way
  // round, the confirmed pin would still be there.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    // The click has to return while the picker is open, since the test goes on to work in it.
    QTest::mouseClick(button, Qt::LeftButton);
    spinEvents();
    PinPickerDialog* picker = nullptr;
    // Looks for a visible picker, as a closed one may still be a child of the window.
    for (auto* shown : window.findChildren<PinPickerDialog*>())
      if (shown->isVisible()) picker = shown;
    ASSERT_TRUE(picker) << "the picker opened";
    picker->tap(data::Point{40.9871, 29.0262});
    if (confirm) velmora::test::saveScreen(*picker, QStringLiteral("addresses"), QStringLiteral("address_editor_pin_picker"));
    // The confirm button has an accessor; the cancel button is found by its text.
    QPushButton* close = confirm ? picker->confirmButton() : nullptr;
    if (!close)
      for (auto* b : picker->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Vazgeç")) close = b;
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    spinEvents();
    // A widget deleted later stays alive until this event is delivered, so it is sent by hand to
    // have the closed picker gone before the next round.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(draft.manualPin(), confirm);
    if (confirm) {
      ASSERT_TRUE(draft.point());
      EXPECT_NEAR(data::number(draft.point()->at("latitude")), 40.9871, 1e-9);
      EXPECT_EQ(button->text(), QStringLiteral("Haritada düzelt"));
      velmora::test::saveScreen(window, QStringLiteral("addresses"), QStringLiteral("address_editor_pin_placed"));
    } else {
      EXPECT_FALSE(draft.point());
    }
  }
}

// Where the pin picker opens: a hand-placed pin at 17 whatever else was given; else the
// reference at the given zoom; else (also for a reference that is not a point) the
// country at 6.
TEST_F(AddressMapTest, ThePinPickerOpensWhereItsInputsSay) {
  start();
  struct Case {
    const char* name;
    std::optional<json::object> reference, pin;
    double lat, lng, zoom;
  };
  // All rows are opened with 15 as the given zoom, but only the plain reference uses it. The
  // latitude 91.5 lies beyond the pole, so that row must end like the empty one.
  const std::vector<Case> cases = {
      {"nothing", std::nullopt, std::nullopt, 39.0, 35.0, 6},
      {"reference", point(40.99, 29.03), std::nullopt, 40.99, 29.03, 15},
      {"reference that is not a point", point(91.5, 29.03), std::nullopt, 39.0, 35.0, 6},
      {"pin over reference", point(40.99, 29.03), point(41.01, 29.0), 41.01, 29.0, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PinPickerDialog dialog(QStringLiteral("Moda Cd. No: 5"), c.reference, c.pin, 15);
    dialog.show();
    spinEvents();
    expectCamera(dialog.map()->camera(), c.lat, c.lng, c.zoom);
    // Without a pin there is nothing to confirm, so a reference alone leaves the button off and
    // the marker hidden.
    EXPECT_EQ(dialog.confirmButton()->isEnabled(), c.pin.has_value());
    EXPECT_EQ(dialog.map()->pinMarker() && dialog.map()->pinMarker()->isVisible(), c.pin.has_value());
  }
}

TEST_F(AddressMapTest, ATapMovesThePinNotTheCameraAndZoomStaysWithinItsLimits) {
  start();
  // Starts at 20, the upper limit, so the zoom-in click below has no room left.
  PinPickerDialog dialog(QStringLiteral("Moda Cd. No: 5"), point(40.99, 29.03), std::nullopt, 20);
  dialog.show();
  spinEvents();
  AddressMap* map = dialog.map();
  ASSERT_TRUE(map->ready());
  const auto before = map->camera();
  // Emits the map's own signal with a geographic point, so no screen position has to be worked
  // out.
  emit map->tapped(data::Point{40.991, 29.031});
  EXPECT_TRUE(dialog.pin().has_value());
  EXPECT_TRUE(dialog.confirmButton()->isEnabled());
  EXPECT_EQ(dialog.stateLabel()->text(), QStringLiteral("Nokta seçildi. Gerekirse başka bir yere tıklayarak değiştirin."));
  EXPECT_TRUE(map->pinMarker()->isVisible());
  EXPECT_EQ(map->camera()->center, before->center);
  // The tip of the mark stands on the point.
  const QPointF at = map->camera()->toScreen({40.991, 29.031});
  // QRect::bottom() is the last row inside the rectangle; adding 1 gives its lower edge, where the
  // tip is.
  EXPECT_NEAR(map->pinMarker()->geometry().bottom() + 1, at.y(), 1.0);
  EXPECT_NEAR(map->pinMarker()->geometry().center().x(), at.x(), 1.0);

  ASSERT_TRUE(userClick(map->findChild<QWidget*>("map-zoom-in")->findChild<QToolButton*>()));
  EXPECT_EQ(map->camera()->zoom, 20);
  map->zoomBy(-1);
  EXPECT_EQ(map->camera()->zoom, 19);
  EXPECT_EQ(map->camera()->center, before->center);
  // Twenty steps down from 19 would reach -1, so stopping at 4 shows the lower limit.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(userClick(map->findChild<QWidget*>("map-zoom-out")->findChild<QToolButton*>()));
  EXPECT_EQ(map->camera()->zoom, 4);
  // "Vazgeç" answers nothing even with a pin.
  dialog.reject();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AddressMapTest, AFailedStyleShowsTheRetryAndNoneShowsTheMapWithoutBase) {
  int reads = 0;
  // This map is built without a workspace: a failing loader is all it takes to reach the error
  // state.
  map::setStyleLoader([&reads] {
    ++reads;
    return Task<tilvex::StylePtr>::failedWith(std::make_exception_ptr(std::runtime_error("style")));
  });
  AddressMap map(56);
  map.resize(400, 300);
  map.show();
  spinEvents();
  EXPECT_TRUE(map.failed());
  EXPECT_FALSE(map.errorLine()->isHidden());
  EXPECT_EQ(map.errorLine()->message(), QStringLiteral("Harita açılamadı."));
  // No view is built until a style has been answered, so callers must expect null in the failed
  // state.
  EXPECT_EQ(map.view(), nullptr);
  map::setStyleLoader([&reads] {
    ++reads;
    return resolvedTask<tilvex::StylePtr>(nullptr);
  });
  // The retry asks the loader set just above. Its null style clears the error and creates the
  // view, yet hasBaseLayer() stays false.
  map.retryStyle();
  spinEvents();
  EXPECT_TRUE(map.errorLine()->isHidden());
  ASSERT_NE(map.view(), nullptr);
  EXPECT_FALSE(map.hasBaseLayer());
  EXPECT_TRUE(map.ready());
  // One read for opening and one for the retry is the least; further reads are allowed.
  EXPECT_GE(reads, 2);
}

// The map box of the pin picker and the drop-off dialog has smooth rounded corners: along
// each arc the pixels lie between what lies behind the box and the map, beyond the arc only
// what lies behind, within it the map.
TEST_F(AddressMapTest, TheMapBoxsCornersAreSmoothed) {
  theme::applyDesktopTheme(*qApp);
  const QColor behind(20, 40, 160), ground = theme::color(theme::mapGrey);
  QWidget window;
  velmora::test::fillWith(window, behind);
  window.resize(480, 360);
  auto* map = new AddressMap(56, &window);
  map->setGeometry(37, 23, 400, 300);
  window.show();
  // The test compares real pixels, so the window has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  spinEvents();
  ASSERT_TRUE(map->ready());
  const double ratio = map->devicePixelRatioF();
  if (velmora::test::ratioFromOutside() > 0) EXPECT_EQ(ratio, velmora::test::ratioFromOutside());
  const QImage shown = velmora::test::shownImage(window);
  ASSERT_FALSE(shown.isNull());
  // The screenshot is in device pixels, so the box is scaled: at ratio 2 it starts at (74, 46) and
  // measures 800 by 600. Positions are rounded, since at 1.5 the left edge falls on 55.5.
  const QRect box(QPoint(int(std::lround(37 * ratio)), int(std::lround(23 * ratio))), map->size() * ratio);
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  shown.copy(box.adjusted(-4, -4, 4, 4))
      .save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/address_map_box_x%1.png").arg(ratio));
  // The left corners (the zoom buttons stand in the top right one, the attribution in the
  // bottom right one).
  for (int corner : {0, 2})
    velmora::test::expectSmoothCorner(shown, box, corner, int(std::lround(12 * ratio)), behind, ground, ratio, "shown");
  // Only a run without a ratio from outside asks for the pass at 2; if the second run did so too,
  // it would start yet another.
  if (velmora::test::ratioFromOutside() == 0)
    velmora::test::expectPassesAtRatio(QStringLiteral("AddressMapTest.TheMapBoxsCornersAreSmoothed"), 2);
}

// The drop-off dialog opens fitted to the pin and the courier (at 17 at most), or on the
// courier alone at 16; the legend names the courier.
TEST_F(AddressMapTest, TheDropoffMapOpensOnThePinAndTheCourier) {
  // Has to be set before start(), which loads the couriers into the workspace.
  couriers = {json::object{{"id", "k1"}, {"centerId", "c1"}, {"status", "ACTIVE"}, {"availability", "ONLINE"},
                           {"fullName", "Ayşe Kaya"}, {"currentLocation", point(40.9905, 29.0305)}}};
  start();
  json::object order{{"id", "o1"},
                     {"version", 3},
                     {"status", "ASSIGNED"},
                     {"activeCourierId", "k1"},
                     {"dropoff", json::object{{"fullText", "Moda Cd. No: 5"},
                                              {"components", json::object{{"street", "Moda Cd."}, {"buildingNumber", "5"}}},
                                              {"point", point(40.99, 29.03)}}}};
  {
    // The inner scope closes this dialog before the order is changed for the second one.
    DropoffAddressDialog dialog(*ws, order);
    dialog.resize(968, 700);
    dialog.show();
    spinEvents();
    AddressMap* map = dialog.map();
    ASSERT_TRUE(map->ready());
    // The two points are only some 55 metres apart in latitude, so a plain fit would zoom in much
    // closer; the cap at 17 holds it back.
    EXPECT_LE(map->camera()->zoom, 17.0);
    EXPECT_GT(map->camera()->zoom, 12.0);
    for (const auto& p : {tilvex::LatLng{40.99, 29.03}, tilvex::LatLng{40.9905, 29.0305}}) {
      const QPointF at = map->camera()->toScreen(p);
      EXPECT_TRUE(QRectF(QPointF(0, 0), map->size()).contains(at));
    }
    auto* courier = dialog.findChild<QWidget*>("address-change-courier");
    ASSERT_NE(courier, nullptr);
    EXPECT_TRUE(courier->isVisible());
    EXPECT_EQ(courier->toolTip(), components::plainToolTip(QStringLiteral("Kurye: Ayşe Kaya")));
    EXPECT_TRUE(dialog.findChild<QWidget*>("address-change-pin-marker")->isVisible());
    EXPECT_FALSE(dialog.findChild<QWidget*>("address-change-legend-courier")->isHidden());
    // The resolving note may show only while an address is really being resolved, and either state
    // is fine at this moment.
    EXPECT_TRUE(dialog.findChild<QWidget*>("address-change-resolving")->isHidden() || dialog.resolving());
  }
  // With no point left on the order, the courier alone sets the camera. The dialog starts by
  // asking for a place: the hint shows, and the legend for the new pin stays hidden.
  order["dropoff"] = json::object{{"fullText", ""}};
  DropoffAddressDialog dialog(*ws, order);
  dialog.resize(968, 700);
  dialog.show();
  spinEvents();
  expectCamera(dialog.map()->camera(), 40.9905, 29.0305, 16);
  EXPECT_TRUE(dialog.placing());
  EXPECT_FALSE(dialog.findChild<QWidget*>("address-change-hint")->isHidden());
  EXPECT_TRUE(dialog.findChild<QWidget*>("address-change-legend-new")->isHidden());
}

}  // namespace
