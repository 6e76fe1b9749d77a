/*
 * Builds an xlsx workbook in memory: a ZIP archive of XML parts that refer to each other by path,
 * relationship id and index. buildXlsx() makes the part texts, using a SheetWriter for each sheet,
 * and zipParts() packs them. Non-empty cells are written as indexes into one SharedStrings table
 * used by all sheets, so that table's part can be produced only after the last sheet. Cell styles
 * are also plain indexes, and SheetWriter::styleOf() and stylesXml() have to agree on how they are
 * numbered.
 */
#include "features/reports/xlsx.h"

#include "core/data.h"

#include <zip.h>

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace xlsx {
namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends with a slash because the kind of relationship, such as "worksheet" or "styles", is appended
// to it.
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The looks a row can have. The numbers are used in arithmetic by styleOf() and as indexes into
// kLooks in stylesXml(), so order and values have to change together with both.
enum Variant { body = 0, header = 1, total = 2, title = 3, bold = 4 };

// Expects a whole code point, not half of a surrogate pair. Each extra byte carries six bits:
// U+20BA, the lira sign, takes the three-byte branch and becomes E2 82 BA.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Escapes text for both element content and attribute values, which is why quotes are replaced
// too. Characters that XML 1.0 forbids are dropped, since a single one would make the whole part
// unreadable.
void appendXmlText(std::string& out, const QString& text) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t cp = text.at(i).unicode();
    // Joins a surrogate pair into one code point and steps over its second half. A lone half stays
    // in the D800 to DFFF range and is dropped by the check below.
    if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed) continue;
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: appendUtf8(out, cp);
    }
  }
}

// The enum's numeric value picks the entry of kFormats in stylesXml(), so reordering XlsxKind
// would change the cells' formats.
int kindIndex(XlsxKind kind) { return static_cast<int>(kind); }

// Gives each distinct text an index in order of first appearance and writes the table the cells
// point into.
class SharedStrings {
 public:
  // Keyed by the text's UTF-8 bytes: most cells of a large sheet repeat a text, and a
  // byte key needs no conversion until the table is written.
  int of(std::string_view utf8) {
    // Counts uses, repeats included, for the table's "count" attribute. The texts a, b, a return
    // 0, 1, 0 and leave a count of 3 with 2 unique.
    ++count_;
    auto it = index_.find(utf8);
    if (it != index_.end()) return it->second;
    const int index = static_cast<int>(order_.size());
    // The text is stored first and the key then views the stored copy, because the caller's bytes
    // may be gone after the call.
    order_.emplace_back(utf8);
    index_.emplace(order_.back(), index);
    return index;
  }
  std::string xml() const {
    std::string out = kDeclaration;
    out += "<sst xmlns=\"";
    out += kMain;
    out += "\" count=\"" + std::to_string(count_) + "\" uniqueCount=\"" + std::to_string(order_.size()) + "\">";
    // A cell's index is the position in this list, so the entries are written in stored order,
    // with none left out.
    for (const std::string& bytes : order_) {
      const QString text = QString::fromUtf8(bytes);
      // Without the preserve mark, spreadsheet programs may drop spaces at the ends of a text.
      // Line breaks inside it get the mark as well.
      const bool preserve = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace() || text.contains('\n'));
      out += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
      appendXmlText(out, text);
      out += "</t></si>";
    }
    out += "</sst>";
    return out;
  }

 private:
  // Keys view into order_, whose strings stay in place (a deque never moves them).
  std::unordered_map<std::string_view, int> index_;
  std::deque<std::string> order_;
  long long count_ = 0;
};

