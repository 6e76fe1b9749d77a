#include "tilvex/mvt/mvt_geometry.h"

#include "tilvex/core/wire_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#include <tmmintrin.h>
#define TILVEX_SHUFFLE_VARINTS 1
#endif

namespace tilvex::mvt_decoder {
namespace {

using wire::nextPacked;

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

// The parts of the feature being read, as both geometry readers keep them.
struct OpenParts {
  OpenParts(MvtGeomType type, std::uint32_t* s)
      : minFloats(type == MvtGeomType::point        ? 2
                  : type == MvtGeomType::lineString ? 4
                                                    : 6),
        starts(s) {}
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

// Runs the commands in [p, end) (bytes up to `readLimit` may be read, never used): a command's count is lowered to the
// whole pairs left and at most `maxPoints` points are read. Returns false when the feature is dropped. The first pass
// (Wide false) writes each point as two 32-bit integers, turned into floats afterwards (a conversion per point would
// chain every point to the one before it), and sets `wide` when a coordinate lies past 32 bits, which only a hostile
// tile holds; the pass is then run again with Wide true, writing floats of the 64-bit values.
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
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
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
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET), gnu::always_inline]] inline unsigned storeWideHalf(__m256i b, __m256i n,
                                                                                              __mmask32 cont,
                                                                                              __mmask32 starts,
                                                                                              std::uint32_t* o) {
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
  return _mm512_maskz_and_epi32(kAll,
                                _mm512_maskz_cvtepu8_epi32(kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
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
                                                                          std::uint32_t* out, std::uint32_t& longBits) {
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
// 32 bits (the caller made sure no sum leaves them) and written as 32-bit integers. The
// cursor stays in a register as (x, y, x, y).
bool runCommandValues(MvtGeomType type, const std::uint32_t* const v, const std::size_t m, std::size_t maxPoints,
                      GeometryOut& g) {
  std::byte* const out = reinterpret_cast<std::byte*>(g.floats);
  OpenParts parts(type, g.starts);
  std::size_t i = 0, w = 0, left = maxPoints;
  __m128i at = _mm_setzero_si128();
  // One point: its deltas at d.
  auto put = [&](const std::uint32_t* d) {
    const __m128i z = unzigzag32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
    at = _mm_add_epi32(at, _mm_unpacklo_epi64(z, z));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * w), at);
    w += 2;
  };
  // A run of n points from the deltas at d, four at a time, each two as (dx0, dy0, dx0 + dx1,
  // dy0 + dy1) added to the last point, so the cursor waits on one addition and one shuffle.
  // The last four are written whole: points past the run land in room the next points
  // overwrite or nobody reads, and the cursor is then taken back from the run's last point.
  auto run = [&](const std::uint32_t* d, std::size_t n) {
    std::byte* o = out + 4 * w;
    for (std::size_t k = 0; k < n; k += 4, o += 32) {
      __m128i z0 = unzigzag32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * k)));
      __m128i z1 = unzigzag32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * k + 4)));
      z0 = _mm_add_epi32(z0, _mm_slli_si128(z0, 8));
      z1 = _mm_add_epi32(z1, _mm_slli_si128(z1, 8));
      z1 = _mm_add_epi32(z1, _mm_shuffle_epi32(z0, _MM_SHUFFLE(3, 2, 3, 2)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_add_epi32(at, z0));
      at = _mm_add_epi32(at, z1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), at);
      at = _mm_shuffle_epi32(at, _MM_SHUFFLE(3, 2, 3, 2));
    }
    if (n != 0) {
      w += 2 * n;
      const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 4 * w - 8));
      at = _mm_unpacklo_epi64(last, last);
    }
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
      parts.flush(w);
      parts.start(w);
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
        parts.flush(w);
        parts.start(w);
        put(d + 2 * k);
      }
    } else if (id == 1 || id == 2) {
      if (!parts.open) {
        if (id == 2) return finish(false);
        parts.start(w);
      }
      run(d, n);
    } else if (id != 7) {  // ClosePath leaves the ring open until the next MoveTo or the end
      return finish(false);
    }
  }
  parts.flush(w);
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

