/*
 * Drives an OrderPanel on a Workspace against a fake order service and a hand-moved clock, and
 * checks what the panel asks for, shows and announces. A test puts records into liveOrders,
 * couriers or history, calls start() to sign in and fill the workspace, builds its panels, and
 * then moves events and time on with spinEvents(), await() and clock.advance(). Live orders are
 * answered at once, while finished orders can be held back and released by index, so replies can
 * arrive late or out of order. Arrivals and commands stay pending until the test replies. The last
 * tests deal with record lifetime and with sheets updated from changes instead of read anew.
 */
#include "features/orders/order_panel.h"

#include "core/background.h"
#include "core/data.h"
#include "core/memory_preferences.h"
#include "core/workspace.h"
#include "core/record_fields.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include <QSignalSpy>
#include <QUrlQuery>

namespace {

namespace json = boost::json;

// A fake centre: the workspace reads answered at once, the finished history paged from
// per-status lists (answered at once or held), the arrivals held.
class PanelFixture : public ApiFixture {
 protected:
  // Read by start() and again by the /auth/me handler, so a test that needs another role sets it
  // before start().
  QString role = QStringLiteral("CENTER_STAFF");
  // While true, history requests stay pending and a test answers them with release(). Requests
  // already pending are not answered by turning it off.
  bool holdHistory = false;
  velmora::test::FakeCentre centre;
  // References into centre, so centre has to be declared first: members are initialized in
  // declaration order. Changing these arrays changes what the next refresh is served.
  json::array& liveOrders = centre.orders;
  json::array& couriers = centre.couriers;
  // Each list is kept in the order the service would send it, since historyPage() slices without
  // sorting. A status with no entry reads as an empty list with total 0.
  QHash<QString, std::vector<json::object>> history;  // status -> items the service holds
  std::unique_ptr<Workspace> ws;

  // Live and finished orders share the /orders path, and the scope in the query tells them apart.
  // Matching the end of the path keeps /orders/courier-arrivals out.
  static bool isHistory(const http::Request& r) {
    return r.url.path().endsWith(QLatin1String("/orders")) && r.url.query().contains(QLatin1String("scope=HISTORY"));
  }

  // Cuts the slice [offset, offset + limit) from the list of the asked status. With 23 items,
  // offset 20 and limit 10 the page holds items 20 to 22. An offset past the end gives an empty
  // page, and so does a missing limit, which reads as 0.
  std::optional<http::Response> historyPage(const http::Request& r) const {
    const QUrlQuery q(r.url);
    const auto& items = history.value(q.queryItemValue(QStringLiteral("status")));
    const int offset = q.queryItemValue(QStringLiteral("offset")).toInt();
    const int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
    json::array page;
    for (int i = offset; i < std::min<int>(int(items.size()), offset + limit); ++i) page.push_back(items[size_t(i)]);
    // The total counts the whole list and not the page, so a panel holding ten rows can still show
    // 23 on its tab.
    return FakeHttpClient::json(200, wrap(json::object{{"items", page}, {"total", items.size()}}));
  }

  void SetUp() override {
    using velmora::test::FakeCentre;
    ApiFixture::SetUp();
    centre.on("GET", QStringLiteral("/auth/me"), [this](const http::Request&) {
      json::object me{{"id", "u1"}, {"role", role.toStdString()}};
      // Staff are tied to centre c1. Any other role gets no centerId, and the tests that switch to
      // c2 sign in as GLOBAL_ADMIN.
      if (role == QLatin1String("CENTER_STAFF")) me["centerId"] = "c1";
      return std::optional(FakeCentre::reply(me));
    });
    centre.on(
        "GET", QStringLiteral("/centers"),
        json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}}, json::object{{"id", "c2"}, {"name", "Beşiktaş"}}});
    // An empty optional leaves the request pending. The isHistory condition limits this handler to
    // finished orders, so the live list on the same path is still answered at once.
    centre.on(
        "GET", QStringLiteral("/orders"),
        [this](const http::Request& r) { return holdHistory ? std::nullopt : historyPage(r); }, isHistory);
    centre.serve(*http);  // arrivals and commands wait for the test
  }

  // Call it after setting role and liveOrders and before building a panel: it signs in with the
  // role, and the awaited refresh loads the orders as they stand then.
  void start() {
    signIn(sessionJson(QStringLiteral("u1"), role));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }

  // Delivered orders of today (the manual clock's operational day), newest first.
  static std::vector<json::object> delivered(int count, const char* prefix = "d", bool marketplace = false) {
    std::vector<json::object> out;
    // Item i is delivered at minute 59 - i % 60 of 08:00 UTC, so d00 is at 08:59 and d22 at 08:37.
    // From the 61st item the minute wraps round to 59, and the list is no longer newest first.
    for (int i = 0; i < count; ++i) {
      json::object o{{"id", QStringLiteral("%1%2").arg(prefix).arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                     {"centerId", "c1"},
                     {"status", "DELIVERED"},
                     {"deliveredAt", QDateTime(QDate(2026, 3, 10), QTime(8, 59 - i % 60), Qt::UTC).toString(Qt::ISODateWithMs).toStdString()}};
      // Marks the order as one the centre's own delivered history leaves out although the service
      // still counts it.
      if (marketplace) o["marketplaceDeliveryType"] = "GO";
      out.push_back(o);
    }
    return out;
  }

  // Returns indexes into the client's request list in the order of sending, so the first is the
  // oldest request still open. An empty status matches both histories.
  std::vector<int> pendingHistory(const QString& status = {}) const {
    std::vector<int> out;
    for (int i = 0; i < http->size(); ++i) {
      const auto& ex = http->at(i);
      if (ex.pending() && isHistory(ex.request) &&
          (status.isEmpty() || QUrlQuery(ex.request.url).queryItemValue(QStringLiteral("status")) == status))
        out.push_back(i);
    }
    return out;
  }

  // The reply is built from history as it stands now, not as it stood when the request was sent. A
  // test can therefore give two held requests different contents by changing history between the
  // releases.
  void release(int index) {
    const auto r = historyPage(http->at(index).request);
    http->reply(index, r->status, r->body);
    spinEvents();
  }

  // Counts answered and pending requests alike, so the number only grows during a test and a
  // reload shows as one more.
  int historyRequests(const QString& status) const {
    int n = 0;
    for (int i = 0; i < http->size(); ++i)
      if (isHistory(http->at(i).request) && QUrlQuery(http->at(i).request.url).queryItemValue("status") == status) ++n;
    return n;
  }
};

