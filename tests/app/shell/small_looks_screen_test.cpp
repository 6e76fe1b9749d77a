// Small looks of the signed-in window as a user sees them on an X server without a
// compositor, at the default and the smallest window size: badges on their glyphs and
// tokens, the map's filter menu beside the side panels and under scrims, message bubbles,
// headers that follow their records, where settings pages start, cards whose content keeps
// inside their border, and dialogs and panels as high as what they hold. CTest runs this
// file under xvfb-run.

#include "support/look_check.h"
#include "support/screen_fixture.h"

#include "features/entry/center_signup.h"
#include "features/interventions/intervention_tile.h"
#include "features/interventions/notifications_panel.h"
#include "features/livemap/courier_strip.h"
#include "features/livemap/courier_strip_row.h"
#include "features/livemap/live_view.h"
#include "features/map/map_letter_button.h"
#include "features/map/map_marker_filter_button.h"
#include "features/messages/message_bubble.h"
#include "features/messages/message_text.h"
#include "features/setup/invitations.h"
#include "features/setup/membership_requests.h"
#include "features/setup/setup_wizard.h"
#include "kit/modal.h"
#include "kit/count_badge.h"
#include "kit/filter_tabs.h"
#include "kit/page_heading.h"
#include "kit/search_field.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "support/fit_check.h"
#include "support/press_check.h"
#include "support/wait_until.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QListView>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

using velmora::test::inkIn;
using velmora::test::kWindowSizes;
using velmora::test::screenPixels;
using velmora::test::shownRect;
using velmora::test::sizeName;
using velmora::test::userClick;
using velmora::test::waitUntil;
using velmora::test::widgetPixels;
using velmora::test::xdo;

namespace {

// Whether two colours differ by more than a few steps.
bool apart(QColor a, QColor b, int steps = 24) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > steps;
}

class SmallLooks : public velmora::test::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    restaurants.push_back(restaurant("r1", "Şahin Döner ve Lahmacun Salonu"));
    restaurants.push_back(restaurant("r2", "Moda Balıkçısı"));
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    couriers.push_back(courier("k2", "Burak Doğan", "5302223344"));
    for (auto& c : couriers) c.as_object()["status"] = "ACTIVE";
    orders.push_back(order("o1", 12, "r1", "Caferağa Mh. Moda Cd. No: 184 Daire 7, Kadıköy / İstanbul"));
    centre.supportThreads.push_back(
        json::object{{"id", "t1"}, {"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", 3}});
    centre.membershipRequests.push_back(json::object{{"id", "m1"},
                                                     {"centerId", "c1"},
                                                     {"kind", "COURIER"},
                                                     {"status", "PENDING"},
                                                     {"fullName", "Deniz Aksoy"},
                                                     {"phone", "5304445566"}});
    // The support conversation: a courier's short message and the centre's answer.
    centre.on("GET", QStringLiteral("/t1/messages"), [](const http::Request&) {
      return std::optional(velmora::test::FakeCentre::reply(json::parse(R"([
        {"id":"m1","body":"Merhaba, paketi teslim ettim.","senderRole":"COURIER","senderName":"Işıl Çelik",
         "senderUserId":"k1","createdAt":"2026-03-10T08:01:00.000Z"},
        {"id":"m2","body":"Buyurun, dinliyoruz.","senderRole":"COURIER","senderName":"Işıl Çelik",
         "senderUserId":"k1","createdAt":"2026-03-10T08:02:00.000Z"}])")));
    });
  }

  void shoot(QWidget* window, const QString& name) {
    const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/small-looks");
    QDir().mkpath(dir);
    settle();
    QTest::qWait(30);
    screenPixels().copy(onScreen(window)).save(dir + u'/' + name + QStringLiteral(".png"));
  }

  template <class T>
  T* shown(const QString& name = QString()) const {
    for (T* v : shell->findChildren<T*>(name))
      if (v->isVisible()) return v;
    return nullptr;
  }

  // Opens the messages panel's first conversation with a press on its row.
  bool openFirstThread() {
    shell->setMessages(true);
    settle();
    if (shown<MessageBubble>(QStringLiteral("message-m2"))) return true;  // still open from before
    auto* threads = shown<QWidget>(QStringLiteral("panel-threads"));
    auto* list = threads ? threads->findChild<QListView*>() : nullptr;
    if (!list || !waitUntil([&] { return list->model() && list->model()->rowCount() > 0; })) return false;
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    settle();
    return waitUntil([&] { return shown<MessageBubble>(QStringLiteral("message-m2")) != nullptr; });
  }

  LiveView* live() {
    shell->navigate(0);
    settle();
    return shown<LiveView>();
  }
};

