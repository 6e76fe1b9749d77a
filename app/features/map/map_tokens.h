#pragma once
// The painted tokens of the map markers: the courier pin with its badges, the restaurant
// square, the delivery point disc and the grid of route stop numbers. Drawn in Manrope at
// fixed pixel sizes (no text scaling), into the fixed boxes the marker layer gives them.

#include "features/map/courier_appearance.h"
#include "features/map/map_camera_rules.h"
#include "tilvex/view/map_overlays.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

struct MapMetrics {
  MapDetail detail = MapDetail::neighborhood;
  double tokenSize(bool grown, double growth) const;
  double pointerHeight(bool grown, double growth) const;
  double framePadding(bool grown, double growth) const;
  double tokenTopFromTip(bool grown, double growth) const;
};

namespace map_tokens {
inline constexpr QSizeF kCourierBox{44, 48};
inline constexpr double kCourierTipY = 42;
// Height above the pin's tip of a courier name label's bottom when not lifted.
double courierNameBottomAbove(const MapMetrics& metrics, bool grown, double growth);
// The count's pixel size on a head of diameter b, or none when no count is drawn.
std::optional<int> courierCountSize(double b, const QString& text);
}  // namespace map_tokens

// The six inputs of a courier pin; a pin repaints only when one of them changes.
struct CourierPainter {
  MapMetrics metrics;
  QColor color;
  long long packageCount = 0;
  bool grown = false;
  std::optional<double> heading;
  double growth = 1;
  void paint(QPainter& painter) const;
  bool shouldRepaint(const CourierPainter& previous) const;
};

struct CourierMapToken {
  MapMetrics metrics;
  CourierAppearance appearance;
  long long packageCount = 0;
  long long unreadCount = 0;
  bool grown = false;
  double growth = 1;
  std::optional<double> heading;
  std::optional<int> rank;
  QImage render(double pixelRatio = 2) const;
};

struct RestaurantMapToken {
  long long waitingCount = 0;
  int alertLevel = 0;
  bool focused = false;
  bool emphasized = false;
  bool half = false;
  double scale() const;
  QImage render(double pixelRatio = 2) const;  // a 22 x 22 box (the check badge may reach beyond it)
};

struct DestinationMapToken {
  double size = 10;
  bool selected = false;
  QString number;
  QImage render(double pixelRatio = 2) const;
};

namespace delivery_point {
double sizeFor(bool emphasized, bool half, bool hasStopNumber);
QString insideNumber(bool emphasized, const QString& numberText, std::optional<int> stopNumber, bool routeNumbered);
QString besideNumber(bool emphasized, const QString& numberText, std::optional<int> stopNumber, bool routeNumbered);
}  // namespace delivery_point

struct StopNumberStack {
  std::vector<int> numbers;
  bool pickup = false;
  static QSizeF gridSize(int count);
  QSizeF box() const;  // the image's box, in screen pixels
  QImage render(double pixelRatio = 2) const;
};

// The name label over a courier pin: the short name and, when grown, its load over the
// capacity. Drawn into a 154 x 120 box whose bottom centre is the map point.
struct CourierMapName {
  QString fullName;
  long long packageCount = 0;
  long long capacity = 3;
  MapMetrics metrics;
  bool grown = false;
  double growth = 1;
  double opacity = 1;
  double lift = 0;
  static double bottomAbove(const MapMetrics& metrics, bool grown, double growth) {
    return map_tokens::courierNameBottomAbove(metrics, grown, growth);
  }
  static constexpr QSizeF kBox{154, 120};
  // The box the label is drawn in: kBox, or taller at the top when the lift would carry
  // the plate out of it (the bottom centre stays on the map point).
  QSizeF box() const;
  QImage render(double pixelRatio = 2) const;
  // Where the white plate stands in the box.
  QRectF plate() const;
};

