// What a user sees of the signed-in window on an X server without a compositor, read from
// the screen's pixels: confirmations and the palette over the dimmed window, buttons that
// hold their text, side panels that hold their content, the notifications panel and the
// toasts where they belong. CTest runs this file under xvfb-run.

#include "shell_fixture.h"

#include "features/directory/accounts_view.h"
#include "features/addresses/dropoff_address_dialog.h"
#include "features/addresses/pin_picker.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/change_password_dialog.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/intervention_tile.h"
#include "features/interventions/notification_toast.h"
#include "features/interventions/notification_toasts.h"
#include "features/interventions/notifications_panel.h"
#include "features/restaurants/restaurant_prep_times.h"
#include "features/restaurants/restaurant_settings_panel.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "support/fit_check.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "shell/shell.h"

#include <QDir>
#include <QSet>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>

using velmora::test::clippedButtons;
using velmora::test::dimmedOver;
using velmora::test::inkColumns;
using velmora::test::overflowingParts;
using velmora::test::screenPixels;
using velmora::test::screenPixelsWhen;
using velmora::test::widgetPixels;

namespace {

// Whether `shown` is `under` dimmed by the theme's scrim, shaded besides by no more than a
// dialog card's shadow (the shadow lies around the card, its corners included).
bool dimmedUnderShadow(QColor shown, QColor under) {
  const QColor ink = theme::color(theme::scrim);
  const double scrim = ink.alphaF(), most = scrim + theme::color(theme::shadow).alphaF() * (1 - scrim);
  auto within = [&](int got, int inkPart, int underPart) {
    const double light = inkPart * scrim + underPart * (1 - scrim), dark = inkPart * most + underPart * (1 - most);
    return got >= std::min(light, dark) - 4 && got <= std::max(light, dark) + 4;
  };
  return within(shown.red(), ink.red(), under.red()) && within(shown.green(), ink.green(), under.green()) &&
         within(shown.blue(), ink.blue(), under.blue());
}

json::object intervention(const std::string& id, const std::string& at) {
  return json::object{{"id", id},         {"status", "OPEN"}, {"kind", "DELIVERY_SLA_RISK"}, {"priority", "HIGH"},
                      {"title", "Paket restoranda bekliyor"}, {"details", "Restoran 12 dakikadır kurye bekliyor."},
                      {"detectedAt", at}};
}

template <class T = QWidget>
T* shownTopLevel(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
  return nullptr;
}

class ShellScreen : public ShellFixture {
 protected:
  json::array open;

  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    ShellFixture::SetUp();
    theme::applyDesktopTheme(*qApp);
    restaurants.push_back(restaurant("r1", "Şahin Döner ve Lahmacun Salonu"));
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    orders.push_back(order("o1", 12, "r1", "Caferağa Mh. Moda Cd. No: 184 Daire 7, Kadıköy / İstanbul"));
    centre.on("GET", QStringLiteral("/dispatch-interventions"), [this](const http::Request&) {
      return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", open}}));
    });
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) static_cast<QDialog*>(w)->reject();
    settle();
    ShellFixture::TearDown();
  }
  // Shows the shell at the top-left corner of the screen and lets it paint.
  void show(int width, int height) {
    start(QStringLiteral("CENTER_STAFF"), "OWNER", width, height);
    shell->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    goLive();
  }
  void waitShown(QWidget* window) {
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    QTest::qWait(50);  // the X server's copy of the new window
  }
};

