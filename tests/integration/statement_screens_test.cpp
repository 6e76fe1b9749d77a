// The account summary and the shift settings against the running stand-in: the income
// and sales tabs read the service's figures and page its orders, the settings dialog saves
// and meets another user's change; each screen is written as a picture to the test output
// folder. With VELMORA_SHOTS_DIR set (a run under Xvfb on the xcb platform) the whole
// screen is also captured there with ImageMagick's "import", menus and dialogs included.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/accounts/center_income_view.h"
#include "features/accounts/sales_view.h"
#include "features/accounts/statement_view.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_hours_dialog.h"
#include "features/shifts/shift_rules.h"
#include "features/shifts/shift_settings_dialog.h"
#include "kit/forms/money_tile.h"
#include "kit/modal.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Drives the statement view and the shift dialogs as real widgets against the test service and
// saves pictures of them. The fixture builds a plain window per test on top of the signed-in
// workspace; views and dialogs are parented to it and read through ws and api. Tests wait on a
// widget's state with waitUntil before they assert, and use pump to let layout and painting
// settle. plan() fetches the shift plan anew on each call, which gives the tests both the dialogs'
// starting data and a check of what was stored.
QString outDir() {
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/statements");
  QDir().mkpath(dir);
  return dir;
}

// Handles events for a fixed time and reports nothing, so it suits settling layout and painting; a
// result from the service needs waitUntil.
void pump(int ms = 300) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The widget as a picture, and the whole screen when a shots folder is given.
void shoot(QWidget* w, const QString& name) {
  pump();
  EXPECT_TRUE(w->grab().save(outDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
  const QString shots = qEnvironmentVariable("VELMORA_SHOTS_DIR");
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    // execute() blocks until the capture program ends, so the test's own widgets stand still
    // meanwhile. Its result is not looked at: a failed capture does not fail the test.
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), shots + QLatin1Char('/') + name + QStringLiteral(".png")});
  }
}

class StatementScreens : public velmora::test::SignedInSuite {
 protected:
  std::unique_ptr<QWidget> window;

  StatementScreens() { readOnSetUp = false; }
  void SetUp() override {
    SignedInSuite::SetUp();
    // An ASSERT in the base SetUp only leaves that function. Without this check the next line
    // would go on to dereference ws after a failed sign-in.
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws, true));
    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Velmora Operasyon"));
    window->setAutoFillBackground(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, theme::color(theme::pageBackground));
    window->setPalette(p);
    window->resize(1360, 900);
    window->move(0, 0);
  }

  void TearDown() override {
    // The window owns the views and dialogs, which were built with *ws, so it is destroyed before
    // the suite takes its own state down.
    window.reset();
    SignedInSuite::TearDown();
    api.reset();
    // Delivers events still queued after api was released, so they do not run into the next test.
    QCoreApplication::processEvents();
  }

  json::object plan() {
    // The start of the current week serves as both date arguments, so the request follows the day
    // the test runs on.
    const QString week = shifts::shiftDateKey(shifts::shiftWeekStart(QDateTime::currentDateTimeUtc()));
    auto read = api->request(shifts::shiftPlanPath(ws->centerId(), week, week));
    EXPECT_TRUE(waitUntil([&] { return read.isSettled(); }));
    return data::obj(read.get());
  }
};

TEST_F(StatementScreens, IncomeAndSalesReadTheServicesFiguresAndPageItsOrders) {
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(24, 20, 24, 0);
  auto* view = new StatementView(*ws, StatementTab::income, {});
  layout->addWidget(view);
  window->show();
  auto* income = static_cast<CenterIncomeView*>(view->page(StatementTab::income));
  // Reading starts asynchronously; the tile is looked at only once the resource holds data.
  ASSERT_TRUE(waitUntil([&] { return income->resource()->hasData(); }));
  pump();
  EXPECT_NE(income->findChild<MoneyTile*>(QStringLiteral("income-fee"))->valueText(), QStringLiteral("0,00 ₺"));
  shoot(window.get(), QStringLiteral("gelir"));

  view->select(StatementTab::sales);
  auto* sales = static_cast<SalesView*>(view->page(StatementTab::sales));
  sales->choosePeriod(QStringLiteral("LAST_MONTH"));
  // Rows of the former period may still be there after the choice. Comparing the data's key with
  // the current query proves that the rows answer LAST_MONTH before they are counted.
  ASSERT_TRUE(waitUntil([&] { return sales->resource()->dataKey() == sales->query() && !sales->rows().empty(); }));
  pump();
  EXPECT_EQ(sales->rows().size(), 100u);
  sales->loadMore();
  ASSERT_TRUE(waitUntil([&] { return !sales->loadingMore(); }));
  EXPECT_EQ(sales->rows().size(), 200u) << "the second page adds a hundred other orders";
  sales->platformMenu()->open();
  pump();
  ASSERT_TRUE(sales->platformMenu()->isOpen());
  EXPECT_GE(sales->platformMenu()->shownValues().size(), 4);
  shoot(window.get(), QStringLiteral("restoran-satislari-menu"));
  if (auto* panel = sales->platformMenu()->panel()) EXPECT_TRUE(panel->grab().save(outDir() + QStringLiteral("/platform-menu.png")));
  sales->platformMenu()->choose(QStringLiteral("GETIR_YEMEK"));
  sales->platformMenu()->close();
  // The same key check as for the period: without it the loop below could run over rows loaded
  // before the platform was chosen.
  ASSERT_TRUE(waitUntil([&] { return sales->resource()->dataKey() == sales->query(); }));
  pump();
  EXPECT_EQ(sales->rows().size(), 100u) << "a platform choice drops the further pages";
  for (const auto* row : sales->rows()) EXPECT_EQ(row->at("source"), "GETIR_YEMEK");
}

