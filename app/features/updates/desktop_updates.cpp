/*
 * Runs a small state machine over one update feed: check() fetches and compares, install()
 * downloads, verifies and launches, and both report through the stage, message and failure fields
 * rather than through their tasks, which resolve even after an error. initialize() has to run
 * first, because check() does nothing until it has set enabled_. Every stage change goes through
 * _set(), which notifies observers, and isBusy() keeps a check and an install from overlapping.
 * Start-up is a separate phase: while startupPending_ holds, checks have a shorter deadline,
 * failures are repeated quickly and a found release is installed without being asked for.
 */
#include "features/updates/desktop_updates.h"

#include "core/clock.h"
#include "core/http_client.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace UpdateText {

QString failure(UpdateFailure failure) {
  switch (failure) {
    case UpdateFailure::check: return QStringLiteral("Güncellemeler kontrol edilemedi.");
    case UpdateFailure::network: return QStringLiteral("Güncelleme indirilemedi.");
    case UpdateFailure::size:
    case UpdateFailure::signature: return QStringLiteral("Güncelleme doğrulanamadı.");
    case UpdateFailure::install: return QStringLiteral("Kurulum başlatılamadı.");
  }
  return {};
}

// The percent is clamped and rounded down, so 0.999 shows 99 and 100 appears only once the
// fraction reaches 1.
QString downloading(std::optional<double> fraction) {
  if (!fraction) return QStringLiteral("İndiriliyor…");
  const int percent = int(std::floor(std::clamp(*fraction * 100.0, 0.0, 100.0)));
  return QStringLiteral("İndiriliyor… %") + QString::number(percent);
}

}  // namespace UpdateText

namespace {

int wholePercent(double fraction) { return int(std::floor(fraction * 100.0)); }

}  // namespace

// Each option left empty gets its default here, so the other methods can call the hooks without
// testing them. The temp folder is copied into the lambda, which therefore does not depend on
// options_ afterwards.
DesktopUpdates::DesktopUpdates(Clock& clock, QString apiBaseUrl, DesktopUpdatesOptions options, QObject* parent)
    : QObject(parent), clock_(clock), apiBaseUrl_(std::move(apiBaseUrl)), options_(std::move(options)) {
  if (!options_.httpFactory) options_.httpFactory = [] { return http_client::createDesktopHttpClient(); };
  if (!options_.createDownloadFolder) {
    const QString root = options_.tempFolder;
    options_.createDownloadFolder = [root] { return updates::createDownloadFolder(root); };
  }
  if (!options_.exitProcess) options_.exitProcess = [] { QCoreApplication::exit(0); };
  if (!options_.launcher) options_.launcher = std::make_shared<ProcessInstallerLauncher>();
  if (!options_.platformVersion) options_.platformVersion = [] { return _platformVersion(); };
  if (options_.publicKey.isEmpty()) options_.publicKey = updates::releasePublicKey();
}

DesktopUpdates::~DesktopUpdates() {
  disposed_ = true;
  if (http_) http_->close();
}

std::optional<InstalledVersion> DesktopUpdates::_platformVersion() {
  const QString version = QStringLiteral(VELMORA_VERSION);
  if (version.isEmpty()) return std::nullopt;
  return InstalledVersion{version, QString()};
}

// Keeps only the host and an explicit port of the API address: the scheme is forced to https, and
// the base path and query are dropped. A base without a host gives an invalid URL, which
// initialize() turns into a failed stage.
QUrl DesktopUpdates::feedUri() const {
  const QUrl base(apiBaseUrl_);
  if (!base.isValid() || base.host().isEmpty()) return QUrl();
  QUrl feed;
  feed.setScheme(QStringLiteral("https"));
  feed.setHost(base.host());
  if (base.port() != -1) feed.setPort(base.port());
  feed.setPath(QStringLiteral("/desktop-updates/windows/appcast.xml"));
  return feed;
}

