// Label text: shaping at the 16 px base size, the text and glyph caches, grapheme
// clusters of curved labels and prewarming inside the render pump.

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <unordered_set>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "tilvex/cache/lru_cache.h"
#include "tilvex/render/coverage_rasterizer.h"
#include "tilvex/render/label_painter.h"

namespace tilvex {

namespace {

constexpr double kBaseSize = 16;
constexpr double kLineHeight = 1.15;

std::optional<QString>& fontFamilySetting() {
  static std::optional<QString> family;
  return family;
}

// Halves away from zero.
double roundAway(double x) { return std::round(x); }

QString num(double v) { return QString::number(v, 'g', 17); }

}  // namespace

void setLabelFontFamily(std::optional<QString> family) { fontFamilySetting() = std::move(family); }

QString labelFontFamily() {
  const auto& f = fontFamilySetting();
  return f ? *f : QFont().family();
}

// ---- _TextPainter -----------------------------------------------------------------

_TextPainter::_TextPainter(const QString& text, const _TextStyle& style, std::optional<double> maxWidth,
                           int maxLines)
    : layout_(std::make_unique<QTextLayout>(text, style.font)),
      color_(style.color),
      strokeWidth_(style.strokeWidth) {
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(maxWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout_->setTextOption(option);
  layout_->setCacheEnabled(true);
  const double lineWidth = maxWidth ? *maxWidth : 1e7;
  const QFontMetricsF metrics(style.font);
  const double ascent = metrics.ascent();
  const double natural = metrics.ascent() + metrics.descent();
  const double box = kBaseSize * kLineHeight;
  // The glyphs' ascent and descent are scaled to fill the line box, as a line height
  // does; the baseline lies at that share of the box.
  const double baseline = natural > 0 ? ascent * box / natural : ascent;
  layout_->beginLayout();
  std::vector<QTextLine> lines;
  double width = 0;
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    lines.push_back(line);
    width = std::max(width, line.naturalTextWidth());
  }
  layout_->endLayout();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double x = (width - lines[i].naturalTextWidth()) / 2;  // centred
    lines[i].setPosition(QPointF(x, double(i) * box + baseline - lines[i].ascent()));
  }
  size_ = QSizeF(std::ceil(width * 100) / 100, double(lines.size()) * box);
}

namespace {

// A glyph's outline stroked for a halo, in the glyph's own coordinates, is the same for
// every text that holds the glyph in that font and stroke width: it is made once and kept
// here. Making it is most of a halo raster's time: FreeType runs the glyph's hinting
// program to load the outline, and the stroker turns it into a few hundred curve pieces.
// The stroke of a whole text is the strokes of its glyphs put side by side (the stroker
// treats every closed contour on its own). Bounded by the bytes of the paths kept.
// The font is named by its face and size rather than held: the cache lives with the
// thread, past the application's fonts.
struct GlyphStrokeKey {
  QString font;
  quint32 glyph = 0;
  double width = 0;
  bool operator==(const GlyphStrokeKey& o) const { return glyph == o.glyph && width == o.width && font == o.font; }
};
struct GlyphStrokeKeyHash {
  std::size_t operator()(const GlyphStrokeKey& k) const noexcept {
    return qHash(k.font) ^ (std::size_t(k.glyph) * 0x9E3779B97F4A7C15ull) ^ std::hash<double>()(k.width);
  }
};

QString fontIdentity(const QRawFont& font) {
  return font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|') + QString::number(font.weight()) +
         QLatin1Char('|') + QString::number(int(font.style())) + QLatin1Char('|') +
         QString::number(int(font.hintingPreference())) + QLatin1Char('|') + QString::number(font.pixelSize(), 'g', 17);
}
using GlyphStroke = std::shared_ptr<const QPainterPath>;
constexpr std::int64_t kGlyphStrokeEntries = 4096;
constexpr std::int64_t kGlyphStrokeBytes = 16 << 20;

std::int64_t pathBytes(const QPainterPath& path) { return std::int64_t(path.elementCount()) * 24 + 64; }

LruCache<GlyphStrokeKey, GlyphStroke, GlyphStrokeKeyHash>& glyphStrokes() {
  thread_local LruCache<GlyphStrokeKey, GlyphStroke, GlyphStrokeKeyHash> cache(
      kGlyphStrokeEntries, LruOptions<GlyphStrokeKey, GlyphStroke>{
                               kGlyphStrokeBytes, [](const GlyphStroke& p) { return pathBytes(*p); }, {}});
  return cache;
}

GlyphStroke glyphStroke(const QRawFont& font, const QString& identity, quint32 glyph, double width) {
  auto& cache = glyphStrokes();
  GlyphStrokeKey key{identity, glyph, width};
  if (auto hit = cache.get(key)) return *hit;
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setJoinStyle(Qt::RoundJoin);
  stroker.setCapStyle(Qt::RoundCap);
  auto stroke = std::make_shared<const QPainterPath>(stroker.createStroke(font.pathForGlyph(glyph)));
  cache.put(std::move(key), stroke);
  return stroke;
}

}  // namespace

