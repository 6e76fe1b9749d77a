// Starts the local stand-in service and signs in through Qt's network stack.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <boost/json.hpp>

#include "support/dev_service.h"

using velmora::test::DevService;
using velmora::test::FaultSpec;

namespace {

// Status stays 0 when no HTTP answer arrived, and json is null when the body could not be parsed.
struct Reply {
  int status = 0;
  boost::json::value json;
};

// Makes the asynchronous request synchronous by running a local event loop until the reply
// finishes.
Reply post(QNetworkAccessManager& nam, const QUrl& url, const QByteArray& body) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "application/json");
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("X-Velmora-Device", "Windows%20%C2%B7%20Operasyon");
  QNetworkReply* reply = nam.post(request, body);
  QEventLoop loop;
  // Connecting after the post is in time, because finished is delivered through an event loop and
  // none runs before exec. The timer ends the wait after 10 s; the missing status attribute then
  // converts to 0.
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  Reply out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The error_code overload does not throw on a body that is not JSON.
  boost::system::error_code ec;
  const QByteArray bytes = reply->readAll();
  out.json = boost::json::parse(std::string_view(bytes.constData(), size_t(bytes.size())), ec);
  // The reply is the caller's to free; deleteLater is Qt's way to do it, since the object may
  // still have events of its own under way.
  reply->deleteLater();
  return out;
}

}  // namespace

TEST(DevServiceSmoke, SignsInAndRecordsTheRequest) {
  DevService service;
  ASSERT_TRUE(service.start());
  EXPECT_EQ(service.apiUrl().toString(), service.baseUrl().toString() + "/v1");

  QNetworkAccessManager nam;
  const Reply ok = post(nam, QUrl(service.apiUrl().toString() + "/auth/login"),
                        R"({"email":"sahip@velmora.test","password":"Kadikoy.2026","role":"CENTER_STAFF"})");
  // Fatal, because the fields read next are missing from an error body and at() would throw.
  ASSERT_EQ(ok.status, 200);
  const auto& session = ok.json.at("data").as_object();
  EXPECT_EQ(session.at("user").at("role").as_string(), "CENTER_STAFF");
  EXPECT_EQ(session.at("user").at("centerStaffRole").as_string(), "OWNER");
  EXPECT_FALSE(session.at("tokens").at("accessToken").as_string().empty());

  // Just the password differs from the accepted call. The error code sits at the top level, not
  // under data.
  const Reply wrong = post(nam, QUrl(service.apiUrl().toString() + "/auth/login"),
                           R"({"email":"sahip@velmora.test","password":"yanlis","role":"CENTER_STAFF"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.json.at("code").as_string(), "INVALID_CREDENTIALS");

  const auto log = service.requestLog("/auth/login");
  // The refused attempt is logged too, and index 0 is the earlier call.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].at("method").as_string(), "POST");
  EXPECT_EQ(log[0].at("headers").at("x-velmora-device").as_string(), "Windows%20%C2%B7%20Operasyon");
  EXPECT_EQ(log[0].at("json").at("email").as_string(), "sahip@velmora.test");
}

TEST(DevServiceSmoke, TestApiControlsFaultsTokensAndEvents) {
  DevService service;
  ASSERT_TRUE(service.start());
  const auto session = service.login(DevService::kFinanceEmail, DevService::kFinancePassword);
  ASSERT_TRUE(session.is_object());
  const std::string token(session.at("tokens").at("accessToken").as_string());
  // Passed by hand with each call, so no client refreshes the token behind the test's back.
  const QList<QPair<QByteArray, QByteArray>> auth{{"Authorization", QByteArray("Bearer ") + token.c_str()}};

  FaultSpec unavailable;
  unavailable.path = "/v1/auth/me";
  unavailable.status = 503;
  // One use: the first read gets 503 and the second reaches the service again with 200.
  unavailable.times = 1;
  service.fault(unavailable);
  EXPECT_EQ(service.http("GET", "/v1/auth/me", {}, auth).status, 503);
  EXPECT_EQ(service.http("GET", "/v1/auth/me", {}, auth).status, 200);

  // The token fetched above becomes invalid at once, so the same header now yields 401.
  service.setTokenExpiry(std::nullopt, std::nullopt, /*expireIssuedAccessTokens=*/true);
  EXPECT_EQ(service.http("GET", "/v1/auth/me", {}, auth).status, 401);

  // Applies to the login that follows; the remaining time is checked as an upper bound, so a slow
  // run still passes.
  service.setTokenExpiry(20.0);
  const auto shortLived = service.login(DevService::kOwnerEmail, DevService::kOwnerPassword);
  ASSERT_TRUE(shortLived.is_object());
  const QDateTime expires = QDateTime::fromString(
      QString::fromStdString(std::string(shortLived.at("tokens").at("accessTokenExpiresAt").as_string())), Qt::ISODateWithMs);
  EXPECT_LE(QDateTime::currentDateTimeUtc().secsTo(expires), 20);

  const auto event = service.emitEvent("order.status.updated", boost::json::object{{"orderId", "ord_1001"}}, "cnt_kadikoy");
  EXPECT_FALSE(event.at("id").as_string().empty());

  service.step(2);
  // The tick is an absolute count, so 2 also shows that nothing had advanced the simulation before
  // the step.
  EXPECT_EQ(service.state().at("simulation").at("tick").as_int64(), 2);
  service.reset();
  EXPECT_TRUE(service.requestLog().empty());
}
