#pragma once
// The camera rules of the operations map: the padded bounds of a service area, the zoom
// that shows bounds, which points a fit shows, the padding, the detail level of a visible
// span and the gestures of each drawing tool. Pure functions.

#include "core/data.h"
#include "tilvex/map_camera.h"

#include <boost/json.hpp>

#include <QMarginsF>
#include <QSizeF>

#include <optional>
#include <vector>

enum class MapDetail { overview, city, neighborhood, street };
enum class ZoneDrawMethod { corners, freehand };

namespace map {

namespace json = boost::json;

inline constexpr double kDefaultLatitude = 39.6484;
inline constexpr double kDefaultLongitude = 27.8826;
inline constexpr double kInitialZoom = 13;
inline constexpr double kMinZoom = 4;
inline constexpr double kMaxZoom = 20;
inline constexpr double kFitMaxZoom = 15;
// The polygon and line layers leave out points that move a shape by less than this (px).
inline constexpr double kShapeSimplification = 0.3;

double zoomToShow(const tilvex::LatLngBounds& bounds, const QSizeF& size);
std::optional<tilvex::LatLngBounds> paddedServiceBounds(const std::vector<data::Point>& points);
std::optional<tilvex::LatLngBounds> boundsOf(const std::vector<data::Point>& points);

// The boundary points of coverage rings, in order.
std::vector<data::Point> boundaryPoints(const std::vector<json::object>& rings);
// The active main area's coverage boundary points, else its polygon points.
std::vector<data::Point> mainAreaPoints(const std::vector<json::object>& zones);

struct FitInput {
  std::vector<data::Point> outline;
  std::optional<data::Point> pin;
  std::vector<json::object> highlightedAreas;
  std::vector<json::object> contextAreas;
  bool standalone = false;
  std::vector<data::Point> mainArea;
  std::vector<data::Point> all;  // allPoints
};
// The points a fit shows.
std::vector<data::Point> fitPoints(const FitInput& input);

QMarginsF cameraPadding(bool standalone, bool hasOverlayControls);
std::optional<tilvex::LatLngBounds> cameraBounds(bool standalone, const std::vector<json::object>& contextAreas,
                                                  const std::vector<data::Point>& mainArea,
                                                  const std::optional<data::Point>& pin);
MapDetail detailForSpan(double latitudeSpan);

struct InteractionFlags {
  bool drag = false, fling = false, pinchMove = false, pinchZoom = false, doubleTapZoom = false,
       doubleTapDragZoom = false, scrollWheelZoom = false, rotate = false;
  friend bool operator==(const InteractionFlags&, const InteractionFlags&) = default;
};
InteractionFlags interactionFlags(std::optional<ZoneDrawMethod> drawMethod);

}  // namespace map
