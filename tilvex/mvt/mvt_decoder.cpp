#include "tilvex/mvt/mvt_decoder.h"

#include <atomic>
#include <cstring>

namespace tilvex {

QString toString(MvtGeomType type) {
  switch (type) {
    case MvtGeomType::point:
      return QStringLiteral("MvtGeomType.point");
    case MvtGeomType::lineString:
      return QStringLiteral("MvtGeomType.lineString");
    case MvtGeomType::polygon:
      return QStringLiteral("MvtGeomType.polygon");
    case MvtGeomType::unknown:
      break;
  }
  return QStringLiteral("MvtGeomType.unknown");
}

PropertyMap MvtFeature::decodeProperties(const MvtLayer& layer, const QSet<QString>* wanted) const {
  PropertyMap out;
  const std::size_t nk = layer.keys.size();
  const std::size_t nv = layer.values.size();
  out.reserve(tags.size() / 2);
  for (std::size_t i = 0; i + 1 < tags.size(); i += 2) {
    const std::uint32_t k = tags[i];
    const std::uint32_t v = tags[i + 1];
    if (k >= nk || v >= nv) continue;
    const QString& key = layer.keys[k];
    if (wanted && !wanted->contains(key)) continue;
    out.set(key, layer.values[v]);
  }
  return out;
}

namespace mvt_decoder {
namespace {

std::atomic<DecodeHook> g_hook{nullptr};

[[noreturn]] void fail(const char* message) { throw MvtFormatError(message); }

// Per-thread scratch: the packed geometry commands of the feature being decoded and
// the points of the part being gathered. Both grow and never shrink.
thread_local std::vector<std::uint32_t> t_commands;
thread_local std::vector<float> t_scratch(512);

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t pos, std::size_t end) : data_(data), pos_(pos), end_(end) {}

  bool atEnd() const { return pos_ >= end_; }
  std::size_t position() const { return pos_; }
  std::size_t end() const { return end_; }

  std::uint64_t readVarint() {
    std::uint64_t result = 0;
    for (int i = 0; i < 10; ++i) {
      if (pos_ >= end_) fail("truncated varint");
      const std::uint8_t b = data_[pos_++];
      // The tenth group contributes bit 63 only; higher bits fall off (modulo 2^64).
      result |= std::uint64_t(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) return result;
    }
    fail("varint too long");
  }

  // A length that must fit in what is left; `message` names the failure.
  std::size_t readLength(const char* message) {
    const std::uint64_t len = readVarint();
    if (len > end_ - pos_) fail(message);
    return static_cast<std::size_t>(len);
  }

  QString readString() {
    const std::size_t len = readLength("truncated string");
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(data_ + pos_), qsizetype(len));
    pos_ += len;
    return s;
  }

  Reader readMessage() {
    const std::size_t len = readLength("truncated message");
    Reader sub(data_, pos_, pos_ + len);
    pos_ += len;
    return sub;
  }

  // Varints of a packed field, each reduced modulo 2^32, into `out` (replaced).
  void readPackedVarints(std::vector<std::uint32_t>& out) {
    const std::size_t len = readLength("truncated packed field");
    const std::size_t fieldEnd = pos_ + len;
    // One value ends at every byte without the continuation bit: size the array exactly.
    std::size_t count = 0;
    for (std::size_t k = pos_; k < fieldEnd; ++k) count += (data_[k] & 0x80) == 0;
    if (len > 0 && (data_[fieldEnd - 1] & 0x80)) ++count;  // a runaway last varint (fails below)
    out.resize(count);
    std::size_t n = 0;
    while (pos_ < fieldEnd) {
      std::uint64_t v = 0;
      std::uint64_t shift = 0;
      for (;;) {
        if (pos_ >= fieldEnd) fail("truncated varint in packed field");
        const std::uint8_t b = data_[pos_++];
        if (shift < 64) v |= std::uint64_t(b & 0x7f) << shift;
        shift += 7;
        if (!(b & 0x80)) break;
      }
      out[n++] = static_cast<std::uint32_t>(v);
    }
  }

