/*
 * Turns the features of prepared data tiles into symbol instances for one display tile. For each
 * symbol layer of the theme that covers the zoom, it finds the data tile, works out the mapping
 * from data units to the 256-unit square, and skips features whose bounds miss that square. The
 * rest are filtered and their text, icon and placement evaluated; the results go into a LayerRun,
 * whose add() drops anchors outside the square and appends the others. Converted feature
 * properties stay in a per-thread cache, so later layouts of the same data tile reuse them.
 */
#include "tilvex/render/symbol_layouter.h"
#include "tilvex/core/turkish_case.h"
#include "tilvex/render/recent_tiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tilvex {

namespace symbol_layout {

StyleObjectPtr styleObjectOf(const FeatureProperties& properties) {
  if (properties.empty()) return StyleObject::empty();
  std::vector<StyleObject::Entry> entries;
  entries.reserve(properties.size());
  for (const auto& [key, value] : properties) {
    StyleValue v;
    switch (value.index()) {
      // The cases are the positions of the property variant's alternatives, so they must follow
      // its order. Any other alternative keeps its key with a default-made value.
      case 1: v = StyleValue::string(std::get<1>(value)); break;
      case 2: v = StyleValue::real(std::get<2>(value)); break;
      case 3: v = StyleValue::integer(std::get<3>(value)); break;
      case 4: v = StyleValue::boolean(std::get<4>(value)); break;
      default: break;
    }
    entries.emplace_back(key, std::move(v));
  }
  return std::make_shared<const StyleObject>(std::move(entries));
}

}  // namespace symbol_layout

namespace {

// Anchors are kept from kLo up to but not including kHi, half a unit beyond the tile on each side,
// so one that rounding pushes just over the edge is not lost.
constexpr double kLo = -0.5;
constexpr double kHi = 256.5;

QString geometryName(PreparedGeomType t) {
  switch (t) {
    case PreparedGeomType::point: return QStringLiteral("Point");
    case PreparedGeomType::line: return QStringLiteral("LineString");
    case PreparedGeomType::polygon: return QStringLiteral("Polygon");
  }
  return QString();
}

// The parameter range [t0, t1] of the segment a -> b that lies inside the box, widened
// by `pad`; false when the segment misses it (Liang-Barsky).
bool clipSegment(double ax, double ay, double bx, double by, double lo, double hi, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = bx - ax;
  const double dy = by - ay;
  // Each side of the box demands p * t <= q. A negative p means the segment enters there and
  // raises t0; a positive one means it leaves and lowers t1. From (-10, 5) to (10, 5) in a box of
  // 0 to 20, the left side gives -10 / -20 = 0.5 and the right 1.5, so the range is [0.5, 1].
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - lo, hi - ax, ay - lo, hi - ay};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: there is no crossing to divide for, only a test of which side the
    // segment lies on.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// Feature properties converted to style objects, kept with the prepared data tile they
// come from: the display tiles cut from one data tile, and the symbol layers that read one
// source layer, convert each feature once. Holds the last few data tiles laid out on
// this thread (the layout runs on the UI thread only).
class PropertyCache {
 public:
  static constexpr std::size_t kTiles = 4;

  // The converted properties of the layer's features, null where not converted yet. Stays
  // valid until the next call.
  std::vector<StyleObjectPtr>& forLayer(const PreparedTilePtr& tile, const PreparedSourceLayer& layer) {
    // Touching comes before trimming, so the tile asked for is at the front and is never the one
    // dropped.
    TileProperties& entry = tiles_.touch(tile);
    tiles_.trim(kTiles);
    for (auto& [raw, list] : entry.layers) {
      if (raw == &layer) return list;
    }
    entry.layers.emplace_back(&layer, std::vector<StyleObjectPtr>(layer.features.size()));
    return entry.layers.back().second;
  }

 private:
  struct TileProperties {
    std::vector<std::pair<const PreparedSourceLayer*, std::vector<StyleObjectPtr>>> layers;
  };
  RecentTiles<TileProperties> tiles_;
};

// One cache per thread, so no lock is needed; the lists it hands out must stay on that thread.
PropertyCache& propertyCache() {
  thread_local PropertyCache cache;
  return cache;
}

// The layer fields are set once per layer and the rest overwritten for each feature, so they have
// to be filled before add() or placeAlongLine() copies them into instances.
struct LayerRun {
  std::shared_ptr<const SymbolThemeLayer> layer;
  int layerIndex = 0;
  SymbolList* out = nullptr;

