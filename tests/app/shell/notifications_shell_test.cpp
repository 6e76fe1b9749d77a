// The shell's notifications: the toasts at the top right while the panel is closed, the
// panel's seen mark and toast clearing, and where opening an intervention leads (its
// order, read from the service when it left the active list; its courier on the map;
// the feed of the İletişim screen when it names nothing).

#include "app/shell/shell_fixture.h"

#include "core/data.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notification_toast.h"
#include "features/interventions/notification_toasts.h"
#include "features/interventions/notifications_panel.h"
#include "features/messages/message_desk.h"
#include "features/messages/messages_view.h"
#include "kit/notice_host.h"
#include "support/press_check.h"

#include <QLabel>
#include <QUrlQuery>

namespace {

// Members of `target` are copied over the base item, so `{{"orderId", "o9"}}` makes it point at an
// order. With the default empty target it names neither an order nor a courier.
json::object intervention(const std::string& id, const std::string& at, json::object target = {}) {
  json::object i{{"id", id},         {"status", "OPEN"}, {"kind", "DELIVERY_SLA_RISK"}, {"priority", "HIGH"},
                 {"title", "Paket restoranda bekliyor"}, {"detectedAt", at}};
  for (const auto& m : target) i[m.key()] = m.value();
  return i;
}

// The fake service's answers are built from `open` and `knownOrder` at the time of each request,
// so a test changes those fields between steps to change what the shell reads next.
class ShellNotifications : public ShellFixture {
 protected:
  json::array open;
  json::object knownOrder;  // what GET /orders/{id} answers (404 when empty)

  void SetUp() override {
    ShellFixture::SetUp();
    // Assigned, not appended: the workspace holds exactly one courier and one active order, so any
    // other id counts as gone from its lists.
    couriers = json::array{courier("k1", "Ayşe Kaya", "0555")};
    orders = json::array{order("o1", 12, "r1", "Moda Cd. 5")};
    using velmora::test::FakeCentre;
    centre.on("GET", QStringLiteral("/dispatch-interventions"), [this](const http::Request&) {
      return std::optional(FakeCentre::reply(json::object{{"items", open}}));
    });
    // The handler captures only `this`, so all three ids answer with the same `knownOrder`,
    // whichever one is asked for. Set it before opening an intervention.
    for (const char* id : {"o1", "o9", "o404"}) {
      centre.on("GET", QStringLiteral("/orders/") + QLatin1String(id), [this](const http::Request&) {
        if (knownOrder.empty())
          return std::optional(
              FakeHttpClient::json(404, R"({"message":"Sipariş bulunamadı.","code":"ORDER_NOT_FOUND"})"));
        return std::optional(FakeCentre::reply(knownOrder));
      });
    }
  }

