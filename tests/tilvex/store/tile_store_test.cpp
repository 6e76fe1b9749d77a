/*
 * Tests the store that prepares vector tiles, first alone and at the end beneath a VectorTileLayer
 * that draws them. obtain() looks in memory, then has the loader read the disk or ask the fake
 * provider, decodes the bytes through the executor and only then caches them. Results arrive
 * through the event loop, so the tests spin events until a future is ready, while throttles and
 * retries follow the hand-advanced clock. Tests build their state in the order disk entry, obtain,
 * provider reply. What memory, disk and provider hold afterwards shows which path was taken.
 */
#include "tilvex/store/tile_store.h"

#include "../render/render_test_util.h"
#include "tilvex/app_lifecycle.h"
#include "tilvex/grid/style_tile_sources.h"
#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/vector_tile_layer.h"

#include "support/fake_http_client.h"
#include "support/mvt_encoder.h"
#include "support/tilvex_fake_provider.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

QByteArray roadTile(const QString& name) {
  mvt_test::Layer roads;
  roads.name = QStringLiteral("roads");
  roads.extent = 4096;
  // The name is the one thing that differs between two road tiles, so comparing encoded bytes is
  // enough to tell which version the disk holds.
  roads.add(2, mvt_test::geometry(2, {{{0, 0}, {100, 100}}}), {{"name", mvt_test::Value::str(name)}});
  return mvt_test::encodeTile({roads});
}

// Stores with the same source and wanted layers share one memory cache, so each test needs its own
// template to start with an empty one.
int storeSerial = 0;

struct StoreTest : ::testing::Test {
  std::shared_ptr<FakeTileProvider> provider =
      std::make_shared<FakeTileProvider>(QStringLiteral("fake://store%1/{z}/{x}/{y}").arg(++storeSerial));
  std::shared_ptr<MemoryByteCache> cache = std::make_shared<MemoryByteCache>();
  ManualEngineClock clock;
  MemoryLogger log;
  PlatformExecutor executor{[] {
    PlatformExecutor::Options o;
    o.allowThreadStart = [] { return false; };  // inline: deterministic
    return o;
  }()};
  WantedLayers wanted{{QStringLiteral("roads"), std::nullopt}};
  // Declared after the executor it points to, so it is destroyed before it.
  std::unique_ptr<TileStore> store;
  TileKey key{14, 9000, 6000};

  void SetUp() override { store = make(); }
  void TearDown() override {
    // Cancelling may queue continuations; spinning the events runs them while the fixture's
    // members still exist.
    provider->cancelPending();
    spinEvents();
  }
  // Reads `wanted` and `provider` at the time of the call, so a test can change either and build a
  // second store beside the first.
  std::unique_ptr<TileStore> make() {
    TileStoreOptions o;
    o.logger = &log;
    o.clock = &clock;
    return std::make_unique<TileStore>(Future<ByteCachePtr>::ready(cache), &executor, wanted, provider, o);
  }
  QString diskKey() const { return store->loader().cacheKeyOf(key); }
  // Spins events up to 50 times. Null is also the regular result of a failed load; only a future
  // that never became ready is reported as a test failure.
  PreparedTilePtr wait(const Future<PreparedTilePtr>& f) {
    for (int i = 0; i < 50 && !f.isReady(); ++i) spinEvents(1);
    EXPECT_TRUE(f.isReady());
    return f.isReady() ? f.get() : nullptr;
  }
};

TEST_F(StoreTest, JoinedObtainsShareOneLoadAndCacheOnlyDecodedBytes) {
  auto a = store->obtain(key, CancellationToken::create(), 1);
  auto b = store->obtain(key, CancellationToken::create(), 2);
  ASSERT_EQ(provider->size(), 1);
  provider->reply(0, TileResponse::data(roadTile("Bağdat Caddesi")));
  auto ta = wait(a);
  ASSERT_TRUE(ta);
  // The same pointer for both callers shows that the tile was decoded once and is shared.
  EXPECT_EQ(ta, wait(b));
  ASSERT_TRUE(ta->layer("roads"));
  EXPECT_TRUE(cache->entries.contains(diskKey())) << "prepared bytes are written";
  // Memory answers within the call, and no cancellation token is needed for it.
  EXPECT_EQ(store->obtain(key, nullptr, 0).get(), ta);
  EXPECT_EQ(provider->size(), 1);
}

TEST_F(StoreTest, BytesThatDoNotDecodeNeverBecomeAnEntryAndAreThrottled) {
  auto f = store->obtain(key, CancellationToken::create(), 0);
  provider->reply(0, TileResponse::data("<html><body>Wi-Fi login</body></html>"));
  EXPECT_FALSE(wait(f));
  EXPECT_FALSE(cache->entries.contains(diskKey()));
  // A throttled key gives a finished future straight away instead of one that waits for the delay
  // to pass.
  EXPECT_TRUE(store->obtain(key, nullptr, 0).isReady());
  EXPECT_EQ(provider->size(), 1) << "throttled: no second load";
  clock.advance(15000);
  store->obtain(key, nullptr, 0);
  EXPECT_EQ(provider->size(), 2);
}

// A tile whose key table costs more than the decoder allows: the decoder refuses it.
QByteArray tileOverItsKeyLimit(const QString& layerName = QStringLiteral("roads")) {
  mvt_test::ProtoWriter layer;
  layer.stringField(1, layerName);
  // The `<=` adds one key more than fits. With a quotient of q, q keys still cost no more than the
  // table limit and q + 1 keys cost more. Repeating the same one-letter key keeps the bytes well
  // formed, so the decoder's limit is what refuses them.
  for (std::size_t i = 0; i <= mvt_decoder::kMinTableCost / mvt_decoder::keyCost(1); ++i) layer.bytesField(3, "k");
  mvt_test::ProtoWriter tile;
  tile.bytesField(3, layer.bytes());
  return tile.bytes();
}

// Bytes the decoder refuses over its limits are a failed load like bytes that do not
// decode: kept neither in memory nor on disk, the key waits, and the source asked again
// then may have mended the tile.
TEST_F(StoreTest, BytesOverTheDecodersLimitsAreAFailedLoad) {
  auto f = store->obtain(key, CancellationToken::create(), 0);
  provider->reply(0, TileResponse::data(tileOverItsKeyLimit()));
  EXPECT_FALSE(wait(f));
  EXPECT_FALSE(store->peek(key));
  EXPECT_FALSE(cache->entries.contains(diskKey()));
  EXPECT_TRUE(store->loader().throttled(key));
  EXPECT_FALSE(wait(store->obtain(key, CancellationToken::create(), 0)));
  EXPECT_EQ(provider->size(), 1) << "the key waits";
  // The clock reaches the end of the throttle exactly, and the key asks the provider again.
  clock.advance(TileByteLoader::errorRetryDelayMs);
  auto g = store->obtain(key, CancellationToken::create(), 0);
  ASSERT_EQ(provider->size(), 2);
  provider->reply(1, TileResponse::data(roadTile("Moda Caddesi")));
  const PreparedTilePtr mended = wait(g);
  ASSERT_TRUE(mended && mended->layer("roads"));
  // Memory must hold the very tile the caller received, not a second decode of it.
  EXPECT_EQ(store->peek(key), mended);
  EXPECT_TRUE(cache->entries.contains(diskKey()));

  // Already on disk (kept by an earlier version): the entry goes, and the key waits.
  const TileKey other{14, 9001, 6000};
  const QString otherDiskKey = store->loader().cacheKeyOf(other);
  cache->entries.insert(otherDiskKey, {tileOverItsKeyLimit(), false});
  EXPECT_FALSE(wait(store->obtain(other, CancellationToken::create(), 0)));
  EXPECT_EQ(provider->size(), 2) << "read from disk";
  EXPECT_FALSE(cache->entries.contains(otherDiskKey));
  EXPECT_FALSE(store->peek(other));
  EXPECT_TRUE(store->loader().throttled(other));

  // A refresh of expired bytes that the decoder refuses leaves what memory and the disk hold.
  const TileKey stale{14, 9002, 6000};
  const QString staleDiskKey = store->loader().cacheKeyOf(stale);
  cache->entries.insert(staleDiskKey, {roadTile("Eski Sokak"), true});
  // The expired entry decodes and is served at once; having been stale, it also sends the third
  // request, a refresh.
  const PreparedTilePtr old = wait(store->obtain(stale, CancellationToken::create(), 0));
  ASSERT_TRUE(old);
  ASSERT_EQ(provider->size(), 3) << "the refresh asks the source";
  provider->reply(2, TileResponse::data(tileOverItsKeyLimit()));
  // The refresh has no future to wait on, so its decode gets a few turns of the event loop before
  // the checks that nothing changed.
  spinEvents(5);
  EXPECT_EQ(store->peek(stale), old);
  EXPECT_EQ(cache->entries[staleDiskKey].bytes, roadTile("Eski Sokak"));
}

