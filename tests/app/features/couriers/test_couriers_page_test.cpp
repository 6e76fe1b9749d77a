// The simulator page offscreen against a fake centre on a manual clock: the lists
// of test couriers and restaurants with their limits (rows kept in place across reloads),
// a centre without test couriers, typing into the capped inputs, the removals and their
// failures, and the poll that stops a minute after the scenario's end.

#include "features/couriers/test_couriers_page.h"

#include "core/data.h"
#include "core/workspace.h"
#include "features/zones/test_points.h"
#include "kit/app_icon_button.h"
#include "kit/error_line.h"
#include "kit/inline_banner.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include "support/press_check.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

// Each test edits `view` and then builds the page or calls `page.load()`. The fake centre answers
// from the member as it stands when the request arrives, so an edit shows with the next read and
// not before.
class TestCouriersPage : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;
  json::object view;
  // Counts failed reads too, since the handler adds one before it looks at `failReads`.
  int viewReads = 0;
  bool failReads = false;

  void SetUp() override {
    ApiFixture::SetUp();
    // Two couriers against a limit of three and one restaurant against two leave room for one more
    // of each. The second load is the text "2" on purpose: the page is expected to read it as a
    // number.
    view = json::parse(R"({"available":true,
        "couriers":[{"id":"t1","fullName":"Test Kurye 1","activePackageCount":0},
                    {"id":"t2","fullName":"Test Kurye 2","activePackageCount":"2"}],
        "testRestaurants":[{"id":"r1","name":"Test Restoran 1"}],
        "limits":{"activeCouriers":3,"addCouriers":20,"restaurants":2}})").as_object();
    using velmora::test::FakeCentre;
    // One active main area, a rectangle from 40.97 to 41.01 north and 29.01 to 29.06 east. The
    // drop-off point 40.99, 29.03 used further down lies inside it.
    centre.zones = json::parse(R"([{"id":"z1","kind":"MAIN_SERVICE_AREA","status":"ACTIVE",
        "coverage":[{"boundary":[{"latitude":40.97,"longitude":29.01},{"latitude":40.97,"longitude":29.06},
          {"latitude":41.01,"longitude":29.06},{"latitude":41.01,"longitude":29.01}]}]}])")
                       .as_array();
    centre.on("GET", QStringLiteral("/test-couriers"), [this](const http::Request&) {
      ++viewReads;
      if (failReads) return std::optional(FakeHttpClient::json(503, R"({"message":"Bakımda"})"));
      return std::optional(FakeCentre::reply(view));
    });
    // Other GETs get an empty list so that the page and the workspace can finish loading. Anything
    // else gets no answer here, which keeps a removal's POST pending until the test replies by
    // hand and lets it look at the busy state in between.
    centre.otherwise = [](const http::Request& r) -> std::optional<http::Response> {
      if (r.method != QLatin1String("GET")) return std::nullopt;
      return FakeCentre::reply(json::array{});
    };
    // Has to come before the refresh below, which is awaited and needs the centre's answers.
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OWNER"));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }
  // The workspace was built on the fixture's api and clock, so it goes while both still exist.
  void TearDown() override { ws.reset(); }

  // Lets replies and the layout work they cause run to their end: the posted events are delivered
  // between two rounds, and the second round handles what they set off. The manual clock does not
  // move here, so no poll falls due.
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
  // Searches the whole tree below the page and gives nullptr when no widget of that type bears the
  // name.
  template <class T = QWidget>
  static T* child(const QWidget& page, const QString& name) {
    return page.findChild<T*>(name);
  }
  // Answers the open yes-or-no question.
  static void answer(QWidget& page, bool yes) {
    // The question may open some event rounds after the call that asks it, so the button is looked
    // for up to 50 times. The search starts at the page's window, not at the page.
    QPushButton* button = nullptr;
    for (int i = 0; i < 50 && !button; ++i) {
      button = page.window()->findChild<QPushButton*>(QStringLiteral("confirmAccept"));
      if (!button) spinEvents(1);
    }
    // A fatal assertion needs a function returning void and leaves just this helper; the calling
    // test goes on after it.
    ASSERT_NE(button, nullptr);
    if (yes) {
      ASSERT_TRUE(userClick(button));
    } else {
      // Closing the question's own window counts as a no.
      button->window()->close();
    }
    settle();
  }
};

