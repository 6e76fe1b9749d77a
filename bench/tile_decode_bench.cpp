// Decode and preparation throughput on dense city tiles (zoom 14 to 16) and on real-world
// tile sets (bench/data/real-world, one folder per set), single-threaded and through the
// preparation executor, with allocations per tile. bench/peers/compare_decode.mjs runs the
// real-world cases beside a JavaScript decoder and prints the ratios.
#include "tests/support/mvt_encoder.h"
#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/platform_executor.h"
#include "tilvex/pipeline/tile_processor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

// ---- allocation counting ---------------------------------------------------------------
namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_allocatedBytes{0};
}

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_allocatedBytes.fetch_add(n, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_allocatedBytes.fetch_add(n, std::memory_order_relaxed);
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

// ---- real-world tile sets ----------------------------------------------------------------

// One folder of plain .mvt tiles.
struct TileSet {
  std::string name;
  std::filesystem::path dir;
  std::vector<QByteArray> plain;
  std::vector<QByteArray> gz;
  std::int64_t bytes = 0;
  WantedLayers everything;  // every layer of the set with every property
};

std::filesystem::path realWorldDir() {
  if (const char* dir = std::getenv("VELMORA_BENCH_TILES")) return dir;
  return std::filesystem::path(VELMORA_BENCH_DATA_DIR) / "real-world";
}

std::vector<TileSet>& realSets() {
  static std::vector<TileSet> sets = [] {
    std::vector<TileSet> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(realWorldDir(), error)) {
      if (!entry.is_directory()) continue;
      TileSet& set = out.emplace_back();
      set.name = entry.path().filename().string();
      set.dir = entry.path();
    }
    std::sort(out.begin(), out.end(), [](const TileSet& a, const TileSet& b) { return a.name < b.name; });
    return out;
  }();
  return sets;
}

// The set's tiles, read (and gzipped) on first use.
const TileSet& loadedSet(std::size_t i) {
  TileSet& set = realSets()[i];
  if (!set.plain.empty()) return set;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(set.dir)) {
    if (entry.path().extension() == ".mvt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    set.plain.push_back(QByteArray(bytes.data(), qsizetype(bytes.size())));
    set.gz.push_back(mvt_test::gzip(set.plain.back()));
    set.bytes += std::int64_t(bytes.size());
    for (const MvtLayer& layer : mvt_decoder::decodeMvt(set.plain.back()).layers) {
      set.everything.insert(layer.name, std::nullopt);
    }
  }
  return set;
}

// Allocations and their bytes over the timed parts of a benchmark.
struct AllocMeter {
  std::uint64_t allocs = 0;
  std::uint64_t bytes = 0;
  std::uint64_t allocsBefore = 0;
  std::uint64_t bytesBefore = 0;
  void start() {
    allocsBefore = g_allocations.load(std::memory_order_relaxed);
    bytesBefore = g_allocatedBytes.load(std::memory_order_relaxed);
  }
  void stop() {
    allocs += g_allocations.load(std::memory_order_relaxed) - allocsBefore;
    bytes += g_allocatedBytes.load(std::memory_order_relaxed) - bytesBefore;
  }
};

void reportSet(benchmark::State& state, const TileSet& set, const AllocMeter& meter) {
  state.SetLabel(QStringLiteral("%1 tiles, %2 KB plain").arg(set.plain.size()).arg(set.bytes / 1024).toStdString());
  const std::int64_t tiles = state.iterations() * std::int64_t(set.plain.size());
  report(state, tiles, state.iterations() * set.bytes, meter.allocs);
  state.counters["alloc KB/tile"] = tiles ? double(meter.bytes) / 1024.0 / double(tiles) : 0;
}

// What reading a decoded feature's properties yields, summed so none is skipped.
std::size_t readValue(const MvtValue& v) {
  if (const QString* s = std::get_if<QString>(&v)) return std::size_t(s->size());
  return v.index();
}

// Decodes every tile of the set and reads every feature's geometry and properties.
void BM_RealDecodeProperties(benchmark::State& state, std::size_t i) {
  const TileSet& set = loadedSet(i);
  AllocMeter meter;
  std::size_t sink = 0;
  for (auto _ : state) {
    meter.start();
    for (const QByteArray& bytes : set.plain) {
      const MvtTile tile = mvt_decoder::decodeMvt(bytes);
      for (const MvtLayer& layer : tile.layers) {
        for (const MvtFeature& f : layer.features) {
          sink += f.parts.allCoords().size();
          for (const auto& [key, value] : f.properties(layer)) sink += std::size_t(key.size()) + readValue(value);
        }
      }
    }
    meter.stop();
  }
  benchmark::DoNotOptimize(sink);
  reportSet(state, set, meter);
}

