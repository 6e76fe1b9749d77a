#pragma once
// Folders of small files that keep downloaded bytes across runs: one file per key,
// named by a hash of the key with ".bin", holding exactly the value's bytes. An entry's
// age is its file's modification time; a sweep trims the folder's ".bin" files to a size
// limit, oldest first. Reads answer at once; writes and sweeps run on a background
// thread, and a write reaches the disk (flushed ".tmp" file, then a rename) before the
// entry appears, so a crash never leaves a short entry behind.

#include "tilvex/core/engine_clock.h"
#include "tilvex/core/future.h"
#include "tilvex/core/logger.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QThreadPool;

namespace tilvex {

class ByteCache {
 public:
  virtual ~ByteCache() = default;
  // The fresh bytes of the key, or none (missing, expired or unreadable). An empty
  // buffer is a valid entry.
  virtual Future<std::optional<QByteArray>> get(const QString& key) = 0;
  // The bytes whatever their age, or none (missing or unreadable).
  virtual Future<std::optional<QByteArray>> getStale(const QString& key) = 0;
  // Completes when the entry is on disk (or the write failed and was logged); never fails.
  virtual Future<bool> put(const QString& key, const QByteArray& bytes) = 0;
  // Drops the entry (bytes that turned out not to decode). Completes when it is gone.
  virtual Future<bool> remove(const QString& key) = 0;
};

using ByteCachePtr = std::shared_ptr<ByteCache>;

class DiskCache final : public ByteCache, public std::enable_shared_from_this<DiskCache> {
 public:
  DiskCache(QString folder, std::int64_t maxAgeMs, std::int64_t maxBytes, Logger* logger = nullptr,
            EngineClock* clock = nullptr);
  ~DiskCache() override;

  // Creates the folder and starts a sweep. Never fails: problems are logged and the
  // cache answers none from then on.
  Future<bool> initialize();

  Future<std::optional<QByteArray>> get(const QString& key) override;
  Future<std::optional<QByteArray>> getStale(const QString& key) override;
  Future<bool> put(const QString& key, const QByteArray& bytes) override;
  Future<bool> remove(const QString& key) override;

  // "<16 lower-case hex digits>" of the FNV-1a 64 hash of the key's UTF-16 units, read as
  // a signed number ("-" and the magnitude for a negative one), padded with "0" in front.
  static QString _fnv1a(const QString& key);
  QString _fileFor(const QString& key) const;

  // One sweep at a time; the future completes when it ended.
  Future<bool> _sweep();
  // Waits for every write and sweep started so far (for tests and shutdown).
  void waitForBackgroundWork();

  const QString& folder() const { return folder_; }
  std::int64_t maxAgeMs() const { return maxAgeMs_; }
  std::int64_t maxBytes() const { return maxBytes_; }
  std::int64_t bytesSinceSweep() const { return bytesSinceSweep_; }
  bool isSweeping() const { return sweeping_.isValid() && !sweeping_.isReady(); }

  static constexpr std::uint64_t _fnvOffsetBasis = 0xcbf29ce484222325ULL;

 private:
  template <class T, class Work>
  Future<T> runInBackground(Work work);

  QString folder_;
  std::int64_t maxAgeMs_;
  std::int64_t maxBytes_;
  Logger* logger_;
  EngineClock* clock_;
  std::int64_t bytesSinceSweep_ = 0;
  Future<bool> sweeping_;
  std::unique_ptr<QObject> context_;
  std::unique_ptr<QThreadPool> pool_;
};

namespace cache_resolver_io {
// The per-user application-support folder of the program (tests may set their own).
void setApplicationSupportFolder(const QString& path);
QString applicationSupportFolder();
// <application-support>/tilvex
QString _defaultCacheFolder();
// A new cache over <application-support>/tilvex/style with the given age and 8 MiB;
// none (after the warning "style cache unavailable: ...") when it cannot be made.
Future<ByteCachePtr> openStyleCache(std::int64_t maxAgeMs, Logger* logger = nullptr, EngineClock* clock = nullptr);
inline constexpr std::int64_t kStyleCacheBytes = 8 * 1024 * 1024;
}  // namespace cache_resolver_io

// One tile cache per folder for the whole process; the first caller's settings hold.
class DiskCacheRegistry {
 public:
  static constexpr std::int64_t kDefaultMaxAgeMs = 14LL * 24 * 3600 * 1000;  // 14 days
  static constexpr std::int64_t kDefaultMaxBytes = 50LL * 1024 * 1024;      // 50 MiB

  static Future<ByteCachePtr> obtain(std::int64_t maxAgeMs = kDefaultMaxAgeMs,
                                     std::int64_t maxBytes = kDefaultMaxBytes, Logger* logger = nullptr,
                                     EngineClock* clock = nullptr);
  // Forgets every registered cache (tests).
  static void _resetForTests();
};

}  // namespace tilvex
