#include "tilvex/core/engine_clock.h"

#include <QDateTime>
#include <QTimer>

namespace tilvex {

Future<bool> EngineClock::delay(std::int64_t ms, QObject* context) {
  Promise<bool> p;
  schedule(ms, context, [p]() mutable { p.setValue(true); });
  return p.future();
}

namespace {
class SystemEngineClock final : public EngineClock {
 public:
  std::int64_t nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  void schedule(std::int64_t ms, QObject* context, std::function<void()> fn) override {
    const int wait = int(std::max<std::int64_t>(0, std::min<std::int64_t>(ms, INT32_MAX)));
    if (context) {
      QTimer::singleShot(wait, context, std::move(fn));
    } else {
      QTimer::singleShot(wait, std::move(fn));
    }
  }
};
}  // namespace

EngineClock& systemEngineClock() {
  static SystemEngineClock instance;
  return instance;
}

ManualEngineClock::ManualEngineClock(std::int64_t startMs) : now_(startMs) {}

void ManualEngineClock::schedule(std::int64_t ms, QObject* context, std::function<void()> fn) {
  Entry e{QPointer<QObject>(context), context != nullptr, std::move(fn)};
  due_.emplace(std::make_pair(now_ + std::max<std::int64_t>(0, ms), sequence_++), std::move(e));
}

void ManualEngineClock::advance(std::int64_t ms) {
  const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
  while (!due_.empty() && due_.begin()->first.first <= target) {
    auto node = due_.extract(due_.begin());
    now_ = std::max(now_, node.key().first);
    Entry& e = node.mapped();
    if (e.guarded && !e.context) continue;
    e.fn();
  }
  now_ = target;
}

}  // namespace tilvex
