/*
 * Feeds small hand-built tiles and large generated ones through prepareTileSync and checks what is
 * left. Input that starts with the gzip magic is inflated, the bytes are decoded as a vector tile,
 * and the result is cut down to the wanted layers and property keys, with a cost computed from
 * what was kept. In the wanted map a missing layer is dropped, nullopt keeps all its properties,
 * and an empty set keeps its features without properties. Malformed input surfaces as
 * MvtFormatError or GzipError, while a layer with too many points, keys or values is dropped with
 * a warning.
 */
#include "support/mvt_encoder.h"
#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/gunzip.h"
#include "tilvex/pipeline/tile_processor.h"

#include <gtest/gtest.h>

using namespace tilvex;
using namespace mvt_test;

namespace {

QByteArray roadsAndPoisTile() {
  Layer roads;
  roads.name = "roads";
  // The last argument is the feature id; an id of 0 is expected back as no id at all.
  roads.add(2, geometry(2, {{{0, 0}, {10, 0}}}), {{"class", Value::str("primary")}, {"name", Value::str("Bağdat Caddesi")}}, 0);
  // Two parts in one feature, so the tests can check that parts stay separate and that the bounds
  // span both.
  roads.add(2, geometry(2, {{{0, 5}, {10, 5}}, {{1, 1}, {2, 2}, {3, 3}}}), {{"name", Value::str("Sokak")}}, 7);
  Layer pois;
  pois.name = "poi";
  pois.add(1, geometry(1, {{{3, 4}}}), {{"a", Value::integer(1)}, {"b", Value::boolean(true)}, {"c", Value::str("x")}}, 12);
  Layer empty;  // a wanted layer whose only feature the decoder drops
  empty.name = "dropped";
  // Type 4 is none of point (1), line (2) or polygon (3), which is why the feature does not
  // survive.
  empty.add(4, geometry(1, {{{3, 4}}}), {});
  return encodeTile({roads, pois, empty});
}

// Runs on the calling thread, so exceptions from inflating or decoding reach the test directly.
PreparedTile prepare(const QByteArray& bytes, WantedLayers wanted) {
  PrepareInput in;
  in.z = 14;
  in.x = 9000;
  in.y = 6000;
  in.bytes = bytes;
  in.wanted = std::move(wanted);
  return tile_processor::prepareTileSync(in);
}

}  // namespace

TEST(TileProcessor, CostExample) {
  Layer l;
  l.name = "poi";
  l.add(1, geometry(1, {{{3, 4}}}), {{"a", Value::integer(1)}, {"b", Value::integer(2)}, {"c", Value::integer(3)}});
  auto t = prepare(encodeTile({l}), {{"poi", std::nullopt}});
  // 128 for the tile, 8 + 16 for one part of two 4-byte floats, 3 * 48 for the properties and 32
  // for the feature: 128 + 24 + 144 + 32 = 328.
  EXPECT_EQ(t.cost, 328);
  EXPECT_EQ(t.key, TileKey(14, 9000, 6000));
}

