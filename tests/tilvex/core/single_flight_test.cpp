/*
 * Checks that concurrent calls for one key share a single task and that the key is freed when it
 * ends, by value, error or synchronous completion. The harness holds each task's promise, so a
 * test decides when a flight lands and can look at the state in between.
 */
#include "tilvex/core/single_flight.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

using namespace tilvex;

namespace {
// Both vectors grow once per task actually started, not per call, so index n in each belongs to
// the same flight and the size counts the starts.
struct Harness {
  SingleFlight<int, int> flight;
  std::vector<Promise<int>> started;
  std::vector<CancellationTokenPtr> tokens;
  Future<int> call(int key, CancellationTokenPtr token = nullptr) {
    return flight.run(
        key,
        [this](const CancellationTokenPtr& t) {
          tokens.push_back(t);
          started.emplace_back();
          return started.back().future();
        },
        std::move(token));
  }
};
}  // namespace

TEST(SingleFlight, MergesConcurrentCallsAndRestartsAfterCompletion) {
  Harness h;
  auto f1 = h.call(1);
  auto f2 = h.call(1);
  EXPECT_EQ(h.started.size(), 1u);
  EXPECT_TRUE(f1.sameAs(f2));
  h.started[0].setValue(7);
  ASSERT_TRUE(f1.isReady() && f2.isReady());
  EXPECT_EQ(f1.get(), 7);
  EXPECT_EQ(f2.get(), 7);
  EXPECT_FALSE(h.flight.isRunning(1));
  auto f3 = h.call(1);
  EXPECT_EQ(h.started.size(), 2u);
  EXPECT_FALSE(f3.isReady());
}

TEST(SingleFlight, CallersSeeCleanupDone) {
  Harness h;
  auto f = h.call(3);
  // Starts as true so the test also fails if the continuation never runs.
  bool runningSeen = true;
  f.then(nullptr, [&](const Future<int>&) { runningSeen = h.flight.isRunning(3); });
  h.started[0].setValue(1);
  EXPECT_FALSE(runningSeen);
}

TEST(SingleFlight, TaskTokenIsTheJoinOfCallers) {
  Harness h;
  auto a = CancellationToken::create();
  auto b = CancellationToken::create();
  h.call(1, a);
  h.call(1, b);
  a->cancel();
  // One caller still wants the result, so the shared task goes on; it is cancelled once both have
  // given up.
  EXPECT_FALSE(h.tokens[0]->isCancelled());
  b->cancel();
  EXPECT_TRUE(h.tokens[0]->isCancelled());

  auto c = CancellationToken::create();
  h.call(2, c);
  // A caller without a token can never cancel, so it keeps this flight alive whatever the other
  // does.
  h.call(2);
  c->cancel();
  EXPECT_FALSE(h.tokens[1]->isCancelled());
}

TEST(SingleFlight, ErrorsReachEveryCallerAndFreeTheKey) {
  Harness h;
  auto f1 = h.call(1);
  auto f2 = h.call(1);
  h.started[0].setError(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_TRUE(f1.hasError());
  EXPECT_THROW(f2.get(), std::runtime_error);
  h.call(1);
  EXPECT_EQ(h.started.size(), 2u);

  SingleFlight<int, int> thrower;
  // The task throws before returning a future; the caller gets a failed future rather than the
  // exception, and the key is free.
  auto f = thrower.run(5, [](const CancellationTokenPtr&) -> Future<int> { throw std::runtime_error("x"); });
  EXPECT_TRUE(f.hasError());
  EXPECT_FALSE(thrower.isRunning(5));
}

TEST(SingleFlight, ClearLeavesRunningTaskAndKeepsNewerFlight) {
  Harness h;
  auto first = h.call(1);
  h.flight.clear();
  auto second = h.call(1);
  EXPECT_EQ(h.started.size(), 2u);
  // The cleared flight still answers its caller, but its completion must not remove the newer
  // flight under the same key.
  h.started[0].setValue(1);
  EXPECT_EQ(first.get(), 1);
  EXPECT_TRUE(h.flight.isRunning(1));
  h.started[1].setValue(2);
  EXPECT_EQ(second.get(), 2);
  EXPECT_FALSE(h.flight.isRunning(1));
}

TEST(SingleFlight, SynchronousTaskAndLateContinuationPosted) {
  SingleFlight<int, int> sf;
  auto f = sf.run(1, [](const CancellationTokenPtr&) { return Future<int>::ready(9); });
  EXPECT_EQ(f.get(), 9);
  EXPECT_FALSE(sf.isRunning(1));
  QObject ctx;
  bool ran = false;
  // The future is already settled, yet with a context object the continuation waits for the event
  // loop instead of running inside this call.
  f.then(&ctx, [&](const Future<int>&) { ran = true; });
  EXPECT_FALSE(ran);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}
