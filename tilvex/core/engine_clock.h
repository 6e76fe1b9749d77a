#pragma once
// The engine's injected clock: wall-clock readings and one-shot waits. Every "now" and
// every delay of the engine's data side goes through an EngineClock, so tests drive
// retry ladders and throttles with a ManualEngineClock and never sleep. UI thread only.

#include "tilvex/core/future.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace tilvex {

class EngineClock {
 public:
  virtual ~EngineClock() = default;
  // Milliseconds since the Unix epoch (UTC).
  virtual std::int64_t nowMs() const = 0;
  // Runs fn once after ms on the event loop, unless context was destroyed first
  // (a null context: no lifetime guard).
  virtual void schedule(std::int64_t ms, QObject* context, std::function<void()> fn) = 0;

  // A future that settles with true after ms.
  Future<bool> delay(std::int64_t ms, QObject* context = nullptr);
};

// The process clock: QTimer and the system time.
EngineClock& systemEngineClock();

// `clock` when given, the system clock otherwise.
inline EngineClock& clockOr(EngineClock* clock) { return clock ? *clock : systemEngineClock(); }

// A clock that moves only when told. advance() fires due callbacks in time order,
// setting now to each one's due time before it runs.
class ManualEngineClock final : public EngineClock {
 public:
  explicit ManualEngineClock(std::int64_t startMs = 1773133200000);  // 2026-03-10 09:00 UTC

  std::int64_t nowMs() const override { return now_; }
  void schedule(std::int64_t ms, QObject* context, std::function<void()> fn) override;

  void setNowMs(std::int64_t ms) { now_ = ms; }
  void advance(std::int64_t ms);
  int pending() const { return int(due_.size()); }

 private:
  struct Entry {
    QPointer<QObject> context;
    bool guarded = false;
    std::function<void()> fn;
  };
  std::int64_t now_;
  std::int64_t sequence_ = 0;
  std::multimap<std::pair<std::int64_t, std::int64_t>, Entry> due_;
};

}  // namespace tilvex
