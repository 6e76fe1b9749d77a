/*
 * Records each request as an exchange holding a promise, and settles that promise when the test
 * replies, fails it, cancels it or closes the client. An exchange keeps its index from the order
 * of sending, and the test uses that index to answer it. Copies of a promise share one outcome, so
 * settling a copy also ends the pending state of the stored exchange.
 */
#include "support/fake_http_client.h"

#include <QUrl>

QString FakeHttpClient::Exchange::target() const {
  QString t = request.url.path(QUrl::FullyEncoded);
  if (request.url.hasQuery()) t += QLatin1Char('?') + request.url.query(QUrl::FullyEncoded);
  return t;
}

// Names compare without regard to case and the first match wins. A missing header and an empty one
// both give an empty array.
QByteArray FakeHttpClient::Exchange::header(const QByteArray& name) const {
  for (const auto& [k, v] : request.headers) {
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  }
  return {};
}

http::Response FakeHttpClient::json(int status, const QByteArray& body) {
  http::Response r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  r.body = body;
  return r;
}

http::Call FakeHttpClient::send(http::Request request) {
  Exchange ex;
  ex.request = std::move(request);
  exchanges_.push_back(ex);
  // Later sends may reallocate the vector, so the cancel function keeps an index rather than a
  // reference.
  const size_t index = exchanges_.size() - 1;
  Promise<http::Response> promise = exchanges_[index].promise;
  http::Call call;
  call.result = promise.task();
  call.cancel = [this, index, alive = std::weak_ptr<bool>(alive_)]() {
    // A caller may cancel after the fake itself is gone (a late timer of the test).
    if (alive.expired()) return;
    // Cancelling after the exchange has settled does nothing, so an answered request is never
    // marked cancelled here.
    if (index >= exchanges_.size() || !exchanges_[index].pending()) return;
    exchanges_[index].cancelled = true;
    Promise<http::Response> p = exchanges_[index].promise;
    p.rejectWith(http::Error(http::ErrorKind::Cancelled, "cancelled"));
  };
  // The exchange is already recorded at this point, so automatic answers show up in the log too.
  // An empty result leaves it in flight.
  if (autoRespond) {
    if (std::optional<http::Response> r = autoRespond(exchanges_[index].request)) {
      promise.resolve(*r);
    }
  }
  return call;
}

void FakeHttpClient::close() {
  closed = true;
  // Settling runs continuations that may send again; settle copies, not vector elements.
  std::vector<Promise<http::Response>> open;
  for (auto& ex : exchanges_) {
    if (ex.pending()) {
      ex.cancelled = true;
      open.push_back(ex.promise);
    }
  }
  for (auto& p : open) p.rejectWith(http::Error(http::ErrorKind::Cancelled, "closed"));
}

// An index out of range throws from at(), including the -1 firstPending() returns when nothing is
// in flight. An empty contentType sends no such header, and extra headers are appended, not
// merged.
void FakeHttpClient::reply(int index, int status, const QByteArray& body,
                           const QByteArray& contentType, http::Headers extra) {
  http::Response r;
  r.status = status;
  if (!contentType.isEmpty()) r.headers.append({"Content-Type", contentType});
  r.headers += extra;
  r.body = body;
  Promise<http::Response> p = exchanges_.at(size_t(index)).promise;
  p.resolve(r);
}

void FakeHttpClient::fail(int index, http::ErrorKind kind) {
  Promise<http::Response> p = exchanges_.at(size_t(index)).promise;
  p.rejectWith(http::Error(kind, "transport failure"));
}

int FakeHttpClient::firstPending() const {
  for (size_t i = 0; i < exchanges_.size(); ++i) {
    if (exchanges_[i].pending()) return int(i);
  }
  return -1;
}

int FakeHttpClient::pendingCount() const {
  int n = 0;
  for (const auto& ex : exchanges_) n += ex.pending() ? 1 : 0;
  return n;
}

// An empty method matches any. The query is ignored, so "/v1/orders?scope=ACTIVE" matches the
// suffix "/orders". Settled exchanges are included, in sending order.
std::vector<int> FakeHttpClient::matching(const QString& method, const QString& pathSuffix) const {
  std::vector<int> out;
  for (size_t i = 0; i < exchanges_.size(); ++i) {
    const auto& ex = exchanges_[i];
    if (!method.isEmpty() && ex.request.method != method.toLatin1()) continue;
    if (ex.request.url.path(QUrl::FullyEncoded).endsWith(pathSuffix)) out.push_back(int(i));
  }
  return out;
}
