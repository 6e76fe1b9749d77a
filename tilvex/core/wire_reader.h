#pragma once
// Reading protocol buffer wire data in place: varints, and the fields of a message between
// two offsets of a byte array, as the vector tile decoder reads tiles and the PMTiles reader
// reads its directories. What broken data raises is the `Errors` argument's to say:
//
//   struct Errors {
//     [[noreturn]] static void fail(const char* message);  // throws
//     static constexpr int kMaxVarintBytes = 10;             // a longer varint is broken
//     static constexpr const char* kTruncatedVarint = "...";  // a varint past the end
//     static constexpr const char* kVarintTooLong = "...";    // past kMaxVarintBytes
//   };

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tilvex::wire {

// A byte range [begin, end) of the data being read.
struct Range {
  std::size_t begin;
  std::size_t end;
};

// A varint read from `pos` on, and where the next field starts.
struct VarintAt {
  std::uint64_t value;
  std::size_t next;
};

// A varint of any length read byte by byte (the readers' fast paths take the short ones).
template <class Errors>
[[gnu::noinline]] VarintAt longVarint(const std::uint8_t* data, std::size_t pos, const std::size_t end) {
  std::uint64_t result = 0;
  for (int i = 0; i < Errors::kMaxVarintBytes; ++i) {
    if (pos >= end) Errors::fail(Errors::kTruncatedVarint);
    const std::uint8_t b = data[pos++];
    // The tenth group contributes bit 63 only; higher bits fall off (modulo 2^64).
    result |= std::uint64_t(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) return {result, pos};
  }
  Errors::fail(Errors::kVarintTooLong);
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

inline std::int64_t zigzag64(std::uint64_t n) {
  // q = n / 2; even -> q, odd -> -q - 1.
  const std::uint64_t q = n >> 1;
  return (n & 1) ? -static_cast<std::int64_t>(q) - 1 : static_cast<std::int64_t>(q);
}

static_assert(sizeof(float) == 4 && sizeof(double) == 8);

// The fields of one message: the bytes [pos, end) of `data`.
template <class Errors>
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t pos, std::size_t end) : data_(data), pos_(pos), end_(end) {}

  bool atEnd() const { return pos_ >= end_; }
  std::size_t position() const { return pos_; }
  std::size_t end() const { return end_; }
  std::size_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }
  const std::uint8_t* data() const { return data_; }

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
    const VarintAt v = longVarint<Errors>(data_, pos_, end_);
    pos_ = v.next;
    return v.value;
  }

  // A length that must fit in what is left; `message` names the failure.
  [[gnu::always_inline]] std::size_t readLength(const char* message) {
    const std::uint64_t len = readVarint();
    if (len > end_ - pos_) Errors::fail(message);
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
    if (len > 0 && (data_[pos_ - 1] & 0x80)) Errors::fail("truncated varint in packed field");
    return Range{begin, pos_};
  }

  double readFloat() {
    if (end_ - pos_ < 4) Errors::fail("truncated float");
    float f;
    std::memcpy(&f, data_ + pos_, 4);  // the engine's platforms are little-endian
    pos_ += 4;
    return double(f);
  }

  double readDouble() {
    if (end_ - pos_ < 8) Errors::fail("truncated double");
    double d;
    std::memcpy(&d, data_ + pos_, 8);
    pos_ += 8;
    return d;
  }

  void skip(std::uint64_t wireType) {
    switch (wireType) {
      case 0: readVarint(); return;
      case 1: advance(8); return;
      case 2: {
        const std::uint64_t len = readVarint();
        if (len > end_ - pos_) Errors::fail("truncated field");
        pos_ += static_cast<std::size_t>(len);
        return;
      }
      case 5: advance(4); return;
      default: Errors::fail(("unsupported wire type " + std::to_string(wireType)).c_str());
    }
  }

 private:
  void advance(std::size_t n) {
    if (n > end_ - pos_) Errors::fail("truncated field");
    pos_ += n;
  }

  const std::uint8_t* data_;
  std::size_t pos_;
  std::size_t end_;
};

}  // namespace tilvex::wire
