#pragma once
// Puts the tile disk cache in front of one provider: a fresh entry answers at once, an
// expired one is served at once and revalidated by the caller, otherwise the provider is
// asked. Bytes reach the disk only once the caller has decoded them (keep()); absent
// tiles are stored as empty entries straight away, and entries that do not decode are
// dropped (discard()). Recent failures throttle a key for 15 s.

#include "tilvex/core/engine_clock.h"
#include "tilvex/core/tile_key.h"
#include "tilvex/sources/disk_cache.h"
#include "tilvex/sources/tile_provider.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

namespace tilvex {

struct TileBytesResult {
  enum class Kind {
    Loaded,       // bytes (never empty), stale
    Absent,       // the tile is known not to exist; stale
    Unavailable,  // no answer now (cancelled, disposed, or failed with nothing on disk)
  };
  Kind kind = Kind::Unavailable;
  QByteArray bytes;
  bool stale = false;
  // Loaded bytes came from the disk cache (true) or fresh from the provider (false).
  bool fromDisk = false;

  // Bytes fresh from the provider.
  static TileBytesResult downloaded(QByteArray bytes) { return {Kind::Loaded, std::move(bytes), false, false}; }
  // Bytes from the disk cache, stale when past their lifetime.
  static TileBytesResult cached(QByteArray bytes, bool stale) { return {Kind::Loaded, std::move(bytes), stale, true}; }
  static TileBytesResult absent(bool stale) { return {Kind::Absent, {}, stale, false}; }
  static TileBytesResult unavailable() { return {}; }
};

class TileByteLoader {
 public:
  static constexpr std::int64_t errorRetryDelayMs = 15000;

  TileByteLoader(VectorTileProviderPtr provider, Future<ByteCachePtr> diskCache, EngineClock* clock = nullptr);
  ~TileByteLoader();

  using IsDisposed = std::function<bool()>;

  Future<TileBytesResult> load(const TileKey& key, const CancellationTokenPtr& cancel, IsDisposed isDisposed);
  // None (nullopt) means nothing to do.
  Future<std::optional<TileBytesResult>> refresh(const TileKey& key, const QByteArray& staleBytes,
                                                 const CancellationTokenPtr& cancel, IsDisposed isDisposed);
  Future<std::optional<QByteArray>> expiredBytes(const TileKey& key);

  bool throttled(const TileKey& key) const;
  void noteSuccess(const TileKey& key);
  void noteFailure(const TileKey& key);

  // Writes bytes that the caller decoded as the key's entry (the disk write is not
  // awaited). Bytes served from disk need not be kept again.
  void keep(const TileKey& key, const QByteArray& bytes);
  // Drops the key's entry: its bytes did not decode, so the next load asks the source.
  void discard(const TileKey& key);

  void dispose();
  QString cacheKeyOf(const TileKey& key) const;
  const VectorTileProviderPtr& provider() const { return provider_; }

 private:
  void withCache(std::function<void(const ByteCachePtr&)> fn) const;

  VectorTileProviderPtr provider_;
  Future<ByteCachePtr> diskCache_;
  EngineClock* clock_;
  QHash<TileKey, std::int64_t> failures_;
  QSet<TileKey> refreshing_;
  QHash<TileKey, std::int64_t> refreshFailures_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilvex
