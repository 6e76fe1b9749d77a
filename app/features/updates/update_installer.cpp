/*
 * Downloads a release into a ".part" file, checks its length and Ed25519 signature, and gives it
 * its final name once both hold. downloadVerifiedRelease() hands the work to a DownloadJob, which
 * is driven by the client's callbacks and two timers and deletes itself once its promise is
 * settled. The callbacks share the flag done_: the first outcome sets it, and whatever arrives
 * later is ignored. The other functions make and clear the temporary download folders and start an
 * installer as a detached process.
 */
#include "features/updates/update_installer.h"

#include "core/clock.h"
#include "core/http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <sodium.h>

#include <stdexcept>

namespace {

// The public half of the key pair that signs the releases of the feed.
constexpr const char* kBuiltInReleaseKey = "OutRCGifoLrEsvhEz6krbINHDS2kKDfJ7QpAetiGdDA=";

QString tempRootOr(const QString& root) { return root.isEmpty() ? QDir::tempPath() : root; }

}  // namespace

QString updateFailureName(UpdateFailure failure) {
  switch (failure) {
    case UpdateFailure::check: return QStringLiteral("check");
    case UpdateFailure::network: return QStringLiteral("network");
    case UpdateFailure::size: return QStringLiteral("size");
    case UpdateFailure::signature: return QStringLiteral("signature");
    case UpdateFailure::install: return QStringLiteral("install");
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new enumerator is not handled.
  return {};
}

QString UpdateException::text() const {
  return QStringLiteral("UpdateException(UpdateFailure.") + updateFailureName(failure_) + QStringLiteral(", ") +
         detail_ + QLatin1Char(')');
}

// The file is checked first so that a missing one gives a plain error. The program is passed as an
// absolute path, so no search path is consulted, and the standard streams go to the null device so
// the child does not hold on to this program's own.
void ProcessInstallerLauncher::start(const QString& file, const QStringList& arguments) {
  const QFileInfo info(file);
  if (!info.isFile()) throw std::runtime_error("installer file missing");
#ifndef Q_OS_WIN
  if (!info.isExecutable()) throw std::runtime_error("installer file is not executable");
#endif
  QProcess process;
  process.setProgram(info.absoluteFilePath());
  process.setArguments(arguments);
  process.setWorkingDirectory(QDir::currentPath());
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) throw std::runtime_error(process.errorString().toStdString());
}

// A refused start throws before anything is recorded. The content is read now because the file may
// be gone by the time the record is examined; an unreadable file is recorded with empty bytes.
void RecordingInstallerLauncher::start(const QString& file, const QStringList& arguments) {
  if (fail) throw std::runtime_error("installer refused");
  QFile f(file);
  QByteArray bytes;
  if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
  starts << Start{file, arguments, bytes};
}

