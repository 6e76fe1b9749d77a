#pragma once
// Fetching a release's installer into a fresh "velmora-operasyon-update-" folder of the
// temporary folder, checking its exact length and its Ed25519 signature, and starting
// it as a detached process. Also the download folders' clean-up.

#include "core/async.h"
#include "core/background.h"
#include "features/updates/updates.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class Clock;
class QObject;
namespace http {
class Client;
}

enum class UpdateFailure { check, network, size, signature, install };

QString updateFailureName(UpdateFailure failure);

// An error of the download path. The detail is diagnostic and never shown to the user.
class UpdateException : public std::exception {
 public:
  UpdateException(UpdateFailure failure, QString detail)
      : failure_(failure), detail_(std::move(detail)), what_(text().toStdString()) {}
  UpdateFailure failure() const { return failure_; }
  const QString& detail() const { return detail_; }
  // "UpdateException(UpdateFailure.size, Too many bytes)"
  QString text() const;
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  UpdateFailure failure_;
  QString detail_;
  std::string what_;
};

// Ends a download the user cancelled.
class UpdateCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "UpdateCancelled"; }
};

// Starts an installer as a detached process. Throws when it cannot be started.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  virtual void start(const QString& file, const QStringList& arguments) = 0;
};

// A new process detached from the program, without a shell, in the current folder.
// On Linux the file is started only when it is executable.
class ProcessInstallerLauncher : public InstallerLauncher {
 public:
  void start(const QString& file, const QStringList& arguments) override;
};

// Records the starts; throws when `fail` is set.
class RecordingInstallerLauncher : public InstallerLauncher {
 public:
  struct Start {
    QString file;
    QStringList arguments;
    QByteArray bytes;  // the file's content when it was started
  };
  void start(const QString& file, const QStringList& arguments) override;
  QList<Start> starts;
  bool fail = false;
};

namespace updates {

inline constexpr const char* kDownloadFolderPrefix = "velmora-operasyon-update-";
inline constexpr qint64 kHeaderLimitMs = 30'000;
inline constexpr qint64 kStallLimitMs = 60'000;

// The release-signing public key (Base64 of 32 bytes): the built-in key, unless the
// environment variable VELMORA_UPDATE_PUBLIC_KEY names another (test builds of the feed).
QString releasePublicKey();

// The file name for a download address.
QString _installerFileName(const QString& url);

// True only for a valid Ed25519 signature of exactly these bytes. Never fails.
bool verifyUpdateSignature(const QByteArray& bytes, const QString& signature,
                           const QString& publicKey = releasePublicKey());
// The same check through offThread on `worker`; the answer arrives on the UI thread (and
// is dropped once the application object is being destroyed).
Task<bool> _verifyOffThread(Worker& worker, const QByteArray& bytes, const QString& signature,
                            const QString& publicKey = releasePublicKey());

struct DownloadHooks {
  std::function<bool()> isCancelled;
  std::function<void(qint64 received, qint64 expected)> onProgress;
  std::function<void()> onVerifying;
};

// Streams the installer into `folder`, checks length and signature and returns the
// verified installer's path. Fails with UpdateException or UpdateCancelled; leaves no
// partial file behind. Limits (30 s for the headers, 60 s between pieces) run on clock.
// The signature is checked on `checker` (_verifyOffThread).
Task<QString> downloadVerifiedRelease(http::Client& client, const QString& folder, DownloadHooks hooks,
                                      const UpdateRelease& release, Clock& clock,
                                      QString publicKey = releasePublicKey(), Worker& checker = background::worker());

// A new "velmora-operasyon-update-…" folder in `tempRoot` (empty: the system's). Throws
// when it cannot be made.
QString createDownloadFolder(const QString& tempRoot = {});
// Deletes the folder with all it holds; ignores every error and an empty path.
void deleteFolder(const QString& folder);
// Deletes the download folders directly inside `tempRoot` (empty: the system's); files
// and other folders stay. Never fails.
void removeOldDownloads(const QString& tempRoot = {});

}  // namespace updates
