#pragma once
// Waits on the event loop, without sleeping, until a condition holds or a limit passes:
// for tests that talk to a real stand-in over real sockets.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace velmora::test {

// The instrumented build (AddressSanitizer, no optimisation) runs the program several times
// slower; its limits stretch by this factor so a slow machine does not fail a sound test.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kWaitScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kWaitScale = 4;
#else
inline constexpr int kWaitScale = 1;
#endif
#else
inline constexpr int kWaitScale = 1;
#endif

inline bool waitUntil(const std::function<bool()>& pred, int limitMs = 15000) {
  QElapsedTimer waited;
  waited.start();
  const qint64 limit = qint64(limitMs) * kWaitScale;
  while (!pred() && waited.elapsed() < limit)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  QCoreApplication::processEvents();
  return pred();
}

}  // namespace velmora::test
