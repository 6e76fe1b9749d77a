/*
 * Checks the PMTiles format code on hand-made bytes, then the provider that reads tiles out of
 * such an archive through HTTP range requests. The provider tests build an archive in memory and
 * let the fake client cut the asked ranges out of it, so open() and load() finish within the call
 * unless a retry has to wait for the clock. Opening reads the start of the archive, and a load
 * then walks from the directory through any leaf directories to the tile. Counting requests shows
 * which of these steps were answered from memory.
 */
#include "tilvex/sources/pmtiles.h"

#include "support/pmtiles_writer.h"
#include "support/tilvex_fake_http.h"

#include <gtest/gtest.h>

using namespace tilvex;

namespace {

const QString kUrl = QStringLiteral("https://maps.example/istanbul.pmtiles?key=SECRET");

QByteArray tileBytes(int i) { return QByteArray("tile-") + QByteArray::number(i); }

// Tiles of zoom 14 around one spot, enough to need leaves.
std::map<std::uint64_t, QByteArray> sampleTiles(int n = 8) {
  // The map is ordered by tile id, so iteration runs in ascending id order even where neighbouring
  // x values are not neighbours on the Hilbert curve.
  std::map<std::uint64_t, QByteArray> tiles;
  for (int i = 0; i < n; ++i) tiles[pmtiles_format::zxyToTileId(14, 9000 + i, 6000)] = tileBytes(i);
  return tiles;
}

TEST(PmTilesFormat, HilbertIds) {
  // Ids run on from zoom to zoom: zoom 0 takes id 0, zoom 1 takes 1 to 4 along the curve, and zoom
  // 2 therefore starts at 1 + 4 = 5.
  EXPECT_EQ(pmtiles_format::zxyToTileId(0, 0, 0), 0u);
  EXPECT_EQ(pmtiles_format::zxyToTileId(1, 0, 0), 1u);
  EXPECT_EQ(pmtiles_format::zxyToTileId(1, 0, 1), 2u);
  EXPECT_EQ(pmtiles_format::zxyToTileId(1, 1, 1), 3u);
  EXPECT_EQ(pmtiles_format::zxyToTileId(1, 1, 0), 4u);
  EXPECT_EQ(pmtiles_format::zxyToTileId(2, 0, 0), 5u);
  EXPECT_EQ(pmtiles_format::zxyToTileId(14, 9000, 6000), 317057173u);
  EXPECT_THROW(pmtiles_format::zxyToTileId(27, 0, 0), PmTilesException);
}

TEST(PmTilesFormat, DirectoryFindAndOffsets) {
  PmTilesDirectory dir;
  // The first entry has a run of 5 from id 10 and covers 10 to 14, so 12 hits and 15 misses. The
  // second has run 0, which marks a leaf directory; it answers for ids beyond its own, so 25 finds
  // 20. An id before the first entry finds nothing.
  dir.entries = {{10, 0, 5, 5}, {20, 5, 7, 0}};
  EXPECT_EQ(dir.find(12)->tileId, 10u);
  EXPECT_FALSE(dir.find(15));
  EXPECT_EQ(dir.find(25)->tileId, 20u);
  EXPECT_FALSE(dir.find(5));
  EXPECT_FALSE(PmTilesDirectory().find(1));

  QByteArray raw;
  // The directory is stored by column: the count, the id steps, the runs, the lengths, then the
  // offsets. An offset is stored plus one, and 0 means "right after the previous entry". So 1
  // gives 0, the next 0 gives 0 + 100 = 100, and the last gives 100 + 50 = 150.
  pmtiles_test::varint(raw, 3);
  for (int d : {1, 1, 1}) pmtiles_test::varint(raw, d);
  for (int r : {1, 1, 1}) pmtiles_test::varint(raw, r);
  for (int l : {100, 50, 70}) pmtiles_test::varint(raw, l);
  for (int o : {1, 0, 0}) pmtiles_test::varint(raw, o);
  const auto decoded = PmTilesDirectory::decode(raw);
  ASSERT_EQ(decoded.entries.size(), 3u);
  EXPECT_EQ(decoded.entries[0].offset, 0u);
  EXPECT_EQ(decoded.entries[1].offset, 100u);
  EXPECT_EQ(decoded.entries[2].offset, 150u);
}

TEST(PmTilesFormat, BrokenDirectories) {
  // Returns an empty string when decode throws nothing, so a missing exception shows up as a wrong
  // message.
  auto message = [](const QByteArray& raw) {
    try {
      PmTilesDirectory::decode(raw);
    } catch (const PmTilesException& e) {
      return e.message();
    }
    return QString();
  };
  QByteArray huge;
  pmtiles_test::varint(huge, 1ULL << 40);  // promises far more entries than it holds
  EXPECT_EQ(message(huge), QStringLiteral("truncated directory (varint overrun)"));
  // Promises two entries but ends after the first id step.
  EXPECT_EQ(message(QByteArray("\x02\x01", 2)), QStringLiteral("truncated directory (varint overrun)"));
  // The continuation bit is set in all ten bytes, and a 64-bit varint must end by its tenth, so
  // this counts as malformed rather than truncated.
  EXPECT_EQ(message(QByteArray(10, '\xff')), QStringLiteral("malformed directory (varint too long)"));
}

TEST(PmTilesFormat, HeaderChecks) {
  pmtiles_test::Options v2;
  v2.version = 2;
  pmtiles_test::Options brotli;
  brotli.internalCompression = 3;
  pmtiles_test::Options magic;
  magic.badMagic = true;
  struct Case {
    QByteArray bytes;
    QString message;
  };
  // The first three archives each differ from a good one in a single option. The last has the
  // right magic and version 3, so its length is what gets it refused.
  const Case cases[] = {
      {pmtiles_test::writeArchive(sampleTiles(), v2), "unsupported PMTiles version 2"},
      {pmtiles_test::writeArchive(sampleTiles(), brotli), "unsupported compression 3 (only none and gzip)"},
      {pmtiles_test::writeArchive(sampleTiles(), magic), "not a PMTiles archive (bad magic)"},
      {QByteArray("PMTiles\x03", 8), "archive shorter than the 127-byte header"},
  };
  for (const auto& c : cases) {
    try {
      PmTilesHeader::parse(c.bytes);
      ADD_FAILURE() << c.message.toStdString();
    } catch (const PmTilesException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

struct PmTilesTest : ::testing::Test {
  std::shared_ptr<FakeTileHttp> http = std::make_shared<FakeTileHttp>();
  MemoryLogger log;
  ManualEngineClock clock;
  QByteArray archive;

  // Keeps the bytes in `archive`, which the responder reads at each request. Tests that install
  // their own responder or answer by hand still cut their replies from it.
  void serve(const QByteArray& bytes) {
    archive = bytes;
    http->autoRespond = [this](const HttpRequest& r) { return FakeTileHttp::serveRange(archive, r); };
  }

  // Needs a responder that answers at once, because the future is expected to be ready on return.
  // A failed open is reported here and gives null, so callers assert the pointer before using it.
  std::shared_ptr<PmTilesVectorTileProvider> open(std::optional<int> maxZoom = {}) {
    auto f = PmTilesVectorTileProvider::open(kUrl, http, maxZoom, std::nullopt, &log, &clock);
    EXPECT_TRUE(f.isReady());
    if (f.hasError()) ADD_FAILURE() << errorText(f.error()).toStdString();
    return f.hasValue() ? f.get() : nullptr;
  }

  // Tile i lies at x = 9000 + i, matching sampleTiles(); an i past the number of samples asks for
  // a tile the archive does not hold.
  TileResponse load(PmTilesVectorTileProvider& p, int i) {
    auto f = p.load(TileKey(14, 9000 + i, 6000), CancellationToken::create());
    EXPECT_TRUE(f.isReady());
    return f.isReady() ? f.get() : TileResponse::error();
  }
};

TEST_F(PmTilesTest, OpensWithOneRangeRead) {
  serve(pmtiles_test::writeArchive(sampleTiles()));
  auto p = open();
  ASSERT_TRUE(p);
  ASSERT_EQ(http->size(), 1);
  // The first read takes 16384 bytes. The load below adds a single request, so the directory it
  // needed had already come with that read.
  EXPECT_EQ(http->exchanges[0].header("range"), QByteArray("bytes=0-16383"));
  EXPECT_EQ(p->cacheKey(), QStringLiteral("pmtiles:") + kUrl);
  EXPECT_EQ(p->maxZoom(), 14);
  const auto r = load(*p, 3);
  EXPECT_EQ(r.kind, TileResponse::Kind::Data);
  EXPECT_EQ(r.bytes, tileBytes(3));
  EXPECT_EQ(http->size(), 2);
}

TEST_F(PmTilesTest, TwoLeafLevelsThenOneRequestPerTileOnceWarm) {
  pmtiles_test::Options o;
  o.leafLevels = 2;
  o.entriesPerLeaf = 2;
  o.gzipDirectories = true;
  serve(pmtiles_test::writeArchive(sampleTiles(8), o));
  auto p = open();
  ASSERT_TRUE(p);
  EXPECT_EQ(load(*p, 0).bytes, tileBytes(0));
  // A cold load walks both leaf levels before it can ask for the tile. Tile 1 then costs one
  // request more, which shows that the leaves it needs were kept.
  EXPECT_EQ(http->size(), 1 + 2 + 1) << "open, two leaf levels, the tile";
  EXPECT_EQ(load(*p, 1).bytes, tileBytes(1));
  EXPECT_EQ(http->size(), 5) << "leaves are warm: one request";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(load(*p, i).bytes, tileBytes(i));
  EXPECT_EQ(load(*p, 20).kind, TileResponse::Kind::NotFound);
}

TEST_F(PmTilesTest, ZoomOutsideTheRangeAsksNothing) {
  serve(pmtiles_test::writeArchive(sampleTiles()));
  // The argument narrows the range below the archive's own zoom 14, so a tile that is in the
  // archive is still reported as not found. Zoom 27 would make zxyToTileId throw, so the range has
  // to be checked before an id is computed.
  auto p = open(12);
  ASSERT_TRUE(p);
  const int before = http->size();
  EXPECT_EQ(p->load(TileKey(27, 0, 0), nullptr).get().kind, TileResponse::Kind::NotFound);
  EXPECT_EQ(p->load(TileKey(14, 9000, 6000), nullptr).get().kind, TileResponse::Kind::NotFound);
  EXPECT_EQ(http->size(), before);
}

TEST_F(PmTilesTest, ServerIgnoringRangesIsSliced) {
  const QByteArray file = pmtiles_test::writeArchive(sampleTiles());
  // The whole file is shorter than the first read, so open() has to accept a 200 body with fewer
  // bytes than it asked for, as long as it is the complete archive.
  ASSERT_LT(file.size(), 16384);
  http->autoRespond = [file](const HttpRequest&) { return HttpResponse{200, file}; };
  auto p = open();
  ASSERT_TRUE(p);
  EXPECT_EQ(load(*p, 2).bytes, tileBytes(2));
}

TEST_F(PmTilesTest, ShortWholeBodyForATileIsRejectedWithoutRetry) {
  const QByteArray file = pmtiles_test::writeArchive(sampleTiles());
  serve(file);
  auto p = open();
  ASSERT_TRUE(p);
  // A 200 whose body ends before the wanted range cannot be sliced. The load fails at once, with
  // no clock advance and no second request. Two warnings follow: one for the rejected range and
  // one for the tile, x = 9000 + 7.
  http->autoRespond = [](const HttpRequest&) { return HttpResponse{200, QByteArray(200, 'x')}; };
  const int before = http->size();
  EXPECT_EQ(load(*p, 7).kind, TileResponse::Kind::Error);
  EXPECT_EQ(http->size(), before + 1);
  ASSERT_EQ(log.warnings.size(), 2);
  EXPECT_EQ(log.warnings[0], QStringLiteral("pmtiles range request rejected: host returned 200 with a short body for a range request"));
  EXPECT_TRUE(log.warnings[1].startsWith(QStringLiteral("pmtiles tile %1 failed: RangeNotSupported: ")
                                             .arg(pmtiles_format::zxyToTileId(14, 9007, 6000))));
}

TEST_F(PmTilesTest, Status416OnTheFirstReadFallsBackToAPlainGet) {
  const QByteArray file = pmtiles_test::writeArchive(sampleTiles());
  // Refuses a request that carries a range header and serves the whole file to one without, so
  // open() succeeds only by asking again with a plain GET.
  http->autoRespond = [file](const HttpRequest& r) -> std::optional<HttpResponse> {
    for (const auto& h : r.headers)
      if (h.first == "range") return HttpResponse{416, {}};
    return HttpResponse{200, file};
  };
  auto p = open();
  ASSERT_TRUE(p);
  EXPECT_EQ(http->size(), 2);
  EXPECT_TRUE(http->exchanges[1].header("range").isEmpty());
}

TEST_F(PmTilesTest, Truncated206FailsTheAttemptAndIsRetried) {
  serve(pmtiles_test::writeArchive(sampleTiles()));
  auto p = open();
  ASSERT_TRUE(p);
  int served = 0;
  http->autoRespond = [this, &served](const HttpRequest& r) -> std::optional<HttpResponse> {
    auto full = FakeTileHttp::serveRange(archive, r);
    // The status is still 206, so the missing two bytes can be noticed only by comparing the
    // body's length with the range asked for. That counts as a failed attempt, and the full second
    // answer completes the load.
    if (served++ == 0) full->body.chop(2);  // first answer cut short
    return full;
  };
  auto f = p->load(TileKey(14, 9004, 6000), CancellationToken::create());
  EXPECT_FALSE(f.isReady());
  clock.advance(250);
  ASSERT_TRUE(f.isReady());
  EXPECT_EQ(f.get().bytes, tileBytes(4));
}

TEST_F(PmTilesTest, RetriesAt250And500ThenError) {
  serve(pmtiles_test::writeArchive(sampleTiles()));
  auto p = open();
  ASSERT_TRUE(p);
  // Replaced after open(), so only the tile request meets the 503. Three attempts are made, 250
  // and 500 ms apart, and they end in one warning with the key masked.
  http->autoRespond = [](const HttpRequest&) { return HttpResponse{503, {}}; };
  const int before = http->size();
  auto f = p->load(TileKey(14, 9001, 6000), CancellationToken::create());
  EXPECT_EQ(http->size(), before + 1);
  clock.advance(249);
  EXPECT_EQ(http->size(), before + 1);
  clock.advance(1);
  EXPECT_EQ(http->size(), before + 2);
  clock.advance(500);
  EXPECT_EQ(http->size(), before + 3);
  ASSERT_TRUE(f.isReady());
  EXPECT_EQ(f.get().kind, TileResponse::Kind::Error);
  ASSERT_EQ(log.warnings.size(), 1);
  EXPECT_TRUE(log.warnings[0].contains("key=***")) << log.warnings[0].toStdString();
  EXPECT_FALSE(log.warnings[0].contains("SECRET"));
}

TEST_F(PmTilesTest, LeafFetchGoesOnWhenTheTileIsCancelled) {
  pmtiles_test::Options o;
  o.leafLevels = 1;
  serve(pmtiles_test::writeArchive(sampleTiles(8), o));
  auto p = open();
  ASSERT_TRUE(p);
  http->autoRespond = nullptr;  // answer by hand from now on
  auto token = CancellationToken::create();
  auto f = p->load(TileKey(14, 9000, 6000), token);
  // Exchange 0 was the open, so exchange 1 is the leaf directory and the tile itself has not been
  // asked for.
  ASSERT_EQ(http->size(), 2);
  token->cancel();
  http->reply(1, 503);
  clock.advance(250);
  ASSERT_EQ(http->size(), 3) << "the leaf fetch is retried for the tiles that need it";
  // Cuts the reply from the range the provider really asked for. The leaf is then cached for later
  // loads, while the cancelled load stops before its tile request.
  auto r = FakeTileHttp::serveRange(archive, http->exchanges[2].request);
  http->reply(2, r->status, r->body);
  ASSERT_TRUE(f.isReady());
  EXPECT_EQ(f.get().kind, TileResponse::Kind::Cancelled);
  EXPECT_EQ(p->cachedLeafCount(), 1u);
  EXPECT_EQ(http->size(), 3) << "no tile request after the cancellation";
}

TEST_F(PmTilesTest, OpenFailures) {
  pmtiles_test::Options v2;
  v2.version = 2;
  serve(pmtiles_test::writeArchive(sampleTiles(), v2));
  auto f = PmTilesVectorTileProvider::open(kUrl, http, {}, {}, &log, &clock);
  ASSERT_TRUE(f.hasError());
  EXPECT_EQ(errorText(f.error()), QStringLiteral("PmTilesException: unsupported PMTiles version 2"));

  // The page comes with status 200 and reaches the header check, where its few bytes fall short of
  // 127. Both failures are final without a clock advance.
  http->autoRespond = [](const HttpRequest&) { return HttpResponse{200, QByteArray("<html>portal</html>")}; };
  auto g = PmTilesVectorTileProvider::open(kUrl, http, {}, {}, &log, &clock);
  ASSERT_TRUE(g.hasError());
  EXPECT_EQ(errorText(g.error()), QStringLiteral("PmTilesException: archive shorter than the 127-byte header"));
}

}  // namespace