#if defined(TILVEX_SHUFFLE_VARINTS)
// finishPoints<true> sixteen values at a time, the last few through a mask, where the
// processor reads varints 64 bytes at a time.
[[gnu::target(TILVEX_WIDE_VARINTS_TARGET)]] void finishPointsWide(float* v, std::size_t count, MvtFeature& f) {
  // Masked forms with every lane kept, as above. Even lanes hold x, odd lanes y.
  constexpr __mmask16 kAll = 0xFFFF;
  __m512 lo = _mm512_set1_ps(std::numeric_limits<float>::infinity());
  __m512 hi = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512 q = _mm512_maskz_cvtepi32_ps(kAll, _mm512_loadu_si512(v + k));
    _mm512_storeu_ps(v + k, q);
    lo = _mm512_maskz_min_ps(kAll, lo, q);
    hi = _mm512_maskz_max_ps(kAll, hi, q);
  }
  if (k != count) {
    const __mmask16 m = __mmask16((1u << (count - k)) - 1);
    const __m512 q = _mm512_maskz_cvtepi32_ps(kAll, _mm512_maskz_loadu_epi32(m, v + k));
    _mm512_mask_storeu_ps(v + k, m, q);
    lo = _mm512_mask_min_ps(lo, m, lo, q);
    hi = _mm512_mask_max_ps(hi, m, hi, q);
  }
  // Halves folded down to four lanes (x, y, x, y): every step moves an even number of lanes.
  lo = _mm512_maskz_min_ps(kAll, lo, _mm512_maskz_shuffle_f32x4(kAll, lo, lo, _MM_SHUFFLE(3, 2, 3, 2)));
  hi = _mm512_maskz_max_ps(kAll, hi, _mm512_maskz_shuffle_f32x4(kAll, hi, hi, _MM_SHUFFLE(3, 2, 3, 2)));
  lo = _mm512_maskz_min_ps(kAll, lo, _mm512_maskz_shuffle_f32x4(kAll, lo, lo, _MM_SHUFFLE(1, 1, 1, 1)));
  hi = _mm512_maskz_max_ps(kAll, hi, _mm512_maskz_shuffle_f32x4(kAll, hi, hi, _MM_SHUFFLE(1, 1, 1, 1)));
  alignas(64) float l[16], h[16];
  _mm512_store_ps(l, lo);
  _mm512_store_ps(h, hi);
  f.minX = std::min(l[0], l[2]);
  f.minY = std::min(l[1], l[3]);
  f.maxX = std::max(h[0], h[2]);
  f.maxY = std::max(h[1], h[3]);
}
#endif

}  // namespace

GeometryForm geometryForm(const DecodeOptions& options) {
  GeometryForm form;
#if defined(TILVEX_SHUFFLE_VARINTS)
  form.twoPass = hasShuffle() && !options.scalarGeometry;
  form.wideVarints = form.twoPass && hasWideVarints() && !options.narrowVarints;
#else
  (void)options;
#endif
  return form;
}

bool readGeometry(MvtGeomType type, const std::uint8_t* p, const std::uint8_t* const end,
                  const std::uint8_t* const readLimit, std::size_t maxPoints, GeometryForm form,
                  std::vector<std::uint32_t>& varints, GeometryOut& g, MvtFeature& f) {
  bool wide = false;
  bool kept = false;
  bool twoPass = false;
#if defined(TILVEX_SHUFFLE_VARINTS)
  if (form.twoPass) {
    ensureSize(varints, std::size_t(end - p) + 32);
    std::uint32_t longBits = 0;
    const std::size_t m = unpackVarints(p, end, readLimit, varints.data(), longBits, form.wideVarints);
    // No coordinate moves by more than `step` per varint, so m · step bounds every sum.
    const std::uint64_t step = (std::max<std::uint32_t>(longBits, 0x3FFF) >> 1) + 1;
    if (step * m < (std::uint64_t(1) << 31)) {
      twoPass = true;
      kept = runCommandValues(type, varints.data(), m, maxPoints, g);
    }
  }
#else
  (void)form;
  (void)varints;
#endif
  if (!twoPass) kept = runCommands<false>(type, p, end, readLimit, maxPoints, g, wide);
  if (!kept) return false;
  if (wide) {
    runCommands<true>(type, p, end, readLimit, maxPoints, g, wide);
    finishPoints<false>(g.floats, g.floatCount, f);
    return true;
  }
#if defined(TILVEX_SHUFFLE_VARINTS)
  if (form.wideVarints) {
    finishPointsWide(g.floats, g.floatCount, f);
    return true;
  }
#endif
  finishPoints<true>(g.floats, g.floatCount, f);
  return true;
}

}  // namespace tilvex::mvt_decoder
