// The map engine's data side against the stand-in's map host: providers, PMTiles, the
// tile stores with a real disk cache, and the style reader. Time is a manual clock;
// requests are counted in the stand-in's request log.

#include "support/dev_service_suite.h"
#include "support/tilvex_transport.h"

#include "tilvex/sources/disk_cache.h"
#include "tilvex/sources/network_provider.h"
#include "tilvex/sources/pmtiles.h"
#include "tilvex/store/tile_store.h"
#include "tilvex/style/style_reader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tilvex;
using velmora::test::DevServiceSuite;

namespace {

// Tests how tiles and styles travel from HTTP through the providers into the tile store and onto
// disk. Two kinds of time run side by side: the wait helpers use real deadlines and keep Qt's
// events going, while retries, throttling and expiry follow a manual clock that moves only when a
// test advances it. The order is therefore to wait until a timer is pending, advance the clock,
// then wait for the result. Request counts from the service's log show whether an answer came over
// the network or from a cache, and each test has a cache folder of its own.
template <class F>
bool waitFor(const F& future, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!future.isReady()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The limit is in real time and leaves the manual clock alone, so waiting here does not make a
// retry or an expiry due.
template <class P>
bool waitUntil(const P& done, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs a fixed number of short rounds without a condition, for replies and callbacks already on
// their way. A result that must have arrived needs waitFor or waitUntil.
void drain(int rounds = 30) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A tile inside the demo area (Kadıköy) and one out in the Black Sea, outside it.
const TileKey kKadikoy(14, 9513, 6143);
// Written without the .pbf ending, since the request log is searched by a part of the path.
const QString kKadikoyPath = QStringLiteral("/maps/tiles/14/9513/6143");
const TileKey kNowhere(14, 9000, 5000);

class MapSources : public DevServiceSuite {
 protected:
  void SetUp() override {
    DevServiceSuite::SetUp();
    http = std::make_shared<TileHttpOverClient>(http_client::createCurlClient(5000, nullptr));
    ASSERT_TRUE(dir.isValid());
    // The folder has to be set before a test obtains a cache, and the registry is reset so that a
    // cache opened by an earlier test, in another folder, is not handed out again.
    cache_resolver_io::setApplicationSupportFolder(dir.path());
    DiskCacheRegistry::_resetForTests();
  }
  void TearDown() override {
    // Background disk work has to end while the folder, log and clock still exist. disk is null in
    // tests that did not go through diskCache().
    if (disk) disk->waitForBackgroundWork();
    drain();
    DiskCacheRegistry::_resetForTests();
    cache_resolver_io::setApplicationSupportFolder({});
  }

  QString base() const { return service_->baseUrl().toString(QUrl::StripTrailingSlash); }
  int requests(const QString& pathPart) { return int(service_->requestLog(pathPart).size()); }
  void fault(boost::json::object what) { service_->fault(what); }

  std::shared_ptr<NetworkVectorTileProvider> networkProvider() {
    // The provider receives plain addresses of the fixture's log and clock, so its pending work
    // must not outlast the fixture.
    return std::make_shared<NetworkVectorTileProvider>(base() + "/maps/tiles/{z}/{x}/{y}.pbf", 16, 10, http, &log, &clock);
  }
  std::shared_ptr<PmTilesVectorTileProvider> openArchive(const QString& path) {
    auto f = PmTilesVectorTileProvider::open(base() + path, http, {}, {}, &log, &clock);
    EXPECT_TRUE(waitFor(f));
    if (f.hasError()) ADD_FAILURE() << errorText(f.error()).toStdString();
    // A failed open is recorded with its error text and yields null, so callers assert on the
    // pointer before using it.
    return f.hasValue() ? f.get() : nullptr;
  }
  Future<ByteCachePtr> diskCache() {
    auto f = DiskCacheRegistry::obtain(DiskCacheRegistry::kDefaultMaxAgeMs, DiskCacheRegistry::kDefaultMaxBytes, &log, &clock);
    // The future is read without a wait, so obtain() has to hand it back ready. The cache is kept
    // in disk because onDisk() and TearDown need the concrete type.
    disk = std::dynamic_pointer_cast<DiskCache>(f.get());
    return f;
  }
  bool onDisk(const TileStore& store, const TileKey& key) {
    // Writing happens in the background: without this wait a missing file could just mean that the
    // entry is not written yet. disk must be set, so a store has to be made through store() first.
    disk->waitForBackgroundWork();
    drain();
    return QFile::exists(disk->_fileFor(const_cast<TileStore&>(store).loader().cacheKeyOf(key)));
  }
  std::unique_ptr<TileStore> store(VectorTileProviderPtr provider, const QString& layer = "roads") {
    TileStoreOptions o;
    o.logger = &log;
    o.clock = &clock;
    return std::make_unique<TileStore>(diskCache(), &executor, WantedLayers{{layer, std::nullopt}}, std::move(provider), o);
  }
  TileResponse load(VectorTileProvider& p, const TileKey& key) {
    auto f = p.load(key, CancellationToken::create());
    EXPECT_TRUE(waitFor(f));
    // A load that does not finish in time is reported by the EXPECT and then returned as an error,
    // so the caller's check of the kind still has a value.
    return f.isReady() ? f.get() : TileResponse::error();
  }
  // Advances the manual clock in small steps, letting replies arrive in between.
  void advance(qint64 ms) {
    // The clock moves first, so timers that fall due start their requests; draining then gives the
    // replies a chance to arrive.
    clock.advance(ms);
    drain();
  }

  // Members are destroyed in reverse order: disk goes first, then executor, clock, log and http,
  // and the folder last, so what the cache was given outlives this reference to it.
  QTemporaryDir dir;
  std::shared_ptr<TileHttpOverClient> http;
  MemoryLogger log;
  // Starts at the real time, which keeps the clock comparable with file times, and from then on
  // moves only through advance().
  ManualEngineClock clock{QDateTime::currentMSecsSinceEpoch()};
  PlatformExecutor executor;
  std::shared_ptr<DiskCache> disk;
};

TEST_F(MapSources, NetworkProviderStatusesAndRetryLadder) {
  auto provider = networkProvider();
  const auto tile = load(*provider, kKadikoy);
  ASSERT_EQ(tile.kind, TileResponse::Kind::Data);
  EXPECT_GT(tile.bytes.size(), 20);
  EXPECT_EQ(load(*provider, kNowhere).kind, TileResponse::Kind::NotFound);

  // Two failures and then normal answers: the load succeeds on its third request.
  fault({{"path", "/maps/tiles/14/9506/*"}, {"status", 503}, {"times", 2}});
  auto f = provider->load(TileKey(14, 9506, 6135), CancellationToken::create());
  // The timer must exist before the clock moves. Advancing earlier would leave the retry to be
  // scheduled from the later time, and the 250 ms step would not reach it.
  ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; })) << "the first failure schedules a retry";
  EXPECT_EQ(requests("/maps/tiles/14/9506/"), 1);
  // 249 ms must not trigger the retry and one more must, which pins the first delay to 250 ms. The
  // next pair, 499 and 1, does the same for 500 ms.
  advance(249);
  EXPECT_EQ(requests("/maps/tiles/14/9506/"), 1);
  advance(1);
  // The request is logged before its failure has come back, so the count alone is not enough: the
  // second timer has to be pending too.
  ASSERT_TRUE(waitUntil([&] { return requests("/maps/tiles/14/9506/") == 2 && clock.pending() == 1; }));
  advance(499);
  EXPECT_EQ(requests("/maps/tiles/14/9506/"), 2);
  advance(1);
  ASSERT_TRUE(waitFor(f));
  EXPECT_EQ(f.get().kind, TileResponse::Kind::Data);
  EXPECT_EQ(requests("/maps/tiles/14/9506/"), 3);

