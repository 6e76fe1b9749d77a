// The live page's own state with a scripted service: the stored layout, docking the side
// panel with its drop preview (also after a drag the system cancelled) and the lists'
// hiding and showing.

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "support/paint_counter.h"
#include "support/press_check.h"
#include "support/wait_until.h"
#include "support/strip_check.h"
#include "core/data.h"
#include "core/memory_preferences.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/courier_strip.h"
#include "features/livemap/courier_strip_row.h"
#include "features/livemap/work_list.h"
#include "features/livemap/live_rules.h"
#include "features/livemap/live_search.h"
#include "features/livemap/live_view.h"
#include "features/orders/orders_view.h"
#include "shell/shell_navigator.h"
#include "features/map/map_letter_button.h"
#include "features/map/map_marker_filter_button.h"
#include "features/map/map_style.h"
#include "features/messages/message_desk.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_panel.h"
#include "features/orders/order_row.h"
#include "features/orders/sheet_pill_tabs.h"
#include "features/orders/sheet_tabs_bar.h"
#include "kit/frame_gate.h"
#include "kit/search_field.h"
#include "kit/figure_label.h"
#include "kit/move_grip.h"

#include "features/map/operations_map.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <random>

namespace {

namespace json = boost::json;

class LiveViewTest : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<OrderPanel> first, second;
  std::unique_ptr<DispatchController> dc;
  MessageDesk desk;
  std::unique_ptr<ShellNavigator> navigator;  // outlives the pages
  MemoryPreferences prefs;
  velmora::test::FakeCentre centre;
  // The courier and restaurant lists as the service sends them.
  QByteArray couriers = R"({"data": []})";
  QByteArray restaurants = R"({"data": []})";
  json::array& orders = centre.orders;
  std::vector<std::shared_ptr<FakeHttpClient>> streams;  // the live stream's clients

  void SetUp() override {
    ApiFixture::SetUp();
    centre.on("GET", QStringLiteral("/couriers"),
              [this](const http::Request&) { return std::optional(FakeHttpClient::json(200, couriers)); });
    centre.on("GET", QStringLiteral("/restaurants"),
              [this](const http::Request&) { return std::optional(FakeHttpClient::json(200, restaurants)); });
    centre.otherwise = [](const http::Request&) {
      return std::optional(velmora::test::FakeCentre::reply(json::array{}));
    };
    centre.serve(*http);
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [this] {
      streams.push_back(std::make_shared<FakeHttpClient>());
      return streams.back();
    });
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
    navigator = std::make_unique<ShellNavigator>(*ws, [](const json::object&) {});
    auto view = std::make_unique<LiveView>(*ws, *dc, *first, *second, prefs, desk, std::nullopt, *navigator, [] {});
    view->resize(width, 900);
    view->show();
    spinEvents();
    return view;
  }
  // The ids of a list's rows that a fresh scan of each row finds for its query.
  std::vector<QString> foundRows(const LiveView& view, int list) const {
    std::vector<QString> ids;
    for (const SheetRow& row : view.panel(list).visibleRows(clock.now()))
      if (view.matchesQuery(*row.order, view.listQuery(list))) ids.push_back(row.id());
    return ids;
  }
  // The ids of the rows the list shows.
  static std::vector<QString> shownRows(const LiveView& view, int list) {
    std::vector<QString> ids;
    for (const SheetRow& row : view.workList(list)->list()->rows()) ids.push_back(row.id());
    return ids;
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

// The "F" menu opens under its button and stays inside the window, at the page's width in
// a window of the default size and at the narrowest window, with the rail wide or narrow,
// also when the window narrows while it is open.
TEST_F(LiveViewTest, TheFilterMenuStaysInsideTheWindow) {
  for (int width : {1480 - 200, 1100 - 64, 1100 - 200}) {
    auto view = page(width);
    view->resize(width, 700);
    spinEvents();
    auto* button = view->findChild<MapMarkerFilterButton*>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button->anchor(), Qt::LeftButton, {}, button->anchor()->rect().center());
    spinEvents();
    ASSERT_TRUE(button->isMenuOpen()) << width;
    QWidget* window = view->window();
    auto inside = [&](const char* when) {
      const QRect shown = window->rect();
      const QRect menu(button->menu()->mapTo(window, QPoint(0, 0)), button->menu()->size());
      EXPECT_TRUE(shown.contains(menu)) << width << " px, " << when;
      const auto switches = button->menu()->findChildren<MapSwitch*>();
      EXPECT_EQ(switches.size(), 11);
      for (MapSwitch* sw : switches) {
        const QRect at(sw->mapTo(window, QPoint(0, 0)), sw->size());
        EXPECT_TRUE(shown.contains(at)) << width << " px, " << when << ": " << sw->objectName().toStdString();
        EXPECT_EQ(window->childAt(at.center()), sw) << width << " px, " << when << ": " << sw->objectName().toStdString()
                                                    << " can be reached";
      }
      const QPoint anchorFoot = button->anchor()->mapTo(window, QPoint(0, button->anchor()->height()));
      EXPECT_GE(menu.top(), anchorFoot.y()) << width << " px, " << when << ": it stands under the button";
      EXPECT_LE(menu.top(), anchorFoot.y() + 12) << width << " px, " << when;
    };
    inside("opened");
    view->resize(width - 120, 700);
    spinEvents();
    inside("after the window narrowed");
  }
}

// The courier strip's row follows a drag of the mouse or of a finger (a drag is no click
// on the tile it started on) and a trackpad's sideways swipe; a tile's tooltip opens after
// 400 ms on the page's clock.
TEST_F(LiveViewTest, TheCourierStripIsDraggedAndItsTooltipsWait400Ms) {
  QByteArray list = "[";
  for (int i = 0; i < 24; ++i) {
    if (i) list += ',';
    list += QStringLiteral(R"({"id": "k%1", "centerId": "c1", "fullName": "Kurye %1", "status": "ACTIVE",
                               "availability": "ONLINE"})").arg(i).toUtf8();
  }
  couriers = R"({"data": )" + list + "]}";
  await(ws->refresh(true));
  auto view = page(1280);
  auto* strip = view->findChild<CourierStrip*>();
  ASSERT_TRUE(strip);
  ASSERT_EQ(strip->shownIds().size(), 24);
  QScrollBar* bar = strip->row()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 300) << "the row is wider than the strip";
  QWidget* window = view->window();
  CourierStripRow* tiles = strip->tiles();
  // the centre of the tile's part in view, in the row's coordinates
  auto visibleCentre = [&](const QString& id) {
    QWidget* viewport = strip->row()->viewport();
    const QRect seen(tiles->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    return (strip->tileRect(id) & seen).center();
  };
  auto centreOf = [&](const QString& id) { return tiles->mapTo(window, visibleCentre(id)); };
  // what the window shows at a point: the row, and the courier's tile in it
  auto tileShownAt = [&](QPoint at, const QString& id) {
    return window->childAt(at) == tiles && strip->tileRect(id).contains(tiles->mapFrom(window, at));
  };

  // a mouse drag from a tile moves the row and chooses nobody (the row under the press
  // gets the moves and the release, as the window system sends them)
  bar->setValue(0);
  const QStringList shown = strip->shownIds();
  ASSERT_TRUE(tileShownAt(centreOf(shown[2]), shown[2])) << "the tile is in view";
  auto send = [&](QEvent::Type type, QPoint global) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(tiles->mapFromGlobal(global)), QPointF(global),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(tiles, &e);
  };
  QPoint at = window->mapToGlobal(centreOf(shown[2]));
  send(QEvent::MouseButtonPress, at);
  for (int step = 1; step <= 5; ++step) send(QEvent::MouseMove, at - QPoint(30 * step, 0));
  send(QEvent::MouseButtonRelease, at - QPoint(150, 0));
  spinEvents();
  EXPECT_EQ(bar->value(), 150);
  EXPECT_TRUE(dc->courierId().isEmpty()) << "a drag is no click";

  // a finger drags it back
  QPointingDevice* finger = QTest::createTouchDevice();
  at = centreOf(shown[4]);
  ASSERT_TRUE(tileShownAt(at, shown[4]));
  QTest::touchEvent(window, finger).press(0, at, window);
  for (int step = 1; step <= 4; ++step) QTest::touchEvent(window, finger).move(0, at + QPoint(25 * step, 0), window);
  QTest::touchEvent(window, finger).release(0, at + QPoint(100, 0), window);
  spinEvents();
  EXPECT_EQ(bar->value(), 50);
  EXPECT_TRUE(dc->courierId().isEmpty());

  // a trackpad's sideways swipe
  QWidget* viewport = strip->row()->viewport();
  QWheelEvent swipe(QPointF(40, 40), viewport->mapToGlobal(QPointF(40, 40)), QPoint(60, 0), QPoint(120, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::ScrollUpdate, false);
  QApplication::sendEvent(viewport, &swipe);
  EXPECT_EQ(bar->value(), 0);

  // a click without a drag still chooses the courier
  ASSERT_TRUE(tileShownAt(centreOf(shown[1]), shown[1]));
  QTest::mouseClick(tiles, Qt::LeftButton, {}, visibleCentre(shown[1]));
  spinEvents();
  EXPECT_EQ(dc->courierId(), shown[1]);
  // a click in the gap between two tiles chooses nobody new
  QTest::mouseClick(tiles, Qt::LeftButton, {}, strip->tileRect(shown[3]).topRight() + QPoint(2, 20));
  spinEvents();
  EXPECT_EQ(dc->courierId(), shown[1]);

  // the online count keeps its width as its figures change
  auto* online = qobject_cast<components::FigureLabel*>(strip->findChild<QLabel*>(QStringLiteral("live-online-count")));
  ASSERT_TRUE(online);
  EXPECT_EQ(online->text(), QStringLiteral("24"));
  QStringList widths;
  for (const char* count : {"11", "18", "88", "10"}) {
    online->setText(QString::fromLatin1(count));
    widths << QString::number(online->textWidth());
  }
  EXPECT_EQ(widths.removeDuplicates(), 3) << widths.join(u' ').toStdString();

  // the tooltip of the tile the pointer comes over, and none after moving on to another
  // tile before the wait is over
  bar->setValue(strip->tileRect(QStringLiteral("k3")).left());
  ASSERT_TRUE(tileShownAt(centreOf(QStringLiteral("k3")), QStringLiteral("k3")));
  ASSERT_TRUE(tileShownAt(centreOf(QStringLiteral("k4")), QStringLiteral("k4")));
  QTest::mouseMove(tiles, visibleCentre(QStringLiteral("k3")));
  clock.advance(399);
  spinEvents();
  EXPECT_TRUE(strip->tooltipShown().isEmpty());
  clock.advance(1);
  spinEvents();
  EXPECT_EQ(strip->tooltipShown(), strip->tileToolTip(QStringLiteral("k3")));
  EXPECT_TRUE(strip->tooltipShown().contains(QStringLiteral("Kurye 3<br>Boşta · 0/3 paket")))
      << strip->tooltipShown().toStdString();
  EXPECT_EQ(tiles->hovered(), int(strip->shownIds().indexOf(QStringLiteral("k3"))))
      << "the tile under the pointer is lit";
  QTest::mouseMove(tiles, visibleCentre(QStringLiteral("k4")));
  EXPECT_TRUE(strip->tooltipShown().isEmpty());
  clock.advance(200);
  spinEvents();
  EXPECT_TRUE(strip->tooltipShown().isEmpty());
  clock.advance(200);
  spinEvents();
  EXPECT_TRUE(strip->tooltipShown().contains(QStringLiteral("Kurye 4<br>"))) << strip->tooltipShown().toStdString();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tiles, &leave);
  EXPECT_TRUE(strip->tooltipShown().isEmpty());
  EXPECT_EQ(tiles->hovered(), -1);
}

