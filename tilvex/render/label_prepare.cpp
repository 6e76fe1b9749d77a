// Preparing one label candidate of a frame: its icon, text box and anchor (fixed,
// variable with radial offsets, or along a line, straight or curved glyph by glyph),
// its collision boxes, and the suppression of repeated line labels.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "tilvex/render/label_painter.h"

namespace tilvex {

namespace {

// Decides whether and where one label candidate is drawn. _prepare drops candidates outside the
// view, builds the text and icon into a PrepareEnv, rejects repeated line names, then hands over
// to the variable-anchor or curved path or places a fixed or straight box itself. A collision ends
// in _iconOnly, which may keep the icon without its text. The SittingPlacement carries the reading
// direction, the chosen anchor and the icon-only decision from one frame to the next, which keeps
// labels steady. Curved labels reuse a CurvedRun per instance, so a frame that just moves the
// tile's origin skips the walk along the path.
constexpr double kPi = std::numbers::pi;
// How far outside the view an anchor may lie and still be prepared, since the label around it can
// reach into the view.
constexpr double kCull = 150;

// Adds the margin on all four sides, so width and height both grow by twice the amount.
QRectF grown(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

// path.segmentAt(distance), trying `hint` (the last answer, or -1) first: the same
// answer, found without a search while the distances walk along one segment.
int segmentFrom(const SymbolPath& path, int& hint, double distance) {
  // The index of the last segment, one less than that of the last point; with fewer than two
  // points it is negative, so no hint passes and the search runs.
  const int last = path.pointCount() - 2;
  // Segments are half-open: a distance exactly on a vertex belongs to the segment that starts
  // there. The first segment also takes distances before the path and the last one those beyond
  // its end.
  if (hint >= 0 && hint <= last && (hint == 0 || double(path.distances[std::size_t(hint)]) <= distance) &&
      (hint == last || distance < double(path.distances[std::size_t(hint + 1)]))) {
    return hint;
  }
  hint = path.segmentAt(distance);
  return hint;
}

}  // namespace

// The working state of one _prepare call, passed to its helpers. Most members are references, so
// it must not outlive that call. Text is laid out at 16 px and scale brings it to textSize: 24 px
// gives 1.5.
struct MapLabelPainter::PrepareEnv {
  const PlacedSymbol& candidate;
  const SymbolInstance& instance;
  const SymbolThemeLayer& layer;
  const EvalContext& context;
  _CollisionIndex& index;
  SittingPlacement& m;
  LaidOutTextPtr text;
  std::optional<_DrawableIcon> icon;
  double textSize = 16;
  double scale = 1;
};

// Brings an angle into the range above -pi up to and including pi, by whole turns: 3pi/2 becomes
// -pi/2, and -pi becomes pi.
double MapLabelPainter::_foldAngle(double a) {
  // An infinite angle would never leave the loops below, as subtracting a turn does not change it.
  if (!std::isfinite(a)) return 0;
  while (a <= -kPi) a += 2 * kPi;
  while (a > kPi) a -= 2 * kPi;
  return a;
}

// Turns a backwards label by half a circle: 2.5 rad becomes 5.64, which folds to about -0.64.
double MapLabelPainter::_orientAngle(bool backwards, double a) {
  const double f = _foldAngle(a);
  return backwards ? _foldAngle(f + kPi) : f;
}

// Takes the cosine of the reading direction, negative when the text runs leftwards. The last
// answer is kept in a band of 0.08 around vertical, so a nearly vertical street name does not flip
// back and forth while the map turns. At c = 0.05 a flipped label stays flipped and an unflipped
// one stays as it is.
bool MapLabelPainter::_readsBackwards(SittingPlacement& m, double c) {
  bool backwards;
  if (!m.flipped) {
    backwards = c < 0;
  } else if (*m.flipped) {
    backwards = c < 0.08;
  } else {
    backwards = c < -0.08;
  }
  // Stored on each call, so the thresholds of the next call depend on this answer.
  m.flipped = backwards;
  return backwards;
}

double MapLabelPainter::_uprightAngle(SittingPlacement& m, double a) {
  return _orientAngle(_readsBackwards(m, std::cos(a)), a);
}

namespace {
QRectF rotatedBoundsCS(const QRectF& rect, QPointF pivot, double c, double s) {
  // The rectangle need not be centred on the pivot: its centre is carried around the pivot first,
  // then the upright box that encloses the turned rectangle is built around it. A 20 by 10 box at
  // 45 degrees gives about 21.2 by 21.2.
  const QPointF d = rect.center() - pivot;
  const QPointF centre = pivot + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
  const double w = rect.width() * std::abs(c) + rect.height() * std::abs(s);
  const double h = rect.width() * std::abs(s) + rect.height() * std::abs(c);
  return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}
}  // namespace

QRectF MapLabelPainter::_rotatedBounds(const QRectF& rect, QPointF pivot, double a) {
  return rotatedBoundsCS(rect, pivot, std::cos(a), std::sin(a));
}

// The anchor word names the part of the box that sits on p, so the box extends the opposite way.
// With p = (100, 50) and a 40 by 20 box, "bottom-right" puts the top left corner at (60, 30). An
// unknown word centres the box, as "center" does.
QRectF MapLabelPainter::_anchoredRect(const QString& anchor, QPointF p, double w, double h) {
  double dx = -w / 2;
  double dy = -h / 2;
  if (anchor == QLatin1String("left") || anchor == QLatin1String("top-left") ||
      anchor == QLatin1String("bottom-left")) {
    dx = 0;
  } else if (anchor == QLatin1String("right") || anchor == QLatin1String("top-right") ||
             anchor == QLatin1String("bottom-right")) {
    dx = -w;
  }
  if (anchor == QLatin1String("top") || anchor == QLatin1String("top-left") || anchor == QLatin1String("top-right")) {
    dy = 0;
  } else if (anchor == QLatin1String("bottom") || anchor == QLatin1String("bottom-left") ||
             anchor == QLatin1String("bottom-right")) {
    dy = -h;
  }
  return QRectF(p.x() + dx, p.y() + dy, w, h);
}

// Pushes the box away from the point, on the side its anchor word implies: "top" moves it down,
// "left" moves it right. Diagonals are scaled by the square root of one half so that they also
// move by r in total, not by r on each axis. Other words give no shift.
QPointF MapLabelPainter::_radialShift(const QString& anchor, double r) {
  if (r == 0) return QPointF();
  constexpr double k = 0.7071067811865476;
  if (anchor == QLatin1String("top")) return QPointF(0, r);
  if (anchor == QLatin1String("bottom")) return QPointF(0, -r);
  if (anchor == QLatin1String("left")) return QPointF(r, 0);
  if (anchor == QLatin1String("right")) return QPointF(-r, 0);
  if (anchor == QLatin1String("top-left")) return QPointF(r * k, r * k);
  if (anchor == QLatin1String("top-right")) return QPointF(-r * k, r * k);
  if (anchor == QLatin1String("bottom-left")) return QPointF(r * k, -r * k);
  if (anchor == QLatin1String("bottom-right")) return QPointF(-r * k, -r * k);
  return QPointF();
}

const QRectF& _DrawableIcon::bounds() const {
  // Computed at the first call and kept, so rect, anchor and angle must have their final values
  // before anyone asks for the bounds.
  if (!bounds_) bounds_ = angle == 0 ? rect : MapLabelPainter::_rotatedBounds(rect, anchor, angle);
  return *bounds_;
}

// Tells whether a label of the same key already sits close by on roughly the same line. Both
// conditions are needed: parallel streets of one name may both be labelled when they are further
// apart than the tolerance, even though their anchors are near.
bool MapLabelPainter::_repeatSuppressed(const LabelKey& key, const PlacedSymbol& candidate, double minDistance,
                                     double tolerance) const {
  auto it = _repeatAnchors.find(key);
  if (it == _repeatAnchors.end()) return false;
  // Written as a negation so that NaN is refused as well as zero and negative distances; without a
  // usable distance nothing is suppressed.
  if (!(minDistance > 0) || !std::isfinite(minDistance)) return false;
  const SymbolPath* own = candidate.instance->path.get();
  const double sa = std::sin(candidate.angle);
  const double ca = std::cos(candidate.angle);
  for (const _RepeatAnchor& r : it->second) {
    // Anchors on the candidate's own path are not repeats of a neighbouring feature, so they do
    // not count here.
    if (own && r.path == own) continue;
    const double dx = candidate.anchor.x() - r.pos.x();
    const double dy = candidate.anchor.y() - r.pos.y();
    if (std::hypot(dx, dy) >= minDistance) continue;
    // Distance of the candidate from the line through the kept anchor along that label's angle; f
    // measures the same offset along the candidate's angle. For a kept label at angle 0 and an
    // offset of (60, 5), e is 5. The smaller of the two decides, so one matching direction is
    // enough.
    const double e = std::abs(r.sin * dx - r.cos * dy);
    const double f = std::abs(dx * sa - dy * ca);
    if (std::min(e, f) <= tolerance) return true;
  }
  return false;
}

// Keeps the layer values whose expressions are constant, so they are not evaluated for every
// candidate. A field left empty means the caller must evaluate it itself. The returned reference
// points into a vector that a later call may grow or clear, so use it before calling again.
const MapLabelPainter::LayerConstants& MapLabelPainter::_layerConstants(
    const std::shared_ptr<const SymbolThemeLayer>& layer, const EvalContext& context) {
  for (const LayerConstants& k : layerConstants_) {
    if (k.layer == layer) return k;
  }
  // A new style brings new layers: the old ones go (and this stays a short list).
  if (layerConstants_.size() >= 64) layerConstants_.clear();
  LayerConstants k;
  k.layer = layer;
  if (layer->placement.expr.isConstant()) k.linePlacement = layer->placement.eval(context) == QLatin1String("line");
  if (layer->textRotationAlignment.expr.isConstant()) {
    k.viewportRotation = layer->textRotationAlignment.eval(context) == QLatin1String("viewport");
  }
  if (layer->textAnchor.expr.isConstant()) k.textAnchor = layer->textAnchor.eval(context);
  layerConstants_.push_back(std::move(k));
  return layerConstants_.back();
}

// The fallback when text does not fit: the icon alone, if the layer calls its text optional and
// the icon's own box is free. Returns nothing when there was no text to drop, because the icon has
// then already been part of the failed attempt.
std::optional<_DrawableSymbol> MapLabelPainter::_iconOnly(const PrepareEnv& env) {
  if (!env.icon || !env.text || !env.layer.textOptional.eval(env.context)) return std::nullopt;
  if (!env.index.tryPlaceAll({grown(env.icon->bounds(), 2)})) return std::nullopt;
  // Remembered so that frames which do not place labels leave the text out too, until the next
  // placement decides again.
  env.m.iconOnly = true;
  _DrawableSymbol d;
  d.placed = &env.candidate;
  d.icon = env.icon;
  d.scale = 1;
  return d;
}

std::optional<_DrawableSymbol> MapLabelPainter::_prepare(const PlacedSymbol& candidate, _CollisionIndex& index,
                                                      const LabelIconAtlas* atlas, QSizeF viewSize, double zoom,
                                                      double frameZoom, bool gateZoom) {
  const QPointF a = candidate.anchor;
  // The lower bounds are negated comparisons, which also reject a NaN anchor.
  if (!(a.x() >= -kCull) || !(a.y() >= -kCull) || a.x() > viewSize.width() + kCull ||
      a.y() > viewSize.height() + kCull) {
    return std::nullopt;
  }
  const SymbolInstance& instance = *candidate.instance;
  if (!instance.layer) return std::nullopt;
  const SymbolThemeLayer& layer = *instance.layer;
  // The range includes minZoom and excludes maxZoom: a layer from 12 to 14 shows at 13.99 but not
  // at 14. The gate uses frameZoom, while the style expressions below are evaluated at zoom.
  if (gateZoom && (frameZoom < layer.minZoom || frameZoom >= layer.maxZoom)) return std::nullopt;
  SittingPlacement& m = _placementMemory.sitting(instance.continuityKey(), a);
  const EvalContext context(zoom, instance.properties, instance.geometryType, instance.featureId);
  // An index that accepts everything means this frame repeats an earlier decision instead of
  // making one. The icon-only mark is therefore cleared just when placing, and is obeyed
  // otherwise.
  const bool placing = !index.acceptsAll();
  if (placing) m.iconOnly = false;

  PrepareEnv env{candidate, instance, layer, context, index, m, nullptr, std::nullopt, 16, 1};
  if ((placing || !m.iconOnly) && !instance.text.isEmpty() && layer.textOpacity.eval(context) > 0) {
    const double size = layer.textSize.eval(context);
    // Sizes below 1 px, and NaN, produce no text at all; larger ones are capped at 96 px.
    if (size >= 1) {
      env.textSize = std::clamp(size, 1.0, 96.0);
      env.scale = env.textSize / 16;
      env.text = _layoutText(instance, layer, context, env.textSize, placing);
    }
  }
  if (!env.text) {
    env.textSize = 16;
    env.scale = 1;
  }

  if (instance.icon && atlas) {
    if (const std::optional<LabelSprite> sprite = atlas->sprite(*instance.icon)) {
      const double iconSize = layer.iconSize.eval(context);
      const double opacity = std::clamp(layer.iconOpacity.eval(context), 0.0, 1.0);
      if (iconSize > 0 && opacity > 0) {
        const QList<double> off = layer.iconOffset.eval(context);
        // The offset is in icon units and grows with the icon: [4, -2] at size 1.5 shifts by (6,
        // -3). Missing entries count as 0.
        const QPointF offset(off.isEmpty() ? 0 : off[0] * iconSize, off.size() >= 2 ? off[1] * iconSize : 0);
        // Sprite pixels are divided by their ratio to get the drawn size: 48 pixels at ratio 2 and
        // icon size 1.5 make 36. A ratio of zero or less is taken as 1 to avoid the division.
        const double pr = sprite->pixelRatio > 0 ? sprite->pixelRatio : 1;
        _DrawableIcon icon;
        icon.atlas = atlas;
        icon.sprite = *sprite;
        icon.name = *instance.icon;
        icon.rect = _anchoredRect(layer.iconAnchor.eval(context), a + offset, sprite->width / pr * iconSize,
                                  sprite->height / pr * iconSize);
        const QString alignment = layer.iconRotationAlignment.eval(context);
        // With "auto" the icon follows the line just for labels along a line; with "map" it always
        // takes the candidate's angle.
        const bool turns = alignment == QLatin1String("map") ||
                           (alignment == QLatin1String("auto") && instance.alongLine);
        icon.angle = layer.iconRotate.eval(context) * kPi / 180 + (turns ? candidate.angle : 0);
        icon.opacity = opacity;
        if (sprite->sdf) {
          icon.color = layer.iconColor.eval(context);
          icon.haloColor = layer.iconHaloColor.eval(context);
          icon.haloWidth = layer.iconHaloWidth.eval(context);
        }
        icon.size = iconSize;
        // The icon turns around the label's anchor rather than its own centre, so an icon with an
        // offset swings around the point.
        icon.anchor = a;
        env.icon = std::move(icon);
      }
    }
  }
  if (!env.text && !env.icon) return std::nullopt;

  // Repeated names of neighbouring line features.
  std::optional<LabelKey> repeatKey;
  // Retained candidates skip this test, so a label already accepted is not removed by a neighbour.
  // The placement lookup comes last, after the cheaper conditions.
  if (env.text && instance.alongLine && placing && !candidate.retained &&
      layer.source && layer.sourceLayer &&
      [&] {
        const LayerConstants& k = _layerConstants(instance.layer, context);
        return k.linePlacement ? *k.linePlacement : layer.placement.eval(context) == QLatin1String("line");
      }()) {
    // The same instance always makes the same key: it is made once.
    if (!instance.repeatKey) {
      // The unit separator between the parts keeps different combinations of source, layer and
      // text from running together into one key.
      const QString key = *layer.source + QChar(0x1f) + *layer.sourceLayer + QChar(0x1f) + instance.text;
      instance.repeatKey.emplace(key, qHash(key));
    }
    repeatKey.emplace(instance.repeatKey->first, instance.repeatKey->second);
    // Half the layer's spacing is the reach and the drawn text height is the sideways tolerance.
    // With a spacing of 250 and a 20 px high text, a namesake within 125 and no more than 20 off
    // the line suppresses this label, its icon included.
    if (_repeatSuppressed(*repeatKey, candidate, layer.spacing.eval(context) / 2,
                          env.text->size.height() * env.scale)) {
      return std::nullopt;
    }
  }

  if (env.text && !instance.alongLine && layer.textVariableAnchor) {
    const QStringList anchors = layer.textVariableAnchor->eval(context);
    // An empty anchor list falls through to the fixed anchor below.
    if (!anchors.isEmpty()) return _prepareVariableAnchor(env, anchors);
  }

  double angle = 0;
  if (env.text && instance.alongLine && [&] {
        const LayerConstants& k = _layerConstants(instance.layer, context);
        // Text aligned to the viewport stays level even on a line: it skips this block and keeps
        // angle 0.
        return !(k.viewportRotation ? *k.viewportRotation
                                    : layer.textRotationAlignment.eval(context) == QLatin1String("viewport"));
      }()) {
    if (instance.path && candidate.transform && instance.curveSafe()) {
      auto d = _prepareCurved(env);
      // A result that fell back to the icon alone shows no name, so it gets no repeat key.
      if (d && (d->text || d->glyphs)) d->repeatKey = repeatKey;
      return d;
    }
    angle = _uprightAngle(m, candidate.angle);
  }

  QRectF boxes[2];
  std::size_t boxCount = 0;
  QRectF rect;
  if (env.text) {
    const double w = env.text->size.width() * env.scale;
    const double h = env.text->size.height() * env.scale;
    const double padding = layer.textPadding.eval(context);
    if (instance.alongLine) {
      rect = QRectF(a.x() - w / 2, a.y() - h / 2, w, h);
      // The index works with upright boxes, so a slanted label claims the whole enclosing box, and
      // padding is added after turning.
      boxes[boxCount++] = grown(_rotatedBounds(rect, a, angle), padding);
    } else {
      const QList<double> off = layer.textOffset.eval(context);
      // Text offsets are in ems: [0, 1.2] at 20 px moves the box down by 24.
      const QPointF offset(off.isEmpty() ? 0 : off[0] * env.textSize, off.size() >= 2 ? off[1] * env.textSize : 0);
      const LayerConstants& k = _layerConstants(instance.layer, context);
      rect = _anchoredRect(k.textAnchor ? *k.textAnchor : layer.textAnchor.eval(context), a + offset, w, h);
      angle = 0;
      boxes[boxCount++] = grown(rect, padding);
    }
  }
  if (env.icon) boxes[boxCount++] = grown(env.icon->bounds(), 2);
  // When there is text, its overlap setting decides for the text and icon together; the icon's own
  // setting counts for labels without text.
  const bool allow = env.text ? layer.textAllowOverlap.eval(context) : layer.iconAllowOverlap.eval(context);
  // Text and icon are tried as one group, so either both fit or neither is placed here.
  if (!allow && !index.tryPlaceAll(std::span<const QRectF>(boxes, boxCount))) return _iconOnly(env);

  _DrawableSymbol d;
  d.placed = &candidate;
  d.icon = env.icon;
  d.text = env.text;
  d.rect = rect;
  d.angle = angle;
  d.scale = env.scale;
  d.repeatKey = repeatKey;
  return d;
}

// Tries the allowed anchors in turn and takes the first whose text and icon boxes fit together.
std::optional<_DrawableSymbol> MapLabelPainter::_prepareVariableAnchor(const PrepareEnv& env,
                                                                    const QStringList& anchors) {
  const double padding = env.layer.textPadding.eval(env.context);
  const double radial = env.layer.textRadialOffset.eval(env.context) * env.textSize;
  const bool allow = env.layer.textAllowOverlap.eval(env.context);
  const double w = env.text->size.width() * env.scale;
  const double h = env.text->size.height() * env.scale;
  std::optional<QString> previous;
  // The anchor used last time goes first, so a label does not hop between sides while its old
  // place is still free. It is ignored once the style no longer lists it. With anchors top, left,
  // right and a previous left, the order is left, top, right.
  if (env.m.variableAnchor && anchors.contains(*env.m.variableAnchor)) previous = env.m.variableAnchor;
  QStringList order;
  if (previous) order.push_back(*previous);
  for (const QString& word : anchors) {
    if (!previous || word != *previous) order.push_back(word);
  }
  for (const QString& word : order) {
    const QPointF point = env.candidate.anchor + _radialShift(word, radial);
    const QRectF rect = _anchoredRect(word, point, w, h);
    const QRectF boxes[2] = {grown(rect, padding), env.icon ? grown(env.icon->bounds(), 2) : QRectF()};
    if (allow || env.index.tryPlaceAll(std::span<const QRectF>(boxes, env.icon ? 2 : 1))) {
      // Remembered for the next frame's order; a failed search leaves the earlier choice
      // untouched.
      env.m.variableAnchor = word;
      _DrawableSymbol d;
      d.placed = &env.candidate;
      d.icon = env.icon;
      d.text = env.text;
      d.rect = rect;
      d.scale = env.scale;
      return d;
    }
  }
  return _iconOnly(env);
}

namespace {
// tr.apply(p) less the tile's origin: tr.origin + linearPart(tr, p) == tr.apply(p).
QPointF linearPart(const TileTransform& tr, const QPointF& p) {
  // Leaving out the origin lets the stored glyph positions survive a tile that merely moves; the
  // caller adds the current origin.
  return QPointF((p.x() * tr.cos - p.y() * tr.sin) * tr.scale, (p.x() * tr.sin + p.y() * tr.cos) * tr.scale);
}
}  // namespace

// Walks the graphemes along the line, reading it forwards or (flip) backwards, and
// stops at the first bend sharper than the maximum angle.
void MapLabelPainter::_walkCurved(const PrepareEnv& env, const CurvedRun& run, bool flip,
                                  CurvedRun::Variant& out) const {
  const std::vector<_Cluster>& clusters = env.text->clusters();
  const SymbolPath& path = *env.instance.path;
  const TileTransform& tr = *env.candidate.transform;
  const double s = tr.scale;
  const double d = env.instance.pathDistance;
  const double L = env.text->size.width() * env.scale;
  // Path distances are in tile units and text widths in screen units, hence the division by the
  // scale. With d = 100, a text width of 80 and a scale of 2, the text spans 80 to 120.
  const double start = d - L / 2 / s;
  const double end = d + L / 2 / s;
  const double h = run.offset;
  out.glyphs.clear();
  out.glyphs.reserve(clusters.size());
  double u = 0;
  std::optional<double> a0, ap;
  const int segments = path.pointCount() - 1;
  // Graphemes walk the path in one direction: the segment of the last one is tried first,
  // and graphemes on one segment share its angle.
  int lastSeg = -1;
  int hint = -1;
  QPointF q0, q1;
  double segAngle = 0, segCos = 1, segSin = 0;
  for (const _Cluster& c : clusters) {
    const double t = c.centerX * env.scale / s;
    // A flipped text starts at the far end: a grapheme whose centre is 5 units into the text sits
    // at 85 when read forwards and at 115 when flipped.
    const double dist = flip ? end - t : start + t;
    const int seg = std::clamp(segmentFrom(path, hint, dist), 0, std::max(0, segments - 1));
    if (seg != lastSeg) {
      lastSeg = seg;
      q0 = path.point(seg);
      q1 = path.point(std::min(seg + 1, path.pointCount() - 1));
      // Half a turn is added for a flipped run, so that the glyphs stand the other way up from the
      // line's own direction.
      segAngle = _foldAngle(std::atan2(q1.y() - q0.y(), q1.x() - q0.x()) + tr.rotation + (flip ? kPi : 0));
      segCos = std::cos(segAngle);
      segSin = std::sin(segAngle);
    }
    const double a = segAngle;
    // Compares neighbouring graphemes, not neighbouring segments. The difference is folded so that
    // going from 3.1 to -3.1 rad counts as a bend of about 0.08 and not 6.2.
    if (ap && std::abs(_foldAngle(a - *ap)) > run.maxAngle) {
      out.glyphs.clear();
      out.state = CurvedRun::Variant::Dropped;
      return;
    }
    if (!a0) a0 = a;
    // The largest deviation from the first grapheme's angle. _prepareCurved uses it to tell
    // whether the run is straight enough to draw as one piece.
    u = std::max(u, std::abs(_foldAngle(a - *a0)));
    const double segStart = path.distances[std::size_t(seg)];
    const double segLen = double(path.distances[std::size_t(std::min(seg + 1, path.pointCount() - 1))]) - segStart;
    // A segment of zero length has no fraction, so its start point is used instead of dividing by
    // zero.
    const double f = segLen > 0 ? std::clamp((dist - segStart) / segLen, 0.0, 1.0) : 0.0;
    CurvedRun::Glyph g;
    g.along = linearPart(tr, q0 + f * (q1 - q0));
    // Moves the glyph at right angles to its segment: at angle 0 a positive offset goes straight
    // down the screen.
    if (h != 0) g.shift = QPointF(-segSin * h, segCos * h);
    g.angle = a;
    g.cos = segCos;
    g.sin = segSin;
    g.width = c.width * env.scale;
    g.cluster = std::size_t(&c - clusters.data());
    out.glyphs.push_back(g);
    ap = a;
  }
  out.turn = u;
  out.state = CurvedRun::Variant::Fits;
}

std::optional<_DrawableSymbol> MapLabelPainter::_prepareCurved(const PrepareEnv& env) {
  const std::vector<_Cluster>& clusters = env.text->clusters();
  if (clusters.empty()) return std::nullopt;
  const SymbolPath& path = *env.instance.path;
  const TileTransform& tr = *env.candidate.transform;
  const double s = tr.scale;
  // The scale is a divisor below; zero, negative and NaN are all refused.
  if (!(s > 0)) return std::nullopt;
  const double d = env.instance.pathDistance;
  const double L = env.text->size.width() * env.scale;
  const double start = d - L / 2 / s;
  const double end = d + L / 2 / s;
  // The whole text must lie on the path. At d = 30 with a text width of 80 and scale 1 it would
  // start at -10, so it does not fit.
  if (start < 0 || end > path.length()) return _iconOnly(env);

  const QList<double> off = env.layer.textOffset.eval(env.context);
  const double h = off.size() >= 2 ? off[1] * env.textSize : 0;
  const double maxAngle = env.layer.textMaxAngle.eval(env.context) * kPi / 180;
  // The glyphs as laid out for this instance before, while nothing but the tile's
  // origin changed since.
  CurvedRun& run = curvedRuns_[&env.instance];
  // Everything the stored glyphs depend on that can change is compared here; a new input to
  // _walkCurved must join this list, or stale glyphs get drawn. The owner_before pair asks whether
  // both pointers share one owner, without comparing the text itself.
  if (run.instance.get() != &env.instance || run.text.owner_before(env.text) || env.text.owner_before(run.text) ||
      run.scale != env.scale || run.tileScale != s || run.rotation != tr.rotation || run.cos != tr.cos ||
      run.sin != tr.sin || run.offset != h || run.maxAngle != maxAngle) {
    run.instance = env.candidate.instance;
    run.text = env.text;
    run.scale = env.scale;
    run.tileScale = s;
    run.rotation = tr.rotation;
    run.cos = tr.cos;
    run.sin = tr.sin;
    run.offset = h;
    run.maxAngle = maxAngle;
    run.startPoint = path.pointAt(start);
    run.endPoint = path.pointAt(end);
    // Both reading directions are invalidated, and each is walked again when first needed.
    for (CurvedRun::Variant& v : run.variants) {
      v.state = CurvedRun::Variant::Unknown;
      v.glyphs.clear();
    }
  }
  run.usedAt = drawFrame_;

  const QPointF p0 = tr.apply(run.startPoint);
  const QPointF p1 = tr.apply(run.endPoint);
  const double n = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
  // The cosine comes from the chord between the text's two ends, so a winding line is judged by
  // its overall direction. If both ends coincide there is no direction, and the last answer
  // stands.
  const bool backwards = n > 0 ? _readsBackwards(env.m, (p1.x() - p0.x()) / n) : env.m.flipped.value_or(false);
  const bool flip = env.layer.textKeepUpright.eval(env.context) ? backwards : false;
  CurvedRun::Variant& variant = run.variants[flip ? 1 : 0];
  if (variant.state == CurvedRun::Variant::Unknown) _walkCurved(env, run, flip, variant);
  // A bend that was too sharp is remembered like a good result, so the walk is not repeated each
  // frame just to fail again.
  if (variant.state == CurvedRun::Variant::Dropped) return _iconOnly(env);
  const double u = variant.turn;

  const double padding = env.layer.textPadding.eval(env.context);
  const bool allow = env.layer.textAllowOverlap.eval(env.context);

  // Below 0.02 rad, about 1.1 degrees, the run counts as straight and is drawn as one text, which
  // needs one box instead of one per glyph. A line offset always takes the glyph path, since it is
  // applied per glyph.
  if (u >= 0.02 || h != 0) {
    // The glyphs on the screen: where the tile's origin lies now, plus the line offset.
    std::vector<QPointF>& positions = positionScratch_;
    positions.clear();
    for (const CurvedRun::Glyph& g : variant.glyphs) {
      QPointF pos = tr.origin + g.along;
      if (h != 0) pos += g.shift;
      positions.push_back(pos);
    }
    if (!allow && !env.index.acceptsAll()) {
      // As tryPlaceAll, with each box made only when the ones before it are free: most
      // curved candidates of a busy view collide, and the rest of their boxes are not needed.
      std::vector<QRectF>& boxes = boxScratch_;
      boxes.clear();
      const double gh = 1.2 * env.textSize;
      for (std::size_t k = 0; k < variant.glyphs.size(); ++k) {
        const CurvedRun::Glyph& g = variant.glyphs[k];
        const QPointF& pos = positions[k];
        const QRectF box(pos.x() - g.width / 2, pos.y() - gh / 2, g.width, gh);
        // Each glyph's box is turned around its own centre, using the sine and cosine stored by
        // the walk.
        boxes.push_back(grown(rotatedBoundsCS(box, pos, g.cos, g.sin), padding));
        if (env.index._collides(boxes.back())) return _iconOnly(env);
      }
      if (env.icon) {
        boxes.push_back(grown(env.icon->bounds(), 2));
        if (env.index._collides(boxes.back())) return _iconOnly(env);
      }
      // Inserted after every test has passed: a rejected label leaves nothing in the index, and
      // the label's neighbouring glyph boxes, which may overlap, do not collide with each other.
      for (const QRectF& b : boxes) env.index._insert(b);
    }
    _DrawableSymbol out;
    out.placed = &env.candidate;
    out.icon = env.icon;
    out.scale = env.scale;
    out.glyphs.emplace();
    out.glyphs->reserve(variant.glyphs.size());
    // While placing, glyphs go through the glyph cache, which marks them as recently used; on
    // other frames the ones kept with the text are reused.
    const bool lookUp = !env.index.acceptsAll();
    for (std::size_t k = 0; k < variant.glyphs.size(); ++k) {
      const CurvedRun::Glyph& g = variant.glyphs[k];
      out.glyphs->push_back(_CurvedGlyph{_clusterGlyph(*env.text, g.cluster, lookUp), positions[k], g.angle});
    }
    return out;
  }

  // The straight case turns the candidate's own angle by the direction found from the chord, so it
  // agrees with the remembered reading direction.
  const double angle = _orientAngle(backwards, env.candidate.angle);
  const QPointF a = env.candidate.anchor;
  const double th = env.text->size.height() * env.scale;
  const QRectF rect(a.x() - L / 2, a.y() - th / 2, L, th);
  const QRectF boxes[2] = {grown(_rotatedBounds(rect, a, angle), padding),
                           env.icon ? grown(env.icon->bounds(), 2) : QRectF()};
  if (!allow && !env.index.tryPlaceAll(std::span<const QRectF>(boxes, env.icon ? 2 : 1))) return _iconOnly(env);
  _DrawableSymbol out;
  out.placed = &env.candidate;
  out.icon = env.icon;
  out.text = env.text;
  out.rect = rect;
  out.angle = angle;
  out.scale = env.scale;
  return out;
}

}  // namespace tilvex
