#include "tilvex/pipeline/platform_executor.h"

#include "tilvex/pipeline/tile_processor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace tilvex {

namespace executor_detail {

// The mailbox between the UI thread and one worker thread. The worker posts to
// `receiver` only while holding the lock, and the UI thread clears `receiver` under the
// lock before the executor goes away, so a late worker never touches a dead executor.
struct Channel {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<PrepareInput> jobs;
  bool quit = false;
  PlatformExecutor* receiver = nullptr;
  std::function<void(int, PreparedTilePtr)> deliver;  // runs on the UI thread
  std::function<void(int)> ready;                     // runs on the UI thread
};

namespace {

// A worker's message, run on the UI thread when the event is taken.
class CallEvent final : public QEvent {
 public:
  explicit CallEvent(std::function<void()> call) : QEvent(eventType()), call(std::move(call)) {}
  static QEvent::Type eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  std::function<void()> call;
};

class WorkerThread final : public QThread {
 public:
  WorkerThread(int id, std::shared_ptr<Channel> channel, PlatformExecutor::PrepareFunction prepare)
      : id_(id), channel_(std::move(channel)), prepare_(std::move(prepare)) {}

 protected:
  void run() override {
    post([ch = channel_, id = id_] {
      if (ch->ready) ch->ready(id);
    });
    for (;;) {
      PrepareInput input;
      {
        std::unique_lock lock(channel_->mutex);
        channel_->wake.wait(lock, [this] { return channel_->quit || !channel_->jobs.empty(); });
        if (channel_->quit) return;
        input = std::move(channel_->jobs.front());
        channel_->jobs.pop_front();
      }
      PreparedTilePtr result;
      try {
        result = std::make_shared<const PreparedTile>(prepare_(input));
      } catch (const PlatformExecutor::WorkerExit&) {
        return;
      } catch (...) {
        result = nullptr;  // a failed preparation gives none; the worker lives on
      }
      post([ch = channel_, id = id_, result = std::move(result)]() mutable {
        if (ch->deliver) ch->deliver(id, std::move(result));
      });
    }
  }

 private:
  // Posted ahead of the UI thread's ordinary events (paints, queued calls): the worker
  // waits for its result to be taken before it gets its next job.
  template <class F>
  void post(F&& fn) {
    std::lock_guard lock(channel_->mutex);
    if (channel_->receiver) {
      QCoreApplication::postEvent(channel_->receiver, new CallEvent(std::forward<F>(fn)), Qt::HighEventPriority);
    }
  }

  int id_;
  std::shared_ptr<Channel> channel_;
  PlatformExecutor::PrepareFunction prepare_;
};

// Worker threads their executors let go, until each has ended and is deleted. Used on
// the UI thread only.
class RetiredThreads {
 public:
  static RetiredThreads& instance() {
    static RetiredThreads retired;
    return retired;
  }

  void add(QThread* thread) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown()) {  // no later turn, perhaps no exit routine
      thread->wait();
      delete thread;
      return;
    }
    if (!joinAtExitRegistered_) {
      qAddPostRoutine(&RetiredThreads::joinAtExit);
      joinAtExitRegistered_ = true;
    }
    const std::uint64_t serial = nextSerial_++;
    threads_.push_back({serial, thread});
    // Connected before the check below, so a thread that ends in between is still reaped.
    QObject::connect(
        thread, &QThread::finished, app, [serial] { instance().reap(serial); }, Qt::QueuedConnection);
    if (thread->isFinished()) reap(serial);
  }

  // A finished thread: wait() only joins the system thread, which is already ending.
  void reap(std::uint64_t serial) {
    const auto it =
        std::find_if(threads_.begin(), threads_.end(), [serial](const Entry& e) { return e.serial == serial; });
    if (it == threads_.end()) return;
    QThread* thread = it->thread;
    threads_.erase(it);
    thread->wait();
    delete thread;
  }

  void joinAll() {
    auto all = std::move(threads_);
    threads_.clear();
    for (const Entry& e : all) {
      e.thread->wait();
      delete e.thread;
    }
  }

  int count() const { return int(threads_.size()); }

 private:
  struct Entry {
    std::uint64_t serial = 0;
    QThread* thread = nullptr;
  };

  // Runs in the application object's destructor, after the event loop's last turn.
  static void joinAtExit() {
    instance().joinAll();
    instance().joinAtExitRegistered_ = false;  // a later application object registers again
  }

  std::vector<Entry> threads_;
  std::uint64_t nextSerial_ = 1;
  bool joinAtExitRegistered_ = false;
};

}  // namespace
}  // namespace executor_detail

using executor_detail::Channel;

void PlatformExecutor::joinRetiredWorkers() { executor_detail::RetiredThreads::instance().joinAll(); }