// Follows one page through four states of the view: two couriers, three, two again and none. The
// row of t2 is held by pointer throughout, so a list that rebuilt its rows would fail even if it
// looked the same.
TEST_F(TestCouriersPage, ListsShowTheRowsAndLimitsAndKeepTheirRowsAcrossReloads) {
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  ASSERT_TRUE(page.view().has_value());
  auto* couriers = page.couriersSection();
  auto* restaurants = page.restaurantsSection();
  auto* toggle = child<QPushButton>(page, QStringLiteral("test-couriers-toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), "Test kuryeleri · 2 · Göster");
  EXPECT_FALSE(couriers->isOpen()) << "both lists start closed";
  EXPECT_FALSE(restaurants->isOpen());
  ASSERT_TRUE(userClick(toggle));
  EXPECT_EQ(toggle->text(), "Test kuryeleri · 2 · Gizle");
  QWidget* row = couriers->rowWidget(QStringLiteral("t2"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->objectName(), "test-courier-t2");
  EXPECT_GE(row->minimumHeight(), 36);
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-courier-t1-load"))->text(), "Boşta");
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-courier-t2-load"))->text(), "2 paket");
  // room: min(3 − 2, 20) = 1; the restaurants: 2 − 1 = 1
  EXPECT_TRUE(child<QPushButton>(page, QStringLiteral("test-couriers-add"))->isEnabled());
  // `isHidden` asks for the widget's own flag, so the answer does not depend on whether the window
  // or a parent is showing.
  EXPECT_TRUE(child<QLabel>(page, QStringLiteral("test-couriers-full"))->isHidden());
  EXPECT_TRUE(child<QPushButton>(page, QStringLiteral("test-restaurants-add"))->isEnabled());

  // a reload with a third courier, a changed load and a stated restaurant count
  view["couriers"].as_array()[1].as_object()["activePackageCount"] = 3;
  // The third courier uses up the limit, min(3 − 3, 20) = 0, so adding is switched off and the
  // note about the limit appears. Its null load reads as no packages.
  view["couriers"].as_array().push_back(json::parse(R"({"id":"t3","fullName":"Test Kurye 3","activePackageCount":null})"));
  // A stated count goes before the length of the list: one restaurant is listed, yet the title
  // says 7, and 7 against a limit of 2 leaves no room.
  view["testRestaurantCount"] = 7;
  page.load();
  settle();
  EXPECT_EQ(couriers->rowWidget(QStringLiteral("t2")), row) << "the row is updated in place";
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-courier-t2-load"))->text(), "3 paket");
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-courier-t3-load"))->text(), "Boşta");
  EXPECT_EQ(couriers->rowCount(), 3);
  EXPECT_TRUE(couriers->isOpen()) << "a reload keeps the list open";
  EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("test-couriers-add"))->isEnabled());
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-couriers-full"))->text(), "Bu takip merkezinde en fazla 3 test kuryesi olabilir.");
  EXPECT_EQ(child<QPushButton>(page, QStringLiteral("test-restaurants-toggle"))->text(), "Test restoranları · 7 · Göster");
  EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("test-restaurants-add"))->isEnabled());
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-restaurants-full"))->text(), "Bu takip merkezinde en fazla 2 test restoranı olabilir.");

  // the first courier goes: its row with it, the others stay
  view["couriers"].as_array().erase(view["couriers"].as_array().begin());
  page.load();
  settle();
  EXPECT_EQ(couriers->rowCount(), 2);
  EXPECT_EQ(couriers->rowWidget(QStringLiteral("t2")), row);
  // A removed row leaves the count at once, but the widget can be found by name until it is really
  // deleted; these rounds give it time to go.
  spinEvents(3);
  EXPECT_EQ(child<QWidget>(page, QStringLiteral("test-courier-t1")), nullptr);

  // without rows: a plain title, no toggle
  view["couriers"] = json::array{};
  // The toggle is hidden, not deleted, so the pointer taken at the start can still be asked.
  page.load();
  settle();
  EXPECT_TRUE(toggle->isHidden());
  EXPECT_FALSE(child<QLabel>(page, QStringLiteral("test-couriers-title"))->isHidden());
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-couriers-title"))->text(), "Test kuryeleri · 0");
  EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("test-couriers-remove"))->isEnabled());
}

