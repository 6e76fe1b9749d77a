/*
 * Drives a DispatchPanel in a real window over a scripted controller and checks what it shows and
 * sends. A test seeds records, starts the fixture, puts the panel in a window, moves the
 * controller's focus and then spins the event loop before reading the panel. Server replies are
 * handed over by hand, so a test can look at the panel while a request is still waiting. Some
 * checks read widget state through the panel's accessors or by object name, others measure pixels
 * of the drawn window. Role, centre settings and seeded records have to be in place before
 * start().
 */
#include "features/livemap/dispatch_panel.h"
#include "shell/shell_navigator.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/orders/order_list.h"
#include "features/orders/order_row.h"
#include "kit/overline.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/fit_check.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QLabel>

#include <QPushButton>
#include <QVBoxLayout>

#include "core/data.h"
#include "core/workspace.h"
#include "domain/dispatch_rules.h"

#include "app/features/dispatch/dispatch_fixture.h"

using velmora::test::userClick;

namespace {

namespace json = boost::json;

class DispatchFixture : public ScriptedDispatch {
 protected:
  // Set in the constructor, which runs ahead of the test body, so a test can still put another
  // role in staffRole before it calls start().
  DispatchFixture() { staffRole = "DISPATCHER"; }
};

class PanelFixture : public DispatchFixture {
 protected:
  QHash<QString, QString> drafts;
  // Declared ahead of the window because the panel inside the window is handed this navigator:
  // members are destroyed in reverse order, so the window goes first.
  std::unique_ptr<ShellNavigator> navigator;
  std::unique_ptr<QWidget> window;
  // Not owned here: the window is its Qt parent and deletes it, so the pointer dangles once the
  // window is reset.
  DispatchPanel* panel = nullptr;

  // The shell's navigator over the fixture's workspace.
  Navigator& nav() {
    // Built on first use because it needs dc, so start() has to come before the first nav() or
    // open().
    if (!navigator) navigator = std::make_unique<ShellNavigator>(dc->workspace(), ShellNavigator::OrderAction());
    return *navigator;
  }

