#pragma once
// Columns of the account tables (DataTableLite): text, money and count cells read from a
// row member, and a painter of one or two lines in given colours. Shared by the
// restaurant and courier account views.

#include "core/kurus.h"
#include "kit/data_table.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

namespace account_tables {

using Row = boost::json::value;

// One line of a painted cell.
struct CellLine {
  QString text;
  QColor color;
  bool strong = false;
  bool small = false;
  int maxLines = 1;  // wrapped at word breaks up to this many lines, the last cut with an ellipsis
};

TableColumn textColumn(const QString& label, std::function<QString(const Row&)> text, int flex, int width = 0,
                       int minWidth = 0, bool strong = false);
// Money in the statement wording, right-aligned; grey when 0, a grey "—" for no value.
TableColumn moneyColumn(const QString& label, std::function<kurus::Amount(const Row&)> amount, int width);
TableColumn countColumn(const QString& label, std::function<std::int64_t(const Row&)> count, int width);
// A cell of one or two lines painted in their colours.
TableColumn linesColumn(const QString& label, std::function<QList<CellLine>(const Row&)> lines, int flex, int width,
                        int minWidth, bool right = false);

std::int64_t num(const Row& row, std::string_view key);
// A kuruş figure of a row (kurus::of): none for a number beyond the 64-bit range.
kurus::Amount figure(const Row& row, std::string_view key);
// A sum of account totals: none where it is null (a sum beyond the 64-bit range) or itself
// beyond the range, never a wrapped or clamped figure; a missing one counts as 0.
kurus::Amount sumFigure(const boost::json::object& totals, std::string_view key);
QString txt(const Row& row, std::string_view key);

}  // namespace account_tables