  // Per feature.
  QString text;
  std::optional<QString> icon;
  double sortKey = 0;
  StyleObjectPtr properties;
  QString geometryType;
  std::optional<std::int64_t> featureId;

  void add(QPointF anchor, double angle, bool alongLine, const SymbolPathPtr& path, double pathDistance) const {
    // Negated comparisons also turn away a NaN coordinate.
    if (!(anchor.x() >= kLo) || !(anchor.y() >= kLo) || !(anchor.x() < kHi) || !(anchor.y() < kHi)) return;
    auto s = std::make_shared<SymbolInstance>();
    s->layer = layer;
    s->layerIndex = layerIndex;
    s->anchor = anchor;
    s->angle = angle;
    s->alongLine = alongLine;
    s->path = path;
    s->pathDistance = pathDistance;
    s->text = text;
    s->icon = icon;
    s->sortKey = sortKey;
    s->properties = properties;
    s->geometryType = geometryType;
    s->featureId = featureId;
    out->push_back(std::move(s));
  }

  // Maps the line into tile units with its running length, then puts one anchor at the middle or a
  // row of them at half a spacing, one and a half, and so on. A line of 250 with spacing 100 gets
  // anchors at 50 and 150; one at 250 would fall on the end and is left out. All of them share one
  // path.
  void placeAlongLine(const MvtFloats& part, double k, double tx, double ty, double spacing) const {
    const std::size_t n = part.size() / 2;
    if (n < 2) return;
    std::vector<float> pts(n * 2);
    std::vector<float> dist(n);
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    float acc = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const float x = float(double(part[2 * i]) * k + tx);
      const float y = float(double(part[2 * i + 1]) * k + ty);
      pts[2 * i] = x;
      pts[2 * i + 1] = y;
      if (i > 0) {
        const float dx = x - pts[2 * i - 2];
        const float dy = y - pts[2 * i - 1];
        acc = float(double(acc) + std::sqrt(double(dx) * dx + double(dy) * dy));
      }
      dist[i] = acc;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    const double total = dist.back();
    // Lines shorter than one unit get no label, nor do those whose length came out as NaN.
    if (!(total >= 1)) return;
    if (maxX < kLo || minX >= kHi || maxY < kLo || minY >= kHi) return;
    auto path = std::make_shared<const SymbolPath>(std::move(pts), std::move(dist));
    // An infinite spacing, as "line-center" passes, ends here too and gives the single middle
    // anchor.
    if (!std::isfinite(spacing) || spacing <= 0 || spacing > total) {
      add(path->pointAt(total / 2), path->angleAt(total / 2), true, path, total / 2);
      return;
    }
    spacing = std::max(spacing, TileSymbolLayouter::kMinSpacing);
    const auto& P = path->points;
    const auto& D = path->distances;
    for (std::size_t j = 0; j + 1 < n; ++j) {
      const double start = D[j];
      const double end = D[j + 1];
      if (!(end > start)) continue;
      const double x0 = P[2 * j], y0 = P[2 * j + 1], x1 = P[2 * j + 2], y1 = P[2 * j + 3];
      if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) continue;
      // Only the stretch of the segment inside the tile (widened by one unit so that
      // rounding never loses an anchor; add() drops what lies outside) is walked.
      double t0 = 0, t1 = 1;
      if (!clipSegment(x0, y0, x1, y1, kLo - 1, kHi + 1, t0, t1)) continue;
      const double len = end - start;
      const double from = start + t0 * len;
      const double to = std::min(end, start + t1 * len + 1);
      // Skips straight to the first anchor near the visible stretch, so a long line is not walked
      // from its start; the extra unit guards against rounding. With spacing 100 and `from` at
      // 1000, ceil(949 / 100) = 10 gives 1050.
      double nStart = std::ceil((from - 1 - spacing / 2) / spacing);
      // Keeps anchors of earlier segments out of this one. An anchor exactly at a joint belongs to
      // the segment that starts there, as the loop stops before `end`; so no anchor is made twice.
      const double nFirst = std::ceil((start - spacing / 2) / spacing);
      double nn = std::max({nStart, nFirst, 0.0});
      const double angle = std::atan2(y1 - y0, x1 - x0);
      double d = nn * spacing + spacing / 2;
      while (d < end && d < to) {
        const double t = std::clamp((d - start) / (end - start), 0.0, 1.0);
        add(QPointF(x0 + t * (x1 - x0), y0 + t * (y1 - y0)), angle, true, path, d);
        nn += 1;
        // Worked out from the count rather than added up, so rounding errors do not build up and
        // every segment agrees on the positions.
        d = nn * spacing + spacing / 2;
      }
    }
  }
};

}  // namespace

