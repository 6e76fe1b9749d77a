/*
 * Turns hand-drawn strokes and clicked corners into zone outlines, and builds the JSON bodies for
 * changing a zone. A FreehandStroke collects screen and map points in step; finish() judges the
 * size on screen and simplifies the map points into a ring. The body builders first work out a
 * zone's effective cells with zoneCellIds() and then combine sets of cells. Those set operations
 * rely on sorted lists without duplicates, which sortedCells() provides.
 */
#include "features/zones/freehand.h"

#include "core/api.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace freehand {

namespace {

bool samePlace(const data::Point& a, const data::Point& b) {
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

std::vector<data::Point> clean(const std::vector<data::Point>& points) {
  std::vector<data::Point> out;
  out.reserve(points.size());
  for (const auto& p : points) {
    if (!validPoint(p)) continue;
    if (!out.empty() && samePlace(out.back(), p)) continue;
    out.push_back(p);
  }
  // The ring is kept open: a last point equal to the first is dropped, as the closing side is
  // implied.
  if (out.size() >= 2 && samePlace(out.back(), out.front())) out.pop_back();
  return out;
}

struct XY {
  double x, y;
};

double segmentDistance(const XY& p, const XY& a, const XY& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Both ends coincide for the closed ring that simplifyZonePath() passes in, so this case is met
  // on its first range; it also avoids a division by zero.
  if (dx == 0 && dy == 0) return std::hypot(p.x - a.x, p.y - a.y);
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  // Clamping keeps the nearest place on the segment itself. For a (0,0), b (10,0) and p (13,4), t
  // is 1.3 and becomes 1, so the distance is measured to b and is 5.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Kept indices in ascending order.
std::vector<std::size_t> douglasPeucker(const std::vector<XY>& pts, double tolerance) {
  const std::size_t n = pts.size();
  std::vector<char> keep(n, 0);
  // Must come before the next line, where n - 1 would wrap round for an empty list.
  if (n == 0) return {};
  keep[0] = keep[n - 1] = 1;
  // Holds the index ranges still to be split. Using a list in place of recursion keeps long
  // strokes from deepening the call stack.
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
  while (!stack.empty()) {
    const auto [s, e] = stack.back();
    stack.pop_back();
    // Starting at the tolerance means that only a point strictly farther away can split the range;
    // if none is, all points between its ends are dropped.
    double best = tolerance;
    std::size_t chosen = 0;
    bool found = false;
    for (std::size_t i = s + 1; i < e; ++i) {
      const double d = segmentDistance(pts[i], pts[s], pts[e]);
      if (d > best) {
        best = d;
        chosen = i;
        found = true;
      }
    }
    if (found) {
      keep[chosen] = 1;
      stack.emplace_back(s, chosen);
      stack.emplace_back(chosen, e);
    }
  }
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) out.push_back(i);
  }
  return out;
}

QString textAt(const json::value& v) { return data::textOf(v); }

// Keeps the order and duplicates of the input, so results go through sortedCells() before any set
// operation. Anything but an array gives an empty list.
CellIds textsOf(const json::value& list) {
  CellIds out;
  if (!list.is_array()) return out;
  out.reserve(list.get_array().size());
  for (const auto& v : list.get_array()) {
    QString t = textAt(v);
    if (!t.isEmpty()) out.push_back(std::move(t));
  }
  return out;
}

// Both inputs must be sorted and free of duplicates, as in subtract() below; set_union and
// set_difference give wrong results on unsorted ranges.
CellIds unite(const CellIds& a, const CellIds& b) {
  CellIds out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

CellIds subtract(const CellIds& a, const CellIds& b) {
  CellIds out;
  out.reserve(a.size());
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

bool contains(const CellIds& sorted, const QString& id) { return std::binary_search(sorted.begin(), sorted.end(), id); }

}  // namespace

// ---- drawing ------------------------------------------------------------------------------

bool validPoint(const data::Point& p) {
  return std::isfinite(p.latitude) && std::isfinite(p.longitude) && p.latitude >= -90 && p.latitude <= 90 &&
         p.longitude >= -180 && p.longitude <= 180;
}

std::vector<data::Point> cornerOutline(const std::vector<data::Point>& points) { return clean(points); }

std::vector<data::Point> simplifyZonePath(const std::vector<data::Point>& points) {
  const auto cleaned = clean(points);
  if (cleaned.size() < 3) return cleaned;
  double sum = 0;
  for (const auto& p : cleaned) sum += p.latitude;
  const double meanLat = sum / static_cast<double>(cleaned.size());
  // A degree of longitude shrinks with the cosine of the latitude. At a mean latitude of 60
  // degrees it counts as 55660 here, against 110540 for a degree of latitude, so distances in x
  // and y become comparable.
  const double c = std::cos(meanLat * M_PI / 180.0);
  std::vector<XY> projected;
  projected.reserve(cleaned.size() + 1);
  // Each start value is taken from the one declared before it, so the order of these declarations
  // matters: the minima begin at plus infinity and the maxima at minus infinity.
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  for (const auto& p : cleaned) {
    const XY q{p.longitude * 111320.0 * c, p.latitude * 110540.0};
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
    projected.push_back(q);
  }
  const double d = std::hypot(maxX - minX, maxY - minY);
  if (d == 0) return {cleaned.front()};
  // Repeating the first point closes the ring, so the side from the last point back to the first
  // is simplified too.
  projected.push_back(projected.front());
  double tolerance = 0.002 * d;
  auto kept = douglasPeucker(projected, tolerance);
  // The tolerance starts at 0.2% of the outline's diagonal and grows by 1.4 until few enough
  // points remain: for a diagonal of 1000 it runs 2, 2.8, 3.92 and so on. The extra one allows for
  // the closing point.
  while (kept.size() > static_cast<std::size_t>(kMaxSimplified + 1)) {
    tolerance *= 1.4;
    kept = douglasPeucker(projected, tolerance);
  }
  // Its index equals cleaned.size(), so it has to go before the indices are used on cleaned below.
  kept.pop_back();  // the closing point
  std::vector<data::Point> out;
  out.reserve(kept.size());
  for (auto i : kept) out.push_back(cleaned[i]);
  if (out.size() >= 3) return out;
  // Too little was left for an area, so three points spread along the stroke are taken instead:
  // with 7 points, n / 3 is 2 and the indices are 0, 2 and 4. As n is at least 3, they differ.
  const std::size_t n = cleaned.size();
  return {cleaned[0], cleaned[n / 3], cleaned[2 * (n / 3)]};
}

CornerClickAction cornerClickAction(const std::vector<QPointF>& corners, QPointF click) {
  auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
  // Closing is tested first, so it wins where the first and last corners are near each other, and
  // it still works when the corner limit has been reached.
  if (corners.size() >= 3 && distance(click, corners.front()) <= 12) return CornerClickAction::close;
  if (!corners.empty() && distance(click, corners.back()) < 6) return CornerClickAction::duplicate;
  return corners.size() < static_cast<std::size_t>(kMaxCorners) ? CornerClickAction::add : CornerClickAction::full;
}

bool cornerPressIsTap(QPointF press, QPointF release) {
  return std::hypot(press.x() - release.x(), press.y() - release.y()) < 8;
}

std::vector<data::Point> visibleRectangle(double north, double south, double east, double west) {
  // Insets each side by 15%, leaving the middle 70%: from south 40 to north 41 the rectangle spans
  // 40.15 to 40.85. The corners run south-west, south-east, north-east, north-west.
  const double e = (north - south) * 0.15;
  const double f = (east - west) * 0.15;
  return {{south + e, west + f}, {south + e, east - f}, {north - e, east - f}, {north - e, west + f}};
}

// The two lists start with one entry each and stay the same length; index i in both means the same
// moment of the stroke.
FreehandStroke::FreehandStroke(int pointer, QPointF screen, data::Point point)
    : pointer_(pointer), screen_{screen}, points_{point} {}

bool FreehandStroke::add(QPointF screen, data::Point point) {
  if (!std::isfinite(screen.x()) || !std::isfinite(screen.y())) return false;
  const QPointF last = screen_.back();
  // Moves shorter than 3 from the last stored position are ignored, and because that position
  // stays put, slow movement still adds up to a new point.
  if (std::hypot(screen.x() - last.x(), screen.y() - last.y()) < 3) return false;
  screen_.push_back(screen);
  points_.push_back(point);
  if (screen_.size() > static_cast<std::size_t>(kMaxStrokePoints)) {
    // Drop length−2, length−4, … down to 1: the first and the newest stay.
    std::vector<QPointF> s;
    std::vector<data::Point> p;
    const std::size_t n = screen_.size();
    s.reserve(n / 2 + 1);
    p.reserve(n / 2 + 1);
    for (std::size_t i = 0; i < n; ++i) {
      // Thins out both lists by about half, which makes room for the stroke to go on. With 7
      // points, indices 5, 3 and 1 go and 0, 2, 4 and 6 stay; with 6, indices 4 and 2 go. Testing
      // i against n - 2 first keeps the unsigned subtraction from wrapping.
      const bool dropped = i >= 1 && i <= n - 2 && ((n - 2 - i) % 2 == 0);
      if (dropped) continue;
      s.push_back(screen_[i]);
      p.push_back(points_[i]);
    }
    screen_ = std::move(s);
    points_ = std::move(p);
  }
  return true;
}

FreehandOutcome FreehandStroke::finish() const {
  FreehandOutcome tooSmall;
  if (screen_.size() < 3) return tooSmall;
  double minX = screen_.front().x(), maxX = minX, minY = screen_.front().y(), maxY = minY;
  for (const auto& s : screen_) {
    minX = std::min(minX, s.x());
    maxX = std::max(maxX, s.x());
    minY = std::min(minY, s.y());
    maxY = std::max(maxY, s.y());
  }
  const double w = maxX - minX, h = maxY - minY;
  // Measured on screen, so the zoom level does not matter: 100 by 8 fails on its short side, 15 by
  // 20 on its long side, and 15 by 30 passes.
  if (std::min(w, h) < 12 || std::max(w, h) < 24) return tooSmall;
  auto ring = simplifyZonePath(points_);
  // Needed despite the earlier count, because cleaning may have removed invalid or repeated map
  // points.
  if (ring.size() < 3) return tooSmall;
  return {FreehandOutcomeKind::area, std::move(ring)};
}

// ---- bodies -------------------------------------------------------------------------------

CellIds sortedCells(std::vector<QString> cells) {
  // Sorting comes first since std::unique removes only neighbouring duplicates.
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  return cells;
}

CellIds zoneCellIds(const json::object& zone) {
  std::vector<QString> fromCells;
  const auto& cells = data::member(zone, "cells");
  if (cells.is_array()) {
    fromCells.reserve(cells.get_array().size());
    for (const auto& c : cells.get_array()) {
      if (!c.is_object()) continue;
      QString id = textAt(data::member(c.get_object(), "h3Cell"));
      if (!id.isEmpty()) fromCells.push_back(std::move(id));
    }
  }
  // Explicit cell rows take precedence. Without any, the cells are base plus added minus removed:
  // base a, b with added c and removed b gives a, c.
  if (!fromCells.empty()) return sortedCells(std::move(fromCells));
  const CellIds base = sortedCells(textsOf(data::member(zone, "baseCells")));
  const CellIds added = sortedCells(textsOf(data::member(zone, "addedCells")));
  const CellIds removed = sortedCells(textsOf(data::member(zone, "removedCells")));
  return subtract(unite(base, added), removed);
}

json::array areasOf(const json::object& zone) {
  json::array list = data::rows(data::member(zone, "administrativeAreas"));
  if (!list.empty()) return list;
  const auto& single = data::member(zone, "administrativeArea");
  // A single area is used only when the list is empty, and is wrapped so callers handle one shape.
  if (single.is_object() && !single.get_object().empty()) return json::array{single};
  return {};
}

json::array pointsJson(const std::vector<data::Point>& points) {
  json::array out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(data::pointJson(p));
  return out;
}

json::array cellsJson(const CellIds& cells) {
  json::array out;
  out.reserve(cells.size());
  for (const auto& c : cells) {
    // The bytes need a named variable, because the view in the next line points into them.
    const QByteArray utf8 = c.toUtf8();
    out.emplace_back(json::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  }
  return out;
}

std::optional<json::object> drawnPieceInput(const json::object& zone, const std::vector<data::Point>& ring) {
  const CellIds cells = zoneCellIds(zone);
  // No body is built for a zone with too many cells to send along with a polygon; the caller has
  // to handle the empty result.
  if (cells.size() > kMaxCellsWithPolygon) return std::nullopt;
  json::object body;
  body["polygon"] = pointsJson(ring);
  json::array areas = areasOf(zone);
  if (!areas.empty()) body["administrativeAreas"] = std::move(areas);
  // The zone's present cells go in as additions to the drawn ring, so they are listed beside
  // whatever the new polygon covers.
  body["addedCells"] = cellsJson(cells);
  body["removedCells"] = json::array();
  return body;
}

json::object drawnPieceUnionInput(const json::object& zone, const json::object& piece) {
  json::object body;
  const auto& own = data::member(zone, "polygon");
  int objects = 0;
  if (own.is_array()) {
    for (const auto& v : own.get_array()) objects += v.is_object() ? 1 : 0;
  }
  // The zone keeps its own outline if that has at least three point objects; otherwise the drawn
  // piece supplies it.
  body["polygon"] = objects >= 3 ? own : data::member(piece, "polygon");
  // Both cell sets already account for additions and removals, which is why those two lists are
  // sent empty below.
  body["baseCells"] = cellsJson(unite(zoneCellIds(zone), zoneCellIds(piece)));
  json::array areas = areasOf(zone);
  if (!areas.empty()) body["administrativeAreas"] = std::move(areas);
  body["addedCells"] = json::array();
  body["removedCells"] = json::array();
  return body;
}

json::object areaUnionInput(const json::object& zone, const json::object& coverage, const json::array& areas) {
  const json::array removed = [&] {
    json::array out;
    for (const auto& t : textsOf(data::member(zone, "removedCells"))) {
      const QByteArray u = t.toUtf8();
      out.emplace_back(json::string_view(u.constData(), static_cast<std::size_t>(u.size())));
    }
    return out;
  }();
  std::vector<data::Point> points;
  for (const auto* source : {&zone, &coverage}) {
    for (const auto& v : data::rows(data::member(*source, "polygon"))) {
      if (auto p = data::point(v)) points.push_back(*p);
    }
  }
  // Fewer than three readable points across both polygons end the call with an exception, before
  // any body is built.
  if (points.size() < 3) throw api::failure(QStringLiteral("Alan sınırı alınamadı."));
  double minLat = points.front().latitude, maxLat = minLat, minLng = points.front().longitude, maxLng = minLng;
  for (const auto& p : points) {
    minLat = std::min(minLat, p.latitude);
    maxLat = std::max(maxLat, p.latitude);
    minLng = std::min(minLng, p.longitude);
    maxLng = std::max(maxLng, p.longitude);
  }
  json::object body;
  // The polygon is the rectangle around all points of both outlines, not their exact union; the
  // cell lists carry the precise shape.
  body["polygon"] = pointsJson({{minLat, minLng}, {minLat, maxLng}, {maxLat, maxLng}, {maxLat, minLng}});
  // Removed cells join the base and are also listed as removed, so they stay out yet remain on
  // record. With zone a, coverage a, b and removed r, the base is a, b, r, and taking r away
  // leaves a, b.
  body["baseCells"] = cellsJson(
      unite(unite(zoneCellIds(zone), zoneCellIds(coverage)), sortedCells(textsOf(data::member(zone, "removedCells")))));
  if (!areas.empty()) body["administrativeAreas"] = areas;
  body["addedCells"] = json::array();
  body["removedCells"] = removed;
  return body;
}

std::optional<json::object> areaRemovalInput(const json::object& zone, const json::array& stayingAreas,
                                             const CellIds& removedAreaCells, const CellIds& stayingCells) {
  // Cells that a staying area also covers are not dropped: removing a, b while b stays drops only
  // a, and a zone of a, b, c keeps b, c.
  const CellIds drop = subtract(sortedCells(removedAreaCells), sortedCells(stayingCells));
  const CellIds remaining = subtract(zoneCellIds(zone), drop);
  // Nothing would be left of the zone, so there is no body to send.
  if (remaining.empty()) return std::nullopt;
  std::vector<QString> stayRemoved;
  for (auto& t : textsOf(data::member(zone, "removedCells"))) {
    // Earlier removals inside the dropped cells are forgotten along with them; the others are
    // carried over, in the base and in the removed list alike.
    if (!contains(drop, t)) stayRemoved.push_back(std::move(t));
  }
  json::object body;
  body["polygon"] = data::member(zone, "polygon");
  body["baseCells"] = cellsJson(unite(remaining, sortedCells(stayRemoved)));
  if (!stayingAreas.empty()) body["administrativeAreas"] = stayingAreas;
  body["addedCells"] = json::array();
  json::array removed;
  for (const auto& t : stayRemoved) {
    const QByteArray u = t.toUtf8();
    removed.emplace_back(json::string_view(u.constData(), static_cast<std::size_t>(u.size())));
  }
  body["removedCells"] = std::move(removed);
  return body;
}

QString friendlyZoneError(const QString& raw) {
  const QString text = raw.trimmed();
  const QString generic = QStringLiteral("Alan güncellenemedi. Mevcut seçiminiz korundu.");
  if (text.isEmpty()) return generic;
  // Compiles each pattern once and keeps it for later calls.
  auto matches = [&](const char* pattern) {
    static QHash<QString, QRegularExpression> cache;
    const QString key = QString::fromUtf8(pattern);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, QRegularExpression(key, QRegularExpression::CaseInsensitiveOption));
    return it->match(text).hasMatch();
  };
  // The specific cases must precede the general H3 test below, which would also match "en az bir
  // H3" and give the vaguer sentence.
  if (matches("OPERATION_ZONE_EMPTY|en az bir H3")) return QStringLiteral("Çizdiğiniz alan çok küçük. Biraz daha geniş çizin.");
  if (matches("OPERATION_ZONE_POLYGON_INVALID|çokgen|polygon")) {
    return QStringLiteral("Çizim anlaşılamadı. Alanın çevresini tek hamlede yeniden çizin.");
  }
  // Messages with technical cell terms are replaced by the general sentence; a text that matches
  // no pattern is returned trimmed but otherwise unchanged.
  if (matches("H3|hücre|\\bR(?:8|9|10)\\b")) return generic;
  return text;
}

}  // namespace freehand
