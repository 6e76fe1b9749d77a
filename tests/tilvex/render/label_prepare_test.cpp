#include <gtest/gtest.h>

#include <cmath>

#include "label_test_util.h"
#include "tilvex/render/label_painter.h"

using namespace tilvex;
using namespace label_test;

namespace {

const QSizeF kView(800, 600);

class Prepare : public ::testing::Test {
 protected:
  void SetUp() override { setLabelFontFamily(QStringLiteral("Noto Sans")); }

  std::optional<_DrawableSymbol> prepare(const PlacedSymbol& c, _CollisionIndex& index, double frameZoom = 14,
                                         bool gate = true) {
    return painter._prepare(c, index, &atlas, kView, std::round(frameZoom * 8) / 8, frameZoom, gate);
  }

  // A line instance following `points` (tile units, transform scale 1), anchored at `distance`.
  static PlacedSymbol along(const std::shared_ptr<const SymbolThemeLayer>& layer, const QString& text,
                            std::vector<float> points, double distance, std::optional<QString> icon = {}) {
    std::vector<float> dist{0};
    for (std::size_t i = 2; i + 1 < points.size(); i += 2) {
      dist.push_back(dist.back() + float(std::hypot(points[i] - points[i - 2], points[i + 1] - points[i - 1])));
    }
    auto s = instance(layer, text);
    s->alongLine = true;
    s->icon = std::move(icon);
    s->geometryType = QStringLiteral("LineString");
    s->path = std::make_shared<const SymbolPath>(std::move(points), std::move(dist));
    s->pathDistance = distance;
    s->anchor = s->path->pointAt(distance);
    s->angle = s->path->angleAt(distance);
    PlacedSymbol c = candidate(s, s->anchor, 0, s->angle);
    c.transform = makeTileTransform(QPointF(0, 0), 1, 0);
    return c;
  }

  // Street names whose size follows the zoom, with a halo.
  static Theme streetNameTheme() {
    return symbolTheme(
        R"("text-field": "x", "symbol-placement": "line", "text-max-angle": 30,
           "text-size": ["interpolate", ["linear"], ["zoom"], 13, 10, 18, 20])",
        R"("text-halo-color": "#fff", "text-halo-width": 1)");
  }

  // Line label candidates of a tile drawn at `zoom` (its origin at -100, -100; scale 1 at 14).
  static std::vector<PlacedSymbol> zoomedCandidates(std::initializer_list<SymbolInstancePtr> instances, double zoom) {
    const TileTransform tr = makeTileTransform(QPointF(-100, -100), std::pow(2.0, zoom - 14), 0);
    std::vector<PlacedSymbol> candidates;
    for (const auto& s : instances) {
      PlacedSymbol c = candidate(s, tr.apply(s->anchor), int(candidates.size()), s->angle);
      c.transform = tr;
      candidates.push_back(c);
    }
    return candidates;
  }

  MapLabelPainter painter;
  TestAtlas atlas;
  _CollisionIndex index{kView};
};

}  // namespace

TEST(LabelGeometry, ReadsBackwardsWithHysteresis) {
  SittingPlacement m;
  const struct {
    double cosine;
    bool backwards;
  } steps[] = {{-0.05, true}, {0.05, true}, {0.079, true}, {0.08, false}, {-0.05, false}, {-0.079, false},
               {-0.08, false}, {-0.081, true}};
  for (const auto& s : steps) EXPECT_EQ(MapLabelPainter::_readsBackwards(m, s.cosine), s.backwards) << s.cosine;
  SittingPlacement fresh;
  EXPECT_FALSE(MapLabelPainter::_readsBackwards(fresh, 0.01));
  EXPECT_EQ(fresh.flipped, false);
}

TEST(LabelGeometry, AnglesRectsAndShifts) {
  EXPECT_NEAR(MapLabelPainter::_foldAngle(3 * M_PI / 2), -M_PI / 2, 1e-12);
  EXPECT_NEAR(MapLabelPainter::_foldAngle(-M_PI), M_PI, 1e-12);
  EXPECT_NEAR(MapLabelPainter::_orientAngle(true, 0.3), 0.3 - M_PI, 1e-12);
  EXPECT_NEAR(MapLabelPainter::_orientAngle(false, 0.3), 0.3, 1e-12);
  const struct {
    const char* anchor;
    QRectF rect;
    QPointF shift;
  } rows[] = {
      {"center", QRectF(90, 95, 20, 10), QPointF(0, 0)},
      {"left", QRectF(100, 95, 20, 10), QPointF(5, 0)},
      {"right", QRectF(80, 95, 20, 10), QPointF(-5, 0)},
      {"top", QRectF(90, 100, 20, 10), QPointF(0, 5)},
      {"bottom", QRectF(90, 90, 20, 10), QPointF(0, -5)},
      {"top-left", QRectF(100, 100, 20, 10), QPointF(5 * 0.7071067811865476, 5 * 0.7071067811865476)},
      {"bottom-right", QRectF(80, 90, 20, 10), QPointF(-5 * 0.7071067811865476, -5 * 0.7071067811865476)},
      {"nonsense", QRectF(90, 95, 20, 10), QPointF(0, 0)},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(MapLabelPainter::_anchoredRect(r.anchor, {100, 100}, 20, 10), r.rect) << r.anchor;
    EXPECT_EQ(MapLabelPainter::_radialShift(r.anchor, 5), r.shift) << r.anchor;
  }
  const QRectF turned = MapLabelPainter::_rotatedBounds(QRectF(0, 0, 20, 10), QPointF(0, 0), M_PI / 2);
  EXPECT_NEAR(turned.center().x(), -5, 1e-9);
  EXPECT_NEAR(turned.center().y(), 10, 1e-9);
  EXPECT_NEAR(turned.width(), 10, 1e-9);
  EXPECT_NEAR(turned.height(), 20, 1e-9);
}

TEST_F(Prepare, CullingAndZoomGate) {
  const Theme t = symbolTheme(R"("text-field": "x")", "", R"("maxzoom": 14, )");
  const auto l = symbolLayer(t);
  auto s = instance(l, "Moda");
  const struct {
    QPointF anchor;
    bool prepared;
  } rows[] = {{{-150, 10}, true}, {{-150.5, 10}, false}, {{10, 600 + 151}, false}, {{950, 10}, true}, {{950.5, 10}, false}};
  for (const auto& r : rows) {
    _CollisionIndex all = _CollisionIndex::acceptAll();
    EXPECT_EQ(prepare(candidate(s, r.anchor), all, 13).has_value(), r.prepared) << r.anchor.x() << "," << r.anchor.y();
  }
  _CollisionIndex all = _CollisionIndex::acceptAll();
  EXPECT_FALSE(prepare(candidate(s, {100, 100}), all, 14.0));
  EXPECT_TRUE(prepare(candidate(s, {100, 100}), all, 13.99));
  EXPECT_TRUE(prepare(candidate(s, {100, 100}), all, 14.0, false));  // a fallback is not gated
}

TEST_F(Prepare, TextOptionalFallsBackToTheIconAndStaysIconOnly) {
  const Theme t = symbolTheme(R"("text-field": "x", "icon-image": "square", "text-optional": true)");
  auto s = instance(symbolLayer(t), "Kadıköy İskelesi");
  s->icon = QStringLiteral("square");
  index.tryPlaceAll({QRectF(60, 95, 20, 10)});  // takes the text's room, not the icon's
  auto d = prepare(candidate(s, {100, 100}), index);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->icon);
  EXPECT_FALSE(d->text);
  EXPECT_EQ(d->icon->rect, QRectF(92, 92, 16, 16));
  // In frames without placement it stays icon-only, although the text would fit now.
  _CollisionIndex all = _CollisionIndex::acceptAll();
  d = prepare(candidate(s, {101, 100}), all);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->text);
  // The next full placement tries the text again.
  _CollisionIndex fresh(kView);
  d = prepare(candidate(s, {101, 100}), fresh);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->text);

  // Without "text-optional" nothing is drawn.
  const Theme strict = symbolTheme(R"("text-field": "x", "icon-image": "square")");
  auto s2 = instance(symbolLayer(strict), "Kadıköy İskelesi");
  s2->icon = QStringLiteral("square");
  _CollisionIndex busy(kView);
  busy.tryPlaceAll({QRectF(60, 95, 20, 10)});
  EXPECT_FALSE(prepare(candidate(s2, {100, 100}), busy));
}

