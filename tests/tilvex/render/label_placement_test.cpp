#include <gtest/gtest.h>

#include <QPainter>

#include <set>

#include "label_test_util.h"
#include "tilvex/render/label_painter.h"

using namespace tilvex;
using namespace label_test;
using namespace std::chrono_literals;

namespace {

const QSizeF kView(800, 600);

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    setLabelFontFamily(QStringLiteral("Noto Sans"));
    painter.recordFrames = true;
  }

  std::vector<PlacedSymbol> frame(int ms, long long generation, std::vector<PlacedSymbol> candidates,
                                  double zoom = 14, const LabelIconAtlas* atlas = nullptr) {
    QPainter p(&canvas);
    auto drawn = painter.paint(p, std::chrono::milliseconds(ms), generation, kView, atlas, 1, zoom, std::move(candidates));
    return drawn;
  }

  static std::set<const SymbolInstance*> instancesOf(const std::vector<PlacedSymbol>& drawn) {
    std::set<const SymbolInstance*> out;
    for (const auto& d : drawn) out.insert(d.instance.get());
    return out;
  }

  double opacityOf(const SymbolInstancePtr& s) const {
    for (const auto& [i, o] : painter.lastFrame)
      if (i == s.get()) return o;
    return -1;
  }

  // A straight line instance along a horizontal path of `length` units from `from`,
  // anchored at its middle, with a tile transform of scale 1.
  static PlacedSymbol lineCandidate(const std::shared_ptr<const SymbolThemeLayer>& layer, const QString& text,
                                    QPointF from, double length, int order, double angle = 0) {
    auto s = instance(layer, text);
    s->alongLine = true;
    s->geometryType = QStringLiteral("LineString");
    const float x1 = float(from.x() + length * std::cos(angle));
    const float y1 = float(from.y() + length * std::sin(angle));
    s->path = std::make_shared<const SymbolPath>(std::vector<float>{float(from.x()), float(from.y()), x1, y1},
                                                 std::vector<float>{0, float(length)});
    s->pathDistance = length / 2;
    s->anchor = s->path->pointAt(length / 2);
    s->angle = angle;
    PlacedSymbol c = candidate(s, s->anchor, order, angle);
    c.transform = makeTileTransform(QPointF(0, 0), 1, 0);
    return c;
  }

  QImage canvas{800, 600, QImage::Format_ARGB32_Premultiplied};
  MapLabelPainter painter;
};

}  // namespace

TEST_F(Placement, OrderSortKeyHeightAndLayer) {
  const Theme t = theme(R"({"layers": [
      {"id": "a", "type": "symbol", "source": "s", "source-layer": "l", "layout": {"text-field": "x", "symbol-sort-key": ["get", "k"]}},
      {"id": "b", "type": "symbol", "source": "s", "source-layer": "l", "layout": {"text-field": "x"}}]})");
  const auto a = symbolLayer(t, 0);
  const auto b = symbolLayer(t, 1);
  {  // the smaller sort key wins
    MapLabelPainter p;
    auto one = instance(a, "Moda", 0, 1), zero = instance(a, "Fenerbahçe", 0, 0);
    QPainter qp(&canvas);
    const auto drawn = p.paint(qp, FrameTime(0), 1, kView, nullptr, 1, 14, {candidate(one, {400, 300}, 0), candidate(zero, {405, 302}, 1)});
    EXPECT_EQ(instancesOf(drawn), (std::set<const SymbolInstance*>{zero.get()}));
  }
  {  // equal keys: the one higher on the screen; equal height: the earlier candidate
    MapLabelPainter p;
    auto low = instance(a, "Moda"), high = instance(a, "Fenerbahçe"), early = instance(a, "Kalamış");
    QPainter qp(&canvas);
    auto drawn = p.paint(qp, FrameTime(0), 1, kView, nullptr, 1, 14, {candidate(low, {400, 305}, 0), candidate(high, {405, 300}, 1)});
    EXPECT_EQ(instancesOf(drawn), (std::set<const SymbolInstance*>{high.get()}));
    MapLabelPainter p2;
    drawn = p2.paint(qp, FrameTime(0), 1, kView, nullptr, 1, 14, {candidate(early, {400, 300}, 0), candidate(low, {405, 300}, 1)});
    EXPECT_EQ(instancesOf(drawn), (std::set<const SymbolInstance*>{early.get()}));
  }
  {  // a later style layer beats an earlier one whatever the sort keys
    MapLabelPainter p;
    auto early = instance(a, "Moda", 0, -100), late = instance(b, "Fenerbahçe", 1, 100);
    QPainter qp(&canvas);
    const auto drawn = p.paint(qp, FrameTime(0), 1, kView, nullptr, 1, 14, {candidate(early, {400, 300}, 0), candidate(late, {405, 300}, 1)});
    EXPECT_EQ(instancesOf(drawn), (std::set<const SymbolInstance*>{late.get()}));
  }
}

