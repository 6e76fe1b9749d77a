// The service client against the local stand-in service: sign-in, the shared token
// refresh seen in the service's request log, and a money entry through the outbox.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "support/dev_service_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace json = boost::json;
using velmora::test::DevService;

namespace {

// Turns the Qt event loop on this thread until the task settles or limitMs has passed. True means
// settled, not succeeded: a failed task also returns true, so callers check isOk or isFailed next.
template <class T>
bool waitFor(const Task<T>& task, int limitMs = 15000) {
  QElapsedTimer waited;
  waited.start();
  while (!task.isSettled() && waited.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  // A last pass after settling, so events posted by the task's completion have run before the test
  // reads any state.
  QCoreApplication::processEvents();
  return task.isSettled();
}

// Gives the sentence for a failed task and an empty string for one that succeeded or is still
// pending, so it can be streamed into an assertion whatever the state.
template <class T>
std::string failureOf(const Task<T>& task) {
  return task.isFailed() ? api::friendlyError(task.error()).toStdString() : std::string();
}

class ApiAgainstService : public velmora::test::DevServiceSuite {
 protected:
  void SetUp() override {
    DevServiceSuite::SetUp();
    // A fatal assertion in the base SetUp returns only from that function; without this check the
    // client would be built on a service that may not have started.
    if (HasFatalFailure()) return;
    vault = std::make_shared<MemorySecureVault>();
    api = std::make_unique<Api>(http_client::createDesktopHttpClient(), vault, systemClock(),
                                service_->apiUrl().toString());
  }

  void login(const char* email, const char* password) {
    auto t = api->login(QString::fromLatin1(email), QString::fromLatin1(password),
                        QStringLiteral("CENTER_STAFF"));
    ASSERT_TRUE(waitFor(t));
    ASSERT_TRUE(t.isOk()) << failureOf(t);
  }

  // Shared with the client, so a test can look at what was stored and hand the same vault to a
  // second client.
  std::shared_ptr<MemorySecureVault> vault;
  std::unique_ptr<Api> api;
};

TEST_F(ApiAgainstService, SignInWithASeedUser) {
  login(DevService::kOwnerEmail, DevService::kOwnerPassword);
  EXPECT_EQ(api->generation(), 1);
  EXPECT_EQ(data::textOf(data::member(api->user(), "role")), QStringLiteral("CENTER_STAFF"));
  EXPECT_TRUE(api->canManageStaff());
  ASSERT_TRUE(vault->peek(QString::fromLatin1(SecureVault::kSessionKey)));

  const json::array logins = service_->requestLog(QStringLiteral("/auth/login"));
  ASSERT_EQ(logins.size(), 1u);
  const json::object headers = data::obj(data::member(logins[0], "headers"));
  // The header carries the device label percent-encoded: %20 is a space and %C2%B7 the UTF-8 bytes
  // of a middle dot, which keeps the value plain ASCII.
  EXPECT_EQ(data::textOf(data::member(headers, "x-velmora-device")),
            QStringLiteral("Windows%20%C2%B7%20Operasyon"));

  auto me = api->get(QStringLiteral("/auth/me"));
  ASSERT_TRUE(waitFor(me));
  ASSERT_TRUE(me.isOk()) << failureOf(me);
  EXPECT_EQ(data::textOf(data::member(me.get(), "id")),
            data::textOf(data::member(api->user(), "id")));

  // A second client with its own vault starts without a session, so the check after the refused
  // sign-in cannot pick up the first client's.
  auto wrong = std::make_unique<Api>(http_client::createDesktopHttpClient(),
                                     std::make_shared<MemorySecureVault>(), systemClock(),
                                     service_->apiUrl().toString());
  auto refused = wrong->login(QString::fromLatin1(DevService::kOwnerEmail),
                              QStringLiteral("yanlış"), QStringLiteral("CENTER_STAFF"));
  ASSERT_TRUE(waitFor(refused));
  EXPECT_TRUE(refused.isFailed());
  EXPECT_FALSE(wrong->session());
}

TEST_F(ApiAgainstService, ThreeRequestsNearExpiryCauseOneRefresh) {
  // Must come before the login, since it sets the lifetime of the tokens issued then. With 20 s
  // left the client refreshes before its next request.
  service_->setTokenExpiry(20);
  login(DevService::kOwnerEmail, DevService::kOwnerPassword);
  const QString oldAccess = data::textOf(data::member(api->tokens(), "accessToken"));
  service_->clearRequestLog();

  // All three start before the event loop turns again, so they overlap and have to share the
  // refresh.
  auto a = api->get(QStringLiteral("/auth/me"));
  auto b = api->get(QStringLiteral("/centers"));
  auto c = api->get(QStringLiteral("/auth/me"));
  ASSERT_TRUE(waitFor(a) && waitFor(b) && waitFor(c));
  ASSERT_TRUE(a.isOk()) << failureOf(a);
  ASSERT_TRUE(b.isOk()) << failureOf(b);
  ASSERT_TRUE(c.isOk()) << failureOf(c);

  EXPECT_EQ(service_->requestLog(QStringLiteral("/auth/refresh")).size(), 1u);
  const QString newAccess = data::textOf(data::member(api->tokens(), "accessToken"));
  EXPECT_NE(newAccess, oldAccess);
  int sentWithNew = 0;
  // The refresh request is skipped by its path. The count guards against a loop that matched
  // nothing: two reads of /auth/me and one of /centers give 3.
  for (const auto& entry : service_->requestLog()) {
    const QString path = data::textOf(data::member(entry, "path"));
    if (path != QLatin1String("/v1/auth/me") && path != QLatin1String("/v1/centers")) continue;
    const json::object headers = data::obj(data::member(entry, "headers"));
    EXPECT_EQ(data::textOf(data::member(headers, "authorization")), "Bearer " + newAccess);
    ++sentWithNew;
  }
  EXPECT_EQ(sentWithNew, 3);
}

TEST_F(ApiAgainstService, MoneyEntryRoundTrip) {
  login(DevService::kFinanceEmail, DevService::kFinancePassword);
  auto couriers = api->get(QStringLiteral("/couriers"));
  ASSERT_TRUE(waitFor(couriers));
  ASSERT_TRUE(couriers.isOk()) << failureOf(couriers);
  const json::array list = data::rows(couriers.get());
  ASSERT_FALSE(list.empty());
  const QString courierId = data::textOf(data::member(list[0], "id"));
  const QString path = QStringLiteral("/couriers/%1/balance-entries").arg(api::segment(courierId));

  // The blanks around the note are deliberate: the body the service logs has them trimmed. 12345
  // kuruş is 123.45 lira.
  const json::object body{{"type", "COURIER_CASH_HANDOVER"}, {"amountKurus", 12345},
                          {"note", " Akşam teslimi "}};
  auto sent = api->mutate(path, body);
  ASSERT_TRUE(waitFor(sent));
  ASSERT_TRUE(sent.isOk()) << failureOf(sent);
  EXPECT_EQ(data::integer(data::member(sent.get(), "amountKurus")), 12345);

  const QString userId = data::textOf(data::member(api->user(), "id"));
  // The vault's log shows that the entry was written under this user's payments key; the empty
  // pending list below shows that it is no longer waiting once the service accepted it.
  ASSERT_GE(vault->log.size(), 2);
  EXPECT_TRUE(vault->log.contains("write " + SecureVault::paymentsKey(userId)));
  auto pending = api->pendingPayments();
  ASSERT_TRUE(waitFor(pending));
  ASSERT_TRUE(pending.isOk()) << failureOf(pending);
  EXPECT_TRUE(pending.get().empty());

  const json::array posted = service_->requestLog(QStringLiteral("/balance-entries"));
  ASSERT_EQ(posted.size(), 1u);
  const json::object headers = data::obj(data::member(posted[0], "headers"));
  EXPECT_TRUE(data::textOf(data::member(headers, "idempotency-key")).startsWith("desktop-"));
  // Compared as text, so the key order and the trimmed note count as well as the values.
  EXPECT_EQ(data::textOf(data::member(posted[0], "body")),
            QStringLiteral(R"({"type":"COURIER_CASH_HANDOVER","amountKurus":12345,"note":"Akşam teslimi"})"));

  // An operations account has no finance right: refused locally, nothing sent.
  api = std::make_unique<Api>(http_client::createDesktopHttpClient(), vault, systemClock(),
                              service_->apiUrl().toString());
  login(DevService::kOperationsEmail, DevService::kOperationsPassword);
  // Same path and body as the accepted entry, so the account makes the difference. The log was not
  // cleared, hence the count stays at 1.
  auto refused = api->mutate(path, body);
  ASSERT_TRUE(waitFor(refused));
  EXPECT_EQ(failureOf(refused), "Bu hesap ödeme kaydı oluşturamaz.");
  EXPECT_EQ(service_->requestLog(QStringLiteral("/balance-entries")).size(), 1u);
}

}  // namespace
