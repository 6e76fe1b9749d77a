// Starts the host program twice: the second start ends with 0 and the first instance's
// window is brought to the front.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Launches the host binary twice against one temporary runtime directory and follows both
// processes through what they print. Each gets an equal environment from hostEnvironment, so the
// second start runs under the same directory as the first. waitForOutput gathers the first
// process's output in a buffer the test owns, and the second process starts only after the first
// has reported its window.
QProcessEnvironment hostEnvironment(const QTemporaryDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("VELMORA_HOST_TRACE"), QStringLiteral("1"));
  env.insert(QStringLiteral("VELMORA_GRAPHICS_ASSUME_LEVEL"), QStringLiteral("b000"));
  return env;
}

// The text is searched in the whole of seen, not in the last read, so a message split over two
// reads is still found.
bool waitForOutput(QProcess& process, const QByteArray& text, QByteArray& seen, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!seen.contains(text) && !deadline.hasExpired()) {
    process.waitForReadyRead(100);
    seen += process.readAllStandardError();
    seen += process.readAllStandardOutput();
  }
  return seen.contains(text);
}

}  // namespace

TEST(SingleInstance, SecondStartRaisesTheFirstAndExits) {
  // Declared before both processes, so the folder is removed only after their destructors have
  // run.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess first;
  first.setProcessEnvironment(hostEnvironment(dir));
  first.start(QStringLiteral(VELMORA_HOST_BINARY), {});
  ASSERT_TRUE(first.waitForStarted(5000));
  QByteArray firstOutput;
  ASSERT_TRUE(waitForOutput(first, "velmora: window shown", firstOutput)) << firstOutput.toStdString();

  QProcess second;
  second.setProcessEnvironment(hostEnvironment(dir));
  second.start(QStringLiteral(VELMORA_HOST_BINARY), {QStringLiteral("--velmora-graphics-set")});
  ASSERT_TRUE(second.waitForFinished(15000));
  // exitCode() means something only after a normal exit, so the status is checked as well.
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(second.readAllStandardError().contains("window shown"));

  EXPECT_TRUE(waitForOutput(first, "velmora: window raised", firstOutput)) << firstOutput.toStdString();
  first.terminate();
  first.waitForFinished(5000);
}
