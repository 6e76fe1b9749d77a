#pragma once
// Waits on the event loop, without sleeping, until a condition holds or a limit passes:
// for tests that talk to a real stand-in over real sockets.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace velmora::test {

inline bool waitUntil(const std::function<bool()>& pred, int limitMs = 15000) {
  QElapsedTimer waited;
  waited.start();
  while (!pred() && waited.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  QCoreApplication::processEvents();
  return pred();
}

}  // namespace velmora::test
