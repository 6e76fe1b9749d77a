/*
 * Draws a named line icon into a transparent pixmap and returns it as a QIcon. All shapes are
 * given on one 24 x 24 grid that the painter scales to the asked size, so a new icon needs only
 * another branch with grid coordinates. The branches share one round pen in the given colour and
 * start without a fill. A name that matches no branch gives a fully transparent icon of the same
 * size.
 */
#include "features/zones/zone_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace zone_icons {

QIcon icon(const QString& name, const QColor& color, int size) {
  const qreal ratio = 2;
  // The pixmap has twice the pixels per side but keeps its logical size: 18 gives 36 x 36 pixels,
  // on which the painter still works in 18 x 18 units. There a grid unit is 0.75 and the pen 1.5
  // units wide.
  QPixmap pm(QSize(size, size) * ratio);
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 24.0, size / 24.0);  // drawn on a 24 x 24 grid
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto circle = [&](double r) { p.drawEllipse(QPointF(12, 12), r, r); };
  if (name == QLatin1String("hand")) {
    QPainterPath path;
    // Each moveTo() lifts the pen, so the four fingers are separate strokes; the last one starts
    // the palm, which runs on to the thumb.
    path.moveTo(8, 13);
    path.lineTo(8, 6);
    path.moveTo(11, 12);
    path.lineTo(11, 4);
    path.moveTo(14, 12);
    path.lineTo(14, 5);
    path.moveTo(17, 13);
    path.lineTo(17, 8);
    path.moveTo(17, 13);
    path.cubicTo(17, 19, 14, 21, 11, 21);
    path.cubicTo(8, 21, 6, 19, 4, 15);
    path.lineTo(5.5, 13.5);
    path.lineTo(8, 15);
    p.drawPath(path);
  } else if (name == QLatin1String("pen")) {
    p.drawLine(QPointF(5, 19), QPointF(16, 8));
    p.drawPolyline(QPolygonF{QPointF(14, 6), QPointF(18, 10)});
    p.drawPolyline(QPolygonF{QPointF(5, 19), QPointF(4, 20), QPointF(8, 19)});
    p.drawLine(QPointF(16, 4), QPointF(20, 8));
  } else if (name == QLatin1String("plus_circle") || name == QLatin1String("minus_circle")) {
    circle(8.5);
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    if (name == QLatin1String("plus_circle")) p.drawLine(QPointF(12, 8), QPointF(12, 16));
  } else if (name == QLatin1String("sweep")) {
    p.drawLine(QPointF(14, 4), QPointF(10, 12));
    p.drawPolygon(QPolygonF{QPointF(6, 12), QPointF(15, 14), QPointF(13, 20), QPointF(4, 20)});
  } else if (name == QLatin1String("polyline")) {
    p.drawPolyline(QPolygonF{QPointF(4, 18), QPointF(9, 7), QPointF(15, 15), QPointF(20, 5)});
    // Filled only now, for the dots. The pen adds 1 to their radius, so they come out 2.6 wide
    // from centre to edge.
    p.setBrush(color);
    for (auto pt : {QPointF(4, 18), QPointF(9, 7), QPointF(15, 15), QPointF(20, 5)}) p.drawEllipse(pt, 1.6, 1.6);
  } else if (name == QLatin1String("gesture")) {
    QPainterPath path;
    path.moveTo(3, 15);
    path.cubicTo(6, 4, 9, 4, 10, 10);
    path.cubicTo(11, 17, 14, 19, 16, 13);
    path.cubicTo(17, 9, 19, 9, 21, 13);
    p.drawPath(path);
  } else if (name == QLatin1String("expand") || name == QLatin1String("contract")) {
    const bool out = name == QLatin1String("expand");
    p.drawRect(QRectF(8, 8, 8, 8));
    for (int sx : {-1, 1}) {
      for (int sy : {-1, 1}) {
        // For the corner sx = sy = 1, inner is (17, 17) and outer (21, 21). "expand" puts the tip
        // at (21, 21) with barbs to (18, 21) and (21, 18); "contract" puts it at (17, 17) with
        // barbs to (20, 17) and (17, 20), so the arrow points at the square.
        const QPointF inner(12 + sx * 5, 12 + sy * 5), outer(12 + sx * 9, 12 + sy * 9);
        const QPointF tip = out ? outer : inner;
        const QPointF from = out ? inner : outer;
        p.drawLine(from, tip);
        p.drawLine(tip, tip - QPointF(sx * (out ? 3 : -3), 0));
        p.drawLine(tip, tip - QPointF(0, sy * (out ? 3 : -3)));
      }
    }
  } else if (name == QLatin1String("undo")) {
    QPainterPath path;
    path.moveTo(9, 14);
    path.lineTo(4, 9);
    path.lineTo(9, 4);
    path.moveTo(4, 9);
    path.lineTo(14, 9);
    path.cubicTo(18, 9, 20, 12, 20, 14.5);
    path.cubicTo(20, 17, 18, 20, 14, 20);
    path.lineTo(10, 20);
    p.drawPath(path);
  } else if (name == QLatin1String("crop")) {
    for (int sx : {-1, 1}) {
      for (int sy : {-1, 1}) {
        const QPointF c(12 + sx * 8, 12 + sy * 7);
        p.drawLine(c, c - QPointF(sx * 4, 0));
        p.drawLine(c, c - QPointF(0, sy * 4));
      }
    }
  } else if (name == QLatin1String("layers")) {
    p.drawPolygon(QPolygonF{QPointF(12, 4), QPointF(21, 9), QPointF(12, 14), QPointF(3, 9)});
    // Only the visible lower edge of the second sheet, 4.5 below the first.
    p.drawPolyline(QPolygonF{QPointF(3, 13.5), QPointF(12, 18.5), QPointF(21, 13.5)});
  } else if (name == QLatin1String("globe")) {
    circle(9);
    p.drawEllipse(QPointF(12, 12), 4, 9);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
  } else if (name == QLatin1String("add_location") || name == QLatin1String("map")) {
    QPainterPath drop;
    drop.moveTo(12, 21);
    drop.cubicTo(8, 16, 5, 13, 5, 9.5);
    // Starts at the left end (5, 9.5) and, as a negative sweep runs clockwise, goes over the top
    // to (19, 9.5), where the second curve begins.
    drop.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
    drop.cubicTo(19, 13, 16, 16, 12, 21);
    p.drawPath(drop);
    if (name == QLatin1String("add_location")) {
      p.drawLine(QPointF(9, 9.5), QPointF(15, 9.5));
      p.drawLine(QPointF(12, 6.5), QPointF(12, 12.5));
    } else {
      p.drawEllipse(QPointF(12, 9.5), 2.2, 2.2);
    }
  } else if (name == QLatin1String("check_circle")) {
    circle(9);
    p.drawPolyline(QPolygonF{QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)});
  }
  // Painting has to end before the pixmap is handed on.
  p.end();
  return QIcon(pm);
}

}  // namespace zone_icons
