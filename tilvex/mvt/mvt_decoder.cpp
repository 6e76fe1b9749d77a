#include "tilvex/mvt/mvt_decoder.h"

#include "tilvex/core/buffer_pool.h"
#include "tilvex/mvt/mvt_geometry.h"
#include "tilvex/mvt/mvt_reader.h"
#include "tilvex/mvt/mvt_text.h"
#include "tilvex/mvt/mvt_value_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

MvtProperties MvtFeature::properties(const MvtLayer& layer) const {
  if (tagsPlain && layer.keysDistinct) return MvtProperties(&layer, tags);
  // One pair per key text, in first-seen order, each with the key's last value.
  std::vector<std::uint32_t> pairs;
  pairs.reserve(tags.size() & ~std::size_t(1));
  const std::size_t nk = layer.keys.size();
  const std::size_t nv = layer.values.size();
  for (std::size_t i = 0; i + 1 < tags.size(); i += 2) {
    const std::uint32_t k = tags[i];
    const std::uint32_t v = tags[i + 1];
    if (k >= nk || v >= nv) continue;
    const QString& key = layer.keys[k];
    std::size_t at = 0;
    while (at < pairs.size() && !(pairs[at] == k || (!layer.keysDistinct && layer.keys[pairs[at]] == key))) at += 2;
    if (at == pairs.size()) {
      pairs.push_back(k);
      pairs.push_back(v);
    } else {
      pairs[at + 1] = v;
    }
  }
  return MvtProperties(&layer, std::move(pairs));
}

PropertyMap MvtFeature::decodeProperties(const MvtLayer& layer, const QSet<QString>* wanted) const {
  const MvtProperties properties = this->properties(layer);
  PropertyMap out;
  if (!wanted) out.reserve(properties.size());
  for (const auto& [key, value] : properties) {
    if (!wanted || wanted->contains(key)) out.appendNew(key, value);
  }
  return out;
}

PropertyMap MvtFeature::decodeProperties(const MvtLayer& layer, std::span<const std::uint8_t> keyWanted) const {
  const MvtProperties properties = this->properties(layer);
  const std::span<const std::uint32_t> pairs = properties.indexPairs();
  PropertyMap out;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    // A merged key stands under its first index; any index of the same text says the same.
    if (pairs[i] < keyWanted.size() && keyWanted[pairs[i]]) out.appendNew(layer.keys[pairs[i]], layer.values[pairs[i + 1]]);
  }
  return out;
}

namespace mvt_decoder {

void FormatErrors::fail(const char* message) { throw MvtFormatError(message); }

namespace {

using wire::nextPacked;

// What the tile decoded so far holds, against the kMax…PerTile limits and its table cost limit.
struct TileBudget {
  std::size_t features = 0;
  std::size_t points = 0;
  std::size_t tableCost = 0;
  std::size_t tableCostLimit = 0;
};

// Ends the decode of a tile over a limit; decodeMvt turns it into a warning.
struct TileOverLimit {
  QString warning;
};

[[noreturn]] void overLimit(const char* what, std::size_t limit) {
  throw TileOverLimit{QStringLiteral("Vector tile holds more than %1 %2; tile dropped").arg(limit).arg(QLatin1String(what))};
}

[[noreturn]] [[gnu::noinline]] void overTableCost(const TileBudget& budget) {
  throw TileOverLimit{
      QStringLiteral("Vector tile's keys and values would take more than %1 bytes of memory; tile dropped")
          .arg(budget.tableCostLimit)};
}

// Counts one table entry costing `cost` bytes against the tile's table cost limit.
inline void countTableEntry(TileBudget& budget, std::size_t cost) {
  budget.tableCost += cost;
  if (budget.tableCost > budget.tableCostLimit) [[unlikely]]
    overTableCost(budget);
}

// Per-thread scratch, grown as needed and trimmed back after a huge tile: the part offsets
// of the feature being decoded, the feature, key and value messages of the layer being
// decoded, and marks per key. Points and tag pairs go straight into the MvtLayerData.
constexpr std::size_t kInitialStarts = 64;
struct Scratch {
  std::vector<std::uint32_t> starts = std::vector<std::uint32_t>(kInitialStarts);
  std::vector<Range> featureRanges;
  // Byte ranges of the layer's key and value messages, decoded after its last field.
  std::vector<Range> keyRanges;
  std::vector<Range> valueRanges;
  // Open-addressed key indices, for telling whether a layer's keys are distinct.
  std::vector<std::uint32_t> keySlots;
  // Per key index of the layer: the feature that last used it (see plainTags).
  std::vector<std::uint32_t> keyUse;
  // The varints of the geometry being decoded (see readGeometry).
  std::vector<std::uint32_t> varints;
};
// Looked up once per tile: each thread-local access from the shared library is a call.
[[gnu::noinline]] Scratch& threadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// A scratch buffer holding more than this after a tile goes back to its first size.
constexpr std::size_t kScratchKeepBytes = 4u * 1024u * 1024u;

template <typename T>
std::size_t bytesOf(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

template <typename T>
void trim(std::vector<T>& v, std::size_t initial) {
  if (bytesOf(v) > kScratchKeepBytes) std::vector<T>(initial).swap(v);
}

void trimScratch(Scratch& s) {
  trim(s.starts, kInitialStarts);
  trim(s.featureRanges, 0);
  trim(s.keyRanges, 0);
  trim(s.valueRanges, 0);
  trim(s.keySlots, 0);
  trim(s.keyUse, 0);
  trim(s.varints, 0);
}

// Whether no two of `keys` hold the same text.
bool distinctTexts(const std::vector<QString>& keys, std::vector<std::uint32_t>& table) {
  const std::size_t n = keys.size();
  if (n <= 24) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (keys[i].size() == keys[j].size() && keys[i] == keys[j]) return false;
      }
    }
    return true;
  }
  const std::size_t mask = std::bit_ceil(2 * n) - 1;
  constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
  table.assign(mask + 1, kEmpty);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t h = std::size_t(qHash(keys[i])) & mask;
    for (; table[h] != kEmpty; h = (h + 1) & mask) {
      if (keys[table[h]] == keys[i]) return false;
    }
    table[h] = std::uint32_t(i);
  }
  return true;
}