// The decode alone: geometry decoded, the property tables left as they come.
void BM_RealDecodeGeometry(benchmark::State& state, std::size_t i) {
  const TileSet& set = loadedSet(i);
  AllocMeter meter;
  for (auto _ : state) {
    meter.start();
    for (const QByteArray& bytes : set.plain) {
      const MvtTile tile = mvt_decoder::decodeMvt(bytes);
      benchmark::DoNotOptimize(tile.layers.data());
    }
    meter.stop();
  }
  reportSet(state, set, meter);
}

// prepareTileSync over the set, every layer and property wanted, from plain or gzip bytes.
void prepareSet(benchmark::State& state, std::size_t i, bool gzip) {
  const TileSet& set = loadedSet(i);
  std::vector<PrepareInput> inputs(set.plain.size());
  for (std::size_t t = 0; t < inputs.size(); ++t) {
    inputs[t].bytes = gzip ? set.gz[t] : set.plain[t];
    inputs[t].wanted = set.everything;
  }
  AllocMeter meter;
  for (auto _ : state) {
    meter.start();
    for (const PrepareInput& in : inputs) {
      const PreparedTile t = tile_processor::prepareTileSync(in);
      benchmark::DoNotOptimize(t.cost);
    }
    meter.stop();
  }
  reportSet(state, set, meter);
}
void BM_RealPrepare(benchmark::State& state, std::size_t i) { prepareSet(state, i, false); }
void BM_RealPrepareGzip(benchmark::State& state, std::size_t i) { prepareSet(state, i, true); }

// Every real-world tile (gzip), in one batch.
std::vector<PrepareInput> allRealInputs() {
  std::vector<PrepareInput> inputs;
  for (std::size_t i = 0; i < realSets().size(); ++i) {
    const TileSet& set = loadedSet(i);
    for (const QByteArray& bytes : set.gz) {
      PrepareInput in;
      in.x = std::int64_t(inputs.size());
      in.bytes = bytes;
      in.wanted = set.everything;
      inputs.push_back(std::move(in));
    }
  }
  return inputs;
}

// The batch prepared by the calling thread alone, each result released as it comes.
void BM_RealBatchOneThread(benchmark::State& state) {
  const std::vector<PrepareInput> inputs = allRealInputs();
  for (auto _ : state) {
    for (const PrepareInput& in : inputs) {
      PreparedTilePtr t = std::make_shared<const PreparedTile>(tile_processor::prepareTileSync(in));
      benchmark::DoNotOptimize(t.get());
    }
  }
  state.counters["tiles/s"] = benchmark::Counter(double(state.iterations() * std::int64_t(inputs.size())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealBatchOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling for the executor: the batch split over plain threads that never wait for
// anyone (results released on the thread that made them).
void BM_RealBatchThreads(benchmark::State& state) {
  const std::vector<PrepareInput> inputs = allRealInputs();
  const std::size_t n = std::size_t(state.range(0));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < n; ++t) {
      threads.emplace_back([&inputs, t, n] {
        for (std::size_t i = t; i < inputs.size(); i += n) {
          const PreparedTile tile = tile_processor::prepareTileSync(inputs[i]);
          benchmark::DoNotOptimize(tile.cost);
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  state.counters["tiles/s"] = benchmark::Counter(double(state.iterations() * std::int64_t(inputs.size())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealBatchThreads)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch through the executor with 1 or 2 workers, results taken on the event loop.
void BM_RealBatchExecutor(benchmark::State& state) {
  const std::vector<PrepareInput> inputs = allRealInputs();
  PlatformExecutor::Options options;
  options.maxWorkers = int(state.range(0));
  PlatformExecutor executor(options);
  for (auto _ : state) {
    int done = 0;
    int index = 0;
    for (const PrepareInput& in : inputs) {
      executor.prepare(PrepareInput(in), nullptr, index++).then(nullptr, [&done](const Future<PreparedTilePtr>& f) {
        if (!f.get()) std::abort();
        ++done;
      });
    }
    while (done < int(inputs.size())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  state.counters["tiles/s"] = benchmark::Counter(double(state.iterations() * std::int64_t(inputs.size())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealBatchExecutor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One case per set: BM_RealPrepare/chicago and so on.
const bool g_registered = [] {
  for (std::size_t i = 0; i < realSets().size(); ++i) {
    const std::string& name = realSets()[i].name;
    benchmark::RegisterBenchmark(("BM_RealDecodeProperties/" + name).c_str(), BM_RealDecodeProperties, i)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_RealDecodeGeometry/" + name).c_str(), BM_RealDecodeGeometry, i)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_RealPrepare/" + name).c_str(), BM_RealPrepare, i)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_RealPrepareGzip/" + name).c_str(), BM_RealPrepareGzip, i)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