  void TearDown() override {
    // The panel was built on *dc and the navigator, so it is destroyed while the base fixture's
    // state still stands.
    window.reset();
    DispatchFixture::TearDown();
  }
  // The default height lies above the 820 px at which the panel offers three suggestions, so tests
  // that don't care about height get the roomy layout.
  void open(int height = 900) {
    window = std::make_unique<QWidget>();
    window->resize(420, height);
    auto* layout = new QVBoxLayout(window.get());
    panel = new DispatchPanel(*dc, {}, drafts, nav(), {}, window.get());
    layout->addWidget(panel);
    window->show();
    spinEvents();
  }
  // Answers the waiting ranking request with the given couriers, ranked 1, 2, 3 and so on in
  // argument order. A restaurant must be selected first, or there is no request to answer. A
  // failed ASSERT in here returns from this helper but does not stop the calling test.
  void rank(std::initializer_list<const char*> ids) {
    // The ranking request is held back by a debounce on the fake clock; without this step the
    // pending list would still be empty.
    clock.advance(DispatchController::kDebounceMs);
    spinEvents();
    auto p = pending("/dispatch/h3-ranking");
    ASSERT_FALSE(p.empty());
    json::array list;
    int rank = 1;
    for (const char* id : ids)
      list.push_back(json::object{{"courierId", id}, {"rank", rank++}, {"line", "2 hücre · 800 m"}, {"note", ""}});
    // Takes the newest waiting request; an earlier one would stay unanswered. The body names r1
    // whatever restaurant was selected.
    answer(p.back(), json::object{{"restaurantId", "r1"}, {"couriers", list}, {"rejected", json::array{}}});
  }
};

// Four couriers are ranked, more than the largest limit of three, so the height decides the count
// and not a lack of candidates.
TEST_F(PanelFixture, SuggestionsFollowTheWindowHeight) {
  seed(2);
  for (const char* id : {"k3", "k4"}) couriers.push_back(courier(id, id));
  start();
  open(900);
  dc->selectRestaurant(restaurants[0].as_object());
  rank({"k1", "k2", "k3", "k4"});
  // Both sides of each threshold: 639 gives none and 640 gives two, 819 still gives two and 820
  // gives three.
  for (const auto& [height, shown] : std::vector<std::pair<int, int>>{{639, 0}, {640, 2}, {819, 2}, {820, 3}}) {
    window->resize(420, height);
    spinEvents();
    panel->sync();
    EXPECT_EQ(panel->suggestionLimit(), shown) << height;
    EXPECT_EQ(panel->suggestionIds().size(), shown) << height;
  }
  // A chosen courier leaves no suggestion.
  dc->selectCourier(courierRecord("k2"));
  spinEvents();
  EXPECT_TRUE(panel->suggestionIds().isEmpty());
  EXPECT_EQ(panel->chooserButton()->text().contains("Mehmet Demir"), true);
}

TEST_F(PanelFixture, ShortcutsOfACourier) {
  seed(1);
  couriers[0].as_object()["phone"] = "+905551112233";
  // 100 is the first count past 99, so the badge has to switch to its capped text "99+".
  support.push_back(json::object{{"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", 100}});
  start();
  await(ws->loadCourierUnreadCounts());
  open();
  dc->selectCourier(courierRecord("k1"));
  spinEvents();
  EXPECT_EQ(panel->shortcutLabels(), (QStringList{"Bilgiler", "Mesaj", "Durak", "Ara"})) << "no Hesap without finance";
  EXPECT_EQ(panel->shortcutBadge("Mesaj"), QStringLiteral("99+"));
  // The courier carries nothing: it opens on giving packages.
  EXPECT_EQ(panel->tab(), 1);
  // The cells are kept by label: another courier without a phone hides "Ara" and keeps
  // the other cells (their hover and focus); coming back shows the same "Ara" again, last.
  QPointer<QAbstractButton> info = panel->findChild<QAbstractButton*>(QStringLiteral("dispatch-shortcut-Bilgiler"));
  QPointer<QAbstractButton> call = panel->findChild<QAbstractButton*>(QStringLiteral("dispatch-shortcut-Ara"));
  ASSERT_TRUE(info && call);
  dc->selectCourier(courierRecord("k2"));
  spinEvents();
  EXPECT_EQ(panel->shortcutLabels(), (QStringList{"Bilgiler", "Mesaj", "Durak"}));
  EXPECT_EQ(panel->shortcutBadge("Mesaj"), QString());
  // A QPointer turns null when its object is deleted, so this second check proves that both cells
  // outlived the change of courier, and that "Ara" was hidden rather than destroyed.
  ASSERT_TRUE(info && call);
  EXPECT_EQ(panel->findChild<QAbstractButton*>(QStringLiteral("dispatch-shortcut-Bilgiler")), info.data());
  EXPECT_TRUE(call->isHidden());
  dc->selectCourier(courierRecord("k1"));
  spinEvents();
  EXPECT_EQ(panel->shortcutLabels(), (QStringList{"Bilgiler", "Mesaj", "Durak", "Ara"}));
  EXPECT_FALSE(call->isHidden());
  QList<QAbstractButton*> shown;
  for (auto* b : panel->findChildren<QAbstractButton*>())
    if (b->objectName().startsWith(QLatin1String("dispatch-shortcut-")) && !b->isHidden()) shown << b;
  // findChildren returns the buttons in child order, which need not be their order on screen, so
  // they are sorted by x to read the row from left to right.
  std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  QStringList order;
  // 18 is the length of the prefix "dispatch-shortcut-", so "dispatch-shortcut-Ara" leaves "Ara".
  for (auto* b : shown) order << b->objectName().mid(18);
  if (panel->isVisible()) EXPECT_EQ(order, (QStringList{"Bilgiler", "Mesaj", "Durak", "Ara"}));
}

// The unread count stands on the top right corner of its cell's envelope, over no more of
// the glyph's ink than that corner, whatever width the cell has: also when another
// courier's cells (one more, one less) share the row anew.
TEST_F(PanelFixture, TheMessageCountFollowsItsCellsWidth) {
  seed(1);
  // The phone gives k1 the extra "Ara" cell. The loop below goes k2, k1, k2, so the row grows from
  // three cells to four and shrinks back, and the badge has to follow both ways.
  couriers[0].as_object()["phone"] = "+905551112233";
  for (const char* id : {"k1", "k2"})
    support.push_back(json::object{{"centerId", "c1"}, {"courierId", id}, {"unreadMessageCount", 4}});
  start();
  await(ws->loadCourierUnreadCounts());
  open();
  for (const char* id : {"k2", "k1", "k2"}) {
    SCOPED_TRACE(id);
    dc->selectCourier(courierRecord(id));
    spinEvents();
    auto* cell = panel->findChild<QWidget*>(QStringLiteral("dispatch-shortcut-Mesaj"));
    auto* badge = panel->findChild<QWidget*>(QStringLiteral("dispatch-shortcut-badge-Mesaj"));
    ASSERT_TRUE(cell && badge);
    ASSERT_TRUE(badge->isVisible());
    // the envelope's ink as the cell draws it without the badge
    badge->hide();
    const QImage bare = cell->grab().toImage().convertToFormat(QImage::Format_RGB32);
    badge->show();
    // A point near the cell's left edge at half height stands for the background colour that the
    // glyph's pixels are compared with.
    const QColor ground = bare.pixelColor(2, bare.height() / 2);
    auto* glyph = cell->findChild<QWidget*>(QStringLiteral("dispatch-shortcut-glyph"));
    ASSERT_TRUE(glyph);
    // The grabbed image is in device pixels while widget geometry is in logical ones: at a ratio
    // of 2 the logical point (10, 5) is read at pixel (20, 10). The ink rectangle stays in logical
    // units so that it can be compared with the badge's geometry.
    const qreal ratio = bare.devicePixelRatio();
    QRect ink;
    for (int y = glyph->y(); y < glyph->y() + glyph->height(); ++y)
      for (int x = glyph->x(); x < glyph->x() + glyph->width(); ++x) {
        const QColor c = bare.pixelColor(int(x * ratio), int(y * ratio));
        // The three channel differences are summed. On a white ground a pixel of 235, 235, 235
        // differs by 60 and is still background, while 234, 234, 234 differs by 63 and counts as
        // ink; this leaves out faint smoothing at the edges.
        if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                std::abs(c.blue() - ground.blue()) >
            60)
          ink |= QRect(x, y, 1, 1);
      }
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE((ink & badge->geometry()).width(), 3) << "the badge lies over the envelope";
    EXPECT_GE(badge->x(), ink.center().x()) << "the badge stands at the envelope's right";
    EXPECT_LE(badge->y(), ink.top()) << "the badge stands at the envelope's top";
    EXPECT_TRUE(cell->rect().contains(badge->geometry())) << "whole inside the cell";
  }
}

