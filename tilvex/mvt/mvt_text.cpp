#include "tilvex/mvt/mvt_text.h"

#include <cstring>

namespace tilvex::mvt_decoder {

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

QString qtText(const std::uint8_t* bytes, std::size_t len) {
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(len));
}

void TextBlocks::newBlock(qsizetype need) {
  QString block(std::max(need, kBlockChars), Qt::Uninitialized);
  block_ = block.data_ptr();
  next_ = block_.data();
  left_ = block_.size;
}

}  // namespace tilvex::mvt_decoder
