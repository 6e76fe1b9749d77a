// The layer's grid, tile loading and retention of the previous zoom's tiles.
#include "tilvex/vector_tile_layer.h"

#include <algorithm>

namespace tilvex {

// State of one loadTile() call, shared by the callbacks of its futures. The two generations are
// copied from the layer and the tile at the start; finishLoad() compares them with the current
// ones to drop a load that has been overtaken.
struct VectorTileLayer::LoadState {
  DisplayTilePtr tile;
  std::int64_t priority = 0;
  bool fadeIn = true;
  std::int64_t storeGeneration = 0;
  std::int64_t tileGeneration = 0;
  SourceMap<PreparedTilePtr> ready;
  std::vector<QString> pending;  // vector ids being obtained, in order
  SourceMap<RenderRaster> readyRasters;
  std::vector<std::pair<QString, TileKey>> pendingRasters;  // raster ids and their data keys
  int outstanding = 0;
};

// ---- grid -------------------------------------------------------------------------------------

void VectorTileLayer::updateGrid(const MapCamera& camera) {
  // A camera move within the same layout skips straight to pruneRetained(), which has to run each
  // time because overlap with the view depends on the exact camera position.
  const GridLayout layout = GridLayout::forCamera(camera);
  if (!(layout_ && *layout_ == layout)) {
    layout_ = layout;
    // On a zoom change the whole current level moves to retained_, so old tiles can stay on screen
    // while the new level loads. The removal loop below then finds tiles_ empty; it does its work
    // when the zoom stays the same and the map is panned.
    if (!gridZoom_ || *gridZoom_ != layout.zoom) {
      for (auto& [key, tile] : tiles_) {
        // A key can already be retained: zooming 5, 6, 5, 6 quickly can leave the first zoom 5
        // tiles in retained_ when the second set arrives there. The older tile is released before
        // the newer one takes its key.
        if (auto it = retained_.find(key); it != retained_.end()) {
          DisplayTilePtr old = it->second;
          retained_.erase(it);
          parkGhostLabels(*old);
          queue_->remove(old);
          old->dispose();
        }
        tile->previousImage.dispose();
        tile->symbols = label_continuity::drawnLabels(tile->symbols, drawnSymbols_);
        retained_[key] = tile;
      }
      tiles_.clear();
      gridZoom_ = layout.zoom;
    }
    for (auto it = tiles_.begin(); it != tiles_.end();) {
      if (!layout.contains(it->first)) {
        queue_->remove(it->second);
        it->second->dispose();
        it = tiles_.erase(it);
      } else {
        ++it;
      }
    }
    for (const TileKey& key : layout.keysByDistance()) {
      if (tiles_.count(key)) continue;
      auto tile = std::make_shared<DisplayTile>(key);
      tiles_[key] = tile;
      loadTile(tile, layout.priorityOf(key));
    }
    labelCandidatesChanged();
  }
  pruneRetained(camera);
}

// ---- loading ----------------------------------------------------------------------------------

// Adds, for each pending source the job has no data of, what memory holds in its place: the
// data tile or its nearest ancestor, else its descendants (up to two zooms finer).
void VectorTileLayer::addSubstitutes(RenderJob& job, const std::vector<QString>& pending,
                                     const std::vector<std::pair<QString, TileKey>>& pendingRasters,
                                     const DisplayTile& tile) {
  for (const QString& id : pending) {
    // finishLoad() passes the full pending list, including ids whose data has since arrived; those
    // are skipped here so that a substitute is not added beside the real data.
    if (findSource(job.sources, id)) continue;
    LayerVectorStore& store = *tileStores_.at(id);
    const auto dataKey = store.dataKeyFor(tile.key);
    if (!dataKey) continue;
    if (PreparedTilePtr anc = store.peekWithAncestors(*dataKey)) {
      job.sources.emplace_back(id, anc);
      continue;
    }
    auto found = tile_zoom::findDescendants(*dataKey, store.maxZoom(), [&](const TileKey& k) { return store.peek(k); });
    if (!found.empty()) job.descendantSources.emplace_back(id, std::move(found));
  }
  for (const auto& [id, dataKey] : pendingRasters) {
    if (findSource(job.rasters, id)) continue;
    LayerRasterStore& store = *rasterStores_.at(id);
    if (RasterTilePtr anc = store.peekWithAncestors(dataKey)) {
      job.rasters.emplace_back(id, anc->clone());
      continue;
    }
    auto found = tile_zoom::findDescendants(dataKey, store.maxZoom(), [&](const TileKey& k) { return store.peek(k); });
    if (found.empty()) continue;
    std::vector<RenderRaster> clones;
    for (const auto& r : found) clones.push_back(r->clone());
    job.descendantRasters.emplace_back(id, std::move(clones));
  }
}

// Answers from the result cache if it can. Otherwise it takes what the stores hold in memory, asks
// for the rest, queues a provisional render if there is anything to draw, and leaves the final one
// to finishLoad(), which runs here when nothing is outstanding or else after the last future
// settles.
void VectorTileLayer::loadTile(const DisplayTilePtr& tile, std::int64_t priority, bool fadeIn) {
  auto load = std::make_shared<LoadState>();
  load->tile = tile;
  load->priority = priority;
  load->fadeIn = fadeIn;
  load->storeGeneration = storeGeneration_;
  load->tileGeneration = tile->generation;
  const std::int64_t now = clock_->nowUs();

  // A tile with sources set already has a result shown or queued, so its retry goes past the
  // result cache and asks the stores for the missing source again.
  if (!tile->sources) {
    if (TileResultCache* cache = resultCache()) {
      if (TileResultPtr entry = cache->get(tile->key)) {
        tile->sources = entry->sources;
        // A fade needs something beneath it: without an overlapping retained image the tile is not
        // faded in.
        const bool fade = fadeIn && coveredByRetained(tile->key);
        const bool hasSymbols = entry->symbols && !entry->symbols->empty();
        tile->setImage(fade, entry->image.clone(), false, hasSymbols, now);
        if (hasSymbols) {
          auto job = std::make_shared<RenderJob>();
          job->fadeIn = fadeIn;
          job->complete = true;
          job->fromCache = true;
          job->priority = priority;
          job->generation = tile->generation;
          job->symbols = entry->symbols;
          queue_->enqueueSymbols(tile, priority, job);
          if (resumed_) startRenderTicker();
        } else {
          tile->setSymbols(emptySymbols(), false);
        }
        labelCandidatesChanged();
        notifyRepaint();
        ensureFadeTicker();
        revalidateSourcesOf(tile);
        return;
      }
    }
  }

  // Gathering: what memory holds now, futures for the rest.
  std::vector<std::pair<QString, Future<PreparedTilePtr>>> vectorFutures;
  for (const QString& id : tileStoreOrder_) {
    LayerVectorStore& store = *tileStores_.at(id);
    const auto dataKey = store.dataKeyFor(tile->key);
    if (!dataKey) continue;
    if (PreparedTilePtr data = store.peek(*dataKey)) {
      load->ready.emplace_back(id, std::move(data));
    } else {
      load->pending.push_back(id);
      vectorFutures.emplace_back(id, store.obtain(*dataKey, tile->token, priority));
    }
  }
  std::vector<std::pair<QString, Future<RasterTilePtr>>> rasterFutures;
  for (const QString& id : rasterStoreOrder_) {
    LayerRasterStore& store = *rasterStores_.at(id);
    const auto dataKey = store.dataKeyFor(tile->key);
    if (!dataKey) continue;
    if (RasterTilePtr r = store.peek(*dataKey)) {
      load->readyRasters.emplace_back(id, r->clone());
    } else {
      load->pendingRasters.emplace_back(id, *dataKey);
      rasterFutures.emplace_back(id, store.obtain(*dataKey, tile->token));
    }
  }

  // A provisional render from what memory holds while the rest loads.
  if (!vectorFutures.empty() || !rasterFutures.empty()) {
    auto job = std::make_shared<RenderJob>();
    job->sources = load->ready;
    // A second clone: the provisional job may release its images before finishLoad() needs the
    // ones kept in load.
    for (const auto& [id, r] : load->readyRasters) job->rasters.emplace_back(id, r.clone());
    addSubstitutes(*job, load->pending, load->pendingRasters, *tile);
    if (!job->sources.empty() || !job->rasters.empty() || !job->descendantSources.empty() ||
        !job->descendantRasters.empty()) {
      job->provisional = true;
      job->priority = priority;
      job->fadeIn = true;
      job->complete = false;
      enqueueRaster(tile, job);
    } else {
      job->dispose();
    }
  }

  // Counted in full before the first then(): 2 vector and 1 raster futures give 3. Counting while
  // attaching would let a callback that ran early reach 0 and finish the load with sources still
  // out.
  load->outstanding = int(vectorFutures.size() + rasterFutures.size());
  if (load->outstanding == 0) {
    finishLoad(load);
    return;
  }
  for (auto& [id, future] : vectorFutures) {
    future.then(this, [this, load, id = id](const Future<PreparedTilePtr>& f) {
      // A failed or null result adds nothing but still counts down, so a source that fails does
      // not hold up the others; finishLoad() sees the gap as missing.
      if (f.hasValue() && f.get()) load->ready.emplace_back(id, f.get());
      if (--load->outstanding == 0) finishLoad(load);
    });
  }
  for (auto& [id, future] : rasterFutures) {
    future.then(this, [this, load, id = id](const Future<RasterTilePtr>& f) {
      if (f.hasValue() && f.get()) load->readyRasters.emplace_back(id, f.get()->clone());
      if (--load->outstanding == 0) finishLoad(load);
    });
  }
}

void VectorTileLayer::finishLoad(const std::shared_ptr<LoadState>& load) {
  const DisplayTilePtr& tile = load->tile;
  // A stale load ends here without a render or a retry: the layer is detached, the store
  // generation has changed, refreshTiles() or reloadRefreshed() has raised the tile's generation,
  // or the token is cancelled.
  if (!attached_ || storeGeneration_ != load->storeGeneration || tile->generation != load->tileGeneration ||
      tile->token->isCancelled()) {
    load->readyRasters.clear();  // their handles are released here
    return;
  }
  // Results come in as they settle; renders list sources in the stores' order.
  SourceMap<PreparedTilePtr> ready;
  for (const QString& id : tileStoreOrder_)
    if (const auto* v = findSource(load->ready, id)) ready.emplace_back(id, *v);
  SourceMap<RenderRaster> readyRasters;
  for (const QString& id : rasterStoreOrder_) {
    for (auto& [rid, r] : load->readyRasters) {
      if (rid == id && r.image) {
        readyRasters.emplace_back(id, std::move(r));
        break;
      }
    }
  }
  load->readyRasters.clear();

  // This flag drives the retry. A vector source counts when it was pending and has no data; a
  // raster does not count when its store knows the tile to be absent, since asking again would
  // bring nothing.
  bool missing = false;
  for (const QString& id : load->pending)
    if (!findSource(ready, id)) missing = true;
  for (const auto& [id, dataKey] : load->pendingRasters) {
    if (findSource(readyRasters, id)) continue;
    auto it = rasterStores_.find(id);
    if (it != rasterStores_.end() && !it->second->knownAbsent(dataKey)) missing = true;
  }
  QSet<QString> set;
  for (const auto& [id, v] : ready) set.insert(id);
  // The prefix keeps a vector and a raster source with the same id apart: "base" and
  // "raster:base".
  for (const auto& [id, r] : readyRasters) set.insert(QStringLiteral("raster:") + id);

  // With the same set of sources no new render is queued. If source A answers and B fails, the
  // first pass stores {A}, sets retries to 0 and then raises it to 1; a retry with B still failing
  // finds {A} again, leaves the picture alone and raises retries further, up to kMaxRetries.
  // Queuing a render for a changed set starts the count afresh.
  if (tile->sources && *tile->sources == set) {
    readyRasters.clear();
  } else {
    auto job = std::make_shared<RenderJob>();
    job->sources = std::move(ready);
    job->rasters = std::move(readyRasters);
    job->provisional = false;
    job->priority = load->priority;
    job->fadeIn = load->fadeIn;
    job->complete = !missing;
    // A source that did not answer is drawn from what memory holds in its place (its
    // nearest ancestor or its descendants), as the provisional render was: real data is
    // never replaced by background because a server is away.
    if (missing) addSubstitutes(*job, load->pending, load->pendingRasters, *tile);
    const bool nothing = job->sources.empty() && job->rasters.empty() && job->descendantSources.empty() &&
                         job->descendantRasters.empty();
    if (missing && nothing && tile->image) {
      // Nothing to draw in its place: the tile keeps what it shows until a source answers.
      job->dispose();
    } else {
      tile->sources = set;
      tile->retries = 0;
      enqueueRaster(tile, job);
    }
  }
  if (missing && tile->retries < kMaxRetries) {
    ++tile->retries;
    const std::int64_t g = load->storeGeneration;
    const std::int64_t priority = load->priority;
    std::weak_ptr<DisplayTile> weak = tile;
    tile->scheduleRetry(*clock_, kLoadRetryDelayMs, [this, weak, g, priority] {
      auto t = weak.lock();
      if (!t || !attached_ || storeGeneration_ != g) return;
      loadTile(t, priority, true);
    });
  }
}

// Resetting sources makes finishLoad() render even when the same ids answer, and raising the
// generation makes loads under way drop out. Both must come before loadTile(), which looks at
// sources and copies the generation.
void VectorTileLayer::refreshTiles() {
  std::vector<DisplayTilePtr> current;
  for (auto& [k, t] : tiles_) current.push_back(t);
  for (auto& tile : current) {
    tile->sources.reset();
    ++tile->generation;
    loadTile(tile, 0, false);
  }
}

void VectorTileLayer::reloadRefreshed(const std::function<std::optional<TileKey>(const TileKey&)>& dataKeyFor,
                                      const TileKey& dataKey) {
  if (!attached_) return;
  // Cached results go first: the reset of sources below lets loadTile() use this cache, which
  // would otherwise return the image made from the old data.
  if (TileResultCache* cache = resultCache()) {
    cache->removeWhere([&](const TileKey& k) { return dataKeyFor(k) == std::optional<TileKey>(dataKey); });
  }
  std::vector<DisplayTilePtr> current;
  for (auto& [k, t] : tiles_) current.push_back(t);
  for (auto& tile : current) {
    if (dataKeyFor(tile->key) != std::optional<TileKey>(dataKey)) continue;
    tile->sources.reset();
    ++tile->generation;
    loadTile(tile, 0, true);
  }
  // Retained tiles are not reloaded; the new generation just keeps loads begun earlier from
  // finishing.
  for (auto& [k, tile] : retained_) {
    if (dataKeyFor(tile->key) == std::optional<TileKey>(dataKey)) ++tile->generation;
  }
}

void VectorTileLayer::revalidateSourcesOf(const DisplayTilePtr& tile) {
  for (const QString& id : tileStoreOrder_) tileStores_.at(id)->revalidateIfStale(tile->key);
  for (const QString& id : rasterStoreOrder_) rasterStores_.at(id)->revalidateIfStale(tile->key);
}

// ---- retention ---------------------------------------------------------------------------------

std::vector<TileStatus> VectorTileLayer::currentStatuses(std::int64_t nowUs) const {
  std::vector<TileStatus> out;
  out.reserve(tiles_.size());
  // Milliseconds to microseconds, to match nowUs: 300 becomes 300000.
  const std::int64_t duration = config_.tileFadeDurationMs * 1000;
  for (const auto& [key, t] : tiles_) {
    TileStatus s;
    s.hasSymbols = t->symbolsProvisional ? false : !t->symbols->empty();
    s.isFadedIn = t->fadeProgress(nowUs, duration) >= 1;
    s.isLoading = t->state == TileState::loading || t->symbolsPending;
    s.key = key;
    out.push_back(s);
  }
  return out;
}

std::set<TileKey, TileKeyLess> VectorTileLayer::retainedKeysWithSymbols() const {
  const auto statuses = statusesNow();
  std::set<TileKey, TileKeyLess> out;
  for (const auto& [key, t] : retained_) {
    if (tile_retention::retainedSymbolsNeeded(statuses, !t->symbols->empty(), key)) out.insert(key);
  }
  return out;
}

bool VectorTileLayer::coveredByRetained(const TileKey& key) const {
  for (const auto& [k, t] : retained_) {
    if (!t->image) continue;
    if (tile_retention::keysOverlap(k, key)) return true;
  }
  return false;
}

void VectorTileLayer::pruneRetained(const MapCamera& camera) {
  if (retained_.empty()) return;
  // Once the current level is ready every retained tile goes, in view or not. Until then a tile
  // stays if it has an image and overlaps the view.
  const bool ready = tile_retention::currentLevelReady(statusesNow());
  const QRectF bounds = camera.pixelBounds();
  std::vector<TileKey> drop;
  for (const auto& [key, t] : retained_) {
    const QRectF r = grid_layout::displayTileRect(key, camera.zoom);
    // The comparisons are strict: a tile whose right edge is at 512 does not overlap a view that
    // starts at 512.
    const bool overlaps = r.right() > bounds.left() && bounds.right() > r.left() && r.bottom() > bounds.top() &&
                          bounds.bottom() > r.top();
    const bool stays = !ready && t->image && overlaps;
    if (!stays) drop.push_back(key);
  }
  dropRetained(drop);
}

void VectorTileLayer::dropRetained(const std::vector<TileKey>& keys) {
  if (keys.empty()) return;
  for (const TileKey& key : keys) {
    auto it = retained_.find(key);
    if (it == retained_.end()) continue;
    // The local pointer keeps the tile alive after the erase. Its labels are parked and its queued
    // work removed before dispose().
    DisplayTilePtr tile = it->second;
    retained_.erase(it);
    parkGhostLabels(*tile);
    queue_->remove(tile);
    tile->dispose();
  }
  labelCandidatesChanged();
}

// Applies the readiness test of pruneRetained() at a given time and without a camera, so the
// retained level can go while the map stands still.
void VectorTileLayer::releaseRetainedIfReady(std::int64_t nowUs) {
  if (retained_.empty()) return;
  if (!tile_retention::currentLevelReady(currentStatuses(nowUs))) return;
  std::vector<TileKey> keys;
  for (const auto& [k, t] : retained_) keys.push_back(k);
  dropRetained(keys);
}

}  // namespace tilvex
