// The zone editor dialog, the zones page and the subzone offer against a fake centre.
#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "core/workspace.h"
#include "features/map/map_style.h"
#include "features/map/operations_map.h"
#include "core/contracts.h"
#include "core/memory_preferences.h"
#include "features/settings/settings_view.h"
#include "features/zones/zone_editor.h"
#include "features/setup/operations_setup.h"
#include "features/zones/zones_view.h"
#include "kit/notice_host.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "tilvex/view/map_view.h"

#include "support/press_check.h"
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <set>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

// Runs the zone screens on a real Workspace whose requests the fake centre answers. zones and
// couriers are references into centre, so assigning to them changes what the next load gets, but
// not what ws has already loaded.
class ZoneScreensTest : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  velmora::test::FakeCentre centre;
  json::array& zones = centre.zones;
  json::array& couriers = centre.couriers;
  // Read at each matching request, so a test can turn the failure on or off after the workspace
  // has loaded.
  bool zonesFail = false;
  // While set, a preview request gets no reply and the editor stays busy.
  bool holdPreviews = false;
  // Paths of the archive requests that reached the centre, in order of arrival.
  QStringList archived;

  static http::Response data(const json::value& v) { return velmora::test::FakeCentre::reply(v); }

  void SetUp() override {
    ApiFixture::SetUp();
    // The last argument is a condition: the 503 applies while zonesFail is set, otherwise the
    // centre answers with its own zones.
    centre.on(
        "GET", QStringLiteral("/operation-zones"),
        [](const http::Request&) {
          return std::optional(FakeHttpClient::json(503, R"({"message":"Bölgeler şu an alınamadı."})"));
        },
        [this](const http::Request&) { return zonesFail; });
    centre.on("", QStringLiteral("/archive"), [this](const http::Request& r) {
      archived << r.url.path();
      return std::optional(data(json::object{{"status", "ARCHIVED"}}));
    });
    centre.on("", QStringLiteral("/operation-zones/preview"),
              [this](const http::Request&) -> std::optional<http::Response> {
                // An empty optional means no reply for now, as opposed to an error reply, which
                // would end the preview.
                if (holdPreviews) return std::nullopt;
                return data(json::parse(R"({"cellCount":1,"cells":[{"h3Cell":"a","boundary":[
          {"latitude":41,"longitude":29},{"latitude":41.001,"longitude":29},{"latitude":41.001,"longitude":29.001}]}]})"));
              });
    // The rules above are registered before the centre takes over http and before signing in, so
    // no request can come ahead of them.
    centre.serve(*http);
    signIn();
    map::resetStyleLoader();
    // Maps get a null style from a task that is already resolved, so no test has to wait for one.
    map::setStyleLoader([]() -> Task<tilvex::StylePtr> { return resolvedTask<tilvex::StylePtr>(nullptr); });
  }
  void TearDown() override {
    // Dialogs a test left open are deleted before ws is released, since the zone editor is built
    // on a reference to the workspace.
    for (auto* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(w)) delete w;
    }
    map::resetStyleLoader();
    ws.reset();
  }
  // Loads a fresh workspace from the given JSON array and waits until its zones are there. A
  // second call in the same test replaces ws, so widgets built on the earlier one must be gone by
  // then.
  void start(const char* zoneList = "[]") {
    zones = json::parse(zoneList).as_array();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    auto t = ws->refresh(true);
    await(t);
    await(ws->loadZones());
  }
  // Gives null when root has no descendant of that type and name, which the tests also use to
  // check that something is absent.
  template <class T = QWidget>
  static T* child(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
  }
  // Looks at the top-level widgets and at what they own, because a dialog may hang under another
  // window. It has to be visible, so one that was closed but not yet deleted does not pass for an
  // open one.
  static QDialog* topDialog(const QString& name) {
    for (auto* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog*>(w);
      if (auto* d = w->findChild<QDialog*>(name); d && d->isVisible()) return d;
    }
    return nullptr;
  }
};

