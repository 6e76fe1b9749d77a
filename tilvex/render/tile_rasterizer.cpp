#include "tilvex/render/tile_rasterizer.h"

#include "tilvex/render/coverage_rasterizer.h"
#include "tilvex/render/line_stroker.h"
#include "tilvex/render/pattern_resolver.h"
#include "tilvex/render/recent_tiles.h"
#include "tilvex/style/theme.h"

#include <QPainter>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>

namespace tilvex {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

ColorValue withOpacity(ColorValue c, double opacity) {
  if (opacity < 1) c.alpha *= opacity;
  return c;
}

QColor qcolor(const ColorValue& c) { return c.toQColor(); }

const QString& geometryName(PreparedGeomType t) {
  static const QString kPoint = QStringLiteral("Point"), kLine = QStringLiteral("LineString"),
                       kPolygon = QStringLiteral("Polygon");
  switch (t) {
    case PreparedGeomType::point: return kPoint;
    case PreparedGeomType::line: return kLine;
    default: return kPolygon;
  }
}

StyleValue styleValueOf(const MvtValue& v) {
  switch (v.index()) {
    case 1: return StyleValue::string(std::get<QString>(v));
    case 2: return StyleValue::real(std::get<double>(v));
    case 3: return StyleValue::integer(std::get<std::int64_t>(v));
    case 4: return StyleValue::boolean(std::get<bool>(v));
    default: return StyleValue();
  }
}

template <class P>
bool featureFree(const P& p) {
  if constexpr (requires { p.isConstant; }) {
    if (p.isConstant) return true;
  }
  return p.zoomOnly || p.expr.isConstant();
}

// Whether a layer reads no feature property at all (an empty key set, not "every key").
bool readsNoProperty(const ThemeLayer& layer) { return layer.propertyKeys && layer.propertyKeys->isEmpty(); }

struct Visit {
  const PreparedFeature& feature;
  const EvalContext& context;
  const DataToTileTransform& t;
  const ClipRect* clip;    // the clip to apply, or null
  const ClipRect& window;  // the window -64 .. 320 tile units in extent units
};

int roundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// Sub-paths (tile units) for the direct stroking path: what a QPainterPath would hold for
// a stroke, without its per-element bookkeeping.
struct Polylines {
  std::vector<double> xy;
  std::vector<std::size_t> starts;  // first point of each sub-path

  void clear() {
    xy.clear();
    starts.clear();
  }
  void moveTo(const QPointF& p) {
    starts.push_back(xy.size() / 2);
    xy.push_back(p.x());
    xy.push_back(p.y());
  }
  void lineTo(const QPointF& p) {
    xy.push_back(p.x());
    xy.push_back(p.y());
  }
  void moveTo(double x, double y) { moveTo(QPointF(x, y)); }
  void lineTo(double x, double y) { lineTo(QPointF(x, y)); }
  // Ends the sub-path where it began (a closed ring), as QPainterPath::closeSubpath does.
  void closeSubpath() {
    if (starts.empty()) return;
    const std::size_t first = starts.back() * 2;
    if (xy[first] != xy[xy.size() - 2] || xy[first + 1] != xy[xy.size() - 1]) lineTo(xy[first], xy[first + 1]);
  }
};

template <class Path>
void dashRunInto(Path& path, const float* c, std::size_t count, const DataToTileTransform& t,
                 const std::vector<double>& dash, bool closed, double p, int* pieceBudget);

// One rasterizer per thread, reused from tile to tile (its buffer is left zeroed).
CoverageRasterizer& sharedRasterizer() {
  thread_local CoverageRasterizer r;
  return r;
}

// The evaluation context of every feature of one source layer (its properties converted
// to style values), built as layers first ask for them. Several layers read the same
// features, and the children of a data tile are drawn from the same prepared tile, so
// the contexts stay with the prepared tile for the next rasterization on this thread.
// Also each style layer's filter verdict per feature at the cache's zoom (0 not yet
// known, 1 passes, 2 fails), for the next rasterization from the same data.
// Verdicts belong to a filter text (the same in any layer or style that has it) or, for a
// layer without one, to that layer.
struct FilterVerdicts {
  QString text;
  std::weak_ptr<const ThemeLayer> layer;
  const ThemeLayer* raw = nullptr;
  std::vector<std::uint8_t> verdicts;
};

struct SourceLayerContexts {
  const PreparedSourceLayer* layer = nullptr;
  std::vector<EvalContext> contexts;  // per feature, valid where `built` is set
  std::vector<std::uint8_t> built;
  std::vector<FilterVerdicts> filters;

  std::uint8_t* verdictsFor(const std::shared_ptr<const ThemeLayer>& styleLayer) {
    const QString& text = styleLayer->filterSource;
    for (FilterVerdicts& f : filters) {
      if (text.isEmpty() ? f.text.isEmpty() && f.raw == styleLayer.get() && f.layer.lock() == styleLayer
                         : f.text == text) {
        return f.verdicts.data();
      }
    }
    // Verdicts of style layers that are gone are dropped as new ones come.
    std::erase_if(filters, [](const FilterVerdicts& f) { return f.text.isEmpty() && f.layer.expired(); });
    filters.push_back(
        FilterVerdicts{text, styleLayer, styleLayer.get(), std::vector<std::uint8_t>(contexts.size(), 0)});
    return filters.back().verdicts.data();
  }
};

struct TileContexts {
  double zoom = 0;
  std::vector<std::unique_ptr<SourceLayerContexts>> layers;

  SourceLayerContexts& forLayer(const PreparedSourceLayer& layer) {
    for (const auto& l : layers) {
      if (l->layer == &layer) return *l;
    }
    auto l = std::make_unique<SourceLayerContexts>();
    l->layer = &layer;
    l->contexts.resize(layer.features.size());
    l->built.assign(layer.features.size(), 0);
    layers.push_back(std::move(l));
    return *layers.back();
  }
};

// The contexts of the last few prepared tiles drawn on this thread, most recent first.
// A rasterization holds on to the entries it uses, so they are only ever dropped when the
// next one begins (`trim`), never while one runs, however many tiles it draws from.
class ContextCache {
 public:
  static constexpr std::size_t kTiles = 2;

  void trim() { tiles_.trim(kTiles); }

  TileContexts& forTile(const PreparedTilePtr& tile, double zoom) {
    TileContexts& entry = tiles_.touch(tile);
    if (entry.zoom != zoom) {
      for (auto& l : entry.layers) {
        for (EvalContext& c : l->contexts) c.zoom = zoom;
        l->filters.clear();
      }
      entry.zoom = zoom;
    }
    return entry;
  }

