#include "tilvex/mvt/mvt_decoder.h"

#include "tilvex/core/buffer_pool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#include <tmmintrin.h>
#define TILVEX_SHUFFLE_VARINTS 1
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
namespace {

std::atomic<DecodeHook> g_hook{nullptr};
std::atomic<bool> g_scalarGeometry{false};
std::atomic<bool> g_narrowVarints{false};

[[noreturn]] void fail(const char* message) { throw MvtFormatError(message); }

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
struct Range {
  std::size_t begin;
  std::size_t end;
};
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
  // The varints of the geometry being decoded (see unpackVarints).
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

template <typename T>
inline void ensureSize(std::vector<T>& v, std::size_t needed) {
  if (v.size() >= needed) return;
  std::size_t len = v.empty() ? 64 : v.size();
  while (len < needed) len *= 2;
  v.resize(len);
}

// Appends to a scratch vector used up to `n` (its size is only its room).
template <typename T>
[[gnu::always_inline]] inline void pushScratch(std::vector<T>& v, std::size_t& n, const T& x) {
  if (n == v.size()) ensureSize(v, n + 1);
  v[n++] = x;
}

// The next varint of a validated packed field (its last byte ends a varint), modulo 2^32.
inline std::uint32_t nextPacked(const std::uint8_t*& p) {
  std::uint32_t b = *p++;
  if (b < 0x80) return b;
  std::uint64_t v = b & 0x7f;
  b = *p++;
  if (b < 0x80) return static_cast<std::uint32_t>(v | (b << 7));  // most indices and deltas
  v |= std::uint64_t(b & 0x7f) << 7;
  unsigned shift = 14;
  for (;;) {
    b = *p++;
    if (shift < 64) v |= std::uint64_t(b & 0x7f) << shift;
    shift += 7;
    if (b < 0x80) break;
  }
  return static_cast<std::uint32_t>(v);
}

// A varint read from `pos` on, and where the next field starts.
struct VarintAt {
  std::uint64_t value;
  std::size_t next;
};
[[gnu::noinline]] VarintAt longVarint(const std::uint8_t* data, std::size_t pos, const std::size_t end) {
  std::uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos >= end) fail("truncated varint");
    const std::uint8_t b = data[pos++];
    // The tenth group contributes bit 63 only; higher bits fall off (modulo 2^64).
    result |= std::uint64_t(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) return {result, pos};
  }
  fail("varint too long");
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t pos, std::size_t end) : data_(data), pos_(pos), end_(end) {}

  bool atEnd() const { return pos_ >= end_; }
  std::size_t position() const { return pos_; }
  std::size_t end() const { return end_; }

  // Varints of one or two bytes (field keys, most lengths) are read in place; the reader
  // then stays in registers where it is used.
  [[gnu::always_inline]] std::uint64_t readVarint() {
    if (pos_ < end_) {
      const std::uint32_t b0 = data_[pos_];
      if (b0 < 0x80) {
        ++pos_;
        return b0;
      }
      if (end_ - pos_ >= 2 && data_[pos_ + 1] < 0x80) {
        const std::uint32_t b1 = data_[pos_ + 1];
        pos_ += 2;
        return (b0 & 0x7f) | (b1 << 7);
      }
    }
    const VarintAt v = longVarint(data_, pos_, end_);
    pos_ = v.next;
    return v.value;
  }

  // A length that must fit in what is left; `message` names the failure.
  [[gnu::always_inline]] std::size_t readLength(const char* message) {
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

  // A length-delimited text left undecoded: its byte range.
  Range readStringRange() {
    const std::size_t len = readLength("truncated string");
    const Range out{pos_, pos_ + len};
    pos_ += len;
    return out;
  }

  // Steps over a run of fields `tag` (a one-byte field key of a length-delimited
  // field) whose lengths take one byte, handing each field's byte range to `take`;
  // stops before anything else. Bounds are checked as readMessage() checks them.
  template <typename Take>
  void shortFieldRun(std::uint8_t tag, Take&& take) {
    while (end_ - pos_ >= 2 && data_[pos_] == tag && data_[pos_ + 1] < 0x80 &&
           std::size_t(data_[pos_ + 1]) <= end_ - pos_ - 2) {
      const std::size_t begin = pos_ + 2;
      pos_ = begin + data_[pos_ + 1];
      take(Range{begin, pos_});
    }
  }

  [[gnu::always_inline]] Reader readMessage() {
    const std::size_t len = readLength("truncated message");
    Reader sub(data_, pos_, pos_ + len);
    pos_ += len;
    return sub;
  }

  // Checks a packed varint field and steps past it; returns its byte range. Every
  // varint ends inside the field exactly when the field's last byte ends one.
  [[gnu::always_inline]] Range readPackedRange() {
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

// Units of room past a text's own that decodeUtf8 may scribble on.
constexpr qsizetype kUtf8Slack = 16;

// Decodes well-formed UTF-8 into `out` (room for `len` + kUtf8Slack units); returns the
// number of UTF-16 units written, or -1 at the first ill-formed sequence. Bytes up to
// `readLimit` (at or past the text's end) may be read, never used.
qsizetype decodeUtf8(const std::uint8_t* p, std::size_t len, const std::uint8_t* readLimit, char16_t* out) {
  const std::uint8_t* const end = p + len;
  char16_t* o = out;
  auto continuation = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
  while (p != end) {
#if defined(__SSE2__)
    // Runs of ASCII, sixteen bytes at a time: all sixteen are widened and stored, the
    // ones past the run (or the text) are overwritten or left in the slack.
    while (p != end && readLimit - p >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(chunk, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(chunk, zero));
      const unsigned high = unsigned(_mm_movemask_epi8(chunk));
      std::size_t ascii = high ? std::size_t(__builtin_ctz(high)) : 16;
      ascii = std::min(ascii, std::size_t(end - p));
      p += ascii;
      o += ascii;
      if (ascii != 16) break;
    }
    if (p == end) break;
#endif
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) o[k] = char16_t(p[k]);
      p += 8;
      o += 8;
    }
    if (p == end) break;
    const std::uint8_t b = *p;
    const std::size_t left = std::size_t(end - p);
    if (b < 0x80) {
      *o++ = char16_t(b);
      ++p;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (left < 2 || !continuation(p[1])) return -1;
      *o++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (left < 3 || !continuation(p[1]) || !continuation(p[2])) return -1;
      if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return -1;  // overlong, surrogate
      *o++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return -1;
      if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) return -1;  // overlong, past U+10FFFF
      const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                         char32_t(p[3] & 0x3F);
      *o++ = QChar::highSurrogate(c);
      *o++ = QChar::lowSurrogate(c);
      p += 4;
    } else {
      return -1;
    }
  }
  return o - out;
}