// Assistive technology sees the strip as a list of buttons, one per courier shown, named
// after the courier and placed where the tile is; pressing one chooses the courier.
// The strip's scrollbar has its own room under the tiles: in the window, at a small and a
// large size, no courier name's text in view is covered by the bar or cut off by the row.
TEST_F(LiveViewTest, TheStripsScrollbarLeavesTheNamesInView) {
  QByteArray list = "[";
  for (int i = 0; i < 24; ++i) {
    if (i) list += ',';
    list += QStringLiteral(R"({"id": "k%1", "centerId": "c1", "fullName": "Kurye Şahin %1", "status": "ACTIVE",
                               "availability": "ONLINE"})")
                .arg(i)
                .toUtf8();
  }
  couriers = R"({"data": )" + list + "]}";
  await(ws->refresh(true));
  for (const QSize size : {QSize(1000, 700), QSize(1600, 1000)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    auto view = page(size.width());
    view->resize(size);
    spinEvents();
    EXPECT_TRUE(velmora::test::stripNamesClear(view->strip()));
  }
}

TEST_F(LiveViewTest, EachStripTileIsAButtonToAssistiveTechnology) {
  QByteArray list = "[";
  for (int i = 0; i < 24; ++i) {
    if (i) list += ',';
    list += QStringLiteral(R"({"id": "k%1", "centerId": "c1", "fullName": "Kurye %1", "status": "ACTIVE",
                               "availability": "ONLINE"})")
                .arg(i)
                .toUtf8();
  }
  couriers = R"({"data": )" + list + "]}";
  await(ws->refresh(true));
  auto view = page(1280);
  CourierStrip* strip = view->strip();
  const QStringList shown = strip->shownIds();
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(strip->tiles());
  ASSERT_TRUE(row);
  ASSERT_EQ(row->childCount(), int(shown.size()));
  QAccessibleInterface* second = row->child(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->role(), QAccessible::Button);
  EXPECT_EQ(second->text(QAccessible::Name), strip->tile(shown[1])->name());
  EXPECT_TRUE(second->text(QAccessible::Description).contains(strip->tile(shown[1])->name()));
  const QRect box = strip->tileRect(shown[1]);
  EXPECT_EQ(second->rect(), QRect(strip->tiles()->mapToGlobal(box.topLeft()), box.size()));
  EXPECT_EQ(row->childAt(second->rect().center().x(), second->rect().center().y()), second);
  EXPECT_EQ(row->indexOfChild(second), 1);
  EXPECT_FALSE(second->state().offscreen);
  EXPECT_TRUE(row->child(23)->state().offscreen) << "the last tile is out of view";
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  spinEvents();
  EXPECT_EQ(dc->courierId(), shown[1]);
}

// A refresh that changes couriers redraws the strip's tiles in view at once, and a tile
// scrolled out of view shows the change when it scrolls in (read off the window's pixels,
// as the window system shows them).
TEST_F(LiveViewTest, StripTilesShowARefreshInViewAndWhenScrolledIn) {
  auto listOf = [](const QString& suffix) {
    QByteArray list = "[";
    for (int i = 0; i < 24; ++i) {
      if (i) list += ',';
      // (the strip sorts by name: k0 stays first and k9 last)
      const QString name = QStringLiteral("Kurye %1").arg(i) + ((i == 0 || i == 9) ? suffix : QString());
      list += QStringLiteral(R"({"id": "k%1", "centerId": "c1", "fullName": "%2", "status": "ACTIVE",
                                 "availability": "ONLINE"})").arg(i).arg(name).toUtf8();
    }
    return R"({"data": )" + list + "]}";
  };
  couriers = listOf(QString());
  await(ws->refresh(true));
  auto view = page(1280);
  auto* strip = view->findChild<CourierStrip*>();
  ASSERT_TRUE(strip);
  QScrollBar* bar = strip->row()->horizontalScrollBar();
  bar->setValue(0);
  spinEvents();
  QWidget* window = view->window();
  // the tile's inside as the window shows it, and as the tile draws itself now
  CourierStripRow* tiles = strip->tiles();
  auto shownAsDrawn = [&](const QString& id) {
    QWidget* viewport = strip->row()->viewport();
    const QRect seen(tiles->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    const QRect inside = strip->tileRect(id).adjusted(6, 6, -6, -6) & seen;
    if (inside.isEmpty()) return false;
    const QRect onWindow(tiles->mapTo(window, inside.topLeft()), inside.size());
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = tiles->grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();
    return shown.copy(QRect((onWindow.topLeft() * ratio), onWindow.size() * ratio)) == drawn;
  };
  auto labelOf = [&](const char* id) { return strip->tile(QString::fromLatin1(id))->label(); };
  ASSERT_TRUE(tiles->mapTo(strip->row()->viewport(), strip->tileRect(QStringLiteral("k9")).topLeft()).x() >
              strip->row()->viewport()->width())
      << "the last tiles are out of view";
  ASSERT_TRUE(shownAsDrawn(QStringLiteral("k0")));
  const QString nearLabel = labelOf("k0"), farLabel = labelOf("k9");

  couriers = listOf(QStringLiteral("0"));
  await(ws->refresh(true));
  spinEvents();
  ASSERT_NE(labelOf("k0"), nearLabel);
  EXPECT_TRUE(shownAsDrawn(QStringLiteral("k0"))) << "a tile in view is drawn again at once";
  bar->setValue(bar->maximum());
  spinEvents();
  ASSERT_NE(labelOf("k9"), farLabel);
  EXPECT_TRUE(shownAsDrawn(QStringLiteral("k9"))) << "a tile scrolled in shows the refresh";
}

}  // namespace

