/*
 * Stores byte buffers as files and answers lookups straight from the folder, with no index in
 * memory. A key is hashed into a path; reads open it on the calling thread, while writes, removals
 * and sweeps are jobs for a pool with one thread, whose outcomes return through the event loop of
 * the thread that built the cache. Stored bytes add to a running count that sets off the next
 * sweep. The functions at the end choose the folders: a style cache is built anew on each call,
 * while tile caches are shared through a registry keyed by folder.
 */
#include "tilvex/sources/disk_cache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tilvex {

namespace {

struct WriteOutcome {
  bool ok = true;
  QString error;
};

// Works only on its arguments, as it runs on the pool thread. Once the temporary file is open,
// each failure reported here removes it again and leaves an older entry under the path as it was.
WriteOutcome writeEntry(const QString& path, const QByteArray& bytes, std::int64_t mtimeMs) {
  const QString tmpPath = path + QStringLiteral(".tmp");
  QFile tmp(tmpPath);
  if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return {false, QStringLiteral("%1: %2").arg(tmpPath, tmp.errorString())};
  }
  if (tmp.write(bytes) != bytes.size() || !tmp.flush()) {
    // Taken before close(), which clears the error text.
    const QString err = tmp.errorString();
    tmp.close();
    QFile::remove(tmpPath);
    return {false, QStringLiteral("%1: %2").arg(tmpPath, err)};
  }
  // Set after flush(), since writing out buffered bytes later would move the time again. The value
  // comes from the cache's own clock, the one get() measures age with.
  tmp.setFileTime(QDateTime::fromMSecsSinceEpoch(mtimeMs, Qt::UTC), QFileDevice::FileModificationTime);
  // The bytes must be on the disk before the rename makes them the entry.
#ifdef Q_OS_WIN
  const int synced = ::_commit(tmp.handle());
#else
  const int synced = ::fsync(tmp.handle());
#endif
  tmp.close();
  if (synced != 0) {
    QFile::remove(tmpPath);
    return {false, QStringLiteral("%1: could not flush to disk").arg(tmpPath)};
  }
  std::error_code ec;
  // Replaces an existing entry, which QFile::rename would refuse to do.
  std::filesystem::rename(std::filesystem::path(tmpPath.toStdU16String()),
                          std::filesystem::path(path.toStdU16String()), ec);
  if (ec) {
    QFile::remove(tmpPath);
    return {false, QStringLiteral("%1: %2").arg(path, QString::fromStdString(ec.message()))};
  }
  return {};
}

struct SweepOutcome {
  bool ok = true;
  QString error;
};

// Subfolders are not entered, so the style cache, whose folder lies inside the tile cache's, is
// not counted there. With files of 30, 20 and 10 bytes from oldest to newest and a limit of 35,
// the total of 60 drops to 30 after the first removal and the loop stops.
SweepOutcome sweepFolder(const QString& folder, std::int64_t maxBytes) {
  struct Record {
    QString path;
    std::int64_t mtime;
    std::int64_t size;
  };
  QDir dir(folder);
  if (!dir.exists()) return {false, QStringLiteral("%1: no such folder").arg(folder)};
  const QFileInfoList list = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
  std::vector<Record> records;
  std::int64_t total = 0;
  for (const QFileInfo& info : list) {
    if (info.isSymLink() || !info.isFile()) continue;
    // Temporary files end in ".bin.tmp", so they are neither counted nor removed.
    if (!info.fileName().endsWith(QStringLiteral(".bin"))) continue;
    records.push_back({info.absoluteFilePath(), info.lastModified().toMSecsSinceEpoch(), info.size()});
    total += info.size();
  }
  if (total <= maxBytes) return {};
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.mtime < b.mtime; });
  for (const Record& r : records) {
    if (total <= maxBytes) break;
    QFile::remove(r.path);
    total -= r.size;
  }
  return {};
}

}  // namespace

DiskCache::DiskCache(QString folder, std::int64_t maxAgeMs, std::int64_t maxBytes, Logger* logger, EngineClock* clock)
    : folder_(std::move(folder)),
      maxAgeMs_(maxAgeMs),
      maxBytes_(maxBytes),
      logger_(&loggerOr(logger)),
      clock_(&clockOr(clock)),
      context_(std::make_unique<QObject>()),
      pool_(std::make_unique<QThreadPool>()) {
  // A single thread runs the jobs in the order they were started: a removal follows an earlier
  // write of its key, and a sweep sees the write queued before it. It also keeps two writes of one
  // key from sharing a ".tmp" file.
  pool_->setMaxThreadCount(1);
  pool_->setExpiryTimeout(2000);
}

