#pragma once
// A frame clock for map benchmarks: timers and frame tickers move only when the bench
// says (as with ManualEngineClock), but "now" also runs with the wall clock inside a
// frame, so the render pump's stopwatch sees the time its jobs really take and its frame
// budget works as in the program. A frame starts 16 ms after the previous one started,
// or when the previous one ended if it took longer (a long frame delays the next one).
#include "tilvex/core/engine_clock.h"

#include <QElapsedTimer>

#include <algorithm>

namespace bench_support {

class BenchFrameClock final : public tilvex::EngineClock {
 public:
  BenchFrameClock() { wall_.start(); }

  std::int64_t nowMs() const override { return manual_.nowMs() + sinceFrameUs() / 1000; }
  std::int64_t nowUs() const override { return manual_.nowUs() + sinceFrameUs(); }
  void schedule(std::int64_t ms, QObject* context, std::function<void()> fn) override {
    manual_.schedule(ms, context, std::move(fn));
  }
  std::unique_ptr<tilvex::OneShotTimer> oneShot(std::int64_t delayMs, std::function<void()> fn) override {
    return manual_.oneShot(delayMs, std::move(fn));
  }
  std::unique_ptr<tilvex::FrameTicker> createTicker(std::function<void(std::int64_t)> onTick) override {
    return manual_.createTicker(std::move(onTick));
  }

  // Starts the next frame: 16 ms after the previous frame started, or at once when the
  // previous frame's work ran longer (due timers fire on the way).
  void startFrame(std::int64_t frameUs = 16000) {
    const std::int64_t end = nowUs();
    const std::int64_t next = std::max(manual_.nowUs() + frameUs, end);
    frameStartNs_ = wall_.nsecsElapsed();
    manual_.advanceUs(next - manual_.nowUs());
  }
  // Ticks every running ticker once (render pump, fades) at the current time.
  void tick() { manual_.frame(0); }
  int runningTickers() const { return manual_.runningTickers(); }

 private:
  std::int64_t sinceFrameUs() const { return (wall_.nsecsElapsed() - frameStartNs_) / 1000; }

  tilvex::ManualEngineClock manual_;
  QElapsedTimer wall_;
  std::int64_t frameStartNs_ = 0;
};

}  // namespace bench_support
