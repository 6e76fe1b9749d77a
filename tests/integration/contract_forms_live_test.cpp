// The schema-driven form and the intervention notifications against the running stand-in:
// the service receives exactly the projected body with the hidden stamps and a key, a
// stale stamp comes back as the service's Turkish sentence in the banner, and the alerts
// follow interventions as they open and close through the live stream.

#include "core/api.h"
#include "core/clock.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/interventions/intervention_alerts.h"
#include "kit/forms/contract_dialog.h"
#include "support/wait_until.h"
#include "support/signed_in_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

namespace json = boost::json;
using velmora::test::DevService;

namespace {

using velmora::test::waitUntil;

class FormsLive : public velmora::test::SignedInSuite {
 protected:
  ManualClock clock;

  // gtest constructs the fixture before SetUp, so the base class finds the manual clock when it
  // sets up the workspace.
  FormsLive() { workspaceClock = &clock; }
  void SetUp() override {
    SignedInSuite::SetUp();
    if (HasFatalFailure()) return;
    // The form test looks its schema up by name, so the contracts must be loaded first.
    Contracts::loadFile(Contracts::assetPath());
    ASSERT_FALSE(ws->centerId().isEmpty());
  }

  // The base goes first, then the client, then one more event pass while the clock member still
  // exists.
  void TearDown() override {
    SignedInSuite::TearDown();
    api.reset();
    QCoreApplication::processEvents();
  }
};

TEST_F(FormsLive, TheServiceReceivesTheProjectedBodyAndAStaleStampIsRefusedInTurkish) {
  // A copy, so its updatedAt stays the old one when the first save refreshes the workspace; the
  // second dialog relies on that stale stamp.
  const json::object center = ws->center();
  forms::ContractOptions options;
  options.initial = center;  // the whole centre record, as the settings screen passes it
  options.hidden = json::object{{"expectedUpdatedAt", data::member(center, "updatedAt")}};
  forms::ContractDialog dialog(*ws, QStringLiteral("Otomatik Atama Kapasitesi"),
                               QStringLiteral("/centers/") + ws->centerId() + QStringLiteral("/courier-capacity"),
                               Contracts::schema("UpdateCourierCapacityInputSchema"), options);
  dialog.show();
  auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("field-maxActivePackagesPerCourier"));
  ASSERT_NE(field, nullptr);
  // QLineEdit::setText does not emit textEdited, so the signal is raised by hand to pass for
  // typing.
  field->setText(QStringLiteral("4"));
  emit field->textEdited(QStringLiteral("4"));
  service_->clearRequestLog();
  dialog.submit();
  // The dialog hides once the save went through; if it does not, its banner text goes into the
  // failure message.
  ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); })) << dialog.error().value_or(QString()).toStdString();
  const json::array log = service_->requestLog(QStringLiteral("/courier-capacity"));
  ASSERT_EQ(log.size(), 1u);
  const json::object& entry = log[0].as_object();
  // Whole-value equality: the form was given the entire centre record, yet just the edited field
  // and the hidden stamp may be sent.
  EXPECT_EQ(entry.at("json"), json::value(json::object{{"maxActivePackagesPerCourier", 4},
                                                       {"expectedUpdatedAt", data::member(center, "updatedAt")}}));
  EXPECT_TRUE(data::textOf(data::member(entry.at("headers"), "idempotency-key")).startsWith(QStringLiteral("desktop-")));
  EXPECT_EQ(data::integer(data::member(ws->center(), "maxActivePackagesPerCourier")), 4) << "the workspace was refreshed";

  // The same stamp again is stale now: the banner shows the service's sentence.
  forms::ContractDialog again(*ws, QStringLiteral("Otomatik Atama Kapasitesi"),
                              QStringLiteral("/centers/") + ws->centerId() + QStringLiteral("/courier-capacity"),
                              Contracts::schema("UpdateCourierCapacityInputSchema"), options);
  again.show();
  // Nothing is edited here. The options still hold the stamp from before the first save, so the
  // service refuses it and the dialog stays open with the sentence.
  again.submit();
  ASSERT_TRUE(waitUntil([&] { return again.error().has_value(); }));
  EXPECT_EQ(*again.error(), QStringLiteral("Kayıt bu arada değişti. Sayfayı yenileyip tekrar deneyin."));
  EXPECT_TRUE(again.isVisible());
}

TEST_F(FormsLive, AlertsFollowInterventionsOpeningAndClosingLive) {
  MemoryPreferences prefs;
  // The fixture's workspace is replaced by one not yet started, so the alerts are attached before
  // its first load.
  ws->dispose();
  ws = std::make_unique<Workspace>(*api, clock);
  InterventionAlerts alerts(*ws, prefs);
  alerts.start();
  auto started = ws->start();
  // All three are needed: without the live stream, the event of an intervention opened now could
  // be missed.
  ASSERT_TRUE(waitUntil([&] { return started.isSettled() && alerts.loaded() && ws->live(); }));
  // Interventions may already be open, so later counts are relative to this one. Those present at
  // the first load raise no toast.
  const int before = static_cast<int>(alerts.items().size());
  EXPECT_TRUE(alerts.toasts().empty());

  int updates = 0;
  QObject::connect(&ws->events(), &EventStream::received, [&](const json::object& e) {
    if (data::textOf(data::member(e, "type")) == QLatin1String("dispatch.intervention.updated")) ++updates;
  });
  service_->control("POST", QStringLiteral("interventions"),
                    json::object{{"id", "int_live"}, {"centerId", ws->centerId().toStdString()}, {"orderId", nullptr},
                                 {"title", "Uygun kurye bulunamadı"}, {"kind", "OFFER_ATTEMPTS_EXHAUSTED"},
                                 {"priority", "CRITICAL"}});
  // The event has to arrive before the clock moves, because the reload's delay is counted from it;
  // moving earlier would leave the reload waiting.
  ASSERT_TRUE(waitUntil([&] { return updates == 1; }));
  // The reload follows the event by 300 ms (on the test's clock, moved once so the
  // toast's own 10 s never pass).
  clock.advance(InterventionAlerts::kEventDelayMs);
  ASSERT_TRUE(waitUntil([&] { return static_cast<int>(alerts.items().size()) == before + 1; }));
  ASSERT_EQ(alerts.toasts().size(), 1u);
  EXPECT_EQ(data::textOf(data::member(alerts.toasts().front(), "id")), QStringLiteral("int_live"));

  service_->control("POST", QStringLiteral("interventions/close"), json::object{{"id", "int_live"}});
  // Closing sends the same event type, so the count reaches 2. The toast must be gone before the
  // clock moves, while the list shrinks after the delayed reload.
  ASSERT_TRUE(waitUntil([&] { return updates == 2; }));
  EXPECT_TRUE(alerts.toasts().empty()) << "a closed intervention's toast goes at once";
  clock.advance(InterventionAlerts::kEventDelayMs);
  ASSERT_TRUE(waitUntil([&] { return static_cast<int>(alerts.items().size()) == before; }));
  // Disposed while the workspace and the preferences it was built on still exist.
  alerts.dispose();
}

}  // namespace
