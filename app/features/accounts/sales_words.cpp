#include "features/accounts/sales_words.h"

#include <QDate>
#include <QRegularExpression>

namespace sales {

QString salesDayLabel(const QString& day) {
  static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  if (!shape.match(day).hasMatch()) return day;
  const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
  if (!date.isValid()) return day;
  static const char16_t* const kDays[] = {u"Pazartesi", u"Salı",      u"Çarşamba", u"Perşembe",
                                          u"Cuma",      u"Cumartesi", u"Pazar"};
  return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
         QString::fromUtf16(kDays[date.dayOfWeek() - 1]);
}

}  // namespace sales