// The ids of the emphasised list's rows that the map is given are made again only when
// that list, its query or its records change: after any mix of refreshes with changed
// orders, queries, list switches and sizes they equal a full recompute.
TEST_F(LiveViewTest, TheListedIdsFollowEveryChangeAsAFullRecomputeWould) {
  std::mt19937 rng(7);
  const char* statuses[] = {"CREATED", "ASSIGNED", "PICKED_UP", "DELIVERED", "CANCELLED"};
  auto reseed = [&] {
    orders = {};
    const int count = 5 + int(rng() % 20);
    for (int i = 0; i < count; ++i) {
      json::object o{{"id", "o" + std::to_string(rng() % 30)},
                     {"centerId", "c1"},
                     {"status", statuses[rng() % 5]},
                     {"restaurantName", (rng() % 2) ? "Lale Döner" : "Mavi Balık"},
                     {"createdAt", "2026-03-10T08:30:00Z"},
                     {"deliveredAt", "2026-03-10T08:40:00Z"},
                     {"cancelledAt", "2026-03-10T08:40:00Z"}};
      if (rng() % 2) o["activeCourierId"] = "cur_1";
      orders.push_back(o);
    }
  };
  reseed();
  await(ws->refresh(true));
  auto view = page();
  auto recompute = [&] {
    QSet<QString> ids;
    const auto list = live::emphasisedList(view->listOpen(), view->listSizes(), view->activeList());
    if (!list) return ids;
    for (const SheetRow& row : view->panel(*list).visibleRows(clock.now()))
      if (view->matchesQuery(*row.order, view->listQuery(*list))) ids.insert(row.id());
    return ids;
  };
  // the courier's name is searched too: renamed, the rows it carries match or stop matching
  bool renamed = false;
  auto name = [&] {
    couriers =
        renamed ? R"({"data": [{"id": "cur_1", "centerId": "c1", "fullName": "Veli Kaya", "availability": "ONLINE"}]})"
                : R"({"data": [{"id": "cur_1", "centerId": "c1", "fullName": "Ali Kaya", "availability": "ONLINE"}]})";
  };
  name();
  await(ws->refresh(true));
  const QString queries[] = {QString(), QStringLiteral("lale"), QStringLiteral("o1"), QStringLiteral("  "),
                             QStringLiteral("ali")};
  for (int step = 0; step < 80; ++step) {
    switch (rng() % 7) {
      case 0:
        reseed();
        await(ws->refresh(true));
        break;
      case 1: view->setQuery(int(rng() % 2), queries[rng() % 5]); break;
      case 5:
        renamed = !renamed;
        name();
        await(ws->refresh(true));
        break;
      case 2: view->useList(int(rng() % 2)); break;
      case 3: view->panel(int(rng() % 2)).showTab(kSheetTabs[rng() % 5]); break;
      case 4: view->setSize(int(rng() % 2), (rng() % 2) ? live::ListSize::large : live::ListSize::normal); break;
      default: emit ws->changed(); break;
    }
    spinEvents();
    const QSet<QString> expected = recompute();
    ASSERT_EQ(view->tabOrderIds(), expected) << "step " << step;
    EXPECT_EQ(view->map()->params().listedOrderIds, expected) << "step " << step;
  }
}

// The lists' search reads texts kept per order: through refreshes that change orders,
// rename their restaurants and couriers or leave them as they were, and through queries
// typed key by key into each list's field, each list shows the rows a fresh scan of every
// order finds, the map is given the emphasised list's, and keys typed with nothing else
// changed read only the texts already made.
TEST_F(LiveViewTest, TheListsSearchFindsWhatAFullScanFindsThroughRefreshesAndTyping) {
  std::mt19937 rng(11);
  const char* statuses[] = {"CREATED", "ASSIGNED", "PICKED_UP", "EN_ROUTE_TO_DROPOFF"};
  const char* names[] = {"Lale Döner", "Mavi Balık", "Çınar Köfte"};
  const char* people[] = {"Ali Kaya", "Şule Işık", "Oğuz Er"};
  auto reseed = [&] {
    restaurants = QByteArray::fromStdString(json::serialize(json::object{
        {"data", json::array{json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", names[rng() % 3]}},
                             json::object{{"id", "r2"}, {"centerId", "c1"}, {"name", names[rng() % 3]}}}}}));
    couriers = QByteArray::fromStdString(json::serialize(
        json::object{{"data", json::array{json::object{{"id", "k1"},
                                                       {"centerId", "c1"},
                                                       {"fullName", people[rng() % 3]},
                                                       {"status", "ACTIVE"},
                                                       {"availability", "ONLINE"}},
                                          json::object{{"id", "k2"},
                                                       {"centerId", "c1"},
                                                       {"fullName", people[rng() % 3]},
                                                       {"status", "ACTIVE"},
                                                       {"availability", "ONLINE"}}}}}));
    // some orders stay as they were, others change or come and go
    json::array next;
    for (int i = 0; i < 24; ++i) {
      if (i < int(orders.size()) && rng() % 3 != 0) {
        next.push_back(orders[size_t(i)]);
        continue;
      }
      if (rng() % 5 == 0) continue;
      json::object o{{"id", "o" + std::to_string(i)},
                     {"centerId", "c1"},
                     {"displayCode", "KDK-" + std::to_string(100 + rng() % 50)},
                     {"status", statuses[rng() % 4]},
                     {"restaurantId", (rng() % 2) ? "r1" : "r2"},
                     {"dropoff", json::object{{"fullText", (rng() % 2) ? "Moda Cad. No:3" : "Bahariye Sok. No:9"}}},
                     {"createdAt", "2026-03-10T08:30:00Z"}};
      if (rng() % 2) o["activeCourierId"] = (rng() % 2) ? "k1" : "k2";
      next.push_back(o);
    }
    orders = next;
  };
  reseed();
  await(ws->refresh(true));
  auto view = page();
  auto fresh = [&](int list) { return foundRows(*view, list); };
  auto shown = [&](int list) { return shownRows(*view, list); };
  const QString typed[] = {QStringLiteral("lale"), QStringLiteral("ISIK"),  QStringLiteral("kdk-1"),
                           QStringLiteral("moda"), QStringLiteral("kofte"), QStringLiteral("balik bah")};
  std::array<bool, 2> searched{};  // the list was searched since the last refresh
  for (int step = 0; step < 40; ++step) {
    const int list = int(rng() % 2);
    if (rng() % 3 == 0) {
      reseed();
      await(ws->refresh(true));
      spinEvents();
      searched = {};
    } else {
      // typed key by key into the field, the keys coming faster than the list follows
      components::SearchField* field = view->workList(list)->search();
      field->clear();
      const quint64 made = view->searchIndex(list).made();
      QTest::keyClicks(field, typed[rng() % 6]);
      spinEvents();
      if (searched[size_t(list)])
        EXPECT_EQ(view->searchIndex(list).made(), made) << "step " << step << ": texts made again";
      searched[size_t(list)] = true;
      ASSERT_EQ(view->listQuery(list), field->text()) << "step " << step;
    }
    view->useList(list);
    spinEvents();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(shown(i), fresh(i)) << "step " << step << " list " << i;
    const std::vector<QString> emphasised = fresh(list);
    EXPECT_EQ(view->map()->params().listedOrderIds, QSet<QString>(emphasised.begin(), emphasised.end()))
        << "step " << step;
  }
}

