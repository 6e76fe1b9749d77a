/*
 * Backs the start-up sequence in runHost() with Qt and plain files. Graphics choices travel
 * through an INI file: decideSoftwareRendering() hands the store, probe and log to the shared
 * logic, and a later start reads the entry back through applyGraphicsEntryAtStart() and turns it
 * into an environment variable. A lock file decides which process is the single instance, while a
 * local socket beside it carries only the request to raise the window. The window and the sound
 * channel are built and torn down together, and the channel must be unregistered before either
 * goes.
 */
#include "runner/linux/linux_host.h"

#include "main.h"

#include <QApplication>
#include <QAudioFormat>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMediaDevices>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace runner::linux_host {

namespace {

QString groupName(int n) { return QStringLiteral("Application%1").arg(n); }

// Least significant byte first: 44 AC 00 00 gives 0x0000AC44, or 44100. There is no bounds check
// here, so the caller must make sure that four bytes exist from `at`.
quint32 readLe32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return quint32(b[at]) | quint32(b[at + 1]) << 8 | quint32(b[at + 2]) << 16 | quint32(b[at + 3]) << 24;
}

quint16 readLe16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return quint16(b[at] | b[at + 1] << 8);
}

bool trace() { return qEnvironmentVariable("VELMORA_HOST_TRACE") == QLatin1String("1"); }

}  // namespace

QString velmoraDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/Velmora");
}

IniDirect3DStore::IniDirect3DStore(const QString& path) : settings_(path, QSettings::IniFormat) {}

// The settings file stands in for the root key, so before the first entry is written there is no
// root.
bool IniDirect3DStore::openRoot() { return QFileInfo::exists(settings_.fileName()); }

bool IniDirect3DStore::hasSubKey(int n) { return settings_.childGroups().contains(groupName(n)); }

std::optional<std::string> IniDirect3DStore::readName(int n) {
  const QVariant v = settings_.value(groupName(n) + QStringLiteral("/Name"));
  // QSettings reads an unquoted INI value with commas back as a string list, which does not count
  // as a plain string here.
  if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString().toStdString();
}

std::optional<std::uint32_t> IniDirect3DStore::readMark(int n) {
  bool ok = false;
  const uint mark = settings_.value(groupName(n) + QLatin1Char('/') + QLatin1String(kMarkValueName)).toUInt(&ok);
  if (!ok) return std::nullopt;
  return mark;
}

// An INI group exists only once it holds a value, so nothing is created here except the folder.
// `created` therefore has to be worked out before the first write, and a file that cannot be
// written shows up only in writeString() or writeDword().
bool IniDirect3DStore::createSubKey(int n, bool* created) {
  *created = !hasSubKey(n);
  QDir().mkpath(QFileInfo(settings_.fileName()).absolutePath());
  return true;
}

bool IniDirect3DStore::writeString(int n, const std::string& name, const std::string& value) {
  settings_.setValue(groupName(n) + QLatin1Char('/') + QString::fromStdString(name), QString::fromStdString(value));
  // setValue() changes only the copy in memory; sync() writes the file, so the status has to be
  // read after it to report a failed write.
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

bool IniDirect3DStore::writeDword(int n, const std::string& name, std::uint32_t value) {
  settings_.setValue(groupName(n) + QLatin1Char('/') + QString::fromStdString(name), static_cast<uint>(value));
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

void IniDirect3DStore::deleteValue(int n, const std::string& name) {
  settings_.remove(groupName(n) + QLatin1Char('/') + QString::fromStdString(name));
  settings_.sync();
}

void IniDirect3DStore::deleteSubKey(int n) {
  settings_.remove(groupName(n));
  settings_.sync();
}

bool IniDirect3DStore::forcesSoftware(int n) {
  return settings_.value(groupName(n) + QStringLiteral("/D3DBehaviors")).toString() ==
         QLatin1String("ForceWARP=1");
}

std::optional<unsigned> OpenGlProbe::probe() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const QSurfaceFormat format = context.format();
  context.doneCurrent();
  if (format.majorVersion() >= 3) return 0xb000u;
  if (format.majorVersion() == 2) return 0x9300u;
  return 0u;
}

FileGraphicsLog::FileGraphicsLog(QString folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)) {}