  // This fault has no limit on its uses, yet one request is made: a 401 ends the load at once,
  // unlike the 503 above.
  fault({{"path", "/maps/tiles/14/9507/*"}, {"status", 401}});
  EXPECT_EQ(load(*provider, TileKey(14, 9507, 6135)).kind, TileResponse::Kind::Error);
  EXPECT_EQ(requests("/maps/tiles/14/9507/"), 1);
}

TEST_F(MapSources, StoreCachesDecodedTilesAbsentTilesAndNeverAnHtmlPage) {
  auto s = store(networkProvider());
  auto tile = s->obtain(kKadikoy, CancellationToken::create(), 0);
  ASSERT_TRUE(waitFor(tile));
  ASSERT_TRUE(tile.get());
  EXPECT_TRUE(tile.get()->layer("roads"));
  EXPECT_TRUE(onDisk(*s, kKadikoy));

  auto absent = s->obtain(kNowhere, CancellationToken::create(), 0);
  ASSERT_TRUE(waitFor(absent));
  // An absent tile is a real tile object without layers, while a failed load gives null, as the
  // HTML answer below does. The difference decides whether the answer is remembered on disk.
  ASSERT_TRUE(absent.get());
  EXPECT_TRUE(absent.get()->layers.empty());
  EXPECT_TRUE(onDisk(*s, kNowhere));
  ASSERT_TRUE(waitFor(s->obtain(kNowhere, nullptr, 0)));
  EXPECT_EQ(requests("/maps/tiles/14/9000/5000"), 1) << "absent tile remembered";

  const TileKey portal(14, 9504, 6136);
  // The status is 200, so the rejection has to come from the content. The fault works once, which
  // lets the later attempt get the real tile.
  fault({{"path", "/maps/tiles/14/9504/6136.pbf"}, {"status", 200}, {"times", 1},
         {"rawBody", "<!doctype html><html><body>Otel Wi-Fi giriş sayfası</body></html>"},
         {"contentType", "text/html; charset=utf-8"}});
  auto html = s->obtain(portal, CancellationToken::create(), 0);
  ASSERT_TRUE(waitFor(html));
  EXPECT_FALSE(html.get());
  EXPECT_FALSE(onDisk(*s, portal)) << "an HTML page never becomes a disk entry";
  // The fault is used up, so a new request would succeed and raise the count to 2; staying at 1
  // shows that none was sent.
  ASSERT_TRUE(waitFor(s->obtain(portal, nullptr, 0)));
  EXPECT_EQ(requests("/maps/tiles/14/9504/6136"), 1) << "throttled for 15 s";
  // Exactly 15000 ms is enough: the throttle is over at the limit itself, not one step after it.
  clock.advance(15000);
  auto again = s->obtain(portal, CancellationToken::create(), 0);
  ASSERT_TRUE(waitFor(again));
  EXPECT_TRUE(again.get());
  EXPECT_TRUE(onDisk(*s, portal));
}

TEST_F(MapSources, StaleEntryServedAtOnceThenRefreshedAndFailuresThrottle) {
  {
    // This store exists only to write the disk entry and is gone before the clock moves.
    auto first = store(networkProvider(), "places");
    auto f = first->obtain(kKadikoy, CancellationToken::create(), 0);
    ASSERT_TRUE(waitFor(f) && f.get());
    ASSERT_TRUE(onDisk(*first, kKadikoy));
  }
  // One second beyond the maximum age, so the entry written above counts as expired.
  clock.advance(DiskCacheRegistry::kDefaultMaxAgeMs + 1000);
  // The first store's download is removed from the log, so the count of 1 below is the refresh
  // alone.
  service_->clearRequestLog();

  // Another signature, so the tile is not in memory: it comes from the expired entry.
  auto s = store(networkProvider(), "land");
  std::vector<TileKey> refreshed;
  s->onRefreshed = [&](const TileKey& k) { refreshed.push_back(k); };
  auto stale = s->obtain(kKadikoy, CancellationToken::create(), 0);
  ASSERT_TRUE(waitFor(stale));
  ASSERT_TRUE(stale.get());
  EXPECT_TRUE(waitUntil([&] { return requests(kKadikoyPath) == 1; })) << "one background refresh";
  // The stand-in logs the request before its reply reaches us, so wait for the rewrite itself.
  const QString file = disk->_fileFor(s->loader().cacheKeyOf(kKadikoy));
  EXPECT_TRUE(waitUntil([&] {
    disk->waitForBackgroundWork();
    // The clock now stands more than the maximum age past the first write, so the old file time
    // lies too far back to pass; the entry must have been written again at the clock's present
    // time.
    return QFileInfo(file).lastModified().toMSecsSinceEpoch() >= clock.nowMs() - 1000;
  })) << "unchanged bytes rewrite the entry";
  drain();
  EXPECT_TRUE(refreshed.empty()) << "the bytes did not change";

  // A failing source with nothing on disk: none, then nothing asked for 15 s.
  const TileKey failing(14, 9508, 6134);
  // Without a limit on its uses the fault also hits the attempt after the throttle, which is the
  // fourth request.
  fault({{"path", "/maps/tiles/14/9508/6134.pbf"}, {"status", 500}});
  auto f = s->obtain(failing, CancellationToken::create(), 0);
  // Each pass waits for the pending retry and then steps exactly its delay: requests go out at 0,
  // 250 and 750 ms, three in all, before the load gives up.
  for (int step = 0; step < 2; ++step) {
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
    advance(step == 0 ? 250 : 500);
  }
  ASSERT_TRUE(waitFor(f));
  EXPECT_FALSE(f.get());
  EXPECT_EQ(requests("/maps/tiles/14/9508/6134"), 3);
  ASSERT_TRUE(waitFor(s->obtain(failing, nullptr, 0)));
  EXPECT_EQ(requests("/maps/tiles/14/9508/6134"), 3);
  clock.advance(15000);
  // The future is dropped on purpose; only the fourth request matters, since it shows that the
  // throttle ended after 15 s.
  s->obtain(failing, CancellationToken::create(), 0);
  EXPECT_TRUE(waitUntil([&] { return requests("/maps/tiles/14/9508/6134") == 4; }));
  // Its failure schedules the next try on this test's clock: let it arrive before the clock goes.
  EXPECT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
}