// Empty texts, and texts that Qt starts by dropping a byte order mark from, are left
// to Qt, so they come out as Qt makes them.
inline bool ownDecoding(const std::uint8_t* bytes, std::size_t len) {
  return len != 0 && !(bytes[0] == 0xEF && len >= 3 && bytes[1] == 0xBB && bytes[2] == 0xBF);
}

[[gnu::noinline]] QString qtText(const std::uint8_t* bytes, std::size_t len) {
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(len));
}

// Writes the UTF-16 of `len` bytes at `out` (room for len + kUtf8Slack units); returns
// the units written or -1 for ill-formed UTF-8. Bytes up to `readLimit` may be read.
[[gnu::always_inline]] inline qsizetype writeUtf16(const std::uint8_t* bytes, std::size_t len,
                                                   const std::uint8_t* readLimit, char16_t* out) {
#if defined(__SSE2__)
  // Most texts are short and plain ASCII: one sixteen-byte widening.
  if (len <= 16 && readLimit - bytes >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    if (!(unsigned(_mm_movemask_epi8(chunk)) & ((1u << len) - 1))) {
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk, zero));
      return qsizetype(len);
    }
  }
#endif
  return decodeUtf8(bytes, len, std::max(readLimit, bytes + len), out);
}

// The text of the `n` units at `at` inside `block`, null-terminated here. A second view
// into the block: it holds a reference, like any copy of a string.
inline QString shareText(QString::DataPointer& block, char16_t* at, qsizetype n) {
  at[n] = u'\0';
  block.d_ptr()->ref();
  return QString(QString::DataPointer(block.d_ptr(), at, n));
}

// Makes the texts of a layer's tables out of a few shared blocks of UTF-16 instead of
// one allocation per text. A text keeps its block alive, so blocks stay small (a text
// kept long after its tile pins at most one block). Ill-formed UTF-8 takes Qt's own
// decoder, which puts U+FFFD in place of the bad bytes; the result is always what
// QString::fromUtf8 makes of the bytes.
class TextBlocks {
 public:
  // `readLimit`: how far past the text its buffer may be read (see decodeUtf8).
  explicit TextBlocks(const std::uint8_t* readLimit) : readLimit_(readLimit) {}

  [[gnu::always_inline]] inline QString make(const std::uint8_t* bytes, std::size_t len) {
    if (!ownDecoding(bytes, len)) return qtText(bytes, len);
    // UTF-16 never takes more units than UTF-8 bytes; the decoder's slack covers the
    // terminating null.
    const qsizetype need = qsizetype(len) + kUtf8Slack;
    if (need > left_) newBlock(need);
    const qsizetype n = writeUtf16(bytes, len, readLimit_, next_);
    if (n < 0) return qtText(bytes, len);
    QString text = shareText(block_, next_, n);
    next_ += n + 1;
    left_ -= n + 1;
    return text;
  }

 private:
  static constexpr qsizetype kBlockChars = 4096;

  [[gnu::noinline]] void newBlock(qsizetype need) {
    QString block(std::max(need, kBlockChars), Qt::Uninitialized);
    block_ = block.data_ptr();
    next_ = block_.data();
    left_ = block_.size;
  }

  const std::uint8_t* readLimit_;
  QString::DataPointer block_;
  char16_t* next_ = nullptr;
  qsizetype left_ = 0;
};

// Any value message, field by field, into `value` (none).
[[gnu::noinline]] void decodeValueFields(Reader r, TextBlocks& texts, MvtValue& value) {
  const std::uint8_t* data = r.data();
  while (!r.atEnd()) {
    const std::uint64_t tag = r.readVarint();
    switch (tag) {
      case 0x0A: {
        const Range text = r.readStringRange();
        value = texts.make(data + text.begin, text.end - text.begin);
        break;
      }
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
}

// A value table keeps the bytes of its undecoded texts; a text's length byte lies at
// some offset of them, and its UTF-16 goes to the same offset of the table's units when
// first read (a text takes at most as many units as its bytes). The units come in blocks
// so that a text kept long after its tile pins one block, not the whole table: block b
// holds the texts whose bytes start in [b·4096, (b + 1)·4096) and has room past its end
// for the longest text the table leaves undecoded.
constexpr std::size_t kRoomBlockChars = 4096;
constexpr unsigned kRoomBlockShift = 12;
static_assert(kRoomBlockChars == std::size_t(1) << kRoomBlockShift);
constexpr std::size_t kLongestUndecoded = 127;

// The start of a value table's memory; the arrays follow it.
struct ValueTableHeader {
  std::size_t memoryBytes;  // as taken from the buffer pool
  std::size_t blockCount;
  std::uint32_t* textAt;  // per entry: where an undecoded text's length byte lies
  QString::DataPointer* blocks;
  const std::uint8_t* bytes;
  const std::uint8_t* bytesLimit;  // end of the bytes' room: wide reads may go up to here
};

template <typename T>
std::size_t aligned(std::size_t offset) {
  return (offset + alignof(T) - 1) & ~(alignof(T) - 1);
}

// The scalar value messages of one field, read without the general loop; false for any
// other message.
inline bool scalarValue(const std::uint8_t* data, const Range& r, MvtValue* out) {
  const std::uint8_t* p = data + r.begin;
  const std::size_t size = r.end - r.begin;
  switch (size ? p[0] : 0) {
    case 0x15:
      if (size != 5) return false;
      float f;
      std::memcpy(&f, p + 1, 4);
      new (out) MvtValue(double(f));
      return true;
    case 0x19:
      if (size != 9) return false;
      double d;
      std::memcpy(&d, p + 1, 8);
      new (out) MvtValue(d);
      return true;
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38: {
      // A varint of at most nine bytes that ends the message.
      if (size < 2 || size > 10 || (p[size - 1] & 0x80)) return false;
      std::uint64_t v = 0;
      for (std::size_t k = 1; k < size; ++k) {
        if (k + 1 < size && !(p[k] & 0x80)) return false;
        v |= std::uint64_t(p[k] & 0x7f) << (7 * (k - 1));
      }
      if (p[0] == 0x38) {
        new (out) MvtValue(v != 0);
      } else if (p[0] == 0x30) {
        new (out) MvtValue(zigzag64(v));
      } else {
        new (out) MvtValue(static_cast<std::int64_t>(v));
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Fills a value table: plain texts are left as bytes to be decoded when first read,
// everything else is decoded now (a malformed message throws here).
class ValueTableBuilder {
 public:
  // `ranges`: the value messages in file order; `messageBytes`: the sum of their sizes.
  static void build(MvtValueTable& table, const std::uint8_t* data, const Range* ranges, std::size_t count,
                    std::size_t messageBytes, TextBlocks& texts) {
    if (count == 0) return;
    // The usual table lies in one run of the layer: copied whole. Anything else has its
    // texts copied one by one.
    const std::size_t spanBegin = ranges[0].begin;
    const std::size_t span = ranges[count - 1].end - spanBegin;
    const bool wholeRun = span <= 2 * messageBytes + 64;
    const std::size_t rawBytes = wholeRun ? span : messageBytes;
    const std::size_t blocks = (rawBytes >> kRoomBlockShift) + 1;

    const std::size_t valuesAt = aligned<MvtValue>(sizeof(ValueTableHeader));
    const std::size_t textAt = aligned<std::uint32_t>(valuesAt + count * sizeof(MvtValue));
    const std::size_t blocksAt = aligned<QString::DataPointer>(textAt + count * sizeof(std::uint32_t));
    const std::size_t statesAt = blocksAt + blocks * sizeof(QString::DataPointer);
    const std::size_t bytesAt = statesAt + count;
    const std::size_t total = bytesAt + rawBytes + 16;
    static_assert(sizeof(std::atomic<std::uint8_t>) == 1 && std::atomic<std::uint8_t>::is_always_lock_free);

    std::byte* memory = static_cast<std::byte*>(buffer_pool::take(total));
    auto* header = new (memory) ValueTableHeader{};
    header->memoryBytes = total;
    auto* states = reinterpret_cast<std::atomic<std::uint8_t>*>(memory + statesAt);
    std::memset(static_cast<void*>(states), MvtValueTable::kRaw, count);
    // The table owns the memory from here on: a throw below frees it.
    table.memory_ = memory;
    table.values_ = reinterpret_cast<MvtValue*>(memory + valuesAt);
    table.states_ = states;
    table.size_ = count;

    auto* at = reinterpret_cast<std::uint32_t*>(memory + textAt);
    header->textAt = at;
    header->blocks = reinterpret_cast<QString::DataPointer*>(memory + blocksAt);
    auto* bytes = reinterpret_cast<std::uint8_t*>(memory + bytesAt);
    header->bytes = bytes;
    header->bytesLimit = bytes + rawBytes + 16;
    std::memset(bytes + rawBytes, 0, 16);
    for (; header->blockCount < blocks; ++header->blockCount) {
      QString block(qsizetype(kRoomBlockChars + kLongestUndecoded + 1), Qt::Uninitialized);
      new (header->blocks + header->blockCount) QString::DataPointer(block.data_ptr());
    }
    if (wholeRun) std::memcpy(bytes, data + spanBegin, span);

    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Range& r = ranges[i];
      const std::uint8_t* m = data + r.begin;
      // The usual message: one short text field and nothing else.
      if (r.end - r.begin >= 2 && m[0] == 0x0A && m[1] <= kLongestUndecoded && r.begin + 2 + m[1] == r.end &&
          ownDecoding(m + 2, m[1])) {
        if (wholeRun) {
          at[i] = std::uint32_t(r.begin + 1 - spanBegin);
        } else {
          at[i] = raw;
          std::memcpy(bytes + raw, m + 1, std::size_t(m[1]) + 1);
          raw += std::uint32_t(m[1]) + 1;
        }
        continue;
      }
      MvtValue* value = table.values_ + i;
      if (scalarValue(data, r, value)) {
        states[i].store(MvtValueTable::kReadyPlain, std::memory_order_relaxed);
      } else {
        new (value) MvtValue();
        states[i].store(MvtValueTable::kReady, std::memory_order_relaxed);
        decodeValueFields(Reader(data, r.begin, r.end), texts, *value);
      }
    }
  }

  // The text of entry i, which build() left undecoded.
  static QString text(const std::byte* memory, std::size_t i) {
    const auto* header = reinterpret_cast<const ValueTableHeader*>(memory);
    const std::uint32_t offset = header->textAt[i];
    const std::uint8_t* at = header->bytes + offset;
    const std::size_t len = at[0];
    // Decoded aside, then copied into the text's own room: the wide stores never touch
    // a neighbour that another thread may be writing.
    char16_t scratch[kLongestUndecoded + kUtf8Slack + 1];
    const qsizetype n = writeUtf16(at + 1, len, header->bytesLimit, scratch);
    if (n < 0) return qtText(at + 1, len);
    QString::DataPointer& block = header->blocks[offset >> kRoomBlockShift];
    char16_t* out = block.data() + (offset & (kRoomBlockChars - 1));
    std::memcpy(out, scratch, std::size_t(n) * sizeof(char16_t));
    return shareText(block, out, n);
  }

  static void destroy(std::byte* memory, MvtValue* values, std::atomic<std::uint8_t>* states, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen states at a time: most tables hold few decoded texts.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(states);
    const __m128i ready = _mm_set1_epi8(char(MvtValueTable::kReady));
    for (; i + 16 <= count; i += 16) {
      unsigned hits = unsigned(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i)), ready)));
      while (hits) {
        values[i + unsigned(__builtin_ctz(hits))].~MvtValue();
        hits &= hits - 1;
      }
    }
#endif
    for (; i < count; ++i) {
      if (states[i].load(std::memory_order_relaxed) == MvtValueTable::kReady) values[i].~MvtValue();
    }
    auto* header = reinterpret_cast<ValueTableHeader*>(memory);
    for (std::size_t b = 0; b < header->blockCount; ++b) header->blocks[b].~QArrayDataPointer();
    const std::size_t bytes = header->memoryBytes;
    header->~ValueTableHeader();
    buffer_pool::give(memory, bytes);
  }
};

namespace {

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
  // Geometry is read in two passes (see runCommandValues) rather than by runCommands.
  bool twoPassGeometry = false;
  // The first pass reads 64 bytes at a time (see unpackWideVarints).
  bool wideVarints = false;
};

inline std::int64_t unzigzag(std::uint32_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// The next (dx, dy) pair of a validated packed field ending at `stop`; false, with `q`
// left where it was, when the field does not hold a whole pair (a lone last varint is
// then read as the next command).
[[gnu::always_inline]] inline bool readPair(const std::uint8_t*& q, const std::uint8_t* stop, std::uint32_t& dx,
                                            std::uint32_t& dy) {
  if (stop - q >= 4 && (q[0] & q[1]) < 0x80) {
    // The usual pair: dx of one or two bytes, taken without a branch on its length
    // (lengths mix at random); at least two bytes are left, so dy is whole too.
    const std::uint32_t a0 = q[0], a1 = q[1], more = a0 >> 7;
    dx = (a0 & 0x7f) | ((a1 << 7) & (0u - more));
    q += 1 + more;
    const std::uint32_t c0 = q[0], c1 = q[1];
    if ((c0 & c1) < 0x80) {
      const std::uint32_t moreY = c0 >> 7;
      dy = (c0 & 0x7f) | ((c1 << 7) & (0u - moreY));
      q += 1 + moreY;
    } else {
      dy = nextPacked(q);
    }
    return true;
  }
  if (q == stop) return false;
  const std::uint8_t* r = q;
  dx = nextPacked(r);
  if (r == stop) return false;
  dy = nextPacked(r);
  q = r;
  return true;
}

// Two (dx, dy) pairs read from eight bytes at once, when their four varints take one or
// two bytes each: the bytes' continuation bits select an entry giving the bytes they take
// (bits 0-3; 0 when they are not of that form), where the second, third and fourth start
// (three bits each from bit 4) and which take two bytes (bits 13-16). The next read then
// waits on one table look-up, not on the length of every varint in turn.
struct TwoPairTable {
  std::uint32_t entry[256];
};
constexpr TwoPairTable makeTwoPairTable() {
  TwoPairTable t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned at = 0, starts = 0, two = 0;
    bool fits = true;
    for (unsigned k = 0; k < 4 && fits; ++k) {
      if (at >= 8) {
        fits = false;
        break;
      }
      if (k > 0) starts |= at << (4 + 3 * (k - 1));
      if ((mask >> at) & 1) {
        if (at + 1 >= 8 || ((mask >> (at + 1)) & 1)) fits = false;
        two |= 1u << k;
        at += 2;
      } else {
        at += 1;
      }
    }
    t.entry[mask] = fits ? (at | starts | (two << 13)) : 0;
  }
  return t;
}
constexpr TwoPairTable kTwoPairs = makeTwoPairTable();

// The varint of one or two bytes at byte `at` of `w`.
[[gnu::always_inline]] inline std::uint32_t shortVarint(std::uint64_t w, unsigned at, std::uint32_t two) {
  w >>= 8 * at;
  return std::uint32_t(w & 0x7f) | (std::uint32_t(w >> 1) & 0x3f80u & (0u - two));
}

// One feature's geometry: its kept points back to back, and where each kept part starts
// (one offset per part plus the end).
struct GeometryOut {
  float* floats;          // room for 2 * the most points
  std::uint32_t* starts;  // room for the most points + 1
  std::size_t floatCount = 0;
  std::size_t partCount = 0;
  std::size_t points = 0;  // points read, kept or not (what the tile's limit counts)
};

// The parts of the feature being read, as both geometry readers keep them.
struct OpenParts {
  OpenParts(MvtGeomType type, std::uint32_t* s)
      : minFloats(type == MvtGeomType::point ? 2 : type == MvtGeomType::lineString ? 4 : 6), starts(s) {}
  void start(std::size_t w) {
    open = true;
    partStart = w;
  }
  // Closes the open part; one below the type's least point count is taken back.
  void flush(std::size_t& w) {
    if (!open) return;
    open = false;
    if (w - partStart < minFloats) {
      w = partStart;
    } else {
      starts[parts++] = std::uint32_t(partStart);
    }
  }
  // Ends the feature's geometry: `w` floats kept, `pointsRead` points read; returns `kept`.
  bool finish(GeometryOut& g, std::size_t w, std::size_t pointsRead, bool kept) {
    g.points = pointsRead;
    g.floatCount = w;
    g.partCount = parts;
    starts[parts] = std::uint32_t(w);
    return kept;
  }

  const std::size_t minFloats;
  std::uint32_t* const starts;
  std::size_t parts = 0;
  std::size_t partStart = 0;
  bool open = false;
};

// Runs the commands in [p, end) (bytes up to `readLimit` may be read, never used): a command's count is lowered to the whole pairs left and
// at most `maxPoints` points are read. Returns false when the feature is dropped. The
// first pass (Wide false) writes each point as two 32-bit integers, turned into floats
// afterwards (a conversion per point would chain every point to the one before it), and
// sets `wide` when a coordinate lies past 32 bits, which only a hostile tile holds; the
// pass is then run again with Wide true, writing floats of the 64-bit values.
template <bool Wide>
[[gnu::always_inline]] inline bool runCommands(MvtGeomType type, const std::uint8_t* p, const std::uint8_t* const end,
                                               const std::uint8_t* const readLimit, std::size_t maxPoints,
                                               GeometryOut& g, bool& wide) {
  float* const out = g.floats;
  OpenParts parts(type, g.starts);
  std::size_t w = 0, left = maxPoints;
  std::int64_t x = 0, y = 0;
  std::uint64_t wideBits = 0;
  auto put = [&](std::uint32_t dx, std::uint32_t dy) {
    x += unzigzag(dx);
    y += unzigzag(dy);
    if constexpr (Wide) {
      out[w] = static_cast<float>(x);
      out[w + 1] = static_cast<float>(y);
    } else {
      const std::int32_t xi = static_cast<std::int32_t>(x), yi = static_cast<std::int32_t>(y);
      wideBits |= static_cast<std::uint64_t>(x - xi) | static_cast<std::uint64_t>(y - yi);
      std::memcpy(out + w, &xi, 4);
      std::memcpy(out + w + 1, &yi, 4);
    }
    w += 2;
  };
  auto finish = [&](bool kept) {
    wide = wideBits != 0;
    return parts.finish(g, w, maxPoints - left, kept);
  };

  while (p != end && left != 0) {
    const std::uint32_t c = nextPacked(p);
    const std::uint32_t id = c & 7;
    std::size_t n = c >> 3;
    std::uint32_t dx, dy;
    if (id == 1 && type != MvtGeomType::point) {
      // MoveTo on a line or ring: each pair starts a part of its own.
      for (; n != 0 && left != 0 && readPair(p, end, dx, dy); --n, --left) {
        parts.flush(w);
        parts.start(w);
        put(dx, dy);
      }
    } else if (id == 1 || id == 2) {
      // Points all go to one part; LineTo extends the open part.
      if (!parts.open) {
        if (id == 2) return finish(false);
        parts.start(w);
      }
      n = std::min(n, left);
      std::size_t k = 0;
      while (k < n) {
        // Two points from one eight-byte read while their varints take one or two bytes
        // each and lie within the field: the next read then waits on one load, not four.
        if (n - k >= 2 && readLimit - p >= 8) {
          std::uint64_t word;
          std::memcpy(&word, p, 8);
          // The eight continuation bits, byte k's at bit k.
          const unsigned mask = unsigned((((word >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
          const std::uint32_t e = kTwoPairs.entry[mask];
          const unsigned used = e & 15;
          if (used != 0 && std::size_t(end - p) >= used) {
            put(shortVarint(word, 0, (e >> 13) & 1), shortVarint(word, (e >> 4) & 7, (e >> 14) & 1));
            put(shortVarint(word, (e >> 7) & 7, (e >> 15) & 1), shortVarint(word, (e >> 10) & 7, (e >> 16) & 1));
            p += used;
            k += 2;
            continue;
          }
        }
        if (!readPair(p, end, dx, dy)) break;
        put(dx, dy);
        ++k;
      }
      left -= k;
    } else if (id != 7) {  // ClosePath leaves the ring open until the next MoveTo or the end
      return finish(false);
    }
  }
  parts.flush(w);
  return finish(parts.parts != 0);
}

// ---- geometry read in two passes ---------------------------------------------------------
//
// The fast form reads a feature's geometry field in two passes: first every varint into an
// array of 32-bit values, sixteen bytes at a time through a table of their continuation bits
// and a byte shuffle, then the commands over that array, the points of a run summed two at a
// time. The first pass keeps no point in flight, so nothing waits on the length of each
// varint in turn, and the second has no byte to look at. It runs where the processor has the
// shuffle and the coordinates' 32-bit sums cannot overflow; runCommands reads everything else
// (and every geometry on other processors), one varint at a time, with the same outcome.

#if defined(TILVEX_SHUFFLE_VARINTS)
// For the continuation bits of eight bytes (bit k for byte k; bytes past the field count as
// continued): the varints of one or two bytes starting the eight, up to the first longer one
// or one that runs past them. `shuffle` gathers varint k's bytes into 16-bit lane k (its
// second byte, or zero, on top), `bytes` is what they take (0: the first varint is longer),
// `count` how many there are.
struct ShortVarintTable {
  std::uint8_t shuffle[256][16];
  std::uint8_t bytes[256];
  std::uint8_t count[256];
};
constexpr ShortVarintTable makeShortVarintTable() {
  ShortVarintTable t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned at = 0, k = 0;
    for (unsigned j = 0; j < 16; ++j) t.shuffle[mask][j] = 0x80;
    while (at < 8) {
      if (!((mask >> at) & 1)) {
        t.shuffle[mask][2 * k] = std::uint8_t(at);
        at += 1;
      } else if (at + 1 < 8 && !((mask >> (at + 1)) & 1)) {
        t.shuffle[mask][2 * k] = std::uint8_t(at);
        t.shuffle[mask][2 * k + 1] = std::uint8_t(at + 1);
        at += 2;
      } else {
        break;
      }
      ++k;
    }
    t.bytes[mask] = std::uint8_t(at);
    t.count[mask] = std::uint8_t(k);
  }
  return t;
}
alignas(64) constexpr ShortVarintTable kShortVarints = makeShortVarintTable();

// The eight 16-bit lanes that `shuffle` gathers from `chunk`, as varint values, to out[0, 8).
[[gnu::target("ssse3"), gnu::always_inline]] inline void storeShortVarints(__m128i chunk, __m128i shuffle,
                                                                            std::uint32_t* out) {
  const __m128i s = _mm_shuffle_epi8(chunk, shuffle);
  const __m128i v = _mm_or_si128(_mm_and_si128(s, _mm_set1_epi16(0x007f)),
                                 _mm_srli_epi16(_mm_and_si128(s, _mm_set1_epi16(0x7f00)), 1));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(v, zero));
}

// Reads varints of one or two bytes from `p` on, sixteen bytes at a time while sixteen may
// be read, into `out` (room for eight past the last); stops at a longer varint, at `end` or
// near `readLimit`. Returns how many it wrote.
// One step of the sixteen-byte reader at `p`, writing to `o` (room for sixteen values past
// what it writes): two windows of eight bytes, the second starting where the first's varints
// end. `cont` holds the sixteen bytes' continuation bits (bytes past the field set). False,
// with nothing moved, when the first varint is longer than two bytes.
[[gnu::target("ssse3"), gnu::always_inline]] inline bool shortVarintStep(const std::uint8_t*& p, std::uint32_t*& o,
                                                                           __m128i chunk, unsigned cont) {
  const unsigned m1 = cont & 0xFF;
  const unsigned b1 = kShortVarints.bytes[m1];
  if (b1 == 0) return false;
  storeShortVarints(chunk, _mm_load_si128(reinterpret_cast<const __m128i*>(kShortVarints.shuffle[m1])), o);
  o += kShortVarints.count[m1];
  // The shuffle's indices move up by b1 (its zeroing ones keep their top bit).
  const unsigned m2 = (cont >> b1) & 0xFF;
  const unsigned b2 = kShortVarints.bytes[m2];
  const __m128i shuffle2 = _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(kShortVarints.shuffle[m2])),
                                        _mm_set1_epi8(char(b1)));
  storeShortVarints(chunk, shuffle2, o);
  o += kShortVarints.count[m2];
  p += b1 + b2;
  return true;
}

// Reads varints of one or two bytes from `p` on, sixteen bytes at a time while sixteen may
// be read, into `out` (room for sixteen past the last); stops at a longer varint, at `end` or
// near `readLimit`. Returns how many it wrote.
[[gnu::target("ssse3")]] std::size_t unpackShortVarints(const std::uint8_t*& p, const std::uint8_t* const end,
                                                          const std::uint8_t* const readLimit, std::uint32_t* out) {
  std::uint32_t* o = out;
  while (p != end && readLimit - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned cont = unsigned(_mm_movemask_epi8(chunk));
    const std::size_t left = std::size_t(end - p);
    if (left < 16) cont |= ~0u << left;  // no varint ends past the field
    if (!shortVarintStep(p, o, chunk, cont)) break;
  }
  return std::size_t(o - out);
}

// Two stretches of a field read side by side, a step of each in turn, while each has sixteen
// bytes left and starts with a short varint: each step waits on the one before it in its own
// stretch only, so the two overlap.
[[gnu::target("ssse3")]] void unpackShortVarintsTwice(const std::uint8_t*& pa, const std::uint8_t* const ea,
                                                       std::uint32_t*& oa, const std::uint8_t*& pb,
                                                       const std::uint8_t* const eb, std::uint32_t*& ob) {
  while (ea - pa >= 16 && eb - pb >= 16) {
    const __m128i ca = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
    const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
    if (!shortVarintStep(pa, oa, ca, unsigned(_mm_movemask_epi8(ca)))) break;
    if (!shortVarintStep(pb, ob, cb, unsigned(_mm_movemask_epi8(cb)))) break;
  }
}

bool hasShuffle() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

// Where the processor has 64-byte registers with byte masks and word compression, varints of
// one to four bytes are read 64 bytes at a time: every byte's value is made at once (with the
// next bytes' low bits on top where its continuation bits say so), and the values where a
// varint starts are packed together. A step waits only on the length of the one before it,
// found from the continuation bits alone, not on a table look-up per eight bytes. Tiles with a
// large extent take three bytes for most first points and for many steps.
#define TILVEX_WIDE_VARINTS_TARGET "avx512f,avx512bw,avx512vbmi2,bmi,popcnt"

bool hasWideVarints() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("popcnt");
  }();
  return has;
}

