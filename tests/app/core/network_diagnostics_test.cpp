/*
 * Checks the request trace that appends lines to a log file: one with phase=start when a trace is
 * constructed, then one for each mark. The rule tests call static helpers directly for path
 * masking, the on switch and the file name. The fixture tests redirect the trace to a file of
 * their own through static overrides, drive it with a manual or the system clock, and read the
 * file back as text. Those overrides outlive a single trace, so each fixture test sets them before
 * constructing one and clears them at the end.
 */
#include "core/network_diagnostics.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

class NetworkTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = QString::fromUtf8(VELMORA_TEST_OUTPUT_DIR) + "/network_trace";
    QDir().mkpath(dir);
    path = dir + "/trace.log";
    // A log left by an earlier run would add to the line counts, so it goes before tracing is
    // switched on.
    QFile::remove(path);
    NetworkTrace::setFilePathOverride(path);
    NetworkTrace::setEnabledOverride(true);
  }
  // The overrides are static, so leaving them set would redirect traces made by later tests. An
  // empty path brings back the default name in the temporary directory.
  void TearDown() override {
    NetworkTrace::setEnabledOverride(std::nullopt);
    NetworkTrace::setFilePathOverride({});
  }
  QStringList lines() {
    QFile f(path);
    // A file that cannot be opened reads like an empty one, so a test that needs its absence must
    // check that itself.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  QString dir;
  QString path;
  ManualClock clock;
};

// The query is cut off, then a run of 20 or more hex digits or hyphens, in either case, becomes
// ":id". The run need not fill its segment: in "0123456789abcdef01234567xyz" the 24 leading
// characters are replaced and "xyz" stays.
TEST(NetworkTraceRules, PathMasking) {
  const std::pair<const char*, const char*> cases[] = {
      {"/auth/me", "/auth/me"},
      {"/orders/3f2b8c1e-1a2b-4c3d-9e8f-0123456789ab/history?limit=50",
       "/orders/:id/history"},
      {"/orders/0123456789abcdef012", "/orders/0123456789abcdef012"},  // 19: kept
      {"/orders/0123456789abcdef0123", "/orders/:id"},                 // 20: masked
      {"/orders/0123456789abcdef01234567xyz/notes", "/orders/:id" "xyz/notes"},
      {"/a/0123456789ABCDEF0123/b/--------------------", "/a/:id/b/:id"},
      {"/search?q=/0123456789abcdef0123", "/search"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NetworkTrace::maskPath(in), out) << in;
}

TEST(NetworkTraceRules, EnabledOnlyByExactlyOne) {
  EXPECT_FALSE(NetworkTrace::enabledFromValue(nullptr));
  for (const char* v : {"", "true", " 1", "1 ", "01", "yes"}) {
    EXPECT_FALSE(NetworkTrace::enabledFromValue(v)) << v;
  }
  EXPECT_TRUE(NetworkTrace::enabledFromValue("1"));
}

TEST(NetworkTraceRules, FileNameIsTheProgramFileName) {
  EXPECT_EQ(NetworkTrace::fileNameFor("C:\\Program Files\\Velmora\\velmora_operasyon.exe"),
            "velmora-network-velmora_operasyon.exe.log");
  EXPECT_EQ(NetworkTrace::fileNameFor("/opt/velmora/bin/velmora_operasyon"),
            "velmora-network-velmora_operasyon.log");
  NetworkTrace::setFilePathOverride({});
  EXPECT_TRUE(NetworkTrace::filePath().startsWith(QDir::tempPath() + "/velmora-network-"));
  EXPECT_TRUE(NetworkTrace::filePath().endsWith(".log"));
}

TEST_F(NetworkTraceTest, WritesOneLinePerMark) {
  NetworkTrace trace("GET", "/orders/3f2b8c1e-1a2b-4c3d-9e8f-0123456789ab?limit=5", &clock);
  clock.advance(184);
  trace.mark("headers", 200);
  trace.mark("body", 200);
  // Created at 184 ms on the shared clock, yet its mark reports ms=0, because elapsed time counts
  // from each trace's own construction.
  NetworkTrace other("POST", "/auth/me", &clock);
  other.mark("network-error");

  const QStringList got = lines();
  // Two start lines and three marks, in the order written: start, headers, body, start,
  // network-error.
  ASSERT_EQ(got.size(), 5);
  const QString id = QString::number(trace.id());
  EXPECT_EQ(got[0], "2026-03-10T09:00:00.000Z id=" + id + " GET /orders/:id phase=start status=- ms=0");
  EXPECT_EQ(got[2], "2026-03-10T09:00:00.184Z id=" + id + " GET /orders/:id phase=body status=200 ms=184");
  EXPECT_EQ(other.id(), trace.id() + 1);
  EXPECT_TRUE(got[4].endsWith(" POST /auth/me phase=network-error status=- ms=0")) << got[4].toStdString();
}

TEST_F(NetworkTraceTest, SystemTimeHasMicroseconds) {
  NetworkTrace trace("GET", "/auth/me");
  const QStringList got = lines();
  ASSERT_EQ(got.size(), 1);
  static const QRegularExpression form(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z id=\d+ GET /auth/me phase=start status=- ms=\d+$)");
  EXPECT_TRUE(form.match(got[0]).hasMatch()) << got[0].toStdString();
}

TEST_F(NetworkTraceTest, TheSystemClockGivesMicroseconds) {
  // The program hands its own clock to every trace: that must not cost the microseconds.
  NetworkTrace trace("GET", "/auth/me", &systemClock());
  const QStringList got = lines();
  ASSERT_EQ(got.size(), 1);
  static const QRegularExpression form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z id=)");
  EXPECT_TRUE(form.match(got[0]).hasMatch()) << got[0].toStdString();
}

TEST_F(NetworkTraceTest, OffWritesNothing) {
  NetworkTrace::setEnabledOverride(false);
  NetworkTrace trace("GET", "/auth/me");
  trace.mark("body", 200);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(NetworkTraceTest, FileLargerThanOneMebibyteIsEmptiedFirst) {
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(NetworkTrace::kMaxFileBytes, 'x'));
  }
  // The size is compared before writing, so this start line itself takes the file past the limit
  // and the next mark finds it too large.
  NetworkTrace trace("GET", "/auth/me", &clock);  // exactly 1 MiB: appended to
  EXPECT_GT(QFileInfo(path).size(), NetworkTrace::kMaxFileBytes);
  trace.mark("body", 204);  // now larger: emptied, then written
  const QStringList got = lines();
  ASSERT_EQ(got.size(), 1);
  EXPECT_TRUE(got[0].contains("phase=body status=204"));
}

TEST_F(NetworkTraceTest, PlantedLinkIsNotFollowed) {
#ifndef _WIN32
  const QString target = dir + "/victim.txt";
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("keep");
  }
  // SetUp has removed the log, so its name is free for the link; a write that followed it would
  // change "keep".
  ASSERT_TRUE(QFile::link(target, path));
  NetworkTrace trace("GET", "/auth/me", &clock);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "keep");
  QFile::remove(path);
  QFile::remove(target);
#endif
}

}  // namespace
