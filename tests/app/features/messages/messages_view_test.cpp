/*
 * Exercises the message desk, whose mode, search text and selected thread are shared by a narrow
 * panel and a full screen, together with the announcement lists. Thread rows are merged from two
 * requests, courier threads and order conversations, then narrowed to the current centre and to
 * the search text. The widgets load by themselves once built, so records are set up first; a later
 * change is brought in by a poll step of the clock, a workspace refresh or a reload. Row ids, row
 * texts and widget addresses then show what was updated and what was kept.
 */
#include "app/features/setup/desk_fixture.h"

#include "features/messages/announcements.h"
#include "features/messages/message_desk.h"
#include "features/messages/messages_panel.h"
#include "features/messages/messages_view.h"
#include "features/messages/threads.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/filter_tabs.h"
#include "kit/resource_view.h"

#include "support/press_check.h"
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

// The two thread routes read support and conversations at the moment of a request, so a push_back
// during a test is delivered by the next reload. The desk is a member and outlives the panels and
// views built on it.
class MessagesViewTest : public DeskFixture {
 protected:
  MessageDesk desk;
  json::array support;
  json::array conversations;

  void SetUp() override {
    couriers = json::array{json::object{{"id", "k1"}, {"fullName", "Şule İnce"}, {"centerId", "c1"}},
                           json::object{{"id", "k2"}, {"fullName", "Ahmet Çelik"}, {"centerId", "c1"}}};
    DeskFixture::SetUp();
    routes["GET /courier-support"] = [this](const QString&) { return Reply{200, support}; };
    routes["GET /orders/conversations"] = [this](const QString&) { return Reply{200, conversations}; };
  }

  ThreadList* list(QWidget& root, const char* name) {
    auto* l = root.findChild<ThreadList*>(name);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and do
    // not compile in a function that returns one.
    EXPECT_TRUE(l);
    return l;
  }
};

TEST_F(MessagesViewTest, ThreadsOfOtherCentresAreLeftOutAndOrderFollowsInstants) {
  // c is dropped for its centre although it has unread messages, while d, which names no centre,
  // stays. The unread count of e is a text and still counts as 2.
  support = json::array{
      json::object{{"id", "a"}, {"centerId", "c1"}, {"courierId", "k1"}, {"lastMessageAt", "2026-03-10T08:00:00Z"}},
      // 08:30 written with an offset: later than "a" although its text sorts lower.
      json::object{{"id", "b"}, {"centerId", "c1"}, {"courierId", "k2"}, {"lastMessageAt", "2026-03-10T10:30:00+02:00"}},
      json::object{{"id", "c"}, {"centerId", "c2"}, {"courierId", "k1"}, {"unreadMessageCount", 4}},
      json::object{{"id", "d"}, {"courierId", "k9"}, {"lastMessageAt", "dün"}},
      json::object{{"id", "e"}, {"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", "2"},
                   {"lastMessageAt", "2026-03-10T07:00:00Z"}, {"lastMessagePreview", ""}},
  };
  conversations = json::array{json::object{{"orderId", "o1"}, {"centerId", "c1"}, {"dailyNumber", 12}, {"restaurantName", "Moda Balık"},
                                           {"lastMessageAt", "2026-03-10T08:10:00Z"}}};
  MessagesPanel panel(*ws, desk, {}, {});
  panel.resize(380, 700);
  panel.show();
  spinEvents();
  auto* threads = list(panel, "panel-threads");
  // e leads although its time is the oldest, since it alone among the shown threads has unread
  // messages. The others follow newest first: b at 08:30 UTC, o1 at 08:10, a at 08:00, and d last,
  // because "dün" cannot be read as a time.
  EXPECT_EQ(threads->shownIds(), (QStringList{"e", "b", "o1", "a", "d"}));
  // A row reads as name, preview and unread count. A missing preview gives "Konuşmayı aç", unlike
  // the present but empty one of e. An order thread is named by daily number and restaurant, and
  // k9 matches no known courier, so d shows "Atanmadı".
  EXPECT_EQ(threads->rowText(0), "Şule İnce |  | 2") << "an empty preview stays empty";
  EXPECT_EQ(threads->rowText(2), "12 · Moda Balık | Konuşmayı aç | 0");
  EXPECT_EQ(threads->rowText(4), "Atanmadı | Konuşmayı aç | 0");

  // Search folds Turkish letters and case; every courier thread matches "kurye".
  desk.search("  SULE ");
  // The outer spaces are ignored and S matches Ş, so both shown threads of k1 are found. "kurye"
  // then matches a, b, d and e and leaves out the order thread.
  EXPECT_EQ(threads->shownIds(), (QStringList{"e", "a"}));
  desk.search("kurye");
  EXPECT_EQ(threads->shownIds().size(), 4);
  desk.search("");

  threads->clickRow(0);
  ASSERT_TRUE(desk.selected());
  EXPECT_EQ(desk.selectedKind(), 0);
  EXPECT_TRUE(panel.findChild<QWidget*>("messages-panel-back"));
}

