/*
 * Draws the map's markers, number stacks and name plates into transparent images, and caches the
 * finished pictures. Sizes are in logical pixels; canvas scales them by the device ratio, so the
 * painting code works in one unit. MapMetrics derives the courier pin's measures from a single
 * token size, which keeps pin, badges and name plate aligned. Each name plate has one layout
 * function that plate(), box() and render() share, so the reported geometry matches what is drawn.
 * Shadows and glows cover the whole shape and must be painted before its fill.
 */
#include "features/map/map_tokens.h"

#include "features/map/map_presentation.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kIndigo = theme::color(theme::indigo);
const QColor kRed = theme::color(theme::alert);
const QColor kTeal = theme::color(theme::restaurantAccent);
const QColor kBlue = theme::color(theme::markBlue);
const QColor kOffWhite = theme::color(theme::markOffWhite);

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
long long roundHalfAway(double v) { return static_cast<long long>(std::round(v)); }

QFont tokenFont(double pixelSize, int weight = 800) {
  QFont f(QString::fromLatin1(theme::fontFamily));
  // Pixel sizes are whole in QFont, so 8.5 becomes 9; the floor of 1 is there because Qt refuses
  // sizes of zero or less.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// Centred one-line text, scaled down about its centre so it never exceeds maxWidth.
void paintText(QPainter& p, const QString& text, const QPointF& centre, double maxWidth, const QFont& font,
               const QColor& color) {
  QFontMetricsF fm(font);
  // The floor of 1 keeps empty text from dividing by zero below. Text 24 wide with 18 allowed is
  // drawn at scale 0.75, while shorter text keeps its size.
  const double w = std::max(fm.horizontalAdvance(text), 1.0);
  const double scale = std::min(1.0, maxWidth / w);
  p.save();
  p.translate(centre);
  p.scale(scale, scale);
  p.setFont(font);
  p.setPen(color);
  const double h = fm.height() * 1.08;
  p.drawText(QRectF(-w / 2, -h / 2, w, h), Qt::AlignCenter, text);
  p.restore();
}

// Stacks three translucent copies of the shape, widest first, so the shade is densest near the
// edge. With blur 5 they reach 2.5, 1.67 and 0.83 px outward, and alpha 96 gives each a strength
// of 24. The pen is twice the reach because half of a stroke falls inside the outline.
void softShadow(QPainter& p, const QPainterPath& shape, int alpha, double dy, double blur) {
  const int layerAlpha = alpha / 4;  // each of the three layers a quarter, in whole steps
  for (int i = 3; i >= 1; --i) {
    const double grow = blur * i / 6.0;
    QPainterPath s = shape.translated(0, dy);
    QPainterPathStroker stroker;
    stroker.setWidth(grow * 2);
    p.fillPath(s.united(stroker.createStroke(s)), theme::withAlpha(theme::black, layerAlpha / 255.0));
  }
}

// The drop shadow of the tokens: black at alpha 96, 2 px down, blurred 5 px.
void dropShadow(QPainter& p, const QPainterPath& shape) { softShadow(p, shape, 96, 2, 5); }

// An indigo glow at 24 % spreading 3 px round a chosen token's shape.
void indigoGlow(QPainter& p, const QPainterPath& shape) {
  QColor glow = kIndigo;
  glow.setAlphaF(0.24f);
  QPainterPathStroker stroker;
  stroker.setWidth(6);
  // Shape and stroke are united and filled once; filling them apart would darken the band where
  // they overlap.
  p.fillPath(shape.united(stroker.createStroke(shape)), glow);
}

// An indigo glow round a chosen token's shape, else its drop shadow.
void glowOrShadow(QPainter& p, const QPainterPath& shape, bool chosen) {
  if (chosen) {
    indigoGlow(p, shape);
  } else {
    dropShadow(p, shape);
  }
}

// The size is rounded to whole device pixels, so the image can differ slightly from the asked box;
// canvasSize gives the resulting logical size. The fill is needed because a new QImage holds
// uninitialised pixels.
QImage canvas(const QSizeF& size, double ratio) {
  QImage img((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(ratio);
  img.fill(Qt::transparent);
  return img;
}

void counterBadge(QPainter& p, const QPointF& topLeft, const QString& text, const QColor& color) {
  const QRectF disc(topLeft, QSizeF(20, 20));
  p.setPen(QPen(kOffWhite, 2));
  p.setBrush(color);
  // Inset by half the 2 px pen, so the outline ends exactly at the 20 px square.
  p.drawEllipse(disc.adjusted(1, 1, -1, -1));
  paintText(p, text, disc.center(), 18, tokenFont(text.size() <= 2 ? 10 : 8), Qt::white);
}

}  // namespace

// Growth moves the size linearly between two ends: 10 to 22 in overview, where the floor of 22
// beats 19, and 17 to 26 otherwise. At growth 0.5 that gives 16 and 21.5.
double MapMetrics::tokenSize(bool grown, double growth) const {
  const double a = detail == MapDetail::overview ? 10 : 17;
  if (!grown) return a;
  return a + (std::max(a + 9, 22.0) - a) * growth;
}

double MapMetrics::pointerHeight(bool grown, double growth) const {
  // Sizes 10 and 17 both end at 3, the first through the lower limit; 26 gives 4.16, rounded to 4.
  return std::clamp<double>(static_cast<double>(roundHalfAway(tokenSize(grown, growth) * 0.16)), 3, 5);
}

double MapMetrics::framePadding(bool grown, double growth) const { return tokenSize(grown, growth) > 18 ? 8 : 6; }

double MapMetrics::tokenTopFromTip(bool grown, double growth) const {
  // One pixel is taken off because the head overlaps its pointer by that much; paint places the
  // head's centre by the same rule. A size of 17 gives 17 + 3 - 1 = 19.
  return tokenSize(grown, growth) + pointerHeight(grown, growth) - 1;
}

namespace map_tokens {

double courierNameBottomAbove(const MapMetrics& metrics, bool grown, double growth) {
  return metrics.tokenTopFromTip(grown, growth) + 1;
}

// Gives the font size for the package count, or nothing when the head is under 17 and too small
// for text, as an ungrown overview pin is. For b = 17 the inner size is 13, and a short text works
// out at 7 but is raised to 9. For b = 26 the inner size is 17, giving 10 for a short text and 8
// for a longer one.
std::optional<int> courierCountSize(double b, const QString& text) {
  if (b < 17) return std::nullopt;
  double size = std::max(13.0, static_cast<double>(roundHalfAway(b * 0.64)));
  size = std::min(size, b - 4);
  const bool shortText = text.size() <= 2;
  long long s = roundHalfAway(size * (shortText ? 0.56 : 0.45));
  s = std::max<long long>(s, shortText ? 9 : 8);
  return static_cast<int>(std::min<long long>(s, 12));
}

}  // namespace map_tokens

bool CourierPainter::shouldRepaint(const CourierPainter& o) const {
  // Presence is compared first, so the other heading is read only when both exist. A NaN heading
  // differs from itself and therefore counts as a change.
  const bool headingSame = heading.has_value() == o.heading.has_value() && (!heading || *heading == *o.heading);
  // Only the detail of the metrics is compared, since the sizes used in paint depend on nothing
  // else in them.
  return !(metrics.detail == o.metrics.detail && color == o.color && packageCount == o.packageCount && grown == o.grown &&
           growth == o.growth && headingSame);
}

// Paints from back to front: halo and frame ring for a grown pin, pointer, head, count, then the
// heading tab. Everything is placed from the fixed tip, so a growing pin rises from its map point
// instead of drifting off it.
void CourierPainter::paint(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  const double width = map_tokens::kCourierBox.width();
  const double b = metrics.tokenSize(grown, growth);
  const double r = b / 2;
  const double h = metrics.pointerHeight(grown, growth);
  const QPointF tip(width / 2, map_tokens::kCourierTipY);
  const QPointF c(width / 2, map_tokens::kCourierTipY - h + 1 - r);
  // Radius of the frame around the head, also used to place the heading tab: 11.5 for a head of
  // 17, and 17 for a head of 26.
  const double R = (metrics.framePadding(grown, growth) + b) / 2;
  if (grown) {
    QColor halo = kIndigo;
    halo.setAlphaF(0.14f);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, R, R);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 2));
    p.drawEllipse(c, R - 1, R - 1);
  }
  // Half the width of the pointer's base, not the whole.
  const double w = std::clamp<double>(static_cast<double>(roundHalfAway(b * 0.13)), 3, 4);
  QPainterPath pointer;
  pointer.moveTo(tip.x() - w, tip.y() - h);
  pointer.lineTo(tip);
  pointer.lineTo(tip.x() + w, tip.y() - h);
  pointer.closeSubpath();
  p.fillPath(pointer, color);
  QPainterPath head;
  head.addEllipse(c, r, r);
  softShadow(p, head, 170 / 3, 1.5, 3);
  // A courier without packages gets a white head and shows its colour in the ring; otherwise the
  // head is filled with the colour.
  p.fillPath(head, packageCount < 1 ? QColor(Qt::white) : color);
  const double ring = metrics.detail == MapDetail::overview ? 1 : metrics.detail == MapDetail::street ? 2.5 : 2;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, ring));
  // Drawn half a pen inside the edge, so a thicker ring grows inward and the head keeps its
  // radius.
  p.drawEllipse(c, r - ring / 2, r - ring / 2);
  if (packageCount > 0) {
    const QString text = components::badgeText(packageCount);
    if (auto size = map_tokens::courierCountSize(b, text)) {
      paintText(p, text, c + QPointF(0, 0.4), b - 3, tokenFont(*size), map_presentation::mapCounterInk(color));
    }
  }
  // An infinite or NaN heading is skipped like an absent one, as it cannot be used as a rotation.
  if (heading && std::isfinite(*heading)) {
    const double across = std::clamp(0.4 * b, 7.0, 12.0);
    const double along = std::clamp(0.26 * b, 5.0, 8.0);
    p.save();
    p.translate(c);
    p.rotate(*heading);
    // The tab is laid out pointing up and then turned clockwise about the head by the heading in
    // degrees. Its centre lies R - across / 2 from the head's centre: for a head of 17, across is
    // 7, so the distance is 8 and the tab spans 5.5 to 10.5.
    const QRectF tab(-across / 2, -(R - across / 2) - along / 2, across, along);
    QPainterPath path;
    path.addRoundedRect(tab, 3, 3);
    softShadow(p, path, 138 / 3, 1, 2);
    p.fillPath(path, color);
    p.setPen(QPen(kOffWhite, 1));
    p.drawPath(path);
    p.restore();
  }
}

