#pragma once
// The spreadsheet writer: report sheets to the bytes of an xlsx workbook, built in memory.
// One worksheet per sheet with optional title lines, a frozen header row and fixed
// column widths; all texts in one shared-string table; a fixed style sheet of 30 formats.

#include <boost/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>
#include <vector>

namespace xlsx {

enum class XlsxKind { text, integer, money, percent, minutes, decimal };

struct XlsxColumn {
  QString label;
  XlsxKind kind = XlsxKind::text;
  double width = 12;
};

struct XlsxSheet {
  QString name;
  std::vector<XlsxColumn> columns;
  // A row is a list of values of any kind; null is allowed and writes no cell.
  std::vector<std::vector<boost::json::value>> rows;
  QStringList titleLines;
};

// Thrown for an argument the writer refuses; what() is the Turkish sentence.
class XlsxError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The bytes of the workbook. `now` stamps the document properties (UTC); the current
// time when not given. An empty list throws XlsxError("En az bir sayfa gerekir.").
QByteArray buildXlsx(const std::vector<XlsxSheet>& sheets, const QDateTime& now = QDateTime());

// The text escaped for XML content and attributes, characters XML cannot carry dropped.
std::string xmlText(const QString& text);
// Column letters of a 0-based column index: 0 A, 26 AA, 702 AAA.
std::string xlsxColumnName(int index);
// Repaired, de-duplicated sheet names (at most 31 code units, no forbidden characters).
QStringList sheetNames(const QStringList& names);

// The single parts, exposed for checks of the exact text.
std::string stylesXml();

}  // namespace xlsx