TEST_F(TestCouriersPage, OnlyAnAvailableViewOpensTheSimulator) {
  // JSON values that are not the boolean true, among them the text "true" and the number 1, which
  // a loose check would let through.
  for (const char* available : {R"(false)", R"("true")", R"(null)", R"(1)"}) {
    view["available"] = json::parse(available);
    TestCouriersSettings page(*ws);
    page.resize(1000, 760);
    page.show();
    settle();
    ASSERT_TRUE(page.view().has_value());
    // `isVisibleTo` also takes the parents up to the page into account, so a panel inside a hidden
    // container counts as not shown.
    EXPECT_TRUE(child<QWidget>(page, QStringLiteral("test-couriers-unavailable"))->isVisibleTo(&page)) << available;
    EXPECT_FALSE(child<QWidget>(page, QStringLiteral("test-scenario"))->isVisibleTo(&page)) << available;
  }
  view.erase("available");
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  EXPECT_TRUE(child<QWidget>(page, QStringLiteral("test-couriers-unavailable"))->isVisibleTo(&page)) << "missing";
  // The same page goes from unavailable to available on a reload, so the choice is made with each
  // view and not once at the start.
  view["available"] = true;
  page.load();
  settle();
  EXPECT_FALSE(child<QWidget>(page, QStringLiteral("test-couriers-unavailable"))->isVisibleTo(&page));
  EXPECT_TRUE(child<QWidget>(page, QStringLiteral("test-scenario"))->isVisibleTo(&page));
}

TEST_F(TestCouriersPage, AFailedFirstLoadOffersARetryAndALaterFailureIsSilent) {
  // Set before the page exists, so that its very first read fails and there is no earlier view to
  // fall back on.
  failReads = true;
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  // The page may hold several error lines. A null name matches any of them as a start, and the
  // loop then picks one that is not hidden.
  auto* error = child<components::ErrorLine>(page, QString());
  for (auto* e : page.findChildren<components::ErrorLine*>())
    if (!e->isHidden()) error = e;
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->isHidden());
  EXPECT_FALSE(error->message().isEmpty());
  failReads = false;
  ASSERT_TRUE(userClick(error->retryButton()));
  settle();
  ASSERT_TRUE(page.view().has_value());
  EXPECT_TRUE(error->isHidden());
  failReads = true;
  page.load();
  settle();
  EXPECT_TRUE(page.view().has_value()) << "the old view stays";
  EXPECT_TRUE(error->isHidden());
}

TEST_F(TestCouriersPage, TypingIsCappedAndRefitsTheDropOffPoints) {
  // Without stated limits the hints and the cap fall back to 20.
  view["limits"] = json::object{};
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-scenario-couriers-hint"))->text(), "en fazla 20");
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-scenario-restaurants-hint"))->text(), "Otomatik · en fazla 20");
  // The digits are set in the page's own family, like every other input, not in a monospace one.
  int scenarioInputs = 0;
  for (auto* e : page.findChildren<QLineEdit*>()) {
    if (!e->objectName().startsWith(QLatin1String("test-scenario-"))) continue;
    ++scenarioInputs;
    // `QFontInfo` gives the family really used for drawing, after any substitution, where the font
    // itself would give the one asked for.
    EXPECT_EQ(QFontInfo(e->font()).family().toStdString(), QFontInfo(page.font()).family().toStdString()) << e->objectName().toStdString();
  }
  // Keeps the loop above from passing because no input matched the name prefix.
  EXPECT_EQ(scenarioInputs, 4);
  QLineEdit* couriers = page.input(QStringLiteral("couriers"));
  couriers->selectAll();
  // 300 is over the cap, so the input itself is rewritten to 20 and the request body carries the
  // same number.
  QTest::keyClicks(couriers, QStringLiteral("300"));
  EXPECT_EQ(couriers->text(), "20");
  EXPECT_EQ(data::integer(page.body()->at("couriers")), 20);
  couriers->selectAll();
  // Zero is under the cap and stays as typed, but it is no usable count: there is no body, and
  // neither the start nor the drop-off button can be pressed.
  QTest::keyClicks(couriers, QStringLiteral("0"));
  EXPECT_EQ(couriers->text(), "0");
  EXPECT_FALSE(page.body());
  EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("test-scenario-start"))->isEnabled());
  EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("test-scenario-dropoffs"))->isEnabled());
  couriers->selectAll();
  // Five couriers are asked for and the view already lists two, so the row speaks of 3 starting
  // points.
  QTest::keyClicks(couriers, QStringLiteral("5"));
  EXPECT_EQ(child<QPushButton>(page, QStringLiteral("test-scenario-courier-starts"))->text(),
            test_points::testPointsRowText(QStringLiteral("Kurye Başlangıçları"), 3) + QStringLiteral(" · Değiştir"));

  // The drop-offs grow from 45 to 50 below, and placing further points needs an area to put them
  // in.
  ASSERT_FALSE(ws->zones().empty());
  test_couriers::ScenarioPoints points;
  points.dropoffs = std::vector<data::Point>(45, data::Point{40.99, 29.03});
  page.setScenarioPoints(points);
  QLineEdit* orders = page.input(QStringLiteral("orders"));
  orders->setFocus();
  // Moves the cursor to the end without selecting, so the 0 is added to the 45 in the input and
  // does not replace it.
  orders->end(false);
  QTest::keyClick(orders, Qt::Key_0);  // 450 is more than 50
  EXPECT_EQ(orders->text(), "50");
  ASSERT_EQ(page.points().dropoffs->size(), 50u);
  EXPECT_EQ(page.body()->at("dropoffPoints").as_array().size(), 50u);
  EXPECT_EQ(child<QPushButton>(page, QStringLiteral("test-scenario-dropoffs"))->text(),
            test_points::testPointsRowText(QStringLiteral("Teslim Noktaları"), 50) + QStringLiteral(" · Değiştir"));
  // 50 becomes 5, and the points are cut from 50 to 5 along with it.
  QTest::keyClick(orders, Qt::Key_Backspace);
  EXPECT_EQ(orders->text(), "5");
  EXPECT_EQ(page.points().dropoffs->size(), 5u);
  // An empty input is taken as typing in progress: the five points stay for the next number,
  // though no body can be built meanwhile.
  QTest::keyClick(orders, Qt::Key_Backspace);
  EXPECT_EQ(page.points().dropoffs->size(), 5u) << "an empty input leaves the points";
  EXPECT_FALSE(page.body());
}

