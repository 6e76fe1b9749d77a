// Renders the order detail (its three tabs and the "Diğer" menu), the drop-off address
// dialog wide and narrow, the option picker and the delivery-pin picker against the
// running stand-in, to PNG files under <build>/test-output/order-detail/.

#include "support/press_check.h"
#include "support/picture_check.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/address_map.h"
#include "features/addresses/dropoff_address_dialog.h"
#include "features/addresses/pin_picker.h"
#include "features/addresses/structured_address.h"
#include "features/map/map_style.h"
#include "features/orders/order_detail.h"
#include "features/orders/order_panel.h"
#include "kit/theme.h"
#include "support/wait_until.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"
#include "support/signed_in_suite.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;

namespace {

using velmora::test::waitUntil;

// Puts order widgets on screen at fixed sizes, lets them settle, and saves a picture of each for
// people to look at. Most go through shoot(), which also fails the test when pictureFaults()
// reports something in the picture. The fixture replaces the map style with a null one, so maps
// are drawn without a base layer, except in the last test, which restores the loader and waits for
// real tiles. Orders come from the signed-in workspace, and the tests choose ones that have a
// courier.
void settle(int ms = 400) {
  QElapsedTimer t;
  t.start();
  waitUntil([&] { return t.elapsed() > ms; }, ms + 100);
}

QString outDir() {
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/order-detail");
  QDir().mkpath(dir);
  return dir;
}

// Hiding first makes the resize and the show one fresh layout, even for a widget pictured before
// at another size. The pause gives pending loads and painting time to finish. A failed save
// returns from this function only, so the caller goes on to its next picture.
void shoot(QWidget* w, const QString& name, QSize size) {
  w->hide();
  w->resize(size);
  w->show();
  settle();
  const QImage picture = w->grab().toImage();
  ASSERT_TRUE(picture.save(outDir() + "/" + name + ".png"));
  // The faults are joined into one string so that a failure prints them all; an empty string means
  // none were reported.
  EXPECT_EQ(velmora::test::pictureFaults(w, picture).join(QStringLiteral("; ")).toStdString(), "")
      << name.toStdString();
}

class OrderDetailScreens : public velmora::test::SignedInSuite {
 protected:
  ManualClock clock;