// The role is replaced before start(). With a restaurant in focus the row has no message, stop or
// call cell, and the panel opens on tab 0, where a courier without packages opens on tab 1.
TEST_F(PanelFixture, FinanceStaffSeeTheAccountCell) {
  staffRole = "FINANCE";
  seed(1);
  start();
  open();
  dc->selectRestaurant(restaurants[0].as_object());
  spinEvents();
  EXPECT_EQ(panel->shortcutLabels(), (QStringList{"Bilgiler", "Hesap"}));
  EXPECT_EQ(panel->tab(), 0);
}

// "Bilgiler" opens what is in focus: a courier through the page's opener, a restaurant in
// the restaurant account dialog (never the courier detail of a restaurant).
TEST_F(PanelFixture, InfoOpensTheCourierOrTheRestaurantAccount) {
  // The window is built by hand instead of through open(), because the panel must get the
  // recording navigator and not the one from nav().
  seed(1);
  start();
  std::vector<QString> opened;
  window = std::make_unique<QWidget>();
  window->resize(420, 900);
  auto* layout = new QVBoxLayout(window.get());
  // the shell's navigator, its courier opener recording what it is handed
  struct CourierRecorder : ShellNavigator {
    CourierRecorder(Workspace& workspace, std::vector<QString>& opened)
        : ShellNavigator(workspace, OrderAction()), opened_(opened) {}
    // Records the id and opens nothing, so the test can tell which record the panel handed over
    // without a courier page coming up.
    void openCourier(QWidget*, const json::object& r) override {
      opened_.push_back(data::textOf(data::member(r, "id")));
    }
    std::vector<QString>& opened_;
  } recorder(dc->workspace(), opened);
  panel = new DispatchPanel(*dc, {}, drafts, recorder, {}, window.get());
  layout->addWidget(panel);
  window->show();
  dc->selectCourier(courierRecord("k1"));
  spinEvents();
  auto* info = panel->findChild<QAbstractButton*>(QStringLiteral("dispatch-shortcut-Bilgiler"));
  ASSERT_TRUE(info);
  ASSERT_TRUE(userClick(info));
  spinEvents();
  EXPECT_EQ(opened, std::vector<QString>{"k1"});
  EXPECT_EQ(window->findChild<QDialog*>(QStringLiteral("restaurant-account-dialog")), nullptr);
  dc->close();
  dc->selectRestaurant(restaurants[0].as_object());
  spinEvents();
  info = panel->findChild<QAbstractButton*>(QStringLiteral("dispatch-shortcut-Bilgiler"));
  ASSERT_TRUE(info);
  ASSERT_TRUE(userClick(info));
  spinEvents();
  // The count is still the one from the courier's click, which shows that the second click took
  // the other path.
  EXPECT_EQ(opened.size(), 1u) << "a restaurant is not handed to the courier opener";
  auto* dialog = window->findChild<QDialog*>(QStringLiteral("restaurant-account-dialog"));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  dialog->reject();
  spinEvents();
}

}  // namespace

