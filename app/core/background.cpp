#include "core/background.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace background {

namespace {

class ThreadWorker : public Worker {
 public:
  ThreadWorker() : thread_([this] { loop(); }) {}

  void post(std::function<void()> job) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Drops the jobs waiting and waits for the running one.
  void stop() {
    std::deque<std::function<void()>> dropped;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
      dropped.swap(jobs_);
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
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

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopped_ = false;
  std::thread thread_;
};

// Starts a thread for each job and leaves it to end on its own; the job holds everything
// it reads, so nothing here outlives it.
class ThreadPerJob : public Worker {
 public:
  void post(std::function<void()> job) override { std::thread(std::move(job)).detach(); }
};

ThreadWorker* g_worker = nullptr;

// Runs while the application object is destroyed, before it is gone.
void stopWorker() {
  if (g_worker) g_worker->stop();
}

}  // namespace

Worker& worker() {
  // Made at first use and never deleted: the thread ends with the application object,
  // before anything it could deliver to is gone.
  static ThreadWorker* const made = [] {
    g_worker = new ThreadWorker;
    qAddPostRoutine(stopWorker);
    return g_worker;
  }();
  return *made;
}

Worker& lookups() {
  static ThreadPerJob threads;
  return threads;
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
