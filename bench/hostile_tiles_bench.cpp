// What a hostile tile of under 64 KB gzip costs to prepare: one layer of millions of
// one-letter keys, of doubles, of one-letter texts or of empty values, each inflating to the
// 32 MiB limit (all refused), and the worst that is not refused: as many one-letter keys or
// empty values as the tile's table cost limit lets through, the rest of the 32 MiB filler.
// Reports the preparation time and the peak resident memory it added (the kernel's
// high-water mark, reset before each run), beside a dense city tile for scale.
#include "tests/support/mvt_encoder.h"
#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/gunzip.h"
#include "tilvex/pipeline/tile_processor.h"

#include <benchmark/benchmark.h>

#include <QFile>

namespace {

using namespace tilvex;

// The layer body field `field` repeated until the tile nears the inflate limit.
QByteArray tableTile(std::uint32_t field, const QByteArray& entry) {
  mvt_test::ProtoWriter one;
  one.bytesField(field, entry);
  const QByteArray unit = one.bytes();
  const qsizetype room = qsizetype(prepare_gunzip_io::kMaxTileBytes) - 64;
  QByteArray body;
  body.reserve(room);
  mvt_test::ProtoWriter name;
  name.stringField(1, QStringLiteral("t"));
  body += name.bytes();
  while (body.size() + unit.size() < room - 16) body += unit;
  mvt_test::ProtoWriter tile;
  tile.bytesField(3, body);
  return tile.bytes();
}

// As many entries of field `field` as a tile of the inflate limit may hold by the decoder's
// table cost limit, then an unknown field filling the tile up to that limit.
QByteArray tableTileAtTheLimit(std::uint32_t field, const QByteArray& entry, std::size_t cost) {
  const qsizetype room = qsizetype(prepare_gunzip_io::kMaxTileBytes) - 64;
  mvt_test::ProtoWriter body;
  body.stringField(1, QStringLiteral("t"));
  const std::size_t count = mvt_decoder::tableCostLimit(std::size_t(room)) / cost - 1;
  for (std::size_t i = 0; i < count; ++i) body.bytesField(field, entry);
  body.bytesField(15, QByteArray(room - body.bytes().size() - 16, '\0'));
  mvt_test::ProtoWriter tile;
  tile.bytesField(3, body.bytes());
  return tile.bytes();
}

QByteArray doubleValue() {
  mvt_test::ProtoWriter v;
  v.fixed64Field(3, 1.5);
  return v.bytes();
}

QByteArray textValue() {
  mvt_test::ProtoWriter v;
  v.bytesField(1, "a");
  return v.bytes();
}

const QByteArray& hostile(int kind) {
  static QByteArray tiles[7];
  QByteArray& t = tiles[kind];
  if (t.isEmpty()) {
    switch (kind) {
      case 0: t = mvt_test::gzip(tableTile(3, "k"), 9); break;
      case 1: t = mvt_test::gzip(tableTile(4, doubleValue()), 9); break;
      case 2: t = mvt_test::gzip(tableTile(4, textValue()), 9); break;
      case 3: t = mvt_test::gzip(tableTile(4, QByteArray()), 9); break;
      case 4: t = mvt_test::gzip(tableTileAtTheLimit(3, "k", mvt_decoder::keyCost(1)), 9); break;
      case 5: t = mvt_test::gzip(tableTileAtTheLimit(4, QByteArray(), mvt_decoder::valueCost(0)), 9); break;
      default: t = mvt_test::gzip(mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(14, 14)));
    }
  }
  return t;
}

long statusKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
  }
  return 0;
}

void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void BM_PrepareHostileTile(benchmark::State& state) {
  const int kind = int(state.range(0));
  const char* names[] = {"one-letter keys",           "doubles",
                         "one-letter texts",          "empty values",
                         "keys up to the limit",      "empty values up to the limit",
                         "dense city z14 (for scale)"};
  const QByteArray& bytes = hostile(kind);
  WantedLayers wanted;
  wanted.insert(QStringLiteral("t"), std::nullopt);
  for (const char* layer : {"landuse", "roads", "buildings", "pois"}) wanted.insert(QString::fromLatin1(layer), std::nullopt);
  long peakMb = 0;
  std::size_t warnings = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = statusKb("VmRSS:");
    PreparedTile t = tile_processor::prepareTileSync(PrepareInput{14, 0, 0, bytes, wanted});
    peakMb = std::max(peakMb, (statusKb("VmHWM:") - before) / 1024);
    warnings = t.warnings.size();
    benchmark::DoNotOptimize(t);
  }
  state.SetLabel(names[kind]);
  state.counters["gzip_KB"] = double(bytes.size()) / 1024.0;
  state.counters["peak_MB"] = double(peakMb);
  state.counters["warnings"] = double(warnings);
}
BENCHMARK(BM_PrepareHostileTile)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