QImage CourierMapToken::render(double ratio) const {
  QImage img = canvas(map_tokens::kCourierBox, ratio);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(appearance.opacity);
  CourierPainter{metrics, appearance.color, packageCount, grown, heading, growth}.paint(p);
  // The appearance's opacity is for the pin alone; without this reset the badges would fade with
  // it.
  p.setOpacity(1);
  // Badges start 13 px above the head's top edge, so a 20 px badge overlaps the head's height by 7
  // px and follows the pin as it grows.
  const double top = map_tokens::kCourierTipY - metrics.tokenTopFromTip(grown, growth) - 13;
  if (unreadCount > 0) counterBadge(p, QPointF(0, top), components::badgeText(unreadCount), kRed);
  if (rank && *rank > 0) counterBadge(p, QPointF(map_tokens::kCourierBox.width() - 20, top), QString::number(*rank), kIndigo);
  return img;
}

// The first matching state wins, so a focused token that is also emphasized or half uses 1.8.
double RestaurantMapToken::scale() const {
  if (focused) return 1.8;
  if (emphasized) return 1.6;
  if (half) return 1.3;
  return 1;
}

QImage RestaurantMapToken::render(double ratio) const {
  QImage img = canvas(QSizeF(32, 32), ratio);  // the 22 px box at (0, 0) and room for the check badge
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = scale();
  // The side is capped at the 22 px box: scale 1.6 gives 21.44, while 1.8 would give 24.12 and
  // stops at 22. Corners and font still follow the uncapped scale.
  const double side = std::min(13.4 * s, 22.0);
  const QRectF square(11 - side / 2, 11 - side / 2, side, side);
  QPainterPath path;
  path.addRoundedRect(square, 4 * s, 4 * s);
  // every restaurant casts the shadow; the focused one also glows
  dropShadow(p, path);
  if (focused) indigoGlow(p, path);
  // An alert swaps the colours: a white number on red instead of a red number on white.
  p.fillPath(path, alertLevel >= 1 ? kRed : QColor(Qt::white));
  p.setPen(QPen(focused ? kIndigo : kTeal, 1.5));
  p.drawPath(path);
  const QString text = components::badgeText(waitingCount);
  paintText(p, text, square.center(), side - 2, tokenFont((text.size() <= 2 ? 9 : 7.5) * s),
            alertLevel >= 1 ? QColor(Qt::white) : kRed);
  if (focused) {
    // Only the focused scale reaches this line, so the badge starts at 13.4 * 1.8 / 2 + 6 = 18.06
    // and ends near 27, outside the 22 px box but inside the 32 px canvas.
    const double at = 13.4 * s / 2 + 6;
    const QRectF disc(at, at, 9, 9);
    p.setPen(QPen(kOffWhite, 1));
    p.setBrush(kIndigo);
    p.drawEllipse(disc);
    p.setPen(QPen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({disc.topLeft() + QPointF(2.4, 4.6), disc.topLeft() + QPointF(3.8, 6), disc.topLeft() + QPointF(6.6, 3.2)}));
  }
  return img;
}