namespace {

// The header follows the focus (the courier's photo and name link, or the shop tile and the
// pickup area) and the assign button shows the loader while the submit runs.
TEST_F(PanelFixture, HeaderOfEachFaceAndTheLoaderOfTheAssignButton) {
  seed(1);
  start();
  open();
  dc->selectCourier(courierRecord("k1"));
  spinEvents();
  auto* photo = panel->findChild<QWidget*>(QStringLiteral("dispatch-courier-photo"));
  auto* tile = panel->findChild<QWidget*>(QStringLiteral("dispatch-restaurant-tile"));
  // Both faces share this label: it holds the courier's name, underlined as a link, and later the
  // restaurant's name without the underline.
  auto* name = panel->findChild<QLabel*>(QStringLiteral("dispatch-courier-name"));
  ASSERT_TRUE(photo && tile && name);
  EXPECT_TRUE(photo->isVisible());
  EXPECT_FALSE(tile->isVisible());
  EXPECT_EQ(name->text(), QStringLiteral("Ayşe Kaya"));
  EXPECT_TRUE(name->font().underline());
  auto* overline = panel->findChild<components::Overline*>();
  ASSERT_NE(overline, nullptr);
  EXPECT_EQ(overline->text(), QStringLiteral("KURYE"));

  dc->toggle(orderRecord("o00"));
  spinEvents();
  ASSERT_EQ(panel->tab(), 1);
  ASSERT_TRUE(panel->assignButton()->isEnabled());
  EXPECT_EQ(panel->assignButton()->text(), QStringLiteral("Ata"));
  // The assignment takes two requests. The dispatch settings are read first, and the assign
  // request goes out after they are answered, so the test has to answer them in that order.
  panel->run(DispatchAction::assign);
  spinEvents();
  // The closed-restaurant question reads the courier's dispatch settings first.
  const auto settings = http->matching("GET", "/couriers/k1/dispatch-settings");
  ASSERT_EQ(settings.size(), 1u);
  // An empty settings object is enough for the assignment to go on without a question.
  answer(settings[0], json::object{});
  ASSERT_TRUE(dc->busy());
  EXPECT_FALSE(panel->assignButton()->isEnabled());
  EXPECT_NE(order_list::buttonLoader(panel->assignButton()), nullptr);
  auto sent = pending("/force-assign");
  // Exactly one assign request may be waiting; a second one would mean that the order was
  // submitted twice.
  ASSERT_EQ(sent.size(), 1u);
  answer(sent[0], order("o00"));
  await(ws->refresh());
  spinEvents();
  EXPECT_FALSE(dc->busy());
  EXPECT_EQ(order_list::buttonLoader(panel->assignButton()), nullptr);

  dc->close();
  dc->selectRestaurant(restaurants[0].as_object());
  spinEvents();
  EXPECT_FALSE(photo->isVisible());
  EXPECT_TRUE(tile->isVisible());
  EXPECT_EQ(name->text(), QStringLiteral("Çiya"));
  EXPECT_FALSE(name->font().underline());
  EXPECT_EQ(overline->text(), QStringLiteral("RESTORAN"));
}

// "Havuza bırak" is a text button led by the group icon: its ink, read off the drawn panel,
// runs an icon's width beyond the label's text, in the brand colour.
TEST_F(PanelFixture, ThePoolButtonCarriesTheGroupIcon) {
  // The brand colour is later looked for in the drawn pixels, so the theme has to be applied
  // before the panel is created and painted.
  theme::applyDesktopTheme(*qApp);
  center["manualDispatchActionSettings"] = json::object{{"courierPoolEnabled", true}};
  seed(1);
  start();
  open();
  dc->selectRestaurant(restaurants[0].as_object());
  dc->toggle(orderRecord("o00"));
  spinEvents();
  QPushButton* pool = panel->poolButton();
  ASSERT_TRUE(pool && pool->isVisible());
  ASSERT_TRUE(pool->isEnabled());
  EXPECT_EQ(pool->text(), QStringLiteral("Havuza bırak"));
  const QImage shown = velmora::test::widgetPixels(window.get());
  const QRect box(pool->mapTo(window.get(), QPoint(0, 0)), pool->size());
  // Three pixels are trimmed from each side, so that the button's edge is not counted as ink of
  // the icon or the label.
  const QImage area = shown.copy(box.adjusted(3, 3, -3, -3));
  const int text = pool->fontMetrics().horizontalAdvance(pool->text());
  // A label without an icon spans at most about its own text width, so the 16 extra columns have
  // to come from the icon.
  EXPECT_GE(velmora::test::inkColumns(area), text + 16) << "the icon beside the " << text << " px label";
  int brandInk = 0;
  const QColor brand = theme::color(theme::brand);
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) {
      const QColor c = area.pixelColor(x, y);
      if (std::abs(c.red() - brand.red()) + std::abs(c.green() - brand.green()) + std::abs(c.blue() - brand.blue()) <
          40)
        ++brandInk;
    }
  EXPECT_GT(brandInk, 20) << "a brand-coloured text button";
}

