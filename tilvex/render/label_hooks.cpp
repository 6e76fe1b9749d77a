#include "tilvex/render/label_hooks.h"

#include <memory>

#include "tilvex/render/label_painter.h"
#include "tilvex/render/symbol_layouter.h"

namespace tilvex {

std::optional<LabelSprite> SpriteAtlasIcons::sprite(const QString& name) const {
  const Sprite* s = (*atlas_)[name];
  if (!s) return std::nullopt;
  return LabelSprite{s->x, s->y, s->width, s->height, s->pixelRatio, s->sdf};
}

LabelHooks labelHooks() {
  LabelHooks hooks;
  hooks.layouter = std::make_shared<TileSymbolLayouter>();
  hooks.makePainter = [] {
    // One adapter per painter, remade when the layer's atlas changes.
    auto icons = std::make_shared<std::unique_ptr<SpriteAtlasIcons>>();
    auto painter = std::make_unique<MapLabelPainter>([icons](const void* sprites) -> const LabelIconAtlas* {
      const auto* atlas = static_cast<const SpriteAtlas*>(sprites);
      if (!atlas) return nullptr;
      if (!*icons || (*icons)->atlas() != atlas) *icons = std::make_unique<SpriteAtlasIcons>(atlas);
      return icons->get();
    });
    // A screen of new labels is drawn over a few frames instead of in one long one.
    painter->rasterBudgetMs = kLabelRasterBudgetMs;
    return painter;
  };
  return hooks;
}

}  // namespace tilvex
