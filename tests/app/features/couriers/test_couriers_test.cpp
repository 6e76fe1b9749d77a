// The simulator's rules: limits over their defaults, the scenario inputs and the
// formatter that caps them, the points kept in step with the inputs, the body, the texts
// and the poll that runs only while the scenario runs (manual clock).

#include "features/couriers/test_couriers.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace test_couriers;

namespace {

// Each case parses JSON literals into the views the service would send, turns a view's limits into
// a map with testCourierLimitsOf, and hands that map to the helpers that count room, cap typing or
// build the request body. Input texts travel as a map keyed by input name; fitPoints adjusts the
// stored points to those texts before scenarioBody reads both, so the points case calls them in
// that order. The last case drives TestScenarioPoll with a manual clock, where schedule has to be
// called again after each load.
json::object obj(const char* text) { return json::parse(text).as_object(); }

// A square around the Kadıköy centre, as a main area's coverage.
json::array coverage() {
  // The ring is closed: its fifth point repeats the first. fitPoints receives this area when it
  // has to add points.
  return json::parse(R"([{"boundary":[{"latitude":40.97,"longitude":29.01},{"latitude":40.97,"longitude":29.06},
    {"latitude":41.01,"longitude":29.06},{"latitude":41.01,"longitude":29.01},{"latitude":40.97,"longitude":29.01}]}])").as_array();
}

TEST(TestCourierRules, LimitsKeepTheirDefaultsUnlessANumberIsGiven) {
  const auto d = testCourierLimitsOf(std::nullopt);
  EXPECT_EQ(d.at("couriers"), 20);
  EXPECT_EQ(d.at("orders"), 50);
  EXPECT_EQ(d.at("durationMinutes"), 60);
  // A fraction is cut, so 12.7 becomes 12. The text "80" and the null are not numbers, so orders
  // stays 50 and durationMinutes stays 60.
  const auto l = testCourierLimitsOf(obj(R"({"limits":{"couriers":12.7,"orders":"80","durationMinutes":null,"restaurants":500,"addCouriers":5}})"));
  EXPECT_EQ(l.at("couriers"), 12);
  EXPECT_EQ(l.at("orders"), 50);
  EXPECT_EQ(l.at("durationMinutes"), 60);
  EXPECT_EQ(testScenarioMax("restaurants", l), 200);  // a service limit never raises the upper bound
  // Three of 20 couriers exist, which would leave 17 places, but addCouriers allows only 5 at a
  // time: the smaller figure wins.
  const auto view = obj(R"({"couriers":[{},{},{}],"limits":{"activeCouriers":20,"addCouriers":5}})");
  EXPECT_EQ(testCourierAddRoom(view, testCourierLimitsOf(view)), 5);
  const auto full = obj(R"({"couriers":[{},{}],"limits":{"activeCouriers":2}})");
  EXPECT_EQ(testCourierAddRoom(full, testCourierLimitsOf(full)), 0);
}

TEST(TestCourierRules, CountsAvailabilityAndRowTexts) {
  const auto limits = testCourierLimitsOf(std::nullopt);
  struct Case {
    const char* view;
    std::int64_t total;
    std::int64_t room;
  };
  // The count wins over the list when it is a whole number (7 against five listed); 2.9 and "9"
  // are passed over for the list's length. Room is the default 20 less the total and stops at 0,
  // so a total of 25 gives 0 and not -5.
  for (const Case& c : std::vector<Case>{{R"({"testRestaurantCount":7,"testRestaurants":[{},{},{},{},{}]})", 7, 13},
                                         {R"({"testRestaurants":[{},{},{},{},{}]})", 5, 15},
                                         {R"({"testRestaurantCount":2.9,"testRestaurants":[{},{},{}]})", 3, 17},
                                         {R"({"testRestaurantCount":"9","testRestaurants":[]})", 0, 20},
                                         {R"({"testRestaurantCount":25})", 25, 0}}) {
    const auto view = obj(c.view);
    EXPECT_EQ(testRestaurantTotal(view), c.total) << c.view;
    EXPECT_EQ(testRestaurantRoom(view, limits), c.room) << c.view;
  }
  EXPECT_EQ(testRestaurantTotal(std::nullopt), 0);
  EXPECT_TRUE(testViewAvailable(obj(R"({"available":true})")));
  for (const char* v : {R"({"available":"true"})", R"({"available":1})", R"({})", R"({"available":false})"})
    EXPECT_FALSE(testViewAvailable(obj(v))) << v;
  // The load is cut to a whole number before the text is chosen: 0.5 becomes 0 and reads as idle,
  // 1.7 reads as one package. A numeric text counts even with spaces around it, while "x" or no
  // field at all reads as idle.
  for (const auto& [courier, text] : std::vector<std::pair<const char*, const char*>>{
           {R"({"activePackageCount":0})", "Boşta"},   {R"({"activePackageCount":0.5})", "Boşta"},
           {R"({"activePackageCount":"x"})", "Boşta"}, {R"({})", "Boşta"},
           {R"({"activePackageCount":2})", "2 paket"}, {R"({"activePackageCount":" 3 "})", "3 paket"},
           {R"({"activePackageCount":1.7})", "1 paket"}})
    EXPECT_EQ(testCourierLoadText(obj(courier)), QString::fromUtf8(text)) << courier;
  EXPECT_EQ(testRestaurantsConfirmTitle(7), "7 test restoranı silinsin mi?");
  // The slash in the id is escaped, so the id stays one path segment.
  EXPECT_EQ(testRestaurantsRemovePath("c/1"), "/centers/c%2F1/test-restaurants/remove");
  // with 20 allowed and 20 existing no room; with addCouriers 0 none whatever the count
  json::object twenty = obj(R"({"couriers":[]})");
  for (int i = 0; i < 20; ++i) twenty["couriers"].as_array().push_back(json::object{});
  EXPECT_EQ(testCourierAddRoom(twenty, limits), 0);
  const auto none = obj(R"({"couriers":[],"limits":{"addCouriers":0}})");
  EXPECT_EQ(testCourierAddRoom(none, testCourierLimitsOf(none)), 0);
}