// A package whose courier the workspace does not list shows its package state in the
// courier cell, as the order list does, never "Atanmadı"; a listed courier shows the name.
TEST_F(PanelFixture, ARowWithoutAListedCourierShowsThePackageState) {
  // Seeds no orders, so the two pushed below are the ones under test: o10 names k9, who is not in
  // the courier list, and o11 names the listed k1.
  seed(0);
  auto withCourier = [](const char* id, const char* courier, const char* status) {
    json::object o = order(QString::fromLatin1(id));
    o["status"] = status;
    o["activeCourierId"] = courier;
    return o;
  };
  orders.push_back(withCourier("o10", "k9", "PICKED_UP"));
  orders.push_back(withCourier("o11", "k1", "ASSIGNED"));
  start();
  open();
  dc->selectRestaurant(restaurants[0].as_object());
  spinEvents();
  // A restaurant in focus opens on tab 0, so the tab with the order rows is chosen explicitly.
  panel->selectTab(1);
  spinEvents();
  struct Case {
    const char* order;
    QString cell;
  };
  const Case cases[] = {{"o10", QStringLiteral("Paket alındı")}, {"o11", QStringLiteral("Ayşe Kaya")}};
  for (const auto& c : cases) {
    auto* row = panel->findChild<OrderRow*>(QStringLiteral("dispatch-order-") + c.order);
    ASSERT_TRUE(row) << c.order;
    // For the unlisted courier the row's spec carries no name, and the state text comes from the
    // row itself. value_or makes a missing name and an empty one count as the same.
    EXPECT_EQ(row->spec().courierName.value_or(QString()),
              c.cell == QStringLiteral("Paket alındı") ? QString() : c.cell);
    bool shown = false;
    for (auto* label : row->findChildren<QLabel*>()) shown = shown || label->text() == c.cell;
    EXPECT_TRUE(shown) << c.order;
    for (auto* label : row->findChildren<QLabel*>()) EXPECT_NE(label->text(), QStringLiteral("Atanmadı")) << c.order;
  }
}

}  // namespace