 private:
  RecentTiles<TileContexts> tiles_;
};

ContextCache& contextCache() {
  thread_local ContextCache cache;
  return cache;
}

// One rasterization: the canvas, the input and a memo of converted feature properties
// (several layers usually read the same features).
class Run {
 public:
  Run(QPainter& canvas, const DisplayTileData& data, PatternResolver* patterns, double zoom)
      : canvas_(canvas), data_(data), patterns_(patterns), zoom_(zoom), layerContext_(EvalContext::layer(zoom)) {
    contextCache().trim();
    // Vertices closer than a quarter device pixel to the previous one add nothing visible
    // but cost the stroker a join each: they are dropped while the paths are built.
    const QTransform& w = canvas_.worldTransform();
    const double pixelsPerUnit = std::sqrt(std::abs(w.determinant()));
    if (pixelsPerUnit > 0 && std::isfinite(pixelsPerUnit)) {
      pixelsPerUnit_ = pixelsPerUnit;
      const double step = kMinStepPixels / pixelsPerUnit;
      minStep2_ = step * step;
    }
    // Lines and solid fills are drawn by our own stroker and rasterizer straight into the
    // image when the canvas is a plain, evenly scaled premultiplied image without extra
    // opacity or clipping.
    QPaintDevice* device = canvas_.device();
    const bool uniformScale = w.type() <= QTransform::TxScale && std::abs(w.m11() - w.m22()) <= 1e-9 * std::abs(w.m11());
    if (device && device->devType() == QInternal::Image && uniformScale && canvas_.opacity() == 1 &&
        canvas_.compositionMode() == QPainter::CompositionMode_SourceOver) {
      auto* image = static_cast<QImage*>(device);
      const bool unclipped =
          !canvas_.hasClipping() || w.mapRect(canvas_.clipBoundingRect()).toAlignedRect().contains(image->rect());
      if (image->format() == QImage::Format_ARGB32_Premultiplied && unclipped && !image->isNull()) {
        target_ = image;
      }
    }
  }

  bool paintTheme(const Theme& theme) {
    std::size_t next = 0;
    return paintLayers(theme, next, [] { return false; });
  }

  // Paints the style's layers from `next` on until all are drawn or `stop()` says so,
  // asked after each feature drawn and after each layer; `next` is left at the first layer
  // not wholly drawn, and a layer left part way resumes at the feature after the last one
  // drawn. True when something was drawn.
  template <class Stop>
  bool paintLayers(const Theme& theme, std::size_t& next, Stop&& stop) {
    bool painted = false;
    std::function<bool()> asked = std::ref(stop);
    stop_ = &asked;
    for (; next < theme.layers.size();) {
      const auto& layerPtr = theme.layers[next];
      const ThemeLayer& layer = *layerPtr;
      currentLayer_ = &layerPtr;
      if (!(layer.minZoom <= zoom_ && zoom_ < layer.maxZoom)) {
        ++next;
        continue;
      }
      stopped_ = false;
      featureOrdinal_ = 0;
      switch (layer.type()) {
        case ThemeLayerType::Circle: painted = paintCircle(static_cast<const CircleThemeLayer&>(layer)) || painted; break;
        case ThemeLayerType::Raster: painted = paintRaster(static_cast<const RasterThemeLayer&>(layer)) || painted; break;
        case ThemeLayerType::Line: painted = paintLine(static_cast<const LineThemeLayer&>(layer)) || painted; break;
        case ThemeLayerType::Fill: painted = paintFill(static_cast<const FillThemeLayer&>(layer)) || painted; break;
        case ThemeLayerType::Background:
          painted = paintBackground(static_cast<const BackgroundThemeLayer&>(layer)) || painted;
          break;
        default: break;
      }
      if (stopped_) break;  // the rest of this layer in the next step
      ++next;
      resumeAt_ = 0;
      if (stop()) break;
    }
    stop_ = nullptr;
    return painted;
  }

  // Called before painting again after other rasterizations may have run on this thread:
  // they may have dropped or re-zoomed the cached contexts and resized the rasterizer, so
  // both are looked up afresh.
  void resume() {
    tileContexts_.clear();
    raster_ = nullptr;
  }

 private:
  // ---- feature walk ----------------------------------------------------------------

  static StyleObjectPtr propertiesOf(const PreparedFeature& f) {
    if (f.properties.empty()) return StyleObject::empty();
    std::vector<StyleObject::Entry> entries;
    entries.reserve(f.properties.size());
    for (const auto& [k, v] : f.properties) entries.emplace_back(k, styleValueOf(v));
    return std::make_shared<const StyleObject>(std::move(entries));
  }

  // The contexts of one source layer of `tile`, kept across layers and rasterizations.
  SourceLayerContexts& contextsFor(const PreparedTilePtr& tile, const PreparedSourceLayer& layer) {
    for (const auto& [raw, contexts] : tileContexts_) {
      if (raw == tile.get()) return contexts->forLayer(layer);
    }
    TileContexts& contexts = contextCache().forTile(tile, zoom_);
    tileContexts_.emplace_back(tile.get(), &contexts);
    return contexts.forLayer(layer);
  }

  // `reach` (tile units): how far outside the tile a feature's geometry may lie and still
  // touch it. Features whose bounds lie further out are skipped; at most the window's 64.
  template <class Visitor>
  void eachFeature(const ThemeLayer& layer, std::optional<PreparedGeomType> type, Visitor&& visitor,
                   double reach = 64) {
    if (!layer.source || !layer.sourceLayer) return;
    if (const PreparedTilePtr* tile = findSource(data_.sources(), *layer.source)) {
      if (*tile) eachFeatureIn(layer, *tile, type, visitor, reach);
      return;
    }
    if (const auto* list = findSource(data_.descendantSources(), *layer.source)) {
      for (const auto& tile : *list) {
        if (tile) eachFeatureIn(layer, tile, type, visitor, reach);
        if (stopped_) return;
      }
    }
  }

