/*
 * Writes one text line for each mark of a request to the trace file, opening and closing the file
 * each time so that no handle is held between marks. A trace fixes its id, masked path and start
 * time when built; mark() then asks the switch, line() formats and appendLine() writes. The switch
 * and the file path are shared by the whole process: each is worked out once, on first need, and
 * an override is looked at before it on every call.
 */
#include "core/network_diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cstdlib>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::atomic<int> g_lastId{0};

std::optional<bool>& enabledOverride() {
  static std::optional<bool> value;
  return value;
}

QString& pathOverride() {
  static QString value;
  return value;
}

QString utcStamp(Clock* clock) {
  // An injected clock counts in milliseconds; the system's own time also gives microseconds.
  if (clock && clock != &systemClock()) {
    return clock->now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
  }
  using namespace std::chrono;
  const auto now = system_clock::now();
  const qint64 micros = duration_cast<microseconds>(now.time_since_epoch()).count();
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
  // The milliseconds and the remaining microseconds are written side by side: 123456 µs past the
  // second gives ".123" then "456". The remainder is padded to three digits, so 7 becomes "007"
  // and keeps its place value.
  return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
         QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

// Appends one line. The file lives in a shared temporary folder, so a link planted
// under its name is refused rather than followed, and only our own regular file is
// emptied or written. Every failure is swallowed.
void appendLine(const QString& path, const QByteArray& line) {
#ifndef _WIN32
  const QByteArray native = QFile::encodeName(path);
  // O_APPEND puts each write at the file's current end, so lines of several processes sharing the
  // file do not overwrite each other.
  const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st{};
  // The checks ask the open descriptor rather than the path, so the file checked is the one
  // written even if the name is changed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return;
  }
  // The size is looked at before the write, so the file may pass the limit by one line: at 1048576
  // bytes it is still appended to, at 1048577 it is emptied first and all older lines go.
  if (st.st_size > NetworkTrace::kMaxFileBytes && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return;
  }
  const ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
  (void)written;
  ::close(fd);
#else
  QFileInfo info(path);
  if (info.isSymLink()) return;
  QFile file(path);
  if (info.exists() && info.size() > NetworkTrace::kMaxFileBytes) {
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.close();
  }
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write(line);
  file.close();
#endif
}

}  // namespace

NetworkTrace::NetworkTrace(const QString& method, const QString& path, Clock* clock)
    : id_(++g_lastId), method_(method), path_(maskPath(path)), clock_(clock) {
  // The time source must be running before the first mark below, since line() measures from it.
  // The id is taken even while tracing is off.
  if (clock_) {
    startMs_ = clock_->monotonicMs();
  } else {
    stopwatch_.start();
  }
  mark(QStringLiteral("start"));
}

void NetworkTrace::mark(const QString& phase, std::optional<int> status) {
  if (!enabled()) return;
  try {
    appendLine(filePath(), line(phase, status).toUtf8());
  } catch (...) {
  }
}

QString NetworkTrace::line(const QString& phase, std::optional<int> status) const {
  const qint64 elapsed = clock_ ? clock_->monotonicMs() - startMs_ : stopwatch_.elapsed();
  return utcStamp(clock_) + QStringLiteral(" id=") + QString::number(id_) + QLatin1Char(' ') +
         method_ + QLatin1Char(' ') + path_ + QStringLiteral(" phase=") + phase +
         QStringLiteral(" status=") + (status ? QString::number(*status) : QStringLiteral("-")) +
         QStringLiteral(" ms=") + QString::number(elapsed) + QLatin1Char('\n');
}

bool NetworkTrace::enabledFromValue(const char* value) {
  return value && std::strcmp(value, "1") == 0;
}

bool NetworkTrace::enabled() {
  // The override comes before the cached value, so it takes effect at the next mark, also for a
  // request already under way.
  if (enabledOverride()) return *enabledOverride();
  static const bool fromEnvironment = enabledFromValue(std::getenv("VELMORA_NETWORK_DIAGNOSTICS"));
  return fromEnvironment;
}

QString NetworkTrace::fileNameFor(const QString& programPath) {
  // Both separators: the program path uses "/" on Linux and may use "\" on Windows.
  QString name = programPath;
  // A separator that is absent gives -1, so the larger index is the last separator of either kind:
  // "C:\apps/velmora.exe" gives "velmora.exe", and a bare name stays whole.
  const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  if (cut >= 0) name = name.mid(cut + 1);
  return QStringLiteral("velmora-network-") + name + QStringLiteral(".log");
}

QString NetworkTrace::filePath() {
  if (!pathOverride().isEmpty()) return pathOverride();
  static const QString path = [] {
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QStringLiteral("velmora");
    return QDir::tempPath() + QLatin1Char('/') + fileNameFor(program);
  }();
  return path;
}

QString NetworkTrace::maskPath(const QString& path) {
  // Matches a slash and at least 20 hex digits or hyphens. A 36-character UUID becomes ":id",
  // while "/orders/12345" stays readable. The query is cut off before this, so its values never
  // reach the log.
  static const QRegularExpression identifier(QStringLiteral("/[0-9a-fA-F-]{20,}"));
  QString out = path;
  const qsizetype query = out.indexOf(QLatin1Char('?'));
  if (query >= 0) out.truncate(query);
  out.replace(identifier, QStringLiteral("/:id"));
  return out;
}

void NetworkTrace::setEnabledOverride(std::optional<bool> enabled) { enabledOverride() = enabled; }

void NetworkTrace::setFilePathOverride(const QString& path) { pathOverride() = path; }
