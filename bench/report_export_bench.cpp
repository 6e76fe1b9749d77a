// The report writers on a large sheet: 200,000 text cells of which a fifth are distinct.
// Target: the xlsx writer well under a second; beside it the same cells through
// libxlsxwriter (when installed) as a reference, and the CSV writer on the same sheet.
#include "features/reports/report_export.h"
#include "features/reports/xlsx.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <string>

#ifdef VELMORA_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace json = boost::json;

namespace {

constexpr int kColumns = 5;
constexpr int kRows = 40'000;  // 200,000 cells

const xlsx::XlsxSheet& bigSheet() {
  static const xlsx::XlsxSheet sheet = [] {
    xlsx::XlsxSheet s;
    s.name = QStringLiteral("Özet");
    for (int c = 0; c < kColumns; ++c) s.columns.push_back({QStringLiteral("Sütun %1").arg(c + 1), xlsx::XlsxKind::text, 18});
    s.titleLines << QStringLiteral("Kadıköy · Operasyon Özeti") << QStringLiteral("Dönem: Son 30 Gün");
    s.rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
      std::vector<json::value> row;
      for (int c = 0; c < kColumns; ++c) {
        const int cell = r * kColumns + c;
        // Every fifth cell names a distinct text; the rest repeat a handful.
        row.emplace_back(cell % 5 == 0 ? "Paket " + std::to_string(cell) : "Teslim " + std::to_string(cell % 7));
      }
      s.rows.push_back(std::move(row));
    }
    return s;
  }();
  return sheet;
}

void BM_XlsxWriter200k(benchmark::State& state) {
  const std::vector<xlsx::XlsxSheet> sheets{bigSheet()};
  size_t bytes = 0;
  for (auto _ : state) {
    const QByteArray out = xlsx::buildXlsx(sheets);
    bytes = static_cast<size_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_XlsxWriter200k)->Unit(benchmark::kMillisecond);

void BM_CsvWriter200k(benchmark::State& state) {
  const auto& sheet = bigSheet();
  for (auto _ : state) {
    const QByteArray out = report_export::csvOfSheet(sheet);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CsvWriter200k)->Unit(benchmark::kMillisecond);

#ifdef VELMORA_HAVE_XLSXWRITER
// The same cells through libxlsxwriter (shared strings, one worksheet, written to a file).
void BM_LibXlsxWriter200k(benchmark::State& state) {
  const auto& sheet = bigSheet();
  std::vector<std::vector<std::string>> cells;
  for (const auto& row : sheet.rows) {
    std::vector<std::string> out;
    for (const auto& v : row) out.emplace_back(v.as_string().c_str());
    cells.push_back(std::move(out));
  }
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("ref.xlsx")).toStdString();
  for (auto _ : state) {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(book, "Ozet");
    for (size_t r = 0; r < cells.size(); ++r) {
      for (size_t c = 0; c < cells[r].size(); ++c) worksheet_write_string(ws, lxw_row_t(r + 4), lxw_col_t(c), cells[r][c].c_str(), nullptr);
    }
    workbook_close(book);
  }
}
BENCHMARK(BM_LibXlsxWriter200k)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
