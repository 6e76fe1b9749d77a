#pragma once
// Operation zone records as the service sends them (string-keyed maps, no zone class) and
// the pure rules over them: geometry and request bodies, sizes, coverage rings, overflow
// limits and administrative area labels. Nothing here computes an H3 cell.

#include <boost/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace operation_zones {

namespace json = boost::json;

// The overflow limit in minutes a zone gets when none is given.
inline constexpr std::int64_t kDefaultOverflowMinutes = 8;
inline constexpr std::int64_t kDefaultOverflowMeters = 2000;

// kind "MAIN_SERVICE_AREA" and status "ACTIVE" (exact texts).
bool isActiveMainArea(const json::object& zone);
// kind "SUBZONE" and status "ACTIVE".
bool isActiveSubzone(const json::object& zone);

// The geometry keys of a zone (polygon, baseCells, one of administrativeArea(s),
// addedCells, removedCells), values as they stand.
json::object zoneGeometry(const json::object& zone);

struct MutationOptions {
  std::optional<QString> parentZoneId;
  bool overflowEnabled = false;
  json::array courierIds;
  bool automaticOfferEnabled = true;
};
// The body of a zone create or update request.
json::object zoneMutationInput(const json::object& source, const std::optional<QString>& kind, const QString& name,
                               std::optional<std::int64_t> overflowMinutes, const MutationOptions& options = {});

std::int64_t zoneCellCount(const json::object& zone);
double zoneCellAreaKm2(const json::object& zone);
// "yaklaşık 0.75 km²", "Alan seçildi" or "Alan seçilmedi".
QString zoneSizeLabel(const json::object& zone);
bool zoneHasArea(const json::object& zone);
// The zone's coverage rings ({boundary, holes}); built from cell outlines when the zone
// carries no coverage.
json::array zoneCoverage(const json::object& zone);
// 1 .. 240 minutes (road distance counts 500 m as one minute).
std::int64_t overflowMinutesOf(const json::object& zone);
// The refusal of a typed overflow limit, or none when it is a whole number 1 .. 240.
std::optional<QString> overflowLimitError(const QString& text);
// "Neighbourhood, District, Province" of the non-blank parts.
QString areaLabel(const json::object& area);
// Folded "province|district|neighbourhood" for comparing areas.
QString areaKey(const json::object& area);

}  // namespace operation_zones
