/*
 * Drives PlatformExecutor from the test's own thread, which also serves as its UI thread:
 * prepare() queues jobs, workers or inline turns run them, and results arrive while the test turns
 * the event loop. GatedPrepare holds a worker inside a preparation, so a test can cancel, dispose
 * or destroy at a known moment, and Outcomes tallies how the returned futures settle. A typical
 * test submits with the gate shut, disturbs the queue, opens the gate and spins until the futures
 * settle. The gate has to open before a blocked worker is joined, because its preparation cannot
 * return otherwise. The count of retired workers outlives a single executor, so tests that read it
 * first join leftovers.
 */
#include "support/mvt_encoder.h"
#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/platform_executor.h"
#include "tilvex/pipeline/tile_processor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace tilvex;
using namespace mvt_test;

namespace {

// Runs the event loop (waiting for events, never sleeping) until `done` or a deadline.
template <class Pred>
bool spinUntil(Pred done, int ms = 10000) {
  QDeadlineTimer deadline(ms);
  // The predicate is tested before the deadline, so a condition that already holds returns true
  // without a turn of the loop. Some predicates read state that workers change directly, hence the
  // fresh test after each call.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// A preparation function whose calls block until the test opens the gate; it records
// the z of every input it receives (the tests use z as the job's name).
struct GatedPrepare : std::enable_shared_from_this<GatedPrepare> {
  std::mutex mutex;
  std::condition_variable cv;
  // Goes from false to true once and stays there; after release() later calls pass straight
  // through.
  bool open = false;
  // Filled together with threads under one lock, so entry n of both vectors belongs to the same
  // call.
  std::vector<std::int64_t> received;
  std::vector<QThread*> threads;  // the thread of each call, in order
  // Names whose call ends in WorkerExit instead of a tile. Fill it before submitting jobs, since
  // calls read it from worker threads.
  std::set<std::int64_t> dieOn;
  // Calls now held at the gate. Atomic because tests read it without taking the mutex.
  std::atomic<int> running{0};

  // The gate must already be owned by a shared_ptr, or shared_from_this() throws. A test's
  // weak_ptr to the gate therefore expires only when the last copy of this function is gone.
  PlatformExecutor::PrepareFunction function() {
    // Worker threads may outlive the test body; they keep the gate alive.
    return [self = shared_from_this()](const PrepareInput& in) { return self->call(in); };
  }
  PreparedTile call(const PrepareInput& in) {
    {
      std::unique_lock lock(mutex);
      received.push_back(in.z);
      threads.push_back(QThread::currentThread());
      ++running;
      cv.notify_all();
      // Waiting gives up the mutex, so seen(), threadOf() and release() stay callable and a second
      // worker can enter while this one is blocked.
      cv.wait(lock, [this] { return open; });
      --running;
      // Thrown after running has been lowered, so the count stays balanced; unwinding also frees
      // the lock.
      if (dieOn.count(in.z)) throw PlatformExecutor::WorkerExit{};
    }
    PreparedTile t;
    // The key carries the job's name back, letting a test tell which job a result belongs to.
    t.key = TileKey(in.z, in.x, in.y);
    return t;
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  // Returns a copy, which the caller can sort or compare while workers go on appending.
  std::vector<std::int64_t> seen() {
    std::lock_guard lock(mutex);
    return received;
  }
  // Throws std::out_of_range if that call has not begun, so wait on seen() first.
  QThread* threadOf(std::size_t call) {
    std::lock_guard lock(mutex);
    return threads.at(call);
  }
};

PrepareInput input(std::int64_t name) {
  PrepareInput in;
  in.z = name;
  return in;
}

// Counts how often each future settles and with what.
struct Outcomes {
  std::vector<int> settled;  // per job: number of completions
  // Null both before a job settles and when it settles without a tile; settled tells the two
  // apart.
  std::vector<PreparedTilePtr> values;
  std::vector<int> order;
  void watch(const Future<PreparedTilePtr>& f, QObject* ctx = nullptr) {
    const int index = int(settled.size());
    settled.push_back(0);
    values.push_back(nullptr);
    // Captures an index rather than a reference, because later watch() calls may reallocate the
    // vectors. The Outcomes object must stay in place until the watched futures settle.
    f.then(ctx, [this, index](const Future<PreparedTilePtr>& r) {
      ++settled[index];
      values[index] = r.get();
      order.push_back(index);
    });
  }
  // Counts jobs that settled at least once. A job completing twice does not raise it further, so
  // tests compare settled itself to catch that.
  int done() const {
    int n = 0;
    for (int s : settled) n += s > 0;
    return n;
  }
};

}  // namespace

// The lowest priority number runs first. All three jobs are queued before the loop turns, so
// submitting 5, 1, 3 still yields 1, 3, 5.
TEST(PlatformExecutor, PriorityOrderWithOneWorker) {
  auto gate = std::make_shared<GatedPrepare>();
  PlatformExecutor ex(PlatformExecutorOptions{1, gate->function(), {}, nullptr});
  Outcomes out;
  out.watch(ex.prepare(input(5), nullptr, 5));
  out.watch(ex.prepare(input(1), nullptr, 1));
  out.watch(ex.prepare(input(3), nullptr, 3));
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return out.done() == 3; }));
  EXPECT_EQ(gate->seen(), (std::vector<std::int64_t>{1, 3, 5}));
  EXPECT_EQ(out.values[0]->key.z, 5);
  EXPECT_EQ(ex.startedCount(), 1);
}