  template <class Visitor>
  void eachFeatureIn(const ThemeLayer& layer, const PreparedTilePtr& tilePtr, std::optional<PreparedGeomType> type,
                     Visitor& visitor, double reach) {
    const PreparedTile& tile = *tilePtr;
    const PreparedSourceLayer* layerData = tile.layer(*layer.sourceLayer);
    if (!layerData) return;
    const auto t = DataToTileTransform::forDisplay(data_.key, tile.key, layerData->extent);
    const ClipRect window{(-64 - t.offsetX) / t.scale, (-64 - t.offsetY) / t.scale, (320 - t.offsetX) / t.scale,
                          (320 - t.offsetY) / t.scale};
    const double r = std::isfinite(reach) ? std::clamp(reach, 0.0, 64.0) : 64.0;
    const ClipRect cull{(-r - t.offsetX) / t.scale, (-r - t.offsetY) / t.scale, (256 + r - t.offsetX) / t.scale,
                        (256 + r - t.offsetY) / t.scale};
    const std::int64_t dz = data_.key.z - tile.key.z;
    std::optional<ClipRect> clipRect;
    if (dz < 0) {
      clipRect = ClipRect{0, 0, double(layerData->extent), double(layerData->extent)};
    } else if (dz >= 2) {
      clipRect = window;
    }
    const bool constantFilter = layer.filter.isConstant();
    const bool constantPass = constantFilter && expression::toBoolean(layer.filter(layerContext_));
    if (constantFilter && !constantPass) return;
    // A layer that reads no feature property needs none converted.
    // It gets a bare context unless the feature's full one is already at hand.
    const bool noProperties = readsNoProperty(layer);
    SourceLayerContexts& cached = contextsFor(tilePtr, *layerData);
    // Verdicts are kept for the layers of the theme being painted (not for a lone layer).
    std::uint8_t* verdicts = nullptr;
    std::uint8_t scratchVerdict = 0;
    if (!constantFilter && currentLayer_ && currentLayer_->get() == &layer) verdicts = cached.verdictsFor(*currentLayer_);
    const std::size_t count = layerData->features.size();
    // Features before the one a step stopped after were drawn by earlier steps.
    const std::size_t first = featureOrdinal_;
    featureOrdinal_ += count;
    const std::size_t from = resumeAt_ > first ? std::min(count, resumeAt_ - first) : 0;
    for (std::size_t i = from; i < count; ++i) {
      const PreparedFeature& f = layerData->features[i];
      if (type && f.type != *type) continue;
      if (f.maxX < cull.minX || f.minX > cull.maxX || f.maxY < cull.minY || f.minY > cull.maxY) continue;
      std::optional<EvalContext> bare;
      const EvalContext* contextPtr;
      if (cached.built[i]) {
        contextPtr = &cached.contexts[i];
      } else if (noProperties) {
        bare.emplace(zoom_, StyleObject::empty(), geometryName(f.type), f.id);
        contextPtr = &*bare;
      } else {
        cached.contexts[i] = EvalContext(zoom_, propertiesOf(f), geometryName(f.type), f.id);
        cached.built[i] = 1;
        contextPtr = &cached.contexts[i];
      }
      const EvalContext& context = *contextPtr;
      if (!constantFilter) {
        scratchVerdict = 0;
        std::uint8_t& verdict = verdicts ? verdicts[i] : scratchVerdict;
        if (verdict == 0) verdict = expression::toBoolean(layer.filter(context)) ? 1 : 2;
        if (verdict != 1) continue;
      }
      const ClipRect* clip = nullptr;
      if (clipRect && (f.minX < clipRect->minX || f.maxX > clipRect->maxX || f.minY < clipRect->minY ||
                       f.maxY > clipRect->maxY)) {
        clip = &*clipRect;
      }
      visitor(Visit{f, context, t, clip, window});
      if (stop_ && (*stop_)()) {
        resumeAt_ = first + i + 1;
        stopped_ = true;
        return;
      }
    }
  }

  // Appends one run; a vertex nearer than the minimum step to the last kept one is skipped,
  // except the run's last vertex, so ends and closed rings stay where they are.
  template <class Path>
  void addRun(Path& path, const float* c, std::size_t n, const DataToTileTransform& t, bool close) const {
    if (n < 4) return;
    double lx = t.mapX(c[0]), ly = t.mapY(c[1]);
    path.moveTo(lx, ly);
    for (std::size_t i = 2; i + 1 < n; i += 2) {
      const double x = t.mapX(c[i]), y = t.mapY(c[i + 1]);
      const bool last = i + 3 >= n;
      if (!last && (x - lx) * (x - lx) + (y - ly) * (y - ly) < minStep2_) continue;
      path.lineTo(x, y);
      lx = x;
      ly = y;
    }
    if (close) path.closeSubpath();
  }

  // The rings of a polygon feature as sub-paths; false when none is left.
  template <class Path>
  bool polygonInto(Path& path, const Visit& v) const {
    bool added = false;
    for (const MvtFloats ring : v.feature.parts) {
      if (v.clip) {
        auto clipped = geometry_clipper::clipRing(ring.data(), ring.size(), *v.clip);
        if (!clipped) continue;
        if (clipped->size() < 4) continue;
        addRun(path, clipped->data(), clipped->size(), v.t, true);
      } else {
        if (ring.size() < 4) continue;
        addRun(path, ring.data(), ring.size(), v.t, true);
      }
      added = true;
    }
    return added;
  }

  std::optional<QPainterPath> polygonPath(const Visit& v) const {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (!polygonInto(path, v)) return std::nullopt;
    return path;
  }

  // ---- background -------------------------------------------------------------------

  bool paintBackground(const BackgroundThemeLayer& layer) {
    const double opacity = clamp01(layer.opacity.eval(layerContext_));
    const ColorValue c = withOpacity(layer.color.eval(layerContext_), opacity);
    if (c.alpha <= 0) return false;
    canvas_.fillRect(QRectF(-4, -4, 264, 264), qcolor(c));
    return true;
  }

  // ---- fill ------------------------------------------------------------------------

  QBrush patternBrush(const QImage& image, double ratio) const {
    const double cw = image.width() * (1 / ratio), ch = image.height() * (1 / ratio);
    auto posMod = [](double a, double m) {
      double r = std::fmod(a, m);
      return r < 0 ? r + m : r;
    };
    const double ox = posMod(double(data_.key.x) * 256, cw), oy = posMod(double(data_.key.y) * 256, ch);
    QBrush brush(image);
    brush.setTransform(QTransform(1 / ratio, 0, 0, 1 / ratio, -ox, -oy));
    return brush;
  }

  bool paintFill(const FillThemeLayer& layer) {
    bool painted = false;
    std::optional<QColor> shared;
    const bool hasPattern = layer.pattern.has_value();
    if (!hasPattern && ((featureFree(layer.color) && featureFree(layer.opacity)) || readsNoProperty(layer))) {
      const ColorValue c = withOpacity(layer.color.eval(layerContext_), clamp01(layer.opacity.eval(layerContext_)));
      if (c.alpha <= 0 && !layer.outlineColor) return false;
      shared = qcolor(c);
    }
    canvas_.setRenderHint(QPainter::Antialiasing, layer.antialias);
    canvas_.setPen(Qt::NoPen);
    // Antialiased solid fills on a plain image skip the painter path altogether.
    const bool direct = target_ && layer.antialias && !hasPattern;
    eachFeature(layer, PreparedGeomType::polygon, [&](const Visit& v) {
      if (direct) {
        Polylines& rings = fillPolylines_;
        rings.clear();
        if (!polygonInto(rings, v)) return;
        const QColor colour =
            shared ? *shared : qcolor(withOpacity(layer.color.eval(v.context), clamp01(layer.opacity.eval(v.context))));
        if (colour.alphaF() > 0) {
          fillDirect(rings, colour);
          painted = true;
        }
        if (layer.outlineColor) {
          const ColorValue oc = layer.outlineColor->eval(v.context);
          if (oc.alpha > 0) {
            strokeDirect(rings, QPen(qcolor(oc), 0.6));
            painted = true;
          }
        }
        return;
      }
      auto path = polygonPath(v);
      if (!path) return;
      if (hasPattern && patterns_) {
        const QString name = layer.pattern->eval(v.context);
        const QImage* image = name.isEmpty() ? nullptr : patterns_->imageFor(name);
        if (image) {
          const double opacity = clamp01(layer.opacity.eval(v.context));
          if (opacity > 0) {
            canvas_.save();
            canvas_.setRenderHint(QPainter::SmoothPixmapTransform, true);
            canvas_.setOpacity(opacity);
            canvas_.fillPath(*path, patternBrush(*image, patterns_->atlasPixelRatio()));
            canvas_.restore();
            painted = true;
          }
          return;
        }
      }
      QColor colour = shared ? *shared
                             : qcolor(withOpacity(layer.color.eval(v.context), clamp01(layer.opacity.eval(v.context))));
      if (colour.alphaF() > 0) {
        if (!layer.antialias || !fillDirect(*path, colour)) canvas_.fillPath(*path, colour);
        painted = true;
      }
      if (layer.outlineColor) {
        const ColorValue oc = layer.outlineColor->eval(v.context);
        if (oc.alpha > 0) {
          QPen pen(qcolor(oc), 0.6);
          if (!layer.antialias || !strokeDirect(*path, pen)) canvas_.strokePath(*path, pen);
          painted = true;
        }
      }
    }, kFillReach);
    canvas_.setRenderHint(QPainter::Antialiasing, true);
    return painted;
  }

