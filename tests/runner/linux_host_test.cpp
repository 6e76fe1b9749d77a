/*
 * Exercises the Linux side of the runner with real files, environment variables and local sockets,
 * kept inside temporary folders except for the sound asset read from the source tree. The settings
 * and log tests write through one object and read the result back from disk. The single-instance
 * test switches the runtime folder around each start, since that folder decides which lock and
 * socket a start competes for.
 */
#include "runner/linux/linux_host.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace runner;
using namespace runner::linux_host;

TEST(LinuxHost, SettingsFileEntryRoundTrip) {
  QTemporaryDir dir;
  IniDirect3DStore store(dir.filePath(QStringLiteral("direct3d.ini")));
  int freeNumber = -1;
  EXPECT_EQ(findDirect3DEntry(store, "velmora_operasyon", &freeNumber), EntryState::None);
  EXPECT_EQ(freeNumber, 0);
  ASSERT_TRUE(writeDirect3DEntry(store, "velmora_operasyon", 0));
  // A second store on the same path has to see the entry, which shows it reached the file and does
  // not live only in the first object.
  IniDirect3DStore reread(dir.filePath(QStringLiteral("direct3d.ini")));
  EXPECT_EQ(findDirect3DEntry(reread, "VELMORA_OPERASYON", &freeNumber), EntryState::Marked);
  EXPECT_TRUE(reread.forcesSoftware(0));
}

TEST(LinuxHost, GraphicsLogLineShape) {
  QTemporaryDir dir;
  // The "Velmora" folder does not exist yet, so the log has to create it before the line can be
  // written.
  FileGraphicsLog log(dir.filePath(QStringLiteral("Velmora")), "velmora_operasyon");
  log.append("restart failed");
  QFile file(dir.filePath(QStringLiteral("Velmora/graphics.log")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString line = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(QRegularExpression(QStringLiteral(
                  "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} velmora_operasyon: restart failed\\n$"))
                  .match(line)
                  .hasMatch())
      << line.toStdString();
}

TEST(LinuxHost, SoundChannelReplies) {
  SoundChannel channel(std::make_unique<QtSoundOutput>());
  using Kind = host_channel::MethodReply::Kind;
  // Non-empty bytes pass the argument check and fail only at playback, hence a different code from
  // the cases below.
  const auto notWav = channel.invoke(QStringLiteral("play"), QByteArray("not a sound at all"));
  EXPECT_EQ(notWav.kind, Kind::Error);
  EXPECT_EQ(notWav.code, QStringLiteral("PLAYBACK_FAILED"));
  EXPECT_EQ(notWav.message, QStringLiteral("Ses çalınamadı"));
  // A string is refused for its type, even though its text looks like the start of a WAV file.
  const auto text = channel.invoke(QStringLiteral("play"), QStringLiteral("RIFF"));
  EXPECT_EQ(text.code, QStringLiteral("INVALID_SOUND"));
  EXPECT_EQ(text.message, QStringLiteral("Ses açılamadı"));
  EXPECT_EQ(channel.invoke(QStringLiteral("play"), QByteArray()).code, QStringLiteral("INVALID_SOUND"));
  EXPECT_EQ(channel.invoke(QStringLiteral("volume"), QByteArray("x")).kind, Kind::NotImplemented);
}

TEST(LinuxHost, NotificationSoundAssetIsAPlayableWav) {
  QFile file(QStringLiteral(VELMORA_SOURCE_ASSETS "/sounds/notification.wav"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_GT(bytes.size(), 44);
  // The same 2000000-byte limit that the sound channel enforces; a larger asset would be refused
  // at run time.
  EXPECT_LE(bytes.size(), 2000000);
  EXPECT_TRUE(bytes.startsWith("RIFF"));
  // In a RIFF file the tag fills bytes 0 to 3 and the size bytes 4 to 7, so the form type starts
  // at 8.
  EXPECT_EQ(bytes.mid(8, 4), QByteArray("WAVE"));
}

namespace {

// Points the runtime folder at `folder` while it lives.
struct RuntimeFolder {
  // Member initialisers run before the constructor body, so the old value is saved before it is
  // overwritten.
  QByteArray before = qgetenv("XDG_RUNTIME_DIR");
  explicit RuntimeFolder(const QString& folder) { qputenv("XDG_RUNTIME_DIR", folder.toLocal8Bit()); }
  ~RuntimeFolder() {
    // qgetenv gives an empty array for an unset variable too, so an empty value is restored as
    // unset.
    if (before.isEmpty()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", before);
    }
  }
};

bool reachable(const QString& socketPath) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  return socket.waitForConnected(1000);
}

}  // namespace

TEST(LinuxHost, SingleInstanceSocketBelongsToItsRuntimeFolder) {
  QTemporaryDir first, second;
  ASSERT_TRUE(first.isValid() && second.isValid());
  QString firstSocket;
  // Declared outside the blocks so that it keeps its lock and socket while the later starts come
  // and go.
  LinuxHostPlatform running({}, QStringLiteral("/opt/velmora/velmora_operasyon"));
  {
    RuntimeFolder folder(first.path());
    // The path follows the environment at the time of the call, so it is taken while `folder` is
    // alive and kept for the later checks.
    firstSocket = LinuxHostPlatform::socketPath();
    EXPECT_TRUE(firstSocket.startsWith(first.path() + QLatin1Char('/'))) << firstSocket.toStdString();
    ASSERT_EQ(running.acquireSingleInstance(), InstanceState::Acquired);
    ASSERT_TRUE(reachable(firstSocket));
  }
  {
    // A start with another runtime folder: its own guard, and the running one stays reachable.
    RuntimeFolder folder(second.path());
    LinuxHostPlatform other({}, QStringLiteral("/opt/velmora/velmora_operasyon"));
    EXPECT_EQ(other.acquireSingleInstance(), InstanceState::Acquired);
    EXPECT_NE(LinuxHostPlatform::socketPath(), firstSocket);
    EXPECT_TRUE(reachable(firstSocket)) << "the running instance must stay reachable";
    other.releaseSingleInstance();
  }
  {
    // A second start in the same folder finds the lock held and leaves the socket alone.
    RuntimeFolder folder(first.path());
    LinuxHostPlatform again({}, QStringLiteral("/opt/velmora/velmora_operasyon"));
    EXPECT_EQ(again.acquireSingleInstance(), InstanceState::AlreadyRunning);
    // Releasing without having won the lock must not remove the socket of the instance that holds
    // it.
    again.releaseSingleInstance();
    EXPECT_TRUE(reachable(firstSocket));
  }
  running.releaseSingleInstance();
  {
    // A socket file a crashed run left behind is cleared by the next holder of the lock.
    RuntimeFolder folder(first.path());
    QFile stale(firstSocket);
    // The release above may have removed the socket file, so a plain file is put in its place;
    // either way something occupies the path when `next` starts to listen.
    if (!stale.exists()) {
      ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
      stale.close();
    }
    LinuxHostPlatform next({}, QStringLiteral("/opt/velmora/velmora_operasyon"));
    EXPECT_EQ(next.acquireSingleInstance(), InstanceState::Acquired);
    EXPECT_TRUE(reachable(firstSocket));
    next.releaseSingleInstance();
  }
}
