/*
 * Runs a Workspace against scripted answers: the HTTP client's autoRespond hands each request to
 * answer(), which logs it, tries the test's own routes and then falls back to the fake centre.
 * SetUp installs that path before the first refresh, which needs replies, and empties the log
 * afterwards, so a test body sees only requests made after it. Tests add routes or change the
 * fake's JSON, act, then read what was sent with take().
 */
#pragma once
// A signed-in Workspace of centre "c1" over a fake centre: routes answer by method and
// path before it, every request is logged as "METHOD /path?query body".

#include "app/core/api_fixture.h"
#include "core/workspace.h"
#include "support/fake_centre.h"

#include <QHash>
#include <QStringList>

#include <functional>

// A status of 400 or more sends code and message and ignores data; below that only data is sent,
// wrapped.
struct Reply {
  int status = 200;
  boost::json::value data;
  QString code;
  QString message;
};

class DeskFixture : public ApiFixture {
 protected:
  using Handler = std::function<Reply(const QString& body)>;
  QHash<QString, Handler> routes;  // "GET /courier-support" (path without /v1 and query)
  QStringList log;
  velmora::test::FakeCentre fake;
  boost::json::object& me = fake.user;
  boost::json::object& centre = fake.center;
  boost::json::array& couriers = fake.couriers;
  boost::json::array& orders = fake.orders;
  bool hold = false;  // leave unrouted requests in flight (the user, centres, couriers and orders are answered)
  std::unique_ptr<Workspace> ws;

  std::optional<http::Response> answer(const http::Request& r) {
    QString path = r.url.path();
    // path() is percent-decoded, so "/v1/center/r%201" is matched and logged as "/center/r 1";
    // route keys must use the decoded form.
    if (path.startsWith(QLatin1String("/v1"))) path = path.mid(3);
    const QString method = QString::fromLatin1(r.method);
    const QString query = r.url.query(QUrl::FullyDecoded);
    const QString body = QString::fromUtf8(r.body);
    // Quiet requests are still answered, just not logged. All but /realtime match exactly, so
    // "/orders/5" is logged.
    const bool quiet = path == QLatin1String("/auth/me") || path == QLatin1String("/centers") ||
                       path == QLatin1String("/restaurants") || path == QLatin1String("/couriers") ||
                       path == QLatin1String("/orders") || path.startsWith(QLatin1String("/realtime"));
    if (!quiet) log << method + " " + path + (query.isEmpty() ? QString() : "?" + query) + (body.isEmpty() ? QString() : " " + body);
    if (auto it = routes.find(method + " " + path); it != routes.end()) {
      const Reply reply = it.value()(body);
      if (reply.status >= 400) {
        boost::json::object err{{"message", reply.message.toStdString()}, {"code", reply.code.toStdString()}};
        return FakeHttpClient::json(reply.status, QByteArray::fromStdString(boost::json::serialize(err)));
      }
      return FakeHttpClient::json(reply.status, wrap(reply.data));
    }
    return fake.answer(r);
  }

  DeskFixture() {
    centre = boost::json::object{{"id", "c1"}, {"name", "Örnek Merkez"}, {"operationsSetupStatus", "COMPLETED"}};
  }

  void SetUp() override {
    ApiFixture::SetUp();
    // Every order list is the orders above.
    fake.on("", QStringLiteral("/orders"), [this](const http::Request&) {
      return std::optional(
          velmora::test::FakeCentre::reply(boost::json::object{{"items", orders}, {"total", orders.size()}}));
    });
    for (const char* read : {"/restaurants", "/courier-support", "/unread-summary", "/membership-requests", "/reports",
                             "/operation-zones"})
      fake.holdWhile("GET", QString::fromLatin1(read), [this] { return hold; });
    fake.otherwise = [this](const http::Request&) -> std::optional<http::Response> {
      if (hold) return std::nullopt;
      return velmora::test::FakeCentre::reply(boost::json::array{});
    };
    http->autoRespond = [this](const http::Request& r) { return answer(r); };
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
    log.clear();
  }
  void TearDown() override { ws.reset(); }

  // Empties the whole log, including lines the prefix filtered out, so a second take() cannot find
  // them.
  QStringList take(const QString& prefix = QString()) {
    QStringList out;
    for (const auto& line : log) {
      if (prefix.isEmpty() || line.startsWith(prefix)) out << line;
    }
    log.clear();
    return out;
  }
};
