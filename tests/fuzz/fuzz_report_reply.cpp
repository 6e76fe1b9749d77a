// Reads arbitrary bytes as an operations report reply and a package credit history,
// builds the tiles, the export sheet's workbook and CSV from them. The readers never
// throw; the workbook's XML parts stay well formed whatever the texts hold.
#include "domain/package_credits.h"
#include "features/reports/report_export.h"
#include "features/reports/report_rules.h"
#include "features/reports/xlsx.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  boost::system::error_code ec;
  const boost::json::value reply = boost::json::parse(text, ec);
  if (ec) {
    // Raw bytes as cell texts and sheet names.
    const QString raw = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    xlsx::XlsxSheet sheet{raw, {{raw, xlsx::XlsxKind::text, 1e9}}, {{boost::json::value(text)}}, {raw}};
    (void)xlsx::buildXlsx({sheet});
    (void)report_export::csvOfSheet(sheet);
    if (xlsx::xmlText(raw).find('<') != std::string::npos) std::abort();
    return 0;
  }
  const boost::json::object report = reply.is_object() ? reply.as_object() : boost::json::object{};
  xlsx::XlsxSheet sheet;
  sheet.name = QStringLiteral("Özet");
  sheet.columns = {{QStringLiteral("Gösterge"), xlsx::XlsxKind::text, 24}};
  for (const auto& tile : reports::deliveredReportTiles(report)) {
    sheet.rows.push_back({boost::json::value(tile.title.toStdString()), boost::json::value(tile.value.toStdString())});
  }
  (void)xlsx::buildXlsx({sheet});
  (void)package_credits::packageCreditHistoryRows(reply);
  (void)package_credits::packageCreditBalanceCard(package_credits::isPackageCreditView(reply)
                                                      ? std::optional<boost::json::object>(reply.as_object())
                                                      : std::nullopt);
  return 0;
}
