#pragma once
// The engine's prepared vector data: the source layers of one data tile that the style
// reads, with features reduced to a geometry type, coordinate arrays, a bounding box and
// only the wanted properties. A PreparedTile never changes after it was made and is
// shared read-only (PreparedTilePtr).

#include "tilvex/core/buffer_pool.h"
#include "tilvex/core/tile_key.h"
#include "tilvex/mvt/mvt_types.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tilvex {

enum class PreparedGeomType { point, line, polygon };

// "PreparedGeomType.<name>".
QString toString(PreparedGeomType type);

// What the features of one prepared layer share: the decoded layer's storage (the parts
// and raw tags), its key and value tables, and the kept (key, value) index pairs of the
// features whose pairs differ from their raw tags, back to back.
struct PreparedLayerTables {
  MvtLayerDataPtr data;
  std::vector<QString> keys;
  MvtValueTable values;
  std::vector<std::uint32_t, buffer_pool::Allocator<std::uint32_t>> tags;
};

// A prepared feature's kept properties, read like a small insertion-ordered map: pairs of
// key and value indices into its layer's tables (one pair per key; a repeated key keeps
// its first position and its later value). Entries are (key, value) pairs of references.
// Valid while the feature, or any copy of it, lives: its parts keep the tables.
using FeatureProperties = PropertyPairs<PreparedLayerTables>;

struct PreparedFeature {
  std::optional<std::int64_t> id;  // none when the tile has 0 or no id
  PreparedGeomType type = PreparedGeomType::point;
  // Flat x0, y0, x1, y1, ... arrays in tile units; (0, 0) is the top-left corner and
  // (extent, extent) the bottom-right one. point: one part with every point; line: one
  // part per line (>= 2 points); polygon: one part per ring (>= 3 points, closing point
  // not repeated), all rings in tile order, filled together with the non-zero rule.
  // The decoder's arrays, with a share of the layer's tables (which hold them and the
  // properties).
  MvtSharedParts parts;
  FeatureProperties properties;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// A layer's features; large arrays come from the buffer pool and go back to it.
using PreparedFeatures = std::vector<PreparedFeature, buffer_pool::Allocator<PreparedFeature>>;

struct PreparedSourceLayer {
  std::int64_t extent = 4096;
  PreparedFeatures features;  // never empty
  std::shared_ptr<const PreparedLayerTables> tables;
};

struct PreparedTile {
  TileKey key;
  // Insertion order = order in the tile.
  std::vector<std::pair<QString, PreparedSourceLayer>> layers;
  std::int64_t cost = 128;  // estimated bytes, the tile's weight in the memory cache
  // Problems that dropped part of the tile (logged on the UI thread by whoever prepared it).
  std::vector<QString> warnings;
  // The decoder dropped the whole tile over one of its limits: the stores take it as a
  // failed load (kept neither in memory nor on disk, asked for again later).
  bool overLimit = false;

  const PreparedSourceLayer* layer(const QString& name) const {
    for (const auto& l : layers) {
      if (l.first == name) return &l.second;
    }
    return nullptr;
  }
};

using PreparedTilePtr = std::shared_ptr<const PreparedTile>;

// Source-layer name -> property keys to keep (none: every property; empty set: none).
// Layers absent from the map are dropped.
using WantedLayers = QHash<QString, std::optional<QSet<QString>>>;

// One preparation job; moved to the worker thread as a whole.
struct PrepareInput {
  std::int64_t z = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  QByteArray bytes;  // as loaded: plain or gzip-compressed
  WantedLayers wanted;
};

}  // namespace tilvex
