#pragma once
// The camera of a map view: a Web Mercator centre, a fractional zoom, a rotation and the
// view's size, with the conversions between geographic, world-pixel and screen points.
// World pixels at zoom z span 256 x 2^z on each side, (0, 0) at the north-west corner.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tilvex {

struct LatLng {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const LatLng&) const = default;
};

struct LatLngBounds {
  LatLng southWest;
  LatLng northEast;
  bool contains(const LatLng& p) const {
    return p.latitude >= southWest.latitude && p.latitude <= northEast.latitude &&
           p.longitude >= southWest.longitude && p.longitude <= northEast.longitude;
  }
  LatLng center() const {
    return {(southWest.latitude + northEast.latitude) / 2, (southWest.longitude + northEast.longitude) / 2};
  }
  bool operator==(const LatLngBounds&) const = default;
};

// Limits a map view keeps its camera in.
struct CameraConstraints {
  double minZoom = 0;
  double maxZoom = 20;
  // The centre stays inside these bounds when given.
  std::optional<LatLngBounds> centerBounds;
};

class MapCamera {
 public:
  // Latitudes beyond this cannot be shown in Web Mercator.
  static constexpr double kMaxLatitude = 85.05112878;

  LatLng center;
  double zoom = 0;
  double rotation = 0;  // degrees, clockwise
  QSizeF viewSize;

  bool operator==(const MapCamera&) const = default;

  static QPointF project(const LatLng& p, double zoom);
  static LatLng unproject(const QPointF& worldPx, double zoom);

  QPointF projectedCenter() const { return project(center, zoom); }
  // The axis-aligned size of the rotated view (the plain size when not rotated).
  QSizeF rotatedSize() const;
  // The box around the rotated view, in world pixels at the camera zoom, floored.
  QRectF pixelBounds() const;

  // Screen (view) coordinates of a geographic point and back, rotation included.
  QPointF toScreen(const LatLng& p) const;
  QPointF worldToScreen(const QPointF& worldPx) const;
  LatLng fromScreen(const QPointF& screen) const;
  QPointF screenToWorld(const QPointF& screen) const;

  // The camera moved so that the screen point `screen` shows what `worldPx` showed before.
  MapCamera withWorldAt(const QPointF& worldPx, const QPointF& screen) const;
  // Zoomed by `delta` about a fixed screen point.
  MapCamera zoomedAbout(double delta, const QPointF& screen) const;
};

// The camera clamped to the constraints: zoom within min .. max, latitude within the
// Web Mercator limit, centre within the centre bounds.
MapCamera constrainCamera(const MapCamera& camera, const CameraConstraints& constraints);

// The camera that shows `bounds` inside the view minus `padding`, at the largest zoom
// the constraints allow; the bounds' centre lands in the middle of the padded area.
MapCamera fitCamera(const LatLngBounds& bounds, const QSizeF& viewSize, const QMarginsF& padding,
                    const CameraConstraints& constraints = {}, double rotation = 0);

}  // namespace tilvex