TEST_F(ShellScreen, ConfirmationAndPaletteShowTheWindowBehindDimmed) {
  show(1600, 1000);
  const QImage before = widgetPixels(shell.get());
  // A point of the dark rail and one of the light page, away from the centred cards.
  const QPoint rail(20, 500), page(300, 880);
  ASSERT_NE(before.pixelColor(rail), before.pixelColor(page));

  auto checkDimmed = [&](const char* what) {
    SCOPED_TRACE(what);
    const QImage screen = screenPixelsWhen([&](const QImage& s) {
      return dimmedOver(s.pixelColor(shell->mapToGlobal(rail)), before.pixelColor(rail)) &&
             dimmedOver(s.pixelColor(shell->mapToGlobal(page)), before.pixelColor(page));
    });
    for (QPoint at : {rail, page}) {
      const QColor shown = screen.pixelColor(shell->mapToGlobal(at));
      EXPECT_TRUE(dimmedOver(shown, before.pixelColor(at)))
          << "at " << at.x() << "," << at.y() << " shows " << shown.name().toStdString() << " over "
          << before.pixelColor(at).name().toStdString();
      EXPECT_GT(shown.lightness(), 10) << "not a black backdrop";
    }
    EXPECT_NE(screen.pixelColor(shell->mapToGlobal(rail)), screen.pixelColor(shell->mapToGlobal(page)))
        << "not one flat colour";
  };

  components::confirm(shell.get(), QStringLiteral("Oturumu kapat"), QStringLiteral("Oturumunuz kapanacak."),
                      QStringLiteral("Çıkış Yap"), true);
  auto* confirm = shownTopLevel<QDialog>(QStringLiteral("confirmDialog"));
  waitShown(confirm);
  checkDimmed("confirmation");
  confirm->reject();
  settle();

  ctrl(Qt::Key_K);
  auto* palette = shell->openPalette();
  waitShown(palette);
  checkDimmed("palette");
  palette->reject();
  settle();
}

TEST_F(ShellScreen, DialogButtonsHoldTheirText) {
  show(1600, 1000);
  for (const char* action : {"Tamam", "Çıkış Yap", "Uygula", "Başlat", "Yine de ata", "Onayla"}) {
    for (const bool danger : {false, true}) {
      SCOPED_TRACE(testing::Message() << action << (danger ? " (danger)" : ""));
      components::confirm(shell.get(), QStringLiteral("Emin misiniz?"), QStringLiteral("Bu işlem geri alınamaz."),
                          QString::fromUtf8(action), danger);
      auto* dialog = shownTopLevel<QDialog>(QStringLiteral("confirmDialog"));
      waitShown(dialog);
      // As a user sees it: the dialog active and its filled button holding the focus ring.
      dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("confirmAccept"));
      ASSERT_TRUE(accept && accept->hasFocus());
      settle();
      QTest::qWait(50);
      const QStringList clipped = clippedButtons(dialog);
      EXPECT_TRUE(clipped.isEmpty()) << clipped.join(u'\n').toStdString();
      // The whole of the label is on the screen: its ink spans the text's own width.
      for (QPushButton* button : {accept, dialog->findChild<QPushButton*>(QStringLiteral("confirmCancel"))}) {
        // The middle band of the button inside its border, clear of the rounded corners.
        const int band = button->height() * 3 / 10;
        const QRect inside = QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).adjusted(3, band, -3, -band);
        const int ink = inkColumns(screenPixels().copy(inside));
        const int text = button->fontMetrics().tightBoundingRect(button->text()).width();
        EXPECT_GE(ink, text - 2) << button->text().toStdString() << " shows " << ink << " of " << text << " px";
      }
      dialog->reject();
      settle();
    }
  }
  account_dialogs::showChangePassword(shell.get(), *api);
  settle();
  QDialog* change = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<ChangePasswordDialog*>(w); d && d->isVisible()) change = d;
  waitShown(change);
  EXPECT_EQ(clippedButtons(change), QStringList()) << "Şifre Değiştir";
  change->reject();
  settle();
}

