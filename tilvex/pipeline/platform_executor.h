#pragma once
// Runs tile preparations off the UI thread.
//
// A priority queue of jobs (lower priority value runs first) feeds at most maxWorkers
// worker threads named "vector-tile-prepare", started lazily, one job per worker at a
// time. Results come back as futures settled on the UI thread. When no worker thread
// can be started the executor switches for good to inline mode: jobs run on the UI
// thread, one per event-loop turn. dispose() completes every pending job with none and
// never waits for a worker thread.
//
// The executor owns its worker threads while they serve it. A disposed worker's thread (one
// that is told to end, or that ended on its own) goes to a process-wide list of retired
// threads: each is deleted on the UI thread as soon as it has finished, and whatever is
// still listed when the application object goes away is waited for and deleted then, so no
// thread outlives the application, whenever it ends.
//
// All executor state lives on the UI thread; a job's input is moved to its worker and the
// result moved back, so nothing is shared between threads but the job mailbox.

#include "tilvex/core/cancellation.h"
#include "tilvex/core/future.h"
#include "tilvex/core/logger.h"
#include "tilvex/pipeline/prepared_tile.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace tilvex {

namespace executor_detail {
struct Channel;
}

class PlatformExecutor;

struct PlatformExecutorOptions {
  int maxWorkers = 2;
  // Runs on worker threads (and on the UI thread in inline mode); must be thread-safe.
  // tile_processor::prepareTileSync when empty.
  std::function<PreparedTile(const PrepareInput&)> prepare;
  // Asked before each thread start; returning false makes that start fail. For tests.
  std::function<bool()> allowThreadStart;
  Logger* logger = nullptr;
};

class PlatformExecutor : public QObject {
  // No signals or slots of its own: it is a QObject to receive queued calls and timers.
 public:
  static constexpr const char* kThreadName = "vector-tile-prepare";

  using PrepareFunction = std::function<PreparedTile(const PrepareInput&)>;

  // Thrown by a preparation function to end its worker thread on its own (the executor
  // then treats the worker as dead). For tests of worker loss.
  struct WorkerExit {};

  using Options = PlatformExecutorOptions;

  explicit PlatformExecutor(QObject* parent = nullptr) : PlatformExecutor(Options(), parent) {}
  explicit PlatformExecutor(Options options, QObject* parent = nullptr);
  ~PlatformExecutor() override;

  // The prepared tile, or null for none (cancelled, failed or disposed).
  Future<PreparedTilePtr> prepare(PrepareInput input, CancellationTokenPtr token, int priority);

  // Final. Every queued and running job completes with none; workers are told to end.
  void dispose();

  // Waits for every retired worker thread (of any executor) to end and deletes it. Runs by
  // itself when the application object is destroyed; call it from the UI thread. Each
  // retired thread is only finishing the preparation it had begun.
  static void joinRetiredWorkers();
  // Retired worker threads not yet deleted (of any executor).
  static int retiredWorkerCount();

  int maxWorkers() const { return maxWorkers_; }
  bool isDisposed() const { return disposed_; }
  bool isInlineMode() const { return inlineMode_; }
  int readyWorkerCount() const { return int(workers_.size()); }
  int startedCount() const { return started_; }
  std::size_t queuedCount() const { return queue_.size(); }

 protected:
  bool event(QEvent* e) override;

 private:
  struct Job {
    PrepareInput input;
    int priority = 0;
    std::uint64_t sequence = 0;
    CancellationTokenPtr token;
    Promise<PreparedTilePtr> promise;
  };
  using JobPtr = std::shared_ptr<Job>;

  struct Worker {
    int id = 0;
    std::shared_ptr<executor_detail::Channel> channel;
    QThread* thread = nullptr;  // owned until the worker is disposed, then retired
    JobPtr current;
    bool disposed = false;
  };
  using WorkerPtr = std::shared_ptr<Worker>;

  void dispatch();
  JobPtr nextJob();
  void spawnWorker();
  void onWorkerReady(int id);
  void onSpawnFailed();
  void onResult(int id, PreparedTilePtr result);
  void onExit(int id);
  void onWorkerDied(const WorkerPtr& worker);
  void disposeWorker(const WorkerPtr& worker);
  void drainInline();
  void drainStep();
  void runInlineJob();
  void complete(const JobPtr& job, PreparedTilePtr result);
  PreparedTilePtr runPreparation(const PrepareInput& input);
  WorkerPtr findReady(int id) const;

  int maxWorkers_;
  PrepareFunction prepare_;
  std::function<bool()> allowThreadStart_;
  Logger* logger_;

  std::vector<JobPtr> queue_;  // sorted by priority, then arrival
  std::vector<WorkerPtr> workers_;
  std::vector<WorkerPtr> spawning_;
  int started_ = 0;
  int nextWorkerId_ = 1;
  std::uint64_t nextSequence_ = 0;
  bool disposed_ = false;
  bool inlineMode_ = false;
  bool draining_ = false;
  JobPtr inlineJob_;
};

}  // namespace tilvex