  InterventionAlerts& alerts() { return shell->alerts(); }
  // The list must be replaced before the event goes in. The event names only "x", which is in no
  // list, so new items can reach the alerts only by a fresh read of `open`, made once the event
  // delay has passed on the test clock.
  void arrive(json::array next) {
    open = std::move(next);
    shell->workspace().events().add(json::object{{"type", "dispatch.intervention.updated"},
                                                 {"payload", json::object{{"interventionId", "x"}, {"status", "OPEN"}}}});
    clock.advance(InterventionAlerts::kEventDelayMs);
    settle();
  }
  // Joins the text of all the notice's labels without a separator; empty when no notice is shown.
  QString noticeText() {
    auto* host = components::NoticeHost::of(shell.get());
    if (!host || !host->current()) return {};
    QString text;
    for (auto* l : host->current()->findChildren<QLabel*>()) text += l->text();
    return text;
  }
};

TEST_F(ShellNotifications, ToastsStandTopRightUntilThePanelOpensAndTheMarkMoves) {
  open = json::array{intervention("a", "2026-03-10T08:50:00Z")};
  start();
  ASSERT_TRUE(alerts().loaded());
  EXPECT_TRUE(alerts().toasts().empty()) << "the first load is quiet";
  // `arrive` takes the whole list, so "a" is repeated; only "b" is new and gets a toast.
  arrive(json::array{intervention("a", "2026-03-10T08:50:00Z"), intervention("b", "2026-03-10T08:55:00Z")});
  ASSERT_EQ(alerts().toasts().size(), 1u);
  auto* toasts = shell->notificationToasts();
  ASSERT_TRUE(toasts->isVisible());
  // A card's geometry is relative to its parent, so the column's position is added to compare it
  // with the window.
  const QRect card = toasts->cards().front()->geometry().translated(toasts->pos());
  // `QRect::right()` is the last pixel inside, hence the + 1: in a window 1000 wide it is 983, and
  // 984 = 1000 - 16.
  EXPECT_EQ(card.right() + 1, shell->width() - 16);
  // 60 below the top, or 8 below the lowest control above them there (the map's tools).
  int top = 60;
  for (QWidget* control : velmora::test::shownControls(shell.get())) {
    const QRect r = velmora::test::shownRect(control);
    // Skips the toasts' own buttons and controls wholly to the left or right of their column.
    if (toasts->isAncestorOf(control) || r.right() < toasts->x() || r.left() > toasts->geometry().right()) continue;
    // Only controls that start above the card push it down: one with its last pixel row at 99
    // gives 99 + 1 + 8 = 108.
    if (r.top() < card.top()) top = std::max(top, r.bottom() + 1 + 8);
  }
  EXPECT_EQ(card.top(), top);
  EXPECT_GT(top, 60) << "the live page's map tools stand at the top right";
  // "a" counts as unread too, although it raised no toast.
  EXPECT_EQ(alerts().unread(), 2);

  shell->setNotifications(true);
  EXPECT_TRUE(alerts().panelOpen());
  EXPECT_TRUE(alerts().toasts().empty());
  EXPECT_FALSE(toasts->isVisible());
  EXPECT_TRUE(shell->notificationsPanel()->isVisible());
  // The mark is the `detectedAt` of the newest item, here that of "b".
  EXPECT_EQ(prefs.stringValue(QStringLiteral("notifications.seenAt.c1")), QStringLiteral("2026-03-10T08:55:00Z"));
  EXPECT_EQ(alerts().unread(), 0);
  arrive(json::array{intervention("a", "2026-03-10T08:50:00Z"), intervention("b", "2026-03-10T08:55:00Z"),
                     intervention("c", "2026-03-10T08:58:00Z")});
  EXPECT_TRUE(alerts().toasts().empty()) << "no toasts while the panel is open";
  press(Qt::Key_Escape);
  EXPECT_FALSE(shell->notificationsOpen());
  EXPECT_FALSE(alerts().panelOpen());
  // "c" came in while the panel was open, so it counts as seen once the panel has closed.
  EXPECT_EQ(prefs.stringValue(QStringLiteral("notifications.seenAt.c1")), QStringLiteral("2026-03-10T08:58:00Z"));
}

TEST_F(ShellNotifications, OpeningAnOrderInterventionReadsAnOrderThatLeftTheActiveList) {
  start();
  // "o9" is not among the active orders, so the selection can only come from the service's answer.
  knownOrder = order("o9", 44, "r1", "Bahariye Cd. 3");
  shell->openIntervention(intervention("a", "2026-03-10T08:50:00Z", {{"orderId", "o9"}}));
  settle();
  ASSERT_TRUE(shell->selectedOrder().has_value());
  EXPECT_EQ(data::textOf(data::member(*shell->selectedOrder(), "id")), QStringLiteral("o9"));

  // Emptying it turns the next read into a 404, whose message becomes the notice; the earlier
  // selection stays.
  knownOrder = {};
  shell->openIntervention(intervention("b", "2026-03-10T08:51:00Z", {{"orderId", "o404"}}));
  settle();
  EXPECT_EQ(noticeText(), QStringLiteral("Sipariş bulunamadı."));
  EXPECT_EQ(data::textOf(data::member(*shell->selectedOrder(), "id")), QStringLiteral("o9"));

  // `knownOrder` is still empty, so a read of "o1" would fail: the order has to come from the
  // active list.
  shell->openIntervention(intervention("c", "2026-03-10T08:52:00Z", {{"orderId", "o1"}}));
  settle();
  EXPECT_EQ(data::textOf(data::member(*shell->selectedOrder(), "id")), QStringLiteral("o1")) << "an active order";
}

TEST_F(ShellNotifications, CourierOnTheMapAndInterventionsWithoutATargetOnTheFeed) {
  start();
  // Leaves the map first, so that ending on screen 0 proves the intervention led there.
  shell->navigate(2);
  shell->openIntervention(intervention("a", "2026-03-10T08:50:00Z", {{"courierId", "k1"}}));
  settle();
  EXPECT_EQ(shell->screen(), 0);
  EXPECT_TRUE(shell->dispatch().hasFocus());

  shell->openIntervention(intervention("b", "2026-03-10T08:51:00Z", {{"courierId", "gone"}}));
  settle();
  EXPECT_EQ(shell->screen(), 4) << "a courier the workspace no longer lists leads to the feed";
  EXPECT_EQ(shell->desk().mode(), MessageDesk::kInterventions);
  auto* messages = shell->findChild<MessagesView*>();
  ASSERT_NE(messages, nullptr);
  EXPECT_NE(messages->feed(), nullptr);
}

}  // namespace
