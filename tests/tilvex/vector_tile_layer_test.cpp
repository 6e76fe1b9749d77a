// Headless orchestration of the tile layer on a manual clock: loading, provisional and
// final renders, retries, the pump's frame budget, fades, retention, recovery after a
// suspension and image handles at exit.
#include "render/render_test_util.h"
#include "tilvex/app_lifecycle.h"
#include "tilvex/core/timeline.h"
#include "tilvex/render/tile_rasterizer.h"
#include "tilvex/vector_tile_layer.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

// A vector store whose loads finish when the test says so. Lookups answer from memory; obtain
// either fails at once or parks a promise in waiting until deliverAll settles it. Clearing waiting
// by hand leaves those loads unanswered, which is how a test keeps a tile in its loading state.
class FakeStore final : public LayerVectorStore {
 public:
  std::map<TileKey, PreparedTilePtr, TileKeyLess> memory;
  std::vector<std::pair<TileKey, Promise<PreparedTilePtr>>> waiting;
  int obtains = 0;
  bool failAll = false;
  std::vector<std::int64_t> obtainTimesMs;
  EngineClock* clock = nullptr;
  bool disposed = false;

  std::optional<TileKey> dataKeyFor(const TileKey& d) const override {
    // Data is one zoom level coarser than display: display zoom 15 reads data zoom 14, and display
    // zoom 14 reads data zoom 13. Four neighbouring display tiles can therefore share one data
    // tile.
    return tile_zoom::dataKeyForDisplay(d, -1, 0, 14);
  }
  PreparedTilePtr peek(const TileKey& k) override {
    auto it = memory.find(k);
    return it == memory.end() ? nullptr : it->second;
  }
  PreparedTilePtr peekWithAncestors(const TileKey& k) override {
    // The search goes through peek, so it sees just what the test put into memory and starts no
    // load.
    return tile_zoom::findWithAncestors(k, 0, [&](const TileKey& a) { return peek(a); });
  }
  Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr&, std::int64_t) override {
    // Counted before the failure check, so failed attempts show up in the retry tests too.
    ++obtains;
    if (clock) obtainTimesMs.push_back(clock->nowUs() / 1000);
    // A failed load is a future already settled with a null tile, not an exception. It never
    // enters waiting, so a later deliverAll cannot answer it.
    if (failAll) return Future<PreparedTilePtr>::ready(nullptr);
    Promise<PreparedTilePtr> p;
    waiting.emplace_back(k, p);
    return p.future();
  }
  std::int64_t maxZoom() const override { return 14; }
  void revalidateIfStale(const TileKey&) override {}
  // Records the call and keeps memory and waiting, so a test can still deliver answers after the
  // layer has given the store up.
  void dispose() override { disposed = true; }

  // Delivers every waiting load from a freshly made tile.
  void deliverAll() {
    // Takes the list out first: a load requested while these promises settle lands in the emptied
    // member and not in the vector being walked. The explicit clear is needed because a moved-from
    // vector has no guaranteed contents.
    auto w = std::move(waiting);
    waiting.clear();
    for (auto& [k, p] : w) {
      auto t = std::make_shared<PreparedTile>();
      t->key = k;
      // Stored before the promise settles, so whoever reacts to the promise already finds the tile
      // through peek.
      memory[k] = t;
      p.setValue(t);
    }
  }
};

// What the layer owns: a handle that forwards to a store the test keeps alive.
class StoreHandle final : public LayerVectorStore {
 public:
  explicit StoreHandle(std::shared_ptr<FakeStore> s) : s_(std::move(s)) {}
  std::optional<TileKey> dataKeyFor(const TileKey& d) const override { return s_->dataKeyFor(d); }
  PreparedTilePtr peek(const TileKey& k) override { return s_->peek(k); }
  PreparedTilePtr peekWithAncestors(const TileKey& k) override { return s_->peekWithAncestors(k); }
  Future<PreparedTilePtr> obtain(const TileKey& k, const CancellationTokenPtr& t, std::int64_t p) override {
    return s_->obtain(k, t, p);
  }
  std::int64_t maxZoom() const override { return s_->maxZoom(); }
  void revalidateIfStale(const TileKey& k) override { s_->revalidateIfStale(k); }
  void dispose() override { s_->dispose(); }

 private:
  std::shared_ptr<FakeStore> s_;
};

// Makes a new FakeStore for each request and keeps it in stores for as long as the fixture lives.
// That is why last stays valid after a layer drops its handle. lastHandle has no such owner here:
// it points at the object given to the layer and dies with it.
class FakeSources final : public TileSourceSet {
 public:
  FakeStore* last = nullptr;
  LayerVectorStore* lastHandle = nullptr;  // what the layer owns (its onRefreshed is the layer's)
  std::vector<std::shared_ptr<FakeStore>> stores;
  EngineClock* clock = nullptr;
  int made = 0;
  // No layer of the fixture's theme reads "unused". It still appears in the configuration's
  // signature, but the tests count one load per tile, so it is never asked for data.
  std::vector<QString> vectorSourceIds() const override { return {"base", "unused"}; }
  std::vector<QString> rasterSourceIds() const override { return {}; }
  QString cacheKeyOf(const QString& id) const override { return "https://tiles.invalid/" + id + "/{z}/{x}/{y}"; }
  std::unique_ptr<LayerVectorStore> makeVectorStore(const QString& id, const WantedLayers&) override {
    auto s = std::make_shared<FakeStore>();
    s->clock = clock;
    last = s.get();
    stores.push_back(s);
    ++made;
    auto handle = std::make_unique<StoreHandle>(s);
    lastHandle = handle.get();
    return handle;
  }
  std::unique_ptr<LayerRasterStore> makeRasterStore(const QString&) override { return nullptr; }
  void clearRasterMemoryCaches() override {}
};