// One active main area, one active subzone under it with its overflow fields filled in, and one
// archived subzone that the page has to leave out. The tests count on this order: index 1 is s1.
const char* kZones = R"([
  {"id":"m1","kind":"MAIN_SERVICE_AREA","status":"ACTIVE","name":"Kadıköy Hizmet Bölgesi","version":2,"cellCount":100,
   "coverage":[{"boundary":[{"latitude":40.97,"longitude":29.02},{"latitude":40.97,"longitude":29.08},{"latitude":41.01,"longitude":29.08}],"holes":[]}]},
  {"id":"s1","kind":"SUBZONE","status":"ACTIVE","name":"Moda","version":5,"parentZoneId":"m1","createdAt":"2026-01-02T00:00:00Z",
   "courierIds":["k1","k2","k3"],"overflowEnabled":true,"overflowMetric":"ROAD_DISTANCE","overflowLimit":2000,"automaticOfferEnabled":false,"cellCount":50,
   "coverage":[{"boundary":[{"latitude":40.98,"longitude":29.03},{"latitude":40.98,"longitude":29.04},{"latitude":40.99,"longitude":29.04}],"holes":[]}]},
  {"id":"s2","kind":"SUBZONE","status":"ARCHIVED","name":"Eski","version":1}])";

TEST_F(ZoneScreensTest, NewZoneToolbarFooterAndEscape) {
  // A help button has something to show when the contracts hold an entry for its key, so the
  // document is loaded before the editor is built.
  Contracts::loadFile(Contracts::assetPath());
  // With no zones at all the editor sets up the main area; the same arguments on kZones give a new
  // subzone instead.
  start();
  ZoneEditor editor(*ws, std::nullopt, false);
  editor.show();
  spinEvents();
  EXPECT_EQ(editor.title(), QStringLiteral("Ana Çalışma Alanını Düzenle"));
  for (const char* shown : {"tool-pan", "tool-draw", "zone-undo"}) EXPECT_TRUE(child(&editor, shown)->isVisible()) << shown;
  // These have no use yet: nothing is selected, and the draw method shows once the draw tool is
  // chosen, as checked further down.
  for (const char* hidden : {"tool-add", "tool-remove", "zone-remove-all", "draw-method", "zone-expand", "zone-contract"}) {
    EXPECT_FALSE(child(&editor, hidden)->isVisible()) << hidden;
  }
  EXPECT_FALSE(child(&editor, "zone-undo")->isEnabled());
  EXPECT_NE(child(&editor, "zone-help-draw"), nullptr);
  EXPECT_EQ(child<QLabel>(&editor, "zone-size")->text(), QStringLiteral("Alan seçilmedi"));
  {
    // geometry() is in the parent's coordinates, so the comparison with the toolbar's rect holds
    // while the button is its direct child.
    auto* tb = child(&editor, "zone-toolbar");
    auto* h = child(&editor, "zone-help-draw");
    EXPECT_TRUE(tb->rect().contains(h->geometry())) << "the help button fits in the toolbar";
  }
  EXPECT_FALSE(child(&editor, "courier-search")->isVisible()) << "a main area has no subzone sections";

  // QDialog closes on Escape by default, which here would throw away an unsaved drawing.
  QTest::keyClick(&editor, Qt::Key_Escape);
  spinEvents();
  EXPECT_TRUE(editor.isVisible()) << "Escape must not close the editor";

  // Right after opening, before any edit, the toolbar is what the window shows at its
  // place (not the map made later under it), and a click there reaches its button.
  ASSERT_TRUE(editor.map()->mapReady());
  auto* draw = child<QPushButton>(&editor, "tool-draw");
  for (QWidget* item : {child(&editor, "zone-toolbar"), static_cast<QWidget*>(draw), child(&editor, "tool-pan")}) {
    // childAt gives the deepest visible widget at the point, so a child of the item counts as the
    // item, while anything laid over it would be found in its place.
    const QPoint at = item->mapTo(&editor, item->rect().center());
    QWidget* shown = editor.childAt(at);
    EXPECT_TRUE(shown == item || item->isAncestorOf(shown))
        << item->objectName().toStdString() << " is covered by " << (shown ? shown->metaObject()->className() : "nothing");
  }
  const QPoint drawAt = draw->mapTo(&editor, draw->rect().center());
  QWidget* target = editor.childAt(drawAt);
  ASSERT_NE(target, nullptr);
  // The click goes to whatever lies at that place, not straight to the button. Sent to draw itself
  // it would pass even if another widget covered it.
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&editor, drawAt));
  spinEvents();
  EXPECT_EQ(editor.state().tool(), QStringLiteral("draw")) << "a click on the toolbar's place chose the tool";
  EXPECT_EQ(child(&editor, "zone-toolbar")->y(), 56);
  EXPECT_TRUE(child(&editor, "draw-method")->isVisible());
  EXPECT_EQ(editor.map()->params().drawMethod, ZoneDrawMethod::corners);
  // With the draw tool on corners the map gets no tap handler.
  EXPECT_FALSE(static_cast<bool>(editor.map()->params().onMapTap));

  // a narrow map: the toolbar wraps onto a second line and keeps every item inside
  editor.resize(760, 700);
  spinEvents();
  auto* toolbar = child(&editor, "zone-toolbar");
  EXPECT_GT(toolbar->height(), 40);
  // Direct children alone, because the geometry of deeper ones is relative to another widget and
  // could not be compared with the toolbar's rect.
  for (auto* w : toolbar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isVisible()) EXPECT_TRUE(toolbar->rect().contains(w->geometry())) << w->objectName().toStdString();
  }
}

