#include "tilvex/store/tile_store.h"

#include "tilvex/mvt/mvt_decoder.h"

#include "support/fake_http_client.h"
#include "support/mvt_encoder.h"
#include "support/tilvex_fake_provider.h"

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

QByteArray roadTile(const QString& name) {
  mvt_test::Layer roads;
  roads.name = QStringLiteral("roads");
  roads.extent = 4096;
  roads.add(2, mvt_test::geometry(2, {{{0, 0}, {100, 100}}}), {{"name", mvt_test::Value::str(name)}});
  return mvt_test::encodeTile({roads});
}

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
  std::unique_ptr<TileStore> store;
  TileKey key{14, 9000, 6000};

  void SetUp() override { store = make(); }
  void TearDown() override {
    provider->cancelPending();
    spinEvents();
  }
  std::unique_ptr<TileStore> make() {
    TileStoreOptions o;
    o.logger = &log;
    o.clock = &clock;
    return std::make_unique<TileStore>(Future<ByteCachePtr>::ready(cache), &executor, wanted, provider, o);
  }
  QString diskKey() const { return store->loader().cacheKeyOf(key); }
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
  EXPECT_EQ(ta, wait(b));
  ASSERT_TRUE(ta->layer("roads"));
  EXPECT_TRUE(cache->entries.contains(diskKey())) << "prepared bytes are written";
  EXPECT_EQ(store->obtain(key, nullptr, 0).get(), ta);
  EXPECT_EQ(provider->size(), 1);
}

TEST_F(StoreTest, BytesThatDoNotDecodeNeverBecomeAnEntryAndAreThrottled) {
  auto f = store->obtain(key, CancellationToken::create(), 0);
  provider->reply(0, TileResponse::data("<html><body>Wi-Fi login</body></html>"));
  EXPECT_FALSE(wait(f));
  EXPECT_FALSE(cache->entries.contains(diskKey()));
  EXPECT_TRUE(store->obtain(key, nullptr, 0).isReady());
  EXPECT_EQ(provider->size(), 1) << "throttled: no second load";
  clock.advance(15000);
  store->obtain(key, nullptr, 0);
  EXPECT_EQ(provider->size(), 2);
}

// A tile whose key table costs more than the decoder allows: it decodes, but as nothing.
QByteArray tileOverItsKeyLimit() {
  mvt_test::ProtoWriter layer;
  layer.stringField(1, QStringLiteral("roads"));
  for (std::size_t i = 0; i <= mvt_decoder::kMinTableCost / mvt_decoder::keyCost(1); ++i) layer.bytesField(3, "k");
  mvt_test::ProtoWriter tile;
  tile.bytesField(3, layer.bytes());
  return tile.bytes();
}

TEST_F(StoreTest, BytesOverTheDecodersLimitsAreNeverCached) {
  // Fetched: served as an empty tile, never written to disk, so a mended server is asked
  // again once the tile leaves memory.
  auto f = store->obtain(key, CancellationToken::create(), 0);
  provider->reply(0, TileResponse::data(tileOverItsKeyLimit()));
  auto tile = wait(f);
  ASSERT_TRUE(tile);
  EXPECT_TRUE(tile->overLimit);
  EXPECT_FALSE(tile->layer("roads"));
  EXPECT_FALSE(cache->entries.contains(diskKey()));
  // Already on disk (kept by an earlier version): the entry goes.
  const TileKey other{14, 9001, 6000};
  const QString otherDiskKey = store->loader().cacheKeyOf(other);
  cache->entries.insert(otherDiskKey, {tileOverItsKeyLimit(), false});
  auto g = store->obtain(other, CancellationToken::create(), 0);
  ASSERT_TRUE(wait(g));
  EXPECT_EQ(provider->size(), 1) << "read from disk";
  EXPECT_FALSE(cache->entries.contains(otherDiskKey));
}

TEST_F(StoreTest, BrokenDiskEntryIsRemoved) {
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
  for (int i = 0; i < 10 && refreshed.empty(); ++i) spinEvents(1);
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_NE(store->peek(key), old);
  EXPECT_EQ(cache->entries[diskKey()].bytes, roadTile("Yeni Sokak"));
  EXPECT_FALSE(cache->entries[diskKey()].stale);
}

TEST_F(StoreTest, SignaturesAndSharedMemory) {
  WantedLayers w{{QStringLiteral("water"), std::nullopt},
                 {QStringLiteral("roads"), QSet<QString>{QStringLiteral("name"), QStringLiteral("class")}}};
  EXPECT_EQ(TileStore::_memorySignature("K", w), QStringLiteral("K|roads:class,name|water:*"));
  auto other = make();
  EXPECT_EQ(&other->memory(), &store->memory());
  wanted = {{QStringLiteral("roads"), QSet<QString>{}}};
  auto third = make();
  EXPECT_NE(&third->memory(), &store->memory());
}

TEST_F(StoreTest, DataKeys) {
  EXPECT_EQ(*store->dataKeyFor(TileKey(15, 100, 200)), TileKey(14, 50, 100));
  EXPECT_EQ(*store->dataKeyFor(TileKey(16, 1000, 2000)), TileKey(14, 250, 500));
}

TEST_F(StoreTest, DisposedWhilePreparingCachesNothing) {
  auto f = store->obtain(key, CancellationToken::create(), 0);
  provider->reply(0, TileResponse::data(roadTile("x")));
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
  provider = std::make_shared<FakeTileProvider>(QStringLiteral("fake://store%1/{z}/{x}/{y}").arg(++storeSerial));
  store = std::make_unique<TileStore>(Future<ByteCachePtr>::ready(cache), &executor, wanted, provider, o);
  auto f = store->obtain(key, CancellationToken::create(), 0);
  ASSERT_EQ(provider->size(), 1);
  provider->reply(0, TileResponse::data(roadTile("Bağdat Caddesi")));
  auto tile = wait(f);
  ASSERT_TRUE(tile);
  EXPECT_GT(tile->cost, 200);
  EXPECT_FALSE(store->peek(key)) << "an entry that alone outgrows the cache's budget is not cached";
}