// Shared ground of the layer tests: a clock moved by hand, one set of sources and a theme with a
// background and one fill. Configurations hold plain pointers to clock and lifecycle, so layers
// must be gone before the fixture is; layers local to a test body are.
struct Fixture : ::testing::Test {
  ManualEngineClock clock;
  AppLifecycle lifecycle;
  std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
  std::shared_ptr<const Theme> theme = render_test::theme(
      R"([{"id":"bg","type":"background","paint":{"background-color":"#eee"}},
          {"id":"f","type":"fill","source":"base","source-layer":"landuse","paint":{"fill-color":"#0a0"}}])",
      "fixture@1#0");
  // rasterized counts calls of the substitute rasterizer, and rasterCostUs is the time each call
  // takes on the manual clock. At the default of 0, a frame can finish every queued raster job.
  int rasterized = 0;
  std::int64_t rasterCostUs = 0;

  void SetUp() override {
    // The suspension count and the result caches outlive a single test. Without these resets,
    // renders stored by one test would appear in the next, and its rasterized count would come out
    // too low.
    VectorTileLayer::resetSuspensionForTests();
    TileResultCache::clearAll();
    sources->clock = &clock;
  }
  void TearDown() override {
    // The hook captures the fixture of the test that set it, so it has to go before that fixture
    // is destroyed.
    TileRasterizer::_bandClearedForTests = nullptr;
    TileResultCache::clearAll();
  }

  // Each call returns the same theme, sources and clock, so two layers made from it have equal
  // signatures and share stored renders.
  VectorTileLayerConfig config() {
    VectorTileLayerConfig c;
    c.theme = theme;
    c.sources = sources;
    c.clock = &clock;
    c.lifecycle = &lifecycle;
    return c;
  }
  std::unique_ptr<VectorTileLayer> make(VectorTileLayerConfig c) {
    auto layer = std::make_unique<VectorTileLayer>(std::move(c));
    layer->setDevicePixelRatio(1);
    // Replaced before attach, so no job can reach the real rasterizer. The image is a green 4 by 4
    // square whatever the tile holds, and the clock moves on inside the call so that the pump sees
    // the time as spent by the job.
    layer->setRasterizerForTests([this](const DisplayTileData&, PatternResolver*, const Theme&, double, double) {
      ++rasterized;
      clock.advanceUs(rasterCostUs);
      QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::green);
      return ImageRef::adopt(img);
    });
    layer->attach();
    return layer;
  }
  static MapCamera camera(double zoom = 15.0, QSizeF size = {256, 256}) {
    MapCamera c;
    c.center = {41.0082, 28.9784};
    c.zoom = zoom;
    c.viewSize = size;
    return c;
  }
  // Runs events already queued on this thread without waiting for new ones. Tests call it between
  // settling loads and stepping the clock, so that results are with the layer before the next
  // frame.
  static void spin() { QCoreApplication::processEvents(); }
};

}  // namespace

TEST_F(Fixture, ProvisionalThenFinalImageWithCrossFade) {
  auto layer = make(config());
  // The ancestor of every data tile is in memory, so each tile first gets a provisional render.
  const MapCamera cam = camera();
  const GridLayout grid = GridLayout::forCamera(cam);
  layer->build(cam);
  ASSERT_FALSE(layer->tiles().empty());
  FakeStore& store = *sources->last;
  // One request per display tile, even where tiles share a data tile: the layer does not merge
  // them.
  EXPECT_EQ(store.obtains, int(layer->tiles().size()));
  // Forgets the first loads unanswered, so the tiles built below depend on what is in memory.
  store.waiting.clear();
  store.obtains = 0;
  const TileKey data = *store.dataKeyFor(grid.keysByDistance().front());
  // Two levels above the data tile, 14 - 2 = 12. The exact tile is still missing, so the ancestor
  // can serve a provisional render but not a final one.
  store.memory[data.ancestorAt(data.z - 2)] = std::make_shared<PreparedTile>();
  // Reload the grid with the ancestor now in memory.
  layer->build(camera(12.5));
  layer->build(cam);
  const auto centre = layer->tiles().at(grid.keysByDistance().front());
  EXPECT_TRUE(layer->renderQueue().pendingRaster(centre));
  EXPECT_TRUE((*layer->renderQueue().pendingRaster(centre))->provisional);
  clock.settle();
  EXPECT_TRUE(centre->image);
  EXPECT_TRUE(centre->provisional);
  // A provisional image is on screen, yet the state stays loading until the final render arrives.
  EXPECT_EQ(centre->state, TileState::loading);
  EXPECT_FALSE(centre->fadeStartUs) << "a provisional image shows at once";

  store.deliverAll();
  spin();
  EXPECT_FALSE((*layer->renderQueue().pendingRaster(centre))->provisional);
  // A single frame renders the final image and leaves its fade at the start; settling here would
  // already have released the previous image.
  clock.frame();
  EXPECT_EQ(centre->state, TileState::ready);
  EXPECT_FALSE(centre->provisional);
  EXPECT_TRUE(centre->previousImage) << "the provisional image stays under the fading one";
  ASSERT_TRUE(centre->fadeStartUs);
  // Progress is linear: 75,000 of 150,000 microseconds is 0.5.
  EXPECT_DOUBLE_EQ(centre->fadeProgress(*centre->fadeStartUs + 75000, 150000), 0.5);
  clock.settle();
  EXPECT_FALSE(centre->previousImage) << "released by the fade tick after the fade";
  EXPECT_FALSE(layer->fadeTickerRunning());
  EXPECT_FALSE(layer->renderTickerRunning());
}