TEST_F(MapSources, PmTilesOneRequestPerTileOnceLeavesAreWarm) {
  auto archive = openArchive("/maps/istanbul.pmtiles");
  ASSERT_TRUE(archive);
  EXPECT_EQ(requests("istanbul.pmtiles"), 1);
  auto log = service_->requestLog("istanbul.pmtiles");
  // The range is inclusive, so 0 to 16383 asks for 16384 bytes, and this single read is enough to
  // open the archive.
  EXPECT_EQ(log[0].as_object().at("headers").as_object().at("range").as_string(), "bytes=0-16383");
  EXPECT_EQ(archive->minZoom(), 10);
  EXPECT_EQ(archive->maxZoom(), 16);
  const auto first = load(*archive, kKadikoy);
  ASSERT_EQ(first.kind, TileResponse::Kind::Data);
  EXPECT_EQ(requests("istanbul.pmtiles"), 3) << "leaf directory, then the tile";
  // The neighbouring tile is found through the directory already read, so the count rises by one,
  // from 3 to 4, where the first tile took two requests.
  EXPECT_EQ(load(*archive, TileKey(14, 9513, 6144)).kind, TileResponse::Kind::Data);
  EXPECT_EQ(requests("istanbul.pmtiles"), 4) << "warm leaf: one request";
  // The archive and the tile URLs hold the same tiles.
  EXPECT_EQ(first.bytes, load(*networkProvider(), kKadikoy).bytes);
}

TEST_F(MapSources, PmTilesTwoLeafLevels) {
  auto archive = openArchive("/maps/istanbul-deep.pmtiles");
  ASSERT_TRUE(archive);
  ASSERT_EQ(load(*archive, kKadikoy).kind, TileResponse::Kind::Data);
  EXPECT_EQ(requests("istanbul-deep.pmtiles"), 4) << "open, two leaf levels, the tile";
}

TEST_F(MapSources, PmTilesRangeAnswers) {
  // A host that ignores ranges: 200 with the whole archive, sliced.
  auto ignoring = openArchive("/maps/ranges-ignored/istanbul.pmtiles");
  ASSERT_TRUE(ignoring);
  EXPECT_EQ(load(*ignoring, kKadikoy).kind, TileResponse::Kind::Data);

  // A strict host answers the first 16 KiB read of a 10 KB archive with 416.
  auto strict = openArchive("/maps/strict-ranges/small.pmtiles");
  ASSERT_TRUE(strict);
  // The log holds the refused ranged read and a second request without a range header, so the
  // archive is fetched whole.
  const auto requestsOf = service_->requestLog("small.pmtiles");
  ASSERT_EQ(requestsOf.size(), 2u);
  EXPECT_FALSE(requestsOf[1].as_object().at("headers").as_object().contains("range"));
  EXPECT_EQ(strict->maxZoom(), 11);

  // A truncated 206 fails the attempt: retried, and never a disk entry when it persists.
  auto archive = openArchive("/maps/istanbul.pmtiles");
  ASSERT_TRUE(archive);
  auto s = store(archive);
  // Reads another tile first so that the directory is already known. The three requests counted
  // later are then attempts at the tile alone.
  ASSERT_TRUE(waitFor(archive->load(TileKey(13, 4752, 3067), CancellationToken::create())));  // warm the leaf
  service_->clearRequestLog();
  fault({{"path", "/maps/istanbul.pmtiles"}, {"shortRange", 3}});
  auto f = s->obtain(kKadikoy, CancellationToken::create(), 0);
  for (int step = 0; step < 2; ++step) {
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
    advance(step == 0 ? 250 : 500);
  }
  ASSERT_TRUE(waitFor(f));
  // Null and no file on disk: the cut-off bytes are treated as a failure, not as an absent tile,
  // which would have been remembered.
  EXPECT_FALSE(f.get());
  EXPECT_EQ(requests("istanbul.pmtiles"), 3);
  EXPECT_FALSE(onDisk(*s, kKadikoy));
  EXPECT_FALSE(log.warnings.filter("pmtiles tile").isEmpty());
}

