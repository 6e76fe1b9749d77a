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
  if (!wanted) out.reserve(tags.size() / 2);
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

PropertyMap MvtFeature::decodeProperties(const MvtLayer& layer, std::span<const std::uint8_t> keyWanted) const {
  PropertyMap out;
  const std::size_t nk = std::min(layer.keys.size(), keyWanted.size());
  const std::size_t nv = layer.values.size();
  for (std::size_t i = 0; i + 1 < tags.size(); i += 2) {
    const std::uint32_t k = tags[i];
    const std::uint32_t v = tags[i + 1];
    if (k >= nk || v >= nv || !keyWanted[k]) continue;
    out.set(layer.keys[k], layer.values[v]);
  }
  return out;
}

namespace mvt_decoder {
namespace {

std::atomic<DecodeHook> g_hook{nullptr};

[[noreturn]] void fail(const char* message) { throw MvtFormatError(message); }

// Per-thread scratch, grown and never shrunk: the kept parts' floats, part offsets and
// tag pairs of the layer being decoded (copied once, exactly sized, into the layer's
// MvtLayerData), and the feature and value messages of that layer.
struct FeatureSlot {
  std::size_t firstPart;
  std::size_t partCount;
  std::size_t firstTag;
  std::size_t tagCount;
};
struct Range {
  std::size_t begin;
  std::size_t end;
};
thread_local std::vector<float> t_coords(512);
thread_local std::vector<std::size_t> t_starts(64);
thread_local std::vector<std::uint32_t> t_tags(256);
thread_local std::vector<Range> t_featureRanges;
thread_local std::vector<FeatureSlot> t_slots;
thread_local std::vector<QString> t_keys;
thread_local std::vector<MvtValue> t_values;

template <typename T>
inline void ensureSize(std::vector<T>& v, std::size_t needed) {
  if (v.size() >= needed) return;
  std::size_t len = v.empty() ? 64 : v.size();
  while (len < needed) len *= 2;
  v.resize(len);
}

// The next varint of a validated packed field (its last byte ends a varint), modulo 2^32.
inline std::uint32_t nextPacked(const std::uint8_t*& p) {
  std::uint32_t b = *p++;
  if (b < 0x80) return b;
  std::uint64_t v = b & 0x7f;
  unsigned shift = 7;
  for (;;) {
    b = *p++;
    if (shift < 64) v |= std::uint64_t(b & 0x7f) << shift;
    shift += 7;
    if (b < 0x80) break;
  }
  return static_cast<std::uint32_t>(v);
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t pos, std::size_t end) : data_(data), pos_(pos), end_(end) {}

  bool atEnd() const { return pos_ >= end_; }
  std::size_t position() const { return pos_; }
  std::size_t end() const { return end_; }

