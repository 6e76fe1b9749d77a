// The live page's own state with a scripted service: the stored layout, docking the side
// panel with its drop preview (also after a drag the system cancelled) and the lists'
// hiding and showing.

#include "app/core/api_fixture.h"
#include "core/preferences.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/live_lists.h"
#include "features/livemap/live_view.h"
#include "features/map/map_style.h"
#include "features/messages/message_desk.h"
#include "features/orders/order_panel.h"

#include <QTest>

namespace {

namespace json = boost::json;

class LiveViewTest : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<OrderPanel> first, second;
  std::unique_ptr<DispatchController> dc;
  MessageDesk desk;
  MemoryPreferences prefs;

  void SetUp() override {
    ApiFixture::SetUp();
    http->autoRespond = [](const http::Request& r) -> std::optional<http::Response> {
      const QString path = r.url.path();
      auto reply = [](const char* body) { return FakeHttpClient::json(200, QByteArray(body)); };
      if (path.endsWith(QLatin1String("/auth/me")))
        return reply(R"({"data": {"id": "u1", "role": "CENTER_STAFF", "centerId": "c1"}})");
      if (path.endsWith(QLatin1String("/centers"))) return reply(R"({"data": [{"id": "c1", "name": "Kadıköy"}]})");
      if (path.endsWith(QLatin1String("/orders"))) return reply(R"({"data": {"items": [], "total": 0}})");
      return reply(R"({"data": []})");
    };
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh(true));
    map::setStyleLoader([]() -> Task<tilvex::StylePtr> {
      Promise<tilvex::StylePtr> p;
      p.resolve(nullptr);
      return p.task();
    });
    first = std::make_unique<OrderPanel>(*ws, false);
    second = std::make_unique<OrderPanel>(*ws, false);
    dc = std::make_unique<DispatchController>(*ws);
  }
  void TearDown() override {
    dc->dispose();
    first->dispose();
    second->dispose();
    dc.reset();
    first.reset();
    second.reset();
    ws.reset();
    map::resetStyleLoader();
  }
  std::unique_ptr<LiveView> page(int width = 1600) {
    auto view = std::make_unique<LiveView>(*ws, *dc, *first, *second, prefs, desk, std::nullopt,
                                           [](const json::object&) {}, [] {}, [](const json::object&) {});
    view->resize(width, 900);
    view->show();
    spinEvents();
    return view;
  }
};

TEST_F(LiveViewTest, TheStoredLayoutIsReadOnceAndClamped) {
  prefs.setValue(QStringLiteral("live.panelWidth"), 600);
  prefs.setValue(QStringLiteral("live.panelSide"), QStringLiteral("left"));
  prefs.setValue(QStringLiteral("live.list1"), QStringLiteral("hidden"));
  prefs.setValue(QStringLiteral("live.bottomOpen"), false);
  auto view = page();
  EXPECT_EQ(view->panelWidth(), 520);
  EXPECT_EQ(view->panelSide(), PanelSide::left);
  EXPECT_EQ(view->listSizes()[1], live::ListSize::hidden);
  EXPECT_FALSE(view->bottomOpen());
  EXPECT_TRUE(first->active());
  EXPECT_TRUE(second->active());
  view.reset();
  EXPECT_FALSE(first->active()) << "the page switches its panels off when it ends";
}

TEST_F(LiveViewTest, DockingShowsThePreviewAndACancelledDragClearsIt) {
  auto view = page();
  // a side panel shows while dispatch has a focus
  dc->selectRestaurant(json::object{{"id", "r1"}, {"centerId", "c1"}, {"status", "ACTIVE"}});
  spinEvents();
  ASSERT_TRUE(view->sidePanel()->isVisible());
  EXPECT_EQ(view->panelSide(), PanelSide::right);
  auto* grip = view->sidePanel()->moveGrip();
  ASSERT_TRUE(grip);
  EXPECT_EQ(view->sideAt(view->mapToGlobal(QPoint(100, 300))), PanelSide::left);
  EXPECT_EQ(view->sideAt(view->mapToGlobal(QPoint(1500, 300))), PanelSide::right);
  // dragged over the left half: the preview stands there
  QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(30, 7));
  const QPoint overLeft = grip->mapFromGlobal(view->mapToGlobal(QPoint(200, 300)));
  QTest::mouseMove(grip, overLeft);
  spinEvents();
  ASSERT_EQ(view->dropSide(), PanelSide::left);
  EXPECT_TRUE(view->dropPreview()->isVisible());
  // the system took the pointer away: no preview is left behind
  grip->cancelDrag();
  EXPECT_FALSE(view->dropSide().has_value());
  EXPECT_FALSE(view->dropPreview()->isVisible());
  EXPECT_EQ(view->panelSide(), PanelSide::right);
  view->dockPanel(PanelSide::left);
  EXPECT_EQ(view->panelSide(), PanelSide::left);
  EXPECT_EQ(prefs.value(QStringLiteral("live.panelSide")).toString(), QStringLiteral("left"));
  EXPECT_FALSE(view->dropPreview()->isVisible());
}

// The dispatch controls' map buttons stand on the page: pool and automatic dispatch over
// the map, the started couriers beside the marker filter.
TEST_F(LiveViewTest, TheDispatchMapButtonsAreOnThePage) {
  auto view = page();
  auto* overlay = view->findChild<QWidget*>(QStringLiteral("live-map-controls"));
  auto* buttons = view->findChild<QWidget*>(QStringLiteral("live-map-buttons"));
  ASSERT_TRUE(overlay && buttons);
  EXPECT_TRUE(overlay->findChild<QWidget*>(QStringLiteral("pool-mode-toggle")));
  EXPECT_TRUE(overlay->findChild<QWidget*>(QStringLiteral("automatic-dispatch-toggle")));
  EXPECT_TRUE(buttons->findChild<QWidget*>(QStringLiteral("started-couriers-open")));
}

TEST_F(LiveViewTest, HidingAndShowingTheLists) {
  auto view = page(1000);
  EXPECT_EQ(view->displayedPanelWidth(), 300);
  view->toggleList();
  EXPECT_FALSE(view->listOpen());
  EXPECT_EQ(prefs.value(QStringLiteral("live.listOpen")).toBool(), false);
  EXPECT_EQ(view->displayedPanelWidth(), 380) << "collapsed lists leave their width to the panel";
  EXPECT_TRUE(view->tabOrderIds().isEmpty());
  view->showLists();
  EXPECT_TRUE(view->listOpen());
  view->setSize(0, live::ListSize::hidden);
  view->setSize(1, live::ListSize::hidden);
  EXPECT_EQ(view->listsWidth(), 0) << "both hidden: the rail stands there";
  view->showLists();
  EXPECT_EQ(view->listSizes()[0], live::ListSize::normal);
  EXPECT_EQ(view->listSizes()[1], live::ListSize::normal);
  EXPECT_EQ(prefs.value(QStringLiteral("live.list1")).toString(), QStringLiteral("normal"));
  view->toggleBottom();
  EXPECT_EQ(prefs.value(QStringLiteral("live.bottomOpen")).toBool(), false);
}

}  // namespace
