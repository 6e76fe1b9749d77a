#pragma once
// The engine's injected clock: wall-clock readings, a monotonic microsecond reading,
// one-shot waits and frame tickers. Every "now", every delay and every animation frame of
// the engine goes through an EngineClock, so tests drive retry ladders, throttles, fades
// and the render pump's frame budget with a ManualEngineClock and never sleep. UI thread only.

#include "tilvex/core/future.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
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
// started (microseconds).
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
  // Milliseconds since the Unix epoch (UTC).
  virtual std::int64_t nowMs() const = 0;
  // Monotonic microseconds; only differences mean anything.
  virtual std::int64_t nowUs() const = 0;
  // Runs fn once after ms on the event loop, unless context was destroyed first
  // (a null context: no lifetime guard).
  virtual void schedule(std::int64_t ms, QObject* context, std::function<void()> fn) = 0;
  // A one-shot the caller owns and may cancel.
  virtual std::unique_ptr<OneShotTimer> oneShot(std::int64_t delayMs, std::function<void()> fn) = 0;
  virtual std::unique_ptr<FrameTicker> createTicker(std::function<void(std::int64_t elapsedUs)> onTick) = 0;

  // A future that settles with true after ms.
  Future<bool> delay(std::int64_t ms, QObject* context = nullptr);
};

// The process clock: QTimer, a steady clock and the system time; tickers at about 60 Hz.
EngineClock& systemEngineClock();

// `clock` when given, the system clock otherwise.
inline EngineClock& clockOr(EngineClock* clock) { return clock ? *clock : systemEngineClock(); }

// A clock that moves only when told. advance() fires due callbacks in time order,
// setting now to each one's due time before it runs; frame() moves time by one frame
// and ticks every running ticker once.
class ManualEngineClock final : public EngineClock {
 public:
  explicit ManualEngineClock(std::int64_t startMs = 1773133200000);  // 2026-03-10 09:00 UTC
  ~ManualEngineClock() override;

  std::int64_t nowMs() const override { return wallBaseMs_ + monoUs_ / 1000; }
  std::int64_t nowUs() const override { return monoUs_; }
  void schedule(std::int64_t ms, QObject* context, std::function<void()> fn) override;
  std::unique_ptr<OneShotTimer> oneShot(std::int64_t delayMs, std::function<void()> fn) override;
  std::unique_ptr<FrameTicker> createTicker(std::function<void(std::int64_t)> onTick) override;

  void advance(std::int64_t ms) { advanceUs(ms * 1000); }
  void advanceMs(std::int64_t ms) { advanceUs(ms * 1000); }
  void advanceUs(std::int64_t us);
  int pending() const { return int(due_.size()); }
  int pendingTimers() const { return int(due_.size()); }

  // Moves time by frameMs (firing due callbacks on the way), then ticks every ticker that
  // runs at that moment, in creation order. Returns how many tickers ticked.
  int frame(std::int64_t frameMs = 16);
  // Frames until no ticker runs (at most maxFrames); returns the frames run.
  int settle(int maxFrames = 1000, std::int64_t frameMs = 16);
  int runningTickers() const;

 private:
  struct Shot;
  struct Tick;
  friend struct Shot;
  friend struct Tick;
  struct Entry {
    QPointer<QObject> context;
    bool guarded = false;
    std::function<void()> fn;
    Shot* shot = nullptr;
  };
  using DueMap = std::multimap<std::pair<std::int64_t, std::int64_t>, Entry>;
  std::int64_t wallBaseMs_;
  std::int64_t monoUs_ = 0;
  std::int64_t sequence_ = 0;
  DueMap due_;
  std::vector<Tick*> tickers_;
};

// Microseconds since construction on an engine clock.
class Stopwatch {
 public:
  explicit Stopwatch(const EngineClock& clock) : clock_(&clock), start_(clock.nowUs()) {}
  std::int64_t elapsedUs() const { return clock_->nowUs() - start_; }

 private:
  const EngineClock* clock_;
  std::int64_t start_;
};

}  // namespace tilvex
