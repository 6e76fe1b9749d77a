#include "tilvex/core/buffer_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace tilvex;

TEST(BufferPool, RoundedSizesHoldTheRequestWithLittleWaste) {
  for (std::size_t bytes : {std::size_t(1), std::size_t(100), buffer_pool::kMinPooledBytes - 1,
                            buffer_pool::kMinPooledBytes, buffer_pool::kMinPooledBytes + 1, std::size_t(20000),
                            std::size_t(65536), std::size_t(65537), std::size_t(1000003),
                            buffer_pool::kMaxPooledBytes, buffer_pool::kMaxPooledBytes + 1}) {
    const std::size_t rounded = buffer_pool::roundedSize(bytes);
    EXPECT_GE(rounded, bytes) << bytes;
    EXPECT_LE(rounded, bytes + bytes / 4) << bytes;
    // A rounded size is its own rounding, so what is given back lands in the same class.
    EXPECT_EQ(buffer_pool::roundedSize(rounded), rounded) << bytes;
  }
  EXPECT_EQ(buffer_pool::roundedSize(100), 100u);
}

TEST(BufferPool, GivenBuffersAreHandedOutAgainWithinTheCap) {
  const std::size_t bytes = 40000;
  const std::size_t before = buffer_pool::cachedBytes();
  void* a = buffer_pool::take(bytes);
  std::memset(a, 0xAB, buffer_pool::roundedSize(bytes));  // the whole rounded size is usable
  buffer_pool::give(a, bytes);
  EXPECT_EQ(buffer_pool::cachedBytes(), before + buffer_pool::roundedSize(bytes));
  // Any request of the same class gets that buffer back.
  void* b = buffer_pool::take(bytes - 100);
  EXPECT_EQ(b, a);
  EXPECT_EQ(buffer_pool::cachedBytes(), before);
  buffer_pool::give(b, bytes - 100);

  // Past the cap, buffers go back to the allocator.
  std::vector<void*> many;
  const std::size_t big = 1u << 20;
  for (std::size_t i = 0; i < 2 * buffer_pool::kMaxCachedBytes / big; ++i) many.push_back(buffer_pool::take(big));
  for (void* p : many) buffer_pool::give(p, big);
  EXPECT_LE(buffer_pool::cachedBytes(), buffer_pool::kMaxCachedBytes + buffer_pool::kMaxCachedLargeBytes);
  buffer_pool::give(nullptr, big);
}

TEST(BufferPool, LargeBuffersAreKeptWithinTheirOwnCap) {
  // The arrays of the densest real tiles: several megabytes each, handed out again tile
  // after tile rather than faulted in afresh.
  const std::size_t large = 9'700'000;
  const std::size_t before = buffer_pool::cachedBytes();
  void* a = buffer_pool::take(large);
  std::memset(a, 0xCD, buffer_pool::roundedSize(large));
  buffer_pool::give(a, large);
  EXPECT_EQ(buffer_pool::cachedBytes(), before + buffer_pool::roundedSize(large));
  void* b = buffer_pool::take(large - 1000);
  EXPECT_EQ(b, a);
  EXPECT_EQ(buffer_pool::cachedBytes(), before);

  // Past their cap, large buffers go back to the allocator; the small ones' room is theirs.
  std::vector<void*> many{b};
  while (many.size() * buffer_pool::roundedSize(large) <= 2 * buffer_pool::kMaxCachedLargeBytes) {
    many.push_back(buffer_pool::take(large));
  }
  for (void* p : many) buffer_pool::give(p, large);
  EXPECT_LE(buffer_pool::cachedBytes(), before + buffer_pool::kMaxCachedLargeBytes);
  EXPECT_GE(buffer_pool::cachedBytes(), before + buffer_pool::kMaxCachedLargeBytes - buffer_pool::roundedSize(large));
  // Beyond the largest pooled size nothing is kept.
  const std::size_t kept = buffer_pool::cachedBytes();
  buffer_pool::give(buffer_pool::take(buffer_pool::kMaxPooledBytes + 1), buffer_pool::kMaxPooledBytes + 1);
  EXPECT_EQ(buffer_pool::cachedBytes(), kept);
}

TEST(BufferPool, ThreadsTakeAndGiveAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        const std::size_t bytes = buffer_pool::kMinPooledBytes + std::size_t((i * 7919 + t) % 200000);
        auto* p = static_cast<unsigned char*>(buffer_pool::take(bytes));
        p[0] = p[bytes - 1] = static_cast<unsigned char>(t);
        buffer_pool::give(p, bytes);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(buffer_pool::cachedBytes(), buffer_pool::kMaxCachedBytes + buffer_pool::kMaxCachedLargeBytes);
}