// The thread list's rows follow the threads in place: the keyboard's current row stays on
// its thread through a reload that adds a thread above it, a rename of its courier and a
// search typed in the field, and the model answers consistently all along.
TEST_F(MessagesViewTest, TheCurrentThreadRowSurvivesChangesAndTyping) {
  support = json::array{
      json::object{{"id", "a"}, {"centerId", "c1"}, {"courierId", "k1"}, {"lastMessageAt", "2026-03-10T08:00:00Z"}},
      json::object{{"id", "b"}, {"centerId", "c1"}, {"courierId", "k2"}, {"lastMessageAt", "2026-03-10T08:30:00Z"}}};
  conversations = json::array{json::object{{"orderId", "o1"},
                                           {"centerId", "c1"},
                                           {"dailyNumber", 12},
                                           {"restaurantName", "Moda Balık"},
                                           {"lastMessageAt", "2026-03-10T08:10:00Z"}}};
  MessagesPanel panel(*ws, desk, {}, {});
  panel.resize(380, 700);
  panel.show();
  spinEvents();
  auto* threads = list(panel, "panel-threads");
  auto* view = threads->findChild<QListView*>();
  ASSERT_TRUE(view);
  // qInstallMessageHandler takes a plain function pointer, so the lambda may not capture; a static
  // list can be used without capturing. It keeps its contents if the test is repeated in one
  // process, hence the clear().
  static QStringList complaints;
  complaints.clear();
  const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains(QLatin1String("FAIL"))) complaints << text;
  });
  {
    // In Warning mode the tester logs a broken model rule with the word FAIL, which the handler
    // above collects. The block ends the tester's life before the earlier handler is put back, so
    // its complaints all go to the list.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(threads->shownIds(), (QStringList{"b", "o1", "a"}));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    // Gives the id behind the current row, or an empty text when there is no current row (row -1)
    // or it lies beyond the shown ids. Ids are compared and not row numbers, as a moves from row 2
    // to 3 and back to 2.
    const auto current = [&] {
      const int row = view->currentIndex().row();
      return row >= 0 && row < threads->shownIds().size() ? threads->shownIds()[row] : QString();
    };
    ASSERT_EQ(current(), "a");

    // A reload brings a newer thread, which goes first.
    support.push_back(
        json::object{{"id", "z"}, {"centerId", "c1"}, {"courierId", "k2"}, {"lastMessageAt", "2026-03-10T08:50:00Z"}});
    clock.advance(ThreadList::kPollMs);
    spinEvents();
    ASSERT_EQ(threads->shownIds(), (QStringList{"z", "b", "o1", "a"}));
    EXPECT_EQ(current(), "a") << "after a reload";
    // A workspace change renames the courier of the current thread.
    couriers[0].as_object()["fullName"] = "Şule Ak";
    await(ws->refresh(true));
    spinEvents();
    EXPECT_EQ(threads->rowText(3), "Şule Ak | Konuşmayı aç | 0");
    EXPECT_EQ(current(), "a") << "after a workspace change";
    // A key typed in the search field: only courier threads stay, the current one among them.
    auto* field = panel.findChild<QLineEdit*>("desk-search");
    ASSERT_TRUE(field);
    // "ku" begins "kurye", which the courier threads match; nothing in "12 · Moda Balık" does, so
    // o1 leaves and b becomes the row directly above a.
    QTest::keyClicks(field, "ku");
    spinEvents();
    EXPECT_EQ(threads->shownIds(), (QStringList{"z", "b", "a"}));
    EXPECT_EQ(current(), "a") << "after typing";
    // The arrow keys go on from there.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(current(), "b");
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();
}

