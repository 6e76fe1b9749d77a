#pragma once
// The seam between the tile layer and its labels. The layer owns the bookkeeping (which
// tiles offer which label candidates, ghosts, fades, the label generation); laying labels
// out per tile and placing and drawing them per frame is the label code's, reached only
// through SymbolLayouter and LabelPainter. A layer built without them draws no labels.
//
// Hooks for the label code:
// - SymbolInstance: one laid-out label anchor of a tile (symbol_instance.h).
// - SymbolLayouter: installed in VectorTileLayerConfig::labels; runs in the pump's
//   symbols job (layout once, then LabelPainter::prewarm, resumable across frames).
// - LabelPainter: made once per layer; paint() is the painter's last pass, after tiles.

#include "tilvex/core/tile_key.h"
#include "tilvex/render/display_tile_data.h"
#include "tilvex/render/label_continuity.h"
#include "tilvex/render/symbol_instance.h"

#include <QPointF>
#include <QSizeF>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QPainter;

namespace tilvex {

class Theme;
class SpriteAtlas;

inline const SymbolListPtr& emptySymbols() {
  static const SymbolListPtr kEmpty = std::make_shared<const SymbolList>();
  return kEmpty;
}

// Maps a display tile's 256-unit space to the screen.
struct TileTransform {
  QPointF origin;  // screen position of the tile's top-left corner
  double scale = 1;
  double rotation = 0;  // radians
  double cos = 1;
  double sin = 0;

  QPointF apply(const QPointF& p) const {
    return origin + QPointF((p.x() * cos - p.y() * sin) * scale, (p.x() * sin + p.y() * cos) * scale);
  }
};

// One label candidate of the current frame.
struct PlacedSymbol {
  SymbolInstancePtr instance;
  QPointF anchor;  // screen position
  double angle = 0;
  std::optional<TileTransform> transform;  // only for instances placed along a line
  bool ghostOnly = false;
  bool retained = false;
  int order = 0;
  bool incumbent = false;
};

// Everything one label pass of a frame gets besides the canvas and the candidates.
struct LabelFrame {
  std::int64_t nowUs = 0;
  std::int64_t labelGeneration = 0;
  QSizeF viewSize;
  double devicePixelRatio = 1;
  double styleZoom = 0;
  // The layer's sprite sheet (the style's atlas), or null when the style has none.
  const SpriteAtlas* sprites = nullptr;
};

class SymbolLayouter {
 public:
  virtual ~SymbolLayouter() = default;
  // Whether some symbol layer of the theme is visible within [styleZoom, styleZoom + 1).
  virtual bool anySymbolLayerCovers(const Theme& theme, double styleZoom) const = 0;
  // The tile's label anchors; runs to its end in one go.
  virtual SymbolListPtr layout(const DisplayTileData& data, const Theme& theme, double styleZoom) const = 0;
};

class LabelPainter {
 public:
  virtual ~LabelPainter() = default;
  // Prepares the symbols from `start` on and returns the index reached (the list length
  // when all are done). Asks shouldYield only after at least one symbol in the call.
  virtual int prewarm(const SymbolList& symbols, int start, const std::function<bool()>& shouldYield,
                      double styleZoom) = 0;
  // Places and draws the candidates; returns those it drew.
  virtual std::vector<PlacedSymbol> paint(QPainter& canvas, const LabelFrame& frame,
                                          std::vector<PlacedSymbol>& candidates) = 0;
  virtual void reset() = 0;
  virtual bool hasActiveFades() const = 0;
  virtual bool placementPending() const = 0;
  // Whether the last frame left labels for later frames to finish (drawn from a raster
  // made at another scale, or not yet drawn at all): the layer keeps frames coming.
  virtual bool redrawPending() const { return false; }
  virtual void dispose() = 0;
};

// The label code the layer uses; both empty means no labels.
struct LabelHooks {
  std::shared_ptr<const SymbolLayouter> layouter;
  std::function<std::unique_ptr<LabelPainter>()> makePainter;
};

using DrawnSymbolSet = std::unordered_set<const SymbolInstance*>;


}  // namespace tilvex