TEST_F(ZoneScreensTest, WhileAPreviewRunsTextFieldsStayEditable) {
  start(kZones);
  ZoneEditor editor(*ws, std::nullopt, false);
  editor.show();
  spinEvents();
  EXPECT_EQ(editor.title(), QStringLiteral("Yeni Alt Bölge"));
  // Set before the area is added, so that the preview this starts stays unanswered and busy()
  // holds through the checks below.
  holdPreviews = true;
  editor.state().addDrawnArea({{41, 29}, {41.01, 29}, {41.01, 29.01}});
  spinEvents();
  ASSERT_TRUE(editor.state().busy());
  EXPECT_TRUE(child(&editor, "zone-loader")->isVisible());
  EXPECT_FALSE(child(&editor, "zone-size")->isVisible());
  EXPECT_FALSE(child(&editor, "zone-save")->isEnabled());
  EXPECT_FALSE(child(&editor, "zone-cancel")->isEnabled());
  auto* name = child<QLineEdit>(&editor, "zone-name");
  EXPECT_TRUE(name->isEnabled());
  // Typing has to reach the state as well: an enabled field whose text was dropped while busy
  // would lose what the user wrote.
  QTest::keyClicks(name, QStringLiteral("Moda"));
  EXPECT_EQ(editor.state().name(), QStringLiteral("Moda"));
  EXPECT_TRUE(child<QLineEdit>(&editor, "area-search")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>(&editor, "overflow-limit")->isEnabled());
}

TEST_F(ZoneScreensTest, CourierSearchFromSevenCouriersAndChooseAllTakesTheShownOnes) {
  // Despite its name this gets seven couriers, k0 to k6. The first editor sees the first six, one
  // short of the number at which the search field appears; the second sees all seven.
  json::array six;
  for (int i = 0; i < 7; ++i) {
    six.push_back(json::object{{"id", "k" + std::to_string(i)}, {"centerId", "c1"}, {"fullName", i == 0 ? "Ayşe Çelik" : "Kurye " + std::to_string(i)}});
  }
  couriers = json::array(six.begin(), six.begin() + 6);
  start(kZones);
  {
    // This editor lives in its own scope, so it is destroyed before the second start() replaces
    // the workspace it refers to.
    ZoneEditor editor(*ws, std::nullopt, false);
    editor.show();
    spinEvents();
    EXPECT_FALSE(child(&editor, "courier-search")->isVisible());
  }
  couriers = six;
  start(kZones);
  ZoneEditor editor(*ws, std::nullopt, false);
  editor.show();
  spinEvents();
  ASSERT_TRUE(child(&editor, "courier-search")->isVisible());
  // Chosen before the search and then hidden by it, to show that choosing all adds to the earlier
  // choice and does not replace it.
  editor.state().setCourierChosen(QStringLiteral("k3"), true);
  // Plain "ayse" has to find "Ayşe Çelik", so the search ignores case and the cedilla. The others
  // are called "Kurye 1" to "Kurye 6", which leaves k0 alone in the list.
  QTest::keyClicks(child<QLineEdit>(&editor, "courier-search"), QStringLiteral("ayse"));
  spinEvents();
  ASSERT_TRUE(userClick(child<QPushButton>(&editor, "courier-choose-all")));
  // k3 was chosen first and k0 is added after it; the couriers the search hides stay out.
  EXPECT_EQ(editor.state().courierIds(), (QStringList{QStringLiteral("k3"), QStringLiteral("k0")}));
  EXPECT_EQ(child<QLabel>(&editor, "courier-count")->text(), QStringLiteral("2 kurye seçili"));
  // The search text is still there, so clearing also removes k3, which is not among the shown
  // couriers.
  ASSERT_TRUE(userClick(child<QPushButton>(&editor, "courier-clear")));
  EXPECT_TRUE(editor.state().courierIds().isEmpty());
}