// The point halfway along the line by length, not the middle vertex. For (0,0), (10,0), (10,30)
// the half is 20; the second segment starts at 10, so f = 10 / 30 and the result is (10, 10). A
// line without length gives its first point.
QPointF TileSymbolLayouter::_midpoint(const MvtFloats& p) {
  const std::size_t n = p.size() / 2;
  if (n == 0) return QPointF();
  double total = 0;
  for (std::size_t i = 1; i < n; ++i) total += std::hypot(double(p[2 * i]) - p[2 * i - 2], double(p[2 * i + 1]) - p[2 * i - 1]);
  const double half = total / 2;
  double before = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const double ax = p[2 * i - 2], ay = p[2 * i - 1], bx = p[2 * i], by = p[2 * i + 1];
    const double len = std::hypot(bx - ax, by - ay);
    if (len > 0 && before + len >= half) {
      const double f = (half - before) / len;
      return QPointF(ax + f * (bx - ax), ay + f * (by - ay));
    }
    before += len;
  }
  return QPointF(p[0], p[1]);
}

// Area-weighted centre by the shoelace sums. `a` is twice the signed area, hence the division by
// 3a rather than 6 times the area, and its sign cancels, so winding does not matter. The square
// (0,0), (2,0), (2,2), (0,2) has a = 8 and cx = 24, giving x = 1. A repeated closing point adds
// nothing.
QPointF TileSymbolLayouter::_centroid(const MvtFloats& r) {
  const std::size_t n = r.size() / 2;
  if (n == 0) return QPointF();
  double a = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const double xi = r[2 * i], yi = r[2 * i + 1], xj = r[2 * j], yj = r[2 * j + 1];
    const double cross = xi * yj - xj * yi;
    a += cross;
    cx += (xi + xj) * cross;
    cy += (yi + yj) * cross;
  }
  // A ring with next to no area would divide by almost zero; its first point stands in.
  if (std::abs(a) < 1e-7) return QPointF(r[0], r[1]);
  return QPointF(cx / (3 * a), cy / (3 * a));
}

SymbolListPtr TileSymbolLayouter::layout(const DisplayTileData& data, const Theme& theme, double styleZoom) const {
  const auto& sources = data.sources();
  return layout(
      data.key,
      [&sources](const QString& id) -> PreparedTilePtr {
        const PreparedTilePtr* tile = findSource(sources, id);
        return tile ? *tile : nullptr;
      },
      theme, styleZoom);
}

// Looks at layer type and zoom only, so true does not promise that a layout yields any symbol.
bool TileSymbolLayouter::anyLayerCovers(const Theme& theme, double zoom) {
  for (const auto& l : theme.layers) {
    if (l && l->type() == ThemeLayerType::Symbol && l->coversZoomBand(zoom)) return true;
  }
  return false;
}

