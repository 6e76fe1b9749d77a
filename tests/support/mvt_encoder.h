/*
 * Turns plain structs into tile bytes from the inside out: a layer encodes its features and
 * values, each into its own ProtoWriter, and the finished bytes are nested in the outer message
 * behind their length. geometry() makes the command integers a Feature holds, and Layer::add()
 * swaps property names and values for indexes into that layer's tables, so a feature's tags mean
 * something only within its layer. The structs are written as they stand, so a caller may fill
 * them by hand with unusual content. denseCityTile() feeds all this from one seeded generator,
 * where the order of draws decides the bytes; gzip() is a separate step left to the caller.
 */
#pragma once
// A small Mapbox Vector Tile encoder for tests, benchmarks and fuzz seeds, plus
// generators of dense city tiles. Header-only so benchmarks and tools can use it
// without the test support library.

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mvt_test {

// ---- protocol buffer writing ----------------------------------------------------

class ProtoWriter {
 public:
  // Seven bits go out at a time, lowest first, with the high bit set on every byte but the last.
  // 300 gives 0xAC 0x02: its low seven bits are 44, with 0x80 added, then 300 >> 7 is 2. Zero
  // skips the loop and still writes its one byte.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      buf_.append(char((v & 0x7f) | 0x80));
      v >>= 7;
    }
    buf_.append(char(v));
  }
  // Field 3 with wire type 2 gives (3 << 3) | 2 = 26. The field is widened before the shift so
  // that its top bits are not lost.
  void tag(std::uint32_t field, std::uint32_t wire) { varint((std::uint64_t(field) << 3) | wire); }
  void varintField(std::uint32_t field, std::uint64_t v) {
    tag(field, 0);
    varint(v);
  }
  // An empty array still writes the tag and a length of 0, so leaving a field out is up to the
  // caller.
  void bytesField(std::uint32_t field, const QByteArray& bytes) {
    tag(field, 2);
    varint(std::uint64_t(bytes.size()));
    buf_.append(bytes);
  }
  void stringField(std::uint32_t field, const QString& s) { bytesField(field, s.toUtf8()); }
  void packedField(std::uint32_t field, const std::vector<std::uint32_t>& values) {
    // The length in front counts bytes, not values, and varints differ in size, so the values are
    // gathered first and measured afterwards.
    ProtoWriter inner;
    for (auto v : values) inner.varint(v);
    bytesField(field, inner.bytes());
  }
  void fixed32Field(std::uint32_t field, float f) {
    tag(field, 5);
    // The bytes are copied in the machine's own order, which is the wire's order on a
    // little-endian host.
    char raw[4];
    std::memcpy(raw, &f, 4);
    buf_.append(raw, 4);
  }
  void fixed64Field(std::uint32_t field, double d) {
    tag(field, 1);
    char raw[8];
    std::memcpy(raw, &d, 8);
    buf_.append(raw, 8);
  }
  void raw(const QByteArray& bytes) { buf_.append(bytes); }
  const QByteArray& bytes() const { return buf_; }

 private:
  QByteArray buf_;
};

// The id takes the low three bits and the count the rest: a LineTo (2) of 3 points is (3 << 3) | 2
// = 26.
inline std::uint32_t command(std::uint32_t id, std::uint32_t count) { return (count << 3) | id; }
// Zigzag keeps small negative steps small: 0, -1, 1, -2 become 0, 1, 2, 3. The result is cut to 32
// bits, so a step must fit a signed 32-bit number.
inline std::uint32_t zz(std::int64_t v) { return std::uint32_t((std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63)); }

// ---- tile description ------------------------------------------------------------

// A value message; each kind is written with its own field.
struct Value {
  enum Kind { String, Float, Double, Int, Uint, Sint, Bool };
  Kind kind = String;
  QString s;
  // Holds both Float and Double; a float widens exactly, so the cast back in encode() returns the
  // same number.
  double d = 0;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  bool b = false;

  static Value str(QString v) { Value x; x.kind = String; x.s = std::move(v); return x; }
  static Value flt(float v) { Value x; x.kind = Float; x.d = v; return x; }
  static Value dbl(double v) { Value x; x.kind = Double; x.d = v; return x; }
  static Value integer(std::int64_t v) { Value x; x.kind = Int; x.i = v; return x; }
  static Value uinteger(std::uint64_t v) { Value x; x.kind = Uint; x.u = v; return x; }
  static Value sint(std::int64_t v) { Value x; x.kind = Sint; x.i = v; return x; }
  static Value boolean(bool v) { Value x; x.kind = Bool; x.b = v; return x; }

  // The kind counts too, so integer(1) and uinteger(1) stay separate table entries. The factories
  // leave the other members at their defaults, which lets values of one kind compare by their
  // payload alone. A NaN equals nothing, so each one gets an entry of its own.
  bool operator==(const Value& o) const {
    return kind == o.kind && s == o.s && d == o.d && i == o.i && u == o.u && b == o.b;
  }

  QByteArray encode() const {
    ProtoWriter w;
    switch (kind) {
      case String: w.stringField(1, s); break;
      case Float: w.fixed32Field(2, float(d)); break;
      case Double: w.fixed64Field(3, d); break;
      // A negative number goes out as its 64-bit two's complement and takes ten bytes; the Sint
      // case zigzags it instead, so -1 takes one.
      case Int: w.varintField(4, std::uint64_t(i)); break;
      case Uint: w.varintField(5, u); break;
      case Sint: w.varintField(6, (std::uint64_t(i) << 1) ^ std::uint64_t(i >> 63)); break;
      case Bool: w.varintField(7, b ? 1 : 0); break;
    }
    return w.bytes();
  }
};

struct Feature {
  // Optional, so that an absent field can be told from a written 0.
  std::optional<std::uint64_t> id;
  std::optional<std::uint64_t> type;  // 1 point, 2 line, 3 polygon
  // Index pairs, key first and then value, into the tables of the layer that holds the feature.
  std::vector<std::uint32_t> tags;
  std::vector<std::uint32_t> geometry;

  QByteArray encode() const {
    ProtoWriter w;
    if (id) w.varintField(1, *id);
    if (!tags.empty()) w.packedField(2, tags);
    if (type) w.varintField(3, *type);
    if (!geometry.empty()) w.packedField(4, geometry);
    return w.bytes();
  }
};

struct Layer {
  std::optional<QString> name;
  // Left off the wire when unset; the tile format then implies 4096.
  std::optional<std::uint64_t> extent;
  std::uint64_t version = 2;
  std::vector<QString> keys;
  std::vector<Value> values;
  std::vector<Feature> features;

  QByteArray encode() const {
    ProtoWriter w;
    w.varintField(15, version);
    if (name) w.stringField(1, *name);
    // Features precede the key and value tables, so a reader going straight through meets tag
    // indexes before the entries they point to.
    for (const auto& f : features) w.bytesField(2, f.encode());
    for (const auto& k : keys) w.stringField(3, k);
    for (const auto& v : values) w.bytesField(4, v.encode());
    if (extent) w.varintField(5, *extent);
    return w.bytes();
  }

  // Finds the key or appends it. Entries are added at the end, so indexes already handed out stay
  // right.
  std::uint32_t keyIndex(const QString& k) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) return std::uint32_t(i);
    keys.push_back(k);
    return std::uint32_t(keys.size() - 1);
  }
  // The scan is linear, so building a layer slows down as its distinct values grow.
  std::uint32_t valueIndex(const Value& v) {
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i] == v) return std::uint32_t(i);
    values.push_back(v);
    return std::uint32_t(values.size() - 1);
  }
  // Appends a feature with its properties put into the key and value tables.
  void add(std::uint64_t type, std::vector<std::uint32_t> geometry,
           const std::vector<std::pair<QString, Value>>& properties, std::optional<std::uint64_t> id = {}) {
    Feature f;
    f.id = id;
    f.type = type;
    f.geometry = std::move(geometry);
    for (const auto& [k, v] : properties) {
      f.tags.push_back(keyIndex(k));
      f.tags.push_back(valueIndex(v));
    }
    features.push_back(std::move(f));
  }
};

