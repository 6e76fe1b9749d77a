/*
 * Drives a whole shell against served records, with a clock that the tests move by hand. A test
 * first fills the fixture's lists, counters or preferences and then calls start(); what it changes
 * later reaches the shell through workspace().refresh(true) and settle(). It acts by shortcuts,
 * mouse presses or direct calls, and reads the result from the shell's state, its widgets and the
 * stored preferences. Widgets are often looked up before a change and compared after it, which
 * shows whether they were kept or made again. The last test needs no shell and works on a
 * MessageDesk alone.
 */
#include "shell_fixture.h"

#include "core/data.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/map/map_letter_button.h"
#include "features/map/map_marker_filter_button.h"
#include "features/interventions/intervention_alerts.h"
#include "features/orders/order_list_view.h"
#include "features/orders/orders_view.h"
#include "features/settings/settings_view.h"

#include "support/press_check.h"
#include "support/fit_check.h"
#include <QLabel>
#include <QPushButton>
#include "features/messages/message_desk.h"
#include "features/messages/messages_view.h"
#include "features/orders/order_row.h"
#include "features/orders/order_panel.h"
#include "kit/count_badge.h"
#include "kit/data_table.h"
#include "kit/filter_tabs.h"
#include "kit/notice_host.h"
#include "kit/page_heading.h"
#include "kit/resize_handle.h"
#include "kit/side_panel.h"
#include "shell/desktop_shell.h"
#include "shell/nav_rail.h"
#include "shell/shell.h"
#include "shell/shortcuts.h"
#include "shell/top_bar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using velmora::test::userClick;

