#include "features/couriers/all_couriers_settings.h"

#include "core/data.h"
#include "features/dispatch/distance_bands.h"

#include <QRegularExpression>

namespace all_couriers_settings {

bool courierSettingsMatches(const boost::json::object& row, const QString& search) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList words = data::searchKey(search.trimmed()).split(spaces, Qt::SkipEmptyParts);
  if (words.isEmpty()) return true;
  const QString name = data::searchKey(data::textOf(data::member(row, "fullName")));
  for (const auto& w : words)
    if (!name.contains(w)) return false;
  return true;
}

boost::json::array courierTariffBands(const boost::json::object& tariff) {
  const auto bands = data::rows(data::member(tariff, "distanceBands"));
  if (!bands.empty()) return bands;
  const auto& legacy = data::member(tariff, "distancePricing");
  if (legacy.is_object() && !legacy.get_object().empty()) return distance_bands::thresholdAsBands(legacy.get_object());
  return {};
}

}  // namespace all_couriers_settings
