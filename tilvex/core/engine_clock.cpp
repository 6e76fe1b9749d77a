/*
 * Supplies the engine's time from two sources. The system clock hands its waits to Qt timers,
 * which need a running event loop, and lets one shared 16 ms timer serve the running tickers. The
 * manual clock keeps its waits in a map ordered by due time and sequence number, and runs them
 * inside advanceUs() on the caller's stack. The manual clock and the timers and tickers it hands
 * out point at each other without owning, so whichever side is destroyed first detaches itself
 * from the other.
 */
#include "tilvex/core/engine_clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tilvex {

Future<bool> EngineClock::delay(std::int64_t ms, QObject* context) {
  Promise<bool> p;
  // The lambda's copy of p shares its state with the returned future. If context is destroyed
  // first, the callback never runs and the future stays unsettled.
  schedule(ms, context, [p]() mutable { p.setValue(true); });
  return p.future();
}

namespace {

class QtOneShot final : public OneShotTimer {
 public:
  QtOneShot(std::int64_t delayMs, std::function<void()> fn) : fn_(std::move(fn)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // Moving the callback into a local keeps it alive even if it destroys this object while
      // running, and leaves fn_ empty for good.
      auto fn = std::move(fn_);
      fn_ = nullptr;
      if (fn) fn();
    });
    // QTimer takes an int: a negative delay becomes 0, and one above INT32_MAX ms (about 24.8
    // days) is cut to that.
    timer_.start(int(std::clamp<std::int64_t>(delayMs, 0, INT32_MAX)));
  }
  void cancel() override {
    timer_.stop();
    fn_ = nullptr;
  }
  bool isPending() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> fn_;
};

// The process's frames: one 16 ms timer ticks every running ticker once, in the order
// they were started, so the work of all tickers (render pump, fades) lands in the same
// event-loop pass and the views they touch repaint once per frame, not once per ticker.
class QtTicker;
class FrameDriver {
 public:
  static FrameDriver& instance() {
    // Never destroyed: tickers may outlive static destruction order.
    static FrameDriver* driver = new FrameDriver;
    return *driver;
  }
  void add(QtTicker* t) {
    // A ticker stopped and restarted within one frame gets a new serial, so frame()'s snapshot
    // entry {t, 1} no longer matches {t, 2} and it waits for the next frame.
    running_.push_back({t, ++serial_});
    if (!timer_.isActive()) timer_.start();
  }
  void remove(QtTicker* t) {
    running_.erase(std::remove_if(running_.begin(), running_.end(), [t](const Entry& e) { return e.ticker == t; }),
                   running_.end());
    // With no ticker left the timer stops waking the process; the next add() starts it again.
    if (running_.empty()) timer_.stop();
  }

 private:
  FrameDriver() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, [this] { frame(); });
  }
  void frame();

  struct Entry {
    QtTicker* ticker;
    std::uint64_t serial;  // tells a ticker from a later one at the same address
    bool operator==(const Entry&) const = default;
  };
  QTimer timer_;
  std::vector<Entry> running_;
  std::uint64_t serial_ = 0;
};

class QtTicker final : public FrameTicker {
 public:
  QtTicker(const EngineClock& clock, std::function<void(std::int64_t)> onTick)
      : clock_(clock), onTick_(std::move(onTick)) {}
  // The driver holds a raw pointer, so a ticker has to leave it before its memory goes.
  ~QtTicker() override { stop(); }
  void start() override {
    if (running_) return;
    running_ = true;
    // Taken anew at each real start, so elapsed time restarts from zero after a stop().
    started_ = clock_.nowUs();
    FrameDriver::instance().add(this);
  }
  void stop() override {
    if (!running_) return;
    running_ = false;
    FrameDriver::instance().remove(this);
  }
  bool isRunning() const override { return running_; }
  void tick() { onTick_(clock_.nowUs() - started_); }

 private:
  const EngineClock& clock_;
  std::function<void(std::int64_t)> onTick_;
  bool running_ = false;
  std::int64_t started_ = 0;
};

void FrameDriver::frame() {
  // Tickers started during this frame wait for the next one; one stopped or destroyed by
  // an earlier callback of this frame is skipped.
  const std::vector<Entry> snapshot = running_;
  for (const Entry& e : snapshot) {
    if (std::find(running_.begin(), running_.end(), e) != running_.end()) e.ticker->tick();
  }
}

class SystemEngineClock final : public EngineClock {
 public:
  // nowUs() counts from here, apart from the wall time that nowMs() reads.
  SystemEngineClock() { elapsed_.start(); }
  std::int64_t nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  std::int64_t nowUs() const override { return elapsed_.nsecsElapsed() / 1000; }
  void schedule(std::int64_t ms, QObject* context, std::function<void()> fn) override {
    const int wait = int(std::max<std::int64_t>(0, std::min<std::int64_t>(ms, INT32_MAX)));
    if (context) {
      QTimer::singleShot(wait, context, std::move(fn));
    } else {
      QTimer::singleShot(wait, std::move(fn));
    }
  }
  std::unique_ptr<OneShotTimer> oneShot(std::int64_t delayMs, std::function<void()> fn) override {
    return std::make_unique<QtOneShot>(delayMs, std::move(fn));
  }
  std::unique_ptr<FrameTicker> createTicker(std::function<void(std::int64_t)> onTick) override {
    return std::make_unique<QtTicker>(*this, std::move(onTick));
  }