namespace {

class Shell : public ShellFixture {};

TEST_F(Shell, FreshInstallOpensOnTheMapWithDefaults) {
  start();
  EXPECT_EQ(shell->screen(), 0);
  EXPECT_FALSE(shell->railExpanded());
  EXPECT_FALSE(shell->messagesOpen());
  EXPECT_EQ(shell->messagesWidth(), 380);
  EXPECT_EQ(shell->detailWidth(), 400);
  EXPECT_EQ(shell->currentPage()->metaObject()->className(), QStringLiteral("LiveView"));
  EXPECT_EQ(shell->rail()->width(), 64);
}

TEST_F(Shell, StoredWidthsAreClampedOnReading) {
  // Written before start(), because the shell reads its widths as it is built. 600 is cut to 520,
  // the widest messages panel, and 100 is raised to 340, the narrowest detail panel.
  prefs.setValue(QStringLiteral("messages.width"), 600.0);
  prefs.setValue(QStringLiteral("detail.width"), 100.0);
  start();
  EXPECT_EQ(shell->messagesWidth(), 520);
  EXPECT_EQ(shell->detailWidth(), 340);
}

TEST_F(Shell, ControlDigitsMoveBetweenScreensWithTheFinanceRight) {
  start();
  const char* pages[] = {"LiveView",     "OrdersView",    "AccountsView",  "AccountsView",
                         "MessagesView", "ReportsView",   "StatementView", "SettingsView"};
  // Counts down because the shell opens on screen 0: going up, the first press would be Ctrl+1 and
  // would prove nothing. Screens count from 0 and keys from 1, so i = 6 presses Ctrl+7. Screens 2
  // and 3 share a page class, and the screen number tells them apart.
  for (int i = 7; i >= 0; --i) {
    ctrl(Qt::Key_1 + i);
    EXPECT_EQ(shell->screen(), i);
    EXPECT_EQ(shell->currentPage()->metaObject()->className(), QString::fromLatin1(pages[i])) << i;
  }
  EXPECT_EQ(shell->rail()->itemCount(), 8);
}

TEST_F(Shell, WithoutTheFinanceRightTheAccountSummaryStaysHidden) {
  start(QStringLiteral("CENTER_STAFF"), "DISPATCHER");
  // Moves off the map first, so that a Ctrl+7 that does nothing can be told from one that falls
  // back to screen 0.
  ctrl(Qt::Key_2);
  ASSERT_EQ(shell->screen(), 1);
  ctrl(Qt::Key_7);
  EXPECT_EQ(shell->screen(), 1) << "Ctrl+7 does nothing";
  ctrl(Qt::Key_8);
  EXPECT_EQ(shell->screen(), 7);
  // A hidden screen leaves a gap and the others keep their numbers: item 6 is null, the settings
  // stay item 7 with Ctrl+8, and the help text for the digits reads "1–6, 8" although seven items
  // remain.
  EXPECT_EQ(shell->rail()->itemCount(), 7);
  EXPECT_EQ(shell->rail()->item(6), nullptr);
  EXPECT_TRUE(shell->rail()->item(7)->toolTip().endsWith(QStringLiteral("Ctrl+8")));
  EXPECT_EQ(shortcuts::screenDigits(shell::visibleScreenDigits(*api)), QStringLiteral("1–6, 8"));
  // A statement request leaves the screen as it is.
  shell->workspace().statementRequest().setValue(StatementRequest{true, QStringLiteral("k1"), QStringLiteral("Ali")});
  settle();
  EXPECT_EQ(shell->screen(), 7);
}

TEST_F(Shell, StatementRequestOpensTheAccountSummary) {
  start();
  // Setting the request is all a caller does; the shell watches it and changes the screen. The
  // finance right decides: with it the screen becomes 6, without it the test above stays on 7.
  shell->workspace().statementRequest().setValue(StatementRequest{true, QStringLiteral("k1"), QStringLiteral("Ali")});
  settle();
  EXPECT_EQ(shell->screen(), 6);
}

TEST_F(Shell, RailExpansionIsKeptAcrossSessions) {
  start();
  ctrl(Qt::Key_B);
  EXPECT_TRUE(shell->railExpanded());
  // Stored at the key press, before the clock has moved the width, so a shell that ends during the
  // animation still leaves the right preference.
  EXPECT_EQ(prefs.value(QStringLiteral("nav.expanded")).toBool(), true);
  clock.advance(200);
  settle();
  EXPECT_EQ(shell->rail()->width(), 200);
  EXPECT_TRUE(shell->rail()->wideLayout());

  shell.reset();  // sign-out ends the shell; the next one reads the preference
  start();
  EXPECT_TRUE(shell->railExpanded());
  // No clock step comes before this check: a restored rail stands at its full width from the start
  // and does not animate to it.
  EXPECT_EQ(shell->rail()->width(), 200);
  ctrl(Qt::Key_B);
  // 80 ms of the 200 are gone, so the width must lie strictly between its two ends; the 120 ms
  // below complete the way. Bounds are checked and not a value, which leaves the easing curve
  // free.
  clock.advance(80);
  EXPECT_GT(shell->rail()->width(), 64) << "the width animates";
  EXPECT_LT(shell->rail()->width(), 200);
  clock.advance(120);
  EXPECT_EQ(shell->rail()->width(), 64);
  EXPECT_EQ(prefs.value(QStringLiteral("nav.expanded")).toBool(), false);
}

TEST_F(Shell, RailBadgesFollowTheLayout) {
  orderUnread = 5;
  start();
  // Both badges exist in both layouts and the rail shows the one that fits. They are looked up
  // once, before the toggle, so the rail must keep these widgets when it changes its width.
  auto* small = shell->rail()->findChild<QWidget*>(QStringLiteral("nav-badge-4"));
  auto* count = shell->rail()->findChild<QWidget*>(QStringLiteral("nav-count-4"));
  ASSERT_TRUE(small && count);
  EXPECT_TRUE(small->isVisible());
  EXPECT_FALSE(count->isVisible());
  ctrl(Qt::Key_B);
  clock.advance(200);
  EXPECT_FALSE(small->isVisible());
  EXPECT_TRUE(count->isVisible());
  EXPECT_FALSE(shell->rail()->findChild<QWidget*>(QStringLiteral("nav-count-1"))->isVisible())
      << "only İletişim carries a badge";
}

TEST_F(Shell, UnreadMessagesShowOneFigureAndTheRailAddsWhatElseWaits) {
  // The service's counters: unread courier messages, order conversations, requests, reports.
  auto count = [this](qint64 courierUnread, int pendingRequests, int openReports) {
    // The unread messages are a figure carried by one thread, while requests and reports are
    // counted by record, hence the two loops below.
    centre.supportThreads = json::array{
        json::object{{"id", "t1"}, {"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", courierUnread}}};
    // Emptied first, or the records of earlier steps would add up: the second step asks for two
    // requests and would find three.
    centre.membershipRequests.clear();
    for (int i = 0; i < pendingRequests; ++i)
      centre.membershipRequests.push_back(json::object{{"status", "PENDING"}, {"kind", "COURIER"}});
    centre.safetyReports.clear();
    for (int i = 0; i < openReports; ++i)
      centre.safetyReports.push_back(json::object{{"status", "OPEN"}, {"centerId", "c1"}});
  };
  count(2, 1, 1);
  orderUnread = 3;
  start();
  shell->navigate(4);
  // The page is opened once and stays open through the steps, so its tabs have to follow the
  // counters in place.
  auto* view = qobject_cast<MessagesView*>(shell->currentPage());
  ASSERT_TRUE(view);
  auto* toggle = shell->findChild<components::CountBadge*>(QStringLiteral("messages-toggle-badge"));
  auto* rail = shell->rail()->findChild<components::CountBadge*>(QStringLiteral("nav-badge-4"));
  ASSERT_TRUE(toggle && rail);
  // A missing tab and a tab without a figure both give -1, so neither passes for zero. The last
  // step expects 0, which means that a tab with nothing waiting still carries a count.
  auto tabCount = [view](const char* key) -> qint64 {
    for (const auto& item : view->tabs()->items())
      if (item.key == QLatin1String(key)) return item.count.value_or(-1);
    return -1;
  };
  struct Step {
    qint64 courier, order;
    // The figures go down as well as up, to catch a counter that keeps an old value. By the sums
    // below, the first step gives 2 + 3 = 5 messages and 5 + 1 + 1 = 7 on the rail, the second 1
    // and 3, the third 4 and 7.
    int requests, reports;
  } steps[] = {{2, 3, 1, 1}, {0, 1, 2, 0}, {4, 0, 0, 3}, {0, 0, 0, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.courier << "/" << step.order << "/" << step.requests << "/" << step.reports);
    count(step.courier, step.requests, step.reports);
    orderUnread = step.order;
    shell->workspace().refresh(true);
    settle();
    const qint64 messages = step.courier + step.order;
    EXPECT_EQ(tabCount("messages-mode-0"), messages) << "\"Mesajlar\" counts the unread messages";
    EXPECT_EQ(toggle->count(), messages) << "the messages button shows the same figure";
    EXPECT_EQ(tabCount("messages-mode-1"), step.requests);
    EXPECT_EQ(tabCount("messages-mode-3"), step.reports);
    EXPECT_EQ(rail->count(), messages + step.requests + step.reports)
        << "İletişim adds the requests and reports that wait there";
  }
}

TEST_F(Shell, UserInitialsAndName) {
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {{"Ali Veli Can", "AV"}, {"  Ali   veli ", "AV"}, {"ilker", "I"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(NavRail::initialsOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials));
  EXPECT_EQ(NavRail::nameOf(json::object{}), QStringLiteral("Hesap"));
  EXPECT_EQ(NavRail::initialsOf(NavRail::nameOf(json::object{})), QStringLiteral("H"));
}

TEST_F(Shell, ConnectionPillFollowsTheStream) {
  // Keeps the first reads unanswered, so the shell stays in the state before any refresh has
  // succeeded and has no time of a last update to put in the tooltip.
  holdRefresh = true;
  start();
  auto label = [&] { return shell->topBar()->connectionLabel(); };
  EXPECT_EQ(label(), QStringLiteral("Bağlanıyor"));
  EXPECT_EQ(shell->topBar()->connectionToolTip(), QStringLiteral("Bağlanıyor")) << "no refresh yet: bare label";
  holdRefresh = false;
  // Answer the held reads.
  shell->workspace().refresh(true);
  // The size is read again on every turn, so requests that a reply sets off are answered in the
  // same pass. A request for which answer() has nothing stays pending.
  for (int i = 0; i < http->size(); ++i) {
    if (http->at(i).pending()) {
      auto r = answer(http->at(i).request);
      if (r) http->reply(i, r->status, r->body);
    }
  }
  goLive();
  EXPECT_EQ(label(), QStringLiteral("Canlı"));
  EXPECT_TRUE(shell->topBar()->connectionLabelShown()) << "1400 px wide";
  EXPECT_TRUE(shell->topBar()->connectionToolTip().startsWith(QStringLiteral("Canlı · son güncelleme ")));
  // The refreshes have succeeded by now, yet the label falls back to "Bağlanıyor": a live label
  // needs the stream and not just fresh data.
  dropStream();
  EXPECT_EQ(label(), QStringLiteral("Bağlanıyor")) << "a stream that is down while refreshes succeed";
  // Refreshes fail more than three times in a row: offline.
  http->autoRespond = [](const http::Request&) { return std::optional<http::Response>(FakeHttpClient::json(503, "{}")); };
  // Five rounds go past the limit with room to spare, so the test does not depend on the exact
  // failure at which the label turns.
  for (int i = 0; i < 5; ++i) {
    shell->workspace().refresh();
    settle();
    clock.advance(16'000);
    settle();
  }
  EXPECT_EQ(label(), QStringLiteral("Çevrimdışı"));
}

TEST_F(Shell, NarrowWindowHidesThePillLabel) {
  // The label needs a window of at least 1200: one pixel less hides it, and resizing the open
  // window is enough to bring it back.
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1199, 800);
  EXPECT_FALSE(shell->topBar()->connectionLabelShown());
  shell->resize(1200, 800);
  settle();
  EXPECT_TRUE(shell->topBar()->connectionLabelShown());
}

TEST_F(Shell, GlobalAdministratorSwitchesCentreFromTheTopBar) {
  centers.push_back(json::object{{"id", "c2"}, {"name", "Beşiktaş Merkez"}, {"operationsSetupStatus", "COMPLETED"}});
  restaurants.push_back(restaurant("r1", "Çiğdem Pide"));
  // The one restaurant of the second centre. After the switch the list must hold it alone, which
  // shows that the restaurants were loaded for the new centre and not added to the old ones.
  restaurants.push_back(json::object{{"id", "r2"}, {"centerId", "c2"}, {"name", "Beşiktaş Köfte"}});
  start(QStringLiteral("GLOBAL_ADMIN"), nullptr);
  QComboBox* sw = shell->topBar()->centerSwitch();
  ASSERT_TRUE(sw->isVisible());
  ASSERT_EQ(sw->count(), 2);
  EXPECT_EQ(sw->currentText(), QStringLiteral("Kadıköy Merkez"));
  // Selected so that the switch has something to clear: an order of the old centre must not stay
  // open in the new one.
  shell->selectOrder(order("o1", 1, "r1", "Moda"));
  // Emitting the signal runs the shell's handler but does not move the combo box's own index. The
  // new text checked below therefore has to come from the shell, which sets the box after the
  // centre has changed.
  sw->activated(1);
  settle();
  EXPECT_EQ(shell->workspace().centerId(), QStringLiteral("c2"));
  EXPECT_FALSE(shell->selectedOrder().has_value());
  EXPECT_EQ(sw->currentText(), QStringLiteral("Beşiktaş Merkez"));
  ASSERT_EQ(shell->workspace().restaurants().size(), 1u);
  EXPECT_EQ(shell->workspace().restaurantName(QStringLiteral("r2")), QStringLiteral("Beşiktaş Köfte"));
}

TEST_F(Shell, CentreStaffSeesTheNameNeverTheSwitch) {
  start();
  // The switch is built for centre staff too and stays hidden, so centerSwitch() can be called
  // whatever the role.
  EXPECT_FALSE(shell->topBar()->centerSwitch()->isVisible());
  EXPECT_TRUE(shell->topBar()->centerName()->isVisible());
  EXPECT_TRUE(shell->topBar()->centerName()->toolTip().contains(QStringLiteral("Kadıköy Merkez")));
}

TEST_F(Shell, UnfinishedSetUpShowsTheGateAndOpensItAtOnce) {
  // A centre with no status at all counts as unfinished, just as one marked IN_PROGRESS does in
  // the sign-out test below.
  centers[0].as_object().erase("operationsSetupStatus");
  start();
  ASSERT_TRUE(shell->setupRequired());
  ASSERT_NE(shell->gate(), nullptr);
  EXPECT_EQ(shell->body(), shell->gate());
  EXPECT_EQ(shell->gate()->key(), QStringLiteral("setup-gate-c1"));
  EXPECT_EQ(setupOpens, 1) << "the set-up opens by itself";
  // The set-up that opened by itself is still running, because setupResult has not been resolved.
  // Until then the button is disabled and open() returns without a second set-up, so the counter
  // stays at 1.
  EXPECT_FALSE(shell->gate()->openButton()->isEnabled());
  shell->gate()->open();
  EXPECT_EQ(setupOpens, 1) << "a second open while busy does nothing";
  // The gate limits the shell.
  ctrl(Qt::Key_2);
  EXPECT_EQ(shell->screen(), 0);
  ctrl(Qt::Key_J);
  EXPECT_FALSE(shell->messagesOpen());
  shell->openOrderHistory();
  EXPECT_FALSE(shell->historyOpen());
  // No screen can be reached from the rail while the gate stands, but its menu keeps two entries.
  EXPECT_EQ(shell->rail()->itemCount(), 0);
  EXPECT_FALSE(shell->topBar()->messagesToggle()->isVisible());
  EXPECT_FALSE(shell->topBar()->notificationsButton()->isVisible());
  EXPECT_EQ(shell->rail()->menuEntries().size(), 2);

  // The wizard completes the set-up; the refresh removes the gate.
  centers[0].as_object()["operationsSetupStatus"] = "COMPLETED";
  // The record is changed before the set-up's task ends, so a read that the shell makes from here
  // on finds COMPLETED. In the other order such a read could still find the centre unfinished.
  setupResult.resolve();
  shell->workspace().refresh(true);
  settle();
  EXPECT_FALSE(shell->setupRequired());
  EXPECT_EQ(shell->gate(), nullptr);
  EXPECT_EQ(shell->currentPage()->metaObject()->className(), QStringLiteral("LiveView"));
}

TEST_F(Shell, GateSignOutAsksFirst) {
  centers[0].as_object()["operationsSetupStatus"] = "IN_PROGRESS";
  start();
  ASSERT_NE(shell->gate(), nullptr);
  // The same button is pressed twice, so the gate has to outlast a sign-out that was answered with
  // no.
  auto* button = shell->gate()->findChild<QPushButton*>(QStringLiteral("setup-gate-sign-out"));
  ASSERT_TRUE(button);
  ASSERT_TRUE(userClick(button));
  settle();
  EXPECT_EQ(confirms, 1);
  EXPECT_TRUE(api->session().has_value()) << "answered no: nothing changes";
  // The answer is put in place before the press that asks for it. This time the question is
  // answered yes, and the session ends.
  nextAnswer = resolvedTask(true);
  ASSERT_TRUE(userClick(button));
  settle();
  EXPECT_FALSE(api->session().has_value());
}

TEST_F(Shell, EscClosesTheTopmostOpenThingFirst) {
  couriers.push_back(courier("k1", "Mehmet Kaya", "5551112233"));
  start();
  // Four things are opened in the reverse of the order in which Esc must close them: messages,
  // courier, order, notifications. After each press the next one in line is checked to be still
  // open, so a press that closes two fails.
  ctrl(Qt::Key_J);
  ASSERT_TRUE(shell->messagesOpen());
  shell->dispatch().selectCourier(couriers[0].as_object());
  shell->selectOrder(order("o1", 1, "r1", "Moda"));
  shell->setNotifications(true);
  // Puts the focus on the shell itself, so that Esc is handled by its own closing order and not by
  // a field or panel that happens to hold the focus.
  shell->setFocus();
  press(Qt::Key_Escape);
  EXPECT_FALSE(shell->notificationsOpen());
  EXPECT_TRUE(shell->selectedOrder().has_value());
  press(Qt::Key_Escape);
  EXPECT_FALSE(shell->selectedOrder().has_value());
  EXPECT_TRUE(shell->dispatch().hasFocus());
  press(Qt::Key_Escape);
  EXPECT_FALSE(shell->dispatch().hasFocus());
  EXPECT_TRUE(shell->messagesOpen());
  press(Qt::Key_Escape);
  EXPECT_FALSE(shell->messagesOpen());
  // Closing by Esc is stored like any other closing, so the next session starts without the panel.
  EXPECT_EQ(prefs.value(QStringLiteral("messages.open")).toBool(), false);
}

// The map's filter menu stands over the window but belongs to the live page: going to
// another page closes it, so no other page shows it. On the live page "F" opens and
// closes it, and Esc keeps its own order (the open order first; the menu is no part of it).
TEST_F(Shell, TheMapFilterMenuClosesWhenTheLivePageIsLeft) {
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1600, 1000);
  auto* button = shell->findChild<MapMarkerFilterButton*>();
  ASSERT_TRUE(button && button->isVisible());
  ASSERT_TRUE(userClick(button->anchor()));
  settle();
  ASSERT_TRUE(button->isMenuOpen());
  // The order's panel opens over the menu's place: the menu closes.
  shell->selectOrder(order("o1", 1, "r1", "Moda"));
  settle();
  EXPECT_FALSE(button->isMenuOpen()) << "the menu stays over the order's panel";
  // Opened again beside the panel, Esc closes the menu first, then the order.
  ASSERT_TRUE(userClick(button->anchor()));
  settle();
  ASSERT_TRUE(button->isMenuOpen());
  shell->setFocus();
  press(Qt::Key_Escape);
  EXPECT_FALSE(button->isMenuOpen()) << "Esc leaves the menu open";
  EXPECT_TRUE(shell->selectedOrder().has_value()) << "Esc closed the order before the menu";
  press(Qt::Key_Escape);
  EXPECT_FALSE(shell->selectedOrder().has_value()) << "Esc closes the open order";
  ASSERT_TRUE(userClick(button->anchor()));
  settle();
  ASSERT_TRUE(button->isMenuOpen());
  // A turn begins and ends with the menu open. Thus each page change has a menu to close, and the
  // press after the loop is one that closes it.
  for (const int page : {Qt::Key_2, Qt::Key_3, Qt::Key_4}) {
    ctrl(page);
    // Looks at the menu's own widget: it stands over the window and not inside the page, so hiding
    // the page would not hide it.
    EXPECT_FALSE(button->menu()->isVisible()) << "page " << page - Qt::Key_0;
    ctrl(Qt::Key_1);
    ASSERT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isMenuOpen()) << "back on the map from page " << page - Qt::Key_0;
    ASSERT_TRUE(userClick(button->anchor()));
    settle();
    EXPECT_TRUE(button->isMenuOpen()) << "F opens it again";
  }
  ASSERT_TRUE(userClick(button->anchor()));
  settle();
  EXPECT_FALSE(button->isMenuOpen()) << "F closes it";
}