QImage DestinationMapToken::render(double ratio) const {
  QImage img = canvas(QSizeF(size + 8, size + 8), ratio);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The margin of 4 px on each side leaves room for the 3 px glow of a selected token.
  const QRectF disc(4, 4, size, size);
  QPainterPath path;
  path.addEllipse(disc);
  glowOrShadow(p, path, selected);
  p.fillPath(path, kBlue);
  p.setPen(QPen(selected ? kIndigo : kOffWhite, 1.5));
  p.drawPath(path);
  if (!number.isEmpty()) paintText(p, number, disc.center(), size - 6, tokenFont(12), Qt::white);
  return img;
}

namespace delivery_point {

// Emphasis gives 34 whatever else is set. The half state lies midway between the base and 34: 31
// with a stop number, 22 without.
double sizeFor(bool emphasized, bool half, bool hasStopNumber) {
  if (emphasized) return 34;
  const double base = hasStopNumber ? 28 : 10;
  return half ? base + (34 - base) / 2 : base;
}

// The checks are in order of priority: a numbered route leaves the marker empty, then a stop
// number is shown, and the point's own number appears only when the marker is emphasized.
QString insideNumber(bool emphasized, const QString& numberText, std::optional<int> stopNumber, bool routeNumbered) {
  if (routeNumbered) return {};
  if (stopNumber) return QString::number(*stopNumber);
  if (emphasized && !numberText.isEmpty()) return numberText;
  return {};
}

QString besideNumber(bool emphasized, const QString& numberText, std::optional<int> stopNumber, bool routeNumbered) {
  // The number is written beside the marker only when the inside does not already show it. With
  // number "12", stop 3 gives "3" inside and "12" beside; an emphasized point without a stop has
  // "12" inside and nothing beside.
  return insideNumber(emphasized, numberText, stopNumber, routeNumbered) == numberText ? QString() : numberText;
}

}  // namespace delivery_point

