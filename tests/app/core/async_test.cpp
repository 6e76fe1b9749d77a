#include "core/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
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
