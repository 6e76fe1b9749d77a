#include "tilvex/pipeline/tile_processor.h"

#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/gunzip.h"

namespace tilvex {

QString toString(PreparedGeomType type) {
  switch (type) {
    case PreparedGeomType::point:
      return QStringLiteral("PreparedGeomType.point");
    case PreparedGeomType::line:
      return QStringLiteral("PreparedGeomType.line");
    case PreparedGeomType::polygon:
      return QStringLiteral("PreparedGeomType.polygon");
  }
  return {};
}

namespace tile_processor {
namespace {
std::optional<PreparedGeomType> preparedType(MvtGeomType t) {
  switch (t) {
    case MvtGeomType::point:
      return PreparedGeomType::point;
    case MvtGeomType::lineString:
      return PreparedGeomType::line;
    case MvtGeomType::polygon:
      return PreparedGeomType::polygon;
    case MvtGeomType::unknown:
      break;
  }
  return std::nullopt;
}

// Each feature's kept pairs as (offset, count) into the layer's own tag array, or pointing
// at its raw tags when it keeps them all unchanged.
struct KeptPairs {
  const std::uint32_t* raw;  // null: `offset` into the layer's tag array
  std::uint32_t offset;
  std::uint32_t count;
};

// Buffers reused by every tile prepared on a thread; a rare huge tile does not keep them
// large afterwards.
struct PrepareScratch {
  prepare_gunzip_io::InflateBuffer plain;  // inflated bytes
  // Per key index: whether the style reads that key.
  std::vector<std::uint8_t> keyWanted;
  std::vector<KeptPairs> kept;
  std::vector<std::uint32_t> arena;

  void trim() {
    // A dense tile's room goes back to the pool, which keeps it for the next one.
    if (plain.size() > 4u * 1024u * 1024u) plain.release();
    if (kept.capacity() > 65536) std::vector<KeptPairs>().swap(kept);
    if (arena.capacity() > 262144) std::vector<std::uint32_t>().swap(arena);
    if (keyWanted.capacity() > 65536) std::vector<std::uint8_t>().swap(keyWanted);
  }
};

// Looked up once per tile: each thread-local access from the shared library is a call.
[[gnu::noinline]] PrepareScratch& threadScratch() {
  thread_local PrepareScratch scratch;
  return scratch;
}
}  // namespace

PreparedTile prepareTileSync(const PrepareInput& input, const mvt_decoder::DecodeOptions& decode) {
  PrepareScratch& scratch = threadScratch();
  struct Trim {
    PrepareScratch& scratch;
    ~Trim() { scratch.trim(); }
  } trim{scratch};
  const QByteArrayView plain = prepare_gunzip_io::maybeGunzipInto(input.bytes, scratch.plain);
  MvtTile tile =
      mvt_decoder::decodeMvt(reinterpret_cast<const std::uint8_t*>(plain.data()), std::size_t(plain.size()), decode);

  PreparedTile out;
  out.key = TileKey(input.z, input.x, input.y);
  out.cost = 128;
  out.warnings = std::move(tile.warnings);
  out.overLimit = tile.overLimit;

  for (MvtLayer& layer : tile.layers) {
    auto wantedIt = input.wanted.constFind(layer.name);
    if (wantedIt == input.wanted.constEnd()) continue;
    const std::optional<QSet<QString>>& keys = *wantedIt;
    const bool noProperties = keys && keys->isEmpty();
    std::vector<std::uint8_t>& keyWanted = scratch.keyWanted;
    if (keys && !noProperties) {
      keyWanted.resize(layer.keys.size());
      for (std::size_t k = 0; k < layer.keys.size(); ++k) keyWanted[k] = keys->contains(layer.keys[k]);
    }

    auto tables = std::make_shared<PreparedLayerTables>();
    tables->data = layer.data;
    std::vector<std::uint32_t>& arena = scratch.arena;
    arena.clear();
    // The parts' owner keeps the whole of the tables alive, so a feature copied out of
    // its tile still reads its properties.
    const MvtLayerDataPtr owner(tables, tables->data.get());

    PreparedFeatures features;
    features.reserve(layer.features.size());
    std::vector<KeptPairs>& kept = scratch.kept;
    kept.clear();
    std::int64_t pairs = 0;
    for (MvtFeature& f : layer.features) {
      const auto type = preparedType(f.type);
      if (!type) continue;
      PreparedFeature& pf = features.emplace_back();
      pf.type = *type;
      KeptPairs k{nullptr, std::uint32_t(arena.size()), 0};
      if (!noProperties) {
        // One pair per key already (a repeated key merged, pairs outside the tables left
        // out); the raw tags themselves when they needed no change.
        const MvtProperties properties = f.properties(layer);
        const std::span<const std::uint32_t> indices = properties.indexPairs();
        const bool raw = indices.data() == f.tags.data();
        std::size_t count = indices.size() / 2;
        if (keys || !raw) {
          const std::size_t start = arena.size();
          for (std::size_t i = 0; i < indices.size(); i += 2) {
            if (keys && !keyWanted[indices[i]]) continue;
            arena.push_back(indices[i]);
            arena.push_back(indices[i + 1]);
          }
          const std::size_t taken = (arena.size() - start) / 2;
          if (raw && taken == count) {
            arena.resize(start);
          } else {
            count = taken;
          }
        }
        if (raw && count == indices.size() / 2) k.raw = f.tags.data();
        k.count = std::uint32_t(count);
      }
      kept.push_back(k);
      pairs += k.count;
      if (f.id != 0) pf.id = f.id;
      pf.parts = MvtSharedParts(owner, f.parts);
      pf.minX = f.minX;
      pf.minY = f.minY;
      pf.maxX = f.maxX;
      pf.maxY = f.maxY;
      out.cost += std::int64_t(f.parts.allCoords().size()) * 4 + std::int64_t(f.parts.size()) * 16;
    }
    if (features.empty()) continue;
    tables->tags.assign(arena.begin(), arena.end());
    for (std::size_t i = 0; i < features.size(); ++i) {
      const KeptPairs& k = kept[i];
      features[i].properties = FeatureProperties(tables.get(), k.raw ? k.raw : tables->tags.data() + k.offset, k.count);
    }
    out.cost += pairs * 48 + std::int64_t(features.size()) * 32;
    tables->keys = std::move(layer.keys);
    tables->values = std::move(layer.values);
    PreparedSourceLayer prepared{layer.extent, std::move(features), std::move(tables)};
    // A later layer of the same name that keeps features replaces the earlier one in place.
    bool replaced = false;
    for (auto& l : out.layers) {
      if (l.first == layer.name) {
        l.second = std::move(prepared);
        replaced = true;
        break;
      }
    }
    if (!replaced) out.layers.emplace_back(layer.name, std::move(prepared));
  }
  return out;
}

}  // namespace tile_processor
}  // namespace tilvex