// The simulator in a low window (1000 x 700): the scenario card keeps its rows, every label
// as high and wide as its text and each field between its label and its hint.
TEST_F(Shell, TheSimulatorCardKeepsItsRowsInALowWindow) {
  // Answers the simulator page with an available simulator that has no couriers and no restaurants
  // yet. It is set before start(), so the page finds it whenever it asks.
  centre.on("GET", QStringLiteral("/test-couriers"), json::parse(R"({"available":true,"couriers":[],
      "testRestaurants":[],"limits":{"activeCouriers":3,"addCouriers":20,"restaurants":2}})"));
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1000, 700);
  shell->navigate(7, QStringLiteral("test-couriers"));
  settle();
  auto* card = shell->findChild<QWidget*>(QStringLiteral("test-scenario"));
  ASSERT_TRUE(card && card->isVisible());
  // Fields, hints and labels can have different parents, and their own positions could not be
  // compared. This puts them all into the card's coordinates.
  auto box = [&](QWidget* w) { return QRect(w->mapTo(card, QPoint(0, 0)), w->size()); };
  EXPECT_EQ(velmora::test::clippedLabels(card).join(u'\n').toStdString(), "");
  const auto fields = card->findChildren<QLineEdit*>();
  ASSERT_FALSE(fields.isEmpty());
  for (QLineEdit* field : fields) {
    SCOPED_TRACE(field->objectName().toStdString());
    // A layout that is short of height squeezes its fields first, and then they fall below the
    // height their text needs.
    EXPECT_GE(field->height(), field->minimumSizeHint().height());
    auto* hint = card->findChild<QLabel*>(field->objectName() + QStringLiteral("-hint"));
    ASSERT_TRUE(hint);
    // A hint must exist for every field, but a hidden one takes no room and is not measured.
    // QRect::bottom() is the last row inside the rectangle, so for a field from 100 to 129 the
    // hint may start at 130.
    if (hint->isVisible()) EXPECT_GE(box(hint).top(), box(field).bottom() + 1) << "the hint stands over the field";
    // Its label: the label in its column right above it.
    for (QLabel* label : card->findChildren<QLabel*>()) {
      const QRect l = box(label);
      // Skips what cannot be this field's label: its own hint, hidden labels, those that start in
      // another column and those that do not begin above it.
      if (label == hint || !label->isVisible() || l.left() != box(field).left() || l.top() >= box(field).top())
        continue;
      // A label that ends more than 12 px above the field belongs to a row further up. With a
      // field at 200, a label ending at 185 is skipped (197 < 200), while one ending at 190 is
      // measured.
      if (l.bottom() + 12 < box(field).top()) continue;
      EXPECT_LE(l.bottom(), box(field).top() - 1) << "\"" << label->text().toStdString() << "\" under the field";
    }
  }
}