const std::vector<_TextPainter::PlacedStroke>& _TextPainter::strokes() const {
  if (!strokes_) {
    strokes_.emplace();
    if (layout_) {
      for (const QGlyphRun& run : layout_->glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QString identity = fontIdentity(font);
        const auto indexes = run.glyphIndexes();
        const auto positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
          GlyphStroke stroke = glyphStroke(font, identity, indexes[i], strokeWidth_);
          if (!stroke->isEmpty()) strokes_->push_back(PlacedStroke{std::move(stroke), positions[i]});
        }
      }
    }
  }
  return *strokes_;
}

const QPainterPath& _TextPainter::outline() const {
  if (!stroke_) {
    QPainterPath all;
    for (const PlacedStroke& s : strokes()) all.addPath(s.path->translated(s.at));
    stroke_ = std::move(all);
  }
  return *stroke_;
}

namespace {
// Room around the text in a raster: glyphs reach beyond the line box (accents, the
// line height is below the font's own) and a halo reaches half its stroke further.
double rasterPadding(double strokeWidth) { return strokeWidth / 2 + 5; }  // = _TextPainter::padding()
constexpr std::size_t kRastersPerText = 2;
long long g_rasters = 0;
// Larger texts are drawn as vectors: a raster of them would cost more than it saves.
constexpr double kMaxRasterSide = 4096;
}  // namespace

long long _TextPainter::rastersMade() { return g_rasters; }

std::int64_t _TextPainter::rasterBytes() const {
  std::int64_t bytes = 0;
  for (const Raster& r : rasters_) bytes += r.image.sizeInBytes();
  return bytes;
}

const QImage& _TextPainter::raster(double deviceScale) const {
  for (std::size_t i = 0; i < rasters_.size(); ++i) {
    if (rasters_[i].scale == deviceScale) {
      if (i + 1 != rasters_.size()) std::rotate(rasters_.begin() + std::ptrdiff_t(i), rasters_.begin() + std::ptrdiff_t(i) + 1, rasters_.end());
      return rasters_.back().image;
    }
  }
  const double pad = rasterPadding(strokeWidth_);
  const QSize pixels(int(std::ceil((size_.width() + 2 * pad) * deviceScale)),
                     int(std::ceil((size_.height() + 2 * pad) * deviceScale)));
  ++g_rasters;
  QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(deviceScale, deviceScale);
    paintVector(p, QPointF(pad, pad));
  }
  if (rasters_.size() >= kRastersPerText) rasters_.erase(rasters_.begin());
  rasters_.push_back(Raster{deviceScale, std::move(image)});
  return rasters_.back().image;
}

void _TextPainter::paint(QPainter& painter, QPointF topLeft) const {
  if (!layout_) return;
  // The combined transform already holds the device's pixel ratio.
  const QTransform m = painter.combinedTransform();
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double scale = std::sqrt(std::abs(m.determinant()));
  if (!(scale > 0.05) || scale > 32) {
    paintVector(painter, topLeft);
    return;
  }
  // Eighths of a device pixel per base pixel: close enough to look the same, coarse
  // enough that zooming does not make a new raster every frame.
  const double quantised = std::max(0.125, std::round(scale * 8) / 8);
  if ((size_.width() + 10) * quantised > kMaxRasterSide || (size_.height() + 10) * quantised > kMaxRasterSide) {
    paintVector(painter, topLeft);
    return;
  }
  const QImage& image = raster(quantised);
  const double pad = rasterPadding(strokeWidth_);
  const QPointF at = topLeft - QPointF(pad, pad);
  if (m.type() <= QTransform::TxScale && std::abs(quantised - scale) < 1e-9) {
    // Not turned, and the raster is at the drawn scale: one plain blit at whole device
    // pixels, which keeps the text crisp and is the cheapest way to draw.
    const QPointF device = m.map(at);
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPointF(std::round(device.x()) / dpr, std::round(device.y()) / dpr),
                      dpr == 1 ? image : [&] {
                        QImage scaled = image;
                        scaled.setDevicePixelRatio(dpr);
                        return scaled;
                      }());
    painter.setWorldTransform(world);
    return;
  }
  // Turned or scaled: a transformed blit. Edge antialiasing would cut the blit into
  // many spans for nothing (the raster has a transparent margin), so it is off here.
  const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
  if (antialiased) painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawImage(QRectF(at, QSizeF(image.width() / quantised, image.height() / quantised)), image);
  if (antialiased) painter.setRenderHint(QPainter::Antialiasing, true);
}