TEST_F(StoreTest, BrokenDiskEntryIsRemoved) {
  // Starts with gzip's two magic bytes, so it is taken for compressed data and fails to unpack.
  // The failed load does not turn to the provider in the same call; it removes the entry.
  cache->entries.insert(diskKey(), {"\x1f\x8b broken gzip", false});
  auto f = store->obtain(key, CancellationToken::create(), 0);
  EXPECT_FALSE(wait(f));
  EXPECT_FALSE(cache->entries.contains(diskKey()));
  EXPECT_EQ(provider->size(), 0);
}

TEST_F(StoreTest, AbsentTilesAreRemembered) {
  auto f = store->obtain(key, CancellationToken::create(), 0);
  provider->reply(0, TileResponse::notFound());
  auto t = wait(f);
  // An absent tile is a real, empty tile rather than null. That sets it apart from a failure and
  // lets memory hold it, at a small cost of 64, so the source is not asked again.
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->layers.empty());
  EXPECT_EQ(t->cost, 64);
  EXPECT_EQ(store->obtain(key, nullptr, 0).get(), t);
  EXPECT_EQ(provider->size(), 1);
}

TEST_F(StoreTest, CancelledByEveryCallerEndsWithNoneAndNoFailure) {
  auto ta = CancellationToken::create();
  auto tb = CancellationToken::create();
  auto a = store->obtain(key, ta, 0);
  auto b = store->obtain(key, tb, 0);
  ta->cancel();
  tb->cancel();
  provider->reply(0, TileResponse::cancelled());
  EXPECT_FALSE(wait(a));
  EXPECT_FALSE(wait(b));
  // The empty result comes from the cancellation, not from the source, so a new obtain may ask
  // without waiting.
  EXPECT_FALSE(store->loader().throttled(key));
}

TEST_F(StoreTest, StaleBytesServedAtOnceThenRefreshed) {
  cache->entries.insert(diskKey(), {roadTile("Eski Sokak"), true});
  std::vector<TileKey> refreshed;
  store->onRefreshed = [&](const TileKey& k) { refreshed.push_back(k); };
  auto f = store->obtain(key, CancellationToken::create(), 3);
  auto old = wait(f);
  ASSERT_TRUE(old);
  ASSERT_EQ(provider->size(), 1) << "the refresh asks the source";
  provider->reply(0, TileResponse::data(roadTile("Yeni Sokak")));
  // The new tile replaces the old one some turns after the reply; onRefreshed reports when that
  // has happened, so the checks wait for it.
  for (int i = 0; i < 10 && refreshed.empty(); ++i) spinEvents(1);
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_NE(store->peek(key), old);
  EXPECT_EQ(cache->entries[diskKey()].bytes, roadTile("Yeni Sokak"));
  EXPECT_FALSE(cache->entries[diskKey()].stale);
}