QSizeF StopNumberStack::gridSize(int count) {
  const auto [columns, rows] = map_presentation::stopNumberGrid(count);
  const double cell = count <= 1 ? 32 : 16;
  // Gaps of 2 px lie between cells only, so two columns in one row measure 34 by 16.
  return QSizeF(columns * cell + (columns - 1) * 2, rows * cell + (rows - 1) * 2);
}

QSizeF StopNumberStack::box() const {
  const QSizeF grid = gridSize(static_cast<int>(numbers.size()));
  // A pickup stack stands at the left of a box made wide enough that the box's centre falls to the
  // right of the badges. A single number gives (32 + 14.72) * 2 = 93.44 wide, with its badge from
  // 2 to 34 and the centre at 46.72.
  return pickup ? QSizeF((grid.width() + 14.72) * 2, grid.height() + 4) : QSizeF(grid.width() + 4, grid.height() + 4);
}

QImage StopNumberStack::render(double ratio) const {
  const int count = static_cast<int>(numbers.size());
  const QSizeF grid = gridSize(count);
  const QSizeF box = this->box();
  QImage img = canvas(box, ratio);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const auto [columns, rows] = map_presentation::stopNumberGrid(count);
  (void)rows;
  const bool alone = count <= 1;
  const double cell = alone ? 32 : 16;
  const QPointF origin = pickup ? QPointF(2, 2) : QPointF((box.width() - grid.width()) / 2, 2);
  for (int i = 0; i < count; ++i) {
    // Numbers fill the grid row by row from the left, in the order of the list.
    const int col = i % columns, row = i / columns;
    const QRectF badge(origin + QPointF(col * (cell + 2), row * (cell + 2)), QSizeF(cell, cell));
    QPainterPath path;
    if (pickup) {
      const double radius = alone ? 5 : 2.5;
      path.addRoundedRect(badge, radius, radius);
    } else {
      path.addEllipse(badge);
    }
    dropShadow(p, path);
    p.fillPath(path, pickup ? kTeal : kBlue);
    p.setPen(QPen(kOffWhite, alone ? 2 : 1));
    p.drawPath(path);
    paintText(p, QString::number(numbers[static_cast<size_t>(i)]), badge.center(), cell - (alone ? 6 : 3),
              tokenFont(alone ? 20 : 10), Qt::white);
  }
  return img;
}

