#pragma once
// Label candidates of a frame (PlacedSymbol, TileTransform) come from the layer's label
// seam; this adds the one helper the label code and its tests use to make transforms.

#include <QPointF>

#include <cmath>

#include "tilvex/render/labels.h"

namespace tilvex {

inline TileTransform makeTileTransform(QPointF origin, double scale, double rotation) {
  TileTransform t;
  t.origin = origin;
  t.scale = scale;
  t.rotation = rotation;
  t.cos = std::cos(rotation);
  t.sin = std::sin(rotation);
  return t;
}

}  // namespace tilvex
