#pragma once
// The period of a money statement and the date texts of statements: the period codes with
// their labels, the query and body forms of a period, the range label and its limit of
// 366 days, and the Istanbul times and due days of statement rows. Pure functions.

#include <boost/json.hpp>

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace forms {

// Two calendar days, the end not before the start.
struct DateRange {
  QDate start;
  QDate end;
  friend bool operator==(const DateRange&, const DateRange&) = default;
};

}  // namespace forms

// A statement period: a code ("TODAY", "YESTERDAY", "THIS_WEEK", "THIS_MONTH",
// "LAST_MONTH", "CUSTOM" or any other text, carried through) and, for "CUSTOM", a range.
struct StatementPeriod {
  QString period;
  std::optional<forms::DateRange> range;

  // The period table (code, label), in chip order.
  static const QList<QPair<QString, QString>>& table();

  QString label() const;
  // "period=CODE", with "&from=…&to=…" for a custom range.
  QString query() const;
  // {"period": CODE} with "from" and "to" for a custom range.
  boost::json::object body() const;

  friend bool operator==(const StatementPeriod& a, const StatementPeriod& b) {
    return a.period == b.period && a.range == b.range;
  }
};

namespace statement_period {

inline constexpr int kMaxRangeDays = 366;

// "05.03.2026" for one day, else "05.03.2026 – 12.03.2026".
QString statementRangeLabel(const forms::DateRange& range);
// "En fazla 1 yıl seçebilirsiniz." when the range holds more than 366 days (both ends
// counted), else none.
std::optional<QString> statementRangeError(const forms::DateRange& range);
// The ISO-8601 time as "dd.MM HH:mm" in Istanbul; "—" when it does not parse.
QString statementTime(const boost::json::value& value);
// The same as "d MMM" (Turkish month); "" when it does not parse.
QString statementDueDay(const boost::json::value& value);
// "vade 5 Mar", "vadesi geçti (5 Mar)" or "" for a balance row.
QString statementDueText(const boost::json::value& row);

}  // namespace statement_period