namespace {

const QColor kInk = theme::color(theme::listInk);
const QColor kLine = theme::color(theme::mapLine);

void namePlate(QPainter& p, const QRectF& plate, const QColor& border) {
  QPainterPath path;
  // Moved in by half a pixel so that the 1 px border stays within the plate and falls on whole
  // pixels.
  path.addRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.fillPath(path, Qt::white);
  p.setPen(QPen(border, 1));
  p.drawPath(path);
}

}  // namespace

namespace {

// The courier name plate's parts: the fonts, the shown texts and where they stand.
struct CourierPlate {
  QFont nameFont, countFont;
  QString shown, count;
  double textWidth = 0, countWidth = 0;
  QRectF plate;
  QSizeF box;
  static constexpr double padX = 5, padY = 2.5, gap = 4;
};

// Room kept above a lifted plate, so its border and antialiasing are not cut.
constexpr double kPlateHeadroom = 1;

// Measures the texts first and then places the plate upward from the box's bottom edge, which is
// the map point. The font, its letter spacing included, must be complete before measuring, or the
// widths would not match the drawn text.
CourierPlate courierPlate(const CourierMapName& n) {
  CourierPlate c;
  c.nameFont = tokenFont(n.grown ? 8.5 + 0.75 * n.growth : 8.5, 600);
  c.nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.38);
  c.countFont = tokenFont(8, 800);
  const QString label = map_presentation::courierMapLabel(n.fullName);
  if (n.grown) c.count = QString::number(n.packageCount) + u'/' + QString::number(n.capacity);
  const QFontMetricsF nm(c.nameFont), cm(c.countFont);
  // The width includes the gap before the count, so an empty count takes no room at all.
  c.countWidth = c.count.isEmpty() ? 0 : cm.horizontalAdvance(c.count) + CourierPlate::gap;
  // The name gets what the 142 px limit leaves: with a count 24 px wide plus its gap of 4, that is
  // 142 - 10 - 28 = 104, and a longer name ends in an ellipsis.
  const double maxText = 142 - 2 * CourierPlate::padX - c.countWidth;
  c.shown = nm.elidedText(label, Qt::ElideRight, maxText);
  c.textWidth = nm.horizontalAdvance(c.shown);
  const double plateWidth = std::min(142.0, c.textWidth + c.countWidth + 2 * CourierPlate::padX);
  const double plateHeight = std::max(nm.height(), cm.height()) + 2 * CourierPlate::padY;
  // the plate's lower edge above the box's bottom (the map point)
  const double above = CourierMapName::bottomAbove(n.metrics, n.grown, n.growth) + n.lift;
  c.box = CourierMapName::kBox;
  // A lifted or taller plate only raises the box's height; the width stays fixed and the map point
  // stays at the bottom.
  c.box.setHeight(std::max(c.box.height(), std::ceil(above + plateHeight + kPlateHeadroom)));
  const double bottom = c.box.height() - above;
  c.plate = QRectF((c.box.width() - plateWidth) / 2, bottom - plateHeight, plateWidth, plateHeight);
  return c;
}

// A restaurant name plate and the box it is drawn in, centred on the map point.
struct RestaurantPlate {
  QRectF plate;
  QSizeF box;
};

RestaurantPlate restaurantPlate(const RestaurantMapName& n) {
  const QFontMetricsF fm(tokenFont(10, 600));
  const double padX = 5, padY = 2.5;
  const QSizeF base = RestaurantMapName::kBox;
  // Limits the plate to 2 px less than the box, which leaves a pixel free on each side for a long
  // name.
  const double textWidth = std::min(fm.horizontalAdvance(n.name), base.width() - 2 * padX - 2);
  const double plateWidth = textWidth + 2 * padX;
  const double plateHeight = fm.height() + 2 * padY;
  // the plate's lower edge above the centre (the map point)
  const double above = n.scale * 13.4 / 2 + 2 + n.lift;
  // The box grows equally above and below, though the plate needs room only above, because the map
  // point has to stay at its centre.
  const double half = std::max(base.height() / 2, std::ceil(above + plateHeight + kPlateHeadroom));
  RestaurantPlate r;
  r.box = QSizeF(base.width(), 2 * half);
  r.plate = QRectF((base.width() - plateWidth) / 2, half - above - plateHeight, plateWidth, plateHeight);
  return r;
}

}  // namespace

