/*
 * Adapts one HTTP interface to another: each get copies the URL, headers and timeout into a client
 * request, sends it, and settles a promise from the client's result. The status passes through
 * untouched, so a 404 is a value and not an error.
 */
#pragma once
// The map engine's HTTP interface over the program's http::Client, for tests that run the
// engine against the stand-in service.

#include "core/http_client.h"
#include "tilvex/sources/http.h"

#include <QObject>

#include <memory>

class TileHttpOverClient : public tilvex::HttpClient {
 public:
  explicit TileHttpOverClient(std::shared_ptr<http::Client> client) : client_(std::move(client)) {}

  tilvex::Future<tilvex::HttpResponse> get(const tilvex::HttpRequest& request) override {
    http::Request r;
    r.url = request.url;
    r.headers = request.headers;
    r.timeoutMs = request.timeoutMs;
    tilvex::Promise<tilvex::HttpResponse> out;
    auto call = client_->send(r);
    // Copied out because the continuation may run after the caller's request is gone.
    const qint64 limit = request.maxBodyBytes;
    call.result.then(&context_, [out, limit](const Task<http::Response>& t) mutable {
      try {
        const http::Response& response = t.get();
        // A limit of 0 or less turns the check off. With a limit of 100, a body of 100 bytes
        // passes and one of 101 fails.
        if (limit > 0 && response.body.size() > limit) throw tilvex::HttpTransportError("body over the limit");
        out.setValue({response.status, response.body});
      } catch (const http::Error& e) {
        out.setError(std::make_exception_ptr(tilvex::HttpTransportError(e.what())));
      } catch (...) {
        out.setError(std::current_exception());
      }
    });
    return out.future();
  }

 private:
  std::shared_ptr<http::Client> client_;
  QObject context_;
};
