// The money dialogs against the running stand-in: a stalled entry keeps the dialog open,
// a time-out leaves the entry pending so the same entry is sent again under its first
// Idempotency-Key and recorded once, another amount waits for the pending one, and a
// reply that does not echo the entry stays pending and shows in the pending-payments
// band.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/accounts/money_dialogs.h"
#include "shell/pending_payments.h"
#include "support/dev_service_suite.h"
#include "support/signed_in.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Each test signs in, opens one dialog and then compares three views of the same entry: what the
// dialog shows, what the service's request log received and what its state recorded.
class MoneyEntriesLive : public velmora::test::DevServiceSuite {
 protected:
  // Members are destroyed in reverse order, so the dialog goes before the Api it was built on, and
  // the Api before the clock it was signed in with. Keep this order.
  ManualClock clock{QDateTime::currentDateTimeUtc()};
  std::unique_ptr<Api> api;
  std::unique_ptr<MoneyEntryDialog> dialog;
  const QString entries = QStringLiteral("/v1/restaurant-balances/rst_001/entries");

  void SetUp() override {
    DevServiceSuite::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would go on to use a service that may not have started.
    if (HasFatalFailure()) return;
    service_->freeze(true);
    ASSERT_NO_FATAL_FAILURE(velmora::test::signIn(api, *service_, QString::fromLatin1(DevService::kFinanceEmail),
                                                  QString::fromLatin1(DevService::kFinancePassword), clock));
    // Sign-in makes requests of its own; the log starts empty here so that it holds only what a
    // test causes.
    service_->clearRequestLog();
  }
  void TearDown() override { dialog.reset(); }

  // Replaces any earlier dialog, so take pointers or spies on it only after this call. It fills
  // the fields but sends nothing until save().
  void open(const QString& amount, const QString& note) {
    // The restaurant owes plenty, so no confirmation is asked.
    dialog.reset(restaurant_accounts::_restaurantPaymentDialog(nullptr, *api, -10'000'000, true, QStringLiteral("rst_001")));
    dialog->show();
    dialog->amountField()->setText(amount);
    dialog->noteField()->setText(note);
  }
  json::array posts() { return service_->requestLog(QStringLiteral("/restaurant-balances/rst_001/entries")); }
  static QString keyOf(const json::value& logged) {
    return data::textOf(data::member(data::member(logged, "headers"), "idempotency-key"));
  }
  // Counts every entry of rst_001 whatever its amount, so an expected 1 also relies on the
  // restaurant starting with none.
  int recorded() {
    int n = 0;
    for (const auto& e : data::rows(data::member(service_->state(), "balanceEntries")))
      if (data::textOf(data::member(e, "restaurantId")) == QLatin1String("rst_001")) ++n;
    return n;
  }
};

// One dialog saves three times, with 500, 600 and 500 again: the 600 is refused before sending, so
// two POSTs go out and one entry is recorded.
TEST_F(MoneyEntriesLive, AStalledEntryKeepsTheDialogOpenAndIsResentUnderItsKeyAndRecordedOnce) {
  velmora::test::FaultSpec stall;
  stall.path = entries;
  stall.method = QStringLiteral("POST");
  stall.times = 1;
  stall.stall = true;
  service_->fault(stall);

  open(QStringLiteral("500"), QStringLiteral("Havale"));
  QSignalSpy finished(dialog.get(), &QDialog::finished);
  dialog->save();
  // The request must have reached the service before the clock moves, so that the time-out hits an
  // entry already sent and not one still waiting to go.
  ASSERT_TRUE(waitUntil([&] { return posts().size() == 1; }));
  ASSERT_TRUE(dialog->busy());
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  dialog->close();
  QApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible()) << "Escape and closing leave a busy dialog open";
  EXPECT_TRUE(finished.isEmpty());

  // One millisecond past the deadline on the manual clock brings the time-out without real
  // waiting.
  clock.advance(Api::kOtherDeadlineMs + 1);
  ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
  ASSERT_TRUE(dialog->error().has_value());
  EXPECT_TRUE(dialog->isVisible());
  service_->clearFaults();

  // Another amount waits for the pending entry, and nothing goes out.
  dialog->amountField()->setText(QStringLiteral("600"));
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->error().has_value(); }));
  // The text matters: it tells this refusal from the error the time-out left behind.
  EXPECT_EQ(dialog->error(), "Önce bu hesaptaki bekleyen para hareketini kontrol edin.");
  EXPECT_EQ(posts().size(), 1u);

  // The same entry again: sent under its first key, recorded once.
  dialog->amountField()->setText(QStringLiteral("500"));
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
  EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
  const json::array sent = posts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(keyOf(sent[0]), keyOf(sent[1]));
  EXPECT_TRUE(keyOf(sent[0]).startsWith(QStringLiteral("desktop-")));
  EXPECT_EQ(recorded(), 1);
}

TEST_F(MoneyEntriesLive, AReplyWithoutIdStaysPendingAndTheBandListsIt) {
  velmora::test::FaultSpec echo;
  echo.path = entries;
  echo.method = QStringLiteral("POST");
  echo.times = 1;
  echo.status = 201;
  // The type is present and the amount matches, 700 lira being 70000 kuruş, but there is no id, so
  // even a 201 does not confirm the entry.
  echo.body = json::parse(R"({"data":{"type":"CENTER_RECEIVED_PAYMENT","amountKurus":70000}})");
  service_->fault(echo);

  open(QStringLiteral("700"), QStringLiteral("Elden"));
  dialog->save();
  ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->error().has_value(); }));
  EXPECT_EQ(dialog->error(), "Ödeme yanıtı doğrulanamadı. Önceki işlemi kontrol edin.");
  EXPECT_TRUE(dialog->isVisible());

  // The band is built on the same Api while the dialog is still open, so it lists the entry that
  // dialog left pending.
  Workspace ws(*api, clock);
  PendingPayments band(ws);
  auto loaded = band.load();
  ASSERT_TRUE(waitUntil([&] { return loaded.isSettled(); }));
  // Fatal, because the next line indexes the first entry.
  ASSERT_EQ(band.entries().size(), 1u);
  EXPECT_TRUE(band.rowText(band.entries()[0].as_object()).contains(QStringLiteral("Elden")));
}

}  // namespace