SymbolListPtr TileSymbolLayouter::layout(const TileKey& key, const SourceTileLookup& sources, const Theme& theme,
                                         double zoom) {
  auto result = std::make_shared<SymbolList>();
  for (std::size_t i = 0; i < theme.layers.size(); ++i) {
    const auto& base = theme.layers[i];
    if (!base || base->type() != ThemeLayerType::Symbol || !base->coversZoomBand(zoom)) continue;
    if (!base->source || !base->sourceLayer) continue;
    auto layer = std::static_pointer_cast<const SymbolThemeLayer>(base);
    const PreparedTilePtr tile = sources ? sources(*layer->source) : nullptr;
    if (!tile) continue;
    const PreparedSourceLayer* data = tile->layer(*layer->sourceLayer);
    if (!data) continue;
    TileFraction f;
    try {
      f = key.fractionOf(tile->key);
    } catch (const std::exception&) {
      continue;  // not an ancestor of the display tile
    }
    const double extent = data->extent > 0 ? double(data->extent) : 4096.0;
    // Scales data units to display units and shifts the display tile's corner to 0. With extent
    // 4096, f.scale 0.5 and f.x 0.5, k is 0.125 and tx is -256, so x = 3072 lands at 128.
    const double k = 256.0 / (extent * f.scale);
    const double tx = -f.x * 256.0 / f.scale;
    const double ty = -f.y * 256.0 / f.scale;
    // The kept box taken back into data units, so feature bounds are compared without mapping any
    // point. In the example above it runs from 2044 to 4100.
    const double loX = (kLo - tx) / k, hiX = (kHi - tx) / k;
    const double loY = (kLo - ty) / k, hiY = (kHi - ty) / k;

    LayerRun run;
    run.layer = layer;
    // The position among all theme layers, not just symbol ones; it becomes part of the label's
    // continuity key.
    run.layerIndex = int(i);
    run.out = result.get();
    const bool hasIcon = layer->iconImage.has_value();

    // This reference is good until the next forLayer() call, which comes only with the next layer.
    std::vector<StyleObjectPtr>& converted = propertyCache().forLayer(tile, *data);
    for (std::size_t index = 0; index < data->features.size(); ++index) {
      const PreparedFeature& feature = data->features[index];
      if (feature.maxX < loX || feature.minX > hiX || feature.maxY < loY || feature.minY > hiY) continue;
      const QString geometry = geometryName(feature.type);
      if (!converted[index]) converted[index] = symbol_layout::styleObjectOf(feature.properties);
      const EvalContext context(zoom, converted[index], geometry, feature.id);
      if (!expression::toBoolean(layer->filter(context))) continue;

      QString text = layer->textField.eval(context).trimmed();
      if (!text.isEmpty()) {
        const QString transform = layer->textTransform.eval(context);
        // The label shown is cased the Turkish way (i <-> İ, ı <-> I); the "upcase" expression is not.
        if (transform == QLatin1String("uppercase")) {
          text = tilvex::text::turkishUpper(text);
        } else if (transform == QLatin1String("lowercase")) {
          text = tilvex::text::turkishLower(text);
        }
      }
      std::optional<QString> icon;
      if (hasIcon) {
        QString name = layer->iconImage->eval(context);
        if (!name.isEmpty()) icon = std::move(name);
      }
      if (text.isEmpty() && !icon) continue;
      const QString placement = layer->placement.eval(context);
      run.text = std::move(text);
      run.icon = std::move(icon);
      run.sortKey = layer->sortKey.eval(context);
      run.properties = context.properties;
      run.geometryType = geometry;
      run.featureId = feature.id;

      const bool point = placement == QLatin1String("point");
      // Every placement other than "point" follows the line, polygon rings included; point
      // features have no line to follow and are skipped.
      if (!point) {
        if (feature.type == PreparedGeomType::point) continue;
        const double spacing = placement == QLatin1String("line-center")
                                   ? std::numeric_limits<double>::infinity()
                                   : layer->spacing.eval(context);
        for (const MvtFloats part : feature.parts) run.placeAlongLine(part, k, tx, ty, spacing);
        continue;
      }
      // Anchors are found in data units and mapped afterwards, which gives the same point because
      // the mapping is one uniform scale and a shift.
      auto map = [&](QPointF p) { return QPointF(p.x() * k + tx, p.y() * k + ty); };
      switch (feature.type) {
        case PreparedGeomType::point:
          for (const MvtFloats part : feature.parts) {
            for (std::size_t j = 0; j + 1 < part.size(); j += 2) {
              run.add(map(QPointF(part[j], part[j + 1])), 0, false, nullptr, 0);
            }
          }
          break;
        case PreparedGeomType::line:
          for (const MvtFloats part : feature.parts) {
            if (part.size() < 2) continue;
            run.add(map(_midpoint(part)), 0, false, nullptr, 0);
          }
          break;
        case PreparedGeomType::polygon:
          // Only the first part decides the anchor; further parts of the polygon get none.
          if (!feature.parts.empty() && feature.parts[0].size() >= 2) {
            run.add(map(_centroid(feature.parts[0])), 0, false, nullptr, 0);
          }
          break;
      }
    }
  }
  return result;
}

}  // namespace tilvex
