/*
 * Sets up, reconfigures and tears down a map tile layer, and holds the state changes of its tiles.
 * Attaching builds data stores for the sources the theme uses, and each camera passed in
 * afterwards updates the grid; before attaching, cameras are ignored, and disposal is final. Tiles
 * move between loading, ready and empty as images and symbols arrive. A process-wide suspension
 * count tells each layer when its rasters must be dropped and rendered again. Rendered results go
 * through a cache keyed by a text signature of the configuration and pixel ratio.
 */
#include "tilvex/vector_tile_layer.h"

#include "tilvex/app_lifecycle.h"
#include "tilvex/render/tile_rasterizer.h"

#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tilvex {

namespace {

// Goes up by one per suspension of the process; a layer whose `recovered_` differs from it still
// has to discard its rasters.
std::int64_t g_suspendEpoch = 0;
bool g_suspended = false;

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundHalfAway64(double v) {
  return std::int64_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// The shortest decimal form that reads back to the same value, with a digit after the point.
QString shortestDecimal(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  QString s = QString::fromLatin1(buf, int(res.ptr - buf));
  // 2.0 prints as "2" and becomes "2.0"; exponent forms, nan and inf stay as printed.
  if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i')) s += QStringLiteral(".0");
  return s;
}

}  // namespace

QString toString(TileState s) {
  switch (s) {
    case TileState::loading: return QStringLiteral("_TileState.loading");
    case TileState::ready: return QStringLiteral("_TileState.ready");
    default: return QStringLiteral("_TileState.empty");
  }
}

// With a start at 1000, now at 76000 and a duration of 150000 the result is 0.5. A duration of
// zero or less counts as finished, which also avoids the division.
double fade::fadeProgressOf(std::optional<std::int64_t> startUs, std::int64_t nowUs, std::int64_t durationUs) {
  if (!startUs) return 1;
  if (durationUs <= 0) return 1;
  return std::clamp(double(nowUs - *startUs) / double(durationUs), 0.0, 1.0);
}

// ---- display tile and job -------------------------------------------------------------

void DisplayTile::setImage(bool fadeIn, ImageRef newImage, bool isProvisional, bool pendingSymbols,
                           std::int64_t nowUs) {
  previousImage.dispose();
  // The old image is kept for a cross-fade only when a final image replaces another one; otherwise
  // it is released, so a tile holds two images at most.
  if (!isProvisional && fadeIn && image && newImage) {
    previousImage = std::move(image);
  } else {
    image.dispose();
  }
  image = std::move(newImage);
  provisional = isProvisional;
  symbolsPending = pendingSymbols;
  // The order matters: a provisional image keeps the tile loading although it has pixels, and a
  // final result without an image waits for its symbols before it may count as empty.
  if (isProvisional) {
    state = TileState::loading;
  } else if (image) {
    state = TileState::ready;
  } else if (pendingSymbols) {
    state = TileState::loading;
  } else {
    state = symbols->empty() ? TileState::empty : TileState::ready;
  }
  // A provisional image leaves the fade start as it was; the final one sets or clears it.
  if (!isProvisional) {
    if (fadeIn) {
      fadeStartUs = nowUs;
    } else {
      fadeStartUs.reset();
    }
  }
}

void DisplayTile::setSymbols(SymbolListPtr list, bool isProvisional) {
  // A null list becomes the empty list, because `symbols` is dereferenced without a check.
  symbols = list ? std::move(list) : emptySymbols();
  symbolsProvisional = isProvisional;
  symbolsPending = false;
  // Settles a tile that setImage left loading because it had no image and its symbols were still
  // to come.
  if (!provisional && state == TileState::loading) {
    state = (!image && symbols->empty()) ? TileState::empty : TileState::ready;
  }
}

void DisplayTile::scheduleRetry(EngineClock& clock, std::int64_t delayMs, std::function<void()> callback) {
  // Cancelling the earlier timer keeps at most one retry outstanding per tile.
  if (retryTimer) retryTimer->cancel();
  retryTimer = clock.oneShot(delayMs, std::move(callback));
}

// Runs again from the destructor after clearTiles has called it, so each step must bear repeating.
void DisplayTile::dispose() {
  if (retryTimer) {
    retryTimer->cancel();
    retryTimer.reset();
  }
  token->cancel();
  image.dispose();
  previousImage.dispose();
  symbols = emptySymbols();
  symbolsProvisional = false;
  symbolsPending = false;
}

void RenderJob::dispose() {
  for (auto& [id, r] : rasters) r.image.dispose();
  for (auto& [id, list] : descendantRasters)
    for (auto& r : list) r.image.dispose();
}

// ---- construction, set-up, disposal -----------------------------------------------------

VectorTileLayer::VectorTileLayer(VectorTileLayerConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      clock_(config_.clock ? config_.clock : &systemEngineClock()),
      lifecycle_(config_.lifecycle ? config_.lifecycle : &AppLifecycle::instance()) {
  queue_ = std::make_unique<LayerRenderQueue>([](RenderJobPtr job) {
    if (job) job->dispose();
  });
  // The painter is optional, hence the null test before each use of `labels_` here.
  if (config_.labels.makePainter) labels_ = config_.labels.makePainter();
}

VectorTileLayer::~VectorTileLayer() { dispose(); }

std::int64_t VectorTileLayer::suspendEpoch() { return g_suspendEpoch; }
bool VectorTileLayer::suspended() { return g_suspended; }
void VectorTileLayer::resetSuspensionForTests() {
  g_suspendEpoch = 0;
  g_suspended = false;
}

void VectorTileLayer::attach() {
  if (attached_ || disposed_) return;
  attached_ = true;
  lifecycleConnection_ = connect(lifecycle_, &AppLifecycle::stateChanged, this,
                                 [this](AppState s) { onLifecycleChanged(s); });
  resumed_ = !lifecycle_->isKnown() || lifecycle_->state() == AppState::resumed;
  // A layer attached during a suspension starts one epoch behind (epoch 3 gives 2), so that
  // recoverIfSuspect acts once the app is resumed. This must read `g_suspended` before the next
  // line clears it.
  recovered_ = g_suspended ? g_suspendEpoch - 1 : g_suspendEpoch;
  if (resumed_) g_suspended = false;
  fadeTicker_ = clock_->createTicker([this](std::int64_t) { onFadeTick(); });
  renderTicker_ = clock_->createTicker([this](std::int64_t) { pumpRenderQueue(); });
  buildStores();
  recoverIfSuspect();
}

void VectorTileLayer::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Without attach there are no stores, tickers or tiles, only the queue made by the constructor.
  if (!attached_) {
    queue_->clear();
    return;
  }
  // The connection and tickers go first so that no callback reaches tiles being torn down; the
  // label painter outlives clearTiles, which still resets it.
  disconnect(lifecycleConnection_);
  fadeTicker_.reset();
  renderTicker_.reset();
  clearTiles();
  disposeStores();
  if (labels_) labels_->dispose();
  if (patterns_) patterns_->dispose();
  patterns_.reset();
  attached_ = false;
}

void VectorTileLayer::disposeStores() {
  for (auto& [id, store] : tileStores_) {
    // The callback holds pointers to this layer and the store, so it is cut off before the store
    // is disposed.
    store->onRefreshed = nullptr;
    store->dispose();
  }
  tileStores_.clear();
  tileStoreOrder_.clear();
  for (auto& [id, store] : rasterStores_) {
    store->onRefreshed = nullptr;
    store->dispose();
  }
  rasterStores_.clear();
  rasterStoreOrder_.clear();
}

void VectorTileLayer::buildStores() {
  disposeStores();
  if (config_.theme && config_.sources) {
    // The source layers and property keys each vector source must prepare.
    std::map<QString, WantedLayers> wanted;
    for (const auto& layer : config_.theme->layers) {
      if (!layer->source || !layer->sourceLayer) continue;
      WantedLayers& w = wanted[*layer->source];
      auto it = w.find(*layer->sourceLayer);
      if (it == w.end()) {
        w.insert(*layer->sourceLayer, layer->propertyKeys);
      } else if (!it.value() || !layer->propertyKeys) {
        // A missing key set on either side wins over the other. Otherwise the sets are united:
        // layers asking for {a} and {b} give {a, b}.
        it.value() = std::nullopt;
      } else {
        it.value() = *it.value() | *layer->propertyKeys;
      }
    }
    for (const QString& id : config_.sources->vectorSourceIds()) {
      auto w = wanted.find(id);
      if (w == wanted.end()) continue;
      auto store = config_.sources->makeVectorStore(id, w->second);
      if (!store) continue;
      LayerVectorStore* raw = store.get();
      raw->onRefreshed = [this, raw](const TileKey& dataKey) {
        reloadRefreshed([raw](const TileKey& k) { return raw->dataKeyFor(k); }, dataKey);
      };
      tileStores_[id] = std::move(store);
      // Keeps the source set's own order, which the map, sorted by id, loses.
      tileStoreOrder_.push_back(id);
    }
    QSet<QString> rasterIds;
    for (const auto& layer : config_.theme->layers) {
      if (layer->type() == ThemeLayerType::Raster && layer->source) rasterIds.insert(*layer->source);
    }
    for (const QString& id : config_.sources->rasterSourceIds()) {
      if (!rasterIds.contains(id)) continue;
      auto store = config_.sources->makeRasterStore(id);
      if (!store) continue;
      LayerRasterStore* raw = store.get();
      raw->onRefreshed = [this, raw](const TileKey& dataKey) {
        reloadRefreshed([raw](const TileKey& k) { return raw->dataKeyFor(k); }, dataKey);
      };
      rasterStores_[id] = std::move(store);
      rasterStoreOrder_.push_back(id);
    }
  }
  // Counted up and followed by clearing the tiles even when no theme or sources are set.
  ++storeGeneration_;
  clearTiles();
}

void VectorTileLayer::clearTiles() {
  queue_->clear();
  dropPartialRaster();
  for (auto& [k, t] : tiles_) t->dispose();
  for (auto& [k, t] : retained_) t->dispose();
  tiles_.clear();
  retained_.clear();
  labelCandidatesChanged();
  ghostLabels_.clear();
  if (labels_) labels_->reset();
  drawnSymbols_.clear();
  gridZoom_.reset();
  layout_.reset();
}

void VectorTileLayer::setConfig(VectorTileLayerConfig config) {
  VectorTileLayerConfig old = std::move(config_);
  config_ = std::move(config);
  // The clock and lifecycle chosen at construction stay, since the tickers and the connection are
  // tied to them.
  config_.clock = clock_;
  config_.lifecycle = lifecycle_;
  ++configVersion_;
  bool spritesChanged = false;
  if (config_.sprites != old.sprites) {
    if (patterns_) patterns_->dispose();
    patterns_.reset();
    spritesChanged = true;
  }
  const std::int64_t oldBudget = rasterCacheBytesOf(old), newBudget = rasterCacheBytesOf(config_);
  if (oldBudget != newBudget && newBudget < 1) {
    // The signature comes from the old configuration, under which the results were stored;
    // `config_` already holds the new one.
    TileResultCache::releaseSignature(signatureOf(old, devicePixelRatio_));
  }
  if (!attached_) return;
  // buildStores clears the tiles itself, so a separate refresh is needed only when the sprites
  // alone changed.
  if (config_.theme != old.theme || config_.sources != old.sources) {
    buildStores();
  } else if (spritesChanged) {
    refreshTiles();
  }
}

void VectorTileLayer::setDevicePixelRatio(double ratio) {
  // The negated comparison also catches NaN, which falls back to 2 like zero, negative and
  // infinite ratios.
  if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 2;
  if (ratio == devicePixelRatio_) return;
  devicePixelRatio_ = ratio;
  // Images of the old ratio are re-rendered in place.
  if (attached_) refreshTiles();
}

// ---- signature and budget ---------------------------------------------------------------

QString VectorTileLayer::signatureOf(const VectorTileLayerConfig& c, double pixelRatio) {
  QStringList fields;
  fields << (c.theme ? c.theme->id : QString());
  fields << QString::number(c.tileOffset);
  fields << shortestDecimal(pixelRatio);
  fields << (c.renderFlag ? QStringLiteral("true") : QStringLiteral("false"));
  fields << (c.sprites ? c.sprites->id : QStringLiteral("null"));
  QStringList sources;
  if (c.sources) {
    for (const QString& id : c.sources->vectorSourceIds()) sources << id + u'=' + c.sources->cacheKeyOf(id);
    for (const QString& id : c.sources->rasterSourceIds())
      sources << QStringLiteral("raster:") + id + u'=' + c.sources->cacheKeyOf(id);
  }
  // Sorting makes the signature independent of the order in which sources are listed. Theme "a",
  // offset -1, ratio 2, the flag set and neither sprites nor sources give "a|-1|2.0|true|null|".
  std::sort(sources.begin(), sources.end(), [](const QString& a, const QString& b) { return a < b; });
  fields << sources.join(u',');
  return fields.join(u'|');
}

// A 1024 x 768 view at ratio 2 has 4 columns and 3 rows: 7 x 6 images of 1 MiB times 2.5 make 105
// MiB. An empty view comes to 22.5 MiB and is raised to 64 MiB.
std::int64_t VectorTileLayer::autoRasterCacheBytesFor(const QSizeF& size, double pixelRatio) {
  const std::int64_t columns = std::int64_t(std::ceil(size.width() / 256));
  const std::int64_t rows = std::int64_t(std::ceil(size.height() / 256));
  const double side = pixelRatio * 256;
  const double bytes = double((columns + 3) * (rows + 3)) * side * side * 4 * 2.5;
  return std::clamp<std::int64_t>(roundHalfAway64(bytes), 67108864, 268435456);
}

std::int64_t VectorTileLayer::rasterCacheBytesOf(const VectorTileLayerConfig& c) const {
  if (c.rasterCacheBytes < 0) return autoRasterCacheBytesFor(viewSize_, devicePixelRatio_);
  return c.rasterCacheBytes;
}

QString VectorTileLayer::resultSignature() {
  // The text is rebuilt only after a new configuration or ratio, not on each cache lookup.
  if (!signature_ || signatureVersion_ != configVersion_ || signatureRatio_ != devicePixelRatio_) {
    signature_ = signatureOf(config_, devicePixelRatio_);
    signatureVersion_ = configVersion_;
    signatureRatio_ = devicePixelRatio_;
  }
  return *signature_;
}

TileResultCache* VectorTileLayer::resultCache() {
  const std::int64_t budget = rasterCacheBytesOf(config_);
  // Callers must expect null: a budget below 1 means no result cache.
  if (budget < 1) return nullptr;
  return TileResultCache::forSignature(resultSignature(), budget);
}

// ---- lifecycle ----------------------------------------------------------------------------

void VectorTileLayer::onLifecycleChanged(AppState state) {
  if (!attached_) return;
  resumed_ = state == AppState::resumed;
  switch (state) {
    case AppState::resumed:
      g_suspended = false;
      recoverIfSuspect();
      // Takes up queued jobs and a half-finished raster again.
      if (!queue_->isEmpty() || partialRaster_) startRenderTicker();
      break;
    case AppState::inactive: break;
    default:
      // Two suspending states in a row, or several layers hearing of the same one, raise the epoch
      // only once.
      if (!g_suspended) {
        g_suspended = true;
        ++g_suspendEpoch;
      }
      break;
  }
}

void VectorTileLayer::recoverIfSuspect() {
  if (!resumed_ || recovered_ == g_suspendEpoch) return;
  // Noted before discarding, so each layer recovers once per epoch however often it is resumed.
  recovered_ = g_suspendEpoch;
  discardSuspectRasters();
}

void VectorTileLayer::discardSuspectRasters() {
  ++recoveries_;
  TileResultCache::clearAll();
  if (config_.sources) config_.sources->clearRasterMemoryCaches();
  if (patterns_) patterns_->dispose();
  patterns_.reset();
  // Comes last, after the caches and patterns holding old pixels have been emptied.
  refreshTiles();
}

// ---- build ----------------------------------------------------------------------------------

void VectorTileLayer::build(const MapCamera& camera) {
  if (!attached_) return;
  camera_ = camera;
  updateLabelCamera(camera);
  // Set before the grid is updated, as the automatic cache budget is worked out from it.
  viewSize_ = camera.viewSize;
  updateGrid(camera);
}

void VectorTileLayer::notifyRepaint() { emit repaintNeeded(); }

double VectorTileLayer::styleZoomOf(double zoom) const {
  if (std::isnan(zoom)) return zoom;
  const double z = zoom + config_.tileOffset;
  // With an offset of -1, zoom 5.5 gives 4.5 and zoom 0.4 gives 0 rather than -0.6.
  return z < 0 ? 0 : z;
}

}  // namespace tilvex
