#pragma once
// Places and draws the labels and icons of a map view, once per frame: text shaped once
// at a base size of 16 px and cached, a full placement with collision at most every
// 150 ms while the view changes (frames in between redraw the last placement), labels
// that fade in and out and keep their place, curved street names and tinted
// distance-field icons.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tilvex/cache/lru_cache.h"
#include "tilvex/core/timeline.h"
#include "tilvex/render/label_collision.h"
#include "tilvex/render/label_continuity.h"
#include "tilvex/render/label_icons.h"
#include "tilvex/render/placed_symbol.h"
#include "tilvex/style/theme.h"

class QPainter;

namespace tilvex {

// The font family of every label; none gives the platform's default font. Set once by
// the application before it reads a map style.
void setLabelFontFamily(std::optional<QString> family);
QString labelFontFamily();

// The font and colour text is shaped in.
struct _TextStyle {
  QFont font;
  QColor color;
  int weight = 400;
  bool italic = false;
  std::optional<double> letterSpacing;  // base pixels; none for the font's own
  double strokeWidth = 0;               // above 0 for a halo: the outline is stroked
};

// A laid-out text in one style: fill or halo (stroked outline with round joins). It is
// drawn from a raster of itself made at the device scale it is drawn at (a few scales are
// kept), which makes a frame of thousands of labels cheap; the raster is redrawn from the
// vector text whenever the scale changes.
class _TextPainter {
 public:
  // maxWidth none: one line of unlimited width.
  _TextPainter(const QString& text, const _TextStyle& style, std::optional<double> maxWidth, int maxLines);

  QSizeF size() const { return size_; }
  // Paints with the top-left corner of the text at `topLeft`, in the painter's current
  // coordinates.
  void paint(QPainter& painter, QPointF topLeft) const;
  // The boxes of the UTF-16 range [start, end) in layout coordinates.
  std::vector<QRectF> boxesFor(int start, int end) const;
  int lineCount() const { return layout_ ? layout_->lineCount() : 0; }
  void dispose();
  bool disposed() const { return !layout_; }
  // Rasters made so far by all text painters (for tests and benchmarks).
  static long long rastersMade();
  // The bytes of the rasters it keeps.
  std::int64_t rasterBytes() const;
  // Lets go of a halo's outline (tens of kilobytes for a street name); it is put together
  // again from the glyphs' kept strokes when a raster needs it.
  void releaseOutline() const {
    stroke_.reset();
    strokes_.reset();
  }
  // Paints the vector text itself (no raster).
  void paintVector(QPainter& painter, QPointF topLeft) const;
  // Room a raster needs around the text.
  double padding() const { return strokeWidth_ / 2 + 5; }
  // A halo's outline: each glyph's stroked outline (shared by every text that holds the
  // glyph) at the glyph's place.
  struct PlacedStroke {
    std::shared_ptr<const QPainterPath> path;
    QPointF at;
  };
  const std::vector<PlacedStroke>& strokes() const;

 private:
  const QPainterPath& outline() const;
  const QImage& raster(double deviceScale) const;

  std::unique_ptr<QTextLayout> layout_;
  QColor color_;
  double strokeWidth_ = 0;
  QSizeF size_;
  mutable std::optional<QPainterPath> stroke_;  // the strokes joined, for a painter that draws it itself
  mutable std::optional<std::vector<PlacedStroke>> strokes_;
  struct Raster {
    double scale = 0;
    QImage image;
  };
  mutable std::vector<Raster> rasters_;  // most recently used last
};

struct _Cluster {
  QString grapheme;
  double centerX = 0;
  double width = 0;
};

// A whole label (halo and fill) drawn once into device pixels at one scale and angle,
// and blitted while they stay the same. `origin` is where the label's pivot lies in the
// image, in device pixels. While the view zooms, a raster made at another scale (or for
// a curved label, another bend of its line) is drawn scaled and turned into place, and
// made again once the zoom settles.
struct _LabelRaster {
  QImage image;  // device pixels (its pixel ratio is 1, whatever the canvas's)
  QPointF origin;
  double scale = 0;
  double angle = 0;
  std::vector<float> signature;  // curved labels: glyph offsets and angles
  QPointF centroid;  // curved labels: the glyphs' mean position from the pivot, device pixels
  double chord = 0;  // curved labels: the direction from the first glyph to the last
  long long usedAt = 0;
};

struct _GlyphText;
using GlyphTextPtr = std::shared_ptr<_GlyphText>;

class _LaidOutText {
 public:
  QString text;
  LabelKey key;  // in the text cache
  std::unique_ptr<_TextPainter> painter;
  std::unique_ptr<_TextPainter> haloPainter;
  QSizeF size;
  QString styleKey;
  _TextStyle style;
  std::optional<_TextStyle> haloStyle;

