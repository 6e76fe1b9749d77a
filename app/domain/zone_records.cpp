/*
 * Applies the rules of operation zones directly to their JSON records, without an intermediate
 * class. For writing, zoneMutationInput starts from the cleaned geometry of zoneGeometry and adds
 * the settings, with fixed values for a main service area. For display, the size label multiplies
 * the cell count by an area per cell and falls back to the coverage rings when there is no count.
 * The remaining functions bring overflow limits to whole minutes and build labels and comparison
 * keys for administrative areas. The functions share no state.
 */
#include "domain/zone_records.h"

#include "core/data.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace operation_zones {

namespace {

QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

bool nonEmptyList(const json::value* v) { return v && v->is_array() && !v->get_array().empty(); }

// Half away from zero, as the size label writes it.
QString fixed(double value, int decimals) {
  // Rounded before formatting, so that a tie such as 0.125 becomes 0.13 whatever rule the
  // formatter has.
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  return QString::number(rounded, 'f', decimals);
}

}  // namespace

// The is_string tests must precede get_string, which requires a string; a missing or differently
// typed field gives false.
bool isActiveMainArea(const json::object& zone) {
  const auto* kind = zone.if_contains("kind");
  const auto* status = zone.if_contains("status");
  return kind && kind->is_string() && kind->get_string() == "MAIN_SERVICE_AREA" && status && status->is_string() &&
         status->get_string() == "ACTIVE";
}

bool isActiveSubzone(const json::object& zone) {
  const auto* kind = zone.if_contains("kind");
  const auto* status = zone.if_contains("status");
  return kind && kind->is_string() && kind->get_string() == "SUBZONE" && status && status->is_string() &&
         status->get_string() == "ACTIVE";
}

json::object zoneGeometry(const json::object& zone) {
  json::object out;
  for (const char* key :
       {"polygon", "baseCells", "administrativeArea", "administrativeAreas", "addedCells", "removedCells"}) {
    const auto* v = zone.if_contains(key);
    if (v && !v->is_null()) out[key] = *v;
  }
  // At most one of the two keys survives: a non-empty list wins over the single area, and a list
  // that is empty or no array is dropped.
  if (nonEmptyList(out.if_contains("administrativeAreas"))) {
    out.erase("administrativeArea");
  } else {
    out.erase("administrativeAreas");
  }
  const auto* base = out.if_contains("baseCells");
  // Only an empty baseCells is dropped; empty addedCells and removedCells stay in the result.
  if (base && base->is_array() && base->get_array().empty()) out.erase("baseCells");
  return out;
}

// Without a kind the body has no "kind" and the zone is treated as not being a main area.
json::object zoneMutationInput(const json::object& source, const std::optional<QString>& kind, const QString& name,
                               std::optional<std::int64_t> overflowMinutes, const MutationOptions& options) {
  const bool main = kind && *kind == QLatin1String("MAIN_SERVICE_AREA");
  std::int64_t minutes = overflowMinutes.value_or(0);
  if (minutes < 1) minutes = kDefaultOverflowMinutes;
  json::object body = zoneGeometry(source);
  body["name"] = name.trimmed().toStdString();
  if (kind) body["kind"] = kind->toStdString();
  if (!main && options.parentZoneId && !options.parentZoneId->isEmpty()) {
    body["parentZoneId"] = options.parentZoneId->toStdString();
  }
  // A main area ignores the options here and below: no couriers, no overflow, automatic offers on.
  body["courierIds"] = main ? json::array() : options.courierIds;
  body["overflowEnabled"] = main ? false : options.overflowEnabled;
  body["overflowMetric"] = "ESTIMATED_DURATION";
  // For a main area 300 minutes turn into the default 8; another zone sends 300 as given. Values
  // below 1 were replaced above.
  body["overflowLimit"] = main && minutes > 240 ? kDefaultOverflowMinutes : minutes;
  body["automaticOfferEnabled"] = main ? true : options.automaticOfferEnabled;
  return body;
}

