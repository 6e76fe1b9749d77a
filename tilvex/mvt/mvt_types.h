#pragma once
// Records of a decoded Mapbox Vector Tile.

#include <QSet>
#include <QString>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <variant>
#include <vector>

namespace tilvex {

// A property value: none, text, double, 64-bit integer or boolean.
using MvtValue = std::variant<std::monostate, QString, double, std::int64_t, bool>;

// An insertion-ordered map from property key to value. Features carry few properties,
// so a linear search beats hashing here.
class PropertyMap {
 public:
  using Entry = std::pair<QString, MvtValue>;

  // A repeated key takes the later value and keeps its first position.
  void set(const QString& key, MvtValue value) {
    for (auto& e : entries_) {
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(key, std::move(value));
  }
  const MvtValue* find(const QString& key) const {
    for (const auto& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const PropertyMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

enum class MvtGeomType { unknown = 0, point = 1, lineString = 2, polygon = 3 };

// "MvtGeomType.<name>".
QString toString(MvtGeomType type);

// Raised for malformed tile bytes; the message is one of the fixed texts of the decoder.
class MvtFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MvtLayer;

struct MvtFeature {
  std::int64_t id = 0;
  MvtGeomType type = MvtGeomType::unknown;
  std::vector<std::uint32_t> tags;
  // Flat x0, y0, x1, y1, ... arrays in tile units: one part for points, one per line,
  // one per ring (closing point not repeated).
  std::vector<std::vector<float>> parts;
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  // Resolves the tag pairs against the layer's tables. `wanted` null means every key.
  // Pairs whose indices fall outside the tables are skipped; an odd last tag is ignored.
  PropertyMap decodeProperties(const MvtLayer& layer, const QSet<QString>* wanted = nullptr) const;
};

struct MvtLayer {
  QString name;
  std::int64_t extent = 4096;
  std::vector<QString> keys;
  std::vector<MvtValue> values;
  std::vector<MvtFeature> features;
};

struct MvtTile {
  std::vector<MvtLayer> layers;
  // Problems that dropped part of the tile without failing it (English, for the log).
  std::vector<QString> warnings;
};

}  // namespace tilvex
