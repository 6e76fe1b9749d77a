// The label frame: when to place, the placement order with incumbents, opacity in
// eighths, fallbacks of fading labels, and the draw pass with translucent groups and
// tinted distance-field icons.

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

#include "tilvex/core/timeline.h"
#include "tilvex/render/image_compositor.h"
#include "tilvex/render/label_painter.h"

namespace tilvex {

namespace {

constexpr double kFallbackRadius2 = 4096;  // 64 px

// The placement order of two candidates (without the swaps that move labels placed
// last time forward, which only a full placement makes).
bool placesBefore(const PlacedSymbol& a, const PlacedSymbol& b) {
  const SymbolInstance& x = *a.instance;
  const SymbolInstance& y = *b.instance;
  if (x.layerIndex != y.layerIndex) return x.layerIndex > y.layerIndex;
  if (a.incumbent != b.incumbent) return a.incumbent;
  if (x.sortKey != y.sortKey) return x.sortKey < y.sortKey;
  if (a.anchor.y() != b.anchor.y()) return a.anchor.y() < b.anchor.y();
  return a.order < b.order;
}

double dist2(QPointF a, QPointF b) {
  const double dx = a.x() - b.x();
  const double dy = a.y() - b.y();
  return dx * dx + dy * dy;
}

}  // namespace

MapLabelPainter::MapLabelPainter(AtlasResolver atlasOf) : atlasOf_(std::move(atlasOf)) {}

MapLabelPainter::~MapLabelPainter() { dispose(); }

double MapLabelPainter::zoomRangeOpacity(const ThemeLayer& layer, double zoom) {
  if (layer.maxZoom >= 24) return 1;
  const double span = std::min(layer.maxZoom - layer.minZoom, 0.25);
  if (!(span > 0)) return 1;
  const double t = (layer.maxZoom - zoom) / span;
  if (t >= 1) return 1;
  return std::floor(std::clamp(t, 0.0, 1.0) * 8) / 8;
}

void MapLabelPainter::reset() {
  _fadeTracker.clear();
  _fallbackCandidates.clear();
  _placedInstances.clear();
  placedHold_.clear();
  _placementMemory.clear();
  _throttle.reset();
}

std::vector<PlacedSymbol> MapLabelPainter::paint(QPainter& canvas, const LabelFrame& frame,
                                                 std::vector<PlacedSymbol>& candidates) {
  const timeline::Section section("VT labels");
  const LabelIconAtlas* atlas = atlasOf_ && frame.sprites ? atlasOf_(frame.sprites) : nullptr;
  return _paint(canvas, frame.viewSize, candidates, atlas, frame.labelGeneration, frame.styleZoom,
                frame.devicePixelRatio, FrameTime(frame.nowUs));
}

std::vector<PlacedSymbol> MapLabelPainter::_paint(QPainter& canvas, QSizeF viewSize,
                                                  std::vector<PlacedSymbol>& candidates, const LabelIconAtlas* atlas,
                                                  long long generation, double zoom, double devicePixelRatio,
                                                  FrameTime now) {
  const auto paintStart = std::chrono::steady_clock::now();
  _disposeRetired();
  _fadeTracker.beginFrame(now);
  const bool placing = _throttle.shouldPlace(generation, kPlacementInterval, now, viewSize);
  settled_ = !lastZoom_ || *lastZoom_ == zoom;
  lastZoom_ = zoom;
  redrawPending_ = false;
  rastersThisFrame_ = 0;
  rasterMsThisFrame_ = 0;
  _placementMemory.beginFrame(placing);
  if (placing) ++stats.placements;
  const double zq = std::round(zoom * 8) / 8;
  _CollisionIndex acceptAll = _CollisionIndex::acceptAll();
  if (placing) placementIndex_.reset(viewSize);
  _CollisionIndex& index = placing ? placementIndex_ : acceptAll;

  // Incumbents: placed last time, or fully shown at this spot (for example from another tile).
  std::vector<char>& wasPlaced = wasPlaced_;  // by candidate, kept for the swaps below
  if (placing) {
    wasPlaced.assign(candidates.size(), 0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      PlacedSymbol& c = candidates[i];
      c.incumbent = false;
      if (c.ghostOnly || !c.instance) continue;
      if (_placedInstances.count(c.instance.get())) {
        c.incumbent = true;
        wasPlaced[i] = 1;
      } else if (const _SittingFade* f = _fadeTracker.nearest(c.instance->continuityKey(), c.anchor)) {
        c.incumbent = f->opacity >= 1;
      }
    }
  }
  // The placement order: the fields compared are copied next to each other first, so
  // the sort does not chase every candidate's instance.
  struct OrderKey {
    int layerIndex;
    bool incumbent;
    double sortKey;
    double y;
    int order;
    PlacedSymbol* candidate;
  };
  std::vector<OrderKey> keys;
  keys.reserve(placing ? candidates.size() : _placedInstances.size());
  for (PlacedSymbol& c : candidates) {
    if (!c.instance) continue;
    if (!placing && (c.ghostOnly || !_placedInstances.count(c.instance.get()))) {
      // A redraw draws only the labels of the last placement: the others need no place
      // in the order, only their fallback slot (ties there go by the order, see below).
      if (_fadeTracker.isTracked(c.instance->continuityKey())) {
        _fallbackCandidates[c.instance->continuityKey()].push_back(&c);
      }
      continue;
    }
    keys.push_back(OrderKey{c.instance->layerIndex, c.incumbent, c.instance->sortKey, c.anchor.y(), c.order, &c});
  }
  std::sort(keys.begin(), keys.end(), [](const OrderKey& a, const OrderKey& b) {
    if (a.layerIndex != b.layerIndex) return a.layerIndex > b.layerIndex;
    if (a.incumbent != b.incumbent) return a.incumbent;
    if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
    if (a.y != b.y) return a.y < b.y;
    return a.order < b.order;
  });
  std::vector<PlacedSymbol*>& order = order_;
  order.clear();
  order.reserve(keys.size());
  for (const OrderKey& k : keys) order.push_back(k.candidate);
  if (placing && !_placedInstances.empty()) {
    // The copy of a label placed last time takes the earliest slot of its key.
    FirstSlots& first = firstSlots_;
    first.reset(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const PlacedSymbol* c = order[i];
      if (c->ghostOnly) continue;
      const ContinuityKey& key = c->instance->continuityKey();
      if (!wasPlaced[std::size_t(c - candidates.data())]) {
        first.emplace(key, i);
      } else if (FirstSlots::Entry* slot = first.find(key)) {
        std::swap(order[slot->slot], order[i]);
        FirstSlots::erase(slot);
      }
    }
  }

  // Reused from frame to frame (a drawable is large; a placement makes hundreds).
  std::vector<_DrawableSymbol>& drawables = drawables_;
  drawables.clear();
  drawables.reserve(order.size());
  bool partial = false;
  if (placing) {
    _placedInstances.clear();
    _repeatAnchors.clear();
  }
  std::vector<SymbolInstancePtr> hold;
  if (placing) hold.reserve(std::min<std::size_t>(order.size(), 1024));
  for (PlacedSymbol* c : order) {
    // (A redraw's order holds only the labels of the last placement.)
    const bool skip = c->ghostOnly;
    std::optional<_DrawableSymbol> d;
    if (!skip) d = _prepare(*c, index, atlas, viewSize, zq, zoom);
    if (!d) {
      if (_fadeTracker.isTracked(c->instance->continuityKey())) {
        _fallbackCandidates[c->instance->continuityKey()].push_back(c);
      }
      continue;
    }
    const double zo = zoomRangeOpacity(*c->instance->layer, zoom);
    if (placing) {
      _placedInstances.insert(c->instance.get());
      hold.push_back(c->instance);
      if (d->repeatKey && (d->text || d->glyphs) && zo > 0) {
        _repeatAnchors[*d->repeatKey].push_back(
            _RepeatAnchor{c->anchor, std::cos(c->angle), std::sin(c->angle), c->instance->path.get()});
      }
    }
    double f = _fadeTracker.showAt(c->instance->continuityKey(), c->anchor);
    if (f <= 0) f = 0.125;
    d->opacity = (zo <= 0 || f * zo <= 0) ? 0 : std::max(std::round(f * zo * 8), 1.0) / 8;
    if (d->opacity < 1) partial = true;
    drawables.push_back(std::move(*d));
  }
  if (placing) placedHold_ = std::move(hold);

  // Labels not shown in this frame fade out at the nearest undrawn candidate of their key.
  std::optional<_CollisionIndex> fallbackIndex;
  _fadeTracker.sweep(
      [&](const ContinuityKey& key, QPointF position, double opacity) -> std::optional<QPointF> {
        auto it = _fallbackCandidates.find(key);
        if (it == _fallbackCandidates.end()) return std::nullopt;
        const PlacedSymbol* best = nullptr;
        double bestD = kFallbackRadius2;
        for (const PlacedSymbol* c : it->second) {
          const double dd = dist2(c->anchor, position);
          // A full placement lists the candidates in its order; a redraw lists them as
          // they come, so an equally near one wins when it comes first in the order.
          if (dd < bestD || (!placing && best && dd == bestD && placesBefore(*c, *best))) {
            bestD = dd;
            best = c;
          }
        }
        if (!best) return std::nullopt;
        const double zo = zoomRangeOpacity(*best->instance->layer, zoom);
        if (zo <= 0) return std::nullopt;
        const double o = std::floor(opacity * zo * 8) / 8;
        if (o <= 0) return std::nullopt;
        if (!fallbackIndex) fallbackIndex = _CollisionIndex::acceptAll();
        auto d = _prepare(*best, *fallbackIndex, atlas, viewSize, zq, zoom, false);
        if (!d) return std::nullopt;
        d->opacity = o;
        drawables.push_back(std::move(*d));
        partial = true;
        return best->anchor;
      },
      !placing);
  // The lists are emptied, not dropped: the same keys mostly come back next frame. A key
  // not listed in this frame goes.
  for (auto it = _fallbackCandidates.begin(); it != _fallbackCandidates.end();) {
    if (it->second.empty()) {
      it = _fallbackCandidates.erase(it);
    } else {
      it->second.clear();
      ++it;
    }
  }

  const auto drawStart = std::chrono::steady_clock::now();
  frameViewSize_ = viewSize;
  auto drawn = _drawPass(canvas, drawables, partial, devicePixelRatio);
  drawables.clear();  // lets go of the texts and glyphs drawn
  const auto paintEnd = std::chrono::steady_clock::now();
  stats.drawMicros += std::chrono::duration_cast<std::chrono::microseconds>(paintEnd - drawStart).count();
  stats.paintMicros += std::chrono::duration_cast<std::chrono::microseconds>(paintEnd - paintStart).count();
  return drawn;
}


// ---- label rasters ----------------------------------------------------------------------

namespace {

// The device pixels per canvas unit when the canvas only moves and scales uniformly.
// The combined transform already holds the device's pixel ratio.
std::optional<double> plainDeviceScale(const QTransform& m) {
  if (m.type() > QTransform::TxScale || std::abs(m.m11() - m.m22()) > 1e-9 || !(m.m11() > 0)) return std::nullopt;
  return m.m11();
}

double devicePixelRatioOf(const QPainter& canvas) {
  return canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
}

// Draws the raster with its pivot on `pivot` (canvas units), at whole device pixels.
// `combined` is the canvas's combined transform. Rasters are in device pixels, so the
// world transform undoes the device's pixel ratio and the blit is a plain copy.
void blitAt(QPainter& canvas, const _LabelRaster& r, QPointF pivot, const QTransform& combined) {
  const QPointF device = combined.map(pivot);
  const QPointF topLeft(std::round(device.x() - r.origin.x()), std::round(device.y() - r.origin.y()));
  const double dpr = devicePixelRatioOf(canvas);
  if (dpr == 1 && combined.type() == QTransform::TxNone) {
    // Canvas units are device pixels already (the usual view).
    canvas.drawImage(topLeft, r.image);
    return;
  }
  const QTransform world = canvas.worldTransform();
  canvas.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
  canvas.drawImage(topLeft, r.image);
  canvas.setWorldTransform(world);
}

// Draws the raster scaled by `k` and turned by `turn` about its point `pivot` (image
// pixels), which lands on `target` (device pixels): a raster made at another scale
// standing in while the view zooms. Into a plain image it is filtered here, on this
// thread, as the painter filters it; the painter hands a turned or scaled image of some
// size to its thread pool and waits, which costs a loaded machine more than the work.
void blitTransformed(QPainter& canvas, const _LabelRaster& r, QPointF pivot, QPointF target, double k, double turn) {
  const double dpr = devicePixelRatioOf(canvas);
  const QTransform world = canvas.worldTransform();
  const QTransform placed = QTransform::fromTranslate(-pivot.x(), -pivot.y()) *
                            QTransform().rotateRadians(turn).scale(k, k) *
                            QTransform::fromTranslate(target.x(), target.y()) * QTransform::fromScale(1 / dpr, 1 / dpr);
  if (const auto direct = compositor::directCanvas(canvas)) {
    compositor::drawTransformed(*direct, r.image, placed * world.inverted(), canvas.opacity());
    return;
  }
  const bool antialiased = canvas.testRenderHint(QPainter::Antialiasing);
  // Edge antialiasing would cut the blit into many spans for nothing (rasters have a
  // transparent margin).
  if (antialiased) canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setWorldTransform(placed);
  canvas.drawImage(QPointF(0, 0), r.image);
  canvas.setWorldTransform(world);
  if (antialiased) canvas.setRenderHint(QPainter::Antialiasing, true);
}

// An empty raster covering `bounds` (device pixels around the pivot).
_LabelRaster newRaster(const QRectF& bounds) {
  const QRect b = bounds.toAlignedRect();
  _LabelRaster r;
  r.image = QImage(b.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  r.image.fill(Qt::transparent);
  r.origin = -QPointF(b.topLeft());
  return r;
}

// Transparent pixels kept around a raster's ink: a raster standing in is filtered, and
// the pixels along its edges then sample nothing but this margin, however the edge falls
// on the device's pixels.
constexpr int kRasterMargin = 2;

// Cuts the fully transparent margin off a finished raster down to kRasterMargin pixels
// (its pivot stays where it was): blitting those pixels changes nothing and costs as much
// as the others.
void trimRaster(_LabelRaster& r) {
  const QImage& img = r.image;
  const int w = img.width(), h = img.height();
  auto rowEmpty = [&](int y) {
    const auto* line = reinterpret_cast<const quint32*>(img.constScanLine(y));
    return std::all_of(line, line + w, [](quint32 px) { return px == 0; });
  };
  int top = 0, bottom = h - 1;
  while (top <= bottom && rowEmpty(top)) ++top;
  if (top > bottom) return;  // nothing drawn: keep it as it is
  while (bottom > top && rowEmpty(bottom)) --bottom;
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(img.constScanLine(y));
    for (int x = 0; x < left; ++x) {
      if (line[x]) {
        left = x;
        break;
      }
    }
    for (int x = w - 1; x > right; --x) {
      if (line[x]) {
        right = x;
        break;
      }
    }
  }
  left = std::max(0, left - kRasterMargin);
  top = std::max(0, top - kRasterMargin);
  right = std::min(w - 1, right + kRasterMargin);
  bottom = std::min(h - 1, bottom + kRasterMargin);
  if (left == 0 && top == 0 && right == w - 1 && bottom == h - 1) return;
  r.image = img.copy(left, top, right - left + 1, bottom - top + 1);
  r.origin -= QPointF(left, top);
}

QPainter* rasterPainter(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  return &p;
}

constexpr long long kRasterKeepFrames = 64;
// Larger labels and icons are not rastered (or rastered smaller and stretched).
constexpr double kMaxRasterSide = 4096;
// A raster made at an angle this far from the drawn one is not turned into place (it
// may read the other way).
constexpr double kMaxStandInTurn = 0.5;
// A curved label of a new tile takes over the raster of one with the same glyphs whose
// glyphs' centre lay this close (canvas units).
constexpr double kAdoptDistance = 24;

bool rasterFits(const QRectF& deviceBounds) {
  return deviceBounds.width() <= kMaxRasterSide && deviceBounds.height() <= kMaxRasterSide;
}

// Whether a raster covering `bounds` (device pixels around its pivot at `pivot`, canvas
// units) would change no pixel the canvas may change: a label just outside the view (they
// are placed up to 150 px beyond it) needs no raster until it comes in. Known only for an
// image canvas. The clip is in the device's pixels: a widget painting into its window's
// backing store sits at its offset in the window, which the combined transform leaves out.
bool outsideCanvas(QPainter& canvas, QPointF pivot, const QRectF& bounds) {
  const auto direct = compositor::directCanvas(canvas);
  return direct &&
         !direct->clip.boundingRect().intersects(bounds.translated(direct->toDevice.map(pivot)).toAlignedRect());
}

double foldTurn(double a) {
  while (a <= -M_PI) a += 2 * M_PI;
  while (a > M_PI) a -= 2 * M_PI;
  return a;
}

}  // namespace

bool MapLabelPainter::_rasterAllowed() const {
  return rasterBudgetMs <= 0 || rastersThisFrame_ < kMinRastersPerFrame || rasterMsThisFrame_ < rasterBudgetMs;
}

void MapLabelPainter::_rasterMade(std::chrono::steady_clock::time_point since) {
  ++stats.labelRasters;
  ++rastersThisFrame_;
  const auto spent = std::chrono::steady_clock::now() - since;
  rasterMsThisFrame_ += std::chrono::duration<double, std::milli>(spent).count();
  stats.rasterMicros += std::chrono::duration_cast<std::chrono::microseconds>(spent).count();
}

void MapLabelPainter::_keepOutline(const LaidOutTextPtr& text) {
  if (!text->haloPainter) return;
  auto kept = std::find(outlinesKept_.begin(), outlinesKept_.end(), text);
  if (kept != outlinesKept_.end()) outlinesKept_.erase(kept);
  outlinesKept_.push_back(text);
  if (outlinesKept_.size() > kOutlinesKept) {
    outlinesKept_.front()->haloPainter->releaseOutline();
    outlinesKept_.pop_front();
  }
}

bool MapLabelPainter::_blitStraight(QPainter& canvas, const _DrawableSymbol& d) {
  const QTransform combined = canvas.combinedTransform();
  const std::optional<double> device = plainDeviceScale(combined);
  if (!device) return false;
  const double q = std::round(d.scale * *device * 64) / 64;
  if (!(q > 0.05) || q > 32) return false;
  const bool centred = d.angle != 0;
  const double angle = centred ? std::round(d.angle * 512) / 512 : 0.0;
  const QPointF pivot = centred ? d.placed->anchor : d.rect.topLeft();
  std::vector<StraightRaster>& entry = straightRasters_[StraightKey{d.text->text, centred}];
  // The raster of this text at this scale and angle, else the closest one of the same
  // words to stand in for it (a zoom changes the halo's share of the size, so the text
  // is shaped anew).
  StraightRaster* exact = nullptr;
  StraightRaster* near = nullptr;
  double nearest = 0;
  for (StraightRaster& e : entry) {
    const _LabelRaster& r = e.raster;
    if (e.text == d.text && r.scale == q && r.angle == angle) {
      exact = &e;
      break;
    }
    const double turn = std::abs(foldTurn(angle - r.angle));
    if (turn > kMaxStandInTurn) continue;
    const double distance = turn + std::abs(std::log(q / r.scale));
    if (!near || distance < nearest) {
      near = &e;
      nearest = distance;
    }
  }
  if (!exact && (!near || settled_) && _rasterAllowed()) {
    const auto start = std::chrono::steady_clock::now();
    const _LaidOutText& text = *d.text;
    const double w = text.size.width(), h = text.size.height();
    const QPointF at = centred ? QPointF(-w / 2, -h / 2) : QPointF(0, 0);
    double pad = text.painter->padding();
    if (text.haloPainter) pad = std::max(pad, text.haloPainter->padding());
    const QTransform local = QTransform().rotateRadians(angle).scale(q, q);
    const QRectF bounds = local.mapRect(QRectF(at.x() - pad, at.y() - pad, w + 2 * pad, h + 2 * pad));
    if (!rasterFits(bounds)) return false;
    if (outsideCanvas(canvas, pivot, bounds)) return true;  // rastered once it shows
    _LabelRaster r = newRaster(bounds);
    {
      QPainter p(&r.image);
      rasterPainter(p);
      p.translate(r.origin);
      p.setTransform(local, true);
      if (text.haloPainter) text.haloPainter->paintVector(p, at);
      text.painter->paintVector(p, at);
    }
    trimRaster(r);
    _rasterMade(start);
    _keepOutline(d.text);
    r.scale = q;
    r.angle = angle;
    // It replaces the stand-in unless another label drew that one in this frame.
    if (near && near->raster.usedAt != drawFrame_) {
      *near = StraightRaster{d.text, std::move(r)};
      exact = near;
    } else {
      entry.push_back(StraightRaster{d.text, std::move(r)});
      exact = &entry.back();
    }
  }
  if (exact) {
    exact->raster.usedAt = drawFrame_;
    blitAt(canvas, exact->raster, pivot, combined);
    return true;
  }
  redrawPending_ = true;
  if (near) {
    const _LabelRaster& r = near->raster;
    near->raster.usedAt = drawFrame_;
    blitTransformed(canvas, r, r.origin, combined.map(pivot), q / r.scale, foldTurn(angle - r.angle));
  }
  // Without one the label waits for a later frame's budget.
  return true;
}

const MapLabelPainter::CurvedRaster* MapLabelPainter::_curvedToAdopt(const _DrawableSymbol& d, QPointF centroid) const {
  const auto& glyphs = *d.glyphs;
  const double limit = kAdoptDistance * kAdoptDistance;
  for (const auto& [instance, other] : curvedRasters_) {
    if (other.raster.image.isNull() || other.raster.usedAt + 1 < drawFrame_ || other.glyphs.size() != glyphs.size()) {
      continue;
    }
    const QPointF gap = other.drawnAt - centroid;
    if (QPointF::dotProduct(gap, gap) > limit) continue;
    if (other.instance && other.instance->text == d.placed->instance->text) return &other;
  }
  return nullptr;
}

bool MapLabelPainter::_blitCurved(QPainter& canvas, const _DrawableSymbol& d) {
  const QTransform combined = canvas.combinedTransform();
  const std::optional<double> device = plainDeviceScale(combined);
  if (!device || d.glyphs->empty()) return false;
  const double q = std::round(d.scale * *device * 64) / 64;
  if (!(q > 0.05) || q > 32) return false;
  const auto& glyphs = *d.glyphs;
  const QPointF p0 = glyphs.front().pos;
  std::vector<float>& signature = signature_;
  signature.clear();
  signature.reserve(glyphs.size() * 3);
  QPointF centroid;
  for (const _CurvedGlyph& g : glyphs) {
    signature.push_back(float(std::round((g.pos.x() - p0.x()) * *device * 8) / 8));
    signature.push_back(float(std::round((g.pos.y() - p0.y()) * *device * 8) / 8));
    signature.push_back(float(std::round(g.angle * 512) / 512));
    centroid += g.pos;
  }
  centroid /= double(glyphs.size());
  const QPointF last = glyphs.back().pos;
  const double chord = glyphs.size() > 1 ? std::atan2(last.y() - p0.y(), last.x() - p0.x()) : glyphs.front().angle;
  auto found = curvedRasters_.find(d.placed->instance.get());
  if (found == curvedRasters_.end() || found->second.instance != d.placed->instance) {
    // A label new to the painter: the raster of the one it replaces stands in.
    const CurvedRaster* adopted = _curvedToAdopt(d, centroid);
    CurvedRaster fresh = adopted ? *adopted : CurvedRaster{};
    fresh.instance = d.placed->instance;
    fresh.raster.signature.clear();  // never taken as made for this label
    found = curvedRasters_.insert_or_assign(d.placed->instance.get(), std::move(fresh)).first;
  }
  CurvedRaster& entry = found->second;
  _LabelRaster& slot = entry.raster;
  entry.drawnAt = centroid;
  slot.usedAt = drawFrame_;
  const bool have = !slot.image.isNull();
  bool sameGlyphs = entry.glyphs.size() == glyphs.size();
  for (std::size_t i = 0; i < glyphs.size() && sameGlyphs; ++i) sameGlyphs = entry.glyphs[i] == glyphs[i].glyph;
  if (have && sameGlyphs && slot.scale == q && slot.signature == signature) {
    blitAt(canvas, slot, p0, combined);
    return true;
  }
  const bool standIn = have && std::abs(foldTurn(chord - slot.chord)) <= kMaxStandInTurn;
  if ((!standIn || settled_) && _rasterAllowed()) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<QTransform> transforms;
    QRectF bounds;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const QTransform t = QTransform()
                               .translate(signature[3 * i], signature[3 * i + 1])
                               .rotateRadians(glyphs[i].angle)
                               .scale(q, q);
      transforms.push_back(t);
      for (const _TextPainter* p : {glyphs[i].glyph->haloPainter.get(), glyphs[i].glyph->painter.get()}) {
        if (!p) continue;
        const QSizeF s = p->size();
        const double pad = p->padding();
        const QRectF box = t.mapRect(QRectF(-s.width() / 2 - pad, -s.height() / 2 - pad, s.width() + 2 * pad,
                                            s.height() + 2 * pad));
        bounds = bounds.isNull() ? box : bounds.united(box);
      }
    }
    if (!rasterFits(bounds)) return false;
    if (outsideCanvas(canvas, p0, bounds)) return true;  // rastered once it shows
    _LabelRaster r = newRaster(bounds);
    {
      QPainter p(&r.image);
      rasterPainter(p);
      p.translate(r.origin);
      const QTransform base = p.transform();
      // Every halo before any fill, so no halo covers a neighbouring grapheme.
      for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
          const _TextPainter* tp = pass == 0 ? glyphs[i].glyph->haloPainter.get() : glyphs[i].glyph->painter.get();
          if (!tp) continue;
          p.setTransform(transforms[i] * base);
          tp->paintVector(p, QPointF(-tp->size().width() / 2, -tp->size().height() / 2));
        }
      }
    }
    trimRaster(r);
    _rasterMade(start);
    r.scale = q;
    r.signature = signature;
    r.centroid = (centroid - p0) * *device;
    r.chord = chord;
    r.usedAt = drawFrame_;
    slot = std::move(r);
    entry.glyphs.clear();
    for (const _CurvedGlyph& g : glyphs) entry.glyphs.push_back(g.glyph);
    blitAt(canvas, slot, p0, combined);
    return true;
  }
  redrawPending_ = true;
  if (standIn) {
    blitTransformed(canvas, slot, slot.origin + slot.centroid, combined.map(centroid), q / slot.scale,
                    foldTurn(chord - slot.chord));
  }
  // Without one the label waits for a later frame's budget.
  return true;
}