// A busy centre's change of the records is followed over turns of the event loop (here a
// slice of one order a turn): until the follow draws them the lists keep their rows, and
// the page it ends with is the one a sync done at once gives, also when a letter is typed
// or another refresh comes before it ends. A letter typed meanwhile is not held up by the
// follow's turns: its list shows the present records under the query at the list's call for
// the typed text.
TEST_F(LiveViewTest, AChangeFollowedOverTurnsEndsAsOneFollowedAtOnce) {
  couriers = R"({"data": [
    {"id": "k0", "centerId": "c1", "fullName": "Ali Kaya", "status": "ACTIVE", "availability": "ONLINE"},
    {"id": "k1", "centerId": "c1", "fullName": "Berk Su", "status": "ACTIVE", "availability": "ONLINE"},
    {"id": "k2", "centerId": "c1", "fullName": "Can Er", "status": "ACTIVE", "availability": "ONLINE"},
    {"id": "k3", "centerId": "c1", "fullName": "Deniz Ak", "status": "ACTIVE", "availability": "ONLINE"}]})";
  const char* statuses[] = {"CREATED", "ASSIGNED", "PICKED_UP", "CREATED", "DELIVERED"};
  int round = 0;
  auto reseed = [&] {
    ++round;
    orders = {};
    for (int i = 0; i < 30; ++i) {
      const char* status = statuses[(i + round) % 5];
      json::object o{{"id", "o" + std::to_string(i)},
                     {"centerId", "c1"},
                     {"status", status},
                     {"restaurantName", (i + round) % 3 ? "Lale Döner" : "Mavi Balık"},
                     {"dropoff", json::object{{"fullText", (i % 2) ? "Moda Cad." : "Bahariye Sok."}}},
                     {"createdAt", "2026-03-10T08:30:00Z"},
                     {"deliveredAt", "2026-03-10T08:40:00Z"}};
      if (std::string_view(status) != "CREATED") o["activeCourierId"] = "k" + std::to_string((i * round) % 4);
      orders.push_back(o);
    }
  };
  reseed();
  await(ws->refresh(true));
  auto view = page();
  view->panel(1).showTab(SheetTab::assigned);
  spinEvents();
  view->setSlices(1, 1);
  auto fresh = [&](int list) { return foundRows(*view, list); };
  auto shown = [&](int list) { return shownRows(*view, list); };
  auto expectFollowed = [&](const char* what) {
    ASSERT_FALSE(view->following()) << what;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(shown(i), fresh(i)) << what << ": list " << i;
    const std::vector<QString> emphasised = fresh(view->activeList());
    EXPECT_EQ(view->map()->params().listedOrderIds, QSet<QString>(emphasised.begin(), emphasised.end())) << what;
    // the strip's couriers and loads as counted afresh
    QHash<QString, int> load;
    for (const auto& o : ws->orders()) {
      const json::value* courier = o.if_contains("activeCourierId");
      if (courier && data::textOf(o.at("status")) != QLatin1String("DELIVERED")) ++load[data::textOf(*courier)];
    }
    QStringList ids;
    for (const auto* c : live::liveStripCouriers(ws->couriers(), load, QString())) ids << data::textOf(c->at("id"));
    EXPECT_EQ(view->strip()->shownIds(), ids) << what;
    for (const QString& id : ids) {
      ASSERT_TRUE(view->strip()->tile(id)) << what;
      EXPECT_EQ(view->strip()->tile(id)->load(), load.value(id)) << what << ": " << id.toStdString();
    }
  };
  expectFollowed("first read");
  components::SearchField* field = view->workList(0)->search();
  struct Case {
    const char* what;
    std::function<void()> between;
    bool typed = false;
  };
  const Case cases[] = {
      {"nothing in between", [] {}},
      {"a letter typed", [&] { QTest::keyClicks(field, QStringLiteral("m")); }, true},
      {"another refresh",
       [&] {
         reseed();
         await(ws->refresh(true));
       }},
      {"the query typed on and the other list used",
       [&] {
         QTest::keyClicks(field, QStringLiteral("avi"));
         view->useList(1);
       },
       true},
  };
  for (const Case& c : cases) {
    const std::array<std::vector<QString>, 2> before{shown(0), shown(1)};
    reseed();
    await(ws->refresh(true));
    ASSERT_TRUE(view->following()) << c.what;
    EXPECT_EQ(shown(0), before[0]) << c.what << ": the list was drawn before the follow came to it";
    EXPECT_EQ(shown(1), before[1]) << c.what;
    c.between();
    if (c.typed) {
      // the list's own call for the typed text, and none of the follow's turns
      QCoreApplication::sendPostedEvents(view->workList(0), QEvent::MetaCall);
      EXPECT_EQ(shown(0), fresh(0)) << c.what << ": the typed list waited for the follow's turns";
    }
    spinEvents(400);
    expectFollowed(c.what);
    EXPECT_EQ(view->listQuery(0), field->text()) << c.what;
  }
  // a letter typed into the list whose rows have no search texts yet: the list follows it
  // once they are made
  QTest::keyClicks(view->workList(1)->search(), QStringLiteral("lale"));
  spinEvents(400);
  EXPECT_EQ(view->listQuery(1), QStringLiteral("lale"));
  expectFollowed("the other list searched");
  EXPECT_LT(shown(1).size(), view->panel(1).visibleRows(clock.now()).size()) << "the query hid no row";
}

// The search texts follow the workspace's order changes: a refresh makes again the texts
// of the orders it added or changed and of every order whose names changed, and keeps the
// others; refreshes the index did not read between make every live text again. A copy of
// an order that is not the workspace's record gets a text of its own. Each text reads as
// one made afresh.
TEST_F(LiveViewTest, SearchTextsAreMadeAgainForWhatTheChangesTouch) {
  auto order = [](int i, const char* address) {
    return json::value(json::object{{"id", "o" + std::to_string(i)},
                                    {"centerId", "c1"},
                                    {"status", "CREATED"},
                                    {"displayCode", "KDK-" + std::to_string(100 + i)},
                                    {"dropoff", json::object{{"fullText", address}}},
                                    {"createdAt", "2026-03-10T08:0" + std::to_string(i) + ":00Z"}});
  };
  for (int i = 1; i <= 5; ++i) orders.push_back(order(i, "Bahariye Sok."));
  await(ws->refresh(true));
  QString restaurant = QStringLiteral("Lale Döner");
  live::OrderSearchIndex index(*ws, *first, [&](const json::object&) {
    return live::OrderNames{restaurant, std::nullopt};
  });
  auto readAll = [&] {
    for (const auto& o : ws->orders()) index.key(o);
  };
  auto expectFresh = [&](const char* what) {
    for (const auto& o : ws->orders())
      EXPECT_EQ(index.key(o), data::searchKey(live::orderSearchText(o, restaurant, std::nullopt)))
          << what << ": " << data::textOf(o.at("id")).toStdString();
  };
  readAll();
  EXPECT_EQ(index.made(), 5u);
  json::value removed;
  struct Turn {
    const char* what;
    std::function<void()> change;
    quint64 made;
    int refreshes = 1;
  };
  const Turn turns[] = {
      {"nothing changed", [] {}, 0},
      {"an address changed",
       [&] {
         orders[1].as_object()["dropoff"] = json::object{{"fullText", "Moda Cad."}};
       },
       1},
      {"an order added", [&] { orders.push_back(order(6, "Moda Cad.")); }, 1},
      {"an order removed",
       [&] {
         removed = orders[2];
         orders.erase(orders.begin() + 2);
       },
       0},
      {"the removed order back as it was", [&] { orders.push_back(removed); }, 1},
      {"a member the search does not read changed", [&] { orders[0].as_object()["note"] = "zil"; }, 1},
      {"the restaurant renamed", [&] { restaurant = QStringLiteral("Mavi Balık"); }, 6},
      {"refreshes not read between",
       [&] {
         orders[3].as_object()["dropoff"] = json::object{{"fullText", "Söğütlüçeşme"}};
       },
       6, 2},
  };
  for (const Turn& turn : turns) {
    turn.change();
    for (int i = 0; i < turn.refreshes; ++i) await(ws->refresh(true));
    const quint64 before = index.made();
    readAll();
    EXPECT_EQ(index.made() - before, turn.made) << turn.what;
    expectFresh(turn.what);
  }
  // a history copy of a live order, read in the same turn as the live record
  json::object copy = ws->orders().front();
  copy["dropoff"] = json::object{{"fullText", "Kalamış"}};
  EXPECT_TRUE(index.matches(copy, QStringLiteral("kalamis")));
  EXPECT_FALSE(index.matches(ws->orders().front(), QStringLiteral("kalamis")));
  expectFresh("beside a copy");
}

// A search that narrows the strip and one that widens it again: the row shows exactly the
// couriers listed, in their order from left to right, each tile visible in the row; the
// tiles of couriers left out are hidden, and come back as they were.
TEST_F(LiveViewTest, TheStripsSearchShowsTheListedCouriersInTheirOrder) {
  QByteArray list = R"({"data": [)";
  for (int i = 0; i < 30; ++i) {
    if (i) list += ',';
    list += QStringLiteral(R"({"id": "k%1", "centerId": "c1", "fullName": "%2 %1", "status": "ACTIVE",
                               "availability": "ONLINE"})")
                .arg(i)
                .arg(i % 3 ? QStringLiteral("Ali") : QStringLiteral("Veli"))
                .toUtf8();
  }
  couriers = list + "]}";
  await(ws->refresh(true));
  auto view = page();
  CourierStrip* strip = view->strip();
  const QStringList all = strip->shownIds();
  ASSERT_EQ(all.size(), 30);
  auto laidOut = [&](const QStringList& ids) {
    int x = -1;
    for (const QString& id : ids) {
      const QRect box = strip->tileRect(id);
      if (!strip->tile(id) || box.isEmpty() || !strip->tiles()->rect().contains(box) || box.x() <= x) return false;
      x = box.x();
    }
    for (const QString& id : all) {
      if (!ids.contains(id) && (strip->tile(id) || !strip->tileRect(id).isEmpty())) return false;
    }
    return strip->tiles()->isVisible();
  };
  strip->openSearch();
  for (const QString& query :
       {QStringLiteral("veli"), QString(), QStringLiteral("ali 1"), QStringLiteral("veli"), QString()}) {
    strip->setQuery(query);
    spinEvents();
    const QStringList ids = strip->shownIds();
    EXPECT_EQ(ids.size(), query.isEmpty() ? 30 : query == QLatin1String("veli") ? 10 : 8) << query.toStdString();
    EXPECT_TRUE(laidOut(ids)) << query.toStdString();
  }
  EXPECT_EQ(strip->shownIds(), all);
}

