// The labels inside the tile layer on a manual clock: the symbols job lays out and
// prewarms, the painter's last pass places and draws, icons come from the style's atlas,
// and a small pan keeps every placed label that stays in view.

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "istanbul_fixture.h"
#include "support/ratio_rerun.h"
#include "tilvex/app_lifecycle.h"
#include "tilvex/core/engine_clock.h"
#include "tilvex/render/label_hooks.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/vector_tile_layer.h"
#include "tilvex/view/map_view.h"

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

namespace {

// The map at `offset` in a window of its own, showing the middle of the Istanbul tile at
// zoom 16, as the window's backing store holds it (device pixels) once its labels settled,
// and the same map drawn alone into an image at the origin.
struct WindowShot {
  QImage shown, alone;
  double ratio = 1;
};

WindowShot shootInWindow(LabelLayer& fixture, QPoint offset, QSize mapSize) {
  QWidget window;
  window.resize(mapSize.width() + offset.x() + 20, mapSize.height() + offset.y() + 20);
  auto* view = new MapView(&window);
  view->setGeometry(QRect(offset, mapSize));
  const QPointF middle((kKey.x + 0.5) * 256.0 * 4, (kKey.y + 0.5) * 256.0 * 4);
  view->setCamera(LabelLayer::cameraAt(middle, 16));
  view->setTileLayer(fixture.make());
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  WindowShot shot;
  shot.ratio = view->devicePixelRatioF();
  // Drawn frame after frame until every label is placed, rastered and fully faded in.
  for (int i = 0; i < 40; ++i) {
    QCoreApplication::processEvents();
    fixture.clock.settle();
    view->repaint();
    if (i > 2 && fixture.labels && !fixture.labels->redrawPending() && !fixture.labels->hasActiveFades() &&
        !fixture.labels->placementPending()) {
      break;
    }
    fixture.clock.frame(50);
  }
  QPaintDevice* store = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
  EXPECT_TRUE(store && store->devType() == QInternal::Image);
  if (!store || store->devType() != QInternal::Image) return shot;
  const QRect device(QPointF(QPointF(offset) * shot.ratio).toPoint(), QSizeF(QSizeF(mapSize) * shot.ratio).toSize());
  shot.shown = static_cast<QImage*>(store)->copy(device).convertToFormat(QImage::Format_RGB32);
  shot.alone = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
  shot.alone.setDevicePixelRatio(shot.ratio);
  {
    QPainter p(&shot.alone);
    view->render(p);
  }
  shot.alone = shot.alone.convertToFormat(QImage::Format_RGB32);
  shot.alone.setDevicePixelRatio(1);
  return shot;
}

// Label ink: the names' dark fill (the ground, water, parks, roads and pins are all lighter).
bool isInk(QRgb px) { return qRed(px) + qGreen(px) + qBlue(px) < 300; }

int inkIn(const QImage& img, const QRect& area) {
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += isInk(img.pixel(x, y));
  return ink;
}

}  // namespace

// A map placed at an offset in its window (the zones page's map right of its list, the live
// page's beside its panels) shows every name where the map drawn alone shows it, the
// names in its left part included: the window's clip is in the window's pixels.
TEST_F(LabelLayer, NamesShowInAMapAtAnOffsetInItsWindow) {
  const QPoint offset(230, 60);
  const QSize mapSize(420, 300);
  const WindowShot shot = shootInWindow(*this, offset, mapSize);
  ASSERT_FALSE(shot.shown.isNull());
  if (velmora::test::ratioFromOutside() > 0) EXPECT_EQ(shot.ratio, velmora::test::ratioFromOutside());
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  const QString name = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/labels_in_window_x%1").arg(shot.ratio);
  shot.shown.save(name + QStringLiteral(".png"));
  shot.alone.save(name + QStringLiteral("-alone.png"));
  ASSERT_EQ(shot.shown.size(), shot.alone.size());
  // The names' ink is where the map drawn alone has it, pixel for pixel (the pins' edges
  // may fall a pixel apart: they are drawn at fractions of a pixel), and the left half,
  // where a map placed right of the window's left edge lost its names, has plenty of it.
  const int w = shot.alone.width(), h = shot.alone.height();
  EXPECT_GT(inkIn(shot.alone, QRect(0, 0, w / 2, h)), 200);
  QRect differing;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (isInk(shot.shown.pixel(x, y)) != isInk(shot.alone.pixel(x, y))) differing |= QRect(x, y, 1, 1);
  EXPECT_TRUE(differing.isEmpty()) << "the names' ink differs in " << differing.x() << "," << differing.y() << " "
                                   << differing.width() << "x" << differing.height();
}

// The same at a device pixel ratio of 2.
TEST_F(LabelLayer, NamesShowInAMapAtAnOffsetInItsWindowAtRatio2) {
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("LabelLayer.NamesShowInAMapAtAnOffsetInItsWindow"), 2);
}