// ---- drawing ------------------------------------------------------------------------------

QRectF _DrawableSymbol::bounds() const {
  QRectF out;
  bool any = false;
  auto unite = [&](const QRectF& r) {
    out = any ? out.united(r) : r;
    any = true;
  };
  if (icon) unite(icon->bounds());
  if (text) {
    const double w = text->size.width();
    const double h = text->size.height();
    if (angle != 0) {
      const double side = std::sqrt(w * w + h * h) * scale;
      unite(QRectF(placed->anchor.x() - side / 2, placed->anchor.y() - side / 2, side, side));
    } else {
      unite(rect);
    }
  } else if (glyphs) {
    for (const _CurvedGlyph& g : *glyphs) {
      const _TextPainter* p = g.glyph->haloPainter ? g.glyph->haloPainter.get() : g.glyph->painter.get();
      const QSizeF s = p ? p->size() : QSizeF();
      const double side = std::sqrt(s.width() * s.width() + s.height() * s.height()) * scale;
      unite(QRectF(g.pos.x() - side / 2, g.pos.y() - side / 2, side, side));
    }
  }
  return any ? out : QRectF();
}

std::vector<PlacedSymbol> MapLabelPainter::_drawPass(QPainter& canvas, std::vector<_DrawableSymbol>& drawables,
                                                  bool partial, double devicePixelRatio) {
  {
    // Sorted as (layer, order, position) keys, then moved once into that order.
    struct DrawKey {
      int layerIndex;
      int order;
      std::size_t at;
    };
    std::vector<DrawKey> keys;
    keys.reserve(drawables.size());
    bool sorted = true;
    for (std::size_t i = 0; i < drawables.size(); ++i) {
      const PlacedSymbol& p = *drawables[i].placed;
      keys.push_back(DrawKey{p.instance->layerIndex, p.order, i});
      if (i > 0 && (keys[i].layerIndex < keys[i - 1].layerIndex ||
                    (keys[i].layerIndex == keys[i - 1].layerIndex && keys[i].order < keys[i - 1].order))) {
        sorted = false;
      }
    }
    if (!sorted) {
      std::stable_sort(keys.begin(), keys.end(), [](const DrawKey& a, const DrawKey& b) {
        if (a.layerIndex != b.layerIndex) return a.layerIndex < b.layerIndex;
        return a.order < b.order;
      });
      std::vector<_DrawableSymbol>& ordered = orderedScratch_;
      ordered.clear();
      ordered.reserve(drawables.size());
      for (const DrawKey& k : keys) ordered.push_back(std::move(drawables[k.at]));
      std::swap(drawables, ordered);
      ordered.clear();
    }
  }
  std::vector<PlacedSymbol> drawn;
  drawn.reserve(drawables.size());
  if (++drawFrame_ % kRasterKeepFrames == 0) {
    auto prune = [&](auto& map) {
      for (auto it = map.begin(); it != map.end();) {
        if (drawFrame_ - it->second.raster.usedAt > kRasterKeepFrames) {
          it = map.erase(it);
        } else {
          ++it;
        }
      }
    };
    prune(curvedRasters_);
    for (auto it = straightRasters_.begin(); it != straightRasters_.end();) {
      auto& rasters = it->second;
      rasters.erase(std::remove_if(rasters.begin(), rasters.end(),
                                   [&](const StraightRaster& e) { return drawFrame_ - e.raster.usedAt > kRasterKeepFrames; }),
                    rasters.end());
      it = rasters.empty() ? straightRasters_.erase(it) : std::next(it);
    }
    for (auto it = curvedRuns_.begin(); it != curvedRuns_.end();) {
      if (drawFrame_ - it->second.usedAt > kRasterKeepFrames) {
        it = curvedRuns_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (recordFrames) {
    lastFrame.clear();
    for (const _DrawableSymbol& d : drawables) lastFrame.emplace_back(d.placed->instance.get(), d.opacity);
  }
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setRenderHint(QPainter::TextAntialiasing, true);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (const _DrawableSymbol& d : drawables) {
    if (partial && d.opacity < 1) continue;
    _drawSymbol(canvas, d, devicePixelRatio);
    drawn.push_back(*d.placed);
  }
  if (partial) {
    std::vector<double> values;
    for (const _DrawableSymbol& d : drawables) {
      if (d.opacity > 0 && d.opacity < 1 && std::find(values.begin(), values.end(), d.opacity) == values.end()) {
        values.push_back(d.opacity);
      }
    }
    std::sort(values.begin(), values.end());
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // A group is composited through a layer at its opacity, so that overlapping labels of
    // the group do not show through one another. Symbols whose bounds, grown by 16 px, do
    // not meet never share a pixel: the group is cut into the parts that lie apart, and
    // only the parts' areas of the layer are cleared and composited, not the union of
    // labels spread over the whole view. A part of one label drawn from one raster needs
    // no layer: its raster is composited straight onto the frame at the group's opacity,
    // the same pixels as through a layer.
    const QRectF visible = frameViewSize_.isEmpty()
                               ? QRectF()
                               : QRectF(-16, -16, frameViewSize_.width() + 32, frameViewSize_.height() + 32);
    // Rectangles meet when they share a pixel.
    auto meet = [](const QRect& a, const QRect& b) {
      return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
    };
    std::vector<QRect>& parts = groupParts_;
    std::vector<std::size_t>& members = groupMembers_;
    std::vector<QRect>& memberRects = groupMemberRects_;
    for (double value : values) {
      parts.clear();
      members.clear();
      memberRects.clear();
      for (std::size_t i = 0; i < drawables.size(); ++i) {
        const _DrawableSymbol& d = drawables[i];
        if (d.opacity != value) continue;
        drawn.push_back(*d.placed);
        QRectF grownBounds = d.bounds().adjusted(-16, -16, 16, 16);
        // Only the visible part needs a layer (a huge fading icon must not make a huge one).
        if (!visible.isNull()) grownBounds &= visible;
        QRect rect = grownBounds.toAlignedRect();
        if (rect.isEmpty()) continue;  // nothing of it can be seen
        members.push_back(i);
        memberRects.push_back(rect);
        // Merge every part the new one meets, until it meets none.
        for (std::size_t k = 0; k < parts.size();) {
          if (!meet(parts[k], rect)) {
            ++k;
            continue;
          }
          rect |= parts[k];
          parts[k] = parts.back();
          parts.pop_back();
          k = 0;
        }
        parts.push_back(rect);
      }
      if (parts.empty()) continue;
      // Labels alone in their part, drawn straight from their rasters; the parts of the
      // others go through the layer.
      std::vector<std::size_t>& layered = groupLayered_;
      std::vector<char>& partLayered = groupPartLayered_;
      layered.clear();
      partLayered.assign(parts.size(), 0);
      canvas.save();
      canvas.setOpacity(canvas.opacity() * value);
      for (std::size_t m = 0; m < members.size(); ++m) {
        const QRect& rect = memberRects[m];
        const std::size_t part = std::size_t(
            std::find_if(parts.begin(), parts.end(), [&](const QRect& r) { return r.contains(rect); }) - parts.begin());
        const bool alone = part < parts.size() && parts[part] == rect &&
                           std::none_of(memberRects.begin(), memberRects.end(), [&](const QRect& other) {
                             return &other != &rect && parts[part].contains(other);
                           });
        if (alone && _blitAlone(canvas, drawables[members[m]])) continue;
        layered.push_back(m);
        if (part < parts.size()) partLayered[part] = 1;
      }
      canvas.restore();
      if (layered.empty()) continue;
      QRect all;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        if (partLayered[k]) all |= parts[k];
      }
      auto deviceRect = [&](const QRect& r) {
        return QRectF((r.x() - all.x()) * dpr, (r.y() - all.y()) * dpr, r.width() * dpr, r.height() * dpr);
      };
      const QSize deviceSize(std::max(1, int(std::ceil(all.width() * dpr))),
                             std::max(1, int(std::ceil(all.height() * dpr))));
      if (layerBuffer_.width() < deviceSize.width() || layerBuffer_.height() < deviceSize.height()) {
        layerBuffer_ = QImage(std::max(deviceSize.width(), layerBuffer_.width()),
                              std::max(deviceSize.height(), layerBuffer_.height()), QImage::Format_ARGB32_Premultiplied);
      }
      {
        QPainter layer(&layerBuffer_);
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        for (std::size_t k = 0; k < parts.size(); ++k) {
          if (partLayered[k]) layer.fillRect(deviceRect(parts[k]).toAlignedRect(), Qt::transparent);
        }
        layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layer.setRenderHint(QPainter::Antialiasing, true);
        layer.setRenderHint(QPainter::TextAntialiasing, true);
        layer.setRenderHint(QPainter::SmoothPixmapTransform, true);
        layer.scale(dpr, dpr);
        layer.translate(-QPointF(all.topLeft()));
        // In the group's order; the parts share no pixel, so each lands in its own.
        for (std::size_t m : layered) _drawSymbol(layer, drawables[members[m]], devicePixelRatio);
      }
      canvas.save();
      canvas.setOpacity(canvas.opacity() * value);
      for (std::size_t k = 0; k < parts.size(); ++k) {
        if (partLayered[k]) canvas.drawImage(QRectF(parts[k]), layerBuffer_, deviceRect(parts[k]));
      }
      canvas.restore();
    }
  }
  canvas.restore();
  return drawn;
}

bool MapLabelPainter::_blitAlone(QPainter& canvas, const _DrawableSymbol& d) {
  // An icon and its text, or a halo and its fill drawn as vectors, are two layers of
  // their own.
  if (d.icon) return false;
  if (d.text) return d.text->painter && _blitStraight(canvas, d);
  if (!d.glyphs) return false;
  if (!_blitCurved(canvas, d)) return false;
  stats.curvedGlyphsDrawn += static_cast<long long>(d.glyphs->size());
  return true;
}

void MapLabelPainter::_drawSymbol(QPainter& canvas, const _DrawableSymbol& d, double devicePixelRatio) {
  if (d.icon) _drawIcon(canvas, *d.icon, devicePixelRatio);
  if (d.text && d.text->painter && !_blitStraight(canvas, d)) {
    const double w = d.text->size.width();
    const double h = d.text->size.height();
    const _TextPainter* halo = d.text->haloPainter.get();
    const _TextPainter& fill = *d.text->painter;
    if (d.angle != 0) {
      canvas.save();
      canvas.translate(d.placed->anchor);
      canvas.rotate(d.angle * 180 / M_PI);
      if (d.scale != 1) canvas.scale(d.scale, d.scale);
      if (halo) halo->paint(canvas, QPointF(-w / 2, -h / 2));
      fill.paint(canvas, QPointF(-w / 2, -h / 2));
      canvas.restore();
    } else if (d.scale == 1) {
      if (halo) halo->paint(canvas, d.rect.topLeft());
      fill.paint(canvas, d.rect.topLeft());
    } else {
      canvas.save();
      canvas.translate(d.rect.topLeft());
      canvas.scale(d.scale, d.scale);
      if (halo) halo->paint(canvas, QPointF(0, 0));
      fill.paint(canvas, QPointF(0, 0));
      canvas.restore();
    }
  }
  if (d.glyphs) stats.curvedGlyphsDrawn += static_cast<long long>(d.glyphs->size());
  if (d.glyphs && !_blitCurved(canvas, d)) {
    // Every halo before any fill, so no halo covers a neighbouring grapheme.
    for (int pass = 0; pass < 2; ++pass) {
      for (const _CurvedGlyph& g : *d.glyphs) {
        const _TextPainter* p = pass == 0 ? g.glyph->haloPainter.get() : g.glyph->painter.get();
        if (!p) continue;
        const QSizeF s = p->size();
        canvas.save();
        canvas.translate(g.pos);
        canvas.rotate(g.angle * 180 / M_PI);
        if (d.scale != 1) canvas.scale(d.scale, d.scale);
        p->paint(canvas, QPointF(-s.width() / 2, -s.height() / 2));
        canvas.restore();
      }
    }
  }
}

void MapLabelPainter::_drawIcon(QPainter& canvas, const _DrawableIcon& icon, double devicePixelRatio) {
  if (!icon.atlas) return;
  const bool rotated = icon.angle != 0;
  if (rotated) {
    canvas.save();
    canvas.translate(icon.anchor);
    canvas.rotate(icon.angle * 180 / M_PI);
    canvas.translate(-icon.anchor);
  }
  if (!icon.color) {
    const double old = canvas.opacity();
    canvas.setOpacity(old * icon.opacity);
    canvas.drawImage(icon.rect, icon.atlas->image(), icon.sprite.sourceRect());
    canvas.setOpacity(old);
  } else {
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // A huge "icon-size" is tinted at a bounded size and stretched.
    const QSize deviceSize(int(std::clamp(std::ceil(icon.rect.width() * dpr), 1.0, 2048.0)),
                           int(std::clamp(std::ceil(icon.rect.height() * dpr), 1.0, 2048.0)));
    auto drawWith = [&](const ColorValue& colour, double cutoff) {
      const double alpha = std::clamp(icon.opacity * colour.alpha, 0.0, 1.0);
      if (alpha <= 0) return;
      const QImage img = _sdfImage(icon, colour, cutoff, deviceSize, dpr);
      const double old = canvas.opacity();
      canvas.setOpacity(old * alpha);
      canvas.drawImage(icon.rect, img);
      canvas.setOpacity(old);
    };
    if (icon.haloColor && icon.haloColor->alpha > 0 && icon.haloWidth > 0) {
      drawWith(*icon.haloColor, _sdfHaloCutoff(icon.haloWidth, icon.size));
    }
    drawWith(*icon.color, 0.75);
  }
  if (rotated) canvas.restore();
}

double MapLabelPainter::_sdfSharpness(double rectWidth, double devicePixelRatio, double spriteWidth) {
  if (!(spriteWidth > 0)) return 128;
  return std::clamp(rectWidth * devicePixelRatio / spriteWidth * 8, 4.0, 128.0);
}

double MapLabelPainter::_sdfHaloCutoff(double haloWidth, double size) {
  if (!(size > 0)) return 0;
  return std::clamp((6 - haloWidth / size) / 8, 0.0, 0.75);
}

QImage MapLabelPainter::_sdfImage(const _DrawableIcon& icon, const ColorValue& color, double cutoff, QSize deviceSize,
                               double devicePixelRatio) {
  const double k = _sdfSharpness(icon.rect.width(), devicePixelRatio, icon.sprite.width);
  const QString key = icon.atlas->id() + QLatin1Char('#') + icon.name + QLatin1Char('#') +
                      QString::number(color.toArgb32() | 0xFF000000u, 16) + QLatin1Char('#') +
                      QString::number(cutoff, 'g', 6) + QLatin1Char('#') + QString::number(k, 'g', 6) +
                      QLatin1Char('#') + QString::number(deviceSize.width()) + QLatin1Char('x') +
                      QString::number(deviceSize.height());
  if (!sdfCache_) sdfCache_ = std::make_unique<LruCache<QString, QImage>>(256);
  if (auto hit = sdfCache_->get(key)) return *hit;
  ++stats.sdfTints;
  // The distance field sampled at the drawn size; its alpha becomes k * (a - cutoff) + 0.5.
  const QImage field = icon.atlas->image()
                           .copy(icon.sprite.sourceRect().toAlignedRect())
                           .scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);
  QImage out(deviceSize, QImage::Format_ARGB32_Premultiplied);
  const int r = int(std::lround(std::clamp(color.red, 0.0, 1.0) * 255));
  const int g = int(std::lround(std::clamp(color.green, 0.0, 1.0) * 255));
  const int b = int(std::lround(std::clamp(color.blue, 0.0, 1.0) * 255));
  for (int y = 0; y < out.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(field.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const double a = qAlpha(src[x]) / 255.0;
      const double alpha = std::clamp(k * (a - cutoff) + 0.5, 0.0, 1.0);
      const int A = int(std::lround(alpha * 255));
      dst[x] = qRgba(r * A / 255, g * A / 255, b * A / 255, A);
    }
  }
  sdfCache_->put(key, out);
  return out;
}

}  // namespace tilvex