QStringList rowIds(const std::vector<SheetRow>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.id();
  return out;
}

}  // namespace

TEST_F(PanelFixture, HistoryRequestNamesTheDayAndPagesOfTen) {
  start();
  OrderPanel panel(*ws);
  panel.setActive(true);
  // Activation starts the first load by itself; the test never calls refreshHistory() here.
  spinEvents();
  ASSERT_EQ(historyRequests("DELIVERED"), 1);
  for (int i = 0; i < http->size(); ++i) {
    if (!isHistory(http->at(i).request)) continue;
    // Checks the history requests of both statuses. The completed range runs from 01:00 UTC to
    // 01:00 UTC of the next day, so the operational day does not begin at midnight UTC.
    EXPECT_TRUE(http->at(i).target().endsWith(
        "/orders?scope=HISTORY&centerId=c1&status=" + QUrlQuery(http->at(i).request.url).queryItemValue("status") +
        "&completedFrom=2026-03-10T01%3A00%3A00.000Z&completedTo=2026-03-11T01%3A00%3A00.000Z&limit=10&offset=0"))
        << http->at(i).target().toStdString();
  }
  // The arrivals of the centre are asked for too and adopted.
  const auto arrivals = http->matching("GET", "/orders/courier-arrivals");
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_TRUE(http->at(arrivals[0]).target().endsWith("courier-arrivals?centerId=c1"));
  // The entry for o2 has an empty time and must not be kept, which is why one arrival is expected
  // from two entries.
  http->reply(arrivals[0], 200, wrap(json::parse(R"([{"orderId":"o1","deliveryEtaAt":"2026-03-10T09:20:00Z"},{"orderId":"o2","deliveryEtaAt":""}])")));
  spinEvents();
  EXPECT_EQ(panel.arrivals().size(), 1);
  EXPECT_EQ(panel.arrivals().value("o1"), "2026-03-10T09:20:00Z");
  // Polls run on the clock: history every 30 s, arrivals every 15 s.
  clock.advance(30'000);
  // One jump of 30 s covers one history poll and two arrival polls, so the counts go from 1 to 2
  // and from 1 to 3. The arrivals poll at 15 s is still unanswered when the one at 30 s is sent,
  // so an open request does not stop the next.
  spinEvents();
  EXPECT_EQ(historyRequests("DELIVERED"), 2);
  EXPECT_EQ(http->matching("GET", "/orders/courier-arrivals").size(), 3u);
  panel.setActive(false);
  // A running poll would have fired twice more in these 60 s; the unchanged count shows that
  // deactivation stops it.
  clock.advance(60'000);
  EXPECT_EQ(historyRequests("DELIVERED"), 2);
}

TEST_F(PanelFixture, StaleAndOldCentreRepliesAreDropped) {
  role = QStringLiteral("GLOBAL_ADMIN");
  start();
  history["DELIVERED"] = delivered(3);
  OrderPanel panel(*ws);
  holdHistory = true;
  // A second refresh does not wait for the first or join it: both send a request, which leaves two
  // replies that can arrive in either order.
  panel.refreshHistory();
  panel.refreshHistory();
  spinEvents();
  const auto held = pendingHistory("DELIVERED");
  ASSERT_EQ(held.size(), 2u);
  // The newer reply first, then the older one, which must not replace it.
  history["DELIVERED"] = delivered(2, "new");
  release(held[1]);
  EXPECT_EQ(rowIds(panel.visibleRows(clock.now())), QStringList());  // waiting tab
  panel.showTab(SheetTab::delivered);
  EXPECT_EQ(rowIds(panel.visibleRows(clock.now())), QStringList({"new00", "new01"}));
  history["DELIVERED"] = delivered(3, "old");
  // This older request is answered with three old orders, more than the two held, so adopting it
  // by mistake would show in the row ids.
  release(held[0]);
  EXPECT_EQ(rowIds(panel.visibleRows(clock.now())), QStringList({"new00", "new01"}));
  EXPECT_FALSE(panel.deliveredHistory().loading);

  // A reply for the old centre that arrives after the switch is dropped.
  panel.refreshHistory();
  spinEvents();
  const auto beforeSwitch = pendingHistory("DELIVERED");
  // Both earlier delivered requests are answered by now, so the only one still open belongs to
  // this last refresh.
  ASSERT_EQ(beforeSwitch.size(), 1u);
  panel.select({"new00"});
  await(ws->selectCenter("c2"));
  // The switch itself clears the selection and the count. History is still held, so no reply for
  // c2 can be the reason for the zero.
  EXPECT_TRUE(panel.selectedIds().isEmpty());
  EXPECT_EQ(panel.tabCounts()[SheetTab::delivered], 0);
  // The reply still carries the three old orders, so the empty rows below prove that it was
  // dropped and not merely empty.
  release(beforeSwitch[0]);
  EXPECT_TRUE(rowIds(panel.visibleRows(clock.now())).isEmpty());
  EXPECT_EQ(panel.tabCounts()[SheetTab::delivered], 0);
}

TEST_F(PanelFixture, DeliveredTabShowsTenMoreAtATime) {
  start();
  history["DELIVERED"] = delivered(23);
  OrderPanel panel(*ws);
  panel.showTab(SheetTab::delivered);
  await(panel.refreshHistory());
  // The count comes from the service's total, while the panel has loaded one page of ten.
  EXPECT_EQ(panel.tabCounts()[SheetTab::delivered], 23);
  EXPECT_EQ(panel.visibleRows(clock.now()).size(), 10u);
  EXPECT_TRUE(panel.hasMoreRows());
  panel.loadMore();
  spinEvents();
  EXPECT_EQ(panel.visibleLimit(), 20);
  EXPECT_EQ(panel.visibleRows(clock.now()).size(), 20u);
  panel.loadMore();
  spinEvents();
  // The limit grows in whole steps of ten and is not cut to the 23 orders there are. hasMoreRows()
  // turns false because 23 rows fit within 30.
  EXPECT_EQ(panel.visibleLimit(), 30);
  EXPECT_EQ(panel.visibleRows(clock.now()).size(), 23u);
  EXPECT_FALSE(panel.hasMoreRows());
  const auto rows = panel.visibleRows(clock.now());
  // The first and last ids show that the three pages were joined in the service's order.
  EXPECT_EQ(rows.front().id(), "d00");
  EXPECT_EQ(rows.back().id(), "d22");
}

TEST_F(PanelFixture, LoadMoreDuringALoadRunsWhenItEnds) {
  start();
  history["DELIVERED"] = delivered(23);
  OrderPanel panel(*ws);
  panel.showTab(SheetTab::delivered);
  await(panel.refreshHistory());
  holdHistory = true;
  panel.refreshHistory();
  spinEvents();
  ASSERT_TRUE(panel.deliveredHistory().loading);
  // During a load the wish is only noted: moreWanted() turns true and the limit stays at 10. When
  // the load ends the wish runs once and is cleared, which takes the limit to 20.
  panel.loadMore();
  EXPECT_TRUE(panel.moreWanted());
  EXPECT_EQ(panel.visibleLimit(), 10);
  // Answering at once has to be back on before the release, because the noted wish then starts a
  // load of its own that needs a reply.
  holdHistory = false;
  for (int i : pendingHistory()) release(i);
  spinEvents();
  EXPECT_FALSE(panel.moreWanted());
  EXPECT_EQ(panel.visibleLimit(), 20);
  EXPECT_EQ(panel.visibleRows(clock.now()).size(), 20u);
}

TEST_F(PanelFixture, FilteredPagesDoNotEndOrOverlapThePaging) {
  start();
  // Ten marketplace deliveries first, then the centre's own: the service counts all of
  // them, the centre's history shows only its own.
  auto items = delivered(10, "m", true);
  for (auto& o : delivered(12, "d")) items.push_back(o);
  history["DELIVERED"] = items;
  OrderPanel panel(*ws);
  panel.showTab(SheetTab::delivered);
  await(panel.refreshHistory());
  // The first page holds m00 to m09 and none of them is kept, so the load has to go on to offset
  // 10 to find ten rows, d00 to d09. Stopping after a page without own orders would leave the tab
  // empty.
  ASSERT_EQ(panel.deliveredHistory().rows.size(), 10u);
  EXPECT_EQ(rowIds(panel.visibleRows(clock.now())).first(), "d00");
  // The next offset has to count the orders the service sent, 20, and not the ten kept. Offset 20
  // brings d10 and d11, twelve rows in all; offset 10 would bring d00 to d09 a second time, which
  // the set of ids below would reveal.
  panel.loadMore();
  spinEvents();
  const auto rows = rowIds(panel.visibleRows(clock.now()));
  EXPECT_EQ(rows.size(), 12);
  EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()).size(), 12);
  EXPECT_TRUE(rows.contains("d11")) << "later finished orders show";
}

