/*
 * Checks that continuations run in the order they were added, and are released if their promise is
 * never settled.
 */
#include "tilvex/core/future.h"

#include <gtest/gtest.h>

using namespace tilvex;

TEST(Future, DroppedUnsettledPromiseFreesItsContinuations) {
  auto sentinel = std::make_shared<int>(7);
  std::weak_ptr<int> watch = sentinel;
  {
    Promise<int> p;
    p.future().then(nullptr, [sentinel](const Future<int>&) {});
  }
  // The continuation's captured copy would be the only owner left, so the weak pointer expires
  // only if that was freed.
  sentinel.reset();
  EXPECT_TRUE(watch.expired()) << "the continuation and what it captured are gone";
}

TEST(Future, PendingContinuationsRunInOrderWhenSettled) {
  Promise<int> p;
  std::vector<int> seen;
  p.future().then(nullptr, [&](const Future<int>& f) { seen.push_back(f.get()); });
  p.future().then(nullptr, [&](const Future<int>& f) { seen.push_back(f.get() * 2); });
  p.setValue(3);
  EXPECT_EQ(seen, (std::vector<int>{3, 6}));
}
