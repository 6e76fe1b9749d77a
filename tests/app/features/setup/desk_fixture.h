#pragma once
// A signed-in Workspace of centre "c1" over a scripted service: routes answer by method
// and path, every request is logged as "METHOD /path?query body".

#include "app/core/api_fixture.h"
#include "core/workspace.h"

#include <QHash>
#include <QStringList>

#include <functional>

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
  boost::json::object me{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c1"}};
  boost::json::object centre{{"id", "c1"}, {"name", "Örnek Merkez"}, {"operationsSetupStatus", "COMPLETED"}};
  boost::json::array couriers;
  boost::json::array orders;
  bool hold = false;  // leave unrouted requests in flight
  std::unique_ptr<Workspace> ws;

  std::optional<http::Response> answer(const http::Request& r) {
    QString path = r.url.path();
    if (path.startsWith(QLatin1String("/v1"))) path = path.mid(3);
    const QString method = QString::fromLatin1(r.method);
    const QString query = r.url.query(QUrl::FullyDecoded);
    const QString body = QString::fromUtf8(r.body);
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
    if (path == QLatin1String("/auth/me")) return FakeHttpClient::json(200, wrap(me));
    if (path == QLatin1String("/centers")) return FakeHttpClient::json(200, wrap(boost::json::array{centre}));
    if (path == QLatin1String("/couriers")) return FakeHttpClient::json(200, wrap(couriers));
    if (path == QLatin1String("/orders")) return FakeHttpClient::json(200, wrap(boost::json::object{{"items", orders}}));
    if (hold) return std::nullopt;
    return FakeHttpClient::json(200, wrap(boost::json::array{}));
  }

  void SetUp() override {
    ApiFixture::SetUp();
    http->autoRespond = [this](const http::Request& r) { return answer(r); };
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
    log.clear();
  }
  void TearDown() override { ws.reset(); }

  QStringList take(const QString& prefix = QString()) {
    QStringList out;
    for (const auto& line : log) {
      if (prefix.isEmpty() || line.startsWith(prefix)) out << line;
    }
    log.clear();
    return out;
  }
};