bool DesktopUpdates::isBusy() const {
  return stage_ == UpdateStage::checking || isWorking();
}

bool DesktopUpdates::isWorking() const {
  return stage_ == UpdateStage::downloading || stage_ == UpdateStage::verifying || stage_ == UpdateStage::installing;
}

// The client is created on first use and then shared by checks and downloads.
http::Client& DesktopUpdates::http() {
  if (!http_) http_ = options_.httpFactory();
  return *http_;
}

// Stage and message are both stored before changed() goes out, so a listener reads a matching
// pair. After disposal the fields still change, but silently.
void DesktopUpdates::_set(UpdateStage stage, const QString& message) {
  stage_ = stage;
  message_ = message;
  if (!disposed_) emit changed();
}

Task<void> DesktopUpdates::initialize() {
  try {
    installed_ = options_.platformVersion();
  } catch (...) {
    installed_.reset();
  }
  const QUrl feed = feedUri();
  // Without a usable feed enabled_ stays false, so later check() calls return at once, and
  // start-up is ended here so that nothing waits for it.
  if (!feed.isValid() || feed.scheme() != QLatin1String("https")) {
    _set(UpdateStage::failed, UpdateText::failure(UpdateFailure::check));
    finishStartup();
    return resolvedTask();
  }
  enabled_ = true;
  updates::removeOldDownloads(options_.tempFolder);
  Promise<void> done;
  startupCheck(0, done);
  return done.task();
}

void DesktopUpdates::startupCheck(int attempt, Promise<void> done) {
  check().then(this, [this, attempt, done](const Task<void>&) mutable {
    if (disposed_) return done.resolve();
    // At most three checks run at start-up: attempt 0 is repeated after 3 s, attempt 1 after 6 s,
    // and attempt 2 goes on whatever its result. The shared promise is passed along, so
    // initialize()'s task resolves only after the last one.
    if (!release_ && failure_ == UpdateFailure::check && attempt < 2) {
      clock_.singleShot(attempt == 0 ? 3000 : 6000, this, [this, attempt, done]() mutable {
        if (disposed_) return done.resolve();
        startupCheck(attempt + 1, done);
      });
      return;
    }
    afterStartupChecks(done);
  });
}

void DesktopUpdates::afterStartupChecks(Promise<void> done) {
  if (hourlyTimer_) hourlyTimer_->deleteLater();
  hourlyTimer_ = new Timer(clock_, this);
  hourlyTimer_->setInterval(kHourMs);
  connect(hourlyTimer_, &Timer::timeout, this, [this] { check(); });
  hourlyTimer_->start();
  // If finishStartup() was called while the checks ran, the release is only offered, not
  // installed. On the install path startupPending_ stays true, so a failed install does not end
  // the start-up phase by itself.
  if (startupPending_ && release_) {
    install().then(this, [done](const Task<void>&) mutable { done.resolve(); });
    return;
  }
  finishStartup();
  done.resolve();
}