TEST(PlatformExecutor, TwoWorkersTakeTheTwoMostUrgentJobs) {
  auto gate = std::make_shared<GatedPrepare>();
  PlatformExecutor ex(PlatformExecutorOptions{2, gate->function(), {}, nullptr});
  Outcomes out;
  out.watch(ex.prepare(input(5), nullptr, 5));
  out.watch(ex.prepare(input(1), nullptr, 1));
  out.watch(ex.prepare(input(3), nullptr, 3));
  // Threads count as started as soon as prepare() has asked for them, before they report ready.
  EXPECT_EQ(ex.startedCount(), 2);
  // With both calls held at the gate, seen() has exactly two entries and job 5 cannot have begun.
  ASSERT_TRUE(spinUntil([&] { return ex.readyWorkerCount() == 2 && gate->running == 2; }));
  auto first = gate->seen();
  // The two workers race to record their jobs, so only the set {1, 3} is certain, not its order.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::int64_t>{1, 3}));
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return out.done() == 3; }));
  EXPECT_EQ(gate->seen().back(), 5);
  EXPECT_EQ(ex.startedCount(), 2);
}

TEST(PlatformExecutor, CancelledJobsNeverReachAWorkerAndRunningOnesAreDropped) {
  auto gate = std::make_shared<GatedPrepare>();
  PlatformExecutor ex(PlatformExecutorOptions{1, gate->function(), {}, nullptr});
  Outcomes out;
  auto runningToken = CancellationToken::create();
  auto queuedToken = CancellationToken::create();
  out.watch(ex.prepare(input(1), runningToken, 1));
  out.watch(ex.prepare(input(2), queuedToken, 2));
  out.watch(ex.prepare(input(3), nullptr, 3));
  // Job 1 must be inside the worker before the tokens are cancelled; otherwise it would be tested
  // as a queued job too.
  ASSERT_TRUE(spinUntil([&] { return gate->seen().size() >= 1; }));
  runningToken->cancel();
  queuedToken->cancel();
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return out.done() == 3; }));
  // Job 2 was cancelled in the queue and is skipped. Job 1 had already been received and runs to
  // its end, but its tile is discarded and its future yields null.
  EXPECT_EQ(gate->seen(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(out.values[0], nullptr);
  EXPECT_EQ(out.values[1], nullptr);
  ASSERT_NE(out.values[2], nullptr);
  EXPECT_EQ(out.settled, (std::vector<int>{1, 1, 1}));
}

TEST(PlatformExecutor, DisposeCompletesEveryJobOnceWithoutWaiting) {
  auto gate = std::make_shared<GatedPrepare>();
  Outcomes out;
  {
    PlatformExecutor ex(PlatformExecutorOptions{1, gate->function(), {}, nullptr});
    out.watch(ex.prepare(input(1), nullptr, 1));
    out.watch(ex.prepare(input(2), nullptr, 2));
    out.watch(ex.prepare(input(3), nullptr, 3));
    ASSERT_TRUE(spinUntil([&] { return gate->seen().size() >= 1; }));
    ASSERT_TRUE(spinUntil([&] { return ex.readyWorkerCount() == 1; }));
    // The worker is blocked inside a preparation: a dispose that waited would hang here.
    ex.dispose();
    // Checked with no loop turn in between, so the futures must settle inside dispose() itself.
    EXPECT_EQ(out.settled, (std::vector<int>{1, 1, 1}));
    for (const auto& v : out.values) EXPECT_EQ(v, nullptr);
    // A second dispose must not complete anything again; the final check of settled would show it.
    ex.dispose();

    // A job submitted after dispose settles at once and is not queued.
    Outcomes late;
    late.watch(ex.prepare(input(4), nullptr, 0));
    EXPECT_EQ(late.settled, (std::vector<int>{1}));
    EXPECT_EQ(ex.queuedCount(), 0u);
  }
  gate->release();
  // The worker's late answer finds nobody; nothing completes twice.
  QCoreApplication::processEvents();
  EXPECT_EQ(out.settled, (std::vector<int>{1, 1, 1}));
  // Jobs 2 and 3 were settled by dispose, so the freed worker must not pick them up.
  EXPECT_EQ(gate->seen(), (std::vector<std::int64_t>{1}));
}

TEST(PlatformExecutor, RetiredWorkerThreadIsDeletedOnceItEnds) {
  PlatformExecutor::joinRetiredWorkers();  // threads earlier tests let go
  auto gate = std::make_shared<GatedPrepare>();
  // Expires once the executor, the worker and the test have all let go of the gate.
  std::weak_ptr<GatedPrepare> held = gate;
  // QPointer becomes null when the QThread object is deleted, which makes the deletion observable.
  QPointer<QThread> thread;
  {
    PlatformExecutor ex(PlatformExecutorOptions{1, gate->function(), {}, nullptr});
    ex.prepare(input(1), nullptr, 1);
    ASSERT_TRUE(spinUntil([&] { return gate->seen().size() == 1; }));
    thread = gate->threadOf(0);
  }  // destroyed mid-preparation, without waiting for it
  ASSERT_FALSE(thread.isNull());
  EXPECT_EQ(PlatformExecutor::retiredWorkerCount(), 1);
  gate->release();
  // Without dropping the test's own reference, held could not expire.
  gate.reset();
  // In the ordinary course the UI thread deletes it (and the preparation it held) once ended.
  ASSERT_TRUE(spinUntil([&] { return thread.isNull(); }));
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(PlatformExecutor::retiredWorkerCount(), 0);
}

// The application's end comes after the event loop's last turn: a worker that ended
// unseen by the loop, or that is still finishing its preparation, is waited for and
// deleted with everything it holds (its channel, its copy of the preparation function).
TEST(PlatformExecutor, WorkerThreadsEndingAfterTheLastTurnAreJoinedAtTheEnd) {
  PlatformExecutor::joinRetiredWorkers();  // threads earlier tests let go
  for (const bool endsBeforeTheEnd : {true, false}) {
    SCOPED_TRACE(endsBeforeTheEnd ? "ended before" : "still preparing");
    auto gate = std::make_shared<GatedPrepare>();
    std::weak_ptr<GatedPrepare> held = gate;
    QPointer<QThread> thread;
    {
      PlatformExecutor ex(PlatformExecutorOptions{1, gate->function(), {}, nullptr});
      ex.prepare(input(1), nullptr, 1);
      // Stays in the queue behind the blocked first job, so the executor is destroyed with work
      // both running and waiting.
      ex.prepare(input(2), nullptr, 2);
      ASSERT_TRUE(spinUntil([&] { return gate->seen().size() == 1; }));
      thread = gate->threadOf(0);
    }
    GatedPrepare* const g = gate.get();  // kept alive by the blocked worker until released
    gate.reset();
    std::thread releaser;
    if (endsBeforeTheEnd) {
      g->release();
      // No event-loop turn from here on: the thread object outlives the thread.
      QDeadlineTimer deadline(10000);
      while (!thread->isFinished() && !deadline.hasExpired()) QThread::msleep(1);
      ASSERT_TRUE(thread->isFinished());
    } else {
      releaser = std::thread([g] {
        // The delay gives joinRetiredWorkers() time to begin while the preparation is still
        // blocked, so that it really has to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g->release();
      });
    }
    ASSERT_FALSE(thread.isNull());
    PlatformExecutor::joinRetiredWorkers();
    // A std::thread destroyed while joinable terminates the program.
    if (releaser.joinable()) releaser.join();
    EXPECT_TRUE(thread.isNull());
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(PlatformExecutor::retiredWorkerCount(), 0);
    QCoreApplication::processEvents();  // the thread's late "finished" finds nothing to delete
  }
}

TEST(PlatformExecutor, DisposeWhileAWorkerIsStillStarting) {
  auto gate = std::make_shared<GatedPrepare>();
  // The gate is open from the start, so an empty seen() at the end means the job was never handed
  // over, not that it was blocked.
  gate->release();
  Outcomes out;
  PlatformExecutor ex(PlatformExecutorOptions{2, gate->function(), {}, nullptr});
  out.watch(ex.prepare(input(1), nullptr, 1));
  ex.dispose();  // before the worker reported ready
  EXPECT_EQ(out.settled, (std::vector<int>{1}));
  QCoreApplication::processEvents();
  EXPECT_EQ(ex.readyWorkerCount(), 0);
  EXPECT_TRUE(gate->seen().empty());
}

TEST(PlatformExecutor, FailedSpawnRunsJobsInlineOnePerTurn) {
  std::vector<std::int64_t> ran;
  std::vector<bool> onUiThread;
  PlatformExecutorOptions o;
  o.maxWorkers = 2;
  // Refusing each thread start forces the fallback to inline running.
  o.allowThreadStart = [] { return false; };
  o.prepare = [&](const PrepareInput& in) {
    ran.push_back(in.z);
    onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    PreparedTile t;
    t.key = TileKey(in.z, 0, 0);
    return t;
  };
  PlatformExecutor ex(o);
  Outcomes out;
  auto cancelled = CancellationToken::create();
  out.watch(ex.prepare(input(5), nullptr, 5));
  out.watch(ex.prepare(input(1), nullptr, 1));
  out.watch(ex.prepare(input(3), nullptr, 3));
  out.watch(ex.prepare(input(2), cancelled, 2));
  // Cancelled before the loop has turned, so job 2 settles with null and never appears in ran.
  cancelled->cancel();
  // A failed start takes effect in a later loop turn; prepare() neither switches mode nor runs a
  // job in its caller.
  EXPECT_FALSE(ex.isInlineMode());
  EXPECT_EQ(out.done(), 0);

  int turns = 0;
  while (out.done() < 4 && turns < 50) {
    const std::size_t before = ran.size();
    QCoreApplication::processEvents();
    ++turns;
    EXPECT_LE(ran.size() - before, 1u) << "more than one inline job in one event-loop turn";
  }
  // Three jobs actually run at no more than one per turn, so fewer than three turns would be
  // impossible.
  EXPECT_GE(turns, 3);
  EXPECT_TRUE(ex.isInlineMode());
  EXPECT_EQ(ran, (std::vector<std::int64_t>{1, 3, 5}));
  EXPECT_EQ(onUiThread, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(out.values[3], nullptr);
  EXPECT_EQ(out.values[1]->key.z, 1);

  // Later jobs still complete inline, one per turn (the first one is taken at once).
  Outcomes more;
  more.watch(ex.prepare(input(8), nullptr, 8));
  more.watch(ex.prepare(input(7), nullptr, 7));
  EXPECT_EQ(more.done(), 0);
  QCoreApplication::processEvents();
  // Job 8 was taken when it was submitted, before job 7 existed, so it finishes first despite its
  // higher number.
  EXPECT_EQ(more.settled, (std::vector<int>{1, 0}));
  QCoreApplication::processEvents();
  EXPECT_EQ(more.done(), 2);
  EXPECT_EQ(ex.startedCount(), 0);
}

TEST(PlatformExecutor, InlineJobPendingAtDisposeCompletesOnce) {
  PlatformExecutorOptions o;
  o.allowThreadStart = [] { return false; };
  Outcomes out;
  {
    PlatformExecutor ex(o);
    out.watch(ex.prepare(input(1), nullptr, 1));
    out.watch(ex.prepare(input(2), nullptr, 2));
    QCoreApplication::processEvents();  // spawn failures arrive: inline, first job waits for its turn
    ASSERT_TRUE(ex.isInlineMode());
  }  // destroyed while the inline job waits for its timer
  // One job waits for its inline turn and the other sits in the queue; destruction has to settle
  // both.
  EXPECT_EQ(out.settled, (std::vector<int>{1, 1}));
  QCoreApplication::processEvents();
  EXPECT_EQ(out.settled, (std::vector<int>{1, 1}));
}

TEST(PlatformExecutor, DeadWorkerIsReplaced) {
  auto gate = std::make_shared<GatedPrepare>();
  gate->dieOn = {66};
  gate->release();
  PlatformExecutor ex(PlatformExecutorOptions{1, gate->function(), {}, nullptr});
  Outcomes out;
  out.watch(ex.prepare(input(66), nullptr, 1));
  out.watch(ex.prepare(input(2), nullptr, 2));
  out.watch(ex.prepare(input(3), nullptr, 3));
  ASSERT_TRUE(spinUntil([&] { return out.done() == 3; }));
  // The job that killed its worker settles with null and is not retried; the jobs behind it get
  // their tiles.
  EXPECT_EQ(out.values[0], nullptr);
  ASSERT_NE(out.values[1], nullptr);
  ASSERT_NE(out.values[2], nullptr);
  EXPECT_EQ(out.settled, (std::vector<int>{1, 1, 1}));
  // Two threads have been used by now, yet the count is 1: a dead worker leaves it and its
  // replacement takes the place.
  EXPECT_EQ(ex.startedCount(), 1);
  EXPECT_FALSE(ex.isInlineMode());
}

namespace {
// File-scope counters, because the decode hook receives no context. They are atomic since workers
// may decode at the same time, and the test resets them before use.
std::atomic<int> g_uiDecodes{0};
std::atomic<int> g_workerDecodes{0};
void recordDecodeThread() {
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    ++g_uiDecodes;
  } else {
    ++g_workerDecodes;
  }
}
}  // namespace

TEST(PlatformExecutor, RealPreparationRunsOnlyOnNamedWorkerThreads) {
  const QByteArray city = gzip(denseCityTile(cityTileOptionsForZoom(16, 3)));
  WantedLayers wanted{{"transportation", QSet<QString>{"class"}}, {"poi", std::nullopt}};
  PrepareInput reference;
  reference.bytes = city;
  reference.wanted = wanted;
  // Computed on this thread without the decode hook, so it adds nothing to the UI count checked at
  // the end.
  const PreparedTile expected = tile_processor::prepareTileSync(reference);

  std::mutex m;
  std::set<QThread*> threads;
  std::set<QString> names;
  PlatformExecutorOptions o;
  o.prepare = [&](const PrepareInput& in) {
    {
      // Two workers may enter together. The lock covers just the bookkeeping, leaving the
      // preparations free to overlap.
      std::lock_guard lock(m);
      threads.insert(QThread::currentThread());
      names.insert(QThread::currentThread()->objectName());
    }
    return tile_processor::prepareTileSync(in, {.onDecode = &recordDecodeThread});
  };
  MemoryLogger log;
  o.logger = &log;

  g_uiDecodes = 0;
  g_workerDecodes = 0;
  {
    PlatformExecutor ex(o);
    Outcomes out;
    for (int i = 0; i < 12; ++i) {
      PrepareInput in;
      in.z = 16;
      in.x = i;
      // Job 5 starts with the gzip magic but holds no valid stream, so inflating fails before
      // decoding begins.
      in.bytes = i == 5 ? QByteArray("\x1f\x8b broken") : city;
      in.wanted = wanted;
      out.watch(ex.prepare(std::move(in), nullptr, i % 4));
    }
    Layer bad;  // a layer with extent 0 is dropped and reported
    bad.name = "poi";
    bad.extent = 0;
    bad.add(1, geometry(1, {{{1, 1}}}), {});
    PrepareInput badIn;
    badIn.bytes = encodeTile({bad});
    badIn.wanted = wanted;
    out.watch(ex.prepare(std::move(badIn), nullptr, 9));

    ASSERT_TRUE(spinUntil([&] { return out.done() == 13; }));
    for (int i = 0; i < 12; ++i) {
      if (i == 5) {
        EXPECT_EQ(out.values[i], nullptr);  // broken gzip: none, worker lives on
        continue;
      }
      ASSERT_NE(out.values[i], nullptr) << i;
      EXPECT_EQ(out.values[i]->key, TileKey(16, i, 0));
      EXPECT_EQ(out.values[i]->cost, expected.cost);
      EXPECT_EQ(out.values[i]->layers.size(), expected.layers.size());
    }
    // Losing its only layer does not fail the tile: the result is present but empty.
    ASSERT_NE(out.values[12], nullptr);
    EXPECT_TRUE(out.values[12]->layers.empty());
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.warnings[0].contains("extent 0"));
    EXPECT_LE(ex.startedCount(), 2);
  }
  EXPECT_EQ(g_uiDecodes.load(), 0);
  // Eleven good city tiles plus the one with the bad layer.
  EXPECT_EQ(g_workerDecodes.load(), 12);  // the broken gzip never reaches the decoder
  EXPECT_LE(threads.size(), 2u);
  EXPECT_EQ(names, (std::set<QString>{"vector-tile-prepare"}));
}