TEST_F(ZoneScreensTest, ZonesPageListsActiveZonesAndArchivesASubzone) {
  // The limit of 2000 by road distance is told as time: 4 minutes, so 500 to the minute.
  EXPECT_EQ(zones::zoneSubtitle(json::parse(kZones).as_array()[1].as_object()),
            QStringLiteral("Alt bölge · 3 kurye · alan dışına 4 dakika çıkabilir"));
  // Missing couriers and overflow fields read as no couriers and no leaving the area, not as an
  // error.
  EXPECT_EQ(zones::zoneSubtitle(json::parse(R"({"kind":"SUBZONE"})").as_object()),
            QStringLiteral("Alt bölge · 0 kurye · alan dışına çıkmaz"));
  start(kZones);
  QWidget window;
  components::NoticeHost host(&window, clock);
  auto* view = new ZonesView(*ws, operations_setup::configureServiceArea, &window);
  window.resize(1200, 800);
  window.show();
  spinEvents();
  ASSERT_EQ(view->zones().size(), 2u) << "archived zones are never listed";
  EXPECT_EQ(view->zones()[0].at("id").as_string(), "m1");
  EXPECT_NE(child(view, "zone-row-s1"), nullptr);
  EXPECT_EQ(child(view, "zone-row-s2"), nullptr);
  EXPECT_TRUE(child(view, "zones-add-subzone")->isVisible());
  EXPECT_FALSE(child(view, "zones-setup-main")->isVisible());

  // The main area offers no archive button and has no context areas; a subzone has both.
  view->select(QStringLiteral("m1"));
  EXPECT_FALSE(child(view, "zones-archive")->isVisible());
  EXPECT_TRUE(view->map()->params().contextAreas.empty());
  view->select(QStringLiteral("s1"));
  EXPECT_TRUE(child(view, "zones-archive")->isVisible());
  EXPECT_FALSE(view->map()->params().contextAreas.empty());
  // The size comes from the cell count: 50 cells give 0.75 km², which is 0.015 km² a cell.
  EXPECT_EQ(child<QLabel>(view, "zones-bar-subtitle")->text(),
            QStringLiteral("Alt bölge · 3 kurye · alan dışına 4 dakika çıkabilir · yaklaşık 0.75 km² · otomatik gönderim kapalı"));

  // Opening the page may already have counted reloads, so the test compares with the number just
  // before archiving.
  const int reloads = view->reloadCount();
  // The task waits for the answer to the confirmation, so the test runs the events, clicks accept
  // and awaits it after that. Awaiting it first would leave nobody to answer the question.
  auto t = view->archive(view->zones()[1]);
  spinEvents();
  auto* question = topDialog(QStringLiteral("confirmDialog"));
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(userClick(question->findChild<QPushButton*>(QStringLiteral("confirmAccept"))));
  await(t);
  EXPECT_EQ(archived, QStringList{QStringLiteral("/v1/operation-zones/s1/archive")});
  // s1 was the selected zone, and the page must not keep pointing at a zone it no longer offers.
  EXPECT_FALSE(view->selectedId().has_value());
  EXPECT_EQ(view->reloadCount(), reloads + 1);
}