  // ---- circle ----------------------------------------------------------------------

  bool paintCircle(const CircleThemeLayer& layer) {
    bool painted = false;
    canvas_.setRenderHint(QPainter::Antialiasing, true);
    eachFeature(layer, PreparedGeomType::point, [&](const Visit& v) {
      const double r = layer.radius.eval(v.context);
      if (!(r > 0)) return;
      const ColorValue fill = withOpacity(layer.color.eval(v.context), clamp01(layer.opacity.eval(v.context)));
      const double sw = layer.strokeWidth.eval(v.context);
      std::optional<ColorValue> stroke;
      if (sw > 0) {
        stroke = withOpacity(layer.strokeColor.eval(v.context), clamp01(layer.strokeOpacity.eval(v.context)));
      }
      const bool hasFill = fill.alpha > 0;
      const bool hasStroke = stroke && stroke->alpha > 0;
      if (!hasFill && !hasStroke) return;
      const double reach = sw + r;
      const QPen strokePen = hasStroke ? QPen(qcolor(*stroke), sw) : QPen(Qt::NoPen);
      for (const MvtFloats part : v.feature.parts) {
        for (std::size_t i = 0; i + 1 < part.size(); i += 2) {
          const double cx = v.t.mapX(part[i]), cy = v.t.mapY(part[i + 1]);
          if (cx < -reach || cy < -reach || cx > reach + 256 || cy > reach + 256) continue;
          if (hasFill) {
            canvas_.setPen(Qt::NoPen);
            canvas_.setBrush(qcolor(fill));
            canvas_.drawEllipse(QPointF(cx, cy), r, r);
            painted = true;
          }
          if (hasStroke) {
            canvas_.setPen(strokePen);
            canvas_.setBrush(Qt::NoBrush);
            canvas_.drawEllipse(QPointF(cx, cy), r, r);
            painted = true;
          }
        }
      }
    });
    canvas_.setBrush(Qt::NoBrush);
    canvas_.setPen(Qt::NoPen);
    return painted;
  }

  // ---- line --------------------------------------------------------------------------

  struct LineStyle {
    double width = 0;
    double gapWidth = 0;
    std::optional<QList<double>> dashes;
    QPen pen;
  };

  static std::optional<LineStyle> lineStyle(const LineThemeLayer& layer, const EvalContext& c) {
    const double width = layer.width.eval(c);
    if (width <= 0) return std::nullopt;
    const double opacity = clamp01(layer.opacity.eval(c));
    if (opacity <= 0) return std::nullopt;
    const ColorValue colour = withOpacity(layer.color.eval(c), opacity);
    if (colour.alpha <= 0) return std::nullopt;
    LineStyle s;
    s.width = width;
    s.gapWidth = layer.gapWidth.eval(c);
    if (layer.dasharray) s.dashes = layer.dasharray->eval(c);
    const QString cap = layer.cap.eval(c), join = layer.join.eval(c);
    const Qt::PenCapStyle capStyle = cap == QLatin1String("round")    ? Qt::RoundCap
                                     : cap == QLatin1String("square") ? Qt::SquareCap
                                                                      : Qt::FlatCap;
    const Qt::PenJoinStyle joinStyle = join == QLatin1String("round")   ? Qt::RoundJoin
                                       : join == QLatin1String("bevel") ? Qt::BevelJoin
                                                                        : Qt::MiterJoin;
    s.pen = QPen(QBrush(qcolor(colour)), width, Qt::SolidLine, capStyle, joinStyle);
    return s;
  }

  static bool lineStyleFeatureFree(const LineThemeLayer& l) {
    return featureFree(l.color) && featureFree(l.width) && featureFree(l.opacity) && featureFree(l.gapWidth) &&
           featureFree(l.cap) && featureFree(l.join) && (!l.dasharray || featureFree(*l.dasharray));
  }

  // Polylines (tile units) of one run list, for stamping.
  static void addContour(std::vector<std::vector<QPointF>>& contours, const float* c, std::size_t n,
                         const DataToTileTransform& t, bool close) {
    if (n < 4) return;
    std::vector<QPointF> pts;
    pts.reserve(n / 2 + 1);
    for (std::size_t i = 0; i + 1 < n; i += 2) pts.emplace_back(t.mapX(c[i]), t.mapY(c[i + 1]));
    if (close) pts.push_back(pts.front());
    contours.push_back(std::move(pts));
  }

  bool stampLinePattern(const std::vector<std::vector<QPointF>>& contours, const QImage& image, double width,
                        double opacity, double phase) {
    const double W = image.width(), H = image.height();
    if (W <= 0 || H <= 0) return false;
    const double s = width / H;
    const double spacing = W * s;
    if (!(spacing >= 0.5)) return false;
    double first = std::fmod(spacing / 2 - phase, spacing);
    if (first < 0) first += spacing;
    std::vector<QTransform> stamps;
    for (const auto& pts : contours) {
      double base = 0;  // length up to the current segment's start
      std::size_t seg = 0;
      double d = first;
      while (seg + 1 < pts.size()) {
        const QPointF a = pts[seg], b = pts[seg + 1];
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (d >= base + len || len == 0) {
          base += len;
          ++seg;
          continue;
        }
        const double f = (d - base) / len;
        const double px = a.x() + (b.x() - a.x()) * f, py = a.y() + (b.y() - a.y()) * f;
        const double theta = std::atan2(b.y() - a.y(), b.x() - a.x());
        const double c = std::cos(theta) * s, n = std::sin(theta) * s;
        stamps.emplace_back(c, n, -n, c, px - c * W / 2 + n * H / 2, py - n * W / 2 - c * H / 2);
        d += spacing;
      }
    }
    if (stamps.empty()) return false;
    canvas_.save();
    canvas_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (opacity < 1) canvas_.setOpacity(opacity);
    const QTransform base = canvas_.worldTransform();
    for (const QTransform& st : stamps) {
      canvas_.setWorldTransform(st * base);
      canvas_.drawImage(QPointF(0, 0), image);
    }
    canvas_.restore();
    return true;
  }

