#include "tilvex/mvt/mvt_value_table.h"

#include "tilvex/core/buffer_pool.h"

#include <cstring>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tilvex {
namespace mvt_decoder {
namespace {

using wire::zigzag64;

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
      case 0x15: value = r.readFloat(); break;
      case 0x19: value = r.readDouble(); break;
      case 0x20:
      case 0x28: value = static_cast<std::int64_t>(r.readVarint()); break;
      case 0x30: value = zigzag64(r.readVarint()); break;
      case 0x38: value = r.readVarint() != 0; break;
      default: r.skip(tag & 7);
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
    default: return false;
  }
}

}  // namespace

void ValueTableBuilder::build(MvtValueTable& table, const std::uint8_t* data, const Range* ranges, std::size_t count,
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

QString ValueTableBuilder::text(const std::byte* memory, std::size_t i) {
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

void ValueTableBuilder::destroy(std::byte* memory, MvtValue* values, std::atomic<std::uint8_t>* states,
                                std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen states at a time: most tables hold few decoded texts.
  const auto* raw = reinterpret_cast<const std::uint8_t*>(states);
  const __m128i ready = _mm_set1_epi8(char(MvtValueTable::kReady));
  for (; i + 16 <= count; i += 16) {
    unsigned hits =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i)), ready)));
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

}  // namespace mvt_decoder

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
