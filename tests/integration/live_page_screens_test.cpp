// The live page against the running stand-in: routing of courier clicks with list
// selections, the courier's route, the same-spot list and the courier colours dialog, with
// pictures in the test output folder for a visual check (and, under Xvfb with
// VELMORA_SCREENSHOT_DIR set, from the display).

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"
#include "domain/dispatch_rules.h"
#include "features/livemap/courier_strip.h"
#include "features/livemap/work_list.h"
#include "features/orders/order_list_view.h"
#include "features/livemap/live_view.h"
#include "shell/shell_navigator.h"
#include "features/map/map_appearance_dialog.h"
#include "features/map/map_letter_button.h"
#include "features/map/map_marker_filter_button.h"
#include "features/map/map_style.h"
#include "features/map/operations_map.h"
#include "features/map/spot_list.h"
#include "features/messages/message_desk.h"
#include "features/orders/order_panel.h"
#include "kit/theme.h"
#include "kit/search_field.h"
#include "support/dev_service_suite.h"
#include "support/screen_shots.h"
#include "support/signed_in.h"
#include "support/strip_check.h"
#include "support/wait_until.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"
#include "support/press_check.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

using velmora::test::userClick;

namespace {

// The tests below take an empty result as "no value", for example an order without a courier.
QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

bool tilesSettled(OperationsMap& m) { return velmora::test::tilesSettled(m.mapView()); }

void save(QWidget& w, const QString& name) { velmora::test::saveScreen(w, QStringLiteral("live_page"), name); }

// Gives the tests below a signed-in workspace with the panels, dispatch controller and message
// desk a LiveView is built on. A test makes its view with page() and holds it as a local, so the
// view is gone before TearDown() takes apart the objects it refers to.
class LivePage : public velmora::test::DevServiceSuite {
 protected:
  // The workspace is built on this Api, and the panels and the dispatch controller on the
  // workspace; TearDown() therefore releases them in the opposite order.
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<OrderPanel> first, second;
  std::unique_ptr<DispatchController> dc;
  std::unique_ptr<MessageDesk> desk;
  MemoryPreferences prefs;
  // The order selected on the page, kept outside the view: the callbacks in page() change it first
  // and then pass the change on to the view.
  std::optional<json::object> selected;

  void SetUp() override {
    DevServiceSuite::SetUp();
    // A fatal failure in the base SetUp() returns from that function alone, so it has to be asked
    // for here before the service is used.
    if (HasFatalFailure()) return;
    service_->freeze(true);
    // The map host is set before the style loader is reset and before a test builds a map, so that
    // styles come from this test's service and not from what an earlier test left behind.
    qputenv("VELMORA_MAP_HOST", (service_->baseUrl().toString() + QStringLiteral("/maps")).toUtf8());
    map::resetStyleLoader();
    // The cameras are shared by the maps of the whole process; without clearing them a map could
    // open where an earlier test left it.
    OperationsMap::sessionCameras().clear();
    // If signing in fails, signIn() returns early and SetUp() still runs to its end; googletest
    // then skips the test body but calls TearDown().
    signIn(QString::fromLatin1(DevService::kOwnerEmail), QString::fromLatin1(DevService::kOwnerPassword));
    theme::applyDesktopTheme(*qApp);
  }

  void signIn(const QString& email, const QString& password) {
    // On failure this returns with the workspace, panels and controller still null, which is why
    // TearDown() checks the pointers.
    ASSERT_NO_FATAL_FAILURE(velmora::test::signIn(api, *service_, email, password));
    ws = std::make_unique<Workspace>(*api, systemClock());
    // The workspace is read before the panels and the controller are built on it. A failure inside
    // refresh() is recorded, but the lines below still run.
    refresh();
    first = std::make_unique<OrderPanel>(*ws, false);
    second = std::make_unique<OrderPanel>(*ws, false);
    dc = std::make_unique<DispatchController>(*ws);
    desk = std::make_unique<MessageDesk>();
  }

