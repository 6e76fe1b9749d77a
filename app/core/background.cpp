#include "core/background.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace background {

namespace {

class ThreadWorker : public Worker {
 public:
  // waitAtStop: stop() waits for the job running then; else the thread is left to end
  // it on its own.
  explicit ThreadWorker(bool waitAtStop) : waitAtStop_(waitAtStop), thread_([this] { loop(); }) {}

  void post(std::function<void()> job) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Drops the jobs waiting; the running one is finished (or left to finish).
  void stop() {
    std::deque<std::function<void()>> dropped;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
      dropped.swap(jobs_);
    }
    wake_.notify_one();
    if (!thread_.joinable()) return;
    if (waitAtStop_) {
      thread_.join();
    } else {
      thread_.detach();  // the worker is never deleted, so what the thread reads stays
    }
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
        if (stopped_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      job = nullptr;  // what the job held is released here too
    }
  }

  const bool waitAtStop_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopped_ = false;
  std::thread thread_;
};

ThreadWorker* g_worker = nullptr;
ThreadWorker* g_lookups = nullptr;

// Runs while the application object is destroyed, before it is gone.
void stopWorkers() {
  if (g_worker) g_worker->stop();
  if (g_lookups) g_lookups->stop();
}

void stopWithTheApplication() {
  static const bool registered = [] {
    qAddPostRoutine(stopWorkers);
    return true;
  }();
  (void)registered;
}

}  // namespace

Worker& worker() {
  // Made at first use and never deleted: the thread ends with the application object,
  // before anything it could deliver to is gone.
  static ThreadWorker* const made = [] {
    g_worker = new ThreadWorker(true);
    stopWithTheApplication();
    return g_worker;
  }();
  return *made;
}

Worker& lookups() {
  static ThreadWorker* const made = [] {
    g_lookups = new ThreadWorker(false);
    stopWithTheApplication();
    return g_lookups;
  }();
  return *made;
}

}  // namespace background

int ManualWorker::run() {
  int ran = 0;
  while (!jobs_.empty()) {
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    job();
    ++ran;
  }
  return ran;
}