TEST_F(Fixture, EverySourceInMemoryGivesOneFinalJobAndCachesIt) {
  auto layer = make(config());
  const MapCamera cam = camera();
  layer->build(cam);
  sources->last->deliverAll();
  spin();
  clock.settle();
  const int first = rasterized;
  EXPECT_EQ(first, int(layer->tiles().size()));
  // A second layer with the same configuration shows the stored renders without rasterizing.
  auto again = make(config());
  // Nothing is delivered and no frame runs for this layer, so its images can come from nowhere but
  // the stored renders looked up during build.
  again->build(cam);
  for (const auto& [k, t] : again->tiles()) {
    EXPECT_TRUE(t->image) << k.toString().toStdString();
    EXPECT_FALSE(t->fadeStartUs) << "nothing retained beneath: shown at once";
  }
  EXPECT_EQ(rasterized, first);
  EXPECT_EQ(VectorTileLayer::signatureOf(layer->config(), 1), VectorTileLayer::signatureOf(again->config(), 1));
}

TEST_F(Fixture, FailingSourceRetriesSixteenSecondsApartAtMostFourTimes) {
  auto layer = make(config());
  // The store already exists before the first build, so the failure can be set up ahead of the
  // very first load.
  sources->last->failAll = true;
  MapCamera cam = camera(15, {10, 10});
  layer->build(cam);
  spin();
  FakeStore& store = *sources->last;
  const TileKey key = layer->tiles().begin()->first;
  const auto tile = layer->tiles().begin()->second;
  const int perRound = int(layer->tiles().size());
  EXPECT_EQ(store.obtains, perRound);
  for (int i = 1; i <= 6; ++i) {
    // Stops one millisecond short of 16 s before counting. A retry that came early would already
    // be in the count, and the last millisecond would then add nothing. Rounds 5 and 6 show that
    // the fourth retry is the last.
    clock.advanceMs(15999);
    spin();
    const int before = store.obtains;
    clock.advanceMs(1);
    spin();
    EXPECT_EQ(store.obtains, i <= 4 ? before + perRound : before) << "retry " << i << " at 16 s";
  }
  EXPECT_EQ(store.obtains, perRound * 5) << "the first load and four retries";
  EXPECT_EQ(tile->retries, 4);
  // The layer has given up for good; no timer is left that could load again later.
  EXPECT_EQ(clock.pendingTimers(), 0);
  clock.settle();
  EXPECT_EQ(tile->sources, std::optional<QSet<QString>>(QSet<QString>{})) << "incomplete render of no source";
  EXPECT_TRUE(tile->image) << "shown although incomplete";
  // An incomplete render is never cached.
  auto* cache = TileResultCache::forSignature(VectorTileLayer::signatureOf(layer->config(), 1), 1 << 30);
  EXPECT_FALSE(cache->get(key));
}

TEST_F(Fixture, ASourceThatStopsAnsweringNeverTurnsDrawnLandIntoBackground) {
  // The real rasterizer: land is the fill's green, nothing is the background's grey.
  auto layer = std::make_unique<VectorTileLayer>(config());
  layer->setDevicePixelRatio(1);
  layer->attach();
  mvt_test::Layer land;
  land.name = "landuse";
  // The square runs 64 units past the usual 4096-unit tile on each side, so the fill reaches the
  // tile's edges without showing a border.
  land.add(3, mvt_test::geometry(3, {{{-64, -64}, {4160, -64}, {4160, 4160}, {-64, 4160}}}), {});
  // Follows the steps of FakeStore::deliverAll, but with tiles that contain the land square, since
  // the real rasterizer draws what is in them.
  auto deliverLand = [&] {
    FakeStore& store = *sources->last;
    auto w = std::move(store.waiting);
    store.waiting.clear();
    for (auto& [k, p] : w) {
      auto t = render_test::prepareLayers(k, {land});
      store.memory[k] = t;
      p.setValue(t);
    }
  };
  // Share of sampled pixels that show the bare background. Every fourth pixel in both directions
  // is enough: 64 × 64 = 4096 samples for a 256-pixel image. Without a sample the result is 1.0,
  // so missing images count as lost land and fail the upper limits below.
  auto backgroundShare = [&] {
    long grey = 0, all = 0;
    for (const auto& [k, t] : layer->tiles()) {
      EXPECT_TRUE(t->image) << k.z << "/" << k.x << "/" << k.y;
      if (!t->image) continue;
      const QImage& img = t->image.image();
      for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4, ++all) grey += QColor(img.pixel(x, y)) == QColor("#eee");
    }
    return all ? double(grey) / double(all) : 1.0;
  };
  // Zoom 15 drawn from its zoom 14 data, now in memory.
  layer->build(camera(15, {1024, 1024}));
  deliverLand();
  spin();
  clock.settle();
  EXPECT_LT(backgroundShare(), 0.01);
  // The server goes away; zooming out asks for zoom 13 data it cannot give. Memory still
  // holds the finer zoom 14 tiles, which stand in for it in every render, final included
  // (drawing only the sources that answered would show nothing but background here).
  sources->last->failAll = true;
  layer->build(camera(14, {256, 256}));
  spin();
  clock.settle();
  ASSERT_FALSE(layer->tiles().empty());
  for (const auto& [k, t] : layer->tiles()) EXPECT_EQ(k.z, 14);
  const double share = backgroundShare();
  EXPECT_LT(share, 0.25) << "land kept from the finer data";
  // Retries that keep failing change nothing.
  clock.advanceMs(16000 * 5);
  spin();
  clock.settle();
  EXPECT_EQ(backgroundShare(), share);
}