// The dispatch panel's "Mesaj" count stands on the top right corner of its envelope, over no
// more of the glyph's ink than its corner; the header shows the restaurant's name whole
// above its address line.
TEST_F(SmallLooks, TheMessageCountStandsOnTheEnvelopesCornerAndTheHeaderShowsItsName) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    LiveView* page = live();
    ASSERT_TRUE(page);
    page->selectCourier(couriers[0].as_object());
    settle();
    auto* cell = shown<QPushButton>(QStringLiteral("dispatch-shortcut-Mesaj"));
    auto* badge = shown<components::CountBadge>(QStringLiteral("dispatch-shortcut-badge-Mesaj"));
    ASSERT_TRUE(cell && badge);
    shoot(shell.get(), QStringLiteral("dispatch-courier-") + sizeName(size));
    // the glyph's ink with the badge hidden, the badge where it stands
    badge->hide();
    settle();
    const QImage bare = widgetPixels(cell);
    badge->show();
    settle();
    const QColor ground = bare.pixelColor(2, bare.height() / 2);
    auto* glyph = cell->findChild<QLabel*>(QStringLiteral("dispatch-shortcut-glyph"));
    ASSERT_TRUE(glyph);
    const QRect glyphBox(glyph->mapTo(cell, QPoint(0, 0)), glyph->size());
    const QRect ink = inkIn(bare, glyphBox, ground);
    ASSERT_FALSE(ink.isEmpty());
    const QRect over = ink & badge->geometry();
    EXPECT_LE(over.width(), 3) << "the badge lies over the envelope: ink " << ink.x() << ',' << ink.y() << ' '
                               << ink.width() << 'x' << ink.height() << ", badge " << badge->x() << ',' << badge->y();
    EXPECT_LE(over.height(), badge->height() / 2 + 1);
    EXPECT_TRUE(cell->rect().contains(badge->geometry())) << "the badge whole in its cell";
    shell->escape();
    settle();

    // A restaurant's panel: the overline, the name and the address line one under another,
    // the name as high as its text.
    page->selectRestaurant(restaurants[0].as_object());
    settle();
    auto* header = shown<QWidget>(QStringLiteral("dispatch-header"));
    auto* name = shown<QLabel>(QStringLiteral("dispatch-courier-name"));
    auto* subtitle = header ? header->findChild<QLabel*>(QStringLiteral("panelSubtitle")) : nullptr;
    ASSERT_TRUE(header && name && subtitle && subtitle->isVisible());
    shoot(shell.get(), QStringLiteral("dispatch-restaurant-") + sizeName(size));
    EXPECT_GE(name->height(), name->fontMetrics().height()) << "the name is cut";
    EXPECT_GE(subtitle->height(), subtitle->fontMetrics().height()) << "the address line is cut";
    EXPECT_GE(subtitle->y(), name->y() + name->height()) << "the address line lies over the name";
    shell->escape();
    settle();
  }
}

// The courier strip's tiles show each courier's token with its unread count on it, whole in
// the tile and in the row, the chosen courier's enlarged token with its halo too.
TEST_F(SmallLooks, TheStripShowsEveryTokenWholeWithItsUnreadCount) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    LiveView* page = live();
    ASSERT_TRUE(page);
    for (const bool chosen : {false, true}) {
      if (chosen) page->selectCourier(couriers[0].as_object());
      settle();
      auto* strip = shown<CourierStrip>();
      ASSERT_TRUE(strip);
      ASSERT_TRUE(waitUntil(
          [&] { return strip->tile(QStringLiteral("k1")) && strip->tile(QStringLiteral("k1"))->unread() == 3; }));
      shoot(shell.get(), QStringLiteral("strip-%1-%2").arg(chosen ? "chosen" : "plain", sizeName(size)));
      for (const QString& id : {QStringLiteral("k1"), QStringLiteral("k2")}) {
        const CourierStripTile* tile = strip->tile(id);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->selected(), chosen && id == QLatin1String("k1"));
        const QRect box = strip->tileRect(id);
        const QRect ink = tile->tokenInk().toAlignedRect().translated(box.topLeft());
        EXPECT_TRUE(box.contains(ink)) << id.toStdString() << ": the token stands out of its tile";
        const QRect inView(strip->tiles()->mapTo(strip->row()->viewport(), ink.topLeft()), ink.size());
        EXPECT_TRUE(strip->row()->viewport()->rect().contains(inView))
            << id.toStdString() << ": the row cuts the token";
      }
    }
    shell->escape();
    settle();
  }
}

// The map's filter menu stands beside the side panels: a panel that opens over its place
// closes it, as leaving the page does, so "F" never leaves the view with the menu open; Esc
// closes the menu before the panel under it; and a scrim over the window dims it.
TEST_F(SmallLooks, TheMapFilterMenuKeepsBesideSidePanelsAndUnderScrims) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    LiveView* page = live();
    ASSERT_TRUE(page);
    auto* filter = shown<MapMarkerFilterButton>();
    ASSERT_TRUE(filter);
    const auto open = [&] {
      if (!filter->isMenuOpen()) EXPECT_TRUE(userClick(filter->anchor()));
      settle();
      return filter->isMenuOpen();
    };

    // The dispatch panel, then the messages panel, opening over the menu's place.
    ASSERT_TRUE(open());
    page->selectCourier(couriers[0].as_object());
    settle();
    EXPECT_FALSE(filter->isMenuOpen()) << "the menu stays over the dispatch panel";
    shoot(shell.get(), QStringLiteral("filter-dispatch-") + sizeName(size));
    shell->escape();
    settle();
    ASSERT_TRUE(open());
    shell->setMessages(true);
    settle();
    EXPECT_FALSE(filter->isMenuOpen()) << "the menu stays over the messages panel";
    shell->setMessages(false);
    settle();

    // Opened beside an open panel, it stands beside it; Esc closes the menu, not the panel.
    page->selectCourier(couriers[0].as_object());
    settle();
    if (filter->anchor()->visibleRegion().isEmpty()) {
      shell->escape();
      settle();
    } else {
      ASSERT_TRUE(open());
      auto* panel = shown<QWidget>(QStringLiteral("dispatch-panel"));
      ASSERT_TRUE(panel);
      EXPECT_FALSE(shownRect(panel).intersects(filter->menu()->geometry())) << "the menu lies over the panel";
      QTest::keyClick(shell->windowHandle(), Qt::Key_Escape);
      settle();
      EXPECT_FALSE(filter->isMenuOpen()) << "Esc leaves the menu open";
      EXPECT_TRUE(panel->isVisible()) << "Esc closed the panel before the menu";
      shell->escape();
      settle();
    }

    // The command palette's scrim dims the open menu as it dims the rest of the window.
    ASSERT_TRUE(open());
    QWidget* menu = filter->menu();
    const QRect menuOnScreen = onScreen(menu);
    const QPoint probe = menuOnScreen.topLeft() + QPoint(menu->width() / 2, 6);
    const QColor before = screenPixels().pixelColor(probe);
    shell->palette();
    settle();
    ASSERT_TRUE(shell->openPalette());
    const QImage dimmed = velmora::test::screenPixelsWhen(
        [&](const QImage& shown) { return apart(shown.pixelColor(probe), before, 12); });
    shoot(shell.get(), QStringLiteral("filter-palette-") + sizeName(size));
    EXPECT_TRUE(velmora::test::dimmedOver(dimmed.pixelColor(probe), before))
        << "the menu stands undimmed over the palette's scrim: " << dimmed.pixelColor(probe).name().toStdString()
        << " over " << before.name().toStdString();
    shell->openPalette()->reject();
    settle();
    if (filter->isMenuOpen()) filter->toggleMenu();
    settle();
  }
}

// Message bubbles show their text where the sender's name and time start, and a short
// message on one line in a bubble as wide as it.
TEST_F(SmallLooks, BubblesAlignTheirTextAndKeepAShortMessageOnOneLine) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    ASSERT_TRUE(openFirstThread());
    shoot(shell.get(), QStringLiteral("bubbles-") + sizeName(size));
    auto* bubble = shown<MessageBubble>(QStringLiteral("message-m2"));
    auto* body = bubble->findChild<MessageText*>();
    QLabel* sender = nullptr;
    QLabel* date = nullptr;
    for (auto* l : bubble->findChildren<QLabel*>()) {
      if (l->text() == QStringLiteral("Işıl Çelik"))
        sender = l;
      else if (!l->text().isEmpty() && l->isVisible() && l->text().contains(u':'))
        date = l;
    }
    ASSERT_TRUE(body && sender && date);
    // where each one's ink starts, on the screen
    const QImage pixels = screenPixels();
    const QRect box = onScreen(bubble->findChild<QWidget*>(QStringLiteral("bubble")));
    const QColor ground = pixels.pixelColor(box.left() + 4, box.center().y());
    const auto inkLeft = [&](QWidget* w) { return inkIn(pixels, onScreen(w), ground).left(); };
    const int senderAt = inkLeft(sender), bodyAt = inkLeft(body), dateAt = inkLeft(date);
    EXPECT_LE(std::abs(bodyAt - senderAt), 2) << "the text starts " << bodyAt - senderAt << " px from the name";
    EXPECT_LE(std::abs(bodyAt - dateAt), 2) << "the text starts " << bodyAt - dateAt << " px from the time";
    EXPECT_EQ(body->document()->firstBlock().layout()->lineCount(), 1) << "\"Buyurun, dinliyoruz.\" wraps";
    EXPECT_LE(body->height(), body->fontMetrics().lineSpacing() + 4) << "the body is " << body->height() << " px high";
    shell->setMessages(false);
    settle();
  }
}

// An open conversation's header follows its courier's record: a renamed courier shows the
// new name with the next refresh, on the messages panel and on the messages screen.
TEST_F(SmallLooks, AnOpenConversationsHeaderFollowsARenamedCourier) {
  show(kWindowSizes[0]);
  ASSERT_TRUE(openFirstThread());
  const auto titles = [&] {
    QStringList out;
    for (auto* header : shell->findChildren<PanelHeader*>())
      if (header->isVisible())
        if (auto* t = header->findChild<QLabel*>(QStringLiteral("panelTitle"))) out << t->text();
    return out;
  };
  ASSERT_TRUE(titles().contains(QStringLiteral("Işıl Çelik")));
  couriers[0].as_object()["fullName"] = "Işıl Çelik Aydın";
  shell->workspace().refresh();
  settle();
  EXPECT_TRUE(waitUntil([&] { return titles().contains(QStringLiteral("Işıl Çelik Aydın")); }))
      << titles().join(u'|').toStdString();
  EXPECT_FALSE(titles().contains(QStringLiteral("Işıl Çelik")));
  shell->setMessages(false);
  settle();
}