TEST_F(PanelFixture, TotalsReadAsNumbersOrText) {
  start();
  OrderPanel panel(*ws);
  // Registered after the fixture's own history handler for the same requests, and has to win over
  // it. It ignores the offset and gives the same single item for every page.
  centre.on(
      "GET", QStringLiteral("/orders"),
      [](const http::Request& r) {
        const bool delivered = r.url.query().contains("DELIVERED");
        return std::optional(FakeHttpClient::json(
            200, delivered ? wrap(json::parse(R"({"items":[{"id":"a","status":"DELIVERED"}],"total":"37"})"))
                           : wrap(json::parse(R"({"items":[{"id":"x","status":"CANCELLED"}]})"))));
      },
      isHistory);
  await(panel.refreshHistory());
  // A total sent as the text "37" is read as a number, although one row came with it. The
  // cancelled reply has no total, so the number of its items, 1, stands in.
  EXPECT_EQ(panel.deliveredHistory().total, 37);
  EXPECT_EQ(panel.cancelledHistory().total, 1);
}

TEST_F(PanelFixture, SortIsSharedByPanelsOfOneStoreAndStored) {
  start();
  // Both stores are declared before the panels that are given their addresses, so they are
  // destroyed after them.
  MemoryPreferences prefs;
  MemoryPreferences other;
  prefs.setValue(OrderPanel::kSortKey, "PICKUP");
  OrderPanel a(*ws, true, &prefs), b(*ws, true, &prefs), c(*ws, true, &prefs);
  // One panel has no store and one has a store of its own. Neither may follow the three that share
  // prefs, nor change them.
  OrderPanel loose(*ws, false), elsewhere(*ws, true, &other);
  EXPECT_EQ(a.sort(), WaitingSort::pickup);
  // Without a stored value the sort starts as drop-off, which is why prefs was given PICKUP: the
  // two cases can be told apart.
  EXPECT_EQ(loose.sort(), WaitingSort::dropoff);
  QSignalSpy spyC(&c, &OrderPanel::changed);
  b.setSort(WaitingSort::dropoff);
  EXPECT_EQ(a.sort(), WaitingSort::dropoff);
  EXPECT_EQ(c.sort(), WaitingSort::dropoff);
  // A panel that takes over the sort from another one announces it too, and just once, so that its
  // views are redrawn.
  EXPECT_EQ(spyC.count(), 1);
  EXPECT_EQ(prefs.value(OrderPanel::kSortKey).toString(), "DROPOFF");
  // Building a panel on an empty store writes nothing; the key appears there only when that
  // panel's own sort is set.
  EXPECT_FALSE(other.contains(OrderPanel::kSortKey));
  loose.setSort(WaitingSort::pickup);
  elsewhere.setSort(WaitingSort::pickup);
  EXPECT_EQ(a.sort(), WaitingSort::dropoff);
  EXPECT_EQ(prefs.value(OrderPanel::kSortKey).toString(), "DROPOFF");
  // A disposed panel leaves the sharing.
  c.dispose();
  a.setSort(WaitingSort::pickup);
  EXPECT_EQ(b.sort(), WaitingSort::pickup);
  // The disposed panel keeps the sort it had last and no longer follows a or b.
  EXPECT_EQ(c.sort(), WaitingSort::dropoff);
}

TEST_F(PanelFixture, SelectionAnchorsAndReconciles) {
  liveOrders = json::array{
      json::object{{"id", "w1"}, {"centerId", "c1"}, {"status", "CREATED"}, {"restaurantId", "r1"}},
      json::object{{"id", "w2"}, {"centerId", "c1"}, {"status", "CREATED"}, {"restaurantId", "r2"}},
      json::object{{"id", "a1"}, {"centerId", "c1"}, {"status", "ASSIGNED"}, {"activeCourierId", "k1"}},
  };
  start();
  OrderPanel panel(*ws);
  // The orders are picked in reverse, w2 before w1, so that the order of picking can be told from
  // the order of the list.
  panel.toggle(ws->orders()[1]);
  panel.toggle(ws->orders()[0]);
  EXPECT_EQ(panel.selectedIds(), QStringList({"w2", "w1"}));
  // The order picked first is the anchor: it leads the waiting rows and is the row to scroll to.
  // Once w2 is toggled off, the next one picked, w1, takes the lead.
  EXPECT_EQ(panel.visibleRows(clock.now()).front().id(), "w2");
  EXPECT_EQ(panel.scrollKey(), QStringLiteral("w2"));
  panel.toggle(ws->orders()[1]);
  EXPECT_EQ(panel.visibleRows(clock.now()).front().id(), "w1");
  // Revealing an order opens the tab of its status and replaces the selection instead of adding to
  // it. The anchor belongs to the waiting picks, so no scroll key is left.
  panel.reveal(ws->orders()[2]);
  EXPECT_EQ(panel.tab(), SheetTab::assigned);
  EXPECT_EQ(panel.selectedIds(), QStringList({"a1"}));
  EXPECT_FALSE(panel.scrollKey());
  // An order gone from the live list leaves the selection at the next change.
  liveOrders.erase(liveOrders.begin() + 2);
  await(ws->refresh());
  EXPECT_TRUE(panel.selectedIds().isEmpty());
}

