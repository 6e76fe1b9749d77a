/*
 * Checks the widgets that show interventions: the bell, the panel, the toasts and the paged feed.
 * The first three draw what one InterventionAlerts model holds, while the feed reads its pages
 * from the service through the workspace. Each test sets the fake service's lists or switches,
 * lets a load run, and then looks at the widgets, often by object name. The clock stands still
 * unless a test moves it, which keeps ages and timers exact.
 */
#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "core/data.h"
#include "core/memory_preferences.h"
#include "core/workspace.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/interventions_feed.h"
#include "features/interventions/intervention_tile.h"
#include "features/interventions/notification_toast.h"
#include "features/interventions/notification_toasts.h"
#include "features/interventions/notifications_button.h"
#include "features/interventions/notifications_panel.h"
#include "kit/count_badge.h"
#include "kit/error_line.h"

#include "support/press_check.h"
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QUrlQuery>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

// Every record points at order o1, which SetUp() lists among the centre's orders. A test that
// needs an inactive order replaces orderId.
json::object item(const std::string& id, const std::string& detectedAt, const std::string& priority = "HIGH",
                  const std::string& details = "Sipariş 12 dakikadır hazır.") {
  return json::object{{"id", id},           {"status", "OPEN"},       {"kind", "PICKUP_DELAYED"},
                      {"priority", priority}, {"title", "Paket bekliyor"}, {"details", details},
                      {"detectedAt", detectedAt}, {"orderId", "o1"}};
}

// The alerts and the feed read the same path, so the fixture keeps a list for each: open for the
// alerts and pages for the feed.
class ViewsTest : public ApiFixture {
 protected:
  json::array open;
  // Pages of the feed by cursor ("" = the newest page).
  QHash<QString, json::object> pages;
  // Leaves the feed's reads pending; the alerts' reads are still answered.
  bool holdFeed = false;
  MemoryPreferences prefs;
  std::unique_ptr<Workspace> ws;
  std::unique_ptr<InterventionAlerts> alerts;

  bool failFeed = false;  // the interventions' reads fail with 503
  velmora::test::FakeCentre centre;

  // Works out what the service would answer now, for replying by hand to a request that was held
  // earlier.
  std::optional<http::Response> answer(const http::Request& r) const { return centre.answer(r); }

  void SetUp() override {
    ApiFixture::SetUp();
    // Ages in captions count from 09:30: an item of 09:20 is ten minutes old, and one of 09:29:30
    // is shown as just now.
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC));
    using velmora::test::FakeCentre;
    centre.orders = json::array{json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "CREATED"}}};
    centre.on("GET", QStringLiteral("/dispatch-interventions"),
              [this](const http::Request& r) -> std::optional<http::Response> {
                // Tested before the two kinds of read are told apart, so it fails both.
                if (failFeed) return FakeHttpClient::json(503, "{}");
                const QUrlQuery q(r.url);
                // The alerts ask with a status and the feed does not, which is how one handler
                // serves both.
                if (q.hasQueryItem(QStringLiteral("status"))) return FakeCentre::reply(json::object{{"items", open}});
                if (holdFeed) return std::nullopt;
                // The cursor is fully decoded because the keys of pages hold plain ':' and '|';
                // the escaped form would find no page.
                return FakeCentre::reply(pages.value(q.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded)));
              });
    centre.otherwise = [](const http::Request&) { return std::optional(FakeCentre::reply(json::array{})); };
    centre.serve(*http);
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    alerts = std::make_unique<InterventionAlerts>(*ws, prefs);
    // The workspace is not refreshed here, so a test can build its widgets and see them before
    // anything has loaded.
    alerts->start();
  }
  void load() {
    await(ws->refresh());
    await(alerts->load());
    spinEvents();
  }
  void TearDown() override {
    // The model goes before the workspace it was built on.
    alerts.reset();
    ws.reset();
  }
};