TEST(TileProcessor, KeepsOnlyWhatTheWantedSetAsks) {
  const QByteArray tile = roadsAndPoisTile();

  auto none = prepare(tile, {});
  EXPECT_TRUE(none.layers.empty());
  // With nothing kept, only the fixed share of the tile remains.
  EXPECT_EQ(none.cost, 128);

  auto all = prepare(tile, {{"roads", std::nullopt}, {"dropped", std::nullopt}});
  // A wanted layer left without features is omitted rather than kept empty, so "dropped" does not
  // appear.
  ASSERT_EQ(all.layers.size(), 1u);
  EXPECT_EQ(all.layers[0].first, "roads");
  EXPECT_EQ(all.layer("dropped"), nullptr);
  const auto& roads = all.layer("roads")->features;
  ASSERT_EQ(roads.size(), 2u);
  EXPECT_EQ(roads[0].properties.size(), 2u);
  EXPECT_EQ(roads[0].id, std::nullopt);
  EXPECT_EQ(roads[1].id, 7);
  EXPECT_EQ(roads[1].type, PreparedGeomType::line);
  EXPECT_EQ(roads[1].parts.size(), 2u);
  EXPECT_EQ(roads[1].minX, 0);
  EXPECT_EQ(roads[1].maxX, 10);
  // tile + road 1 (one part of 4 floats, 2 properties) + road 2 (parts of 4 and 6 floats, 1 property)
  EXPECT_EQ(all.cost, 128 + (16 + 16) + (2 * 48 + 32) + (16 + 16) + (24 + 16) + (1 * 48 + 32));

  // An empty set is not the same as nullopt: the features stay, but all their properties go.
  auto emptySet = prepare(tile, {{"roads", QSet<QString>{}}});
  for (const auto& f : emptySet.layer("roads")->features) EXPECT_TRUE(f.properties.empty());
  EXPECT_EQ(emptySet.layer("roads")->features.size(), 2u);

  // "zz" is no key of the layer and is simply ignored. The second road has no "class", so it ends
  // up without properties but is still kept.
  auto classOnly = prepare(tile, {{"roads", QSet<QString>{"class"}}, {"poi", QSet<QString>{"b", "zz"}}});
  const auto& r = classOnly.layer("roads")->features;
  EXPECT_EQ(r[0].properties.size(), 1u);
  EXPECT_EQ(*r[0].properties.find("class"), MvtValue(QString("primary")));
  EXPECT_TRUE(r[1].properties.empty());
  const auto& p = classOnly.layer("poi")->features;
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].type, PreparedGeomType::point);
  EXPECT_EQ(p[0].properties.size(), 1u);
  EXPECT_EQ(*p[0].properties.find("b"), MvtValue(true));
  EXPECT_EQ(toString(PreparedGeomType::polygon), "PreparedGeomType.polygon");
}

TEST(TileProcessor, EmptyWantedStillDecodes) {
  // Byte 0B reads as field 1 with wire type 3. The throw shows that an empty wanted map does not
  // skip decoding.
  EXPECT_THROW(prepare(QByteArray("\x0b", 1), {}), MvtFormatError);
}

TEST(TileProcessor, LaterLayerOfTheSameNameReplacesOnlyWhenItKeepsFeatures) {
  Layer a;
  a.name = "roads";
  a.extent = 512;
  a.add(2, geometry(2, {{{0, 0}, {1, 1}}}), {});
  // b repeats the layer name with a different extent, which later tells whose version survived.
  Layer b = a;
  b.extent = 1024;
  Layer c;
  c.name = "roads";
  // Its only feature has an unknown type, so c keeps nothing and must not displace b.
  c.add(4, geometry(1, {{{0, 0}}}), {});
  Layer other;
  other.name = "water";
  other.add(3, geometry(3, {{{0, 0}, {4, 0}, {4, 4}}}), {});
  auto t = prepare(encodeTile({a, other, b, c}), {{"roads", std::nullopt}, {"water", std::nullopt}});
  ASSERT_EQ(t.layers.size(), 2u);
  // b takes over the slot of a, so "roads" stays ahead of "water" although b comes after it in the
  // tile.
  EXPECT_EQ(t.layers[0].first, "roads");
  EXPECT_EQ(t.layers[0].second.extent, 1024);
  EXPECT_EQ(t.layers[1].first, "water");
}

