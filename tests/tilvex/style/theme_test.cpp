/*
 * Feeds style JSON to ThemeReader and checks the Theme that comes back: which layers survive, what
 * is logged for the others, which defaults fill absent or broken values, and what each property
 * evaluates to. A test parses a literal or the street map fixture, picks a layer by id through
 * layerAs and evaluates its properties against a context that carries zoom, geometry type and
 * feature properties. The MemoryLogger belongs to the test and keeps messages in order, so several
 * reads with one logger add to the same lists, and the place of a log check among the reads
 * matters.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "style_test_util.h"
#include "tilvex/core/logger.h"
#include "tilvex/style/theme.h"

using namespace tilvex;
using namespace style_test;

namespace {

// The reader lives for this one call, while the log is the caller's: messages from successive
// calls pile up in it.
Theme readText(const char* json, MemoryLogger* log) { return ThemeReader(log).read(J(json)); }

// Walks the layers in theme order and returns the first one with this id as the concrete type T. A
// missing id or another type throws with the id in the message, so callers need no null check. The
// reference points into the theme, so pass a named theme that outlives it, not a temporary.
template <class T>
const T& layerAs(const Theme& theme, const QString& id) {
  for (const auto& l : theme.layers)
    if (l->id == id) {
      // The pointer form of dynamic_cast yields null on a mismatch, which lets the next line name
      // the layer; the reference form would throw a std::bad_cast without the id.
      const T* typed = dynamic_cast<const T*>(l.get());
      if (!typed) throw std::runtime_error("wrong layer type: " + id.toStdString());
      return *typed;
    }
  throw std::runtime_error("no layer " + id.toStdString());
}

// The path is joined by literal concatenation, so the directory macro must expand to a quoted
// string. An unreadable file and malformed JSON both end in an exception, never in an empty style
// that would fail later with a less clear message.
boost::json::value loadStreetMap() {
  QFile f(QStringLiteral(VELMORA_TEST_DATA_DIR "/styles/street_map.json"));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("fixture missing");
  const QByteArray bytes = f.readAll();
  // The view borrows the buffer of bytes, which is enough because the parsed value keeps its own
  // storage and does not refer to the text after the parse.
  return boost::json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Asks the filter alone. The layer's minZoom and maxZoom play no part here, so a feature can pass
// at a zoom where the layer itself is out of range.
bool passes(const ThemeLayer& l, const EvalContext& c) { return expression::toBoolean(l.filter(c)); }

}  // namespace

TEST(ThemeReaderTest, IdentityAndZoomRange) {
  MemoryLogger log;
  const Theme bare = readText(R"({"layers": [{"id": "b", "type": "background"}]})", &log);
  // The id is name@version#modified. Absent parts become "style", "0" and nothing, while both
  // separators stay.
  EXPECT_EQ(bare.id, "style@0#");
  ASSERT_EQ(bare.layers.size(), 1u);
  EXPECT_EQ(bare.layers[0]->minZoom, 0);
  EXPECT_EQ(bare.layers[0]->maxZoom, 24);
  // No value here is a different answer from the empty set expected for the fill layer below, so
  // callers have to tell the two apart.
  EXPECT_FALSE(bare.layers[0]->propertyKeys.has_value());

  // Zoom limits may arrive as strings: "5" is read as the number 5, while "x" is no number and
  // leaves the default of 24.
  const Theme named = readText(R"({"name": "N", "version": 8, "modified": 2.5, "layers": [
      {"id": "f", "type": "fill", "source": "s", "source-layer": "l", "minzoom": "5", "maxzoom": "x"}]})", &log);
  EXPECT_EQ(named.id, "N@8#2.5");
  EXPECT_EQ(named.layers[0]->minZoom, 5);
  EXPECT_EQ(named.layers[0]->maxZoom, 24);
  EXPECT_EQ(named.layers[0]->source, "s");
  EXPECT_EQ(named.layers[0]->sourceLayer, "l");
  // A fill layer that reads no property has a known, empty set of keys.
  EXPECT_EQ(named.layers[0]->propertyKeys, QSet<QString>());
  // The same document twice gives the same id.
  EXPECT_EQ(readText(R"({"name": "N", "version": 8, "modified": 2.5})", &log).id, named.id);
  // Placed after the read with "maxzoom": "x", this also shows that an unreadable zoom limit falls
  // back without a message.
  EXPECT_TRUE(log.warnings.isEmpty());
  // Without a layers list the theme is empty.
  EXPECT_TRUE(readText(R"({"layers": {}})", &log).layers.empty());
  // A root that is not an object gives an empty theme too, not an exception.
  EXPECT_TRUE(ThemeReader(&log).read(J("[]")).layers.empty());
}

TEST(ThemeReaderTest, SkippedLayersAndMessages) {
  MemoryLogger log;
  // Ten entries, of which two survive. The bare 5 and the hidden layer vanish without a message;
  // the hidden one carries a bad filter on purpose, because its "nope" would add a warning if
  // filters were parsed before visibility is looked at.
  const Theme t = readText(R"({"layers": [
      5,
      {"id": "hidden", "type": "line", "layout": {"visibility": "none"}, "filter": ["nope"]},
      {"id": "hs", "type": "hillshade"},
      {"id": "what", "type": "blob"},
      {"id": "untyped"},
      {"id": "badtype", "type": 3},
      {"id": "badsrc", "type": "fill", "source": 1},
      {"id": "badfn", "type": "line", "paint": {"line-width": {"property": 1, "stops": [[0, 1]]}}},
      {"id": "err", "type": "line", "filter": ["nope"], "paint": {"line-width": ["within", 1], "line-color": "notacolour"}},
      {"id": "ok", "type": "circle"}]})",
                           &log);
  // Collected in theme order, so the comparison covers the order of the surviving layers as well
  // as their number.
  QStringList ids;
  for (const auto& l : t.layers) ids << l->id;
  EXPECT_EQ(ids, (QStringList{"err", "ok"}));
  EXPECT_EQ(log.infos, QStringList{"layer \"hs\": type \"hillshade\" not supported, skipped"});
  // An assertion that stops the test, since the lines below index the list. One warning each comes
  // from "what", "untyped", "badtype", "badsrc" and "badfn", and two from "err": 5 + 2 = 7. The
  // unreadable colour adds none.
  ASSERT_EQ(log.warnings.size(), 7);
  EXPECT_EQ(log.warnings[0], "layer \"what\": unknown type \"blob\", skipped");
  EXPECT_EQ(log.warnings[1], "layer \"untyped\": unknown type \"\", skipped");
  // For layers dropped because of a malformed value, the test pins the prefix with the layer id
  // and leaves the wording of the reason open.
  EXPECT_TRUE(log.warnings[2].startsWith("skipping layer \"badtype\": ")) << log.warnings[2].toStdString();
  EXPECT_TRUE(log.warnings[3].startsWith("skipping layer \"badsrc\": "));
  EXPECT_TRUE(log.warnings[4].startsWith("skipping layer \"badfn\": "));
  // The filter's message comes before the paint's, so this order depends on the filter being
  // parsed first. Unlike the five layers above, "err" stays in the theme: an unsupported operator
  // costs the one value, not the layer.
  EXPECT_EQ(log.warnings[5], "layer \"err\": unsupported operator \"nope\"");
  EXPECT_EQ(log.warnings[6], "layer \"err\": within is not supported");
  // The broken values fall back to their defaults; an unreadable colour too.
  const auto& err = layerAs<LineThemeLayer>(t, "err");
  const EvalContext c = feature("{}");
  EXPECT_EQ(err.width.eval(c), 1);
  EXPECT_EQ(err.color.eval(c), ColorValue::black());
  EXPECT_FALSE(passes(err, c));  // an expression filter that yields null drops features
}

TEST(ThemeReaderTest, FillVariantsAndDefaults) {
  MemoryLogger log;
  // An extrusion is read into the same type as a flat fill. Its colour, opacity and pattern come
  // from the fill-extrusion keys, its outline and antialias from the plain fill keys.
  const Theme t = readText(R"({"layers": [
      {"id": "x", "type": "fill-extrusion", "paint": {"fill-extrusion-color": "#00f", "fill-extrusion-opacity": 0.5,
        "fill-color": "#f00", "fill-outline-color": "#0f0", "fill-antialias": false, "fill-extrusion-pattern": "bricks"}},
      {"id": "a0", "type": "fill", "paint": {"fill-antialias": 0}},
      {"id": "aS", "type": "fill", "paint": {"fill-antialias": "false"}},
      {"id": "line", "type": "line"},
      {"id": "sym", "type": "symbol"}]})",
                           &log);
  const EvalContext c = EvalContext::layer(10);
  const auto& x = layerAs<FillThemeLayer>(t, "x");
  // The packed form is AARRGGBB, so this is opaque blue: "fill-extrusion-color" won over the red
  // "fill-color" in the same paint block.
  EXPECT_EQ(x.color.eval(c).toArgb32(), 0xFF0000FFu);
  EXPECT_EQ(x.opacity.eval(c), 0.5);
  ASSERT_TRUE(x.outlineColor);
  EXPECT_EQ(x.outlineColor->eval(c).toArgb32(), 0xFF00FF00u);
  EXPECT_FALSE(x.antialias);
  ASSERT_TRUE(x.pattern);
  EXPECT_EQ(x.pattern->eval(c), "bricks");
  // Antialiasing goes off for the JSON value false alone. The number 0 and the string "false" are
  // not booleans, and the default of true stays.
  EXPECT_TRUE(layerAs<FillThemeLayer>(t, "a0").antialias);
  EXPECT_TRUE(layerAs<FillThemeLayer>(t, "aS").antialias);
  // An absent outline stays unset instead of taking some default colour, so test it before
  // evaluating it.
  EXPECT_FALSE(layerAs<FillThemeLayer>(t, "a0").outlineColor);

  // A layer without a paint block shows the two kinds of default: dashes and pattern stay unset,
  // while cap, join and colour have values that can be evaluated directly.
  const auto& line = layerAs<LineThemeLayer>(t, "line");
  EXPECT_FALSE(line.dasharray.has_value());
  EXPECT_FALSE(line.pattern.has_value());
  EXPECT_EQ(line.cap.eval(c), "butt");
  EXPECT_EQ(line.join.eval(c), "miter");
  EXPECT_TRUE(line.color.isConstant);

  const auto& sym = layerAs<SymbolThemeLayer>(t, "sym");
  EXPECT_EQ(sym.textFont.eval(c), QStringList{"Open Sans Regular"});
  EXPECT_EQ(sym.textOffset.eval(c), (QList<double>{0, 0}));
  EXPECT_EQ(sym.spacing.eval(c), 250);
  EXPECT_TRUE(sym.textKeepUpright.eval(c));
  EXPECT_EQ(sym.textHaloColor.eval(c), ColorValue::transparent());
  EXPECT_FALSE(sym.iconImage.has_value());
  EXPECT_FALSE(sym.textVariableAnchor.has_value());
  EXPECT_EQ(sym.placement.eval(c), "point");
}

TEST(ThemeReaderTest, TokenTextsAndFontLists) {
  MemoryLogger log;
  const Theme t = readText(R"({"layers": [
      {"id": "one", "type": "symbol", "layout": {"text-field": "{name}"}},
      {"id": "two", "type": "symbol", "layout": {"text-field": "<{a}-{b}>", "icon-image": "{}"}},
      {"id": "open", "type": "symbol", "layout": {"text-field": "{name", "text-font": ["concat", "Noto", " Sans"]}},
      {"id": "fonts", "type": "symbol", "layout": {"text-font": ["Noto Sans", "Arial"]}}]})",
                           &log);
  const EvalContext f = feature(R"({"name": "Moda", "a": 1.5, "b": true})");
  const auto& one = layerAs<SymbolThemeLayer>(t, "one");
  // The token is replaced by the feature's property. When the feature lacks it, the result is
  // empty text and not the literal "{name}".
  EXPECT_EQ(one.textField.eval(f), "Moda");
  EXPECT_EQ(one.textField.eval(feature("{}")), "");
  // Names inside tokens count as properties read, just like those of a "get" expression, and
  // reading one makes the text depend on more than zoom.
  EXPECT_EQ(one.propertyKeys, QSet<QString>{"name"});
  EXPECT_FALSE(one.textField.zoomOnly);
  const auto& two = layerAs<SymbolThemeLayer>(t, "two");
  // Values are turned into text where they stand: the number 1.5 gives "1.5" and true gives
  // "true", with the characters around the tokens kept.
  EXPECT_EQ(two.textField.eval(f), "<1.5-true>");
  // Empty braces name no property, so they stay as written and add nothing to the key set checked
  // next.
  EXPECT_EQ(two.iconImage->eval(f), "{}");
  EXPECT_EQ(two.propertyKeys, (QSet<QString>{"a", "b"}));
  const auto& open = layerAs<SymbolThemeLayer>(t, "open");
  // A brace that never closes is ordinary text.
  EXPECT_EQ(open.textField.eval(f), "{name");
  // An array here may be a font list or an expression. This one starts with an operator name, so
  // it is evaluated, and the resulting string becomes a list of one font. It gets no
  // constantValue, although its operands are literals.
  EXPECT_EQ(open.textFont.eval(f), QStringList{"Noto Sans"});
  EXPECT_FALSE(open.textFont.constantValue.has_value());
  const auto& fonts = layerAs<SymbolThemeLayer>(t, "fonts");
  EXPECT_EQ(fonts.textFont.constantValue, (QStringList{"Noto Sans", "Arial"}));
  EXPECT_TRUE(log.warnings.isEmpty());
}

TEST(ThemeReaderTest, BackgroundColour) {
  MemoryLogger log;
  const Theme t = readText(R"({"layers": [
      {"id": "b1", "type": "background", "maxzoom": 12, "paint": {"background-color": "#ffffff", "background-opacity": 0.5}},
      {"id": "b2", "type": "background", "paint": {"background-color": ["step", ["zoom"], "red", 20, "blue"], "background-opacity": 7}}]})",
                           &log);
  // Both layers cover zoom 3, and the first in the list decides: white with alpha 1 × 0.5 = 0.5.
  // The colour channels stay at 1, so the result is not premultiplied.
  const auto at3 = t.backgroundColor(3);
  ASSERT_TRUE(at3);
  EXPECT_EQ(*at3, ColorValue(0.5, 1, 1, 1));
  EXPECT_EQ(t.backgroundColor(12)->toArgb32(), 0xFFFF0000u);  // b1 ends before 12; opacity clamps to 1
  // Zoom 22 lies past the step at 20, so b2 changes from red to blue.
  EXPECT_EQ(t.backgroundColor(22)->toArgb32(), 0xFF0000FFu);
  // The upper zoom limit is exclusive: with the default of 24, zoom 24 is already uncovered and
  // the answer is empty, as for a theme without layers.
  EXPECT_FALSE(t.backgroundColor(24));
  EXPECT_FALSE(Theme().backgroundColor(3));
  // The first covering background wins even when it is fully transparent.
  const Theme clear = readText(R"({"layers": [
      {"id": "c", "type": "background", "paint": {"background-color": "transparent"}},
      {"id": "d", "type": "background", "paint": {"background-color": "red"}}]})",
                               &log);
  EXPECT_EQ(clear.backgroundColor(5), ColorValue::transparent());
}

TEST(ThemeReaderTest, PropertyKeysNoneWhenAllPropertiesAreRead) {
  MemoryLogger log;
  // The first two layers read properties that cannot be listed beforehand: one takes the whole
  // properties object, the other computes the name "r1" while evaluating. The third names its
  // properties in a legacy filter and a legacy function.
  const Theme t = readText(R"({"layers": [
      {"id": "all", "type": "line", "filter": ["==", ["get", "k"], 1], "paint": {"line-width": ["get", "w", ["properties"]]}},
      {"id": "computed", "type": "circle", "paint": {"circle-radius": ["get", ["concat", "r", "1"]]}},
      {"id": "keys", "type": "circle", "filter": ["==", "legacy", 1], "paint": {"circle-radius": {"property": "r", "stops": [[0, 1]]}}}]})",
                           &log);
  // The filter alone would give the set {"k"}. One access to the whole object voids the list for
  // the entire layer, because a partial set would hide properties the layer may read.
  EXPECT_FALSE(t.layers[0]->propertyKeys.has_value());
  EXPECT_FALSE(t.layers[1]->propertyKeys.has_value());
  EXPECT_EQ(t.layers[2]->propertyKeys, (QSet<QString>{"legacy", "r"}));
}

TEST(ThemeReaderTest, RealWorldStreetStyle) {
  MemoryLogger log;
  const Theme theme = ThemeReader(&log).read(loadStreetMap());
  EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join("\n").toStdString();
  EXPECT_EQ(log.infos, QStringList{"layer \"hillshade\": type \"hillshade\" not supported, skipped"});
  // The fixture gives no modification mark, so the id ends at the "#".
  EXPECT_EQ(theme.id, "Velmora Sokak@8#");
  ASSERT_EQ(theme.layers.size(), 38u);  // 40 less the hillshade and the hidden layer
  EXPECT_EQ(theme.layers.front()->id, "background");
  for (const auto& l : theme.layers) EXPECT_NE(l->id, "hidden-debug");

  EXPECT_EQ(theme.backgroundColor(10)->toArgb32(), 0xFFF3EFE6u);

  // Roads by class: filter, width and colour at several zooms.
  const auto& primary = layerAs<LineThemeLayer>(theme, "road-primary");
  const EvalContext road12 = feature(R"({"class": "primary", "name": "Bağdat Caddesi"})", 12, "LineString");
  const EvalContext tunnel = feature(R"({"class": "primary", "brunnel": "tunnel"})", 12, "LineString");
  const EvalContext area = feature(R"({"class": "primary"})", 12, "Polygon");
  const EvalContext secondary = feature(R"({"class": "secondary"})", 12, "LineString");
  EXPECT_TRUE(passes(primary, road12));
  EXPECT_FALSE(passes(primary, tunnel));
  EXPECT_FALSE(passes(primary, area));
  EXPECT_FALSE(passes(primary, secondary));
  // The geometry type also decides the filter, yet it is not a property and does not appear in the
  // set.
  EXPECT_EQ(primary.propertyKeys, (QSet<QString>{"class", "brunnel"}));
  EXPECT_TRUE(primary.width.zoomOnly);
  EXPECT_DOUBLE_EQ(primary.width.eval(feature("{}", 10)), 1.6);
  // Exponential interpolation with base 1.5 between 1.6 at zoom 10 and 4.5 at zoom 14. Zoom 12 is
  // 2 of 4 levels in: (2.25 - 1) / (5.0625 - 1) = 0.308, so the width is about 2.49, below the
  // linear midpoint of 3.05.
  EXPECT_NEAR(primary.width.eval(road12), 1.6 + 2.9 * (std::pow(1.5, 2) - 1) / (std::pow(1.5, 4) - 1), 1e-9);
  EXPECT_DOUBLE_EQ(primary.width.eval(feature("{}", 20)), 18);
  EXPECT_EQ(primary.color.eval(road12).toArgb32(), 0xFFFDE29Au);
  EXPECT_TRUE(primary.color.isConstant);
  EXPECT_EQ(primary.cap.eval(road12), "round");

  const auto& casing = layerAs<LineThemeLayer>(theme, "road-primary-casing");
  EXPECT_EQ(casing.opacity.eval(feature("{}", 7.5)), 0);
  EXPECT_EQ(casing.opacity.eval(feature("{}", 8)), 1);
  EXPECT_DOUBLE_EQ(casing.width.eval(feature("{}", 14)), 6);

  const auto& motorway = layerAs<LineThemeLayer>(theme, "road-motorway");
  EXPECT_GT(motorway.width.eval(feature("{}", 16.5)), primary.width.eval(feature("{}", 16.5)));

  // Paths: legacy filter with $type, legacy width function, zoom-dependent dashes.
  const auto& path = layerAs<LineThemeLayer>(theme, "road-path");
  EXPECT_TRUE(passes(path, feature(R"({"class": "track"})", 15, "LineString")));
  EXPECT_FALSE(passes(path, feature(R"({"class": "track"})", 15, "Polygon")));
  EXPECT_DOUBLE_EQ(path.width.eval(feature("{}", 16)), 1.25);
  ASSERT_TRUE(path.dasharray);
  EXPECT_EQ(path.dasharray->eval(feature("{}", 15)), (QList<double>{2, 2}));
  EXPECT_EQ(path.dasharray->eval(feature("{}", 17)), (QList<double>{3, 1}));
  // Fixed dashes can be read without a context through constantValue; a solid line has no dash
  // array at all.
  EXPECT_EQ(layerAs<LineThemeLayer>(theme, "waterway-stream").dasharray->constantValue, (QList<double>{2, 1}));
  EXPECT_FALSE(layerAs<LineThemeLayer>(theme, "waterway").dasharray);

  // Water, parks, buildings.
  const auto& park = layerAs<FillThemeLayer>(theme, "park");
  EXPECT_TRUE(passes(park, feature(R"({"subclass": "garden"})", 14, "Polygon")));
  EXPECT_FALSE(passes(park, feature(R"({"subclass": "cemetery"})", 14, "Polygon")));
  // The alpha byte 0xCC is 204 of 255, or 0.8. The outline has its own colour and stays opaque.
  EXPECT_EQ(park.color.eval(feature("{}")).toArgb32(), 0xCCB0DEA0u);
  EXPECT_EQ(park.outlineColor->eval(feature("{}")).toArgb32(), 0xFF9CC98Au);
  EXPECT_FALSE(layerAs<FillThemeLayer>(theme, "landcover-wood").antialias);
  EXPECT_TRUE(passes(layerAs<FillThemeLayer>(theme, "landcover-wood"), feature(R"({"class": "forest"})")));
  const auto& residential = layerAs<FillThemeLayer>(theme, "landuse-residential");
  EXPECT_NEAR(residential.opacity.eval(feature("{}", 11)), 0.7, 1e-12);
  const auto& building = layerAs<FillThemeLayer>(theme, "building");
  EXPECT_EQ(building.minZoom, 14);
  EXPECT_EQ(building.color.eval(feature("{}", 15)).toArgb32(), 0xFFE0D8CCu);
  EXPECT_EQ(building.color.eval(feature("{}", 16)).toArgb32(), 0xFFD9CFC1u);
  EXPECT_DOUBLE_EQ(building.opacity.eval(feature("{}", 14.5)), 0.5);
  const auto& b3d = layerAs<FillThemeLayer>(theme, "building-3d");
  EXPECT_EQ(b3d.color.eval(feature("{}")).toArgb32(), 0xFFDDD4C8u);
  EXPECT_EQ(b3d.opacity.eval(feature("{}")), 0.6);
  // The same formula with base 1.3, from 0.5 at zoom 8 to 6 at zoom 20: zoom 14 gives about 1.44.
  EXPECT_NEAR(layerAs<LineThemeLayer>(theme, "waterway").width.eval(feature("{}", 14)),
              0.5 + 5.5 * (std::pow(1.3, 6) - 1) / (std::pow(1.3, 12) - 1), 1e-9);
  EXPECT_EQ(layerAs<LineThemeLayer>(theme, "aeroway").width.eval(feature(R"({"class": "runway"})")), 8);

  // Boundaries with legacy comparisons.
  const auto& boundary = layerAs<LineThemeLayer>(theme, "boundary");
  EXPECT_TRUE(passes(boundary, feature(R"({"admin_level": 2, "maritime": 0})")));
  EXPECT_FALSE(passes(boundary, feature(R"({"admin_level": 2, "maritime": 1})")));
  EXPECT_FALSE(passes(boundary, feature(R"({"admin_level": 6})")));

  // Raster.
  const auto& sat = layerAs<RasterThemeLayer>(theme, "satellite");
  EXPECT_EQ(sat.source, "satellite");
  EXPECT_FALSE(sat.sourceLayer);
  EXPECT_DOUBLE_EQ(sat.opacity.eval(EvalContext::layer(11)), 0.5);
  EXPECT_DOUBLE_EQ(sat.saturation.eval(EvalContext::layer(11)), -0.3);

  // POIs: icons, labels, colours by class.
  const auto& poi = layerAs<SymbolThemeLayer>(theme, "poi-icons");
  const EvalContext hospital = feature(R"({"name": "Acıbadem", "class": "hospital", "rank": 12})", 15);
  EXPECT_FALSE(passes(poi, hospital));  // rank 12 waits for zoom 16
  const EvalContext hospital16 = feature(R"({"name": "Acıbadem", "class": "hospital", "rank": 12})", 16);
  EXPECT_TRUE(passes(poi, hospital16));
  EXPECT_EQ(poi.iconImage->eval(hospital16), "hospital-15");
  EXPECT_EQ(poi.textField.eval(hospital16), "Acıbadem");
  EXPECT_EQ(poi.textColor.eval(hospital16).toArgb32(), 0xFFC0392Bu);
  EXPECT_EQ(poi.textColor.eval(feature(R"({"class": "cafe"})")).toArgb32(), 0xFF6B5E4Eu);
  EXPECT_EQ(poi.textOffset.eval(hospital16), (QList<double>{0, 0.8}));
  EXPECT_EQ(poi.sortKey.eval(hospital16), 12);
  EXPECT_TRUE(poi.textOptional.eval(hospital16));
  EXPECT_EQ(poi.textAnchor.eval(hospital16), "top");
  EXPECT_EQ(poi.propertyKeys, (QSet<QString>{"name", "rank", "class"}));
  const auto& dots = layerAs<CircleThemeLayer>(theme, "poi-dots");
  EXPECT_TRUE(passes(dots, feature(R"({"class": "bench"})", 16)));
  EXPECT_DOUBLE_EQ(dots.radius.eval(feature("{}", 16.5)), 3);
  EXPECT_EQ(dots.strokeColor.eval(feature("{}")).toArgb32(), 0xFFFFFFFFu);

  // Road and place labels.
  const auto& roadLabel = layerAs<SymbolThemeLayer>(theme, "road-label");
  EXPECT_EQ(roadLabel.textField.eval(feature(R"({"name": "Bağdat Caddesi", "ref": "D100"})")), "Bağdat Caddesi D100");
  // Without a "ref" the second token becomes empty text, but the space between the tokens stays,
  // since the result is not trimmed.
  EXPECT_EQ(roadLabel.textField.eval(feature(R"({"name": "Moda Caddesi"})")), "Moda Caddesi ");
  EXPECT_EQ(roadLabel.placement.eval(feature("{}")), "line");
  EXPECT_DOUBLE_EQ(roadLabel.textSize.eval(feature("{}", 15.5)), 12);
  EXPECT_EQ(roadLabel.textMaxAngle.eval(feature("{}")), 30);
  const auto& shield = layerAs<SymbolThemeLayer>(theme, "road-shield");
  EXPECT_TRUE(passes(shield, feature(R"({"ref": "O-1"})")));
  EXPECT_FALSE(passes(shield, feature(R"({"ref": "TOO-LONG-REF"})")));
  EXPECT_EQ(shield.placement.eval(feature("{}", 10)), "point");
  EXPECT_EQ(shield.placement.eval(feature("{}", 12)), "line");
  EXPECT_EQ(shield.iconImage->eval(feature(R"({"ref_length": 3})")), "shield-3");
  const auto& water = layerAs<SymbolThemeLayer>(theme, "water-name");
  // The Turkish name wins when the feature has one; otherwise the plain name is used.
  EXPECT_EQ(water.textField.eval(feature(R"({"name": "Marmara Denizi", "name:tr": "Marmara"})")), "Marmara");
  EXPECT_EQ(water.textField.eval(feature(R"({"name": "Haliç"})")), "Haliç");
  EXPECT_DOUBLE_EQ(water.textSize.eval(feature("{}", 13)), 13);
  const auto& city = layerAs<SymbolThemeLayer>(theme, "place-city");
  EXPECT_EQ(city.maxZoom, 14);
  EXPECT_DOUBLE_EQ(city.textSize.eval(feature("{}", 7)), 17);
  EXPECT_EQ(city.textFont.eval(feature("{}")), QStringList{"Noto Sans Bold"});
  // The order of the anchors is part of the value, so a list is compared here and not a set.
  EXPECT_EQ(city.textVariableAnchor->eval(feature("{}")), (QStringList{"center", "top", "bottom"}));
  EXPECT_TRUE(passes(city, feature(R"({"class": "city"})")));
  EXPECT_FALSE(passes(city, feature(R"({"class": "town"})")));
  const auto& suburb = layerAs<SymbolThemeLayer>(theme, "place-suburb");
  EXPECT_EQ(suburb.textTransform.eval(feature("{}")), "uppercase");
  EXPECT_EQ(suburb.textSize.eval(feature("{}", 12.5)), 11);
  EXPECT_EQ(suburb.textSize.eval(feature("{}", 13)), 13);
  EXPECT_EQ(suburb.textHaloColor.eval(feature("{}")).toArgb32(), 0xCCFFFFFFu);
  const auto& oneway = layerAs<SymbolThemeLayer>(theme, "road-oneway");
  EXPECT_EQ(oneway.iconRotationAlignment.eval(feature("{}")), "map");
  EXPECT_EQ(oneway.spacing.eval(feature("{}")), 75);
}
