// The layer's painter: background, retained tiles coarse first, current tiles with their
// cross-fades, then the labels; plus the fade ticker and the label bookkeeping.
#include "tilvex/vector_tile_layer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tilvex {

// Null without sprites. The resolver is built on first use and reused by later calls.
PatternResolver* VectorTileLayer::patternResolver() {
  if (!config_.sprites) return nullptr;
  if (!patterns_) patterns_ = std::make_unique<PatternResolver>(config_.sprites->patterns);
  return patterns_.get();
}

// To be called when the set of tiles with labels changes: paintLabels otherwise keeps using its
// stored set of retained keys, and the generation it passes on stays the same.
void VectorTileLayer::labelCandidatesChanged() {
  retainedLabelKeys_.reset();
  ++labelGeneration_;
}

void VectorTileLayer::updateLabelCamera(const MapCamera& camera) {
  const LabelCamera c{camera.center.latitude, camera.center.longitude, camera.rotation, camera.zoom};
  // An unchanged camera leaves the generation alone, so repeated calls with the same position do
  // not count as label changes.
  if (!labelCamera_ || !(*labelCamera_ == c)) {
    labelCamera_ = c;
    ++labelGeneration_;
  }
}

void VectorTileLayer::parkGhostLabels(const DisplayTile& tile) {
  if (!tile.symbols || tile.symbols->empty()) return;
  // The entry shares the symbol list, so the labels outlive their tile. The ticker is needed
  // because onFadeTick is what expires the entry.
  ghostLabels_.push_back(GhostLabels{tile.key, clock_->nowUs(), tile.symbols});
  ensureFadeTicker();
}

bool VectorTileLayer::expireGhostLabels(std::int64_t nowUs) {
  // Settings are in milliseconds and the clock in microseconds: 300 ms becomes 300,000.
  const std::int64_t duration = config_.labelFadeDurationMs * 1000;
  ghostLabels_.erase(std::remove_if(ghostLabels_.begin(), ghostLabels_.end(),
                                    [&](const GhostLabels& g) {
                                      return fade::fadeProgressOf(g.sinceUs, nowUs, duration) >= 1;
                                    }),
                     ghostLabels_.end());
  return !ghostLabels_.empty();
}

void VectorTileLayer::ensureFadeTicker() {
  // Without a ticker the flag stays false, so a later call can still start one.
  if (fadeActive_ || !fadeTicker_) return;
  fadeActive_ = true;
  if (!fadeTicker_->isRunning()) fadeTicker_->start();
}

// Starts the ticker from the event loop instead of inside the paint that asks for it. The flag
// folds repeated requests into one queued call.
void VectorTileLayer::requestFadeFrames() {
  if (fadeActive_ || !attached_ || fadeFramesRequested_) return;
  fadeFramesRequested_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        fadeFramesRequested_ = false;
        // Checked again, since the layer may be detached before the queued call runs.
        if (attached_) ensureFadeTicker();
      },
      Qt::QueuedConnection);
}

// Advances retained tiles, ghost labels, tile fades and label fades, and keeps ticking while any
// of the last three still has work.
void VectorTileLayer::onFadeTick() {
  const std::int64_t now = clock_->nowUs();
  releaseRetainedIfReady(now);
  bool active = expireGhostLabels(now);
  const std::int64_t duration = config_.tileFadeDurationMs * 1000;
  for (auto& [key, tile] : tiles_) {
    if (tile->fadeProgress(now, duration) >= 1) {
      // paint draws the previous image only while progress is below 1, so it can go now.
      tile->previousImage.dispose();
    } else {
      active = true;
    }
  }
  if (labels_ && (labels_->hasActiveFades() || labels_->placementPending() || labels_->redrawPending())) {
    active = true;
  }
  // Requested before the ticker may stop, so the finished state still gets a frame.
  notifyRepaint();
  if (!active) {
    fadeActive_ = false;
    if (fadeTicker_) fadeTicker_->stop();
  }
}

