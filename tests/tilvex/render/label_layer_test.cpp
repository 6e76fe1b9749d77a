// The labels inside the tile layer on a manual clock: the symbols job lays out and
// prewarms, the painter's last pass places and draws, icons come from the style's atlas,
// and a small pan keeps every placed label that stays in view.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include "istanbul_fixture.h"
#include "tilvex/app_lifecycle.h"
#include "tilvex/core/engine_clock.h"
#include "tilvex/render/label_hooks.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/vector_tile_layer.h"

using namespace tilvex;
using namespace istanbul_fixture;

namespace {

// Every data tile is the Istanbul piece, in memory at once.
class IstanbulStore final : public LayerVectorStore {
 public:
  std::optional<TileKey> dataKeyFor(const TileKey& d) const override { return tile_zoom::dataKeyForDisplay(d, -1, 0, 14); }
  PreparedTilePtr peek(const TileKey& k) override { return tileFor(k); }
  PreparedTilePtr peekWithAncestors(const TileKey& k) override { return tileFor(k); }
  Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr&, std::int64_t) override {
    return Future<PreparedTilePtr>::ready(tileFor(k));
  }
  std::int64_t maxZoom() const override { return 14; }
  void revalidateIfStale(const TileKey&) override {}
  void dispose() override {}

 private:
  PreparedTilePtr tileFor(const TileKey& k) {
    auto it = tiles_.find(k);
    if (it != tiles_.end()) return it->second;
    return tiles_[k] = istanbulTile(k);
  }
  std::map<TileKey, PreparedTilePtr, TileKeyLess> tiles_;
};

class IstanbulSources final : public TileSourceSet {
 public:
  std::vector<QString> vectorSourceIds() const override { return {"base"}; }
  std::vector<QString> rasterSourceIds() const override { return {}; }
  QString cacheKeyOf(const QString& id) const override { return "https://tiles.invalid/" + id; }
  std::unique_ptr<LayerVectorStore> makeVectorStore(const QString&, const WantedLayers&) override {
    return std::make_unique<IstanbulStore>();
  }
  std::unique_ptr<LayerRasterStore> makeRasterStore(const QString&) override { return nullptr; }
  void clearRasterMemoryCaches() override {}
};

struct LabelLayer : ::testing::Test {
  ManualEngineClock clock;
  AppLifecycle lifecycle;
  std::shared_ptr<SpriteAtlas> atlas = std::make_shared<SpriteAtlas>();
  MapLabelPainter* labels = nullptr;

  void SetUp() override {
    setLabelFontFamily(QStringLiteral("Noto Sans"));
    VectorTileLayer::resetSuspensionForTests();
    TileResultCache::clearAll();
    const IstanbulAtlas icons;
    atlas->image = icons.image();
    atlas->id = QStringLiteral("istanbul-sprites");
    atlas->sprites.insert(QStringLiteral("pin"), Sprite{0, 0, 24, 24, 1, true});
    atlas->sprites.insert(QStringLiteral("shop"), Sprite{32, 4, 16, 16, 1, false});
  }
  void TearDown() override { TileResultCache::clearAll(); }

  std::unique_ptr<VectorTileLayer> make() {
    VectorTileLayerConfig c;
    c.theme = render_test::theme(kStyle, "istanbul@1#0");
    c.sources = std::make_shared<IstanbulSources>();
    c.clock = &clock;
    c.lifecycle = &lifecycle;
    auto sprites = std::make_shared<LayerSprites>();
    sprites->id = atlas->id;
    sprites->atlas = atlas;
    c.sprites = sprites;
    const LabelHooks hooks = labelHooks();
    c.labels.layouter = hooks.layouter;
    c.labels.makePainter = [this, hooks] {
      auto p = hooks.makePainter();
      labels = dynamic_cast<MapLabelPainter*>(p.get());
      if (labels) labels->recordFrames = true;
      return p;
    };
    auto layer = std::make_unique<VectorTileLayer>(std::move(c));
    layer->setDevicePixelRatio(1);
    layer->attach();
    return layer;
  }

  static MapCamera cameraAt(QPointF worldPixel, double zoom) {
    MapCamera c;
    c.zoom = zoom;
    c.viewSize = {900, 600};
    c.center = MapCamera::unproject(worldPixel, zoom);
    return c;
  }

  std::vector<const SymbolInstance*> paint(VectorTileLayer& layer, QImage* out = nullptr) {
    QImage canvas(900, 600, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      layer.paint(p, {900, 600});
    }
    if (out) *out = canvas;
    std::vector<const SymbolInstance*> shown;
    if (labels) {
      for (const auto& [instance, opacity] : labels->lastFrame)
        if (opacity > 0) shown.push_back(instance);
    }
    return shown;
  }
};

}  // namespace

TEST_F(LabelLayer, TheLayerPlacesAndDrawsItsLabels) {
  auto layer = make();
  // The middle of the Istanbul data tile at display zoom 16.
  const QPointF middle((kKey.x + 0.5) * 256.0 * 4, (kKey.y + 0.5) * 256.0 * 4);
  layer->build(cameraAt(middle, 16));
  QCoreApplication::processEvents();
  clock.settle();
  ASSERT_NE(labels, nullptr);
  QImage shot;
  const auto first = paint(*layer, &shot);
  ASSERT_GT(first.size(), 5u);
  // Street names with Turkish letters, pins from the atlas with their tinted halo.
  bool bagdat = false;
  for (const auto* s : first) bagdat = bagdat || s->text == QString::fromUtf8("Bağdat Caddesi");
  EXPECT_TRUE(bagdat);
  EXPECT_GT(labels->stats.sdfTints, 0);

  // 200 ms later the labels are fully in and nothing animates any more.
  clock.frame(200);
  const auto settled = paint(*layer, &shot);
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  shot.save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/labels_layer_z16.png"));
  EXPECT_EQ(settled.size(), first.size());
  EXPECT_FALSE(labels->hasActiveFades());
  EXPECT_FALSE(labels->placementPending());

  // A 10 px pan keeps every placed label that stays in view.
  const auto before = paint(*layer);
  std::set<const SymbolInstance*> after;
  layer->build(cameraAt(middle + QPointF(10, 0), 16));
  clock.frame(200);
  for (const auto* s : paint(*layer)) after.insert(s);
  int kept = 0;
  for (const auto* s : before) {
    if (after.count(s)) ++kept;
  }
  EXPECT_EQ(kept, int(before.size()));
  layer->dispose();
}