// The file is opened and closed for each message, so separate log objects can append to it in
// turn. An empty folder switches logging off, and a file that does not open drops the line
// silently.
void FileGraphicsLog::append(const std::string& message) {
  if (folder_.isEmpty()) return;
  QDir().mkpath(folder_);
  const QDateTime now = QDateTime::currentDateTime();
  LocalTime t;
  t.year = unsigned(now.date().year());
  t.month = unsigned(now.date().month());
  t.day = unsigned(now.date().day());
  t.hour = unsigned(now.time().hour());
  t.minute = unsigned(now.time().minute());
  t.second = unsigned(now.time().second());
  QFile file(folder_ + QStringLiteral("/graphics.log"));
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  const std::string line = graphicsLogLine(t, fileName_, message);
  file.write(line.data(), qint64(line.size()));
}

// Members are destroyed in reverse order, which would free pcm_ while sink_ still reads from it;
// stop() takes them down in the right order first.
QtSoundOutput::~QtSoundOutput() { stop(); }

void QtSoundOutput::stop() {
  if (sink_) {
    sink_->stop();
    sink_.reset();
  }
  pcm_.reset();
}

// Walks the chunks, noting the format and where the samples lie, and starts the sink only after
// the walk, so "data" may come before "fmt ". Expects stop() to have run, because pcm_ is replaced
// before sink_. True means that playback started, not that it finished.
bool QtSoundOutput::playWav(const std::vector<std::uint8_t>& b) {
  // RIFF/WAVE with a PCM "fmt " chunk and a "data" chunk.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  QAudioFormat format;
  std::size_t dataAt = 0, dataSize = 0;
  bool haveFormat = false;
  // The first chunk follows the 12-byte RIFF header. The condition guarantees a whole 8-byte chunk
  // header, so `body` never passes the end and the subtraction below cannot wrap.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const quint32 size = readLe32(b, at + 4);
    const std::size_t body = at + 8;
    if (size > b.size() - body) {
      if (std::memcmp(b.data() + at, "data", 4) == 0) {
        dataAt = body;
        dataSize = b.size() - body;  // a short last chunk plays what is there
      }
      break;
    }
    // The minimum of 16 bytes keeps the reads below, the last at body + 14 and 15, inside the
    // chunk.
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
      const quint16 tag = readLe16(b, body);
      const quint16 channels = readLe16(b, body + 2);
      const quint32 rate = readLe32(b, body + 4);
      const quint16 bits = readLe16(b, body + 14);
      if (tag != 1 || channels == 0 || rate == 0) return false;
      format.setChannelCount(channels);
      format.setSampleRate(int(rate));
      if (bits == 8) {
        format.setSampleFormat(QAudioFormat::UInt8);
      } else if (bits == 16) {
        format.setSampleFormat(QAudioFormat::Int16);
      } else if (bits == 32) {
        format.setSampleFormat(QAudioFormat::Int32);
      } else {
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      dataAt = body;
      dataSize = size;
    }
    // Chunks are padded to an even length that their size field leaves out: a body at 44 with size
    // 5 puts the next header at 44 + 5 + 1 = 50.
    at = body + size + (size & 1);
  }
  if (!haveFormat || dataSize == 0) return false;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || !device.isFormatSupported(format)) return false;
  pcm_ = std::make_unique<QBuffer>();
  // QBuffer takes its own copy of the samples, so the sink reads from pcm_ and not from the
  // caller's vector.
  pcm_->setData(reinterpret_cast<const char*>(b.data() + dataAt), qsizetype(dataSize));
  pcm_->open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  sink_->start(pcm_.get());
  return sink_->error() == QAudio::NoError;
}

SoundChannel::SoundChannel(std::unique_ptr<SoundOutput> output) : output_(std::move(output)) {}

SoundChannel::~SoundChannel() {
  // The window's end: the sound stops before its buffer goes.
  output_->stop();
  buffer_.clear();
}

// Only a QByteArray counts as bytes. An empty one still passes a non-null pointer, so the shared
// logic can tell an empty sound from a missing or wrongly typed argument.
host_channel::MethodReply SoundChannel::invoke(const QString& method, const QVariant& argument) {
  std::vector<std::uint8_t> bytes;
  const bool isBytes = argument.typeId() == QMetaType::QByteArray;
  if (isBytes) {
    const QByteArray array = argument.toByteArray();
    bytes.assign(reinterpret_cast<const std::uint8_t*>(array.constData()),
                 reinterpret_cast<const std::uint8_t*>(array.constData()) + array.size());
  }
  switch (playNotificationSound(method.toStdString(), isBytes ? &bytes : nullptr, buffer_, *output_)) {
    case SoundReply::Success:
      return host_channel::MethodReply::success();
    case SoundReply::InvalidSound:
      return host_channel::MethodReply::error(QString::fromUtf8(kInvalidSoundCode),
                                              QString::fromUtf8(kInvalidSoundMessage));
    case SoundReply::PlaybackFailed:
      return host_channel::MethodReply::error(QString::fromUtf8(kPlaybackFailedCode),
                                              QString::fromUtf8(kPlaybackFailedMessage));
    case SoundReply::NotImplemented:
      break;
  }
  return host_channel::MethodReply::notImplemented();
}