  // Runs after a failed SetUp() too, so pointers may be null. Everything is disposed while the
  // workspace still exists; then the objects are destroyed from the users down to what they use:
  // controller and panels, workspace, Api.
  void TearDown() override {
    if (dc) dc->dispose();
    for (auto* p : {first.get(), second.get()}) {
      if (p) p->dispose();
    }
    if (ws) ws->dispose();
    dc.reset();
    first.reset();
    second.reset();
    ws.reset();
    api.reset();
    map::resetStyleLoader();
    QCoreApplication::processEvents();
  }

  // Reads the workspace again and waits for it. A failed assertion leaves only this function, so a
  // caller that must stop on failure has to check for itself.
  void refresh() {
    ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
  }

  // Builds the view and ties it to the fixture's selection. Calling it again replaces the
  // navigator the earlier view refers to, so that view must be destroyed first, as happens at the
  // end of each pass in the scrollbar test.
  std::unique_ptr<LiveView> page() {
    // Selecting an order stores a copy in the fixture before the view hears of it. The check on
    // live covers calls that come before a first view exists.
    navigator = std::make_unique<ShellNavigator>(*ws, [this](const json::object& o) {
      selected = o;
      if (live) live->setSelectedOrder(o);
    });
    // The last argument is the way back: the view asks for the selection to be cleared, and the
    // fixture clears its own copy and then tells the view.
    auto view = std::make_unique<LiveView>(*ws, *dc, *first, *second, prefs, *desk, selected, *navigator, [this] {
      selected.reset();
      if (live) live->setSelectedOrder(std::nullopt);
    });
    // Set once the constructor has returned, so the callbacks cannot reach a first view that is
    // still being built.
    live = view.get();
    return view;
  }
  // Does not own the view; it is valid as long as the test holds what page() returned.
  LiveView* live = nullptr;
  // Kept by the fixture because the view receives it by reference and needs it for its whole life.
  std::unique_ptr<ShellNavigator> navigator;

