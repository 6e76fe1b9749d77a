/*
 * Turns map points into what the camera needs: a bounding box, a zoom, margins and allowed
 * gestures. Point lists are gathered from zone JSON or a FitInput, reduced to a box by boundsOf,
 * and widened by paddedServiceBounds for service areas. An empty optional means there is nothing
 * to frame, so callers must test it before use. The functions keep no state and can be called in
 * any order.
 */
#include "features/map/map_camera_rules.h"

#include "domain/zone_records.h"
#include "features/map/zone_overlay.h"

#include <algorithm>
#include <cmath>

namespace map {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Zoom z draws the world 256 * 2^z px wide, so each axis solves for z and the smaller result fits
// both. For w = 1024 and a longitude span of 0.703125, 4 * 360 / 0.703125 = 2048, giving zx = 11.
// An unusable size returns the lowest zoom, 4.
double zoomToShow(const tilvex::LatLngBounds& b, const QSizeF& size) {
  const double w = size.width(), h = size.height();
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return 4;
  const double north = b.northEast.latitude, south = b.southWest.latitude;
  // The floors here and below keep a single point from dividing by zero; its huge zoom is then cut
  // to 18.
  const double lngSpan = std::max(b.northEast.longitude - b.southWest.longitude, 0.000001);
  // Latitude is measured in Mercator radians, where the whole world is 2 * pi high, because equal
  // degrees grow taller towards the poles.
  const double merc = std::max(std::log(std::tan(north * kPi / 360 + kPi / 4)) - std::log(std::tan(south * kPi / 360 + kPi / 4)),
                               0.000000001);
  const double zx = std::log2(w / 256 * 360 / lngSpan);
  const double zy = std::log2(h / 256 * 2 * kPi / merc);
  return std::clamp(std::min(zx, zy), 4.0, 18.0);
}

std::optional<tilvex::LatLngBounds> boundsOf(const std::vector<data::Point>& points) {
  if (points.empty()) return std::nullopt;
  tilvex::LatLngBounds b{{points[0].latitude, points[0].longitude}, {points[0].latitude, points[0].longitude}};
  for (const auto& p : points) {
    b.southWest.latitude = std::min(b.southWest.latitude, p.latitude);
    b.southWest.longitude = std::min(b.southWest.longitude, p.longitude);
    b.northEast.latitude = std::max(b.northEast.latitude, p.latitude);
    b.northEast.longitude = std::max(b.northEast.longitude, p.longitude);
  }
  return b;
}

std::optional<tilvex::LatLngBounds> paddedServiceBounds(const std::vector<data::Point>& points) {
  // This also guarantees that boundsOf has a value to dereference.
  if (points.size() < 3) return std::nullopt;
  const auto b = *boundsOf(points);
  const double north = b.northEast.latitude, south = b.southWest.latitude;
  const double east = b.northEast.longitude, west = b.southWest.longitude;
  const double centreLat = (north + south) / 2;
  // Each side grows by half the span, at least 0.018 degrees: 39.60 to 39.70 becomes 39.55 to
  // 39.75.
  const double padLat = std::max((north - south) / 2, 0.018);
  // Dividing by the cosine keeps the least padding equal on the ground; at latitude 60 it is 0.036
  // degrees.
  const double padLng = std::max((east - west) / 2, 0.018 / std::cos(centreLat * kPi / 180));
  return tilvex::LatLngBounds{{std::max(south - padLat, -85.0), std::max(west - padLng, -180.0)},
                              {std::min(north + padLat, 85.0), std::min(east + padLng, 180.0)}};
}

std::vector<data::Point> boundaryPoints(const std::vector<json::object>& rings) {
  std::vector<data::Point> out;
  for (const auto& ring : rings) {
    auto points = pointsOf(data::member(ring, "boundary"));
    out.insert(out.end(), points.begin(), points.end());
  }
  return out;
}

std::vector<data::Point> mainAreaPoints(const std::vector<json::object>& zones) {
  for (const auto& zone : zones) {
    // The first active main area decides the result, even when it yields no points.
    if (!operation_zones::isActiveMainArea(zone)) continue;
    std::vector<data::Point> out;
    for (const auto& ring : data::rows(data::member(zone, "coverage"))) {
      auto points = pointsOf(data::member(ring, "boundary"));
      out.insert(out.end(), points.begin(), points.end());
    }
    if (out.empty()) out = pointsOf(data::member(zone, "polygon"));
    return out;
  }
  return {};
}

std::vector<data::Point> fitPoints(const FitInput& in) {
  std::vector<data::Point> points = in.outline;
  if (in.pin) points.push_back(*in.pin);
  const auto highlighted = boundaryPoints(in.highlightedAreas);
  points.insert(points.end(), highlighted.begin(), highlighted.end());
  // The sources below are fallbacks, used only when outline, pin and highlighted areas gave
  // nothing.
  if (!points.empty()) return points;
  if (!in.contextAreas.empty()) return boundaryPoints(in.contextAreas);
  if (in.standalone) return in.all;
  if (in.mainArea.size() >= 3) return in.mainArea;
  return in.all;
}

QMarginsF cameraPadding(bool standalone, bool hasOverlayControls) {
  return QMarginsF(60, !standalone && hasOverlayControls ? 90 : 65, 70, 55);
}

std::optional<tilvex::LatLngBounds> cameraBounds(bool standalone, const std::vector<json::object>& contextAreas,
                                                  const std::vector<data::Point>& mainArea,
                                                  const std::optional<data::Point>& pin) {
  std::vector<data::Point> points = standalone ? boundaryPoints(contextAreas) : mainArea;
  // Counting before adding the pin stops two area points and a pin from passing as an area of
  // three.
  if (points.size() >= 3 && pin) points.push_back(*pin);
  return paddedServiceBounds(points);
}

// Lower limits are inclusive: 0.04 is still city, 0.039 is neighborhood.
MapDetail detailForSpan(double span) {
  if (span >= 0.09) return MapDetail::overview;
  if (span >= 0.04) return MapDetail::city;
  if (span >= 0.018) return MapDetail::neighborhood;
  return MapDetail::street;
}

// Flags not named in a branch stay false, so rotate is off in each one.
InteractionFlags interactionFlags(std::optional<ZoneDrawMethod> drawMethod) {
  InteractionFlags f;
  if (!drawMethod) {
    f.drag = f.fling = f.pinchMove = f.pinchZoom = f.doubleTapZoom = f.doubleTapDragZoom = f.scrollWheelZoom = true;
  } else if (*drawMethod == ZoneDrawMethod::corners) {
    f.drag = f.fling = f.pinchMove = f.pinchZoom = f.scrollWheelZoom = true;
  } else {
    f.scrollWheelZoom = true;
  }
  return f;
}

}  // namespace map
