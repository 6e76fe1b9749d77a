#pragma once
// Fetches each tile over HTTP from a URL template with "{z}", "{x}" and "{y}".
// Statuses: 200 with a body -> data; 200 empty, 204, 404, 410 -> not found; 401, 403 ->
// error at once; anything else and transport failures -> up to three attempts, 250 ms
// then 500 ms apart. Concurrent loads of one URL share one request loop.

#include "tilvex/core/engine_clock.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/single_flight.h"
#include "tilvex/sources/http.h"
#include "tilvex/sources/tile_provider.h"

#include <QObject>

namespace tilvex {

class NetworkVectorTileProvider final : public VectorTileProvider {
 public:
  // client: the provider's own HTTP client; null -> makeDefaultHttpClient(nullptr).
  NetworkVectorTileProvider(QString urlTemplate, int maxZoom, int minZoom, HttpClientPtr client = nullptr,
                            Logger* logger = nullptr, EngineClock* clock = nullptr);

  Future<TileResponse> load(const TileKey& key, const CancellationTokenPtr& cancel) override;
  QString cacheKey() const override { return urlTemplate_; }
  int minZoom() const override { return minZoom_; }
  int maxZoom() const override { return maxZoom_; }

  const QString& urlTemplate() const { return urlTemplate_; }
  QString _url(const TileKey& key) const;

  static constexpr int kRetries = 2;

 private:
  struct Loop;
  Future<TileResponse> _load(const QString& url, const CancellationTokenPtr& token);

  QString urlTemplate_;
  HttpHeaders headers_;
  int maxZoom_;
  int minZoom_;
  Logger* logger_;
  EngineClock* clock_;
  HttpClientPtr client_;
  SingleFlight<QString, TileResponse> flights_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilvex
