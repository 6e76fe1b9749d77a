// Decode and preparation throughput on dense city tiles (zoom 14 to 16), single-threaded
// and through the preparation executor with two workers, with allocations per tile.
#include "tests/support/mvt_encoder.h"
#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/platform_executor.h"
#include "tilvex/pipeline/tile_processor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <new>

// ---- allocation counting ---------------------------------------------------------------
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tilvex;

const QByteArray& cityTile(int z) {
  static QByteArray tiles[3];
  QByteArray& t = tiles[z - 14];
  if (t.isEmpty()) t = mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(z, unsigned(z)));
  return t;
}

// The same tile without keys, values and tags: what the geometry alone costs.
const QByteArray& cityTileGeometryOnly(int z) {
  static QByteArray tiles[3];
  QByteArray& t = tiles[z - 14];
  if (t.isEmpty()) {
    mvt_test::CityTileOptions o = mvt_test::cityTileOptionsForZoom(z, unsigned(z));
    o.properties = false;
    t = mvt_test::denseCityTile(o);
  }
  return t;
}

const QByteArray& cityTileGz(int z) {
  static QByteArray tiles[3];
  QByteArray& t = tiles[z - 14];
  if (t.isEmpty()) t = mvt_test::gzip(cityTile(z));
  return t;
}

// What a typical style reads from these layers.
WantedLayers styleWanted() {
  return {{"transportation", QSet<QString>{"class", "name", "oneway", "brunnel"}},
          {"building", QSet<QString>{"render_height", "render_min_height"}},
          {"poi", QSet<QString>{"class", "name", "rank"}},
          {"landuse", QSet<QString>{"class"}}};
}

void report(benchmark::State& state, std::int64_t tiles, std::int64_t bytes, std::uint64_t allocs) {
  state.SetItemsProcessed(tiles);
  state.SetBytesProcessed(bytes);
  state.counters["tiles/s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
  state.counters["allocs/tile"] = tiles ? double(allocs) / double(tiles) : 0;
}

// Decodes the plain tile over and over, counting its allocations.
void decodeTile(benchmark::State& state, const QByteArray& tile) {
  state.SetLabel(QStringLiteral("%1 KB plain").arg(tile.size() / 1024).toStdString());
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    const auto before = g_allocations.load(std::memory_order_relaxed);
    MvtTile t = mvt_decoder::decodeMvt(tile);
    allocs += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(t.layers.data());
  }
  report(state, state.iterations(), state.iterations() * tile.size(), allocs);
}

void BM_Decode(benchmark::State& state) { decodeTile(state, cityTile(int(state.range(0)))); }
BENCHMARK(BM_Decode)->DenseRange(14, 16)->Unit(benchmark::kMicrosecond);

// The property tables' share of a decode is BM_Decode over this one.
void BM_DecodeGeometryOnly(benchmark::State& state) { decodeTile(state, cityTileGeometryOnly(int(state.range(0)))); }
BENCHMARK(BM_DecodeGeometryOnly)->DenseRange(14, 16)->Unit(benchmark::kMicrosecond);

void BM_PrepareGzip(benchmark::State& state) {
  const QByteArray& tile = cityTileGz(int(state.range(0)));
  state.SetLabel(QStringLiteral("%1 KB gzip, %2 KB plain").arg(tile.size() / 1024).arg(cityTile(int(state.range(0))).size() / 1024).toStdString());
  PrepareInput in;
  in.bytes = tile;
  in.wanted = styleWanted();
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    const auto before = g_allocations.load(std::memory_order_relaxed);
    PreparedTile t = tile_processor::prepareTileSync(in);
    allocs += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(t.cost);
  }
  report(state, state.iterations(), state.iterations() * cityTile(int(state.range(0))).size(), allocs);
}
BENCHMARK(BM_PrepareGzip)->DenseRange(14, 16)->Unit(benchmark::kMicrosecond);

// Batches of tiles through the executor (two workers), results on the event loop.
void BM_ExecutorTwoWorkers(benchmark::State& state) {
  const int z = int(state.range(0));
  const QByteArray& tile = cityTileGz(z);
  constexpr int kBatch = 64;
  PlatformExecutor executor;  // maxWorkers 2
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    const auto before = g_allocations.load(std::memory_order_relaxed);
    int done = 0;
    for (int i = 0; i < kBatch; ++i) {
      PrepareInput in;
      in.z = z;
      in.x = i;
      in.bytes = tile;
      in.wanted = styleWanted();
      executor.prepare(std::move(in), nullptr, i).then(nullptr, [&done](const Future<PreparedTilePtr>& f) {
        if (!f.get()) std::abort();
        ++done;
      });
    }
    // Waits for each result as the UI thread's event loop does (the form with a time
    // limit never waits: it would spin and take a core from the workers).
    while (done < kBatch) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    allocs += g_allocations.load(std::memory_order_relaxed) - before;
  }
  report(state, state.iterations() * kBatch, state.iterations() * kBatch * cityTile(z).size(), allocs);
}
BENCHMARK(BM_ExecutorTwoWorkers)->DenseRange(14, 16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