// Every page of the settings starts at the same place: its title where the others' stands.
TEST_F(SmallLooks, EverySettingsPageStartsWhereTheOthersStart) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    const auto titleAt = [&](const QString& group) -> std::optional<QPoint> {
      shell->navigate(7, group);
      settle();
      for (auto* heading : shell->findChildren<components::PageHeading*>())
        if (heading->isVisible() && heading->titleLabel()->isVisible())
          return heading->titleLabel()->mapTo(shell.get(), QPoint(0, 0));
      return std::nullopt;
    };
    const std::optional<QPoint> at = titleAt(QStringLiteral("dispatch"));
    ASSERT_TRUE(at);
    for (const char* group : {"operations", "all-restaurants", "all-couriers", "test-couriers", "app"}) {
      const std::optional<QPoint> other = titleAt(QString::fromLatin1(group));
      ASSERT_TRUE(other) << group;
      EXPECT_EQ(*other, *at) << group << " starts " << other->x() - at->x() << " px right and " << other->y() - at->y()
                             << " px lower";
      shoot(shell.get(), QStringLiteral("settings-%1-%2").arg(QLatin1String(group), sizeName(size)));
    }
  }
}

// Ayarlar → Sipariş Dağıtımı: the "Gelişmiş" row keeps inside its card, whose border runs
// on beside it as beside every other row.
TEST_F(SmallLooks, TheAdvancedRowKeepsInsideItsCardsBorder) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    shell->navigate(7, QStringLiteral("dispatch"));
    settle();
    auto* card = shown<QWidget>(QStringLiteral("settings-h3-dispatch"));
    auto* advanced = shown<QPushButton>(QStringLiteral("h3-dispatch-advanced"));
    ASSERT_TRUE(card && advanced);
    for (QScrollArea* area = nullptr; !area;) {
      for (QWidget* p = card->parentWidget(); p && !area; p = p->parentWidget()) area = qobject_cast<QScrollArea*>(p);
      if (area) area->ensureWidgetVisible(advanced, 0, 40);
      break;
    }
    settle();
    shoot(shell.get(), QStringLiteral("settings-advanced-") + sizeName(size));
    const QImage pixels = screenPixels();
    const QRect box = onScreen(card);
    const QRect row = onScreen(advanced);
    const int title = onScreen(card).top() + 24;  // beside the card's title
    for (const int x : {box.left(), box.right()}) {
      const QColor border = pixels.pixelColor(x, title);
      for (int y = row.top(); y <= row.bottom(); ++y)
        EXPECT_FALSE(apart(pixels.pixelColor(x, y), border, 12))
            << "the border at x " << x - box.left() << " is " << pixels.pixelColor(x, y).name().toStdString()
            << " beside the row, " << border.name().toStdString() << " beside the title";
    }
  }
}

// A dialog's card as high as what it shows: no empty band under the last line above its
// buttons.
TEST_F(SmallLooks, MembershipAndInviteDialogsAreAsHighAsTheirContent) {
  for (const QSize size : kWindowSizes) {
    show(size);
    Workspace& ws = shell->workspace();
    const json::object m1 = centre.membershipRequests[0].as_object();
    const std::vector<std::pair<const char*, std::function<void()>>> dialogs = {
        {"reject", [&] { invite::rejectMembership(shell.get(), ws, m1); }},
        {"invite", [&] { invite::showInviteDialog(shell.get(), ws); }},
    };
    for (const auto& [name, open] : dialogs) {
      SCOPED_TRACE(testing::Message() << name << " at " << sizeName(size).toStdString());
      QDialog* dialog = opened(open);
      ASSERT_TRUE(dialog);
      // the lowest button and the lowest thing shown above the buttons
      QRect buttons;
      for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && b->window() == dialog) buttons |= QRect(b->mapTo(dialog, QPoint(0, 0)), b->size());
      ASSERT_FALSE(buttons.isEmpty());
      int lowest = 0;
      for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisible() || qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QPushButton*>(w) ||
            !w->visibleRegion().boundingRect().isValid())
          continue;
        bool leaf = true;
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
          leaf = leaf && !child->isVisible();
        const QRect seen = w->visibleRegion().boundingRect().translated(w->mapTo(dialog, QPoint(0, 0)));
        if (leaf && seen.bottom() < buttons.top()) lowest = std::max(lowest, seen.bottom());
      }
      shoot(dialog, QStringLiteral("dialog-%1-%2").arg(QLatin1String(name), sizeName(size)));
      EXPECT_LE(buttons.top() - lowest, 40) << "an empty band of " << buttons.top() - lowest << " px above the buttons";
      closeDialogs();
    }
  }
}

