/*
 * Draws the small help scenes for dispatch settings: a fixed street background with a list of JSON
 * shapes on top. paint scales the painter to drawing units, so the sizes and widths in the helpers
 * are in those units and not in pixels. drawShape picks a branch by the shape's kind and reads its
 * members leniently, with zero, empty or false for what is missing. Dashes are made as geometry by
 * H3HelpPainter::dashed, which works on straight pieces, so outlines that get dashed are built as
 * polygons.
 */
#include "features/dispatch/h3_help_painter.h"

#include "core/data.h"
#include "kit/theme.h"

#include <QPainter>

#include <cmath>

namespace json = boost::json;

namespace {

QColor rgba(QRgb rgb, double alpha = 1.0) {
  QColor c = QColor::fromRgb(rgb);
  c.setAlphaF(float(alpha));
  return c;
}

// A value that is not an array gives the origin, and a missing or non-numeric coordinate gives 0,
// so [12] reads as (12, 0).
QPointF pointOf(const json::value& v) {
  const json::array* a = v.if_array();
  if (!a) return {};
  auto coord = [&](std::size_t i) -> double {
    if (i >= a->size()) return 0.0;
    const json::value& x = (*a)[i];
    if (x.is_int64()) return double(x.get_int64());
    if (x.is_uint64()) return double(x.get_uint64());
    if (x.is_double()) return x.get_double();
    return 0.0;
  };
  return {coord(0), coord(1)};
}

// Entries are kept one for one; a malformed point becomes the origin instead of being dropped.
std::vector<QPointF> pointsOf(const json::value& v) {
  std::vector<QPointF> out;
  if (const json::array* a = v.if_array())
    for (const json::value& p : *a) out.push_back(pointOf(p));
  return out;
}

double numberOf(const json::value& v) { return v.is_number() ? v.to_number<double>() : 0.0; }
bool isTrue(const json::value& v) { return v.is_bool() && v.get_bool(); }

QPainterPath polyline(const std::vector<QPointF>& points, bool closed) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  // Closing adds the line back to the first point as a path element when the ends differ, so
  // dashed() walks the last side too.
  if (closed) path.closeSubpath();
  return path;
}