TEST_F(MessagesViewTest, OneFailedListStillShowsTheOtherAndTwoFailuresShowTheError) {
  support = json::array{json::object{{"id", "a"}, {"centerId", "c1"}, {"courierId", "k1"}}};
  routes["GET /orders/conversations"] = [](const QString&) { return Reply{500, nullptr, "", "Sunucu hatası."}; };
  {
    MessagesPanel panel(*ws, desk, {}, {});
    panel.show();
    spinEvents();
    auto* threads = list(panel, "panel-threads");
    EXPECT_EQ(threads->shownIds(), QStringList{"a"});
    EXPECT_FALSE(threads->error());
  }
  // The order route still answers 500, so now both halves fail. A new panel is built for this: the
  // one before had already read a thread, and a half that fails keeps what it last read. The
  // courier half's message is the one shown, not "Sunucu hatası."
  routes["GET /courier-support"] = [](const QString&) { return Reply{403, nullptr, "FORBIDDEN", "Bu işlem için yetkiniz yok."}; };
  MessagesPanel panel(*ws, desk, {}, {});
  panel.show();
  spinEvents();
  auto* threads = list(panel, "panel-threads");
  EXPECT_EQ(threads->error().value_or(QString()), "Bu işlem için yetkiniz yok.") << "the courier list's failure is shown";
  auto* line = threads->findChild<components::ErrorLine*>();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->isVisible());
}

// A half whose request fails, or whose answer is not a list, keeps the threads it last
// read until it reads again, while the other half goes on reading: across two reloads a
// search still finds the kept thread with its unread count, and no error line comes.
TEST_F(MessagesViewTest, AHalfThatFailsOrAnswersNoListKeepsItsLastThreads) {
  const json::object courierThread{{"id", "a"},
                                   {"centerId", "c1"},
                                   {"courierId", "k1"},
                                   {"unreadMessageCount", 6},
                                   {"lastMessagePreview", "Paket nerede?"}};
  const json::object orderThread{{"orderId", "o1"},
                                 {"centerId", "c1"},
                                 {"dailyNumber", 12},
                                 {"restaurantName", "Moda Balık"},
                                 {"unreadMessageCount", 2}};
  // One case is a plain failure, the other a 200 whose body is an object where a list is expected;
  // both must leave the last threads standing. The query finds the kept thread of that half, and
  // the row shows that its unread count survived too.
  const struct {
    const char* route;
    Reply reply;
    const char* query;
    const char* row;
  } cases[] = {
      {"GET /courier-support", Reply{503, nullptr, "UNAVAILABLE", "Servis şu an yanıt vermiyor."}, "şule",
       "Şule İnce | Paket nerede? | 6"},
      {"GET /orders/conversations", Reply{200, json::object{{"x", 1}}}, "moda", "12 · Moda Balık | Konuşmayı aç | 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    support = json::array{courierThread};
    conversations = json::array{orderThread};
    MessagesPanel panel(*ws, desk, {}, {});
    panel.show();
    spinEvents();
    auto* threads = list(panel, "panel-threads");
    ASSERT_EQ(threads->shownIds(), (QStringList{"a", "o1"}));
    // The working handler is copied so that it can be put back at the end of the pass; otherwise
    // the next case would start with both halves broken.
    const Handler working = routes[c.route];
    routes[c.route] = [&c](const QString&) { return c.reply; };
    // The other half gains a thread meanwhile.
    (QLatin1String(c.route) == QLatin1String("GET /courier-support") ? conversations : support)
        .push_back(json::object{{"id", "n"}, {"orderId", "n"}, {"centerId", "c1"}, {"courierId", "k2"}});
    // The record just added has both an id and an orderId, so it can stand in either list.
    take();
    for (int reload = 0; reload < 2; ++reload) {
      clock.advance(ThreadList::kPollMs);
      spinEvents();
    }
    // Requests with a query string are filtered out, so plain reads of the failing list are
    // counted. Without two of them the checks below could pass on threads that were never asked
    // for again.
    ASSERT_GE(take(c.route).filter(QRegularExpression(QStringLiteral("^[^?]*$"))).size(), 2) << "two reloads";
    desk.search(QString::fromUtf8(c.query));
    ASSERT_EQ(threads->shownIds().size(), 1);
    EXPECT_EQ(threads->rowText(0), QString::fromUtf8(c.row));
    desk.search(QString());
    EXPECT_EQ(threads->shownIds().size(), 3) << "the other half read its new thread";
    EXPECT_FALSE(threads->error());
    EXPECT_FALSE(threads->findChild<components::ErrorLine*>()->isVisible());
    routes[c.route] = working;
  }
}

// The lists hold the threads of every centre the user may see: a switch to another centre
// shows that centre's threads and no longer the old one's.
TEST_F(MessagesViewTest, ACentreSwitchShowsTheThreadsOfTheNewCentre) {
  // Signed in again as a user of every centre.
  ws.reset();
  api = makeApi();
  signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("GLOBAL_ADMIN")));
  me["role"] = "GLOBAL_ADMIN";
  routes["GET /centers"] = [this](const QString&) {
    return Reply{
        200, json::array{centre, json::object{
                                     {"id", "c2"}, {"name", "İkinci Merkez"}, {"operationsSetupStatus", "COMPLETED"}}}};
  };
  ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  await(ws->refresh());
  ASSERT_EQ(ws->centerId(), "c1");
  support = json::array{json::object{{"id", "a"}, {"centerId", "c1"}, {"courierId", "k1"}},
                        json::object{{"id", "b"}, {"centerId", "c2"}, {"courierId", "k2"}}};
  conversations = json::array{json::object{{"orderId", "o2"}, {"centerId", "c2"}, {"dailyNumber", 4}}};
  MessagesPanel panel(*ws, desk, {}, {});
  panel.show();
  spinEvents();
  auto* threads = list(panel, "panel-threads");
  // A refresh followed first: the switch itself changes no unread count the list follows.
  await(ws->refresh());
  spinEvents();
  ASSERT_EQ(threads->shownIds(), QStringList{"a"});
  await(ws->selectCenter(QStringLiteral("c2")));
  spinEvents();
  ASSERT_EQ(ws->centerId(), "c2");
  // The clock is not advanced after the switch, so the rows must follow the switch itself and not
  // the next poll.
  EXPECT_EQ(threads->shownIds(), (QStringList{"b", "o2"}));
}

