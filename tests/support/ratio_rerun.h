#pragma once
// A device pixel ratio is an application's from its start: a test checks ratio 2 by running
// one test of its own program again in a process of its own with QT_SCALE_FACTOR set.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace velmora::test {

// The ratio the environment set for this process, or 0 when it set none.
inline double ratioFromOutside() { return qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(); }

// Runs the test named `test` (Suite.Name) of this program at `ratio`; it is to pass there.
inline void expectPassesAtRatio(const QString& test, double ratio) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(ratio));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
  ASSERT_TRUE(child.waitForFinished(300000)) << test.toStdString();
  const QByteArray out = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
}

}  // namespace velmora::test
