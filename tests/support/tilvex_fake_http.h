#pragma once
// A scripted tilvex::HttpClient for the map engine's tests. Every request is recorded;
// an auto-responder answers at once, otherwise the request stays in flight until the
// test answers it.

#include "tilvex/sources/http.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class FakeTileHttp : public tilvex::HttpClient {
 public:
  struct Exchange {
    tilvex::HttpRequest request;
    tilvex::Promise<tilvex::HttpResponse> promise;
    bool pending() const { return !promise.isSettled(); }
    QString path() const { return request.url.path(); }
    QByteArray header(const QByteArray& name) const {
      for (const auto& [k, v] : request.headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
      return {};
    }
  };

  // A response for the request, or none to leave it in flight.
  std::function<std::optional<tilvex::HttpResponse>(const tilvex::HttpRequest&)> autoRespond;

  tilvex::Future<tilvex::HttpResponse> get(const tilvex::HttpRequest& request) override {
    exchanges.push_back({request, {}});
    auto future = exchanges.back().promise.future();
    if (autoRespond) {
      if (auto r = autoRespond(request)) exchanges.back().promise.setValue(*r);
    }
    return future;
  }

  void reply(int index, int status, const QByteArray& body = {}) {
    exchanges.at(std::size_t(index)).promise.setValue({status, body});
  }
  void failTransport(int index, const char* what = "connection refused") {
    exchanges.at(std::size_t(index)).promise.setError(std::make_exception_ptr(tilvex::HttpTransportError(what)));
  }
  int size() const { return int(exchanges.size()); }
  // Fails every exchange still in flight (tests end with this, so no waiter is left
  // holding the fake).
  void failPending() {
    for (auto& e : exchanges)
      if (e.pending()) e.promise.setError(std::make_exception_ptr(tilvex::HttpTransportError("test ended")));
  }
  int countPath(const QString& suffix) const {
    int n = 0;
    for (const auto& e : exchanges)
      if (e.path().endsWith(suffix)) ++n;
    return n;
  }

  // Serves a byte array as a file that honours Range headers with 206.
  static std::optional<tilvex::HttpResponse> serveRange(const QByteArray& file, const tilvex::HttpRequest& request) {
    for (const auto& [k, v] : request.headers) {
      if (k.compare("range", Qt::CaseInsensitive) != 0) continue;
      const QByteArray bounds = v.mid(6);  // after "bytes="
      const auto dash = bounds.indexOf('-');
      const qint64 from = bounds.left(dash).toLongLong();
      const qint64 to = bounds.mid(dash + 1).toLongLong();
      if (from >= file.size()) return tilvex::HttpResponse{416, {}};
      return tilvex::HttpResponse{206, file.mid(from, to - from + 1)};
    }
    return tilvex::HttpResponse{200, file};
  }

  std::vector<Exchange> exchanges;
};