TEST_F(MessagesViewTest, SearchTypedInThePanelIsWrittenOnTheScreen) {
  MessagesPanel panel(*ws, desk, {}, {});
  panel.show();
  spinEvents();
  auto* field = panel.findChild<QLineEdit*>("desk-search");
  ASSERT_TRUE(field);
  QTest::keyClicks(field, "moda");
  EXPECT_EQ(desk.query(), "moda");
  // The desk holds the query, so a view built after the typing starts with it. The mode is set
  // first so that the screen opens on the conversations, where the search field is looked for.
  desk.setMode(MessageDesk::kConversations);
  MessagesView view(*ws, desk, {});
  view.show();
  spinEvents();
  auto* screenField = view.findChild<QLineEdit*>("desk-search");
  ASSERT_TRUE(screenField);
  EXPECT_EQ(screenField->text(), "moda");
}

TEST_F(MessagesViewTest, ReportsTabOnlyForReviewersAndTheDeskStartsOnInterventions) {
  {
    MessagesView view(*ws, desk, {});
    EXPECT_EQ(view.shownMode(), MessageDesk::kInterventions);
    QStringList keys;
    for (const auto& item : view.tabs()->items()) keys << item.key;
    // The number in a key is the mode it opens, listed here in the order of the tabs and not of
    // the numbers. Mode 3 is the reports tab, which is absent for the operations user below.
    EXPECT_EQ(keys.join(","), "messages-mode-4,messages-mode-1,messages-mode-2,messages-mode-0,messages-mode-3");
  }
  // An operations user: no "Şikâyetler"; a desk left on mode 3 shows the interventions.
  vault->put(QString::fromLatin1(SecureVault::kSessionKey), sessionJson("u2", "CENTER_STAFF", "OPERATIONS"));
  api = makeApi();
  http->autoRespond = [this](const http::Request& r) { return answer(r); };
  ws.reset();
  await(api->restore());
  me["centerStaffRole"] = "OPERATIONS";
  ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  await(ws->refresh());
  desk.setMode(MessageDesk::kReports);
  MessagesView view(*ws, desk, {});
  // shownMode() may differ from the desk's mode: a tab this user does not have falls back to the
  // interventions, and the tab bar must mark that same one.
  EXPECT_EQ(view.shownMode(), MessageDesk::kInterventions);
  EXPECT_EQ(desk.mode(), MessageDesk::kReports) << "the desk's mode is not changed";
  for (const auto& item : view.tabs()->items()) EXPECT_NE(item.label, "Şikâyetler");
  EXPECT_EQ(view.tabs()->value().toInt(), MessageDesk::kInterventions);
}

