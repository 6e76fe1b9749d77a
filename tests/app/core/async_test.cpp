#include "core/async.h"
#include "core/background.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A value that tells whether it was copied or moved.
struct Tracked {
  std::string text;
  std::shared_ptr<int> copies = std::make_shared<int>(0);
  explicit Tracked(std::string t = {}) : text(std::move(t)) {}
  Tracked(const Tracked& other) : text(other.text), copies(other.copies) { ++*copies; }
  Tracked(Tracked&&) noexcept = default;
  Tracked& operator=(const Tracked& other) {
    text = other.text;
    copies = other.copies;
    ++*copies;
    return *this;
  }
  Tracked& operator=(Tracked&&) noexcept = default;
};

}  // namespace

TEST(TaskTake, MovesTheValueOutForTheOnlyReader) {
  Promise<Tracked> promise;
  std::string kept;
  std::shared_ptr<int> copies;
  promise.task().then(nullptr, [&](const Task<Tracked>& t) {
    Tracked value = t.take();
    kept = value.text;
    copies = value.copies;
  });
  promise.resolve(Tracked("tek"));
  EXPECT_EQ(kept, "tek");
  ASSERT_TRUE(copies);
  EXPECT_EQ(*copies, 0);
}

TEST(TaskTake, CopiesWhileAnotherHandleCanStillRead) {
  Promise<Tracked> promise;
  Task<Tracked> held = promise.task();
  std::string taken;
  held.then(nullptr, [&](const Task<Tracked>& t) { taken = t.take().text; });
  promise.resolve(Tracked("ortak"));
  EXPECT_EQ(taken, "ortak");
  ASSERT_TRUE(held.isOk());
  EXPECT_EQ(held.get().text, "ortak");
  EXPECT_EQ(*held.get().copies, 1);
}

TEST(TaskTake, EveryWaiterSeesTheValueAndOnlyTheLastMayMoveIt) {
  Promise<Tracked> promise;
  std::vector<std::string> seen;
  {
    Task<Tracked> task = promise.task();
    task.then(nullptr, [&](const Task<Tracked>& t) { seen.push_back(t.take().text); });
    task.then(nullptr, [&](const Task<Tracked>& t) { seen.push_back(t.get().text); });
    task.then(nullptr, [&](const Task<Tracked>& t) { seen.push_back(t.take().text); });
  }
  Tracked value("üç");
  auto copies = value.copies;
  promise.resolve(std::move(value));
  EXPECT_EQ(seen, (std::vector<std::string>{"üç", "üç", "üç"}));
  EXPECT_EQ(*copies, 1);  // the first waiter copied; the last one moved
}

TEST(TaskTake, PostedContinuationOnASettledTaskAndFailures) {
  QObject context;
  std::string text;
  resolvedTask(Tracked("sonra")).then(&context, [&](const Task<Tracked>& t) { text = t.take().text; });
  EXPECT_TRUE(text.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(text, "sonra");

  Task<Tracked> failed = Task<Tracked>::failedWith(std::runtime_error("hata"));
  EXPECT_THROW(failed.take(), std::runtime_error);
  Promise<Tracked> open;
  EXPECT_THROW(open.task().take(), std::logic_error);
}

TEST(TaskTake, ChainsMoveTheValueThroughEveryStep) {
  Promise<Tracked> source;
  QObject context;
  auto copies = std::make_shared<int>(0);
  Task<Tracked> chained = source.task()
                              .next(&context, [](const Task<Tracked>& t) { return resolvedTask(t.take()); })
                              .next(&context, [](const Task<Tracked>& t) {
                                Tracked v = t.take();
                                v.text += "!";
                                return v;
                              });
  std::string text;
  chained.then(nullptr, [&](const Task<Tracked>& t) { text = t.get().text; });
  Tracked value("zincir");
  value.copies = copies;
  source.resolve(std::move(value));
  EXPECT_EQ(text, "zincir!");
  EXPECT_EQ(chained.get().text, "zincir!");
  EXPECT_EQ(*copies, 0);
}

TEST(TaskHandles, CopiesAndAssignmentsKeepTheTaskReadable) {
  Promise<int> promise;
  Task<int> a = promise.task();
  Task<int> b = a;
  Task<int> c;
  c = b;
  const Task<int>& same = c;
  c = same;
  Task<int> d = std::move(b);
  b = d;
  a = std::move(d);
  promise.resolve(5);
  EXPECT_EQ(a.get(), 5);
  EXPECT_EQ(b.get(), 5);
  EXPECT_EQ(c.get(), 5);
  EXPECT_EQ(c.take(), 5);  // several handles: a copy
  EXPECT_EQ(a.get(), 5);
}

// ---- tasks that can no longer settle -------------------------------------------------

// Once every promise of a task is gone unsettled, its waiters can never run: they are
// dropped, with what they hold (their own handles of the task, the chained steps and the
// objects they captured), and one attached later is dropped at once. While a copy of the
// promise is left, they stay and run when it settles.
TEST(TaskAbandoned, WaitersGoWithTheLastPromise) {
  QObject context;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  bool ran = false;
  std::weak_ptr<int> chainedWatch;
  std::weak_ptr<int> lateWatch;
  Task<int> held;
  {
    Promise<int> promise;
    held = promise.task();
    promise.task().then(&context, [captured, &ran](const Task<int>&) { ran = true; });
    captured.reset();
    auto chainedCapture = std::make_shared<int>(0);
    chainedWatch = chainedCapture;
    promise.task()
        .next(&context, [](const Task<int>& t) { return resolvedTask(t.get() + 1); })
        .next(&context, [](const Task<int>& t) { return t.get() * 2; })
        .then(nullptr, [chainedCapture, &ran](const Task<int>&) { ran = true; });
    Promise<int> copy = promise;
    promise = Promise<int>();
    EXPECT_FALSE(watch.expired()) << "a copy of the promise can still settle the task";
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(chainedWatch.expired());
  auto late = std::make_shared<int>(0);
  lateWatch = late;
  held.then(&context, [late, &ran](const Task<int>&) { ran = true; });
  late.reset();
  EXPECT_TRUE(lateWatch.expired());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(held.isSettled());

  // The same chain runs to its end while a promise is left to settle it.
  std::optional<Promise<int>> kept{Promise<int>()};
  int result = 0;
  kept->task()
      .next(&context, [](const Task<int>& t) { return resolvedTask(t.get() + 1); })
      .then(nullptr, [&](const Task<int>& t) { result = t.get(); });
  Promise<int> last = *kept;
  kept.reset();
  last.resolve(4);
  EXPECT_EQ(result, 5);
}

// A job that its worker drops unrun lets its task go with its waiters.
TEST(TaskAbandoned, AJobDroppedUnrunReleasesItsWaiters) {
  QObject context;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  {
    ManualWorker worker;
    offThread(worker, [] { return 1; }).then(&context, [captured](const Task<int>&) {});
    captured.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

// ---- work off the UI thread ----------------------------------------------------------

// A task of offThread settles only at a turn of the event loop after its job ran, in the
// order the jobs were posted, failures included; a continuation whose context is gone
// does not run.
TEST(OffThread, TasksSettleOnTheEventLoopInTheOrderPosted) {
  ManualWorker worker;
  std::vector<std::string> settled;
  QObject context;
  auto gone = std::make_unique<QObject>();
  Task<int> a = offThread(worker, [] { return 1; });
  Task<int> b = offThread(worker, []() -> int { throw std::runtime_error("bozuk"); });
  Task<void> c = offThread(worker, [] {});
  Task<int> d = offThread(worker, [] { return 4; });
  a.then(&context, [&](const Task<int>& t) { settled.push_back("a" + std::to_string(t.get())); });
  b.then(&context, [&](const Task<int>& t) { settled.push_back(t.isFailed() ? "b failed" : "b"); });
  c.then(&context, [&](const Task<void>&) { settled.push_back("c"); });
  d.then(gone.get(), [&](const Task<int>&) { settled.push_back("d"); });
  QCoreApplication::processEvents();
  EXPECT_EQ(worker.pending(), 4);
  EXPECT_FALSE(a.isSettled()) << "nothing settles before its job runs";
  gone.reset();
  EXPECT_EQ(worker.run(), 4);
  EXPECT_FALSE(a.isSettled()) << "a result comes back through the event loop";
  QCoreApplication::processEvents();
  EXPECT_EQ(settled, (std::vector<std::string>{"a1", "b failed", "c"}));
  EXPECT_TRUE(d.isSettled());
  EXPECT_EQ(d.get(), 4);
}

// The background thread does the work; the UI thread gets each result, moved, never
// copied, in the order posted.
TEST(OffThread, TheBackgroundThreadWorksAndTheUiThreadGetsTheResults) {
  QThread* const ui = QThread::currentThread();
  auto copies = std::make_shared<int>(0);
  constexpr int kJobs = 40;
  std::vector<int> order;
  std::vector<QThread*> workedOn(kJobs, nullptr);
  bool continuationsOnUi = true;
  QObject context;
  for (int i = 0; i < kJobs; ++i) {
    offThread(background::worker(), [i, copies, &workedOn] {
      workedOn[size_t(i)] = QThread::currentThread();
      Tracked out(std::to_string(i));
      out.copies = copies;
      return out;
    }).then(&context, [&, i](const Task<Tracked>& t) {
      continuationsOnUi = continuationsOnUi && QThread::currentThread() == ui;
      EXPECT_EQ(t.take().text, std::to_string(i));
      order.push_back(i);
    });
  }
  QElapsedTimer waited;
  waited.start();
  while (int(order.size()) < kJobs && waited.elapsed() < 15000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(int(order.size()), kJobs);
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(order[size_t(i)], i);
    EXPECT_NE(workedOn[size_t(i)], nullptr);
    EXPECT_NE(workedOn[size_t(i)], ui);
  }
  EXPECT_TRUE(continuationsOnUi);
  EXPECT_EQ(*copies, 0);
}