namespace {

// Fills `path` (winding rule) into the image `painter` draws on through the coverage
// rasterizer, when the painter does nothing the plain fill would not: antialiased source-over
// at full opacity, no clip, an affine transform, premultiplied pixels at ratio 1. The
// painter's own fill of a halo's stroked outline (thousands of curve pieces that cross
// one another) takes milliseconds per street name; this is a flattening and one sweep.
bool fillDirect(QPainter& painter, const std::vector<_TextPainter::PlacedStroke>& strokes, QPointF topLeft,
                const QColor& colour) {
  auto* image = dynamic_cast<QImage*>(painter.device());
  if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1 ||
      painter.opacity() != 1 || painter.hasClipping() || !painter.testRenderHint(QPainter::Antialiasing) ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    return false;
  }
  const QTransform m = QTransform::fromTranslate(topLeft.x(), topLeft.y()) * painter.combinedTransform();
  if (m.type() > QTransform::TxShear) return false;
  // Only the pixels the outline reaches: a curved name's raster holds every glyph.
  QRectF bounds;
  for (const _TextPainter::PlacedStroke& s : strokes) bounds |= s.path->controlPointRect().translated(s.at);
  const QRect reach = m.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1) & image->rect();
  if (reach.isEmpty()) return true;
  thread_local CoverageRasterizer rasterizer;
  rasterizer.reset(reach.width(), reach.height());
  const QTransform local = m * QTransform::fromTranslate(-reach.left(), -reach.top());
  thread_local std::vector<double> xy;
  for (const _TextPainter::PlacedStroke& s : strokes) {
    for (const QPolygonF& ring : s.path->toSubpathPolygons(QTransform::fromTranslate(s.at.x(), s.at.y()) * local)) {
      xy.clear();
      xy.reserve(std::size_t(ring.size()) * 2);
      for (const QPointF& p : ring) {
        xy.push_back(p.x());
        xy.push_back(p.y());
      }
      rasterizer.addPolygon(xy.data(), std::size_t(ring.size()));
    }
  }
  QImage part(image->scanLine(reach.top()) + std::ptrdiff_t(reach.left()) * 4, reach.width(), reach.height(),
              image->bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
  rasterizer.fill(part, qPremultiply(colour.rgba()));
  return true;
}

}  // namespace

void _TextPainter::paintVector(QPainter& painter, QPointF topLeft) const {
  if (!layout_) return;
  if (strokeWidth_ > 0) {
    if (fillDirect(painter, strokes(), topLeft, color_)) return;
    painter.save();
    painter.translate(topLeft);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawPath(outline());
    painter.restore();
    return;
  }
  if (!layout_) return;
  painter.setPen(color_);
  layout_->draw(&painter, topLeft);
}

std::vector<QRectF> _TextPainter::boxesFor(int start, int end) const {
  std::vector<QRectF> boxes;
  if (!layout_ || end <= start) return boxes;
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    const int ls = line.textStart();
    const int le = ls + line.textLength();
    const int s = std::max(start, ls);
    const int e = std::min(end, le);
    if (e <= s) continue;
    const double x1 = line.cursorToX(s);
    const double x2 = line.cursorToX(e);
    const double left = line.x() + std::min(x1, x2);
    const double right = line.x() + std::max(x1, x2);
    boxes.emplace_back(QPointF(left, line.y()), QPointF(right, line.y() + line.height()));
  }
  return boxes;
}

void _TextPainter::dispose() {
  layout_.reset();
  stroke_.reset();
  strokes_.reset();
  rasters_.clear();
}

// ---- _LaidOutText, _GlyphText ---------------------------------------------------------

const std::vector<_Cluster>& _LaidOutText::clusters() {
  if (!clusters_) _computeClusters();
  return *clusters_;
}