DiskCache::~DiskCache() {
  // Writes in progress finish. The cache may go from inside one of its own outcomes (the
  // last holder let go in a continuation), so the context that receives them goes later;
  // the outcomes still queued to it touch nothing of the cache.
  pool_->waitForDone();
  context_.release()->deleteLater();
}

// Waits for the jobs only. Their outcomes may still be queued events, so the futures can settle
// later, when the event loop runs.
void DiskCache::waitForBackgroundWork() { pool_->waitForDone(); }

// The future settles on the thread context_ belongs to, which therefore needs a running event
// loop. Work should hold copies, because it runs beside code that uses the members.
template <class T, class Work>
Future<T> DiskCache::runInBackground(Work work) {
  Promise<T> promise;
  QPointer<QObject> context(context_.get());
  pool_->start([work = std::move(work), promise, context]() mutable {
    T value = work();
    if (!context) return;
    QMetaObject::invokeMethod(
        context.data(), [promise, value = std::move(value)]() mutable { promise.setValue(std::move(value)); },
        Qt::QueuedConnection);
  });
  return promise.future();
}

// A hash of 0xffffffffffffffff reads as -1 and gives "00000000000000-1". The padding never cuts,
// so a negative number with a 16-digit magnitude gives 17 characters. Entries already stored are
// found only as long as this text stays the same.
QString DiskCache::_fnv1a(const QString& key) {
  std::uint64_t h = _fnvOffsetBasis;
  for (QChar c : key) {
    h ^= std::uint64_t(c.unicode());
    h *= 0x100000001b3ULL;
  }
  const auto signedValue = static_cast<std::int64_t>(h);
  QString text;
  if (signedValue < 0) {
    const std::uint64_t magnitude = ~h + 1;  // also right for the most negative value
    text = QStringLiteral("-") + QString::number(magnitude, 16);
  } else {
    text = QString::number(h, 16);
  }
  return text.rightJustified(16, QLatin1Char('0'));
}

QString DiskCache::_fileFor(const QString& key) const {
  return QDir(folder_).filePath(_fnv1a(key) + QStringLiteral(".bin"));
}

Future<bool> DiskCache::initialize() {
  if (!QDir().mkpath(folder_)) {
    logger_->warn(QStringLiteral("disk cache unavailable: cannot create folder %1").arg(folder_));
    return Future<bool>::ready(false);
  }
  // Not waited for: the true below says only that the folder exists.
  _sweep();
  return Future<bool>::ready(true);
}

Future<std::optional<QByteArray>> DiskCache::get(const QString& key) {
  const QString path = _fileFor(key);
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return Future<std::optional<QByteArray>>::ready(std::nullopt);
  const std::int64_t age = clock_->nowMs() - info.lastModified().toMSecsSinceEpoch();
  // An age equal to the limit is still fresh, and so is a file time ahead of the clock, which
  // gives a negative age. An expired file stays in place for getStale().
  if (age > maxAgeMs_) return Future<std::optional<QByteArray>>::ready(std::nullopt);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Future<std::optional<QByteArray>>::ready(std::nullopt);
  return Future<std::optional<QByteArray>>::ready(std::optional<QByteArray>(file.readAll()));
}

Future<std::optional<QByteArray>> DiskCache::getStale(const QString& key) {
  QFile file(_fileFor(key));
  if (!file.open(QIODevice::ReadOnly)) return Future<std::optional<QByteArray>>::ready(std::nullopt);
  return Future<std::optional<QByteArray>>::ready(std::optional<QByteArray>(file.readAll()));
}

Future<bool> DiskCache::put(const QString& key, const QByteArray& bytes) {
  const QString path = _fileFor(key);
  // Read here and not in the job, so waiting in the queue counts towards the age.
  const std::int64_t mtime = clock_->nowMs();
  auto written = runInBackground<WriteOutcome>([path, bytes, mtime] { return writeEntry(path, bytes, mtime); });
  // Counted when queued, whether or not the write succeeds. With a limit of 50 MiB, a sweep is
  // asked for once more than 5 MiB have been added, so the folder can pass its limit in between.
  bytesSinceSweep_ += bytes.size();
  if (bytesSinceSweep_ > maxBytes_ / 10) {
    bytesSinceSweep_ = 0;
    _sweep();
  }
  Promise<bool> done;
  // The continuation can run after the cache is gone, so it takes the logger's pointer and not
  // this.
  Logger* logger = logger_;
  written.then(nullptr, [done, logger](const Future<WriteOutcome>& f) mutable {
    const WriteOutcome& o = f.get();
    if (!o.ok) logger->warn(QStringLiteral("disk cache write failed: ") + o.error);
    done.setValue(o.ok);
  });
  return done.future();
}