TEST_F(PanelFixture, WaitingRowsTurnLateAsTheClockPassesEachOverdueMark) {
  // Gives a time relative to the clock at the moment of the call. The orders are built before the
  // clock moves, so their marks stay fixed while the test advances.
  auto at = [this](int seconds) { return clock.now().addSecs(seconds).toString(Qt::ISODateWithMs).toStdString(); };
  // Each order is late by another rule: at its ready time, 900 s after preparation, or 300 s after
  // creation for a manual order. The prepared one has a ready time 2000 s in the past, so it would
  // be late from the start if preparation did not take precedence.
  liveOrders = json::array{
      json::object{{"id", "ready"}, {"centerId", "c1"}, {"status", "CREATED"}, {"readyAt", at(60)}, {"createdAt", at(-30)}},
      json::object{{"id", "prepared"}, {"centerId", "c1"}, {"status", "CREATED"}, {"preparedAt", at(-899)},
                   {"readyAt", at(-2000)}, {"createdAt", at(-3000)}},
      json::object{{"id", "manual"}, {"centerId", "c1"}, {"status", "CREATED"}, {"source", "MANUAL"}, {"createdAt", at(-299)}},
  };
  start();
  OrderPanel panel(*ws);
  // Sorting the ids keeps these checks independent of the sheet's own order, which the last check
  // covers.
  auto late = [&] {
    QStringList ids;
    for (const SheetRow& row : panel.visibleRows(clock.now()))
      if (row.tone == RowTone::late) ids << row.id();
    ids.sort();
    return ids;
  };
  EXPECT_EQ(late(), QStringList());
  EXPECT_EQ(late(), QStringList()) << "asked again at the same instant";
  // No refresh happens from here on, so only the passing time can change a tone. At 999 ms the
  // prepared order is 899.999 s old and the manual one 299.999 s, and the next millisecond puts
  // both exactly on their marks.
  clock.advance(999);
  EXPECT_EQ(late(), QStringList());
  clock.advance(1);  // 900 s after preparation, 300 s after the manual order was made
  EXPECT_EQ(late(), QStringList({"manual", "prepared"}));
  clock.advance(58'999);
  EXPECT_EQ(late(), QStringList({"manual", "prepared"}));
  // 999 + 1 + 58,999 + 1 ms make 60 s, the ready time of the last order. Reaching the mark is
  // enough; it need not be passed.
  clock.advance(1);  // the ready time
  EXPECT_EQ(late(), QStringList({"manual", "prepared", "ready"}));
  EXPECT_EQ(panel.visibleRows(clock.now()).back().id(), "ready") << "late rows come first, the earliest ready first";
}

TEST_F(PanelFixture, RefreshTimeStartsOneHistoryReloadWhileActive) {
  start();
  OrderPanel panel(*ws);
  await(ws->refresh());
  clock.advance(1000);
  EXPECT_EQ(historyRequests("DELIVERED"), 0) << "an inactive panel does not reload";
  panel.setActive(true);
  spinEvents();
  ASSERT_EQ(historyRequests("DELIVERED"), 1);
  // Gives the coming refreshes a later time than the one the panel has already seen. The whole
  // test stays under 7 s after activation, so the 30 s poll cannot add to the counts.
  clock.advance(5'000);
  await(ws->refresh());
  await(ws->refresh());  // two refreshes: one timer, restarted
  // The reload waits 800 ms after the refresh: nothing is sent at 799 ms, and one request goes out
  // at 800 ms.
  clock.advance(799);
  EXPECT_EQ(historyRequests("DELIVERED"), 1);
  clock.advance(1);
  spinEvents();
  EXPECT_EQ(historyRequests("DELIVERED"), 2);
  emit ws->changed();  // a change without a new refresh time
  clock.advance(1000);
  EXPECT_EQ(historyRequests("DELIVERED"), 2);
}

// The steady day reloads the histories after every refresh; a load that brings what the
// panel holds (the same orders with the same content and total) leaves its sheet and views
// alone, any difference replaces the rows.
TEST_F(PanelFixture, AHistoryLoadThatReadsAsTheHeldOneChangesNothing) {
  start();
  history["DELIVERED"] = delivered(3);
  OrderPanel panel(*ws);
  panel.refreshHistory();
  spinEvents();
  panel.showTab(SheetTab::delivered);
  ASSERT_EQ(rowIds(panel.visibleRows(clock.now())), QStringList({"d00", "d01", "d02"}));
  struct Step {
    const char* what;
    std::function<void()> serve;
    bool changes;
  };
  // The steps build on each other and must keep their order. The swap gives d01, d00, d02, d03,
  // and erasing index 1 then removes d00. Each step without a change repeats the list just loaded,
  // so it shows that the comparison is made with the newest rows.
  const Step steps[] = {
      {"the same orders", [] {}, false},
      {"a new order", [&] { history["DELIVERED"] = delivered(4); }, true},
      {"the same again", [] {}, false},
      {"an order's content", [&] { history["DELIVERED"][1]["deliveredAt"] = "2026-03-10T08:00:00.000Z"; }, true},
      {"a member of one order", [&] { history["DELIVERED"][2]["note"] = "kapıda"; }, true},
      {"two orders change places", [&] { std::swap(history["DELIVERED"][0], history["DELIVERED"][1]); }, true},
      {"an order gone", [&] { history["DELIVERED"].erase(history["DELIVERED"].begin() + 1); }, true},
      {"the same as the last", [] {}, false},
      {"more orders than a load wants", [&] { history["DELIVERED"] = delivered(11); }, true},
      {"the same ten of eleven", [] {}, false},
      // (an older order beyond the ten a load reads: only the total tells)
      {"the total alone", [&] { history["DELIVERED"] = delivered(12); }, true},
  };
  for (const Step& step : steps) {
    step.serve();
    const quint64 revision = panel.historyRevision();
    // Created before the refresh, so it also catches a signal sent when the load starts. For an
    // equal load that start has to be silent too.
    QSignalSpy changed(&panel, &OrderPanel::changed);
    panel.refreshHistory();
    spinEvents();
    EXPECT_FALSE(panel.deliveredHistory().loading) << step.what;
    // Revision and signal have to agree: a view that compares revisions and one that listens for
    // changes must both redraw, or neither.
    EXPECT_EQ(panel.historyRevision() != revision, step.changes) << step.what;
    EXPECT_EQ(!changed.isEmpty(), step.changes) << step.what;
    // what the panel holds reads as what was served (the first ten)
    const auto& served = history["DELIVERED"];
    const RecordList& held = panel.deliveredHistory().rows;
    ASSERT_EQ(held.size(), std::min<size_t>(served.size(), 10)) << step.what;
    // Compares the whole record, so a member such as note, which was added to one order only, has
    // to arrive in the held rows as well.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], served[i]) << step.what << " " << i;
  }
  EXPECT_EQ(panel.deliveredHistory().total, 12);
  EXPECT_EQ(panel.visibleRows(clock.now()).size(), 10u);
}

TEST(OrderPanelRules, CollectionRestrictionsUseCentreDefaultsOnlyForItsOwnCouriers) {
  const auto rec = [](const char* t) { return json::parse(t).as_object(); };
  const auto center = rec(R"({"id":"c1","courierDispatchDefaults":{"cashOrdersEnabled":false}})");
  const std::vector<json::object> cash = {rec(R"({"collectionMethod":"CASH"})"), rec(R"({"collectionMethod":"NONE"})")};
  const std::vector<json::object> both = {rec(R"({"collectionMethod":"POS"})"), rec(R"({"collectionMethod":"CASH"})")};
  // The courier belongs to c1 and has no settings of its own, so the centre's default closes cash.
  // The order with method NONE adds nothing to the result.
  EXPECT_EQ(order_panel::collectionRestrictionsFor(center, rec(R"({"centerId":"c1"})"), cash), QStringList({"CASH"}));
  EXPECT_TRUE(order_panel::collectionRestrictionsFor(center, rec(R"({"centerId":"c2"})"), cash).isEmpty());
  // The courier's own setting goes before the centre's default, here to open what the centre
  // closes.
  EXPECT_TRUE(order_panel::collectionRestrictionsFor(
                  center, rec(R"({"centerId":"c1","dispatchSettingsOverride":{"cashOrdersEnabled":true}})"), cash)
                  .isEmpty());
  const auto strict = rec(R"({"centerId":"c2","fullName":"Ayşe Kaya","dispatchSettingsOverride":{"cashOrdersEnabled":false,"posOrdersEnabled":false}})");
  const QStringList methods = order_panel::collectionRestrictionsFor(center, strict, both);
  // The orders come as POS, then CASH, but the result lists CASH first: the methods have a fixed
  // order that does not follow the orders. The courier's own override counts although the courier
  // is from another centre.
  EXPECT_EQ(methods, QStringList({"CASH", "POS"}));
  EXPECT_EQ(order_panel::collectionRestrictionMessage(strict, methods, 2),
            QStringLiteral("Ayşe Kaya için Nakit ve K. Kartı siparişler kapalı. Seçili paketleri yine de bu kuryeye atamak "
                           "istiyor musunuz?"));
  EXPECT_TRUE(order_panel::collectionRestrictionsFor(center, rec(R"({"centerId":"c2"})"), {}).isEmpty());
}

TEST_F(PanelFixture, CourierChoicesLeaveOutWhoCannotTakeOrdersNearestFirst) {
  // The extra text may repeat a key of the base record, as with "offline" and "inactive".
  // Boost.JSON keeps the last value of a repeated key, so the extra one wins.
  const auto courier = [](const char* id, const char* extra) {
    auto c = json::parse(std::string(R"({"id":")") + id + R"(","centerId":"c1","status":"ACTIVE","availability":"ONLINE")" + extra + "}").as_object();
    c["fullName"] = std::string("Kurye ") + id;
    return c;
  };
  // "offline" and "holder" stand exactly at the pickup point and would lead the list if they were
  // not left out. "holder" already has h1, one of the orders being assigned, while "far" has only
  // other orders and stays.
  couriers = json::array{
      courier("near", R"(,"currentLocation":{"latitude":40.991,"longitude":29.03})"),
      courier("nowhere-b", ""),
      courier("nowhere-a", ""),
      courier("offline", R"(,"availability":"OFFLINE","currentLocation":{"latitude":40.99,"longitude":29.03})"),
      courier("finishing", R"(,"finishShiftRequestedAt":"2026-03-10T08:00:00Z")"),
      courier("inactive", R"(,"status":"PASSIVE")"),
      courier("far", R"(,"currentLocation":{"latitude":41.05,"longitude":29.03})"),
      courier("holder", R"(,"currentLocation":{"latitude":40.99,"longitude":29.03})"),
  };
  liveOrders = json::array{
      json::parse(R"({"id":"w1","centerId":"c1","status":"CREATED","pickup":{"point":{"latitude":40.99,"longitude":29.03}}})"),
      json::parse(R"({"id":"h1","centerId":"c1","status":"ASSIGNED","activeCourierId":"holder"})"),
      json::parse(R"({"id":"f1","centerId":"c1","status":"PICKED_UP","activeCourierId":"far"})"),
      json::parse(R"({"id":"f2","centerId":"c1","status":"AT_PICKUP","activeCourierId":"far"})"),
  };
  start();
  OrderPanel panel(*ws, false);
  const auto find = [this](const char* id) {
    for (const auto& o : ws->orders())
      if (record_fields::id(o) == QLatin1String(id)) return &o;
    // The cast gives both return statements the same pointer type, which a lambda without a
    // declared return type needs.
    return static_cast<const json::object*>(nullptr);
  };
  // These are pointers into the workspace's records, so they are used before another refresh can
  // replace the records.
  const order_sheet::OrderList orders{find("w1"), find("h1")};
  ASSERT_TRUE(orders[0] && orders[1]);
  const auto choices = panel.courierChoices(orders);
  QStringList lines;
  for (const auto& c : choices)
    lines << record_fields::id(c.courier) + " " + (c.distance ? QString::number(*c.distance) : QStringLiteral("-")) + " " +
                 QString::number(c.load);
  // 0.001 degree of latitude is about 111 m, and 0.06 degree about 6.7 km. The second number is
  // the load, 2 for "far" from f1 and f2. Couriers without a location have no distance and come
  // last, in the order of their names although b was sent before a.
  EXPECT_EQ(lines, QStringList({"near 111 0", "far 6663 2", "nowhere-a - 0", "nowhere-b - 0"}));
}

TEST_F(PanelFixture, ReopeningARowMovesItsCountUntilTheReopenFails) {
  start();
  history["CANCELLED"] = {json::parse(R"({"id":"x1","centerId":"c1","status":"CANCELLED","version":4,"cancelledAt":"2026-03-10T08:30:00Z"})").as_object()};
  OrderPanel panel(*ws);
  await(panel.refreshHistory());
  panel.showTab(SheetTab::cancelled);
  ASSERT_EQ(rowIds(panel.visibleRows(clock.now())), QStringList({"x1"}));
  EXPECT_EQ(panel.tabCounts()[SheetTab::cancelled], 1);
  const int reloads = historyRequests("CANCELLED");

  // The row leaves the cancelled tab and the counts move before the service has answered. busy()
  // names the running command, and the changes have to be undone if it fails.
  auto reopened = panel.reopenRow(history["CANCELLED"][0]);
  EXPECT_EQ(panel.busy(), QStringLiteral("REOPEN"));
  EXPECT_TRUE(rowIds(panel.visibleRows(clock.now())).isEmpty());
  EXPECT_EQ(panel.tabCounts()[SheetTab::cancelled], 0);
  EXPECT_EQ(panel.tabCounts()[SheetTab::waiting], 1);
  // While the command runs the selection and tabs stay as they are.
  panel.showTab(SheetTab::waiting);
  panel.togglePoolView();
  EXPECT_EQ(panel.tab(), SheetTab::cancelled);
  EXPECT_FALSE(panel.poolView());

  spinEvents();
  const auto sent = http->matching("POST", "/orders/x1/reopen");
  ASSERT_EQ(sent.size(), 1u);
  // The version of the record is sent along, so the service can refuse a reopen that is based on
  // an outdated order.
  EXPECT_EQ(http->at(sent[0]).bodyText(), R"({"expectedVersion":4})");
  http->reply(sent[0], 409, R"({"message":"Conflict","code":"ORDER_VERSION_CONFLICT"})");
  await(reopened);
  EXPECT_FALSE(reopened.get());
  EXPECT_EQ(panel.message(), "Kayıt bu arada değişti. Sayfayı yenileyin.");
  // The refusal puts the row and both counts back and leaves a message, and the result is false
  // instead of an exception.
  EXPECT_EQ(rowIds(panel.visibleRows(clock.now())), QStringList({"x1"}));
  EXPECT_EQ(panel.tabCounts()[SheetTab::cancelled], 1);
  EXPECT_EQ(panel.tabCounts()[SheetTab::waiting], 0);
  // After a failure too, the workspace is refreshed and the history reloaded.
  spinEvents();
  // The panel was never activated and the clock has not moved, so this reload comes from the end
  // of the command and not from a poll or a timer.
  EXPECT_EQ(historyRequests("CANCELLED"), reloads + 1);
}

// A poll that brings the arrivals held changes nothing: the lists that show them stay.
TEST_F(PanelFixture, ArrivalsThatReadAsTheHeldOnesChangeNothing) {
  start();
  // The panel stays inactive, so each arrivals request here comes from refreshArrivals() and none
  // from a poll.
  OrderPanel panel(*ws, false);
  // Each step is compared with what the step before left. Arrivals are held by order id, so
  // another order in the list is no change, and the bare 7 in the third reply is skipped because
  // it is not an object.
  const struct {
    const char* what;
    const char* reply;
    QHash<QString, QString> arrivals;
    bool changes;
  } steps[] = {
      {"the first",
       R"([{"orderId":"o1","deliveryEtaAt":"2026-03-10T09:20:00Z"},{"orderId":"o2","deliveryEtaAt":"2026-03-10T09:25:00Z"}])",
       {{"o1", "2026-03-10T09:20:00Z"}, {"o2", "2026-03-10T09:25:00Z"}},
       true},
      {"the same",
       R"([{"orderId":"o1","deliveryEtaAt":"2026-03-10T09:20:00Z"},{"orderId":"o2","deliveryEtaAt":"2026-03-10T09:25:00Z"}])",
       {{"o1", "2026-03-10T09:20:00Z"}, {"o2", "2026-03-10T09:25:00Z"}},
       false},
      {"in another order",
       R"([{"orderId":"o2","deliveryEtaAt":"2026-03-10T09:25:00Z"},{"orderId":"o1","deliveryEtaAt":"2026-03-10T09:20:00Z"},7])",
       {{"o1", "2026-03-10T09:20:00Z"}, {"o2", "2026-03-10T09:25:00Z"}},
       false},
      {"one time moved",
       R"([{"orderId":"o1","deliveryEtaAt":"2026-03-10T09:21:00Z"},{"orderId":"o2","deliveryEtaAt":"2026-03-10T09:25:00Z"}])",
       {{"o1", "2026-03-10T09:21:00Z"}, {"o2", "2026-03-10T09:25:00Z"}},
       true},
      {"one gone",
       R"([{"orderId":"o2","deliveryEtaAt":"2026-03-10T09:25:00Z"}])",
       {{"o2", "2026-03-10T09:25:00Z"}},
       true},
      {"none", "[]", {}, true},
      {"none again", "[]", {}, false},
  };
  for (const auto& step : steps) {
    QSignalSpy changed(&panel, &OrderPanel::changed);
    panel.refreshArrivals();
    spinEvents();
    const auto asked = http->matching("GET", "/orders/courier-arrivals");
    ASSERT_FALSE(asked.empty());
    // Earlier requests stay in the client's list after their reply, so the newest one has to be
    // taken.
    http->reply(asked.back(), 200, wrap(json::parse(step.reply)));
    spinEvents();
    EXPECT_EQ(panel.arrivals(), step.arrivals) << step.what;
    EXPECT_EQ(!changed.isEmpty(), step.changes) << step.what;
  }
}

TEST_F(PanelFixture, ADisposedPanelDropsRepliesAndRefusesCommands) {
  start();
  OrderPanel panel(*ws, false);
  QSignalSpy spy(&panel, &OrderPanel::changed);
  panel.refreshArrivals();
  spinEvents();
  const auto asked = http->matching("GET", "/orders/courier-arrivals");
  ASSERT_EQ(asked.size(), 1u);
  // Disposing comes between the request and its reply, the one moment when an answer can reach a
  // panel that is already finished.
  panel.dispose();
  http->reply(asked[0], 200, wrap(json::parse(R"([{"orderId":"o1","deliveryEtaAt":"2026-03-10T09:20:00Z"}])")));
  spinEvents();
  EXPECT_TRUE(panel.arrivals().isEmpty());
  // The refused command still gives a result that completes, with false, so a caller waiting for
  // it does not hang. No request is sent and no change is announced.
  auto refused = panel.cancel({json::parse(R"({"id":"o1","version":1})").as_object()});
  await(refused);
  EXPECT_FALSE(refused.get());
  spinEvents();
  EXPECT_TRUE(http->matching("POST", "/orders/o1/cancel").empty());
  EXPECT_EQ(spy.count(), 0);
}

// The records the panel's rows point into stay readable while its heldRecords() is kept:
// through a refresh that changes them, a history load, a centre switch and the panel's end.
// Dropped, it frees them.
TEST_F(PanelFixture, ItsHeldRecordsKeepItsRowsReadableThroughEveryReplacement) {
  role = QStringLiteral("GLOBAL_ADMIN");
  liveOrders = {json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "CREATED"}}};
  history["DELIVERED"] = delivered(2);
  start();
  auto panel = std::make_unique<OrderPanel>(*ws);
  await(panel->refreshHistory());
  const std::vector<SheetRow> waiting = panel->visibleRows(clock.now());
  ASSERT_EQ(waiting.size(), 1u);
  panel->showTab(SheetTab::delivered);
  const std::vector<SheetRow> finished = panel->visibleRows(clock.now());
  ASSERT_EQ(finished.size(), 2u);
  // Taken after both sets of rows were read and before anything is replaced, so it covers the live
  // order and the two delivered ones. The rows hold plain pointers and keep nothing alive
  // themselves.
  std::shared_ptr<const void> held = panel->heldRecords();
  ASSERT_EQ(ws->orders().size(), 1u);
  // Weak pointers watch the records without extending their lives, so expired() tells exactly when
  // they are freed.
  const std::weak_ptr<const json::object> live = ws->orders().held(0);
  const std::weak_ptr<const json::object> past = panel->deliveredHistory().rows.held(1);

  liveOrders = {json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "ASSIGNED"}, {"activeCourierId", "k1"}}};
  await(ws->refresh());
  // The workspace now has a new record for o1. The old one was not changed in place, so the row
  // read earlier still says CREATED.
  EXPECT_EQ(record_fields::text(*ws->order(QStringLiteral("o1")), "status"), QStringLiteral("ASSIGNED"));
  history["DELIVERED"] = delivered(1, "e");
  await(panel->refreshHistory());
  EXPECT_EQ(panel->deliveredHistory().rows.size(), 1u);
  await(ws->selectCenter(QStringLiteral("c2")));
  // By now the refresh, the history load and the switch have replaced the records, and the panel
  // goes too. Only held is left to keep the old ones.
  panel.reset();

  EXPECT_EQ(record_fields::text(*waiting[0].order, "status"), QStringLiteral("CREATED"));
  EXPECT_EQ(record_fields::text(*finished[0].order, "id"), QStringLiteral("d00"));
  EXPECT_EQ(record_fields::text(*finished[1].order, "id"), QStringLiteral("d01"));
  EXPECT_FALSE(live.expired());
  EXPECT_FALSE(past.expired());
  held.reset();
  EXPECT_TRUE(live.expired()) << "the last holder gone, the records are freed";
  EXPECT_TRUE(past.expired());
}

