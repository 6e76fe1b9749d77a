/*
 * Sends warnings to standard error as UTF-8 lines and creates the shared logger on first use.
 */
#include "tilvex/core/logger.h"

#include <cstdio>

namespace tilvex {

void ConsoleLogger::warn(const QString& message) {
  const QByteArray line = warnLine(message).toUtf8();
  std::fprintf(stderr, "%s\n", line.constData());
}

Logger& defaultLogger() {
  static ConsoleLogger instance;
  return instance;
}

}  // namespace tilvex