TEST_F(Placement, IncumbentsKeepTheirPlace) {
  const Theme t = symbolTheme(R"("text-field": "x", "symbol-sort-key": 0)");
  const auto l = symbolLayer(t);
  auto shown = instance(l, "Moda", 0, 1);
  EXPECT_EQ(frame(0, 1, {candidate(shown, {400, 300}, 0)}).size(), 1u);
  // A newcomer of the same layer with a smaller sort key arrives on top of it.
  auto newcomer = instance(l, "Fenerbahçe", 0, 0);
  const auto drawn = frame(150, 2, {candidate(newcomer, {402, 300}, 0), candidate(shown, {400, 300}, 1)});
  EXPECT_EQ(instancesOf(drawn), (std::set<const SymbolInstance*>{shown.get()}));

  // The same label from a parent tile and from the new tile: the copy placed last time wins.
  MapLabelPainter p;
  auto parentCopy = instance(l, "Kadıköy"), tileCopy = instance(l, "Kadıköy");
  QPainter qp(&canvas);
  p.paint(qp, FrameTime(0), 1, kView, nullptr, 1, 14, {candidate(parentCopy, {300, 300}, 0)});
  const auto second = p.paint(qp, FrameTime(150ms), 2, kView, nullptr, 1, 14,
                              {candidate(tileCopy, {300, 300}, 0), candidate(parentCopy, {300, 300}, 1)});
  EXPECT_EQ(instancesOf(second), (std::set<const SymbolInstance*>{parentCopy.get()}));
}

TEST_F(Placement, FramesWithoutPlacementRedrawTheLastPlacement) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  const auto l = symbolLayer(t);
  auto a = instance(l, "Moda");
  EXPECT_EQ(frame(0, 1, {candidate(a, {100, 100})}).size(), 1u);
  EXPECT_EQ(painter.stats.placements, 1);
  // 50 ms later a new candidate arrives: it waits for the next placement; a moves along.
  auto b = instance(l, "Caferağa");
  auto drawn = frame(50, 2, {candidate(a, {110, 100}, 0), candidate(b, {400, 400}, 1)});
  EXPECT_EQ(instancesOf(drawn), (std::set<const SymbolInstance*>{a.get()}));
  EXPECT_EQ(drawn[0].anchor, QPointF(110, 100));
  EXPECT_TRUE(painter.placementPending());
  // b, merely not offered for placement, does not count as fading out either.
  drawn = frame(150, 2, {candidate(a, {110, 100}, 0), candidate(b, {400, 400}, 1)});
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_FALSE(painter.placementPending());
  // A view whose camera, candidates and size stay put never places again.
  for (int ms = 400; ms < 3000; ms += 400) frame(ms, 2, {candidate(a, {110, 100}, 0), candidate(b, {400, 400}, 1)});
  EXPECT_EQ(painter.stats.placements, 2);
}

TEST_F(Placement, OpacityInEighths) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  auto a = instance(symbolLayer(t), "Moda");
  frame(0, 1, {candidate(a, {100, 100})});
  EXPECT_EQ(opacityOf(a), 0.125);  // the first frame shows 1/8, not 0
  frame(75, 1, {candidate(a, {100, 100})});
  EXPECT_EQ(opacityOf(a), 0.5);
  frame(100, 1, {candidate(a, {100, 100})});
  EXPECT_EQ(opacityOf(a), 0.625);  // 2/3 rounds to 5/8
  frame(150, 1, {candidate(a, {100, 100})});
  EXPECT_EQ(opacityOf(a), 1);
  EXPECT_FALSE(painter.hasActiveFades());
}

TEST_F(Placement, ZoomRangeOpacity) {
  const Theme t = theme(R"({"layers": [
      {"id": "a", "type": "symbol", "minzoom": 10, "maxzoom": 14},
      {"id": "b", "type": "symbol", "minzoom": 10},
      {"id": "c", "type": "symbol", "minzoom": 13.9, "maxzoom": 14}]})");
  const struct {
    int layer;
    double zoom;
    double factor;
  } rows[] = {{0, 13.9, 3.0 / 8}, {0, 13.75, 1}, {0, 12, 1}, {0, 13.99, 0}, {0, 14, 0}, {1, 23.9, 1},
              {2, 13.95, 4.0 / 8}, {2, 13.9, 1}};
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(MapLabelPainter::zoomRangeOpacity(*t.layers[std::size_t(r.layer)], r.zoom), r.factor)
        << r.layer << " @" << r.zoom;
  }
}

TEST_F(Placement, LabelsAtZoomFactorZeroClaimSpaceButAreNotDrawn) {
  const Theme t = theme(R"({"layers": [
      {"id": "b", "type": "symbol", "source": "s", "source-layer": "l", "layout": {"text-field": "x"}},
      {"id": "a", "type": "symbol", "source": "s", "source-layer": "l", "maxzoom": 14, "layout": {"text-field": "x"}}]})");
  auto fading = instance(symbolLayer(t, 1), "Moda", 1);
  auto under = instance(symbolLayer(t, 0), "Yeldeğirmeni", 0);
  auto apart = instance(symbolLayer(t, 0), "Rasimpaşa", 0);
  const auto drawn = frame(0, 1, {candidate(fading, {400, 300}, 0), candidate(under, {405, 302}, 1),
                                  candidate(apart, {400, 400}, 2)}, 13.99);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].instance, apart);
  EXPECT_EQ(opacityOf(fading), 0);  // prepared and placed, but at opacity 0
  EXPECT_EQ(opacityOf(under), -1);  // lost its room to it
}

TEST_F(Placement, PanningByTenPixelsKeepsEveryPlacedLabel) {
  const Theme t = theme(R"({"layers": [
      {"id": "roads", "type": "symbol", "source": "s", "source-layer": "transportation",
       "layout": {"text-field": "{name}", "symbol-placement": "line", "text-size": 12}},
      {"id": "poi", "type": "symbol", "source": "s", "source-layer": "poi",
       "layout": {"text-field": "{name}", "text-size": 11, "symbol-sort-key": ["get", "rank"]}}]})");
  PrepareInput in;
  in.z = 16;
  in.x = 0;
  in.y = 0;
  in.bytes = mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(16, 7));
  in.wanted.insert("transportation", std::nullopt);
  in.wanted.insert("poi", std::nullopt);
  const auto tile = std::make_shared<const PreparedTile>(tile_processor::prepareTileSync(in));
  const auto symbols = TileSymbolLayouter::layout(TileKey(16, 0, 0), [&](const QString&) { return tile; }, t, 16);
  ASSERT_GT(symbols->size(), 300u);
  auto candidatesAt = [&](QPointF origin) {
    std::vector<PlacedSymbol> out;
    const TileTransform tr = makeTileTransform(origin, 3, 0);  // the tile drawn 768 px wide
    for (const auto& s : *symbols) {
      PlacedSymbol c = candidate(s, tr.apply(s->anchor), int(out.size()), s->angle);
      if (s->alongLine) c.transform = tr;
      out.push_back(c);
    }
    return out;
  };
  const auto first = frame(0, 1, candidatesAt({0, 0}));
  ASSERT_GT(first.size(), 20u);
  const auto second = frame(150, 2, candidatesAt({10, 0}));
  const auto after = instancesOf(second);
  for (const auto& d : first) {
    const QPointF moved = d.anchor + QPointF(10, 0);
    if (moved.x() < 0 || moved.y() < 0 || moved.x() > kView.width() || moved.y() > kView.height()) continue;
    EXPECT_TRUE(after.count(d.instance.get())) << d.instance->text.toStdString();
  }
}