// The lower and upper 32 bytes. Here and below, the masked forms with every lane kept: GCC 12
// warns of the plain forms' undefined fill.
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET), gnu::always_inline]] inline __m256i lowerHalf(__m512i v) {
  return _mm512_maskz_extracti64x4_epi64(__mmask8(0xF), v, 0);
}
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET), gnu::always_inline]] inline __m256i upperHalf(__m512i v) {
  return _mm512_maskz_extracti64x4_epi64(__mmask8(0xF), v, 1);
}

// Half of a 64-byte step: 32 bytes `b` and the bytes after each `n`, widened to words, each
// byte's low bits with the next byte's on top where `cont` has its continuation bit; the words
// where `starts` has a varint's first byte are packed and written to `o` as 32-bit values (32
// of them, those past the varints overwritten later). Returns how many varints it wrote.
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET), gnu::always_inline]] inline unsigned storeWideHalf(
    __m256i b, __m256i n, __mmask32 cont, __mmask32 starts, std::uint32_t* o) {
  const __m512i low7 = _mm512_set1_epi16(0x7f);
  const __m512i bw = _mm512_maskz_cvtepu8_epi16(~__mmask32(0), b);
  const __m512i nw = _mm512_maskz_cvtepu8_epi16(~__mmask32(0), n);
  const __m512i v =
      _mm512_or_si512(_mm512_and_si512(bw, low7), _mm512_maskz_slli_epi16(cont, _mm512_and_si512(nw, low7), 7));
  const __m512i packed = _mm512_maskz_compress_epi16(starts, v);
  _mm512_storeu_si512(o, _mm512_maskz_cvtepu16_epi32(__mmask16(0xFFFF), lowerHalf(packed)));
  _mm512_storeu_si512(o + 16, _mm512_maskz_cvtepu16_epi32(__mmask16(0xFFFF), upperHalf(packed)));
  return unsigned(__builtin_popcount(starts));
}

// The low seven bits of the 16 bytes at `q`, as 32-bit lanes.
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET), gnu::always_inline]] inline __m512i lowBitsAt(const std::uint8_t* q) {
  constexpr __mmask16 kAll = 0xFFFF;
  return _mm512_maskz_and_epi32(kAll, _mm512_maskz_cvtepu8_epi32(kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
                                _mm512_set1_epi32(0x7f));
}

// A quarter of a 64-byte step with varints of up to four bytes: 16 bytes from `q` widened to
// 32 bits, each byte's low bits with those of the next one, two or three on top while they are
// continued (`cont`, `cont2`, `cont3`: the byte is continued, and so are the next one or two);
// the lanes where `starts` has a varint's first byte are packed and written to `o` (16 values,
// those past the varints overwritten later) and gathered into `bits`. Returns how many it wrote.
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET), gnu::always_inline]] inline unsigned storeLongQuarter(
    const std::uint8_t* q, __mmask16 cont, __mmask16 cont2, __mmask16 cont3, __mmask16 starts, std::uint32_t* o,
    __m512i& bits) {
  constexpr __mmask16 kAll = 0xFFFF;
  __m512i v = lowBitsAt(q);
  v = _mm512_mask_or_epi32(v, cont, v, _mm512_maskz_slli_epi32(kAll, lowBitsAt(q + 1), 7));
  v = _mm512_mask_or_epi32(v, cont2, v, _mm512_maskz_slli_epi32(kAll, lowBitsAt(q + 2), 14));
  v = _mm512_mask_or_epi32(v, cont3, v, _mm512_maskz_slli_epi32(kAll, lowBitsAt(q + 3), 21));
  const __m512i packed = _mm512_maskz_compress_epi32(starts, v);
  _mm512_storeu_si512(o, packed);
  bits = _mm512_maskz_or_epi32(kAll, bits, packed);
  return unsigned(__builtin_popcount(starts));
}

