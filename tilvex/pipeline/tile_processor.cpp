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
}  // namespace

PreparedTile prepareTileSync(const PrepareInput& input) {
  // Inflated bytes go to a per-thread buffer reused by every tile prepared on the thread.
  // A rare huge tile does not keep its buffer alive afterwards.
  thread_local std::vector<char> t_plain;
  struct Trim {
    ~Trim() {
      if (t_plain.size() > 4u * 1024u * 1024u) std::vector<char>().swap(t_plain);
    }
  } trim;
  const QByteArrayView plain = prepare_gunzip_io::maybeGunzipInto(input.bytes, t_plain);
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

    // Which of the layer's keys are wanted, decided once per key rather than per tag.
    std::vector<std::uint8_t> keyWanted;
    if (keys && !noProperties) {
      keyWanted.resize(layer.keys.size());
      for (std::size_t k = 0; k < layer.keys.size(); ++k) keyWanted[k] = keys->contains(layer.keys[k]) ? 1 : 0;
    }

    std::vector<PreparedFeature> features;
    features.reserve(layer.features.size());
    for (MvtFeature& f : layer.features) {
      const auto type = preparedType(f.type);
      if (!type) continue;
      PreparedFeature pf;
      pf.type = *type;
      if (!noProperties) pf.properties = keys ? f.decodeProperties(layer, keyWanted) : f.decodeProperties(layer);
      out.cost += std::int64_t(f.parts.allCoords().size()) * 4 + std::int64_t(f.parts.size()) * 16;
      if (f.id != 0) pf.id = f.id;
      pf.parts = MvtSharedParts(layer.data, f.parts);
      pf.minX = f.minX;
      pf.minY = f.minY;
      pf.maxX = f.maxX;
      pf.maxY = f.maxY;
      out.cost += std::int64_t(pf.properties.size()) * 48 + 32;
      features.push_back(std::move(pf));
    }
    if (features.empty()) continue;
    // A later layer of the same name that keeps features replaces the earlier one in place.
    bool replaced = false;
    for (auto& l : out.layers) {
      if (l.first == layer.name) {
        l.second = PreparedSourceLayer{layer.extent, std::move(features)};
        replaced = true;
        break;
      }
    }
    if (!replaced) out.layers.emplace_back(layer.name, PreparedSourceLayer{layer.extent, std::move(features)});
  }
  return out;
}

}  // namespace tile_processor
}  // namespace tilvex