Task<void> DesktopUpdates::check() {
  // A timer that fires during a check or an install is dropped here, which keeps its result from
  // overwriting the running stage.
  if (!enabled_ || isBusy() || disposed_) return resolvedTask();
  failure_.reset();
  _set(UpdateStage::checking, QString());

  http::Request request;
  request.method = "GET";
  request.url = feedUri();
  request.headers = {{"Cache-Control", "no-cache"}};
  request.maxBodyBytes = updates::kFeedLimit;  // a longer feed would not be read anyway
  http::Call call = http().send(std::move(request));

  // The whole exchange, reply body included, must end within the limit.
  auto* deadline = new Timer(clock_, this);
  deadline->setSingleShot(true);
  // The cancel function is copied out so that the deadline can abort the call independently of the
  // local call object. The continuation below then stops and deletes the timer, whichever way the
  // call ended.
  auto cancel = call.cancel;
  connect(deadline, &Timer::timeout, this, [cancel] {
    if (cancel) cancel();
  });
  deadline->start(startupPending_ ? kStartupCheckLimitMs : kCheckLimitMs);

  Promise<void> done;
  call.result.then(this, [this, deadline, done](const Task<http::Response>& t) mutable {
    deadline->stop();
    deadline->deleteLater();
    std::optional<UpdateRelease> found;
    bool ok = false;
    try {
      const http::Response& response = t.get();
      if (response.status == 200) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Assigning to a QString performs the decoding, so hasError() is meaningful only after
        // this line. Invalid UTF-8 counts as a failed check, just like a status other than 200.
        const QString body = decoder.decode(response.body);
        if (!decoder.hasError()) {
          found = updates::newestRelease(body);
          ok = true;
        }
      }
    } catch (...) {
      ok = false;
    }
    lastCheckedAt_ = clock_.now();
    if (ok) {
      failedChecks_ = 0;
      if (retryTimer_) retryTimer_->stop();
      if (found && installed_ && updates::compareVersions(found->version, installed_->key()) > 0) {
        // A dismissed banner returns only for a different version; finding the same release again
        // in the hourly check leaves it hidden.
        if (!release_ || release_->version != found->version) bannerDismissed_ = false;
        release_ = found;
        _set(UpdateStage::available, QStringLiteral("Yeni sürüm hazır."));
      } else {
        release_.reset();
        _set(UpdateStage::upToDate, QStringLiteral("Uygulama güncel."));
      }
    } else {
      // release_ is left alone on failure, so a release found earlier can still be offered and
      // installed.
      failure_ = UpdateFailure::check;
      _set(UpdateStage::failed, UpdateText::failure(UpdateFailure::check));
      armRetry();
    }
    done.resolve();
  });
  return done.task();
}

void DesktopUpdates::armRetry() {
  static constexpr qint64 delays[] = {60'000, 120'000, 300'000, 600'000, 1'800'000};
  // The wait grows with consecutive failures: 1, 2, 5, 10, then 30 minutes for the fifth and all
  // later ones. A successful check sets the count back to zero. Three failed start-up checks, for
  // example, leave a single timer set to 5 minutes, since each failure replaces the previous
  // timer.
  const qint64 delay = delays[std::min(failedChecks_, 4)];
  ++failedChecks_;
  if (retryTimer_) {
    retryTimer_->stop();
    retryTimer_->deleteLater();
  }
  retryTimer_ = new Timer(clock_, this);
  retryTimer_->setSingleShot(true);
  connect(retryTimer_, &Timer::timeout, this, [this] { check(); });
  retryTimer_->start(delay);
}

void DesktopUpdates::onProgress(qint64 received, qint64 expected) {
  std::optional<double> fraction;
  if (expected > 0) fraction = double(received) / double(expected);
  // Progress within the same whole percent is stored without notifying: going from 501 to 509 of
  // 1000 bytes stays at 50 and causes no repaint. With an unknown total the fraction is empty and
  // every call notifies.
  if (fraction && progress_ && wholePercent(*fraction) == wholePercent(*progress_)) {
    progress_ = fraction;
    return;
  }
  progress_ = fraction;
  _set(UpdateStage::downloading, UpdateText::downloading(fraction));
}

