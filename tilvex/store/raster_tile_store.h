#pragma once
// Serves the decoded images of one raster source: a process-wide memory cache per
// provider cache key, one load per tile, bytes through the byte loader, decoding on the
// UI thread (gzip-wrapped images too), a per-store set of tiles the source does not have,
// and background refresh of expired disk entries. Images are QImage values: every
// receiver holds its own implicitly shared handle, and dropping it releases it.

#include "tilvex/cache/lru_cache.h"
#include "tilvex/core/engine_clock.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/single_flight.h"
#include "tilvex/sources/http.h"
#include "tilvex/sources/tile_byte_loader.h"

#include <QImage>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace tilvex {

// A raster source of the style: a provider of image bytes and its tile size in pixels.
struct RasterTileSource {
  VectorTileProviderPtr provider;
  int tileSize = 512;
};

struct RasterTile {
  TileKey key;
  QImage image;
};

struct RasterTileStoreOptions {
  std::int64_t memoryCacheBytes = 25165824;  // 24 MiB per provider cache key
  Logger* logger = nullptr;
  EngineClock* clock = nullptr;
};

class RasterTileStore {
 public:
  using MemoryCache = LruCache<TileKey, QImage>;
  static constexpr std::int64_t kMemoryEntries = 128;

  RasterTileStore(Future<ByteCachePtr> diskCache, RasterTileSource source, RasterTileStoreOptions options = {});
  ~RasterTileStore();
  RasterTileStore(const RasterTileStore&) = delete;
  RasterTileStore& operator=(const RasterTileStore&) = delete;

  Future<std::optional<RasterTile>> obtain(const TileKey& key, const CancellationTokenPtr& token);
  std::optional<RasterTile> peek(const TileKey& key);
  std::optional<RasterTile> peekWithAncestors(const TileKey& key);
  bool knownAbsent(const TileKey& key) const { return absent_.contains(key); }
  std::optional<TileKey> dataKeyFor(const TileKey& display) const;
  void revalidateIfStale(const TileKey& display);
  void dispose();

  // Empties every raster memory cache of the process.
  static void clearMemoryCaches();

  std::function<void(const TileKey&)> onRefreshed;

  const RasterTileSource& source() const { return source_; }
  bool isDisposed() const { return disposed_; }
  TileByteLoader& loader() { return *loader_; }
  MemoryCache& memory() { return *memory_; }

  // Decodes image bytes (gunzipped first when they start with 1F 8B); none when broken
  // or larger than the engine accepts.
  static std::optional<QImage> decodeImage(const QByteArray& bytes);

 private:
  Future<std::optional<QImage>> _load(const TileKey& key, const CancellationTokenPtr& token);
  std::optional<QImage> _decode(const TileKey& key, const QByteArray& bytes);
  void _startRevalidation(const TileKey& key, const QByteArray& oldBytes);
  Future<bool> _revalidate(const TileKey& key, const QByteArray& oldBytes);

  RasterTileSource source_;
  std::unique_ptr<TileByteLoader> loader_;
  Logger* logger_;
  std::shared_ptr<MemoryCache> memory_;
  SingleFlight<TileKey, std::optional<QImage>> flights_;
  QSet<TileKey> absent_;
  CancellationTokenPtr token_ = CancellationToken::create();
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilvex
