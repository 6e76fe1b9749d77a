/*
 * Builds help scenes from JSON, paints them into off-screen images and compares single pixels with
 * expected colours, so a change of palette or geometry shows up here. Dashed paths are compared as
 * text, piece by piece, without painting. The guide tests go through the contracts document, which
 * is global: each one sets or loads a document first, then reads help entries, and leaves an empty
 * object behind so that nothing leaks into later tests.
 */
#include "features/dispatch/h3_dispatch_help.h"
#include "features/dispatch/h3_help_painter.h"

#include "core/contracts.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

// Paints a scene into an image of the given size and gives the image.
QImage painted(const H3HelpScene& scene, QSize size = {400, 256}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels; without this fill a spot the painter leaves alone
  // would give a random colour.
  image.fill(Qt::transparent);
  QPainter g(&image);
  H3HelpPainter(&scene).paint(g, QSizeF(size));
  return image;
}

// Only the shapes vary between tests; the text must be valid JSON, because the parse throws
// otherwise.
H3HelpScene sceneOf(const char* shapes) { return H3HelpScene::from(json::object{{"value", "3 dk"}, {"shapes", json::parse(shapes)}}); }

// Takes drawing units, 100 wide and 64 high, and scales them to pixels. In the 400 by 256 image
// both factors are 4, so (50, 30) reads pixel (200, 120). The result is truncated, and x = 100 or
// y = 64 would already lie outside the image.
QColor at(const QImage& image, double x, double y) {
  return image.pixelColor(int(x * image.width() / 100.0), int(y * image.height() / 64.0));
}

// The dashes of a path as "x1,y1-x2,y2" texts of each piece's ends.
QStringList pieces(const QPainterPath& path) {
  QStringList out;
  QString current;
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    // Three significant digits hide tiny rounding errors from the walk along the path.
    const QString p = QStringLiteral("%1,%2").arg(e.x, 0, 'g', 3).arg(e.y, 0, 'g', 3);
    if (e.isMoveTo()) {
      // The first move finds nothing collected yet, so no empty piece is added.
      if (!current.isEmpty()) out << current;
      current = p;
    } else {
      current += QLatin1Char('-') + p;
    }
  }
  // No move follows the last piece, so it has to be added after the loop.
  if (!current.isEmpty()) out << current;
  return out;
}

}  // namespace

TEST(H3HelpPainter, EveryKindPaintsAndMalformedShapesDoNotFail) {
  json::array shapes;
  for (const QString& kind : H3HelpPainter::kinds()) {
    // Each kind well formed, then with nothing but its kind, then with ill-typed members.
    shapes.push_back(json::object{{"kind", kind.toStdString()}, {"at", json::array{50, 32}}, {"from", json::array{10, 10}},
                                  {"to", json::array{90, 50}}, {"points", json::parse("[[10,10],[50,40],[90,20]]")},
                                  {"centers", json::parse("[[30,30],[40,30]]")}, {"radius", 6}, {"width", 8}, {"text", "A"},
                                  {"count", 2}, {"ok", true}, {"isNew", true}, {"dashed", true}, {"closed", true}, {"state", "new"},
                                  {"tone", "sub"}});
    shapes.push_back(json::object{{"kind", kind.toStdString()}});
    shapes.push_back(json::object{{"kind", kind.toStdString()}, {"at", "x"}, {"points", 3}, {"from", json::array{"a", nullptr}},
                                  {"to", json::array{}}, {"radius", "big"}, {"count", "2"}, {"centers", json::object{}}});
  }
  // A kind the painter does not know still counts as a parsed shape, which gives the + 1 below: 16
  // * 3 + 1 = 49.
  shapes.push_back(json::object{{"kind", "comet"}, {"at", json::array{1, 1}}});
  const H3HelpScene scene = H3HelpScene::from(json::object{{"shapes", shapes}});
  EXPECT_EQ(H3HelpPainter::kinds().size(), 16);
  EXPECT_EQ(scene.shapes.size(), std::size_t(16 * 3 + 1));
  const QImage image = painted(scene);
  EXPECT_FALSE(image.isNull());
}

TEST(H3HelpPainter, GroundShapesAndUnknownKindsDraw) {
  // The ground is cream with pale streets; an unknown kind is skipped and the next shape drawn.
  const QImage ground = painted(sceneOf("[]"));
  EXPECT_EQ(at(ground, 50, 30), QColor(0xFBFAF7));
  EXPECT_EQ(at(ground, 50, 13), QColor(0xE4E1D9));
  const QImage shapes = painted(sceneOf(R"([{"kind": "comet", "at": [50, 30]}, {"kind": "courier", "at": [50, 30]},
                                             {"kind": "mark", "at": [80, 30], "ok": false}])"));
  // The courier comes after the unknown kind in the list, so its colour here proves that painting
  // went on.
  EXPECT_EQ(at(shapes, 48, 28), QColor(0xFF6A2C));
  EXPECT_EQ(at(shapes, 80, 27.5), QColor(0xE5484D));
  // A degenerate arrow draws at its point without failing.
  painted(sceneOf(R"([{"kind": "arrow", "from": [20, 20], "to": [20, 20]}])"));
}

