/*
 * Checks an on-disk cache through a real temporary folder, a clock moved by hand and a logger that
 * keeps its warnings. The tests cover how keys become file names, when an entry counts as fresh,
 * how a sweep brings the folder under its byte limit, and what callers get when the folder can't
 * be created. Writes and sweeps may finish in the background, so tests settle the cache before
 * looking at their results.
 */
#include "tilvex/sources/disk_cache.h"

#include "support/fake_http_client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

// An unready future fails the test and yields nullopt instead of calling get(). Callers don't
// settle after a lookup, so get() and getStale() must have answered by the time they return.
std::optional<QByteArray> value(const Future<std::optional<QByteArray>>& f) {
  EXPECT_TRUE(f.isReady());
  return f.isReady() ? f.get() : std::nullopt;
}

void settle(DiskCache& cache) {
  // Wait first, then spin, so that events posted by the finished work are there to be delivered.
  cache.waitForBackgroundWork();
  spinEvents();
}

void writeFile(const QString& path, qint64 size, qint64 mtimeMs) {
  QFile f(path);
  // ASSERT leaves only this helper; the calling test carries on without the file.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'x'));
  f.setFileTime(QDateTime::fromMSecsSinceEpoch(mtimeMs, Qt::UTC), QFileDevice::FileModificationTime);
}

TEST(DiskCacheNames, FileNamesFromTheKeysHash) {
  // The 64-bit hash is read as signed and written as sign and magnitude: 0xaf63dc4c8601ec8c has
  // its top bit set, so it becomes minus (2^64 - hash), or -509c23b379fe1374.
  EXPECT_EQ(DiskCache::_fnv1a(QStringLiteral("abc")), QStringLiteral("-18e05de6fabea8b5"));
  // FNV-1a of "a" is 0xaf63dc4c8601ec8c (negative); of "" the offset basis (negative too).
  EXPECT_EQ(DiskCache::_fnv1a(QStringLiteral("a")), QStringLiteral("-509c23b379fe1374"));
  const QString h = DiskCache::_fnv1a(QStringLiteral("https://tiles.example/{z}/{x}/{y}/14/9000/6000"));
  EXPECT_TRUE(h.size() == 16 || (h.startsWith('-') && h.size() <= 17));
  // UTF-16 units, not UTF-8 bytes: "ş" is one unit.
  EXPECT_NE(DiskCache::_fnv1a(QStringLiteral("ş")), DiskCache::_fnv1a(QString::fromLatin1("\xc5\x9f")));
  DiskCache cache(QStringLiteral("/tmp/x"), 1000, 1000);
  EXPECT_EQ(cache._fileFor(QStringLiteral("abc")), QStringLiteral("/tmp/x/-18e05de6fabea8b5.bin"));
}