// The message notice in the narrow free place of a low window with an order open on the
// map: it wraps, and stands as high as its lines need.
TEST_F(Shell, TheMessageNoticeIsAsHighAsItsWrappedLines) {
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1000, 700);
  shell->selectOrder(order("o1", 1, "r1", "Moda"));
  settle();
  // Raised after the shell has started, because messages already unread at sign-in bring no
  // notice.
  orderUnread = 12;
  shell->workspace().refresh(true);
  settle();
  auto* host = components::NoticeHost::of(shell.get());
  // The same notice is measured at both widths, so it has to wrap its text again when the window
  // changes under it.
  for (const QSize size : {QSize(1000, 700), QSize(1100, 700)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    shell->resize(size);
    settle();
    ASSERT_TRUE(host && host->current() && host->current()->isVisible());
    QWidget* notice = host->current();
    auto* message = notice->findChild<QLabel*>(QStringLiteral("noticeMessage"));
    ASSERT_TRUE(message);
    // heightForWidth() is the height the wrapped text needs at the width the label has now; a
    // lower label would cut off its last line.
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << message->text().toStdString();
    // Checked as well because a label can be high enough and still stick out of a notice that did
    // not grow with it.
    EXPECT_TRUE(notice->rect().contains(QRect(message->mapTo(notice, QPoint(0, 0)), message->size())));
  }
}

TEST_F(Shell, EscInsideTheDetailPanelClosesOnlyTheDetail) {
  start();
  ctrl(Qt::Key_2);
  ctrl(Qt::Key_J);
  shell->selectOrder(order("o1", 1, "r1", "Moda"));
  ASSERT_TRUE(shell->detailPanel()->isVisible());
  EXPECT_EQ(shell->detailPanel()->width(), 400);
  // The focus goes to a button inside the panel, so Esc reaches the panel first. It must end
  // there: passed on, the same press would also close the messages.
  auto* close = shell->orderDetail()->findChild<QWidget*>(QStringLiteral("order-detail-close"));
  close->setFocus();
  press(Qt::Key_Escape);
  EXPECT_FALSE(shell->selectedOrder().has_value());
  EXPECT_TRUE(shell->messagesOpen());
}

TEST_F(Shell, MessagesPanelDocksWhenExactlyAThousandPixelsRemain) {
  // The page must keep 1000 px beside the panel: 1380 - 380 is exactly 1000 and docks, 1379 - 380
  // leaves 999 and floats.
  EXPECT_TRUE(shell::messagesDocked(1400, 380));
  EXPECT_FALSE(shell::messagesDocked(1300, 380));
  EXPECT_TRUE(shell::messagesDocked(1380, 380));
  EXPECT_FALSE(shell::messagesDocked(1379, 380));

  start();
  ctrl(Qt::Key_J);
  const int rail = shell->rail()->width();
  struct Case {
    int body;
    bool docked;
  } cases[] = {{1400, true}, {1300, false}, {1380, true}, {1379, false}};
  for (const auto& c : cases) {
    // The limit applies to the room beside the rail, not to the window, so the rail's width is
    // added: with a rail of 64 a body of 1380 needs a window of 1444.
    shell->resize(rail + c.body, 860);
    settle();
    SidePanel* panel = shell->messagesPanel();
    EXPECT_EQ(panel->width(), 380);
    EXPECT_EQ(shell->messagesFloating(), !c.docked) << c.body;
    QWidget* area = panel->parentWidget();
    EXPECT_EQ(area->width(), c.body);
    const QWidget* content = shell->currentPage()->window() ? shell->currentPage() : nullptr;
    ASSERT_TRUE(content);
    // The page's right edge in the coordinates of the area it shares with the panel. At 1400 it
    // may reach 1020 at most; at 1300 it must pass 920, since the floating panel takes no room
    // from it.
    const int pageRight = content->mapTo(area, QPoint(content->width(), 0)).x();
    if (c.docked) {
      EXPECT_LE(pageRight, c.body - 380) << "the page stands beside the panel";
    } else {
      EXPECT_GT(pageRight, c.body - 380) << "the panel lies over the page";
    }
  }
}

TEST_F(Shell, MessagesResizeStopsAtItsLimitAndIsStored) {
  start();
  ctrl(Qt::Key_J);
  SidePanel* panel = shell->messagesPanel();
  auto* handle = panel->resizeHandle();
  // Dragging to the left widens the panel. From x = 3 to x = -300 is 303 px more than the 380 it
  // has, so the drag asks for 683 and is held at 520, the same limit that applies to a stored
  // width.
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 100));
  QTest::mouseMove(handle, QPoint(-300, 100));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-300, 100));
  settle();
  EXPECT_EQ(shell->messagesWidth(), 520);
  EXPECT_EQ(prefs.value(QStringLiteral("messages.width")).toDouble(), 520.0);
}

