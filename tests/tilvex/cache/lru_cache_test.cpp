/*
 * Drives an LRU cache through its count limit, its cost limit and its eviction callback, then
 * checks the logger helpers. Most cache tests use the same options, where an entry's cost is its
 * own value and evictions are appended to a log, so the order of keys, the total cost and the log
 * can be checked against each other after each step.
 */
#include "tilvex/cache/lru_cache.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/tile_key.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tilvex;

namespace {
using Evicted = std::vector<std::pair<std::string, int>>;

// The callback keeps the raw log pointer, so the log has to outlive the cache; the tests declare
// it first.
LruCache<std::string, int>::Options costed(std::int64_t maxCost, Evicted* log) {
  LruCache<std::string, int>::Options o;
  o.maxCost = maxCost;
  o.costOf = [](const int& v) { return std::int64_t(v); };
  o.onEvict = [log](const std::string& k, const int& v) { log->emplace_back(k, v); };
  return o;
}
}  // namespace

TEST(LruCache, GetRefreshesRecency) {
  LruCache<std::string, int> c(2);
  c.put("a", 1);
  c.put("b", 2);
  EXPECT_EQ(c.get("a"), 1);
  // The read of "a" left "b" as the oldest of two entries, so the third key pushes "b" out. Keys
  // are listed oldest first.
  c.put("c", 3);
  EXPECT_EQ(c.keys(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(c.get("b"), std::nullopt);
}

TEST(LruCache, CostLimitKeepsTheLastEntry) {
  Evicted log;
  LruCache<std::string, int> c(10, costed(100, &log));
  c.put("k1", 60);
  // 60 + 60 = 120 exceeds 100, so the older entry goes and 60 remains.
  c.put("k2", 60);
  EXPECT_EQ(c.keys(), (std::vector<std::string>{"k2"}));
  EXPECT_EQ(c.totalCost(), 60);
  EXPECT_EQ(log, (Evicted{{"k1", 60}}));

  LruCache<std::string, int> big(10, costed(100, &log));
  // Five times the budget, yet it stays: cost alone does not evict the only entry.
  big.put("k3", 500);
  EXPECT_TRUE(big.contains("k3"));
  EXPECT_EQ(big.totalCost(), 500);

  // A count limit of 0 has no such exception: the entry is dropped at once and still reported.
  LruCache<std::string, int> zero(0, costed(100, &log));
  log.clear();
  zero.put("x", 1);
  EXPECT_TRUE(zero.isEmpty());
  EXPECT_EQ(log, (Evicted{{"x", 1}}));
}

TEST(LruCache, AStoreSkipsAnEntryOverTheWholeBudget) {
  Evicted log;
  LruCache<std::string, int> c(10, costed(100, &log));
  EXPECT_TRUE(c.putWithinBudget("a", 40));
  // 40 + 100 = 140 is over the budget, so "a" is evicted to make room.
  EXPECT_TRUE(c.putWithinBudget("b", 100)) << "an entry of exactly the budget still fits";
  EXPECT_EQ(c.keys(), (std::vector<std::string>{"b"}));
  log.clear();
  // Far over the budget: not cached, and the entries already there stay.
  EXPECT_FALSE(c.putWithinBudget("huge", 5000));
  EXPECT_FALSE(c.contains("huge"));
  EXPECT_EQ(c.keys(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(c.totalCost(), 100);
  EXPECT_TRUE(log.empty());
  // A key whose new value is too large loses its old value too.
  EXPECT_FALSE(c.putWithinBudget("b", 101));
  // 101 is over 100, so the new value is refused, and the eviction reports the old value, 100.
  EXPECT_TRUE(c.isEmpty());
  EXPECT_EQ(c.totalCost(), 0);
  EXPECT_EQ(log, (Evicted{{"b", 100}}));
  // put() keeps the rule that a lone oversized entry stays.
  c.put("lone", 5000);
  EXPECT_EQ(c.keys(), (std::vector<std::string>{"lone"}));
}

TEST(LruCache, ReplacingEvictsOnlyADifferentObject) {
  std::vector<std::pair<int, std::shared_ptr<int>>> log;
  LruCache<int, std::shared_ptr<int>>::Options o;
  o.onEvict = [&](const int& k, const std::shared_ptr<int>& v) {
    log.emplace_back(k, v);
  };
  LruCache<int, std::shared_ptr<int>> c(4, o);
  auto v = std::make_shared<int>(1);
  auto w = std::make_shared<int>(1);
  c.put(1, v);
  c.put(2, std::make_shared<int>(2));
  // Storing the same pointer again reports no eviction but does make key 1 the newest.
  c.put(1, v);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(c.keys(), (std::vector<int>{2, 1}));
  // Both objects hold 1, so a report here shows that identity is compared, not the pointed-to
  // value.
  c.put(1, w);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].second.get(), v.get());
  EXPECT_EQ(c.get(1)->get(), w.get());
}

TEST(LruCache, RemoveClearRemoveWhereAndSetMaxCost) {
  Evicted log;
  LruCache<std::string, int> c(10, costed(1000, &log));
  c.put("a", 10);
  c.put("b", 20);
  c.put("c", 30);
  // An explicit remove hands the value back instead of reporting an eviction.
  EXPECT_EQ(c.remove("b"), 20);
  EXPECT_EQ(c.remove("zz"), std::nullopt);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(c.totalCost(), 40);

  // "b" returns as a newer entry than "c". With "d" the total is 100, and removing 30 and 40
  // leaves 30.
  c.put("b", 20);
  c.put("d", 40);
  c.removeWhere([](const std::string&, const int& v) { return v >= 30; });
  EXPECT_EQ(log, (Evicted{{"c", 30}, {"d", 40}}));
  EXPECT_EQ(c.totalCost(), 30);

  log.clear();
  c.put("e", 50);  // a, b, e = 80
  // Evicts oldest first until the total fits: 80, then 70 without "a", then 50 without "b".
  c.setMaxCost(60);
  EXPECT_EQ(log, (Evicted{{"a", 10}, {"b", 20}}));
  EXPECT_EQ(c.totalCost(), 50);
  c.setMaxCost(1);
  EXPECT_EQ(c.size(), 1u);

  LruCache<std::string, int>* self = nullptr;
  std::vector<std::int64_t> costsSeen;
  LruCache<std::string, int>::Options o;
  o.costOf = [](const int& v) { return std::int64_t(v); };
  o.onEvict = [&](const std::string& k, const int&) {
    // Cost and size are summed so that a single 0 proves both were already zero when the callback
    // ran.
    costsSeen.push_back(self->totalCost() + std::int64_t(self->size()));
    log.emplace_back(k, 0);
  };
  LruCache<std::string, int> three(10, o);
  // Set before the first put, since the callback dereferences it.
  self = &three;
  three.put("x", 1);
  three.put("y", 2);
  three.put("z", 3);
  three.get("x");
  log.clear();
  three.clear();
  EXPECT_EQ(log, (Evicted{{"y", 0}, {"z", 0}, {"x", 0}}));
  EXPECT_EQ(costsSeen, (std::vector<std::int64_t>{0, 0, 0}));
}

TEST(Logger, ConsoleFormatAndMemoryLogger) {
  EXPECT_EQ(ConsoleLogger::warnLine("bad layer"), "WARN: bad layer");
  EXPECT_EQ(&loggerOr(nullptr), &defaultLogger());
  MemoryLogger m;
  loggerOr(&m).warn("w");
  loggerOr(&m).info("i");
  EXPECT_EQ(m.warnings, QStringList{"w"});
  EXPECT_EQ(m.infos, QStringList{"i"});
}