TEST_F(Prepare, VariableAnchorsTryTheRememberedOneFirst) {
  const Theme t = symbolTheme(R"("text-field": "x", "text-size": 12, "text-variable-anchor": ["top", "bottom"], "text-radial-offset": 1, "text-padding": 0)");
  auto s = instance(symbolLayer(t), "Moda");
  auto d = prepare(candidate(s, {200, 200}), index);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->rect.top(), 212, 1e-9);  // "top": the box lies one text size below the anchor
  _CollisionIndex second(kView);
  painter._placementMemory.sitting(s->continuityKey(), {200, 200}).variableAnchor = QStringLiteral("bottom");
  d = prepare(candidate(s, {200, 200}), second);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->rect.bottom(), 188, 1e-9);  // "bottom" tried first and accepted
  // When the remembered anchor is taken, the list order follows.
  _CollisionIndex third(kView);
  third.tryPlaceAll({QRectF(150, 170, 100, 20)});
  d = prepare(candidate(s, {200, 200}), third);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->rect.top(), 212, 1e-9);
  EXPECT_EQ(painter._placementMemory.sitting(s->continuityKey(), {200, 200}).variableAnchor, QStringLiteral("top"));
}

TEST_F(Prepare, OffsetsAndIconRotation) {
  const Theme t = symbolTheme(R"("text-field": "x", "text-offset": [0, 1], "icon-image": "square", "icon-offset": [2], "text-allow-overlap": true, "text-size": 20)");
  auto s = instance(symbolLayer(t), "Moda");
  s->icon = QStringLiteral("square");
  auto d = prepare(candidate(s, {100, 100}), index);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->icon->rect, QRectF(94, 92, 16, 16));        // only moved sideways
  EXPECT_NEAR(d->rect.center().y(), 120, 1e-9);            // down by one text size
  EXPECT_EQ(index.boxCount(), 0u);                        // allow-overlap stores nothing

  const char* alignments[][3] = {{"auto", "line", "turns"}, {"auto", "point", "still"}, {"viewport", "line", "still"},
                                 {"map", "point", "turns"}};
  for (const auto& a : alignments) {
    const Theme rt = symbolTheme(std::string(R"("icon-image": "square", "icon-rotation-alignment": ")") + a[0] + "\"");
    auto s2 = instance(symbolLayer(rt), "");
    s2->icon = QStringLiteral("square");
    s2->alongLine = std::string(a[1]) == "line";
    _CollisionIndex all = _CollisionIndex::acceptAll();
    auto d2 = prepare(candidate(s2, {100, 100}, 0, 0.5), all);
    ASSERT_TRUE(d2) << a[0];
    EXPECT_EQ(d2->icon->angle, std::string(a[2]) == "turns" ? 0.5 : 0.0) << a[0] << " " << a[1];
  }
  // "icon-rotate" 90 with a corner anchor turns about the symbol's anchor.
  const Theme rot = symbolTheme(R"("icon-image": "square", "icon-rotate": 90, "icon-anchor": "top-left")");
  auto s3 = instance(symbolLayer(rot), "");
  s3->icon = QStringLiteral("square");
  _CollisionIndex all = _CollisionIndex::acceptAll();
  auto d3 = prepare(candidate(s3, {100, 100}), all);
  ASSERT_TRUE(d3);
  EXPECT_NEAR(d3->icon->bounds().left(), 84, 1e-9);
  EXPECT_NEAR(d3->icon->bounds().top(), 100, 1e-9);
}

TEST_F(Prepare, StraightLineLabelsIgnoreTextOffsetAndStayUpright) {
  const Theme t = symbolTheme(R"("text-field": "x", "symbol-placement": "line", "text-offset": [0, 1], "text-keep-upright": false)");
  // A straight line drawn right to left: read upright anyway.
  const PlacedSymbol c = along(symbolLayer(t), "Moda", {500, 300, 100, 300}, 200);
  auto d = prepare(c, index);
  ASSERT_TRUE(d);
  // A non-zero vertical offset forces the curved form; drop it to see the straight one.
  const Theme flat = symbolTheme(R"("text-field": "x", "symbol-placement": "line", "text-keep-upright": false)");
  const PlacedSymbol c2 = along(symbolLayer(flat), "Moda", {500, 300, 100, 300}, 200);
  _CollisionIndex fresh(kView);
  d = prepare(c2, fresh);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->text);
  EXPECT_NEAR(d->angle, 0, 1e-9);  // upright: the backwards line is turned by half a turn
  EXPECT_NEAR(d->rect.center().x(), c2.anchor.x(), 1e-9);
  EXPECT_NEAR(d->rect.center().y(), c2.anchor.y(), 1e-9);
}

TEST_F(Prepare, CurvedLabels) {
  const Theme t = symbolTheme(R"("text-field": "x", "symbol-placement": "line", "text-max-angle": 30, "text-padding": 0)");
  const auto l = symbolLayer(t);
  // A gentle bend: drawn glyph by glyph.
  PlacedSymbol bend = along(l, "Bağdat Caddesi", {100, 300, 250, 300, 400, 260}, 150);
  auto d = prepare(bend, index);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->glyphs);
  EXPECT_FALSE(d->text);
  EXPECT_EQ(d->glyphs->size(), 13u);  // letters only
  EXPECT_NEAR(d->glyphs->front().angle, 0, 1e-9);
  EXPECT_LT(d->glyphs->back().angle, -0.2);
  // A sharp corner beyond "text-max-angle": dropped.
  PlacedSymbol corner = along(l, "Bağdat Caddesi", {100, 300, 200, 300, 200, 500}, 100);
  _CollisionIndex fresh(kView);
  EXPECT_FALSE(prepare(corner, fresh));
  // Longer than the line on one side of its anchor: no text.
  PlacedSymbol tooShort = along(l, "Bağdat Caddesi", {100, 300, 400, 300}, 20);
  EXPECT_FALSE(prepare(tooShort, fresh));
  // Text that is not curve safe is drawn straight.
  PlacedSymbol arabic = along(l, QString::fromUtf8("شارع الملك"), {100, 300, 250, 300, 400, 260}, 150);
  d = prepare(arabic, fresh);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->text);
  EXPECT_FALSE(d->glyphs);
}

// A painter keeps the glyphs of a curved label laid along its line while only the tile's
// origin moves; whatever it keeps, each frame must give exactly what a painter that never
// saw the label gives: after panning, zooming, turning the map and reading backwards.
TEST_F(Prepare, CurvedGlyphsMatchAFreshLayoutWhileTheTileMovesZoomsAndTurns) {
  const Theme plain = symbolTheme(R"("text-field": "x", "symbol-placement": "line", "text-max-angle": 30, "text-padding": 0)");
  const Theme lifted = symbolTheme(
      R"("text-field": "x", "symbol-placement": "line", "text-max-angle": 30, "text-offset": [0, 0.8])");
  struct Step {
    QPointF origin;
    double scale;
    double rotation;
  };
  const Step steps[] = {
      {{0, 0}, 1, 0},       {{37.5, -12.25}, 1, 0},   {{-80.125, 40}, 1, 0},  {{-80.125, 40}, 1.25, 0},
      {{10, 5}, 1.25, 0.3}, {{900, 700}, 1.25, M_PI}, {{905, 690}, 1.25, M_PI}, {{0, 0}, 1, 0},
  };
  for (const Theme* t : {&plain, &lifted}) {
    MapLabelPainter warm;
    const PlacedSymbol base = along(symbolLayer(*t), "Bağdat Caddesi", {100, 300, 250, 300, 400, 260}, 150);
    for (const Step& step : steps) {
      PlacedSymbol c = base;
      c.transform = makeTileTransform(step.origin, step.scale, step.rotation);
      c.anchor = c.transform->apply(base.instance->anchor);
      c.angle = base.instance->angle + step.rotation;
      MapLabelPainter fresh;
      _CollisionIndex warmIndex(QSizeF(2000, 2000)), freshIndex(QSizeF(2000, 2000));
      const auto expected = fresh._prepare(c, freshIndex, &atlas, kView, 14, 14);
      const auto got = warm._prepare(c, warmIndex, &atlas, kView, 14, 14);
      const QString at = QStringLiteral("%1,%2 x%3 turned %4").arg(step.origin.x()).arg(step.origin.y()).arg(step.scale).arg(step.rotation);
      ASSERT_EQ(got.has_value(), expected.has_value()) << at.toStdString();
      if (!expected) continue;
      ASSERT_EQ(got->glyphs.has_value(), expected->glyphs.has_value()) << at.toStdString();
      ASSERT_TRUE(expected->glyphs) << at.toStdString();
      ASSERT_EQ(got->glyphs->size(), expected->glyphs->size()) << at.toStdString();
      for (std::size_t i = 0; i < expected->glyphs->size(); ++i) {
        EXPECT_EQ((*got->glyphs)[i].pos, (*expected->glyphs)[i].pos) << at.toStdString() << " glyph " << i;
        EXPECT_EQ((*got->glyphs)[i].angle, (*expected->glyphs)[i].angle) << at.toStdString() << " glyph " << i;
      }
      // The collision boxes it left behind are the same too.
      EXPECT_EQ(warmIndex.boxCount(), freshIndex.boxCount()) << at.toStdString();
      for (const QPointF probe : {expected->glyphs->front().pos, expected->glyphs->back().pos}) {
        const QRectF dot(probe, QSizeF(0.5, 0.5));
        EXPECT_EQ(warmIndex._collides(dot), freshIndex._collides(dot)) << at.toStdString();
      }
    }
  }
}

TEST_F(Prepare, CurvedIconOnlyFallback) {
  const Theme t = symbolTheme(R"("text-field": "x", "symbol-placement": "line", "icon-image": "square", "text-optional": true)");
  PlacedSymbol shortLine = along(symbolLayer(t), "Bağdat Caddesi", {100, 300, 140, 300}, 20, QStringLiteral("square"));
  auto d = prepare(shortLine, index);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->icon);
  EXPECT_FALSE(d->text);
  EXPECT_FALSE(d->glyphs);
}

TEST(LabelDrawing, DistanceFieldSharpnessAndCutoffs) {
  EXPECT_EQ(MapLabelPainter::_sdfSharpness(20, 2, 40), 8);
  EXPECT_EQ(MapLabelPainter::_sdfSharpness(20, 1, 40), 4);   // the lower bound
  EXPECT_EQ(MapLabelPainter::_sdfSharpness(400, 2, 4), 128); // the upper bound
  EXPECT_EQ(MapLabelPainter::_sdfHaloCutoff(2, 1), 0.5);
  EXPECT_EQ(MapLabelPainter::_sdfHaloCutoff(6, 1), 0);
  EXPECT_EQ(MapLabelPainter::_sdfHaloCutoff(0, 1), 0.75);
}

TEST(LabelDrawing, TranslucentGroupsDrawAfterOpaqueLabels) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  MapLabelPainter painter;
  const Theme t = symbolTheme(R"("text-field": "x")");
  std::vector<PlacedSymbol> placed;
  const double opacities[] = {0.5, 0.25, 0.5, 1, 0};
  for (int i = 0; i < 5; ++i) placed.push_back(candidate(instance(symbolLayer(t), QString::number(i)), {50.0 + 60 * i, 50}, i));
  std::vector<_DrawableSymbol> drawables;
  for (int i = 0; i < 5; ++i) {
    const EvalContext c(14, placed[std::size_t(i)].instance->properties, "Point", std::nullopt);
    _DrawableSymbol d;
    d.placed = &placed[std::size_t(i)];
    d.text = painter._layoutText(*placed[std::size_t(i)].instance, *placed[std::size_t(i)].instance->layer, c, 16);
    d.rect = QRectF(placed[std::size_t(i)].anchor, d.text->size);
    d.opacity = opacities[i];
    drawables.push_back(d);
  }
  QImage canvas(400, 100, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  const auto drawn = painter._drawPass(p, drawables, true, 1);
  std::vector<int> order;
  for (const auto& d : drawn) order.push_back(d.order);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 0, 2}));  // opaque, the 1/4 group, the 1/2 group; 0 is not drawn
  p.end();
  // The half-transparent label is lighter than the opaque one.
  auto darkest = [&](int x0, int x1) {
    int best = 255;
    for (int y = 40; y < 80; ++y)
      for (int x = x0; x < x1; ++x) best = std::min(best, qGray(canvas.pixel(x, y)));
    return best;
  };
  EXPECT_LT(darkest(230, 280), 60);
  EXPECT_GT(darkest(50, 100), 100);
  EXPECT_EQ(darkest(290, 340), 255);
}

