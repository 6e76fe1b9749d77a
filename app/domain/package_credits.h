#pragma once
// Package credits ("kontör") of a centre: count texts, the two cards' contents, the
// history rows. Pure functions over the service's records.

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace package_credits {

enum class PackageCreditTone { normal, warning, danger, unlimited, unknown };
enum class PackageCreditChange { positive, negative, neutral };

struct PackageCreditCard {
  QString title;
  QString value;
  QString caption;
  std::optional<QString> detail;
  PackageCreditTone tone = PackageCreditTone::unknown;
};

struct PackageCreditHistoryRow {
  QString kind;
  QString title;
  QString time;
  QString balanceText;
  std::optional<QString> changeText;
  PackageCreditChange change = PackageCreditChange::neutral;
};

// "1.234.567"; "−1.234" with the minus sign U+2212; "—" when not a finite number.
QString packageCountText(double number);
QString packageCountText(const boost::json::value& value);
// "+" before the count text unless negative ("+0" for 0).
QString signedPackageCount(double number);

bool isPackageCreditView(const boost::json::value& value);
// The valid view in the centre record's `packageCreditView`, or none.
std::optional<boost::json::object> packageCreditViewOfCenter(const boost::json::object& center);

PackageCreditCard packageCreditBalanceCard(const std::optional<boost::json::object>& view);
PackageCreditCard packageCreditMonthCard(const std::optional<boost::json::object>& view);
QStringList packageCreditSummaryDetails(const std::optional<boost::json::object>& view);

std::vector<boost::json::object> packageCreditHistoryEntries(const boost::json::value& reply);
PackageCreditHistoryRow packageCreditHistoryRow(const boost::json::object& entry);
std::vector<PackageCreditHistoryRow> packageCreditHistoryRows(const boost::json::value& reply);

std::optional<QDateTime> istanbul(const boost::json::value& value);
QString packageCreditDate(const boost::json::value& value);
QString packageCreditDateTime(const boost::json::value& value);

// The credit paths of a centre; an id that is no path segment gives a refused path.
QString packageCreditsPath(const QString& centreId);
QString packageCreditHistoryPath(const QString& centreId);

}  // namespace package_credits