  double readFloat() {
    if (end_ - pos_ < 4) fail("truncated float");
    float f;
    std::memcpy(&f, data_ + pos_, 4);  // the engine's platforms are little-endian
    pos_ += 4;
    return double(f);
  }

  double readDouble() {
    if (end_ - pos_ < 8) fail("truncated double");
    double d;
    std::memcpy(&d, data_ + pos_, 8);
    pos_ += 8;
    return d;
  }

  void skip(std::uint64_t wireType) {
    switch (wireType) {
      case 0:
        readVarint();
        return;
      case 1:
        advance(8);
        return;
      case 2: {
        const std::uint64_t len = readVarint();
        if (len > end_ - pos_) fail("truncated field");
        pos_ += static_cast<std::size_t>(len);
        return;
      }
      case 5:
        advance(4);
        return;
      default:
        throw MvtFormatError("unsupported wire type " + std::to_string(wireType));
    }
  }

 private:
  void advance(std::size_t n) {
    if (n > end_ - pos_) fail("truncated field");
    pos_ += n;
  }

  const std::uint8_t* data_;
  std::size_t pos_;
  std::size_t end_;
};

static_assert(sizeof(float) == 4 && sizeof(double) == 8);

std::int64_t zigzag64(std::uint64_t n) {
  // q = n / 2; even -> q, odd -> -q - 1.
  const std::uint64_t q = n >> 1;
  return (n & 1) ? -static_cast<std::int64_t>(q) - 1 : static_cast<std::int64_t>(q);
}

MvtValue decodeValue(Reader r) {
  MvtValue value;
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    switch (tag) {
      case 0x0A:
        value = r.readString();
        break;
      case 0x15:
        value = r.readFloat();
        break;
      case 0x19:
        value = r.readDouble();
        break;
      case 0x20:
      case 0x28:
        value = static_cast<std::int64_t>(r.readVarint());
        break;
      case 0x30:
        value = zigzag64(r.readVarint());
        break;
      case 0x38:
        value = r.readVarint() != 0;
        break;
      default:
        r.skip(tag & 7);
    }
  }
  return value;
}

void ensureScratch(std::size_t needed) {
  if (t_scratch.size() >= needed) return;
  std::size_t len = t_scratch.empty() ? 512 : t_scratch.size();
  while (len < needed) len *= 2;
  t_scratch.resize(len);
}

// Decodes the commands in t_commands; returns false when the feature is dropped.
bool decodeGeometry(MvtFeature& f) {
  const std::vector<std::uint32_t>& g = t_commands;
  const std::size_t minFloats = f.type == MvtGeomType::point ? 2 : f.type == MvtGeomType::lineString ? 4 : 6;
  std::int64_t p = -1;
  std::int64_t cx = 0, cy = 0;

  auto flush = [&]() {
    if (p < 0) return;
    const std::size_t count = static_cast<std::size_t>(p);
    p = -1;
    if (count < minFloats) return;
    std::vector<float> part(t_scratch.begin(), t_scratch.begin() + count);
    for (std::size_t k = 0; k < count; k += 2) {
      const double x = part[k], y = part[k + 1];
      if (x < f.minX) f.minX = x;
      if (x > f.maxX) f.maxX = x;
      if (y < f.minY) f.minY = y;
      if (y > f.maxY) f.maxY = y;
    }
    f.parts.push_back(std::move(part));
  };
  auto step = [&](std::size_t& i) {
    cx += zigzag64(g[i]);
    cy += zigzag64(g[i + 1]);
    i += 2;
  };
  auto append = [&](std::size_t& i, std::size_t n) {
    ensureScratch(static_cast<std::size_t>(p) + 2 * n);
    float* out = t_scratch.data() + p;
    for (std::size_t k = 0; k < n; ++k) {
      step(i);
      *out++ = static_cast<float>(cx);
      *out++ = static_cast<float>(cy);
    }
    p += static_cast<std::int64_t>(2 * n);
  };

  std::size_t i = 0;
  while (i < g.size()) {
    const std::uint32_t c = g[i++];
    const std::uint32_t id = c & 7;
    std::size_t n = c >> 3;
    const std::size_t pairsLeft = (g.size() - i) / 2;
    if (n > pairsLeft) n = pairsLeft;
    switch (id) {
      case 1:  // MoveTo
        if (f.type == MvtGeomType::point) {
          if (p < 0) p = 0;
          append(i, n);
        } else {
          for (std::size_t k = 0; k < n; ++k) {
            flush();
            p = 0;
            append(i, 1);
          }
        }
        break;
      case 2:  // LineTo
        if (p < 0) return false;
        append(i, n);
        break;
      case 7:  // ClosePath: the ring stays open until the next MoveTo or the end
        break;
      default:
        return false;
    }
  }
  flush();
  return !f.parts.empty();
}

// Returns false when the feature is dropped.
bool decodeFeature(Reader r, MvtFeature& f) {
  bool haveGeometry = false;
  t_commands.clear();
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    switch (tag) {
      case 0x08:
        f.id = static_cast<std::int64_t>(r.readVarint());
        break;
      case 0x12:
        f.tags.clear();
        r.readPackedVarints(f.tags);
        break;
      case 0x18: {
        const std::uint64_t t = r.readVarint();
        f.type = t <= 3 ? static_cast<MvtGeomType>(t) : MvtGeomType::unknown;
        break;
      }
      case 0x22:
        r.readPackedVarints(t_commands);
        haveGeometry = true;
        break;
      default:
        r.skip(tag & 7);
    }
  }
  if (f.type == MvtGeomType::unknown || !haveGeometry || t_commands.empty()) return false;
  return decodeGeometry(f);
}

// Returns false when the layer is unusable and must be left out.
bool decodeLayer(Reader r, MvtLayer& layer, std::vector<QString>& warnings) {
  std::vector<Reader> featureReaders;
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    switch (tag) {
      case 0x0A:
        layer.name = r.readString();
        break;
      case 0x12:
        featureReaders.push_back(r.readMessage());
        break;
      case 0x1A:
        layer.keys.push_back(r.readString());
        break;
      case 0x22:
        layer.values.push_back(decodeValue(r.readMessage()));
        break;
      case 0x28:
        layer.extent = static_cast<std::int64_t>(r.readVarint());
        break;
      case 0x78:
        r.readVarint();
        break;
      default:
        r.skip(tag & 7);
    }
  }
  layer.features.reserve(featureReaders.size());
  for (const Reader& fr : featureReaders) {
    MvtFeature f;
    if (decodeFeature(fr, f)) layer.features.push_back(std::move(f));
  }
  // A non-positive extent would turn every later transform into a division by zero or
  // a mirrored tile; such a layer cannot be drawn.
  if (layer.extent <= 0) {
    warnings.push_back(QStringLiteral("Vector tile layer \"%1\" has invalid extent %2; layer dropped")
                           .arg(layer.name)
                           .arg(layer.extent));
    return false;
  }
  return true;
}

}  // namespace

void setDecodeHook(DecodeHook hook) { g_hook.store(hook); }

MvtTile decodeMvt(const std::uint8_t* data, std::size_t size) {
  if (DecodeHook hook = g_hook.load()) hook();
  MvtTile tile;
  Reader r(data, 0, size);
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    if (tag == 0x1A) {
      MvtLayer layer;
      if (decodeLayer(r.readMessage(), layer, tile.warnings)) tile.layers.push_back(std::move(layer));
    } else {
      r.skip(tag & 7);
    }
  }
  return tile;
}

MvtTile decodeMvt(const QByteArray& bytes) {
  return decodeMvt(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

}  // namespace mvt_decoder
}  // namespace tilvex