  // Copies up to count orders that may be dispatched from this centre and are not part of a split
  // group. Fewer may come back, so callers check the size. The count must be at least 1: the limit
  // is compared after an order is added, so with 0 the first comparison is 1 == 0 and the search
  // runs through all orders.
  std::vector<json::object> eligible(int count) {
    std::vector<json::object> out;
    for (const auto& o : ws->orders()) {
      if (!dispatch::dispatchOrderEligible(o, ws->centerId()) || !text(o, "splitGroupId").isEmpty()) continue;
      out.push_back(o);
      if (int(out.size()) == count) break;
    }
    return out;
  }
  // Finds a courier with an order under way and a known location, which the route and the marker
  // tests need. Orders are searched first, so the result follows the order list, not the courier
  // list. It is null when there is none, and points at the workspace's record instead of copying
  // it.
  const json::object* busyCourier() {
    for (const auto& o : ws->orders()) {
      const QString c = text(o, "activeCourierId");
      if (c.isEmpty() || text(o, "status") == QLatin1String("DELIVERED") || text(o, "status") == QLatin1String("CANCELLED"))
        continue;
      // When the order's courier has no location nothing is returned here, and the outer loop goes
      // on to the next order.
      for (const auto& k : ws->couriers()) {
        if (text(k, "id") == c && !data::member(k, "currentLocation").is_null()) return &k;
      }
    }
    return nullptr;
  }
  // Checks availability and centre alone; orders the courier may already carry are not looked at.
  // Null when nobody fits.
  const json::object* idleCourier() {
    for (const auto& k : ws->couriers()) {
      if (text(k, "availability") == QLatin1String("ONLINE") && text(k, "centerId") == ws->centerId()) return &k;
    }
    return nullptr;
  }
};

TEST_F(LivePage, ACourierClickMovesTheEligibleListSelectionsIntoDispatch) {
  auto view = page();
  view->resize(1600, 900);
  const auto orders = eligible(2);
  ASSERT_EQ(orders.size(), 2u);
  const json::object* assigned = nullptr;
  for (const auto& o : ws->orders()) {
    // Without a break the last matching order wins. It already has a courier, which makes it the
    // ineligible selection for the second list.
    if (!text(o, "activeCourierId").isEmpty() && text(o, "status") == QLatin1String("ASSIGNED")) assigned = &o;
  }
  ASSERT_TRUE(assigned);
  first->toggle(orders[0]);
  first->toggle(orders[1]);
  second->toggle(*assigned);
  const json::object* courier = idleCourier();
  ASSERT_TRUE(courier);
  // The page is not shown in this test: selections and the click's routing are driven through
  // method calls, so no map or painting is needed.
  view->selectCourier(*courier);
  EXPECT_EQ(dc->courierId(), text(*courier, "id"));
  EXPECT_TRUE(dc->selectedIds().contains(text(orders[0], "id")));
  EXPECT_TRUE(dc->selectedIds().contains(text(orders[1], "id")));
  EXPECT_TRUE(first->selectedIds().isEmpty());
  EXPECT_TRUE(second->selectedIds().isEmpty()) << "the second list's ineligible order is consumed too";
  EXPECT_TRUE(view->dispatchPanel());
  EXPECT_EQ(view->displayedPanelWidth(), 380);
  // in restaurant focus the lists keep their selections
  dc->close();
  // The order is selected again because the first courier click consumed it; otherwise the last
  // check would have nothing to keep.
  first->toggle(orders[0]);
  const QString rid = text(orders[0], "restaurantId");
  // selectRestaurant() takes the whole record, so the order's restaurant is looked up by its id
  // first.
  for (const auto& r : ws->restaurants()) {
    if (text(r, "id") == rid) view->selectRestaurant(r);
  }
  view->selectCourier(*courier);
  EXPECT_FALSE(first->selectedIds().isEmpty());
}

TEST_F(LivePage, PageWithDispatchAndWithOrderDetail) {
  auto view = page();
  view->resize(1600, 900);
  view->show();
  OperationsMap* map = view->map();
  ASSERT_TRUE(waitUntil([&] { return map->mapReady() && !ws->zones().empty(); }));
  const json::object* courier = busyCourier();
  ASSERT_TRUE(courier);
  view->selectCourier(*courier);
  ASSERT_TRUE(view->dispatchPanel());
  // Waits for either outcome, so a failed route ends the wait at once and the next line can print
  // its error instead of a bare timeout.
  EXPECT_TRUE(waitUntil([&] { return map->routeSummary().has_value() || map->routeError().has_value(); }));
  EXPECT_TRUE(map->routeSummary().has_value()) << map->routeError().value_or(QString()).toStdString();
  // the markers are drawn from the workspace, the courier in focus among them
  QStringList ids;
  for (const auto& m : map->markerLayer()->markers()) ids << m.id;
  EXPECT_TRUE(ids.contains(QStringLiteral("courier-") + text(*courier, "id")));
  map->fit();
  // The result is ignored on purpose: tiles matter for the picture, and slow ones should not fail
  // the test.
  waitUntil([&] { return tilesSettled(*map); });
  save(*view, QStringLiteral("live-page-dispatch"));

  const auto orders = eligible(1);
  ASSERT_FALSE(orders.empty());
  view->openOrder(orders[0]);
  ASSERT_TRUE(view->orderDetail());
  EXPECT_FALSE(view->dispatchPanel());
  // Accepts a summary or an error: here it matters that the route has an outcome before the
  // picture, not which one.
  EXPECT_TRUE(waitUntil([&] { return map->routeSummary().has_value() || map->routeError().has_value(); }));
  waitUntil([&] { return tilesSettled(*map); });
  save(*view, QStringLiteral("live-page-order-detail"));
  // "Kurye ata" of an eligible order opens dispatch on its restaurant with the order chosen
  view->quickAssign(orders[0]);
  EXPECT_FALSE(view->orderDetail());
  EXPECT_EQ(dc->restaurantId(), text(orders[0], "restaurantId"));
  EXPECT_TRUE(dc->selectedIds().contains(text(orders[0], "id")));
}

// The map's buttons stand clear of one another also on the narrowest map (a window of
// 1000 x 700 with an order open): "O" in the map's top left corner and "F" in the row at its
// top right each stand on top, where a press reaches them.
TEST_F(LivePage, TheMapButtonsStandClearOfEachOtherOnANarrowMap) {
  auto view = page();
  const auto orders = eligible(1);
  ASSERT_FALSE(orders.empty());
  // The page gets the window's size less 64 by 56: 1536 x 944 first, then 936 x 644. The same view
  // is resized, so the second pass also covers shrinking a page whose order is already open.
  for (const QSize size : {QSize(1600 - 64, 1000 - 56), QSize(1000 - 64, 700 - 56)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    view->resize(size);
    view->show();
    OperationsMap* map = view->map();
    ASSERT_TRUE(waitUntil([&] { return map->mapReady() && !ws->zones().empty(); }));
    view->openOrder(orders[0]);
    ASSERT_TRUE(view->orderDetail());
    QCoreApplication::processEvents();
    auto* automatic = view->findChild<QWidget*>(QStringLiteral("automatic-dispatch-toggle"));
    auto* filter = view->findChild<MapMarkerFilterButton*>();
    ASSERT_TRUE(automatic && filter);
    ASSERT_TRUE(waitUntil([&] { return automatic->isVisible() && filter->anchor()->isVisible(); }));
    // Both rectangles are brought into the page's coordinates; positions relative to different
    // parents could not be compared by intersects().
    const QRect o(automatic->mapTo(view.get(), QPoint(0, 0)), automatic->size());
    const QRect f(filter->anchor()->mapTo(view.get(), QPoint(0, 0)), filter->anchor()->size());
    EXPECT_FALSE(o.intersects(f)) << "F stands over O";
    // (A press on "O" would switch the centre's automatic dispatch: what stands on top at its
    // middle is what a press there reaches.)
    EXPECT_TRUE(velmora::test::onTopAtCentre(automatic)) << velmora::test::onTopName(automatic).toStdString();
    EXPECT_TRUE(velmora::test::pressReaches(filter->anchor()));
    // The press above may have opened the menu. It is closed so that it neither covers the picture
    // nor stays open for the next size.
    if (filter->isMenuOpen()) filter->toggleMenu();
    save(*view, QStringLiteral("live-page-map-buttons-%1").arg(size.width()));
  }
}

// The live page at its width in a window of the default size, with the "F" menu open:
// the menu, the map's controls over the map and the courier strip under it.
TEST_F(LivePage, TheFilterMenuOpensInsideThePage) {
  auto view = page();
  view->resize(1480 - 200, 920 - 56);
  view->show();
  OperationsMap* map = view->map();
  ASSERT_TRUE(waitUntil([&] { return map->mapReady() && !ws->zones().empty(); }));
  waitUntil([&] { return tilesSettled(*map); });
  auto* button = view->findChild<MapMarkerFilterButton*>();
  ASSERT_TRUE(button);
  QWidget* anchor = button->anchor();
  // Takes whatever widget is topmost at the button's middle and clicks that one. Clicking the
  // anchor directly would succeed even with something lying over it.
  QWidget* atAnchor = view->childAt(anchor->mapTo(view.get(), anchor->rect().center()));
  ASSERT_EQ(atAnchor, anchor) << "the F button is on top of the map";
  QTest::mouseClick(atAnchor, Qt::LeftButton);
  ASSERT_TRUE(button->isMenuOpen());
  for (MapSwitch* sw : button->menu()->findChildren<MapSwitch*>()) {
    // The whole switch must lie inside the page, so a menu running over the page's edge fails even
    // if part of it can still be seen.
    const QRect at(sw->mapTo(view.get(), QPoint(0, 0)), sw->size());
    EXPECT_TRUE(view->rect().contains(at)) << sw->objectName().toStdString();
  }
  // The condition never holds, so this is a plain pause that lets the menu finish drawing before
  // the picture. Its result carries no meaning.
  waitUntil([] { return false; }, 200);
  save(*view, QStringLiteral("live-page-filter-menu"));
}

TEST_F(LivePage, StripSearchAndTheListSearchKeepTheirQueries) {
  auto view = page();
  view->resize(1300, 900);
  view->show();
  CourierStrip* strip = view->strip();
  // The unfiltered tiles in their order, kept to check that closing the search brings back exactly
  // this list.
  const QStringList all = strip->shownIds();
  ASSERT_FALSE(all.isEmpty());
  const json::object* courier = nullptr;
  for (const auto& k : ws->couriers()) {
    if (text(k, "id") == all.front()) courier = &k;
  }
  ASSERT_TRUE(courier);
  // a part of the phone typed with spaces finds the courier
  const QString phone = text(*courier, "phone");
  strip->openSearch();
  // Searches by the last five characters of the phone. Other couriers may share them, so the check
  // is that this one is among the results, not that it is alone.
  strip->setQuery(phone.right(5));
  EXPECT_TRUE(strip->shownIds().contains(text(*courier, "id")));
  strip->closeSearch();
  EXPECT_EQ(strip->shownIds(), all);
  // A query that matches nothing is set on the first list, which is then enlarged and put back.
  // Checking both the field's text and the empty rows shows that the query survived and still
  // filters, not just that its text was restored.
  view->setQuery(0, QStringLiteral("zzzz-yok"));
  view->setSize(0, live::ListSize::large);
  view->setSize(0, live::ListSize::normal);
  EXPECT_EQ(view->workList(0)->search()->text(), QStringLiteral("zzzz-yok"));
  EXPECT_TRUE(view->workList(0)->list()->rows().empty());
  save(*view, QStringLiteral("live-page-search"));
}

// The courier strip at a small and a large window: the scrollbar stands in its own room
// under the tiles, off every name in view (pictures for a look).
TEST_F(LivePage, TheStripsScrollbarLeavesTheNamesInView) {
  for (const QSize size : {QSize(1000, 700), QSize(1600, 1000)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    // A new page for each size, so that the strip is laid out for that width from the start.
    auto view = page();
    view->resize(size);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->strip()->shownIds().isEmpty(); }));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(velmora::test::stripNamesClear(view->strip()));
    save(*view, QStringLiteral("live-strip-%1x%2").arg(size.width()).arg(size.height()));
  }
}