// The name label over a restaurant square, in a 150 x 128 box centred on the point.
struct RestaurantMapName {
  QString name;
  double scale = 1;
  double lift = 0;
  static constexpr QSizeF kBox{150, 128};
  // The box the label is drawn in: kBox, or taller by as much above as below when the
  // lift would carry the plate out of it (the centre stays on the map point).
  QSizeF box() const;
  QImage render(double pixelRatio = 2) const;
  // Where the white plate stands in the box.
  QRectF plate() const;
};

// What makes a token tappable: its spoken label and tooltip, the tap and long-press
// actions and the selected state. The map shows the tooltip and the click cursor over the
// token's box and runs the actions.
struct MapMarkerTarget {
  // The label is worked out when it is asked for (a hover, a screen reader), not at each
  // marker rebuild.
  std::function<QString()> labelOf;
  std::function<void()> onTap;
  std::function<void()> onLongPress;
  bool selected = false;
  QString member;  // the spot key of the record it stands for
  QString label() const { return labelOf ? labelOf() : QString(); }
};

// A delivery point: the disc (tappable, "destination-<id>") and, when the daily number
// does not stand inside it, the number to its right ("destination-number-<id>").
struct DeliveryPointMarker {
  QString id;
  QString label;
  QString numberText;
  std::optional<int> stopNumber;
  bool selected = false;
  bool related = false;
  bool half = false;
  bool routeNumbered = false;
  double lift = 0;
  bool emphasized() const { return selected || related; }
  double size() const { return delivery_point::sizeFor(emphasized(), half, stopNumber.has_value()); }
  QString insideNumber() const {
    return delivery_point::insideNumber(emphasized(), numberText, stopNumber, routeNumbered);
  }
  QString besideNumber() const {
    return delivery_point::besideNumber(emphasized(), numberText, stopNumber, routeNumbered);
  }
  // The beside number alone, its left edge at the image's left edge (none when empty).
  QImage renderBesideNumber(double pixelRatio = 2) const;
  // The box of the beside number's image, in screen pixels (empty when there is none).
  QSizeF besideNumberBox() const;
};

namespace map_tokens {
// The picked-point marker: a green box with a white pin above the caption "Seçilen
// konum", 140 x 60, standing wholly above the point.
QImage selectedPointPin(double pixelRatio = 2);
// Rendered tokens are kept by their inputs, so a marker rebuild repaints only what changed.
// A cache key: the kind of token and a 64-bit hash of its inputs.
struct ImageKey {
  int kind = 0;
  size_t hash = 0;
  friend bool operator==(const ImageKey&, const ImageKey&) = default;
};
inline size_t qHash(const ImageKey& k, size_t seed = 0) { return ::qHash(k.hash, seed) ^ size_t(k.kind); }
QImage cachedImage(const ImageKey& key, const std::function<QImage()>& render);
// The same, painted only when the marker first comes into view: `size()` gives the image's
// box in screen pixels (what canvasSize gives for the box it paints into) and `render` the
// image at a pixel ratio; both are called only for a key not seen before, and `render` may
// run much later, so it keeps copies of what it reads. Markers that look alike share the
// one picture.
tilvex::MarkerPicturePtr findPicture(const ImageKey& key);
tilvex::MarkerPicturePtr storePicture(const ImageKey& key, const QSizeF& size, std::function<QImage(double)> render,
                                      const QRectF& plate = {});
template <class Size, class Render>
tilvex::MarkerPicturePtr cachedPicture(const ImageKey& key, Size&& size, Render&& render) {
  if (auto found = findPicture(key)) return found;
  return storePicture(key, size(), std::function<QImage(double)>(std::forward<Render>(render)));
}
// The same for a name label, with where its plate stands in its box (`plate()`, also
// called only for a key not seen before).
template <class Size, class Plate, class Render>
tilvex::MarkerPicturePtr cachedLabelPicture(const ImageKey& key, Size&& size, Plate&& plate, Render&& render) {
  if (auto found = findPicture(key)) return found;
  return storePicture(key, size(), std::function<QImage(double)>(std::forward<Render>(render)), plate());
}
// The screen size of a token image painted into `box` at a pixel ratio (whole device pixels).
QSizeF canvasSize(const QSizeF& box, double pixelRatio);
void clearImageCache();
}  // namespace map_tokens