  // ---- direct stroking ---------------------------------------------------------------

  CoverageRasterizer& rasterizer() {
    if (!raster_) {
      raster_ = &sharedRasterizer();
      if (raster_->width() != target_->width() || raster_->height() != target_->height()) {
        raster_->reset(target_->width(), target_->height());
      }
    }
    return *raster_;
  }

  // Adds the stroke of every sub-path (tile units) to the rasterizer. A sub-path ending
  // where it starts is a closed ring.
  // Calls `run(points)` with each sub-path of `path` (tile units) in device pixels, as
  // x, y pairs in the shared scratch list.
  template <class Run>
  void forEachDeviceRun(const QPainterPath& path, Run run) {
    const QTransform& w = canvas_.worldTransform();
    const double sx = w.m11(), sy = w.m22(), dx = w.dx(), dy = w.dy();
    std::vector<double>& pts = strokeScratch_;
    pts.clear();
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isMoveTo() && !pts.empty()) {
        run(pts);
        pts.clear();
      }
      pts.push_back(e.x * sx + dx);
      pts.push_back(e.y * sy + dy);
    }
    if (!pts.empty()) run(pts);
  }

  // The same for each run of `lines` that has at least `minPoints` points.
  template <class Run>
  void forEachDeviceRun(const Polylines& lines, Run run, std::size_t minPoints = 1) {
    const QTransform& w = canvas_.worldTransform();
    const double sx = w.m11(), sy = w.m22(), dx = w.dx(), dy = w.dy();
    std::vector<double>& pts = strokeScratch_;
    const std::size_t points = lines.xy.size() / 2;
    for (std::size_t k = 0; k < lines.starts.size(); ++k) {
      const std::size_t from = lines.starts[k], to = k + 1 < lines.starts.size() ? lines.starts[k + 1] : points;
      if (to - from < minPoints) continue;
      pts.clear();
      for (std::size_t i = from; i < to; ++i) {
        pts.push_back(lines.xy[2 * i] * sx + dx);
        pts.push_back(lines.xy[2 * i + 1] * sy + dy);
      }
      run(pts);
    }
  }

  void addStroke(CoverageRasterizer& r, const QPainterPath& path, const StrokeStyle& style) {
    RasterizerSink sink(r);
    forEachDeviceRun(path, [&](const std::vector<double>& pts) {
      line_stroker::strokePolyline(pts.data(), pts.size() / 2, false, style, sink);
    });
  }

  void addStroke(CoverageRasterizer& r, const Polylines& lines, const StrokeStyle& style) {
    RasterizerSink sink(r);
    forEachDeviceRun(lines, [&](const std::vector<double>& pts) {
      line_stroker::strokePolyline(pts.data(), pts.size() / 2, false, style, sink);
    });
  }

  // Whether a line of this style goes the direct way (see strokeDirect, strokeCasedDirect).
  bool directStroke(const LineStyle& style) const {
    if (!target_) return false;
    if (style.gapWidth > 0) {
      return (2 * style.width + style.gapWidth) * pixelsPerUnit_ > 1 && style.gapWidth * pixelsPerUnit_ > 1;
    }
    return true;
  }

  // Pens of at most a device pixel are hairlines of their width's strength, as the
  // painter draws them; wider ones are filled outlines.
  void strokeDirect(const Polylines& lines, const QPen& pen) {
    const double width = pen.widthF() * pixelsPerUnit_;
    if (width <= 1) {
      const QTransform& w = canvas_.worldTransform();
      const double sx = w.m11(), sy = w.m22(), dx = w.dx(), dy = w.dy();
      std::vector<double>& pts = strokeScratch_;
      const std::size_t points = lines.xy.size() / 2;
      const QRgb colour = premultiplied(pen.color());
      BlendTable& table = hairlineTable_;
      for (std::size_t k = 0; k < lines.starts.size(); ++k) {
        const std::size_t from = lines.starts[k], to = k + 1 < lines.starts.size() ? lines.starts[k + 1] : points;
        pts.clear();
        for (std::size_t i = from; i < to; ++i) {
          pts.push_back(lines.xy[2 * i] * sx + dx);
          pts.push_back(lines.xy[2 * i + 1] * sy + dy);
        }
        drawHairline(*target_, pts.data(), pts.size() / 2, colour, width, pen.capStyle() == Qt::FlatCap, &table);
      }
      return;
    }
    CoverageRasterizer& r = rasterizer();
    addStroke(r, lines, strokeStyle(pen, width));
    r.fill(*target_, premultiplied(pen.color()));
  }

  // The casing: the outer stroke's coverage less the gap's, blended once.
  void strokeCasedDirect(const Polylines& lines, const LineStyle& style) {
    CoverageRasterizer& r = rasterizer();
    addStroke(r, lines, strokeStyle(style.pen, (2 * style.width + style.gapWidth) * pixelsPerUnit_));
    r.sweepToMask(mask_, false);
    addStroke(r, lines, strokeStyle(style.pen, style.gapWidth * pixelsPerUnit_));
    r.sweepToMask(mask_, true);
    r.fillMask(*target_, mask_, premultiplied(style.pen.color()));
  }

  static StrokeStyle strokeStyle(const QPen& pen, double widthPixels) {
    return StrokeStyle{widthPixels, pen.capStyle(), pen.joinStyle(), pen.miterLimit()};
  }

  static QRgb premultiplied(const QColor& c) { return qPremultiply(c.rgba()); }

  // Fills the sub-paths (tile units) by the non-zero rule, antialiased, into the target.
  void fillDirect(const Polylines& rings, const QColor& colour) {
    CoverageRasterizer& r = rasterizer();
    forEachDeviceRun(rings, [&](const std::vector<double>& pts) { r.addPolygon(pts.data(), pts.size() / 2); }, 3);
    r.fill(*target_, premultiplied(colour));
  }

  // Fills the sub-paths (tile units) of `path` by the non-zero rule, antialiased.
  bool fillDirect(const QPainterPath& path, const QColor& colour) {
    if (!target_) return false;
    CoverageRasterizer& r = rasterizer();
    forEachDeviceRun(path, [&](const std::vector<double>& pts) {
      if (pts.size() >= 6) r.addPolygon(pts.data(), pts.size() / 2);
    });
    r.fill(*target_, premultiplied(colour));
    return true;
  }

  // Strokes a painter path directly (see the Polylines overload).
  bool strokeDirect(const QPainterPath& path, const QPen& pen) {
    if (!target_) return false;
    const double width = pen.widthF() * pixelsPerUnit_;
    if (!(width > 0)) return false;
    if (width <= 1) {
      Polylines& lines = linePolylines_;
      lines.clear();
      const int n = path.elementCount();
      for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
          lines.moveTo(e.x, e.y);
        } else {
          lines.lineTo(e.x, e.y);
        }
      }
      strokeDirect(lines, pen);
      return true;
    }
    CoverageRasterizer& r = rasterizer();
    addStroke(r, path, strokeStyle(pen, width));
    r.fill(*target_, premultiplied(pen.color()));
    return true;
  }

  void strokeCased(const QPainterPath& path, const LineStyle& style) {
    const double w2 = 2 * style.width + style.gapWidth;
    const QRectF bounds = path.controlPointRect().adjusted(-2 * w2, -2 * w2, 2 * w2, 2 * w2);
    const QTransform world = canvas_.worldTransform();
    const QRect device = world.mapRect(bounds).toAlignedRect().intersected(
        QRect(0, 0, canvas_.device()->width(), canvas_.device()->height()));
    if (device.isEmpty()) return;
    QImage layerImage(device.size(), QImage::Format_ARGB32_Premultiplied);
    layerImage.fill(Qt::transparent);
    {
      QPainter lp(&layerImage);
      lp.setRenderHint(QPainter::Antialiasing, true);
      lp.setWorldTransform(world * QTransform::fromTranslate(-device.left(), -device.top()));
      QPen outer = style.pen;
      outer.setWidthF(w2);
      lp.strokePath(path, outer);
      lp.setCompositionMode(QPainter::CompositionMode_Clear);
      QPen inner = style.pen;
      inner.setWidthF(style.gapWidth);
      inner.setColor(Qt::black);
      lp.strokePath(path, inner);
    }
    canvas_.save();
    canvas_.resetTransform();
    canvas_.drawImage(device.topLeft(), layerImage);
    canvas_.restore();
  }

  // A fill covers only its polygon and its outline pen is 0.6 wide.
  static constexpr double kFillReach = 1;

  // A stroke reaches half its width beyond the geometry, a cap half a diagonal, a mitred
  // join up to the pen's miter limit (twice the width) from its vertex.
  static double lineReach(const LineStyle& style) {
    const double outer = style.gapWidth > 0 ? 2 * style.width + style.gapWidth : style.width;
    return outer * std::max(2.0, style.pen.miterLimit()) + 1;
  }

  bool paintLine(const LineThemeLayer& layer) {
    bool painted = false;
    std::optional<LineStyle> shared;
    const bool hasPattern = layer.pattern.has_value();
    if (!hasPattern && (readsNoProperty(layer) || lineStyleFeatureFree(layer))) {
      shared = lineStyle(layer, layerContext_);
      if (!shared) return false;
    }
    canvas_.setRenderHint(QPainter::Antialiasing, true);
    eachFeature(layer, std::nullopt, [&](const Visit& v) {
      if (v.feature.type == PreparedGeomType::point) return;
      const bool closed = v.feature.type == PreparedGeomType::polygon;
      if (hasPattern && patterns_) {
        const double width = layer.width.eval(v.context);
        if (width <= 0) return;
        const double opacity = clamp01(layer.opacity.eval(v.context));
        if (opacity <= 0) return;
        const QString name = layer.pattern->eval(v.context);
        const QImage* image = name.isEmpty() ? nullptr : patterns_->imageFor(name);
        if (image) {
          if (!v.clip) {
            std::vector<std::vector<QPointF>> contours;
            for (const MvtFloats part : v.feature.parts) addContour(contours, part.data(), part.size(), v.t, closed);
            painted = stampLinePattern(contours, *image, width, opacity, 0) || painted;
          } else {
            for (const MvtFloats part : v.feature.parts) {
              const ClippedRuns runs = geometry_clipper::clipPolyline(part.data(), part.size(), *v.clip, closed);
              for (std::size_t j = 0; j < runs.runs.size(); ++j) {
                std::vector<std::vector<QPointF>> contours;
                addContour(contours, runs.runs[j].data(), runs.runs[j].size(), v.t, runs.runClosed[j]);
                painted = stampLinePattern(contours, *image, width, opacity, runs.runStarts[j] * v.t.scale) || painted;
              }
            }
          }
          return;
        }
      }
      std::optional<LineStyle> own;
      if (!shared) {
        own = lineStyle(layer, v.context);
        if (!own) return;
      }
      const LineStyle& style = shared ? *shared : *own;
      std::vector<double> dash;
      if (style.dashes && style.dashes->size() >= 2) {
        dash.reserve(style.dashes->size());
        for (double d : *style.dashes) dash.push_back(std::clamp(d * style.width, 0.01, 4096.0));
      }
      // Dashes are cut into the geometry, so a dashed line is always clipped to the window
      // first: its unclipped length may be enormous when the data tile is magnified.
      const ClipRect* clip = v.clip;
      if (!clip && !dash.empty()) {
        const PreparedFeature& f = v.feature;
        if (f.minX < v.window.minX || f.maxX > v.window.maxX || f.minY < v.window.minY || f.maxY > v.window.maxY) {
          clip = &v.window;
        }
      }
      auto build = [&](auto& path) {
        int budget = TileRasterizer::kMaxDashPiecesPerLine;
        for (const MvtFloats part : v.feature.parts) {
          if (!clip) {
            if (dash.empty()) {
              addRun(path, part.data(), part.size(), v.t, closed);
            } else {
              dashRunInto(path, part.data(), part.size(), v.t, dash, closed, 0, &budget);
            }
            continue;
          }
          const ClippedRuns runs = geometry_clipper::clipPolyline(part.data(), part.size(), *clip, closed);
          for (std::size_t j = 0; j < runs.runs.size(); ++j) {
            const auto& run = runs.runs[j];
            if (dash.empty()) {
              addRun(path, run.data(), run.size(), v.t, runs.runClosed[j]);
            } else {
              dashRunInto(path, run.data(), run.size(), v.t, dash, runs.runClosed[j], runs.runStarts[j] * v.t.scale,
                          &budget);
            }
          }
        }
      };
      // The reused path and polylines keep their storage from feature to feature.
      if (directStroke(style)) {
        Polylines& lines = linePolylines_;
        lines.clear();
        build(lines);
        if (style.gapWidth > 0) {
          strokeCasedDirect(lines, style);
        } else {
          strokeDirect(lines, style.pen);
        }
      } else {
        QPainterPath& path = linePath_;
        path.clear();
        build(path);
        if (style.gapWidth > 0) {
          strokeCased(path, style);
        } else {
          canvas_.strokePath(path, style.pen);
        }
      }
      painted = true;
    }, shared ? lineReach(*shared) : 64.0);
    return painted;
  }

  // ---- raster ------------------------------------------------------------------------

  bool paintRaster(const RasterThemeLayer& layer) {
    if (!layer.source) return false;
    std::vector<const RenderRaster*> tiles;
    if (const RenderRaster* own = findSource(data_.rasters(), *layer.source)) {
      tiles.push_back(own);
    } else if (const auto* list = findSource(data_.descendantRasters(), *layer.source)) {
      const TileKey wrappedDisplay = TileKey::wrapped(data_.key.z, data_.key.x, data_.key.y);
      for (const auto& r : *list) {
        // A coarser data key can bring descendants that belong to a sibling of this display
        // tile: only those inside it are drawn, and nothing is ever stretched over it.
        if (r.key.z <= data_.key.z) continue;
        if (TileKey::wrapped(r.key.z, r.key.x, r.key.y).ancestorAt(data_.key.z) != wrappedDisplay) continue;
        tiles.push_back(&r);
      }
    }
    if (tiles.empty()) return false;
    const double opacity = clamp01(layer.opacity.eval(layerContext_));
    if (opacity <= 0) return false;
    const auto filter = TileRasterizer::_rasterColorFilter(layer, layerContext_);
    bool drew = false;
    canvas_.save();
    canvas_.setRenderHint(QPainter::Antialiasing, false);
    canvas_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas_.setOpacity(opacity);
    const TileKey& d = data_.key;
    for (const RenderRaster* r : tiles) {
      const QImage& img = r->image.image();
      if (img.isNull()) continue;
      const double w = img.width(), h = img.height();
      QRectF src, dst;
      if (r->key.z > d.z) {
        const std::int64_t n = std::int64_t(1) << (r->key.z - d.z);
        const std::int64_t world = std::int64_t(1) << r->key.z;
        const std::int64_t cx = (((r->key.x - d.x * n) % world) + world) % world;
        const std::int64_t cy = r->key.y - d.y * n;
        src = QRectF(0, 0, w, h);
        const double left = (double(cx) / n) * 256, top = (double(cy) / n) * 256;
        dst = QRectF(QPointF(left, top), QPointF(left + (1.0 / n) * 256, (1.0 / n) * 256 + top));
      } else {
        const std::int64_t n = std::int64_t(1) << (d.z - r->key.z);
        const std::int64_t world = std::int64_t(1) << d.z;
        const std::int64_t cx = (((d.x - r->key.x * n) % world) + world) % world;
        const std::int64_t cy = d.y - r->key.y * n;
        const double left = (double(cx) / n) * w, top = (double(cy) / n) * h;
        src = QRectF(QPointF(left, top), QPointF(w * (1.0 / n) + left, (1.0 / n) * h + top));
        dst = QRectF(0, 0, 256, 256);
      }
      if (filter) {
        QImage part = img.copy(src.toAlignedRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        TileRasterizer::_applyColorMatrix(part, *filter);
        canvas_.drawImage(dst, part, QRectF(src.topLeft() - QPointF(src.toAlignedRect().topLeft()), src.size()));
      } else {
        canvas_.drawImage(dst, img, src);
      }
      drew = true;
    }
    canvas_.restore();
    return drew;
  }

  QPainter& canvas_;
  const DisplayTileData& data_;
  PatternResolver* patterns_;
  double zoom_;
  EvalContext layerContext_;
  const std::shared_ptr<const ThemeLayer>* currentLayer_ = nullptr;  // the style layer being painted
  // Stepping through a dense layer: the stop test of the step, asked after each feature
  // drawn; the features of the layer counted so far over its data tiles; the count to
  // resume after; whether the step stopped inside the layer.
  const std::function<bool()>* stop_ = nullptr;
  std::size_t featureOrdinal_ = 0;
  std::size_t resumeAt_ = 0;
  bool stopped_ = false;
  // The cached contexts of the prepared tiles this rasterization draws from.
  std::vector<std::pair<const PreparedTile*, TileContexts*>> tileContexts_;
  static constexpr double kMinStepPixels = 0.25;
  double minStep2_ = 0;  // squared minimum vertex step in tile units
  double pixelsPerUnit_ = 1;  // device pixels per tile unit
  QImage* target_ = nullptr;  // the image lines are stroked into directly, if any
  CoverageRasterizer* raster_ = nullptr;  // this thread's rasterizer, sized for target_ once asked for
  QPainterPath linePath_;
  Polylines linePolylines_;
  Polylines fillPolylines_;
  std::vector<double> strokeScratch_;
  std::vector<std::uint8_t> mask_;
  // Hairlines blend through their own table: a fill's outline alternates with the fill.
  BlendTable hairlineTable_;
};

}  // namespace