TEST_F(LivePage, TheSameSpotListShowsEveryoneThere) {
  QWidget host;
  host.resize(600, 400);
  host.show();
  const json::object* courier = busyCourier();
  ASSERT_TRUE(courier);
  const auto& restaurant = ws->restaurants().front();
  // All members share one position. The last has an id that belongs to no order, standing for a
  // destination that disappeared from the workspace while its marker was still known.
  std::vector<map_presentation::MapSpotMember> members{
      {map_presentation::MapSpotKind::courier, text(*courier, "id"), {41, 29}},
      {map_presentation::MapSpotKind::restaurant, text(restaurant, "id"), {41, 29}},
      {map_presentation::MapSpotKind::destination, text(ws->orders().front(), "id"), {41, 29}},
      {map_presentation::MapSpotKind::destination, QStringLiteral("gone"), {41, 29}}};
  // Returns the pending choice and not the dialog, so the dialog has to be found among the
  // application's top-level windows by its object name.
  auto chosen = map::openSpotList(&host, *ws, members);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("map-spot-list") && w->isVisible()) dialog = qobject_cast<QDialog*>(w);
    }
    return dialog != nullptr;
  }));
  // With no order behind the id, the description falls back to the general words for a delivery
  // point.
  EXPECT_EQ(map::describe(*ws, members[3]).text, QStringLiteral("Teslimat noktası"));
  waitUntil([] { return false; }, 200);
  save(*dialog, QStringLiteral("same-spot-list"));
  // An entry's object name is "map-spot-" followed by kind and id; the choice settles with the
  // same "kind:id" text.
  auto* entry = dialog->findChild<QPushButton*>(QStringLiteral("map-spot-restaurant:") + text(restaurant, "id"));
  ASSERT_TRUE(userClick(entry));
  ASSERT_TRUE(waitUntil([&] { return chosen.isSettled(); }));
  // A dialog closed without a choice would give an empty text here and fail the comparison,
  // instead of reading a missing value.
  EXPECT_EQ(chosen.get().value_or(QString()), QStringLiteral("restaurant:") + text(restaurant, "id"));
}