// With a worker, the records a last holder drops are freed there, not on the UI thread
// (a list taking new rows after a refresh that changed thousands of orders would spend a
// turn freeing them); until the worker runs they stay.
TEST_F(PanelFixture, ItsHeldRecordsAreFreedOnTheWorker) {
  liveOrders = {json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "CREATED"}}};
  start();
  ManualWorker worker;
  // Set before heldRecords() is asked for. The holder keeps to this worker, since its records are
  // still handed over after the API's worker is taken away again below.
  api->setWorker(&worker);
  auto panel = std::make_unique<OrderPanel>(*ws);
  std::shared_ptr<const void> held = panel->heldRecords();
  const std::weak_ptr<const json::object> live = ws->orders().held(0);
  api->setWorker(nullptr);  // the refresh read at once
  liveOrders = {json::object{{"id", "o1"}, {"centerId", "c1"}, {"status", "ASSIGNED"}}};
  await(ws->refresh());
  ASSERT_FALSE(live.expired()) << "still held";

  held.reset();
  EXPECT_FALSE(live.expired()) << "handed to the worker, not freed here";
  // One job frees what the holder kept. The panel is still alive at this point, so it must have
  // let go of the old record when the refresh replaced it.
  EXPECT_EQ(worker.run(), 1);
  EXPECT_TRUE(live.expired());
}