  std::uint64_t readVarint() {
    if (pos_ < end_ && data_[pos_] < 0x80) return data_[pos_++];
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

  // Checks a packed varint field and steps past it; returns its byte range. Every
  // varint ends inside the field exactly when the field's last byte ends one.
  Range readPackedRange() {
    const std::size_t len = readLength("truncated packed field");
    const std::size_t begin = pos_;
    pos_ += len;
    if (len > 0 && (data_[pos_ - 1] & 0x80)) fail("truncated varint in packed field");
    return Range{begin, pos_};
  }

  const std::uint8_t* data() const { return data_; }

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

// Hands out 8-byte aligned arrays from blocks of about 32 KB owned by `data`; an array
// larger than a block gets a block of its own.
class BlockFiller {
 public:
  explicit BlockFiller(MvtLayerData& data) : data_(data) {}

  template <typename T>
  T* take(std::size_t count) {
    static_assert(alignof(T) <= 8 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8);
    const std::size_t bytes = (count * sizeof(T) + 7) & ~std::size_t(7);
    if (bytes > left_) {
      const std::size_t size = std::max(bytes, kBlockBytes);
      data_.blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      next_ = data_.blocks.back().get();
      left_ = size;
    }
    // Byte storage: the arrays come into being as the caller writes them.
    T* out = reinterpret_cast<T*>(next_);
    next_ += bytes;
    left_ -= bytes;
    return out;
  }

 private:
  static constexpr std::size_t kBlockBytes = 32 * 1024;
  MvtLayerData& data_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
};

// Where the layer being decoded stands in the per-thread scratch.
struct LayerFill {
  std::size_t coords = 0;  // floats used in t_coords
  std::size_t parts = 0;   // offsets used in t_starts
  std::size_t tags = 0;    // values used in t_tags
};

// Decodes the command varints in [p, end) into kept parts at the end of the scratch; a
// command's count is lowered to the whole pairs left. Returns false when the feature is
// dropped (the scratch then stays as it was).
bool decodeGeometry(MvtFeature& f, const std::uint8_t* p, const std::uint8_t* const end, LayerFill& fill) {
  const std::size_t minFloats = f.type == MvtGeomType::point ? 2 : f.type == MvtGeomType::lineString ? 4 : 6;
  const std::size_t coordBase = fill.coords;
  const std::size_t partBase = fill.parts;
  bool open = false;
  std::size_t partStart = 0;
  std::size_t w = fill.coords;  // write position in t_coords
  std::int64_t cx = 0, cy = 0;
  float minX = std::numeric_limits<float>::infinity(), minY = minX;
  float maxX = -minX, maxY = -minX;

  auto flush = [&]() {
    if (!open) return;
    open = false;
    const std::size_t count = w - partStart;
    if (count < minFloats) {
      w = partStart;
      return;
    }
    const float* q = t_coords.data() + partStart;
    for (std::size_t k = 0; k < count; k += 2) {
      const float x = q[k], y = q[k + 1];
      minX = x < minX ? x : minX;
      maxX = x > maxX ? x : maxX;
      minY = y < minY ? y : minY;
      maxY = y > maxY ? y : maxY;
    }
    ensureSize(t_starts, fill.parts + 2);
    t_starts[fill.parts++] = partStart;
  };
  // Appends up to n points; stops before a pair the field no longer holds whole (a
  // lone last varint is left unread, to be taken as the next command). Returns the
  // number of points appended.
  auto append = [&](std::size_t n) {
    ensureSize(t_coords, w + 2 * std::min<std::size_t>(n, std::size_t(end - p) / 2 + 1));
    float* out = t_coords.data() + w;
    std::size_t k = 0;
    for (; k < n; ++k) {
      const std::uint8_t* const before = p;
      if (p == end) break;
      const std::uint32_t dx = nextPacked(p);
      if (p == end) {
        p = before;
        break;
      }
      const std::uint32_t dy = nextPacked(p);
      cx += static_cast<std::int64_t>(dx >> 1) ^ -static_cast<std::int64_t>(dx & 1);
      cy += static_cast<std::int64_t>(dy >> 1) ^ -static_cast<std::int64_t>(dy & 1);
      out[2 * k] = static_cast<float>(cx);
      out[2 * k + 1] = static_cast<float>(cy);
    }
    w += 2 * k;
    return k;
  };
  // Whether at least one whole (dx, dy) pair is left.
  auto pairLeft = [&]() {
    if (p == end) return false;
    const std::uint8_t* q = p;
    nextPacked(q);
    return q != end;
  };
  auto drop = [&]() {
    fill.coords = coordBase;
    fill.parts = partBase;
    return false;
  };

  while (p != end) {
    const std::uint32_t c = nextPacked(p);
    const std::uint32_t id = c & 7;
    const std::size_t n = c >> 3;
    switch (id) {
      case 1:  // MoveTo
        if (f.type == MvtGeomType::point) {
          if (!open) {
            open = true;
            partStart = w;
          }
          append(n);
        } else {
          for (std::size_t k = 0; k < n && pairLeft(); ++k) {
            flush();
            open = true;
            partStart = w;
            append(1);
          }
        }
        break;
      case 2:  // LineTo
        if (!open) return drop();
        append(n);
        break;
      case 7:  // ClosePath: the ring stays open until the next MoveTo or the end
        break;
      default:
        return drop();
    }
  }
  flush();
  if (fill.parts == partBase) return drop();
  fill.coords = w;
  f.minX = minX;
  f.minY = minY;
  f.maxX = maxX;
  f.maxY = maxY;
  return true;
}

// Returns false when the feature is dropped; a kept feature's parts and tags are at the
// end of the scratch, described by `slot`.
bool decodeFeature(Reader r, MvtFeature& f, LayerFill& fill, FeatureSlot& slot) {
  Range tags{0, 0};
  Range geometry{0, 0};
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    switch (tag) {
      case 0x08:
        f.id = static_cast<std::int64_t>(r.readVarint());
        break;
      case 0x12:
        tags = r.readPackedRange();
        break;
      case 0x18: {
        const std::uint64_t t = r.readVarint();
        f.type = t <= 3 ? static_cast<MvtGeomType>(t) : MvtGeomType::unknown;
        break;
      }
      case 0x22:
        geometry = r.readPackedRange();
        break;
      default:
        r.skip(tag & 7);
    }
  }
  if (f.type == MvtGeomType::unknown || geometry.begin == geometry.end) return false;
  const std::uint8_t* data = r.data();
  slot.firstPart = fill.parts;
  if (!decodeGeometry(f, data + geometry.begin, data + geometry.end, fill)) return false;
  slot.partCount = fill.parts - slot.firstPart;

  // At most one value per byte.
  ensureSize(t_tags, fill.tags + (tags.end - tags.begin));
  const std::uint8_t* p = data + tags.begin;
  const std::uint8_t* const tagsEnd = data + tags.end;
  std::uint32_t* out = t_tags.data() + fill.tags;
  std::size_t tagCount = 0;
  while (p != tagsEnd) out[tagCount++] = nextPacked(p);
  slot.firstTag = fill.tags;
  slot.tagCount = tagCount;
  fill.tags += tagCount;
  return true;
}

// Returns false when the layer is unusable and must be left out.
bool decodeLayer(Reader r, MvtLayer& layer, std::vector<QString>& warnings) {
  std::vector<Range>& featureRanges = t_featureRanges;
  std::vector<MvtValue>& values = t_values;
  featureRanges.clear();
  values.clear();
  std::vector<QString>& keys = t_keys;
  keys.clear();
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    switch (tag) {
      case 0x0A:
        layer.name = r.readString();
        break;
      case 0x12: {
        const Reader fr = r.readMessage();
        featureRanges.push_back(Range{fr.position(), fr.end()});
        break;
      }
      case 0x1A:
        keys.push_back(r.readString());
        break;
      case 0x22:
        values.push_back(decodeValue(r.readMessage()));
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
  layer.keys.reserve(keys.size());
  for (QString& k : keys) layer.keys.push_back(std::move(k));
  keys.clear();
  layer.values.reserve(values.size());
  for (MvtValue& v : values) layer.values.push_back(std::move(v));
  values.clear();

  const std::uint8_t* data = r.data();
  LayerFill fill;
  std::vector<FeatureSlot>& kept = t_slots;
  kept.clear();
  layer.features.reserve(featureRanges.size());
  for (const Range& range : featureRanges) {
    MvtFeature f;
    FeatureSlot slot;
    if (decodeFeature(Reader(data, range.begin, range.end), f, fill, slot)) {
      layer.features.push_back(f);
      kept.push_back(slot);
    }
  }
  // One exactly sized copy of the layer's geometry and tags, shared by its features.
  ensureSize(t_starts, fill.parts + 1);
  t_starts[fill.parts] = fill.coords;
  auto store = std::make_shared<MvtLayerData>();
  BlockFiller blocks(*store);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const FeatureSlot& s = kept[i];
    MvtFeature& f = layer.features[i];
    const std::size_t first = t_starts[s.firstPart];
    const std::size_t floats = t_starts[s.firstPart + s.partCount] - first;
    float* coords = blocks.take<float>(floats);
    std::memcpy(coords, t_coords.data() + first, floats * sizeof(float));
    std::size_t* starts = blocks.take<std::size_t>(s.partCount + 1);
    for (std::size_t k = 0; k <= s.partCount; ++k) starts[k] = t_starts[s.firstPart + k] - first;
    std::uint32_t* tags = blocks.take<std::uint32_t>(s.tagCount);
    if (s.tagCount) std::memcpy(tags, t_tags.data() + s.firstTag, s.tagCount * sizeof(std::uint32_t));
    f.parts = MvtPartList(coords, starts, s.partCount);
    f.tags = std::span<const std::uint32_t>(tags, s.tagCount);
  }
  layer.data = std::move(store);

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