void VectorTileLayer::paint(QPainter& canvas, const QSizeF& size) {
  FrameReport report;
  report.currentTiles = int(tiles_.size());
  report.queuedJobs = int(queue_->size());
  // Nothing is drawn without a camera or theme, but the report is still stored with its tile and
  // job counts.
  if (!camera_ || !config_.theme) {
    lastFrame_ = report;
    return;
  }
  const std::int64_t now = clock_->nowUs();
  const double zoom = camera_->zoom;
  const double styleZoom = styleZoomOf(zoom);
  const QPointF centre(size.width() / 2, size.height() / 2);
  // Tile rectangles are shifted by this point, which puts them relative to the view's centre.
  const QPointF origin = MapCamera::project(camera_->center, zoom);
  const std::int64_t duration = config_.tileFadeDurationMs * 1000;
  // Unrotated views on an image (the widget's backing store) composite the tiles directly:
  // the painter would hand each scaled tile to its thread pool and wait for it. Its
  // coordinates are the view's, moved to the centre as below.
  std::optional<compositor::DirectCanvas> direct;
  if (camera_->rotation == 0) direct = compositor::directCanvas(canvas);
  // Qt applies the left factor first: tile coordinates move to the centre, then go to device
  // pixels, matching the canvas translation made below.
  if (direct) direct->toDevice = QTransform::fromTranslate(centre.x(), centre.y()) * direct->toDevice;
  // Dereferences direct, so it may be called only when direct is set. The retained loop relies on
  // covered being empty otherwise.
  auto pixelsOf = [&](const TileKey& key) {
    const QRectF rect = grid_layout::displayTileRect(key, zoom).translated(-origin);
    return compositor::devicePixels(direct->toDevice.mapRect(rect)).intersected(direct->image->rect());
  };
  // The device pixels that current tiles cover with an opaque image, fully faded in:
  // neither the background nor a retained tile shows there.
  QRegion covered;
  if (direct) {
    for (const auto& [k, t] : tiles_) {
      if (t->image && t->fadeProgress(now, duration) >= 1 && imageOpaque(*t)) covered += pixelsOf(k);
    }
  }
  if (auto bg = config_.theme->backgroundColor(styleZoom); bg && bg->alpha > 0) {
    // Without direct compositing covered is unknown, so the background is painted in full; with
    // it, the fill is skipped once opaque tiles cover the whole clip.
    if (!direct || !(direct->clip - covered).isEmpty()) {
      canvas.fillRect(QRectF(0, 0, size.width(), size.height()), bg->toQColor());
    }
  }
  canvas.save();
  canvas.translate(centre);
  // Comes after the translation, so the canvas turns about the view's centre and not its corner.
  if (camera_->rotation != 0) canvas.rotate(camera_->rotation);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // What the view shows, in the translated and rotated canvas: the box around the rotated
  // view, a pixel wider for the filter's edge. Tiles of the grid's outer ring lie beyond
  // it; drawing them would change no pixel.
  {
    const double r = camera_->rotation * M_PI / 180;
    const double c = std::abs(std::cos(r)), s = std::abs(std::sin(r));
    // An 800 x 600 view at 90 degrees gives half sizes of about 301 and 401, including the extra
    // pixel.
    const double hw = size.width() / 2 * c + size.height() / 2 * s + 1;
    const double hh = size.width() / 2 * s + size.height() / 2 * c + 1;
    visibleRect_ = QRectF(-hw, -hh, 2 * hw, 2 * hh);
  }
  if (!retained_.empty()) {
    // A retained tile wholly under the covered pixels would not show (while the zoom
    // changes level, a whole screen of them lies under the new tiles).
    std::vector<const DisplayTile*> sorted;
    for (const auto& [k, t] : retained_) {
      if (!covered.isEmpty() && (QRegion(pixelsOf(k)) - covered).isEmpty()) continue;
      sorted.push_back(t.get());
    }
    // Finer levels are drawn later and so lie over coarser ones; stable sorting keeps the map's
    // order within a level.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DisplayTile* a, const DisplayTile* b) { return a->key.z < b->key.z; });
    for (const DisplayTile* t : sorted) drawTileImage(canvas, direct, *t, origin, 1, report, true);
  }
  // Current tiles follow the retained ones so that a fading tile blends over them.
  for (const auto& [k, t] : tiles_) {
    if (t->state == TileState::loading || t->symbolsPending) ++report.loadingTiles;
    drawTileImage(canvas, direct, *t, origin, t->fadeProgress(now, duration), report, false);
  }
  canvas.restore();
  // Drawn after restore, because label anchors are already rotated into view coordinates.
  paintLabels(canvas, size, centre, origin, styleZoom, report);
  lastFrame_ = report;
}

bool VectorTileLayer::imageOpaque(const DisplayTile& tile) {
  const QImage& image = tile.image.image();
  // Testing every pixel per frame would be costly, so the answer is kept until the image's cache
  // key changes.
  if (tile.opaqueImageKey != image.cacheKey()) {
    tile.opaqueImageKey = image.cacheKey();
    tile.opaqueImage = compositor::isOpaque(image);
  }
  return tile.opaqueImage;
}

