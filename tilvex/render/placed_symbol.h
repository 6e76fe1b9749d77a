#pragma once
// Label candidates of a frame (PlacedSymbol, TileTransform) come from the layer's label
// seam; this adds the helpers the label code, its tests and benches use to make
// transforms and candidates.

#include <QPointF>

#include <cmath>
#include <vector>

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

// Appends a candidate for each of a tile's symbols drawn with `transform`, as the layer
// makes them (line instances keep the transform), numbered by their place in `out`.
inline void appendCandidates(std::vector<PlacedSymbol>& out, const SymbolList& symbols, const TileTransform& transform) {
  for (const auto& s : symbols) {
    PlacedSymbol c;
    c.instance = s;
    c.anchor = transform.apply(s->anchor);
    c.angle = s->angle + transform.rotation;
    if (s->alongLine) c.transform = transform;
    c.order = int(out.size());
    out.push_back(std::move(c));
  }
}

}  // namespace tilvex