Task<void> DesktopUpdates::install() {
  if (isBusy() || !release_ || disposed_) return resolvedTask();
  // The signature covers only the installer's bytes, so an older signed installer could
  // be offered again: only a version newer than the running one is ever installed.
  if (!installed_ || updates::compareVersions(release_->version, installed_->key()) <= 0) return resolvedTask();

  // A copy is used so that the download and the launch work with the same release, whatever
  // happens to release_ meanwhile.
  const UpdateRelease release = *release_;
  cancelRequested_ = false;
  failure_.reset();
  progress_ = 0.0;
  _set(UpdateStage::downloading, UpdateText::downloading(0.0));

  Promise<void> done;
  // Common exit for every failed step: it clears the progress, deletes the folder, then maps the
  // exception to a stage. Cancelling returns to available with no failure set, an UpdateException
  // keeps its own reason, and anything else counts as a network failure.
  auto fail = [this, done](std::exception_ptr error, const QString& folder) mutable {
    progress_.reset();
    updates::deleteFolder(folder);
    try {
      std::rethrow_exception(error);
    } catch (const UpdateCancelled&) {
      _set(UpdateStage::available, QStringLiteral("İndirme durduruldu."));
    } catch (const UpdateException& e) {
      failure_ = e.failure();
      _set(UpdateStage::failed, UpdateText::failure(e.failure()));
    } catch (...) {
      failure_ = UpdateFailure::network;
      _set(UpdateStage::failed, UpdateText::failure(UpdateFailure::network));
    }
    done.resolve();
  };

  QString folder;
  try {
    folder = options_.createDownloadFolder();
  } catch (...) {
    fail(std::current_exception(), QString());
    return done.task();
  }

  updates::DownloadHooks hooks;
  // Cancelling is cooperative: cancelDownload() only sets the flag, and the download reads it
  // through this hook.
  hooks.isCancelled = [this] { return cancelRequested_; };
  hooks.onProgress = [this](qint64 received, qint64 expected) { onProgress(received, expected); };
  hooks.onVerifying = [this] {
    progress_.reset();
    _set(UpdateStage::verifying, QStringLiteral("Güncelleme doğrulanıyor…"));
  };
  updates::downloadVerifiedRelease(http(), folder, std::move(hooks), release, clock_, options_.publicKey)
      .then(this, [this, release, folder, fail, done](const Task<QString>& t) mutable {
        QString file;
        try {
          file = t.get();
        } catch (...) {
          fail(std::current_exception(), folder);
          return;
        }
        _set(UpdateStage::installing, QStringLiteral("Kuruluyor… Uygulama birazdan yeniden açılacak."));
        try {
          // Only the feed's own installer arguments; nothing else is added.
          options_.launcher->start(file, release.arguments());
        } catch (const std::exception& e) {
          fail(std::make_exception_ptr(UpdateException(UpdateFailure::install, QString::fromStdString(e.what()))),
               folder);
          return;
        }
        // The folder stays for the installer; the next start sweeps it.
        clock_.singleShot(kExitDelayMs, this, [this] { options_.exitProcess(); });
        done.resolve();
      });
  return done.task();
}

void DesktopUpdates::cancelDownload() {
  // Requests are ignored once verifying has begun, so a late click cannot stop the installer from
  // starting.
  if (stage_ == UpdateStage::downloading) cancelRequested_ = true;
}

void DesktopUpdates::dismissBanner() {
  bannerDismissed_ = true;
  if (!disposed_) emit changed();
}

void DesktopUpdates::finishStartup() {
  startupPending_ = false;
  if (!disposed_) emit changed();
}

// Installs a release already held, otherwise checks again first. If that check finds none, even
// because it failed, start-up is finished and the program carries on with the installed version.
Task<void> DesktopUpdates::retryStartupUpdate() {
  if (isBusy()) return resolvedTask();
  if (release_) return install();
  Promise<void> done;
  check().then(this, [this, done](const Task<void>&) mutable {
    if (!release_) {
      finishStartup();
      done.resolve();
      return;
    }
    install().then(this, [done](const Task<void>&) mutable { done.resolve(); });
  });
  return done.task();
}

bool DesktopUpdates::showBanner() const { return !startupPending_ && !bannerDismissed_ && release_.has_value(); }

QString DesktopUpdates::currentVersionLabel() const {
  return installed_ ? installed_->label() : QStringLiteral("—");
}

// disposed_ is set before the client is closed, so a call ending because of the close cannot emit
// changed() any more.
void DesktopUpdates::dispose() {
  disposed_ = true;
  if (retryTimer_) retryTimer_->stop();
  if (hourlyTimer_) hourlyTimer_->stop();
  if (http_) http_->close();
}