  const std::vector<_Cluster>& clusters();
  void dispose();
  // The glyph painters of the clusters as last found (curved labels); empty slots or
  // disposed painters are looked up again.
  std::vector<GlyphTextPtr> clusterGlyphs;
  // The glyph cache keys of the clusters, made on first use.
  std::vector<LabelKey> clusterKeys;

 private:
  void _computeClusters();
  std::optional<std::vector<_Cluster>> clusters_;
};

struct _GlyphText {
  LabelKey key;  // in the glyph cache
  std::unique_ptr<_TextPainter> painter;
  std::unique_ptr<_TextPainter> haloPainter;
  void dispose();
};

using LaidOutTextPtr = std::shared_ptr<_LaidOutText>;

class _DrawableIcon {
 public:
  const LabelIconAtlas* atlas = nullptr;
  LabelSprite sprite;
  QString name;
  QRectF rect;
  double opacity = 1;
  std::optional<ColorValue> color;
  std::optional<ColorValue> haloColor;
  double haloWidth = 0;
  double size = 1;
  QPointF anchor;
  double angle = 0;

  const QRectF& bounds() const;

 private:
  mutable std::optional<QRectF> bounds_;
};

struct _CurvedGlyph {
  GlyphTextPtr glyph;
  QPointF pos;
  double angle = 0;
};

class _DrawableSymbol {
 public:
  const PlacedSymbol* placed = nullptr;
  std::optional<_DrawableIcon> icon;
  LaidOutTextPtr text;  // straight text
  QRectF rect;
  double angle = 0;
  double scale = 1;
  std::optional<std::vector<_CurvedGlyph>> glyphs;
  double opacity = 1;
  std::optional<LabelKey> repeatKey;

  QRectF bounds() const;
};

struct _RepeatAnchor {
  QPointF pos;
  double cos = 1;
  double sin = 0;
  const SymbolPath* path = nullptr;
};

// The layer's label painter.
class MapLabelPainter final : public LabelPainter {
 public:
  // Turns the layer's sprites handle (LabelFrame::sprites) into icons; none: no icons.
  using AtlasResolver = std::function<const LabelIconAtlas*(const void* sprites)>;

  static constexpr int kTextCacheEntries = 2500;
  static constexpr int kGlyphCacheEntries = 4000;
  static constexpr FrameTime kPlacementInterval = std::chrono::milliseconds(150);

  explicit MapLabelPainter(AtlasResolver atlasOf = {});
  ~MapLabelPainter() override;
  MapLabelPainter(const MapLabelPainter&) = delete;
  MapLabelPainter& operator=(const MapLabelPainter&) = delete;

