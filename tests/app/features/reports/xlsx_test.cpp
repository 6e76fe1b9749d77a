// The spreadsheet writer: the archive's parts, the operations report sheet as a reader
// sees it, sheet names, escaping and column letters.

#include "features/reports/xlsx.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <regex>
#include <string>

namespace json = boost::json;
using namespace xlsx;

namespace {

// An unpacked workbook. The order and the methods follow the archive's entries index by index,
// while the parts are keyed by name, so walking the parts says nothing about their place in the
// file.
struct Archive {
  std::vector<std::string> order;
  std::map<std::string, std::string> parts;
  std::vector<int> methods;
};

// Reads the archive straight from memory. It uses EXPECT and an early return because gtest's
// ASSERT needs a void function; after a failed open the result is empty and a caller's at()
// throws.
Archive unzip(const QByteArray& bytes) {
  Archive out;
  zip_error_t error;
  zip_error_init(&error);
  // The zero tells libzip not to free the bytes: it only borrows them. They must stay alive until
  // zip_close, which holds here because the archive is closed before this function returns. Once
  // opened, the archive owns the source and releases it on closing.
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  EXPECT_NE(archive, nullptr);
  if (!archive) return out;
  // Going by index keeps the order in which the entries are listed, which the part order test
  // compares.
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    // The size is the uncompressed one, so the string is made to its final length first and the
    // read fills it in place.
    std::string text(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, text.data(), stat.size);
    zip_fclose(file);
    out.order.push_back(stat.name);
    out.parts[stat.name] = text;
    out.methods.push_back(stat.comp_method);
  }
  zip_close(archive);
  return out;
}

// The operations report in miniature. With the generated line there are three titles and the
// header lands on row 5; without it there are two and the header moves up to row 4. The tests use
// both forms to show that the layout follows the number of titles.
XlsxSheet reportSheet(bool generated) {
  XlsxSheet sheet;
  sheet.name = QStringLiteral("Özet");
  sheet.columns = {{QStringLiteral("Gösterge"), XlsxKind::text, 24},
                   {QStringLiteral("Değer"), XlsxKind::text, 14},
                   {QStringLiteral("Açıklama"), XlsxKind::text, 28}};
  sheet.titleLines << QStringLiteral("Kadıköy Merkez · Operasyon Özeti") << QStringLiteral("Dönem: Bugün");
  if (generated) sheet.titleLines << QStringLiteral("Oluşturulma: 07 Mar 2025 · 14:05 (Türkiye saati)");
  // The middle cell is a digit as text, not a number, so it goes through the shared strings like
  // its neighbours. The outer two repeat on each row, which is what lets the tests see repeated
  // texts stored once.
  for (int i = 0; i < 8; ++i) sheet.rows.push_back({json::value("Başarılı"), json::value(std::to_string(i)), json::value("paket")});
  return sheet;
}

