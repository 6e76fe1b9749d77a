// Feeds arbitrary bytes, gzip-wrapped or not, through the whole preparation step.
// Broken streams and malformed tiles must fail with their own errors, and inflation
// must stay under the tile size limit.
#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/gunzip.h"
#include "tilvex/pipeline/tile_processor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tilvex::PrepareInput in;
  in.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
  // Keep every layer the fixtures use, with and without property filters.
  in.wanted.insert(QStringLiteral("transportation"), QSet<QString>{QStringLiteral("class")});
  in.wanted.insert(QStringLiteral("building"), QSet<QString>{});
  in.wanted.insert(QStringLiteral("poi"), std::nullopt);
  in.wanted.insert(QStringLiteral(""), std::nullopt);
  try {
    const QByteArray plain = tilvex::prepare_gunzip_io::maybeGunzip(in.bytes);
    if (std::size_t(plain.size()) > tilvex::prepare_gunzip_io::kMaxTileBytes) std::abort();
    const tilvex::PreparedTile t = tilvex::tile_processor::prepareTileSync(in);
    if (t.cost < 128) std::abort();
  } catch (const tilvex::GzipError&) {
  } catch (const tilvex::MvtFormatError&) {
  }
  return 0;
}