// Reads varints of one to four bytes from `p` on, 64 bytes at a time while 67 may be read,
// into `out` (room for 32 values past the last); stops before a longer varint or one running
// past the 64 bytes, at `end` or near `readLimit`. Returns how many it wrote; `longBits` gathers
// the bits of those of three or four bytes (the others take at most fourteen). A step whose
// varints all take one or two bytes, as in most tiles, makes 16-bit values.
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET)]] std::size_t unpackWideVarints(const std::uint8_t*& p,
                                                                          const std::uint8_t* const end,
                                                                          const std::uint8_t* const readLimit,
                                                                          std::uint32_t* out,
                                                                          std::uint32_t& longBits) {
  constexpr std::uint64_t kOnes = ~std::uint64_t(0);
  std::uint32_t* o = out;
  __m512i bits = _mm512_setzero_si512();
  bool anyLonger = false;
  while (p != end && readLimit - p >= 67) {
    const __m512i bytes = _mm512_loadu_si512(p);
    std::uint64_t cont = _mm512_movepi8_mask(bytes);
    const std::size_t left = std::size_t(end - p);
    if (left < 64) cont |= kOnes << left;  // no varint ends past the field
    // Varints start at the first byte and after each byte that ends one. Bytes past the 64
    // count as continued: a varint that may run past them ends the step before it.
    const std::uint64_t starts = (~cont << 1) | 1;
    const std::uint64_t cont2 = cont & ((cont >> 1) | (std::uint64_t(1) << 63));
    const std::uint64_t longer = starts & cont2;  // varints of three bytes or more
    const unsigned taken2 = longer ? unsigned(__builtin_ctzll(longer)) : 64;
    const std::uint64_t cont3 = cont2 & ((cont >> 2) | (std::uint64_t(3) << 62));
    const std::uint64_t stop = longer & cont3 & ((cont >> 3) | (std::uint64_t(7) << 61));
    const unsigned taken = stop ? unsigned(__builtin_ctzll(stop)) : 64;
    if (taken == 0) break;
    const std::uint64_t keep = starts & (taken == 64 ? kOnes : (std::uint64_t(1) << taken) - 1);
    if (taken2 == taken) {
      const __m512i next = _mm512_loadu_si512(p + 1);
      o += storeWideHalf(lowerHalf(bytes), lowerHalf(next), __mmask32(cont), __mmask32(keep), o);
      o += storeWideHalf(upperHalf(bytes), upperHalf(next), __mmask32(cont >> 32), __mmask32(keep >> 32), o);
    } else {
      anyLonger = true;
      for (unsigned k = 0; k < 64; k += 16) {
        o += storeLongQuarter(p + k, __mmask16(cont >> k), __mmask16(cont2 >> k), __mmask16(cont3 >> k),
                              __mmask16(keep >> k), o, bits);
      }
    }
    p += taken;
  }
  if (anyLonger) {
    alignas(64) std::uint32_t lanes[16];
    _mm512_store_si512(lanes, bits);
    for (std::uint32_t lane : lanes) longBits |= lane;
  }
  return std::size_t(o - out);
}