TEST_F(Fixture, PumpStartsNoJobAfterTheFrameBudget) {
  auto layer = make(config());
  rasterCostUs = 3000;
  layer->build(camera(15, {900, 700}));
  sources->last->deliverAll();
  spin();
  const std::size_t queued = layer->renderQueue().size();
  // The three frames below take 2 + 2 + 1 = 5 jobs. With ten or more queued, the counts are
  // limited by the budget and not by an empty queue.
  ASSERT_GE(queued, 10u);
  clock.frame();
  EXPECT_EQ(rasterized, 2) << "the second job starts at 3 ms, the third would start at 6 ms";
  clock.frame();
  EXPECT_EQ(rasterized, 4);
  // A single job longer than the budget still runs, one per frame.
  rasterCostUs = 9000;
  clock.frame();
  EXPECT_EQ(rasterized, 5);
}

// A fresh tile image is cleared by its raster step, a band of rows at a time with the
// budget asked after each: however slow the first touch of new pages is, a frame runs past
// its budget by one band at most, and every tile still gets its whole image.
TEST_F(Fixture, ImageClearingCountsAgainstTheFrameBudget) {
  // Uses the real rasterizer, because the band hook belongs to its clearing step and the
  // substitute of make has no such step.
  auto layer = std::make_unique<VectorTileLayer>(config());
  layer->setDevicePixelRatio(1);
  layer->attach();
  constexpr std::int64_t bandUs = 1500;
  TileRasterizer::_bandClearedForTests = [this] { clock.advanceUs(bandUs); };
  layer->build(camera(15, {900, 700}));
  sources->last->deliverAll();
  spin();
  const std::size_t queued = layer->renderQueue().size();
  ASSERT_GE(queued, 4u);
  int frames = 0;
  // The frame limit ends the loop if the queue never drains; the ticker check after it then
  // reports the failure.
  while (layer->renderTickerRunning() && frames < 500) {
    clock.frame();
    ++frames;
    // The budget is asked after each band, so in the worst case a pump starts a band just inside
    // the budget and overruns by that band's 1.5 ms.
    EXPECT_LE(layer->lastPumpUs(), VectorTileLayer::kFrameBudgetUs + bandUs) << "frame " << frames;
  }
  EXPECT_FALSE(layer->renderTickerRunning());
  EXPECT_GE(frames, int(queued)) << "four bands of 1.5 ms are more than a frame's budget";
  for (const auto& [key, tile] : layer->tiles()) {
    ASSERT_TRUE(tile->image);
    // The first and last pixels lie in the first and last band, so both being grey shows that the
    // clearing reached the whole image. The delivered tiles have no land to cover it.
    EXPECT_EQ(tile->image.image().pixel(0, 0), qRgb(0xee, 0xee, 0xee));
    EXPECT_EQ(tile->image.image().pixel(255, 255), qRgb(0xee, 0xee, 0xee));
  }
}

TEST_F(Fixture, PausedPumpKeepsItsJobsUntilResumed) {
  auto layer = make(config());
  layer->build(camera());
  sources->last->deliverAll();
  spin();
  lifecycle.setState(AppState::paused);
  // Pausing has stopped the ticker, so this frame runs no job and the queue stays as it was.
  // Resuming below restarts the ticker without another build.
  clock.frame();
  EXPECT_EQ(rasterized, 0);
  EXPECT_FALSE(layer->renderTickerRunning());
  EXPECT_FALSE(layer->renderQueue().isEmpty());
  lifecycle.setState(AppState::resumed);
  EXPECT_TRUE(layer->renderTickerRunning());
  clock.settle();
  EXPECT_GT(rasterized, 0);
}

TEST_F(Fixture, RecoveryOncePerSuspensionForEveryLayer) {
  auto a = make(config());
  auto b = make(config());
  a->build(camera());
  b->build(camera());
  sources->last->deliverAll();
  spin();
  clock.settle();
  // Becoming inactive and returning is not a suspension: nothing was lost, and no layer recovers.
  lifecycle.setState(AppState::inactive);
  lifecycle.setState(AppState::resumed);
  EXPECT_EQ(a->recoveries(), 0);
  // The epoch is shared by every layer. Each one compares it with what it has seen, which is how
  // one suspension gives one recovery per layer.
  const auto epoch = VectorTileLayer::suspendEpoch();
  lifecycle.setState(AppState::paused);
  lifecycle.setState(AppState::hidden);
  EXPECT_EQ(VectorTileLayer::suspendEpoch(), epoch + 1) << "counted once";
  lifecycle.setState(AppState::resumed);
  EXPECT_EQ(a->recoveries(), 1);
  EXPECT_EQ(b->recoveries(), 1);
  // Tiles render again without fade.
  clock.settle();
  for (const auto& [k, t] : a->tiles()) EXPECT_FALSE(t->fadeStartUs);
  // A layer made while a suspension is unseen recovers at once; one made in the
  // background waits for the resume.
  lifecycle.setState(AppState::paused);
  auto late = make(config());
  EXPECT_FALSE(late->resumed());
  EXPECT_EQ(late->recoveries(), 0);
  lifecycle.setState(AppState::resumed);
  EXPECT_EQ(late->recoveries(), 1);
}

TEST_F(Fixture, ZoomChangeRetainsTilesUntilTheNewLevelIsReady) {
  auto layer = make(config());
  layer->build(camera(15));
  sources->last->deliverAll();
  spin();
  clock.settle();
  const std::size_t before = layer->tiles().size();
  layer->build(camera(16));
  EXPECT_FALSE(layer->retained().empty());
  // Old tiles are kept to cover the view while the new level loads, so the ones outside it can go
  // at once.
  EXPECT_LT(layer->retained().size(), before) << "tiles outside the view are not kept";
  for (const auto& [k, t] : layer->tiles()) EXPECT_EQ(k.z, 16);
  sources->last->deliverAll();
  spin();
  // With free raster jobs, these frames render the new tiles but do not finish their fades.
  // Retained tiles have to stay until then, or the background would show through half-faded
  // images.
  clock.frame();
  clock.frame();
  EXPECT_FALSE(layer->retained().empty()) << "new tiles are still fading in";
  clock.settle();
  EXPECT_TRUE(layer->retained().empty());
}