int PlatformExecutor::retiredWorkerCount() { return executor_detail::RetiredThreads::instance().count(); }

PlatformExecutor::PlatformExecutor(Options options, QObject* parent)
    : QObject(parent),
      maxWorkers_(std::max(0, options.maxWorkers)),
      prepare_(options.prepare ? std::move(options.prepare) : PrepareFunction([](const PrepareInput& in) {
        return tile_processor::prepareTileSync(in);
      })),
      allowThreadStart_(std::move(options.allowThreadStart)),
      logger_(options.logger) {}

PlatformExecutor::~PlatformExecutor() { dispose(); }

bool PlatformExecutor::event(QEvent* e) {
  if (e->type() == executor_detail::CallEvent::eventType()) {
    static_cast<executor_detail::CallEvent*>(e)->call();
    return true;
  }
  return QObject::event(e);
}

Future<PreparedTilePtr> PlatformExecutor::prepare(PrepareInput input, CancellationTokenPtr token, int priority) {
  if (disposed_) return Future<PreparedTilePtr>::ready(nullptr);
  auto job = std::make_shared<Job>();
  job->input = std::move(input);
  job->priority = priority;
  job->sequence = nextSequence_++;
  job->token = token ? std::move(token) : CancellationToken::none();
  auto future = job->promise.future();
  const auto at = std::upper_bound(queue_.begin(), queue_.end(), job, [](const JobPtr& a, const JobPtr& b) {
    return a->priority < b->priority;
  });
  queue_.insert(at, std::move(job));
  dispatch();
  return future;
}

PlatformExecutor::JobPtr PlatformExecutor::nextJob() {
  while (!queue_.empty()) {
    JobPtr job = std::move(queue_.front());
    queue_.erase(queue_.begin());
    if (!job->token->isCancelled()) return job;
    complete(job, nullptr);
  }
  return nullptr;
}

void PlatformExecutor::dispatch() {
  if (disposed_) return;
  if (inlineMode_) {
    drainInline();
    return;
  }
  if (started_ < maxWorkers_ && !queue_.empty()) spawnWorker();
  // Completing a cancelled job may re-enter prepare() or dispose(); iterate over a copy.
  const auto ready = workers_;
  for (const auto& w : ready) {
    if (disposed_ || inlineMode_) return;
    if (w->disposed || w->current) continue;
    JobPtr job = nextJob();
    if (!job) return;
    if (w->disposed) {  // disposed by a continuation of a cancelled job
      complete(job, nullptr);
      continue;
    }
    w->current = job;
    {
      std::lock_guard lock(w->channel->mutex);
      w->channel->jobs.push_back(std::move(job->input));
    }
    w->channel->wake.notify_one();
  }
}

void PlatformExecutor::spawnWorker() {
  ++started_;
  auto worker = std::make_shared<Worker>();
  worker->id = nextWorkerId_++;
  worker->channel = std::make_shared<Channel>();
  worker->channel->receiver = this;
  worker->channel->ready = [this](int id) { onWorkerReady(id); };
  worker->channel->deliver = [this](int id, PreparedTilePtr r) { onResult(id, std::move(r)); };

  const bool allowed = !allowThreadStart_ || allowThreadStart_();
  bool running = false;
  if (allowed) {
    auto* thread = new executor_detail::WorkerThread(worker->id, worker->channel, prepare_);
    thread->setObjectName(QString::fromLatin1(kThreadName));
    const int id = worker->id;
    connect(thread, &QThread::finished, this, [this, id] { onExit(id); }, Qt::QueuedConnection);
    thread->start();
    running = thread->isRunning() || thread->isFinished();
    if (running) {
      worker->thread = thread;
    } else {
      delete thread;
    }
  }
  if (!running) {
    {
      std::lock_guard lock(worker->channel->mutex);
      worker->channel->receiver = nullptr;
    }
    QMetaObject::invokeMethod(this, [this] { onSpawnFailed(); }, Qt::QueuedConnection);
    return;
  }
  spawning_.push_back(std::move(worker));
}

void PlatformExecutor::onSpawnFailed() {
  --started_;
  if (workers_.empty() && !disposed_) {
    inlineMode_ = true;
    drainInline();
  }
}

void PlatformExecutor::onWorkerReady(int id) {
  auto it = std::find_if(spawning_.begin(), spawning_.end(), [id](const WorkerPtr& w) { return w->id == id; });
  if (it == spawning_.end()) return;
  WorkerPtr worker = std::move(*it);
  spawning_.erase(it);
  if (disposed_ || inlineMode_) {
    disposeWorker(worker);
    return;
  }
  workers_.push_back(std::move(worker));
  dispatch();
}