TEST_F(LivePage, CourierColoursDialogAgainstTheService) {
  // a stored opacity of 0.6 shows the stop nearest to it
  json::object stored{{"assignableCourierOpacity", 0.6},
                      {"fullCourierOpacity", 1.0},
                      {"assignableCourierIconColorRgb", {{"red", 255}, {"green", 106}, {"blue", 44}}},
                      {"fullCourierIconColorRgb", {{"red", 255}, {"green", 106}, {"blue", 44}}}};
  auto patched = api->mutate(QStringLiteral("/centers/") + ws->centerId() + QStringLiteral("/map-appearance-settings"),
                             stored, QStringLiteral("PATCH"));
  ASSERT_TRUE(waitUntil([&] { return patched.isSettled(); }));
  ASSERT_TRUE(patched.isOk());
  // The settings were patched through the Api, so the workspace is read again before the dialog
  // takes its starting values from it.
  refresh();
  QWidget host;
  host.resize(1000, 800);
  host.show();
  // Created on the heap with host as parent: host deletes it at the end of the test, so it can
  // still be questioned after it was accepted.
  auto* dialog = new MapAppearanceDialog(*ws, &host);
  dialog->show();
  EXPECT_EQ(dialog->opacitySlider(CourierState::assignable)->value(), 1);  // %50
  // Showing 0.6 at the 50 % stop is not an edit, so there is nothing to save yet.
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  // "#12" is no colour: the field says so after Enter
  dialog->hexField()->setText(QStringLiteral("#12"));
  dialog->hexSubmitted();
  EXPECT_TRUE(dialog->hexInvalid());
  // Stands for typing in the field. The short form doubles each digit, so "#fa3" becomes FF, AA,
  // 33. The draft changes at once, while the mark left by the rejected "#12" stays.
  dialog->hexEdited(QStringLiteral("#fa3"));
  EXPECT_EQ(map_appearance::colorHex(dialog->draft().color(CourierState::assignable)), QStringLiteral("#FFAA33"));
  EXPECT_EQ(dialog->hexField()->text(), QStringLiteral("#12")) << "typing applies, the field keeps what was typed";
  EXPECT_TRUE(dialog->hexInvalid());
  dialog->selectTarget(CourierState::full);
  // Starts from black, where changing the hue alone would still give black. Pure green for hue 120
  // shows that picking a hue also raises saturation and brightness.
  dialog->setHsv(map_appearance::pickHue({0, 0, 0}, 120));
  EXPECT_EQ(map_appearance::colorHex(dialog->draft().color(CourierState::full)), QStringLiteral("#00FF00"));
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
  waitUntil([] { return false; }, 150);
  save(*dialog, QStringLiteral("courier-colours-dialog"));

  // someone else saved meanwhile: the save is refused and the draft stays
  auto other = api->mutate(QStringLiteral("/centers/") + ws->centerId() + QStringLiteral("/map-appearance-settings"),
                           stored, QStringLiteral("PATCH"));
  // The other save sends the same values as the first one, so the refusal below comes from the
  // record having been written since the dialog's workspace read it, not from different colours.
  ASSERT_TRUE(waitUntil([&] { return other.isSettled(); }));
  const MapAppearanceDraft draft = dialog->draft();
  dialog->save();
  // saving() ends on success and on failure alike, so the outcome is read from error() afterwards.
  ASSERT_TRUE(waitUntil([&] { return !dialog->saving(); }));
  ASSERT_TRUE(dialog->error().has_value());
  EXPECT_TRUE(dialog->draft() == draft);
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
  // after a refresh the save goes through and the centre record holds the new colours
  refresh();
  // The same dialog tries again with its kept draft; what changed is the workspace under it.
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return !dialog->saving(); }));
  EXPECT_FALSE(dialog->error().has_value()) << dialog->error().value_or(QString()).toStdString();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The test does not refresh after the save, so this also checks that saving brings the new
  // settings into the workspace's centre record.
  const auto now = MapAppearanceDraft::fromSettings(data::obj(data::member(ws->center(), "mapAppearanceSettings")));
  EXPECT_TRUE(now == draft);
}

