/*
 * Answers tile keys with decoded images, looking first in memory, then in the set of known absent
 * tiles, and then running one shared load through the byte loader. obtain() leads to _load(),
 * which decodes the bytes, fills the memory cache and, if they had expired, passes them to
 * _revalidate() while the old image is already served. Stores whose providers have equal cache
 * keys share a memory cache, but absent marks belong to one store. Loader callbacks can run after
 * the store is gone, so they test alive_ and disposed_ before using other members.
 */
#include "tilvex/store/raster_tile_store.h"

#include "tilvex/store/kept_tile.h"
#include "tilvex/store/stale_revalidation.h"

#include "tilvex/pipeline/gunzip.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QTimer>

namespace tilvex {

namespace {
QHash<QString, std::shared_ptr<RasterTileStore::MemoryCache>>& memoryCaches() {
  static QHash<QString, std::shared_ptr<RasterTileStore::MemoryCache>> caches;
  return caches;
}

// A cache that already exists takes the new budget, so the store created last sets it for all
// stores sharing the key. Cost is 4 bytes a pixel: a 512 x 512 image costs 1,048,576, so the
// default 24 MiB holds 24 of them, well before the 128-entry cap is reached.
std::shared_ptr<RasterTileStore::MemoryCache> cacheFor(const QString& key, std::int64_t maxCost) {
  auto& caches = memoryCaches();
  auto it = caches.find(key);
  if (it == caches.end()) {
    RasterTileStore::MemoryCache::Options options;
    options.maxCost = maxCost;
    options.costOf = [](const QImage& image) { return std::int64_t(image.width()) * image.height() * 4; };
    it = caches.insert(key, std::make_shared<RasterTileStore::MemoryCache>(RasterTileStore::kMemoryEntries,
                                                                           std::move(options)));
  } else {
    (*it)->setMaxCost(maxCost);
  }
  return *it;
}
}  // namespace

// loader_ and memory_ are built from source_.provider, so source_ must stay declared before them
// and its provider must not be null.
RasterTileStore::RasterTileStore(Future<ByteCachePtr> diskCache, RasterTileSource source,
                                 RasterTileStoreOptions options)
    : source_(std::move(source)),
      loader_(std::make_unique<TileByteLoader>(source_.provider, std::move(diskCache), options.clock)),
      logger_(&loggerOr(options.logger)),
      memory_(cacheFor(source_.provider->cacheKey(), options.memoryCacheBytes)) {}

RasterTileStore::~RasterTileStore() {
  if (!disposed_) dispose();
}

// Empties the caches but leaves them in the map, so stores holding one go on sharing it. Absent
// marks stay, as they live in the stores.
void RasterTileStore::clearMemoryCaches() {
  for (auto& cache : memoryCaches()) cache->clear();
}

std::optional<RasterTile> RasterTileStore::peek(const TileKey& key) {
  if (auto hit = memory_->get(key)) return RasterTile{key, *hit};
  return std::nullopt;
}

std::optional<RasterTile> RasterTileStore::peekWithAncestors(const TileKey& key) {
  return tile_zoom::findWithAncestors(key, source_.provider->minZoom(), [this](const TileKey& k) { return peek(k); });
}

// Tiles larger than 256 pixels use a zoom offset of -1, so a 512-pixel source serves display zoom
// 10 from data zoom 9, within the provider's zoom range. Smaller tiles use offset 0.
std::optional<TileKey> RasterTileStore::dataKeyFor(const TileKey& display) const {
  return tile_zoom::dataKeyForDisplay(display, source_.tileSize > 256 ? -1 : 0, source_.provider->minZoom(),
                                      source_.provider->maxZoom(), true);
}

std::optional<QImage> RasterTileStore::decodeImage(const QByteArray& bytes) {
  QByteArray plain;
  try {
    // The unpacked form is capped at 32 MiB, four times the 8 MiB allowed for a served body. An
    // exception here means no image, not an error for the caller.
    plain = prepare_gunzip_io::maybeGunzip(bytes, std::size_t(source_limits::kTileBodyBytes) * 4);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  QBuffer buffer(&plain);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size is read before any pixels are decoded, so an oversized image is refused early: 2048 x
  // 2048 passes, 4096 x 1025 does not. A format that does not tell its size gives an invalid one
  // and is measured after read() instead.
  const QSize size = reader.size();
  if (size.isValid() && std::int64_t(size.width()) * size.height() > source_limits::kRasterImagePixels) {
    return std::nullopt;
  }
  // The limit is in megabytes: 4,194,304 pixels of 4 bytes make 16, and the extra one gives 17.
  reader.setAllocationLimit(int(source_limits::kRasterImagePixels * 4 / (1024 * 1024)) + 1);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (std::int64_t(image.width()) * image.height() > source_limits::kRasterImagePixels) return std::nullopt;
  return image;
}

// Undecodable bytes count as a failure of the key, so obtain() answers none while throttled()
// holds. Success is noted later, in keepLoadedTile().
std::optional<QImage> RasterTileStore::_decode(const TileKey& key, const QByteArray& bytes) {
  auto image = decodeImage(bytes);
  if (!image) loader_->noteFailure(key);
  return image;
}

Future<std::optional<RasterTile>> RasterTileStore::obtain(const TileKey& key, const CancellationTokenPtr& token) {
  using Result = std::optional<RasterTile>;
  // Memory comes first, so an image already held is served even while its key is throttled or the
  // store is disposed.
  if (auto hit = peek(key)) return Future<Result>::ready(hit);
  if (absent_.contains(key)) return Future<Result>::ready(std::nullopt);
  if (loader_->throttled(key)) return Future<Result>::ready(std::nullopt);
  Promise<Result> out;
  flights_.run(key, [this, key](const CancellationTokenPtr& t) { return _load(key, t); }, token)
      .then(nullptr, [out, key](const Future<std::optional<QImage>>& f) mutable {
        // A failed flight and one without an image look the same to the caller: the future gives
        // none, never an error.
        if (!f.hasValue() || !f.get()) {
          out.setValue(std::nullopt);
          return;
        }
        out.setValue(RasterTile{key, *f.get()});
      });
  return out.future();
}

Future<std::optional<QImage>> RasterTileStore::_load(const TileKey& key, const CancellationTokenPtr& token) {
  using Result = std::optional<QImage>;
  if (disposed_) return Future<Result>::ready(std::nullopt);
  std::weak_ptr<bool> alive = alive_;
  Promise<Result> out;
  loader_->load(key, token, [alive, this] { return alive.expired() || disposed_; })
      .then(nullptr, [this, alive, out, key](const Future<TileBytesResult>& f) mutable {
        // alive must be tested first, because reading disposed_ goes through this, which dangles
        // once the store is destroyed.
        if (alive.expired() || disposed_) {
          out.setValue(std::nullopt);
          return;
        }
        const TileBytesResult r = f.hasValue() ? f.get() : TileBytesResult::unavailable();
        switch (r.kind) {
          case TileBytesResult::Kind::Unavailable:
            out.setValue(std::nullopt);
            return;
          case TileBytesResult::Kind::Absent:
            // Marked before the refresh starts, because _revalidate() may take the mark away
            // again.
            absent_.insert(key);
            if (r.stale) _startRevalidation(key, QByteArray());
            out.setValue(std::nullopt);
            return;
          case TileBytesResult::Kind::Loaded:
            break;
        }
        auto image = _decode(key, r.bytes);
        if (!image) {
          if (r.fromDisk) loader_->discard(key);
          out.setValue(std::nullopt);
          return;
        }
        // The old image goes into memory before the refresh starts, so it cannot overwrite the
        // newer one.
        keepLoadedTile(*memory_, *loader_, key, *image, r.bytes, r.fromDisk);
        if (r.stale) _startRevalidation(key, r.bytes);
        out.setValue(image);
      });
  return out.future();
}

void RasterTileStore::_startRevalidation(const TileKey& key, const QByteArray& oldBytes) {
  logRevalidationFailure(_revalidate(key, oldBytes), logger_, key);
}

// Runs under the store's own token_, so a caller that cancels its request does not stop the
// refresh; dispose() does. The result is true only if memory or the absent mark was updated from
// the source's answer.
Future<bool> RasterTileStore::_revalidate(const TileKey& key, const QByteArray& oldBytes) {
  std::weak_ptr<bool> alive = alive_;
  Promise<bool> out;
  loader_->refresh(key, oldBytes, token_, [alive, this] { return alive.expired() || disposed_; })
      .then(nullptr, [this, alive, out, key, oldBytes](const Future<std::optional<TileBytesResult>>& f) mutable {
        if (f.hasError()) {
          out.setError(f.error());
          return;
        }
        const auto& result = f.get();
        if (!result || alive.expired() || disposed_) {
          out.setValue(false);
          return;
        }
        switch (result->kind) {
          case TileBytesResult::Kind::Unavailable:
            // Empty oldBytes mean the expired entry said the tile was absent. With no fresh answer
            // the mark is lifted, so a later obtain() goes to the loader again; an old image would
            // simply stay in memory.
            if (oldBytes.isEmpty()) absent_.remove(key);
            out.setValue(false);
            return;
          case TileBytesResult::Kind::Absent:
            absent_.insert(key);
            memory_->remove(key);
            if (onRefreshed) onRefreshed(key);
            out.setValue(true);
            return;
          case TileBytesResult::Kind::Loaded:
            break;
        }
        auto image = _decode(key, result->bytes);
        if (!image) {
          out.setValue(false);
          return;
        }
        // A mark left behind would make obtain() answer none as soon as the new image fell out of
        // memory.
        absent_.remove(key);
        keepLoadedTile(*memory_, *loader_, key, *image, result->bytes, false);  // fresh from the source
        // Called after memory is updated, so a listener that calls peek() finds the new image.
        if (onRefreshed) onRefreshed(key);
        out.setValue(true);
      });
  return out.future();
}

void RasterTileStore::revalidateIfStale(const TileKey& display) {
  const auto dataKey = dataKeyFor(display);
  if (!dataKey || disposed_) return;
  // An image in memory needs nothing here: if it came from an expired entry, _load() already
  // started its refresh.
  if (memory_->contains(*dataKey)) return;
  const TileKey key = *dataKey;
  std::weak_ptr<bool> alive = alive_;
  revalidateExpiredBytes(
      *loader_, key, logger_, [alive, this] { return alive.expired() || disposed_; },
      [this, key](const QByteArray& bytes) { return _revalidate(key, bytes); });
}

void RasterTileStore::dispose() {
  if (disposed_) return;
  // Set before cancelling, so callbacks that run during the steps below already see a disposed
  // store. The memory cache is left filled for other stores that share it.
  disposed_ = true;
  token_->cancel();
  flights_.clear();
  loader_->dispose();
}

}  // namespace tilvex
