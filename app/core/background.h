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

// The run's thread for the system's name lookups, one at a time: a lookup may take as
// long as the system's resolver waits, so it holds up no other work. It stops with the
// application object too, but a lookup still running then is not waited for (quitting
// never waits on a name service that does not answer): it ends on its own, and offThread
// drops its answer, the application object being gone.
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
