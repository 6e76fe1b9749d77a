/*
 * Turns a chosen statement period into its label, query string and JSON body, and formats
 * statement times and due notes in Turkish. A named period is sent as its code alone; the custom
 * one adds its two dates once a range is set. Time texts go through one parser that moves them to
 * Istanbul time, and each display function decides what to show when parsing fails.
 */
#include "domain/statement_period.h"

#include "core/data.h"
#include "core/kurus.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace json = boost::json;

namespace {

const QString kCustom = QStringLiteral("CUSTOM");

// Pads month and day to two digits, so 5 March 2024 becomes 2024-03-05; both the query and the
// body use this form.
QString dayText(QDate d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year())
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Tries the format with milliseconds first, then the plain one. The shift can change the day:
// 2024-03-05T22:30:00Z becomes 01:30 on 6 March, and the due day follows that date.
std::optional<QDateTime> istanbulTime(const json::value& value) {
  const QString text = data::textOf(value);
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t.toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Istanbul")));
}
}  // namespace

// ---- StatementPeriod ---------------------------------------------------------------------------

const QList<QPair<QString, QString>>& StatementPeriod::table() {
  static const QList<QPair<QString, QString>> rows{{QStringLiteral("TODAY"), QStringLiteral("Bugün")},
                                                   {QStringLiteral("YESTERDAY"), QStringLiteral("Dün")},
                                                   {QStringLiteral("THIS_WEEK"), QStringLiteral("Bu hafta")},
                                                   {QStringLiteral("THIS_MONTH"), QStringLiteral("Bu ay")},
                                                   {QStringLiteral("LAST_MONTH"), QStringLiteral("Geçen ay")},
                                                   {kCustom, QStringLiteral("Tarih seç")}};
  return rows;
}

// A custom period without a range falls through to its table text; a code not in the table gets
// the general last text.
QString StatementPeriod::label() const {
  if (period == kCustom && range) return statement_period::statementRangeLabel(*range);
  for (const auto& [code, text] : table()) {
    if (code == period) return text;
  }
  return QStringLiteral("Seçilen tarihler");
}

// The dates go in only when the period is custom and a range is set; a range kept beside a named
// period is ignored. body() follows the same rule, so change both together.
QString StatementPeriod::query() const {
  QString out = QStringLiteral("period=") + period;
  if (period == kCustom && range) {
    out += QStringLiteral("&from=") + dayText(range->start) + QStringLiteral("&to=") + dayText(range->end);
  }
  return out;
}

json::object StatementPeriod::body() const {
  json::object out;
  out["period"] = period.toStdString();
  if (period == kCustom && range) {
    out["from"] = dayText(range->start).toStdString();
    out["to"] = dayText(range->end).toStdString();
  }
  return out;
}

// ---- statement_period ------------------------------------------------------------------------

namespace statement_period {

QString statementRangeLabel(const forms::DateRange& range) {
  const QString format = QStringLiteral("dd.MM.yyyy");
  if (range.start == range.end) return range.start.toString(format);
  return range.start.toString(format) + QStringLiteral(" – ") + range.end.toString(format);
}

// Both end days count: 1 to 3 March lie two days apart, plus one makes 3. Midnights in UTC keep
// clock changes out of the count. Only the length is checked, not that start comes before end.
std::optional<QString> statementRangeError(const forms::DateRange& range) {
  const QDateTime start(range.start, QTime(0, 0), Qt::UTC);
  const QDateTime end(range.end, QTime(0, 0), Qt::UTC);
  const qint64 days = start.daysTo(end) + 1;
  if (days > kMaxRangeDays) return QStringLiteral("En fazla 1 yıl seçebilirsiniz.");
  return std::nullopt;
}

QString statementTime(const json::value& value) {
  const auto t = istanbulTime(value);
  if (!t) return QStringLiteral("—");
  return QLocale(QLocale::Turkish, QLocale::Turkey).toString(*t, QStringLiteral("dd.MM HH:mm"));
}

// Returns an empty text on failure, not a dash, so that statementDueText can drop the whole note.
QString statementDueDay(const json::value& value) {
  const auto t = istanbulTime(value);
  if (!t) return QString();
  return QLocale(QLocale::Turkish, QLocale::Turkey).toString(t->date(), QStringLiteral("d MMM"));
}

QString statementDueText(const json::value& row) {
  // A closed account has no due date, and neither has a balance that cannot be read.
  const kurus::Amount balance = kurus::of(data::member(row, "balanceKurus"));
  if (!balance || *balance == 0) return QString();
  const QString day = statementDueDay(data::member(row, "paymentDueAt"));
  if (day.isEmpty()) return QString();
  const json::value& overdue = data::member(row, "overdue");
  // Only a real boolean true marks the row as overdue; any other value gives the plain due text.
  if (overdue.is_bool() && overdue.get_bool()) return QStringLiteral("vadesi geçti (") + day + QLatin1Char(')');
  return QStringLiteral("vade ") + day;
}

}  // namespace statement_period