TEST_F(StoreTest, SignaturesAndSharedMemory) {
  WantedLayers w{{QStringLiteral("water"), std::nullopt},
                 {QStringLiteral("roads"), QSet<QString>{QStringLiteral("name"), QStringLiteral("class")}}};
  // Layers and their attributes are written in sorted order, because a QSet has no fixed order and
  // the same wish must always give the same signature. A missing set means all attributes and is
  // written as `*`.
  EXPECT_EQ(TileStore::_memorySignature("K", w), QStringLiteral("K|roads:class,name|water:*"));
  auto other = make();
  EXPECT_EQ(&other->memory(), &store->memory());
  // An empty set wants no attributes, which differs from a missing set wanting all of them. The
  // tiles prepared for one would be wrong for the other, so the memory is separate.
  wanted = {{QStringLiteral("roads"), QSet<QString>{}}};
  auto third = make();
  EXPECT_NE(&third->memory(), &store->memory());
}

TEST_F(StoreTest, DataKeys) {
  // The provider ends at zoom 14, so deeper tiles use their ancestor there. One zoom halves the
  // numbers, 100 to 50 and 200 to 100; two zooms quarter them, 1000 to 250 and 2000 to 500.
  EXPECT_EQ(*store->dataKeyFor(TileKey(15, 100, 200)), TileKey(14, 50, 100));
  EXPECT_EQ(*store->dataKeyFor(TileKey(16, 1000, 2000)), TileKey(14, 250, 500));
}

TEST_F(StoreTest, DisposedWhilePreparingCachesNothing) {
  auto f = store->obtain(key, CancellationToken::create(), 0);
  provider->reply(0, TileResponse::data(roadTile("x")));
  // The bytes have arrived, but their decoded tile has not been delivered; disposal in between has
  // to keep it out of the memory cache, which other stores may share.
  store->dispose();
  EXPECT_FALSE(wait(f));
  EXPECT_FALSE(store->peek(key));
}

}  // namespace

TEST_F(StoreTest, ATileOverTheWholeMemoryBudgetIsServedButNotKept) {
  TileStoreOptions o;
  o.logger = &log;
  o.clock = &clock;
  o.memoryCacheBytes = 200;  // below the cost of one prepared road tile
  // A new template gives this store a memory cache of its own. Under the old one it could share
  // the cache that SetUp's store had already made with the default budget.
  provider = std::make_shared<FakeTileProvider>(QStringLiteral("fake://store%1/{z}/{x}/{y}").arg(++storeSerial));
  store = std::make_unique<TileStore>(Future<ByteCachePtr>::ready(cache), &executor, wanted, provider, o);
  auto f = store->obtain(key, CancellationToken::create(), 0);
  ASSERT_EQ(provider->size(), 1);
  provider->reply(0, TileResponse::data(roadTile("Bağdat Caddesi")));
  auto tile = wait(f);
  ASSERT_TRUE(tile);
  EXPECT_GT(tile->cost, 200);
  // The caller's pointer keeps the tile alive although the cache holds none.
  EXPECT_FALSE(store->peek(key)) << "an entry that alone outgrows the cache's budget is not cached";
}

namespace {

QByteArray fillTile(const char* layerName) {
  mvt_test::Layer l;
  l.name = QString::fromLatin1(layerName);
  l.extent = 4096;
  // The square reaches 64 units past the tile on each side, from -64 to 4160, so its edges lie
  // outside and the fill covers the whole image.
  l.add(3, mvt_test::geometry(3, {{{-64, -64}, {4160, -64}, {4160, 4160}, {-64, 4160}}}), {});
  return mvt_test::encodeTile({l});
}

// The share of a tile image's pixels of `colour`.
double shareOf(const QImage& img, QColor colour) {
  // Looks at every fourth pixel in both directions, so a 256 × 256 image gives 64 × 64 = 4096
  // samples. An empty image gives 0 instead of dividing by zero.
  long hits = 0, all = 0;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4, ++all) hits += QColor(img.pixel(x, y)) == colour;
  return all ? double(hits) / double(all) : 0;
}

}  // namespace