DataToTileTransform DataToTileTransform::forDisplay(const TileKey& d, const TileKey& k, std::int64_t extent) {
  const double E = double(extent > 0 ? extent : 4096);
  DataToTileTransform t;
  if (std::abs(k.z - d.z) > 40) return t;  // no such pairs: keys stay within zoom 0 .. 30
  if (k.z > d.z) {
    const std::int64_t n = std::int64_t(1) << (k.z - d.z);
    const std::int64_t world = std::int64_t(1) << k.z;
    const std::int64_t cx = (((k.x - d.x * n) % world) + world) % world;
    const std::int64_t cy = k.y - d.y * n;
    t.scale = ((1.0 / double(n)) * 256) / E;
    t.offsetX = (double(cx) / double(n)) * 256;
    t.offsetY = (double(cy) / double(n)) * 256;
  } else {
    const std::int64_t n = std::int64_t(1) << (d.z - k.z);
    const std::int64_t world = std::int64_t(1) << d.z;
    const std::int64_t cx = (((d.x - k.x * n) % world) + world) % world;
    const std::int64_t cy = d.y - k.y * n;
    t.scale = 256.0 * double(n) / E;
    t.offsetX = -256.0 * double(cx);
    t.offsetY = -256.0 * double(cy);
  }
  return t;
}