// The sign-up form's button row ends where its fields end.
TEST_F(SmallLooks, TheSignUpButtonEndsWithTheFieldColumn) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    QDialog* dialog = opened([&] { center_signup::showCenterSignUp(shell.get(), *api); });
    ASSERT_TRUE(dialog);
    auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("center-signup-submit"));
    ASSERT_TRUE(submit && submit->isVisible());
    int fieldsRight = 0;
    for (auto* field : dialog->findChildren<QLineEdit*>())
      if (field->isVisible())
        fieldsRight = std::max(fieldsRight, field->mapTo(dialog, QPoint(field->width() - 1, 0)).x());
    const int buttonRight = submit->mapTo(dialog, QPoint(submit->width() - 1, 0)).x();
    shoot(dialog, QStringLiteral("signup-") + sizeName(size));
    EXPECT_EQ(buttonRight, fieldsRight) << "the button stands " << buttonRight - fieldsRight
                                        << " px right of the fields";
    closeDialogs();
  }
}

// The bell's panel is as high as its entries: its last entry's bottom meets the panel's.
TEST_F(SmallLooks, TheBellPanelEndsUnderItsLastEntry) {
  json::array open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(json::object{{"id", "n" + std::to_string(i)},
                                {"status", "OPEN"},
                                {"kind", "DELIVERY_SLA_RISK"},
                                {"priority", "HIGH"},
                                {"title", "Paket restoranda bekliyor"},
                                {"details",
                                 "Restoran 18 dakikadır kurye bekliyor; en yakın kurye 6 dakika uzakta "
                                 "ve elinde iki paket var."},
                                {"orderId", "o1"},
                                {"detectedAt", "2026-03-10T08:5" + std::to_string(i) + ":00Z"}});
  }
  json::array shownItems;
  centre.on("GET", QStringLiteral("/dispatch-interventions"), [&shownItems](const http::Request&) {
    return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", shownItems}}));
  });
  for (const int entries : {1, 3})
    for (const QSize size : kWindowSizes) {
      SCOPED_TRACE(testing::Message() << entries << " at " << sizeName(size).toStdString());
      shownItems = json::array(open.begin(), open.begin() + entries);
      shell.reset();  // signed in anew, the entries read at the start
      settle();
      show(size);
      shell->setNotifications(true);
      settle();
      NotificationsPanel* panel = shell->notificationsPanel();
      ASSERT_TRUE(panel && panel->isVisible());
      ASSERT_EQ(panel->tiles().size(), entries);
      shoot(shell.get(), QStringLiteral("bell-%1-%2").arg(entries).arg(sizeName(size)));
      QWidget* last = panel->tiles().last();
      const int lastBottom = last->mapTo(panel, QPoint(0, last->height())).y();
      EXPECT_LE(panel->height() - lastBottom, 2) << "an empty band of " << panel->height() - lastBottom << " px";
      shell->setNotifications(false);
      settle();
    }
}

// Geçmiş Siparişler: the status tabs' frame ends with its last tab, not at the search field.
TEST_F(SmallLooks, TheHistoryTabsFrameEndsWithItsLastTab) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    shell->openOrderHistory();
    settle();
    auto* tabs = shown<components::FilterTabs>(QStringLiteral("history-tabs"));
    ASSERT_TRUE(tabs);
    QRect shownTabs;
    for (int i = 0; i < tabs->items().size(); ++i)
      if (QWidget* tab = tabs->tab(i)) shownTabs |= QRect(tab->mapTo(tabs, QPoint(0, 0)), tab->size());
    shoot(shell.get(), QStringLiteral("history-") + sizeName(size));
    EXPECT_LE(tabs->width() - 1 - shownTabs.right(), 4)
        << "the frame runs " << tabs->width() - 1 - shownTabs.right() << " px past its last tab";
    shell->closeOrderHistory();
    settle();
  }
}

