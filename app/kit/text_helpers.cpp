// Text helpers of the visual kit: Turkish capitals, count badges, ages and durations.
#include <QLocale>

#include <cstdlib>

#include "kit/text_helpers.h"

namespace components {

QString turkishCaps(const QString& text) {
  QString s = text;
  s.replace(QChar(u'i'), QChar(0x0130));
  s.replace(QChar(0x0131), QChar(u'I'));
  static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  return turkish.toUpper(s);
}

QString badgeText(qint64 count) {
  // Only the upper end is capped: 0 gives "0" and a negative count keeps its sign.
  if (count >= 100) return QStringLiteral("99+");
  return QString::number(count);
}

QString shortDuration(qint64 milliseconds) {
  // Rounds down to whole minutes: 3,900,000 ms are 65 minutes, so "1 sa 5 dk".
  const qint64 minutes = std::llabs(milliseconds) / 60000;
  if (minutes < 1) return QStringLiteral("şimdi");
  if (minutes < 60) return QStringLiteral("%1 dk").arg(minutes);
  const qint64 hours = minutes / 60;
  const qint64 rest = minutes % 60;
  if (rest == 0) return QStringLiteral("%1 sa").arg(hours);
  return QStringLiteral("%1 sa %2 dk").arg(hours).arg(rest);
}

QString agoLabel(const QString& isoTimestamp, const QDateTime& now) {
  const QString text = isoTimestamp.trimmed();
  if (text.isEmpty()) return QString();
  QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
  if (!at.isValid()) return QString();
  const qint64 passed = at.msecsTo(now);
  // Negative for a time in the future. It is caught here because shortDuration drops the sign and
  // would call five minutes ahead "5 dk önce"; under a minute it would give "şimdi önce".
  if (passed < 60000) return QStringLiteral("şimdi");
  return shortDuration(passed) + QStringLiteral(" önce");
}

}  // namespace components