// A circle as a closed polygon, so that it can be walked for dashes.
QPainterPath circle(QPointF c, double r) {
  QPainterPath path;
  // Steps of 5 degrees. The loop includes the last index, which lands on the starting angle and
  // closes the outline. addEllipse would not do here, because it stores curve control points and
  // dashed() would take those for corners.
  constexpr int kSteps = 72;
  for (int i = 0; i <= kSteps; ++i) {
    const double a = 2 * M_PI * i / kSteps;
    const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  return path;
}

QColor toneColor(const QString& tone) {
  if (tone == QLatin1String("sub")) return QColor(0x8E4EC6);
  if (tone == QLatin1String("alt")) return QColor(0x0091B8);
  return QColor(0x4C5FE0);
}
double toneOpacity(const QString& tone) {
  return tone == QLatin1String("sub") || tone == QLatin1String("alt") ? 0.2 : 0.16;
}

QPen pen(const QColor& color, double width) {
  QPen p(color, width);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

void stroke(QPainter& g, const QPainterPath& path, const QColor& color, double width) {
  g.strokePath(path, pen(color, width));
}

// A width of 0 leaves out the outline, and the outline colour then has no effect.
void disc(QPainter& g, QPointF c, double r, const QColor& fill, const QColor& outline, double width) {
  QPainterPath path;
  path.addEllipse(c, r, r);
  g.fillPath(path, fill);
  if (width > 0) stroke(g, path, outline, width);
}

// Text of a size in drawing units centred on a point.
void text(QPainter& g, QPointF at, const QString& t, double size, const QColor& color) {
  if (t.isEmpty()) return;
  QFont font(QString::fromLatin1(theme::fontFamily));
  // Pixel sizes are whole numbers, while the drawing asks for sizes such as 5.8. The text is laid
  // out at 100 pixels and the painter is scaled by size / 100, here 0.058, which keeps the
  // fraction.
  font.setPixelSize(100);
  font.setWeight(QFont::ExtraBold);
  const QFontMetricsF metrics(font);
  g.save();
  g.translate(at);
  g.scale(size / 100.0, size / 100.0);
  g.setFont(font);
  g.setPen(color);
  const double w = metrics.horizontalAdvance(t);
  // Line height 1: the box is the size high, the text centred in it.
  const QRectF box(-w / 2, -50, w, 100);
  g.drawText(box, Qt::AlignCenter, t);
  g.restore();
}

void newRing(QPainter& g, QPointF at) {
  stroke(g, H3HelpPainter::dashed(circle(at, 8.6), 1.6, 1.3), QColor(0x14161A), 0.7);
}

// Expects a JSON number, since get_double throws on other kinds; the caller checks is_number
// first. Whole doubles lose their fraction, so 3.0 prints as "3", and the 1e15 limit keeps the
// cast to qint64 in range.
QString countText(const json::value& v) {
  if (v.is_int64()) return QString::number(v.get_int64());
  if (v.is_uint64()) return QString::number(v.get_uint64());
  const double d = v.get_double();
  if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15) return QString::number(qint64(d));
  return QString::number(d);
}

// Each branch reads just the members its kind needs, and an unknown kind draws nothing. A new kind
// needs a branch here and an entry in H3HelpPainter::kinds().
void drawShape(QPainter& g, const json::object& s) {
  const QString kind = data::textOf(data::member(s, "kind"));
  const QPointF at = pointOf(data::member(s, "at"));
  const QColor blue(0x4C5FE0);
  if (kind == QLatin1String("band")) {
    stroke(g, polyline(pointsOf(data::member(s, "points")), false), rgba(0x4C5FE0, 0.18),
           numberOf(data::member(s, "width")));
  } else if (kind == QLatin1String("reach")) {
    disc(g, at, numberOf(data::member(s, "radius")), rgba(0x4C5FE0, 0.14), rgba(0x4C5FE0, 0.92), 0.6);
  } else if (kind == QLatin1String("edge")) {
    // The pen has round caps, which lengthen a dash by half the width at both ends: with a gap of
    // 2 and a width of 1.1, about 0.9 stays visible.
    stroke(g, H3HelpPainter::dashed(polyline(pointsOf(data::member(s, "points")), false), 3, 2), rgba(0x4C5FE0, 0.92),
           1.1);
  } else if (kind == QLatin1String("route")) {
    const QPainterPath line = polyline(pointsOf(data::member(s, "points")), false);
    const QColor color = rgba(0x0047B3, 250.0 / 255.0);
    if (isTrue(data::member(s, "dashed"))) {
      stroke(g, H3HelpPainter::dashed(line, 2.6, 1.8), color, 1.6);
    } else {
      // The wider white line goes first as a casing; under a blue line of width 2 it shows 0.8 on
      // either side.
      stroke(g, line, rgba(0xFFFFFF, 0.94), 3.6);
      stroke(g, line, color, 2);
    }
  } else if (kind == QLatin1String("gap")) {
    const QPainterPath line = polyline({pointOf(data::member(s, "from")), pointOf(data::member(s, "to"))}, false);
    stroke(g, H3HelpPainter::dashed(line, 1.4, 1.4), QColor(0x9A9DA5), 0.7);
  } else if (kind == QLatin1String("arrow")) {
    const QPointF from = pointOf(data::member(s, "from"));
    const QPointF to = pointOf(data::member(s, "to"));
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    // Equal end points would divide by zero, so the direction stays zero in that case.
    const QPointF u = length > 0 ? d / length : QPointF();
    // The arrow stops 7 units short of both points to leave room for the symbols there. From (0,
    // 0) to (30, 0) the shaft runs from x = 7 to 19.4 and the head from 19.4 to its tip at 23, 4.4
    // wide at the base.
    const QPointF tip = to - 7 * u;
    const QPointF base = tip - 3.6 * u;
    const QPointF side(-u.y() * 2.2, u.x() * 2.2);
    stroke(g, polyline({from + 7 * u, base}, false), blue, 1.4);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + side);
    head.lineTo(base - side);
    head.closeSubpath();
    g.fillPath(head, blue);
  } else if (kind == QLatin1String("courier")) {
    disc(g, at, 5, isTrue(data::member(s, "muted")) ? QColor(0x9A9DA5) : QColor(0xFF6A2C), Qt::white, 1.2);
    const json::value& count = data::member(s, "count");
    // The check is needed because countText throws on a value that is not a number; a courier
    // without a count is a plain disc.
    if (count.is_number()) text(g, at, countText(count), 5.8, Qt::white);
  } else if (kind == QLatin1String("restaurant")) {
    if (isTrue(data::member(s, "isNew"))) newRing(g, at);
    QPainterPath square;
    square.addRoundedRect(QRectF(at.x() - 4.5, at.y() - 4.5, 9, 9), 2.4, 2.4);
    g.fillPath(square, QColor(0x0E8574));
    stroke(g, square, Qt::white, 1.2);
  } else if (kind == QLatin1String("dropoff")) {
    if (isTrue(data::member(s, "isNew"))) newRing(g, at);
    disc(g, at, 3.4, QColor(0x0057B8), Qt::white, 1.2);
  } else if (kind == QLatin1String("label")) {
    const QString t = data::textOf(data::member(s, "text"));
    // The width is estimated from the number of characters, at 0.6 of the text size each plus 4.4
    // of padding: five characters give 5 * 3.12 + 4.4 = 20.
    const double w = t.size() * 5.2 * 0.6 + 4.4;
    QPainterPath box;
    box.addRoundedRect(QRectF(at.x() - w / 2, at.y() - 3.8, w, 7.6), 3.8, 3.8);
    g.fillPath(box, Qt::white);
    stroke(g, box, QColor(0xE4E1D9), 0.5);
    text(g, at, t, 5.2, QColor(0x14161A));
  } else if (kind == QLatin1String("area")) {
    const QString tone = data::textOf(data::member(s, "tone"));
    const QColor color = toneColor(tone);
    const QPainterPath polygon = polyline(pointsOf(data::member(s, "points")), true);
    QColor fill = color;
    if (isTrue(data::member(s, "dashed"))) {
      fill.setAlphaF(0.08f);
      g.fillPath(polygon, fill);
      stroke(g, H3HelpPainter::dashed(polygon, 3, 2), color, 0.8);
    } else {
      fill.setAlphaF(float(toneOpacity(tone)));
      g.fillPath(polygon, fill);
      stroke(g, polygon, color, 0.9);
    }
  } else if (kind == QLatin1String("cells")) {
    const double r = numberOf(data::member(s, "radius"));
    const QString tone = data::textOf(data::member(s, "tone"));
    const QString state = data::textOf(data::member(s, "state"));
    QPainterPath cells;
    // With the default odd-even rule, places where two cells overlap would be left unfilled; the
    // winding rule fills them once, so the translucent colour stays even.
    cells.setFillRule(Qt::WindingFill);
    for (const QPointF& c : pointsOf(data::member(s, "centers"))) {
      std::vector<QPointF> corners;
      // These angles put a corner straight above and below the centre; radius is the distance from
      // the centre to a corner.
      for (double deg : {-30.0, 30.0, 90.0, 150.0, 210.0, 270.0}) {
        const double a = deg * M_PI / 180.0;
        corners.emplace_back(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
      }
      // Each cell is a contour of its own, so its dashes start afresh at its first corner.
      cells.addPath(polyline(corners, true));
    }
    QColor color = toneColor(tone);
    // New cells get a faint fill and dark dashes, gone cells get grey dashes with no fill, and any
    // other state is drawn solid in its tone.
    if (state == QLatin1String("new")) {
      color.setAlphaF(0.08f);
      g.fillPath(cells, color);
      stroke(g, H3HelpPainter::dashed(cells, 1.6, 1.3), QColor(0x14161A), 0.6);
    } else if (state == QLatin1String("gone")) {
      stroke(g, H3HelpPainter::dashed(cells, 1.6, 1.3), QColor(0x9A9DA5), 0.6);
    } else {
      QColor fill = color;
      fill.setAlphaF(float(toneOpacity(tone)));
      g.fillPath(cells, fill);
      stroke(g, cells, color, 0.45);
    }
  } else if (kind == QLatin1String("stroke")) {
    stroke(g, polyline(pointsOf(data::member(s, "points")), isTrue(data::member(s, "closed"))), blue, 1.6);
  } else if (kind == QLatin1String("corner")) {
    disc(g, at, 3.2, Qt::white, blue, 1);
    text(g, at, data::textOf(data::member(s, "text")), 4.2, blue);
  } else if (kind == QLatin1String("pin")) {
    const QColor red(0xE5484D);
    // The given point is the tip of the pin, not its middle: y grows downwards, so the head sits
    // 7.6 above it.
    QPainterPath tail;
    tail.moveTo(at);
    tail.lineTo(at.x() - 3.2, at.y() - 6.2);
    tail.lineTo(at.x() + 3.2, at.y() - 6.2);
    tail.closeSubpath();
    g.fillPath(tail, red);
    const QPointF head(at.x(), at.y() - 7.6);
    disc(g, head, 4.2, red, Qt::white, 0.9);
    disc(g, head, 1.5, Qt::white, Qt::white, 0);
  } else if (kind == QLatin1String("mark")) {
    const bool ok = isTrue(data::member(s, "ok"));
    disc(g, at, 3.6, ok ? QColor(0x1EA672) : QColor(0xE5484D), Qt::white, 0.8);
    if (ok) {
      stroke(g, polyline({at + QPointF(-1.8, 0.072), at + QPointF(-0.432, 1.512), at + QPointF(1.872, -1.296)}, false),
             Qt::white, 1);
    } else {
      QPainterPath cross;
      cross.moveTo(at + QPointF(-1.44, -1.44));
      cross.lineTo(at + QPointF(1.44, 1.44));
      // Moving without drawing starts the second bar; a lineTo here would join the two.
      cross.moveTo(at + QPointF(1.44, -1.44));
      cross.lineTo(at + QPointF(-1.44, 1.44));
      stroke(g, cross, Qt::white, 1);
    }
  }
}

}  // namespace

