// Feeds arbitrary bytes to the PMTiles header and directory readers, plain and through
// the directory gzip step. Bad archives must fail with PmTilesException only, a
// directory never holds more entries than its bytes can describe, and every lookup of a
// decoded directory stays inside it.
#include "tilvex/sources/pmtiles.h"
#include "tilvex/sources/tile_provider.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    tilvex::PmTilesHeader::parse(bytes);
  } catch (const tilvex::PmTilesException&) {
  }
  for (const bool gzipped : {false, true}) {
    try {
      const QByteArray plain =
          gzipped ? tilvex::pmtiles_gunzip_io::gunzip(bytes, tilvex::source_limits::kDirectoryBytes) : bytes;
      if (plain.size() > tilvex::source_limits::kDirectoryBytes) std::abort();
      const auto dir = tilvex::PmTilesDirectory::decode(plain);
      if (dir.entries.size() > std::size_t(plain.size())) std::abort();
      for (std::uint64_t id : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(317057173), ~std::uint64_t(0)}) {
        if (auto e = dir.find(id); e && e->tileId > id) std::abort();
      }
    } catch (const tilvex::PmTilesException&) {
    }
  }
  return 0;
}