// Layers keep the order given, and an empty list gives an empty byte array.
inline QByteArray encodeTile(const std::vector<Layer>& layers) {
  ProtoWriter w;
  for (const auto& l : layers) w.bytesField(3, l.encode());
  return w.bytes();
}

// ---- geometry helpers --------------------------------------------------------------

using Point = std::pair<std::int64_t, std::int64_t>;

// Encodes parts as commands; points: one MoveTo with every point; lines: MoveTo + LineTo
// per part; polygons: MoveTo + LineTo + ClosePath per ring. The cursor carries over.
inline std::vector<std::uint32_t> geometry(std::uint64_t type, const std::vector<std::vector<Point>>& parts) {
  std::vector<std::uint32_t> g;
  // Points are written as steps from the cursor. A line from (10,10) to (15,12) becomes 9, 20, 20,
  // 10, 10, 4: MoveTo, zigzagged 10 and 10, LineTo, zigzagged 5 and 2.
  std::int64_t cx = 0, cy = 0;
  auto put = [&](const Point& p) {
    g.push_back(zz(p.first - cx));
    g.push_back(zz(p.second - cy));
    cx = p.first;
    cy = p.second;
  };
  if (type == 1) {
    // The count comes before the points, so they are totalled over all parts first.
    std::size_t n = 0;
    for (const auto& part : parts) n += part.size();
    g.push_back(command(1, std::uint32_t(n)));
    for (const auto& part : parts)
      for (const auto& p : part) put(p);
    return g;
  }
  for (const auto& part : parts) {
    // An empty part has no first point to move to, so it leaves no command and the cursor stays
    // put.
    if (part.empty()) continue;
    g.push_back(command(1, 1));
    put(part[0]);
    // A part of one point gets its MoveTo alone, as a LineTo would have a count of 0.
    if (part.size() > 1) {
      g.push_back(command(2, std::uint32_t(part.size() - 1)));
      for (std::size_t i = 1; i < part.size(); ++i) put(part[i]);
    }
    // ClosePath leaves the cursor on the last vertex, so the next ring's first step counts from
    // there. It also draws the closing edge, so rings are passed without repeating their first
    // point.
    if (type == 3) g.push_back(command(7, 1));
  }
  return g;
}

// ---- gzip ------------------------------------------------------------------------------

inline QByteArray gzip(const QByteArray& plain, int level = 6) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  QByteArray out;
  // Room for the worst case, so that the single deflate() call with Z_FINISH can reach the end of
  // the stream.
  out.resize(qsizetype(deflateBound(&zs, uLong(plain.size())) + 32));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  zs.avail_in = uInt(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto produced = qsizetype(zs.total_out);
  // Freed before the result is checked, so the throw below leaves no zlib state behind.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(produced);
  return out;
}

// ---- dense city fixtures ----------------------------------------------------------------

struct CityTileOptions {
  unsigned seed = 1;
  int roads = 1200;
  int buildings = 2500;
  int pois = 600;
  int landuse = 60;
  // Also the range the generator spreads its coordinates over.
  std::uint32_t extent = 4096;
  // False leaves out every key, value and tag: the same geometry without properties.
  bool properties = true;
};

// Options resembling a dense city centre at zoom 14 (densest), 15 or 16.
inline CityTileOptions cityTileOptionsForZoom(int z, unsigned seed = 1) {
  // The defaults are the densest set, so zoom 14 and anything lower keeps them.
  CityTileOptions o;
  o.seed = seed;
  if (z >= 16) {
    o.roads = 350;
    o.buildings = 900;
    o.pois = 250;
    o.landuse = 20;
  } else if (z == 15) {
    o.roads = 700;
    o.buildings = 1600;
    o.pois = 400;
    o.landuse = 35;
  }
  return o;
}