// Every dialog stands as the kit's card over the dimmed window: no window frame and no
// square corner; just outside each rounded corner the screen shows the window dimmed (under
// the card's shadow).
TEST_F(ShellScreen, EveryDialogIsACardWithRoundCornersOverTheDimmedWindow) {
  show(1600, 1000);
  const QImage before = widgetPixels(shell.get());
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* title;  // the title the dialog shows on its first line, when it has one
  };
  Workspace& ws = shell->workspace();
  const json::object order = orders[0].as_object();
  const json::object courierRow{{"courierId", "k1"}, {"fullName", "Işıl Çelik"}};  // a row of the couriers' settings list
  const std::vector<Case> cases = {
      {"pin-picker", [&] { pin_picker::pickDeliveryPin(shell.get(), QStringLiteral("Moda Cd. No: 184"), std::nullopt, std::nullopt, 15); },
       "Binanın Girişini İşaretleyin"},
      {"address-change", [&] { dropoff_address::showDropoffAddressDialog(shell.get(), ws, order); }, "Adres Değiştir"},
      {"courier-settings-dialog", [&] { all_couriers_settings::showCourierSettings(shell.get(), ws, courierRow); }, nullptr},
      {"restaurant-settings", [&] { all_restaurants::showRestaurantSettings(shell.get(), ws, QStringLiteral("r1")); }, nullptr},
      {"prep-times-dialog", [&] { restaurant_prep_times::showRestaurantPrepTimes(shell.get(), ws, QStringLiteral("r1")); }, nullptr},
      {"shortcuts", [&] { shell->showShortcuts(); }, nullptr},
      {"change-password", [&] { account_dialogs::showChangePassword(shell.get(), *api); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSet<QWidget*> earlier = [] {
      QSet<QWidget*> shown;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown.insert(w);
      return shown;
    }();
    ASSERT_NO_THROW(c.open());
    settle();
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && !earlier.contains(d)) dialog = d;
    waitShown(dialog);
    const QRect box(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    const QList<QPoint> corners{box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    const QImage screen = screenPixelsWhen([&](const QImage& s) {
      for (const QPoint corner : corners)
        if (!dimmedUnderShadow(s.pixelColor(corner), before.pixelColor(shell->mapFromGlobal(corner)))) return false;
      return true;
    });
    for (const QPoint corner : corners) {
      const QPoint at = shell->mapFromGlobal(corner);
      const QColor shown = screen.pixelColor(corner);
      EXPECT_TRUE(dimmedUnderShadow(shown, before.pixelColor(at)))
          << "corner at " << at.x() << "," << at.y() << " shows " << shown.name().toStdString() << " over "
          << before.pixelColor(at).name().toStdString();
    }
    // A little inside the corner, the card itself.
    const QPoint inside = box.topLeft() + QPoint(12, 12);
    EXPECT_FALSE(dimmedOver(screen.pixelColor(inside), before.pixelColor(shell->mapFromGlobal(inside))));
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint) << "no window frame";
    if (c.title) {
      // Without the frame's title the dialog shows it itself, once.
      int shownTitles = 0;
      for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QString::fromUtf8(c.title)) ++shownTitles;
      EXPECT_EQ(shownTitles, 1);
    }
    dialog->reject();
    settle();
  }
}