// Appends to a scratch vector used up to `n` (its size is only its room).
template <typename T>
[[gnu::always_inline]] inline void pushScratch(std::vector<T>& v, std::size_t& n, const T& x) {
  if (n == v.size()) ensureSize(v, n + 1);
  v[n++] = x;
}

// Hands out 8-byte aligned arrays from blocks owned by `data`: a first block of about
// `firstBlock` bytes, then blocks of 64 KB; an array larger than a block gets a block
// of its own.
class BlockFiller {
 public:
  BlockFiller(MvtLayerData& data, std::size_t firstBlock) : data_(data), nextBlock_(firstBlock) {}

  template <typename T>
  T* take(std::size_t count) {
    T* out = room<T>(count);
    commit<T>(count);
    return out;
  }

  // Room for up to `count` values, of which the caller then keeps the first few with
  // commit().
  template <typename T>
  T* room(std::size_t count) {
    static_assert(alignof(T) <= 8 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8);
    const std::size_t bytes = (count * sizeof(T) + 7) & ~std::size_t(7);
    if (bytes > left_) newBlock(bytes);
    // Byte storage: the arrays come into being as the caller writes them.
    return reinterpret_cast<T*>(next_);
  }
  template <typename T>
  void commit(std::size_t count) {
    const std::size_t bytes = (count * sizeof(T) + 7) & ~std::size_t(7);
    next_ += bytes;
    left_ -= bytes;
  }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  [[gnu::noinline]] void newBlock(std::size_t bytes) {
    const std::size_t size = buffer_pool::roundedSize(std::max(bytes, nextBlock_));
    nextBlock_ = kBlockBytes;
    // Noted before it is taken, so a failed take leaves nothing to give back.
    MvtLayerData::Block& block = data_.blocks.emplace_back(MvtLayerData::Block{nullptr, size});
    block.bytes = static_cast<std::byte*>(buffer_pool::take(size));
    next_ = block.bytes;
    left_ = size;
  }

  MvtLayerData& data_;
  std::size_t nextBlock_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
};

// What the features of the layer being decoded share.
struct LayerFill {
  LayerFill(Scratch& s, TileBudget& b, const std::uint8_t* limit, std::size_t keys, std::size_t values)
      : scratch(s), budget(b), readLimit(limit), keyCount(keys), valueCount(values) {
    scratch.keyUse.assign(keys, 0);
  }
  Scratch& scratch;
  TileBudget& budget;
  // The end of the layer's bytes: packed fields may be read ahead up to here.
  const std::uint8_t* readLimit;
  std::size_t keyCount;
  std::size_t valueCount;
  // Counts the features whose tags were looked at (the marks in scratch.keyUse).
  std::uint32_t serial = 0;
  // How geometry is read (see readGeometry).
  GeometryForm geometry;
};