TEST_F(ViewsTest, BellShowsTheUnreadCountInItsBadgeAndTooltip) {
  NotificationsButton bell(*alerts, {});
  bell.setCompact(true);
  EXPECT_EQ(bell.objectName(), QStringLiteral("notifications-toggle"));
  EXPECT_EQ(bell.toolTip(), QStringLiteral("Bildirimler"));
  EXPECT_FALSE(bell.badge()->isDrawn());
  EXPECT_TRUE(bell.text().isEmpty()) << "compact: no label";
  open = json::array{item("a", "2026-03-10T09:20:00Z"), item("b", "2026-03-10T09:21:00Z"), item("c", "2026-03-10T09:22:00Z")};
  load();
  // No seen mark is stored, so all three count as new even though this is the first load.
  EXPECT_EQ(bell.toolTip(), QStringLiteral("Bildirimler · 3 yeni"));
  EXPECT_EQ(bell.badge()->text(), QStringLiteral("3"));
  EXPECT_EQ(bell.badge()->objectName(), QStringLiteral("notifications-badge"));
  bell.setCompact(false);
  EXPECT_EQ(bell.text(), QStringLiteral("Bildirimler"));
  // The bell must follow the model's change at once, with no reload between.
  alerts->markAllSeen();
  EXPECT_EQ(bell.toolTip(), QStringLiteral("Bildirimler"));
  EXPECT_FALSE(bell.badge()->isDrawn());
}

TEST_F(ViewsTest, PanelShowsLoaderErrorEmptyAndRowsInPlace) {
  std::vector<QString> openedIds;
  NotificationsPanel panel(*alerts, [&](const json::object& i) { openedIds.push_back(data::textOf(data::member(i, "id"))); },
                           {}, {});
  panel.resize(400, 500);
  panel.show();
  auto* stack = panel.findChild<QStackedLayout*>();
  // Nothing has been loaded yet, so the panel has neither rows nor an error to show.
  EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("notifications-loading"));
  open = json::array{};
  load();
  EXPECT_TRUE(panel.findChild<QLabel*>("notifications-empty")->isVisible());

  open = json::array{item("a", "2026-03-10T09:20:00Z"),
                     item("automatic-dispatch-excluded:k1", "2026-03-10T09:29:30Z", "CRITICAL", "Paket bekliyor")};
  await(alerts->load());
  spinEvents();
  const auto tiles = panel.tiles();
  ASSERT_EQ(tiles.size(), 2);
  // The newer item comes first although the service listed it second.
  EXPECT_EQ(tiles[0]->objectName(), QStringLiteral("notification-automatic-dispatch-excluded:k1"));
  EXPECT_EQ(tiles[0]->iconName(), QStringLiteral("block"));
  EXPECT_TRUE(tiles[0]->detailsText().isEmpty()) << "details equal to the title are not repeated";
  EXPECT_EQ(tiles[0]->captionText(), QStringLiteral("Otomatik atama · şimdi"));
  // From 09:20 to the fixed 09:30 is ten minutes.
  EXPECT_EQ(tiles[1]->captionText(), data::label(QStringLiteral("PICKUP_DELAYED")) + QStringLiteral(" · 10 dk önce"));
  EXPECT_EQ(tiles[1]->iconName(), QStringLiteral("warning"));
  EXPECT_TRUE(tiles[1]->unread());
  // The pointer is kept to show later that the row is the same widget and was not built anew.
  InterventionTile* kept = tiles[1];
  QTest::mouseClick(kept, Qt::LeftButton);
  ASSERT_EQ(openedIds.size(), 1u);
  EXPECT_EQ(openedIds[0], QStringLiteral("a"));

  // A later failure keeps the list; the same rows are updated in place.
  failFeed = true;
  await(alerts->load());
  spinEvents();
  EXPECT_FALSE(alerts->error().isEmpty());
  ASSERT_EQ(panel.tiles().size(), 2);
  // Comparing pointers proves more than comparing text: a rebuilt row could look the same.
  EXPECT_EQ(panel.tiles()[1], kept);
}

TEST_F(ViewsTest, PanelShowsTheErrorWithRetryBeforeAnythingLoaded) {
  failFeed = true;
  NotificationsPanel panel(*alerts, {}, {}, {});
  panel.resize(1000, 760);
  panel.show();
  load();
  auto* error = panel.findChild<components::ErrorLine*>("notifications-error");
  ASSERT_NE(error, nullptr);
  // With no list to fall back on, the error takes the place of the loader. Once something has
  // loaded, the list stays instead, as the test above shows.
  EXPECT_EQ(panel.findChild<QStackedLayout*>()->currentWidget(), error);
  EXPECT_EQ(error->message(), alerts->error());
  // The service has to work again before the press, since the retry sends its request from there.
  failFeed = false;
  ASSERT_TRUE(userClick(error->retryButton()));
  spinEvents(40);
  EXPECT_TRUE(alerts->loaded());
}

