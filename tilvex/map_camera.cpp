/*
 * Converts between geographic, world-pixel and screen points and derives new cameras from old
 * ones. toScreen projects to world pixels and then rotates about the view's centre; fromScreen
 * undoes the two steps in reverse order. withWorldAt and zoomedAbout return moved copies without
 * applying any limits, so a caller that has constraints passes the result through constrainCamera.
 * fitCamera does that itself as its last step.
 */
#include "tilvex/map_camera.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tilvex {

namespace {
constexpr double kPi = 3.14159265358979323846;
double worldSize(double zoom) { return 256.0 * std::pow(2.0, zoom); }
}  // namespace

QPointF MapCamera::project(const LatLng& p, double zoom) {
  const double size = worldSize(zoom);
  // The logarithm below grows without bound towards the poles; the clamp keeps y within the square
  // world. Longitude is not wrapped, so 190 degrees lands east of the world's right edge.
  const double lat = std::clamp(p.latitude, -kMaxLatitude, kMaxLatitude) * kPi / 180;
  const double x = (p.longitude + 180) / 360 * size;
  // At the equator the logarithm is 0 and y is half the size, 128 at zoom 0; at the northern limit
  // it is pi and y is 0.
  const double y = (0.5 - std::log(std::tan(kPi / 4 + lat / 2)) / (2 * kPi)) * size;
  return {x, y};
}

LatLng MapCamera::unproject(const QPointF& w, double zoom) {
  const double size = worldSize(zoom);
  const double lng = w.x() / size * 360 - 180;
  const double n = kPi - 2 * kPi * w.y() / size;
  const double lat = 180 / kPi * std::atan(std::sinh(n));
  return {lat, lng};
}

QSizeF MapCamera::rotatedSize() const {
  if (rotation == 0) return viewSize;
  const double a = rotation * kPi / 180;
  // Absolute values keep the box positive in every quadrant: an 800 x 600 view turned by 90
  // degrees needs 600 x 800.
  const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
  return {viewSize.width() * c + viewSize.height() * s, viewSize.width() * s + viewSize.height() * c};
}

