#pragma once
// The engine's label code as the tile layer takes it: the tile symbol layouter and a
// factory of map label painters that read icons from the style's sprite atlas.

#include "tilvex/render/label_icons.h"
#include "tilvex/render/labels.h"
#include "tilvex/style/sprites.h"

namespace tilvex {

// Icons of a style's sprite atlas for the label painter. Does not own the atlas.
class SpriteAtlasIcons final : public LabelIconAtlas {
 public:
  explicit SpriteAtlasIcons(const SpriteAtlas* atlas) : atlas_(atlas) {}
  const QImage& image() const override { return atlas_->image; }
  std::optional<LabelSprite> sprite(const QString& name) const override;
  QString id() const override { return atlas_->id; }
  const SpriteAtlas* atlas() const { return atlas_; }

 private:
  const SpriteAtlas* atlas_;
};

// The time a frame of the map may spend making label rasters (beyond the first few).
inline constexpr double kLabelRasterBudgetMs = 4;

// Layouter and painter factory; the layer's sprites handle (LayerSprites::atlas) is read
// as the style's SpriteAtlas. The painters keep to kLabelRasterBudgetMs.
LabelHooks labelHooks();

}  // namespace tilvex