// Declares the content type of the parts. The paths repeat those given in buildXlsx(), so a
// renamed or added part has to be changed in both places.
std::string contentTypes(int count) {
  std::string out = kDeclaration;
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  out += "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
  out += "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  out += "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (int n = 1; n <= count; ++n) {
    out += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(n) +
           ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  out += "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  out += "<Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  out += "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
  out += "<Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
  out += "</Types>";
  return out;
}

// The entry point of the package: a reader finds the workbook and the two property parts from
// here. Targets are relative to the archive's root.
std::string packageRels() {
  std::string out = kDeclaration;
  out += "<Relationships xmlns=\"";
  out += kPkgRel;
  out += "\">";
  out += std::string("<Relationship Id=\"rId1\" Type=\"") + kRelType + "officeDocument\" Target=\"xl/workbook.xml\"/>";
  out += "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
         "Target=\"docProps/core.xml\"/>";
  out += std::string("<Relationship Id=\"rId3\" Type=\"") + kRelType +
         "extended-properties\" Target=\"docProps/app.xml\"/>";
  out += "</Relationships>";
  return out;
}

std::string appXml(const QStringList& names) {
  std::string out = kDeclaration;
  out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  out += "<Application>Velmora</Application><TitlesOfParts><vt:vector size=\"" + std::to_string(names.size()) +
         "\" baseType=\"lpstr\">";
  for (const QString& name : names) {
    out += "<vt:lpstr>";
    appendXmlText(out, name);
    out += "</vt:lpstr>";
  }
  out += "</vt:vector></TitlesOfParts></Properties>";
  return out;
}

std::string coreXml(const QDateTime& time) {
  // The Z in the format is a literal letter, so the time has to be converted to UTC first: 12:00
  // in Istanbul on 7 March 2025 is written as 2025-03-07T09:00:00Z.
  const std::string stamp = time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
  std::string out = kDeclaration;
  out += "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  out += "<dc:creator>Velmora</dc:creator>";
  out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:created>";
  out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>";
  out += "</cp:coreProperties>";
  return out;
}

// Expects names already cleaned by sheetNames(). Sheet number n refers to relationship "rId" plus
// n, which workbookRels() has to define for the same sheet.
std::string workbookXml(const QStringList& names) {
  std::string out = kDeclaration;
  out += std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelNs + "\">";
  out += "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
  for (int i = 0; i < names.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    out += "<sheet name=\"";
    appendXmlText(out, names[i]);
    out += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
  }
  out += "</sheets></workbook>";
  return out;
}

// The sheets take the first ids so that they match workbookXml(), and styles and shared strings
// follow. With two sheets these are rId1 and rId2, then rId3 and rId4. Targets are relative to the
// xl folder.
std::string workbookRels(int count) {
  std::string out = kDeclaration;
  out += std::string("<Relationships xmlns=\"") + kPkgRel + "\">";
  for (int n = 1; n <= count; ++n) {
    const std::string s = std::to_string(n);
    out += "<Relationship Id=\"rId" + s + "\" Type=\"" + kRelType + "worksheet\" Target=\"worksheets/sheet" + s +
           ".xml\"/>";
  }
  out += "<Relationship Id=\"rId" + std::to_string(count + 1) + "\" Type=\"" + kRelType +
         "styles\" Target=\"styles.xml\"/>";
  out += "<Relationship Id=\"rId" + std::to_string(count + 2) + "\" Type=\"" + kRelType +
         "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  out += "</Relationships>";
  return out;
}

std::string formatWidth(double width) {
  // Widths are kept between 8 and 60. Values that aren't finite are replaced first, because
  // clamping leaves a NaN as it is; an infinite width therefore becomes 8, not 60.
  const double clamped = std::clamp(std::isfinite(width) ? width : 8.0, 8.0, 60.0);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", clamped);
  return buffer;
}

// Writes the XML of one sheet and is meant for a single write() call, since rows and counters only
// grow. It refers to the sheet and the string table without owning them. The rows are collected
// apart from the rest because the head of the part states the used range, known only once they are
// done.
struct SheetWriter {
  const XlsxSheet& sheet;
  SharedStrings& strings;
  std::string rows;
  // The number of the last row used, counted from 1 as in the sheet; 0 before the first.
  int rowNumber = 0;
  // The rightmost column that received a text, counted from 0.
  int lastColumn = 0;

  // The index into cellXfs, where stylesXml() writes six kinds for each variant: a header cell in
  // a column of kind 2 has style 1 * 6 + 2 = 8. Cells beyond the declared columns use kind 0.
  int styleOf(Variant variant, size_t position) const {
    const int kind = position < sheet.columns.size() ? kindIndex(sheet.columns[position].kind) : 0;
    return variant * 6 + kind;
  }

  // Column names already worked out, so that they aren't rebuilt for each cell.
  std::vector<std::string> names;

  // Fills the list up to the asked position. The returned reference holds only until a later call
  // makes the list grow.
  const std::string& columnName(size_t position) {
    while (names.size() <= position) names.push_back(xlsxColumnName(static_cast<int>(names.size())));
    return names[position];
  }

  void cell(size_t position, int row, const QString& text, Variant variant) {
    if (text.isEmpty()) return;
    // Kept in a variable because the view passed on points into these bytes.
    const QByteArray bytes = text.toUtf8();
    cellBytes(position, row, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), variant);
  }

  // An empty text writes no cell and takes no entry in the string table. The type "s" marks the
  // value as an index into that table: the eighth distinct text in B5 becomes a cell with
  // reference B5 and value 7.
  void cellBytes(size_t position, int row, std::string_view utf8, Variant variant) {
    if (utf8.empty()) return;
    const int index = strings.of(utf8);
    lastColumn = std::max(lastColumn, static_cast<int>(position));
    rows += "<c r=\"";
    rows += columnName(position);
    rows += std::to_string(row);
    rows += "\" s=\"";
    rows += std::to_string(styleOf(variant, position));
    rows += "\" t=\"s\"><v>";
    rows += std::to_string(index);
    rows += "</v></c>";
  }

  // The row takes its number even if all its texts are empty. A tall row gets a fixed height of 20
  // points.
  void textRow(const QStringList& texts, Variant variant, bool tall) {
    const int row = ++rowNumber;
    rows += "<row r=\"" + std::to_string(row) + "\"";
    if (tall) rows += " ht=\"20.0\" customHeight=\"1\"";
    rows += ">";
    for (int i = 0; i < texts.size(); ++i) cell(static_cast<size_t>(i), row, texts[i], variant);
    rows += "</row>";
  }

  // Writes one data row. Cells carry their own column name, so a skipped null leaves a gap and the
  // values after it keep their columns.
  void valueRow(const std::vector<boost::json::value>& values) {
    const int row = ++rowNumber;
    rows += "<row r=\"" + std::to_string(row) + "\">";
    for (size_t i = 0; i < values.size(); ++i) {
      const boost::json::value& value = values[i];
      if (value.is_null()) continue;
      if (value.is_string()) {
        // Boost.JSON strings are already held as bytes, so they go to the table without a detour
        // through QString.
        cellBytes(i, row, std::string_view(value.get_string().data(), value.get_string().size()), body);
      } else {
        cell(i, row, data::textOf(value), body);
      }
    }
    rows += "</row>";
  }

  // The order is title lines, an empty row, the labels, then the data. With three title lines the
  // labels land in row 5, frozen is 5 and the data starts at A6.
  std::string write(bool selected) {
    for (int i = 0; i < sheet.titleLines.size(); ++i) {
      // Only the first line gets the title look and the greater height; further lines look like
      // body text.
      textRow({sheet.titleLines[i]}, i == 0 ? title : body, i == 0);
    }
    // Skipping a number is enough for an empty row, as rows without cells needn't be written.
    if (!sheet.titleLines.isEmpty()) ++rowNumber;
    QStringList labels;
    for (const XlsxColumn& column : sheet.columns) labels << column.label;
    textRow(labels, header, false);
    // The rows up to and including the labels stay in view while the data scrolls.
    const int frozen = rowNumber;
    // An estimate of 32 bytes a cell that only saves reallocations; rows may still grow past it.
    rows.reserve(rows.size() + sheet.rows.size() * (sheet.columns.size() * 32 + 16));
    for (const auto& values : sheet.rows) valueRow(values);

    // A data row can be wider than the declared columns, and a declared column can be without
    // text, so the larger of the two bounds the used range.
    const int lastCol = std::max(lastColumn, static_cast<int>(sheet.columns.size()) - 1);
    const std::string topLeft = "A" + std::to_string(frozen + 1);
    // The elements below have to keep their order, because the format prescribes it: dimension,
    // views, default row height, columns, data, margins.
    std::string out = kDeclaration;
    out += std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelNs + "\">";
    out += "<dimension ref=\"A1:" + xlsxColumnName(std::max(lastCol, 0)) + std::to_string(std::max(rowNumber, 1)) +
           "\"/>";
    out += "<sheetViews><sheetView";
    if (selected) out += " tabSelected=\"1\"";
    out += " workbookViewId=\"0\"><pane ySplit=\"" + std::to_string(frozen) + "\" topLeftCell=\"" + topLeft +
           "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"" + topLeft +
           "\" sqref=\"" + topLeft + "\"/></sheetView></sheetViews>";
    out += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    // The cols element may not be empty, so it is left out when no columns are declared.
    if (!sheet.columns.empty()) {
      out += "<cols>";
      for (size_t j = 0; j < sheet.columns.size(); ++j) {
        const std::string n = std::to_string(j + 1);
        out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + formatWidth(sheet.columns[j].width) +
               "\" customWidth=\"1\"/>";
      }
      out += "</cols>";
    }
    out.reserve(out.size() + rows.size() + 256);
    out += "<sheetData>";
    out += rows;
    out += "</sheetData>";
    out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
    out += "</worksheet>";
    return out;
  }
};

