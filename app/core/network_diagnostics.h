#pragma once
// The request trace: a diagnostic log of service requests, off unless the environment
// variable VELMORA_NETWORK_DIAGNOSTICS is exactly "1". One NetworkTrace per request; each
// mark appends one line to a text file in the temporary folder:
//   2026-03-05T09:07:00.123456Z id=17 GET /orders/:id phase=body status=200 ms=184

#include "core/clock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <optional>

class NetworkTrace {
 public:
  // Takes the next id, starts the stopwatch, masks the path and marks "start".
  // With a clock, times and durations come from it (tests); otherwise from the system.
  NetworkTrace(const QString& method, const QString& path, Clock* clock = nullptr);

  // Appends one line when tracing is on; a missing status is written as "-".
  void mark(const QString& phase, std::optional<int> status = std::nullopt);

  int id() const { return id_; }
  const QString& method() const { return method_; }
  const QString& path() const { return path_; }

  // Tracing on for this run (read once from the environment).
  static bool enabled();
  // The trace file of this run.
  static QString filePath();

  // The rules behind the values above, for tests.
  static bool enabledFromValue(const char* value);
  static QString maskPath(const QString& path);
  static QString fileNameFor(const QString& programPath);

  // Test overrides (std::nullopt / empty restores the environment's values).
  static void setEnabledOverride(std::optional<bool> enabled);
  static void setFilePathOverride(const QString& path);

  static constexpr qint64 kMaxFileBytes = 1048576;

 private:
  QString line(const QString& phase, std::optional<int> status) const;

  int id_ = 0;
  QString method_;
  QString path_;
  Clock* clock_ = nullptr;
  qint64 startMs_ = 0;
  QElapsedTimer stopwatch_;
};
