#pragma once
// Text helpers of the visual kit: Turkish capitals, count badges, ages and durations.

#include <QDateTime>
#include <QString>

namespace components {

// Turkish capitals: i -> İ, ı -> I, then the standard upper-casing.
QString turkishCaps(const QString& text);
// The count as decimal text below 100, "99+" from 100 on.
QString badgeText(qint64 count);
// Whole minutes and hours, sign ignored: "şimdi", "7 dk", "2 sa", "1 sa 5 dk".
QString shortDuration(qint64 milliseconds);
// Age of an ISO-8601 timestamp relative to `now`: "" when not a timestamp, "şimdi" under a
// minute (also for the future), else shortDuration(...) + " önce".
QString agoLabel(const QString& isoTimestamp, const QDateTime& now);

}  // namespace components