// A translucent group looks exactly like its labels drawn opaque on their own and laid
// over the map at the group's opacity: labels whose halos overlap are composited
// together (no halo darkens another), and labels far apart as well.
TEST(LabelDrawing, TranslucentGroupLooksLikeItsLabelsLaidOverAtItsOpacity) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  MapLabelPainter painter;
  const Theme t = symbolTheme(R"("text-field": "x")", R"("text-color": "#203040", "text-halo-color": "#f0e0c0", "text-halo-width": 2)");
  const QPointF at[] = {{40, 40}, {52, 47}, {300, 150}, {330, 150}, {520, 60}};
  std::vector<PlacedSymbol> placed;
  for (int i = 0; i < 5; ++i) placed.push_back(candidate(instance(symbolLayer(t), QStringLiteral("Moda %1").arg(i)), at[i], i));
  auto drawables = [&](double opacity) {
    std::vector<_DrawableSymbol> list;
    for (int i = 0; i < 5; ++i) {
      const EvalContext c(14, placed[std::size_t(i)].instance->properties, "Point", std::nullopt);
      _DrawableSymbol d;
      d.placed = &placed[std::size_t(i)];
      d.text = painter._layoutText(*placed[std::size_t(i)].instance, *placed[std::size_t(i)].instance->layer, c, 16);
      d.rect = QRectF(placed[std::size_t(i)].anchor, d.text->size);
      d.opacity = opacity;
      list.push_back(d);
    }
    return list;
  };
  QImage group(640, 240, QImage::Format_ARGB32_Premultiplied);
  group.fill(Qt::white);
  {
    QPainter p(&group);
    auto list = drawables(0.5);
    EXPECT_EQ(painter._drawPass(p, list, true, 1).size(), 5u);
  }
  QImage opaque(640, 240, QImage::Format_ARGB32_Premultiplied);
  opaque.fill(Qt::transparent);
  {
    QPainter p(&opaque);
    auto list = drawables(1);
    painter._drawPass(p, list, false, 1);
  }
  QImage expected(640, 240, QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::white);
  {
    QPainter p(&expected);
    p.setOpacity(0.5);
    p.drawImage(QPointF(0, 0), opaque);
  }
  EXPECT_LT(qGray(group.pixel(60, 50)), 250);  // something was drawn
  int differing = 0;
  for (int y = 0; y < group.height(); ++y)
    for (int x = 0; x < group.width(); ++x) differing += group.pixel(x, y) != expected.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

// On a device with a pixel ratio of 2, a label drawn opaque and one drawn inside a
// translucent group cover the same device pixels.
TEST(LabelDrawing, SameSizeOnHighDensityScreensWithAndWithoutGroups) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  MapLabelPainter painter;
  const Theme t = symbolTheme(R"("text-field": "x")", R"("text-halo-color": "#fff", "text-halo-width": 1)");
  const PlacedSymbol placed = candidate(instance(symbolLayer(t), QStringLiteral("Kadıköy İskelesi")), {20, 20});
  const EvalContext c(14, placed.instance->properties, "Point", std::nullopt);
  auto extent = [&](double opacity) {
    _DrawableSymbol d;
    d.placed = &placed;
    d.text = painter._layoutText(*placed.instance, *placed.instance->layer, c, 16);
    d.rect = QRectF(placed.anchor, d.text->size);
    d.opacity = opacity;
    std::vector<_DrawableSymbol> list{d};
    QImage canvas(600, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      painter._drawPass(p, list, opacity < 1, 2);
    }
    int left = canvas.width(), right = -1;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x)
        if (qGray(canvas.pixel(x, y)) < 200) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return std::pair(left, right);
  };
  const auto opaque = extent(1);
  const auto fading = extent(0.75);
  EXPECT_GT(opaque.second - opaque.first, 200);  // device pixels: the text is drawn at twice its size
  EXPECT_NEAR(fading.first, opaque.first, 2);
  EXPECT_NEAR(fading.second, opaque.second, 2);
}