TEST_F(Fixture, NewThemeRebuildsStoresAndDropsLateLoads) {
  auto layer = make(config());
  layer->build(camera());
  // Remains valid after the layer drops its handle, because the sources keep every store they
  // made.
  FakeStore* old = sources->last;
  const auto generation = layer->storeGeneration();
  VectorTileLayerConfig c = config();
  c.theme = render_test::theme(R"([{"id":"bg","type":"background","paint":{"background-color":"#000"}}])", "other@1#0");
  layer->setConfig(c);
  EXPECT_EQ(layer->storeGeneration(), generation + 1);
  EXPECT_TRUE(old->disposed);
  EXPECT_TRUE(layer->tiles().empty());
  // The old store's late answers change nothing (the promises settle, the loads drop them).
  old->deliverAll();
  spin();
  EXPECT_TRUE(layer->renderQueue().isEmpty());
  // Same parts in a new configuration object: nothing rebuilt.
  layer->build(camera());
  const auto tiles = layer->tiles().size();
  // Passing an equal configuration must keep the tiles; rebuilding them here would discard loaded
  // data for no change in what is shown.
  layer->setConfig(c);
  EXPECT_EQ(layer->tiles().size(), tiles);
}

TEST_F(Fixture, SignatureAndBudget) {
  auto c = config();
  const QString s = VectorTileLayer::signatureOf(c, 2);
  // The text starts with the theme's id and ends with each source id and its cache key. The ratio
  // is written with at least one decimal, 2 as "2.0" and 1.25 as it is, so one ratio always gives
  // the same text.
  EXPECT_EQ(s, "fixture@1#0|-1|2.0|true|null|base=https://tiles.invalid/base/{z}/{x}/{y},unused=https://tiles.invalid/unused/{z}/{x}/{y}");
  EXPECT_TRUE(VectorTileLayer::signatureOf(c, 1.25).contains("|1.25|"));
  auto sprites = std::make_shared<LayerSprites>();
  sprites->id = "https://sprites.invalid/sheet";
  c.sprites = sprites;
  EXPECT_NE(VectorTileLayer::signatureOf(c, 2), s);
  // 64 MiB is the lower limit, given for an empty view and for 1920 × 1080 at ratio 1. Ratio 2
  // gives 220 MiB. Ratio 3 has 9/4 times as many pixels, which would be 495 MiB, and is held at
  // 256 MiB.
  EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({0, 0}, 2), 67108864);
  EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({1920, 1080}, 1), 67108864);
  EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({1920, 1080}, 2), 230686720);
  EXPECT_EQ(VectorTileLayer::autoRasterCacheBytesFor({1920, 1080}, 3), 268435456);
}

// Walks through the states a tile takes on as images and labels arrive. As the cases show,
// setImage takes whether to fade, the image, whether it is provisional, whether symbols are still
// to come, and the time.
TEST_F(Fixture, SetImageStateTable) {
  const std::int64_t now = 5'000'000;
  auto img = [] { return ImageRef::adopt(render_test::solid(2, 2, Qt::red)); };
  {
    DisplayTile t(TileKey(1, 0, 0));
    t.setImage(true, img(), true, false, now);
    EXPECT_EQ(t.state, TileState::loading);
    EXPECT_FALSE(t.fadeStartUs);
    // The final image replaces a provisional one, so the old image stays beneath and the fade
    // starts now.
    t.setImage(true, img(), false, false, now);
    EXPECT_EQ(t.state, TileState::ready);
    EXPECT_TRUE(t.previousImage);
    EXPECT_EQ(t.fadeStartUs, now);
    t.setImage(false, img(), false, false, now);
    EXPECT_FALSE(t.previousImage) << "no fade: the old image goes at once";
    EXPECT_FALSE(t.fadeStartUs);
  }
  {
    DisplayTile t(TileKey(1, 0, 0));
    t.setImage(true, ImageRef(), false, true, now);
    EXPECT_EQ(t.state, TileState::loading) << "no image, symbols to come";
    // The tile counts as empty once the labels have arrived and there are none either; until then
    // it could still turn out to have content.
    t.setSymbols(emptySymbols(), false);
    EXPECT_EQ(t.state, TileState::empty);
  }
  {
    DisplayTile t(TileKey(1, 0, 0));
    auto sym = std::make_shared<SymbolList>(SymbolList{std::make_shared<SymbolInstance>()});
    t.symbols = sym;
    t.setImage(true, ImageRef(), false, false, now);
    EXPECT_EQ(t.state, TileState::ready) << "no image but labels";
  }
  // No start time means there is nothing to fade, so the tile counts as fully shown. Times outside
  // the fade are clamped: 300 ms into a 150 ms fade gives 1, and a moment before the start gives
  // 0.
  EXPECT_DOUBLE_EQ(fade::fadeProgressOf(std::nullopt, now, 150000), 1);
  EXPECT_DOUBLE_EQ(fade::fadeProgressOf(now, now + 300000, 150000), 1);
  EXPECT_DOUBLE_EQ(fade::fadeProgressOf(now, now - 1, 150000), 0);
}

