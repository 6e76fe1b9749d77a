#pragma once
// The engine's view of HTTP. The program hands the engine a transport through the small
// HttpClient interface (its own libcurl client behind an adapter); the engine never
// opens connections itself. Failures without an HTTP status (refused connection, time-out,
// a body over its limit) settle the future with HttpTransportError; every status is an
// answer, not a failure.

#include "tilvex/core/future.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tilvex {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
  QUrl url;  // GET only
  HttpHeaders headers;
  // Limit for the whole exchange in milliseconds; every engine request sets one.
  std::int64_t timeoutMs = 30000;
  // The largest body the caller accepts. A transport should stop reading and fail with
  // HttpTransportError once a body grows past it; the engine checks it again either way.
  std::int64_t maxBodyBytes = 16 * 1024 * 1024;
};

struct HttpResponse {
  int status = 0;
  QByteArray body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual Future<HttpResponse> get(const HttpRequest& request) = 0;
};

using HttpClientPtr = std::shared_ptr<HttpClient>;

// A failure without an HTTP answer. The message may hold the URL; it is masked when it
// goes into a log line.
class HttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An HTTP answer with a status the caller could not use.
class HttpStatusError : public std::runtime_error {
 public:
  HttpStatusError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The client that providers without a client of their own use (the network tile
// providers). The program sets a factory once at start-up; without one the providers
// use the client the style reader was given.
void setDefaultHttpClientFactory(std::function<HttpClientPtr()> factory);
HttpClientPtr makeDefaultHttpClient(const HttpClientPtr& fallback);

namespace url_mask {
// Every key, api_key and access_token query value replaced by "***" (the name and "="
// stay), up to the next "&" or the end. Applies to any text that holds URLs.
QString redact(const QString& text);
}  // namespace url_mask

// The text of an error, for log lines (std::exception: its what(); anything else:
// "unknown error").
QString errorText(const std::exception_ptr& error);

// The body of a GET when it answers within limits; throws HttpTransportError when the
// transport failed or the body is over the limit. Statuses are the caller's business.
Future<HttpResponse> checkedGet(HttpClient& client, const HttpRequest& request);

}  // namespace tilvex