TEST_F(ShellScreen, SidePanelsHoldTheirContentAtTheDefaultAndTheNarrowestWindow) {
  show(1600, 1000);
  // The default window, then the narrowest the window placement allows.
  for (const QSize size : {QSize(1600, 1000), QSize(1100, 700)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    shell->resize(size);
    settle();

    shell->navigate(1);
    shell->selectOrder(orders[0].as_object());
    settle();
    SidePanel* detail = shell->detailPanel();
    ASSERT_TRUE(detail && detail->isVisible());
    EXPECT_EQ(overflowingParts(detail), QStringList()) << "order detail";

    SidePanel* courierPanel = courierPanelWithHistory(QStringLiteral("k1"));
    ASSERT_TRUE(courierPanel);
    EXPECT_EQ(overflowingParts(courierPanel), QStringList()) << "courier detail with its order history";

    shell->navigate(3);
    settle();
    AccountsView* restaurantsView = nullptr;
    for (auto* v : shell->findChildren<AccountsView*>())
      if (!v->courier() && v->isVisible()) restaurantsView = v;
    ASSERT_TRUE(restaurantsView);
    restaurantsView->select(QStringLiteral("r1"));
    settle();
    auto* restaurantPanel = restaurantsView->findChild<SidePanel*>(QStringLiteral("inline-detail-panel"));
    ASSERT_TRUE(restaurantPanel);
    if (auto* edit = restaurantPanel->findChild<QAbstractButton*>(QStringLiteral("service-price-edit-hizmet-bedeli"));
        edit && edit->isVisibleTo(restaurantPanel)) {
      QTest::mouseClick(edit, Qt::LeftButton);
      settle();
    }
    auto* bands = restaurantPanel->findChild<QWidget*>(QStringLiteral("service-price-bands"));
    ASSERT_TRUE(bands);
    QTest::mouseClick(bands, Qt::LeftButton);
    settle();
    auto* km = restaurantPanel->findChild<QWidget*>(QStringLiteral("service-price-km-0"));
    ASSERT_TRUE(km && km->isVisibleTo(restaurantPanel));
    EXPECT_EQ(overflowingParts(restaurantPanel), QStringList()) << "distance-band fee form";
    // (Each screen is made afresh, without a selection, at its next visit.)
    shell->navigate(1);
    settle();
  }
}

TEST_F(ShellScreen, NotificationsPanelGrowsWithItsRowsUpToItsBound) {
  for (int i = 0; i < 9; ++i) open.push_back(intervention("n" + std::to_string(i), "2026-03-10T08:5" + std::to_string(i) + ":00Z"));
  show(1600, 1000);
  ASSERT_TRUE(shell->alerts().loaded());
  shell->setNotifications(true);
  settle();
  NotificationsPanel* panel = shell->notificationsPanel();
  ASSERT_TRUE(panel->isVisible());
  ASSERT_EQ(panel->tiles().size(), 9);
  const int bound = int(shell->height() * 0.7);
  const int rowHeight = panel->tiles().front()->height();
  EXPECT_EQ(panel->height(), std::min(bound, panel->naturalHeight()));
  // As many rows as the bound lets in are on screen, not two and a half.
  int whole = 0;
  const QRect shown = panel->rect();
  for (auto* tile : panel->tiles())
    if (shown.contains(QRect(tile->mapTo(panel, QPoint(0, 0)), tile->size()))) ++whole;
  EXPECT_GE(whole, std::min(9, (bound - 60) / rowHeight - 1));

  // A window tall enough shows all nine without scrolling.
  shell->setNotifications(false);
  shell->resize(1600, 9 * rowHeight * 2);
  settle();
  shell->setNotifications(true);
  settle();
  EXPECT_EQ(panel->height(), panel->naturalHeight());
  EXPECT_EQ(panel->findChild<QScrollArea*>(QStringLiteral("notifications-list"))->verticalScrollBar()->maximum(), 0);
}

TEST_F(ShellScreen, ToastsStandSixtyFromTheTopAndEightApart) {
  open = json::array{intervention("a", "2026-03-10T08:50:00Z")};
  show(1600, 1000);
  ASSERT_TRUE(shell->alerts().loaded());
  shell->navigate(1);  // the order list leaves the page background under the toasts
  auto arrive = [this](json::array next) {
    open = std::move(next);
    shell->workspace().events().add(json::object{{"type", "dispatch.intervention.updated"},
                                                 {"payload", json::object{{"interventionId", "x"}, {"status", "OPEN"}}}});
    clock.advance(InterventionAlerts::kEventDelayMs);
    settle();
    clock.advance(400);  // the cards' arrival
    settle();
  };
  arrive(json::array{intervention("a", "2026-03-10T08:50:00Z"), intervention("b", "2026-03-10T08:55:00Z")});
  arrive(json::array{intervention("a", "2026-03-10T08:50:00Z"), intervention("b", "2026-03-10T08:55:00Z"),
                     intervention("c", "2026-03-10T08:56:00Z")});
  ASSERT_EQ(shell->notificationToasts()->cards().size(), 2);
  QTest::qWait(50);
  const QImage screen = screenPixels();
  screen.copy(QRect(shell->mapToGlobal(QPoint(shell->width() - 420, 0)), QSize(420, 420)))
      .save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/screens/toasts.png"));
  // Where each card stands in the window, and what the screen shows just inside its top
  // edge and its left edge (past the 4 px stripe): the white card itself, not a see-through
  // margin over the page.
  const auto cards = shell->notificationToasts()->cards();
  int expectedTop = 60;
  for (auto* card : cards) {
    const QRect box(card->mapTo(shell.get(), QPoint(0, 0)), card->size());
    EXPECT_EQ(box.top(), expectedTop);
    EXPECT_EQ(box.right() + 1, shell->width() - 16);
    const QPoint inside = shell->mapToGlobal(QPoint(box.left() + 8, box.top() + 3));
    // White, or at most the faint edge of the shadow of the card above.
    const QColor at = screen.pixelColor(inside);
    EXPECT_TRUE(at.red() >= 250 && at.green() >= 250 && at.blue() >= 250) << at.name().toStdString();
    if (card != cards.front()) {
      const QPoint gap = shell->mapToGlobal(QPoint(box.left() + 8, box.top() - 4));
      EXPECT_NE(screen.pixelColor(gap), QColor(Qt::white)) << "the 8 px between two cards";
    }
    expectedTop = box.bottom() + 1 + 8;
  }
  // Under the last card a faint shadow: a few steps darker than the page further down,
  // never a dark band.
  const QRect last(cards.back()->mapTo(shell.get(), QPoint(0, 0)), cards.back()->size());
  const QColor shadow = screen.pixelColor(shell->mapToGlobal(QPoint(last.center().x(), last.bottom() + 4)));
  const QColor page = screen.pixelColor(shell->mapToGlobal(QPoint(last.center().x(), last.bottom() + 40)));
  EXPECT_LT(shadow.lightness(), page.lightness()) << "a shadow under the card";
  EXPECT_LE(page.lightness() - shadow.lightness(), 30) << shadow.name().toStdString() << " over " << page.name().toStdString();
}

TEST_F(ShellScreen, ANoticeWithAnActionClosesByItsCloseControl) {
  show(1600, 1000);
  bool opened = false;
  components::notice(shell.get(), QStringLiteral("Yeni mesaj var"), false, QStringLiteral("Aç"), [&] { opened = true; });
  settle();
  auto* host = components::NoticeHost::of(shell.get());
  ASSERT_TRUE(host->current());
  QTest::qWait(50);
  auto* close = host->current()->findChild<QAbstractButton*>(QStringLiteral("noticeClose"));
  ASSERT_TRUE(close && close->isVisible());
  EXPECT_EQ(clippedButtons(host->current()), QStringList());
  EXPECT_TRUE(host->current()->geometry().contains(close->mapTo(shell.get(), close->rect().center())));
  QTest::mouseClick(close, Qt::LeftButton);
  settle();
  EXPECT_EQ(host->current(), nullptr);
  EXPECT_FALSE(opened);
}

// Every destination of the rail and every settings group as the screen shows them, for a
// look (<build>/test-output/screens/); the buttons on them hold their text.
TEST_F(ShellScreen, EveryDestinationAndSettingsGroupOnScreen) {
  show(1600, 1000);
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/screens");
  QDir().mkpath(dir);
  auto shoot = [&](const QString& name) {
    settle();
    QTest::qWait(30);
    screenPixels().copy(QRect(shell->mapToGlobal(QPoint(0, 0)), shell->size())).save(dir + u'/' + name + QStringLiteral(".png"));
    EXPECT_EQ(clippedButtons(shell.get(), 4), QStringList()) << name.toStdString();
  };
  for (int screen = 0; screen < 8; ++screen) {
    shell->navigate(screen);
    shoot(QStringLiteral("screen-%1").arg(screen));
  }
  for (const char* group : {"setup", "invite", "operations", "dispatch", "zones", "all-restaurants", "all-couriers",
                            "shifts", "map", "accounts", "test-couriers", "app", "balance"}) {
    shell->navigate(7, QString::fromLatin1(group));
    shoot(QStringLiteral("settings-%1").arg(QLatin1String(group)));
  }
  shell->resize(1100, 700);
  shell->navigate(7, QStringLiteral("dispatch"));
  shoot(QStringLiteral("settings-dispatch-narrow"));
}

}  // namespace