Future<bool> DiskCache::remove(const QString& key) {
  const QString path = _fileFor(key);
  // Gives false when there was no file to remove.
  return runInBackground<bool>([path] { return QFile::remove(path); });
}

Future<bool> DiskCache::_sweep() {
  // Stays true after the job has ended until its outcome is delivered; callers in that time share
  // the same future.
  if (isSweeping()) return sweeping_;
  const QString folder = folder_;
  const std::int64_t limit = maxBytes_;
  auto swept = runInBackground<SweepOutcome>([folder, limit] { return sweepFolder(folder, limit); });
  Promise<bool> done;
  Logger* logger = logger_;
  swept.then(nullptr, [done, logger](const Future<SweepOutcome>& f) mutable {
    const SweepOutcome& o = f.get();
    if (!o.ok) logger->warn(QStringLiteral("disk cache sweep failed: ") + o.error);
    done.setValue(o.ok);
  });
  sweeping_ = done.future();
  return sweeping_;
}

namespace cache_resolver_io {

namespace {
QString& supportOverride() {
  static QString path;
  return path;
}
}  // namespace

void setApplicationSupportFolder(const QString& path) { supportOverride() = path; }

QString applicationSupportFolder() {
  if (!supportOverride().isEmpty()) return supportOverride();
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString _defaultCacheFolder() {
  const QString base = applicationSupportFolder();
  // Joining onto an empty base would give a path relative to the working directory.
  if (base.isEmpty()) return {};
  return QDir(base).filePath(QStringLiteral("tilvex"));
}

Future<ByteCachePtr> openStyleCache(std::int64_t maxAgeMs, Logger* logger, EngineClock* clock) {
  Logger& log = loggerOr(logger);
  const QString base = _defaultCacheFolder();
  if (base.isEmpty()) {
    log.warn(QStringLiteral("style cache unavailable: no application-support folder"));
    return Future<ByteCachePtr>::ready(nullptr);
  }
  const QString folder = QDir(base).filePath(QStringLiteral("style"));
  // Done ahead of initialize(), which repeats it harmlessly, so that a failure gives null and not
  // a cache that finds nothing.
  if (!QDir().mkpath(folder)) {
    log.warn(QStringLiteral("style cache unavailable: cannot create folder %1").arg(folder));
    return Future<ByteCachePtr>::ready(nullptr);
  }
  auto cache = std::make_shared<DiskCache>(folder, maxAgeMs, kStyleCacheBytes, logger, clock);
  cache->initialize();
  return Future<ByteCachePtr>::ready(cache);
}

}  // namespace cache_resolver_io

namespace {
QHash<QString, ByteCachePtr>& registryCaches() {
  static QHash<QString, ByteCachePtr> caches;
  return caches;
}
}  // namespace

Future<ByteCachePtr> DiskCacheRegistry::obtain(std::int64_t maxAgeMs, std::int64_t maxBytes, Logger* logger,
                                               EngineClock* clock) {
  const QString path = cache_resolver_io::_defaultCacheFolder();
  if (path.isEmpty()) {
    loggerOr(logger).warn(QStringLiteral("disk cache unavailable: no application-support folder"));
    return Future<ByteCachePtr>::ready(nullptr);
  }
  auto& caches = registryCaches();
  // A hit ignores the limits, logger and clock passed in. The registry's own reference keeps the
  // cache alive after its callers let go.
  if (auto it = caches.find(path); it != caches.end()) return Future<ByteCachePtr>::ready(*it);
  // Creation completes at once, so no second caller can find one pending.
  auto cache = std::make_shared<DiskCache>(path, maxAgeMs, maxBytes, logger, clock);
  cache->initialize();
  caches.insert(path, cache);
  return Future<ByteCachePtr>::ready(cache);
}

// A cache that someone else holds goes on working, and the next obtain() builds another over the
// same folder.
void DiskCacheRegistry::_resetForTests() { registryCaches().clear(); }

}  // namespace tilvex