const QStringList& H3HelpPainter::kinds() {
  static const QStringList list = {
      QStringLiteral("band"),    QStringLiteral("reach"),  QStringLiteral("edge"),    QStringLiteral("route"),
      QStringLiteral("gap"),     QStringLiteral("arrow"),  QStringLiteral("courier"), QStringLiteral("restaurant"),
      QStringLiteral("dropoff"), QStringLiteral("label"),  QStringLiteral("area"),    QStringLiteral("cells"),
      QStringLiteral("stroke"),  QStringLiteral("corner"), QStringLiteral("pin"),     QStringLiteral("mark")};
  return list;
}

// Walks each contour and emits the dashes as separate open pieces, with lengths in path units
// whatever the pen width. A line of length 10 with dash 3 and gap 2 gives 0 to 3 and 5 to 8.
// Points are joined by straight lines, so the input must hold no curves. A dash of 0 or less gives
// an empty path.
QPainterPath H3HelpPainter::dashed(const QPainterPath& path, double dash, double gap) {
  QPainterPath out;
  if (dash <= 0) return out;
  // Split the path into its contours (each starts at a moveTo).
  std::vector<std::vector<QPointF>> contours;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo() || contours.empty()) contours.emplace_back();
    contours.back().emplace_back(e.x, e.y);
  }
  for (const auto& points : contours) {
    if (points.empty()) continue;
    bool drawing = true;
    // Declared outside the segment loop so that a dash or gap carries on round a corner: with a
    // dash of 3 and a first side of 2, the remaining 1 is drawn along the next side.
    double left = dash;  // what is left of the current dash or gap
    out.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
      QPointF a = points[i - 1];
      const QPointF b = points[i];
      double segment = std::hypot(b.x() - a.x(), b.y() - a.y());
      // Repeated points have no direction; skipping them avoids a division by zero.
      if (segment <= 0) continue;
      const QPointF u = (b - a) / segment;
      while (segment > 1e-12) {
        const double step = std::min(left, segment);
        const QPointF next = a + u * step;
        if (drawing) out.lineTo(next);
        a = next;
        segment -= step;
        left -= step;
        // The tolerance absorbs rounding, so a tiny remainder does not count as more dash or gap
        // to walk.
        if (left <= 1e-9) {
          if (drawing && gap > 0) {
            drawing = false;
            left = gap;
          } else {
            drawing = true;
            left = dash;
            // The next dash starts where the gap ended. With no gap this is the end of the
            // previous dash, so the line looks unbroken.
            out.moveTo(a);
          }
        }
      }
    }
  }
  return out;
}

void H3HelpPainter::paint(QPainter& g, const QSizeF& size) const {
  g.save();
  g.setRenderHint(QPainter::Antialiasing);
  // Width and height are scaled separately, so a size with other proportions than the drawing
  // stretches the scene.
  g.scale(size.width() / kWidth, size.height() / kHeight);
  g.fillRect(QRectF(0, 0, kWidth, kHeight), QColor(0xFBFAF7));
  const QColor street(0xE4E1D9);
  stroke(g, polyline({{0, 15}, {100, 11}}, false), street, 3);
  stroke(g, polyline({{0, 47}, {100, 53}}, false), street, 3);
  stroke(g, polyline({{26, 0}, {22, 64}}, false), street, 3);
  stroke(g, polyline({{74, 0}, {78, 64}}, false), street, 3);
  // Without a scene the paper and the streets are still drawn. Shapes go on in list order, so
  // later ones cover earlier ones.
  if (scene_)
    for (const json::object& shape : scene_->shapes) drawShape(g, shape);
  g.restore();
}
