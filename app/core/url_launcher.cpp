/*
 * Hands out one process-wide launcher for opening addresses, the desktop one until another is set.
 */
#include "core/url_launcher.h"

#include <QDesktopServices>

#include <stdexcept>

bool DesktopUrlLauncher::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool RecordingUrlLauncher::openUrl(const QUrl& url) {
  // Recorded before the throw, so a failing launch still shows in `opened`.
  opened << url;
  if (fail) throw std::runtime_error("launcher failed");
  return result;
}

namespace url_launcher {
namespace {
UrlLauncher* override_ = nullptr;
}

UrlLauncher& current() {
  static DesktopUrlLauncher desktop;
  return override_ ? *override_ : desktop;
}

void setCurrent(UrlLauncher* launcher) { override_ = launcher; }

}  // namespace url_launcher