namespace {

QString graphicsStorePath() { return velmoraDataFolder() + QStringLiteral("/direct3d.ini"); }

}  // namespace

// Sets the variable for this process only, and only for an entry that carries the program's mark;
// a foreign entry is left alone.
void applyGraphicsEntryAtStart(const char* argv0) {
  const std::string fileName = executableFileName(argv0 ? argv0 : "");
  if (fileName.empty()) return;
  IniDirect3DStore store(graphicsStorePath());
  int freeNumber = -1;
  if (findDirect3DEntry(store, fileName, &freeNumber) != EntryState::Marked) return;
  // findDirect3DEntry() returns the state but not the number, so the entry is looked up again by
  // name, ignoring case. Numbers without a name are skipped, and the first match settles the
  // matter.
  for (int n = 0; n <= kHighestSubKey; ++n) {
    const auto name = store.readName(n);
    if (name && QString::fromStdString(*name).compare(QString::fromStdString(fileName), Qt::CaseInsensitive) == 0) {
      if (store.forcesSoftware(n)) qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
      return;
    }
  }
}

LinuxHostPlatform::LinuxHostPlatform(QStringList arguments, QString programPath)
    : arguments_(std::move(arguments)), programPath_(std::move(programPath)) {}

// The registered channel is a raw pointer to sound_, so it is cleared first. The window goes next,
// since member order alone would destroy sound_ before the window that uses it.
LinuxHostPlatform::~LinuxHostPlatform() {
  host_channel::setNotificationAudioChannel(nullptr);
  window_.reset();
  sound_.reset();
}

QString LinuxHostPlatform::instanceKey() {
  return QStringLiteral("velmora-operasyon-%1").arg(QString::fromLatin1(kMutexName));
}

QString LinuxHostPlatform::instanceFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

namespace {

// The guard's file name stem in its folder; in the shared temporary folder it names the
// user, so two users never meet there.
QString instanceStem() {
  QString stem = LinuxHostPlatform::instanceKey();
  if (QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty()) {
    stem += QStringLiteral("-%1").arg(quint64(::getuid()));
  }
  return LinuxHostPlatform::instanceFolder() + QLatin1Char('/') + stem;
}

}  // namespace

// In a temporary folder /tmp and for user id 1000 this is
// /tmp/velmora-operasyon-VelmoraOperasyonDesktop-1000.lock.
QString LinuxHostPlatform::lockPath() { return instanceStem() + QStringLiteral(".lock"); }

QString LinuxHostPlatform::socketPath() { return instanceStem() + QStringLiteral(".socket"); }

// The lock alone decides the result. If the socket cannot listen, the instance still counts as
// acquired, but later starts cannot raise its window.
InstanceState LinuxHostPlatform::acquireSingleInstance() {
  lock_ = std::make_unique<QLockFile>(lockPath());
  // Zero turns off expiry by age, so a lock held for hours by a running instance is not taken for
  // a leftover.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder of the lock may clear a socket a crashed run left behind.
    const QString socket = socketPath();
    QLocalServer::removeServer(socket);
    if (server_->listen(socket)) {
      QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
          QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->readAll().contains("raise")) raiseWindow();
            socket->disconnectFromServer();
          });
          // The disconnect can happen inside the socket's own readyRead handler, so deletion waits
          // for the event loop.
          QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
      });
    }
    return InstanceState::Acquired;
  }
  // This error means that another process holds the lock; others, such as a folder without write
  // permission, leave the guard unavailable.
  if (lock_->error() == QLockFile::LockFailedError) {
    lock_.reset();
    return InstanceState::AlreadyRunning;
  }
  lock_.reset();
  return InstanceState::Unavailable;
}

