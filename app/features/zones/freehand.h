#pragma once
// Drawing a piece of area on a map and the zone preview bodies built from it. The pure
// rules of pen strokes and corner clicks (cleaning, Douglas–Peucker simplification to at
// most 60 corners, thinning a long stroke, which click closes a ring), and the request
// bodies the zone editor sends to the service's preview: the client never turns a shape
// into cells itself. Cell lists in a body are sorted by UTF-16 code units, except
// "removedCells", which keeps its stored order.

#include "core/data.h"

#include <boost/json.hpp>

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace freehand {

namespace json = boost::json;

enum class CornerClickAction { add, close, duplicate, full };
enum class FreehandOutcomeKind { area, tooSmall };

inline constexpr int kMaxCorners = 250;
inline constexpr int kMaxSimplified = 60;
inline constexpr int kMaxStrokePoints = 4000;
// Above this many current cells a drawn piece is previewed alone first.
inline constexpr std::size_t kMaxCellsWithPolygon = 35000;

struct FreehandOutcome {
  FreehandOutcomeKind kind = FreehandOutcomeKind::tooSmall;
  std::vector<data::Point> points;  // empty when too small
};

// One pen stroke in progress: screen offsets (logical pixels) and the geographic points
// under them, entry for entry.
class FreehandStroke {
 public:
  FreehandStroke(int pointer, QPointF screen, data::Point point);
  // False for a non-finite offset or one closer than 3 px to the last one. Beyond 4,000
  // entries every second one counted back from the one before the newest is dropped.
  bool add(QPointF screen, data::Point point);
  FreehandOutcome finish() const;

  int pointer() const { return pointer_; }
  const std::vector<QPointF>& screenPoints() const { return screen_; }
  const std::vector<data::Point>& points() const { return points_; }

 private:
  int pointer_;
  std::vector<QPointF> screen_;
  std::vector<data::Point> points_;
};

bool validPoint(const data::Point& p);
// Cleaned (invalid and repeated points dropped, no closing repetition) and simplified to
// at most 60 points.
std::vector<data::Point> simplifyZonePath(const std::vector<data::Point>& points);
// The cleaned ring, not simplified.
std::vector<data::Point> cornerOutline(const std::vector<data::Point>& points);
CornerClickAction cornerClickAction(const std::vector<QPointF>& corners, QPointF click);
// Press and release less than 8 px apart.
bool cornerPressIsTap(QPointF press, QPointF release);
// The middle of the visible bounds (15 % inset on each side), as four corners.
std::vector<data::Point> visibleRectangle(double north, double south, double east, double west);

// ---- preview bodies -------------------------------------------------------------------
// Cell ids sorted by code units, without repeats.
using CellIds = std::vector<QString>;
CellIds sortedCells(std::vector<QString> cells);
// The zone's cells: its "cells" entries, else baseCells + addedCells − removedCells.
CellIds zoneCellIds(const json::object& zone);
// administrativeAreas when not empty, else the administrativeArea object alone when not
// empty, else none.
json::array areasOf(const json::object& zone);
json::array pointsJson(const std::vector<data::Point>& points);
json::array cellsJson(const CellIds& cells);

// None when the zone holds more than 35,000 cells.
std::optional<json::object> drawnPieceInput(const json::object& zone, const std::vector<data::Point>& ring);
json::object drawnPieceUnionInput(const json::object& zone, const json::object& piece);
// Fails ("Alan sınırı alınamadı.") with fewer than 3 readable points in both shapes.
json::object areaUnionInput(const json::object& zone, const json::object& coverage, const json::array& areas);
// None when nothing of the zone would remain.
std::optional<json::object> areaRemovalInput(const json::object& zone, const json::array& stayingAreas,
                                             const CellIds& removedAreaCells, const CellIds& stayingCells);
// The sentence shown for a failed preview.
QString friendlyZoneError(const QString& text);

}  // namespace freehand
