#pragma once
// The date filters of the history screens and their completedFrom / completedTo bounds
// on Istanbul calendar days (fixed UTC+3).

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

enum class HistoryDate { all, today, yesterday, last7, last30, thisMonth, lastMonth, custom };

// ISO-8601 UTC texts with milliseconds and "Z": from included, to excluded; both absent
// for no bound.
struct HistoryDateRange {
  std::optional<QString> from;
  std::optional<QString> to;
  friend bool operator==(const HistoryDateRange&, const HistoryDateRange&) = default;
};

namespace history_filters {

QDate istanbulDayOf(const QDateTime& instant);
// 00:00 Istanbul of the day (21:00 UTC of the day before).
QDateTime istanbulDayStart(const QDate& day);
HistoryDateRange historyDateRange(HistoryDate filter, const QDateTime& now, std::optional<QDate> customFirst = {},
                                  std::optional<QDate> customLast = {});
// An instant as "2026-05-01T21:00:00.000Z".
QString isoUtc(const QDateTime& instant);

}  // namespace history_filters
