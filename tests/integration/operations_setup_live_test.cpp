// The operations set-up of a centre that has not completed it, against the stand-in: the
// first save completes the set-up (POST ".../complete"), a failed dispatch-settings change
// is sent again alone, and the centre leaves the set-up gate.
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/setup/operations_setup.h"
#include "features/setup/setup_wizard.h"
#include "features/zones/zone_editor.h"
#include "features/zones/zone_editor_state.h"
#include "domain/zone_records.h"
#include "support/press_check.h"
#include "support/dev_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QWidget>

using velmora::test::userClick;

using velmora::test::DevService;
namespace json = boost::json;

namespace {

// Runs queued events on this thread between checks, since the replies the callers wait for are
// delivered through the same event loop; a plain sleep would leave them undelivered. After the
// deadline the condition is evaluated once more, so a result that arrives in the last pass still
// counts. The condition is called many times, and some callers use it to store the widget they
// find.
bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::yieldCurrentThread();
  }
  return done();
}

// Reduces the centre's request log to "METHOD path" strings in log order, leaving out GET entries,
// so a test can compare the exact sequence of changes and is not disturbed by background reads.
QStringList writes(DevService& svc) {
  QStringList out;
  for (const auto& e : svc.requestLog(QStringLiteral("/centers/cnt_uskudar/"))) {
    const auto& entry = e.as_object();
    const QString method = QString::fromStdString(std::string(entry.at("method").as_string()));
    if (method == QLatin1String("GET")) continue;
    out << method + " " + QString::fromStdString(std::string(entry.at("path").as_string()));
  }
  return out;
}

// The stand-in with the Üsküdar centre's owner signed in and its workspace read.
class OperationsSetupLive : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the workspace goes before the api it was built on, and
  // the service outlives both.
  DevService service;
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> workspace;

  // Each step needs the one before it: the address exists once the service has started, and the
  // workspace reads with the session the login opened. A fatal failure here keeps the test body
  // from running.
  void SetUp() override {
    ASSERT_TRUE(service.start());
    api = std::make_unique<Api>(http_client::createDesktopHttpClient(), std::make_shared<MemorySecureVault>(),
                                systemClock(), service.apiUrl().toString());
    auto login = api->login(QStringLiteral("uskudar@velmora.test"), QStringLiteral("Uskudar.2026"), QStringLiteral("CENTER_STAFF"));
    ASSERT_TRUE(waitUntil([&] { return login.isSettled(); }));
    ASSERT_TRUE(login.isOk());
    workspace = std::make_unique<Workspace>(*api, systemClock());
    auto refresh = workspace->refresh();
    ASSERT_TRUE(waitUntil([&] { return refresh.isSettled(); }));
  }
};

TEST_F(OperationsSetupLive, FirstSaveCompletesTheSetupAndOnlyTheFailedSettingsAreResent) {
  Workspace& ws = *workspace;
  ASSERT_EQ(ws.centerId(), "cnt_uskudar");
  EXPECT_EQ(data::textOf(data::member(ws.center(), "operationsSetupStatus")), "REQUIRED");

  int offers = 0;
  auto& seams = operations_setup::setupSeams();
  // The seams are shared through a reference, so this copy is what allows the replaced functions
  // to be put back at the end.
  const operations_setup::SetupSeams saved = seams;
  // Settles at once, so the flow can finish without anyone answering a dialog. It holds a
  // reference to the local counter and must be gone from the seams before the test returns.
  seams.offerSubzone = [&](QWidget*, Workspace&) {
    ++offers;
    return resolvedTask();
  };
  // Stands in for the zone editor with a fixed rectangle, 0.015 degrees of latitude by 0.02 of
  // longitude. Its four corners run from the south-west through the south-east, without repeating
  // the first, and the same ring serves as polygon and as the single coverage boundary.
  seams.editArea = [](QWidget*, Workspace&, std::optional<json::object>) {
    json::array ring;
    for (auto [lat, lng] : {std::pair{41.02, 29.01}, {41.02, 29.03}, {41.035, 29.03}, {41.035, 29.01}}) {
      ring.push_back(json::object{{"latitude", lat}, {"longitude", lng}});
    }
    return resolvedTask(std::optional<json::object>(json::object{
        {"name", "Üsküdar Merkez"}, {"polygon", ring}, {"coverage", json::array{json::object{{"boundary", ring}}}}}));
  };

  QWidget gate;
  gate.resize(1200, 860);
  gate.show();
  // The returned task stays open while the wizard is worked through; its settling is the sign that
  // the set-up is over.
  auto flow = operations_setup::configureServiceArea(&gate, ws);
  operations_setup::OperationsSetupWizard* wizard = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (wizard = gate.findChild<operations_setup::OperationsSetupWizard*>()) != nullptr; }));
  EXPECT_TRUE(wizard->firstRun());

  ASSERT_TRUE(userClick(wizard->findChild<QPushButton*>(QStringLiteral("edit-area"))));
  ASSERT_TRUE(waitUntil([&] { return wizard->stepDone(0); }));
  wizard->choose(QStringLiteral("automatic"), true);
  wizard->choose(QStringLiteral("pool"), false);
  // Steps count from 0. From step 3, next() sends the save instead of moving on.
  wizard->showStep(3);

  velmora::test::FaultSpec fault;
  fault.path = QStringLiteral("/v1/centers/cnt_uskudar/h3-dispatch-settings");
  fault.method = QStringLiteral("PATCH");
  // Just one PATCH is answered with 503, so the same request succeeds on the second press.
  fault.times = 1;
  fault.status = 503;
  service.fault(fault);
  // Cleared right before the press, so the log holds this save alone.
  service.clearRequestLog();

  wizard->next();
  // Waiting for the error and for saving to end keeps the log from being read while a request is
  // still out.
  ASSERT_TRUE(waitUntil([&] { return !wizard->saving() && wizard->error().has_value(); }));
  // The order matters: completion goes first and is accepted, then the settings change fails.
  EXPECT_EQ(writes(service), (QStringList{"POST /v1/centers/cnt_uskudar/operations-setup/complete",
                                          "PATCH /v1/centers/cnt_uskudar/h3-dispatch-settings"}));
  service.clearRequestLog();
  wizard->next();
  ASSERT_TRUE(waitUntil([&] { return flow.isSettled(); }));
  // The accepted POST is remembered by the wizard; repeating it here would show up as a second
  // entry.
  EXPECT_EQ(writes(service), QStringList{"PATCH /v1/centers/cnt_uskudar/h3-dispatch-settings"});
  EXPECT_EQ(data::textOf(data::member(ws.center(), "operationsSetupStatus")), "COMPLETED") << "the gate opens";
  EXPECT_EQ(offers, 1) << "Kurulum Tamamlandı is offered";
  // Restored while the counter captured by the replacement still exists.
  seams = saved;
  ws.dispose();
}

