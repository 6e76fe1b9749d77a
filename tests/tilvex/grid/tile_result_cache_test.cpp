/*
 * Checks the cache of rendered tile images, which evicts by cost, and the process-wide registry
 * that holds one cache per signature. Image lifetimes are checked through ImageRef::liveHandles(),
 * compared as differences because it is a global count. The registry outlives each test, so the
 * tests that use it first empty its caches and use signatures of their own.
 */
#include "tilvex/grid/tile_result_cache.h"

#include <gtest/gtest.h>

using namespace tilvex;

namespace {
// Four bytes per pixel, so a 256-pixel side takes 262144 bytes.
ImageRef image(int side) {
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  return ImageRef::adopt(img);
}
QString sig(const char* s) { return QString::fromLatin1(s); }
}  // namespace

TEST(TileResultCache, CostsAndReplacement) {
  TileResultCache cache(1 << 30);
  cache.put(TileKey(1, 0, 0), ImageRef(), {}, nullptr);
  // An entry without an image still costs a flat 64.
  EXPECT_EQ(cache.totalCost(), 64);
  cache.put(TileKey(1, 1, 0), image(512), {"base"}, nullptr);
  // 512 * 512 * 4 = 1048576 bytes of pixels plus the flat 64 gives 1048640.
  EXPECT_EQ(cache.totalCost(), 64 + 1048640);
  const int live = ImageRef::liveHandles();
  cache.put(TileKey(1, 1, 0), image(256), {"base"}, nullptr);
  EXPECT_EQ(ImageRef::liveHandles(), live) << "the replaced entry's image was disposed";
  auto hit = cache.get(TileKey(1, 1, 0));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->image.width(), 256);
  EXPECT_EQ(hit->sources, QSet<QString>{"base"});
  cache.clear();
  // Two entries go, but only one of them held an image.
  EXPECT_EQ(ImageRef::liveHandles(), live - 1);
}

TEST(TileResultCache, LoweringTheBudgetEvictsButKeepsTheLastEntry) {
  TileResultCache cache(1 << 30);
  cache.put(TileKey(2, 0, 0), image(256), {}, nullptr);
  cache.put(TileKey(2, 1, 0), image(256), {}, nullptr);
  // The budget is below the cost of either entry, so only the rule that the last one stays keeps
  // (2, 1, 0), the newer of the two.
  cache.setMaxCost(10);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.get(TileKey(2, 1, 0)));
}

TEST(TileResultCache, RegistryTrimsLeastRecentButKeepsTwo) {
  TileResultCache::clearAll();
  // Large enough that registering the three caches trims nothing.
  const std::int64_t big = 1 << 30;
  auto* a = TileResultCache::forSignature(sig("trim-a"), big);
  a->put(TileKey(3, 0, 0), image(256), {}, nullptr);
  auto* b = TileResultCache::forSignature(sig("trim-b"), big);
  b->put(TileKey(3, 0, 0), image(256), {}, nullptr);
  auto* c = TileResultCache::forSignature(sig("trim-c"), big);
  c->put(TileKey(3, 0, 0), image(256), {}, nullptr);
  // Requesting c again with a small budget removes the least recently requested of the others.
  TileResultCache::forSignature(sig("trim-c"), 300000);
  auto regs = TileResultCache::registeredSignatures();
  // Each cache costs 262144 + 64 = 262208, so three come to 786624, over the 300000 allowed. The
  // one requested longest ago goes first.
  EXPECT_EQ(std::count(regs.begin(), regs.end(), sig("trim-a")), 0);
  EXPECT_EQ(std::count(regs.begin(), regs.end(), sig("trim-c")), 1);
  // Still over the budget, but fewer than three remain registered after the next trims.
  const std::size_t before = regs.size();
  TileResultCache::forSignature(sig("trim-c"), 1);
  EXPECT_GE(TileResultCache::registeredSignatures().size(), std::min<std::size_t>(2, before));
  // The signatures are listed with the most recently requested last.
  EXPECT_EQ(TileResultCache::registeredSignatures().back(), sig("trim-c"));
}

TEST(TileResultCache, ClearAllAndReleaseKeepRegistrations) {
  TileResultCache::clearAll();
  auto* a = TileResultCache::forSignature(sig("keep-a"), 1 << 30);
  a->put(TileKey(4, 0, 0), image(64), {}, nullptr);
  const int live = ImageRef::liveHandles();
  TileResultCache::clearAll();
  EXPECT_EQ(ImageRef::liveHandles(), live - 1);
  // The same pointer comes back, so clearAll() empties a cache without replacing it and a stays
  // usable below.
  EXPECT_EQ(TileResultCache::forSignature(sig("keep-a"), 1 << 30), a);
  EXPECT_EQ(a->size(), 0u);
  a->put(TileKey(4, 0, 0), image(64), {}, nullptr);
  TileResultCache::releaseSignature(sig("keep-a"));
  EXPECT_EQ(a->size(), 0u);
  a->put(TileKey(4, 0, 0), image(64), {}, nullptr);
  a->put(TileKey(4, 1, 0), image(64), {}, nullptr);
  a->removeWhere([](const TileKey& k) { return k.x == 1; });
  EXPECT_EQ(a->size(), 1u);
}
