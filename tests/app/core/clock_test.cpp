/*
 * Checks the manual clock, its timers, and the tasks and shared operations that settle without
 * real waiting. Time moves only through advance(), which runs the timers falling due on the way.
 * Tasks settle through their Promise, and the context object passed with a continuation decides
 * whether it may still run.
 */
#include "core/async.h"
#include "core/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

TEST(ManualClock, FiresTimersInTimeOrderAndMovesNow) {
  ManualClock clock;
  QObject owner;
  std::vector<int> fired;
  const QDateTime start = clock.now();
  clock.singleShot(300, &owner, [&] { fired.push_back(300); });
  // Registered second but due first; during its callback now() shows the timer's own due time, not
  // the end of the advance.
  clock.singleShot(100, &owner, [&] {
    fired.push_back(100);
    EXPECT_EQ(clock.now(), start.addMSecs(100));
  });
  clock.advance(99);
  EXPECT_TRUE(fired.empty());
  clock.advance(1000);
  EXPECT_EQ(fired, (std::vector<int>{100, 300}));
  EXPECT_EQ(clock.now(), start.addMSecs(1099));
}

TEST(ManualClock, RepeatingTimerAndStopAndOwnerDeath) {
  ManualClock clock;
  int ticks = 0;
  auto* owner = new QObject;
  auto* timer = new Timer(clock, owner);
  QObject::connect(timer, &Timer::timeout, [&] { ++ticks; });
  timer->start(30000);
  // Ticks fall at 30, 60 and 90 s, so 95 s gives three.
  clock.advance(95000);
  EXPECT_EQ(ticks, 3);
  timer->stop();
  clock.advance(60000);
  EXPECT_EQ(ticks, 3);
  timer->start();
  delete owner;  // the timer dies with its owner and never fires again
  EXPECT_EQ(clock.pendingTimers(), 0);
  clock.advance(60000);
  EXPECT_EQ(ticks, 3);
}

TEST(Task, ContinuationsRunOnceAndNeverAfterOwnerDies) {
  Promise<int> promise;
  Task<int> task = promise.task();
  int seen = 0;
  auto* gone = new QObject;
  QObject alive;
  // The 1000 would make a wrongly run continuation stand out in the sum.
  task.then(gone, [&](const Task<int>&) { seen += 1000; });
  task.then(&alive, [&](const Task<int>& t) { seen += t.get(); });
  delete gone;
  promise.resolve(7);
  promise.resolve(9);  // ignored: settles once
  EXPECT_EQ(seen, 7);
  // Attaching to a settled task posts the continuation instead of re-entering.
  task.then(&alive, [&](const Task<int>& t) { seen += t.get(); });
  EXPECT_EQ(seen, 7);
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, 14);
}

TEST(Task, FailureIsRethrownAndNextChains) {
  Promise<int> promise;
  QObject ctx;
  Task<QString> chained = promise.task().next(&ctx, [](const Task<int>& t) {
    return QString::number(t.get() * 2);
  });
  Task<void> failing = promise.task().next(&ctx, [](const Task<int>&) {
    throw std::runtime_error("boom");
  });
  // One value settles both chains: the first returns 42, while the exception thrown in the second
  // becomes its failure.
  promise.resolve(21);
  ASSERT_TRUE(chained.isOk());
  EXPECT_EQ(chained.get(), QStringLiteral("42"));
  ASSERT_TRUE(failing.isFailed());
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(SingleFlight, SharesOneOperationUntilItSettles) {
  SingleFlight<int> flight;
  int starts = 0;
  Promise<int> first;
  auto start = [&] {
    ++starts;
    return first.task();
  };
  Task<int> a = flight.run(start);
  Task<int> b = flight.run(start);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(a == b);
  first.resolve(1);
  // Settling frees the slot, so the next run() starts a new operation.
  EXPECT_FALSE(flight.running());
  Promise<int> second;
  flight.run([&] {
    ++starts;
    return second.task();
  });
  EXPECT_EQ(starts, 2);
}