TEST_F(MapSources, StyleReadsWithTileJsonArchiveAndSpritesThenFromTheDiskCache) {
  StyleReaderOptions o;
  o.uri = base() + "/maps/style-all.json";
  o.logger = &log;
  o.client = http;
  o.clock = &clock;
  StyleReader reader(o);
  auto f = reader.read();
  ASSERT_TRUE(waitFor(f));
  ASSERT_TRUE(f.hasValue()) << errorText(f.error()).toStdString();
  const StylePtr style = f.get();
  ASSERT_EQ(style->providers.byId.size(), 2u);
  // The casts tell the two source kinds apart: one style yields a provider that fetches single
  // tile addresses and another that reads from an archive.
  EXPECT_TRUE(dynamic_cast<NetworkVectorTileProvider*>(style->providers["velmora"].get()));
  EXPECT_TRUE(dynamic_cast<PmTilesVectorTileProvider*>(style->providers["archive"].get()));
  ASSERT_TRUE(style->sprites);
  EXPECT_EQ(style->sprites->pixelRatio, 2);
  EXPECT_TRUE((*style->sprites)["ferry"]);
  EXPECT_TRUE((*style->sprites)["dot"]->sdf);
  ASSERT_EQ(style->attributions.size(), 1);
  EXPECT_TRUE(attribution::isSafeLink(style->attributions[0].spans[0].link));
  EXPECT_GT(style->theme->layers.size(), 5u);
  EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();

  // Archive requests are left out of the sum, so the comparison after the second read speaks for
  // the style, the tile description and the sprites only.
  const int documents = requests("style-all.json") + requests("tiles.json") + requests("/sprites/");
  EXPECT_EQ(documents, 4);
  auto again = reader.read();
  ASSERT_TRUE(waitFor(again));
  ASSERT_TRUE(again.hasValue());
  EXPECT_EQ(requests("style-all.json") + requests("tiles.json") + requests("/sprites/"), documents)
      << "the second read comes from the disk cache";
  // Four documents were fetched, so at least four entries must lie in the style folder.
  EXPECT_TRUE(QDir(QDir(dir.path()).filePath("tilvex/style")).entryList({"*.bin"}).size() >= 4);
}

TEST_F(MapSources, StyleFailuresMaskKeysAndTransientSourceFailuresFailTheRead) {
  StyleReaderOptions o;
  o.uri = base() + "/maps/style.json?key=SECRET";
  o.logger = &log;
  o.client = http;
  o.clock = &clock;
  // One failure is enough to fail this read: a repeat within the same read would have met a normal
  // answer, as the fault works once.
  fault({{"path", "/maps/style.json"}, {"status", 503}, {"times", 1}});
  auto failed = StyleReader(o).read();
  ASSERT_TRUE(waitFor(failed));
  ASSERT_TRUE(failed.hasError());
  // The whole message is compared: the address stays readable, and only the key's value is
  // replaced by asterisks.
  EXPECT_EQ(errorText(failed.error()), QStringLiteral("StyleReaderException: HTTP 503 for %1/maps/style.json?key=***").arg(base()));

  // The style itself loads this time and only its tile description fails, so the error has to come
  // from the step that reads the sources.
  fault({{"path", "/maps/tiles.json"}, {"status", 502}, {"times", 1}});
  auto blank = StyleReader(o).read();
  ASSERT_TRUE(waitFor(blank));
  ASSERT_TRUE(blank.hasError()) << "a read that would leave a blank map fails so it is tried again";
  EXPECT_TRUE(errorText(blank.error()).contains("no vector source could be read"));
  // With the fault used up the same options succeed, so the failed reads left nothing behind that
  // blocks a later one.
  auto retried = StyleReader(o).read();
  ASSERT_TRUE(waitFor(retried));
  EXPECT_TRUE(retried.hasValue());
  EXPECT_FALSE((log.warnings + log.infos).join(' ').contains("SECRET"));
}

}  // namespace
