#pragma once
// The engine's logging interface. Every engine class takes an optional Logger*;
// null means the default console logger, which writes "WARN: " lines to standard
// error and drops info lines. Messages are English and never shown to a user.

#include <QString>
#include <QStringList>

namespace tilvex {

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void warn(const QString& message) = 0;
  virtual void info(const QString& message) = 0;
};

// The stateless default: warn -> "WARN: <message>" on standard error, info -> nothing.
class ConsoleLogger final : public Logger {
 public:
  void warn(const QString& message) override;
  void info(const QString& message) override {}
  // The line warn() writes, for tests and for anyone forwarding it elsewhere.
  static QString warnLine(const QString& message) { return QStringLiteral("WARN: ") + message; }
};

// The one process-wide default instance.
Logger& defaultLogger();

// `logger` when given, the default otherwise.
inline Logger& loggerOr(Logger* logger) { return logger ? *logger : defaultLogger(); }

// Keeps every message in memory; for tests and diagnostics. Not thread-safe: like the
// rest of the engine's logging it is used on the UI thread only.
class MemoryLogger final : public Logger {
 public:
  void warn(const QString& message) override { warnings.append(message); }
  void info(const QString& message) override { infos.append(message); }
  void clear() {
    warnings.clear();
    infos.clear();
  }
  QStringList warnings;
  QStringList infos;
};

}  // namespace tilvex