// The courier detail's "⋮": once its menu closed and the pointer went elsewhere, the button
// shows no hover wash (the pointer left it while the menu held it), whether the menu closed
// on a press beside it, on one of its items, whose dialog was then left, or on Esc with the
// pointer already away from the button.
TEST_F(SmallLooks, TheCourierMenuButtonDropsItsHoverWhenItsMenuCloses) {
  show(kWindowSizes[0]);
  ASSERT_TRUE(courierPanelWithHistory(QStringLiteral("k1")));
  auto* more = shown<QToolButton>(QStringLiteral("courier-detail-menu"));
  ASSERT_TRUE(more);
  const QRect box = onScreen(more);
  const QPoint away = onScreen(shell.get()).center() - QPoint(200, 0);
  QCursor::setPos(away);
  settle();
  const QImage plain = screenPixels().copy(box);
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
  enum class Close { beside, item, escape };
  for (const Close way : {Close::beside, Close::item, Close::escape}) {
    SCOPED_TRACE(way == Close::beside ? "closed by a press beside it"
                 : way == Close::item ? "closed by an item"
                                      : "closed by Esc");
    QCursor::setPos(box.center());
    settle();
    ASSERT_TRUE(waitUntil([&] { return more->underMouse(); })) << "the pointer over the button";
    // The menu opens on the press; the user goes down its items and presses, or leaves
    // it for the page and presses Esc.
    bool closed = false;
    // Acts once the menu is open: the press may reach the program after any fixed delay (a
    // slow run), and a menu left open would hold the test in its own event loop.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      watch.stop();
      QTest::qWait(150);  // the menu in sight a moment, as a user sees it before going on
      if (way == Close::escape) {
        EXPECT_TRUE(xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(away.x()),
                         QString::number(away.y())}));
        QTest::qWait(100);
        QTest::keyClick(menu, Qt::Key_Escape);
        closed = true;
        return;
      }
      QCursor::setPos(onScreen(menu).center());
      QTest::qWait(100);
      const QPoint at =
          way == Close::item ? menu->actionGeometry(menu->actions().first()).center() : menu->mapFromGlobal(away);
      QCursor::setPos(menu->mapToGlobal(at));
      QTest::qWait(100);
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
      closed = true;
    });
    watch.start();
    if (way == Close::escape)  // the user's own press and release, grabs and all
      EXPECT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    else
      QTest::mouseClick(more, Qt::LeftButton, Qt::NoModifier, more->rect().center());
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    settle();
    if (way == Close::item) {
      QCursor::setPos(away);
      QTest::qWait(100);
      closeDialogs();
    }
    // The pointer rests over the page, far from the button.
    QCursor::setPos(away + QPoint(0, 20));
    QTest::qWait(100);
    settle();
    shoot(shell.get(), QStringLiteral("courier-menu-closed-%1")
                           .arg(way == Close::beside ? "beside"
                                : way == Close::item ? "item"
                                                     : "escape"));
    EXPECT_FALSE(more->underMouse()) << "the button still takes itself for hovered";
    const QImage after = screenPixels().copy(box);
    int washed = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, y) != plain.pixel(x, y)) ++washed;
    EXPECT_EQ(washed, 0) << "the button shows a wash after its menu closed";
  }
}

// Where a view's two scroll bars meet (the Vardiyalar grid at the smallest size) the corner
// is the ground around it: no outline drawn in it.
TEST_F(SmallLooks, TheCornerBetweenTwoScrollBarsShowsNoOutline) {
  // The week's plan is a record; an empty week still shows its grid.
  centre.on("GET", QStringLiteral("/shifts"), json::object{{"slots", json::array()}});
  show(kWindowSizes[1]);
  shell->navigate(7, QStringLiteral("shifts"));
  settle();
  auto* grid = shown<QScrollArea>(QStringLiteral("shift-week-grid"));
  ASSERT_TRUE(grid);
  // Both bars shown, as with a week of many shifts in a small window.
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  settle();
  QScrollBar* across = grid->horizontalScrollBar();
  QScrollBar* down = grid->verticalScrollBar();
  ASSERT_TRUE(across->isVisible() && down->isVisible());
  shoot(shell.get(), QStringLiteral("shifts-corner"));
  const QImage pixels = screenPixels();
  const QRect corner(QPoint(down->mapToGlobal(QPoint(0, 0)).x(), across->mapToGlobal(QPoint(0, 0)).y()),
                     QSize(down->width(), across->height()));
  ASSERT_FALSE(corner.isEmpty());
  int drawn = 0;
  QString seen;
  for (int y = corner.top(); y <= corner.bottom(); ++y) {
    for (int x = corner.left(); x <= corner.right(); ++x) {
      if (pixels.pixelColor(x, y) != pixels.pixelColor(corner.topLeft())) ++drawn;
      seen += pixels.pixelColor(x, y).name() + u' ';
    }
    seen += u'\n';
  }
  EXPECT_EQ(drawn, 0) << "the corner shows an outline:\n" << seen.toStdString();
}