// Packs the parts, in order, into a deflated ZIP archive in memory.
QByteArray zipParts(const std::vector<std::pair<std::string, std::string>>& parts, const QDateTime& time) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) throw std::runtime_error("zip buffer");
  // Opening the archive hands one reference of the buffer to it, and closing the archive releases
  // that one. The extra reference, released by owner, keeps the buffer alive so that the finished
  // bytes can be read back.
  zip_source_keep(buffer);
  std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> owner(buffer, zip_source_free);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip open");
  const time_t stamp = static_cast<time_t>(time.toSecsSinceEpoch());
  for (const auto& [name, text] : parts) {
    // The last argument leaves the text's ownership here and no copy is made. The data is read
    // only when the archive is closed, so parts has to stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (!source) {
      zip_discard(archive);
      throw std::runtime_error("zip source");
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // Adding passes the source to the archive only on success; after a failure it still has to
      // be freed here.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip add");
    }
    // The fastest deflate level: a report is written while the user waits, and the
    // parts are repetitive XML that packs well at any level.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    // Gives the entries the workbook's time, so they don't carry the moment of packing.
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), stamp, 0);
  }
  // Compressing and writing happen in this call. When it fails the archive remains open and has to
  // be discarded.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip close");
  }
  QByteArray bytes;
  if (zip_source_open(buffer) != 0) throw std::runtime_error("zip read");
  // The size is found by moving to the end; the position then has to go back to the start before
  // reading.
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  bytes.resize(static_cast<qsizetype>(std::max<zip_int64_t>(size, 0)));
  const zip_int64_t read = zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(bytes.size()));
  zip_source_close(buffer);
  // A short read would yield a damaged file, so it counts as a failure.
  if (read != size) throw std::runtime_error("zip read");
  return bytes;
}

}  // namespace