TEST(TestCourierRules, InputsFormatterAndBody) {
  const auto limits = testCourierLimitsOf(std::nullopt);
  // Restaurants is the one input that may stay blank: its key is then left out of the body instead
  // of being sent as 0.
  std::map<QString, QString> texts{{"couriers", "10"}, {"restaurants", ""}, {"orders", "45"}, {"durationMinutes", "30"}};
  EXPECT_EQ(scenarioBody(texts, limits, {}, std::nullopt), json::parse(R"({"couriers":10,"orders":45,"durationMinutes":30})"));

  const TestLimitFormatter courier{testScenarioMax("couriers", limits)};
  // The typed 300 exceeds the 20 allowed and is replaced by the limit itself; the cursor moves
  // from 3 to 2 because the new text has only two characters.
  const auto typed = courier.formatEditUpdate("30", "300", 3);
  EXPECT_EQ(typed.text, "20");
  EXPECT_EQ(typed.cursor, 2);
  // The formatter enforces the upper bound only. A 0 or an empty text must pass while the user is
  // typing; scenarioBody is what refuses them later.
  EXPECT_EQ(courier.formatEditUpdate("", "0", 1).text, "0");
  EXPECT_EQ(courier.formatEditUpdate("1", "", 0).text, "");

  // Each case spoils one input of a valid set, so a refusal can only come from that input.
  // Restaurants may be blank but not 0, and 21 couriers is one above the limit.
  for (const auto& [key, text] : std::vector<std::pair<const char*, const char*>>{
           {"couriers", "0"}, {"couriers", "21"}, {"orders", "4a"}, {"durationMinutes", ""}, {"restaurants", "0"}}) {
    auto bad = texts;
    bad[key] = text;
    EXPECT_FALSE(scenarioBody(bad, limits, {}, std::nullopt)) << key << "=" << text;
  }
  auto withRestaurants = texts;
  withRestaurants["restaurants"] = " 3 ";
  EXPECT_EQ(data::integer(scenarioBody(withRestaurants, limits, {}, std::nullopt)->at("restaurants")), 3);
}

