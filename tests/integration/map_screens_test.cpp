// Screens of the operations map against the running stand-in, saved as pictures for a
// look: the live map with subzones and the filter menu open, and the point picker with
// suggestions. The base map comes from the stand-in's map host. Under Xvfb, with
// VELMORA_SCREENSHOT_DIR set, each screen is also taken from the display (import).

#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/map/map_letter_button.h"
#include "features/map/map_marker_filter_button.h"
#include "features/map/map_point_picker.h"
#include "features/map/map_style.h"
#include "features/map/operations_map.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"
#include "support/screen_shots.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"
#include "kit/error_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace json = boost::json;
using velmora::test::DevService;

namespace {

// The screens over a real map get longer than the usual wait.
bool waitUntil(const std::function<bool()>& pred, int limitMs = 20000) { return velmora::test::waitUntil(pred, limitMs); }

bool tilesSettled(OperationsMap& m) { return velmora::test::tilesSettled(m.mapView()); }

void save(QWidget& w, const QString& name) { velmora::test::saveScreen(w, QStringLiteral("map_screens"), name); }

class MapScreens : public velmora::test::SignedInSuite {
 protected:
  ManualClock clock;

  MapScreens() { workspaceClock = &clock; }
  void SetUp() override {
    SignedInSuite::SetUp();
    if (HasFatalFailure()) return;
    // The stand-in serves its map host under "/maps" (its relative tile addresses resolve there).
    qputenv("VELMORA_MAP_HOST", (service_->baseUrl().toString() + QStringLiteral("/maps")).toUtf8());
    map::resetStyleLoader();
  }
  void TearDown() override {
    SignedInSuite::TearDown();
    map::resetStyleLoader();
  }
};

TEST_F(MapScreens, StyleReads) {
  auto t = map::defaultStyleLoad();
  ASSERT_TRUE(waitUntil([&] { return t.isSettled(); }));
  std::string why;
  try {
    t.get();
  } catch (const std::exception& e) {
    why = e.what();
  }
  EXPECT_TRUE(t.isOk()) << why;
}

// The live map with subzones, and its "F" menu opened where the live page puts the button:
// 12 px from the top and 60 px from the map's right edge, followed by the started-couriers
// and refresh buttons. At the live page's default width (a 1480 px window less the wide
// rail) and at the narrowest (1100 px less the rail) every switch stays inside the window.
TEST_F(MapScreens, LiveMapWithSubzonesAndTheFilterMenu) {
  for (int width : {1480 - 200, 1100 - 200}) {
    QWidget window;
    window.resize(width, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto filter = MapMarkerFilter::defaults().withSubzones(true);
    OperationsMapParams params;
    params.showSubzones = true;
    params.markerFilter = filter;
    auto* map = new OperationsMap(*ws, std::move(params), clock, &window);
    layout->addWidget(map);
    auto* buttons = new QWidget(map);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* button = new MapMarkerFilterButton(filter, {}, {}, {}, buttons);
    row->addWidget(button);
    for (const char* letter : {"K", "R"}) {
      row->addWidget(new MapLetterButton(
          QString::fromLatin1(letter), QString(), [] {}, buttons));
    }
    window.show();
    const bool ready = waitUntil([&] { return map->mapReady() && ws->zones().size() >= 4; });
    ASSERT_TRUE(ready) << "ready " << map->mapReady() << " zones " << ws->zones().size() << " error "
                       << map->errorLine()->isVisible() << " failures " << map->styleFailures() << " reads "
                       << map::styleReadCount();
    ASSERT_TRUE(map->hasBaseLayer()) << "the stand-in's style was not read";
    buttons->adjustSize();
    buttons->move(map->width() - 60 - buttons->width(), 12);
    buttons->raise();
    map->fit();
    // The map fits again once its layout gives it its final size, which starts new tiles
    // just after the first ones settled: wait for the settled picture after that.
    bool settled = waitUntil([&] { return tilesSettled(*map); });
    if (!settled) settled = waitUntil([&] { return tilesSettled(*map); });
    EXPECT_TRUE(settled);
    // main area, its hole and three active subzones (the archived one is left out)
    EXPECT_EQ(map->polygonLayer()->polygons().size(), 4u);
    const QString size = QString::number(width);
    if (width > 1000) save(window, QStringLiteral("live-map-subzones"));
    QWidget* anchor = button->anchor();
    QTest::mouseClick(window.childAt(anchor->mapTo(&window, anchor->rect().center())), Qt::LeftButton);
    ASSERT_TRUE(button->isMenuOpen()) << width;
    const auto switches = button->menu()->findChildren<MapSwitch*>();
    EXPECT_EQ(switches.size(), 11);
    for (MapSwitch* sw : switches) {
      const QRect at(sw->mapTo(&window, QPoint(0, 0)), sw->size());
      EXPECT_TRUE(window.rect().contains(at)) << width << " px: " << sw->objectName().toStdString();
      EXPECT_EQ(window.childAt(at.center()), sw) << width << " px: " << sw->objectName().toStdString();
    }
    waitUntil([] { return false; }, 200);
    save(window, QStringLiteral("live-map-filter-menu-") + size);
  }
}

TEST_F(MapScreens, PointPickerWithSuggestions) {
  MapPointDialog dialog(*ws, std::nullopt, QStringLiteral("Teslimat Konumunu Düzelt"));
  dialog.show();
  ASSERT_TRUE(waitUntil([&] { return dialog.map()->mapReady(); }));
  dialog.selectPoint(data::Point{40.9855, 29.0265});
  dialog.searchField()->setText(QStringLiteral("bağdat"));
  dialog.query(QStringLiteral("bağdat"));
  clock.advance(400);
  ASSERT_TRUE(waitUntil([&] { return !dialog.busy() && !dialog.suggestions().empty(); }));
  dialog.map()->fit();
  waitUntil([&] { return tilesSettled(*dialog.map()); });
  save(dialog, QStringLiteral("point-picker"));
}

}  // namespace
