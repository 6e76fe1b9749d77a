/*
 * Fetches the bytes of one tile by trying the disk cache first and the tile provider second, and
 * remembers failures so that callers can hold back retries. A load takes a fresh entry, then an
 * expired one, then asks the provider; a caller holding expired bytes can follow with a refresh.
 * Downloaded data is not stored here until the caller hands it back through keep(), whereas a
 * missing tile is stored at once as an empty array. Callbacks may outlive the loader, so they
 * check a weak token before touching its members.
 */
#include "tilvex/sources/tile_byte_loader.h"

namespace tilvex {

using Bytes = std::optional<QByteArray>;

// An invalid future becomes a ready null one, so later code can chain on diskCache_ without
// checking it; null then means there is no disk cache. The clock is held by address and must
// outlive the loader.
TileByteLoader::TileByteLoader(VectorTileProviderPtr provider, Future<ByteCachePtr> diskCache, EngineClock* clock)
    : provider_(std::move(provider)),
      diskCache_(diskCache.isValid() ? std::move(diskCache) : Future<ByteCachePtr>::ready(nullptr)),
      clock_(&clockOr(clock)) {}

TileByteLoader::~TileByteLoader() = default;

// For tile 3/4/2 of a provider keyed "pmtiles:U" this gives "pmtiles:U/3/4/2". The arg() calls
// apply to the suffix alone, so a percent escape in the provider's key cannot be taken for a
// placeholder.
QString TileByteLoader::cacheKeyOf(const TileKey& key) const {
  return provider_->cacheKey() + QStringLiteral("/%1/%2/%3").arg(key.z).arg(key.x).arg(key.y);
}

// Runs fn once the cache is there, and drops it silently if opening failed or gave null, so writes
// and removals are best effort.
void TileByteLoader::withCache(std::function<void(const ByteCachePtr&)> fn) const {
  diskCache_.then(nullptr, [fn = std::move(fn)](const Future<ByteCachePtr>& f) {
    if (f.hasValue() && f.get()) fn(f.get());
  });
}

// A cache that failed to open counts as no cache, which sends load() straight to the provider.
static ByteCachePtr cacheOf(const Future<ByteCachePtr>& f) { return f.hasValue() ? f.get() : nullptr; }

// Does not consult throttled() itself; a caller that wants the retry delay has to ask first.
Future<TileBytesResult> TileByteLoader::load(const TileKey& key, const CancellationTokenPtr& cancelIn,
                                             IsDisposed isDisposed) {
  Promise<TileBytesResult> out;
  const CancellationTokenPtr cancel = tokenOrNone(cancelIn);
  const QString text = cacheKeyOf(key);
  // Asked again after each disk step, since the caller may have lost interest while that step was
  // pending.
  auto stop = [cancel, isDisposed] { return (isDisposed && isDisposed()) || cancel->isCancelled(); };
  std::weak_ptr<bool> alive = alive_;
  VectorTileProviderPtr provider = provider_;
  EngineClock* clock = clock_;

  // Works on its own copies of provider and clock, because the loader may be gone when this runs;
  // `this` is used only after the token check.
  auto askProvider = [this, alive, out, key, cancel, isDisposed, text, provider, clock](ByteCachePtr cache) mutable {
    provider->load(key, cancel).then(nullptr, [this, alive, out, key, isDisposed, text, cache,
                                               clock](const Future<TileResponse>& f) mutable {
      const TileResponse r = f.hasValue() ? f.get() : TileResponse::error();
      const bool disposed = isDisposed && isDisposed();
      switch (r.kind) {
        case TileResponse::Kind::Data:
          // Written to disk by keep() once the caller has decoded it.
          out.setValue(disposed ? TileBytesResult::unavailable() : TileBytesResult::downloaded(r.bytes));
          return;
        case TileResponse::Kind::NotFound:
          // The empty array marks the tile as absent, so a later load finds it on disk and answers
          // without a request.
          if (cache) cache->put(text, QByteArray());
          out.setValue(disposed ? TileBytesResult::unavailable() : TileBytesResult::absent(false));
          return;
        case TileResponse::Kind::Cancelled:
          out.setValue(TileBytesResult::unavailable());
          return;
        case TileResponse::Kind::Error:
          break;
      }
      if (!alive.expired()) failures_.insert(key, clock->nowMs());
      if (!cache) {
        out.setValue(TileBytesResult::unavailable());
        return;
      }
      // The earlier lookup found nothing, but an entry may have been written while the request
      // ran, so the disk gets a second chance.
      cache->getStale(text).then(nullptr, [out, isDisposed](const Future<Bytes>& g) mutable {
        const Bytes again = g.hasValue() ? g.get() : std::nullopt;
        if ((isDisposed && isDisposed()) || !again) {
          out.setValue(TileBytesResult::unavailable());
        } else if (again->isEmpty()) {
          out.setValue(TileBytesResult::absent(false));
        } else {
          out.setValue(TileBytesResult::cached(*again, false));
        }
      });
    });
  };

  diskCache_.then(nullptr, [out, stop, text, askProvider](const Future<ByteCachePtr>& cf) mutable {
    const ByteCachePtr cache = cacheOf(cf);
    if (stop()) {
      out.setValue(TileBytesResult::unavailable());
      return;
    }
    if (!cache) {
      askProvider(nullptr);
      return;
    }
    cache->get(text).then(nullptr, [out, stop, text, askProvider, cache](const Future<Bytes>& ff) mutable {
      if (stop()) {
        out.setValue(TileBytesResult::unavailable());
        return;
      }
      const Bytes fresh = ff.hasValue() ? ff.get() : std::nullopt;
      if (fresh) {
        out.setValue(fresh->isEmpty() ? TileBytesResult::absent(false) : TileBytesResult::cached(*fresh, false));
        return;
      }
      cache->getStale(text).then(nullptr, [out, stop, askProvider, cache](const Future<Bytes>& sf) mutable {
        if (stop()) {
          out.setValue(TileBytesResult::unavailable());
          return;
        }
        const Bytes old = sf.hasValue() ? sf.get() : std::nullopt;
        // Expired bytes are answered at once, flagged true, without asking the provider.
        if (old) {
          out.setValue(old->isEmpty() ? TileBytesResult::absent(true) : TileBytesResult::cached(*old, true));
          return;
        }
        askProvider(cache);
      });
    });
  });
  return out.future();
}

// An empty optional means there is nothing to change: the tile is unchanged, still absent, already
// being refreshed, or failed too recently. Disposal turns new data or a newly missing tile into
// the same answer.
Future<std::optional<TileBytesResult>> TileByteLoader::refresh(const TileKey& key, const QByteArray& staleBytes,
                                                               const CancellationTokenPtr& cancelIn,
                                                               IsDisposed isDisposed) {
  using Result = std::optional<TileBytesResult>;
  const std::int64_t now = clock_->nowMs();
  // With a delay of 500 ms and a failure at 1000, a call at 1400 is turned away and one at 1500
  // goes through.
  if (auto it = refreshFailures_.find(key); it != refreshFailures_.end() && now - *it < errorRetryDelayMs) {
    return Future<Result>::ready(std::nullopt);
  }
  if (refreshing_.contains(key)) return Future<Result>::ready(std::nullopt);
  // Marked before the request starts, so that the removal in the callback always comes after it,
  // even if the callback runs at once.
  refreshing_.insert(key);

  Promise<Result> out;
  const QString text = cacheKeyOf(key);
  std::weak_ptr<bool> alive = alive_;
  Future<ByteCachePtr> diskCache = diskCache_;
  EngineClock* clock = clock_;
  provider_->load(key, tokenOrNone(cancelIn))
      .then(nullptr, [this, alive, out, key, staleBytes, isDisposed, text, diskCache,
                      clock](const Future<TileResponse>& f) mutable {
        const TileResponse r = f.hasValue() ? f.get() : TileResponse::error();
        diskCache.then(nullptr, [this, alive, out, key, staleBytes, isDisposed, text, r,
                                 clock](const Future<ByteCachePtr>& cf) mutable {
          const ByteCachePtr cache = cacheOf(cf);
          const bool live = !alive.expired();
          // Comes before the switch so that every outcome, including errors and cancellation,
          // frees the key for another refresh.
          if (live) refreshing_.remove(key);
          const bool disposed = isDisposed && isDisposed();
          switch (r.kind) {
            case TileResponse::Kind::Data:
              if (live) {
                failures_.remove(key);
                refreshFailures_.remove(key);
              }
              if (r.bytes == staleBytes) {
                // Unchanged: the entry is rewritten, which makes it fresh again.
                if (cache) cache->put(text, r.bytes);
                out.setValue(std::nullopt);
                return;
              }
              // New bytes reach the disk through keep() once they decoded.
              out.setValue(disposed ? Result() : Result(TileBytesResult::downloaded(r.bytes)));
              return;
            case TileResponse::Kind::NotFound:
              if (cache) cache->put(text, QByteArray());
              if (live) {
                failures_.remove(key);
                refreshFailures_.remove(key);
              }
              // Empty stale bytes mean the caller already knew the tile was absent.
              if (disposed || staleBytes.isEmpty()) {
                out.setValue(std::nullopt);
              } else {
                out.setValue(TileBytesResult::absent(false));
              }
              return;
            case TileResponse::Kind::Error:
              // Kept apart from failures_, so a failed refresh does not make throttled() true for
              // the tile. Cancellation records nothing and may be retried at once.
              if (live) refreshFailures_.insert(key, clock->nowMs());
              out.setValue(TileBytesResult::unavailable());
              return;
            case TileResponse::Kind::Cancelled:
              out.setValue(TileBytesResult::unavailable());
              return;
          }
        });
      });
  return out.future();
}

// Yields bytes only when the entry has expired; a fresh entry gives an empty optional, just like a
// missing one. An expired absence marker comes back as an empty array.
Future<std::optional<QByteArray>> TileByteLoader::expiredBytes(const TileKey& key) {
  Promise<Bytes> out;
  const QString text = cacheKeyOf(key);
  diskCache_.then(nullptr, [out, text](const Future<ByteCachePtr>& cf) mutable {
    const ByteCachePtr cache = cacheOf(cf);
    if (!cache) {
      out.setValue(std::nullopt);
      return;
    }
    cache->get(text).then(nullptr, [out, text, cache](const Future<Bytes>& ff) mutable {
      if (ff.hasValue() && ff.get()) {
        out.setValue(std::nullopt);
        return;
      }
      cache->getStale(text).then(nullptr, [out](const Future<Bytes>& sf) mutable {
        out.setValue(sf.hasValue() ? sf.get() : std::nullopt);
      });
    });
  });
  return out.future();
}

bool TileByteLoader::throttled(const TileKey& key) const {
  auto it = failures_.find(key);
  if (it == failures_.end()) return false;
  return clock_->nowMs() - *it < errorRetryDelayMs;
}

// load() leaves an old failure in place when data arrives, so the caller clears it here.
void TileByteLoader::noteSuccess(const TileKey& key) { failures_.remove(key); }
void TileByteLoader::noteFailure(const TileKey& key) { failures_.insert(key, clock_->nowMs()); }

// Empty bytes stored here would read back as an absent tile.
void TileByteLoader::keep(const TileKey& key, const QByteArray& bytes) {
  const QString text = cacheKeyOf(key);
  withCache([text, bytes](const ByteCachePtr& cache) { cache->put(text, bytes); });
}

void TileByteLoader::discard(const TileKey& key) {
  const QString text = cacheKeyOf(key);
  withCache([text](const ByteCachePtr& cache) { cache->remove(text); });
}

void TileByteLoader::dispose() {
  failures_.clear();
  refreshing_.clear();
  refreshFailures_.clear();
}

}  // namespace tilvex
