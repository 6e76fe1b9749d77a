#pragma once
// The painted tokens of the map markers: the courier pin with its badges, the restaurant
// square, the delivery point disc and the grid of route stop numbers. Drawn in Manrope at
// fixed pixel sizes (no text scaling), into the fixed boxes the marker layer gives them.

#include "features/map/courier_appearance.h"
#include "features/map/map_camera_rules.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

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
  QImage render(double pixelRatio = 2) const;
};