void VectorTileLayer::drawTileImage(QPainter& canvas, const std::optional<compositor::DirectCanvas>& direct,
                                    const DisplayTile& tile, const QPointF& origin, double progress,
                                    FrameReport& report, bool retained) {
  if (!tile.image) return;
  const QRectF rect = grid_layout::displayTileRect(tile.key, camera_->zoom).translated(-origin);
  if (!rect.intersects(visibleRect_)) return;
  auto draw = [&](const QImage& image, double opacity) {
    // The direct path takes only premultiplied ARGB images; others go through the painter, whose
    // opacity is reset for the draws that follow.
    if (direct && image.format() == QImage::Format_ARGB32_Premultiplied) {
      compositor::drawScaled(*direct, image, rect, opacity);
    } else {
      canvas.setOpacity(opacity);
      canvas.drawImage(rect, image);
      canvas.setOpacity(1);
    }
  };
  if (tile.previousImage && progress < 1) {
    // The old image stays fully opaque under the new one. At progress 0.25 an opaque new image
    // shows as 25% new and 75% old, whereas fading both would let the background through.
    draw(tile.previousImage.image(), 1);
    ++report.crossFades;
  }
  // At progress 0 only the previous image, if any, is visible, and the tile is not counted as
  // drawn.
  if (progress > 0) {
    draw(tile.image.image(), std::min(1.0, progress));
    if (retained) {
      ++report.retainedDrawn;
    } else {
      ++report.drawnTiles;
      if (progress < 1) ++report.fadingTiles;
      if (tile.provisional) ++report.provisionalDrawn;
    }
  }
}

// Gathers label candidates from current, retained and ghost tiles in that order, hands them to the
// label painter and remembers which symbols it drew.
void VectorTileLayer::paintLabels(QPainter& canvas, const QSizeF& size, const QPointF& centre,
                                  const QPointF& origin, double styleZoom, FrameReport& report) {
  const double rotation = camera_->rotation * M_PI / 180;
  const double c = std::cos(rotation), s = std::sin(rotation);
  std::vector<PlacedSymbol> placed;
  placed.reserve(placedCapacity_);
  // A tile's labels: shown, or only held where they stood while their tile is away.
  struct Held {
    bool ghostOnly = false;
    bool retained = false;
  };
  auto addSymbols = [&](const TileKey& key, const SymbolListPtr& symbols, Held held) {
    if (!symbols || symbols->empty()) return;
    const QRectF rect = grid_layout::displayTileRect(key, camera_->zoom);
    const double dx = rect.left() - origin.x(), dy = rect.top() - origin.y();
    TileTransform transform;
    // Rotates the tile's corner about the view's centre by hand, since the canvas is no longer
    // rotated here.
    transform.origin = centre + QPointF(dx * c - dy * s, dx * s + dy * c);
    // Symbol anchors use 256 units per tile, so a tile shown 384 pixels wide has scale 1.5.
    transform.scale = rect.width() / 256;
    transform.rotation = rotation;
    transform.cos = c;
    transform.sin = s;
    for (const auto& instance : *symbols) {
      PlacedSymbol p;
      p.instance = instance;
      p.anchor = transform.apply(instance->anchor);
      p.angle = instance->angle + rotation;
      if (instance->alongLine) p.transform = transform;
      p.ghostOnly = held.ghostOnly;
      p.retained = held.retained;
      p.order = int(placed.size());
      placed.push_back(std::move(p));
    }
  };
  for (const auto& [k, t] : tiles_) addSymbols(k, t->symbols, {});
  if (!retained_.empty()) {
    // Computed once and reused until labelCandidatesChanged resets it.
    if (!retainedLabelKeys_) retainedLabelKeys_ = retainedKeysWithSymbols();
    for (const auto& [k, t] : retained_)
      addSymbols(k, t->symbols, {.ghostOnly = !retainedLabelKeys_->count(k), .retained = true});
  }
  for (const auto& g : ghostLabels_) addSymbols(g.key, g.symbols, {.ghostOnly = true});
  report.labelCandidates = int(placed.size());
  // The next frame reserves this many, as candidate counts tend to repeat.
  placedCapacity_ = placed.size();
  // With nothing to place, the drawn set and the painter's state are dropped so no old label
  // lingers in them.
  if (placed.empty() || !labels_) {
    drawnSymbols_.clear();
    if (labels_) labels_->reset();
    return;
  }
  LabelFrame frame;
  frame.nowUs = clock_->nowUs();
  frame.labelGeneration = labelGeneration_;
  frame.viewSize = size;
  frame.devicePixelRatio = devicePixelRatio_;
  frame.styleZoom = styleZoom;
  frame.sprites = config_.sprites ? config_.sprites->atlas.get() : nullptr;
  const std::vector<PlacedSymbol> drawn = labels_->paint(canvas, frame, placed);
  drawnSymbols_.clear();
  // Stores raw pointers, which identify symbols but do not keep them alive.
  for (const auto& p : drawn) drawnSymbols_.insert(p.instance.get());
  // Unfinished label work needs more frames; the queued request is used because this runs within a
  // paint.
  if (labels_->hasActiveFades() || labels_->placementPending() || labels_->redrawPending()) requestFadeFrames();
}

}  // namespace tilvex
