#pragma once
// One label candidate of a frame: a laid-out symbol with its screen anchor and angle,
// and the transform of its display tile for symbols along lines.

#include <QPointF>

#include <cmath>
#include <optional>

#include "tilvex/render/symbol_instance.h"

namespace tilvex {

// Maps the 256 x 256 unit square of one display tile to the screen.
struct TileTransform {
  QPointF origin;      // screen position of the tile's top-left corner
  double scale = 1;    // screen pixels per tile unit
  double rotation = 0; // map rotation, radians
  double cos = 1;
  double sin = 0;

  static TileTransform make(QPointF origin, double scale, double rotation) {
    return TileTransform{origin, scale, rotation, std::cos(rotation), std::sin(rotation)};
  }
  QPointF apply(QPointF p) const {
    return origin + QPointF((p.x() * cos - p.y() * sin) * scale, (p.x() * sin + p.y() * cos) * scale);
  }
};

struct PlacedSymbol {
  SymbolInstancePtr instance;
  QPointF anchor;  // screen
  double angle = 0;  // the instance's angle plus the map rotation
  std::optional<TileTransform> transform;  // for instances along a line
  bool ghostOnly = false;  // may only serve a label that is already fading out
  bool retained = false;   // from a retained tile
  int order = 0;           // position in the frame's candidate list
  bool incumbent = false;  // set by the label painter
};

}  // namespace tilvex