namespace {
// Gives each tile 100 labels and counts how often it is asked. It claims that symbol layers cover
// every zoom, because the fixture's theme has none and would otherwise lead to no symbols jobs.
struct CountingLayouter final : SymbolLayouter {
  int layouts = 0;
  bool anySymbolLayerCovers(const Theme&, double) const override { return true; }
  SymbolListPtr layout(const DisplayTileData&, const Theme&, double) const override {
    // The interface makes layout const. Writing through the cast is defined because the tests
    // create the object as non-const.
    ++const_cast<CountingLayouter*>(this)->layouts;
    auto list = std::make_shared<SymbolList>();
    for (int i = 0; i < 100; ++i) {
      auto s = std::make_shared<SymbolInstance>();
      s->anchor = QPointF(i, i);
      list->push_back(s);
    }
    return list;
  }
};
// A label painter whose preparation costs 0.1 ms per symbol on the manual clock. prewarm returns
// the index of the first symbol not yet done, and the caller passes it back as start next time;
// starts records those values.
struct SlowLabels final : LabelPainter {
  ManualEngineClock* clock;
  std::vector<int> starts;
  explicit SlowLabels(ManualEngineClock* c) : clock(c) {}
  int prewarm(const SymbolList& s, int start, const std::function<bool()>& yield, double) override {
    starts.push_back(start);
    int i = start;
    while (i < int(s.size())) {
      clock->advanceUs(100);  // 100 us per symbol: 40 fit in a frame
      ++i;
      // Asked after each symbol and not before, so every call with work left gets at least one
      // symbol done. From 0, the 40th symbol brings the clock to 4 ms, yield answers true and the
      // call returns 40.
      if (yield()) break;
    }
    return i;
  }
  std::vector<PlacedSymbol> paint(QPainter&, const LabelFrame&, std::vector<PlacedSymbol>& c) override { return c; }
  void reset() override {}
  bool hasActiveFades() const override { return false; }
  bool placementPending() const override { return false; }
  void dispose() override {}
};
}  // namespace

TEST_F(Fixture, SymbolsJobResumesWhereItStopped) {
  auto layouter = std::make_shared<CountingLayouter>();
  SlowLabels* labels = nullptr;
  auto c = config();
  c.labels.layouter = layouter;
  c.labels.makePainter = [&]() {
    // The layer owns the painter; the raw pointer kept for the checks is good only while that
    // layer lives.
    auto p = std::make_unique<SlowLabels>(&clock);
    labels = p.get();
    return p;
  };
  auto layer = make(c);
  layer->build(camera(15, {10, 10}));
  sources->last->deliverAll();
  spin();
  const std::size_t tiles = layer->tiles().size();
  clock.frame();  // the raster jobs (no time spent) and the first symbols job
  ASSERT_NE(labels, nullptr);
  ASSERT_FALSE(labels->starts.empty());
  EXPECT_EQ(labels->starts.front(), 0);
  clock.frame();
  EXPECT_EQ(labels->starts[1], 40) << "the next frame continues at symbol 40";
  clock.settle();
  // Resuming preparation must not repeat the layout: the 100 symbols are worked through in several
  // frames, but laid out once.
  EXPECT_EQ(layouter->layouts, int(tiles)) << "laid out once per tile";
  for (const auto& [k, t] : layer->tiles()) EXPECT_EQ(t->symbols->size(), 100u);
  // Painting hands every label to the label painter.
  QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&canvas);
  layer->paint(p, {10, 10});
  EXPECT_EQ(layer->lastFrame().labelCandidates, int(tiles) * 100);
}

TEST_F(Fixture, NoImageHandlesLeftAtExit) {
  // Handles are counted for the whole process, so the test compares with the count at its start
  // and not with zero.
  const int baseline = ImageRef::liveHandles();
  {
    auto layer = make(config());
    layer->build(camera(15, {600, 400}));
    sources->last->deliverAll();
    spin();
    clock.settle();
    layer->build(camera(16, {600, 400}));
    sources->last->deliverAll();
    spin();
    // One frame after the zoom change leaves new images in their fade and old tiles retained, so
    // dispose has to release images in each of these roles.
    clock.frame();
    EXPECT_GT(ImageRef::liveHandles(), baseline);
    layer->dispose();
  }
  // The result caches hold handles of their own beyond the layer's life, so they are emptied
  // before the count.
  TileResultCache::clearAll();
  EXPECT_EQ(ImageRef::liveHandles(), baseline);
}

namespace {
// Puts one label at the origin of each tile, so a placed anchor shows exactly where that tile's
// corner lands on the canvas.
struct CornerLayouter final : SymbolLayouter {
  bool anySymbolLayerCovers(const Theme&, double) const override { return true; }
  SymbolListPtr layout(const DisplayTileData&, const Theme&, double) const override {
    auto s = std::make_shared<SymbolInstance>();
    s->anchor = QPointF(0, 0);
    return std::make_shared<SymbolList>(SymbolList{s});
  }
};
struct RecordingLabels final : LabelPainter {
  std::vector<PlacedSymbol> last;
  int resets = 0;
  // Reports the whole list as prepared at once, so no symbols job is split in this test.
  int prewarm(const SymbolList& s, int, const std::function<bool()>&, double) override { return int(s.size()); }
  std::vector<PlacedSymbol> paint(QPainter&, const LabelFrame&, std::vector<PlacedSymbol>& c) override {
    last = c;
    return c;
  }
  void reset() override { ++resets; }
  bool hasActiveFades() const override { return false; }
  bool placementPending() const override { return false; }
  void dispose() override {}
};
}  // namespace