TEST_F(TestCouriersPage, RemovalsAskFirstAndAFailureStaysInTheBannerUntilClosed) {
  view["testRestaurantCount"] = 4;
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  // The call returns while the question is still open, which is why the answer is given in a
  // separate step.
  page.removeTestRestaurants();
  settle();
  answer(page, false);
  EXPECT_TRUE(http->matching(QStringLiteral("POST"), QStringLiteral("/test-restaurants/remove")).empty()) << "declined: nothing sent";

  page.removeTestRestaurants();
  answer(page, true);
  auto sent = http->matching(QStringLiteral("POST"), QStringLiteral("/centers/c1/test-restaurants/remove"));
  ASSERT_EQ(sent.size(), 1u);
  // The request carries an empty object as its body and names itself by an idempotency key in the
  // header.
  EXPECT_EQ(http->at(sent[0]).bodyText(), "{}");
  EXPECT_FALSE(http->at(sent[0]).header("Idempotency-Key").isEmpty());
  EXPECT_TRUE(page.busy());
  EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("test-couriers-add"))->isEnabled()) << "busy";
  // A copy, so the centre's own `view` still states 4 restaurants. The 0 in the title below can
  // therefore come only from the view inside the reply, not from a new read.
  json::object after = view;
  after["testRestaurants"] = json::array{};
  after["testRestaurantCount"] = 0;
  reply(sent[0], 200, wrap(json::object{{"removedCount", 4}, {"view", after}}));
  settle();
  EXPECT_FALSE(page.busy());
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-restaurants-title"))->text(), "Test restoranları · 0");

  page.removeAll();
  answer(page, true);
  sent = http->matching(QStringLiteral("POST"), QStringLiteral("/centers/c1/test-couriers/remove"));
  ASSERT_EQ(sent.size(), 1u);
  // The service's own message is shown word for word, and the refused removal leaves the lists as
  // they were.
  reply(sent[0], 409, R"({"code":"TEST_SCENARIO_RUNNING","message":"Çalışan bir senaryo var."})");
  settle();
  EXPECT_EQ(page.actionError(), "Çalışan bir senaryo var.");
  auto* banner = child<components::InlineBanner>(page, QStringLiteral("test-couriers-error"));
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->isHidden());
  EXPECT_EQ(page.couriersSection()->rowCount(), 2) << "the old view stays";
  ASSERT_NE(banner->closeButton(), nullptr);
  // Closing the banner clears the stored error as well as hiding the widget.
  ASSERT_TRUE(userClick(banner->closeButton()));
  settle();
  EXPECT_TRUE(page.actionError().isEmpty());
  EXPECT_TRUE(banner->isHidden());
}