// The samples sit at the cell's centre, so they read the fill and not the outline. A gone cell
// shows the bare ground there, while a new one is filled more lightly than a normal one.
TEST(H3HelpPainter, CellStatesFillAndOutline) {
  const QImage gone = painted(sceneOf(R"([{"kind": "cells", "centers": [[50, 30]], "radius": 10, "state": "gone"}])"));
  EXPECT_EQ(at(gone, 50, 30), QColor(0xFBFAF7));  // no fill
  const QImage normal = painted(sceneOf(R"([{"kind": "cells", "centers": [[50, 30]], "radius": 10}])"));
  EXPECT_NE(at(normal, 50, 30), QColor(0xFBFAF7));
  const QImage fresh = painted(sceneOf(R"([{"kind": "cells", "centers": [[50, 30]], "radius": 10, "state": "new"}])"));
  const QColor faint = at(fresh, 50, 30);
  EXPECT_NE(faint, QColor(0xFBFAF7));
  EXPECT_GT(faint.lightness(), at(normal, 50, 30).lightness());
}

TEST(H3HelpPainter, DashesWalkEachContourInDrawingUnits) {
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(10, 0);
  // Dash 3 and gap 2 repeat every 5 units: 0 to 3, 5 to 8, then a dash that begins at 10, just
  // where the line ends, and so has no length.
  EXPECT_EQ(pieces(H3HelpPainter::dashed(line, 3, 2)), (QStringList{"0,0-3,0", "5,0-8,0", "10,0"}));
  // The walk turns corners and the second contour starts with a dash of its own.
  QPainterPath corner;
  corner.moveTo(0, 0);
  corner.lineTo(2, 0);
  corner.lineTo(2, 4);
  corner.moveTo(20, 0);
  corner.lineTo(21, 0);
  // The first contour is 2 + 4 = 6 long. Its first dash uses 2 units up to the corner and 1 beyond
  // it, the gap runs to (2,3), and the next dash is cut off at the end, (2,4).
  EXPECT_EQ(pieces(H3HelpPainter::dashed(corner, 3, 2)), (QStringList{"0,0-2,0-2,1", "2,3-2,4", "20,0-21,0"}));
}

TEST(H3DispatchHelp, GuideEntriesAndFallbacks) {
  Contracts::setDocument(json::parse(R"({"guide": {
      "H3_DISPATCH_SETTING_HELP": {"a": {"more": "Çok", "less": ""}, "b": {"more": "Çok"}, "c": {"more": ""}},
      "H3_DISPATCH_HELP_PICTURES": {"a": {"more": {"value": "5 dk", "shapes": [{"kind": "courier"}]}, "less": {}}, "c": {"more": {}}},
      "H3_DISPATCH_WINDOWS_HELP": {"lines": ["", "Bir satır", null]}}})"));
  const auto a = h3_dispatch_help::h3DispatchHelpFor(QStringLiteral("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->moreScene.value, QStringLiteral("5 dk"));
  EXPECT_EQ(a->moreScene.shapes.size(), 1u);
  // An empty "less" text and picture do not cost the entry its "more" side.
  EXPECT_TRUE(a->lessScene.shapes.empty());
  EXPECT_FALSE(h3_dispatch_help::h3DispatchHelpFor(QStringLiteral("b")));  // text without pictures
  EXPECT_FALSE(h3_dispatch_help::h3DispatchHelpFor(QStringLiteral("c")));  // pictures without text
  // The document has no headings, so these are the built-in ones; the title "Saatler" below is a
  // fallback too.
  EXPECT_EQ(h3_dispatch_help::h3DispatchHelpHeadings(), std::make_pair(QStringLiteral("Artınca"), QStringLiteral("Azalınca")));
  const auto windows = h3_dispatch_help::h3DispatchWindowsHelp();
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->title, QStringLiteral("Saatler"));
  // Empty and null lines are dropped, not shown as blanks.
  EXPECT_EQ(windows->lines, QStringList{QStringLiteral("Bir satır")});
  Contracts::setDocument(json::parse(R"({"guide": {"H3_DISPATCH_WINDOWS_HELP": {"title": "T", "lines": ["", ""]}}})"));
  // A title alone is not enough: with no line left there is no help at all.
  EXPECT_FALSE(h3_dispatch_help::h3DispatchWindowsHelp());
  Contracts::setDocument(json::object{});
}

TEST(H3DispatchHelp, TheShippedGuideHelpsEveryNumericSetting) {
  // Replaces the global document with the real contracts file, so a key missing from the shipped
  // guide fails here.
  Contracts::loadFile(QString::fromUtf8(VELMORA_SOURCE_ASSETS) + QStringLiteral("/contracts.json"));
  for (const char* key : {"corridorSeconds", "groupMaxExtraSeconds", "poolReachSeconds", "maxReassignments"}) {
    const auto help = h3_dispatch_help::h3DispatchHelpFor(QString::fromLatin1(key));
    ASSERT_TRUE(help) << key;
    EXPECT_FALSE(painted(help->moreScene).isNull());
  }
  EXPECT_TRUE(h3_dispatch_help::h3DispatchWindowsHelp());
  Contracts::setDocument(json::object{});
}