// The archive sends the zone's version exactly as read (null when there is none); a version
// that is not a whole number sends nothing, says the reply could not be read and reads the
// zones again, instead of archiving against a made-up 0.
TEST_F(ZoneScreensTest, TheArchiveSendsTheVersionAsReadOrNothing) {
  start(kZones);
  QWidget window;
  components::NoticeHost host(&window, clock);
  auto* view = new ZonesView(*ws, operations_setup::configureServiceArea, &window);
  window.resize(1200, 800);
  window.show();
  spinEvents();
  ASSERT_EQ(view->zones().size(), 2u);
  // A copy, because every archive below makes the page read its zones again, and a reference could
  // point at a replaced list.
  const json::object read = view->zones()[1];
  ASSERT_EQ(read.at("id"), json::value("s1"));
  struct Case {
    const char* name;
    std::optional<json::value> version;  // none: the member is missing
    std::optional<json::value> sent;     // none: nothing is sent
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. A version passed through floating
  // point would arrive as 9007199254740992 and fail that case.
  const Case cases[] = {
      {"a whole number", json::value(5), json::value(5)},
      {"a large whole number", json::value(std::int64_t(9007199254740993)),
       json::value(std::int64_t(9007199254740993))},
      {"null", json::value(nullptr), json::value(nullptr)},
      {"missing", std::nullopt, json::value(nullptr)},
      {"a text", json::value("5"), std::nullopt},
      {"a fraction", json::value(5.5), std::nullopt},
      {"true", json::value(true), std::nullopt},
      {"an object", json::value(json::object{{"version", 5}}), std::nullopt},
      {"a list", json::value(json::array{5}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the zone as read in every case, so that an erased or replaced version does not
    // carry over to the next one.
    json::object zone = read;
    if (c.version)
      zone["version"] = *c.version;
    else
      zone.erase("version");
    // Notices and archived paths are cleared for each case, but the requests recorded by http pile
    // up, so those are compared with a count taken beforehand.
    host.clear();
    archived.clear();
    const auto before = http->matching(QStringLiteral("POST"), QStringLiteral("/archive")).size();
    const int reloads = view->reloadCount();
    // The altered zone is handed straight to archive(); the centre keeps serving version 5, so the
    // reload does not disturb the next case.
    auto t = view->archive(zone);
    spinEvents();
    auto* question = topDialog(QStringLiteral("confirmDialog"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(userClick(question->findChild<QPushButton*>(QStringLiteral("confirmAccept"))));
    await(t);
    spinEvents();
    const auto sent = http->matching(QStringLiteral("POST"), QStringLiteral("/archive"));
    EXPECT_EQ(view->reloadCount(), reloads + 1) << "the zones are read again either way";
    if (c.sent) {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(archived, QStringList{QStringLiteral("/v1/operation-zones/s1/archive")});
      // matching() gives positions in the record of requests, and the last one is this case's. The
      // whole body is compared, so a missing version must be sent as an explicit null and any
      // extra member would fail.
      const json::value body = json::parse(http->at(sent.back()).request.body.toStdString());
      EXPECT_EQ(body, (json::object{{"expectedVersion", *c.sent}})) << json::serialize(body);
      continue;
    }
    EXPECT_EQ(sent.size(), before) << "nothing is sent";
    EXPECT_TRUE(archived.isEmpty());
    // The refusal has to be visible: without a notice the user would have accepted the question
    // and seen nothing happen.
    ASSERT_NE(host.current(), nullptr);
    QStringList texts;
    for (auto* l : host.current()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Sunucudan gelen yanıt okunamadı."))) << texts.join(u'|').toStdString();
  }
}

// The page's first frame shows the whole main area: the fit waits for the map's final
// size, and the layout that gives it that size is no move of the user.
TEST_F(ZoneScreensTest, TheZonesPageOpensOnTheWholeMainArea) {
  start(kZones);
  // A new window and page for each size, so that both go through a first fit and neither inherits
  // the camera of the other.
  for (QSize size : {QSize(1200, 800), QSize(900, 640)}) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ZonesView(*ws, operations_setup::configureServiceArea);
    layout->addWidget(view);
    window.resize(size);
    window.show();
    spinEvents();
    OperationsMap* map = view->map();
    ASSERT_TRUE(map->mapReady());
    ASSERT_TRUE(map->isVisible());
    EXPECT_FALSE(map->cameraTouched());
    const tilvex::MapCamera& camera = map->mapView()->camera();
    // A camera fitted before the layout was done would still hold the earlier size, and the screen
    // positions computed below would not match what the map shows.
    EXPECT_EQ(camera.viewSize, QSizeF(map->size()));
    const QRectF shown(QPointF(0, 0), camera.viewSize);
    const auto points = map->mainAreaPoints();
    // The three corners of m1; the subzone's points are not among them.
    ASSERT_EQ(points.size(), 3u);
    for (const auto& p : points) {
      EXPECT_TRUE(shown.contains(camera.toScreen({p.latitude, p.longitude})))
          << size.width() << " px: " << p.latitude << ", " << p.longitude << " is out of view";
    }
    // and not a speck in the middle either: the area spans most of the map's width or height
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const auto& p : points) {
      const QPointF s = camera.toScreen({p.latitude, p.longitude});
      left = std::min(left, s.x()), right = std::max(right, s.x());
      top = std::min(top, s.y()), bottom = std::max(bottom, s.y());
    }
    // One direction is enough: a fit that keeps the area's proportions is limited by either width
    // or height and leaves room in the other.
    EXPECT_TRUE(right - left > shown.width() / 2 || bottom - top > shown.height() / 2) << size.width() << " px";
  }
}

TEST_F(ZoneScreensTest, ZonesPageWithoutZonesOffersTheSetUp) {
  start();
  ZonesView view(*ws, operations_setup::configureServiceArea);
  view.resize(1200, 800);
  view.show();
  spinEvents();
  EXPECT_TRUE(child(&view, "zones-empty")->isVisible());
  // its layers icon is one of the program's icons (an unknown name draws nothing)
  const QImage layers = theme::iconPixmap(QStringLiteral("layers"), Qt::black, 20, 1).toImage();
  // Counts the pixels that are not fully transparent. Asking for more than 20 keeps a few stray
  // ones from passing as a drawn icon.
  int inked = 0;
  for (int y = 0; y < layers.height(); ++y)
    for (int x = 0; x < layers.width(); ++x) inked += qAlpha(layers.pixel(x, y)) > 0;
  EXPECT_GT(inked, 20);
  EXPECT_TRUE(child(&view, "zones-setup-main")->isVisible());
  // A subzone needs a main area to belong to, so without one the page offers the set-up alone.
  EXPECT_FALSE(child(&view, "zones-add-subzone")->isVisible());
}

TEST_F(ZoneScreensTest, TheSettingsGroupZonesShowsTheZonesPage) {
  start(kZones);
  MemoryPreferences preferences;
  SettingsView settings(*ws, nullptr, preferences, QStringLiteral("zones"), {}, {}, {}, {});
  EXPECT_NE(settings.findChild<ZonesView*>(), nullptr);
  SettingsView other(*ws, nullptr, preferences, QStringLiteral("shifts"), {}, {}, {}, {});
  // findChild also finds hidden widgets, so this shows that the page is not created at all for
  // another group, not merely kept out of sight.
  EXPECT_EQ(other.findChild<ZonesView*>(), nullptr);
}

// The offer used to ignore a failed reload and, with no active main area, opened the
// editor as a second main area.
TEST_F(ZoneScreensTest, OfferSubzoneOpensNoEditorWithoutAMainAreaAndShowsAFailedReload) {
  start();
  QWidget window;
  components::NoticeHost host(&window, clock);
  window.show();
  // Set after start(), whose own load of the zones would otherwise meet the 503.
  zonesFail = true;
  auto t = zones::offerSubzone(&window, *ws);
  spinEvents();
  auto* offer = topDialog(QStringLiteral("offer-subzone"));
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(userClick(offer->findChild<QPushButton*>(QStringLiteral("offer-subzone-add"))));
  await(t);
  ASSERT_TRUE(t.isSettled());
  EXPECT_EQ(topDialog(QStringLiteral("zone-editor")), nullptr);
  ASSERT_NE(host.current(), nullptr);
  QStringList texts;
  for (auto* l : host.current()->findChildren<QLabel*>()) texts << l->text();
  // The notice carries the message from the 503 body, not a general text.
  EXPECT_TRUE(texts.contains(QStringLiteral("Bölgeler şu an alınamadı."))) << texts.join(u'|').toStdString();

  // with a main area the editor opens for a new subzone
  zonesFail = false;
  // The workspace still holds the empty list from start(), so the offer finds the main area only
  // if it reads the zones again before it opens the editor.
  zones = json::parse(kZones).as_array();
  auto again = zones::offerSubzone(&window, *ws);
  spinEvents();
  ASSERT_TRUE(userClick(
      topDialog(QStringLiteral("offer-subzone"))->findChild<QPushButton*>(QStringLiteral("offer-subzone-add"))));
  // Accepting first reloads the zones and then opens the editor, so the events get a second round
  // before the dialog is looked up.
  spinEvents();
  spinEvents();
  auto* editor = qobject_cast<ZoneEditor*>(topDialog(QStringLiteral("zone-editor")));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->state().kind(), QStringLiteral("SUBZONE"));
  // The editor is cancelled before the wait, so that a task that lasts as long as the editor is
  // open can end.
  ASSERT_TRUE(userClick(editor->findChild<QPushButton*>(QStringLiteral("zone-cancel"))));
  await(again);
  EXPECT_TRUE(again.isSettled());
}

}  // namespace