TEST_F(Shell, TypingSurvivesRefreshesAndLiveEvents) {
  orders.push_back(order("o1", 1, "r1", "Moda"));
  start();
  goLive();
  ctrl(Qt::Key_2);
  shell->selectOrder(order("o1", 1, "r1", "Moda"));
  // Both pointers are kept for the comparison after the refreshes: a page or detail made anew
  // would lose the text, the cursor and the focus even if it looked the same.
  QWidget* page = shell->currentPage();
  QWidget* detail = shell->orderDetail();
  // The orders page's own search field, pressed and typed into as a user does.
  auto* field = page->findChild<QLineEdit*>(QStringLiteral("orders-search"));
  ASSERT_TRUE(field) << "the orders page has its search field";
  ASSERT_TRUE(field->isVisible());
  // QTest::mouseClick() delivers to the widget it is given, even one that lies under another. The
  // spot is therefore looked up in the window first, to show that a real press would reach the
  // field.
  const QPoint spot = field->mapTo(shell->window(), field->rect().center());
  QWidget* atSpot = shell->window()->childAt(spot);
  ASSERT_TRUE(atSpot == field || field->isAncestorOf(atSpot)) << "nothing covers the search field";
  QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
  ASSERT_TRUE(field->hasFocus());
  // The letters travel as the text of the event, without a key code, so they can only arrive as
  // typed text.
  for (const QChar ch : QStringLiteral("Kadıköy ara")) press(Qt::Key_unknown, Qt::NoModifier, QString(ch));
  press(Qt::Key_Home);
  // Leaves the cursor behind "Kad", at position 3. Setting a QLineEdit's text moves its cursor to
  // the end, so a refresh that wrote the same text back would be noticed by the position alone.
  for (int i = 0; i < 3; ++i) press(Qt::Key_Right);
  // A refresh and a burst of live events.
  orders[0].as_object()["status"] = "ASSIGNED";
  shell->workspace().refresh(true);
  settle();
  // Every event goes to all streams that are still open and take data. The blank line at its end
  // completes a server-sent event; without it the event would wait for more.
  for (int i = 0; i < 30; ++i) {
    const QByteArray event = "id: " + QByteArray::number(i + 1) + "\nevent: order.updated\ndata: {\"type\":\"order.updated\",\"organizationId\":\"c1\"}\n\n";
    for (int s = 0; s < stream->size(); ++s) {
      if (stream->at(s).pending() && stream->at(s).request.onData) stream->exchanges()[size_t(s)].request.onData(event);
    }
  }
  // Lets work that the burst has put on timers run before anything is compared.
  clock.advance(1'500);
  settle();
  EXPECT_EQ(shell->currentPage(), page) << "the page was kept";
  EXPECT_EQ(shell->orderDetail(), detail) << "the detail was kept";
  EXPECT_EQ(field->text(), QStringLiteral("Kadıköy ara"));
  EXPECT_EQ(field->cursorPosition(), 3);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(static_cast<OrderDetail*>(detail)->order().at("status").as_string(), "ASSIGNED")
      << "the detail follows the refreshed record in place";
  // "?" typed into the field is text, not the help dialog.
  press(Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?"));
  // The mark lands at the cursor, between "Kad" and "ıköy", so the key reached the field as a
  // letter and the position was still in use.
  EXPECT_EQ(field->text(), QStringLiteral("Kad?ıköy ara"));
  EXPECT_EQ(shell->shortcutsDialog(), nullptr);
}

TEST_F(Shell, QuestionMarkOpensTheHelpOnlyOutsideTextFields) {
  start();
  shell->setFocus();
  press(Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?"));
  ASSERT_NE(shell->shortcutsDialog(), nullptr);
  QDialog* first = shell->shortcutsDialog();
  // The open dialog may have taken the focus, so it goes back to the shell; otherwise the second
  // press might not reach the shortcut at all.
  shell->setFocus();
  press(Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?"));
  EXPECT_EQ(shell->shortcutsDialog(), first) << "no second dialog";
  auto* row = first->findChild<QWidget*>(QStringLiteral("shortcut-keys-2"));
  ASSERT_TRUE(row);
}

TEST_F(Shell, TheWaitingSortIsSharedByTheThreeOrderListsAndStored) {
  prefs.setValue(OrderPanel::kSortKey, QStringLiteral("PICKUP"));
  start();
  EXPECT_EQ(shell->pageOrders().sort(), WaitingSort::pickup);
  // Changed through one list and read through the other two, which have to follow without being
  // told. The preference is written as well, in the same upper-case form as the stored "PICKUP"
  // read at the start.
  shell->liveOrdersSecond().setSort(WaitingSort::dropoff);
  EXPECT_EQ(shell->liveOrders().sort(), WaitingSort::dropoff);
  EXPECT_EQ(shell->pageOrders().sort(), WaitingSort::dropoff);
  EXPECT_EQ(prefs.value(OrderPanel::kSortKey).toString(), QStringLiteral("DROPOFF"));
}

TEST_F(Shell, FocusOrderRevealsTheOrderInItsList) {
  // The order is handed to focusOrder() but not added to the served records, so the selection goes
  // by its id and needs no row.
  const auto o = order("o1", 7, "r1", "Moda");
  start();
  shell->focusOrder(o);
  EXPECT_EQ(shell->screen(), 0);
  EXPECT_TRUE(shell->liveOrders().selectedIds().contains(QStringLiteral("o1")));
  EXPECT_FALSE(shell->detailPanel()->isVisible()) << "the live page shows the order itself";
  shell->openOrderHistory();
  EXPECT_EQ(shell->screen(), 1);
  // Asked from the history, the shell closes it and stays on the orders page, where the order also
  // opens in the detail panel. From the start screen above it chose the map and left the panel
  // closed.
  shell->focusOrder(o);
  EXPECT_EQ(shell->screen(), 1);
  EXPECT_FALSE(shell->historyOpen());
  EXPECT_TRUE(shell->pageOrders().selectedIds().contains(QStringLiteral("o1")));
  EXPECT_TRUE(shell->detailPanel()->isVisible());
}

// A row's own buttons and name links: what they run refreshes the page, which hands the
// row new callbacks while the old ones still run (and must not free what they use).
TEST_F(Shell, ARowsDetailButtonAndNameLinkSurviveTheRefreshTheyCause) {
  restaurants.push_back(restaurant("r1", "Moda Döner"));
  auto o = order("o1", 7, "r1", "Moda");
  orders.push_back(o);
  start();
  ASSERT_EQ(shell->screen(), 0);
  // Searched anew after each refresh, since a row found earlier may have been replaced or now show
  // another order. Hidden rows are passed over.
  auto rowOf = [&] {
    for (auto* row : shell->currentPage()->findChildren<OrderRow*>())
      if (row->orderId() == QStringLiteral("o1") && row->isVisible()) return row;
    // Both returns of the lambda must have the same type, so the null pointer is cast to that of a
    // row.
    return static_cast<OrderRow*>(nullptr);
  };
  OrderRow* row = rowOf();
  ASSERT_TRUE(row);
  QToolButton* detail = nullptr;
  for (auto* b : row->findChildren<QToolButton*>())
    if (b->toolTip() == QStringLiteral("Sipariş detayı")) detail = b;
  ASSERT_TRUE(detail);
  QTest::mouseClick(detail, Qt::LeftButton);
  settle();
  ASSERT_TRUE(shell->selectedOrder().has_value());
  // Two members are read to show that the whole record arrived through the callback, even though
  // the press itself refreshed the page.
  EXPECT_EQ(data::textOf(data::member(*shell->selectedOrder(), "id")), QStringLiteral("o1"));
  EXPECT_EQ(data::textOf(data::member(*shell->selectedOrder(), "restaurantId")), QStringLiteral("r1"));

  // The restaurant's name selects it for dispatch through the same refresh.
  row = rowOf();
  ASSERT_TRUE(row);
  auto* link = row->findChild<QWidget*>(QStringLiteral("order-restaurant-o1"));
  ASSERT_TRUE(link);
  // Pressed near the left end, where the name begins, and at half height; the link may be wider
  // than a short name.
  QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(4, link->height() / 2));
  settle();
  EXPECT_EQ(shell->dispatch().restaurantId(), QStringLiteral("r1"));
}

// The live page's dispatch panel opens a courier's detail and a restaurant's account
// through the shell: "Bilgiler" pressed in the real window shows the shell's dialog.
TEST_F(Shell, TheDispatchPanelOpensCouriersAndRestaurantsThroughTheShell) {
  couriers.push_back(courier("k1", "Mehmet Kaya", "5551112233"));
  restaurants.push_back(restaurant("r1", "Moda Döner"));
  start();
  ASSERT_EQ(shell->screen(), 0);
  struct Case {
    const char* focus;
    const char* dialog;
  };
  for (const Case& c : {Case{"courier", "courier-detail-dialog"}, Case{"restaurant", "restaurant-account-dialog"}}) {
    SCOPED_TRACE(c.focus);
    // Ends the courier's panel before the restaurant is selected, so the button found below
    // belongs to the case being tested.
    shell->dispatch().close();
    if (QLatin1String(c.focus) == QLatin1String("courier"))
      shell->dispatch().selectCourier(couriers[0].as_object());
    else
      shell->dispatch().selectRestaurant(restaurants[0].as_object());
    settle();
    QAbstractButton* info = nullptr;  // the closed panel's cell may wait for its deletion
    for (auto* b : shell->findChildren<QAbstractButton*>(QStringLiteral("dispatch-shortcut-Bilgiler")))
      if (b->isVisible()) info = b;
    ASSERT_TRUE(info);
    QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, info->rect().center());
    settle();
    QDialog* dialog = nullptr;
    // Chosen by visibility, as the button is: a dialog closed earlier may still be among the
    // window's children.
    for (auto* d : shell->window()->findChildren<QDialog*>(QString::fromLatin1(c.dialog)))
      if (d->isVisible()) dialog = d;
    ASSERT_TRUE(dialog) << "no " << c.dialog;
    dialog->reject();
    settle();
  }
}

// Each visit to the orders page starts as a new page: an empty search (nothing of the last
// visit to undo) and its list from the top; the tab, held by the shell's panel, is kept, and
// the panel stays active while the page shows.
TEST_F(Shell, TheOrdersPageStartsEachVisitWithAnEmptySearch) {
  orders.push_back(order("o1", 1, "r1", "Moda"));
  // With the order above this makes forty, enough for the list to scroll, and the number that the
  // last check expects to find again.
  for (int i = 2; i <= 40; ++i) orders.push_back(order(("o" + std::to_string(i)).c_str(), i, "r1", "Moda"));
  start();
  ctrl(Qt::Key_2);
  auto* search = shell->currentPage()->findChild<QLineEdit*>(QStringLiteral("orders-search"));
  ASSERT_TRUE(search);
  search->setFocus();
  QTest::keyClicks(search, QStringLiteral("Moda"));
  shell->pageOrders().showTab(SheetTab::delivered);
  settle();
  // One round of leaving and coming back, with the way of leaving passed in. It ends by typing
  // into the new search, so the next round again has something that must be forgotten.
  const auto back = [&](auto leave) {
    leave();
    settle();
    ctrl(Qt::Key_2);
    settle();
    auto* again = shell->currentPage()->findChild<QLineEdit*>(QStringLiteral("orders-search"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), QString());
    // An empty field is not enough: if the text had merely been deleted, undo would bring the last
    // visit's word back.
    EXPECT_FALSE(again->isUndoAvailable());
    EXPECT_EQ(shell->pageOrders().tab(), SheetTab::delivered);
    EXPECT_TRUE(shell->pageOrders().active());
    QTest::keyClicks(again, QStringLiteral("Moda"));
  };
  back([&] { ctrl(Qt::Key_3); });
  // The history shares screen 1 with the orders page, so this visit ends without a change of the
  // screen number and must start afresh all the same.
  back([&] { shell->openOrderHistory(); });
  // Staying on the page keeps what was typed.
  shell->selectOrder(order("o1", 1, "r1", "Moda"));
  settle();
  EXPECT_EQ(shell->currentPage()->findChild<QLineEdit*>(QStringLiteral("orders-search"))->text(), QStringLiteral("Moda"));
  // The list from its top again, every order listed.
  shell->pageOrders().showTab(SheetTab::waiting);
  settle();
  auto* page = qobject_cast<OrdersView*>(shell->currentPage());
  ASSERT_TRUE(page);
  QScrollBar* bar = page->list()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // Without this the check for 0 at the end would also pass for a list too short to scroll.
  ASSERT_GT(bar->value(), 0) << "the list scrolls";
  ctrl(Qt::Key_3);
  settle();
  ctrl(Qt::Key_2);
  settle();
  // Fetched again because a visit may come with a page object of its own; the pointer from before
  // may be stale.
  page = qobject_cast<OrdersView*>(shell->currentPage());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->list()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(page->list()->rows().size(), 40u);
}

// The couriers and restaurants screens are kept behind the others: while another screen
// shows, the restaurants' balance poll asks nothing, and a return starts afresh on the same
// page (an empty search, a load at once, then every 15 s again).
TEST_F(Shell, LeavingTheDirectoriesStopsTheirPollAndForgetsTheirSearch) {
  restaurants.push_back(restaurant("r1", "Zeytin"));
  couriers.push_back(courier("k1", "Ali Kaya", "0532 111 2233"));
  start();
  // Counts the balance reads made since the start, not those of a moment, so the checks below
  // compare differences. Each comparison adds 0 or 1 to the sum.
  const auto balanceReads = [&] {
    int n = 0;
    for (int i = 0; i < http->size(); ++i)
      n += http->at(i).request.url.path().endsWith(QLatin1String("/restaurant-balances"));
    return n;
  };
  // Key 3 leads to the couriers, key 4 to the restaurants. Just the restaurants read balances, so
  // the couriers' turn expects no read at all.
  for (const int digit : {3, 4}) {
    SCOPED_TRACE(digit);
    ctrl(Qt::Key_0 + digit);
    auto* search = shell->currentPage()->findChild<QLineEdit*>(QStringLiteral("accounts-search"));
    ASSERT_TRUE(search);
    // A guarded pointer turns null when its page is deleted, so a new page at the same address
    // cannot pass for the kept one.
    QPointer<QWidget> page = shell->currentPage();
    QTest::keyClicks(search, QStringLiteral("Ali"));
    settle();
    const int before = balanceReads();
    ctrl(Qt::Key_1);
    // Four times the 15 s of the poll: one that kept running behind the map would have added four
    // reads.
    clock.advance(60'000);
    settle();
    EXPECT_EQ(balanceReads(), before) << "no poll while the map shows";
    ctrl(Qt::Key_0 + digit);
    EXPECT_EQ(shell->currentPage(), page.data()) << "the screen is kept";
    auto* again = shell->currentPage()->findChild<QLineEdit*>(QStringLiteral("accounts-search"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), QString());
    // Counted before anything settles, so the read has to be asked for by the return itself and
    // not by a later timer.
    const int back = balanceReads();
    EXPECT_EQ(back, before + (digit == 4 ? 1 : 0)) << "the restaurants load their balances on return";
    // One full interval gives exactly one read more. Two would mean that an old poll was still
    // running beside the new one.
    clock.advance(15'000);
    settle();
    EXPECT_EQ(balanceReads(), back + (digit == 4 ? 1 : 0));
  }
}

// A visit to the couriers' or restaurants' page through the rail, after one that searched,
// scrolled, opened an account (and, on the couriers' page, unfolded the offline couriers
// and went to the zones): the same page shows, drawn at once with the records as they are
// now (a new account, a renamed one, an order taken while it was away), and started as a
// page made anew. Behind the others it followed none of those changes.
TEST_F(Shell, TheDirectoriesShowWhatChangedWhileAwayAndStartAsNew) {
  for (int i = 1; i <= 40; ++i) {
    const std::string n = std::to_string(i);
    couriers.push_back(courier("k" + n, "Kurye " + n, "0532 000 00 " + n));
    restaurants.push_back(restaurant("r" + n, "Restoran " + n));
  }
  // The one courier who is offline. The page folds such couriers away, so this one shows whether
  // the fold is open and gives the "(1)" checked at the end.
  json::object resting = courier("k99", "Dinlenen Kurye", "0532 999 9999");
  resting["availability"] = "OFFLINE";
  couriers.push_back(resting);
  start();
  QWidget* top = shell->window();
  // An empty result means that the account is not in the table, which keeps it apart from one
  // listed with an empty name. The key differs because couriers are named by "fullName" and
  // restaurants by "name".
  const auto listed = [](AccountsView* page, const QString& id, const char* nameKey) -> std::optional<QString> {
    for (const auto& row : page->table()->rows())
      if (data::textOf(data::member(row, "id")) == id) return data::textOf(data::member(row, nameKey));
    return std::nullopt;
  };
  const auto detailShown = [](AccountsView* page) {
    for (auto* panel : page->findChildren<SidePanel*>(QStringLiteral("inline-detail-panel")))
      if (panel->isVisible()) return true;
    return false;
  };
  const auto subtitle = [](AccountsView* page) {
    return page->findChild<components::PageHeading*>()->subtitleLabel()->text();
  };
  // Runs on through both turns, so ids stay unique: the couriers' turn adds k61 and order o1, the
  // restaurants' turn r62 and order o2.
  int added = 0;
  for (const int screen : {2, 3}) {
    SCOPED_TRACE(screen);
    const bool courierPage = screen == 2;
    const char* nameKey = courierPage ? "fullName" : "name";
    ASSERT_TRUE(userClick(shell->rail()->item(screen)));
    settle();
    auto* page = qobject_cast<AccountsView*>(shell->currentPage());
    ASSERT_TRUE(page);
    QPointer<AccountsView> kept = page;
    DataTableLite* table = page->table();

    // The first visit: the offline couriers unfolded, a search typed, the list scrolled, an
    // account opened by a press on its row and, on the couriers' page, the zones shown.
    if (courierPage) {
      ASSERT_TRUE(userClick(page->offlineToggle()));
      settle();
      ASSERT_TRUE(listed(page, QStringLiteral("k99"), nameKey));
    }
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("accounts-search"));
    ASSERT_TRUE(userClick(search));
    QTest::keyClicks(search, QStringLiteral("e"));  // (every name has one)
    settle();
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0) << "the list scrolls";
    // The middle of the first row that is wholly in view, below the header. With rows of 40 and
    // the list scrolled by 90, row 2 is cut, so row 3 is taken: 120 - 90 = 30 from the header to
    // its top, 50 to its middle.
    const QPoint rowAt(table->viewport()->width() / 3,
                       DataTableLite::headerHeight + table->rowExtent() / 2 +
                           (bar->value() / table->rowExtent() + 1) * table->rowExtent() - bar->value());
    // Sent to the window and not to the table, so it travels as a real press does and anything
    // lying over the row would take it.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, table->viewport()->mapTo(top, rowAt));
    settle();
    ASSERT_TRUE(detailShown(page)) << "a press on a row opens its account";
    if (courierPage) {
      ASSERT_TRUE(userClick(page->findChild<QWidget*>(QStringLiteral("accounts-filter-ZONES"))));
      settle();
      ASSERT_FALSE(table->isVisible());
    }
    const QString subtitleBefore = subtitle(page);

    // Away, on the live page: an account added, one renamed, an order taken by the fifth
    // restaurant and courier.
    ASSERT_TRUE(userClick(shell->rail()->item(0)));
    settle();
    // A reference to the fixture's own list: the additions and the new name have to reach the
    // records that the next refresh serves.
    json::array& records = courierPage ? couriers : restaurants;
    ++added;
    const std::string newId = (courierPage ? "k" : "r") + std::to_string(60 + added);
    records.push_back(courierPage ? courier(newId, "Yeni Kurye", "0532 555 5555") : restaurant(newId, "Yeni Restoran"));
    // The third record, so it has the id k3 or r3, and the check after the return looks for that
    // id.
    records.at(2).as_object()[nameKey] = "Adı Değişen";
    json::object taken = order("o" + std::to_string(added), added, "r5", "Moda");
    taken["activeCourierId"] = "k5";
    orders.push_back(taken);
    shell->workspace().refresh(true);
    settle();
    clock.advance(60'000);
    settle();
    ASSERT_TRUE(kept);
    // The refresh is done and the page still lacks the account. What it shows after the return
    // must therefore have been taken up on the return itself.
    EXPECT_FALSE(listed(page, QString::fromStdString(newId), nameKey)) << "behind the others it follows nothing";

    // The return: the same page, showing the records of now, as a new one.
    ASSERT_TRUE(userClick(shell->rail()->item(screen)));
    ASSERT_EQ(shell->currentPage(), kept.data()) << "the page is kept, not made again";
    // Nothing has settled since the press, so the first frame already has to carry the new
    // records; a page that filled in later would flash the old ones.
    EXPECT_EQ(listed(page, QString::fromStdString(newId), nameKey),
              courierPage ? QStringLiteral("Yeni Kurye") : QStringLiteral("Yeni Restoran"));
    EXPECT_EQ(listed(page, courierPage ? QStringLiteral("k3") : QStringLiteral("r3"), nameKey),
              QStringLiteral("Adı Değişen"));
    EXPECT_NE(subtitle(page), subtitleBefore) << "the heading counts what changed";
    settle();
    EXPECT_EQ(search->text(), QString());
    EXPECT_FALSE(search->isUndoAvailable()) << "nothing of the last visit to undo";
    EXPECT_TRUE(table->isVisible()) << "the list, not the zones";
    EXPECT_EQ(bar->value(), 0) << "the list from its top";
    EXPECT_EQ(table->cursor(), -1);
    EXPECT_FALSE(detailShown(page)) << "no account open";
    // The forty from the start and the one added while away. The offline courier is folded away
    // again and does not count.
    EXPECT_EQ(table->rows().size(), 41u) << "every account listed";
    if (courierPage) {
      EXPECT_FALSE(listed(page, QStringLiteral("k99"), nameKey)) << "the offline couriers folded away";
      EXPECT_EQ(page->offlineToggle()->text(), QStringLiteral("Çevrimdışı kuryeler (1)"));
    }
  }
}

TEST_F(Shell, HistoryFromSettingsReturnsToTheOperationsGroup) {
  start();
  // With true the history opens inside the settings, on screen 7, and closing it leads back there.
  // Without it, as in the tests above, it opens on screen 1.
  shell->openOrderHistory(true);
  EXPECT_EQ(shell->screen(), 7);
  EXPECT_TRUE(shell->historyOpen());
  EXPECT_EQ(shell->currentPage()->metaObject()->className(), QStringLiteral("OrderHistoryView"));
  shell->closeOrderHistory();
  EXPECT_EQ(shell->settingsGroup(), QStringLiteral("operations"));
  EXPECT_EQ(static_cast<SettingsView*>(shell->currentPage())->group(), QStringLiteral("operations"));
  // A jump with a group gives a fresh settings view on that group.
  ctrl(Qt::Key_1);
  // The group is given while another screen shows, so the view must open on it and not on the
  // operations group it showed last.
  shell->navigate(7, QStringLiteral("shifts"));
  EXPECT_EQ(static_cast<SettingsView*>(shell->currentPage())->group(), QStringLiteral("shifts"));
}

TEST_F(Shell, NewMessageNoticeOnlyForARise) {
  start();
  auto* host = components::NoticeHost::of(shell.get());
  ASSERT_TRUE(host);
  EXPECT_EQ(host->current(), nullptr);
  orderUnread = 2;
  shell->workspace().refresh(true);
  settle();
  // Dismissing ends the count of this notice, so the next one starts from 2 and announces 5 - 2 =
  // 3. Had it stayed on screen, it would have gone on counting from 0.
  host->dismiss();
  orderUnread = 5;
  shell->workspace().refresh(true);
  settle();
  ASSERT_NE(host->current(), nullptr);
  EXPECT_TRUE(host->current()->findChildren<QLabel*>().size() > 0);
  bool found = false;
  for (auto* l : host->current()->findChildren<QLabel*>()) found |= l->text() == QStringLiteral("3 yeni mesaj var");
  EXPECT_TRUE(found);
  host->dismiss();
  orderUnread = 6;
  // The count still rises, from 5 to 6, but with the panel open the messages are in view and no
  // notice comes.
  shell->setMessages(true);
  shell->workspace().refresh(true);
  settle();
  // Collects what a wrongly shown notice says, so that the failure message names it.
  QString shownText;
  if (host->current()) {
    for (auto* l : host->current()->findChildren<QLabel*>()) shownText += l->text() + QLatin1Char('|');
  }
  EXPECT_EQ(host->current(), nullptr) << "open panel: nothing; shown: " << shownText.toStdString();
}

TEST_F(Shell, MoreMessagesWhileTheNoticeShowsUpdateItInPlace) {
  orderUnread = 1;
  start();
  auto* host = components::NoticeHost::of(shell.get());
  // Takes the new total, not the increase.
  auto rise = [&](qint64 to) {
    orderUnread = to;
    shell->workspace().refresh(true);
    settle();
  };
  auto text = [&] {
    auto* message = host->current() ? host->current()->findChild<QLabel*>(QStringLiteral("noticeMessage")) : nullptr;
    return message ? message->text() : QString();
  };
  rise(2);
  QPointer<QWidget> first = host->current();
  ASSERT_TRUE(first);
  // A single new message has a wording without a number; the count appears from two on.
  EXPECT_EQ(text(), QStringLiteral("Yeni mesaj var"));
  rise(3);
  rise(5);
  EXPECT_EQ(host->current(), first.data()) << "the notice on screen, not a new one";
  // The count was 1 when the notice came and is 5 now, so it says 4. Just the last rise would be
  // 2.
  EXPECT_EQ(text(), QStringLiteral("4 yeni mesaj var")) << "every message since the notice came";
  EXPECT_TRUE(shell->findChildren<QLabel*>(QStringLiteral("notice-leaving")).isEmpty()) << "nothing leaves";
  auto* open = first->findChild<QPushButton*>(QStringLiteral("noticeAction"));
  ASSERT_TRUE(open);
  QTest::mouseClick(open, Qt::LeftButton);
  settle();
  EXPECT_TRUE(shell->messagesOpen()) << "its \"Aç\" still opens the messages";
  EXPECT_EQ(host->current(), nullptr);

  // Another notice in between: the next news comes as a notice of its own, counted anew.
  shell->setMessages(false);
  components::notice(shell.get(), QStringLiteral("Sipariş kodu kopyalandı."));
  // From 5 to 6 is one message. The wording without a number shows that the count began anew and
  // did not go on from the notice that was there before.
  rise(6);
  ASSERT_TRUE(host->current());
  EXPECT_EQ(text(), QStringLiteral("Yeni mesaj var"));
}

TEST_F(Shell, MessagesUnreadAtSignInAreNoNewsAndTheNoticeClosesWithoutOpening) {
  orderUnread = 3;
  start();
  // Makes sure that the counts have been read. Otherwise the missing notice below could just mean
  // that nothing had arrived yet.
  ASSERT_TRUE(shell->workspace().unreadCountsLoaded());
  auto* host = components::NoticeHost::of(shell.get());
  ASSERT_TRUE(host);
  EXPECT_EQ(host->current(), nullptr) << "the three unread at sign-in are not announced";
  shell->workspace().refresh(true);
  settle();
  EXPECT_EQ(host->current(), nullptr) << "the same count read again is no news";

  orderUnread = 4;
  shell->workspace().refresh(true);
  settle();
  ASSERT_NE(host->current(), nullptr);
  auto* message = host->current()->findChild<QLabel*>(QStringLiteral("noticeMessage"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), QStringLiteral("Yeni mesaj var"));
  // A full minute without a press: nothing may take the notice away by time.
  clock.advance(60'000);
  settle();
  ASSERT_NE(host->current(), nullptr) << "a notice with an action waits for the user";
  auto* close = host->current()->findChild<QAbstractButton*>(QStringLiteral("noticeClose"));
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->toolTip().contains(QStringLiteral("Kapat")));
  QTest::mouseClick(close, Qt::LeftButton);
  settle();
  EXPECT_EQ(host->current(), nullptr);
  EXPECT_FALSE(shell->messagesOpen()) << "closing does not run \"Aç\"";
}

TEST_F(Shell, DisposesItsModelsWithTheWorkspaceLast) {
  start();
  // The workspace ends its live stream when it is disposed: look at the other models at
  // that very moment (the stream's continuation runs inside the cancellation).
  int open = -1;
  // Finds the stream request that is still unanswered; its promise is the one that ends when the
  // workspace cancels it.
  for (int i = 0; i < stream->size(); ++i)
    if (stream->at(i).pending()) open = i;
  ASSERT_GE(open, 0) << "the live stream is connecting";
  // A plain pointer, taken beforehand: reset() empties the smart pointer before it destroys the
  // object, so the continuation could not reach the shell through it.
  DesktopShell* s = shell.get();
  QStringList alive;
  // Without this flag the test would also pass if the continuation had not run, because the list
  // of names would stay empty.
  bool seen = false;
  stream->exchanges()[size_t(open)].promise.task().then(nullptr, [&, s](const Task<http::Response>&) {
    seen = true;
    // A model that is not yet disposed at this moment could still use a workspace that is already
    // going. Names are gathered here and checked after the shell has ended.
    if (!s->dispatch().isDisposed()) alive << QStringLiteral("dispatch");
    if (!s->alerts().isDisposed()) alive << QStringLiteral("alerts");
    if (!s->liveOrders().isDisposed()) alive << QStringLiteral("liveOrders");
    if (!s->pageOrders().isDisposed()) alive << QStringLiteral("pageOrders");
    if (!s->desk().isDisposed()) alive << QStringLiteral("desk");
  });
  shell.reset();
  EXPECT_TRUE(seen) << "the workspace closed its stream while the shell ended";
  EXPECT_TRUE(alive.isEmpty()) << "still alive when the workspace was disposed: " << alive.join(", ").toStdString();
  EXPECT_EQ(clock.pendingTimers(), 0) << "no timer outlives the shell";
}

TEST_F(Shell, AWorkspaceChangeSyncsTheShellOnce) {
  start();
  int dispatchChanges = 0;
  QObject::connect(&shell->dispatch(), &DispatchController::changed, [&] { ++dispatchChanges; });
  shell->workspace().refresh(true);
  settle();
  EXPECT_EQ(dispatchChanges, 0) << "the dispatch session announces only its own changes";
  shell->dispatch().close();
  // Nothing was selected for dispatch, and closing still announces itself, exactly once.
  EXPECT_EQ(dispatchChanges, 1);
}

TEST(MessageDeskModel, NotifiesAsDocumented) {
  MessageDesk desk;
  int changes = 0;
  QObject::connect(&desk, &MessageDesk::changed, [&] { ++changes; });
  EXPECT_EQ(desk.mode(), 4);
  // Setting the mode it already has is no change and is not announced.
  desk.setMode(4);
  EXPECT_EQ(changes, 0);
  desk.setMode(0);
  EXPECT_EQ(changes, 1);
  desk.select(json::object{{"id", "t1"}}, 1);
  desk.select(std::nullopt);
  EXPECT_EQ(desk.selectedKind(), 1) << "clearing keeps the kind";
  desk.search(QString());
  desk.search(QString());
  // One change came before; the two selections and the two searches bring it to five. A search is
  // announced even when its text is the same as before, unlike a mode that is set again.
  EXPECT_EQ(changes, 5);
  // Written through drafts() and read back through a second call, so it has to hand out the desk's
  // own map and not a copy.
  desk.drafts().insert(QStringLiteral("courier:k1"), QStringLiteral("Merhaba"));
  EXPECT_EQ(desk.drafts().value(QStringLiteral("courier:k1")), QStringLiteral("Merhaba"));
}

}  // namespace
