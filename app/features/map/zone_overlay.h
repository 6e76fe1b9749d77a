#pragma once
// The zone overlay of the operations map: the centre's main area and active subzones,
// context and highlighted areas and the outline being drawn, as styled polygons in
// drawing order; and the one colour rule of subzones, shared by every map, the zones
// page and the zone editor.

#include "core/data.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace map {

namespace json = boost::json;

inline const QColor kBrandGreen = theme::color(theme::brand);
inline const QColor kContextColor = theme::color(theme::zoneContext);
inline const QColor kOutlineBlue = theme::color(theme::routeBlue);

// The twelve colours of subzones, oldest active subzone first.
const std::vector<QColor>& subzonePalette();
// FNV-1a of the UTF-8 text: the same number in every run.
std::uint32_t stableHash(const QString& text);
QColor subzoneColor(const json::object& zone, const std::vector<json::object>& zones);

struct ZonePolygon {
  std::vector<data::Point> boundary;
  std::vector<std::vector<data::Point>> holes;
  QColor fill;        // colour with its opacity
  QColor border;      // colour with its opacity
  double borderWidth = 1;
  bool dashed = false;  // 6 px dash, 4 px gap, scaled to fit each side
};

struct ZoneOverlayInput {
  const std::vector<json::object>* zones = nullptr;  // the centre's zones
  bool standalone = false;
  bool showSubzones = false;
  std::vector<json::object> contextAreas;      // coverage rings
  std::vector<json::object> highlightedAreas;  // coverage rings
  std::optional<QColor> highlightColor;
  std::vector<data::Point> outline;
};

// The readable points of a list of point objects.
std::vector<data::Point> pointsOf(const json::value& list);
// The polygons in drawing order (later ones paint over earlier ones).
std::vector<ZonePolygon> zonePolygons(const ZoneOverlayInput& input);

}  // namespace map
