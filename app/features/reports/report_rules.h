#pragma once
// The operations report: period keys, query text, number texts and the eight tiles.

#include "kit/forms/pickers.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace reports {

using DateRange = forms::DateRange;

struct DeliveredReportTile {
  QString key;
  QString title;
  QString value;
  QString caption;
  QString icon;
  Tone tone = Tone::neutral;
};

// The period keys in tab order with their labels.
const std::vector<std::pair<QString, QString>>& periods();
QString periodLabel(const QString& key, const std::optional<DateRange>& customRange);

QString reportQuery(const QString& period, const std::optional<DateRange>& customRange);
boost::json::object deliveredSummaryOf(const boost::json::object& report);
std::vector<DeliveredReportTile> deliveredReportTiles(const boost::json::object& report);

QString reportDecimalText(const boost::json::value& value);
QString reportPercentText(const boost::json::value& value);
QString reportMinutesText(const boost::json::value& value);

int rangeDays(const DateRange& range);
std::optional<QString> customRangeError(const DateRange& range);
// 4 tiles a row from 796 px, else 2.
int deliveredReportColumns(int width);

}  // namespace reports

namespace report_table {
// A number stays a number; anything else is read from its text; none when that fails.
std::optional<double> optionalNumber(const boost::json::value& value);
}  // namespace report_table