// The set-up wizard with its exit confirmation over it: the wizard's card stays apart from
// the window around it (dimmed once where the window is dimmed twice), its step column too.
TEST_F(SmallLooks, TheWizardKeepsItsEdgeUnderItsExitConfirmation) {
  const json::object setup = json::parse(R"({"centerId":"c1","status":"REQUIRED","mainServiceArea":null,
    "updatedAt":"2026-03-10T08:00:00.000Z","h3DispatchSettings":{"enabled":false},
    "automaticOfferSettings":{"maxPackagesPerCourier":3},"manualDispatchActionSettings":{"courierPoolEnabled":false},
    "zoneMatchMode":"PICKUP_AND_DROPOFF"})")
                                 .as_object();
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    // over a page of the page's grey, as the step column's
    shell->navigate(7, QStringLiteral("operations"));
    settle();
    QDialog* wizard = opened([&] {
      components::openModal(new operations_setup::OperationsSetupWizard(shell->workspace(), setup, shell.get()));
    });
    ASSERT_TRUE(wizard);
    auto* rail = wizard->findChild<QWidget*>(QStringLiteral("setup-rail"));
    const bool railShown = rail && rail->isVisible();
    const QRect card = onScreen(wizard);
    const int y = card.top() + card.height() / 2;
    const QImage before = screenPixels();
    // the question the wizard asks when its choices would be lost
    QDialog* confirmation = opened([&] {
      components::confirm(wizard, QStringLiteral("Kurulumdan Çık"), QStringLiteral("Seçimleriniz kaydedilmeyecek."),
                          QStringLiteral("Çık"));
    });
    ASSERT_TRUE(confirmation);
    const QRect asked = onScreen(confirmation);
    // a row of the card's left edge beside the confirmation, not under it
    const int row = asked.contains(card.left() + 4, y) ? card.top() + 40 : y;
    const QImage after = velmora::test::screenPixelsWhen([&](const QImage& shown) {
      return apart(shown.pixelColor(card.left() - 6, row), before.pixelColor(card.left() - 6, row), 8);
    });
    shoot(shell.get(), QStringLiteral("wizard-leave-") + sizeName(size));
    const QColor inside = after.pixelColor(card.left() + 6, row), outside = after.pixelColor(card.left() - 6, row);
    // the card's edge: a column along its left side that stands apart from the window beside it
    int edge = 0;
    for (int x = card.left(); x <= card.left() + 2; ++x) {
      const QColor c = after.pixelColor(x, row);
      edge = std::max(edge, std::abs(c.red() - outside.red()) + std::abs(c.green() - outside.green()) +
                                std::abs(c.blue() - outside.blue()));
    }
    EXPECT_GE(edge, 12) << "the card's left edge is gone: " << inside.name().toStdString() << " inside, "
                        << outside.name().toStdString() << " outside";
    if (railShown)
      EXPECT_TRUE(velmora::test::dimmedOver(inside, before.pixelColor(card.left() + 6, row)))
          << "the step column is not its own colour dimmed once: " << inside.name().toStdString() << " over "
          << before.pixelColor(card.left() + 6, row).name().toStdString();
    closeDialogs();
  }
}

}  // namespace