TEST(DiskCacheNames, SmallPositiveHashesArePadded) {
  // Keys whose hash is a positive number of fewer than 16 hex digits (worked out apart):
  // the name is padded with "0" in front to 16 characters.
  const std::pair<const char*, const char*> cases[] = {
      {"10", "07f89207b4ba08a4"},
      {"13900", "00f5898e9456454c"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(DiskCache::_fnv1a(QString::fromLatin1(key)), QString::fromLatin1(name)) << key;
}

struct DiskCacheTest : ::testing::Test {
  QTemporaryDir dir;
  MemoryLogger log;
  ManualEngineClock clock{QDateTime::currentMSecsSinceEpoch()};
};

TEST_F(DiskCacheTest, FreshStaleAndEmptyEntries) {
  auto cache = std::make_shared<DiskCache>(dir.path(), 1000, 1 << 20, &log, &clock);
  cache->initialize();
  EXPECT_FALSE(value(cache->get("k")));
  cache->put("k", "bytes");
  // An empty value must stay a hit, distinct from the nullopt of a missing key.
  cache->put("empty", QByteArray());
  settle(*cache);
  EXPECT_EQ(*value(cache->get("k")), QByteArray("bytes"));
  EXPECT_TRUE(value(cache->get("empty"))->isEmpty());
  EXPECT_TRUE(value(cache->get("empty")).has_value());
  clock.advance(1000);
  EXPECT_TRUE(value(cache->get("k"))) << "exactly maxAge old is fresh";
  clock.advance(1);
  EXPECT_FALSE(value(cache->get("k")));
  // The expired get() must not have deleted the entry, as getStale() still serves it whatever its
  // age.
  EXPECT_EQ(*value(cache->getStale("k")), QByteArray("bytes"));
  EXPECT_FALSE(QFile::exists(cache->_fileFor("k") + ".tmp"));
  cache->remove("k");
  settle(*cache);
  EXPECT_FALSE(value(cache->getStale("k")));
}

TEST_F(DiskCacheTest, SweepCountsOnlyAboveATenth) {
  auto cache = std::make_shared<DiskCache>(dir.path(), 1000, 1000, &log, &clock);
  cache->initialize();
  settle(*cache);
  // The limit is 1000, so the threshold is 100: exactly 100 bytes only count, and the next byte
  // makes 101, which starts a sweep and resets the counter within put().
  cache->put("a", QByteArray(100, 'a'));
  EXPECT_EQ(cache->bytesSinceSweep(), 100);
  cache->put("b", QByteArray(1, 'b'));
  EXPECT_EQ(cache->bytesSinceSweep(), 0) << "above 100 bytes starts a sweep";
  settle(*cache);
}

TEST_F(DiskCacheTest, SweepRemovesOnlyBinFilesOldestFirst) {
  const qint64 t0 = clock.nowMs() - 100000;
  for (int i = 0; i < 6; ++i) writeFile(QDir(dir.path()).filePath(QStringLiteral("f%1.bin").arg(i)), 300, t0 + i * 1000);
  writeFile(QDir(dir.path()).filePath("old.bin.tmp"), 5000, t0 - 5000);
  writeFile(QDir(dir.path()).filePath("notes.txt"), 5000, t0 - 5000);
  QDir(dir.path()).mkpath("style");
  // Older than the f files, so it would go first if the sweep entered subfolders.
  writeFile(QDir(dir.path()).filePath("style/s.bin"), 5000, t0 - 5000);
  auto cache = std::make_shared<DiskCache>(dir.path(), 1000, 1000, &log, &clock);
  cache->initialize();
  settle(*cache);
  QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  // Six files of 300 make 1800; dropping f0, f1 and f2 gives 1500, 1200, then 900, which fits in
  // 1000. The 5000-byte files are not counted, or more would go.
  EXPECT_EQ(left, (QStringList{"f3.bin", "f4.bin", "f5.bin", "notes.txt", "old.bin.tmp"}));
  EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("style/s.bin")));
  EXPECT_TRUE(log.warnings.isEmpty());
}

TEST_F(DiskCacheTest, UnwritableFolderWarnsAndAnswersNone) {
  const QString file = QDir(dir.path()).filePath("plainfile");
  writeFile(file, 1, clock.nowMs());
  // A folder can't be created beneath a plain file, whatever the user's permissions.
  auto cache = std::make_shared<DiskCache>(file + "/sub", 1000, 1000, &log, &clock);
  cache->initialize();
  auto done = cache->put("k", "v");
  settle(*cache);
  ASSERT_TRUE(done.isReady());
  // A failed write is reported as false through the future.
  EXPECT_FALSE(done.get());
  EXPECT_FALSE(value(cache->get("k")));
  ASSERT_GE(log.warnings.size(), 2);
  EXPECT_TRUE(log.warnings[0].startsWith("disk cache unavailable: "));
  EXPECT_TRUE(log.warnings.last().startsWith("disk cache write failed: "));
}

TEST_F(DiskCacheTest, RegistryHandsOutOneCachePerFolder) {
  cache_resolver_io::setApplicationSupportFolder(dir.path());
  DiskCacheRegistry::_resetForTests();
  auto a = DiskCacheRegistry::obtain(1000, 1000, &log, &clock);
  // The first call fixes the settings: this one gets the same cache, and its limit of 5 is
  // ignored.
  auto b = DiskCacheRegistry::obtain(5, 5, &log, &clock);
  ASSERT_TRUE(a.isReady() && b.isReady());
  EXPECT_EQ(a.get(), b.get());
  auto* disk = dynamic_cast<DiskCache*>(a.get().get());
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->folder(), QDir(dir.path()).filePath("tilvex"));
  EXPECT_EQ(disk->maxBytes(), 1000);
  auto style = cache_resolver_io::openStyleCache(43200000, &log, &clock);
  ASSERT_TRUE(style.isReady() && style.get());
  EXPECT_EQ(dynamic_cast<DiskCache*>(style.get().get())->folder(), QDir(dir.path()).filePath("tilvex/style"));
  settle(*disk);
  dynamic_cast<DiskCache*>(style.get().get())->waitForBackgroundWork();
  spinEvents();
  // Registry and folder setting outlive the test, while log and clock don't, so both are reset
  // here.
  DiskCacheRegistry::_resetForTests();
  cache_resolver_io::setApplicationSupportFolder({});
}

}  // namespace
