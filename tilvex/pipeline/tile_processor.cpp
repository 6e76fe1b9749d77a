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
  std::vector<char> plain;  // inflated bytes
  // Per key index: 0 when unwanted, else 1 + the first index holding the same text.
  std::vector<std::uint32_t> canonical;
  // Per canonical key index: the feature that last took it (a number counted per layer)
  // and where its pair lies in `arena`.
  std::vector<std::uint32_t> takenBy;
  std::vector<std::uint32_t> takenAt;
  std::vector<KeptPairs> kept;
  std::vector<std::uint32_t> arena;

  void trim() {
    if (plain.size() > 4u * 1024u * 1024u) std::vector<char>().swap(plain);
    if (kept.capacity() > 65536) std::vector<KeptPairs>().swap(kept);
    if (arena.capacity() > 262144) std::vector<std::uint32_t>().swap(arena);
    if (canonical.capacity() > 65536) {
      std::vector<std::uint32_t>().swap(canonical);
      std::vector<std::uint32_t>().swap(takenBy);
      std::vector<std::uint32_t>().swap(takenAt);
    }
  }
};

// Looked up once per tile: each thread-local access from the shared library is a call.
[[gnu::noinline]] PrepareScratch& threadScratch() {
  thread_local PrepareScratch scratch;
  return scratch;
}
}  // namespace

PreparedTile prepareTileSync(const PrepareInput& input) {
  PrepareScratch& scratch = threadScratch();
  constexpr std::size_t kLinearKeys = 24;
  struct Trim {
    PrepareScratch& scratch;
    ~Trim() { scratch.trim(); }
  } trim{scratch};
  const QByteArrayView plain = prepare_gunzip_io::maybeGunzipInto(input.bytes, scratch.plain);
  MvtTile tile = mvt_decoder::decodeMvt(reinterpret_cast<const std::uint8_t*>(plain.data()), std::size_t(plain.size()));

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
    const std::size_t nk = layer.keys.size();
    const std::size_t nv = layer.values.size();

    // Per key index: 0 when unwanted, else 1 + the first index holding the same text, so
    // a key repeated in the table counts as one key.
    std::vector<std::uint32_t>& canonical = scratch.canonical;
    canonical.assign(nk, 0);
    std::vector<std::uint32_t>& takenBy = scratch.takenBy;
    std::vector<std::uint32_t>& takenAt = scratch.takenAt;
    takenBy.assign(nk, 0);
    takenAt.resize(nk);
    std::uint32_t serial = 0;
    if (!noProperties) {
      QHash<QString, std::uint32_t> first;
      if (nk > kLinearKeys && !layer.keysDistinct) first.reserve(qsizetype(nk));
      for (std::size_t k = 0; k < nk; ++k) {
        const QString& key = layer.keys[k];
        if (keys && !keys->contains(key)) continue;
        std::uint32_t c = std::uint32_t(k);
        if (!layer.keysDistinct && nk <= kLinearKeys) {
          for (std::size_t e = 0; e < k; ++e) {
            if (layer.keys[e] == key) {
              c = std::uint32_t(e);
              break;
            }
          }
        } else if (!layer.keysDistinct) {
          const auto it = first.constFind(key);
          if (it != first.constEnd()) c = *it;
          else first.insert(key, c);
        }
        canonical[k] = 1 + c;
      }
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
        bool unchanged = true;
        const std::size_t start = arena.size();
        ++serial;
        for (std::size_t i = 0; i + 1 < f.tags.size(); i += 2) {
          const std::uint32_t key = f.tags[i];
          const std::uint32_t value = f.tags[i + 1];
          const std::uint32_t c = key < nk && value < nv ? canonical[key] : 0;
          if (c == 0) {
            unchanged = false;
            continue;
          }
          if (c - 1 != key) unchanged = false;
          // A repeated key takes the later value and keeps its first position.
          if (takenBy[c - 1] == serial) {
            arena[takenAt[c - 1] + 1] = value;
            unchanged = false;
            continue;
          }
          takenBy[c - 1] = serial;
          takenAt[c - 1] = std::uint32_t(arena.size());
          arena.push_back(c - 1);
          arena.push_back(value);
        }
        k.count = std::uint32_t((arena.size() - start) / 2);
        if (unchanged) {
          arena.resize(start);
          k.raw = f.tags.data();
        }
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