void _LaidOutText::_computeClusters() {
  clusters_.emplace();
  if (!painter) return;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int s = 0;
  while (s < text.size()) {
    int e = int(finder.toNextBoundary());
    if (e <= s) e = int(text.size());
    const QString cluster = text.mid(s, e - s);
    if (!cluster.trimmed().isEmpty()) {
      const auto boxes = painter->boxesFor(s, e);
      if (!boxes.empty()) {
        double left = boxes.front().left(), right = boxes.front().right();
        for (const QRectF& b : boxes) {
          left = std::min(left, b.left());
          right = std::max(right, b.right());
        }
        clusters_->push_back(_Cluster{cluster, (left + right) / 2, right - left});
      }
    }
    s = e;
  }
}

void _LaidOutText::dispose() {
  if (painter) painter->dispose();
  if (haloPainter) haloPainter->dispose();
}

void _GlyphText::dispose() {
  if (painter) painter->dispose();
  if (haloPainter) haloPainter->dispose();
}

// ---- MapLabelPainter: text ----------------------------------------------------------------

LruCache<LabelKey, LaidOutTextPtr, LabelKeyHash>& MapLabelPainter::textCache() {
  if (!_textCache) {
    LruOptions<LabelKey, LaidOutTextPtr> options;
    options.onEvict = [this](const LabelKey&, const LaidOutTextPtr& value) {
      _retired.push_back([value] { value->dispose(); });
    };
    _textCache =
        std::make_unique<LruCache<LabelKey, LaidOutTextPtr, LabelKeyHash>>(kTextCacheEntries, std::move(options));
  }
  return *_textCache;
}

LruCache<LabelKey, GlyphTextPtr, LabelKeyHash>& MapLabelPainter::glyphCache() {
  if (!_glyphCache) {
    LruOptions<LabelKey, GlyphTextPtr> options;
    options.onEvict = [this](const LabelKey&, const GlyphTextPtr& value) {
      _retired.push_back([value] { value->dispose(); });
    };
    _glyphCache =
        std::make_unique<LruCache<LabelKey, GlyphTextPtr, LabelKeyHash>>(kGlyphCacheEntries, std::move(options));
  }
  return *_glyphCache;
}

ColorValue MapLabelPainter::_withOpacity(const ColorValue& color, double factor) {
  if (factor >= 1) return color;
  ColorValue c = color;
  c.alpha = color.alpha * factor;
  return c;
}

_TextStyle MapLabelPainter::_textStyle(const QStringList& fonts, const ColorValue& color, double letterSpacing) {
  const QString names = fonts.join(QLatin1Char(' ')).toLower();
  auto has = [&](const char* word) { return names.contains(QLatin1String(word)); };
  int weight = 400;
  if (has("extrabold") || has("extra bold")) {
    weight = 800;
  } else if (has("semibold") || has("semi bold")) {
    weight = 600;
  } else if (has("bold")) {
    weight = 700;
  } else if (has("medium")) {
    weight = 500;
  } else if (has("light")) {
    weight = 300;
  } else if (has("thin")) {
    weight = 200;
  }
  _TextStyle style;
  style.weight = weight;
  style.italic = has("italic");
  style.color = color.toQColor();
  QFont font(labelFontFamily());
  font.setPixelSize(int(kBaseSize));
  font.setWeight(QFont::Weight(weight));
  font.setItalic(style.italic);
  font.setKerning(true);
  font.setHintingPreference(QFont::PreferNoHinting);
  if (letterSpacing != 0) {
    style.letterSpacing = letterSpacing * kBaseSize;
    font.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing);
  }
  style.font = font;
  return style;
}

