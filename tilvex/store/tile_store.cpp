/*
 * Answers tile keys with prepared tiles from a shared memory cache or through one load per key. A
 * load has two asynchronous steps, bytes from the loader and then preparation on the executor, and
 * only a tile that passes both is kept in memory and, if fresh, on disk. Expired bytes are
 * prepared and served first, then _revalidate() runs the same two steps on the source's answer and
 * reports through onRefreshed. A tile the source lacks is held in memory as an empty placeholder,
 * so null means no answer. Callbacks of both steps check alive_ and disposed_ before using the
 * store.
 */
#include "tilvex/store/tile_store.h"

#include "tilvex/store/kept_tile.h"
#include "tilvex/store/stale_revalidation.h"

#include <QHash>

#include <algorithm>

namespace tilvex {

namespace {
QHash<QString, std::shared_ptr<TileStore::MemoryCache>>& memoryCaches() {
  static QHash<QString, std::shared_ptr<TileStore::MemoryCache>> caches;
  return caches;
}
}  // namespace

// Names and keys are sorted so that equal wishes give equal signatures whatever their hash order.
// With cache key k, layer water wanting name and class, and layer roads without a key set, the
// result is k|roads:*|water:class,name. An empty set leaves nothing after the colon, which keeps
// it apart from the star.
QString TileStore::_memorySignature(const QString& cacheKey, const WantedLayers& wanted) {
  QStringList names = wanted.keys();
  std::sort(names.begin(), names.end());  // code-unit order
  QString out = cacheKey;
  for (const QString& name : names) {
    out += QLatin1Char('|') + name + QLatin1Char(':');
    const auto& keys = wanted.value(name);
    if (!keys) {
      out += QLatin1Char('*');
    } else {
      QStringList sorted(keys->begin(), keys->end());
      std::sort(sorted.begin(), sorted.end());
      out += sorted.join(QLatin1Char(','));
    }
  }
  return out;
}

// Stores with equal signatures get the same cache, and the one created last sets its budget. Cost
// is the figure each prepared tile carries, and a null tile costs 0.
std::shared_ptr<TileStore::MemoryCache> TileStore::_memoryCacheFor(const QString& signature, std::int64_t maxCost) {
  auto& caches = memoryCaches();
  auto it = caches.find(signature);
  if (it == caches.end()) {
    MemoryCache::Options options;
    options.maxCost = maxCost;
    options.costOf = [](const PreparedTilePtr& t) { return t ? t->cost : 0; };
    it = caches.insert(signature, std::make_shared<MemoryCache>(kMemoryEntries, std::move(options)));
  } else {
    (*it)->setMaxCost(maxCost);
  }
  return *it;
}

// Members are initialised in the order they are declared: memory_ reads provider_ and wanted_, and
// loader_ reads provider_, so those two must stay declared ahead of them.
TileStore::TileStore(Future<ByteCachePtr> diskCache, PlatformExecutor* executor, WantedLayers wanted,
                     VectorTileProviderPtr provider, TileStoreOptions options)
    : provider_(std::move(provider)),
      executor_(executor),
      wanted_(std::move(wanted)),
      loader_(std::make_unique<TileByteLoader>(provider_, std::move(diskCache), options.clock)),
      logger_(&loggerOr(options.logger)),
      tileOffset_(options.tileOffset),
      memory_(_memoryCacheFor(_memorySignature(provider_->cacheKey(), wanted_), options.memoryCacheBytes)) {}

TileStore::~TileStore() {
  if (!disposed_) dispose();
}

// Builds the placeholder for a tile the source does not have. Its cost of 64 is so small that 256
// of them, a full cache, take 16,384 of the budget.
PreparedTilePtr TileStore::absentTile(const TileKey& key) const {
  auto tile = std::make_shared<PreparedTile>();
  tile->key = key;
  tile->cost = kAbsentCost;
  return tile;
}

// Null means not in memory. A known absent tile gives its non-null placeholder, so callers must
// not take non-null to mean there is something to draw.
PreparedTilePtr TileStore::peek(const TileKey& key) { return memory_->get(key).value_or(nullptr); }

PreparedTilePtr TileStore::peekWithAncestors(const TileKey& key) {
  return tile_zoom::findWithAncestors(key, provider_->minZoom(), [this](const TileKey& k) { return peek(k); });
}

std::optional<TileKey> TileStore::dataKeyFor(const TileKey& display) const {
  return tile_zoom::dataKeyForDisplay(display, tileOffset_, provider_->minZoom(), provider_->maxZoom());
}

// A placeholder in memory is a hit too, so a known absent tile is not asked for again. Callers
// that join a running flight share its load, which keeps the priority of the caller that started
// it.
Future<PreparedTilePtr> TileStore::obtain(const TileKey& key, const CancellationTokenPtr& token, int priority) {
  if (auto hit = memory_->get(key)) return Future<PreparedTilePtr>::ready(*hit);
  if (loader_->throttled(key)) return Future<PreparedTilePtr>::ready(nullptr);
  return flights_.run(
      key, [this, key, priority](const CancellationTokenPtr& flightToken) { return _load(key, priority, flightToken); },
      token);
}

Future<PreparedTilePtr> TileStore::_load(const TileKey& key, int priority, const CancellationTokenPtr& token) {
  if (disposed_) return Future<PreparedTilePtr>::ready(nullptr);
  std::weak_ptr<bool> alive = alive_;
  Promise<PreparedTilePtr> out;
  loader_->load(key, token, [alive, this] { return alive.expired() || disposed_; })
      .then(nullptr, [this, alive, out, key, priority, token](const Future<TileBytesResult>& f) mutable {
        // alive comes first because disposed_ is read through this, which is no longer valid once
        // the store is destroyed.
        if (alive.expired() || disposed_) {
          out.setValue(nullptr);
          return;
        }
        const TileBytesResult r = f.hasValue() ? f.get() : TileBytesResult::unavailable();
        switch (r.kind) {
          case TileBytesResult::Kind::Unavailable:
            out.setValue(nullptr);
            return;
          case TileBytesResult::Kind::Absent: {
            auto tile = absentTile(key);
            // Stored before the refresh starts, because _revalidate() may remove or replace it.
            memory_->put(key, tile);
            if (r.stale) _startRevalidation(key, QByteArray(), priority);
            out.setValue(tile);
            return;
          }
          case TileBytesResult::Kind::Loaded:
            break;
        }
        // executor_ is a QPointer and turns null when the executor is destroyed, so it is checked
        // after the wait for bytes. The key is not throttled here, as the bytes themselves did not
        // fail.
        if (!executor_ || executor_->isDisposed()) {
          out.setValue(nullptr);
          return;
        }
        PrepareInput input{key.z, key.x, key.y, r.bytes, wanted_};
        executor_->prepare(std::move(input), token, priority)
            .then(nullptr, [this, alive, out, key, priority, token, r](const Future<PreparedTilePtr>& pf) mutable {
              // Preparation is a second wait, so the store may have gone since the check above.
              if (alive.expired() || disposed_) {
                out.setValue(nullptr);
                return;
              }
              const PreparedTilePtr prepared = pf.hasValue() ? pf.get() : nullptr;
              if (prepared && !prepared->overLimit) {
                // r.fromDisk keeps bytes that came from the disk from being written back to it.
                keepLoadedTile(*memory_, *loader_, key, prepared, r.bytes, r.fromDisk);
                if (r.stale) _startRevalidation(key, r.bytes, priority);
                out.setValue(prepared);
                return;
              }
              // A cancelled preparation says nothing about the bytes, so the key is not throttled
              // and the disk entry stays. A tile over the limits is a real verdict and counts as a
              // failure even if the token was cancelled meanwhile.
              if (!prepared && token->isCancelled()) {
                out.setValue(nullptr);
                return;
              }
              // Bytes that do not decode, or that the decoder refused over its limits, are a
              // failed load: kept nowhere, asked for again once the key's wait is over (the
              // server may mend them), its ancestors drawn in its place meanwhile.
              loader_->noteFailure(key);
              if (r.fromDisk) {
                // The entry goes, so the next load asks the source.
                loader_->discard(key);
              }
              out.setValue(nullptr);
            });
      });
  return out.future();
}

void TileStore::_startRevalidation(const TileKey& key, const QByteArray& oldBytes, int priority) {
  logRevalidationFailure(_revalidate(key, oldBytes, priority), logger_, key);
}

// Uses the store's token_ rather than a caller's, so the refresh outlives the request that set it
// off and ends with dispose(). False means memory was given no new tile; an error is passed on for
// the log.
Future<bool> TileStore::_revalidate(const TileKey& key, const QByteArray& oldBytes, int priority) {
  std::weak_ptr<bool> alive = alive_;
  Promise<bool> out;
  auto isDisposed = [alive, this] { return alive.expired() || disposed_; };
  loader_->refresh(key, oldBytes, token_, isDisposed)
      .then(nullptr, [this, alive, out, key, oldBytes, priority](const Future<std::optional<TileBytesResult>>& f) mutable {
        if (f.hasError()) {
          out.setError(f.error());
          return;
        }
        const auto& result = f.get();
        // An empty result means the loader found nothing to do, so memory keeps what it has.
        if (!result || alive.expired() || disposed_) {
          out.setValue(false);
          return;
        }
        switch (result->kind) {
          case TileBytesResult::Kind::Unavailable:
            // Empty oldBytes mean memory holds a placeholder from an expired absent entry. It is
            // removed so that a later obtain() goes to the loader; a real old tile stays in use.
            if (oldBytes.isEmpty()) memory_->remove(key);
            out.setValue(false);
            return;
          case TileBytesResult::Kind::Absent:
            // The placeholder replaces the old tile, so peek() stops returning content the source
            // no longer has.
            memory_->put(key, absentTile(key));
            if (onRefreshed) onRefreshed(key);
            out.setValue(true);
            return;
          case TileBytesResult::Kind::Loaded:
            break;
        }
        if (!executor_ || executor_->isDisposed()) {
          out.setValue(false);
          return;
        }
        // Copied out because result refers into the future handed to this callback, while the
        // bytes are needed again after preparation to be written to disk.
        const QByteArray bytes = result->bytes;
        executor_->prepare(PrepareInput{key.z, key.x, key.y, bytes, wanted_}, token_, priority)
            .then(nullptr, [this, alive, out, key, bytes](const Future<PreparedTilePtr>& pf) mutable {
              if (alive.expired() || disposed_) {
                out.setValue(false);
                return;
              }
              const PreparedTilePtr prepared = pf.hasValue() ? pf.get() : nullptr;
              if (!prepared || prepared->overLimit) {
                // Refused or undecodable: what memory and the disk held stays.
                if (prepared || !token_->isCancelled()) loader_->noteFailure(key);
                out.setValue(false);
                return;
              }
              keepLoadedTile(*memory_, *loader_, key, prepared, bytes, false);  // fresh from the source
              // Memory already holds the new tile here, so a listener can fetch it with peek().
              if (onRefreshed) onRefreshed(key);
              out.setValue(true);
            });
      });
  return out.future();
}

void TileStore::revalidateIfStale(const TileKey& display) {
  const auto dataKey = dataKeyFor(display);
  if (!dataKey || disposed_) return;
  // Covers only tiles missing from memory. One that _load() put there from an expired entry,
  // placeholder or not, already had its refresh started.
  if (memory_->contains(*dataKey)) return;
  const TileKey key = *dataKey;
  std::weak_ptr<bool> alive = alive_;
  revalidateExpiredBytes(
      *loader_, key, logger_, [alive, this] { return alive.expired() || disposed_; },
      [this, key](const QByteArray& bytes) { return _revalidate(key, bytes, 0); });
}

// Later calls do nothing. The flag is set first so that callbacks run by the cancellation see it.
// The shared memory cache and the executor, which the store does not own, are left alone.
void TileStore::dispose() {
  if (disposed_) return;
  disposed_ = true;
  token_->cancel();
  flights_.clear();
  loader_->dispose();
}

}  // namespace tilvex