  // One label frame: places (when due) and draws the candidates; returns the drawn
  // candidates in drawing order. `zoom` is the view's style zoom.
  std::vector<PlacedSymbol> paint(QPainter& canvas, const LabelFrame& frame,
                                  std::vector<PlacedSymbol>& candidates) override;
  std::vector<PlacedSymbol> paint(QPainter& canvas, FrameTime now, long long generation, QSizeF viewSize,
                                  const LabelIconAtlas* atlas, double devicePixelRatio, double zoom,
                                  std::vector<PlacedSymbol> candidates) {
    const timeline::Section section("VT labels");
    return _paint(canvas, viewSize, candidates, atlas, generation, zoom, devicePixelRatio, now);
  }
  std::vector<PlacedSymbol> _paint(QPainter& canvas, QSizeF viewSize, std::vector<PlacedSymbol>& candidates,
                                   const LabelIconAtlas* atlas, long long generation, double zoom,
                                   double devicePixelRatio, FrameTime now);
  void reset() override;
  bool placementPending() const override { return _throttle.pending; }
  bool redrawPending() const override { return redrawPending_; }
  // The time a frame may spend making label rasters once it made kMinRastersPerFrame of
  // them; labels beyond it are drawn from a raster of another scale or in a later frame.
  // 0: no limit (every label is drawn in the frame that places it).
  double rasterBudgetMs = 0;
  static constexpr int kMinRastersPerFrame = 1;
  bool hasActiveFades() const override { return _fadeTracker.hasActiveFades; }
  // Shapes the labels of a tile ahead of time; returns the index to resume at (the list
  // length when done). The yield test is asked only after one symbol was prepared.
  int prewarm(const SymbolList& instances, int start, const std::function<bool()>& shouldYield,
              double zoom) override;
  void dispose() override;

  static double zoomRangeOpacity(const ThemeLayer& layer, double zoom);

  // ---- text layout ----
  // `lookUp` false (a redraw between placements): the text shaped for the instance last
  // time is taken as it is while it lives, without touching the cache.
  LaidOutTextPtr _layoutText(const SymbolInstance& instance, const SymbolThemeLayer& layer,
                             const EvalContext& context, double textSize, bool lookUp = true);
  LaidOutTextPtr _shape(const SymbolInstance& instance, const TextStyleMemo& memo);
  LaidOutTextPtr _shapeTimed(const SymbolInstance& instance, const TextStyleMemo& memo);
  static _TextStyle _textStyle(const QStringList& fonts, const ColorValue& color, double letterSpacing);
  static ColorValue _withOpacity(const ColorValue& color, double factor);
  GlyphTextPtr _glyphPainters(const QString& grapheme, const _LaidOutText& text);
  // The painters of the text's cluster `i`, kept with the text between placements.
  GlyphTextPtr _clusterGlyph(_LaidOutText& text, std::size_t i, bool lookUp);
  void _disposeRetired();

  // ---- preparation ----
  std::optional<_DrawableSymbol> _prepare(const PlacedSymbol& candidate, _CollisionIndex& index,
                                          const LabelIconAtlas* atlas, QSizeF viewSize, double zoom,
                                          double frameZoom, bool gateZoom = true);
  static QPointF _radialShift(const QString& anchor, double r);
  static QRectF _anchoredRect(const QString& anchor, QPointF p, double w, double h);
  static QRectF _rotatedBounds(const QRectF& rect, QPointF pivot, double a);
  static double _foldAngle(double a);
  static double _orientAngle(bool backwards, double a);
  static bool _readsBackwards(SittingPlacement& m, double c);
  static double _uprightAngle(SittingPlacement& m, double a);
  bool _repeatSuppressed(const LabelKey& key, const PlacedSymbol& candidate, double minDistance, double tolerance) const;

  // ---- drawing ----
  std::vector<PlacedSymbol> _drawPass(QPainter& canvas, std::vector<_DrawableSymbol>& drawables, bool partial,
                                      double devicePixelRatio);
  void _drawSymbol(QPainter& canvas, const _DrawableSymbol& d, double devicePixelRatio);
  void _drawIcon(QPainter& canvas, const _DrawableIcon& icon, double devicePixelRatio);
  // The edge sharpness k of a distance-field icon and the cutoff of its halo.
  static double _sdfSharpness(double rectWidth, double devicePixelRatio, double spriteWidth);
  static double _sdfHaloCutoff(double haloWidth, double size);
  // The tinted image of a distance-field icon at `deviceSize`: alpha k * (a - cutoff) + 0.5.
  QImage _sdfImage(const _DrawableIcon& icon, const ColorValue& color, double cutoff, QSize deviceSize,
                   double devicePixelRatio);