TEST_F(Placement, RepeatedRoadNamesInLineAreDroppedParallelRoadsKept) {
  const Theme t = symbolTheme(R"("text-field": "x", "symbol-placement": "line", "symbol-spacing": 250, "text-allow-overlap": true, "text-size": 12)");
  const auto l = symbolLayer(t);
  // Two features of one name, 40 px apart along the road direction.
  auto inLine = frame(0, 1, {lineCandidate(l, "Bağdat Caddesi", {100, 100}, 300, 0),
                             lineCandidate(l, "Bağdat Caddesi", {140, 100}, 300, 1)});
  EXPECT_EQ(inLine.size(), 1u);
  EXPECT_EQ(inLine[0].order, 0);
  // Two parallel roads of one name, 40 px apart across the road direction: both stay.
  MapLabelPainter p;
  QPainter qp(&canvas);
  const auto parallel = p.paint(qp, FrameTime(0), 1, kView, nullptr, 1, 14,
                                {lineCandidate(l, "Bağdat Caddesi", {100, 100}, 300, 0),
                                 lineCandidate(l, "Bağdat Caddesi", {100, 140}, 300, 1)});
  EXPECT_EQ(parallel.size(), 2u);
}

TEST_F(Placement, ResetForgetsEverythingButTheCaches) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  auto a = instance(symbolLayer(t), "Moda");
  frame(0, 1, {candidate(a, {100, 100})});
  const auto shaped = painter.stats.shaped;
  painter.reset();
  EXPECT_TRUE(painter._placedInstances.empty());
  EXPECT_TRUE(painter._fadeTracker.fades.empty());
  EXPECT_TRUE(painter._placementMemory.placements.empty());
  frame(10, 1, {candidate(a, {100, 100})});  // places at once, from the cache
  EXPECT_EQ(painter.stats.placements, 2);
  EXPECT_EQ(painter.stats.shaped, shaped);
  EXPECT_EQ(opacityOf(a), 0.125);
}

TEST_F(Placement, FadingLabelsUseTheNearestUndrawnCandidate) {
  const Theme t = symbolTheme(R"("text-field": "x")");
  const auto l = symbolLayer(t);
  auto a = instance(l, "Moda");
  for (int ms : {0, 150}) frame(ms, 1, {candidate(a, {100, 100})});
  ASSERT_EQ(opacityOf(a), 1);
  // Its tile went away; a ghost copy from a removed tile, 20 px off, is all that is
  // left: the label fades out there over 150 ms.
  auto ghost = instance(l, "Moda");
  PlacedSymbol g = candidate(ghost, {120, 100});
  g.ghostOnly = true;
  auto drawn = frame(180, 2, {g});
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].instance, ghost);
  EXPECT_EQ(opacityOf(ghost), 0.75);  // floor(0.8 * 8) / 8
  drawn = frame(195, 2, {g});
  EXPECT_EQ(opacityOf(ghost), 0.625);
  // Without a candidate within 64 px nothing is drawn for it.
  PlacedSymbol far = candidate(ghost, {300, 100});
  far.ghostOnly = true;
  EXPECT_TRUE(frame(210, 2, {far}).empty());
  EXPECT_TRUE(painter.hasActiveFades());
}

// A huge "icon-size" neither floods the collision grid nor makes huge images: the frame
// draws at once and the icon's box still keeps other labels off it.
TEST_F(Placement, HugeIconsStayCheap) {
  const Theme t = symbolTheme(R"("icon-image": "dot", "icon-size": 100000, "text-field": "x")", R"("icon-color": "#d2542c")");
  auto huge = instance(symbolLayer(t), "");
  huge->icon = QStringLiteral("dot");
  auto other = instance(symbolLayer(t), "Moda");
  TestAtlas atlas;
  const auto start = std::chrono::steady_clock::now();
  const auto drawn = frame(0, 1, {candidate(huge, {400, 300}, 0), candidate(other, {100, 500}, 1)}, 14, &atlas);
  EXPECT_EQ(instancesOf(drawn), (std::set<const SymbolInstance*>{huge.get()}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}
