#include "support/mvt_encoder.h"
#include "tilvex/mvt/mvt_decoder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>
#include <thread>

using namespace tilvex;
using namespace mvt_test;

namespace {

MvtTile decode(const QByteArray& b) { return mvt_decoder::decodeMvt(b); }

// One layer holding one feature with the given type and geometry.
MvtTile decodeOne(std::uint64_t type, std::vector<std::uint32_t> g) {
  Layer l;
  l.name = "l";
  Feature f;
  f.type = type;
  f.geometry = std::move(g);
  l.features.push_back(f);
  return decode(encodeTile({l}));
}

std::string errorOf(const QByteArray& bytes) {
  try {
    mvt_decoder::decodeMvt(bytes);
  } catch (const MvtFormatError& e) {
    return e.what();
  }
  return "(no error)";
}

QByteArray bytes(std::initializer_list<int> raw) {
  QByteArray b;
  for (int v : raw) b.append(char(v));
  return b;
}

// A whole tile whose only layer is the given raw layer body.
QByteArray tileWithLayerBody(const QByteArray& body) {
  ProtoWriter w;
  w.bytesField(3, body);
  return w.bytes();
}

}  // namespace

TEST(MvtDecoder, EmptyInputAndLayerDefaults) {
  EXPECT_TRUE(decode(QByteArray()).layers.empty());

  Layer l;  // no name, no extent
  auto t = decode(encodeTile({l, l}));
  ASSERT_EQ(t.layers.size(), 2u);
  EXPECT_EQ(t.layers[0].name, "");
  EXPECT_EQ(t.layers[0].extent, 4096);
  EXPECT_TRUE(t.warnings.empty());
  EXPECT_EQ(toString(MvtGeomType::lineString), "MvtGeomType.lineString");
}

TEST(MvtDecoder, FeatureTypesAndDrops) {
  const auto pt = geometry(1, {{{5, 5}}});
  EXPECT_EQ(decodeOne(4, pt).layers[0].features.size(), 0u);
  EXPECT_EQ(decodeOne(0, pt).layers[0].features.size(), 0u);
  EXPECT_EQ(decodeOne(3, {}).layers[0].features.size(), 0u);
  // LineTo before any MoveTo, and an unknown command id, drop the feature.
  EXPECT_EQ(decodeOne(2, {command(2, 1), 2, 2}).layers[0].features.size(), 0u);
  EXPECT_EQ(decodeOne(2, {command(1, 1), 2, 2, command(3, 0), command(2, 1), 2, 2}).layers[0].features.size(), 0u);
  // A line of one point is no line.
  EXPECT_EQ(decodeOne(2, {command(1, 1), 2, 2}).layers[0].features.size(), 0u);

  auto t = decodeOne(1, {command(1, 3), 2, 2, 2, 2, 2, 2});
  ASSERT_EQ(t.layers[0].features.size(), 1u);
  const auto& f = t.layers[0].features[0];
  EXPECT_EQ(f.type, MvtGeomType::point);
  ASSERT_EQ(f.parts.size(), 1u);
  EXPECT_EQ(f.parts[0], (std::vector<float>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(f.id, 0);
}

TEST(MvtDecoder, PolygonRingsAndBoundingBox) {
  // MoveTo(1) LineTo(2) ClosePath, MoveTo(1) LineTo(1) ClosePath.
  auto t = decodeOne(3, {command(1, 1), zz(10), zz(10), command(2, 2), zz(10), zz(0), zz(0), zz(10), command(7, 1),
                         command(1, 1), zz(100), zz(100), command(2, 1), zz(5), zz(5), command(7, 1)});
  ASSERT_EQ(t.layers[0].features.size(), 1u);
  const auto& f = t.layers[0].features[0];
  ASSERT_EQ(f.parts.size(), 1u);
  EXPECT_EQ(f.parts[0], (std::vector<float>{10, 10, 20, 10, 20, 20}));
  EXPECT_EQ(f.minX, 10);
  EXPECT_EQ(f.minY, 10);
  EXPECT_EQ(f.maxX, 20);
  EXPECT_EQ(f.maxY, 20);
}

TEST(MvtDecoder, CursorCarriesOverAndCountsAreClamped) {
  auto t = decodeOne(2, {command(1, 1), 3, 2, command(2, 1), 2, 2});
  ASSERT_EQ(t.layers[0].features.size(), 1u);
  EXPECT_EQ(t.layers[0].features[0].parts[0], (std::vector<float>{-2, 1, -1, 2}));

  // Count 10 with only 4 parameters draws 2 points.
  auto p = decodeOne(1, {command(1, 10), 2, 2, 4, 4});
  ASSERT_EQ(p.layers[0].features.size(), 1u);
  EXPECT_EQ(p.layers[0].features[0].parts[0], (std::vector<float>{1, 1, 3, 3}));

  // A MoveTo with two pairs on a line yields a one-point part that is discarded.
  auto m = decodeOne(2, {command(1, 2), 2, 2, 2, 2, command(2, 1), 2, 2});
  ASSERT_EQ(m.layers[0].features.size(), 1u);
  EXPECT_EQ(m.layers[0].features[0].parts, (std::vector<std::vector<float>>{{2, 2, 3, 3}}));

  // Many points grow the per-thread scratch past its first size.
  std::vector<Point> longLine;
  for (int i = 0; i < 5000; ++i) longLine.emplace_back(i, i % 7);
  auto big = decodeOne(2, geometry(2, {longLine}));
  ASSERT_EQ(big.layers[0].features.size(), 1u);
  EXPECT_EQ(big.layers[0].features[0].parts[0].size(), 10000u);
  EXPECT_EQ(big.layers[0].features[0].parts[0][9998], 4999.f);
}

TEST(MvtDecoder, ValuesOfEveryKindAndLastWins) {
  Layer l;
  l.name = "v";
  l.keys = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  l.values = {Value::str("metin"), Value::flt(1.5f), Value::dbl(2.25), Value::integer(-7),
              Value::uinteger(~std::uint64_t(0)), Value::sint(-3), Value::boolean(true), Value::sint(5)};
  Feature f;
  f.type = 1;
  f.geometry = geometry(1, {{{1, 1}}});
  f.tags = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, /* out of range */ 20, 0, 0, 30, /* repeat */ 0, 2, /* odd */ 1};
  l.features = {f};
  QByteArray tile = encodeTile({l});

  // A value message with string then int yields the int; one with no field yields none.
  Layer extra;
  extra.name = "x";
  ProtoWriter body;
  body.stringField(1, "x");
  {
    ProtoWriter v;
    v.stringField(1, "s");
    v.varintField(4, 9);
    body.bytesField(4, v.bytes());
  }
  body.bytesField(4, QByteArray());
  tile += tileWithLayerBody(body.bytes());

  auto t = decode(tile);
  ASSERT_EQ(t.layers.size(), 2u);
  const auto& layer = t.layers[0];
  ASSERT_EQ(layer.values.size(), 8u);
  EXPECT_EQ(layer.values[0], MvtValue(QString("metin")));
  EXPECT_EQ(layer.values[1], MvtValue(1.5));
  EXPECT_EQ(layer.values[2], MvtValue(2.25));
  EXPECT_EQ(layer.values[3], MvtValue(std::int64_t(-7)));
  EXPECT_EQ(layer.values[4], MvtValue(std::int64_t(-1)));
  EXPECT_EQ(layer.values[5], MvtValue(std::int64_t(-3)));
  EXPECT_EQ(layer.values[6], MvtValue(true));
  EXPECT_EQ(t.layers[1].values, (std::vector<MvtValue>{MvtValue(std::int64_t(9)), MvtValue()}));

  const auto props = layer.features[0].decodeProperties(layer);
  ASSERT_EQ(props.size(), 8u);
  EXPECT_EQ(props.begin()->first, "a");
  EXPECT_EQ(*props.find("a"), MvtValue(2.25));  // repeated key: later value, first position
  EXPECT_EQ(*props.find("h"), MvtValue(std::int64_t(5)));
  EXPECT_FALSE(props.contains("i"));

  const QSet<QString> wanted{"b", "zz"};
  const auto some = layer.features[0].decodeProperties(layer, &wanted);
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(*some.find("b"), MvtValue(1.5));

  // Read in place, the cleaned tags give the same entries, as references into the tables.
  using Entries = std::vector<std::pair<QString, MvtValue>>;
  EXPECT_FALSE(layer.features[0].tagsPlain);
  const MvtProperties inPlace = layer.features[0].properties(layer);
  EXPECT_EQ(Entries(inPlace.begin(), inPlace.end()), Entries(props.begin(), props.end()));
  EXPECT_EQ(&(*inPlace.begin()).first, &layer.keys[0]);
  EXPECT_EQ(inPlace.find("a"), &layer.values[2]);
}

TEST(MvtDecoder, PlainTagsAreReadInPlaceAsTheyAre) {
  Layer l;
  l.name = "l";
  l.add(1, geometry(1, {{{1, 1}}}), {{"a", Value::integer(1)}, {"b", Value::str("x")}});
  auto t = decode(encodeTile({l}));
  const MvtLayer& layer = t.layers[0];
  const MvtFeature& f = layer.features[0];
  ASSERT_TRUE(f.tagsPlain);
  const MvtProperties properties = f.properties(layer);
  EXPECT_EQ(properties.indexPairs().data(), f.tags.data());  // no copy of the pairs
  ASSERT_EQ(properties.size(), 2u);
  EXPECT_EQ(*properties.find("b"), MvtValue(QStringLiteral("x")));
  EXPECT_EQ(properties.find("c"), nullptr);
}

TEST(MvtDecoder, ZigZagOfSintValues) {
  const std::pair<std::uint64_t, std::int64_t> cases[] = {
      {0, 0}, {1, -1}, {2, 1}, {3, -2}, {~std::uint64_t(0), std::numeric_limits<std::int64_t>::min()},
      {~std::uint64_t(0) - 1, std::numeric_limits<std::int64_t>::max()}};
  for (const auto& [raw, want] : cases) {
    ProtoWriter v;
    v.varintField(6, raw);
    ProtoWriter body;
    body.bytesField(4, v.bytes());
    auto t = decode(tileWithLayerBody(body.bytes()));
    EXPECT_EQ(t.layers[0].values[0], MvtValue(want)) << raw;
  }
}

TEST(MvtDecoder, UnknownFieldsAreSkippedAndRepeatsTakeTheLast) {
  ProtoWriter feature;
  feature.varintField(3, 1);
  feature.varintField(1, 5);
  feature.varintField(1, 6);
  feature.fixed64Field(9, 1.0);
  feature.fixed32Field(10, 1.0f);
  feature.bytesField(11, "junk");
  feature.varintField(12, 77);
  feature.packedField(4, {command(1, 1), 2, 2});
  feature.packedField(4, {command(1, 1), 4, 4});
  ProtoWriter body;
  body.stringField(1, "first");
  body.stringField(1, "second");
  body.varintField(5, 512);
  body.bytesField(2, feature.bytes());
  body.bytesField(99, "ignored");
  ProtoWriter tile;
  tile.varintField(7, 1);
  tile.bytesField(3, body.bytes());
  tile.fixed64Field(8, 3.0);
  auto t = decode(tile.bytes());
  ASSERT_EQ(t.layers.size(), 1u);
  EXPECT_EQ(t.layers[0].name, "second");
  EXPECT_EQ(t.layers[0].extent, 512);
  ASSERT_EQ(t.layers[0].features.size(), 1u);
  EXPECT_EQ(t.layers[0].features[0].id, 6);
  EXPECT_EQ(t.layers[0].features[0].parts[0], (std::vector<float>{2, 2}));
}

TEST(MvtDecoder, InvalidUtf8IsReplacedNotRejected) {
  ProtoWriter body;
  body.bytesField(1, QByteArray("ad\xff\xfe", 4));
  auto t = decode(tileWithLayerBody(body.bytes()));
  EXPECT_EQ(t.layers[0].name, QString("ad") + QChar(0xFFFD) + QChar(0xFFFD));
}

TEST(MvtDecoder, VarintsModulo64Bits) {
  // A negative int64 id in 10 bytes comes out right; bits past 64 are ignored.
  ProtoWriter feature;
  feature.varintField(1, std::uint64_t(-42));
  feature.varintField(3, 1);
  feature.packedField(4, {command(1, 1), 2, 2});
  ProtoWriter body;
  body.bytesField(2, feature.bytes());
  auto t = decode(tileWithLayerBody(body.bytes()));
  EXPECT_EQ(t.layers[0].features[0].id, -42);

  // A tenth byte carrying more than bit 63 still decodes (modulo 2^64).
  QByteArray f2 = bytes({0x08, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f, 0x18, 0x01, 0x22, 0x03, 0x09, 0x02, 0x02});
  ProtoWriter body2;
  body2.bytesField(2, f2);
  auto t2 = decode(tileWithLayerBody(body2.bytes()));
  EXPECT_EQ(t2.layers[0].features[0].id, std::numeric_limits<std::int64_t>::min() + 1);

  // In a packed field a long varint is allowed; it is reduced modulo 2^32.
  QByteArray f3 = bytes({0x18, 0x01, 0x22, 0x0e, 0x89, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x02, 0x02});
  ProtoWriter body3;
  body3.bytesField(2, f3);
  auto t3 = decode(tileWithLayerBody(body3.bytes()));
  ASSERT_EQ(t3.layers[0].features.size(), 1u);
  EXPECT_EQ(t3.layers[0].features[0].parts[0], (std::vector<float>{1, 1}));
}

TEST(MvtDecoder, ErrorTexts) {
  ProtoWriter longLen;  // a layer whose length runs past the end
  longLen.tag(3, 2);
  longLen.varint(50);
  longLen.raw("abc");

  ProtoWriter hugeLen;  // a length near 2^64 must not wrap the bounds check
  hugeLen.tag(3, 2);
  hugeLen.varint(~std::uint64_t(0) - 1);
  hugeLen.raw("abc");

  auto inLayer = [](const QByteArray& raw) { return tileWithLayerBody(raw); };
  auto inValue = [](const QByteArray& raw) {
    ProtoWriter b;
    b.bytesField(4, raw);
    return tileWithLayerBody(b.bytes());
  };
  auto inFeature = [](const QByteArray& raw) {
    ProtoWriter b;
    b.bytesField(2, raw);
    return tileWithLayerBody(b.bytes());
  };

  const std::pair<QByteArray, std::string> cases[] = {
      {bytes({0x1a}), "truncated varint"},
      {bytes({0x1a, 0x01}), "truncated message"},
      {bytes({0x80}), "truncated varint"},
      {bytes({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}), "varint too long"},
      {bytes({0x0b}), "unsupported wire type 3"},
      {bytes({0x0c}), "unsupported wire type 4"},
      {bytes({0x0e}), "unsupported wire type 6"},
      {bytes({0x0f}), "unsupported wire type 7"},
      {longLen.bytes(), "truncated message"},
      {hugeLen.bytes(), "truncated message"},
      {bytes({0x09, 1, 2, 3}), "truncated field"},
      {bytes({0x0d, 1, 2}), "truncated field"},
      {bytes({0x12, 0x05, 1}), "truncated field"},
      {bytes({0x12, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}), "truncated field"},
      {inLayer(bytes({0x0a, 0x09, 'a'})), "truncated string"},
      {inLayer(bytes({0x0a, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})), "truncated string"},
      {inValue(bytes({0x15, 1, 2, 3})), "truncated float"},
      {inValue(bytes({0x19, 1, 2, 3, 4, 5, 6, 7})), "truncated double"},
      {inFeature(bytes({0x22, 0x04, 0x09})), "truncated packed field"},
      {inFeature(bytes({0x22, 0x02, 0x09, 0x82})), "truncated varint in packed field"},
      {inFeature(bytes({0x12, 0x01, 0x80})), "truncated varint in packed field"},
  };
  for (const auto& [input, want] : cases) {
    EXPECT_EQ(errorOf(input), want) << input.toHex().toStdString();
  }
}

TEST(MvtDecoder, NonPositiveExtentDropsTheLayerWithAWarning) {
  Layer good;
  good.name = "good";
  good.add(1, geometry(1, {{{1, 1}}}), {});
  Layer zero = good;
  zero.name = "zero";
  zero.extent = 0;
  Layer negative = good;
  negative.name = "negative";
  negative.extent = std::uint64_t(-5);
  auto t = decode(encodeTile({zero, good, negative}));
  ASSERT_EQ(t.layers.size(), 1u);
  EXPECT_EQ(t.layers[0].name, "good");
  ASSERT_EQ(t.warnings.size(), 2u);
  EXPECT_TRUE(t.warnings[0].contains("\"zero\"")) << t.warnings[0].toStdString();
  EXPECT_TRUE(t.warnings[1].contains("-5")) << t.warnings[1].toStdString();
}

TEST(MvtDecoder, DenseCityTileRoundTrip) {
  CityTileOptions o = cityTileOptionsForZoom(14, 7);
  auto t = decode(denseCityTile(o));
  ASSERT_EQ(t.layers.size(), 4u);
  EXPECT_EQ(t.layers[1].name, "transportation");
  EXPECT_EQ(t.layers[1].features.size(), std::size_t(o.roads));
  EXPECT_EQ(t.layers[2].features.size(), std::size_t(o.buildings));
  EXPECT_EQ(t.layers[3].features.size(), std::size_t(o.pois));
  for (const auto& f : t.layers[3].features) {
    EXPECT_EQ(f.decodeProperties(t.layers[3]).size(), 9u);
  }
}

TEST(MvtDecoder, ALoneLastParameterIsReadAsTheNextCommand) {
  // MoveTo(3) with 3 parameters left draws one point; the lone 9 is MoveTo(1) with no pair.
  auto kept = decodeOne(1, {command(1, 3), 2, 2, 9});
  ASSERT_EQ(kept.layers[0].features.size(), 1u);
  EXPECT_EQ(kept.layers[0].features[0].parts[0], (std::vector<float>{1, 1}));
  // A lone 4 is command id 4, which drops the feature.
  EXPECT_EQ(decodeOne(1, {command(1, 3), 2, 2, 4}).layers[0].features.size(), 0u);
  // On a line the same holds for MoveTo and LineTo.
  EXPECT_EQ(decodeOne(2, {command(1, 1), 2, 2, command(2, 5), 2, 2, 4}).layers[0].features.size(), 0u);
  auto line = decodeOne(2, {command(1, 2), 2, 2, 2, command(2, 1), 2, 2});
  ASSERT_EQ(line.layers[0].features.size(), 0u);
}

TEST(MvtDecoder, PartsOfSeveralFeaturesStayApart) {
  Layer l;
  l.name = "l";
  l.add(3, geometry(3, {{{0, 0}, {4, 0}, {4, 4}}, {{1, 1}, {2, 1}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}), {{"a", Value::integer(1)}});
  l.add(9, geometry(1, {{{5, 5}}}), {{"b", Value::integer(2)}});  // dropped
  l.add(2, geometry(2, {{{7, 7}, {8, 8}}}), {{"b", Value::integer(2)}, {"a", Value::integer(3)}});
  auto t = decode(encodeTile({l}));
  const auto& layer = t.layers[0];
  ASSERT_EQ(layer.features.size(), 2u);
  EXPECT_EQ(layer.features[0].parts,
            (std::vector<std::vector<float>>{{0, 0, 4, 0, 4, 4}, {1, 1, 3, 1, 3, 3, 1, 3}}));
  EXPECT_EQ(layer.features[1].parts, (std::vector<std::vector<float>>{{7, 7, 8, 8}}));
  EXPECT_EQ(layer.features[0].tags.size(), 2u);
  EXPECT_EQ(layer.features[1].tags.size(), 4u);
  EXPECT_EQ(*layer.features[1].decodeProperties(layer).find("a"), MvtValue(std::int64_t(3)));

  // The per-key form picks the same properties as the set form.
  const QSet<QString> wanted{"a"};
  std::vector<std::uint8_t> mask(layer.keys.size());
  for (std::size_t k = 0; k < mask.size(); ++k) mask[k] = wanted.contains(layer.keys[k]);
  for (const auto& f : layer.features) EXPECT_EQ(f.decodeProperties(layer, mask), f.decodeProperties(layer, &wanted));
}

TEST(PropertyMap, CopiesAndMovesPastItsInlineEntries) {
  PropertyMap m;
  for (int i = 0; i < 9; ++i) m.set(QString::number(i), MvtValue(std::int64_t(i)));
  m.set("3", MvtValue(QString("x")));
  ASSERT_EQ(m.size(), 9u);
  EXPECT_EQ(*m.find("3"), MvtValue(QString("x")));
  PropertyMap copy = m;
  EXPECT_EQ(copy, m);
  PropertyMap moved = std::move(copy);
  EXPECT_EQ(moved, m);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)

  PropertyMap small;
  small.set("k", MvtValue(true));
  PropertyMap small2 = small;
  PropertyMap small3 = std::move(small2);
  EXPECT_EQ(small3, small);
  small3 = m;
  EXPECT_EQ(small3, m);
  m = PropertyMap();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find("1"), nullptr);
}

namespace {

// A point layer whose one feature holds `points` points, all at the origin (two bytes each).
QByteArray tileOfPoints(std::size_t points) {
  std::vector<std::uint32_t> g(1 + 2 * points, 0);
  g[0] = command(1, std::uint32_t(points));
  Layer l;
  l.name = "bomb";
  Feature f;
  f.type = 1;
  f.geometry = std::move(g);
  l.features.push_back(std::move(f));
  return encodeTile({l});
}

// A layer of `count` empty feature messages.
QByteArray tileOfEmptyFeatures(std::size_t count) {
  ProtoWriter w;
  w.stringField(1, "many");
  for (std::size_t i = 0; i < count; ++i) w.bytesField(2, QByteArray());
  return tileWithLayerBody(w.bytes());
}

// A layer whose table holds `count` entries of field `field` (3 keys, 4 values), each
// `entry`: what a hostile server sends to make a small gzip tile cost a lot of memory.
QByteArray tileOfTableEntries(std::uint32_t field, std::size_t count, const QByteArray& entry) {
  ProtoWriter w;
  w.stringField(1, "tables");
  for (std::size_t i = 0; i < count; ++i) w.bytesField(field, entry);
  return tileWithLayerBody(w.bytes());
}

QByteArray doubleValue(double d) {
  ProtoWriter v;
  v.fixed64Field(3, d);
  return v.bytes();
}

QByteArray textValue(const QByteArray& text) {
  ProtoWriter v;
  v.bytesField(1, text);
  return v.bytes();
}

QByteArray emptyValue() { return QByteArray(); }

// A layer of `features` point features tagged as in a tile of every tag of every object: each
// feature holds three values of its own (an id, a time and a name) and seven shared ones.
QByteArray tileOfTaggedObjects(std::uint32_t features) {
  ProtoWriter w;
  w.stringField(1, "objects");
  for (std::uint32_t i = 0; i < features; ++i) {
    std::vector<std::uint32_t> tags;
    for (std::uint32_t k = 0; k < 3; ++k) tags.insert(tags.end(), {k, 3 * i + k});
    for (std::uint32_t k = 3; k < 10; ++k) tags.insert(tags.end(), {k, 3 * features + k - 3});
    ProtoWriter f;
    f.varintField(1, i + 1);
    f.packedField(2, tags);
    f.varintField(3, 1);
    f.packedField(4, {command(1, 1), zz(std::int64_t(i % 4096)), zz(std::int64_t(i / 4096))});
    w.bytesField(2, f.bytes());
  }
  for (const char* key :
       {"@id", "@timestamp", "name", "@version", "@uid", "@user", "highway", "surface", "lit", "oneway"}) {
    w.stringField(3, QString::fromLatin1(key));
  }
  for (std::uint32_t i = 0; i < features; ++i) {
    ProtoWriter id, time, name;
    id.varintField(5, 100'000'000 + i);
    time.varintField(5, 1'500'000'000 + 37 * i);
    name.stringField(1, QStringLiteral("Sokak %1").arg(i));
    w.bytesField(4, id.bytes());
    w.bytesField(4, time.bytes());
    w.bytesField(4, name.bytes());
  }
  for (const char* shared : {"3", "48213", "mapper", "residential", "asphalt", "yes", "no", "x"}) {
    w.bytesField(4, textValue(shared));
  }
  return tileWithLayerBody(w.bytes());
}

}  // namespace

TEST(MvtDecoder, ATileWhoseTablesCostTooMuchMemoryIsDroppedWithAWarning) {
  using namespace mvt_decoder;
  // Tiny entries cost many times their bytes: a small tile of them is held to the least
  // allowance, and the entry that takes it past is refused.
  struct Case {
    const char* name;
    std::uint32_t field;
    QByteArray entry;
    std::size_t cost;
  };
  const Case cases[] = {
      {"one-letter keys", 3, "k", keyCost(1)},
      {"doubles", 4, doubleValue(1.5), valueCost(9)},
      {"one-letter texts", 4, textValue("a"), valueCost(3)},
      {"empty values", 4, emptyValue(), valueCost(0)},
  };
  for (const Case& c : cases) {
    const std::size_t fit = kMinTableCost / c.cost;
    const auto ok = decode(tileOfTableEntries(c.field, fit, c.entry));
    EXPECT_EQ(ok.layers.size(), 1u) << c.name;
    EXPECT_TRUE(ok.warnings.empty()) << c.name;
    EXPECT_FALSE(ok.overLimit) << c.name;
    const auto refused = decode(tileOfTableEntries(c.field, fit + 1, c.entry));
    EXPECT_TRUE(refused.layers.empty()) << c.name;
    EXPECT_TRUE(refused.overLimit) << c.name;
    ASSERT_EQ(refused.warnings.size(), 1u) << c.name;
    EXPECT_TRUE(refused.warnings[0].contains(QLatin1String("keys and values"))) << refused.warnings[0].toStdString();
  }
  // The cost counts over every layer of the tile.
  const QByteArray half = tileOfTableEntries(3, kMinTableCost / keyCost(1) / 2 + 1, "k");
  EXPECT_TRUE(decode(half).warnings.empty());
  EXPECT_TRUE(decode(half + half).overLimit);

  // Long texts cost about three times their bytes: however many there are, they draw. Two
  // thousand texts of 4 KB were once refused for their bytes alone.
  const auto longTexts = decode(tileOfTableEntries(4, 2'100, textValue(QByteArray(4096, 'x'))));
  ASSERT_EQ(longTexts.layers.size(), 1u);
  EXPECT_EQ(longTexts.layers[0].values.size(), 2'100u);
  EXPECT_TRUE(longTexts.warnings.empty());
}

TEST(MvtDecoder, ATileOfMoreValuesThanTheDensestRealOneDraws) {
  // The densest real tile known (every tag of every object of a city at zoom 12) holds
  // 238,274 values and 80,605 features in 7 MB; this one holds 1.8 times as many values.
  const std::uint32_t features = 143'000;
  const QByteArray bytes = tileOfTaggedObjects(features);
  const auto t = decode(bytes);
  ASSERT_TRUE(t.warnings.empty()) << t.warnings[0].toStdString();
  ASSERT_EQ(t.layers.size(), 1u);
  const MvtLayer& layer = t.layers[0];
  ASSERT_EQ(layer.values.size(), 3u * features + 8u);
  ASSERT_EQ(layer.features.size(), features);
  const MvtProperties last = layer.features[features - 1].properties(layer);
  EXPECT_EQ(*last.find(QStringLiteral("name")), MvtValue(QStringLiteral("Sokak %1").arg(features - 1)));
  EXPECT_EQ(*last.find(QStringLiteral("@id")), MvtValue(std::int64_t(100'000'000 + features - 1)));
  EXPECT_EQ(*last.find(QStringLiteral("surface")), MvtValue(QStringLiteral("asphalt")));
}

TEST(MvtDecoder, ATileOverTheFeatureOrPointLimitIsDroppedWithAWarning) {
  // Within the limits the tile decodes as usual.
  auto within = decode(tileOfPoints(mvt_decoder::kMaxPointsPerTile));
  ASSERT_EQ(within.layers.size(), 1u);
  EXPECT_EQ(within.layers[0].features[0].parts[0].size(), 2 * mvt_decoder::kMaxPointsPerTile);
  EXPECT_TRUE(within.warnings.empty());

  // One point more: a warning and no layer at all (the cap counts over every feature).
  Layer small;
  small.name = "small";
  small.add(1, geometry(1, {{{1, 1}}}), {});
  const QByteArray over = encodeTile({small}) + tileOfPoints(mvt_decoder::kMaxPointsPerTile);
  auto dropped = decode(over);
  EXPECT_TRUE(dropped.layers.empty());
  ASSERT_EQ(dropped.warnings.size(), 1u);
  EXPECT_TRUE(dropped.warnings[0].contains("points")) << dropped.warnings[0].toStdString();

  auto tooMany = decode(tileOfEmptyFeatures(mvt_decoder::kMaxFeaturesPerTile + 1));
  EXPECT_TRUE(tooMany.layers.empty());
  ASSERT_EQ(tooMany.warnings.size(), 1u);
  EXPECT_TRUE(tooMany.warnings[0].contains("features")) << tooMany.warnings[0].toStdString();
  EXPECT_EQ(decode(tileOfEmptyFeatures(1000)).layers.size(), 1u);
}

TEST(MvtDecoder, ScratchIsTrimmedAfterAHugeTile) {
  decode(denseCityTile(cityTileOptionsForZoom(14, 3)));
  const std::size_t usual = mvt_decoder::scratchBytes();
  decode(tileOfPoints(900'000));
  EXPECT_LE(mvt_decoder::scratchBytes(), std::max<std::size_t>(usual, 4u * 1024u * 1024u));
  // A dense city tile keeps its scratch for the next one.
  decode(denseCityTile(cityTileOptionsForZoom(14, 3)));
  EXPECT_GT(mvt_decoder::scratchBytes(), 64u * 1024u);
}

TEST(MvtDecoder, AFeatureCannotBeTakenAwayFromItsLayersStorage) {
  // Its tags and parts are views into the layer's data: a feature copied or moved out of
  // a tile that then goes (`MvtFeature kept = std::move(decodeMvt(...).layers.at(0)
  // .features.at(0))`) would read freed memory, so neither compiles. The layer itself
  // moves with its features and their storage.
  static_assert(!std::is_copy_constructible_v<MvtFeature>);
  static_assert(!std::is_copy_assignable_v<MvtFeature>);
  static_assert(!std::is_move_constructible_v<MvtFeature>);
  static_assert(!std::is_move_assignable_v<MvtFeature>);
  static_assert(std::is_nothrow_move_constructible_v<MvtLayer>);
  MvtLayer layer = [] {
    auto t = decodeOne(1, {command(1, 1), 2, 2});
    return std::move(t.layers.at(0));
  }();
  ASSERT_EQ(layer.features.size(), 1u);
  EXPECT_EQ(layer.features.at(0).parts[0], (std::vector<float>{1, 1}));
  EXPECT_THROW(layer.features.at(1), std::out_of_range);
  // What must outlive the tile keeps a share of the storage (as a prepared feature does);
  // read under the sanitizers, this is where a dangling view would show.
  MvtSharedParts kept;
  {
    auto t = decodeOne(2, {command(1, 1), 2, 2, command(2, 2), 4, 4, 6, 6});
    kept = MvtSharedParts(t.layers.at(0).data, t.layers.at(0).features.at(0).parts);
  }
  EXPECT_EQ(kept[0], (std::vector<float>{1, 1, 3, 3, 6, 6}));
}

TEST(MvtDecoder, TextsReadAsQtReadsUtf8) {
  // Well-formed and ill-formed UTF-8 alike: every key and text value equals what
  // QString::fromUtf8 makes of the same bytes.
  std::vector<QByteArray> texts = {
      "", "a", "İstiklal Caddesi", "Şair Nedim Cd. 12", "\xEF\xBB\xBF" "bom", "\xEF\xBF\xBE\xEF\xBF\xBF",
      "\xF0\x9F\x9A\x80 roket", "\xF4\x8F\xBF\xBF", "ad\xC3", "\x80x", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
      "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "abc\xE2\x82", "12345678\xC3\xA7" "12345678", "a\0b"};
  std::mt19937 rng(5);
  for (int i = 0; i < 400; ++i) {
    QByteArray b;
    const int n = int(rng() % 24);
    for (int k = 0; k < n; ++k) b.append(char(rng() % 3 == 0 ? 0x80 + rng() % 0x80 : 0x20 + rng() % 0x5F));
    texts.push_back(b);
  }
  // Plain ASCII of every length around the sixteen-byte runs, and longer texts with a
  // rare multi-byte character anywhere.
  for (int n = 0; n <= 40; ++n) texts.push_back(QByteArray(n, char('a' + n % 26)));
  for (int i = 0; i < 200; ++i) {
    QByteArray b;
    const int n = int(rng() % 64);
    for (int k = 0; k < n; ++k) {
      if (rng() % 12 == 0) {
        b.append(rng() % 2 ? "Å" : "â¬");
      } else {
        b.append(char(0x20 + rng() % 0x5F));
      }
    }
    texts.push_back(b);
  }
  ProtoWriter layer;
  layer.stringField(1, "l");
  for (const QByteArray& t : texts) {
    layer.bytesField(3, t);
    ProtoWriter value;
    value.bytesField(1, t);
    layer.bytesField(4, value.bytes());
  }
  auto tile = decode(tileWithLayerBody(layer.bytes()));
  ASSERT_EQ(tile.layers.size(), 1u);
  const MvtLayer& l = tile.layers[0];
  ASSERT_EQ(l.keys.size(), texts.size());
  ASSERT_EQ(l.values.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const QString expected = QString::fromUtf8(texts[i]);
    EXPECT_EQ(l.keys[i], expected) << i;
    EXPECT_EQ(l.values[i], MvtValue(expected)) << i;
  }
  // A text outlives its tile and may be changed like any other.
  QString kept = l.keys[2];
  tile = MvtTile();
  kept += QStringLiteral("!");
  EXPECT_EQ(kept, QStringLiteral("İstiklal Caddesi!"));
}

TEST(MvtDecoder, TagPairsOfEveryWidthReadBack) {
  // Runs of one-byte indices of every length between wider ones, with the feature first
  // in its layer and last in the tile (its tags end the buffer).
  std::mt19937 rng(11);
  const std::uint32_t wide[] = {127, 128, 300, 16383, 16384, 2'000'000, 0xFFFFFFFFu};
  for (int round = 0; round < 60; ++round) {
    Feature f;
    f.type = 1;
    f.geometry = geometry(1, {{{1, 1}}});
    const int n = int(rng() % 48);
    for (int k = 0; k < n; ++k) f.tags.push_back(rng() % 5 == 0 ? wide[rng() % 7] : std::uint32_t(rng() % 128));
    Layer l;
    l.name = "t";
    l.keys = {"a"};
    l.values = {Value::integer(1)};
    l.features = {f};
    ProtoWriter body;
    body.stringField(1, "last");
    body.bytesField(2, f.encode());
    const QByteArray tiles[] = {encodeTile({l}), tileWithLayerBody(body.bytes())};
    for (const QByteArray& tile : tiles) {
      auto t = decode(tile);
      ASSERT_EQ(t.layers.size(), 1u);
      ASSERT_EQ(t.layers[0].features.size(), 1u);
      const auto& got = t.layers[0].features[0].tags;
      EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), f.tags) << round;
    }
  }
}


TEST(MvtDecoder, ValueTablesOfEveryShapeReadBackWhereverTheyLie) {
  // Each value message with what it must read as. Short plain texts wait in the table
  // until read; the rest is decoded with the layer. The same table is tried as one run
  // of messages and spread between big features, in file order and read backwards.
  auto text = [](const QByteArray& b) {
    ProtoWriter v;
    v.bytesField(1, b);
    return v.bytes();
  };
  auto varintValue = [](std::uint32_t field, std::uint64_t x) {
    ProtoWriter v;
    v.varintField(field, x);
    return v.bytes();
  };
  ProtoWriter floatValue, doubleValue, textThenInt, intThenText;
  floatValue.fixed32Field(2, 2.5f);
  doubleValue.fixed64Field(3, -0.125);
  textThenInt.stringField(1, "önce");
  textThenInt.varintField(4, 3);
  intThenText.varintField(4, 3);
  intThenText.stringField(1, "sonra");
  const QByteArray longest(127, 'k'), tooLong(128, 'u');
  const std::vector<std::pair<QByteArray, MvtValue>> cases = {
      {text("Bağdat Caddesi"), QStringLiteral("Bağdat Caddesi")},
      {text("a"), QStringLiteral("a")},
      {text(longest), QString::fromLatin1(longest)},
      {text(tooLong), QString::fromLatin1(tooLong)},
      {text(""), QString()},
      {text("\xEF\xBB\xBF" "bom"), QString::fromUtf8("\xEF\xBB\xBF" "bom")},
      {text("ad\xff\xfe"), QString::fromUtf8("ad\xff\xfe")},
      {text("İstiklal \xF0\x9F\x9A\x80"), QString::fromUtf8("İstiklal \xF0\x9F\x9A\x80")},
      {floatValue.bytes(), 2.5},
      {doubleValue.bytes(), -0.125},
      {varintValue(4, std::uint64_t(-5)), std::int64_t(-5)},
      {varintValue(5, 300), std::int64_t(300)},
      {varintValue(6, 7), std::int64_t(-4)},
      {varintValue(7, 2), true},
      {varintValue(7, 0), false},
      {varintValue(5, ~std::uint64_t(0)), std::int64_t(-1)},
      {textThenInt.bytes(), std::int64_t(3)},
      {intThenText.bytes(), QStringLiteral("sonra")},
      {QByteArray(), MvtValue()},
  };
  std::vector<std::uint32_t> bigLine = {command(1, 1), 2, 2, command(2, 300)};
  for (int i = 0; i < 300; ++i) bigLine.insert(bigLine.end(), {zz(3), zz(i % 2 ? 1 : -1)});
  ProtoWriter bigFeature;
  bigFeature.varintField(3, 2);
  bigFeature.packedField(4, bigLine);

  for (const bool spread : {false, true}) {
    ProtoWriter body;
    body.stringField(1, "v");
    for (const auto& c : cases) {
      if (spread) body.bytesField(2, bigFeature.bytes());
      body.bytesField(4, c.first);
    }
    for (const bool backwards : {false, true}) {
      const MvtTile t = decode(tileWithLayerBody(body.bytes()));
      ASSERT_EQ(t.layers.size(), 1u);
      const MvtValueTable& values = t.layers[0].values;
      ASSERT_EQ(values.size(), cases.size());
      for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::size_t i = backwards ? cases.size() - 1 - k : k;
        EXPECT_EQ(values[i], cases[i].second) << "spread " << spread << ", value " << i;
        EXPECT_EQ(&values[i], &values[i]) << "a value is decoded once and stays put";
      }
    }
  }

  // A malformed value message still fails the tile at once, wherever it lies.
  ProtoWriter bad;
  bad.stringField(1, "v");
  bad.bytesField(4, text("iyi"));
  bad.bytesField(4, bytes({0x0a, 0x05, 'a'}));
  EXPECT_EQ(errorOf(tileWithLayerBody(bad.bytes())), "truncated string");
}

TEST(MvtDecoder, TextValuesReadFromSeveralThreadsAtOnceAgree) {
  // Each round decodes a fresh city tile and lets four threads read every value of
  // every layer at the same time; each must see the texts a plain decode gives.
  const QByteArray tile = denseCityTile(cityTileOptionsForZoom(16, 3));
  std::vector<std::vector<MvtValue>> expected;
  {
    const MvtTile t = decode(tile);
    for (const MvtLayer& l : t.layers) expected.emplace_back(l.values.begin(), l.values.end());
  }
  for (int round = 0; round < 20; ++round) {
    const MvtTile t = decode(tile);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
      readers.emplace_back([&t, &expected, &mismatches, r] {
        for (std::size_t li = 0; li < t.layers.size(); ++li) {
          const MvtValueTable& values = t.layers[li].values;
          for (std::size_t k = 0; k < values.size(); ++k) {
            const std::size_t i = r % 2 ? values.size() - 1 - k : k;  // two from each end
            if (!(values[i] == expected[li][i])) ++mismatches;
          }
        }
      });
    }
    for (std::thread& th : readers) th.join();
    ASSERT_EQ(mismatches.load(), 0) << round;
  }
  // A text value outlives its tile and may be changed like any other.
  QString kept;
  {
    MvtTile t = decode(tile);
    MvtTile moved = std::move(t);
    for (const MvtValue& v : moved.layers[1].values) {
      if (const QString* s = std::get_if<QString>(&v); s && s->startsWith(QStringLiteral("Bağdat"))) kept = *s;
    }
  }
  ASSERT_FALSE(kept.isEmpty());
  const QString before = kept;
  kept += QStringLiteral("!");
  EXPECT_EQ(kept, before + QStringLiteral("!"));
}

namespace {

// Everything a decode of `bytes` gives (or its error), as text.
std::string dumpDecode(const QByteArray& bytes, const mvt_decoder::DecodeOptions& options = {}) {
  std::ostringstream s;
  s << std::hexfloat;
  try {
    const MvtTile t = mvt_decoder::decodeMvt(bytes, options);
    for (const MvtLayer& l : t.layers) {
      s << "layer " << l.name.toStdString() << '\n';
      for (const MvtFeature& f : l.features) {
        s << f.id << " type " << int(f.type) << " box " << f.minX << ' ' << f.minY << ' ' << f.maxX << ' ' << f.maxY
          << " tags " << f.tags.size();
        for (const MvtFloats part : f.parts) {
          s << " |";
          for (float v : part) s << ' ' << v;
        }
        s << '\n';
      }
    }
    for (const QString& w : t.warnings) s << "warning " << w.toStdString() << '\n';
    s << "over " << t.overLimit;
  } catch (const MvtFormatError& e) {
    s << "error " << e.what();
  }
  return s.str();
}

// Decodes `bytes` in the fast form and one varint at a time; returns the fast form's dump.
std::string expectSameBothWays(const QByteArray& bytes, const std::string& what) {
  const std::string fast = dumpDecode(bytes);
  const std::string narrow = dumpDecode(bytes, {.narrowVarints = true});
  const std::string scalar = dumpDecode(bytes, {.scalarGeometry = true});
  EXPECT_EQ(fast, scalar) << what;
  EXPECT_EQ(narrow, scalar) << what << " (sixteen bytes at a time)";
  return fast;
}

// A geometry field of any varints, up to 64 bits each.
QByteArray varintBytes(const std::vector<std::uint64_t>& values) {
  ProtoWriter w;
  for (std::uint64_t v : values) w.varint(v);
  return w.bytes();
}

QByteArray featureBody(std::uint64_t type, const QByteArray& geometryBytes) {
  ProtoWriter f;
  f.varintField(1, 7);
  f.varintField(3, type);
  f.bytesField(4, geometryBytes);
  return f.bytes();
}

// The feature with other features around it, and last in its tile so that its geometry ends
// the buffer.
std::vector<QByteArray> tilesAround(std::uint64_t type, const QByteArray& geometryBytes) {
  const QByteArray other = featureBody(2, varintBytes({command(1, 1), 2, 2, command(2, 1), 4, 4}));
  ProtoWriter middle;
  middle.stringField(1, "m");
  middle.bytesField(2, other);
  middle.bytesField(2, featureBody(type, geometryBytes));
  middle.bytesField(2, other);
  middle.varintField(5, 4096);
  ProtoWriter last;
  last.stringField(1, "z");
  last.bytesField(2, featureBody(type, geometryBytes));
  return {tileWithLayerBody(middle.bytes()), tileWithLayerBody(last.bytes())};
}

// A run of `n` points from small deltas (one byte each).
std::vector<std::uint64_t> smallDeltas(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < 2 * n; ++i) out.push_back(zz(int(rng() % 128) - 64));
  return out;
}

}  // namespace

TEST(MvtDecoder, GeometryReadsTheSameFastAndOneVarintAtATime) {
  std::mt19937 rng(5);
  auto concat = [](std::initializer_list<std::vector<std::uint64_t>> parts) {
    std::vector<std::uint64_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    std::string what;
    std::vector<std::uint64_t> values;
  };
  std::vector<Case> cases;
  // Runs of one-byte varints of every length around the 8- and 16-byte windows.
  for (std::size_t n = 1; n <= 40; ++n) {
    cases.push_back({"run " + std::to_string(n), concat({{command(1, 1), zz(5), zz(5), command(2, std::uint32_t(n))},
                                                         smallDeltas(n, rng), {command(7, 1)}})});
  }
  // One longer varint at every place of a run: two, three, four, five and ten bytes (only the
  // low 32 bits of a longer one count).
  const std::uint64_t longer[] = {zz(100),     zz(-3000),         zz(20000),        zz(-2'000'000),
                                  0xFFFFFFFFu, 0x1'0000'0005ull, ~std::uint64_t(0)};
  for (std::uint64_t wide : longer) {
    for (std::size_t at = 0; at < 24; ++at) {
      std::vector<std::uint64_t> run = smallDeltas(12, rng);
      run[at] = wide;
      cases.push_back({"value " + std::to_string(wide) + " at " + std::to_string(at),
                       concat({{command(1, 1), zz(1), zz(1), command(2, 12)}, run, {command(7, 1)}})});
    }
  }
  // Around the end of the first 64 bytes (the run's value k lies at byte 5 + k): a two-, three-
  // or four-byte varint at every place, and one- and two-byte deltas mixed at random.
  for (std::uint64_t wide : {zz(100), zz(20000), zz(-2'000'000)}) {
    for (std::size_t at = 50; at < 72; ++at) {
      std::vector<std::uint64_t> run = smallDeltas(40, rng);
      run[at] = wide;
      cases.push_back({"value " + std::to_string(wide) + " at " + std::to_string(at) + " of 80",
                       concat({{command(1, 1), zz(1), zz(1), command(2, 40)}, run})});
    }
  }
  for (int round = 0; round < 40; ++round) {
    std::vector<std::uint64_t> run;
    for (int i = 0; i < 140; ++i) run.push_back(rng() % 3 ? zz(int(rng() % 128) - 64) : zz(int(rng() % 8000) - 4000));
    cases.push_back({"mixed " + std::to_string(round), concat({{command(1, 1), zz(1), zz(1), command(2, 70)}, run})});
  }
  // Tiles of a large extent: first points and many deltas of three or four bytes, mixed with
  // shorter ones, in rings and long runs, the field ending anywhere in the 64-byte steps.
  for (int round = 0; round < 60; ++round) {
    auto anyWidth = [&rng] {
      switch (rng() % 4) {
        case 0: return zz(int(rng() % 128) - 64);
        case 1: return zz(int(rng() % 16000) - 8000);
        case 2: return zz(int(rng() % 2'000'000) - 1'000'000);
        default: return zz(int(rng() % 200'000'000) - 100'000'000);
      }
    };
    std::vector<std::uint64_t> values;
    const int rings = 1 + int(rng() % 6);
    for (int k = 0; k < rings; ++k) {
      const std::uint32_t n = 1 + std::uint32_t(rng() % (round % 2 ? 40 : 6));
      values.insert(values.end(), {command(1, 1), zz(int(rng() % 2'000'000)), zz(int(rng() % 2'000'000)), command(2, n)});
      for (std::uint32_t i = 0; i < 2 * n; ++i) values.push_back(round % 3 ? anyWidth() : zz(int(rng() % 4'000'000) - 2'000'000));
      values.push_back(command(7, 1));
    }
    cases.push_back({"large extent " + std::to_string(round), values});
  }
  // Steps of four bytes that take the sums just short of 2^31 and past it.
  for (std::uint32_t points : {21u, 22u, 40u}) {
    std::vector<std::uint64_t> far{command(1, 1), 0, 0, command(2, points)};
    for (std::uint32_t i = 0; i < points; ++i) far.insert(far.end(), {zz(100'000'000), zz(-100'000'000)});
    cases.push_back({"four-byte steps " + std::to_string(points), far});
  }
  // Fields long enough to be read as two halves, with a longer varint around the middle.
  for (std::size_t n : {64u, 65u, 90u}) {
    for (std::size_t at : {0u, 60u, 62u, 63u, 64u, 65u, 66u, 70u, 127u}) {
      std::vector<std::uint64_t> run = smallDeltas(n, rng);
      if (at < run.size()) run[at] = at % 2 ? zz(-20000) : 0xFFFFFFFFu;
      cases.push_back({"half " + std::to_string(n) + " at " + std::to_string(at),
                       concat({{command(1, 1), zz(1), zz(1), command(2, std::uint32_t(n))}, run})});
    }
  }
  // Counts past the pairs there are, a lone last parameter, counts of zero.
  cases.push_back({"huge LineTo", concat({{command(1, 1), 2, 2, command(2, (1u << 29) - 1)}, smallDeltas(3, rng)})});
  cases.push_back({"huge MoveTo", concat({{command(1, (1u << 29) - 1)}, smallDeltas(5, rng)})});
  cases.push_back({"lone parameter", concat({{command(1, 1), 2, 2, command(2, 4)}, smallDeltas(3, rng), {9}})});
  cases.push_back({"lone id 4", concat({{command(1, 1), 2, 2, command(2, 4)}, smallDeltas(3, rng), {4}})});
  cases.push_back({"zero counts", concat({{command(1, 0), command(1, 1), 2, 2, command(2, 0), command(2, 2)},
                                          smallDeltas(2, rng), {command(7, 0)}})});
  cases.push_back({"command in a long varint", concat({{command(1, 1), 2, 2, std::uint64_t(command(2, 3)) | (1ull << 40)},
                                                       smallDeltas(3, rng)})});
  // MoveTo, LineTo and ClosePath mixed; LineTo first; unknown ids.
  cases.push_back({"rings", concat({{command(1, 1), 0, 0, command(2, 2)}, smallDeltas(2, rng),
                                    {command(7, 1), command(1, 2)}, smallDeltas(2, rng), {command(2, 3)},
                                    smallDeltas(3, rng), {command(7, 3), command(2, 1), 2, 2}})});
  cases.push_back({"LineTo first", concat({{command(2, 2)}, smallDeltas(2, rng)})});
  for (std::uint32_t id : {0u, 3u, 4u, 5u, 6u}) {
    cases.push_back({"id " + std::to_string(id), concat({{command(1, 1), 2, 2, command(2, 2)}, smallDeltas(2, rng),
                                                         {command(id, 1)}, smallDeltas(1, rng)})});
  }
  // Sums past 32 bits, and close to them.
  cases.push_back({"past 2^31", concat({{command(1, 1), zz(2'000'000'000), 0, command(2, 4), zz(100'000'000), 0,
                                         zz(100'000'000), 0, zz(100'000'000), zz(-5), zz(3), zz(3)}})});
  cases.push_back({"wrap", concat({{command(1, 1), 0xFFFFFFFEu, 0xFFFFFFFFu, command(2, 3), 0xFFFFFFFEu,
                                    0xFFFFFFFEu, 0xFFFFFFFFu, 2, 1, 1}})});
  for (std::uint32_t points : {100'000u, 140'000u}) {
    // Long runs of the longest steps of two-byte varints, summed in 32 bits and not.
    std::vector<std::uint64_t> far{command(1, 1), 0, 0, command(2, points)};
    for (std::uint32_t i = 0; i < points; ++i) {
      far.push_back(zz(8191));
      far.push_back(zz(-8192));
    }
    cases.push_back({"long steps " + std::to_string(points), far});
  }
  // Streams of random commands and values, and random bytes.
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint64_t> values;
    const int n = int(rng() % 60);
    for (int k = 0; k < n; ++k) {
      switch (rng() % 6) {
        case 0: values.push_back(command(rng() % 8, rng() % 12)); break;
        case 1: values.push_back(command(1 + rng() % 2, rng() % 3)); break;
        case 2: values.push_back(rng() % 300); break;
        case 3: values.push_back(rng() % 100'000); break;
        case 4: values.push_back(rng()); break;
        default: values.push_back(rng() % 128); break;
      }
    }
    cases.push_back({"random " + std::to_string(round), values});
  }
  for (const Case& c : cases) {
    for (std::uint64_t type : {1, 2, 3}) {
      for (const QByteArray& tile : tilesAround(type, varintBytes(c.values))) {
        expectSameBothWays(tile, c.what + " type " + std::to_string(type));
      }
    }
  }
  for (int round = 0; round < 300; ++round) {
    QByteArray raw;
    const int n = 1 + int(rng() % 70);
    for (int k = 0; k < n; ++k) raw.append(char(rng() % 4 ? rng() % 128 : rng() % 256));
    raw[n - 1] = char(raw[n - 1] & 0x7f);  // a field's last byte ends a varint
    for (const QByteArray& tile : tilesAround(1 + rng() % 3, raw)) expectSameBothWays(tile, "bytes " + std::to_string(round));
  }

  // What the fast form reads is right, not only the same: a run across both windows.
  std::vector<std::uint32_t> line{command(1, 1), zz(10), zz(20), command(2, 19)};
  std::vector<float> expected{10, 20};
  for (int k = 1; k <= 19; ++k) {
    const int dx = k % 3 == 0 ? 70 : -k, dy = k == 9 ? 9000 : k;
    line.push_back(zz(dx));
    line.push_back(zz(dy));
    expected.push_back(expected[expected.size() - 2] + float(dx));
    expected.push_back(expected[expected.size() - 2] + float(dy));
  }
  auto t = decodeOne(2, line);
  ASSERT_EQ(t.layers[0].features.size(), 1u);
  EXPECT_EQ(t.layers[0].features[0].parts[0], expected);
}

TEST(MvtDecoder, TilesReadTheSameFastAndOneVarintAtATime) {
  // Dense tiles, the fuzz seeds, and tiles over the point limit.
  for (int z = 14; z <= 16; ++z) expectSameBothWays(denseCityTile(cityTileOptionsForZoom(z, unsigned(z))), "city");
  const std::string seeds = std::string(VELMORA_TEST_DATA_DIR) + "/../fuzz/corpus/mvt_decoder";
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    QFile file(QString::fromStdString(entry.path().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    expectSameBothWays(file.readAll(), entry.path().filename().string());
  }
  // Real-world tiles: dense contours and many small rings, a layer of a large extent.
  const std::filesystem::path realWorld = std::filesystem::path(VELMORA_TEST_DATA_DIR) / "../../bench/data/real-world";
  for (const auto& set : std::filesystem::directory_iterator(realWorld)) {
    if (!set.is_directory()) continue;
    for (const auto& entry : std::filesystem::directory_iterator(set.path())) {
      QFile file(QString::fromStdString(entry.path().string()));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      expectSameBothWays(file.readAll(), set.path().filename().string() + "/" + entry.path().filename().string());
    }
  }
  EXPECT_NE(expectSameBothWays(tileOfPoints(mvt_decoder::kMaxPointsPerTile), "at the limit").find("over 0"),
            std::string::npos);
  EXPECT_NE(expectSameBothWays(tileOfPoints(mvt_decoder::kMaxPointsPerTile + 1), "past the limit").find("over 1"),
            std::string::npos);
}