TEST_F(Fixture, LabelsFollowTheCameraRotation) {
  RecordingLabels* labels = nullptr;
  auto c = config();
  c.labels.layouter = std::make_shared<CornerLayouter>();
  c.labels.makePainter = [&] {
    auto p = std::make_unique<RecordingLabels>();
    labels = p.get();
    return p;
  };
  auto layer = make(c);
  // The camera sits 100 pixels left of the corner of tile (15, x, y), rotated 90 degrees.
  const TileKey key(15, 18970, 12240);
  MapCamera cam;
  cam.zoom = 15;
  cam.viewSize = {400, 400};
  cam.rotation = 90;
  // World pixels at zoom 15 are tile index × 256. The corner thus lies at (100, 0) from the
  // camera; a rotation of 90 degrees turns that into (0, 100), and adding the view's centre (200,
  // 200) gives the anchor (200, 300) searched for below.
  cam.center = MapCamera::unproject(QPointF(key.x * 256.0 - 100, key.y * 256.0), 15);
  layer->build(cam);
  sources->last->deliverAll();
  spin();
  clock.settle();
  QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&canvas);
  layer->paint(p, {400, 400});
  ASSERT_NE(labels, nullptr);
  bool found = false;
  for (const auto& placed : labels->last) {
    if (std::abs(placed.anchor.x() - 200) < 1e-6 && std::abs(placed.anchor.y() - 300) < 1e-6) found = true;
  }
  EXPECT_TRUE(found) << "the corner 100 px right of the centre is drawn 100 px below it";
  // Changing only the rotation raises the label generation once; the same camera does not.
  const auto g = layer->labelGeneration();
  layer->build(cam);
  EXPECT_EQ(layer->labelGeneration(), g);
  cam.rotation = 45;
  layer->build(cam);
  EXPECT_GT(layer->labelGeneration(), g);
}

TEST_F(Fixture, RefreshedDataTileReloadsEveryDisplayTileThatUsesIt) {
  auto layer = make(config());
  layer->build(camera(15, {600, 600}));
  FakeStore& store = *sources->last;
  store.deliverAll();
  spin();
  clock.settle();
  // Display zoom 15 reads data zoom 14: four display tiles share one data tile.
  const TileKey display = layer->tiles().begin()->first;
  const TileKey data = *store.dataKeyFor(display);
  int sharing = 0;
  std::map<TileKey, std::int64_t, TileKeyLess> generations;
  for (const auto& [k, t] : layer->tiles()) {
    generations[k] = t->generation;
    if (store.dataKeyFor(k) == std::optional<TileKey>(data)) ++sharing;
  }
  const int before = rasterized;
  // Called on the handle and not on the FakeStore, because the layer registers its callback on the
  // object it owns.
  sources->lastHandle->onRefreshed(data);
  for (const auto& [k, t] : layer->tiles()) {
    const bool uses = store.dataKeyFor(k) == std::optional<TileKey>(data);
    // The generation goes up by exactly one for tiles fed by the refreshed data and stays put for
    // the rest; unrelated tiles must not be rendered again.
    EXPECT_EQ(t->generation, generations[k] + (uses ? 1 : 0)) << k.toString().toStdString();
  }
  clock.settle();
  EXPECT_EQ(rasterized - before, sharing);
}

TEST_F(Fixture, TimelineSectionsNameTheRenderWork) {
  // A trace over loading and settling a view: every raster and symbols job lies inside
  // a render pump section.
  auto c = config();
  c.labels.layouter = std::make_shared<CountingLayouter>();
  timeline::setRecording(true);
  auto layer = make(c);
  layer->build(camera(15, {10, 10}));
  sources->last->deliverAll();
  spin();
  clock.settle();
  timeline::setRecording(false);
  const std::vector<timeline::Event> events = timeline::takeEvents();
  int pumps = 0, rasters = 0, symbols = 0;
  for (const timeline::Event& e : events) {
    const std::string name = e.name;
    if (name == "VT render pump") {
      ++pumps;
      // The pump is the outermost section, so the jobs inside it sit at depth 1. A job at depth 0
      // would have run outside the frame budget.
      EXPECT_EQ(e.depth, 0);
    } else if (name == "VT rasterize" || name == "VT symbols") {
      ++(name == "VT rasterize" ? rasters : symbols);
      EXPECT_EQ(e.depth, 1) << name << " outside a pump section";
    }
  }
  EXPECT_GE(pumps, 1);
  EXPECT_EQ(rasters, rasterized);
  // A lower limit and not an equality: a symbols job that runs out of budget continues in a later
  // pump.
  EXPECT_GE(symbols, int(layer->tiles().size()));
}

