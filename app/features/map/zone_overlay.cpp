/*
 * Turns zone records, extra areas and the drawn outline into styled polygons for the map.
 * zonePolygons appends them in painting order: zones first, then context areas, highlighted areas
 * and the outline. pointsOf reads the coordinates, and a shape left with fewer than three points
 * is not drawn. Subzones take their colour from subzoneColor, which ranks a zone among the active
 * subzones and falls back to a hash of its id.
 */
#include "features/map/zone_overlay.h"
#include "kit/theme.h"

#include "domain/zone_records.h"

#include <algorithm>

namespace map {

namespace {

QColor alpha(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }

struct RingStyle {
  QColor fill, border;
  double width;
};

// Appends one coverage ring, or nothing when its boundary has fewer than three readable points. A
// hole that is too short is dropped alone and the ring is still drawn.
void addRing(std::vector<ZonePolygon>& out, const json::value& ring, const RingStyle& style) {
  std::vector<data::Point> boundary = pointsOf(data::member(ring, "boundary"));
  if (boundary.size() < 3) return;
  ZonePolygon p;
  p.boundary = std::move(boundary);
  const auto& holes = data::member(ring, "holes");
  if (holes.is_array()) {
    for (const auto& hole : holes.get_array()) {
      auto points = pointsOf(hole);
      if (points.size() >= 3) p.holes.push_back(std::move(points));
    }
  }
  p.fill = style.fill;
  p.border = style.border;
  p.borderWidth = style.width;
  out.push_back(std::move(p));
}

}  // namespace

// The order is part of the colour rule: subzoneColor indexes this list by rank, so moving an entry
// recolours subzones. It must not be empty, because the index is taken modulo its size.
const std::vector<QColor>& subzonePalette() {
  static const std::vector<QColor> palette{
      QColor(0x7C, 0x5C, 0xFF), QColor(0xFF, 0x7A, 0x45), QColor(0x1E, 0x88, 0xE5), QColor(0xE9, 0x1E, 0x63),
      QColor(0x00, 0xAC, 0xC1), QColor(0xF9, 0xA8, 0x25), QColor(0x8E, 0x24, 0xAA), QColor(0x6D, 0x4C, 0x41),
      QColor(0x39, 0x49, 0xAB), QColor(0xC0, 0xCA, 0x33), QColor(0xEF, 0x53, 0x50), QColor(0x54, 0x6E, 0x7A)};
  return palette;
}

std::uint32_t stableHash(const QString& input) {
  std::uint32_t h = 2166136261u;
  for (char c : input.toUtf8()) {
    // The cast keeps bytes above 0x7F from being sign-extended: where char is signed, 0xC3 would
    // widen to 0xFFFFFFC3 and change the upper bits too. The multiplication is meant to wrap at 32
    // bits.
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

QColor subzoneColor(const json::object& zone, const std::vector<json::object>& zones) {
  std::vector<const json::object*> subzones;
  for (const auto& z : zones) {
    if (operation_zones::isActiveSubzone(z)) subzones.push_back(&z);
  }
  // Oldest first, compared as text, with the id settling equal times so that the order of the
  // input does not matter. Ranks shift when an older subzone stops being active, and the colours
  // after it shift along.
  std::stable_sort(subzones.begin(), subzones.end(), [](const json::object* a, const json::object* b) {
    const QString ca = text(*a, "createdAt"), cb = text(*b, "createdAt");
    if (ca != cb) return ca < cb;
    return text(*a, "id") < text(*b, "id");
  });
  const QString id = text(zone, "id");
  std::uint64_t index = 0;
  const auto it = std::find_if(subzones.begin(), subzones.end(),
                               [&](const json::object* z) { return data::sameId(text(*z, "id"), id); });
  if (it != subzones.end()) {
    index = static_cast<std::uint64_t>(it - subzones.begin());
  } else {
    index = stableHash(id);
  }
  const auto& palette = subzonePalette();
  // The thirteenth subzone has index 12, and 12 % 12 = 0 gives it the first colour again.
  return palette[index % palette.size()];
}

std::vector<data::Point> pointsOf(const json::value& list) {
  std::vector<data::Point> out;
  if (!list.is_array()) return out;
  out.reserve(list.get_array().size());
  for (const auto& v : list.get_array()) {
    // Unreadable points are skipped, so a list of four with two bad ones comes back with two and
    // its shape is then not drawn.
    if (auto p = data::point(v)) out.push_back(*p);
  }
  return out;
}

std::vector<ZonePolygon> zonePolygons(const ZoneOverlayInput& input) {
  std::vector<ZonePolygon> out;
  if (!input.standalone && input.zones) {
    for (const auto& zone : *input.zones) {
      if (text(zone, "status") != QLatin1String("ACTIVE")) continue;
      const bool subzone = text(zone, "kind") == QLatin1String("SUBZONE");
      if (subzone && !input.showSubzones) continue;
      const auto& coverage = data::member(zone, "coverage");
      // One object in the coverage is enough to choose it over the older-style "polygon" field
      // below. The choice holds even if its rings turn out too short to draw.
      const bool hasRing = coverage.is_array() && std::any_of(coverage.get_array().begin(), coverage.get_array().end(),
                                                             [](const json::value& v) { return v.is_object(); });
      if (hasRing) {
        RingStyle style;
        if (subzone) {
          const QColor c = subzoneColor(zone, *input.zones);
          style = {alpha(c, 0.12), alpha(c, 0.8), 1.5};
        } else {
          style = {alpha(kBrandGreen, 0.045), alpha(kBrandGreen, 0.4), 1.0};
        }
        for (const auto& ring : coverage.get_array()) {
          if (ring.is_object()) addRing(out, ring, style);
        }
        continue;
      }
      auto points = pointsOf(data::member(zone, "polygon"));
      if (points.size() < 3) continue;
      ZonePolygon p;
      p.boundary = std::move(points);
      if (subzone) {
        const QColor c = subzoneColor(zone, *input.zones);
        p.fill = alpha(c, 0.12);
        p.border = alpha(c, 0.8);
      } else {
        p.fill = alpha(kBrandGreen, 0.045);
        p.border = alpha(kBrandGreen, 0.45);
      }
      p.borderWidth = 1.3;
      out.push_back(std::move(p));
    }
  }
  for (const auto& ring : input.contextAreas) {
    addRing(out, ring, {alpha(kContextColor, 0.06), alpha(kContextColor, 0.7), 1.5});
  }
  const QColor highlight = input.highlightColor.value_or(kBrandGreen);
  for (const auto& ring : input.highlightedAreas) {
    addRing(out, ring, {alpha(highlight, 0.2), alpha(highlight, 0.95), 2.4});
  }
  if (input.outline.size() >= 3) {
    ZonePolygon p;
    p.boundary = input.outline;
    p.fill = alpha(theme::color(theme::routeBlue), 0.12);
    p.border = alpha(theme::color(theme::routeBlue), 0.8);
    p.borderWidth = 2;
    p.dashed = true;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace map