// On the map, through the program's own sources: a tile the decoder refuses is drawn from
// its ancestor in memory, and once the server mended it, the mended tile is drawn at the
// layer's next try, with no restart.
TEST_F(StoreTest, TheMapDrawsARefusedTilesAncestorThenTheMendedTile) {
  AppLifecycle lifecycle;
  auto style = std::make_shared<Style>();
  // Both fills cover the tile in different colours, so the colour of an image tells which data it
  // was drawn from: green for the zoom 13 tiles, blue for the mended ones, grey where neither was
  // drawn.
  style->theme = render_test::theme(
      R"([{"id":"bg","type":"background","paint":{"background-color":"#eeeeee"}},
          {"id":"land","type":"fill","source":"base","source-layer":"landuse","paint":{"fill-color":"#00aa00"}},
          {"id":"water","type":"fill","source":"base","source-layer":"water","paint":{"fill-color":"#0000ff"}}])",
      "refused@1#0");
  style->providers.byId = {{QStringLiteral("base"), provider}};
  bool mended = false;
  std::map<TileKey, int, TileKeyLess> asked;
  // Answers by zoom and counts the requests for each tile. It reads `mended` at each call, so the
  // server can be mended in the middle of the test.
  provider->answer = [&](const TileKey& k) -> std::optional<TileResponse> {
    ++asked[k];
    if (k.z == 13) return TileResponse::data(fillTile("landuse"));
    return TileResponse::data(mended ? fillTile("water") : tileOverItsKeyLimit(QStringLiteral("water")));
  };
  StyleTileSourcesOptions options;
  options.clock = &clock;
  options.logger = &log;
  options.diskCache = Future<ByteCachePtr>::ready(cache);
  VectorTileLayerConfig config = layerConfigForStyle(style, options);
  config.lifecycle = &lifecycle;
  VectorTileLayer layer(config);
  layer.setDevicePixelRatio(1);
  layer.attach();
  auto camera = [](double zoom) {
    MapCamera c;
    c.center = {41.0082, 28.9784};
    c.zoom = zoom;
    c.viewSize = {256, 256};
    return c;
  };
  // Every current tile shows `colour` over most of it.
  auto allShow = [&](QColor colour) {
    return velmora::test::waitUntil(
        [&] {
          clock.settle();
          // Without this an empty layer would pass, as the loop below would find no tile to object
          // to. Provisional images do not count, so the wait goes on until the final ones are
          // there.
          if (layer.tiles().empty()) return false;
          for (const auto& [k, t] : layer.tiles()) {
            if (!t->image || t->provisional || shareOf(t->image.image(), colour) < 0.9) return false;
          }
          return true;
        },
        5000);
  };
  const QColor land(0x00, 0xaa, 0x00), water(0x00, 0x00, 0xff);

  // Puts the zoom 13 tiles in memory, which the next step needs as ancestors for the refused ones.
  layer.build(camera(14));  // drawn from zoom 13 data
  ASSERT_TRUE(allShow(land));
  layer.build(camera(15));  // drawn from zoom 14 data, refused over the decoder's limits
  EXPECT_TRUE(allShow(land)) << "the ancestor stands in";
  std::vector<TileKey> refused;
  for (const auto& [k, n] : asked)
    if (k.z == 14) refused.push_back(k);
  ASSERT_FALSE(refused.empty());
  // One request each shows that a refused tile is not asked for again while its ancestor is shown.
  for (const TileKey& k : refused) EXPECT_EQ(asked[k], 1);

  mended = true;
  // The camera has not moved and build() is not called again; passing the delay is enough for the
  // layer to retry.
  clock.advanceMs(VectorTileLayer::kLoadRetryDelayMs);
  EXPECT_TRUE(allShow(water)) << "the mended tile is drawn at the next try";
  // Exactly one request more per tile, so the retry loaded each tile once.
  for (const TileKey& k : refused) EXPECT_EQ(asked[k], 2);
  // Shuts the layer down while the lifecycle, the style and the locals used by the provider's
  // answers still exist.
  layer.dispose();
}
