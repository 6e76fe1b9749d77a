#pragma once
// The map engine's HTTP interface over the program's one transport (http::Client): the
// engine asks for GETs with a deadline and a body limit; the body streams in and the
// exchange is cancelled as soon as it grows past the limit. Transport failures become the
// engine's HttpTransportError; every HTTP status is an answer.

#include "core/http_client.h"
#include "tilvex/sources/http.h"

#include <QObject>

#include <memory>

class MapEngineHttp : public tilvex::HttpClient {
 public:
  explicit MapEngineHttp(std::shared_ptr<http::Client> client);
  ~MapEngineHttp() override;
  tilvex::Future<tilvex::HttpResponse> get(const tilvex::HttpRequest& request) override;

 private:
  std::shared_ptr<http::Client> client_;
  std::unique_ptr<QObject> context_;
};

namespace map_engine_http {
// The engine's client over http_client::mapHttpClient(), made once; also set as the
// engine's default client for its network tile providers.
std::shared_ptr<tilvex::HttpClient> shared();
}  // namespace map_engine_http