// Counts overlapping hits too, because the search resumes one character after the last one: "aa"
// is found twice in "aaa".
int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(Xlsx, PartsComeInTheirOrderDeflatedEachWithTheDeclaration) {
  // Both sheets are called "Özet" so that the repair of repeated names is seen in the whole
  // workbook, and the time is given in UTC so that the core properties must show the same hour
  // with a "Z".
  const Archive archive = unzip(buildXlsx({reportSheet(true), reportSheet(false)}, QDateTime(QDate(2025, 3, 7), QTime(11, 5, 9), Qt::UTC)));
  const std::vector<std::string> expected{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                          "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                          "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml"};
  EXPECT_EQ(archive.order, expected);
  for (int method : archive.methods) EXPECT_EQ(method, ZIP_CM_DEFLATE);
  for (const auto& [name, text] : archive.parts) {
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // starts-with check. The last "<" in the text means the root element follows the line break
    // directly.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<", 0), 0u) << name;
    // The declaration is 55 characters long, so its line break sits at index 55. Looking from 60
    // on skips it and demands that the rest of the part is a single line.
    EXPECT_EQ(text.find('\n', 60), std::string::npos) << name;
    EXPECT_EQ(text.find("<f>"), std::string::npos) << name;
  }
  const std::string& core = archive.parts.at("docProps/core.xml");
  EXPECT_NE(core.find("<dcterms:created xsi:type=\"dcterms:W3CDTF\">2025-03-07T11:05:09Z</dcterms:created>"), std::string::npos);
  // The relation's number depends on the sheet count: with two sheets the shared strings are the
  // fourth entry. A third sheet would change the expected id.
  EXPECT_NE(archive.parts.at("xl/_rels/workbook.xml.rels").find("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\""), std::string::npos);
  // One sheet may be the selected tab, and it is the first; the second must not carry the
  // attribute at all.
  EXPECT_NE(archive.parts.at("xl/worksheets/sheet1.xml").find("tabSelected=\"1\""), std::string::npos);
  EXPECT_EQ(archive.parts.at("xl/worksheets/sheet2.xml").find("tabSelected"), std::string::npos);
  EXPECT_NE(archive.parts.at("docProps/app.xml").find("<vt:vector size=\"2\" baseType=\"lpstr\"><vt:lpstr>Özet</vt:lpstr><vt:lpstr>Özet (2)</vt:lpstr>"), std::string::npos);
}

// Traces the layout of a sheet with three titles: rows 1 to 3 hold them, row 4 is the gap, row 5
// the header and rows 6 to 13 the eight data rows. That gives the range A1:C13, a split after five
// rows and A6 as the first cell that scrolls.
TEST(Xlsx, OperationsReportSheetHasTitlesFrozenHeaderAndWidths) {
  const Archive archive = unzip(buildXlsx({reportSheet(true)}));
  const std::string& sheet = archive.parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<dimension ref=\"A1:C13\"/>"), std::string::npos);
  EXPECT_NE(sheet.find("<pane ySplit=\"5\" topLeftCell=\"A6\" activePane=\"bottomLeft\" state=\"frozen\"/>"), std::string::npos);
  EXPECT_NE(sheet.find("<selection pane=\"bottomLeft\" activeCell=\"A6\" sqref=\"A6\"/>"), std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"1\" ht=\"20.0\" customHeight=\"1\"><c r=\"A1\" s=\"18\" t=\"s\">"), std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"2\"><c r=\"A2\" s=\"0\" t=\"s\">"), std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"3\"><c r=\"A3\" s=\"0\" t=\"s\">"), std::string::npos);
  // The gap is a row number that is skipped, with no element written for it. An empty data row is
  // different: it does get an empty row element, as the shared strings test shows.
  EXPECT_EQ(sheet.find("<row r=\"4\""), std::string::npos);
  // The value of a text cell is its zero-based place among the shared strings. The three titles
  // take 0 to 2, so the first column label is 3.
  EXPECT_NE(sheet.find("<row r=\"5\"><c r=\"A5\" s=\"6\" t=\"s\"><v>3</v></c><c r=\"B5\" s=\"6\""), std::string::npos);
  EXPECT_NE(sheet.find("<row r=\"13\"><c r=\"A13\" s=\"0\""), std::string::npos);
  EXPECT_NE(sheet.find("<cols><col min=\"1\" max=\"1\" width=\"24.0\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"14.0\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"28.0\" customWidth=\"1\"/></cols>"), std::string::npos);
  // The 16 stored texts are 3 titles, 3 labels, the 8 digits and the 2 repeated words; the total
  // of 30 counts the cells that use them.
  const std::string& strings = archive.parts.at("xl/sharedStrings.xml");
  // 3 titles + 3 labels + 24 figure cells; "Başarılı" and "paket" are stored once each.
  EXPECT_NE(strings.find("count=\"30\" uniqueCount=\"16\""), std::string::npos);

  // One title fewer moves the gap to row 3 and the header to row 4, so the frozen part must end
  // there.
  const Archive two = unzip(buildXlsx({reportSheet(false)}));
  EXPECT_NE(two.parts.at("xl/worksheets/sheet1.xml").find("<pane ySplit=\"4\" topLeftCell=\"A5\""), std::string::npos);
}

// Without titles there is no gap either, so the header is row 1 and the range covers just that
// row. The widths 5 and 75 lie outside the allowed span on either side and come back as 8 and 60.
TEST(Xlsx, EmptySheetHeaderIsRowOneAndWidthsAreClamped) {
  XlsxSheet sheet;
  sheet.name = QStringLiteral("Boş");
  sheet.columns = {{QStringLiteral("A"), XlsxKind::text, 5}, {QStringLiteral("B"), XlsxKind::money, 75}};
  const std::string text = unzip(buildXlsx({sheet})).parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(text.find("<dimension ref=\"A1:B1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<pane ySplit=\"1\" topLeftCell=\"A2\""), std::string::npos);
  EXPECT_NE(text.find("width=\"8.0\""), std::string::npos);
  EXPECT_NE(text.find("width=\"60.0\""), std::string::npos);
  // Style 8 is two places after the text header's 6, just as the money format sits two places
  // after plain text among the body styles.
  EXPECT_NE(text.find("<c r=\"B1\" s=\"8\" t=\"s\">"), std::string::npos) << "a money header is right-aligned";
}