PlatformExecutor::WorkerPtr PlatformExecutor::findReady(int id) const {
  for (const auto& w : workers_) {
    if (w->id == id) return w;
  }
  return nullptr;
}

void PlatformExecutor::onResult(int id, PreparedTilePtr result) {
  WorkerPtr w = findReady(id);
  if (!w) return;  // disposed: its job was completed then
  JobPtr job = std::move(w->current);
  w->current = nullptr;
  // The result is taken: the worker gets its next job before the result's continuations
  // run, so it prepares while they do instead of waiting for them.
  if (!w->disposed) dispatch();
  if (result && !result->warnings.empty()) {
    for (const auto& message : result->warnings) loggerOr(logger_).warn(message);
  }
  if (job) {
    const bool deliver = !w->disposed && result && !job->token->isCancelled();
    complete(job, deliver ? std::move(result) : nullptr);
  }
}

void PlatformExecutor::onExit(int id) {
  if (WorkerPtr w = findReady(id)) {
    if (w->disposed) return;
    if (JobPtr job = std::move(w->current)) complete(job, nullptr);
    w->current = nullptr;
    onWorkerDied(w);
    return;
  }
  // A thread that ended before it reported ready counts as a failed start.
  auto it = std::find_if(spawning_.begin(), spawning_.end(), [id](const WorkerPtr& w) { return w->id == id; });
  if (it == spawning_.end()) return;
  WorkerPtr w = std::move(*it);
  spawning_.erase(it);
  disposeWorker(w);
  if (!disposed_) onSpawnFailed();
}

void PlatformExecutor::onWorkerDied(const WorkerPtr& worker) {
  if (disposed_) return;
  workers_.erase(std::remove(workers_.begin(), workers_.end(), worker), workers_.end());
  --started_;
  disposeWorker(worker);
  dispatch();
}

void PlatformExecutor::disposeWorker(const WorkerPtr& worker) {
  if (worker->disposed) return;
  worker->disposed = true;
  if (JobPtr job = std::move(worker->current)) complete(job, nullptr);
  worker->current = nullptr;
  {
    std::lock_guard lock(worker->channel->mutex);
    worker->channel->receiver = nullptr;
    worker->channel->quit = true;
    worker->channel->jobs.clear();
  }
  worker->channel->wake.notify_all();
  // The thread ends after the preparation it is running (if any); we never wait for it.
  // Stopping it mid-preparation is not safe in C++ (it may hold the allocator's locks),
  // and its result is dropped because the mailbox no longer has a receiver. The retired
  // list deletes the thread object once the thread has ended, at the latest when the
  // application object goes away.
  if (QThread* thread = std::exchange(worker->thread, nullptr)) {
    QObject::disconnect(thread, nullptr, this, nullptr);
    executor_detail::RetiredThreads::instance().add(thread);
  }
}

void PlatformExecutor::dispose() {
  if (disposed_) return;
  disposed_ = true;
  auto queued = std::move(queue_);
  queue_.clear();
  if (JobPtr job = std::move(inlineJob_)) queued.push_back(job);
  auto ready = std::move(workers_);
  workers_.clear();
  for (const auto& job : queued) complete(job, nullptr);
  for (const auto& w : ready) disposeWorker(w);
  // Workers still starting are let go now; their ready message finds no receiver.
  auto starting = std::move(spawning_);
  spawning_.clear();
  for (const auto& w : starting) disposeWorker(w);
}

void PlatformExecutor::drainInline() {
  if (draining_) return;
  draining_ = true;
  drainStep();
}

void PlatformExecutor::drainStep() {
  if (disposed_ || queue_.empty()) {
    draining_ = false;
    return;
  }
  JobPtr job = nextJob();
  if (!job) {
    draining_ = false;
    return;
  }
  inlineJob_ = std::move(job);
  // Each job gets its own turn of the event loop so frames can be drawn in between.
  QTimer::singleShot(0, this, [this] { runInlineJob(); });
}

void PlatformExecutor::runInlineJob() {
  JobPtr job = std::move(inlineJob_);
  inlineJob_ = nullptr;
  if (!job) {  // completed by dispose while waiting
    draining_ = false;
    return;
  }
  PreparedTilePtr result;
  if (!job->token->isCancelled() && !disposed_) {
    result = runPreparation(job->input);
    if (result) {
      for (const auto& message : result->warnings) loggerOr(logger_).warn(message);
    }
  }
  complete(job, std::move(result));
  drainStep();
}

PreparedTilePtr PlatformExecutor::runPreparation(const PrepareInput& input) {
  try {
    return std::make_shared<const PreparedTile>(prepare_(input));
  } catch (...) {
    return nullptr;
  }
}

void PlatformExecutor::complete(const JobPtr& job, PreparedTilePtr result) {
  job->promise.setValue(std::move(result));
}

}  // namespace tilvex