// The grid's outer ring lies beyond the view: its images are not drawn, while every tile
// the view shows is, also when the camera is rotated (the view's corners reach further).
TEST_F(Fixture, PainterDrawsOnlyTilesTheViewShows) {
  auto layer = make(config());
  const TileKey key(15, 18970, 12240);
  struct Case {
    double rotation;
    QSizeF size;
  };
  for (const Case& k : {Case{0, {512, 512}}, Case{45, {512, 512}}, Case{30, {600, 300}}}) {
    MapCamera cam;
    cam.zoom = 15;
    cam.viewSize = k.size;
    cam.rotation = k.rotation;
    cam.center = MapCamera::unproject(QPointF(key.x * 256.0, key.y * 256.0), 15);  // on a tile corner
    layer->build(cam);
    sources->last->deliverAll();
    spin();
    clock.settle();
    // Tiles whose square meets the box around the rotated view.
    const double r = k.rotation * M_PI / 180;
    // Half the width and height of the upright box around the rotated view. For 512 × 512 at 45
    // degrees, each half is 256 × 0.707 × 2 = 362 pixels instead of 256.
    const double hw = k.size.width() / 2 * std::abs(std::cos(r)) + k.size.height() / 2 * std::abs(std::sin(r));
    const double hh = k.size.width() / 2 * std::abs(std::sin(r)) + k.size.height() / 2 * std::abs(std::cos(r));
    const QRectF box(key.x * 256.0 - hw, key.y * 256.0 - hh, 2 * hw, 2 * hh);
    int shown = 0;
    for (const auto& [tk, t] : layer->tiles()) {
      const QRectF rect = grid_layout::displayTileRect(tk, 15);
      // The box grows by one pixel on each side, so tiles that merely touch the view count as
      // shown. At rotation 0 the centre is on a tile corner and the box reaches 257 pixels each
      // way, which takes in four columns and four rows: 16 tiles.
      if (rect.intersects(box.adjusted(-1, -1, 1, 1))) ++shown;
    }
    QImage canvas(k.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // Red appears in no tile, so a red pixel left after painting marks a spot that no tile
    // covered.
    canvas.fill(Qt::red);
    QPainter p(&canvas);
    layer->paint(p, k.size);
    p.end();
    SCOPED_TRACE(k.rotation);
    EXPECT_EQ(layer->lastFrame().drawnTiles, shown);
    EXPECT_LT(shown, int(layer->tiles().size())) << "the outer ring is not drawn";
    // Every pixel of the view is covered by a tile image (green), none left red.
    for (QPoint at : {QPoint(0, 0), QPoint(canvas.width() - 1, 0), QPoint(0, canvas.height() - 1),
                      QPoint(canvas.width() - 1, canvas.height() - 1), QPoint(canvas.width() / 2, canvas.height() / 2)}) {
      EXPECT_EQ(canvas.pixelColor(at), QColor(Qt::green)) << at.x() << "," << at.y();
    }
  }
}

// At a fractional zoom on a high-density canvas the layer composites its tiles itself: the
// frame matches the painter's smooth drawing of the same tiles (a clip on the painter makes
// the layer draw through it) within two levels, and tiles meet without a gap.
TEST_F(Fixture, TilesCompositedAtAFractionalZoomMatchThePainter) {
  auto layer = make(config());
  layer->setDevicePixelRatio(2);
  MapCamera cam;
  cam.zoom = 15.37;
  cam.viewSize = {300, 200};
  // Offsets of 37.3 and 11.8 pixels put the centre off the tile grid. Together with the scale of
  // 2^0.37, about 1.29, a tile is some 661.7 device pixels wide, so its edges fall between pixels,
  // where gaps would show.
  cam.center = MapCamera::unproject(QPointF(18970 * 256.0 + 37.3, 12240 * 256.0 + 11.8), 15);
  layer->build(cam);
  sources->last->deliverAll();
  spin();
  clock.settle();
  auto paint = [&](bool throughPainter) {
    QImage canvas(600, 400, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::red);
    QPainter p(&canvas);
    // The clip covers the whole view and cuts nothing off; it just selects the other drawing path.
    if (throughPainter) p.setClipRect(QRectF(0, 0, 300, 200));
    layer->paint(p, cam.viewSize);
    return canvas;
  };
  const QImage direct = paint(false), painter = paint(true);
  int worst = 0, red = 0;
  for (int y = 0; y < direct.height(); ++y) {
    for (int x = 0; x < direct.width(); ++x) {
      const QRgb a = direct.pixel(x, y), b = painter.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      if (a == qRgb(255, 0, 0)) ++red;
    }
  }
  EXPECT_LE(worst, 2);
  EXPECT_EQ(red, 0);
  // With one tile there would be no seam for the comparison to test.
  EXPECT_GT(layer->lastFrame().drawnTiles, 1);
}

// While the zoom changes level, a retained tile wholly under new tiles that are opaque
// and faded in is not drawn; the frame is the one the painter draws with every retained
// tile beneath (a clip on the painter makes the layer draw through it).
TEST_F(Fixture, RetainedTilesUnderOpaqueNewTilesAreNotDrawn) {
  VectorTileLayerConfig c = config();
  // Without a fade, a new tile covers what lies beneath as soon as it has been rendered.
  c.tileFadeDurationMs = 0;
  auto layer = make(c);
  layer->setRasterizerForTests([this](const DisplayTileData& data, PatternResolver*, const Theme&, double, double) {
    clock.advanceUs(rasterCostUs);
    QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
    // New tiles are green and retained ones blue, so a retained tile left out too early changes
    // the frame. The key is that of the display tile: data keys stop at zoom 14.
    img.fill(data.key.z == 16 ? QColor(Qt::green) : QColor(Qt::blue));
    return ImageRef::adopt(img);
  });
  const MapCamera wide = camera(15, {700, 500});
  layer->build(wide);
  sources->last->deliverAll();
  spin();
  clock.settle();
  MapCamera next = wide;
  next.zoom = 16.2;
  layer->build(next);
  sources->last->deliverAll();
  spin();
  // Set after the first view has settled, so just the new level is slowed. Jobs start at 0, 1.5
  // and 3 ms of a frame, three at a time, which leaves frames where some retained tiles are
  // covered and others are not.
  rasterCostUs = 1500;  // a few new tiles a frame
  auto paint = [&](bool throughPainter) {
    QImage canvas(700, 500, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::red);
    QPainter p(&canvas);
    if (throughPainter) p.setClipRect(QRectF(0, 0, 700, 500));
    layer->paint(p, next.viewSize);
    return canvas;
  };
  bool skipped = false;
  for (int frame = 0; frame < 12 && !layer->retained().empty(); ++frame) {
    clock.frame();
    const QImage painter = paint(true);
    // lastFrame describes the latest paint, so the painter's count must be read before the direct
    // paint replaces it.
    const int allRetained = layer->lastFrame().retainedDrawn;
    const QImage direct = paint(false);
    skipped = skipped || layer->lastFrame().retainedDrawn < allRetained;
    ASSERT_EQ(direct, painter) << "frame " << frame;
  }
  // Equal frames alone would also result if no tile were ever left out; at least one frame must
  // have drawn fewer retained tiles.
  EXPECT_TRUE(skipped);
}