TEST(Xlsx, EmptyListIsRefusedWithTheSentence) {
  // A call that returns normally reaches FAIL. An exception of another type passes the catch and
  // gtest reports it, so the test holds only for this error with this sentence.
  try {
    buildXlsx({});
    FAIL();
  } catch (const XlsxError& error) {
    EXPECT_STREQ(error.what(), "En az bir sayfa gerekir.");
  }
}

TEST(Xlsx, StyleSheetHasThirtyFormatsInVariantKindOrder) {
  const std::string styles = stylesXml();
  // One more than the 30 cell formats, because the base style record starts the same way. It does
  // not match the expression below, which requires an xfId, so the list there holds exactly the
  // cell formats and its indexes are the style numbers used by cells.
  EXPECT_EQ(count(styles, "<xf numFmtId="), 31);
  std::smatch match;
  std::regex xf("<xf numFmtId=\"(\\d+)\" fontId=\"(\\d)\" fillId=\"(\\d)\" borderId=\"(\\d)\" xfId=\"0\"([^>]*)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(styles.begin(), styles.end(), xf); it != std::sregex_iterator(); ++it) {
    // Packs a format as number format, slash, then the font, fill and border digits. "0/121" is
    // therefore number format 0 with font 1, fill 2 and border 1. The expression takes one digit
    // for each of the last three, so a tenth font would no longer match.
    found.push_back((*it)[1].str() + "/" + (*it)[2].str() + (*it)[3].str() + (*it)[4].str());
  }
  ASSERT_EQ(found.size(), 30u);
  EXPECT_EQ(found[0], "0/000");
  EXPECT_EQ(found[2], "164/000");
  EXPECT_EQ(found[6], "0/121");
  EXPECT_EQ(found[7], "0/121");
  EXPECT_EQ(found[15], "165/102");
  EXPECT_EQ(found[18], "0/200");
  EXPECT_EQ(found[29], "4/100");
  // The left-aligned header closes its element at once; the right-aligned one needs the alignment
  // child, and readers ignore that child's meaning unless the applyAlignment flag is there to go
  // with it.
  EXPECT_NE(styles.find("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"right\" vertical=\"center\"/></xf>"), std::string::npos);
  // The quotes around the currency sign belong to the format itself, so inside the attribute they
  // have to be written as entities.
  EXPECT_NE(styles.find("formatCode=\"#,##0.00\\ &quot;₺&quot;\""), std::string::npos);
}

TEST(Xlsx, SheetNamesAreRepairedAndDeduplicated) {
  const QString forty(40, QChar('a'));
  // Names are compared without regard to case, so "özet" clashes with the two before it and gets
  // (3), keeping its own spelling. A name of nothing but quotes falls back to "Sayfa", and
  // characters that a sheet name may not hold become spaces.
  const QStringList names = sheetNames({QStringLiteral("Özet"), QStringLiteral("Özet"), QStringLiteral("özet"),
                                        QStringLiteral("'''"), QStringLiteral("a/b:c"), forty, forty});
  EXPECT_EQ(names[0], "Özet");
  EXPECT_EQ(names[1], "Özet (2)");
  EXPECT_EQ(names[2], "özet (3)");
  EXPECT_EQ(names[3], "Sayfa");
  EXPECT_EQ(names[4], "a b c");
  EXPECT_EQ(names[5], QString(31, QChar('a')));
  // The suffix has to fit into the limit of 31 characters: its four characters leave room for 27
  // of the name. Cutting after adding it would lose the suffix and with it the difference.
  EXPECT_EQ(names[6], QString(27, QChar('a')) + " (2)");
}