// A panel whose workspace reads the centre at every turn brings its sheet along by the
// workspace's order changes; after each turn its orders, counts, rows of every tab and
// pool equal those of a panel on a workspace that reads the centre once, afresh, and its
// orders are the workspace's present records. Turns the panel does not read (a gap) make it
// read anew.
TEST_F(PanelFixture, ASheetBroughtAlongByChangesReadsAsOneReadAfresh) {
  auto at = [this](int seconds) { return clock.now().addSecs(seconds).toString(Qt::ISODateWithMs).toStdString(); };
  auto order = [&](const char* id, const char* status, int created, json::object more = {}) {
    json::object o{{"id", id},
                   {"centerId", "c1"},
                   {"status", status},
                   {"createdAt", at(created)},
                   {"restaurantId", "r1"},
                   {"readyAt", at(created + 600)}};
    // Members given in more replace the defaults, as with w2, which gets restaurant r2 instead of
    // r1.
    for (const auto& member : more) o[member.key()] = member.value();
    return json::value(o);
  };
  json::object finished = delivered(1, "f")[0];
  finished["createdAt"] = at(-7200);
  liveOrders = json::array{
      order("w1", "CREATED", -60),
      order("w2", "CREATED", -120, {{"restaurantId", "r2"}}),
      order("p1", "CREATED", -180, {{"courierPoolPublishedAt", at(-100)}}),
      order("a1", "ASSIGNED", -240, {{"activeCourierId", "k1"}}),
      order("t1", "PICKED_UP", -300, {{"activeCourierId", "k2"}, {"pickedUpAt", at(-30)}}),
      order("s1", "CREATED", -300),  // made at the same instant as t1: their places follow the list
      finished,
  };
  start();
  OrderPanel panel(*ws, /*loadHistory=*/false);

  // What a panel shows, tab by tab, with the records of its orders as they read.
  auto shown = [this](OrderPanel& p) {
    // Writes everything out as text, because two workspaces never share record addresses. It ends
    // on the waiting tab with the pool view off again, so each call starts from the same state.
    QStringList out;
    for (const auto* o : p.sheetOrders()) out << QString::fromStdString(json::serialize(*o));
    const TabCounts counts = p.tabCounts();
    for (int count : counts.values) out << QString::number(count);
    for (SheetTab tab :
         {SheetTab::waiting, SheetTab::assigned, SheetTab::onTheWay, SheetTab::delivered, SheetTab::cancelled}) {
      p.showTab(tab);
      QStringList rows;
      for (const SheetRow& row : p.visibleRows(clock.now())) rows << row.id() + u'/' + QString::number(int(row.tone));
      out << rows.join(u' ');
    }
    p.togglePoolView();
    QStringList pool;
    for (const auto* o : p.poolOrders()) pool << data::textOf(data::member(*o, "id"));
    out << pool.join(u' ') << QString::number(p.visibleRows(clock.now()).size());
    p.togglePoolView();
    p.showTab(SheetTab::waiting);
    return out;
  };
  auto set = [&](const char* id, const char* key, const std::string& value) {
    for (auto& o : liveOrders)
      if (o.at("id") == id) o.as_object()[key] = value;
  };
  auto drop = [&](const char* id) {
    liveOrders.erase(
        std::remove_if(liveOrders.begin(), liveOrders.end(), [id](const json::value& o) { return o.at("id") == id; }),
        liveOrders.end());
  };
  struct Turn {
    const char* what;
    std::function<void()> change;
    int refreshes = 1;  // more than one: the panel does not read between them
  };
  // Passes s1 from the turn that removes it to the turn that brings it back, so the two must stay
  // next to each other in this order.
  json::value removedS1;
  // Each turn changes the list the one before left. Together they cover a changed, added, moved,
  // removed and returned order, a skipped read, several changes at once, and an id that occurs
  // twice and then once again.
  const Turn turns[] = {
      {"nothing changed", [] {}},
      {"an order changed", [&] { set("w2", "status", "ASSIGNED"), set("w2", "activeCourierId", "k1"); }},
      {"a member the lists do not read changed", [&] { set("w1", "note", "zil çalışmıyor"); }},
      {"an order added before the others", [&] { liveOrders.push_back(order("w3", "CREATED", -10)); }},
      {"an order published to the pool", [&] { set("w1", "courierPoolPublishedAt", at(-5)); }},
      {"an order taken from the pool", [&] { set("p1", "activeCourierId", "k3"), set("p1", "status", "ASSIGNED"); }},
      {"two orders of one instant changed places",
       [&] {
         auto t1 = std::find_if(liveOrders.begin(), liveOrders.end(), [](const auto& o) { return o.at("id") == "t1"; });
         auto s1 = std::find_if(liveOrders.begin(), liveOrders.end(), [](const auto& o) { return o.at("id") == "s1"; });
         std::iter_swap(t1, s1);
       }},
      {"an order removed",
       [&] {
         for (const auto& o : liveOrders)
           if (o.at("id") == "s1") removedS1 = o;
         drop("s1");
       }},
      {"the removed order back, changed",
       [&] {
         removedS1.as_object()["status"] = "CANCELLED";
         removedS1.as_object()["cancelledAt"] = at(-1);
         liveOrders.push_back(removedS1);
       }},
      {"an order delivered", [&] { set("t1", "status", "DELIVERED"), set("t1", "deliveredAt", at(-2)); }},
      {"changes the panel did not read", [&] { set("w3", "status", "CANCELLED"), set("w3", "cancelledAt", at(-3)); },
       2},
      {"removed, added and changed at once",
       [&] {
         drop("a1");
         liveOrders.push_back(order("w4", "CREATED", -20));
         set("w1", "readyAt", at(-1000));
       }},
      {"an id sent twice",
       [&] {
         // The list now has two w4 records that differ in version. The next turn erases the last
         // element, which is this one.
         liveOrders.push_back(order("w4", "CREATED", -20, {{"version", 2}}));
       }},
      {"sent once again", [&] { liveOrders.erase(liveOrders.begin() + qsizetype(liveOrders.size()) - 1); }},
  };
  // Makes the panel read its sheet before the first turn, so the turns start from a sheet already
  // built and not from a first read.
  shown(panel);
  for (const Turn& turn : turns) {
    // The revision and the rows key are noted before the change, because both are compared with
    // their values after the refresh.
    const quint64 seen = ws->recordsRevision();
    const auto key = panel.visibleRowsKey(clock.now());
    turn.change();
    for (int i = 0; i < turn.refreshes; ++i) {
      // Gives the second refresh a change of its own. The panel has then missed a step, so the
      // newest set of changes alone cannot bring its sheet up to date.
      if (i > 0) set("w1", "round", std::to_string(i));
      await(ws->refresh());
    }
    // The revision rises by one with each refresh, even when the records are the same. After a
    // single refresh the changes have to start at the revision the panel last read, or it could
    // not apply them.
    ASSERT_EQ(ws->recordsRevision(), seen + quint64(turn.refreshes)) << turn.what;
    if (turn.refreshes == 1) EXPECT_EQ(ws->orderChanges().from, seen) << turn.what;
    // Comparing through a string view compares the text, where two plain character pointers would
    // compare addresses.
    if (std::string_view(turn.what) == "nothing changed")
      EXPECT_EQ(panel.visibleRowsKey(clock.now()), key) << "the same rows are kept";
    // A new workspace reads the centre's present list once, so its panel has no earlier sheet to
    // carry over and serves as the reference.
    Workspace fresh(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(fresh.refresh());
    OrderPanel afresh(fresh, /*loadHistory=*/false);
    EXPECT_EQ(shown(panel), shown(afresh)) << turn.what;
    const auto& records = ws->orders();
    // Equal text does not show that the pointers are current, since a replaced record can read the
    // same as the new one. So each sheet order must have the address of a record the workspace
    // holds now.
    for (const auto* o : panel.sheetOrders())
      EXPECT_TRUE(std::any_of(records.begin(), records.end(), [o](const json::object& r) { return &r == o; }))
          << turn.what << ": a present record";
  }
}
