#pragma once
// The engine's injected time: a monotonic microsecond reading, one-shot timers and frame
// tickers. The layer never asks the system for the time itself, so tests drive fades,
// retries and the render pump's frame budget with a ManualEngineClock and never sleep.

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tilvex {

// A pending one-shot callback. Destroying or cancelling it stops it; it never runs twice.
class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  virtual void cancel() = 0;
  virtual bool isPending() const = 0;
};

// Calls its callback once per frame while running, with the time elapsed since it was
// started (microseconds). A ticker whose owner goes away is destroyed with it.
class FrameTicker {
 public:
  virtual ~FrameTicker() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  // Monotonic microseconds; only differences mean anything.
  virtual std::int64_t nowUs() const = 0;
  virtual std::unique_ptr<OneShotTimer> schedule(std::int64_t delayMs, std::function<void()> fn) = 0;
  virtual std::unique_ptr<FrameTicker> createTicker(std::function<void(std::int64_t elapsedUs)> onTick) = 0;
};

// The real clock: a steady clock, QTimer one-shots and tickers at about 60 frames a second.
EngineClock& systemEngineClock();

// A clock that moves only when a test says so. advanceMs fires due one-shots in time order;
// frame() moves time by one frame and ticks every running ticker once.
class ManualEngineClock final : public EngineClock {
 public:
  ManualEngineClock();
  ~ManualEngineClock() override;

  std::int64_t nowUs() const override { return now_; }
  std::unique_ptr<OneShotTimer> schedule(std::int64_t delayMs, std::function<void()> fn) override;
  std::unique_ptr<FrameTicker> createTicker(std::function<void(std::int64_t)> onTick) override;

  void advanceUs(std::int64_t us);
  void advanceMs(std::int64_t ms) { advanceUs(ms * 1000); }
  // Moves time by frameMs (firing due one-shots on the way), then ticks every ticker that
  // runs at that moment, in creation order. Returns how many tickers ticked.
  int frame(std::int64_t frameMs = 16);
  // Frames until no ticker runs (at most maxFrames); returns the frames run.
  int settle(int maxFrames = 1000, std::int64_t frameMs = 16);

  int pendingTimers() const { return int(due_.size()); }
  int runningTickers() const;

 private:
  struct Shot;
  struct Tick;
  friend struct Shot;
  friend struct Tick;
  std::int64_t now_ = 1'000'000;
  std::int64_t sequence_ = 0;
  std::multimap<std::pair<std::int64_t, std::int64_t>, Shot*> due_;
  std::vector<Tick*> tickers_;
};

// Microseconds since start() on an engine clock.
class Stopwatch {
 public:
  explicit Stopwatch(const EngineClock& clock) : clock_(&clock), start_(clock.nowUs()) {}
  std::int64_t elapsedUs() const { return clock_->nowUs() - start_; }

 private:
  const EngineClock* clock_;
  std::int64_t start_;
};

}  // namespace tilvex