TEST_F(LivePage, AViewerMayNotChangeTheCourierColours) {
  // A second Api with its own vault, so signing in as the viewer leaves the owner's session in the
  // fixture alone.
  Api viewerApi(http_client::createDesktopHttpClient(), std::make_shared<MemorySecureVault>(), systemClock(),
                service_->apiUrl().toString());
  auto login = viewerApi.login(QString::fromLatin1(DevService::kViewerEmail),
                               QString::fromLatin1(DevService::kViewerPassword), QStringLiteral("CENTER_STAFF"));
  ASSERT_TRUE(waitUntil([&] { return login.isSettled(); }));
  ASSERT_TRUE(login.isOk());
  Workspace viewer(viewerApi, systemClock());
  auto done = viewer.refresh(true);
  ASSERT_TRUE(waitUntil([&] { return done.isSettled(); }));
  // The dialog can be opened and its draft changed without the right to save; the refusal comes as
  // the dialog's error after save().
  MapAppearanceDialog dialog(viewer);
  dialog.setOpacity(CourierState::full, 0.5);
  dialog.save();
  ASSERT_TRUE(waitUntil([&] { return !dialog.saving(); }));
  ASSERT_TRUE(dialog.error().has_value());
  EXPECT_EQ(*dialog.error(), QStringLiteral("Kurye işaret renklerini değiştirme yetkiniz yok."));
  viewer.dispose();
}