LaidOutTextPtr MapLabelPainter::_layoutText(const SymbolInstance& instance, const SymbolThemeLayer& layer,
                                         const EvalContext& context, double textSize, bool lookUp) {
  auto& cache = textCache();
  auto& memo = instance.textStyle;
  auto remember = [&](LaidOutTextPtr text) {
    // Unchanged links are left alone: a placement passes here once per candidate.
    if (memo->shapedBy != this || memo->shaped.owner_before(text) || text.owner_before(memo->shaped)) {
      memo->shaped = text;
      memo->shapedBy = this;
    }
    // The memo's key shares the cached entry's text from now on, so that later
    // lookups compare keys without reading their text.
    if (!memo->cacheKey.text.isSharedWith(text->key.text)) memo->cacheKey = text->key;
    return text;
  };
  if (memo && memo->zoom == context.zoom) {
    if (!lookUp && memo->shapedBy == this) {
      if (auto kept = std::static_pointer_cast<_LaidOutText>(memo->shaped.lock());
          kept && kept->painter && !kept->painter->disposed()) {
        return kept;
      }
    }
    if (auto hit = cache.get(memo->cacheKey)) return remember(std::move(*hit));
    return remember(_shape(instance, *memo));
  }
  const double o = std::clamp(layer.textOpacity.eval(context), 0.0, 1.0);
  const double k = roundAway(o * 32);
  const ColorValue fillColor = _withOpacity(layer.textColor.eval(context), k / 32);
  const ColorValue haloColor = _withOpacity(layer.textHaloColor.eval(context), k / 32);
  const double w = std::clamp(layer.textHaloWidth.eval(context), 0.0, 8.0);
  const int q = haloColor.toArgb32() >> 24 ? int(roundAway(w / textSize * 128)) : 0;
  const std::uint32_t fill = fillColor.toArgb32();
  const std::uint32_t halo = q != 0 ? haloColor.toArgb32() : 0;
  const QStringList fonts = layer.textFont.eval(context);
  const double spacing = layer.textLetterSpacing.eval(context);
  const double maxWidth = layer.textMaxWidth.eval(context);
  if (memo && memo->matches(fill, halo, q, fonts, spacing, maxWidth)) {
    memo->zoom = context.zoom;
    if (auto hit = cache.get(memo->cacheKey)) return remember(std::move(*hit));
    return remember(_shape(instance, *memo));
  }
  TextStyleMemo fresh;
  fresh.color = fill;
  fresh.haloColor = halo;
  fresh.haloWidth = q;
  fresh.fonts = fonts;
  fresh.letterSpacing = spacing;
  fresh.maxWidth = maxWidth;
  fresh.styleKey = QString::number(fill) + QLatin1Char('|') + QString::number(halo) + QLatin1Char('|') +
                   QString::number(q) + QLatin1Char('|') + fonts.join(QLatin1Char(',')) + QLatin1Char('|') +
                   num(spacing);
  fresh.cacheKey = LabelKey(instance.text + QLatin1Char('|') + fresh.styleKey + QLatin1Char('|') + num(maxWidth) +
                            QLatin1Char('|') + (instance.alongLine ? QLatin1String("true") : QLatin1String("false")));
  fresh.zoom = context.zoom;
  memo = std::move(fresh);
  if (auto hit = cache.get(memo->cacheKey)) return remember(std::move(*hit));
  return remember(_shape(instance, *memo));
}

LaidOutTextPtr MapLabelPainter::_shape(const SymbolInstance& instance, const TextStyleMemo& memo) {
  return _shapeTimed(instance, memo);
}

LaidOutTextPtr MapLabelPainter::_shapeTimed(const SymbolInstance& instance, const TextStyleMemo& memo) {
  ++stats.shaped;
  const bool along = instance.alongLine;
  const std::optional<double> width =
      along ? std::nullopt : std::optional<double>(std::max(memo.maxWidth * kBaseSize, 32.0));
  const int maxLines = along ? 1 : 4;
  auto out = std::make_shared<_LaidOutText>();
  out->text = instance.text;
  out->style = _textStyle(memo.fonts, ColorValue::fromArgb32(memo.color), memo.letterSpacing);
  out->painter = std::make_unique<_TextPainter>(instance.text, out->style, width, maxLines);
  if (memo.haloWidth >= 1) {
    _TextStyle halo = out->style;
    halo.color = ColorValue::fromArgb32(memo.haloColor).toQColor();
    halo.strokeWidth = memo.haloWidth / 4.0;
    out->haloStyle = halo;
    out->haloPainter = std::make_unique<_TextPainter>(instance.text, halo, width, maxLines);
  }
  out->size = out->painter->size();
  out->styleKey = memo.styleKey;
  out->key = memo.cacheKey;
  textCache().put(out->key, out);
  return out;
}

GlyphTextPtr MapLabelPainter::_glyphPainters(const QString& grapheme, const _LaidOutText& text) {
  return glyphFor(LabelKey(text.styleKey + QLatin1Char('#') + grapheme), grapheme, text);
}

GlyphTextPtr MapLabelPainter::glyphFor(const LabelKey& key, const QString& grapheme, const _LaidOutText& text) {
  auto& cache = glyphCache();
  if (auto hit = cache.get(key)) return *hit;
  auto glyph = std::make_shared<_GlyphText>();
  glyph->key = key;
  glyph->painter = std::make_unique<_TextPainter>(grapheme, text.style, std::nullopt, 1);
  if (text.haloStyle) glyph->haloPainter = std::make_unique<_TextPainter>(grapheme, *text.haloStyle, std::nullopt, 1);
  cache.put(key, glyph);
  return glyph;
}