QRectF CourierMapName::plate() const { return courierPlate(*this).plate; }

QSizeF CourierMapName::box() const { return courierPlate(*this).box; }

QImage CourierMapName::render(double ratio) const {
  const CourierPlate c = courierPlate(*this);
  QImage img = canvas(c.box, ratio);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity);
  const QRectF& plate = c.plate;
  namePlate(p, plate, grown ? kIndigo : kLine);
  p.setFont(c.nameFont);
  p.setPen(kInk);
  // The extra pixel is slack for fractional widths, since drawText clips text that exceeds its
  // rectangle.
  p.drawText(QRectF(plate.left() + c.padX, plate.top(), c.textWidth + 1, plate.height()),
             Qt::AlignVCenter | Qt::AlignLeft, c.shown);
  if (!c.count.isEmpty()) {
    p.setFont(c.countFont);
    p.setPen(kIndigo);
    p.drawText(QRectF(plate.left() + c.padX + c.textWidth + c.gap, plate.top(), c.countWidth, plate.height()),
               Qt::AlignVCenter | Qt::AlignLeft, c.count);
  }
  return img;
}

QRectF RestaurantMapName::plate() const { return restaurantPlate(*this).plate; }

QSizeF RestaurantMapName::box() const { return restaurantPlate(*this).box; }

QImage RestaurantMapName::render(double ratio) const {
  const RestaurantPlate laid = restaurantPlate(*this);
  QImage img = canvas(laid.box, ratio);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = tokenFont(10, 600);
  const double padX = 5;
  const QRectF plate = laid.plate;
  const double textWidth = plate.width() - 2 * padX;
  namePlate(p, plate, kLine);
  p.setFont(font);
  p.setPen(kInk);
  // A name too long for the plate is cut at the padding, without an ellipsis. The text rectangle
  // below is 40 px wider than the plate's text, so this clip decides where the name ends.
  p.setClipRect(plate.adjusted(padX, 0, -padX, 0));
  p.drawText(QRectF(plate.left() + padX, plate.top(), textWidth + 40, plate.height()), Qt::AlignVCenter | Qt::AlignLeft,
             name);
  return img;
}

QSizeF DeliveryPointMarker::besideNumberBox() const {
  const QString text = besideNumber();
  if (text.isEmpty()) return {};
  const QFontMetricsF fm(tokenFont(11, 800));
  // The margins make room for the halo: the text starts at 1, so its copy shifted left begins at
  // 0, and the added height gives a pixel above and below.
  return QSizeF(fm.horizontalAdvance(text) + 4, fm.height() + 2);
}

QImage DeliveryPointMarker::renderBesideNumber(double ratio) const {
  const QString text = besideNumber();
  if (text.isEmpty()) return {};
  const QFont font = tokenFont(11, 800);
  const QSizeF box = besideNumberBox();
  QImage img = canvas(box, ratio);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  const QRectF at(1, 0, box.width() - 2, box.height());
  // a one-pixel halo on all four sides, then the number
  p.setPen(kOffWhite);
  // The four shifted copies go first, because the blue number must cover their middle and leave
  // only the rim visible.
  for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
    p.drawText(at.translated(d), Qt::AlignVCenter | Qt::AlignLeft, text);
  p.setPen(kBlue);
  p.drawText(at, Qt::AlignVCenter | Qt::AlignLeft, text);
  return img;
}