// The strip's loads follow the order changes: through refreshes that assign, move,
// unassign, deliver, add and remove orders, an id sent twice and turns the hidden page
// did not follow, each tile counts the orders its courier carries (an order once), and
// the strip shows the busiest first.
TEST_F(LiveViewTest, TheStripsLoadsCountTheOrdersEachCourierCarries) {
  couriers = R"({"data": [
    {"id": "k1", "centerId": "c1", "fullName": "Ali Kaya", "status": "ACTIVE", "availability": "ONLINE"},
    {"id": "k2", "centerId": "c1", "fullName": "Berk Su", "status": "ACTIVE", "availability": "ONLINE"},
    {"id": "k3", "centerId": "c1", "fullName": "Can Er", "status": "ACTIVE", "availability": "ONLINE"}]})";
  auto order = [](const char* id, const char* status, const char* courier) {
    json::object o{{"id", id}, {"centerId", "c1"}, {"status", status}, {"createdAt", "2026-03-10T08:30:00Z"}};
    if (courier) o["activeCourierId"] = courier;
    return json::value(o);
  };
  orders = {order("o1", "ASSIGNED", "k1"), order("o2", "ASSIGNED", "k1"), order("o3", "CREATED", nullptr),
            order("o4", "PICKED_UP", "k2")};
  await(ws->refresh(true));
  auto view = page();
  CourierStrip* strip = view->strip();
  auto set = [&](const char* id, const char* status, const char* courier) {
    for (auto& o : orders)
      if (o.at("id") == id) o = order(id, status, courier);
  };
  auto expectLoads = [&](const char* what) {
    QHash<QString, int> load;
    QSet<QString> seen;
    for (const auto& o : orders) {
      if (seen.contains(data::textOf(o.at("id")))) continue;
      seen.insert(data::textOf(o.at("id")));
      const QString status = data::textOf(o.at("status"));
      const json::value* courier = o.as_object().if_contains("activeCourierId");
      if (courier && !courier->is_null() && status != QLatin1String("DELIVERED")) ++load[data::textOf(*courier)];
    }
    QStringList busiestFirst{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")};
    std::stable_sort(busiestFirst.begin(), busiestFirst.end(),
                     [&](const QString& a, const QString& b) { return load.value(a) > load.value(b); });
    EXPECT_EQ(strip->shownIds(), busiestFirst) << what;
    for (const QString& id : busiestFirst) {
      ASSERT_TRUE(strip->tile(id)) << what;
      EXPECT_EQ(strip->tile(id)->load(), load.value(id)) << what << ": " << id.toStdString();
    }
  };
  expectLoads("first read");
  struct Turn {
    const char* what;
    std::function<void()> change;
    int refreshes = 1;  // more than one: behind another page
  };
  const Turn turns[] = {
      {"an order assigned", [&] { set("o3", "ASSIGNED", "k3"); }},
      {"an order moved to another courier", [&] { set("o1", "ASSIGNED", "k2"); }},
      {"an order unassigned", [&] { set("o2", "CREATED", nullptr); }},
      {"an order delivered", [&] { set("o4", "DELIVERED", "k2"); }},
      {"a carried order removed", [&] { orders.erase(orders.begin()); }},
      {"a carried order added", [&] { orders.push_back(order("o5", "ASSIGNED", "k3")); }},
      {"an id sent twice", [&] { orders.push_back(order("o5", "ASSIGNED", "k3")); }},
      {"sent once again", [&] { orders.erase(orders.end() - 1); }},
      {"turns not followed", [&] { set("o3", "ASSIGNED", "k1"); }, 2},
  };
  for (const Turn& turn : turns) {
    turn.change();
    if (turn.refreshes > 1) view->hide();
    for (int i = 0; i < turn.refreshes; ++i) {
      if (i > 0) set("o5", "ASSIGNED", "k1");
      await(ws->refresh(true));
      spinEvents();
    }
    view->show();
    spinEvents();
    expectLoads(turn.what);
  }
}

// Behind another page the live page and its map follow no refresh; shown again, they show
// what the last one brought, once.
TEST_F(LiveViewTest, AHiddenPageFollowsTheRefreshesWhenItShowsAgain) {
  orders = {
      json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "CREATED"}, {"createdAt", "2026-03-10T08:30:00Z"}}};
  await(ws->refresh(true));
  auto view = page();
  ASSERT_EQ(view->workList(0)->list()->rows().size(), 1u);
  view->hide();
  spinEvents();
  const int rebuilds = view->map()->rebuilds();
  for (int i = 2; i <= 3; ++i) {
    orders.push_back(json::object{{"id", "o" + std::to_string(i)},
                                  {"centerId", "c1"},
                                  {"status", "CREATED"},
                                  {"createdAt", "2026-03-10T08:30:00Z"}});
    await(ws->refresh(true));
    spinEvents();
  }
  // The shell hands its selection down at each of its syncs: the same one, and a new one
  // behind another page, make nothing either.
  view->setSelectedOrder(std::nullopt);
  view->setSelectedOrder(orders[0].as_object());
  spinEvents();
  EXPECT_EQ(view->workList(0)->list()->rows().size(), 1u) << "the hidden list was made again";
  EXPECT_EQ(view->map()->rebuilds(), rebuilds) << "the hidden map was built again";
  view->show();
  spinEvents();
  EXPECT_EQ(view->workList(0)->list()->rows().size(), 3u);
  EXPECT_EQ(view->map()->rebuilds(), rebuilds + 1);
  ASSERT_TRUE(view->selectedOrder());
  EXPECT_EQ(data::textOf(data::member(*view->selectedOrder(), "id")), QStringLiteral("o1"));
}

// A row's restaurant and courier names read their record when pressed: a refresh that
// replaced the records between the row's sync and the press chooses the record now
// listed, and a record gone by then chooses nothing.
TEST_F(LiveViewTest, ARowsNamesChooseTheRecordListedWhenPressed) {
  restaurants = R"({"data": [{"id": "r1", "centerId": "c1", "name": "Lale Döner"}]})";
  couriers = R"({"data": [{"id": "cur_1", "centerId": "c1", "fullName": "Ali Kaya", "availability": "ONLINE"}]})";
  const json::object order{{"id", "o1"}, {"centerId", "c1"}, {"status", "ASSIGNED"}, {"restaurantId", "r1"},
                           {"activeCourierId", "cur_1"}, {"createdAt", "2026-03-10T08:30:00Z"}};
  orders = {order};
  await(ws->refresh(true));
  auto view = page();
  const auto chooseRestaurant = view->restaurantNameSelection(order);
  const auto chooseCourier = view->courierNameSelection(order);
  ASSERT_TRUE(chooseRestaurant);
  ASSERT_TRUE(chooseCourier);
  EXPECT_FALSE(view->restaurantNameSelection(json::object{{"id", "o2"}, {"restaurantId", "r9"}})) << "no such restaurant";

  restaurants = R"({"data": [{"id": "r1", "centerId": "c1", "name": "Lale Döner Yeni"}]})";
  await(ws->refresh(true));
  spinEvents();
  chooseRestaurant();
  spinEvents();
  EXPECT_EQ(dc->restaurantId(), QStringLiteral("r1"));
  EXPECT_EQ(data::textOf(data::member(*dc->restaurant(), "name")), QStringLiteral("Lale Döner Yeni"));
  dc->close();

  couriers = R"({"data": []})";
  await(ws->refresh(true));
  spinEvents();
  chooseCourier();
  spinEvents();
  EXPECT_TRUE(dc->courierId().isEmpty()) << "the courier left the lists";
}

// An order whose restaurant id is null, missing or empty is listed under no restaurant's
// name (the lists read "Restoran"), not under one listed with an empty id, and its quick
// assignment opens no restaurant's dispatch.
TEST_F(LiveViewTest, AnOrderWithoutARestaurantIdIsListedUnderNoRestaurant) {
  restaurants = R"({"data": [{"id": "", "centerId": "c1", "name": "Kimliksiz Lokanta"},
                             {"id": "r1", "centerId": "c1", "name": "Lale Döner"}]})";
  json::object nullId{{"id", "o1"},
                      {"centerId", "c1"},
                      {"status", "CREATED"},
                      {"restaurantId", nullptr},
                      {"createdAt", "2026-03-10T08:30:00Z"}};
  json::object missing = nullId;
  missing["id"] = "o2";
  missing.erase("restaurantId");
  json::object empty = nullId;
  empty["id"] = "o3";
  empty["restaurantId"] = "";
  json::object own = nullId;
  own["id"] = "o4";
  own["restaurantId"] = "r1";
  orders = {nullId, missing, empty, own};
  await(ws->refresh(true));
  auto view = page();
  for (const json::object* o : {&nullId, &missing, &empty}) {
    SCOPED_TRACE(data::textOf(data::member(*o, "id")).toStdString());
    EXPECT_EQ(view->restaurantOf(*o), QStringLiteral("Restoran"));
    EXPECT_EQ(OrdersView::restaurantOf(*ws, *o), QStringLiteral("Restoran"));
    EXPECT_EQ(ws->restaurantName(data::textOf(data::member(*o, "restaurantId"))), QStringLiteral("Restoran"));
    EXPECT_FALSE(view->restaurantNameSelection(*o));
  }
  EXPECT_EQ(view->restaurantOf(own), QStringLiteral("Lale Döner"));
  EXPECT_EQ(OrdersView::restaurantOf(*ws, own), QStringLiteral("Lale Döner"));
  dc->selectRestaurant(json::object{{"id", ""}, {"centerId", "c1"}, {"name", "Kimliksiz Lokanta"}});
  EXPECT_FALSE(dc->hasFocus()) << "no dispatch for a restaurant without an id";
}

