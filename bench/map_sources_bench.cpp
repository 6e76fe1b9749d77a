// The map engine's data side: a PMTiles directory decode and lookup of a root with
// thousands of entries, a disk cache read of a fresh tile entry, and a tile store's
// memory hit (the path of every visible tile in every frame that needs it).
#include "tests/support/pmtiles_writer.h"
#include "tests/support/tilvex_fake_provider.h"
#include "tilvex/sources/disk_cache.h"
#include "tilvex/sources/pmtiles.h"
#include "tilvex/store/tile_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

using namespace tilvex;

// Fills a grid 64 columns wide at zoom 14, row by row: entry 65 lands at x 9401, y 6101. Lengths
// cycle from 300 to 999 bytes.
QByteArray directoryOf(int entries) {
  std::vector<pmtiles_test::Entry> list;
  std::uint64_t offset = 0;
  for (int i = 0; i < entries; ++i) {
    const std::uint64_t length = 300 + std::uint64_t(i % 700);
    list.push_back({pmtiles_format::zxyToTileId(14, 9400 + i % 64, 6100 + i / 64), offset, length, 1});
    offset += length;
  }
  // Row order is not tile id order, because PMTiles ids follow a Hilbert curve, while a directory
  // stores its ids ascending, as deltas.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.tileId < b.tileId; });
  // Sorting scattered the offsets given above, so they are dealt out again to keep the data
  // contiguous in id order: lengths 300 and 450 give offsets 0 and 300.
  std::uint64_t o = 0;
  for (auto& e : list) {
    e.offset = o;
    o += e.length;
  }
  return pmtiles_test::encodeDirectory(list);
}

void BM_PmTilesDirectoryDecode(benchmark::State& state) {
  const QByteArray bytes = directoryOf(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PmTilesDirectory::decode(bytes));
  // Counts entries rather than decodes, so the rates for 256 and 4096 entries compare directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PmTilesDirectoryDecode)->Arg(256)->Arg(4096);

void BM_PmTilesFind(benchmark::State& state) {
  const auto dir = PmTilesDirectory::decode(directoryOf(4096));
  std::uint64_t i = 0;
  for (auto _ : state) {
    // Both coordinates wrap at 64, which stays inside the 64 x 64 grid of the 4096 entries, so
    // each lookup asks for an id that exists.
    benchmark::DoNotOptimize(dir.find(pmtiles_format::zxyToTileId(14, 9400 + i % 64, 6100 + (i / 64) % 64)));
    ++i;
  }
}
BENCHMARK(BM_PmTilesFind);

void BM_DiskCacheFreshGet(benchmark::State& state) {
  QTemporaryDir dir;
  MemoryLogger log;
  auto cache = std::make_shared<DiskCache>(dir.path(), 1000000, 50 << 20, &log);
  cache->initialize();
  const QByteArray tile(40 * 1024, 'x');
  for (int i = 0; i < 64; ++i) cache->put(QStringLiteral("https://tiles.example/{z}/{x}/{y}/14/%1/6000").arg(i), tile);
  // The writes must finish before timing starts, or they would overlap the measured reads.
  cache->waitForBackgroundWork();
  int i = 0;
  for (auto _ : state) {
    // The key must match the one used in put; only %1 varies, and the braces stay literal text.
    auto f = cache->get(QStringLiteral("https://tiles.example/{z}/{x}/{y}/14/%1/6000").arg(i++ % 64));
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(BM_DiskCacheFreshGet);

void BM_TileStoreMemoryHit(benchmark::State& state) {
  auto provider = std::make_shared<FakeTileProvider>(QStringLiteral("bench://hit/{z}/{x}/{y}"));
  provider->answer = [](const TileKey&) { return TileResponse::notFound(); };
  PlatformExecutor executor;
  // The byte cache future is already resolved to null, so the store has no disk cache behind it.
  TileStore store(Future<ByteCachePtr>::ready(nullptr), &executor, {{QStringLiteral("roads"), std::nullopt}}, provider);
  for (int x = 0; x < 64; ++x) store.obtain(TileKey(14, 9000 + x, 6000), nullptr, 0);
  int i = 0;
  // Cycles through the same 64 keys requested before the loop, x 9000 to 9063.
  for (auto _ : state) benchmark::DoNotOptimize(store.obtain(TileKey(14, 9000 + i++ % 64, 6000), nullptr, 0));
}
BENCHMARK(BM_TileStoreMemoryHit);

}  // namespace
