#pragma once
// Where work off the UI thread runs (see offThread in core/async.h): the run's one
// background thread, and a worker that tests run by hand so they stay deterministic.

#include "core/async.h"

#include <deque>
#include <functional>

namespace background {

// The run's background thread: jobs run one at a time, in the order posted. It stops
// when the application object is destroyed; jobs still waiting then are dropped.
Worker& worker();

}  // namespace background

// Keeps the jobs posted to it until run() runs them, on the calling thread; the tasks
// of offThread() then settle at the event loop's next turn, as they would from a thread.
class ManualWorker : public Worker {
 public:
  void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
  // Runs every job posted, including those posted meanwhile. Returns how many ran.
  int run();
  int pending() const { return int(jobs_.size()); }

 private:
  std::deque<std::function<void()>> jobs_;
};
