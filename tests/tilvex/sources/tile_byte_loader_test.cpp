/*
 * Tests the loader that stands between a tile store and its two sources of bytes, the disk cache
 * and the provider. A load asks the disk first, then the provider, and after a provider failure
 * the disk once more. Loaded bytes are handed back unwritten: the caller decodes them and then
 * calls keep() or discard(). A refresh compares the provider's answer with bytes the caller
 * already holds. Failures throttle by key, with loads and refreshes timed separately on the
 * hand-advanced clock.
 */
#include "tilvex/sources/tile_byte_loader.h"

#include "support/tilvex_fake_provider.h"

#include <gtest/gtest.h>

using namespace tilvex;
using Kind = TileBytesResult::Kind;

namespace {

struct LoaderTest : ::testing::Test {
  std::shared_ptr<FakeTileProvider> provider = std::make_shared<FakeTileProvider>();
  std::shared_ptr<MemoryByteCache> cache = std::make_shared<MemoryByteCache>();
  ManualEngineClock clock;
  // Built from the provider, cache and clock, so it must be declared after them. The cache future
  // is already ready, so disk reads finish within the call.
  TileByteLoader loader{provider, Future<ByteCachePtr>::ready(cache), &clock};
  TileKey key{14, 9000, 6000};
  // The disk key is the provider's template with its placeholders left in, followed by the tile's
  // z, x and y.
  QString text = QStringLiteral("fake://tiles/{z}/{x}/{y}/14/9000/6000");
  bool disposed = false;
  void TearDown() override { provider->cancelPending(); }

  Future<TileBytesResult> load() {
    // The callback reads the member when the loader calls it, so a test can set `disposed` while
    // the load is under way.
    return loader.load(key, CancellationToken::create(), [this] { return disposed; });
  }
  static TileBytesResult got(const Future<TileBytesResult>& f) {
    EXPECT_TRUE(f.isReady());
    return f.isReady() ? f.get() : TileBytesResult::unavailable();
  }
};

TEST_F(LoaderTest, DiskKey) { EXPECT_EQ(loader.cacheKeyOf(key), text); }

TEST_F(LoaderTest, DiskEntriesAnswerWithoutTheProvider) {
  struct Case {
    QByteArray bytes;
    bool stale;
    Kind kind;
  };
  for (const Case& c : {Case{"tile", false, Kind::Loaded}, Case{"tile", true, Kind::Loaded}, Case{"", true, Kind::Absent},
                        Case{"", false, Kind::Absent}}) {
    // Each round overwrites the same key, so a result remembered from the round before would show.
    // Empty bytes mean a tile known to be absent, and the stale mark is passed on for those as
    // well.
    cache->entries.insert(text, {c.bytes, c.stale});
    const auto r = got(load());
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.stale, c.stale);
    EXPECT_EQ(r.bytes, c.bytes);
  }
  EXPECT_EQ(provider->size(), 0);
}

TEST_F(LoaderTest, FreshBytesWaitForTheCallerBeforeTheyAreCached) {
  auto f = load();
  ASSERT_EQ(provider->size(), 1);
  provider->reply(0, TileResponse::data("<html>portal</html>"));
  const auto r = got(f);
  EXPECT_EQ(r.kind, Kind::Loaded);
  EXPECT_FALSE(r.fromDisk);
  // The loader cannot tell a portal page from a tile. If it wrote at this point, undecodable bytes
  // would be served from disk on the next load.
  EXPECT_FALSE(cache->entries.contains(text)) << "nothing is written before the bytes decoded";
  loader.keep(key, r.bytes);
  EXPECT_TRUE(cache->entries.contains(text));
  loader.discard(key);
  EXPECT_FALSE(cache->entries.contains(text));
}

TEST_F(LoaderTest, AbsentTilesAreStoredEmpty) {
  auto f = load();
  provider->reply(0, TileResponse::notFound());
  EXPECT_EQ(got(f).kind, Kind::Absent);
  ASSERT_TRUE(cache->entries.contains(text));
  // The empty entry records the absence, so the next load is answered from disk. There is nothing
  // to decode, so the loader writes it without waiting for keep().
  EXPECT_TRUE(cache->entries[text].bytes.isEmpty());
}

TEST_F(LoaderTest, FailureWithNothingOnDiskThrottlesFor15s) {
  auto f = load();
  provider->reply(0, TileResponse::error());
  EXPECT_EQ(got(f).kind, Kind::Unavailable);
  EXPECT_TRUE(loader.throttled(key));
  // The throttle holds through 14999 ms and ends at exactly 15000.
  clock.advance(14999);
  EXPECT_TRUE(loader.throttled(key));
  clock.advance(1);
  EXPECT_FALSE(loader.throttled(key));
}

