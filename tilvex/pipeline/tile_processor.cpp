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
  const QByteArray plain = prepare_gunzip_io::maybeGunzip(input.bytes);
  MvtTile tile = mvt_decoder::decodeMvt(plain);

  PreparedTile out;
  out.key = TileKey(input.z, input.x, input.y);
  out.cost = 128;
  out.warnings = std::move(tile.warnings);

  for (MvtLayer& layer : tile.layers) {
    auto wantedIt = input.wanted.constFind(layer.name);
    if (wantedIt == input.wanted.constEnd()) continue;
    const std::optional<QSet<QString>>& keys = *wantedIt;
    const bool noProperties = keys && keys->isEmpty();

    std::vector<PreparedFeature> features;
    features.reserve(layer.features.size());
    for (MvtFeature& f : layer.features) {
      const auto type = preparedType(f.type);
      if (!type) continue;
      PreparedFeature pf;
      pf.type = *type;
      if (!noProperties) pf.properties = f.decodeProperties(layer, keys ? &*keys : nullptr);
      for (const auto& part : f.parts) out.cost += std::int64_t(part.size()) * 4 + 16;
      if (f.id != 0) pf.id = f.id;
      pf.parts = std::move(f.parts);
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
