/*
 * Checks the drawing geometry that zone editing rests on, with plain points and JSON and no window
 * or network. Screen positions go into a FreehandStroke, which keeps a screen list and a
 * geographic list side by side and, when finished, yields either an area or a too-small verdict.
 * Corner clicks are judged against the corners already placed. The request-body helpers merge a
 * zone with a drawn piece or a district into sorted cell lists plus a polygon, and return nothing
 * or throw where no body can be built. The last test maps raw error texts to the sentences shown
 * to users.
 */
#include "features/zones/freehand.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace {

namespace json = boost::json;
using data::Point;
using freehand::CornerClickAction;
using freehand::FreehandOutcomeKind;
using freehand::FreehandStroke;

json::object parseObject(const char* text) { return json::parse(text).as_object(); }

// Keeps order and duplicates, so a comparison with the result also checks how a body's cell list
// is sorted.
QStringList texts(const json::value& list) {
  QStringList out;
  for (const auto& v : list.as_array()) out << QString::fromUtf8(v.as_string().c_str());
  return out;
}

// The ring is open: i stops at n - 1, so the first point is not repeated at the end. The small
// sin(7a) ripple in longitude bends the outline, so simplification has uneven corners to choose
// from.
std::vector<Point> circle(int n, double radius = 0.01) {
  std::vector<Point> out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    out.push_back({41.0 + radius * std::sin(a), 29.0 + radius * std::cos(a) + 0.0001 * std::sin(7 * a)});
  }
  return out;
}

TEST(SimplifyZonePath, CleansAndKeepsAtMostSixtyCorners) {
  const auto ring = circle(4000);
  const auto simplified = freehand::simplifyZonePath(ring);
  EXPECT_LE(simplified.size(), 60u);
  EXPECT_GE(simplified.size(), 3u);
  EXPECT_EQ(simplified.front(), ring.front());

  // a repeated first point at the end is dropped; invalid and repeated points too
  std::vector<Point> closed{{41, 29}, {41, 29}, {41.01, 29}, {200, 29}, {41.01, 29.01}, {41, 29.01}, {41, 29}};
  // Seven points go in and four come out: the second {41, 29} repeats its neighbour, latitude 200
  // is out of range, and the last {41, 29} only closes the ring.
  EXPECT_EQ(freehand::cornerOutline(closed), (std::vector<Point>{{41, 29}, {41.01, 29}, {41.01, 29.01}, {41, 29.01}}));
  EXPECT_EQ(freehand::simplifyZonePath(closed).size(), 4u);

  // two distinct points come back as they are; all one place gives that place
  EXPECT_EQ(freehand::simplifyZonePath({{41, 29}, {41.01, 29}}), (std::vector<Point>{{41, 29}, {41.01, 29}}));
  EXPECT_EQ(freehand::simplifyZonePath({{41, 29}, {41, 29.0}, {41, 29}}), (std::vector<Point>{{41, 29}}));
}

TEST(SimplifyZonePath, FallsBackToThirdsWhenSimplificationLeavesTooFew) {
  // a straight line: Douglas–Peucker keeps only its ends
  std::vector<Point> line;
  for (int i = 0; i < 9; ++i) line.push_back({41.0 + i * 0.001, 29.0});
  const auto out = freehand::simplifyZonePath(line);
  // The two ends are too few for an area, so the points at 0, n/3 and 2n/3 are taken instead. With
  // nine points those are the indexes 0, 3 and 6.
  EXPECT_EQ(out, (std::vector<Point>{line[0], line[3], line[6]}));
}

