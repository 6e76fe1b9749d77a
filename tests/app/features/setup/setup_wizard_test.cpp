/*
 * Drives the set-up wizard against canned routes and checks which requests it sends. A test opens
 * it, fills in the answers, calls next() on the last step, lets the events run and reads the
 * request log with take(). A save has up to two parts: the set-up body, sent by POST the first
 * time and by PATCH afterwards, and then the dispatch settings when they changed, carrying the
 * stamp from the reply to the first part. Either part can be made to fail, which shows what a
 * retry sends again.
 */
#include "app/features/setup/desk_fixture.h"

#include "features/setup/operations_setup.h"
#include "features/setup/setup_wizard.h"

#include "support/press_check.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using velmora::test::userClick;

namespace {

namespace json = boost::json;
using operations_setup::OperationsSetupWizard;

json::object requiredView() {
  return json::parse(R"({"centerId":"c1","status":"REQUIRED","mainServiceArea":null,"updatedAt":"2026-03-10T08:00:00.000Z",
    "h3DispatchSettings":{"enabled":false},"automaticOfferSettings":{"maxPackagesPerCourier":3},
    "manualDispatchActionSettings":{"courierPoolEnabled":false},"zoneMatchMode":"PICKUP_AND_DROPOFF"})").as_object();
}

// The area has no id and its cell count is fixed at 2, so two drawings differ in nothing but their
// cells.
json::object drawn(const char* a, const char* b) {
  return json::object{{"name", "Üsküdar"}, {"baseCells", json::array{a, b}}, {"cellCount", 2}, {"h3Resolution", 10}};
}

class SetupWizardTest : public DeskFixture {
 protected:
  // The two counters say how many of the coming requests fail: each failure takes one off, and at
  // zero the route succeeds again. Setting one to 1 therefore gives a failed save followed by a
  // good retry.
  int h3Failures = 0;
  int conflicts = 0;
  // The stamp in this reply, 09:00:00, has to appear in the dispatch request that follows. The
  // dispatch route answers with 09:00:05, so a test can tell which reply a stamp came from.
  json::object completeReply{{"status", "COMPLETED"}, {"updatedAt", "2026-03-10T09:00:00.000Z"}};

  void SetUp() override {
    DeskFixture::SetUp();
    routes["GET /centers/c1/operations-setup"] = [](const QString&) { return Reply{200, requiredView()}; };
    routes["POST /centers/c1/operations-setup/complete"] = [this](const QString&) {
      if (conflicts > 0) {
        --conflicts;
        return Reply{409, nullptr, "CENTER_VERSION_CONFLICT", "Kurulum başka bir yerde değişti."};
      }
      return Reply{200, completeReply};
    };
    routes["PATCH /centers/c1/operations-setup"] = [this](const QString&) { return Reply{200, completeReply}; };
    routes["PATCH /centers/c1/h3-dispatch-settings"] = [this](const QString&) {
      if (h3Failures > 0) {
        --h3Failures;
        return Reply{400, nullptr, "INVALID_H3_SETTING", "Ayar değeri izin verilen aralığın dışında."};
      }
      return Reply{200, json::object{{"updatedAt", "2026-03-10T09:00:05.000Z"}}};
    };
  }

  std::unique_ptr<OperationsSetupWizard> open(json::object view = requiredView()) {
    auto wizard = std::make_unique<OperationsSetupWizard>(*ws, std::move(view));
    wizard->resize(1000, 760);
    wizard->show();
    spinEvents();
    return wizard;
  }

  // Turning automatic assignment on differs from the stored enabled=false, so a save after this
  // needs the second request as well. Step 3 is the last one, where next() saves instead of moving
  // on.
  static void answerAll(OperationsSetupWizard& w, const json::object& area) {
    w.setArea(area);
    w.choose("automatic", true);
    w.choose("pool", false);
    w.showStep(3);
  }
  static QString banner(OperationsSetupWizard& w) { return w.error().value_or(QString()); }
};