namespace map_tokens {

// Pin box and caption plate are both centred on x = 70, the middle of the 140 px canvas, so the
// caption may change its width without shifting the pin.
QImage selectedPointPin(double ratio) {
  QImage img = canvas(QSizeF(140, 60), ratio);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // the pin box
  const QRectF box(70 - 16, 2, 32, 32);
  QPainterPath path;
  path.addRoundedRect(box, 8, 8);
  dropShadow(p, path);
  p.fillPath(path, theme::color(theme::brand));
  p.setPen(QPen(Qt::white, 2));
  p.drawPath(path);
  // a white location pin, 21 px
  const QPointF c = box.center();
  QPainterPath pin;
  pin.moveTo(c + QPointF(0, 9));
  pin.cubicTo(c + QPointF(-3, 5), c + QPointF(-7, 1), c + QPointF(-7, -3));
  // Qt measures angles counterclockwise from the right, so 180 with a sweep of -180 runs from the
  // left over the top to the right. The arc's ends at (-7, -3) and (7, -3) meet the two curves,
  // which closes the outline.
  pin.arcTo(QRectF(c.x() - 7, c.y() - 10, 14, 14), 180, -180);
  pin.cubicTo(c + QPointF(7, 1), c + QPointF(3, 5), c + QPointF(0, 9));
  p.fillPath(pin, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::color(theme::brand));
  // The hole sits at the centre of the arc, 3 px above the box's centre.
  p.drawEllipse(c + QPointF(0, -3), 2.6, 2.6);
  // the caption plate
  const QFont font = tokenFont(10, 700);
  const QFontMetricsF fm(font);
  const QString caption = QStringLiteral("Seçilen konum");
  const double w = fm.horizontalAdvance(caption) + 12;
  const QRectF plate(70 - w / 2, 38, w, 18);
  QPainterPath platePath;
  platePath.addRoundedRect(plate, 4, 4);
  softShadow(p, platePath, 60, 1, 3);
  p.fillPath(platePath, Qt::white);
  p.setFont(font);
  p.setPen(kInk);
  p.drawText(plate, Qt::AlignCenter, caption);
  return img;
}

namespace {
QHash<ImageKey, QImage>& imageCache() {
  static QHash<ImageKey, QImage> cache;
  return cache;
}
}  // namespace

// Runs render only on a miss, so the key must hold everything the picture depends on, the device
// ratio included; otherwise a stale image comes back.
QImage cachedImage(const ImageKey& key, const std::function<QImage()>& render) {
  auto& cache = imageCache();
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  // The whole cache is emptied once it has passed 6000 entries. Images already handed out stay
  // valid, because QImage shares its pixels by reference count.
  if (cache.size() > 6000) cache.clear();
  QImage img = render();
  cache.insert(key, img);
  return img;
}

namespace {
// Pictures kept in two generations: when the newer one is full it becomes the older one,
// and a picture found only in the older one moves back into the newer. Pictures in use
// stay found however many others come and go (couriers turning make new pins all day);
// only those unused for a whole generation are dropped.
struct PictureCache {
  // The limit holds for each generation, so at most 20000 entries are kept in both together.
  static constexpr qsizetype kGeneration = 10000;
  QHash<ImageKey, tilvex::MarkerPicturePtr> newer, older;
};
PictureCache& pictureCache() {
  static PictureCache cache;
  return cache;
}
void keepPicture(const ImageKey& key, tilvex::MarkerPicturePtr picture) {
  auto& cache = pictureCache();
  if (cache.newer.size() >= PictureCache::kGeneration) {
    // The previous older generation is dropped here, with every picture that was not asked for
    // since the last change.
    cache.older = std::move(cache.newer);
    cache.newer = {};
  }
  cache.newer.insert(key, std::move(picture));
}
}  // namespace

tilvex::MarkerPicturePtr findPicture(const ImageKey& key) {
  auto& cache = pictureCache();
  if (auto it = cache.newer.constFind(key); it != cache.newer.constEnd()) return *it;
  auto it = cache.older.find(key);
  if (it == cache.older.end()) return nullptr;
  tilvex::MarkerPicturePtr picture = std::move(*it);
  // The entry is erased before keepPicture runs, because that call may replace the whole older map
  // and leave the iterator dangling.
  cache.older.erase(it);
  keepPicture(key, picture);
  return picture;
}

tilvex::MarkerPicturePtr storePicture(const ImageKey& key, const QSizeF& size, std::function<QImage(double)> render,
                                      const QRectF& plate) {
  auto picture = std::make_shared<const tilvex::MarkerPicture>(size, std::move(render), plate);
  // A picture already in the newer generation under this key is replaced.
  keepPicture(key, picture);
  return picture;
}

QSizeF canvasSize(const QSizeF& box, double ratio) { return QSizeF((box * ratio).toSize()) / ratio; }

void clearImageCache() {
  imageCache().clear();
  pictureCache() = {};
}

}  // namespace map_tokens