TEST_F(ViewsTest, ToastsFollowTheModelAndHoldUnderThePointer) {
  open = json::array{};
  // An empty first load comes first because the first load of a centre never toasts; a and b then
  // arrive as news.
  load();
  std::vector<QString> openedIds;
  NotificationToasts toasts(*alerts, [&](const json::object& i) { openedIds.push_back(data::textOf(data::member(i, "id"))); });
  toasts.show();
  open = json::array{item("a", "2026-03-10T09:20:00Z"), item("b", "2026-03-10T09:21:00Z")};
  await(alerts->load());
  spinEvents();
  ASSERT_EQ(toasts.cards().size(), 2);
  EXPECT_EQ(toasts.cards()[0]->objectName(), QStringLiteral("notification-toast-b"));
  EXPECT_EQ(toasts.cards()[0]->width(), NotificationToasts::kCardWidth);
  NotificationToast* b = toasts.cards()[0];
  // The enter event is sent straight to the card, so the hold does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(b, &enter);
  // Twice the ten seconds a toast lives: a runs out, while b is held.
  clock.advance(20'000);
  spinEvents();
  ASSERT_EQ(toasts.cards().size(), 1);
  EXPECT_EQ(toasts.cards()[0], b) << "the hovered toast stays, the other one went";
  QEvent leave(QEvent::Leave);
  // Leaving starts b's time again, but the clock does not move from here on, so the card is still
  // there for the two presses.
  QCoreApplication::sendEvent(b, &leave);
  auto* openArea = b->findChild<QWidget*>(QStringLiteral("notification-toast-open-b"));
  ASSERT_NE(openArea, nullptr);
  QTest::mouseClick(openArea, Qt::LeftButton);
  ASSERT_EQ(openedIds.size(), 1u);
  EXPECT_EQ(openedIds[0], QStringLiteral("b"));
  ASSERT_TRUE(userClick(b->findChild<QAbstractButton*>(QStringLiteral("notification-toast-close-b"))));
  spinEvents();
  // The clock has not moved, so it was the close button that removed the card.
  EXPECT_TRUE(toasts.cards().isEmpty());
}

// ---- feed ----------------------------------------------------------------------------------

QStringList idsOf(const std::vector<json::object>& list) {
  QStringList out;
  for (const auto& i : list) out << data::textOf(data::member(i, "id"));
  return out;
}

TEST(InterventionPages, MergeKeepsOneCopyPerIdNewestPageWinsOrderedByTimeThenId) {
  const auto rec = [](const char* id, const char* at, const char* title) {
    return json::object{{"id", id}, {"detectedAt", at}, {"title", title}};
  };
  // b and a share the same time, so the id decides between them, the higher first. With d at 10:00
  // and c at 08:00 the result is d, b, a, c. The copy of b from the first argument wins, which is
  // why its title is "yeni".
  const std::vector<json::object> first{rec("b", "2026-03-10T09:00:00Z", "yeni"), rec("d", "2026-03-10T10:00:00Z", "d")};
  const std::vector<json::object> older{rec("b", "2026-03-10T09:00:00Z", "eski"), rec("a", "2026-03-10T09:00:00Z", "a"),
                                        rec("c", "2026-03-10T08:00:00Z", "c")};
  const auto merged = interventions::mergeInterventionPages(first, older);
  EXPECT_EQ(idsOf(merged), (QStringList{"d", "b", "a", "c"}));
  EXPECT_EQ(data::textOf(data::member(merged[1], "title")), QStringLiteral("yeni"));
}

TEST_F(ViewsTest, FeedPagesBackWithItsCursorAndMergesWithoutRepeats) {
  await(ws->refresh());
  // The cursor names the time and id of the page's last item, i2.
  pages[QString()] = json::object{{"items", json::array{item("i3", "2026-03-10T09:03:00Z"), item("i2", "2026-03-10T09:02:00Z")}},
                                  {"nextCursor", "2026-03-10T09:02:00Z|i2"}};
  pages[QStringLiteral("2026-03-10T09:02:00Z|i2")] =
      json::object{{"items", json::array{item("i2", "2026-03-10T09:02:00Z"), item("i1", "2026-03-10T09:01:00Z")}}};
  InterventionsFeed feed(*ws, {});
  feed.resize(1000, 760);
  feed.show();
  spinEvents();
  ASSERT_TRUE(feed.loaded());
  EXPECT_EQ(idsOf(feed.merged()), (QStringList{"i3", "i2"}));
  auto* more = feed.findChild<QPushButton*>(QStringLiteral("interventions-more"));
  EXPECT_FALSE(more->isHidden());
  // Holding the reply keeps the older page loading, so the second press falls into that time.
  holdFeed = true;
  ASSERT_TRUE(userClick(more));
  ASSERT_TRUE(userClick(more));  // a second press while loading sends nothing
  spinEvents();
  const auto asks = http->matching(QStringLiteral("GET"), QStringLiteral("/dispatch-interventions"));
  int olderAsks = 0;
  // Only requests for an older page carry before=, so the feed's first read and the alerts' reads
  // are not counted.
  for (int i : asks) olderAsks += http->at(i).target().contains(QLatin1String("before=")) ? 1 : 0;
  EXPECT_EQ(olderAsks, 1);
  // The cursor has to be escaped in the query: ':' becomes %3A and '|' becomes %7C.
  EXPECT_TRUE(http->at(asks.back()).target().endsWith(QLatin1String("limit=20&before=2026-03-10T09%3A02%3A00Z%7Ci2")))
      << http->at(asks.back()).target().toStdString();
  // Has to be cleared before answer() is called, which would otherwise give nothing, and r is used
  // without a check.
  holdFeed = false;
  auto r = answer(http->at(asks.back()).request);
  http->reply(asks.back(), r->status, r->body);
  spinEvents();
  EXPECT_EQ(idsOf(feed.merged()), (QStringList{"i3", "i2", "i1"}));
  EXPECT_TRUE(more->isHidden()) << "an older page without a cursor ends the paging, whatever the first page says";

  // A reload that brings a new one puts it on top and loses nothing between.
  pages[QString()] = json::object{{"items", json::array{item("i4", "2026-03-10T09:04:00Z"), item("i3", "2026-03-10T09:03:00Z")}},
                                  {"nextCursor", "2026-03-10T09:03:00Z|i3"}};
  clock.advance(InterventionsFeed::kPollMs);
  spinEvents();
  // The newest page now holds i4 and i3 alone; i2 and i1 come from what was loaded before, so a
  // poll must merge and not replace.
  EXPECT_EQ(idsOf(feed.merged()), (QStringList{"i4", "i3", "i2", "i1"}));
  ASSERT_EQ(feed.cards().size(), 4);
  // The card's order is o1, which SetUp() gave the centre as an order in status CREATED.
  EXPECT_TRUE(feed.cards()[0]->hasOrderButton()) << "its order is active";
  EXPECT_EQ(feed.cards()[0]->kindText(), data::label(QStringLiteral("PICKUP_DELAYED")));
}

TEST_F(ViewsTest, FeedWithoutCursorHasNoMoreButtonAndShowsEmptyState) {
  await(ws->refresh());
  pages[QString()] = json::object{{"items", json::array{}}};
  InterventionsFeed feed(*ws, {});
  feed.resize(1000, 760);
  feed.show();
  spinEvents();
  EXPECT_TRUE(feed.findChild<QPushButton*>(QStringLiteral("interventions-more"))->isHidden());
  EXPECT_EQ(feed.findChild<QStackedLayout*>()->currentWidget()->objectName(), QStringLiteral("interventions-empty"));
  json::object gone = item("x", "2026-03-10T09:00:00Z");
  // This id is not among the centre's orders, unlike the o1 that item() fills in.
  gone["orderId"] = "o-gone";
  pages[QString()] = json::object{{"items", json::array{gone}}};
  // Loads directly, without waiting for the poll.
  await(feed.load());
  spinEvents();
  ASSERT_EQ(feed.cards().size(), 1);
  EXPECT_FALSE(feed.cards()[0]->hasOrderButton()) << "an order no longer active has no button";
}

}  // namespace
