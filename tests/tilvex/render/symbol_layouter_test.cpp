/*
 * Checks how label candidates are derived from prepared tiles: where anchors fall on points, lines
 * and polygons, which text and icon each one carries, and which features are skipped. Most cases
 * encode a small layer, prepare it, lay it out under a one-layer symbol theme and compare the
 * resulting list with positions worked out by hand. A larger case lays out real-world and dense
 * tiles on a fresh thread and again on a thread that has already converted properties, and wants
 * equal lists. The last tests cover the values that later placement leans on: paths, continuity
 * keys, curve-safe text and the text style memo.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "label_test_util.h"
#include "render_test_util.h"
#include "bench/support/street_map.h"

#include <QFile>

using namespace tilvex;
using namespace label_test;
using mvt_test::geometry;
using mvt_test::Layer;
using mvt_test::Value;

namespace {

// With the default extent of 256 one data unit is one tile unit, so the coordinates in a test can
// be read directly as expected anchors. Larger extents are passed where fractions of a tile unit
// matter.
Layer layer(std::uint64_t extent = 256) {
  Layer l;
  l.name = QStringLiteral("l");
  l.extent = extent;
  return l;
}

std::vector<double> distances(const SymbolList& list) {
  std::vector<double> out;
  for (const auto& s : list) out.push_back(s->pathDistance);
  return out;
}

}  // namespace

TEST(TileSymbolLayouter, CoversZoomBand) {
  const Theme t = theme(R"({"layers": [
      {"id": "a", "type": "symbol", "source": "s", "source-layer": "l", "minzoom": 10, "maxzoom": 12},
      {"id": "b", "type": "symbol", "source": "s", "source-layer": "l", "minzoom": 10.5}]})");
  // Layer 1 starts at 10.5 and still covers 10, so the answer is about the stretch of zooms
  // beginning at the given one and not that single value. The upper limit is exclusive: layer 0
  // with maxzoom 12 covers 11 but not 12.
  const struct {
    int layer;
    double zoom;
    bool covers;
  } rows[] = {{0, 9, false}, {0, 10, true}, {0, 11, true}, {0, 12, false}, {1, 10, true}, {1, 9, false}};
  for (const auto& r : rows) {
    EXPECT_EQ(t.layers[std::size_t(r.layer)]->coversZoomBand(r.zoom), r.covers) << r.layer << " @" << r.zoom;
  }
  EXPECT_TRUE(TileSymbolLayouter().anySymbolLayerCovers(t, 11));
  EXPECT_FALSE(TileSymbolLayouter().anySymbolLayerCovers(t, 8));
  // A theme without a symbol layer covers no zoom, even though its fill layer has no zoom limits.
  EXPECT_FALSE(TileSymbolLayouter().anySymbolLayerCovers(theme(R"({"layers": [{"id": "f", "type": "fill"}]})"), 11));
}

TEST(TileSymbolLayouter, AnchorsAlongLinesAtSpacing) {
  Layer l = layer();
  // 600 units in three legs of 200.
  l.add(2, geometry(2, {{{10, 10}, {210, 10}, {210, 210}, {10, 210}}}), {{"name", Value::str("Bağdat Caddesi")}});
  const auto tile = prepared({l});

  // Anchors start half a spacing in: 125, then 125 + 250 = 375; the next, 625, lies past the end
  // at 600.
  const auto spaced = layoutOne(symbolTheme(R"("symbol-placement": "line", "symbol-spacing": 250, "text-field": "{name}")"), tile);
  ASSERT_EQ(spaced->size(), 2u);
  EXPECT_EQ(distances(*spaced), (std::vector<double>{125, 375}));
  EXPECT_EQ((*spaced)[0]->anchor, QPointF(135, 10));
  // 375 units along is the whole first leg of 200 plus 175 down the second, so y = 10 + 175 = 185.
  // The second leg runs towards growing y, hence the angle of a quarter turn.
  EXPECT_EQ((*spaced)[1]->anchor, QPointF(210, 185));
  EXPECT_NEAR((*spaced)[1]->angle, M_PI / 2, 1e-9);
  EXPECT_TRUE((*spaced)[0]->alongLine);
  EXPECT_EQ((*spaced)[0]->path, (*spaced)[1]->path);  // one path per part, shared
  EXPECT_EQ((*spaced)[0]->text, QStringLiteral("Bağdat Caddesi"));

  // Half the spacing, 350, would still fit on the line, but a line shorter than its spacing gets
  // one anchor in its middle: 300 along, which is 100 down the second leg at (210, 110).
  const auto wide = layoutOne(symbolTheme(R"("symbol-placement": "line", "symbol-spacing": 700, "text-field": "x")"), tile);
  ASSERT_EQ(wide->size(), 1u);
  EXPECT_EQ((*wide)[0]->pathDistance, 300);
  EXPECT_EQ((*wide)[0]->anchor, QPointF(210, 110));
  EXPECT_NEAR((*wide)[0]->angle, M_PI / 2, 1e-9);

  // The spacing of 10 has no say here; line-center gives one anchor per line whatever the spacing.
  const auto centre = layoutOne(symbolTheme(R"("symbol-placement": "line-center", "symbol-spacing": 10, "text-field": "x")"), tile);
  ASSERT_EQ(centre->size(), 1u);
  EXPECT_EQ((*centre)[0]->pathDistance, 300);

  // A spacing of 0 or below keeps one middle anchor.
  for (const char* spacing : {"0", "-5"}) {
    // The spacing is pasted in as bare JSON, so it must be a valid number and stay the last entry
    // of the layout text.
    const auto one = layoutOne(symbolTheme(std::string(R"("symbol-placement": "line", "text-field": "x", "symbol-spacing": )") + spacing), tile);
    ASSERT_EQ(one->size(), 1u) << spacing;
    EXPECT_EQ((*one)[0]->pathDistance, 300);
  }

  Layer shortLine = layer(2560);  // 10 data units per tile unit
  // The line is 8 / 10 = 0.8 tile units long, too short to get even a middle anchor.
  shortLine.add(2, geometry(2, {{{100, 100}, {108, 100}}}), {});
  EXPECT_TRUE(layoutOne(symbolTheme(R"("symbol-placement": "line", "text-field": "x")"), prepared({shortLine}))->empty());
}

// A tiny spacing is raised to one tile unit, and only the stretch of a line inside the
// tile is walked: a line a million units long gives the anchors inside the tile only.
TEST(TileSymbolLayouter, TinySpacingAndHugeLinesStayBounded) {
  Layer l = layer();
  // At extent 256 the line starts a million units left of the tile, so an anchor at distance d has
  // x = d - 1000000. With spacing 1 the distances are k + 0.5, and 999999.5 gives x = -0.5.
  l.add(2, geometry(2, {{{-1000000, 100}, {1000000, 100}}}), {});
  const auto tile = prepared({l});
  const auto start = std::chrono::steady_clock::now();
  const auto one = layoutOne(symbolTheme(R"("symbol-placement": "line", "symbol-spacing": 1, "text-field": "x")"), tile);
  // x = k + 0.5 from -0.5 up to 255.5.
  ASSERT_EQ(one->size(), 257u);
  EXPECT_EQ(one->front()->anchor, QPointF(-0.5, 100));
  EXPECT_EQ(one->front()->pathDistance, 999999.5);
  EXPECT_EQ(one->back()->anchor, QPointF(255.5, 100));
  // Without the floor of one unit this spacing would ask for a thousand times as many anchors. The
  // list must be the same as for spacing 1, anchor by anchor.
  const auto tiny = layoutOne(symbolTheme(R"("symbol-placement": "line", "symbol-spacing": 0.001, "text-field": "x")"), tile);
  ASSERT_EQ(tiny->size(), one->size());
  for (std::size_t i = 0; i < one->size(); ++i) EXPECT_EQ((*tiny)[i]->anchor, (*one)[i]->anchor);
  // A loose bound: it is there to catch work that grows with the length of the line or with 1 /
  // spacing, not to measure speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // The walk keeps the anchors of a plain walk along a zigzag that leaves and re-enters.
  Layer zig = layer();
  zig.add(2, geometry(2, {{{-300, 20}, {100, 20}, {100, 400}, {150, 400}, {150, 30}, {600, 30}}}), {});
  // Skipping the stretches outside the tile must not shift the phase. After the line leaves at y =
  // 256.5 and comes back, its anchors must still sit at 3.5 + 7k from the true start of the line.
  const auto z = layoutOne(symbolTheme(R"("symbol-placement": "line", "symbol-spacing": 7, "text-field": "x")"), prepared({zig}));
  const SymbolPath& path = *z->front()->path;
  std::size_t expected = 0;
  // The reference walks the full path in plain steps and counts the points inside the window. The
  // window is half open, from -0.5 up to but not including 256.5, so an anchor on the border
  // shared by two neighbouring tiles belongs to one of them.
  for (double d = 3.5; d < path.length(); d += 7) {
    const QPointF p = path.pointAt(d);
    if (p.x() >= -0.5 && p.y() >= -0.5 && p.x() < 256.5 && p.y() < 256.5) ++expected;
  }
  EXPECT_EQ(z->size(), expected);
}

TEST(TileSymbolLayouter, PointLineAndPolygonAnchors) {
  Layer l = layer(8192);  // 32 data units per tile unit
  l.add(1, geometry(1, {{{8208, 3200}}}), {{"name", Value::str("edge")}});       // x = 256.5: dropped
  l.add(1, geometry(1, {{{8207, 3200}}}), {{"name", Value::str("inside")}});     // x = 256.47
  l.add(1, geometry(1, {{{-16, 3200}}}), {{"name", Value::str("left")}});        // x = -0.5
  // The outer ring covers 0 to 100 tile units and the hole 25 to 50. Taking the hole out of the
  // area would move the centroid to about 50.8, so the exact 50 below tells the two apart.
  l.add(3, geometry(3, {{{0, 0}, {3200, 0}, {3200, 3200}, {0, 3200}}, {{800, 800}, {800, 1600}, {1600, 1600}, {1600, 800}}}),
        {{"name", Value::str("Kadıköy")}});
  l.add(3, geometry(3, {{{320, 320}, {640, 640}, {960, 960}}}), {{"name", Value::str("flat")}});
  l.add(2, geometry(2, {{{0, 6400}, {3200, 6400}}}), {{"name", Value::str("road")}});
  const auto list = layoutOne(symbolTheme(R"("text-field": "{name}")"), prepared({l}));
  // Names are distinct, so the text can serve as the key. Looking up a name with [] inserts a
  // default point when it is absent, which is why the dropped feature is checked with count.
  std::map<QString, QPointF> at;
  for (const auto& s : *list) at[s->text] = s->anchor;
  EXPECT_FALSE(at.count("edge"));
  EXPECT_NEAR(at["inside"].x(), 256.47, 0.01);
  EXPECT_EQ(at["left"], QPointF(-0.5, 100));
  EXPECT_EQ(at["Kadıköy"], QPointF(50, 50));  // the outer ring's centroid; the hole is ignored
  EXPECT_EQ(at["flat"], QPointF(10, 10));     // a degenerate ring gives its first point
  EXPECT_EQ(at["road"], QPointF(50, 200));    // a line's middle
  // The theme sets no placement, so even the line's label is a point label and must not be marked
  // to follow its line.
  for (const auto& s : *list) EXPECT_FALSE(s->alongLine);
}

TEST(TileSymbolLayouter, AncestorTileFeaturesLandInTheDisplayTile) {
  Layer l = layer(4096);
  l.add(1, geometry(1, {{{2048, 2048}}}), {{"name", Value::str("centre")}});
  l.add(1, geometry(1, {{{1024, 1024}}}), {{"name", Value::str("other quarter")}});
  // The display tile is the lower right quarter of the data tile, drawn at twice the size. The
  // centre maps to 2048 / 4096 * 512 - 256 = 0, and the other point to 128 - 256 = -128, which
  // falls outside the window.
  const auto tile = prepared({l}, TileKey(14, 0, 0));
  const auto list = layoutOne(symbolTheme(R"("text-field": "{name}")"), tile, TileKey(15, 1, 1), 15);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]->anchor, QPointF(0, 0));
}

TEST(TileSymbolLayouter, TextIconTransformAndSkips) {
  Layer l = layer();
  l.add(1, geometry(1, {{{10, 10}}}), {{"name", Value::str("  istiklal Caddesi  ")}}, 5);
  l.add(1, geometry(1, {{{20, 20}}}), {{"name", Value::str("   ")}, {"icon", Value::str("dot")}});
  l.add(1, geometry(1, {{{30, 30}}}), {{"name", Value::str("")}});  // neither text nor icon
  l.add(1, geometry(1, {{{40, 40}}}), {{"name", Value::str("Moda")}, {"rank", Value::integer(3)}});
  const auto tile = prepared({l});
  // The surrounding spaces are trimmed in each row. Uppercase must turn i into the dotted İ, as
  // Turkish names need, and an unknown transform leaves the text as it is.
  const char* kTransforms[][2] = {{"none", "istiklal Caddesi"}, {"uppercase", "İSTİKLAL CADDESİ"},
                                  {"lowercase", "istiklal caddesi"}, {"other", "istiklal Caddesi"}};
  for (const auto& row : kTransforms) {
    const auto list = layoutOne(symbolTheme(std::string(R"("text-field": "{name}", "text-transform": ")") + row[0] +
                                            R"(", "icon-image": "{icon}", "symbol-sort-key": ["get", "rank"])"),
                                tile);
    // Four features give three symbols, because the one with an empty name and no icon is skipped.
    // The one with a blank name stays on the strength of its icon, with an empty text.
    ASSERT_EQ(list->size(), 3u) << row[0];
    EXPECT_EQ((*list)[0]->text, QString::fromUtf8(row[1])) << row[0];
    // The template {icon} finds no property on this feature; that must read as no icon and not as
    // an icon with an empty name.
    EXPECT_EQ((*list)[0]->icon, std::nullopt);
    EXPECT_EQ((*list)[0]->featureId, 5);
    EXPECT_EQ((*list)[1]->text, QString());
    EXPECT_EQ((*list)[1]->icon, QStringLiteral("dot"));
    EXPECT_EQ((*list)[2]->sortKey, 3);
    EXPECT_EQ((*list)[0]->geometryType, QStringLiteral("Point"));
  }
  // Points are never placed along lines; a filter drops features before anything else.
  EXPECT_TRUE(layoutOne(symbolTheme(R"("text-field": "{name}", "symbol-placement": "line")"), tile)->empty());
  EXPECT_EQ(layoutOne(symbolTheme(R"("text-field": "{name}")", "", R"("filter": ["has", "rank"], )"), tile)->size(), 1u);
  // A missing source or source layer contributes nothing.
  EXPECT_TRUE(TileSymbolLayouter::layout(TileKey(14, 0, 0), [](const QString&) { return PreparedTilePtr(); },
                                     symbolTheme(R"("text-field": "x")"), 14)
                  ->empty());
}

namespace {

// A real-world vector tile of bench/data/real-world, prepared with every layer it has.
PreparedTilePtr realWorldTile(const char* set, int z, int x, int y) {
  QFile f(QStringLiteral(VELMORA_TEST_DATA_DIR "/../../bench/data/real-world/%1/%2-%3-%4.mvt")
              .arg(QString::fromLatin1(set)).arg(z).arg(x).arg(y));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  return render_test::prepare(TileKey(z, x, y), f.readAll(),
                              {"road_label", "poi_label", "place_label", "contour", "building", "water"});
}

// Labels over the layers of those tiles: names along roads, icons, filters, data-driven
// text and placement, polygon centroids and line middles.
const char* const kRealWorldLabels = R"({"layers": [
    {"id": "roads", "type": "symbol", "source": "s", "source-layer": "road_label",
     "layout": {"text-field": "{name}", "text-transform": "uppercase", "symbol-placement": "line",
                "symbol-spacing": ["match", ["get", "class"], "motorway", 120, 60]}},
    {"id": "ground", "type": "fill", "source": "s", "source-layer": "water"},
    {"id": "pois", "type": "symbol", "source": "s", "source-layer": "poi_label",
     "filter": ["all", ["has", "maki"], ["<=", ["get", "scalerank"], 4]],
     "layout": {"text-field": "{name}", "icon-image": "{maki}-11", "symbol-sort-key": ["get", "localrank"]}},
    {"id": "places", "type": "symbol", "source": "s", "source-layer": "place_label",
     "layout": {"text-field": ["coalesce", ["get", "name_en"], ["get", "name"]]}},
    {"id": "heights", "type": "symbol", "source": "s", "source-layer": "contour",
     "filter": ["==", ["get", "index"], 5],
     "layout": {"text-field": "{ele} m", "symbol-placement": ["step", ["zoom"], "point", 15, "line-center"]}},
    {"id": "buildings", "type": "symbol", "source": "s", "source-layer": "building",
     "layout": {"text-field": ["to-string", ["get", "height"]], "text-transform": "lowercase"}}]})";

// Compares two layouts symbol by symbol, in order. The ASSERT macros return from this helper
// alone: the calling test goes on, and the sizes are asserted before anything is indexed.
void expectSameLayout(const SymbolList& stepped, const SymbolList& whole, const std::string& what) {
  ASSERT_EQ(stepped.size(), whole.size()) << what;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const SymbolInstance& a = *stepped[i];
    const SymbolInstance& b = *whole[i];
    const std::string at = what + " #" + std::to_string(i);
    EXPECT_EQ(a.layer, b.layer) << at;
    EXPECT_EQ(a.layerIndex, b.layerIndex) << at;
    EXPECT_EQ(a.anchor, b.anchor) << at;
    EXPECT_EQ(a.angle, b.angle) << at;
    EXPECT_EQ(a.alongLine, b.alongLine) << at;
    EXPECT_EQ(a.pathDistance, b.pathDistance) << at;
    EXPECT_EQ(a.text, b.text) << at;
    EXPECT_EQ(a.icon, b.icon) << at;
    EXPECT_EQ(a.sortKey, b.sortKey) << at;
    EXPECT_EQ(a.geometryType, b.geometryType) << at;
    EXPECT_EQ(a.featureId, b.featureId) << at;
    // Whether a path exists must agree before either is dereferenced; symbols without one skip the
    // comparison of points and distances.
    ASSERT_EQ(bool(a.path), bool(b.path)) << at;
    if (a.path) {
      EXPECT_EQ(a.path->points, b.path->points) << at;
      EXPECT_EQ(a.path->distances, b.path->distances) << at;
      // Instances of one line part share its path in both.
      if (i > 0) {
        // The two layouts own separate path objects, so pointers can't be compared across them.
        // What can be compared is whether a symbol shares its path with the one before it: both
        // layouts must give the same answer.
        EXPECT_EQ(a.path == stepped[i - 1]->path, b.path == whole[i - 1]->path) << at;
      }
    }
    ASSERT_EQ(a.properties->size(), b.properties->size()) << at;
    // Entries are compared by position, so the order of the properties counts as well as their
    // keys and values.
    for (int k = 0; k < a.properties->size(); ++k) {
      EXPECT_EQ(a.properties->entries()[std::size_t(k)].first, b.properties->entries()[std::size_t(k)].first) << at;
      EXPECT_TRUE(strictEquals(a.properties->entries()[std::size_t(k)].second,
                               b.properties->entries()[std::size_t(k)].second))
          << at;
    }
  }
}

}  // namespace

// Feature properties are converted once per data tile and kept for the next layouts on
// the thread: layouts that find them kept (after the data tile's other display tiles, other
// themes reading the same source layers, other zooms and other tiles) equal a layout made
// on a thread that has kept nothing, over real-world tiles (display tiles of the data
// tile's own zoom and deeper) and the dense city under the street style.
TEST(TileSymbolLayouter, LayoutsWithKeptPropertiesEqualFreshOnes) {
  const Theme labels = theme(kRealWorldLabels);
  const Theme roadsOnly = theme(R"({"layers": [{"id": "roads", "type": "symbol", "source": "s",
      "source-layer": "road_label", "layout": {"text-field": "{name}"}}]})");
  const auto street = render_test::themeFromFile(QStringLiteral(VELMORA_TEST_DATA_DIR "/styles/street_map.json"));
  ASSERT_TRUE(street);
  const PreparedTilePtr sf = realWorldTile("sanfrancisco", 15, 5238, 12666);
  const PreparedTilePtr chicago = realWorldTile("chicago", 13, 2100, 3044);
  // The frames bench's city: dense data and curved street names.
  const PreparedTilePtr city = render_test::prepare(
      TileKey(14, 9000, 6000),
      mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(14, 100)) + bench_support::namedStreets(200),
      {"transportation", "transportation_name", "building", "poi", "landuse"});
  // The city's bytes are two encoded tiles joined end to end. In protobuf repeated fields of
  // joined messages add up, so the decoder finds the layers of both.
  ASSERT_TRUE(sf && chicago);
  // The display tiles lie under their data tiles: 5238 * 2 + 1 = 10477 for the child, and 2100 * 4
  // + 1 = 8401 for the grandchild. The zoom is given apart from the display key, as in the
  // grandchild's row, where key zoom 15 is laid out at 14. The theme is held by reference, so the
  // themes above must outlive the table.
  const struct {
    const char* name;
    const Theme& theme;
    PreparedTilePtr tile;
    TileKey display;
    double zoom;
  } cases[] = {
      {"san francisco", labels, sf, TileKey(15, 5238, 12666), 15},
      {"san francisco, a child", labels, sf, TileKey(16, 10477, 25332), 16},
      {"san francisco, another zoom", labels, sf, TileKey(15, 5238, 12666), 16},
      {"chicago", labels, chicago, TileKey(13, 2100, 3044), 13},
      {"chicago, a grandchild", labels, chicago, TileKey(15, 8401, 12178), 14},
      {"dense city", *street, city, TileKey(15, 18001, 12000), 15},
  };
  for (const auto& c : cases) {
    auto lookup = [&c](const QString&) { return c.tile; };
    SymbolListPtr fresh;
    // A new thread has kept nothing yet, which makes this the reference. It writes to fresh and
    // reads c and lookup by reference, so it must be joined before fresh is read or the loop moves
    // on.
    std::thread([&] { fresh = TileSymbolLayouter::layout(c.display, lookup, c.theme, c.zoom); }).join();
    ASSERT_TRUE(fresh);
    // Guards against a comparison of empty or trivial lists, which would pass without proving
    // anything; the next check makes sure that labels along lines take part.
    ASSERT_GT(fresh->size(), 20u) << c.name;
    EXPECT_TRUE(std::any_of(fresh->begin(), fresh->end(), [](const auto& s) { return s->alongLine; })) << c.name;

    // The data tile's own display tile and a theme of fewer layers first, then a neighbour.
    TileSymbolLayouter::layout(c.tile->key, lookup, roadsOnly, c.zoom);
    // Flipping the lowest bit of x gives the sibling under the same parent: 18001 becomes 18000.
    // The lookup hands out the case's tile for whatever source is asked.
    TileSymbolLayouter::layout(TileKey(c.display.z, c.display.x ^ 1, c.display.y), lookup, c.theme, c.zoom);
    expectSameLayout(*TileSymbolLayouter::layout(c.display, lookup, c.theme, c.zoom), *fresh, c.name);
    // Again, with every feature of the tile's layers converted before.
    TileSymbolLayouter::layout(c.tile->key, lookup, c.theme, c.zoom);
    expectSameLayout(*TileSymbolLayouter::layout(c.display, lookup, c.theme, c.zoom), *fresh,
                     std::string(c.name) + ", all kept");
  }
}

TEST(SymbolInstance, CurveSafeTexts) {
  // One unsafe character makes the whole text unsafe, as in the row with the emoji after plain
  // Latin letters. The Hebrew, Arabic and Thai rows must fail, while Latin with Turkish letters,
  // Cyrillic, Han and Hangul pass. The empty text passes too.
  const struct {
    const char* text;
    bool safe;
  } rows[] = {
      {"", true},
      {"ABC", true},
      {"Невский проспект", true},
      {"Bağdat Caddesi", true},
      {"İstiklal Caddesi", true},
      {"Şişli ğüşıöç ÇĞİÖŞÜ", true},
      {"Kadıköy – Moda “İskele”", true},  // dashes and quotes of U+2000..
      {"東京", true},
      {"서울", true},
      {"שלום", false},
      {"شارع", false},
      {"Road 🚗", false},
      {"กรุงเทพ", false},
  };
  for (const auto& r : rows) EXPECT_EQ(SymbolInstance::_curveSafe(QString::fromUtf8(r.text)), r.safe) << r.text;
  // A lone surrogate counts as itself (U+D800 lies outside every range).
  EXPECT_FALSE(SymbolInstance::_curveSafe(QString(QChar(0xD800))));
}

TEST(SymbolInstance, ContinuityKeysCompareByValue) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  auto a = instance(symbolLayer(t), "Kadıköy", 3);
  auto b = instance(symbolLayer(t), "Kadıköy", 3);
  // The anchor is moved on purpose: the key must not depend on it, so that a label found at
  // another position is still recognised as the same one.
  b->anchor = QPointF(100, 100);
  EXPECT_EQ(a->continuityKey(), b->continuityKey());
  // Equal keys must hash equally, or a hash container would miss the entry.
  EXPECT_EQ(ContinuityKeyHash()(a->continuityKey()), ContinuityKeyHash()(b->continuityKey()));
  auto c = instance(symbolLayer(t), "Kadıköy", 4);
  EXPECT_FALSE(a->continuityKey() == c->continuityKey());
  auto d = instance(symbolLayer(t), "Kadıköy", 3);
  // The icon is part of the key even when text and number agree.
  d->icon = QStringLiteral("dot");
  EXPECT_FALSE(a->continuityKey() == d->continuityKey());
}

TEST(SymbolPath, PointAndAngleAt) {
  // The path takes its points as a flat x, y list and one running distance per vertex: three
  // vertices, distances 0, 10 and 20.
  const SymbolPath p({0, 0, 10, 0, 10, 10}, {0, 10, 20});
  // A distance before the start or past the end is clamped to the nearer end point, as for 30 on
  // this path of length 20.
  EXPECT_EQ(p.pointAt(-5), QPointF(0, 0));
  EXPECT_EQ(p.pointAt(5), QPointF(5, 0));
  EXPECT_EQ(p.pointAt(10), QPointF(10, 0));  // a shared point belongs to the later segment
  EXPECT_NEAR(p.angleAt(10), M_PI / 2, 1e-12);
  EXPECT_EQ(p.pointAt(15), QPointF(10, 5));
  EXPECT_EQ(p.pointAt(30), QPointF(10, 10));
  EXPECT_EQ(p.angleAt(0), 0);
}

TEST(TextStyleMemo, Matches) {
  TextStyleMemo m;
  m.color = 1;
  m.haloColor = 2;
  m.haloWidth = 3;
  m.fonts = QStringList{"Noto Sans Regular"};
  m.letterSpacing = 0.1;
  m.maxWidth = 10;
  EXPECT_TRUE(m.matches(1, 2, 3, m.fonts, 0.1, 10));
  // An equal list in another object must match too: fonts are compared by value.
  EXPECT_TRUE(m.matches(1, 2, 3, QStringList{"Noto Sans Regular"}, 0.1, 10));
  EXPECT_FALSE(m.matches(1, 2, 3, QStringList{"Noto Sans Bold"}, 0.1, 10));
  EXPECT_FALSE(m.matches(1, 2, 4, m.fonts, 0.1, 10));
  EXPECT_FALSE(m.matches(1, 2, 3, m.fonts, 0.1, 8));
}