TEST(FreehandStroke, ThinsPastFourThousandKeepingTheFirstAndNewest) {
  FreehandStroke stroke(0, {0, 0}, {41, 29});
  // Steps of 3 px are the shortest that add() accepts, so no move is lost. The constructor already
  // stored the first point, which makes the 4,000th add the 4,001st entry.
  for (int i = 1; i <= 4000; ++i) ASSERT_TRUE(stroke.add({i * 3.0, 0}, {41, 29 + i * 1e-5}));
  // 4,001 entries became 2,001: every second one counted back from the one before the newest
  ASSERT_EQ(stroke.points().size(), 2001u);
  EXPECT_EQ(stroke.screenPoints().front(), QPointF(0, 0));
  EXPECT_EQ(stroke.screenPoints().back(), QPointF(12000, 0));
  // The old entry at 3 px is gone and the one at 6 px has moved up. Both ends survive, at 0 and at
  // 4,000 * 3 = 12,000 px.
  EXPECT_EQ(stroke.screenPoints()[1], QPointF(6, 0));

  FreehandStroke many(0, {0, 0}, {41, 29});
  for (int i = 1; i <= 5000; ++i) {
    // The y value flips between 3 and 0, so each step is about 4.2 px long and passes the distance
    // check. The limit is tested after every add, not only at the end.
    many.add({i * 3.0, (i % 2) * 3.0}, {41, 29 + i * 1e-5});
    ASSERT_LE(many.points().size(), 4000u);
  }
  EXPECT_EQ(many.screenPoints().front(), QPointF(0, 0));
  EXPECT_EQ(many.screenPoints().back(), QPointF(15000, 0));
  // Both lists must be thinned together, since entry i of one belongs to entry i of the other.
  EXPECT_EQ(many.points().size(), many.screenPoints().size());
}

TEST(FreehandStroke, RefusesShortAndBrokenMovesAndSmallStrokes) {
  FreehandStroke stroke(0, {0, 0}, {41, 29});
  EXPECT_FALSE(stroke.add({2, 2}, {41, 29}));  // 2.8 px
  EXPECT_FALSE(stroke.add({std::nan(""), 5}, {41, 29}));
  // Distance counts from the last point kept, still (0, 0) after the two refusals. Had (2, 2) been
  // stored, this move would be only about 2.2 px long and would be refused.
  EXPECT_TRUE(stroke.add({3, 0}, {41, 29}));

  struct Case {
    const char* name;
    std::vector<QPointF> screen;
    FreehandOutcomeKind kind;
  };
  // The short and the long side of the bounding box have separate limits. 40 x 11 fails on the
  // short side, 23 x 20 passes that and fails on the long one, and 40 x 12 sits exactly on the
  // short limit and is accepted. The two-point stroke spans 40 x 40 and fails for its number of
  // points.
  const std::vector<Case> cases = {
      {"two points", {{0, 0}, {40, 40}}, FreehandOutcomeKind::tooSmall},
      {"narrower than 12 px", {{0, 0}, {40, 0}, {40, 11}, {0, 11}}, FreehandOutcomeKind::tooSmall},
      {"longer side below 24 px", {{0, 0}, {23, 0}, {23, 20}, {0, 20}}, FreehandOutcomeKind::tooSmall},
      {"big enough", {{0, 0}, {40, 0}, {40, 12}, {0, 12}}, FreehandOutcomeKind::area},
  };
  for (const auto& c : cases) {
    FreehandStroke s(0, c.screen.front(), {41, 29});
    for (std::size_t i = 1; i < c.screen.size(); ++i) {
      // Geographic points follow the screen shape at 1e-5 degrees per pixel, so the accepted case
      // also has a real outline to simplify.
      s.add(c.screen[i], {41 + c.screen[i].y() * 1e-5, 29 + c.screen[i].x() * 1e-5});
    }
    const auto outcome = s.finish();
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    EXPECT_EQ(outcome.points.empty(), c.kind == FreehandOutcomeKind::tooSmall) << c.name;
  }
}

