#pragma once
// The one update model of the program: checks the appcast feed at start-up and every
// hour, holds the newest release that is newer than the installed version, and
// downloads, verifies and starts its installer on request. Observable: changed() after
// each change.

#include "core/async.h"
#include "features/updates/update_installer.h"
#include "features/updates/updates.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class Timer;
namespace http {
class Client;
}

enum class UpdateStage { idle, checking, upToDate, available, downloading, verifying, installing, failed };

namespace UpdateText {
QString failure(UpdateFailure failure);
// "İndiriliyor…" without a fraction, else "İndiriliyor… %" and the whole percent.
QString downloading(std::optional<double> fraction);
}  // namespace UpdateText

// The replaceable steps of the updater (defaults in brackets).
struct DesktopUpdatesOptions {
  // The updater's own client, made at first use [createDesktopHttpClient()].
  std::function<std::shared_ptr<http::Client>()> httpFactory;
  // A new download folder [updates::createDownloadFolder(tempFolder)].
  std::function<QString()> createDownloadFolder;
  // Ends the process [the application's event loop exits with 0].
  std::function<void()> exitProcess;
  // Starts the installer [ProcessInstallerLauncher].
  std::shared_ptr<InstallerLauncher> launcher;
  // The running program's version [VELMORA_VERSION].
  std::function<std::optional<InstalledVersion>()> platformVersion;
  // Where download folders are made and swept [the system's temporary folder].
  QString tempFolder;
  // The release-signing public key [updates::releasePublicKey()].
  QString publicKey;
};

class DesktopUpdates : public QObject {
  Q_OBJECT
 public:
  DesktopUpdates(Clock& clock, QString apiBaseUrl, DesktopUpdatesOptions options = {}, QObject* parent = nullptr);
  ~DesktopUpdates() override;

  static constexpr qint64 kHourMs = 3'600'000;
  static constexpr qint64 kStartupCheckLimitMs = 8'000;
  static constexpr qint64 kCheckLimitMs = 20'000;
  static constexpr qint64 kExitDelayMs = 600;

  UpdateStage stage() const { return stage_; }
  const QString& message() const { return message_; }
  std::optional<UpdateFailure> failure() const { return failure_; }
  const std::optional<UpdateRelease>& release() const { return release_; }
  const std::optional<InstalledVersion>& installed() const { return installed_; }
  std::optional<double> progress() const { return progress_; }
  std::optional<QDateTime> lastCheckedAt() const { return lastCheckedAt_; }
  bool startupPending() const { return startupPending_; }
  bool enabled() const { return enabled_; }
  int failedChecks() const { return failedChecks_; }
  bool disposed() const { return disposed_; }
  // https, the API host, "/desktop-updates/windows/appcast.xml".
  QUrl feedUri() const;

  // checking, downloading, verifying or installing.
  bool isBusy() const;
  // downloading, verifying or installing.
  bool isWorking() const;

  Task<void> initialize();
  Task<void> check();
  Task<void> install();
  void cancelDownload();
  void dismissBanner();
  void finishStartup();
  Task<void> retryStartupUpdate();
  bool showBanner() const;
  QString currentVersionLabel() const;
  void dispose();

  void _set(UpdateStage stage, const QString& message);
  static std::optional<InstalledVersion> _platformVersion();

 signals:
  void changed();

 private:
  http::Client& http();
  void startupCheck(int attempt, Promise<void> done);
  void afterStartupChecks(Promise<void> done);
  void armRetry();
  void onProgress(qint64 received, qint64 expected);

  Clock& clock_;
  QString apiBaseUrl_;
  DesktopUpdatesOptions options_;

  UpdateStage stage_ = UpdateStage::idle;
  QString message_;
  std::optional<UpdateFailure> failure_;
  std::optional<UpdateRelease> release_;
  std::optional<InstalledVersion> installed_;
  std::optional<double> progress_;
  std::optional<QDateTime> lastCheckedAt_;
  bool bannerDismissed_ = false;
  bool startupPending_ = true;
  bool enabled_ = false;
  bool cancelRequested_ = false;
  int failedChecks_ = 0;
  QPointer<Timer> retryTimer_;
  QPointer<Timer> hourlyTimer_;
  bool disposed_ = false;
  std::shared_ptr<http::Client> http_;
};