  // ---- state (read by tests) ----
  LabelFadeTracker _fadeTracker;
  PlacementMemory _placementMemory;
  PlacementThrottle _throttle;
  // The instances placed by the last full placement: open addressing over the pointers,
  // emptied by a new stamp, so a placement allocates nothing once warm.
  class InstanceSet {
   public:
    std::size_t count(const SymbolInstance* p) const {
      if (size_ == 0) return 0;
      for (std::size_t i = slotOf(p);; i = (i + 1) & mask_) {
        const Entry& e = table_[i];
        if (e.stamp != stamp_) return 0;
        if (e.instance == p) return 1;
      }
    }
    void insert(const SymbolInstance* p) {
      if (2 * (size_ + 1) > table_.size()) grow();
      for (std::size_t i = slotOf(p);; i = (i + 1) & mask_) {
        Entry& e = table_[i];
        if (e.stamp != stamp_) {
          e = Entry{p, stamp_};
          ++size_;
          return;
        }
        if (e.instance == p) return;
      }
    }
    void clear() {
      size_ = 0;
      if (++stamp_ == 0) {
        std::fill(table_.begin(), table_.end(), Entry{});
        stamp_ = 1;
      }
    }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

   private:
    struct Entry {
      const SymbolInstance* instance = nullptr;
      unsigned stamp = 0;
    };
    std::size_t slotOf(const SymbolInstance* p) const {
      const auto v = reinterpret_cast<std::uintptr_t>(p);
      return std::size_t((v >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
    }
    void grow() {
      std::vector<Entry> old;
      old.swap(table_);
      const unsigned oldStamp = stamp_;
      table_.assign(std::max<std::size_t>(64, old.size() * 2), Entry{});
      mask_ = table_.size() - 1;
      stamp_ = 1;
      size_ = 0;
      for (const Entry& e : old) {
        if (e.stamp == oldStamp) insert(e.instance);
      }
    }
    std::vector<Entry> table_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    unsigned stamp_ = 1;
  };
  InstanceSet _placedInstances;
  std::unordered_map<ContinuityKey, std::vector<const PlacedSymbol*>, ContinuityKeyHash> _fallbackCandidates;
  std::unordered_map<LabelKey, std::vector<_RepeatAnchor>, LabelKeyHash> _repeatAnchors;
  std::vector<std::function<void()>> _retired;
  // Created on first use.
  std::unique_ptr<LruCache<LabelKey, LaidOutTextPtr, LabelKeyHash>> _textCache;
  std::unique_ptr<LruCache<LabelKey, GlyphTextPtr, LabelKeyHash>> _glyphCache;

  // Counters for tests and benchmarks.
  struct Stats {
    long long shaped = 0;
    long long placements = 0;
    long long sdfTints = 0;
    long long drawMicros = 0;  // spent in the draw pass
    long long paintMicros = 0;  // spent in whole label frames (placement and drawing)
    long long curvedGlyphsDrawn = 0;
    long long labelRasters = 0;  // straight and curved label rasters made
    long long rasterMicros = 0;  // spent making them
  } stats;
  // The bytes the painter's images hold: label rasters, the text and glyph painters'
  // own rasters, and tinted icons.
  struct ImageBytes {
    std::int64_t labelRasters = 0;
    std::int64_t textRasters = 0;
    std::int64_t icons = 0;
  };
  ImageBytes imageBytes();
  // When set, the instances and opacities of the drawables of the last frame, in drawing order.
  bool recordFrames = false;
  std::vector<std::pair<const SymbolInstance*, double>> lastFrame;

 private:
  struct PrepareEnv;
  std::optional<_DrawableSymbol> _prepareVariableAnchor(const PrepareEnv& env, const QStringList& anchors);
  std::optional<_DrawableSymbol> _prepareCurved(const PrepareEnv& env);
  std::optional<_DrawableSymbol> _iconOnly(const PrepareEnv& env);
  LruCache<LabelKey, LaidOutTextPtr, LabelKeyHash>& textCache();
  LruCache<LabelKey, GlyphTextPtr, LabelKeyHash>& glyphCache();
  GlyphTextPtr glyphFor(const LabelKey& key, const QString& grapheme, const _LaidOutText& text);

  // Instances placed at the last full placement are kept alive by these while the
  // identity set above refers to them.
  std::vector<SymbolInstancePtr> placedHold_;
  AtlasResolver atlasOf_;
  std::unique_ptr<LruCache<QString, QImage>> sdfCache_;
  // Straight labels by text, scale and angle; curved labels by instance, drawn whole
  // while their glyph layout stays the same. Entries hold what they were made of, and go
  // when they were not drawn for a while.
  // The rasters of straight labels by their words: one per shaped text, scale and angle
  // drawn in a frame.
  struct StraightKey {
    QString text;
    bool centred;
    bool operator==(const StraightKey&) const = default;
  };
  struct StraightKeyHash {
    std::size_t operator()(const StraightKey& k) const noexcept { return qHash(k.text) ^ std::size_t(k.centred); }
  };
  struct StraightRaster {
    LaidOutTextPtr text;
    _LabelRaster raster;
  };
  // A curved label's raster; a label of a new tile (same words, close to where one was
  // drawn) starts from the raster of the label it replaces.
  struct CurvedRaster {
    SymbolInstancePtr instance;
    std::vector<GlyphTextPtr> glyphs;
    QPointF drawnAt;  // the glyphs' mean position when last drawn, canvas units
    _LabelRaster raster;
  };
  const CurvedRaster* _curvedToAdopt(const _DrawableSymbol& d, QPointF centroid) const;
  // A curved label's glyphs laid along its line, kept per instance while the text, its
  // size and the tile's scale and rotation stay the same: the glyphs then only move
  // with the tile's origin. Variant 0 reads along the line, 1 against it.
  struct CurvedRun {
    struct Glyph {
      QPointF along;  // from the tile's origin to the glyph's centre on the line
      QPointF shift;  // the line offset, from there
      double angle = 0;
      double cos = 1;
      double sin = 0;
      double width = 0;
      std::size_t cluster = 0;
    };
    struct Variant {
      enum State { Unknown, Fits, Dropped } state = Unknown;  // Dropped: bends too sharply
      double turn = 0;  // the largest angle between a glyph and the first
      std::vector<Glyph> glyphs;
    };
    std::weak_ptr<_LaidOutText> text;
    double scale = 0;
    double tileScale = 0;
    double rotation = 0;
    double cos = 1;
    double sin = 0;
    double offset = 0;
    double maxAngle = 0;
    QPointF startPoint;  // tile space
    QPointF endPoint;
    Variant variants[2];
    SymbolInstancePtr instance;  // the key's owner
    long long usedAt = 0;
  };
  std::unordered_map<const SymbolInstance*, CurvedRun> curvedRuns_;
  void _walkCurved(const PrepareEnv& env, const CurvedRun& run, bool flip, CurvedRun::Variant& out) const;
  std::unordered_map<StraightKey, std::vector<StraightRaster>, StraightKeyHash> straightRasters_;
  std::unordered_map<const SymbolInstance*, CurvedRaster> curvedRasters_;
  long long drawFrame_ = 0;
  QSizeF frameViewSize_;  // of the frame being drawn
  bool _blitStraight(QPainter& canvas, const _DrawableSymbol& d);
  bool _blitCurved(QPainter& canvas, const _DrawableSymbol& d);
  // Draws a symbol that is one label raster and nothing else; false (nothing drawn) for
  // any other.
  bool _blitAlone(QPainter& canvas, const _DrawableSymbol& d);
  std::vector<float> signature_;  // of the curved label being drawn (kept to save allocations)
  // The texts whose halo outlines are kept, most recently rastered last: a label is
  // rastered again when a zoom settles, but thousands of kept outlines would hold more
  // than all the map's images.
  static constexpr std::size_t kOutlinesKept = 64;
  std::deque<LaidOutTextPtr> outlinesKept_;
  void _keepOutline(const LaidOutTextPtr& text);
  // The frame's raster budget and whether the view holds its zoom since the last frame
  // (rasters drawn at another scale are made again only then).
  bool _rasterAllowed() const;
  void _rasterMade(std::chrono::steady_clock::time_point since);
  std::optional<double> lastZoom_;
  bool settled_ = true;
  bool redrawPending_ = false;
  int rastersThisFrame_ = 0;
  double rasterMsThisFrame_ = 0;
  // The collision index of full placements, emptied and reused by each.
  _CollisionIndex placementIndex_{QSizeF()};
  std::vector<QRectF> boxScratch_;  // collision boxes of the curved label being prepared
  std::vector<QPointF> positionScratch_;  // its glyph centres
  QImage layerBuffer_;

  // The earliest slot of each continuity key in a placement order: open addressing over
  // the keys' own hashes, emptied by a new stamp instead of a pass over the table.
  class FirstSlots {
   public:
    struct Entry {
      const ContinuityKey* key = nullptr;
      std::size_t hash = 0;
      std::size_t slot = 0;
      unsigned stamp = 0;
      bool erased = false;
    };
    void reset(std::size_t n) {
      std::size_t cap = 16;
      while (cap < 2 * n) cap *= 2;
      if (++stamp_ == 0 || table_.size() != cap) {
        table_.assign(cap, Entry{});
        stamp_ = 1;
      }
      mask_ = cap - 1;
    }
    // Records `slot` unless the key has one.
    void emplace(const ContinuityKey& key, std::size_t slot) {
      const std::size_t h = ContinuityKeyHash()(key);
      Entry* free = nullptr;
      for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
        Entry& e = table_[i];
        if (e.stamp != stamp_) {
          *(free ? free : &e) = Entry{&key, h, slot, stamp_, false};
          return;
        }
        if (e.erased) {
          if (!free) free = &e;
        } else if (e.hash == h && *e.key == key) {
          return;
        }
      }
    }
    Entry* find(const ContinuityKey& key) {
      const std::size_t h = ContinuityKeyHash()(key);
      for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
        Entry& e = table_[i];
        if (e.stamp != stamp_) return nullptr;
        if (!e.erased && e.hash == h && *e.key == key) return &e;
      }
    }
    // The entry stays as a tombstone, so the keys probed past it are still found.
    static void erase(Entry* e) { e->erased = true; }

