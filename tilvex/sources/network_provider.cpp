/*
 * Turns a tile key into a URL and repeats an HTTP request for it until the outcome is data, not
 * found, error or cancelled. load() groups callers by URL and _load() starts a loop, in which
 * step() sends, answered() sorts the result and failed() plans another step() or gives up. Failed
 * requests come out as error responses with a log line, not as failed futures.
 */
#include "tilvex/sources/network_provider.h"

namespace tilvex {

// Holds copies of what it needs instead of the provider, and its pending callbacks keep it alive.
// shared_from_this() requires that a shared_ptr owns it before step() runs.
struct NetworkVectorTileProvider::Loop : std::enable_shared_from_this<Loop> {
  QString url;
  HttpHeaders headers;
  HttpClientPtr client;
  Logger* logger = nullptr;
  EngineClock* clock = nullptr;
  CancellationTokenPtr token;
  Promise<TileResponse> out;
  int attempt = 0;

  void step() {
    if (token->isCancelled()) {
      out.setValue(TileResponse::cancelled());
      return;
    }
    HttpRequest request;
    // Strict parsing makes a malformed URL invalid; checkedGet() reports that as a transport
    // failure, which is retried like the others.
    request.url = QUrl(url, QUrl::StrictMode);
    request.headers = headers;
    request.timeoutMs = source_limits::kTileTimeoutMs;
    request.maxBodyBytes = source_limits::kTileBodyBytes;
    auto self = shared_from_this();
    checkedGet(*client, request).then(nullptr, [self](const Future<HttpResponse>& f) { self->answered(f); });
  }

  void answered(const Future<HttpResponse>& f) {
    // An answer that arrives after cancellation is dropped, whatever its status.
    if (token->isCancelled()) {
      out.setValue(TileResponse::cancelled());
      return;
    }
    if (f.hasError()) {
      failed(errorText(f.error()));
      return;
    }
    const HttpResponse& r = f.get();
    switch (r.status) {
      case 200:
        out.setValue(r.body.isEmpty() ? TileResponse::notFound() : TileResponse::data(r.body));
        return;
      case 204:
      case 404:
      case 410:
        out.setValue(TileResponse::notFound());
        return;
      case 401:
      case 403:
        logger->warn(QStringLiteral("tile request unauthorized (%1): %2").arg(r.status).arg(url_mask::redact(url)));
        out.setValue(TileResponse::error());
        return;
      default:
        failed(QStringLiteral("HTTP %1").arg(r.status));
    }
  }

  void failed(const QString& error) {
    if (attempt >= NetworkVectorTileProvider::kRetries) {
      // Masked separately, because masking a key at the end of the URL would swallow the error
      // text joined behind it.
      logger->warn(QStringLiteral("tile request failed: %1 (%2)").arg(url_mask::redact(url), url_mask::redact(error)));
      out.setValue(TileResponse::error());
      return;
    }
    // Attempt 0 waits 250 ms and attempt 1 waits 500 ms; the third failure finds attempt at 2 and
    // gives up above.
    const std::int64_t wait = 250LL << attempt;
    ++attempt;
    auto self = shared_from_this();
    clock->schedule(wait, nullptr, [self] { self->step(); });
  }
};

NetworkVectorTileProvider::NetworkVectorTileProvider(QString urlTemplate, int maxZoom, int minZoom,
                                                     HttpClientPtr client, Logger* logger, EngineClock* clock)
    : urlTemplate_(std::move(urlTemplate)),
      maxZoom_(maxZoom),
      minZoom_(minZoom),
      logger_(&loggerOr(logger)),
      clock_(&clockOr(clock)),
      client_(client ? std::move(client) : makeDefaultHttpClient(nullptr)) {}

QString NetworkVectorTileProvider::_url(const TileKey& key) const {
  QString url = urlTemplate_;
  // Replaces each occurrence. "/{z}/{x}/{y}.pbf" with z 3, x 4 and y 2 gives "/3/4/2.pbf".
  url.replace(QStringLiteral("{z}"), QString::number(key.z));
  url.replace(QStringLiteral("{x}"), QString::number(key.x));
  url.replace(QStringLiteral("{y}"), QString::number(key.y));
  return url;
}

Future<TileResponse> NetworkVectorTileProvider::load(const TileKey& key, const CancellationTokenPtr& cancel) {
  const QString url = _url(key);
  return flights_.run(
      url, [this, url](const CancellationTokenPtr& token) { return _load(url, token); }, cancel);
}

Future<TileResponse> NetworkVectorTileProvider::_load(const QString& url, const CancellationTokenPtr& token) {
  // Null when neither the caller nor the default factory supplied a client.
  if (!client_) {
    logger_->warn(QStringLiteral("tile request failed: %1 (no HTTP client)").arg(url_mask::redact(url)));
    return Future<TileResponse>::ready(TileResponse::error());
  }
  auto loop = std::make_shared<Loop>();
  loop->url = url;
  loop->headers = headers_;
  loop->client = client_;
  loop->logger = logger_;
  loop->clock = clock_;
  loop->token = token;
  auto result = loop->out.future();
  loop->step();
  return result;
}

}  // namespace tilvex
