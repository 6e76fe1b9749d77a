/*
 * Tests the store that turns tile bytes into decoded images and keeps them in memory. obtain()
 * goes through the store's TileByteLoader to the disk cache or the fake provider, decodes the
 * answer, and only then lets the bytes reach the disk. A null image stands for an absent, refused
 * or throttled tile alike, so the tests tell these apart through knownAbsent(), throttled() and
 * the request count.
 */
#include "tilvex/store/raster_tile_store.h"

#include "support/fake_http_client.h"
#include "support/mvt_encoder.h"
#include "support/tilvex_fake_provider.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

QByteArray png(int size, QColor colour = Qt::blue) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return out;
}

// Memory caches are cleared through a static call, so they do not belong to one store. A new
// template for each test keeps images of an earlier test from answering.
int rasterSerial = 0;

struct RasterTest : ::testing::Test {
  std::shared_ptr<FakeTileProvider> provider =
      std::make_shared<FakeTileProvider>(QStringLiteral("fake://raster%1/{z}/{x}/{y}").arg(++rasterSerial));
  std::shared_ptr<MemoryByteCache> cache = std::make_shared<MemoryByteCache>();
  ManualEngineClock clock;
  MemoryLogger log;
  std::unique_ptr<RasterTileStore> store;
  TileKey key{10, 5, 6};

  void SetUp() override { store = make(256); }
  void TearDown() override { provider->cancelPending(); }
  std::unique_ptr<RasterTileStore> make(int tileSize) {
    RasterTileStoreOptions o;
    o.logger = &log;
    o.clock = &clock;
    return std::make_unique<RasterTileStore>(Future<ByteCachePtr>::ready(cache), RasterTileSource{provider, tileSize}, o);
  }
  QString diskKey() const { return store->loader().cacheKeyOf(key); }
};

TEST_F(RasterTest, JoinedLoadsDecodeOnceAndCacheDecodedBytes) {
  auto a = store->obtain(key, CancellationToken::create());
  auto b = store->obtain(key, CancellationToken::create());
  ASSERT_EQ(provider->size(), 1);
  // The image is gzipped on the way in, so the store has to unpack it before decoding.
  provider->reply(0, TileResponse::data(mvt_test::gzip(png(256))));
  ASSERT_TRUE(a.get() && b.get());
  EXPECT_EQ(a.get()->image.size(), QSize(256, 256));
  EXPECT_TRUE(cache->entries.contains(diskKey()));
  // The cost is the decoded size, 256 × 256 pixels of 4 bytes = 262144, counted once for both
  // callers.
  EXPECT_EQ(store->memory().totalCost(), 256 * 256 * 4);
  RasterTileStore::clearMemoryCaches();
  EXPECT_EQ(store->memory().totalCost(), 0);
  EXPECT_EQ(a.get()->image.size(), QSize(256, 256)) << "handles given out stay valid";
}

TEST_F(RasterTest, UndecodableBytesAreNeitherCachedNorRetriedAtOnce) {
  auto f = store->obtain(key, CancellationToken::create());
  provider->reply(0, TileResponse::data("<html>captive portal</html>"));
  EXPECT_FALSE(f.get());
  EXPECT_FALSE(cache->entries.contains(diskKey()));
  // The provider's answer was a success as far as the loader could see, so this throttle comes
  // from the failed decode.
  EXPECT_TRUE(store->loader().throttled(key));
}

// An image over the limits is a failed load: kept neither in memory nor on disk, the key
// waits, and the source asked again then may have mended it.
TEST_F(RasterTest, OversizedImagesAreRefusedAsAFailedLoad) {
  const QByteArray oversized = png(2049);
  EXPECT_FALSE(RasterTileStore::decodeImage(oversized));
  EXPECT_TRUE(RasterTileStore::decodeImage(png(512)));
  auto f = store->obtain(key, CancellationToken::create());
  provider->reply(0, TileResponse::data(oversized));
  EXPECT_FALSE(f.get());
  EXPECT_FALSE(store->peek(key));
  EXPECT_FALSE(cache->entries.contains(diskKey()));
  EXPECT_FALSE(store->obtain(key, CancellationToken::create()).get());
  EXPECT_EQ(provider->size(), 1) << "the key waits";
  // Waits out the whole delay, after which the same key loads normally; the refusal leaves no
  // lasting mark on it.
  clock.advance(TileByteLoader::errorRetryDelayMs);
  auto g = store->obtain(key, CancellationToken::create());
  ASSERT_EQ(provider->size(), 2);
  provider->reply(1, TileResponse::data(png(256)));
  ASSERT_TRUE(g.get());
  EXPECT_EQ(g.get()->image.size(), QSize(256, 256));
  EXPECT_TRUE(store->peek(key));
  EXPECT_TRUE(cache->entries.contains(diskKey()));
  // on disk already: the entry goes
  const TileKey other{10, 6, 6};
  const QString otherDiskKey = store->loader().cacheKeyOf(other);
  cache->entries.insert(otherDiskKey, {oversized, false});
  EXPECT_FALSE(store->obtain(other, CancellationToken::create()).get());
  EXPECT_EQ(provider->size(), 2) << "read from disk";
  // Left in place, the entry would be read and refused again at each load. With it gone, the
  // source is asked once the throttle ends.
  EXPECT_FALSE(cache->entries.contains(otherDiskKey));
  EXPECT_TRUE(store->loader().throttled(other));
}

TEST_F(RasterTest, AbsentKeysAndDataKeys) {
  auto f = store->obtain(key, CancellationToken::create());
  provider->reply(0, TileResponse::notFound());
  EXPECT_FALSE(f.get());
  // The null image alone could also mean a failure; this is what stops the next obtain from asking
  // again.
  EXPECT_TRUE(store->knownAbsent(key));
  store->obtain(key, nullptr);
  EXPECT_EQ(provider->size(), 1);
  EXPECT_EQ(*store->dataKeyFor(TileKey(10, 5, 6)), TileKey(10, 5, 6));
  auto big = make(512);
  // A 512-pixel source serves the map tile from one zoom lower, halving x and y: 5 / 2 = 2 and 6 /
  // 2 = 3.
  EXPECT_EQ(*big->dataKeyFor(TileKey(10, 5, 6)), TileKey(9, 2, 3));
}

}  // namespace