// Decodes the command varints in [p, end) straight into the layer's storage and sets the
// feature's parts and bounding box. Returns false when the feature is dropped.
bool decodeGeometry(MvtFeature& f, const std::uint8_t* p, const std::uint8_t* const end, LayerFill& fill,
                    BlockFiller& blocks) {
  // A point takes at least two bytes; one point past the tile's limit is enough to see
  // it crossed.
  const std::size_t maxPoints =
      std::min(std::size_t(end - p) / 2 + 1, kMaxPointsPerTile - fill.budget.points + 1);
  GeometryOut g;
  // Room for a last whole block of four points past the feature's (see readGeometry).
  g.floats = blocks.room<float>(2 * maxPoints + 6);
  // Room for the first eight part offsets to be copied whole.
  ensureSize(fill.scratch.starts, std::max<std::size_t>(maxPoints + 1, 8));
  g.starts = fill.scratch.starts.data();
  const bool kept = readGeometry(f.type, p, end, fill.readLimit, maxPoints, fill.geometry, fill.scratch.varints, g, f);
  fill.budget.points += g.points;
  if (fill.budget.points > kMaxPointsPerTile) overLimit("points", kMaxPointsPerTile);
  if (!kept) return false;
  blocks.commit<float>(g.floatCount);
  // Most features have a few parts: the first eight offsets are copied whole, without a call.
  const std::size_t startCount = g.partCount + 1;
  std::uint32_t* const partStarts = blocks.room<std::uint32_t>(std::max<std::size_t>(startCount, 8));
  std::memcpy(partStarts, g.starts, 8 * sizeof(std::uint32_t));
  if (startCount > 8) std::memcpy(partStarts + 8, g.starts + 8, (startCount - 8) * sizeof(std::uint32_t));
  blocks.commit<std::uint32_t>(startCount);
  f.parts = MvtPartList(g.floats, partStarts, g.partCount);
  return true;
}

// Whether the feature's tag pairs can be read as they are: each within the tables and
// no key index twice.
bool plainTags(const std::uint32_t* tags, std::size_t count, LayerFill& fill) {
  std::uint32_t* const use = fill.scratch.keyUse.data();
  const std::uint32_t serial = ++fill.serial;
  const std::size_t nk = fill.keyCount, nv = fill.valueCount;
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const std::uint32_t k = tags[i], v = tags[i + 1];
    if (k >= nk || v >= nv || use[k] == serial) return false;
    use[k] = serial;
  }
  return true;
}

// Returns false when the feature is dropped; a kept feature's parts and tags lie in the
// layer's storage.
bool decodeFeature(Reader r, MvtFeature& f, LayerFill& fill, BlockFiller& blocks) {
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
  if (!decodeGeometry(f, data + geometry.begin, data + geometry.end, fill, blocks)) return false;

  // Straight into the layer's storage: at most one value per byte, and room for a last
  // sixteen-wide store.
  std::uint32_t* const out = blocks.room<std::uint32_t>(tags.end - tags.begin + 16);
  const std::uint8_t* p = data + tags.begin;
  const std::uint8_t* const tagsEnd = data + tags.end;
  std::size_t tagCount = 0;
  while (p != tagsEnd) {
    // Most indices take one byte: runs of them are widened sixteen at a time (all
    // sixteen are stored, those past the run are overwritten later).
#if defined(__SSE2__)
    if (fill.readLimit - p >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i zero = _mm_setzero_si128();
      const __m128i lo = _mm_unpacklo_epi8(chunk, zero);
      const __m128i hi = _mm_unpackhi_epi8(chunk, zero);
      __m128i* o = reinterpret_cast<__m128i*>(out + tagCount);
      _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, zero));
      const unsigned high = unsigned(_mm_movemask_epi8(chunk));
      std::size_t run = high ? std::size_t(__builtin_ctz(high)) : 16;
      run = std::min(run, std::size_t(tagsEnd - p));
      tagCount += run;
      p += run;
      if (p == tagsEnd) break;
      if (run == 16) continue;
    } else
#endif
    if (tagsEnd - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (!(word & 0x8080808080808080ull)) {
        for (int k = 0; k < 8; ++k) out[tagCount + k] = p[k];
        tagCount += 8;
        p += 8;
        continue;
      }
    }
    out[tagCount++] = nextPacked(p);
  }
  blocks.commit<std::uint32_t>(tagCount);
  f.tags = std::span<const std::uint32_t>(out, tagCount);
  f.tagsPlain = plainTags(out, tagCount, fill);
  return true;
}