 private:
  QElapsedTimer elapsed_;
};

}  // namespace

EngineClock& systemEngineClock() {
  static SystemEngineClock instance;
  return instance;
}

// ---- manual clock ---------------------------------------------------------------------

struct ManualEngineClock::Shot final : OneShotTimer {
  ManualEngineClock* clock = nullptr;
  bool pending = false;
  // Valid only while pending is true. Other inserts and erases in the multimap leave it usable,
  // and advanceUs() clears pending when it takes the entry out, so cancel() can't erase it twice.
  DueMap::iterator where;

  ~Shot() override { cancel(); }
  void cancel() override {
    if (!pending) return;
    pending = false;
    if (clock) clock->due_.erase(where);
  }
  bool isPending() const override { return pending; }
};

struct ManualEngineClock::Tick final : FrameTicker {
  ManualEngineClock* clock = nullptr;
  std::function<void(std::int64_t)> onTick;
  bool running = false;
  std::int64_t started = 0;

  ~Tick() override {
    if (clock) {
      auto& v = clock->tickers_;
      v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
  }
  void start() override {
    if (running) return;
    running = true;
    started = clock ? clock->monoUs_ : 0;
  }
  void stop() override { running = false; }
  bool isRunning() const override { return running; }
};

ManualEngineClock::ManualEngineClock(std::int64_t startMs) : wallBaseMs_(startMs) {}

ManualEngineClock::~ManualEngineClock() {
  // One-shots may outlive the clock; cleared like this, their later cancel() or destructor leaves
  // the destroyed map alone.
  for (auto& [when, e] : due_) {
    if (e.shot) {
      e.shot->pending = false;
      e.shot->clock = nullptr;
    }
  }
  for (Tick* t : tickers_) t->clock = nullptr;
}

void ManualEngineClock::schedule(std::int64_t ms, QObject* context, std::function<void()> fn) {
  // Whether a context was given is stored separately, because a QPointer reads null both for no
  // context and for a destroyed one.
  Entry e{QPointer<QObject>(context), context != nullptr, std::move(fn), nullptr};
  // The sequence number keeps equal due times in call order: two 5 ms waits made at 1000 us get
  // keys (6000, 0) and (6000, 1).
  due_.emplace(std::make_pair(monoUs_ + std::max<std::int64_t>(0, ms) * 1000, sequence_++), std::move(e));
}

std::unique_ptr<OneShotTimer> ManualEngineClock::oneShot(std::int64_t delayMs, std::function<void()> fn) {
  auto shot = std::make_unique<Shot>();
  shot->clock = this;
  shot->pending = true;
  // The entry's raw pointer stays good because the shot's destructor cancels, which removes a
  // pending entry.
  Entry e{QPointer<QObject>(), false, std::move(fn), shot.get()};
  shot->where = due_.emplace(std::make_pair(monoUs_ + std::max<std::int64_t>(0, delayMs) * 1000, sequence_++),
                             std::move(e));
  return shot;
}

std::unique_ptr<FrameTicker> ManualEngineClock::createTicker(std::function<void(std::int64_t)> onTick) {
  auto t = std::make_unique<Tick>();
  t->clock = this;
  t->onTick = std::move(onTick);
  tickers_.push_back(t.get());
  return t;
}

void ManualEngineClock::advanceUs(std::int64_t us) {
  const std::int64_t target = monoUs_ + std::max<std::int64_t>(0, us);
  // The first entry is looked up afresh each time, since callbacks may add more. When advancing 10
  // ms from 0, a callback due at 4 ms that schedules 3 ms more sees that one run at 7 ms in the
  // same call.
  while (!due_.empty() && due_.begin()->first.first <= target) {
    // Extracting keeps the callback alive while it runs, yet already out of due_, which it may
    // change.
    auto node = due_.extract(due_.begin());
    monoUs_ = std::max(monoUs_, node.key().first);
    Entry& e = node.mapped();
    if (e.shot) e.shot->pending = false;
    // The context is gone, so the callback is dropped, though time has still moved to its due
    // point.
    if (e.guarded && !e.context) continue;
    if (e.fn) e.fn();
  }
  monoUs_ = target;
}

int ManualEngineClock::frame(std::int64_t frameMs) {
  advanceMs(frameMs);
  const std::vector<Tick*> snapshot = tickers_;
  int ticked = 0;
  for (Tick* t : snapshot) {
    // An earlier callback may have destroyed t, so it is looked up before it is dereferenced.
    if (std::find(tickers_.begin(), tickers_.end(), t) == tickers_.end()) continue;
    if (!t->running) continue;
    ++ticked;
    t->onTick(monoUs_ - t->started);
  }
  return ticked;
}

int ManualEngineClock::settle(int maxFrames, std::int64_t frameMs) {
  int n = 0;
  // A result equal to maxFrames can mean that tickers are still running; runningTickers() tells.
  while (n < maxFrames && runningTickers() > 0) {
    frame(frameMs);
    ++n;
  }
  return n;
}

int ManualEngineClock::runningTickers() const {
  return int(std::count_if(tickers_.begin(), tickers_.end(), [](Tick* t) { return t->running; }));
}

}  // namespace tilvex
