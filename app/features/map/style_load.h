#pragma once
// The style of one map: the shared style, and after a failure the shared style asked for
// again after a delay that doubles with each failure in a row (5 s up to 60 s), or at once
// when the operator asks (the map's error line).

#include "core/async.h"
#include "core/clock.h"
#include "tilvex/style/style_reader.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace map {

class StyleLoad : public QObject {
 public:
  // `waiting`: a load is under way (not settled when asked); `settled`: the load settled
  // (style() is failed or holds the style), after the next retry is scheduled.
  StyleLoad(Clock& clock, QObject* parent, std::function<void()> waiting, std::function<void()> settled);
  ~StyleLoad() override;

  void load(bool retry);
  // Retries at once.
  void retryNow();
  const Task<tilvex::StylePtr>& style() const { return *style_; }
  int failures() const { return failures_; }
  bool retryPending() const { return retryTimer_ && retryTimer_->isActive(); }
  qint64 lastDelayMs() const { return lastDelayMs_; }

  static constexpr qint64 retryDelay(int failures) {
    const int n = failures < 0 ? 0 : (failures > 4 ? 4 : failures);
    const qint64 d = 5000LL << n;
    return d < 5000 ? 5000 : (d > 60000 ? 60000 : d);
  }

 private:
  void scheduleRetry(int serial);

  Clock& clock_;
  std::function<void()> waiting_, settled_;
  std::optional<Task<tilvex::StylePtr>> style_;
  int serial_ = 0;
  int failures_ = 0;
  QPointer<Timer> retryTimer_;
  qint64 lastDelayMs_ = 0;
};

}  // namespace map