QRectF MapCamera::pixelBounds() const {
  const QPointF c = projectedCenter();
  const QSizeF r = rotatedSize();
  const double left = std::floor(c.x() - r.width() / 2), top = std::floor(c.y() - r.height() / 2);
  const double right = std::floor(c.x() + r.width() / 2), bottom = std::floor(c.y() + r.height() / 2);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF MapCamera::worldToScreen(const QPointF& w) const {
  const QPointF d = w - projectedCenter();
  const double a = rotation * kPi / 180, c = std::cos(a), s = std::sin(a);
  // Screen y points down, so this turns clockwise: at 90 degrees a point 10 pixels east of the
  // centre appears 10 pixels below it.
  return QPointF(viewSize.width() / 2 + d.x() * c - d.y() * s, viewSize.height() / 2 + d.x() * s + d.y() * c);
}

QPointF MapCamera::toScreen(const LatLng& p) const { return worldToScreen(project(p, zoom)); }

QPointF MapCamera::screenToWorld(const QPointF& screen) const {
  const double dx = screen.x() - viewSize.width() / 2, dy = screen.y() - viewSize.height() / 2;
  const double a = rotation * kPi / 180, c = std::cos(a), s = std::sin(a);
  // The inverse rotation of worldToScreen; change the signs in both or round trips break.
  return projectedCenter() + QPointF(dx * c + dy * s, -dx * s + dy * c);
}

LatLng MapCamera::fromScreen(const QPointF& screen) const { return unproject(screenToWorld(screen), zoom); }

MapCamera MapCamera::withWorldAt(const QPointF& worldPx, const QPointF& screen) const {
  const QPointF now = screenToWorld(screen);
  MapCamera out = *this;
  // Moving the centre shifts every screen point by the same world offset, so the difference needs
  // no rotation of its own.
  out.center = unproject(projectedCenter() + (worldPx - now), zoom);
  return out;
}

MapCamera MapCamera::zoomedAbout(double delta, const QPointF& screen) const {
  // Must be read at the old zoom, since the same screen point shows another place once the zoom
  // changes.
  const LatLng anchor = fromScreen(screen);
  MapCamera out = *this;
  out.zoom = zoom + delta;
  return out.withWorldAt(project(anchor, out.zoom), screen);
}

MapCamera constrainCamera(const MapCamera& camera, const CameraConstraints& k) {
  MapCamera out = camera;
  // Checked before clamping, because std::clamp lets NaN through.
  if (!std::isfinite(out.zoom)) out.zoom = k.minZoom;
  // std::clamp needs an upper limit no lower than the lower one; with min 5 and max 3 the zoom
  // becomes 5.
  out.zoom = std::clamp(out.zoom, k.minZoom, std::max(k.minZoom, k.maxZoom));
  if (!std::isfinite(out.center.latitude)) out.center.latitude = 0;
  if (!std::isfinite(out.center.longitude)) out.center.longitude = 0;
  out.center.latitude = std::clamp(out.center.latitude, -MapCamera::kMaxLatitude, MapCamera::kMaxLatitude);
  // Wraps into -180 .. 180, so 190 becomes -170. The bounds below are compared with this wrapped
  // value.
  out.center.longitude = std::remainder(out.center.longitude, 360.0);
  if (out.center.longitude == -180) out.center.longitude = 180;  // one name for the antimeridian
  if (k.centerBounds) {
    out.center.latitude = std::clamp(out.center.latitude, k.centerBounds->southWest.latitude,
                                     k.centerBounds->northEast.latitude);
    out.center.longitude = std::clamp(out.center.longitude, k.centerBounds->southWest.longitude,
                                      k.centerBounds->northEast.longitude);
  }
  return out;
}

MapCamera fitCamera(const LatLngBounds& bounds, const QSizeF& viewSize, const QMarginsF& padding,
                    const CameraConstraints& constraints, double rotation) {
  const QPointF sw = MapCamera::project(bounds.southWest, 0), ne = MapCamera::project(bounds.northEast, 0);
  const double w0 = std::abs(ne.x() - sw.x()), h0 = std::abs(sw.y() - ne.y());
  // At least one pixel remains when the padding fills the view, which keeps the logarithms finite.
  const double availW = std::max(1.0, viewSize.width() - padding.left() - padding.right());
  const double availH = std::max(1.0, viewSize.height() - padding.top() - padding.bottom());
  double zoom = constraints.maxZoom;
  if (w0 > 0 || h0 > 0) {
    // Sizes double per zoom level, so log2 of the ratio is the zoom that fits. A box 2 pixels wide
    // at zoom 0 fits 1024 pixels at zoom 9; the smaller of the two axes' zooms wins.
    const double zx = w0 > 0 ? std::log2(availW / w0) : constraints.maxZoom;
    const double zy = h0 > 0 ? std::log2(availH / h0) : constraints.maxZoom;
    zoom = std::min(zx, zy);
  }
  zoom = std::clamp(zoom, constraints.minZoom, std::max(constraints.minZoom, constraints.maxZoom));
  // Averaged in projected space, because Mercator stretches latitude and the mean latitude would
  // sit off the middle on screen.
  const QPointF mid = (MapCamera::project(bounds.southWest, zoom) + MapCamera::project(bounds.northEast, zoom)) / 2;
  // The padded area's centre lies off the view's centre by half the padding difference.
  const QPointF shift((padding.right() - padding.left()) / 2, (padding.bottom() - padding.top()) / 2);
  MapCamera cam;
  cam.zoom = zoom;
  cam.viewSize = viewSize;
  cam.rotation = rotation;
  cam.center = MapCamera::unproject(mid + shift, zoom);
  return constrainCamera(cam, constraints);
}

}  // namespace tilvex
