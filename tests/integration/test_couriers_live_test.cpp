// The simulator page against the running stand-in: the limits cap the typed inputs, a
// started scenario is polled while it runs, and a centre without test couriers says so.
// With VELMORA_SHOTS_DIR set (and a real display) the running simulator is photographed.

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/couriers/test_couriers_page.h"
#include "features/restaurants/all_restaurants_bulk.h"
#include "kit/forms/editable_setting.h"
#include "features/map/map_style.h"
#include "support/press_check.h"
#include "support/screen_shots.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Plays the simulator page as a user would: type limits, start a scenario, accept the
// confirmation, then watch the view fill from the service. The fixture points the map at the test
// service before signing in. Checks compare three places: the page's widgets, the JSON the service
// logged, and the workspace lists, which need a refresh of their own to see what the page changed.
// Request logs are cleared just before an action so that their size counts that action alone.
class TestCouriersLive : public velmora::test::SignedInSuite {
 protected:
  void SetUp() override {
    // Set ahead of the suite's SetUp, together with the loader reset, so that the map style is
    // looked up at the current service's address and not at one kept from an earlier test.
    // service_ can be null here, hence the check.
    if (service_) qputenv("VELMORA_MAP_HOST", (service_->baseUrl().toString() + QStringLiteral("/maps")).toUtf8());
    map::resetStyleLoader();
    SignedInSuite::SetUp();
  }
};

TEST_F(TestCouriersLive, InputsAreCappedAndAStartedScenarioIsPolledWhileItRuns) {
  TestCouriersSettings page(*ws);
  page.resize(960, 760);
  page.move(0, 0);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.view().has_value(); }));
  EXPECT_EQ(page.body(), json::parse(R"({"couriers":10,"orders":45,"durationMinutes":30})"));
  // Too large a number is cut to the limit, 300 becoming 20, whereas 0 is not lifted to a minimum:
  // it leaves body() empty and the start button disabled.
  page.typeInput(QStringLiteral("couriers"), QStringLiteral("300"));
  EXPECT_EQ(page.input(QStringLiteral("couriers"))->text(), "20");
  page.typeInput(QStringLiteral("couriers"), QStringLiteral("0"));
  EXPECT_FALSE(page.body());
  EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("test-scenario-start"))->isEnabled());
  // A valid number brings body() back, which the start needs; the request checked below carries
  // this 3 beside the untouched defaults 45 and 30.
  page.typeInput(QStringLiteral("couriers"), QStringLiteral("3"));
  EXPECT_FALSE(page.poll().active());

  service_->clearRequestLog();
  page.startScenario();
  QPushButton* accept = nullptr;
  // The confirmation appears some time after startScenario(), so the button is searched for on
  // each pass and the predicate stores what it found for the click.
  ASSERT_TRUE(waitUntil([&] { return (accept = page.window()->findChild<QPushButton*>(QStringLiteral("confirmAccept"))) != nullptr; }));
  ASSERT_TRUE(userClick(accept));
  ASSERT_TRUE(waitUntil([&] { return page.view() && page.view()->contains("scenario"); }));
  EXPECT_TRUE(page.poll().active());
  const auto log = service_->requestLog(QStringLiteral("/test-scenario"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(data::member(log[0], "json"), json::parse(R"({"couriers":3,"orders":45,"durationMinutes":30})"));
  // Three rows match the three couriers sent, so the scenario in the view comes from this request.
  EXPECT_EQ(data::rows(data::member(*page.view(), "couriers")).size(), 3u);
  auto* progress = page.findChild<QLabel*>(QStringLiteral("test-scenario-progress"));
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->text().startsWith(QStringLiteral("Siparişler: "))) << progress->text().toStdString();
  shot("simulator_running");

  // the drop-off points on the map of the main area
  ASSERT_TRUE(waitUntil([&] { return !ws->zones().empty(); }));
  page.editPoints(true);
  QDialog* map = nullptr;
  // Takes whichever QDialog it finds below the page, so no other dialog may be open there at this
  // point.
  ASSERT_TRUE(waitUntil([&] { return (map = page.findChild<QDialog*>()) != nullptr; }))
      << page.actionError().toStdString() << " zones " << ws->zones().size();
  map->move(0, 0);
  // The predicate is false throughout, so this merely handles events for 2500 ms; the result is
  // dropped on purpose.
  waitUntil([] { return false; }, 2500);  // tiles
  shot("simulator_map");
  map->reject();
}