// Every varint of the validated packed field [p, end), modulo 2^32, into `out` (room for
// end - p + 32 values); returns how many. `longBits` gathers the bits of those read one by
// one or 64 bytes at a time (`wide`); those read 16 bytes at a time take at most fourteen.
std::size_t unpackStretch(const std::uint8_t* p, const std::uint8_t* const end, const std::uint8_t* const readLimit,
                          std::uint32_t* out, std::uint32_t& longBits, bool wide) {
  std::size_t n = 0;
  while (p != end) {
    if (wide) n += unpackWideVarints(p, end, readLimit, out + n, longBits);
    n += unpackShortVarints(p, end, readLimit, out + n);
    if (p == end) break;
    const std::uint32_t v = nextPacked(p);
    longBits |= v;
    out[n++] = v;
  }
  return n;
}

// Every varint of the validated packed field [p, end), modulo 2^32, into `out` (room for
// end - p + 32 values); returns how many. `longBits` gathers the bits of those read one by
// one or 64 bytes at a time; those read 16 bytes at a time take at most fourteen. Read sixteen bytes at a
// time, a long field is read as two halves side by side, the second half's values written
// past the first's room and moved down after.
std::size_t unpackVarints(const std::uint8_t* p, const std::uint8_t* const end, const std::uint8_t* const readLimit,
                          std::uint32_t* out, std::uint32_t& longBits, bool wide) {
  if (wide || end - p < 128) return unpackStretch(p, end, readLimit, out, longBits, wide);
  // The second half starts after the first varint to end past the middle (the field's last
  // byte ends one).
  const std::uint8_t* mid = p + (end - p) / 2;
  while (*mid & 0x80) ++mid;
  ++mid;
  std::uint32_t* const second = out + (mid - p) + 8;
  std::uint32_t* oa = out;
  std::uint32_t* ob = second;
  const std::uint8_t* pa = p;
  const std::uint8_t* pb = mid;
  unpackShortVarintsTwice(pa, mid, oa, pb, end, ob);
  oa += unpackStretch(pa, mid, readLimit, oa, longBits, false);
  ob += unpackStretch(pb, end, readLimit, ob, longBits, false);
  std::memmove(oa, second, std::size_t(ob - second) * sizeof(std::uint32_t));
  return std::size_t(oa - out) + std::size_t(ob - second);
}

// Zigzag-decoded 32-bit lanes.
inline __m128i unzigzag32(__m128i q) {
  return _mm_xor_si128(_mm_srli_epi32(q, 1), _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(q, _mm_set1_epi32(1))));
}

// runCommands over the field's varints `v[0, m)`: the same points, parts and drops, summed in
// 32 bits (the caller made sure no sum leaves them) and written as floats, with the kept
// points' box set on `f` as finishPoints sets it. The cursor stays in a register as (x, y, x, y).
bool runCommandValues(MvtGeomType type, const std::uint32_t* const v, const std::size_t m, std::size_t maxPoints,
                      GeometryOut& g, MvtFeature& f) {
  float* const out = g.floats;
  OpenParts parts(type, g.starts);
  std::size_t i = 0, w = 0, left = maxPoints;
  __m128i at = _mm_setzero_si128();
  // The box of the points written (lanes 0 and 2 x, 1 and 3 y), and the box before the open
  // part, which a part dropped for being too short goes back to.
  __m128 lo = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  __m128 partLo = lo, partHi = hi;
  auto keep = [&](__m128 p) {
    lo = _mm_min_ps(lo, p);
    hi = _mm_max_ps(hi, p);
  };
  // One point: its deltas at d.
  auto put = [&](const std::uint32_t* d) {
    const __m128i z = unzigzag32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
    at = _mm_add_epi32(at, _mm_unpacklo_epi64(z, z));
    const __m128 p = _mm_cvtepi32_ps(at);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + w), p);
    keep(p);
    w += 2;
  };
  // A run of n points from the deltas at d, four at a time, each two as (dx0, dy0, dx0 + dx1,
  // dy0 + dy1) added to the last point, so the cursor waits on one addition and one shuffle;
  // the last few one at a time.
  auto run = [&](const std::uint32_t* d, std::size_t n) {
    float* o = out + w;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4, o += 8) {
      __m128i z0 = unzigzag32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * k)));
      __m128i z1 = unzigzag32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * k + 4)));
      z0 = _mm_add_epi32(z0, _mm_slli_si128(z0, 8));
      z1 = _mm_add_epi32(z1, _mm_slli_si128(z1, 8));
      z1 = _mm_add_epi32(z1, _mm_shuffle_epi32(z0, _MM_SHUFFLE(3, 2, 3, 2)));
      const __m128 p01 = _mm_cvtepi32_ps(_mm_add_epi32(at, z0));
      at = _mm_add_epi32(at, z1);
      const __m128 p23 = _mm_cvtepi32_ps(at);
      _mm_storeu_ps(o, p01);
      _mm_storeu_ps(o + 4, p23);
      lo = _mm_min_ps(lo, _mm_min_ps(p01, p23));
      hi = _mm_max_ps(hi, _mm_max_ps(p01, p23));
      at = _mm_shuffle_epi32(at, _MM_SHUFFLE(3, 2, 3, 2));
    }
    w += 2 * k;
    for (; k < n; ++k) put(d + 2 * k);
  };
  auto startPart = [&] {
    const std::size_t before = w;
    parts.flush(w);
    if (w != before) {
      lo = partLo;
      hi = partHi;
    }
    parts.start(w);
    partLo = lo;
    partHi = hi;
  };
  auto finish = [&](bool kept) { return parts.finish(g, w, maxPoints - left, kept); };

  while (i != m && left != 0) {
    const std::uint32_t c = v[i];
    const std::size_t count = c >> 3;
    // The usual commands first, with all their pairs there and within the tile's limit: where
    // the next command lies then follows from this one's count alone.
    if ((c & 7) == 2 && parts.open && count <= left && 2 * count < m - i) {
      run(v + i + 1, count);
      i += 1 + 2 * count;
      left -= count;
      continue;
    }
    if (c == 9 && type != MvtGeomType::point && m - i >= 3) {  // MoveTo of one point
      startPart();
      put(v + i + 1);
      i += 3;
      left -= 1;
      continue;
    }
    ++i;
    const std::uint32_t id = c & 7;
    // The pairs the command may take: whole ones, within the tile's limit.
    const std::size_t n = std::min({count, left, (m - i) / 2});
    const std::uint32_t* const d = v + i;
    if (id == 1 || id == 2) {
      i += 2 * n;
      left -= n;
    }
    if (id == 1 && type != MvtGeomType::point) {
      // MoveTo on a line or ring: each pair starts a part of its own.
      for (std::size_t k = 0; k < n; ++k) {
        startPart();
        put(d + 2 * k);
      }
    } else if (id == 1 || id == 2) {
      if (!parts.open) {
        if (id == 2) return finish(false);
        startPart();
      }
      run(d, n);
    } else if (id != 7) {  // ClosePath leaves the ring open until the next MoveTo or the end
      return finish(false);
    }
  }
  const std::size_t before = w;
  parts.flush(w);
  if (w != before) {
    lo = partLo;
    hi = partHi;
  }
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, lo);
  _mm_store_ps(h, hi);
  f.minX = std::min(l[0], l[2]);
  f.minY = std::min(l[1], l[3]);
  f.maxX = std::max(h[0], h[2]);
  f.maxY = std::max(h[1], h[3]);
  return finish(parts.parts != 0);
}
#endif