// Label rasters while the view zooms: a street name whose size follows the zoom and a
// curved name along a bend are drawn from the rasters of the last settled frame, scaled
// into place, and made again at the exact scale once a frame keeps the zoom, which then
// looks as a painter that never zoomed draws it. A curved name of a new tile that
// replaces one on the screen starts from that one's raster.
TEST_F(Prepare, RastersStandInWhileZoomingUntilTheZoomSettles) {
  const Theme t = streetNameTheme();
  const auto layer = symbolLayer(t);
  auto lineInstance = [&](const QString& text, std::vector<float> points, double distance) {
    return along(layer, text, std::move(points), distance).instance;
  };
  auto curved = lineInstance(QStringLiteral("Bağdat Caddesi"), {100, 300, 250, 300, 400, 260}, 150);
  const auto straight = lineInstance(QStringLiteral("Moda Caddesi"), {100, 100, 400, 160}, 150);
  auto frame = [&](MapLabelPainter& painter, double zoom, FrameTime now) {
    const std::vector<PlacedSymbol> candidates = zoomedCandidates({curved, straight}, zoom);
    QImage canvas(QSize(800, 600) * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::darkBlue);
    QPainter p(&canvas);
    const auto drawn = painter.paint(p, now, 1, QSizeF(800, 600), nullptr, 2, zoom, candidates);
    EXPECT_EQ(drawn.size(), 2u) << "zoom " << zoom;
    return canvas;
  };
  auto inked = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) n += img.pixel(x, y) != QColor(Qt::darkBlue).rgb();
    return n;
  };
  MapLabelPainter painter;
  FrameTime now(0);
  const auto step = std::chrono::milliseconds(400);
  frame(painter, 14, now);
  frame(painter, 14, now += step);  // faded in
  const long long made = painter.stats.labelRasters;
  EXPECT_EQ(made, 2);
  EXPECT_FALSE(painter.redrawPending());
  for (double zoom : {14.1, 14.2, 14.3}) {
    const QImage zooming = frame(painter, zoom, now += step);
    EXPECT_EQ(painter.stats.labelRasters, made) << "zoom " << zoom << ": no raster is made while zooming";
    EXPECT_TRUE(painter.redrawPending());
    EXPECT_GT(inked(zooming), 500) << "the names stay on the screen";
  }
  // A new tile's instance of the curved name, where the old one was drawn.
  curved = lineInstance(QStringLiteral("Bağdat Caddesi"), {100, 300, 250, 300, 400, 260}, 150);
  frame(painter, 14.35, now += step);
  EXPECT_EQ(painter.stats.labelRasters, made) << "the new instance takes over the old one's raster";
  const QImage settled = frame(painter, 14.35, now += step);
  EXPECT_EQ(painter.stats.labelRasters, made + 2);
  EXPECT_FALSE(painter.redrawPending());

  MapLabelPainter fresh;
  FrameTime freshNow(0);
  frame(fresh, 14.35, freshNow);
  const QImage expected = frame(fresh, 14.35, freshNow += step);
  EXPECT_EQ(settled, expected);
}

// While the view zooms, the rasters standing in (a curved name turned and scaled by its
// chord, a straight one scaled) are filtered by the engine on a plain image; a painter
// with a clip of its own draws them itself. Both show the same frame: within two levels
// nearly everywhere, and nowhere further apart than the painter's coarser sampling of a
// turned image allows (it places a sample in sixteenths of a pixel). At rest the two
// are the same pixels.
TEST_F(Prepare, StandInsFilteredByTheEngineLookAsThePainterDrawsThem) {
  const Theme t = streetNameTheme();
  const auto layer = symbolLayer(t);
  const auto curved = along(layer, QStringLiteral("Bağdat Caddesi"), {100, 300, 250, 300, 400, 240}, 165).instance;
  const auto straight = along(layer, QStringLiteral("Moda Caddesi"), {100, 100, 400, 160}, 150).instance;
  auto frame = [&](MapLabelPainter& painter, double zoom, FrameTime now, bool painterClip) {
    const std::vector<PlacedSymbol> candidates = zoomedCandidates({curved, straight}, zoom);
    QImage canvas(QSize(800, 600) * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(QColor(242, 239, 233));
    QPainter p(&canvas);
    if (painterClip) p.setClipRect(QRectF(0, 0, 800, 600));
    EXPECT_EQ(painter.paint(p, now, 1, QSizeF(800, 600), nullptr, 2, zoom, candidates).size(), 2u);
    return canvas;
  };
  MapLabelPainter direct, painted;
  FrameTime now(0);
  const auto step = std::chrono::milliseconds(400);
  for (double zoom : {14.0, 14.0, 14.13, 14.26, 14.26, 13.9}) {
    now += step;
    const long long made = direct.stats.labelRasters;
    const QImage a = frame(direct, zoom, now, false);
    const QImage b = frame(painted, zoom, now, true);
    const bool zooming = direct.redrawPending();
    EXPECT_EQ(direct.stats.labelRasters, painted.stats.labelRasters);
    int worst = 0, over2 = 0, inked = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
        inked += pa != QColor(242, 239, 233).rgb();
        int d = 0;
        for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((pa >> shift) & 0xff) - int((pb >> shift) & 0xff)));
        worst = std::max(worst, d);
        over2 += d > 2;
      }
    }
    EXPECT_GT(inked, 2000) << "zoom " << zoom;
    if (zooming) {
      EXPECT_EQ(direct.stats.labelRasters, made) << "zoom " << zoom << ": drawn from stand-ins";
      EXPECT_LE(over2, inked / 200) << "zoom " << zoom;
      EXPECT_LE(worst, 16) << "zoom " << zoom;
    } else {
      EXPECT_EQ(worst, 0) << "zoom " << zoom << ": at rest";
    }
  }
}

// With a raster budget a screen of new labels comes over a few frames: each frame makes
// at least kMinRastersPerFrame rasters, and the painter asks for frames until all are drawn.
TEST(LabelRasters, ABudgetSpreadsNewRastersOverFrames) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const Theme t = symbolTheme(R"("text-field": "x")", R"("text-halo-color": "#fff", "text-halo-width": 1)");
  std::vector<PlacedSymbol> candidates;
  for (int i = 0; i < 5; ++i) {
    candidates.push_back(candidate(instance(symbolLayer(t), QStringLiteral("Durak %1").arg(i)),
                                   QPointF(100 + 120 * i, 100 + 60 * i), i));
  }
  MapLabelPainter painter;
  painter.rasterBudgetMs = 1e-9;  // only the least each frame makes
  FrameTime now(0);
  std::vector<long long> made;
  QImage canvas(800, 600, QImage::Format_ARGB32_Premultiplied);
  for (int f = 0; f < 6; ++f) {
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    painter.paint(p, now, 1, QSizeF(800, 600), nullptr, 1, 14, candidates);
    made.push_back(painter.stats.labelRasters);
    EXPECT_EQ(painter.redrawPending(), f < 4) << "frame " << f;
    now += std::chrono::milliseconds(200);  // faded in by the last frame
  }
  static_assert(MapLabelPainter::kMinRastersPerFrame == 1);
  EXPECT_EQ(made, (std::vector<long long>{1, 2, 3, 4, 5, 5}));
  // The last frame draws every label.
  for (const PlacedSymbol& c : candidates) {
    bool inked = false;
    for (int dx = 0; dx < 40 && !inked; ++dx) inked = qGray(canvas.pixel(c.anchor.toPoint() + QPoint(dx - 20, 0))) < 128;
    EXPECT_TRUE(inked) << c.instance->text.toStdString();
  }
}
