#pragma once
// A scripted http::Client for tests. Every request is recorded and stays in flight until
// the test answers it (reply/fail), unless an auto-responder answers it at once.
// Cancelling (by the caller's deadline or close()) settles it as ErrorKind::Cancelled.

#include "core/http_client.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FakeHttpClient : public http::Client {
 public:
  struct Exchange {
    http::Request request;
    Promise<http::Response> promise;
    bool cancelled = false;

    bool pending() const { return !promise.isSettled(); }
    // The URL path with its query, e.g. "/v1/orders?scope=ACTIVE".
    QString target() const;
    QByteArray header(const QByteArray& name) const;
    QString bodyText() const { return QString::fromUtf8(request.body); }
  };

  http::Call send(http::Request request) override;
  void close() override;

  // Answers one exchange (index into exchanges()).
  void reply(int index, int status, const QByteArray& body,
             const QByteArray& contentType = "application/json; charset=utf-8",
             http::Headers extra = {});
  void fail(int index, http::ErrorKind kind);
  // The oldest exchange still in flight, or -1.
  int firstPending() const;
  int pendingCount() const;
  // Indices of the exchanges whose target path (without query) ends with suffix.
  std::vector<int> matching(const QString& method, const QString& pathSuffix) const;

  // When set, called for every new request; a returned response answers it at once.
  std::function<std::optional<http::Response>(const http::Request&)> autoRespond;

  std::vector<Exchange>& exchanges() { return exchanges_; }
  const Exchange& at(int index) const { return exchanges_.at(size_t(index)); }
  int size() const { return int(exchanges_.size()); }
  bool closed = false;

  static http::Response json(int status, const QByteArray& body);

 private:
  std::vector<Exchange> exchanges_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs posted continuations until nothing is left to do.
inline void spinEvents(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