// A removal's reply that holds no view (a text, a list, null in place of it) went through
// at the service: the view is read again, never taken as an empty one that would show
// no test couriers and no limits.
TEST_F(TestCouriersPage, ARemovalReplyWithoutAViewReadsTheViewAgain) {
  view["testRestaurantCount"] = 4;
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  for (const char* notView : {R"("x")", "[]", "null", "7"}) {
    SCOPED_TRACE(notView);
    page.removeTestRestaurants();
    answer(page, true);
    // The matches include the requests of earlier rounds, so the newest one, at the back, is the
    // one to answer.
    const auto sent = http->matching(QStringLiteral("POST"), QStringLiteral("/centers/c1/test-restaurants/remove"));
    ASSERT_FALSE(sent.empty());
    // Taken after the request went out and before its reply, so the one further read is due to the
    // reply alone.
    const int reads = viewReads;
    reply(sent.back(), 200, wrap(json::object{{"removedCount", 4}, {"view", json::parse(notView)}}));
    settle();
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(viewReads, reads + 1) << "the view is read again";
    ASSERT_TRUE(page.view().has_value());
    EXPECT_EQ(page.couriersSection()->rowCount(), 2) << "the view read, not an empty one";
    EXPECT_TRUE(page.actionError().isEmpty());
  }
}

TEST_F(TestCouriersPage, WithoutAMainAreaPlacingSaysSo) {
  // Done before the page is made, so the zones it finds hold no main area.
  centre.zones.clear();
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  page.place(true);
  EXPECT_EQ(page.actionError(), "Ana çalışma alanı gerekli.");
  page.editPoints(true);
  EXPECT_EQ(page.actionError(), "Ana çalışma alanı gerekli.");
}

TEST_F(TestCouriersPage, ThePollRunsEveryFiveSecondsUntilAMinuteAfterTheEnd) {
  // With the clock starting at 09:00:00 the end is a minute away, and 1 of 10 orders keeps the
  // scenario unfinished. The poll thus has to stop by time, at 09:01:00 plus one minute.
  view["scenario"] = json::parse(R"({"created":1,"failed":0,"total":10,"endsAt":"2026-03-10T09:01:00Z"})");
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  EXPECT_TRUE(page.poll().active());
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-scenario-progress"))->text(), "Siparişler: 1/10");
  // The end is stated in UTC and shown in local time, three hours ahead: 09:01 becomes 12:01.
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-scenario-end"))->text(), "Bitiş: 12:01");
  const int before = viewReads;
  view["scenario"].as_object()["created"] = 4;
  view["scenario"].as_object()["failed"] = 1;
  // Exactly one poll interval, hence exactly one more read.
  clock.advance(5000);
  settle();
  EXPECT_EQ(viewReads, before + 1);
  // The failed part appears once there is a failure; with 0 failed the line above ended at the
  // total.
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("test-scenario-progress"))->text(), "Siparişler: 4/10 · başarısız: 1");
  // still unfinished: the reads go on until 09:02:00 and stop there
  for (int i = 0; i < 40; ++i) {
    // Forty steps of five seconds run well past the stop at 09:02:00. Settling after each step
    // lets a read finish before the next one is due.
    clock.advance(5000);
    settle();
  }
  EXPECT_FALSE(page.poll().active());
  // 120 seconds at one read every 5 make 24, counting the read at 09:00:05 already checked above.
  EXPECT_EQ(viewReads, before + 24);  // 09:00:05 … 09:02:00
}

TEST_F(TestCouriersPage, ThePollStopsOnceEveryOrderIsDone) {
  // The end is an hour off, so time cannot be what stops this poll.
  view["scenario"] = json::parse(R"({"created":8,"failed":0,"total":10,"endsAt":"2026-03-10T10:00:00Z"})");
  TestCouriersSettings page(*ws);
  page.resize(1000, 760);
  page.show();
  settle();
  ASSERT_TRUE(page.poll().active());
  view["scenario"].as_object()["created"] = 9;
  // Failed orders count as done: 9 created and 1 failed make the total of 10, though created alone
  // never reaches it.
  view["scenario"].as_object()["failed"] = 1;
  clock.advance(5000);
  settle();
  EXPECT_FALSE(page.poll().active());
  const int reads = viewReads;
  // A minute would hold twelve more intervals; the count must not move in any of them.
  clock.advance(60000);
  settle();
  EXPECT_EQ(viewReads, reads);
}

}  // namespace
