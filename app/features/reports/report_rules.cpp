/*
 * Reads the figures of an operations report out of its JSON and turns them into the Turkish texts
 * shown on the page and in the export. deliveredReportTiles() starts from deliveredSummaryOf(),
 * looks members up with at() and formats them with the report...Text() functions, which share
 * finite() and so show a dash for anything that isn't a usable number. The period functions work
 * from one key such as "TODAY": periodLabel() gives its text for people and reportQuery() its text
 * for the server. Nothing here keeps state between calls apart from constant tables.
 */
#include "features/reports/report_rules.h"

#include "core/data.h"
#include "domain/package_credits.h"

#include <QLocale>

#include <cmath>

namespace json = boost::json;

namespace report_table {
std::optional<double> optionalNumber(const json::value& value) {
  if (value.is_int64()) return static_cast<double>(value.as_int64());
  if (value.is_uint64()) return static_cast<double>(value.as_uint64());
  if (value.is_double()) return value.as_double();
  const QString text = data::textOf(value).trimmed();
  bool ok = false;
  const double number = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return number;
}
}  // namespace report_table

namespace reports {
namespace {

// A missing key yields a reference to a shared null, so lookups need neither a check nor a copy. A
// found value is a reference into the object, which therefore has to outlive it.
const json::value& at(const json::object& object, std::string_view key) {
  static const json::value none;
  const auto it = object.find(key);
  return it == object.end() ? none : it->value();
}

std::optional<double> finite(const json::value& value) {
  const auto n = report_table::optionalNumber(value);
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

// One decimal with a comma, dropped when it is zero: 2.25 becomes 22.5, rounds to 23 and reads
// "2,3", while 3.04 rounds to 3.0 and reads "3".
QString decimal(double value) {
  const double rounded = std::round(value * 10.0) / 10.0;  // std::round rounds half away from zero
  if (rounded == std::trunc(rounded)) return QString::number(rounded, 'f', 0);
  return QString::number(rounded, 'f', 1).replace('.', ',');
}

QString count(std::int64_t n) { return package_credits::packageCountText(static_cast<double>(n)); }

}  // namespace

const std::vector<std::pair<QString, QString>>& periods() {
  static const std::vector<std::pair<QString, QString>> kPeriods = {
      {QStringLiteral("TODAY"), QStringLiteral("Bugün")},
      {QStringLiteral("YESTERDAY"), QStringLiteral("Dün")},
      {QStringLiteral("LAST_7_DAYS"), QStringLiteral("Son 7 Gün")},
      {QStringLiteral("LAST_30_DAYS"), QStringLiteral("Son 30 Gün")},
      {QStringLiteral("THIS_MONTH"), QStringLiteral("Bu Ay")},
      {QStringLiteral("LAST_MONTH"), QStringLiteral("Geçen Ay")},
      {QStringLiteral("CUSTOM"), QStringLiteral("Özel")},
  };
  return kPeriods;
}

// A custom range reads as its two dates without the year, such as "3 Mar – 9 Mar". CUSTOM without
// a range falls through to its plain tab label, and a key missing from periods() is left to
// data::label().
QString periodLabel(const QString& key, const std::optional<DateRange>& customRange) {
  if (key == QLatin1String("CUSTOM") && customRange) {
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    return turkish.toString(customRange->start, QStringLiteral("d MMM")) + QStringLiteral(" – ") +
           turkish.toString(customRange->end, QStringLiteral("d MMM"));
  }
  for (const auto& [k, label] : periods()) {
    if (k == key) return label;
  }
  return data::label(key);
}

// CUSTOM without a range has no dates to send and asks for today instead. With one, the text looks
// like "period=CUSTOM&from=2025-03-01&to=2025-03-07".
QString reportQuery(const QString& period, const std::optional<DateRange>& customRange) {
  if (period == QLatin1String("CUSTOM")) {
    if (!customRange) return QStringLiteral("period=TODAY");
    return QStringLiteral("period=CUSTOM&from=") + customRange->start.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("&to=") + customRange->end.toString(QStringLiteral("yyyy-MM-dd"));
  }
  return QStringLiteral("period=") + period;
}

// Falls back to the two counts under "status" when the report has no "delivered" object. The other
// members are then absent, and at() hands them to the tiles as null.
json::object deliveredSummaryOf(const json::object& report) {
  const json::value& delivered = at(report, "delivered");
  if (delivered.is_object()) return delivered.as_object();
  const json::object status = data::obj(at(report, "status"));
  json::object out;
  out["deliveredPackageCount"] = at(status, "completedPackageCount");
  out["cancelledPackageCount"] = at(status, "cancelledPackageCount");
  return out;
}

QString reportDecimalText(const json::value& value) {
  const auto n = finite(value);
  return n ? decimal(*n) : QStringLiteral("—");
}

// The value is already a percentage, not a fraction: 87.4 reads "%87". The sign stands in front,
// as Turkish writes it.
QString reportPercentText(const json::value& value) {
  const auto n = finite(value);
  return n ? QStringLiteral("%") + QString::number(std::round(*n), 'f', 0) : QStringLiteral("—");
}

QString reportMinutesText(const json::value& value) {
  const auto n = finite(value);
  if (!n) return QStringLiteral("—");
  // 9.96 rounds to 10,0 in the decimal text; it is then a whole ten and reads "10 dk".
  if (*n >= 10) return QString::number(std::round(*n), 'f', 0) + QStringLiteral(" dk");
  return decimal(*n) + QStringLiteral(" dk");
}

std::vector<DeliveredReportTile> deliveredReportTiles(const json::object& report) {
  const json::object s = deliveredSummaryOf(report);
  const std::int64_t cancelled = data::integer(at(s, "cancelledPackageCount"));
  const std::int64_t couriers = data::integer(at(s, "deliveringCourierCount"));
  const json::value& busiest = at(s, "busiestDeliveryHour");
  QString busiestLabel = QStringLiteral("—");
  QString busiestCaption = QStringLiteral("teslim");
  if (busiest.is_object()) {
    const QString label = data::textOf(at(busiest.as_object(), "label"));
    // An empty label leaves the dash in place, while the caption still shows the hour's package
    // count.
    if (!label.isEmpty()) busiestLabel = label;
    busiestCaption = count(data::integer(at(busiest.as_object(), "packageCount"))) + QStringLiteral(" teslim");
  }
  return {
      {"delivered", "Başarılı", count(data::integer(at(s, "deliveredPackageCount"))), "teslim edilen paket",
       "task_done", Tone::success},
      {"cancelled", "İptal", count(cancelled), "iptal edilen paket", "block",
       cancelled < 1 ? Tone::neutral : Tone::danger},
      {"order-to-delivery", "Teslim Süresi", reportMinutesText(at(s, "averageOrderToDeliveryMinutes")),
       "siparişten teslime", "history", Tone::neutral},
      {"ride", "Yolda", reportMinutesText(at(s, "averageRideMinutes")), "alımdan teslime", "two_wheeler",
       Tone::neutral},
      {"ready-wait", "Hazır Bekleme", reportMinutesText(at(s, "averageReadyToPickupWaitMinutes")), "hazırdan alıma",
       "sync", Tone::neutral},
      {"on-time-pickup", "Zamanında Alım", reportPercentText(at(s, "onTimePickupRatePercent")),
       "hazırdan 2 dk içinde", "check_circle", Tone::neutral},
      {"per-courier", "Kurye Başına", reportDecimalText(at(s, "packagesPerCourier")),
       couriers < 1 ? QStringLiteral("paket") : QStringLiteral("paket · ") + count(couriers) + QStringLiteral(" kurye"),
       "person", Tone::neutral},
      {"busiest-hour", "En Yoğun Saat", busiestLabel, busiestCaption, "bell", Tone::neutral},
  };
}

// Both end days count: 1 March to 7 March is six days apart and gives 7.
int rangeDays(const DateRange& range) { return static_cast<int>(range.start.daysTo(range.end)) + 1; }

// Checks the length only, with 92 days still allowed: 1 January to 2 April 2025 passes and 3
// April, the 93rd day, is refused.
std::optional<QString> customRangeError(const DateRange& range) {
  if (rangeDays(range) > 92) return QStringLiteral("En fazla 92 günlük bir aralık seçin.");
  return std::nullopt;
}

int deliveredReportColumns(int width) { return width >= 796 ? 4 : 2; }

}  // namespace reports
