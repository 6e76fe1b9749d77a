#pragma once
// The vector tile decoder's texts (internal to the decoder): UTF-8 turned into UTF-16 the
// way QString::fromUtf8 turns it, sixteen bytes at a time where they are ASCII, into
// blocks that many texts share.

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tilvex::mvt_decoder {

// Units of room past a text's own that decodeUtf8 may scribble on.
constexpr qsizetype kUtf8Slack = 16;

// Decodes well-formed UTF-8 into `out` (room for `len` + kUtf8Slack units); returns the
// number of UTF-16 units written, or -1 at the first ill-formed sequence. Bytes up to
// `readLimit` (at or past the text's end) may be read, never used.
qsizetype decodeUtf8(const std::uint8_t* p, std::size_t len, const std::uint8_t* readLimit, char16_t* out);

// Empty texts, and texts that Qt starts by dropping a byte order mark from, are left
// to Qt, so they come out as Qt makes them.
inline bool ownDecoding(const std::uint8_t* bytes, std::size_t len) {
  return len != 0 && !(bytes[0] == 0xEF && len >= 3 && bytes[1] == 0xBB && bytes[2] == 0xBF);
}

// A text that Qt decodes (empty, with a byte order mark, or ill-formed).
[[gnu::noinline]] QString qtText(const std::uint8_t* bytes, std::size_t len);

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

  [[gnu::noinline]] void newBlock(qsizetype need);

  const std::uint8_t* readLimit_;
  QString::DataPointer block_;
  char16_t* next_ = nullptr;
  qsizetype left_ = 0;
};

}  // namespace tilvex::mvt_decoder