ImageRef TileRasterizer::rasterize(const DisplayTileData& data, PatternResolver* patterns, const Theme& theme,
                                   double pixelRatio, double zoom) {
  Session session(data, patterns, theme, pixelRatio, zoom);
  session.step([] { return false; });
  return session.finish();
}

struct TileRasterizer::Session::State {
  DisplayTileData data;
  const Theme& theme;
  QImage image;
  std::optional<QPainter> canvas;
  std::optional<Run> run;
  std::size_t next = 0;
  bool painted = false;
  bool started = false;
};

TileRasterizer::Session::Session(const DisplayTileData& data, PatternResolver* patterns, const Theme& theme,
                                 double pixelRatio, double zoom)
    : s_(new State{data, theme, {}, {}, {}}) {
  // The layer always passes a finite ratio (2 when the view reports none).
  if (!std::isfinite(pixelRatio) || pixelRatio <= 0 || pixelRatio > 16) pixelRatio = 2;
  const int size = int(std::ceil(pixelRatio * 256));
  s_->image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
  s_->image.fill(Qt::transparent);
  s_->canvas.emplace(&s_->image);
  s_->canvas->setClipRect(QRect(0, 0, size, size));
  s_->canvas->scale(size / 256.0, size / 256.0);
  s_->canvas->setRenderHint(QPainter::Antialiasing, true);
  s_->run.emplace(*s_->canvas, s_->data, patterns, zoom);
}