// The area picked in the zone editor (the Üsküdar district) reads the same size on the
// area step, on the review and on the saved main area: cells × the cell area of the
// resolution, as every screen writes it. The review's line is the area's name and size.
TEST_F(OperationsSetupLive, TheAreaFigureIsTheSameInTheWizardAndOnTheSavedArea) {
  Workspace& ws = *workspace;
  auto& seams = operations_setup::setupSeams();
  const operations_setup::SetupSeams saved = seams;
  // Only the offer is replaced. The area editing stays real, so the button below opens an actual
  // ZoneEditor.
  seams.offerSubzone = [](QWidget*, Workspace&) { return resolvedTask(); };

  QWidget gate;
  gate.resize(1200, 860);
  gate.show();
  auto flow = operations_setup::configureServiceArea(&gate, ws);
  operations_setup::OperationsSetupWizard* wizard = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (wizard = gate.findChild<operations_setup::OperationsSetupWizard*>()) != nullptr; }));
  ASSERT_TRUE(userClick(wizard->findChild<QPushButton*>(QStringLiteral("edit-area"))));
  ZoneEditor* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = gate.findChild<ZoneEditor*>()) != nullptr; }));
  editor->state().addArea(json::object{{"label", "Üsküdar"}, {"area", json::object{{"province", "İstanbul"}, {"district", "Üsküdar"}}}});
  // Requiring an area as well as an idle editor makes a lookup that ends with nothing fail here,
  // not at the save.
  ASSERT_TRUE(waitUntil([&] { return !editor->state().busy() && editor->state().hasArea(); }));
  editor->state().save();
  ASSERT_TRUE(waitUntil([&] { return wizard->stepDone(0); }));

  auto* size = wizard->findChild<QLabel*>(QStringLiteral("setup-area-size"));
  ASSERT_TRUE(size);
  const QString shown = size->text();
  // Only the "approximately" prefix is fixed; the figure itself is checked by comparing the
  // screens with each other.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("yaklaşık "))) << shown.toStdString();
  wizard->choose(QStringLiteral("automatic"), false);
  wizard->choose(QStringLiteral("pool"), false);
  wizard->showStep(3);
  QStringList review;
  for (auto* label : wizard->findChild<QWidget*>(QStringLiteral("review-area"))->findChildren<QLabel*>())
    if (label->isVisibleTo(wizard) && !label->text().isEmpty()) review << label->text();
  // The list is searched for whole strings, so the size must fill a label by itself, and the next
  // check rejects only a label reading exactly "Alan".
  EXPECT_TRUE(review.contains(shown)) << review.join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(review.contains(QStringLiteral("Alan"))) << "no label of its own";

  wizard->next();
  ASSERT_TRUE(waitUntil([&] { return flow.isSettled(); }));
  std::optional<json::object> main;
  for (const auto& z : ws.zones())
    if (data::textOf(data::member(z, "kind")) == QLatin1String("MAIN_SERVICE_AREA")) main = z;
  // The workspace may not hold the new zone yet when the flow settles, so the zones are loaded and
  // searched once more.
  if (!main) {
    auto zones = ws.loadZones();
    ASSERT_TRUE(waitUntil([&] { return zones.isSettled(); }));
    for (const auto& z : ws.zones())
      if (data::textOf(data::member(z, "kind")) == QLatin1String("MAIN_SERVICE_AREA")) main = z;
  }
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(operation_zones::zoneSizeLabel(*main), shown);
  seams = saved;
  ws.dispose();
}

}  // namespace