TEST_F(LoaderTest, FailureServesDiskBytesAsNotStaleAndStaysThrottled) {
  // An expired entry is served stale without asking; here the stale read itself is
  // skipped by a cache that only shows the entry after the provider failed.
  auto f = load();
  cache->entries.insert(text, {"old", true});
  provider->reply(0, TileResponse::error());
  const auto r = got(f);
  EXPECT_EQ(r.kind, Kind::Loaded);
  EXPECT_EQ(r.bytes, QByteArray("old"));
  // The entry is marked stale on disk, yet the result is not. A stale result is what makes
  // TileStore ask for a refresh, and the source has just failed.
  EXPECT_FALSE(r.stale);
  EXPECT_TRUE(r.fromDisk);
  EXPECT_TRUE(loader.throttled(key));
}

TEST_F(LoaderTest, CancelledAndDisposed) {
  auto f = load();
  provider->reply(0, TileResponse::cancelled());
  EXPECT_EQ(got(f).kind, Kind::Unavailable);
  // A cancellation is not a failure, so the key may be asked for again at once.
  EXPECT_FALSE(loader.throttled(key));
  EXPECT_EQ(cache->puts, 0);

  auto g = load();
  // Disposal changes what the caller gets, not what is learned: the absence still reaches the
  // cache, which makes the one put.
  disposed = true;
  provider->reply(1, TileResponse::notFound());
  EXPECT_EQ(got(g).kind, Kind::Unavailable);
  EXPECT_EQ(cache->puts, 1) << "the answer is still written";
}

TEST_F(LoaderTest, NoDiskCache) {
  // The cache future resolves to null, and the disposed callback is null too; the absence is
  // reported although it cannot be stored.
  TileByteLoader bare(provider, Future<ByteCachePtr>::ready(nullptr), &clock);
  auto f = bare.load(key, CancellationToken::create(), nullptr);
  provider->reply(0, TileResponse::notFound());
  EXPECT_EQ(got(f).kind, Kind::Absent);
}

TEST_F(LoaderTest, RefreshOutcomes) {
  // unchanged bytes: none, and the entry is rewritten
  cache->entries.insert(text, {"same", true});
  auto same = loader.refresh(key, "same", CancellationToken::create(), nullptr);
  provider->reply(0, TileResponse::data("same"));
  ASSERT_TRUE(same.isReady());
  // An empty result means nothing changed for the caller. Rewriting the entry clears its stale
  // mark, so the same bytes count as fresh again.
  EXPECT_FALSE(same.get());
  EXPECT_FALSE(cache->entries[text].stale);

  // different bytes: loaded, not yet written
  auto changed = loader.refresh(key, "same", CancellationToken::create(), nullptr);
  provider->reply(1, TileResponse::data("new"));
  ASSERT_TRUE(changed.get());
  EXPECT_EQ(changed.get()->bytes, QByteArray("new"));
  // As with a load, the new bytes wait for the caller to decode them; until then the old entry
  // stays.
  EXPECT_EQ(cache->entries[text].bytes, QByteArray("same"));

  // disappeared
  auto gone = loader.refresh(key, "same", CancellationToken::create(), nullptr);
  provider->reply(2, TileResponse::notFound());
  ASSERT_TRUE(gone.get());
  EXPECT_EQ(gone.get()->kind, Kind::Absent);

  // already known absent
  auto still = loader.refresh(key, QByteArray(), CancellationToken::create(), nullptr);
  provider->reply(3, TileResponse::notFound());
  // Empty known bytes stand for an absent tile, so a second "not found" is no change.
  EXPECT_FALSE(still.get());
}

TEST_F(LoaderTest, OneRefreshAtATimeAndRefreshFailuresThrottleOnlyRefreshes) {
  auto first = loader.refresh(key, "old", CancellationToken::create(), nullptr);
  auto second = loader.refresh(key, "old", CancellationToken::create(), nullptr);
  EXPECT_EQ(provider->size(), 1);
  ASSERT_TRUE(second.isReady());
  // While a refresh for the key is running, another ends at once with nothing and sends no
  // request.
  EXPECT_FALSE(second.get());
  provider->reply(0, TileResponse::error());
  EXPECT_EQ(first.get()->kind, Kind::Unavailable);
  EXPECT_FALSE(loader.throttled(key)) << "a refresh failure never throttles loads";

  // The refresh failed at 0 ms. At 10000 another refresh is refused while a load still asks, and
  // at 10000 + 5000 = 15000 refreshes are let through again.
  clock.advance(10000);
  auto early = loader.refresh(key, "old", CancellationToken::create(), nullptr);
  EXPECT_FALSE(early.get());
  EXPECT_EQ(provider->size(), 1);
  auto load1 = load();
  EXPECT_EQ(provider->size(), 2) << "loads still ask";
  provider->reply(1, TileResponse::data("x"));
  clock.advance(5000);
  loader.refresh(key, "old", CancellationToken::create(), nullptr);
  EXPECT_EQ(provider->size(), 3);
}

TEST_F(LoaderTest, ExpiredBytes) {
  // Bytes come back only for an entry marked stale; a missing entry and a fresh one both give
  // nothing.
  EXPECT_FALSE(loader.expiredBytes(key).get());
  cache->entries.insert(text, {"fresh", false});
  EXPECT_FALSE(loader.expiredBytes(key).get());
  cache->entries.insert(text, {"old", true});
  EXPECT_EQ(*loader.expiredBytes(key).get(), QByteArray("old"));
}

}  // namespace