TEST_F(SetupWizardTest, FirstSetupPostsCompleteThenResendsOnlyTheFailedDispatchSettings) {
  auto w = open();
  EXPECT_EQ(w->firstOpen(), 0);
  EXPECT_FALSE(w->findChild<QPushButton*>("setup-next")->isEnabled()) << "no area yet";
  EXPECT_EQ(w->findChild<QLabel*>("setup-hint")->text(), "Devam etmek için ana çalışma alanını belirleyin.");
  answerAll(*w, drawn("8a1", "8a2"));
  EXPECT_EQ(w->findChild<QPushButton*>("setup-next")->accessibleName(), "Kurulumu Tamamla");
  h3Failures = 1;
  w->next();
  spinEvents();
  QStringList sent = take();
  ASSERT_EQ(sent.size(), 2) << sent.join("\n").toStdString();
  EXPECT_TRUE(sent[0].startsWith("POST /centers/c1/operations-setup/complete {\"mainServiceArea\":"));
  EXPECT_TRUE(sent[1].startsWith("PATCH /centers/c1/h3-dispatch-settings {\"enabled\":true"));
  EXPECT_TRUE(sent[1].contains("\"expectedUpdatedAt\":\"2026-03-10T09:00:00.000Z\"")) << "the accepted body's stamp";
  EXPECT_EQ(banner(*w), "Ayar değeri izin verilen aralığın dışında.");
  EXPECT_FALSE(w->result());

  // The body was accepted the first time, so this retry sends the dispatch settings alone. The
  // count of 1 also depends on the earlier take() having emptied the log. The result then carries
  // the stamp of the last reply, 09:00:05.
  w->next();
  spinEvents();
  sent = take();
  ASSERT_EQ(sent.size(), 1) << sent.join("\n").toStdString();
  EXPECT_TRUE(sent[0].startsWith("PATCH /centers/c1/h3-dispatch-settings"));
  ASSERT_TRUE(w->result());
  EXPECT_EQ(w->result()->at("updatedAt").as_string(), "2026-03-10T09:00:05.000Z");
}

TEST_F(SetupWizardTest, AnAreaRedrawnAfterAnAcceptedBodyIsSentAgain) {
  auto w = open();
  answerAll(*w, drawn("8a1", "8a2"));
  h3Failures = 1;
  w->next();
  spinEvents();
  take();
  // Same member count, no id, other cells.
  w->setArea(drawn("8b1", "8b2"));
  w->showStep(3);
  w->next();
  spinEvents();
  const QStringList sent = take();
  // Two requests: the changed body, and the dispatch settings that failed before and are still
  // unsaved.
  ASSERT_EQ(sent.size(), 2) << sent.join("\n").toStdString();
  EXPECT_TRUE(sent[0].startsWith("PATCH /centers/c1/operations-setup {")) << "an accepted body is changed by PATCH";
  EXPECT_TRUE(sent[0].contains("8b1"));
  EXPECT_TRUE(w->result());
}

TEST_F(SetupWizardTest, ConflictOffersTheReloadWhichKeepsADrawnArea) {
  auto w = open();
  answerAll(*w, drawn("8a1", "8a2"));
  conflicts = 1;
  w->next();
  spinEvents();
  EXPECT_TRUE(w->conflict());
  auto* reload = w->findChild<QPushButton*>("setup-reload");
  ASSERT_TRUE(reload);
  EXPECT_TRUE(reload->isVisible());
  // Drops the failed save from the log, so the comparison below sees nothing but the request made
  // by the reload button.
  take();
  ASSERT_TRUE(userClick(reload));
  spinEvents();
  EXPECT_EQ(take(), QStringList{"GET /centers/c1/operations-setup"});
  EXPECT_EQ(banner(*w), "Güncel kurulum yüklendi. Seçimlerinizi kontrol edip yeniden kaydedin.");
  EXPECT_FALSE(w->conflict());
  EXPECT_EQ(w->area().at("baseCells").as_array().front().as_string(), "8a1") << "the drawing stays";
  EXPECT_TRUE(w->answers().automatic().value_or(false)) << "answers are not touched";
}

TEST_F(SetupWizardTest, ReloadReplacesAnUntouchedAreaWithTheServicesOne) {
  json::object view = requiredView();
  view["status"] = "COMPLETED";
  view["mainServiceArea"] = json::object{{"id", "z1"}, {"name", "Eski"}, {"version", 3}, {"cellCount", 40}};
  json::object fresh = view;
  fresh["mainServiceArea"] = json::object{{"id", "z1"}, {"name", "Yeni"}, {"version", 4}, {"cellCount", 44}};
  fresh["updatedAt"] = "2026-03-10T08:30:00.000Z";
  // Replaces the fixture's route for this test. The record read again has version 4 and a newer
  // stamp, and the area was never redrawn here, so the wizard takes the new one instead of keeping
  // "Eski".
  routes["GET /centers/c1/operations-setup"] = [fresh](const QString&) { return Reply{200, fresh}; };
  routes["PATCH /centers/c1/operations-setup"] = [](const QString&) {
    return Reply{409, nullptr, "CENTER_VERSION_CONFLICT", "Kurulum başka bir yerde değişti."};
  };
  auto w = open(view);
  w->showStep(3);
  w->next();
  spinEvents();
  EXPECT_EQ(banner(*w), "Kurulum başka bir yerde değişti.");
  w->reloadSetup();
  spinEvents();
  EXPECT_EQ(w->area().at("name").as_string(), "Yeni");
  EXPECT_EQ(w->view().at("updatedAt").as_string(), "2026-03-10T08:30:00.000Z");
}

