#pragma once
// Vector arithmetic on premultiplied ARGB32 pixels shared by the engine's blending code
// (tile compositing, marker blending): x86 only, SSE2 always, AVX2 in functions built
// for it (callers check the processor at run time).

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>

namespace tilvex::simd_pixels {

// x * a / 255 per channel, rounded as the painter's raster engine rounds; `a` holds each
// pixel's factor in both of its 16-bit halves.
inline __m128i byteMulSse2(__m128i x, __m128i a) {
  const __m128i rbMask = _mm_set1_epi32(0x00ff00ff);
  const __m128i half = _mm_set1_epi16(0x80);
  __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(x, 8), a);
  __m128i rb = _mm_mullo_epi16(_mm_and_si128(x, rbMask), a);
  rb = _mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half);
  ag = _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half);
  return _mm_or_si128(_mm_andnot_si128(rbMask, ag), _mm_srli_epi16(rb, 8));
}

// 255 - alpha of each pixel, in both of its 16-bit halves (the factor source over
// applies to what lies below).
inline __m128i inverseAlphaSse2(__m128i s) {
  __m128i inverse = _mm_srli_epi32(_mm_xor_si128(s, _mm_set1_epi32(int(0xff000000))), 24);
  return _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
}

__attribute__((target("avx2"))) inline __m256i byteMulAvx2(__m256i x, __m256i a) {
  const __m256i rbMask = _mm256_set1_epi32(0x00ff00ff);
  const __m256i half = _mm256_set1_epi16(0x80);
  __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), a);
  __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(x, rbMask), a);
  rb = _mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half);
  ag = _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half);
  return _mm256_or_si256(_mm256_andnot_si256(rbMask, ag), _mm256_srli_epi16(rb, 8));
}

__attribute__((target("avx2"))) inline __m256i inverseAlphaAvx2(__m256i s) {
  __m256i inverse = _mm256_srli_epi32(_mm256_xor_si256(s, _mm256_set1_epi32(int(0xff000000))), 24);
  return _mm256_or_si256(inverse, _mm256_slli_epi32(inverse, 16));
}

}  // namespace tilvex::simd_pixels

#endif