// Returns false when the layer is unusable and must be left out.
bool decodeLayer(Reader r, MvtLayer& layer, std::vector<QString>& warnings, TileBudget& budget, Scratch& scratch,
                 const GeometryForm& geometry) {
  std::vector<Range>& featureRanges = scratch.featureRanges;
  std::vector<Range>& keyRanges = scratch.keyRanges;
  std::vector<Range>& valueRanges = scratch.valueRanges;
  std::size_t featureCount = 0, keyCount = 0, valueCount = 0, valueBytes = 0;
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    switch (tag) {
      case 0x0A:
        layer.name = r.readString();
        break;
      case 0x12: {
        const Reader fr = r.readMessage();
        if (++budget.features > kMaxFeaturesPerTile) overLimit("features", kMaxFeaturesPerTile);
        pushScratch(featureRanges, featureCount, Range{fr.position(), fr.end()});
        break;
      }
      case 0x1A: {
        const Range k = r.readStringRange();
        countTableEntry(budget, keyCost(k.end - k.begin));
        pushScratch(keyRanges, keyCount, k);
        break;
      }
      case 0x22: {
        const Reader vr = r.readMessage();
        countTableEntry(budget, valueCost(vr.end() - vr.position()));
        pushScratch(valueRanges, valueCount, Range{vr.position(), vr.end()});
        valueBytes += vr.end() - vr.position();
        // Value messages come in runs of short ones.
        r.shortFieldRun(0x22, [&](Range v) {
          countTableEntry(budget, valueCost(v.end - v.begin));
          pushScratch(valueRanges, valueCount, v);
          valueBytes += v.end - v.begin;
        });
        break;
      }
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
  // The tables, in file order, straight into the layer.
  {
    const std::uint8_t* bytes = r.data();
    TextBlocks texts(bytes + r.end());
    layer.keys.reserve(keyCount);
    for (std::size_t i = 0; i < keyCount; ++i) {
      const Range& k = keyRanges[i];
      layer.keys.push_back(texts.make(bytes + k.begin, k.end - k.begin));
    }
    layer.keysDistinct = distinctTexts(layer.keys, scratch.keySlots);
    ValueTableBuilder::build(layer.values, bytes, valueRanges.data(), valueCount, valueBytes, texts);
  }

  const std::uint8_t* data = r.data();
  LayerFill fill(scratch, budget, data + r.end(), layer.keys.size(), layer.values.size());
  fill.geometry = geometry;
  auto store = std::make_shared<MvtLayerData>();
  // A feature asks for room for a float per byte of its geometry, and uses about half.
  BlockFiller blocks(*store, std::clamp<std::size_t>(4 * (r.end() - r.position()), 1024, 64 * 1024));
  layer.features = MvtFeatureList(featureCount);
  for (std::size_t i = 0; i < featureCount; ++i) {
    const Range& range = featureRanges[i];
    MvtFeature& f = layer.features.emplace();
    if (!decodeFeature(Reader(data, range.begin, range.end), f, fill, blocks)) layer.features.popBack();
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

std::size_t scratchBytes() {
  const Scratch& s = threadScratch();
  return bytesOf(s.starts) + bytesOf(s.featureRanges) + bytesOf(s.keyRanges) + bytesOf(s.valueRanges) +
         bytesOf(s.keySlots) + bytesOf(s.keyUse) + bytesOf(s.varints);
}

MvtTile decodeMvt(const std::uint8_t* data, std::size_t size, const DecodeOptions& options) {
  if (options.onDecode) options.onDecode();
  // A rare huge tile does not keep the scratch it needed alive afterwards.
  Scratch& scratch = threadScratch();
  struct Trim {
    Scratch& scratch;
    ~Trim() { trimScratch(scratch); }
  } trimAfter{scratch};
  MvtTile tile;
  TileBudget budget;
  budget.tableCostLimit = tableCostLimit(size);
  Reader r(data, 0, size);
  const GeometryForm geometry = geometryForm(options);
  try {
    while (!r.atEnd()) {
      const std::uint64_t tag = r.readVarint();
      if (tag == 0x1A) {
        MvtLayer layer;
        if (decodeLayer(r.readMessage(), layer, tile.warnings, budget, scratch, geometry))
          tile.layers.push_back(std::move(layer));
      } else {
        r.skip(tag & 7);
      }
    }
  } catch (TileOverLimit& over) {
    tile.layers.clear();
    tile.warnings.push_back(std::move(over.warning));
    tile.overLimit = true;
  }
  return tile;
}

MvtTile decodeMvt(const QByteArray& bytes, const DecodeOptions& options) {
  return decodeMvt(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), options);
}

}  // namespace mvt_decoder

MvtLayerData::~MvtLayerData() {
  for (const Block& b : blocks) buffer_pool::give(b.bytes, b.size);
}

MvtFeatureList::MvtFeatureList(std::size_t capacity)
    : items_(capacity ? static_cast<MvtFeature*>(buffer_pool::take(capacity * sizeof(MvtFeature))) : nullptr),
      capacity_(capacity) {}

MvtFeatureList::~MvtFeatureList() {
  for (std::size_t i = 0; i < size_; ++i) items_[i].~MvtFeature();
  buffer_pool::give(items_, capacity_ * sizeof(MvtFeature));
}

}  // namespace tilvex
