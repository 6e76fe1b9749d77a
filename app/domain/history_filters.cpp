/*
 * Turns a chosen history filter into a pair of UTC texts that bound whole Istanbul days. The
 * current instant becomes an Istanbul date, the filter picks a first and last day from it, and
 * both ends are converted back to UTC instants. The upper bound is the start of the day after the
 * last one, so that last day is covered in full.
 */
#include "domain/history_filters.h"

#include <QTimeZone>

#include <algorithm>

namespace history_filters {

// Shifting by three hours and reading the UTC date gives the Istanbul date: 21:30 UTC on 1 May is
// already 2 May.
QDate istanbulDayOf(const QDateTime& instant) { return instant.toUTC().addSecs(3 * 3600).date(); }

QDateTime istanbulDayStart(const QDate& day) {
  return QDateTime(QDate(day.year(), day.month(), day.day()), QTime(0, 0), Qt::UTC).addSecs(-3 * 3600);
}

QString isoUtc(const QDateTime& instant) {
  return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

HistoryDateRange historyDateRange(HistoryDate filter, const QDateTime& now, std::optional<QDate> customFirst,
                                  std::optional<QDate> customLast) {
  const QDate d = istanbulDayOf(now);
  QDate first, last;
  switch (filter) {
    case HistoryDate::all: return {};
    case HistoryDate::today: first = last = d; break;
    case HistoryDate::yesterday: first = last = d.addDays(-1); break;
    case HistoryDate::last7:
      // Today counts as one of the seven days, hence six back; last30 goes 29 back for the same
      // reason.
      first = d.addDays(-6);
      last = d;
      break;
    case HistoryDate::last30:
      first = d.addDays(-29);
      last = d;
      break;
    case HistoryDate::thisMonth:
      first = QDate(d.year(), d.month(), 1);
      last = d;
      break;
    case HistoryDate::lastMonth:
      last = QDate(d.year(), d.month(), 1).addDays(-1);
      first = QDate(last.year(), last.month(), 1);
      break;
    case HistoryDate::custom:
      // Without a valid first day there is no bound at all; a missing last day means the first day
      // alone.
      if (!customFirst || !customFirst->isValid()) return {};
      first = *customFirst;
      last = customLast && customLast->isValid() ? *customLast : *customFirst;
      break;
  }
  // A custom range may be picked backwards, so the two days are put in order first.
  const QDate lower = std::min(first, last);
  const QDate upper = std::max(first, last);
  return {isoUtc(istanbulDayStart(lower)), isoUtc(istanbulDayStart(upper.addDays(1)))};
}

}  // namespace history_filters
