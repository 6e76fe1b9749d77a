#pragma once
// Helpers for the label tests: themes from JSON text, prepared tiles from encoded
// layers, hand-made symbol instances and candidates, and a small icon atlas.

#include <QImage>
#include <QPainter>

#include <boost/json/parse.hpp>

#include <map>
#include <memory>

#include "support/mvt_encoder.h"
#include "tilvex/pipeline/tile_processor.h"
#include "tilvex/render/label_icons.h"
#include "tilvex/render/placed_symbol.h"
#include "tilvex/render/symbol_layouter.h"
#include "tilvex/style/theme.h"

namespace label_test {

using namespace tilvex;

inline Theme theme(const char* json) { return ThemeReader().read(boost::json::parse(json)); }

// A theme of one symbol layer with the given layout and paint members (JSON object bodies).
inline Theme symbolTheme(const std::string& layout, const std::string& paint = "",
                         const std::string& extra = "") {
  const std::string doc = R"({"layers": [{"id": "labels", "type": "symbol", "source": "s", "source-layer": "l", )" +
                          extra + R"("layout": {)" + layout + R"(}, "paint": {)" + paint + "}}]}";
  return ThemeReader().read(boost::json::parse(doc));
}

inline std::shared_ptr<const SymbolThemeLayer> symbolLayer(const Theme& t, int index = 0) {
  return std::static_pointer_cast<const SymbolThemeLayer>(t.layers[std::size_t(index)]);
}

inline PreparedTilePtr prepared(const std::vector<mvt_test::Layer>& layers, TileKey key = TileKey(14, 0, 0)) {
  PrepareInput in;
  in.z = key.z;
  in.x = key.x;
  in.y = key.y;
  in.bytes = mvt_test::encodeTile(layers);
  for (const auto& l : layers) in.wanted.insert(*l.name, std::nullopt);
  return std::make_shared<const PreparedTile>(tile_processor::prepareTileSync(in));
}

inline SymbolListPtr layoutOne(const Theme& t, const PreparedTilePtr& tile, TileKey display = TileKey(14, 0, 0),
                               double zoom = 14) {
  return TileSymbolLayouter::layout(display, [&](const QString& s) { return s == "s" ? tile : nullptr; }, t, zoom);
}

// A point label instance of the layer.
inline std::shared_ptr<SymbolInstance> instance(const std::shared_ptr<const SymbolThemeLayer>& layer, const QString& text,
                                  int layerIndex = 0, double sortKey = 0) {
  auto s = std::make_shared<SymbolInstance>();
  s->layer = layer;
  s->layerIndex = layerIndex;
  s->text = text;
  s->sortKey = sortKey;
  s->geometryType = QStringLiteral("Point");
  return s;
}

inline PlacedSymbol candidate(const SymbolInstancePtr& s, QPointF anchor, int order = 0, double angle = 0) {
  PlacedSymbol p;
  p.instance = s;
  p.anchor = anchor;
  p.angle = angle;
  p.order = order;
  return p;
}

// An atlas with a plain 16 x 16 square icon "square" and a distance-field disc "dot".
class TestAtlas final : public LabelIconAtlas {
 public:
  TestAtlas() : image_(48, 24, QImage::Format_ARGB32_Premultiplied) {
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    p.fillRect(QRect(0, 0, 16, 16), QColor(200, 30, 30));
    // A distance field: alpha falls off from the centre of a 24 x 24 cell.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const double d = std::hypot(x + 0.5 - 12, y + 0.5 - 12);
        const int a = std::clamp(int(255 * (1.0 - d / 16.0)), 0, 255);
        image_.setPixel(24 + x, y, qRgba(0, 0, 0, a) & 0xFF000000u);
      }
    sprites_["square"] = LabelSprite{0, 0, 16, 16, 1, false};
    sprites_["dot"] = LabelSprite{24, 0, 24, 24, 1, true};
  }
  const QImage& image() const override { return image_; }
  std::optional<LabelSprite> sprite(const QString& name) const override {
    auto it = sprites_.find(name);
    if (it == sprites_.end()) return std::nullopt;
    return it->second;
  }
  QString id() const override { return QStringLiteral("test-atlas"); }

 private:
  QImage image_;
  std::map<QString, LabelSprite> sprites_;
};

}  // namespace label_test