std::string xmlText(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  appendXmlText(out, text);
  return out;
}

// Counts in letters without a zero digit, hence the n - 1 in both steps. Index 25 gives "Z"; index
// 26 starts with n = 27, puts down "A", goes on with n = 1 and ends as "AA". The wider type keeps
// the + 1 from overflowing at the largest int.
std::string xlsxColumnName(int index) {
  std::string out;
  long long n = static_cast<long long>(index) + 1;
  while (n > 0) {
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return out;
}

// Makes the names acceptable to Excel: at most 31 characters, none of the forbidden ones, no
// apostrophe at either end, and unique without regard to case. The result has one name for each
// given name, in the same order, so positions still match the sheets.
QStringList sheetNames(const QStringList& names) {
  QStringList out;
  QSet<QString> taken;
  for (QString name : names) {
    for (QChar& c : name) {
      if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\') c = ' ';
    }
    name = name.trimmed();
    while (name.startsWith('\'')) name.remove(0, 1);
    while (name.endsWith('\'')) name.chop(1);
    // Removing apostrophes can bare spaces that stood inside them, so the name is trimmed again.
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("Sayfa");
    // The cut may fall right after a space, which the trim then removes.
    if (name.size() > 31) name = name.left(31).trimmed();
    QString chosen = name;
    if (taken.contains(name.toLower())) {
      // Tries " (2)", " (3)" and so on until a name is free. The base is shortened to make room: a
      // four-character suffix leaves 27 of the 31 characters. The candidate is checked again
      // because an earlier sheet may already bear that very name.
      for (int k = 2;; ++k) {
        const QString suffix = QStringLiteral(" (%1)").arg(k);
        const QString candidate = name.left(31 - suffix.size()) + suffix;
        if (!taken.contains(candidate.toLower())) {
          chosen = candidate;
          break;
        }
      }
    }
    taken.insert(chosen.toLower());
    out << chosen;
  }
  return out;
}

// Writes the 30 cell styles, five variants of six kinds each, in the order that
// SheetWriter::styleOf() computes.
std::string stylesXml() {
  // The number format for each kind index. Ids below 164 are built into the format, while 164 to
  // 166 are defined in numFmts below.
  static const int kFormats[6] = {0, 3, 164, 165, 166, 4};
  struct Look {
    int font, fill, border;
  };
  // One entry for each Variant, holding positions in the fonts, fills and borders lists below.
  // Header, entry 1, thus gets the bold font, the solid fill and the thin line underneath.
  static const Look kLooks[5] = {{0, 0, 0}, {1, 2, 1}, {1, 0, 2}, {2, 0, 0}, {1, 0, 0}};
  std::string out = kDeclaration;
  out += std::string("<styleSheet xmlns=\"") + kMain + "\">";
  out += "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\\ &quot;₺&quot;\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/><numFmt numFmtId=\"166\" formatCode=\"0.0\\ &quot;dk&quot;\"/>"
         "</numFmts>";
  out += "<fonts count=\"3\">"
         "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>"
         "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>"
         "<font><b/><sz val=\"13\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>"
         "</fonts>";
  // Excel reserves the first two fills for "none" and "gray125", so the first fill of its own
  // choice has to be number 2.
  out += "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill>"
         "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFE6F3EE\"/><bgColor indexed=\"64\"/></patternFill></fill>"
         "</fills>";
  out += "<borders count=\"3\"><border><left/><right/><top/><bottom/><diagonal/></border>"
         "<border><left/><right/><top/><bottom style=\"thin\"><color rgb=\"FFCBD5D0\"/></bottom><diagonal/></border>"
         "<border><left/><right/><top style=\"thin\"><color rgb=\"FF5F6F69\"/></top><bottom/><diagonal/></border>"
         "</borders>";
  out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  // The count has to equal the number of entries the two loops write, 5 * 6.
  out += "<cellXfs count=\"30\">";
  for (int variant = 0; variant < 5; ++variant) {
    for (int kind = 0; kind < 6; ++kind) {
      const Look look = kLooks[variant];
      // Labels are words, so the header ignores the column's number format but is aligned to the
      // right for kinds other than 0.
      const int format = variant == header ? 0 : kFormats[kind];
      const bool right = variant == header && kind != 0;
      out += "<xf numFmtId=\"" + std::to_string(format) + "\" fontId=\"" + std::to_string(look.font) +
             "\" fillId=\"" + std::to_string(look.fill) + "\" borderId=\"" + std::to_string(look.border) +
             "\" xfId=\"0\"";
      if (format != 0) out += " applyNumberFormat=\"1\"";
      if (look.font != 0) out += " applyFont=\"1\"";
      if (variant == header) out += " applyFill=\"1\"";
      if (look.border != 0) out += " applyBorder=\"1\"";
      if (right) {
        out += " applyAlignment=\"1\"><alignment horizontal=\"right\" vertical=\"center\"/></xf>";
      } else {
        out += "/>";
      }
    }
  }
  out += "</cellXfs>";
  out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
  out += "</styleSheet>";
  return out;
}

// Throws XlsxError for an empty list, as a workbook needs at least one sheet, and
// std::runtime_error when packing fails. An invalid time is replaced by the current one.
QByteArray buildXlsx(const std::vector<XlsxSheet>& sheets, const QDateTime& now) {
  if (sheets.empty()) throw XlsxError("En az bir sayfa gerekir.");
  const QDateTime time = now.isValid() ? now : QDateTime::currentDateTimeUtc();
  SharedStrings strings;
  QStringList given;
  for (const XlsxSheet& sheet : sheets) given << sheet.name;
  // The names are cleaned in one go, because uniqueness can only be judged across all of them, and
  // both the property part and the workbook use the result.
  const QStringList names = sheetNames(given);
  const int count = static_cast<int>(sheets.size());
  std::vector<std::pair<std::string, std::string>> parts;
  parts.reserve(static_cast<size_t>(count) + 8);
  parts.emplace_back("[Content_Types].xml", contentTypes(count));
  parts.emplace_back("_rels/.rels", packageRels());
  parts.emplace_back("docProps/app.xml", appXml(names));
  parts.emplace_back("docProps/core.xml", coreXml(time));
  parts.emplace_back("xl/workbook.xml", workbookXml(names));
  parts.emplace_back("xl/_rels/workbook.xml.rels", workbookRels(count));
  parts.emplace_back("xl/styles.xml", stylesXml());
  for (int i = 0; i < count; ++i) {
    // The initialisers follow the field order of SheetWriter, so moving its fields would break
    // this line. Each sheet gets a fresh writer but shares the string table.
    SheetWriter writer{sheets[static_cast<size_t>(i)], strings, {}, 0, 0, {}};
    // Only the first sheet is marked as selected, in line with the workbook's active tab 0.
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", writer.write(i == 0));
  }
  // Has to come after the loop, since writing the sheets is what fills the table.
  parts.emplace_back("xl/sharedStrings.xml", strings.xml());
  return zipParts(parts, time);
}

}  // namespace xlsx
