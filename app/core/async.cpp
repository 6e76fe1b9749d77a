#include "core/async.h"

#include <mutex>

namespace async_detail {

namespace {

// Open from the application object's construction until its post routines run, which
// is before the object is gone; a worker thread queues onto it only while it is open.
std::mutex g_uiMutex;
bool g_uiOpen = false;

void closeUi() {
  const std::lock_guard<std::mutex> lock(g_uiMutex);
  g_uiOpen = false;
}

// Runs in the constructor of every application object.
void openUi() {
  {
    const std::lock_guard<std::mutex> lock(g_uiMutex);
    g_uiOpen = true;
  }
  qAddPostRoutine(closeUi);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(openUi)

bool toUiThread(std::function<void()> deliver) {
  {
    const std::lock_guard<std::mutex> lock(g_uiMutex);
    QCoreApplication* ui = QCoreApplication::instance();
    if (g_uiOpen && ui) {
      QMetaObject::invokeMethod(ui, std::move(deliver), Qt::QueuedConnection);
      return true;
    }
  }
  // Dropped here, outside the lock: what it holds may take a while to release.
  deliver = nullptr;
  return false;
}

}  // namespace async_detail