TEST(Gunzip, MagicDecidesAndErrorsAreRaised) {
  const QByteArray tile = roadsAndPoisTile();
  const QByteArray gz = gzip(tile);
  EXPECT_EQ(prepare_gunzip_io::maybeGunzip(gz), tile);
  EXPECT_EQ(prepare(gz, {{"poi", std::nullopt}}).layers.size(), 1u);

  // Both magic bytes, 1F 8B, are needed. One byte alone, or 1F followed by something else, is
  // returned unchanged.
  EXPECT_EQ(prepare_gunzip_io::maybeGunzip(QByteArray("\x1f", 1)), QByteArray("\x1f", 1));
  EXPECT_EQ(prepare_gunzip_io::maybeGunzip(QByteArray("\x1f\x00", 2)), QByteArray("\x1f\x00", 2));
  // A single 1F byte goes to the decoder: field 3, wire type 7.
  try {
    prepare(QByteArray("\x1f", 1), {});
    FAIL();
  } catch (const MvtFormatError& e) {
    EXPECT_STREQ(e.what(), "unsupported wire type 7");
  }

  // Half a stream has to raise an error instead of returning the part that could be inflated.
  EXPECT_THROW(prepare_gunzip_io::maybeGunzip(gz.left(gz.size() / 2)), GzipError);
  QByteArray corrupt = gz;
  // Bytes 12 and 13 lie past gzip's fixed 10-byte header, so the magic still matches and the
  // failure comes from what follows.
  corrupt[12] = char(corrupt[12] ^ 0x5a);
  corrupt[13] = char(corrupt[13] ^ 0xff);
  EXPECT_THROW(prepare_gunzip_io::maybeGunzip(corrupt), GzipError);
  // The magic alone already commits the input to being gzip; it is not passed on as plain data.
  EXPECT_THROW(prepare_gunzip_io::maybeGunzip(QByteArray("\x1f\x8b", 2)), GzipError);
}

TEST(Gunzip, InflatedSizeIsCapped) {
  // 33 MiB of zeros compresses to a few tens of KiB; it must be refused, not inflated.
  const QByteArray bomb = gzip(QByteArray(33 * 1024 * 1024, '\0'), 1);
  // Confirms the premise: the compressed input is small, so the refusal has to come from the
  // inflated size.
  ASSERT_LT(bomb.size(), 200 * 1024);
  EXPECT_THROW(prepare_gunzip_io::maybeGunzip(bomb), GzipError);
  // The limit itself is inclusive, and a smaller custom limit applies too.
  const QByteArray exact = gzip(QByteArray(4096, 'a'));
  EXPECT_EQ(prepare_gunzip_io::maybeGunzip(exact, 4096).size(), 4096);
  EXPECT_THROW(prepare_gunzip_io::maybeGunzip(exact, 4095), GzipError);
}

TEST(TileProcessor, DenseCityTilesPrepare) {
  for (int z : {14, 15, 16}) {
    const QByteArray plain = denseCityTile(cityTileOptionsForZoom(z, unsigned(z)));
    auto t = prepare(gzip(plain), {{"transportation", QSet<QString>{"class", "name"}}, {"building", QSet<QString>{}}});
    ASSERT_EQ(t.layers.size(), 2u) << z;
    EXPECT_EQ(t.layers[0].first, "transportation");
    // Both requested keys are present on each road and nothing else is.
    for (const auto& f : t.layers[0].second.features) EXPECT_EQ(f.properties.size(), 2u);
    EXPECT_GT(t.cost, plain.size());
  }
}

// The prepared properties read as the decoder's own reading of the tags: out-of-range
// pairs skipped, an odd last tag ignored, a repeated key (also under a second index of the
// same text) keeping its first position and its later value. Small key tables and large
// ones (past the linear search) alike, with and without a text twice in the key table.
TEST(TileProcessor, PreparedPropertiesReadAsTheDecodedTags) {
  for (const int extraKeys : {0, 40})
  for (const char* fourth : {"a", "d"}) {
    Layer l;
    l.name = "v";
    // The fourth key either repeats "a" or is distinct, giving key tables with and without a
    // duplicate text.
    l.keys = {"a", "b", "c", fourth};
    for (int i = 0; i < extraKeys; ++i) l.keys.push_back(QStringLiteral("k%1").arg(i));
    l.values = {Value::str("metin"), Value::dbl(2.25), Value::integer(-7), Value::boolean(true)};
    // Index 3 in the small table, so it names the fourth key again, and index 43, "k39", in the
    // large one.
    const std::uint32_t last = std::uint32_t(l.keys.size() - 1);
    const std::vector<std::vector<std::uint32_t>> tagSets = {
        {0, 0, 1, 1, 2, 2},                          // kept as they are
        {0, 0, 1, 1, 3, 2},                          // "a" again under its second index
        {1, 1, 0, 0, 1, 3, 2, 9, 9, 0, 2, 2, 0},     // repeat, out of range, odd last
        {3, 3, last, 1, 0, 2},                       // second index first, a far key
        {},
    };
    for (const auto& tags : tagSets) {
      Feature f;
      f.type = 1;
      f.geometry = geometry(1, {{{1, 1}}});
      f.tags = tags;
      l.features.push_back(f);
    }
    const QByteArray bytes = encodeTile({l});
    const MvtTile decoded = mvt_decoder::decodeMvt(bytes);
    const MvtLayer& layer = decoded.layers[0];
    EXPECT_EQ(layer.keysDistinct, QString(fourth) != "a");
    // Repeat, out of range, odd last: one entry per key, in first-seen order, later values.
    using Entries = std::vector<std::pair<QString, MvtValue>>;
    // Tracing the third tag set: b = 2.25, a = "metin", then b = true in its old place. Value
    // index 9 does not exist, so that pair is skipped. Key index 9 is "k5" in the large table and
    // out of range in the small one. Last comes c = -7, and the trailing 0 has no partner.
    const PropertyMap third = layer.features[2].decodeProperties(layer);
    Entries thirdExpected = {{"b", MvtValue(true)}, {"a", MvtValue(QStringLiteral("metin"))}};
    if (extraKeys) thirdExpected.emplace_back("k5", MvtValue(QStringLiteral("metin")));
    thirdExpected.emplace_back("c", MvtValue(std::int64_t(-7)));
    EXPECT_EQ(Entries(third.begin(), third.end()), thirdExpected) << "keys " << l.keys.size() << ", " << fourth;
    // All properties, the key that may occur twice, a present key next to an unknown one, and a
    // key at the far end of the large table that the small one lacks.
    const std::vector<std::optional<QSet<QString>>> wantedSets = {
        std::nullopt, QSet<QString>{"a"}, QSet<QString>{"b", "zz"}, QSet<QString>{"c", QStringLiteral("k%1").arg(39)}};
    for (const auto& wanted : wantedSets) {
      const PreparedTile t = prepare(bytes, {{"v", wanted}});
      ASSERT_EQ(t.layers.size(), 1u);
      const auto& features = t.layers[0].second.features;
      ASSERT_EQ(features.size(), tagSets.size());
      for (std::size_t i = 0; i < features.size(); ++i) {
        // The decoder's own reading serves as the reference, given the same wanted set.
        const PropertyMap expected = wanted ? layer.features[i].decodeProperties(layer, &*wanted)
                                            : layer.features[i].decodeProperties(layer);
        Entries got;
        for (const auto& [key, value] : features[i].properties) got.emplace_back(key, value);
        // Compared as sequences, because the order of the entries must match as well as their
        // values.
        EXPECT_EQ(got, Entries(expected.begin(), expected.end())) << "keys " << l.keys.size() << ", feature " << i;
        for (const auto& [key, value] : expected) {
          // Lookup by key has to agree with iteration, also where a key was repeated.
          ASSERT_NE(features[i].properties.find(key), nullptr);
          EXPECT_EQ(*features[i].properties.find(key), value);
        }
        EXPECT_FALSE(features[i].properties.contains("zz"));
      }
    }
  }
}

TEST(TileProcessor, PreparedPartsOutliveTheDecodedTile) {
  PreparedFeature kept;
  {
    auto t = prepare(roadsAndPoisTile(), {{"roads", std::nullopt}});
    // Copied out of a tile that is destroyed at the end of this block, so the copy must own its
    // coordinates and texts.
    kept = t.layer("roads")->features[1];
  }
  // Each part is a flat run of x, y pairs: (0,5), (10,5) becomes 0, 5, 10, 5.
  EXPECT_EQ(kept.parts, (std::vector<std::vector<float>>{{0, 5, 10, 5}, {1, 1, 2, 2, 3, 3}}));
  EXPECT_EQ(*kept.properties.find("name"), MvtValue(QString("Sokak")));
}

namespace {

// A layer named "poi" whose body repeats field `field` holding `entry` until the tile nears
// the inflate limit.
QByteArray layerOfRepeats(std::uint32_t field, const QByteArray& entry) {
  ProtoWriter one;
  one.bytesField(field, entry);
  // One complete encoded entry, tag and length included, ready to be appended as it is.
  const QByteArray unit = one.bytes();
  ProtoWriter name;
  name.stringField(1, "poi");
  QByteArray body = name.bytes();
  // The 64 spare bytes leave room for the tag and length that wrap the layer. The whole tile stays
  // below the inflate limit, so it is the entry count that must reject it.
  const qsizetype room = qsizetype(prepare_gunzip_io::kMaxTileBytes) - 64;
  body.reserve(room);
  while (body.size() + unit.size() < room) body += unit;
  ProtoWriter tile;
  // Field 3 of a tile is a layer; inside a layer, fields 3 and 4 are the keys and the values.
  tile.bytesField(3, body);
  return tile.bytes();
}

}  // namespace

TEST(TileProcessor, GzipBombsAreDroppedWithAWarning) {
  // A few kilobytes of gzip inflating to millions of points at the origin, or to tables of
  // millions of tiny keys and values.
  const std::size_t points = 3'700'000;
  // One command followed by two zero deltas per point. A zero takes one byte, so this is about 7.4
  // MB of nearly identical bytes that compress extremely well.
  std::vector<std::uint32_t> g(1 + 2 * points, 0);
  g[0] = command(1, std::uint32_t(points));
  Layer l;
  l.name = "poi";
  Feature f;
  f.type = 1;
  f.geometry = std::move(g);
  l.features.push_back(std::move(f));
  ProtoWriter doubleValue, textValue;
  // A complete value message holding a double; the next one holds a one-letter text.
  doubleValue.fixed64Field(3, 1.5);
  textValue.bytesField(1, "a");
  struct Case {
    const char* name;
    QByteArray tile;
    // Text that the single warning must contain, showing which limit was hit.
    const char* warning;
  };
  const Case cases[] = {
      {"points", encodeTile({l}), "points"},
      {"one-letter keys", layerOfRepeats(3, "k"), "keys and values"},
      {"doubles", layerOfRepeats(4, doubleValue.bytes()), "keys and values"},
      {"one-letter texts", layerOfRepeats(4, textValue.bytes()), "keys and values"},
      {"empty values", layerOfRepeats(4, QByteArray()), "keys and values"},
  };
  for (const Case& c : cases) {
    const QByteArray bomb = gzip(c.tile, 9);
    // Confirms that the input really is tiny compared with what it inflates to.
    EXPECT_LT(bomb.size(), 64 * 1024) << c.name;
    auto t = prepare(bomb, {{"poi", std::nullopt}});
    // The layer goes as a whole and nothing is thrown: the tile comes back empty, with one warning
    // and just the fixed cost of 128.
    EXPECT_TRUE(t.layers.empty()) << c.name;
    ASSERT_EQ(t.warnings.size(), 1u) << c.name;
    EXPECT_TRUE(t.warnings[0].contains(QLatin1String(c.warning))) << t.warnings[0].toStdString();
    EXPECT_EQ(t.cost, 128) << c.name;
  }
}
