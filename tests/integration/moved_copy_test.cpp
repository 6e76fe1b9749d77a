// A copy of the built program, moved away from the source tree and the build folder,
// starts on its own embedded assets; with one of those resources broken in the copy it
// refuses to start, with a non-zero status and a Turkish message naming what is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kLibrary = QStringLiteral("libvelmora_app.so");

// The application library the built program loads.
QString builtLibrary() {
  const QFileInfo program(QStringLiteral(VELMORA_HOST_BINARY));
  return QDir(program.absolutePath() + QStringLiteral("/../app")).absoluteFilePath(kLibrary);
}

// The copy: the program and its library in a fresh folder outside every source path.
struct Copy {
  QTemporaryDir dir;
  QString program() const { return dir.path() + QStringLiteral("/velmora_operasyon"); }
  QString library() const { return dir.path() + QLatin1Char('/') + kLibrary; }

  bool make() {
    return dir.isValid() && QFile::copy(QStringLiteral(VELMORA_HOST_BINARY), program()) &&
           QFile::copy(builtLibrary(), library()) &&
           QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
  }

  // Renames one embedded resource inside the copied library. Resource names are stored
  // as UTF-16 (big-endian) with a hash, so changing one letter makes the name unknown to
  // the program, as if the file had never been built in.
  bool breakResource(const QString& name) {
    QFile file(library());
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    // An entry of the name table: length, hash, then the letters.
    quint32 hash = 0;
    for (QChar c : name) {
      hash = (hash << 4) + c.unicode();
      hash ^= (hash & 0xf0000000) >> 23;
      hash &= 0x0fffffff;
    }
    QByteArray encoded;
    encoded.append(char(name.size() >> 8)).append(char(name.size() & 0xff));
    for (int shift = 24; shift >= 0; shift -= 8) encoded.append(char((hash >> shift) & 0xff));
    for (QChar c : name) {
      encoded.append(char(c.unicode() >> 8));
      encoded.append(char(c.unicode() & 0xff));
    }
    const qsizetype at = bytes.indexOf(encoded);
    if (at < 0 || bytes.indexOf(encoded, at + 1) >= 0) return false;
    const qsizetype letter = at + 6 + 1;  // the low byte of the first letter
    bytes[letter] = char(bytes[letter] ^ 0x01);
    file.seek(0);
    return file.write(bytes) == bytes.size();
  }

  // Runs the copy with a private home, runtime and data folder.
  void start(QProcess& process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("VELMORA_GRAPHICS_ASSUME_LEVEL"), QStringLiteral("0xb000"));
    env.insert(QStringLiteral("VELMORA_HOST_TRACE"), QStringLiteral("1"));
    // Nothing listens here: the login screen needs no service to show.
    env.insert(QStringLiteral("VELMORA_API_URL"), QStringLiteral("http://127.0.0.1:9/v1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program(), {});
  }
};

TEST(MovedCopy, StartsOnItsOwnAssetsAndCarriesNoSourcePath) {
  Copy copy;
  ASSERT_TRUE(copy.make());
  {
    QFile lib(copy.library());
    ASSERT_TRUE(lib.open(QIODevice::ReadOnly));
    EXPECT_FALSE(lib.readAll().contains(QByteArray(VELMORA_SOURCE_ASSETS)))
        << "the library must not look for its source folder";
  }
  QProcess process;
  copy.start(process);
  ASSERT_TRUE(process.waitForStarted(10000));
  QByteArray err;
  for (int i = 0; i < 200 && !err.contains("velmora: window shown"); ++i) {
    if (process.state() == QProcess::NotRunning) break;
    process.waitForReadyRead(100);
    err += process.readAllStandardError();
  }
  EXPECT_TRUE(err.contains("velmora: window shown")) << err.toStdString();
  EXPECT_EQ(process.state(), QProcess::Running) << "exit " << process.exitCode() << ": " << err.toStdString();
  EXPECT_FALSE(err.contains("başlatılamadı")) << err.toStdString();
  process.kill();
  process.waitForFinished(10000);
}

TEST(MovedCopy, AMissingResourceStopsTheStartWithAMessage) {
  const QString cases[] = {QStringLiteral("contracts.json"), QStringLiteral("notification.wav"),
                           QStringLiteral("LICENSE-Manrope.txt")};
  for (const QString& name : cases) {
    SCOPED_TRACE(name.toStdString());
    Copy copy;
    ASSERT_TRUE(copy.make());
    ASSERT_TRUE(copy.breakResource(name));
    QProcess process;
    copy.start(process);
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(30000)) << "a start without its assets must end";
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Velmora Operasyon başlatılamadı"))) << err.toStdString();
    EXPECT_TRUE(err.contains(name)) << err.toStdString();
  }
}

}  // namespace