TEST_F(SetupWizardTest, CompletedSetupSavesByPatchWithoutDispatchChangesAndRailReachesEveryStep) {
  json::object view = requiredView();
  view["status"] = "COMPLETED";
  view["mainServiceArea"] = json::object{{"id", "z1"}, {"name", "Kadıköy"}, {"version", 3}, {"cellCount", 40}};
  // Storing enabled=true makes the answers read from the record equal to what is stored. The
  // dispatch change set is then empty, and the save consists of one request.
  view["h3DispatchSettings"] = json::object{{"enabled", true}};
  auto w = open(view);
  EXPECT_EQ(w->firstOpen(), 3);
  EXPECT_TRUE(w->railShown());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("rail-%1").arg(i))->isEnabled());
  w->showStep(3);
  EXPECT_EQ(w->findChild<QPushButton*>("setup-next")->accessibleName(), "Kaydet");
  w->next();
  spinEvents();
  const QStringList sent = take();
  ASSERT_EQ(sent.size(), 1) << sent.join("\n").toStdString();
  EXPECT_TRUE(sent[0].startsWith("PATCH /centers/c1/operations-setup {"));
  EXPECT_TRUE(sent[0].contains("\"expectedMainServiceAreaVersion\":3"));
  EXPECT_TRUE(w->result());
}

TEST_F(SetupWizardTest, NarrowWindowHasNoRailAndOutOfRangeValueHoldsTheStep) {
  auto w = open();
  w->resize(859, 700);
  spinEvents();
  EXPECT_FALSE(w->railShown());
  w->resize(860, 700);
  spinEvents();
  EXPECT_TRUE(w->railShown());
  w->setArea(drawn("8a1", "8a2"));
  w->showStep(1);
  w->choose("automatic", true);
  w->choose("custom", true);
  // The same pointer is read again at the end, after the step was left and reopened, so the field
  // has to survive the change of step. The value 9 lies just above the limit of 8.
  auto* corridor = w->findChild<QLineEdit*>("setup-input-corridorSeconds");
  ASSERT_TRUE(corridor);
  corridor->selectAll();
  QTest::keyClicks(corridor, "9");
  EXPECT_EQ(w->findChild<QLabel*>("setup-input-error-corridorSeconds")->text(), "0–8 dk arası tam sayı yazın.");
  EXPECT_FALSE(w->stepDone(1));
  EXPECT_EQ(w->findChild<QLabel*>("setup-hint")->text(), "Bir seçenek seçin.");
  EXPECT_FALSE(w->findChild<QPushButton*>("setup-next")->isEnabled());
  // Leaving and coming back keeps the typed text.
  w->showStep(0);
  w->showStep(1);
  EXPECT_EQ(corridor->text(), "9");
}

TEST_F(SetupWizardTest, LeavingUntouchedAsksNothing) {
  auto w = open();
  w->leave();
  spinEvents();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->result());
}

TEST_F(SetupWizardTest, FlowOffersASubzoneAfterTheFirstSetup) {
  int offers = 0;
  // setupSeams() hands out shared state, so the test keeps a copy and puts it back at the end. The
  // replacement captures the local counter by reference and must not stay in place after the test.
  const operations_setup::SetupSeams saved = operations_setup::setupSeams();
  operations_setup::setupSeams().offerSubzone = [&](QWidget*, Workspace&) {
    ++offers;
    return resolvedTask();
  };
  QWidget host;
  host.resize(1200, 900);
  host.show();
  auto done = operations_setup::configureServiceArea(&host, *ws);
  spinEvents();
  auto* w = host.findChild<OperationsSetupWizard*>();
  ASSERT_TRUE(w);
  answerAll(*w, drawn("8a1", "8a2"));
  w->next();
  await(done);
  EXPECT_TRUE(done.isSettled());
  EXPECT_EQ(offers, 1);
  operations_setup::setupSeams() = saved;
}

}  // namespace