// A refresh that replaced every record keeps the lists' rows and the strip's tiles: those
// whose record reads the same are neither restyled nor repainted, a changed one shows its
// new content in its own widget or tile, and a row's buttons act on the record listed now.
TEST_F(LiveViewTest, ARefreshRedrawsOnlyTheRowsAndIconsWhoseRecordsChanged) {
  restaurants = R"({"data": [{"id": "r1", "centerId": "c1", "name": "Lale Döner"}]})";
  auto courierList = [](const char* secondName) {
    return QStringLiteral(R"({"data": [
      {"id": "k1", "centerId": "c1", "fullName": "Ali Kaya", "status": "ACTIVE", "availability": "ONLINE"},
      {"id": "k2", "centerId": "c1", "fullName": "%1", "status": "ACTIVE", "availability": "ONLINE"},
      {"id": "k3", "centerId": "c1", "fullName": "Cem Ak", "status": "ACTIVE", "availability": "ONLINE"}]})")
        .arg(QString::fromUtf8(secondName))
        .toUtf8();
  };
  couriers = courierList("Veli Can");
  auto order = [](const char* id, const char* area, const char* note) {
    return json::object{{"id", id},
                        {"centerId", "c1"},
                        {"status", "CREATED"},
                        {"restaurantId", "r1"},
                        {"restaurantName", "Lale Döner"},
                        {"createdAt", "2026-03-10T08:30:00Z"},
                        {"note", note},
                        {"dropoffArea", json::object{{"district", area}}}};
  };
  orders = {order("o1", "Moda", "-"), order("o2", "Fenerbahçe", "-"), order("o3", "Göztepe", "-")};
  await(ws->refresh(true));
  std::vector<json::object> opened;
  ShellNavigator opener(*ws, [&](const json::object& o) { opened.push_back(o); });
  auto view = std::make_unique<LiveView>(*ws, *dc, *first, *second, prefs, desk, std::nullopt, opener, [] {});
  view->resize(1600, 900);
  view->show();
  spinEvents();
  OrderListView* list = view->workList(0)->list();
  CourierStrip* strip = view->strip();
  QHash<QString, QWidget*> rows;
  PaintCounter paints;
  for (const char* id : {"o1", "o2", "o3"}) {
    QWidget* row = list->rowWidget(QString::fromLatin1(id));
    ASSERT_TRUE(row) << id;
    rows.insert(QString::fromLatin1(id), row);
    paints.watch(row);
  }
  CourierStripRow* tiles = strip->tiles();
  paints.watch(tiles);
  auto tileDrawn = [&](const char* id) {
    return paints.painted(tiles).intersects(strip->tileRect(QString::fromLatin1(id)));
  };
  auto keptWidgets = [&] {
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) EXPECT_EQ(list->rowWidget(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(strip->tiles(), tiles);
  };

  // the same content in new records: nothing is redrawn
  paints.reset();
  await(ws->refresh(true));
  spinEvents();
  keptWidgets();
  for (QWidget* w : rows) EXPECT_EQ(paints.of(w), 0) << w->objectName().toStdString();
  EXPECT_EQ(paints.of(tiles), 0);

  // one order moves to another area and one courier is renamed: their widgets alone
  // show the change
  orders = {order("o1", "Moda", "-"), order("o2", "Caddebostan", "-"), order("o3", "Göztepe", "-")};
  couriers = courierList("Veli Candan");
  paints.reset();
  await(ws->refresh(true));
  spinEvents();
  keptWidgets();
  auto* area = rows.value(QStringLiteral("o2"))->findChild<QLabel*>(QStringLiteral("order-area-o2"));
  ASSERT_TRUE(area);
  EXPECT_TRUE(area->text().contains(QStringLiteral("Caddebostan"))) << area->text().toStdString();
  EXPECT_GT(paints.of(rows.value(QStringLiteral("o2"))), 0);
  EXPECT_EQ(paints.of(rows.value(QStringLiteral("o1"))), 0);
  EXPECT_EQ(paints.of(rows.value(QStringLiteral("o3"))), 0);
  EXPECT_TRUE(strip->tile(QStringLiteral("k2"))->name() == QStringLiteral("Veli Candan"));
  EXPECT_TRUE(tileDrawn("k2"));
  EXPECT_FALSE(tileDrawn("k1"));
  EXPECT_FALSE(tileDrawn("k3"));

  // a field no row shows changes, then the records are replaced again with the same
  // content: the detail button and a tap act on the record listed now
  orders = {order("o1", "Moda", "zil çalışmıyor"), order("o2", "Caddebostan", "-"), order("o3", "Göztepe", "-")};
  await(ws->refresh(true));
  spinEvents();
  await(ws->refresh(true));
  spinEvents();
  keptWidgets();
  auto* detail = rows.value(QStringLiteral("o1"))->findChild<QToolButton*>(QStringLiteral("order-detail-o1"));
  ASSERT_TRUE(detail);
  QTest::mouseClick(detail, Qt::LeftButton);
  spinEvents();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(data::textOf(data::member(opened.back(), "note")), QStringLiteral("zil çalışmıyor"));
  QTest::mouseClick(rows.value(QStringLiteral("o3")), Qt::LeftButton, {}, QPoint(60, 20));
  spinEvents();
  EXPECT_EQ(first->selectedIds(), QStringList{QStringLiteral("o3")});
  EXPECT_EQ(list->rowWidget(QStringLiteral("o3")), rows.value(QStringLiteral("o3")));
}

// A live fix reaches the strip at its next sync: the courier whose fix turned fresh
// loses its stale mark, the others are left as they are.
TEST_F(LiveViewTest, TheStripFollowsLiveFixesAtItsNextSync) {
  const QString old = clock.now().addSecs(-600).toUTC().toString(Qt::ISODateWithMs);
  couriers = QStringLiteral(R"({"data": [
      {"id": "k1", "centerId": "c1", "fullName": "Ali Kaya", "status": "ACTIVE", "availability": "ONLINE",
       "currentLocation": {"latitude": 40.99, "longitude": 29.03, "recordedAt": "%1"}},
      {"id": "k2", "centerId": "c1", "fullName": "Veli Can", "status": "ACTIVE", "availability": "ONLINE",
       "currentLocation": {"latitude": 40.98, "longitude": 29.02, "recordedAt": "%1"}}]})")
                 .arg(old)
                 .toUtf8();
  await(ws->start());
  ASSERT_FALSE(streams.empty());
  ASSERT_GT(streams.back()->size(), 0);
  http::Response head;
  head.status = 200;
  streams.back()->at(streams.back()->size() - 1).request.onHeaders(head);
  auto view = page();
  CourierStrip* strip = view->strip();
  ASSERT_TRUE(strip->tile(QStringLiteral("k1")) && strip->tile(QStringLiteral("k2")));
  EXPECT_TRUE(strip->tile(QStringLiteral("k1"))->amber());
  EXPECT_TRUE(strip->tile(QStringLiteral("k2"))->amber());
  PaintCounter paints;
  paints.watch(strip->tiles());

  const std::string now = clock.now().toUTC().toString(Qt::ISODateWithMs).toStdString();
  const json::object fix{{"id", "l1"},
                         {"organizationId", "c1"},
                         {"payload", json::object{{"courierId", "k1"},
                                                  {"location", json::object{{"latitude", 41.0},
                                                                            {"longitude", 29.05},
                                                                            {"recordedAt", now}}}}}};
  streams.back()->at(streams.back()->size() - 1).request.onData(
      "event: courier.location.updated\ndata: " + QByteArray::fromStdString(json::serialize(fix)) + "\n\n");
  spinEvents();
  emit first->changed();  // any sync of the page
  spinEvents();
  EXPECT_FALSE(strip->tile(QStringLiteral("k1"))->amber()) << "the fix is fresh";
  EXPECT_TRUE(strip->tile(QStringLiteral("k2"))->amber());
  EXPECT_TRUE(paints.painted(strip->tiles()).intersects(strip->tileRect(QStringLiteral("k1"))));
  EXPECT_FALSE(paints.painted(strip->tiles()).intersects(strip->tileRect(QStringLiteral("k2"))));
}