// Uses blocking waits, so no event loop is needed here. Each wait lasts at most a second; the last
// normally ends when the running instance closes the connection after reading the request.
void LinuxHostPlatform::bringExistingWindowToFront() {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(1000)) return;  // still starting: nothing to bring forward
  socket.write("raise\n");
  socket.waitForBytesWritten(1000);
  socket.waitForDisconnected(1000);
}

// The server closes while the lock is still held, so its clean-up cannot remove the socket of a
// successor that has just taken the lock. Does nothing if the guard was never acquired.
void LinuxHostPlatform::releaseSingleInstance() {
  server_.reset();
  if (lock_) lock_->unlock();
  lock_.reset();
}

// Joined with spaces and without quoting, so it suits substring tests but cannot be split back
// into arguments.
std::string LinuxHostPlatform::commandLine() {
  QStringList all{programPath_};
  all += arguments_;
  return all.join(QLatin1Char(' ')).toStdString();
}

std::vector<std::string> LinuxHostPlatform::entryArguments() {
  std::vector<std::string> out;
  for (const QString& a : arguments_) out.push_back(a.toStdString());
  return out;
}

int LinuxHostPlatform::decideSoftwareRendering() {
  IniDirect3DStore store(graphicsStorePath());
  OpenGlProbe probe;
  FileGraphicsLog log(velmoraDataFolder(), executableFileName(programPath_.toStdString()));
  DecisionInputs in;
  in.store = &store;
  in.probe = &probe;
  in.log = &log;
  in.fileName = executableFileName(programPath_.toStdString());
  // A variable that is set but empty is passed on as an empty string, which differs from leaving
  // assumedLevel unset.
  if (qEnvironmentVariableIsSet(kAssumeLevelVariable)) {
    in.assumedLevel = qEnvironmentVariable(kAssumeLevelVariable).toStdString();
  }
  // The qualifier is needed: without it the name would find this member function instead of the
  // shared one.
  return runner::decideSoftwareRendering(in);
}

void LinuxHostPlatform::appendGraphicsLog(const std::string& message) {
  FileGraphicsLog(velmoraDataFolder(), executableFileName(programPath_.toStdString())).append(message);
}

bool LinuxHostPlatform::restartSelf(const std::string& switchText) {
  if (programPath_.isEmpty()) return false;
  QStringList args = arguments_;
  args << QString::fromStdString(switchText);
  return QProcess::startDetached(programPath_, args);
}

// The sound channel is registered before applicationMain() runs, so the content can find it while
// being built. On failure everything is undone in the same order as in destroyWindow().
bool LinuxHostPlatform::createWindow(const std::vector<std::string>& engineArguments) {
  window_ = std::make_unique<QMainWindow>();
  window_->setWindowTitle(QString::fromUtf8(kWindowTitle));
  window_->setGeometry(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
  sound_ = std::make_unique<SoundChannel>(std::make_unique<QtSoundOutput>());
  host_channel::setNotificationAudioChannel(sound_.get());
  HostServices services;
  services.window = window_.get();
  for (const std::string& a : engineArguments) services.arguments << QString::fromStdString(a);
  if (!applicationMain(services)) {
    host_channel::setNotificationAudioChannel(nullptr);
    window_.reset();
    sound_.reset();
    return false;
  }
  // Shown once the event loop has laid out and painted the first frame's content.
  QMainWindow* window = window_.get();
  // The window is the timer's context object, so the call is dropped if the window is destroyed
  // first and the captured pointer is never used after that.
  QTimer::singleShot(0, window, [window] {
    if (!window->isVisible()) window->show();
    if (trace()) qInfo("velmora: window shown");
  });
  return true;
}

void LinuxHostPlatform::destroyWindow() {
  host_channel::setNotificationAudioChannel(nullptr);
  window_.reset();
  sound_.reset();
}

// Reports the environment setting, whether applyGraphicsEntryAtStart() or the user's session set
// it; the loaded driver itself is not examined.
bool LinuxHostPlatform::isSoftwareRendererLoaded() {
  return qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE") == QLatin1String("1");
}

void LinuxHostPlatform::runMessageLoop() {
  QApplication::setQuitOnLastWindowClosed(true);
  QApplication::exec();
}

// Runs when another start sends its request over the socket. Without a window the request is
// ignored. A maximized window also returns to its normal size.
void LinuxHostPlatform::raiseWindow() {
  if (!window_) return;
  if (window_->isMinimized() || window_->isMaximized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
  if (trace()) qInfo("velmora: window raised");
}

}  // namespace runner::linux_host