TEST_F(MessagesViewTest, ArchiveOffsetCountsOtherCentresItSkipped) {
  int calls = 0;
  routes["GET /broadcast-notifications/archive"] = [&](const QString&) {
    ++calls;
    json::array page;
    // The first page has four records, of which n1 and n2 are held: x1 and x2 belong to c2, while
    // n2 names no centre and is kept. The next offset must be 4, the number received; with 2, the
    // number held, the server would begin again at x2. The second page repeats n2, which is held
    // once, so n3 makes three.
    if (calls == 1) {
      page.push_back(json::object{{"id", "n1"}, {"centerId", "c1"}, {"title", "Bir"}});
      page.push_back(json::object{{"id", "x1"}, {"centerId", "c2"}, {"title", "Başka"}});
      page.push_back(json::object{{"id", "x2"}, {"centerId", "c2"}, {"title", "Başka"}});
      page.push_back(json::object{{"id", "n2"}, {"title", "Herkese"}});
    } else {
      page.push_back(json::object{{"id", "n2"}, {"title", "Herkese"}});
      page.push_back(json::object{{"id", "n3"}, {"centerId", "c1"}, {"title", "Üç"}});
    }
    return Reply{200, json::object{{"notifications", page}, {"hasMore", calls == 1}}};
  };
  BroadcastArchive archive(*ws);
  archive.show();
  spinEvents();
  EXPECT_EQ(archive.held().size(), 2u);
  EXPECT_TRUE(archive.findChild<QPushButton*>("archive-more")->isVisible());
  take();
  ASSERT_TRUE(userClick(archive.findChild<QPushButton*>("archive-more")));
  spinEvents();
  EXPECT_EQ(take(), QStringList{"GET /broadcast-notifications/archive?limit=30&offset=4"});
  EXPECT_EQ(archive.held().size(), 3u) << "a repeat is not shown twice";
  EXPECT_FALSE(archive.findChild<QPushButton*>("archive-more")->isVisible());
}

// The recent announcements read their rows from a list made for the reply; the rows are
// made (and a reload compares them) while that list still stands.
TEST_F(MessagesViewTest, RecentAnnouncementsShowTheCentresRowsAndKeepThemThroughAReload) {
  // The route reads this list by reference on each request, so the title changed below is in the
  // next reply. n2 names no centre and is shown beside the announcement of c1.
  json::array recent{
      json::object{{"id", "n1"}, {"centerId", "c1"}, {"title", "Yarın sabah Kadıköy bölgesinde yol çalışması var"}},
      json::object{{"id", "x1"}, {"centerId", "c2"}, {"title", "Başka merkezin duyurusu burada görünmemeli"}},
      json::object{{"id", "n2"}, {"title", "Tüm kuryeler için yeni ödeme takvimi yayımlandı"}}};
  routes["GET /broadcast-notifications"] = [&](const QString&) { return Reply{200, recent}; };
  std::unique_ptr<QWidget> page(messages::makeAnnouncements(*ws, nullptr));
  page->resize(500, 600);
  page->show();
  spinEvents();
  // The widget's address is kept to compare after the reload. The title of n2 alone changes, so
  // the reply differs as a whole and yet the row of n1 must be the same widget, not an equal new
  // one.
  QWidget* first = page->findChild<QWidget*>("announcement-n1");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(page->findChild<QWidget*>("announcement-n2"), nullptr);
  EXPECT_EQ(page->findChild<QWidget*>("announcement-x1"), nullptr) << "another centre's announcement";

  recent[2].as_object()["title"] = "Tüm kuryeler için ödeme takvimi yeniden düzenlendi";
  auto* view = page->findChild<ResourceView*>("announcements-recent-list");
  ASSERT_NE(view, nullptr);
  view->reload();
  spinEvents();
  EXPECT_EQ(page->findChild<QWidget*>("announcement-n1"), first) << "an unchanged row is kept";
  EXPECT_NE(page->findChild<QWidget*>("announcement-n2"), nullptr);
}

TEST_F(MessagesViewTest, ConversationColumnWidthsAndOrderSummary) {
  conversations = json::array{json::object{{"orderId", "o1"}, {"centerId", "c1"}, {"dailyNumber", 7}}};
  desk.setMode(MessageDesk::kConversations);
  // The selection is made on the desk before the view exists, so the view opens straight on the
  // order thread (kind 1) with its summary.
  desk.select(conversations[0].as_object(), 1);
  MessagesView view(*ws, desk, {});
  view.resize(1200, 700);
  view.show();
  spinEvents();
  auto* summary = view.findChild<QWidget*>("order-summary");
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->isVisible());
  auto* empty = summary->findChildren<components::EmptyState*>().value(0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isVisible()) << "order 'o1' is not among the active orders: Sipariş Özeti Yok";
}

}  // namespace
