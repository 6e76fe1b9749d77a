#pragma once
// Serves the prepared data tiles of one vector source of one map layer: a process-wide
// memory cache per signature (provider cache key and wanted properties), one load per
// tile however many callers wait, bytes through the byte loader, preparation on the
// layer's executor, and background refresh of tiles that came from an expired disk
// entry. Bytes fresh from the source reach the disk only after they prepared.

#include "tilvex/cache/lru_cache.h"
#include "tilvex/core/engine_clock.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/single_flight.h"
#include "tilvex/pipeline/platform_executor.h"
#include "tilvex/pipeline/prepared_tile.h"
#include "tilvex/sources/http.h"
#include "tilvex/sources/tile_byte_loader.h"

#include <functional>
#include <memory>
#include <optional>

namespace tilvex {

struct TileStoreOptions {
  std::int64_t memoryCacheBytes = 25165824;  // 24 MiB per signature
  std::int64_t tileOffset = -1;              // display zoom -> data zoom
  Logger* logger = nullptr;
  EngineClock* clock = nullptr;
};

class TileStore {
 public:
  using MemoryCache = LruCache<TileKey, PreparedTilePtr>;
  static constexpr std::int64_t kMemoryEntries = 256;
  static constexpr std::int64_t kAbsentCost = 64;

  TileStore(Future<ByteCachePtr> diskCache, PlatformExecutor* executor, WantedLayers wanted,
            VectorTileProviderPtr provider, TileStoreOptions options = {});
  ~TileStore();
  TileStore(const TileStore&) = delete;
  TileStore& operator=(const TileStore&) = delete;

  // The prepared tile, or null for none (cancelled, failed or refused by the decoder's
  // limits, throttled, or disposed).
  Future<PreparedTilePtr> obtain(const TileKey& key, const CancellationTokenPtr& token, int priority);
  PreparedTilePtr peek(const TileKey& key);
  PreparedTilePtr peekWithAncestors(const TileKey& key);
  std::optional<TileKey> dataKeyFor(const TileKey& display) const;
  void revalidateIfStale(const TileKey& display);
  void dispose();

  // Called when a background refresh put a new tile into memory for that data key.
  std::function<void(const TileKey&)> onRefreshed;

  const VectorTileProviderPtr& provider() const { return provider_; }
  const WantedLayers& wanted() const { return wanted_; }
  bool isDisposed() const { return disposed_; }
  TileByteLoader& loader() { return *loader_; }
  MemoryCache& memory() { return *memory_; }

  static QString _memorySignature(const QString& cacheKey, const WantedLayers& wanted);
  // The shared cache of a signature (created on first use; never removed).
  static std::shared_ptr<MemoryCache> _memoryCacheFor(const QString& signature, std::int64_t maxCost);

 private:
  Future<PreparedTilePtr> _load(const TileKey& key, int priority, const CancellationTokenPtr& token);
  void _startRevalidation(const TileKey& key, const QByteArray& oldBytes, int priority);
  Future<bool> _revalidate(const TileKey& key, const QByteArray& oldBytes, int priority);
  PreparedTilePtr absentTile(const TileKey& key) const;

  VectorTileProviderPtr provider_;
  QPointer<PlatformExecutor> executor_;
  WantedLayers wanted_;
  std::unique_ptr<TileByteLoader> loader_;
  Logger* logger_;
  std::int64_t tileOffset_;
  std::shared_ptr<MemoryCache> memory_;
  SingleFlight<TileKey, PreparedTilePtr> flights_;
  CancellationTokenPtr token_ = CancellationToken::create();
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilvex
