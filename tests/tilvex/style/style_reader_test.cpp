/*
 * Runs StyleReader end to end against an in-memory web: it fetches the style document, resolves
 * the sources and sprites it names, and returns a style with providers, attributions and messages.
 * The fixture holds a path-to-answer table, a byte cache and a logger, which the readers made in a
 * test share. A test edits the table, reads, then checks the style, the cache and the log. Since
 * the cache outlives a reader, a changed style document shows up only after the cached copy is
 * cleared, goes stale or fails to parse. The last test checks the URL helpers without the fixture.
 */
#include "tilvex/style/style_reader.h"

#include "support/fake_http_client.h"
#include "support/mvt_encoder.h"
#include "support/pmtiles_writer.h"
#include "support/tilvex_fake_http.h"
#include "support/tilvex_fake_provider.h"
#include "tilvex/sources/network_provider.h"
#include "tilvex/sources/pmtiles.h"

#include <QBuffer>
#include <QHash>

#include <zlib.h>

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

// Encodes a real image in memory, so the reader gets bytes that decode to the given size.
QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return out;
}

// A PNG whose header claims a sheet of w x h pixels (the data stays tiny).
QByteArray pngClaiming(quint32 w, quint32 h) {
  // Starts from a valid 1 x 1 image and patches its header. After the 8-byte signature, 4-byte
  // length and 4-byte chunk type, the width sits at offset 16 and the height at 20.
  QByteArray bytes = png(1, 1);
  for (int i = 0; i < 4; ++i) {
    // PNG integers are big-endian, highest byte first: 20000 is 0x4E20 and is written as 00 00 4E
    // 20.
    bytes[16 + i] = char((w >> (24 - 8 * i)) & 0xff);
    bytes[20 + i] = char((h >> (24 - 8 * i)) & 0xff);
  }
  // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12. Without a
  // new one a decoder could reject the image as corrupt before its size mattered.
  const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17));
  for (int i = 0; i < 4; ++i) bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
  return bytes;
}

// Carries a key so that tests can check two things: it stays in cache keys, and it is masked in
// messages.
const QString kStyleUrl = QStringLiteral("https://maps.example/styles/demo/style.json?key=SECRET");

// The readers built here hold pointers to the log, the clock and the fixture itself, so a reader
// must not outlive its test. The cache and log carry over between reads within one test.
struct ReaderTest : ::testing::Test {
  std::shared_ptr<FakeTileHttp> http = std::make_shared<FakeTileHttp>();
  std::shared_ptr<MemoryByteCache> cache = std::make_shared<MemoryByteCache>();
  MemoryLogger log;
  ManualEngineClock clock;
  // Looked up by path alone, so a query such as the key plays no part in finding an answer.
  QHash<QString, HttpResponse> routes;  // path -> answer

  // Restores the default routes without touching the cache or the log, which lets a test call it
  // again halfway through.
  void SetUp() override {
    // The table is read when a request arrives, so a route changed after a reader was built still
    // takes effect.
    http->autoRespond = [this](const HttpRequest& r) -> std::optional<HttpResponse> {
      const QString path = r.url.path();
      if (path.endsWith(".pmtiles")) return FakeTileHttp::serveRange(routes.value(path).body, r);
      if (routes.contains(path)) return routes.value(path);
      return HttpResponse{404, {}};
    };
    // One tile is enough to make an archive that the reader can open.
    std::map<std::uint64_t, QByteArray> tiles{{pmtiles_format::zxyToTileId(10, 600, 380), QByteArray("t")}};
    // Where "../../data/city.pmtiles" lands when resolved against /styles/demo/style.json.
    routes["/data/city.pmtiles"] = {200, pmtiles_test::writeArchive(tiles)};
    routes["/styles/demo/tiles.json"] = {200, R"({"tiles":["tiles/{z}/{x}/{y}.pbf"],"maxzoom":15,
        "attribution":"<a href=\"https://veri.example\">Velmora Harita</a>"})"};
    // "dot" lacks a height and "sdf" gives its flag as text instead of a boolean; the first test
    // checks how both are read.
    routes["/styles/demo/sprite@2x.json"] = {200, R"({"pin":{"x":0,"y":0,"width":8,"height":8,"pixelRatio":2},
        "dot":{"x":8,"y":0,"width":8}, "sdf":{"x":0,"y":8,"width":8,"height":8,"sdf":"true"}})"};
    routes["/styles/demo/sprite@2x.png"] = {200, png(16, 16)};
    setStyle(R"({"version":8,"name":"Demo","center":[29.02,40.99],"zoom":12,
      "sources":{
        "streets":{"type":"vector","url":"tiles.json"},
        "archive":{"type":"vector","url":"pmtiles://../../data/city.pmtiles?key=SECRET","attribution":"&copy; Velmora"},
        "shade":{"type":"raster","tiles":["https://raster.example/{z}/{x}/{y}.png"]},
        "points":{"type":"geojson","data":{}}},
      "sprite":"sprite?key=SECRET",
      "layers":[{"id":"bg","type":"background","paint":{"background-color":"#eee"}}]})");
  }

  // Changes the served document, not the cached one.
  void setStyle(const char* json) { routes["/styles/demo/style.json"] = {200, QByteArray(json)}; }

  StyleReader reader(const QString& uri = kStyleUrl) {
    StyleReaderOptions o;
    o.uri = uri;
    o.logger = &log;
    o.client = http;
    o.clock = &clock;
    // An already finished future keeps the whole read synchronous, which the isReady check in
    // read() relies on.
    o.openCache = [this] { return Future<ByteCachePtr>::ready(cache); };
    o.assets = [this](const QString& name) -> std::optional<QByteArray> {
      // Knows a single asset name and serves the current style document for it; other names count
      // as missing.
      if (name == "maps/style.json") return routes["/styles/demo/style.json"].body;
      return std::nullopt;
    };
    return StyleReader(o);
  }

  // Records a failure itself and returns null, so callers assert on the pointer before using it.
  StylePtr read(const StyleReader& r) {
    auto f = r.read();
    EXPECT_TRUE(f.isReady());
    if (f.hasError()) ADD_FAILURE() << errorText(f.error()).toStdString();
    return f.hasValue() ? f.get() : nullptr;
  }
  // Returns an empty text if the read unexpectedly succeeds, after recording that as a failure.
  QString readError(const StyleReader& r) {
    auto f = r.read();
    EXPECT_TRUE(f.hasError());
    return f.hasError() ? errorText(f.error()) : QString();
  }
};

TEST_F(ReaderTest, ReadsSourcesSpritesAndAttributions) {
  auto r = reader();
  auto style = read(r);
  ASSERT_TRUE(style);
  // Just the two vector sources are counted here. The raster source is reached through
  // rasterSource, and the geojson source is skipped.
  ASSERT_EQ(style->providers.byId.size(), 2u);
  auto* streets = dynamic_cast<NetworkVectorTileProvider*>(style->providers["streets"].get());
  ASSERT_TRUE(streets);
  // The relative template is resolved against the address of tiles.json, with its braces left as
  // they are.
  EXPECT_EQ(streets->urlTemplate(), QStringLiteral("https://maps.example/styles/demo/tiles/{z}/{x}/{y}.pbf"));
  EXPECT_EQ(streets->maxZoom(), 15);
  // Neither tiles.json nor the source gives a minimum zoom, so this is the default.
  EXPECT_EQ(streets->minZoom(), 0);
  auto* archive = dynamic_cast<PmTilesVectorTileProvider*>(style->providers["archive"].get());
  ASSERT_TRUE(archive);
  // The cache key holds the resolved address with its key, unlike log messages.
  EXPECT_EQ(archive->cacheKey(), QStringLiteral("pmtiles:https://maps.example/data/city.pmtiles?key=SECRET"));
  ASSERT_TRUE(style->rasterSource("shade"));
  // The source sets neither a tile size nor a maximum zoom, so 512 and 22 are the defaults.
  EXPECT_EQ(style->rasterSource("shade")->tileSize, 512);
  EXPECT_EQ(style->rasterSource("shade")->provider->maxZoom(), 22);
  ASSERT_TRUE(style->sprites);
  EXPECT_EQ(style->sprites->pixelRatio, 2);
  EXPECT_EQ(style->sprites->id, QStringLiteral("https://maps.example/styles/demo/sprite@2x.png?key=SECRET"));
  EXPECT_TRUE((*style->sprites)["pin"]);
  EXPECT_FALSE((*style->sprites)["dot"]) << "no height";
  ASSERT_TRUE((*style->sprites)["sdf"]);
  // The text "true" does not switch the flag on, yet the sprite itself is kept.
  EXPECT_FALSE((*style->sprites)["sdf"]->sdf);
  EXPECT_EQ(http->countPath("/sprite.json"), 0) << "the plain sheet is never asked for";
  // The first text comes from tiles.json with its link tag stripped, the second from the style
  // with its entity decoded. The raster source has none.
  ASSERT_EQ(style->attributions.size(), 2);
  EXPECT_EQ(style->attributions[0].text, QStringLiteral("Velmora Harita"));
  EXPECT_EQ(style->attributions[1].text, QStringLiteral("© Velmora"));
  EXPECT_EQ(style->name, QStringLiteral("Demo"));
  ASSERT_TRUE(style->center);
  // The document lists longitude first, so 40.99 is the second number of the pair.
  EXPECT_DOUBLE_EQ(style->center->latitude, 40.99);
  EXPECT_EQ(log.infos, QStringList{QStringLiteral(
                           "source \"points\": type \"geojson\" skipped (only vector and raster sources are rendered)")});
  EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();
}

TEST_F(ReaderTest, SecondReadComesFromTheCacheAndStaleEntriesRefreshInTheBackground) {
  auto r = reader();
  ASSERT_TRUE(read(r));
  // Archive range requests are left out of the count, as the check concerns documents.
  const int documents = http->size() - http->countPath(".pmtiles");
  ASSERT_TRUE(read(r));
  EXPECT_EQ(http->size() - http->countPath(".pmtiles"), documents) << "documents come from the cache";

  // Marks the whole cache as outdated while keeping its bytes, so the next read can still answer
  // from it.
  for (auto& e : cache->entries) e.stale = true;
  setStyle(R"({"version":8,"name":"New","sources":{"shade":{"type":"raster","tiles":["https://r.example/{z}/{x}/{y}.png"]}},"layers":[]})");
  auto style = read(r);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->name, QStringLiteral("Demo")) << "stale document served at once";
  // The fake client answers at once, so the refresh started by this read has already finished.
  EXPECT_EQ(r.pendingRefreshes(), 0);
  auto again = read(r);
  EXPECT_EQ(again->name, QStringLiteral("New")) << "the refresh stored the new document";
}

TEST_F(ReaderTest, DocumentsThatDoNotParseAreNeverCached) {
  // Status 200 with a web page as the body: success of the request alone must not be enough to
  // store the bytes.
  routes["/styles/demo/style.json"] = {200, "<html><body>Hotel Wi-Fi</body></html>"};
  auto r = reader();
  readError(r);
  EXPECT_TRUE(cache->entries.isEmpty());
  // A bad refresh leaves the stale entry alone.
  SetUp();
  // SetUp has put the good routes back and the cache is still empty, so this read fills it.
  ASSERT_TRUE(read(r));
  for (auto& e : cache->entries) e.stale = true;
  // Entries are found by the full address, key included.
  const QByteArray good = cache->entries[kStyleUrl].bytes;
  routes["/styles/demo/style.json"] = {200, "<html>portal</html>"};
  ASSERT_TRUE(read(r));
  EXPECT_EQ(cache->entries[kStyleUrl].bytes, good);
  // A failed refresh changes neither the bytes nor the stale mark.
  EXPECT_TRUE(cache->entries[kStyleUrl].stale);
  ASSERT_FALSE(log.infos.filter("style revalidation failed for").isEmpty());
  EXPECT_FALSE(log.infos.join(' ').contains("SECRET"));
  // A cached entry that no longer parses is dropped and fetched again.
  cache->entries[kStyleUrl] = {"{broken", false};
  // The route still held the portal page. The good bytes must be back before the read, or fetching
  // after the broken entry is dropped would fail too.
  routes["/styles/demo/style.json"].body = good;
  ASSERT_TRUE(read(r));
  EXPECT_EQ(cache->entries[kStyleUrl].bytes, good);
}

TEST_F(ReaderTest, OversizedSpriteSheetIsNotUsedNorCached) {
  // The header claims 400 million pixels while the download stays tiny, so the refusal has to come
  // from the claimed size and not from the number of bytes.
  routes["/styles/demo/sprite@2x.png"] = {200, pngClaiming(20000, 20000)};
  // The default routes have no plain sheet; it is added here so that there is something to fall
  // back to.
  routes["/styles/demo/sprite.json"] = {200, R"({"pin":{"x":0,"y":0,"width":8,"height":8}})"};
  routes["/styles/demo/sprite.png"] = {200, png(8, 8)};
  auto style = read(reader());
  ASSERT_TRUE(style && style->sprites);
  EXPECT_EQ(style->sprites->pixelRatio, 1) << "the plain sheet after the oversized one";
  ASSERT_EQ(log.infos.filter("sprite sheet").size(), 1);
  EXPECT_TRUE(log.infos.filter("sprite sheet")[0].contains("too large"));
  // The refused image must stay out of the cache, while the plain one that was used is stored.
  EXPECT_FALSE(cache->entries.contains("https://maps.example/styles/demo/sprite@2x.png?key=SECRET"));
  EXPECT_TRUE(cache->entries.contains("https://maps.example/styles/demo/sprite.png?key=SECRET"));
}

TEST_F(ReaderTest, MessagesMaskKeys) {
  // Without a route the request gets a 404.
  routes.remove("/styles/demo/tiles.json");
  routes["/data/city.pmtiles"] = {200, QByteArray("not an archive")};
  auto style = read(reader());
  ASSERT_TRUE(style);
  // Both vector sources are lost, but the raster source remains and the read succeeds. Warnings
  // follow the order of the document, "streets" before "archive", which is not alphabetical.
  ASSERT_EQ(log.warnings.size(), 2);
  EXPECT_EQ(log.warnings[0], QStringLiteral("source \"streets\" unavailable: StyleReaderException: HTTP 404 for "
                                            "https://maps.example/styles/demo/tiles.json"));
  EXPECT_TRUE(log.warnings[1].startsWith("source \"archive\" unavailable: PmTilesException"));
  EXPECT_FALSE(log.warnings.join(' ').contains("SECRET"));
}

// The counterpart of MessagesMaskKeys: there a 404 and a broken archive cost just the sources,
// while here the loss of both vector sources fails the whole read, although the raster source
// "shade" could still be used.
TEST_F(ReaderTest, TransientFailuresOfEveryVectorSourceFailTheRead) {
  routes["/styles/demo/tiles.json"] = {503, {}};
  routes["/data/city.pmtiles"] = {502, {}};
  const QString error = readError(reader());
  EXPECT_TRUE(error.startsWith("StyleReaderException: no vector source could be read: ")) << error.toStdString();
  // One vector source still there: the read goes on with a warning.
  routes["/data/city.pmtiles"] = {200, pmtiles_test::writeArchive({{1, "t"}})};
  auto style = read(reader());
  ASSERT_TRUE(style);
  EXPECT_EQ(style->providers.byId.size(), 1u);
}

// Sources and sprites named inside a document must have web addresses. The file template, the
// asset source and the asset sprite give one warning apiece, and "c" is kept.
TEST_F(ReaderTest, OnlyWebAddressesFromDocuments) {
  setStyle(R"({"version":8,"sources":{
      "a":{"type":"vector","tiles":["file:///etc/{z}/{x}/{y}"]},
      "b":{"type":"vector","url":"asset://other.json"},
      "c":{"type":"vector","tiles":["https://ok.example/{z}/{x}/{y}"]}},
    "sprite":"asset://sprite","layers":[]})");
  auto style = read(reader());
  ASSERT_TRUE(style);
  EXPECT_EQ(style->providers.byId.size(), 1u);
  EXPECT_FALSE(style->sprites);
  EXPECT_EQ(log.warnings.filter("unsupported address").size(), 3) << log.warnings.join('\n').toStdString();
}

// An asset address is accepted when the caller passes it as the style address, though not inside a
// document. The name is checked before use, so one that climbs out with ".." is refused.
TEST_F(ReaderTest, AssetStyleAddress) {
  auto style = read(reader(QStringLiteral("asset://maps/style.json")));
  ASSERT_TRUE(style);
  EXPECT_TRUE(readError(reader(QStringLiteral("asset://../secret.json"))).contains("asset name not allowed"));
  EXPECT_TRUE(readError(reader(QStringLiteral("file:///etc/passwd"))).contains("unsupported style address"));
}

// The cache is cleared between the parts; otherwise the earlier document would be served and the
// new one ignored.
TEST_F(ReaderTest, DocumentErrors) {
  setStyle(R"({"version":8,"sources":{"g":{"type":"geojson"}},"layers":[]})");
  EXPECT_EQ(readError(reader()), QStringLiteral("StyleReaderException: style contains no usable sources"));
  cache->entries.clear();
  // A center of the wrong type fails the read, whereas one with too few numbers, as in the next
  // part, is treated as absent.
  setStyle(R"({"sources":{"s":{"type":"raster","tiles":["https://r.example/{z}/{x}/{y}"]}},"center":["x",1]})");
  EXPECT_TRUE(readError(reader()).contains("center")) << log.warnings.join(QChar(10)).toStdString();
  cache->entries.clear();
  setStyle(R"({"sources":{"s":{"type":"raster","tiles":["https://r.example/{z}/{x}/{y}"],"maxzoom":14.9}},"center":[1]})");
  auto style = read(reader());
  ASSERT_TRUE(style);
  EXPECT_FALSE(style->center);
  // A fractional maximum zoom is cut, not rounded: 14.9 gives 14.
  EXPECT_EQ(style->rasterSource("s")->provider->maxZoom(), 14);
  cache->entries.clear();
  routes["/styles/demo/style.json"] = {500, {}};
  EXPECT_EQ(readError(reader()), QStringLiteral("StyleReaderException: HTTP 500 for https://maps.example/styles/demo/style.json?key=***"));
}

// Texts are compared after tags are removed and runs of spaces reduced to one, so "a" and "b"
// yield a single entry.
TEST_F(ReaderTest, AttributionsJoinOncePerTextAndABadOneKeepsItsSource) {
  setStyle(R"({"sources":{
      "a":{"type":"raster","tiles":["https://r.example/a/{z}/{x}/{y}"],"attribution":"<b>Velmora</b> Harita"},
      "b":{"type":"raster","tiles":["https://r.example/b/{z}/{x}/{y}"],"attribution":"Velmora   Harita"},
      "c":{"type":"raster","tiles":["https://r.example/c/{z}/{x}/{y}"],"attribution":42},
      "d":{"type":"raster","tiles":[],"url":"https://r.example/never.json"}},
    "layers":[]})");
  auto style = read(reader());
  ASSERT_TRUE(style);
  ASSERT_EQ(style->attributions.size(), 1);
  EXPECT_EQ(style->attributions[0].text, QStringLiteral("Velmora Harita"));
  EXPECT_TRUE(style->rasterSource("c")) << "the provider stays registered";
  // An empty tiles list counts as given, so the url beside it is not requested. The source is
  // dropped without a warning.
  EXPECT_FALSE(style->rasterSource("d"));
  EXPECT_EQ(http->countPath("never.json"), 0);
  ASSERT_EQ(log.warnings.size(), 1);
  EXPECT_TRUE(log.warnings[0].startsWith("source \"c\" unavailable: "));
}

TEST(StyleReaderUrls, Rules) {
  // The {key} placeholder stays in the result as plain text for a later step to fill in.
  EXPECT_EQ(StyleReader::expandMapboxUri("mapbox://styles/u/s"), "https://api.mapbox.com/styles/v1/u/s?access_token={key}");
  EXPECT_EQ(StyleReader::expandMapboxUri("mapbox://sprites/u/s"), "https://api.mapbox.com/styles/v1/u/s/sprite?access_token={key}");
  EXPECT_EQ(StyleReader::expandMapboxUri("mapbox://u.tiles"), "https://api.mapbox.com/v4/u.tiles.json?secure&access_token={key}");
  // An address without a scheme takes the scheme of its base.
  EXPECT_EQ(StyleReader::resolveUrl("//cdn.example/a", "https://x.example/"), "https://cdn.example/a");
  EXPECT_EQ(StyleReader::resolveTemplate("t/{z}/{x}/{y}.pbf", "https://x.example/a/b.json"),
            "https://x.example/a/t/{z}/{x}/{y}.pbf");
  // Masks by parameter name and leaves the other parameters readable.
  EXPECT_EQ(StyleReader::redactKey("https://x/?key=1&api_key=2&access_token=3&other=4"),
            "https://x/?key=***&api_key=***&access_token=***&other=4");
}

}  // namespace