namespace {

// A centre for the page's follow of every kind of change: two restaurants, four couriers
// (two with fresh fixes, one whose fix is five minutes old, one off line), orders on every
// live tab, and the day's delivered orders, with the courier pool on. The live stream is
// open, the first panel loads the finished tabs' history.
class LiveFollowTest : public LiveViewTest {
 protected:
  json::array history;
  json::array arrivals;
  void SetUp() override {
    LiveViewTest::SetUp();
    centre.center["manualDispatchActionSettings"] = json::object{{"courierPoolEnabled", true}};
    restaurants = R"({"data": [{"id": "r1", "centerId": "c1", "name": "Lale Döner"},
                               {"id": "r2", "centerId": "c1", "name": "Mavi Balık"}]})";
    setCouriers("Ali Kaya");
    for (int i = 1; i <= 8; ++i) {
      const char* status = i <= 4 ? "CREATED" : i <= 6 ? "ASSIGNED" : "PICKED_UP";
      json::object o{{"id", "o" + std::to_string(i)},
                     {"centerId", "c1"},
                     {"status", status},
                     {"restaurantId", i % 2 ? "r1" : "r2"},
                     {"restaurantName", i % 2 ? "Lale Döner" : "Mavi Balık"},
                     {"createdAt", isoIn(clock, -60 * (3 * i)).toStdString()},
                     {"dropoffArea", json::object{{"district", i % 3 ? "Moda" : "Göztepe"}}}};
      if (i > 4) o["activeCourierId"] = i % 2 ? "k1" : "k2";
      if (i == 2) o["pool"] = json::object{{"enabled", true}};
      orders.push_back(o);
    }
    for (int i = 1; i <= 3; ++i) {
      history.push_back(json::object{{"id", "d" + std::to_string(i)},
                                     {"centerId", "c1"},
                                     {"status", "DELIVERED"},
                                     {"restaurantId", "r1"},
                                     {"restaurantName", "Lale Döner"},
                                     {"activeCourierId", "k1"},
                                     {"createdAt", isoIn(clock, -3600).toStdString()},
                                     {"deliveredAt", isoIn(clock, -600 * i).toStdString()}});
    }
    centre.on(
        "GET", QStringLiteral("/orders"),
        [this](const http::Request& r) {
          const bool delivered = r.url.query().contains(QLatin1String("DELIVERED"));
          const json::array rows = delivered ? history : json::array{};
          return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", rows}, {"total", rows.size()}}));
        },
        [](const http::Request& r) { return r.url.query().contains(QLatin1String("scope=HISTORY")); });
    centre.on("GET", QStringLiteral("/orders/courier-arrivals"),
              [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(arrivals)); });
    first->dispose();
    first = std::make_unique<OrderPanel>(*ws, true);
    await(ws->start());
    if (!streams.empty() && streams.back()->size() > 0) {
      http::Response head;
      head.status = 200;
      streams.back()->at(streams.back()->size() - 1).request.onHeaders(head);
    }
  }
  // The four couriers: the first named `firstName`, each fixed so many seconds ago at
  // `latitude`, the second `secondAvailability`.
  void setCouriers(const char* firstName, std::array<qint64, 4> fixedAgo = {60, 240, 600, 60},
                   const char* secondAvailability = "ONLINE", double latitude = 40.99) {
    auto courier = [&](const char* id, const QString& name, const char* availability, qint64 fixedSecondsAgo) {
      return QStringLiteral(R"({"id": "%1", "centerId": "c1", "fullName": "%2", "status": "ACTIVE",
                                "availability": "%3", "currentLocation": {"latitude": %5, "longitude": 29.03,
                                "recordedAt": "%4"}})")
          .arg(QString::fromLatin1(id), name, QString::fromLatin1(availability), isoIn(clock, -fixedSecondsAgo))
          .arg(latitude);
    };
    couriers = (QStringLiteral(R"({"data": [)") + courier("k1", QString::fromUtf8(firstName), "ONLINE", fixedAgo[0]) +
                u',' + courier("k2", QStringLiteral("Veli Can"), secondAvailability, fixedAgo[1]) + u',' +
                courier("k3", QStringLiteral("Cem Ak"), "ONLINE", fixedAgo[2]) + u',' +
                courier("k4", QStringLiteral("Deniz Su"), "OFFLINE", fixedAgo[3]) + QStringLiteral("]}"))
                   .toUtf8();
  }
  // A live fix of the courier recorded now.
  void fix(const char* courierId) {
    ASSERT_FALSE(streams.empty());
    const json::object event{
        {"id", "l" + std::to_string(++fixes_)},
        {"organizationId", "c1"},
        {"payload",
         json::object{{"courierId", courierId},
                      {"location",
                       json::object{{"latitude", 41.0},
                                    {"longitude", 29.05},
                                    {"recordedAt", clock.now().toUTC().toString(Qt::ISODateWithMs).toStdString()}}}}}};
    streams.back()
        ->at(streams.back()->size() - 1)
        .request.onData("event: courier.location.updated\ndata: " + QByteArray::fromStdString(json::serialize(event)) +
                        "\n\n");
  }
  const json::object& orderRecord(const char* id) const { return *ws->order(QString::fromLatin1(id)); }

  // What the user reads in the widget: the text of every label and button shown in it, but
  // the readiness countdowns (which tick on the system's clock), in a stable order.
  static QStringList textsShown(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
      if (label->isVisibleTo(widget) && !label->objectName().startsWith(QLatin1String("countdown-")))
        texts << label->objectName() + u'=' + label->text();
    }
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
      if (button->isVisibleTo(widget))
        texts << button->objectName() + u'=' + button->text() + u'|' + button->toolTip() + u'|' +
                     QString::number(button->isChecked()) + QString::number(button->isEnabled());
    }
    texts.sort();
    return texts;
  }
  // The page shows what a page made now shows: each list's tabs, field, rows (each row's
  // order, tone, names, selection, arrival and pool state) and action bar, and the strip's
  // couriers, tiles and header. The page made now stays, hidden, until the test ends (its
  // end would switch the shared panels off).
  void expectShownAsMadeNow(LiveView& view, const std::string& what) {
    auto made = std::make_unique<LiveView>(*ws, *dc, *first, *second, prefs, desk, std::nullopt, *navigator, [] {});
    made->resize(view.size());
    for (int i = 0; i < 2; ++i) made->setQuery(i, view.listQuery(i));
    made->useList(view.activeList());
    if (!view.strip()->query().isEmpty()) made->strip()->setQuery(view.strip()->query());
    made->show();
    spinEvents();
    for (int i = 0; i < 2; ++i) {
      WorkList* shown = view.workList(i);
      WorkList* fresh = made->workList(i);
      EXPECT_EQ(shownRows(view, i), shownRows(*made, i)) << what << ": list " << i;
      EXPECT_EQ(shown->list()->objectName(), fresh->list()->objectName()) << what << ": list " << i;
      EXPECT_EQ(shown->tabs()->pills()->items(), fresh->tabs()->pills()->items()) << what << ": list " << i;
      EXPECT_EQ(shown->tabs()->pills()->selected(), fresh->tabs()->pills()->selected()) << what << ": list " << i;
      EXPECT_EQ(shown->search()->text(), fresh->search()->text()) << what << ": list " << i;
      EXPECT_EQ(shown->actionBar()->buttonLabels(), fresh->actionBar()->buttonLabels()) << what << ": list " << i;
      EXPECT_EQ(shown->list()->builtRows(), fresh->list()->builtRows()) << what << ": list " << i;
      for (const QString& id : shownRows(*made, i)) {
        const OrderRow* before = shown->list()->rowWidget(id);
        const OrderRow* after = fresh->list()->rowWidget(id);
        if (!after) continue;  // out of view
        ASSERT_TRUE(before) << what << ": list " << i << " row " << id.toStdString();
        const OrderRowSpec &a = before->spec(), &b = after->spec();
        EXPECT_EQ(*a.row.order, *b.row.order) << what << ": " << id.toStdString();
        EXPECT_EQ(a.row.tone, b.row.tone) << what << ": " << id.toStdString();
        EXPECT_EQ(a.row.group, b.row.group) << what << ": " << id.toStdString();
        EXPECT_EQ(a.restaurantName, b.restaurantName) << what << ": " << id.toStdString();
        EXPECT_EQ(a.courierName, b.courierName) << what << ": " << id.toStdString();
        EXPECT_EQ(a.selected, b.selected) << what << ": " << id.toStdString();
        EXPECT_EQ(a.busy, b.busy) << what << ": " << id.toStdString();
        EXPECT_EQ(a.arrivalAt, b.arrivalAt) << what << ": " << id.toStdString();
        EXPECT_EQ(a.poolState, b.poolState) << what << ": " << id.toStdString();
      }
      EXPECT_EQ(textsShown(shown), textsShown(fresh)) << what << ": list " << i;
    }
    CourierStrip *strip = view.strip(), *fresh = made->strip();
    EXPECT_EQ(strip->shownIds(), fresh->shownIds()) << what;
    for (const QString& id : fresh->shownIds()) {
      const CourierStripTile *a = strip->tile(id), *b = fresh->tile(id);
      ASSERT_TRUE(a && b) << what << ": " << id.toStdString();
      EXPECT_EQ(a->label(), b->label()) << what << ": " << id.toStdString();
      EXPECT_EQ(a->stateText(), b->stateText()) << what << ": " << id.toStdString();
      EXPECT_EQ(a->amber(), b->amber()) << what << ": " << id.toStdString();
      EXPECT_EQ(a->dimmed(), b->dimmed()) << what << ": " << id.toStdString();
      EXPECT_EQ(a->selected(), b->selected()) << what << ": " << id.toStdString();
      EXPECT_EQ(a->load(), b->load()) << what << ": " << id.toStdString();
      EXPECT_EQ(a->unread(), b->unread()) << what << ": " << id.toStdString();
      EXPECT_EQ(strip->tileToolTip(id), fresh->tileToolTip(id)) << what << ": " << id.toStdString();
    }
    EXPECT_EQ(textsShown(strip), textsShown(fresh)) << what;
    made->hide();
    made_.push_back(std::move(made));
  }
  void TearDown() override {
    made_.clear();
    LiveViewTest::TearDown();
  }

 private:
  int fixes_ = 0;
  std::vector<std::unique_ptr<LiveView>> made_;
};

}  // namespace