TEST(TestCourierRules, PointsFollowTheOrdersAndTheCouriersToAdd) {
  const auto limits = testCourierLimitsOf(std::nullopt);
  const auto area = coverage();
  std::map<QString, QString> texts{{"couriers", "10"}, {"orders", "45"}, {"durationMinutes", "30"}};
  ScenarioPoints points;
  // All 45 points are alike except the first, whose own place shows later whether resizing kept
  // the existing points or made them anew.
  points.dropoffs = std::vector<data::Point>(45, data::Point{40.99, 29.03});
  (*points.dropoffs)[0] = {40.98, 29.02};

  // typing a 0 after 45: the formatter cuts 450 to 50, which adds 5 points
  const TestLimitFormatter orders{testScenarioMax("orders", limits)};
  texts["orders"] = orders.formatEditUpdate("45", "450", 3).text;
  EXPECT_EQ(texts["orders"], "50");
  fitPoints(points, texts, std::nullopt, area);
  ASSERT_EQ(points.dropoffs->size(), 50u);
  EXPECT_EQ((*points.dropoffs)[0], (data::Point{40.98, 29.02}));  // the first points stay
  auto body = scenarioBody(texts, limits, points, std::nullopt);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->at("dropoffPoints").as_array().size(), 50u);

  texts["orders"] = "4";
  fitPoints(points, texts, std::nullopt, area);
  EXPECT_EQ(points.dropoffs->size(), 4u);
  texts["orders"] = "";
  fitPoints(points, texts, std::nullopt, area);
  EXPECT_EQ(points.dropoffs->size(), 4u);  // an empty input leaves them

  // courier starts follow the couriers to add, and travel only when they match
  const auto view = obj(R"({"couriers":[{"id":"t1"},{"id":"t2"}]})");
  texts = {{"couriers", "5"}, {"orders", "4"}, {"durationMinutes", "30"}};
  // An empty list is set here, not left absent, so fitPoints has courier starts to fill: 5
  // couriers wanted less the 2 in the view gives 3.
  points.courierStarts = std::vector<data::Point>{};
  fitPoints(points, texts, view, area);
  EXPECT_EQ(points.courierStarts->size(), 3u);
  body = scenarioBody(texts, limits, points, view);
  EXPECT_EQ(body->at("courierStartPoints").as_array().size(), 3u);
  EXPECT_EQ(body->at("dropoffPoints").as_array().size(), 4u);
  // Two wanted and two present leaves none to add, so the starts are emptied and the body drops
  // their key.
  texts["couriers"] = "2";
  fitPoints(points, texts, view, area);
  EXPECT_TRUE(points.courierStarts->empty());
  EXPECT_FALSE(scenarioBody(texts, limits, points, view)->contains("courierStartPoints"));
}

TEST(TestCourierRules, TextsAndRunning) {
  const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
  const auto s = obj(R"({"created":3,"failed":0,"total":10,"endsAt":"2026-03-10T09:30:00Z"})");
  EXPECT_EQ(testScenarioProgressText(s), "Siparişler: 3/10");
  EXPECT_EQ(testScenarioProgressText(obj(R"({"created":3,"failed":2,"total":10})")), "Siparişler: 3/10 · başarısız: 2");
  // The end is given in UTC and shown three hours ahead: 09:30 becomes 12:30.
  EXPECT_EQ(testScenarioEndText(s), "Bitiş: 12:30");
  EXPECT_EQ(testScenarioEndText(obj(R"({"endsAt":"yok"})")), "Bitiş: —");
  EXPECT_TRUE(testScenarioRunning(s, now));
  // A scenario counts as running for under a minute past its end: 09:30:59 is still inside,
  // 09:31:00 is not.
  EXPECT_TRUE(testScenarioRunning(s, now.addSecs(30 * 60 + 59)));
  EXPECT_FALSE(testScenarioRunning(s, now.addSecs(31 * 60)));
  // Failed orders count as handled: 8 created and 2 failed make up the total of 10, so it is over
  // before its end time.
  EXPECT_FALSE(testScenarioRunning(obj(R"({"created":8,"failed":2,"total":10,"endsAt":"2026-03-10T09:30:00Z"})"), now));
  EXPECT_FALSE(testScenarioRunning(obj(R"({"created":0,"total":10})"), now));
  EXPECT_EQ(testScenarioPath("c/1"), "/centers/c%2F1/test-scenario");
}

TEST(TestCourierRules, ThePollStopsSixtySecondsAfterTheEnd) {
  ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC));
  int loads = 0;
  std::optional<json::object> view = obj(R"({"scenario":{"created":1,"total":10,"endsAt":"2026-03-10T09:01:00Z"}})");
  TestScenarioPoll poll(clock, [&] { ++loads; });
  poll.schedule(view);
  ASSERT_TRUE(poll.active());
  // every load schedules again with the same (still unfinished) view
  for (int i = 0; i < 60 && poll.active(); ++i) {
    clock.advance(5000);
    // The callback only counts, so the loop does the rescheduling that a finished load would
    // bring. At 09:02:00 this call finds the end 60 s past and sets no new timer; 24 steps of 5 s
    // make those two minutes. The bound of 60 rounds keeps a poll that never stops from hanging
    // the test.
    poll.schedule(view);
  }
  EXPECT_FALSE(poll.active());
  EXPECT_EQ(loads, 24);  // 09:00:05 … 09:02:00, the last one 60 s after the end
  EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 3, 10), QTime(9, 2), Qt::UTC));
  EXPECT_EQ(clock.pendingTimers(), 0);
  poll.schedule(obj(R"({"scenario":{"created":1,"total":10}})"));
  EXPECT_FALSE(poll.active());  // without a readable end: never polled
}

}  // namespace
