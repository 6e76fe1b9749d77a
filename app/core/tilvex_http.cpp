/*
 * Adapts an http::Client to the map engine's HTTP interface by copying the request over, sending
 * it and settling a future with the outcome. Status and body chunks gather in an Exchange that the
 * completion handler keeps alive. A positive body limit is checked on each chunk and again at the
 * end, and failures reach the engine as HttpTransportError.
 */
#include "core/tilvex_http.h"

MapEngineHttp::MapEngineHttp(std::shared_ptr<http::Client> client)
    : client_(std::move(client)), context_(std::make_unique<QObject>()) {}

MapEngineHttp::~MapEngineHttp() = default;

tilvex::Future<tilvex::HttpResponse> MapEngineHttp::get(const tilvex::HttpRequest& request) {
  struct Exchange {
    tilvex::Promise<tilvex::HttpResponse> promise;
    QByteArray body;
    int status = 0;
    bool overLimit = false;
    std::function<void()> cancel;
  };
  auto exchange = std::make_shared<Exchange>();
  const qint64 limit = request.maxBodyBytes;
  http::Request r;
  r.url = request.url;
  r.headers = request.headers;
  r.timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : 0;
  // The exchange stores the call's cancel function, so strong references in these callbacks could
  // form a cycle that keeps both alive.
  std::weak_ptr<Exchange> weak = exchange;
  r.onHeaders = [weak](const http::Response& head) {
    if (auto e = weak.lock()) e->status = head.status;
  };
  r.onData = [weak, limit](const QByteArray& chunk) {
    auto e = weak.lock();
    if (!e || e->overLimit) return;
    // With a limit of 100 and 60 bytes held, a chunk of 40 still fits and one of 41 does not.
    if (limit > 0 && e->body.size() + chunk.size() > limit) {
      // Set before cancelling, so the completion handler reports the limit and not the
      // cancellation.
      e->overLimit = true;
      e->body.clear();
      // Cancelling is safe from a transport callback.
      if (e->cancel) e->cancel();
      return;
    }
    e->body.append(chunk);
  };
  http::Call call = client_->send(std::move(r));
  // A chunk that arrives before this line finds no cancel function; the flag alone then makes the
  // exchange fail at the end.
  exchange->cancel = call.cancel;
  call.result.then(context_.get(), [exchange, limit](const Task<http::Response>& t) {
    // Covers a body delivered whole in the response, which onData never counted.
    if (!exchange->overLimit && t.isOk() && limit > 0 && t.get().body.size() > limit) exchange->overLimit = true;
    if (exchange->overLimit) {
      exchange->promise.setError(std::make_exception_ptr(tilvex::HttpTransportError("body over the limit")));
      return;
    }
    try {
      const http::Response& response = t.get();
      const int status = response.status != 0 ? response.status : exchange->status;
      // The collected chunks are used only when the response carries no body itself.
      QByteArray body = response.body.isEmpty() ? std::move(exchange->body) : response.body;
      exchange->promise.setValue(tilvex::HttpResponse{status, std::move(body)});
    } catch (const std::exception& e) {
      exchange->promise.setError(std::make_exception_ptr(tilvex::HttpTransportError(e.what())));
    } catch (...) {
      exchange->promise.setError(std::make_exception_ptr(tilvex::HttpTransportError("transport failure")));
    }
  });
  return exchange->promise.future();
}

namespace map_engine_http {

std::shared_ptr<tilvex::HttpClient> shared() {
  // Built once, on the first call, which also registers the client as the engine's default; later
  // calls return the same instance.
  static const std::shared_ptr<tilvex::HttpClient> client = [] {
    auto c = std::make_shared<MapEngineHttp>(http_client::mapHttpClient());
    tilvex::setDefaultHttpClientFactory([c] { return std::static_pointer_cast<tilvex::HttpClient>(c); });
    return c;
  }();
  return client;
}

}  // namespace map_engine_http