// After each kind of change the page follows, one after the other, the lists and the
// strip show what a page made at that moment shows.
TEST_F(LiveFollowTest, AfterEveryKindOfChangeThePageShowsWhatAPageMadeNowShows) {
  auto view = page();
  ASSERT_EQ(view->panel(0).visibleRows(clock.now()).size(), 4u);
  ASSERT_EQ(view->strip()->shownIds().size(), 3u);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a notification of nothing shown", [&] { emit ws->changed(); }},
      {"the couriers' unread counts",
       [&] {
         centre.supportThreads =
             json::array{json::object{{"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", 2}}};
         await(ws->loadCourierUnreadCounts());
       }},
      {"a refresh of the same records (its loading flag, then the records)", [&] { await(ws->refresh()); }},
      {"the finished tab's history",
       [&] {
         first->showTab(SheetTab::delivered);
         spinEvents();
         await(first->refreshHistory());
       }},
      {"more history rows than shown",
       [&] {
         for (int i = 4; i <= 14; ++i)
           history.push_back(json::object{{"id", "d" + std::to_string(i)},
                                          {"centerId", "c1"},
                                          {"status", "DELIVERED"},
                                          {"restaurantId", "r2"},
                                          {"deliveredAt", isoIn(clock, -60 * i).toStdString()}});
         await(first->refreshHistory());
       }},
      {"the couriers' arrivals",
       [&] {
         first->showTab(SheetTab::assigned);
         arrivals = json::array{json::object{{"orderId", "o5"}, {"deliveryEtaAt", isoIn(clock, 900).toStdString()}}};
         await(first->refreshArrivals());
       }},
      {"a selection", [&] { first->toggle(orderRecord("o5")); }},
      {"a second order selected", [&] { first->toggle(orderRecord("o6")); }},
      {"dispatch's focus on a courier",
       [&] { dc->selectCourier(json::object(*ws->courier(QStringLiteral("k2")), json::storage_ptr())); }},
      {"queries in both lists and the strip",
       [&] {
         view->setQuery(0, QStringLiteral("mavi"));
         view->setQuery(1, QStringLiteral("lale"));
         view->strip()->setQuery(QStringLiteral("a"));
       }},
      {"another tab and the pool view",
       [&] {
         second->showTab(SheetTab::onTheWay);
         first->togglePoolView();
         view->setQuery(0, QString());
       }},
      {"the minutes passing (a fix turns stale, the 30 s repaint)", [&] { clock.advance(2 * 60 * 1000); }},
      {"a courier's fix, then a notification",
       [&] {
         fix("k3");
         fix("k1");
         spinEvents();
         emit ws->changed();
       }},
      {"new records",
       [&] {
         setCouriers("Ali Kayalı");
         orders[1].as_object()["status"] = "ASSIGNED";
         orders[1].as_object()["activeCourierId"] = "k3";
         orders[6].as_object()["restaurantId"] = "r2";
         orders.push_back(json::object{{"id", "o9"},
                                       {"centerId", "c1"},
                                       {"status", "CREATED"},
                                       {"restaurantId", "r2"},
                                       {"createdAt", isoIn(clock, -30).toStdString()}});
         await(ws->refresh());
       }},
      {"a refresh in which the couriers only moved (a fix turned stale, another fresh)",
       [&] {
         setCouriers("Ali Kayalı", {30, 400, 20, 60}, "ONLINE", 41.01);
         await(ws->refresh());
       }},
      {"a refresh in which a courier only went off line",
       [&] {
         setCouriers("Ali Kayalı", {30, 400, 20, 60}, "OFFLINE", 41.01);
         await(ws->refresh());
       }},
      {"a refresh in which it came back on line and moved",
       [&] {
         setCouriers("Ali Kayalı", {30, 100, 20, 60}, "ONLINE", 41.02);
         await(ws->refresh());
       }},
  };
  for (const Case& c : cases) {
    c.change();
    spinEvents();
    expectShownAsMadeNow(*view, c.what);
  }
}

// A notification that changes nothing the page shows, after live fixes that change
// nothing a tile shows (newer fixes of couriers whose fixes were fresh), leaves the
// lists' rows and row widgets and the strip's tiles as they were: nothing is handed to
// the lists again, nothing is redrawn.
TEST_F(LiveFollowTest, AQuietNotificationLeavesTheListsAndTilesAlone) {
  auto view = page();
  first->toggle(orderRecord("o1"));
  spinEvents();
  std::array<const SheetRow*, 2> given{};
  std::array<QHash<QString, QWidget*>, 2> rows;
  PaintCounter paints;
  for (int i = 0; i < 2; ++i) {
    OrderListView* list = view->workList(i)->list();
    given[size_t(i)] = list->rows().data();
    for (const SheetRow& row : list->rows()) {
      if (QWidget* w = list->rowWidget(row.id())) {
        rows[size_t(i)].insert(row.id(), w);
        paints.watch(w);
      }
    }
    ASSERT_FALSE(rows[size_t(i)].isEmpty());
    paints.watch(list->viewport());
  }
  paints.watch(view->strip()->tiles());
  fix("k1");
  fix("k4");
  spinEvents();
  paints.reset();
  emit ws->changed();
  emit first->changed();
  emit dc->changed();
  spinEvents();
  clock.advance(FrameGate::kFrameMs);
  spinEvents();
  for (int i = 0; i < 2; ++i) {
    OrderListView* list = view->workList(i)->list();
    EXPECT_EQ(list->rows().data(), given[size_t(i)]) << "list " << i << " was given its rows again";
    EXPECT_EQ(paints.of(list->viewport()), 0) << "list " << i;
    for (const SheetRow& row : list->rows()) EXPECT_EQ(list->rowWidget(row.id()), rows[size_t(i)].value(row.id()));
    for (QWidget* w : rows[size_t(i)]) EXPECT_EQ(paints.of(w), 0) << w->objectName().toStdString();
  }
  EXPECT_EQ(paints.of(view->strip()->tiles()), 0);
  EXPECT_FALSE(view->strip()->tile(QStringLiteral("k1"))->amber());
}

// A refusal shown in a list belongs to the order it was about: a refresh leaves it, and it
// goes once another order is chosen on the page, in the other list, on the map or for the
// side panel.
TEST_F(LiveFollowTest, ARefusalGoesWhenAnotherOrderIsChosenAnywhereOnThePage) {
  const QString refusal = QStringLiteral("Kuryesi olan sipariş havuza eklenemez.");
  centre.on("POST", QStringLiteral("/orders/courier-pool"), [](const http::Request&) {
    return std::optional(FakeHttpClient::json(
        409, R"({"message":"Kuryesi olan sipariş havuza eklenemez.","code":"ORDER_NOT_POOLABLE"})"));
  });
  // o3 may go to the pool: both its addresses are resolved to points
  auto resolved = [](double latitude) {
    return json::object{{"resolutionStatus", "RESOLVED"},
                        {"point", json::object{{"latitude", latitude}, {"longitude", 29.03}}}};
  };
  orders[2].as_object()["pickup"] = resolved(40.99);
  orders[2].as_object()["dropoff"] = resolved(40.98);
  await(ws->refresh(true));
  second->showTab(SheetTab::assigned);
  auto view = page();
  OrderListView* waiting = view->workList(0)->list();
  auto shownMessage = [&] {
    auto* line = view->workList(0)->findChild<QLabel*>(QStringLiteral("order-panel-message"));
    return line && line->isVisible() ? line->text() : QString();
  };
  struct Choice {
    const char* where;
    std::function<void()> choose;
  };
  const Choice choices[] = {
      {"a row of the other list",
       [&] {
         QWidget* row = view->workList(1)->list()->rowWidget(QStringLiteral("o5"));
         ASSERT_TRUE(row);
         QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 20));
       }},
      {"an order on the map", [&] { view->toggleMapOrder(orderRecord("o6")); }},
      {"the order of the side panel", [&] { view->setSelectedOrder(orderRecord("o7")); }},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.where);
    view->setSelectedOrder(std::nullopt);
    dc->close();
    for (OrderPanel* p : {first.get(), second.get()}) p->clearSelection();
    spinEvents();
    // o1 chosen in the waiting list, then o3's pool switch refused
    QWidget* chosenRow = waiting->rowWidget(QStringLiteral("o1"));
    ASSERT_TRUE(chosenRow);
    QTest::mouseClick(chosenRow, Qt::LeftButton, {}, QPoint(60, 20));
    spinEvents();
    ASSERT_EQ(first->selectedIds(), QStringList{QStringLiteral("o1")});
    QWidget* row = waiting->rowWidget(QStringLiteral("o3"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(velmora::test::userClick(row->findChild<QWidget*>(QStringLiteral("order-pool-o3"))));
    ASSERT_TRUE(velmora::test::waitUntil([&] { return shownMessage() == refusal; }, 2000))
        << shownMessage().toStdString();
    await(ws->refresh(true));
    spinEvents();
    EXPECT_EQ(shownMessage(), refusal) << "a refresh leaves it";
    c.choose();
    spinEvents();
    EXPECT_EQ(shownMessage(), QString());
  }
}