// Road lines with class, name, oneway, layer and surface; building polygons with
// heights and types (some with courtyards); POI points with many property values;
// landuse polygons. Deterministic for a seed.
inline QByteArray denseCityTile(const CityTileOptions& o) {
  std::mt19937 rng(o.seed);
  // Both bounds are included, so the upper bound of a draw that picks from a word list must be the
  // list's length less one: nine road classes are drawn with uni(0, 8).
  auto uni = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  const std::int64_t ext = o.extent;
  static const char* const kRoadClasses[] = {"motorway", "trunk", "primary", "secondary", "tertiary",
                                             "residential", "service", "path", "footway"};
  static const char* const kStreetStems[] = {"Atatürk", "Cumhuriyet", "İstiklal", "Bağdat", "Halaskargazi",
                                             "Büyükdere", "Barbaros", "Ihlamur", "Şair Nedim", "Çırağan",
                                             "Gazi Osman Paşa", "Mimar Sinan", "Fevzi Çakmak", "Kazım Karabekir"};
  static const char* const kStreetKinds[] = {"Caddesi", "Sokak", "Bulvarı", "Yolu", "Çıkmazı"};
  static const char* const kBuildingTypes[] = {"apartments", "house", "commercial", "retail", "office",
                                               "school", "mosque", "hospital", "yes"};
  static const char* const kPoiClasses[] = {"restaurant", "cafe", "pharmacy", "bank", "fuel", "bakery",
                                            "supermarket", "school", "park", "bus_stop", "atm", "hospital"};
  static const char* const kLanduse[] = {"park", "residential", "commercial", "grass", "cemetery", "industrial"};

  Layer roads;
  roads.name = QStringLiteral("transportation");
  roads.extent = o.extent;
  for (int i = 0; i < o.roads; ++i) {
    std::vector<std::vector<Point>> parts(1);
    const int n = int(uni(4, 20));
    // Roads may start up to 64 units outside the tile, so some geometry lies beyond the edge.
    std::int64_t x = uni(-64, ext + 64), y = uni(-64, ext + 64);
    const bool horizontal = uni(0, 1) == 0;
    for (int k = 0; k < n; ++k) {
      parts[0].emplace_back(x, y);
      x += horizontal ? uni(20, 120) : uni(-12, 12);
      y += horizontal ? uni(-12, 12) : uni(20, 120);
    }
    // One road in ten gets a second part. By now x and y have moved one step past the last vertex,
    // so it starts apart from the first part.
    if (uni(0, 9) == 0) parts.push_back({{x, y}, {x + 40, y + 40}, {x + 90, y + 60}});
    const char* cls = kRoadClasses[uni(0, 8)];
    // One draw a statement: the fixture is the same whatever order a compiler evaluates
    // operands in.
    const char* stem = kStreetStems[uni(0, 13)];
    const char* kind = kStreetKinds[uni(0, 4)];
    const bool numbered = uni(0, 2) == 0;
    const QString name = QString::fromUtf8(stem) + ' ' + QString::fromUtf8(kind) +
                         (numbered ? QStringLiteral(" %1").arg(uni(1, 400)) : QString());
    // The braced list evaluates its draws from left to right, so reordering the properties changes
    // the fixture. geometry() draws nothing, so its place among the arguments does not matter.
    roads.add(2, geometry(2, parts),
              {{"class", Value::str(cls)},
               {"name", Value::str(name)},
               {"oneway", Value::integer(uni(0, 1))},
               {"layer", Value::sint(uni(-1, 2))},
               {"surface", Value::str(uni(0, 3) ? "asphalt" : "paving_stones")},
               {"brunnel", Value::str(uni(0, 12) ? "" : "bridge")}},
              std::uint64_t(100000 + i));
  }

  Layer buildings;
  buildings.name = QStringLiteral("building");
  buildings.extent = o.extent;
  for (int i = 0; i < o.buildings; ++i) {
    const std::int64_t x = uni(0, ext), y = uni(0, ext), w = uni(12, 90), h = uni(12, 90);
    std::vector<std::vector<Point>> rings;
    std::vector<Point> outer = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    // One building in three gets a fifth corner, put between the two right-hand ones and pushed 1
    // to 8 units outwards.
    if (uni(0, 2) == 0) outer.insert(outer.begin() + 2, {x + w + uni(1, 8), y + h / 2});
    rings.push_back(outer);
    // The courtyard runs the opposite way round to the outer ring, which marks it as a hole. Sides
    // above 60 leave it at least 21 units across after 20 are taken off each side.
    if (w > 60 && h > 60) rings.push_back({{x + 20, y + 20}, {x + 20, y + h - 20}, {x + w - 20, y + h - 20}, {x + w - 20, y + 20}});
    const std::int64_t levels = uni(1, 14);
    buildings.add(3, geometry(3, rings),
                  {{"render_height", Value::dbl(double(levels) * 3.2)},
                   {"render_min_height", Value::integer(0)},
                   {"levels", Value::uinteger(std::uint64_t(levels))},
                   {"type", Value::str(kBuildingTypes[uni(0, 8)])},
                   {"colour", Value::str(QStringLiteral("#%1").arg(uni(0x404040, 0xf0f0f0), 6, 16, QLatin1Char('0')))}},
                  std::uint64_t(500000 + i));
  }

  Layer pois;
  pois.name = QStringLiteral("poi");
  pois.extent = o.extent;
  for (int i = 0; i < o.pois; ++i) {
    const char* cls = kPoiClasses[uni(0, 11)];
    std::vector<std::vector<Point>> pts = {{{uni(0, ext), uni(0, ext)}}};
    if (uni(0, 15) == 0) {
      // Drawn y first: the fixture's numbers stay the same whatever order a compiler
      // evaluates call arguments in.
      const std::int64_t py = uni(0, ext);
      const std::int64_t px = uni(0, ext);
      pts[0].emplace_back(px, py);
    }
    // The running number makes the names differ for each point, so the value table grows with the
    // number of POIs and valueIndex() has more to scan.
    pois.add(1, geometry(1, pts),
             {{"class", Value::str(cls)},
              {"subclass", Value::str(QString::fromLatin1(cls) + QStringLiteral("_%1").arg(uni(0, 5)))},
              {"name", Value::str(QStringLiteral("%1 %2").arg(QString::fromUtf8(kStreetStems[uni(0, 13)])).arg(i))},
              {"name:en", Value::str(QStringLiteral("Place %1").arg(i))},
              {"rank", Value::integer(uni(1, 30))},
              {"rating", Value::flt(float(uni(10, 50)) / 10.0f)},
              {"open", Value::boolean(uni(0, 1) == 1)},
              {"phone", Value::str(QStringLiteral("+90 212 %1").arg(uni(1000000, 9999999)))},
              {"capacity", Value::uinteger(std::uint64_t(uni(0, 400)))}},
             std::uint64_t(900000 + i));
  }

  Layer landuse;
  landuse.name = QStringLiteral("landuse");
  landuse.extent = o.extent;
  for (int i = 0; i < o.landuse; ++i) {
    std::vector<Point> ring;
    const std::int64_t cx = uni(0, ext), cy = uni(0, ext), r = uni(60, 500);
    const int n = int(uni(8, 40));
    // Stops one step short of the full circle, since ClosePath joins the last vertex to the first.
    for (int k = 0; k < n; ++k) {
      const double a = 6.283185307 * k / n;
      const std::int64_t dy = uni(-10, 10);  // y first, as above
      const std::int64_t dx = uni(-10, 10);
      ring.emplace_back(cx + std::int64_t(r * std::cos(a)) + dx, cy + std::int64_t(r * std::sin(a)) + dy);
    }
    landuse.add(3, geometry(3, {ring}), {{"class", Value::str(kLanduse[uni(0, 5)])}});
  }

  // Properties are removed only after everything is drawn. Skipping their draws instead would
  // shift the random sequence and change the geometry.
  if (!o.properties) {
    for (Layer* l : {&landuse, &roads, &buildings, &pois}) {
      l->keys.clear();
      l->values.clear();
      for (Feature& f : l->features) f.tags.clear();
    }
  }
  // This order is free of the draws: changing it only moves layers within the tile, while swapping
  // the loops above would change the numbers.
  return encodeTile({landuse, roads, buildings, pois});
}

}  // namespace mvt_test