   private:
    std::vector<Entry> table_;
    std::size_t mask_ = 0;
    unsigned stamp_ = 0;
  };
  // Scratch of a frame, kept for the room it has grown.
  FirstSlots firstSlots_;
  std::vector<char> wasPlaced_;
  std::vector<PlacedSymbol*> order_;
  std::vector<_DrawableSymbol> drawables_;
  std::vector<_DrawableSymbol> orderedScratch_;
  std::vector<QRect> groupParts_;  // of the translucent group being drawn
  std::vector<QRect> groupMemberRects_;
  std::vector<std::size_t> groupLayered_;
  std::vector<char> groupPartLayered_;
  // Text properties of a symbol layer that the style sets to constants, read once: a
  // placement asks them of every candidate. None: the property depends on the feature
  // or the zoom and is evaluated each time.
  struct LayerConstants {
    std::shared_ptr<const SymbolThemeLayer> layer;
    std::optional<bool> linePlacement;      // "symbol-placement" is "line"
    std::optional<bool> viewportRotation;   // "text-rotation-alignment" is "viewport"
    std::optional<QString> textAnchor;
  };
  std::vector<LayerConstants> layerConstants_;
  const LayerConstants& _layerConstants(const std::shared_ptr<const SymbolThemeLayer>& layer,
                                        const EvalContext& context);
  std::vector<std::size_t> groupMembers_;
};

}  // namespace tilvex