// A numeric cellCount wins over the lists even when it is 0. Fractions are cut, so 12.9 counts as
// 12; without a number, non-empty cells come before baseCells.
std::int64_t zoneCellCount(const json::object& zone) {
  const auto& count = data::member(zone, "cellCount");
  if (count.is_int64()) return count.get_int64();
  if (count.is_uint64()) return static_cast<std::int64_t>(count.get_uint64());
  if (count.is_double()) {
    const double d = count.get_double();
    return std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
  }
  const auto* cells = zone.if_contains("cells");
  if (nonEmptyList(cells)) return static_cast<std::int64_t>(cells->get_array().size());
  const auto* base = zone.if_contains("baseCells");
  return base && base->is_array() ? static_cast<std::int64_t>(base->get_array().size()) : 0;
}

// Area of one cell by resolution; a value other than 8 or 9 uses the resolution 10 figure.
double zoneCellAreaKm2(const json::object& zone) {
  switch (data::integer(data::member(zone, "h3Resolution"), 10)) {
    case 8: return 0.737327598;
    case 9: return 0.105332513;
    default: return 0.015047502;
  }
}

QString zoneSizeLabel(const json::object& zone) {
  const std::int64_t n = zoneCellCount(zone);
  if (n == 0) return zoneHasArea(zone) ? QStringLiteral("Alan seçildi") : QStringLiteral("Alan seçilmedi");
  const double area = static_cast<double>(n) * zoneCellAreaKm2(zone);
  QString number;
  // At resolution 10, 50 cells give "0.75", 100 give "1.5" and 1000 give "15". The band is chosen
  // before rounding, so 0.996 is written "1.00".
  if (area < 1) {
    number = fixed(area, 2);
  } else if (area < 10) {
    number = fixed(area, 1);
  } else {
    number = QString::number(static_cast<std::int64_t>(std::round(area)));
  }
  return QStringLiteral("yaklaşık ") + number + QStringLiteral(" km²");
}

bool zoneHasArea(const json::object& zone) { return zoneCellCount(zone) > 0 || !zoneCoverage(zone).empty(); }

json::array zoneCoverage(const json::object& zone) {
  json::array rings = data::rows(data::member(zone, "coverage"));
  if (!rings.empty()) return rings;
  for (const auto& cell : data::rows(data::member(zone, "cells"))) {
    const auto& boundary = data::member(cell, "boundary");
    // Fewer than three points enclose no area, so such a cell adds no ring.
    if (boundary.is_array() && boundary.get_array().size() >= 3) {
      rings.push_back(json::object{{"boundary", boundary}, {"holes", json::array()}});
    }
  }
  return rings;
}

std::int64_t overflowMinutesOf(const json::object& zone) {
  std::int64_t v = data::integer(data::member(zone, "overflowLimit"));
  if (text(zone, "overflowMetric") == QLatin1String("ROAD_DISTANCE")) {
    // Rounds up to whole minutes: 1200 m gives (1200 + 499) / 500 = 3, and 1000 m gives 2.
    v = v > 0 ? (v + 499) / 500 : -((-v) / 500);
  }
  return std::clamp<std::int64_t>(v, 1, 240);
}

std::optional<QString> overflowLimitError(const QString& input) {
  const QString t = input.trimmed();
  bool digits = !t.isEmpty();
  for (int i = 0; i < t.size() && digits; ++i) {
    const QChar c = t.at(i);
    if (i == 0 && (c == u'+' || c == u'-')) {
      // A sign needs something after it: "+15" passes, a lone "+" does not, and "-5" fails the
      // range below.
      digits = t.size() > 1;
      continue;
    }
    digits = c >= u'0' && c <= u'9';
  }
  if (digits) {
    bool ok = false;
    // ok turns false when the digits exceed 64 bits, so a very long number is refused too.
    const qlonglong value = t.toLongLong(&ok);
    if (ok && value >= 1 && value <= 240) return std::nullopt;
  }
  return QStringLiteral("Alan dışına çıkma payı 1 ile 240 dakika arasında bir tam sayı olmalı.");
}

QString areaLabel(const json::object& area) {
  QStringList parts;
  for (const char* key : {"neighborhood", "district", "province"}) {
    const QString value = text(area, key);
    // Trimming only decides whether the part is blank; the text is added with its own spaces.
    if (!value.trimmed().isEmpty()) parts << value;
  }
  return parts.join(QStringLiteral(", "));
}

QString areaKey(const json::object& area) {
  QStringList parts;
  // Blank parts keep their place, unlike in areaLabel, so a district cannot match a province of
  // the same name.
  for (const char* key : {"province", "district", "neighborhood"}) parts << data::searchKey(text(area, key).trimmed());
  return parts.join(u'|');
}

}  // namespace operation_zones
