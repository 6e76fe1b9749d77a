/*
 * Builds a fresh Api for each test over doubles that the test can script, read back and move in
 * time. A session is written to the vault as JSON and then restored, so signing in needs no login
 * reply. Replies are handed in by request index, and the event loop is turned afterwards so that
 * tasks and follow-up requests catch up.
 */
#pragma once
// Shared set-up of the Api tests: a scripted HTTP client, an in-memory vault and a
// manual clock; helpers to sign in through a stored session and to await tasks.

#include "core/api.h"
#include "core/clock.h"
#include "core/secure_vault.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <memory>

inline QString isoIn(const ManualClock& clock, qint64 seconds) {
  return clock.now().addSecs(seconds).toString(Qt::ISODateWithMs);
}

// The service's reply envelope around `v`.
inline QByteArray wrap(const boost::json::value& v) {
  return QByteArray::fromStdString(boost::json::serialize(boost::json::object{{"data", v}}));
}

class ApiFixture : public ::testing::Test {
 protected:
  ManualClock clock;
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
  std::shared_ptr<MemorySecureVault> vault = std::make_shared<MemorySecureVault>();
  // Built in SetUp. A test may replace it through makeApi(); the shared client and vault keep
  // their contents, as across a restart.
  std::unique_ptr<Api> api;

  void SetUp() override { api = makeApi(); }

  std::unique_ptr<Api> makeApi() {
    return std::make_unique<Api>(http, vault, clock, QStringLiteral("https://svc.test/v1"));
  }

  QString sessionJson(const QString& userId = QStringLiteral("u1"),
                      const QString& role = QStringLiteral("CENTER_STAFF"),
                      const char* staffRole = nullptr, qint64 accessIn = 3600,
                      qint64 refreshIn = 86400, const QString& access = QStringLiteral("a1"),
                      const QString& refresh = QStringLiteral("r1")) const {
    boost::json::object user{{"id", userId.toStdString()}, {"role", role.toStdString()}};
    // Without a staff role the member is written as JSON null rather than left out.
    if (staffRole) {
      user["centerStaffRole"] = staffRole;
    } else {
      user["centerStaffRole"] = nullptr;
    }
    boost::json::object tokens{{"accessToken", access.toStdString()},
                               {"refreshToken", refresh.toStdString()},
                               {"accessTokenExpiresAt", isoIn(clock, accessIn).toStdString()},
                               {"refreshTokenExpiresAt", isoIn(clock, refreshIn).toStdString()}};
    boost::json::object s{{"user", user}, {"tokens", tokens}};
    return QString::fromStdString(boost::json::serialize(s));
  }

  // Signs in by restoring a stored session.
  void signIn(const QString& json) {
    vault->put(QString::fromLatin1(SecureVault::kSessionKey), json);
    auto t = api->restore();
    await(t);
    ASSERT_TRUE(t.isOk());
    ASSERT_TRUE(api->session().has_value());
  }
  void signIn() { signIn(sessionJson()); }

  template <class T>
  static void await(const Task<T>& t) {
    // Gives up after 200 turns, so a task that stays open ends in a failed check and not in a
    // hang. The three extra turns let callbacks behind a settled task run.
    for (int i = 0; i < 200 && !t.isSettled(); ++i) spinEvents(1);
    spinEvents(3);
  }
  template <class T>
  static QString errorOf(const Task<T>& t) {
    return t.isFailed() ? api::friendlyError(t.error()) : QStringLiteral("<no failure>");
  }
  template <class T>
  static ApiException apiError(const Task<T>& t) {
    try {
      t.get();
    } catch (const ApiException& e) {
      return e;
    } catch (...) {
    }
    // Reached by success and by foreign exceptions alike; the status of -1 makes the caller's
    // comparisons fail readably.
    return ApiException(QStringLiteral("<no ApiException>"), -1);
  }

  void reply(int index, int status, const QByteArray& body) {
    http->reply(index, status, body);
    // Turning the loop here lets a test look at a follow-up request on the very next line.
    spinEvents();
  }
  std::optional<QString> storedSession() const {
    return vault->peek(QString::fromLatin1(SecureVault::kSessionKey));
  }
};

inline boost::json::value parse(const QString& text) {
  return boost::json::parse(text.toStdString());
}