TEST_F(StatementScreens, ShiftSettingsSaveAndMeetAnotherUsersChange) {
  window->show();
  const json::object first = plan();
  auto* dialog = new ShiftSettingsDialog(*ws, first, window.get());
  bool saved = false;
  // saved becomes true only when the dialog closes with Accepted, so waiting for it also shows
  // that a successful save closes the dialog.
  components::openModal(dialog).then(nullptr, [&](const Task<int>& t) { saved = t.get() == QDialog::Accepted; });
  pump();
  shoot(dialog, QStringLiteral("vardiya-ayarlari"));
  auto* reminder = dialog->findChild<QLineEdit*>(QStringLiteral("shift-reminder-input"));
  // Selecting the old text makes the typed digits replace it. In a field holding 30, typing 45
  // without the selection would give a longer number such as 3045.
  reminder->selectAll();
  QTest::keyClicks(reminder, QStringLiteral("45"));
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  // plan() asks the service again, so 45 is the stored value and not what the dialog still holds.
  EXPECT_EQ(data::integer(data::member(data::member(plan(), "settings"), "reminderMinutes")), 45);

  // Another user changes the settings after this page read them: the save is refused.
  const json::object stale = plan();
  service_->control("POST", "shift-settings",
                    json::object{{"centerId", ws->centerId().toStdString()},
                                 {"settings", [&] {
                                    // Copies the settings as first read and changes one member, so
                                    // the service differs from the dialog's data in
                                    // lateToleranceMinutes alone.
                                    json::object s = stale.at("settings").as_object();
                                    s["lateToleranceMinutes"] = 20;
                                    return s;
                                  }()}});
  auto* second = new ShiftSettingsDialog(*ws, stale, window.get());
  components::openModal(second);
  second->save();
  // A refused save leaves the dialog open, so the test waits for the end of the request and not
  // for the modal's result, then closes the dialog itself with reject().
  ASSERT_TRUE(waitUntil([&] { return !second->busy(); }));
  ASSERT_TRUE(second->error());
  EXPECT_TRUE(second->error()->contains(QStringLiteral("değiştirildi"))) << second->error()->toStdString();
  second->reject();
  pump(100);

  // A change of the stamp alone does not stand in the way.
  const json::object before = plan();
  // The plan in before was read ahead of this call, so the third dialog saves from an older
  // reading, yet has to end with Accepted.
  service_->control("POST", "shift-settings", json::object{{"centerId", ws->centerId().toStdString()}, {"touch", true}});
  auto* third = new ShiftSettingsDialog(*ws, before, window.get());
  bool thirdSaved = false;
  components::openModal(third).then(nullptr, [&](const Task<int>& t) { thirdSaved = t.get() == QDialog::Accepted; });
  third->save();
  ASSERT_TRUE(waitUntil([&] { return thirdSaved; }));

  auto slot = json::parse(R"({"startAt":"2026-03-16T07:00:00Z","endAt":"2026-03-16T13:00:00Z","capacity":6})");
  auto* hours = new ShiftHoursDialog(slot, false, window.get());
  hours->show();
  // The end time lacks its last digit, so save() meets an incomplete entry and the picture shows
  // the dialog after that attempt.
  hours->endField()->setText(QStringLiteral("12:5"));
  hours->save();
  shoot(hours, QStringLiteral("saat-ve-kisi-sayisi"));
  hours->close();
  // Deleting a child takes it out of its parent's list, so the window does not delete it a second
  // time in TearDown.
  delete hours;
}

}  // namespace