TEST_F(LivePage, MarkersFollowLocationEventsWithoutARefresh) {
  auto view = page();
  view->resize(1400, 900);
  view->show();
  auto started = ws->start();
  // Waits for the live connection as well as for start(): a location event sent before that could
  // be missed, and the marker would not move.
  ASSERT_TRUE(waitUntil([&] { return started.isSettled() && ws->live(); }));
  const json::object* courier = idleCourier();
  ASSERT_TRUE(courier);
  const QString id = QStringLiteral("courier-") + text(*courier, "id");
  // Looks the marker up by id at each call instead of keeping a pointer, since the layer's markers
  // may be replaced while events arrive. Empty when the marker is not there.
  auto position = [&]() -> std::optional<tilvex::LatLng> {
    for (const auto& m : view->map()->markerLayer()->markers()) {
      if (m.id == id) return m.position;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return view->map()->mapReady() && position().has_value(); }));
  const tilvex::LatLng before = *position();
  // Taken before the step; if it is unchanged at the end, the movement came from events and not
  // from a new read of the workspace.
  const auto refreshed = ws->lastRefreshed();
  // SetUp() froze the service, so the movement is brought about here, after the starting position
  // was noted.
  service_->step(3);
  EXPECT_TRUE(waitUntil([&] {
    const auto now = position();
    // A change in either coordinate is enough, as a courier may move straight along a parallel or
    // a meridian.
    return now && (now->latitude != before.latitude || now->longitude != before.longitude);
  })) << "the courier's marker moved with its location events";
  EXPECT_EQ(ws->lastRefreshed(), refreshed) << "without a refresh of the workspace";
}

}  // namespace