TEST_F(TestCouriersLive, TestRestaurantsAreListedCountedByTheBulkSettingsAndRemoved) {
  TestCouriersSettings page(*ws);
  page.resize(960, 900);
  page.move(0, 0);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.view().has_value(); }));
  // Four couriers and two restaurants: as the numbers differ, the row counts below would reveal
  // the two lists being swapped.
  page.typeInput(QStringLiteral("couriers"), QStringLiteral("4"));
  page.typeInput(QStringLiteral("restaurants"), QStringLiteral("2"));
  page.startScenario();
  QPushButton* accept = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (accept = page.window()->findChild<QPushButton*>(QStringLiteral("confirmAccept"))) != nullptr; }));
  ASSERT_TRUE(userClick(accept));
  ASSERT_TRUE(waitUntil([&] { return page.view() && page.view()->contains("scenario"); }));
  EXPECT_EQ(page.couriersSection()->rowCount(), 4);
  EXPECT_EQ(page.restaurantsSection()->rowCount(), 2);
  auto* toggle = page.findChild<QPushButton*>(QStringLiteral("test-restaurants-toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), "Test restoranları · 2 · Göster");
  ASSERT_TRUE(userClick(page.findChild<QPushButton*>(QStringLiteral("test-couriers-toggle"))));
  ASSERT_TRUE(userClick(toggle));
  // The label's object name contains the restaurant's id, which is taken from the view the service
  // sent instead of being fixed in the test. The lookup follows the click that unfolds the list.
  auto* first = page.findChild<QLabel*>(QStringLiteral("test-restaurant-") +
                                        data::textOf(data::member(data::rows(data::member(*page.view(), "testRestaurants"))[0], "id")) +
                                        QStringLiteral("-name"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->text().startsWith(QStringLiteral("Test Restoran")));
  shot("simulator_lists");

  // placing a test restaurant: the map shows the test couriers and restaurants as pins
  ASSERT_TRUE(waitUntil([&] { return !ws->zones().empty(); }));
  page.place(false);
  QDialog* map = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (map = page.findChild<QDialog*>()) != nullptr; })) << page.actionError().toStdString();
  map->move(0, 0);
  waitUntil([] { return false; }, 2500);  // tiles
  shot("simulator_place_map");
  map->reject();
  // reject() closes the map, but the object can live on until its deletion is handled; the test
  // goes on once the page has no dialog left.
  ASSERT_TRUE(waitUntil([&] { return page.findChild<QDialog*>() == nullptr; }));

  // the test restaurants are restaurants of the centre: the bulk settings count them
  auto refresh = ws->refresh(true);
  ASSERT_TRUE(waitUntil([&] { return refresh.isSettled(); }));
  int live = 0, simulated = 0;
  for (const auto& r : ws->restaurants()) {
    // Archived restaurants stay out of both counts; simulated ones are counted in live as well,
    // which is the number the bulk settings must ask about.
    if (data::textOf(data::member(r, "status")) == QLatin1String("ARCHIVED")) continue;
    ++live;
    // get_bool() requires a boolean value, so the type is tested first; ordinary restaurants may
    // not carry one here.
    if (data::member(r, "simulated").is_bool() && data::member(r, "simulated").get_bool()) ++simulated;
  }
  EXPECT_EQ(simulated, 2);
  std::vector<int> asked;
  // Stands in for the confirmation: it records the number asked about and agrees at once, so the
  // save goes through without a dialog.
  AllRestaurantsBulkSettings bulk(*ws, nullptr, [&](QWidget*, int n) {
    asked.push_back(n);
    return resolvedTask(true);
  });
  service_->clearRequestLog();
  auto* prep = bulk.findChild<EditableSetting*>(QStringLiteral("all-restaurants-extra-minutes"));
  ASSERT_NE(prep, nullptr);
  prep->open();
  prep->setFieldText(QStringLiteral("6"));
  prep->save();
  ASSERT_TRUE(waitUntil([&] { return !prep->editing(); }));
  // Comparing the whole vector checks two things: one question was asked, and its number included
  // the simulated restaurants.
  ASSERT_EQ(asked, std::vector<int>{live});
  const auto log = service_->requestLog(QStringLiteral("/restaurants/defaults"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(data::member(log[0], "json"), json::parse(R"({"centerId":"cnt_kadikoy","centerPreparationExtraMinutes":6})"));

  // removing them all
  service_->clearRequestLog();
  page.removeTestRestaurants();
  // accept still holds the button of the earlier confirmation; the predicate overwrites it on each
  // pass, so the old pointer is not clicked.
  ASSERT_TRUE(waitUntil([&] { return (accept = page.window()->findChild<QPushButton*>(QStringLiteral("confirmAccept"))) != nullptr; }));
  ASSERT_TRUE(userClick(accept));
  ASSERT_TRUE(waitUntil([&] { return page.restaurantsSection()->rowCount() == 0 && !page.busy(); }));
  EXPECT_EQ(service_->requestLog(QStringLiteral("/test-restaurants/remove")).size(), 1u);
  EXPECT_TRUE(page.actionError().isEmpty()) << page.actionError().toStdString();
  // isHidden() tells whether the label itself was hidden, so the title has to remain even with no
  // rows under it.
  EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("test-restaurants-title"))->isHidden());
  refresh = ws->refresh(true);
  ASSERT_TRUE(waitUntil([&] { return refresh.isSettled(); }));
  // Goes over the archived restaurants too, unlike the count above, so removal by mere archiving
  // would fail here if the simulated mark stayed.
  for (const auto& r : ws->restaurants()) EXPECT_FALSE(data::member(r, "simulated").is_bool()) << data::textOf(data::member(r, "id")).toStdString();
}

}  // namespace
