#pragma once
// Turns the vector data of one display tile into label and icon candidates: for every
// symbol layer visible at the tile's style zoom, one SymbolInstance per anchor (each
// point of a point feature, the middle of a line, the centroid of a polygon, or points
// along lines at the layer's spacing), in the display tile's 256 x 256 unit square.

#include <QString>

#include <functional>

#include "tilvex/core/tile_key.h"
#include "tilvex/pipeline/prepared_tile.h"
#include "tilvex/render/labels.h"
#include "tilvex/render/symbol_instance.h"
#include "tilvex/style/theme.h"

namespace tilvex {

// The prepared data tile of a source name, or null when there is none.
using SourceTileLookup = std::function<PreparedTilePtr(const QString& source)>;

class TileSymbolLayouter final : public SymbolLayouter {
 public:
  // The layer's symbols job: only the display key and the vector sources are read.
  SymbolListPtr layout(const DisplayTileData& data, const Theme& theme, double styleZoom) const override;
  bool anySymbolLayerCovers(const Theme& theme, double styleZoom) const override {
    return anyLayerCovers(theme, styleZoom);
  }

  // The instances of the display tile `key` in creation order. `zoom` is the tile's
  // style zoom (an integer value).
  static SymbolListPtr layout(const TileKey& key, const SourceTileLookup& sources, const Theme& theme,
                              double zoom);

  // Some symbol layer of the theme is visible within [zoom, zoom + 1).
  static bool anyLayerCovers(const Theme& theme, double zoom);

  // Geometry helpers in data units.
  static QPointF _midpoint(const MvtFloats& points);
  static QPointF _centroid(const MvtFloats& ring);

  // The smallest spacing along lines, in tile units: a positive spacing below it is
  // raised to it, so a tiny or data-driven spacing cannot flood the tile with anchors.
  static constexpr double kMinSpacing = 1.0;
};

namespace symbol_layout {
// A feature's properties as a style object for evaluation contexts.
StyleObjectPtr styleObjectOf(const FeatureProperties& properties);
}  // namespace symbol_layout

}  // namespace tilvex