namespace updates {

QString releasePublicKey() {
  // A variable that holds only whitespace counts as unset after trimming.
  const QByteArray fromEnv = qgetenv("VELMORA_UPDATE_PUBLIC_KEY").trimmed();
  if (!fromEnv.isEmpty()) return QString::fromLatin1(fromEnv);
  return QString::fromLatin1(kBuiltInReleaseKey);
}

// Takes the last segment of the decoded path, replaces each character outside letters, digits,
// dot, underscore and hyphen, and makes sure of the ending. For example "/files/My%20Setup" gives
// "My_Setup.exe", an empty path gives "setup.exe", and a segment ".." becomes the plain file name
// "...exe".
QString _installerFileName(const QString& address) {
  const QUrl url(address);
  QString name;
  const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  name = segments.isEmpty() ? QStringLiteral("setup.exe") : segments.last();
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
  name.replace(unsafe, QStringLiteral("_"));
  if (!name.toLower().endsWith(QLatin1String(".exe"))) name += QStringLiteral(".exe");
  return name;
}

bool verifyUpdateSignature(const QByteArray& bytes, const QString& signature, const QString& publicKey) {
  try {
    // sodium_init() may be called repeatedly: it returns 1 when the library is already set up, so
    // only a negative value is a failure.
    if (sodium_init() < 0) return false;
    const auto decode = [](const QString& text, QByteArray& out) {
      // Strict decoding refuses text with a stray character, where the default mode would skip it.
      // Whitespace around the text is allowed.
      auto result = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!result) return false;
      out = *result;
      return true;
    };
    QByteArray sig, key;
    if (!decode(signature, sig) || !decode(publicKey, key)) return false;
    // libsodium reads 64 signature bytes and 32 key bytes through bare pointers, so a shorter
    // array would be read past its end.
    if (sig.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       static_cast<unsigned long long>(bytes.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
  } catch (...) {
    return false;
  }
}

Task<bool> _verifyOffThread(Worker& worker, const QByteArray& bytes, const QString& signature,
                            const QString& publicKey) {
  // The lambda captures copies, so the check does not depend on how long the caller keeps its
  // arguments. Copying a QByteArray shares its data, which keeps this cheap even for a large
  // installer.
  return offThread(worker,
                   [bytes, signature, publicKey] { return verifyUpdateSignature(bytes, signature, publicKey); });
}

namespace {

// One download from request to verified file. It lives on the heap because run() returns long
// before the end, and it is released with deleteLater() on success and in failWith(). The client
// and the worker are held by reference and must outlive it.
class DownloadJob : public QObject {
 public:
  DownloadJob(http::Client& client, QString folder, DownloadHooks hooks, UpdateRelease release, Clock& clock,
              QString key, Worker& checker)
      : client_(client),
        checker_(checker),
        hooks_(std::move(hooks)),
        release_(std::move(release)),
        key_(std::move(key)),
        headerTimer_(new Timer(clock, this)),
        stallTimer_(new Timer(clock, this)) {
    finalPath_ = QDir(folder).filePath(_installerFileName(release_.url));
    partPath_ = finalPath_ + QStringLiteral(".part");
    headerTimer_->setSingleShot(true);
    stallTimer_->setSingleShot(true);
    connect(headerTimer_, &Timer::timeout, this, [this] {
      fail(UpdateException(UpdateFailure::network, QStringLiteral("No reply headers within 30 s")));
    });
    connect(stallTimer_, &Timer::timeout, this, [this] {
      fail(UpdateException(UpdateFailure::network, QStringLiteral("No data for 60 s")));
    });
  }

  Task<QString> run() {
    // The task is taken first because fail() settles the promise. A wrong scheme therefore returns
    // a task that is already rejected, and deleteLater() keeps the job alive until control is back
    // in the event loop.
    Task<QString> task = promise_.task();
    const QUrl url(release_.url);
    if (url.scheme() != QLatin1String("https")) {
      fail(UpdateException(UpdateFailure::network, QStringLiteral("Not an https address")));
      return task;
    }
    http::Request request;
    request.method = "GET";
    request.url = url;
    request.onHeaders = [this](const http::Response& head) { onHead(head); };
    request.onData = [this](const QByteArray& chunk) { onChunk(chunk); };
    // Started before send(), so that a reply delivered during that call finds the timer running
    // and can stop it.
    headerTimer_->start(kHeaderLimitMs);
    call_ = client_.send(std::move(request));
    call_.result.then(this, [this](const Task<http::Response>& t) { onEnd(t); });
    return task;
  }

 private:
  void onHead(const http::Response& head) {
    // headSeen_ lets the headers count once, as both the streaming callback and onEnd() can lead
    // here.
    if (done_ || headSeen_) return;
    headSeen_ = true;
    headerTimer_->stop();
    if (head.status != 200) {
      fail(UpdateException(UpdateFailure::network, QStringLiteral("HTTP %1").arg(head.status)));
      return;
    }
    // A missing length is accepted because the received bytes are counted anyway. One that is
    // present must match: with a release of 1000 bytes, "999" and "abc" both fail here before a
    // file is created.
    const QByteArray declared = head.header("Content-Length").trimmed();
    if (!declared.isEmpty()) {
      bool ok = false;
      const qint64 n = declared.toLongLong(&ok);
      if (!ok || n != release_.length) {
        fail(UpdateException(UpdateFailure::size, QStringLiteral("Content-Length ") + QString::fromLatin1(declared)));
        return;
      }
    }
    file_.setFileName(partPath_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      fail(UpdateException(UpdateFailure::network, file_.errorString()));
      return;
    }
    // Stays true after file_ is closed. It records that this job created the part file, which
    // failWith() must then remove.
    fileOpen_ = true;
    if (hooks_.onProgress) hooks_.onProgress(0, release_.length);
    stallTimer_->start(kStallLimitMs);
  }

  void onChunk(const QByteArray& chunk) {
    if (done_ || !fileOpen_) return;
    // Each piece restarts the timer, so the limit measures silence and not the length of the whole
    // download.
    stallTimer_->start(kStallLimitMs);
    // Cancellation is polled, so it takes effect when a piece arrives.
    if (hooks_.isCancelled && hooks_.isCancelled()) {
      failWith(std::make_exception_ptr(UpdateCancelled()));
      return;
    }
    received_ += chunk.size();
    // Tested before writing, so the file cannot grow past the expected length. With 1000 expected
    // and 900 received, a piece of 200 makes 1100 and fails unwritten.
    if (received_ > release_.length) {
      fail(UpdateException(UpdateFailure::size, QStringLiteral("Too many bytes")));
      return;
    }
    if (file_.write(chunk) != chunk.size()) {
      fail(UpdateException(UpdateFailure::network, file_.errorString()));
      return;
    }
    if (hooks_.onProgress) hooks_.onProgress(received_, release_.length);
  }

  void onEnd(const Task<http::Response>& t) {
    if (done_) return;
    http::Response response;
    try {
      response = t.get();
    } catch (const std::exception& e) {
      fail(UpdateException(UpdateFailure::network, QString::fromStdString(e.what())));
      return;
    }
    // A client that does not stream hands the whole reply at the end.
    if (!headSeen_) onHead(response);
    // onHead() may just have ended the job, and so may onChunk(), hence the test of done_ before
    // and after.
    if (!done_ && !response.body.isEmpty()) onChunk(response.body);
    if (done_) return;
    stallTimer_->stop();
    headerTimer_->stop();
    // Writes are buffered, so an error such as a full disk may show up only at this point.
    if (!file_.flush()) {
      fail(UpdateException(UpdateFailure::network, file_.errorString()));
      return;
    }
    file_.close();
    // Too many bytes were already refused in onChunk(); this catches a reply that ended early.
    if (received_ < release_.length) {
      fail(UpdateException(UpdateFailure::size, QStringLiteral("%1/%2").arg(received_).arg(release_.length)));
      return;
    }
    if (hooks_.onVerifying) hooks_.onVerifying();
    if (done_) return;
    // The file is read back so that the length and signature are checked on what reached the disk,
    // not on the pieces as they arrived.
    QFile back(partPath_);
    if (!back.open(QIODevice::ReadOnly)) {
      fail(UpdateException(UpdateFailure::network, back.errorString()));
      return;
    }
    const QByteArray bytes = back.readAll();
    back.close();
    if (bytes.size() != release_.length) {
      fail(UpdateException(UpdateFailure::size, QStringLiteral("Written %1").arg(bytes.size())));
      return;
    }
    verifying_ = true;
    // the answer reaches this job only while it is there
    _verifyOffThread(checker_, bytes, release_.signature, key_).then(this, [this](const Task<bool>& v) {
      verifying_ = false;
      if (done_) return;
      if (!v.get()) {
        fail(UpdateException(UpdateFailure::signature, QStringLiteral("Ed25519")));
        return;
      }
      // QFile::rename() does not overwrite, so an earlier file of that name has to go first.
      // Renaming comes after the signature check, so this job gives the final name to verified
      // bytes only.
      if (QFile::exists(finalPath_)) QFile::remove(finalPath_);
      if (!QFile::rename(partPath_, finalPath_)) {
        fail(UpdateException(UpdateFailure::network, QStringLiteral("Rename failed")));
        return;
      }
      // Set before the promise is resolved, so that anything the listener triggers finds the job
      // finished.
      done_ = true;
      promise_.resolve(finalPath_);
      deleteLater();
    });
  }

  void fail(const UpdateException& e) { failWith(std::make_exception_ptr(e)); }

  // Every failure and the cancellation end here. done_ is set first to silence later callbacks,
  // and the file is closed before its removal because Windows does not delete an open file.
  void failWith(std::exception_ptr error) {
    if (done_) return;
    done_ = true;
    headerTimer_->stop();
    stallTimer_->stop();
    if (file_.isOpen()) file_.close();
    if (fileOpen_) QFile::remove(partPath_);
    // Abandon the exchange outside the transport's own callbacks.
    if (auto cancel = call_.cancel) {
      // The function is copied and posted to the application object, not to this job, because the
      // job may be deleted before the queued call runs.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [cancel] { cancel(); }, Qt::QueuedConnection);
    }
    promise_.reject(std::move(error));
    deleteLater();
  }

  http::Client& client_;
  Worker& checker_;
  DownloadHooks hooks_;
  UpdateRelease release_;
  QString key_;
  Timer* headerTimer_;
  Timer* stallTimer_;
  Promise<QString> promise_;
  http::Call call_;
  QFile file_;
  QString finalPath_;
  QString partPath_;
  qint64 received_ = 0;
  bool headSeen_ = false;
  bool fileOpen_ = false;
  bool verifying_ = false;
  bool done_ = false;
};

}  // namespace

Task<QString> downloadVerifiedRelease(http::Client& client, const QString& folder, DownloadHooks hooks,
                                      const UpdateRelease& release, Clock& clock, QString publicKey, Worker& checker) {
  auto* job = new DownloadJob(client, folder, std::move(hooks), release, clock, std::move(publicKey), checker);
  return job->run();
}

QString createDownloadFolder(const QString& tempRoot) {
  // QTemporaryDir replaces the X letters with random ones, so each call gets a folder of its own.
  QTemporaryDir dir(QDir(tempRootOr(tempRoot)).filePath(QString::fromLatin1(kDownloadFolderPrefix) +
                                                        QStringLiteral("XXXXXX")));
  if (!dir.isValid()) throw std::runtime_error(dir.errorString().toStdString());
  // Without this the local object would delete the folder on return. From here on the caller owns
  // it and removes it with deleteFolder().
  dir.setAutoRemove(false);
  return dir.path();
}

void deleteFolder(const QString& folder) {
  // QDir takes an empty path as the current folder, which would then be deleted with its content.
  if (folder.isEmpty()) return;
  try {
    QDir(folder).removeRecursively();
  } catch (...) {
  }
}

void removeOldDownloads(const QString& tempRoot) {
  try {
    const QDir root(tempRootOr(tempRoot));
    const QFileInfoList entries =
        root.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
      // The ending is random, so the prefix is the one mark of a download folder. It does not tell
      // a leftover from a folder in use, so this clean-up must run before a download starts.
      if (!entry.fileName().startsWith(QLatin1String(kDownloadFolderPrefix))) continue;
      // A link is never followed: in a shared temporary folder it could point anywhere.
      if (entry.isSymLink() || !entry.isDir()) continue;
      deleteFolder(entry.absoluteFilePath());
    }
  } catch (...) {
  }
}

}  // namespace updates