// Turns a feature's points into floats in place (when they are 32-bit integers) and
// takes their bounding box, two points at a time.
template <bool Integers>
void finishPoints(float* v, std::size_t count, MvtFeature& f) {
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  std::size_t k = 0;
#if defined(__SSE2__)
  if (count >= 4) {
    // Lanes 0 and 2 hold x, lanes 1 and 3 hold y.
    __m128 lo = _mm_set1_ps(x0);
    __m128 hi = _mm_set1_ps(x1);
    for (; k + 4 <= count; k += 4) {
      __m128 q;
      if constexpr (Integers) {
        q = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k)));
        _mm_storeu_ps(v + k, q);
      } else {
        q = _mm_loadu_ps(v + k);
      }
      lo = _mm_min_ps(lo, q);
      hi = _mm_max_ps(hi, q);
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    x0 = std::min(l[0], l[2]);
    y0 = std::min(l[1], l[3]);
    x1 = std::max(h[0], h[2]);
    y1 = std::max(h[1], h[3]);
  }
#endif
  for (; k < count; k += 2) {
    float x, y;
    if constexpr (Integers) {
      std::int32_t xi, yi;
      std::memcpy(&xi, v + k, 4);
      std::memcpy(&yi, v + k + 1, 4);
      x = static_cast<float>(xi);
      y = static_cast<float>(yi);
      v[k] = x;
      v[k + 1] = y;
    } else {
      x = v[k];
      y = v[k + 1];
    }
    x0 = x < x0 ? x : x0;
    x1 = x > x1 ? x : x1;
    y0 = y < y0 ? y : y0;
    y1 = y > y1 ? y : y1;
  }
  f.minX = x0;
  f.minY = y0;
  f.maxX = x1;
  f.maxY = y1;
}

// Decodes the command varints in [p, end) straight into the layer's storage and sets the
// feature's parts and bounding box. Returns false when the feature is dropped.
bool decodeGeometry(MvtFeature& f, const std::uint8_t* p, const std::uint8_t* const end, LayerFill& fill,
                    BlockFiller& blocks) {
  // A point takes at least two bytes; one point past the tile's limit is enough to see
  // it crossed.
  const std::size_t maxPoints =
      std::min(std::size_t(end - p) / 2 + 1, kMaxPointsPerTile - fill.budget.points + 1);
  GeometryOut g;
  g.floats = blocks.room<float>(2 * maxPoints);
  // Room for the first eight part offsets to be copied whole.
  ensureSize(fill.scratch.starts, std::max<std::size_t>(maxPoints + 1, 8));
  g.starts = fill.scratch.starts.data();
  bool wide = false;
  bool kept = false;
  bool twoPass = false;
#if defined(TILVEX_SHUFFLE_VARINTS)
  if (fill.twoPassGeometry) {
    ensureSize(fill.scratch.varints, std::size_t(end - p) + 32);
    std::uint32_t longBits = 0;
    const std::size_t m =
        unpackVarints(p, end, fill.readLimit, fill.scratch.varints.data(), longBits, fill.wideVarints);
    // No coordinate moves by more than `step` per varint, so m · step bounds every sum.
    const std::uint64_t step = (std::max<std::uint32_t>(longBits, 0x3FFF) >> 1) + 1;
    if (step * m < (std::uint64_t(1) << 31)) {
      twoPass = true;
      kept = runCommandValues(f.type, fill.scratch.varints.data(), m, maxPoints, g, f);
    }
  }
#endif
  if (!twoPass) kept = runCommands<false>(f.type, p, end, fill.readLimit, maxPoints, g, wide);
  fill.budget.points += g.points;
  if (fill.budget.points > kMaxPointsPerTile) overLimit("points", kMaxPointsPerTile);
  if (!kept) return false;
  if (wide) {
    runCommands<true>(f.type, p, end, fill.readLimit, maxPoints, g, wide);
    finishPoints<false>(g.floats, g.floatCount, f);
  } else if (!twoPass) {
    finishPoints<true>(g.floats, g.floatCount, f);
  }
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
bool decodeLayer(Reader r, MvtLayer& layer, std::vector<QString>& warnings, TileBudget& budget, Scratch& scratch) {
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
#if defined(TILVEX_SHUFFLE_VARINTS)
  fill.twoPassGeometry = hasShuffle() && !g_scalarGeometry.load(std::memory_order_relaxed);
  fill.wideVarints = fill.twoPassGeometry && hasWideVarints() && !g_narrowVarints.load(std::memory_order_relaxed);
#endif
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

void setDecodeHook(DecodeHook hook) { g_hook.store(hook); }

void setScalarGeometry(bool scalar) { g_scalarGeometry.store(scalar); }

void setNarrowVarints(bool narrow) { g_narrowVarints.store(narrow); }

std::size_t scratchBytes() {
  const Scratch& s = threadScratch();
  return bytesOf(s.starts) + bytesOf(s.featureRanges) + bytesOf(s.keyRanges) + bytesOf(s.valueRanges) +
         bytesOf(s.keySlots) + bytesOf(s.keyUse) + bytesOf(s.varints);
}

MvtTile decodeMvt(const std::uint8_t* data, std::size_t size) {
  if (DecodeHook hook = g_hook.load()) hook();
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
  try {
    while (!r.atEnd()) {
      const std::uint64_t tag = r.readVarint();
      if (tag == 0x1A) {
        MvtLayer layer;
        if (decodeLayer(r.readMessage(), layer, tile.warnings, budget, scratch)) tile.layers.push_back(std::move(layer));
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

MvtTile decodeMvt(const QByteArray& bytes) {
  return decodeMvt(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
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

MvtValueTable::~MvtValueTable() {
  if (memory_) mvt_decoder::ValueTableBuilder::destroy(memory_, values_, states_, size_);
}

const MvtValue& MvtValueTable::decodeText(std::size_t i) const {
  for (;;) {
    std::uint8_t state = states_[i].load(std::memory_order_acquire);
    if (state >= kReady) return values_[i];
    if (state == kRaw && states_[i].compare_exchange_strong(state, kBusy, std::memory_order_acquire)) {
      try {
        new (values_ + i) MvtValue(std::in_place_type<QString>, mvt_decoder::ValueTableBuilder::text(memory_, i));
      } catch (...) {
        states_[i].store(kRaw, std::memory_order_release);
        throw;
      }
      states_[i].store(kReady, std::memory_order_release);
      return values_[i];
    }
    // Another thread is decoding this text: a matter of a few hundred nanoseconds.
    std::this_thread::yield();
  }
}

}  // namespace tilvex