TEST(CornerRules, ClickActionsTapsAndTheVisibleRectangle) {
  const std::vector<QPointF> two{{0, 0}, {100, 0}};
  const std::vector<QPointF> three{{0, 0}, {100, 0}, {100, 100}};
  std::vector<QPointF> full(250);
  // The 250 corners lie on the line y = 500, so the click at (2000, 2000) is far from the first
  // and the last one. Neither closing nor the duplicate rule can then answer before the full rule.
  for (int i = 0; i < 250; ++i) full[static_cast<std::size_t>(i)] = QPointF(i * 20.0, 500);
  struct Case {
    const char* name;
    const std::vector<QPointF>* corners;
    QPointF click;
    CornerClickAction action;
  };
  const std::vector<QPointF> none;
  // Closing needs three corners and reaches 12 px inclusive: (10, 5) is about 11.2 px from the
  // first corner yet adds while there are only two. The click at (104, 103) is exactly 5 px from
  // the last corner (100, 100).
  const std::vector<Case> cases = {
      {"first corner", &none, {5, 5}, CornerClickAction::add},
      {"near the first with two corners adds", &two, {10, 5}, CornerClickAction::add},
      {"12 px from the first with three closes", &three, {12, 0}, CornerClickAction::close},
      {"13 px from the first with three adds", &three, {13, 0}, CornerClickAction::add},
      {"within 6 px of the last", &three, {104, 103}, CornerClickAction::duplicate},
      {"the 251st", &full, {2000, 2000}, CornerClickAction::full},
  };
  for (const auto& c : cases) EXPECT_EQ(freehand::cornerClickAction(*c.corners, c.click), c.action) << c.name;

  // (5, 6) is about 7.8 px away and still a tap; a full 8 px is a drag.
  EXPECT_TRUE(freehand::cornerPressIsTap({0, 0}, {5, 6}));
  EXPECT_FALSE(freehand::cornerPressIsTap({0, 0}, {8, 0}));

  // The arguments are north, south, east and west. Each side moves in by 15 % of the span, so
  // south becomes 40 + 0.15 * 1 = 40.15, and the corners run south-west, north-west, north-east,
  // south-east.
  const auto r = freehand::visibleRectangle(41, 40, 30, 29);
  ASSERT_EQ(r.size(), 4u);
  const double expect[4][2] = {{40.15, 29.15}, {40.15, 29.85}, {40.85, 29.85}, {40.85, 29.15}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(r[static_cast<std::size_t>(i)].latitude, expect[i][0], 1e-12);
    EXPECT_NEAR(r[static_cast<std::size_t>(i)].longitude, expect[i][1], 1e-12);
  }
}

TEST(ZoneCells, ReadsCellsElseTheGeometryLists) {
  EXPECT_EQ(freehand::zoneCellIds(parseObject(R"({"cells":[{"h3Cell":"b"},{"h3Cell":"a"},{"h3Cell":"a"}]})")),
            (freehand::CellIds{"a", "b"}));
  // A cell with an empty id counts as no cell, so the three lists are used: {c, a} plus {d, x}
  // minus {x, a} leaves {c, d}. Removal wins over addition, as x shows.
  EXPECT_EQ(freehand::zoneCellIds(parseObject(
                R"({"cells":[{"h3Cell":""}],"baseCells":["c","a"],"addedCells":["d","x"],"removedCells":["x","a"]})")),
            (freehand::CellIds{"c", "d"}));
  EXPECT_TRUE(freehand::zoneCellIds(parseObject(R"({"name":"boş"})")).empty());
  // code-unit order: "Z" before "a"
  EXPECT_EQ(freehand::zoneCellIds(parseObject(R"({"baseCells":["a","Z"]})")), (freehand::CellIds{"Z", "a"}));
}

TEST(PreviewBodies, DrawnPieceTravelsWithUpTo35000Cells) {
  auto zoneOf = [](int n) {
    json::array cells;
    // Adding 100000 gives each number six digits, so all ids are distinct and the size check below
    // counts every cell.
    for (int i = 0; i < n; ++i) cells.push_back(json::object{{"h3Cell", "8a" + std::to_string(100000 + i)}});
    return json::object{{"cells", cells}, {"administrativeArea", json::object{{"district", "Kadıköy"}}}};
  };
  const std::vector<Point> ring{{41, 29}, {41.01, 29}, {41.01, 29.01}};
  const auto body = freehand::drawnPieceInput(zoneOf(35000), ring);
  ASSERT_TRUE(body.has_value());
  std::vector<std::string> keys;
  for (const auto& kv : *body) keys.emplace_back(kv.key());
  // Boost.JSON iterates an object in insertion order, so this fixes the order of the keys as well
  // as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"polygon", "administrativeAreas", "addedCells", "removedCells"}));
  EXPECT_EQ(body->at("addedCells").as_array().size(), 35000u);
  EXPECT_EQ(body->at("polygon").as_array().size(), 3u);
  EXPECT_FALSE(freehand::drawnPieceInput(zoneOf(35001), ring).has_value());

  // the union takes the piece's shape when the zone has fewer than 3 polygon objects
  const auto piece = parseObject(R"({"polygon":[{"latitude":1,"longitude":2},{"latitude":1,"longitude":3},{"latitude":2,"longitude":3}],"cells":[{"h3Cell":"c"}]})");
  const auto unionBody = freehand::drawnPieceUnionInput(parseObject(R"({"polygon":[1,2],"baseCells":["a"]})"), piece);
  EXPECT_EQ(unionBody.at("polygon"), piece.at("polygon"));
  EXPECT_EQ(texts(unionBody.at("baseCells")), (QStringList{"a", "c"}));
}