TileRasterizer::Session::~Session() = default;

bool TileRasterizer::Session::step(const std::function<bool()>& stop) {
  State& s = *s_;
  if (!s.run) return true;
  if (s.started) s.run->resume();
  s.started = true;
  s.painted = s.run->paintLayers(s.theme, s.next, stop) || s.painted;
  return s.next >= s.theme.layers.size();
}

ImageRef TileRasterizer::Session::finish() {
  State& s = *s_;
  s.run.reset();
  s.canvas.reset();
  if (!s.painted) return ImageRef();
  return ImageRef::adopt(std::move(s.image));
}

bool TileRasterizer::paint(QPainter& canvas, const DisplayTileData& data, PatternResolver* patterns,
                           const Theme& theme, double zoom) {
  Run run(canvas, data, patterns, zoom);
  return run.paintTheme(theme);
}

void TileRasterizer::_dashRun(QPainterPath& path, const float* c, std::size_t count, const DataToTileTransform& t,
                              const std::vector<double>& dash, bool closed, double p, int* pieceBudget) {
  dashRunInto(path, c, count, t, dash, closed, p, pieceBudget);
}

namespace {

template <class Path>
void dashRunInto(Path& path, const float* c, std::size_t count, const DataToTileTransform& t,
                 const std::vector<double>& dash, bool closed, double p, int* pieceBudget) {
  if (count < 4 || dash.empty()) return;
  const std::size_t n = dash.size();
  const std::size_t m = count / 2;
  std::size_t i = 0;
  bool on = true;
  double left = dash[0];
  if (p > 0) {
    double period = 0;
    for (double d : dash) period += d;
    if (n % 2 == 1) period *= 2;
    double q = std::fmod(p, period);
    if (q < 0) q += period;
    while (q >= left) {
      q -= left;
      ++i;
      on = !on;
      left = dash[i % n];
    }
    left -= q;
  }
  bool penDown = false;
  auto point = [&](std::size_t k) { return QPointF(t.mapX(c[2 * k]), t.mapY(c[2 * k + 1])); };
  QPointF P = point(0);
  const std::size_t segments = closed ? m : m - 1;
  for (std::size_t k = 1; k <= segments; ++k) {
    const std::size_t qi = k == m ? 0 : k;
    const QPointF Q = point(qi);
    const double L = std::hypot(Q.x() - P.x(), Q.y() - P.y());
    double pos = 0;
    while (pos < L) {
      const double step = std::min(left, L - pos);
      const double end = pos + step;
      if (on) {
        if (!penDown) {
          if (pieceBudget && *pieceBudget <= 0) {
            // Out of pieces: the rest of the run is drawn solid.
            path.moveTo(P + (Q - P) * (pos / L));
            path.lineTo(Q);
            for (std::size_t r = k + 1; r <= segments; ++r) path.lineTo(point(r == m ? 0 : r));
            return;
          }
          if (pieceBudget) --*pieceBudget;
          path.moveTo(P + (Q - P) * (pos / L));
        }
        path.lineTo(P + (Q - P) * (end / L));
        penDown = true;
      }
      left -= step;
      if (left > 0) {
        pos = end;
        continue;
      }
      on = !on;
      ++i;
      left = dash[i % n];
      if (!on) penDown = false;
      pos = end;
    }
    P = Q;
  }
}

}  // namespace

std::optional<ColorMatrix> TileRasterizer::_rasterColorFilter(const RasterThemeLayer& layer, const EvalContext& c) {
  double hue = std::fmod(layer.hueRotate.eval(c), 360.0);
  if (hue < 0) hue += 360;
  if (std::isnan(hue)) hue = 0;
  const double sat = std::clamp(layer.saturation.eval(c), -1.0, 1.0);
  const double con = std::clamp(layer.contrast.eval(c), -1.0, 1.0);
  const double bmin = clamp01(layer.brightnessMin.eval(c));
  const double bmax = clamp01(layer.brightnessMax.eval(c));
  if (hue == 0 && sat == 0 && con == 0 && bmin == 0 && bmax == 1) return std::nullopt;
  std::optional<ColorMatrix> M;
  auto combine = [&](const ColorMatrix& X) { M = M ? _multiplyColorMatrix(X, *M) : X; };
  if (hue != 0) {
    const double a = hue * M_PI / 180, s = std::sin(a), co = std::cos(a);
    const double w0 = (2 * co + 1) / 3, w1 = (-std::sqrt(3.0) * s - co + 1) / 3, w2 = (std::sqrt(3.0) * s - co + 1) / 3;
    combine({w0, w1, w2, 0, 0, w2, w0, w1, 0, 0, w1, w2, w0, 0, 0, 0, 0, 0, 1, 0});
  }
  if (sat != 0) {
    const double f = sat > 0 ? 1 - 1 / (1.001 - sat) : -sat;
    const double g = f / 3, k = 1 - f + g;
    combine({k, g, g, 0, 0, g, k, g, 0, 0, g, g, k, 0, 0, 0, 0, 0, 1, 0});
  }
  if (con != 0) {
    double f = con > 0 ? 1 / (1 - con) : 1 + con;
    f = std::clamp(f, 0.0, 1000.0);
    const double o = (0.5 - f * 0.5) * 255;
    combine({f, 0, 0, 0, o, 0, f, 0, 0, o, 0, 0, f, 0, o, 0, 0, 0, 1, 0});
  }
  if (!(bmin == 0 && bmax == 1)) {
    const double f = bmax - bmin, o = bmin * 255;
    combine({f, 0, 0, 0, o, 0, f, 0, 0, o, 0, 0, f, 0, o, 0, 0, 0, 1, 0});
  }
  return M;
}

ColorMatrix TileRasterizer::_multiplyColorMatrix(const ColorMatrix& A, const ColorMatrix& B) {
  ColorMatrix R{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 5; ++j) {
      double v = A[i * 5 + 0] * B[0 * 5 + j] + A[i * 5 + 1] * B[1 * 5 + j] + A[i * 5 + 2] * B[2 * 5 + j] +
                 A[i * 5 + 3] * B[3 * 5 + j];
      if (j == 4) v += A[i * 5 + 4];
      R[i * 5 + j] = v;
    }
  }
  return R;
}

void TileRasterizer::_applyColorMatrix(QImage& image, const ColorMatrix& m) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = qUnpremultiply(line[x]);
      const double in[4] = {double(qRed(px)), double(qGreen(px)), double(qBlue(px)), double(qAlpha(px))};
      int out[4];
      for (int r = 0; r < 4; ++r) {
        const double v = m[r * 5] * in[0] + m[r * 5 + 1] * in[1] + m[r * 5 + 2] * in[2] + m[r * 5 + 3] * in[3] + m[r * 5 + 4];
        out[r] = std::clamp(roundHalfAway(v), 0, 255);
      }
      line[x] = qPremultiply(qRgba(out[0], out[1], out[2], out[3]));
    }
  }
}

}  // namespace tilvex
