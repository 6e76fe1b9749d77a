// The layer's render pump: queued raster and symbols jobs run from a frame ticker, and
// no new job starts once one has run and the frame's budget is spent.
#include "tilvex/vector_tile_layer.h"

#include "tilvex/core/timeline.h"
#include "tilvex/render/tile_rasterizer.h"

namespace tilvex {

// Decides whether a symbols job has to run after the raster one. It needs at least one source, a
// layouter, a theme and a symbol layer covering the tile's style zoom; if any is absent, the
// raster result alone completes the tile.
bool VectorTileLayer::symbolsFollow(const DisplayTile& tile, const SourceMap<PreparedTilePtr>& sources) const {
  if (sources.empty() || !config_.labels.layouter || !config_.theme) return false;
  return config_.labels.layouter->anySymbolLayerCovers(*config_.theme, styleZoomOf(double(tile.key.z)));
}

// Stamps the job with the tile's current generation, which the pump compares later to drop stale
// work. Clearing the label progress makes a reused job lay out its symbols afresh, and clearing
// fromCache lets cacheResult store what it renders.
void VectorTileLayer::enqueueRaster(const DisplayTilePtr& tile, RenderJobPtr job) {
  job->generation = tile->generation;
  job->fromCache = false;
  job->symbols.reset();
  job->prewarmed = 0;
  if (tile->token->isCancelled()) {
    job->dispose();
    return;
  }
  if (job->provisional) {
    const RenderJobPtr* raster = queue_->pendingRaster(tile);
    const RenderJobPtr* symbols = queue_->pendingSymbols(tile);
    // A substitute render never replaces or pre-empts real data.
    if ((raster && !(*raster)->provisional) || (symbols && !(*symbols)->provisional) ||
        (tile->image && !tile->provisional)) {
      job->dispose();
      return;
    }
  }
  // Priority and sources are read before the job is moved into the queue, since the pointer can't
  // be used afterwards.
  const std::int64_t priority = job->priority;
  const bool follow = symbolsFollow(*tile, job->sources);
  queue_->enqueueRaster(tile, priority, std::move(job));
  tile->symbolsPending = follow;
  labelCandidatesChanged();
  // While paused the job just waits in the queue, as the pump would stop the ticker on its first
  // tick anyway.
  if (resumed_) startRenderTicker();
}

void VectorTileLayer::startRenderTicker() {
  if (renderTicker_ && !renderTicker_->isRunning()) renderTicker_->start();
}

void VectorTileLayer::pumpRenderQueue() {
  if (!resumed_) {
    renderTicker_->stop();
    return;
  }
  const timeline::Section section("VT render pump");
  const Stopwatch stopwatch(*clock_);
  int ran = 0;
  while (partialRaster_ || !queue_->isEmpty()) {
    // The budget is tested only after a job has run, so every frame makes progress even if the
    // budget is tiny. Dropped stale jobs don't count as run.
    if (ran > 0 && stopwatch.elapsedUs() >= kFrameBudgetUs) break;
    if (partialRaster_) {
      const PartialRaster& p = *partialRaster_;
      // Frames may pass between two steps of a raster, so the tile can have been cancelled or
      // given a new generation since the last one.
      if (p.tile->token->isCancelled() || p.job->generation != p.tile->generation) {
        dropPartialRaster();
        continue;
      }
      ++ran;
      continueRaster(stopwatch);
      continue;
    }
    auto popped = queue_->pop();
    if (!popped) break;
    DisplayTilePtr tile = popped->tile;
    RenderJobPtr job = popped->job;
    if (tile->token->isCancelled() || job->generation != tile->generation) {
      job->dispose();
      continue;
    }
    ++ran;
    ++jobsRun_;
    if (popped->phase == RenderPhase::raster) {
      rasterizeJob(tile, job, stopwatch);
    } else if (symbolsJob(tile, job, stopwatch)) {
      job->dispose();
    } else {
      // The same job goes back with its symbols and prewarmed count, so the next turn resumes
      // instead of laying out again.
      queue_->enqueueSymbols(tile, job->priority, job);
    }
  }
  // A half-painted tile is no longer in the queue, so an empty queue alone doesn't mean the work
  // is finished.
  if (queue_->isEmpty() && !partialRaster_ && renderTicker_) renderTicker_->stop();
  lastPumpUs_ = stopwatch.elapsedUs();
  lastPumpJobs_ = ran;
}

// Returns true once the tile has its result. With a rasterize_ function, or with no theme (which
// gives an empty image), that happens within this call; otherwise a session is opened that may
// last several frames.
bool VectorTileLayer::rasterizeJob(const DisplayTilePtr& tile, const RenderJobPtr& job, const Stopwatch& stopwatch) {
  const double zoom = styleZoomOf(double(tile->key.z));
  const DisplayTileData data = job->data(tile->key);
  if (!config_.theme || rasterize_) {
    ImageRef image;
    if (config_.theme) {
      const timeline::Section section("VT rasterize");
      image = rasterize_(data, patternResolver(), *config_.theme, devicePixelRatio_, zoom);
    }
    finishRaster(tile, job, std::move(image));
    job->dispose();
    return true;
  }
  // The session reads the source maps and the theme until its last step, so the job and theme are
  // held beside it.
  partialRaster_ = PartialRaster{
      tile, job, config_.theme,
      std::make_unique<TileRasterizer::Session>(data, patternResolver(), *config_.theme, devicePixelRatio_, zoom)};
  return continueRaster(stopwatch);
}

bool VectorTileLayer::continueRaster(const Stopwatch& stopwatch) {
  bool done = false;
  {
    const timeline::Section section("VT rasterize");
    done = partialRaster_->session->step([&stopwatch] { return stopwatch.elapsedUs() >= kFrameBudgetUs; });
  }
  if (!done) return false;
  // Moved out first, so partialRaster_ is already empty while finishRaster updates the tile and
  // asks for a repaint.
  PartialRaster p = std::move(*partialRaster_);
  partialRaster_.reset();
  finishRaster(p.tile, p.job, p.session->finish());
  p.job->dispose();
  return true;
}

void VectorTileLayer::dropPartialRaster() {
  if (!partialRaster_) return;
  PartialRaster p = std::move(*partialRaster_);
  partialRaster_.reset();
  // The session goes before the job, because it may still refer to the job's sources.
  p.session.reset();
  p.job->dispose();
}

void VectorTileLayer::finishRaster(const DisplayTilePtr& tile, const RenderJobPtr& job, ImageRef image) {
  // Worked out again from the current configuration, so the answer can differ from the one given
  // at enqueueing.
  const bool follow = symbolsFollow(*tile, job->sources);
  tile->setImage(job->fadeIn, std::move(image), job->provisional, follow, clock_->nowUs());
  if (follow) {
    // The caller disposes the raster job right after this, so the symbols phase gets its own job
    // with its own sources. It keeps the old generation and so goes stale together with the tile.
    auto next = std::make_shared<RenderJob>();
    next->sources = job->sources;
    next->provisional = job->provisional;
    next->fadeIn = job->fadeIn;
    next->complete = job->complete;
    next->priority = job->priority;
    next->generation = job->generation;
    queue_->enqueueSymbols(tile, job->priority, next);
  } else {
    // With no symbols phase to come, the result is complete and cached here; otherwise symbolsJob
    // caches it once the labels are ready.
    tile->setSymbols(emptySymbols(), job->provisional);
    cacheResult(*tile, *job, emptySymbols());
  }
  labelCandidatesChanged();
  notifyRepaint();
  ensureFadeTicker();
  releaseRetainedIfReady(clock_->nowUs());
}

// Lays out the labels once, then prewarms them in slices. Layout itself isn't interrupted by the
// budget, only prewarming is. False asks the pump to queue the job again.
bool VectorTileLayer::symbolsJob(const DisplayTilePtr& tile, const RenderJobPtr& job, const Stopwatch& stopwatch) {
  const double zoom = styleZoomOf(double(tile->key.z));
  std::optional<timeline::Section> section(std::in_place, "VT symbols");
  if (!job->symbols) {
    if (config_.labels.layouter && config_.theme) {
      const DisplayTileData data{tile->key, &job->sources, nullptr, nullptr, nullptr};
      job->symbols = config_.labels.layouter->layout(data, *config_.theme, zoom);
    }
    if (!job->symbols) job->symbols = emptySymbols();
  }
  const int count = int(job->symbols->size());
  if (labels_) {
    // Prewarming continues from the stored count: with 500 symbols and a stop at 120, this call
    // returns false and the next one starts from 120.
    job->prewarmed = labels_->prewarm(*job->symbols, job->prewarmed,
                                      [&stopwatch] { return stopwatch.elapsedUs() >= kFrameBudgetUs; }, zoom);
  } else {
    job->prewarmed = count;
  }
  section.reset();
  if (job->prewarmed < count) return false;
  tile->setSymbols(job->symbols, job->provisional);
  cacheResult(*tile, *job, job->symbols);
  labelCandidatesChanged();
  notifyRepaint();
  ensureFadeTicker();
  releaseRetainedIfReady(clock_->nowUs());
  return true;
}

// Stores only results worth reusing: substitute renders, jobs with incomplete data and results
// that came from the cache are skipped. Call it after the tile has its image, which is read from
// the tile.
void VectorTileLayer::cacheResult(const DisplayTile& tile, const RenderJob& job, const SymbolListPtr& symbols) {
  if (job.provisional || !job.complete || job.fromCache) return;
  TileResultCache* cache = resultCache();
  if (!cache) return;
  cache->put(tile.key, tile.image.clone(), tile.sources.value_or(QSet<QString>()), symbols);
}

}  // namespace tilvex