namespace {

// The order detail fits its panel at the narrowest width the panel allows, in a 1000 x 700
// window: while its record loads, with a reply that lacks the order's fields and in each
// state of the order, nothing in it scrolls
// sideways or ends past the panel, every button holds its text, and each shown button of
// the command bar lies wholly inside the panel on the screen.
TEST_F(ShellScreen, TheOrderDetailFitsTheNarrowestPanel) {
  prefs.setValue(QStringLiteral("detail.width"), shell::kDetailMin);
  std::optional<json::object> record;  // none: the detail's read stays unanswered
  centre.on("GET", QStringLiteral("/orders/o1"), [&record](const http::Request&) -> std::optional<http::Response> {
    if (!record) return std::nullopt;
    return velmora::test::FakeCentre::reply(*record);
  });
  show(1000, 700);
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/screens");
  QDir().mkpath(dir);
  json::object order = orders[0].as_object();
  order["orderAmountKurus"] = 125000;
  order["collectionMethod"] = "CASH";
  order["collectionAmountKurus"] = 125000;
  order["customer"] = json::object{{"fullName", "Ayşegül Karadağlıoğlu"}, {"phone", "+90 532 123 45 67"}};
  order["source"] = "MANUAL";
  struct State {
    const char* name;
    const char* status;
    const char* courier;
  };
  for (const State& state : {State{"loading", nullptr, nullptr}, State{"bare", "", nullptr},
                             State{"waiting", "CREATED", nullptr}, State{"assigned", "ASSIGNED", "k1"},
                             State{"delivered", "DELIVERED", "k1"}, State{"cancelled", "CANCELLED", nullptr}}) {
    SCOPED_TRACE(state.name);
    if (state.status && !*state.status) {
      record = json::object{};  // a reply without the order's fields
    } else if (state.status) {
      order["status"] = state.status;
      order["activeCourierId"] = state.courier ? json::value(state.courier) : json::value(nullptr);
      record = order;
    }
    shell->navigate(1);
    shell->selectOrder(orders[0].as_object());
    settle();
    QTest::qWait(100);
    settle();
    SidePanel* detail = shell->detailPanel();
    ASSERT_TRUE(detail && detail->isVisible());
    EXPECT_LE(detail->width(), int(shell::kDetailMin) + 1);
    screenPixels()
        .copy(QRect(shell->mapToGlobal(QPoint(0, 0)), shell->size()))
        .save(dir + QStringLiteral("/order-detail-narrow-") + QLatin1String(state.name) + QStringLiteral(".png"));
    EXPECT_TRUE(overflowingParts(detail).isEmpty()) << overflowingParts(detail).join(u'|').toStdString();
    EXPECT_TRUE(clippedButtons(detail, 4).isEmpty()) << clippedButtons(detail, 4).join(u'|').toStdString();
    const QRect panel(detail->mapTo(shell.get(), QPoint(0, 0)), detail->size());
    for (const char* key :
         {"order-assign", "order-change-courier", "order-more", "order-delivered-assign", "order-delivered-back"}) {
      auto* button = detail->findChild<QWidget*>(QLatin1String(key));
      if (!button || !button->isVisibleTo(detail)) continue;
      const QRect shown(button->mapTo(shell.get(), QPoint(0, 0)), button->size());
      EXPECT_TRUE(panel.contains(shown)) << key << " at " << shown.x() << "+" << shown.width() << " in " << panel.x()
                                         << "+" << panel.width();
    }
    shell->clearSelectedOrder();
    settle();
  }
}

}  // namespace