  // The clock is handed over in the constructor, before SetUp creates the session that uses it.
  OrderDetailScreens() { workspaceClock = &clock; }
  void SetUp() override {
    map::setStyleLoader([] { return resolvedTask<tilvex::StylePtr>(nullptr); });
    SignedInSuite::SetUp();
  }
  void TearDown() override {
    SignedInSuite::TearDown();
    map::resetStyleLoader();
  }
  // Asks the service about one order with a courier after another until a dispatch decision comes
  // back, because having a courier does not guarantee a decision. If none answers, the first order
  // is used and the summary is pictured without one.
  json::object orderWithDecision() {
    for (const auto& o : ws->orders()) {
      if (data::textOf(data::member(o, "activeCourierId")).isEmpty()) continue;
      auto r = api->request("/orders/" + data::textOf(o.at("id")) + "/dispatch-decision");
      waitUntil([&] { return r.isSettled(); });
      if (r.isOk()) return o;
    }
    return ws->orders().front();
  }
};

TEST_F(OrderDetailScreens, DetailTabsAndMenu) {
  const json::object order = orderWithDecision();
  OrderDetail detail(*ws, order, [] {});
  shoot(&detail, "detail-summary", QSize(440, 1100));
  // The alternatives' toggle shows once the decision has arrived and has alternatives.
  auto* toggle = detail.findChild<QPushButton*>("dispatch-decision-alternatives");
  // Alternatives depend on the data, so a toggle that is absent or still hidden after 3 seconds
  // skips this picture instead of failing the test.
  if (toggle && waitUntil([&] { return toggle->isVisible(); }, 3000)) {
    ASSERT_TRUE(userClick(toggle));
    shoot(&detail, "detail-summary-alternatives", QSize(440, 1300));
  }
  detail.setTab(1);
  shoot(&detail, "detail-history", QSize(440, 800));
  detail.setTab(2);
  shoot(&detail, "detail-messages", QSize(440, 800));
  // Held here and declared after the detail, so the menu is destroyed before the detail it was
  // built from.
  std::unique_ptr<QMenu> menu(detail.buildMenu());
  menu->adjustSize();
  shoot(menu.get(), "detail-menu", menu->sizeHint());
}

TEST_F(OrderDetailScreens, DropoffDialogWideAndNarrowAndPickers) {
  json::object order;
  // The loop does not stop at a match, so the last order with a courier is used; the object stays
  // empty when there is none, which the assertion catches.
  for (const auto& o : ws->orders())
    if (!data::textOf(data::member(o, "activeCourierId")).isEmpty()) order = o;
  ASSERT_FALSE(order.empty());
  DropoffAddressDialog dialog(*ws, order);
  shoot(&dialog, "dropoff-wide", QSize(968, 720));
  DropoffAddressDialog narrow(*ws, order);
  // Switched before the first show, so the picture is laid out in the placing state from the
  // start. At 700 pixels the dialog must have left its wide layout, which is checked after the
  // picture.
  narrow.togglePlacing();
  shoot(&narrow, "dropoff-narrow-placing", QSize(700, 900));
  EXPECT_FALSE(narrow.wide()) << narrow.width();

  AddressDraft draft(*api);
  draft.load(order.at("dropoff"));
  AddressOptionsDialog picker(draft, 3);
  // The options have to be there before the query is set, so that the picture shows a filtered
  // list.
  waitUntil([&] { return !picker.loading(); });
  picker.setQuery("Ca");
  shoot(&picker, "option-picker-street", QSize(440, 380));

  PinPickerDialog pins(draft.fullText(), draft.point(), std::nullopt, 17);
  // Taps the order's own drop-off point, so the order must carry one.
  pins.tap(*data::point(order.at("dropoff").at("point")));
  shoot(&pins, "pin-picker", QSize(808, 640));
}

// The drop-off dialog over the stand-in's own base map: the place mark and the courier's
// disc on the streets, fitted to both.
TEST_F(OrderDetailScreens, DropoffDialogOverTheBaseMap) {
  qputenv("VELMORA_MAP_HOST", (service_->baseUrl().toString() + QStringLiteral("/maps")).toUtf8());
  map::resetStyleLoader();
  map::sharedMapStyle(true);
  json::object order;
  for (const auto& o : ws->orders())
    if (!data::textOf(data::member(o, "activeCourierId")).isEmpty()) order = o;
  ASSERT_FALSE(order.empty());
  DropoffAddressDialog dialog(*ws, order);
  dialog.resize(968, 720);
  dialog.show();
  AddressMap* map = dialog.map();
  ASSERT_TRUE(waitUntil([&] { return map->ready() && map->hasBaseLayer(); }, 8000)) << "the stand-in's style was not read";
  // An empty tile set counts as unsettled, since it may mean that nothing has been requested yet.
  // Otherwise the render queue must be empty, no fade running, and no tile loading or waiting for
  // its symbols.
  auto settledTiles = [&] {
    const tilvex::VectorTileLayer* layer = map->view()->tileLayer();
    if (!layer->renderQueue().isEmpty() || layer->fadeTickerRunning() || layer->tiles().empty()) return false;
    for (const auto& [k, t] : layer->tiles())
      if (t->state == tilvex::TileState::loading || t->symbolsPending) return false;
    return true;
  };
  // A fit to the map's final size may start new tiles just after the first ones settled.
  bool settled = waitUntil(settledTiles, 8000);
  // Runs only when the first wait ran out, which gives the tiles up to 16 seconds in all.
  if (!settled) settled = waitUntil(settledTiles, 8000);
  // Not fatal, so the picture is still saved and shows which tiles were lacking.
  EXPECT_TRUE(settled);
  settle();
  ASSERT_TRUE(dialog.grab().save(outDir() + "/dropoff-basemap.png"));
  qunsetenv("VELMORA_MAP_HOST");
}

}  // namespace