TEST(Xlsx, TextsAreEscapedByCodePoints) {
  EXPECT_EQ(xmlText(QStringLiteral("a & b < c > \"d\" 'e'")), "a &amp; b &lt; c &gt; &quot;d&quot; &apos;e&apos;");
  // A vertical tab may not appear in XML 1.0 even as an entity, so it is dropped and not escaped.
  // Tab and line break are allowed and stay.
  EXPECT_EQ(xmlText(QStringLiteral("x\vy")), "xy");
  // Half of a surrogate pair and U+FFFE are no valid characters and vanish. The emoji in the next
  // line is a whole pair and must survive, which is why the text is walked by code point and not
  // by QChar.
  EXPECT_EQ(xmlText(QString(QChar(0xD800)) + "z" + QChar(0xFFFE)), "z");
  EXPECT_EQ(xmlText(QString::fromUtf8("tab\there\nok 😀")), "tab\there\nok 😀");
}

// There is no zero letter in this numbering, so Z is followed by AA. One and two letters give 26 +
// 676 = 702 names, which puts ZZ at index 701 and AAA at 702.
TEST(Xlsx, ColumnLettersAreBijectiveBase26) {
  const std::vector<std::pair<int, std::string>> cases{{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [index, letters] : cases) EXPECT_EQ(xlsxColumnName(index), letters) << index;
}

TEST(Xlsx, SharedStringsCountEveryCellAndPreserveSpaces) {
  XlsxSheet sheet;
  sheet.name = QStringLiteral("S");
  sheet.columns = {{QStringLiteral("A"), XlsxKind::text, 10}};
  // Header and four texts make 5 uses, and the repeated "aynı" leaves 4 stored. The empty text,
  // the null and the row without cells write no cell; they are data rows 5 to 7, which is rows 6
  // to 8 of the sheet.
  sheet.rows = {{json::value("aynı")}, {json::value("aynı")}, {json::value(" önde")}, {json::value("iki\nsatır")},
                {json::value("")}, {json::value(nullptr)}, {}};
  const Archive archive = unzip(buildXlsx({sheet}));
  const std::string& strings = archive.parts.at("xl/sharedStrings.xml");
  EXPECT_NE(strings.find("count=\"5\" uniqueCount=\"4\""), std::string::npos);
  // Without this attribute a reader may trim the leading space or fold the line break.
  EXPECT_NE(strings.find("<si><t xml:space=\"preserve\"> önde</t></si>"), std::string::npos);
  EXPECT_NE(strings.find("<si><t xml:space=\"preserve\">iki\nsatır</t></si>"), std::string::npos);
  const std::string& text = archive.parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(text.find("<row r=\"6\"></row><row r=\"7\"></row><row r=\"8\"></row>"), std::string::npos);
}

// The workbook as other programs read it: openpyxl, gnumeric and LibreOffice. Each
// reader skips only when its program is missing (scripts/packages.txt installs them).
class XlsxReaders : public ::testing::Test {
 protected:
  // Holds the workbook and what the converters write; it is removed with the fixture, so runs do
  // not see each other's files.
  QTemporaryDir dir;
  QString path;
  // Writes the workbook afresh for each reader. The file is closed when the local object goes out
  // of scope, so the bytes are on disk before another program opens it, and a failed open stops
  // the test here.
  void SetUp() override {
    path = dir.filePath(QStringLiteral("rapor.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(buildXlsx({reportSheet(true), reportSheet(false)}));
  }
  // What a reader must see on the first sheet: three title lines, a gap, the header at
  // row 5 and eight rows (cells joined by ",", empty cells at a line's end dropped).
  static QStringList firstSheet() {
    // The empty string stands for the skipped row 4: a converter writes a line for it although the
    // workbook has no row element there.
    QStringList out{QStringLiteral("Kadıköy Merkez · Operasyon Özeti"), QStringLiteral("Dönem: Bugün"),
                    QStringLiteral("Oluşturulma: 07 Mar 2025 · 14:05 (Türkiye saati)"), QString(),
                    QStringLiteral("Gösterge,Değer,Açıklama")};
    for (int i = 0; i < 8; ++i) out << QStringLiteral("Başarılı,%1,paket").arg(i);
    return out;
  }
  // A converter's CSV as lines: quotes and trailing separators dropped, last empty lines
  // dropped.
  static QStringList csvLines(const QString& file) {
    QFile csv(file);
    // A missing file gives one line that names it, so the comparison fails with the path in its
    // message and not with an unexplained empty list.
    if (!csv.open(QIODevice::ReadOnly)) return {QStringLiteral("<missing %1>").arg(file)};
    QStringList lines = QString::fromUtf8(csv.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    // Converters pad short rows to the sheet's width and differ in what they quote; this brings
    // them to one form, so a title written as "text",, equals the bare title. It works because the
    // report's own texts hold no commas or quotes; such a text would no longer be told apart from
    // a separator.
    for (QString& line : lines) {
      line.remove(QLatin1Char('"'));
      while (line.endsWith(QLatin1Char(','))) line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  // Both sheets as a converter wrote them, one file each: `prefix` + sheet name + ".csv".
  static void expectSheets(const QString& prefix) {
    // The first sheet is compared in full. For the second, which has one title fewer, the first
    // title and the header line are enough to show that it was exported under its repaired name.
    EXPECT_EQ(csvLines(prefix + QStringLiteral("Özet.csv")), firstSheet());
    const QStringList second = csvLines(prefix + QStringLiteral("Özet (2).csv"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.first(), QStringLiteral("Kadıköy Merkez · Operasyon Özeti"));
    EXPECT_TRUE(second.contains(QStringLiteral("Gösterge,Değer,Açıklama")));
  }
  static QString program(const char* name) {
    // Gives an empty string when the program is not on the path, which the tests take as the sign
    // to skip.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
  }
  // Runs a converter to its end within the limit in milliseconds. A failed ASSERT leaves only this
  // function, so the caller still goes on to compare the files and then reports them as missing.
  static void run(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(program, args);
    ASSERT_TRUE(process.waitForFinished(timeoutMs)) << program.toStdString() << " did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  }
};

TEST_F(XlsxReaders, Openpyxl) {
  // The system interpreter first: the Debian package installs openpyxl for it.
  QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
  if (python.isEmpty()) python = program("python3");
  // The interpreter alone proves nothing, so the import is tried first. The path is tested for
  // emptiness separately because a process that never started does not report a failing exit code.
  QProcess probe;
  probe.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
  probe.waitForFinished();
  if (python.isEmpty() || probe.exitCode() != 0) GTEST_SKIP() << "openpyxl is not installed";
  // Each assert that fails ends the interpreter with a non-zero code and a traceback, which the
  // test prints. The last data row is 13 and its figure must come back as the text '7', not as a
  // number. With -c the workbook's path arrives as the first argument.
  const QString script = QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ['Özet', 'Özet (2)'], wb.sheetnames
ws = wb['Özet']
assert ws.dimensions == 'A1:C13', ws.dimensions
assert ws.freeze_panes == 'A6', ws.freeze_panes
assert [ws.column_dimensions[c].width for c in 'ABC'] == [24.0, 14.0, 28.0]
assert ws['A1'].font.b and ws['A1'].font.sz == 13
assert ws['A5'].value == 'Gösterge' and ws['A5'].font.b and ws['A5'].fill.fgColor.rgb == 'FFE6F3EE'
assert ws['A4'].value is None
assert ws['B13'].value == '7'
assert not any(isinstance(c.value, str) and c.value.startswith('=') for row in ws.iter_rows() for c in row)
print('ok')
)");
  QProcess reader;
  reader.start(python, {QStringLiteral("-c"), script, path});
  reader.waitForFinished(60000);
  EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
}

TEST_F(XlsxReaders, GnumericConvertsEverySheet) {
  const QString ssconvert = program("ssconvert");
  if (ssconvert.isEmpty()) GTEST_SKIP() << "gnumeric (ssconvert) is not installed";
  // The converter replaces %s by the sheet's name, which yields the file names that expectSheets
  // builds from the same prefix.
  run(ssconvert, {QStringLiteral("--export-file-per-sheet"), path, dir.filePath(QStringLiteral("gnumeric-%s.csv"))},
      300000);
  expectSheets(dir.filePath(QStringLiteral("gnumeric-")));
}

TEST_F(XlsxReaders, LibreOfficeConvertsEverySheetHeadless) {
  // The run gets a profile of its own inside the temporary directory, so it neither touches the
  // user's settings nor hands the job to an office that is already open.
  const QString office = program("soffice");
  if (office.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // UTF-8, "," and '"'; the last token asks for every sheet, one file each.
  run(office,
      {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
       QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
       QStringLiteral("--outdir"), dir.filePath(QStringLiteral("office")), path},
      300000);
  // The converter names its files after the workbook, a dash and the sheet, so "rapor" here has to
  // match the name chosen in SetUp.
  expectSheets(dir.filePath(QStringLiteral("office/rapor-")));
}

}  // namespace