GlyphTextPtr MapLabelPainter::_clusterGlyph(_LaidOutText& text, std::size_t i, bool lookUp) {
  std::vector<GlyphTextPtr>& kept = text.clusterGlyphs;
  if (kept.size() <= i) kept.resize(text.clusters().size());
  if (i >= kept.size()) return _glyphPainters(text.clusters()[i].grapheme, text);
  GlyphTextPtr& slot = kept[i];
  if (lookUp || !slot || !slot->painter || slot->painter->disposed()) {
    const std::vector<_Cluster>& clusters = text.clusters();
    if (text.clusterKeys.size() != clusters.size()) {
      text.clusterKeys.clear();
      text.clusterKeys.reserve(clusters.size());
      for (const _Cluster& c : clusters) text.clusterKeys.emplace_back(text.styleKey + QLatin1Char('#') + c.grapheme);
    }
    slot = glyphFor(text.clusterKeys[i], clusters[i].grapheme, text);
    // From now on the key shares its text with the cached one (compared without reading it).
    if (!text.clusterKeys[i].text.isSharedWith(slot->key.text) && text.clusterKeys[i] == slot->key) {
      text.clusterKeys[i] = slot->key;
    }
  }
  return slot;
}

void MapLabelPainter::_disposeRetired() {
  auto actions = std::move(_retired);
  _retired.clear();
  for (auto& a : actions) a();
}

int MapLabelPainter::prewarm(const SymbolList& instances, int start, const std::function<bool()>& shouldYield,
                             double zoom) {
  const double zq = roundAway(zoom * 8) / 8;
  const int count = int(instances.size());
  for (int i = std::max(start, 0); i < count; ++i) {
    if (i > start && shouldYield && shouldYield()) return i;
    const SymbolInstance& s = *instances[std::size_t(i)];
    if (s.text.isEmpty() || !s.layer) continue;
    const EvalContext context(zq, s.properties, s.geometryType, s.featureId);
    const double opacity = s.layer->textOpacity.eval(context);
    const double size = s.layer->textSize.eval(context);
    if (!(opacity > 0) || !(size >= 1)) continue;
    const LaidOutTextPtr text = _layoutText(s, *s.layer, context, std::clamp(size, 1.0, 96.0));
    if (s.alongLine && s.curveSafe() && s.path) {
      for (const _Cluster& c : text->clusters()) _glyphPainters(c.grapheme, *text);
    }
  }
  return count;
}

MapLabelPainter::ImageBytes MapLabelPainter::imageBytes() {
  ImageBytes out;
  // Rasters a curved label took over from the one it replaced share their pixels.
  std::unordered_set<qint64> seen;
  auto count = [&](const QImage& image) {
    if (!image.isNull() && seen.insert(image.cacheKey()).second) out.labelRasters += image.sizeInBytes();
  };
  for (const auto& [key, entry] : straightRasters_) {
    for (const StraightRaster& e : entry) count(e.raster.image);
  }
  for (const auto& [key, entry] : curvedRasters_) count(entry.raster.image);
  auto painters = [&](const _TextPainter* fill, const _TextPainter* halo) {
    if (fill) out.textRasters += fill->rasterBytes();
    if (halo) out.textRasters += halo->rasterBytes();
  };
  if (_textCache) {
    _textCache->removeWhere([&](const LabelKey&, const LaidOutTextPtr& t) {
      if (t) painters(t->painter.get(), t->haloPainter.get());
      return false;
    });
  }
  if (_glyphCache) {
    _glyphCache->removeWhere([&](const LabelKey&, const GlyphTextPtr& g) {
      if (g) painters(g->painter.get(), g->haloPainter.get());
      return false;
    });
  }
  if (sdfCache_) {
    for (const QString& key : sdfCache_->keys()) {
      if (auto image = sdfCache_->get(key)) out.icons += image->sizeInBytes();
    }
  }
  return out;
}

void MapLabelPainter::dispose() {
  outlinesKept_.clear();
  curvedRuns_.clear();
  curvedRasters_.clear();
  straightRasters_.clear();
  layerConstants_.clear();
  if (_textCache) _textCache->clear();
  if (_glyphCache) _glyphCache->clear();
  _disposeRetired();
}

}  // namespace tilvex
