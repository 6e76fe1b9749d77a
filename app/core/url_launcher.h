#pragma once
// Opening addresses in the system browser, behind a small interface so tests record
// what would have been opened.

#include <QList>
#include <QUrl>

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // True when the system took the address.
  virtual bool openUrl(const QUrl& url) = 0;
};

// QDesktopServices.
class DesktopUrlLauncher : public UrlLauncher {
 public:
  bool openUrl(const QUrl& url) override;
};

// Records every address; answers `result` (or throws when `fail` is set).
class RecordingUrlLauncher : public UrlLauncher {
 public:
  bool openUrl(const QUrl& url) override;
  QList<QUrl> opened;
  bool result = true;
  bool fail = false;
};

namespace url_launcher {
// The process-wide launcher (the desktop one unless a test set another).
UrlLauncher& current();
// Sets the launcher (nullptr: back to the desktop one). Not owned.
void setCurrent(UrlLauncher* launcher);
}  // namespace url_launcher