TEST(PreviewBodies, AreaUnionKeepsHandRemovedCellsAndBoundsBothShapes) {
  const auto zone = parseObject(R"({"baseCells":["b","c"],"removedCells":["c"],"polygon":[]})");
  const auto coverage = parseObject(
      R"({"polygon":[{"latitude":41,"longitude":29},{"latitude":41.2,"longitude":29.1},{"latitude":41.1,"longitude":29.3}],"cells":[{"h3Cell":"c"},{"h3Cell":"d"}]})");
  const json::array areas{json::object{{"district", "Kadıköy"}}};
  const auto body = freehand::areaUnionInput(zone, coverage, areas);
  // The zone's own polygon is empty, so the box spans the coverage alone: latitudes 41 to 41.2 and
  // longitudes 29 to 29.3. Boost.JSON writes doubles with an exponent, hence 4.1E1 for 41.
  EXPECT_EQ(json::serialize(body.at("polygon")),
            R"([{"latitude":4.1E1,"longitude":2.9E1},{"latitude":4.1E1,"longitude":2.93E1},{"latitude":4.12E1,"longitude":2.93E1},{"latitude":4.12E1,"longitude":2.9E1}])");
  EXPECT_EQ(texts(body.at("baseCells")), (QStringList{"b", "c", "d"}));
  EXPECT_EQ(texts(body.at("removedCells")), QStringList{"c"});  // stays removed
  EXPECT_THROW(freehand::areaUnionInput(zone, parseObject(R"({"polygon":[{"latitude":1,"longitude":2}]})"), areas),
               std::runtime_error);
}

TEST(PreviewBodies, AreaRemoval) {
  // The cells to drop are {a, b, c} without the staying c, so a and b leave baseCells. b leaves
  // removedCells too, while x is in both lists before and after.
  const auto zone = parseObject(R"({"baseCells":["a","b","c","x"],"removedCells":["x","b"],"polygon":"P"})");
  // cells held by a staying area are not dropped; hand-removed cells outside the drop stay removed in order
  const auto body = freehand::areaRemovalInput(zone, json::array{json::object{{"district", "B"}}}, {"a", "b", "c"}, {"c"});
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(texts(body->at("baseCells")), (QStringList{"c", "x"}));
  EXPECT_EQ(texts(body->at("removedCells")), QStringList{"x"});
  EXPECT_EQ(body->at("polygon"), json::value("P"));
  // the only area of a zone made of it: nothing remains
  EXPECT_FALSE(freehand::areaRemovalInput(parseObject(R"({"baseCells":["a","b"]})"), {}, {"a", "b"}, {}).has_value());
}

TEST(FriendlyZoneError, PatternsInOrderIgnoringCase) {
  // The row "r10" against "r100" shows that the pattern needs a whole word. "ÇOKGEN" shows that
  // ignoring case covers letters beyond ASCII. A text that matches nothing is passed on, trimmed.
  const std::vector<std::pair<QString, QString>> cases = {
      {"  ", "Alan güncellenemedi. Mevcut seçiminiz korundu."},
      {"operation_zone_empty", "Çizdiğiniz alan çok küçük. Biraz daha geniş çizin."},
      {"Alan en az bir h3 hücresi içermeli", "Çizdiğiniz alan çok küçük. Biraz daha geniş çizin."},
      {"Invalid Polygon", "Çizim anlaşılamadı. Alanın çevresini tek hamlede yeniden çizin."},
      {"ÇOKGEN bozuk", "Çizim anlaşılamadı. Alanın çevresini tek hamlede yeniden çizin."},
      {"hata r10 çözünürlük", "Alan güncellenemedi. Mevcut seçiminiz korundu."},
      {"hata r100", "hata r100"},
      {"Bir sorun oluştu.", "Bir sorun oluştu."},
      {"  Sunucu meşgul.  ", "Sunucu meşgul."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(freehand::friendlyZoneError(in), out) << in.toStdString();
}

}  // namespace
