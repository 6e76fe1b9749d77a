#pragma once
// Where work off the UI thread runs (see offThread in core/async.h): the run's one
// background thread, and a worker that tests run by hand so they stay deterministic.

#include "core/async.h"

#include <deque>
#include <functional>

namespace background {

// The run's background thread: jobs run one at a time, in the order posted. It stops
// when the application object is destroyed; jobs still waiting then are dropped, and the
// one running is waited for.
Worker& worker();

// The worker of the system's name lookups: each job runs on a thread of its own, started
// when it is posted, so a lookup that takes as long as the system's resolver waits holds
// up no other. Its threads are never waited for (quitting never waits on a name service
// that does not answer): a lookup still running then ends on its own, and offThread
// does not deliver its answer once the application object is being destroyed.
Worker& lookups();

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
