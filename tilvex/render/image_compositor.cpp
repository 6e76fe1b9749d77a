#include "tilvex/render/image_compositor.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#define TILVEX_COMPOSITOR_X86 1
#include <immintrin.h>

#include "tilvex/render/simd_pixels.h"
#endif

namespace tilvex::compositor {

namespace {

constexpr int kFixed = 65536;
constexpr int kHalfPixel = 32768;

// One draw, laid out: the device pixels it changes, and for each device column the source
// column on its left and the weights of that column and the next (256 - w and w, four
// 16-bit lanes each). A column clamped at the left edge takes the edge column alone
// (weight 0), one at the right edge the column before the edge with weight 256, so the pair
// read never leaves the row.
struct Plan {
  int left = 0, top = 0, width = 0, height = 0;  // device pixels drawn
  std::vector<std::int32_t> column;               // per device column: left source column
  std::vector<std::uint16_t> weights;             // per device column: 8 lanes, see above
  int firstColumn = 0, lastColumn = 0;            // source columns read, both ends included
  double rowScale = 0, rowOrigin = 0;             // source row = device row * scale + origin
  int sourceWidth = 0, sourceHeight = 0;
  int constAlpha = 255;                           // opacity as the painter's blend takes it
};

// The painter's fixed-point position for a pixel centre `at` (device), as the painter
// computes it for each span's first pixel.
inline int fixedPosition(double at, double scale, double origin) {
  return int((at * scale + origin) * kFixed) - kHalfPixel;
}

// The source row pair and its weight for device row `y`.
inline void rowOf(const Plan& plan, int y, int& row, int& weight) {
  const int f = fixedPosition(y + 0.5, plan.rowScale, plan.rowOrigin);
  row = f >> 16;
  weight = (f & 0xffff) >> 8;
  if (row < 0) {
    row = 0;
    weight = 0;
  } else if (row >= plan.sourceHeight - 1) {
    row = plan.sourceHeight - 1;
    weight = 0;
  }
}

// The two passes, as the painter does them: the two source rows are blended first, into a
// row of 16-bit channels (values 0 .. 255, so a column pair is one 16-byte load), then each
// device pixel blends its column pair; each step truncates as the painter's does.

// ---- plain code: the reference the vector paths must equal ----

inline std::uint32_t byteMul(std::uint32_t x, unsigned a) {
  std::uint32_t rb = (x & 0x00ff00ff) * a;
  rb = ((rb + ((rb >> 8) & 0x00ff00ff) + 0x00800080) >> 8) & 0x00ff00ff;
  std::uint32_t ag = ((x >> 8) & 0x00ff00ff) * a;
  ag = (ag + ((ag >> 8) & 0x00ff00ff) + 0x00800080) & 0xff00ff00;
  return rb | ag;
}

inline std::uint32_t over(std::uint32_t s, std::uint32_t d) {
  const unsigned sa = s >> 24;
  if (sa == 255) return s;
  if (s == 0) return d;
  return s + byteMul(d, 255 - sa);
}

void rowsPlain(const std::uint32_t* top, const std::uint32_t* bottom, std::uint16_t* out, int from, int to,
               int weight) {
  for (int c = from; c <= to; ++c) {
    for (int ch = 0; ch < 4; ++ch) {
      const unsigned t = (top[c] >> (8 * ch)) & 0xff, b = (bottom[c] >> (8 * ch)) & 0xff;
      out[4 * c + ch] = std::uint16_t((t * unsigned(256 - weight) + b * unsigned(weight)) >> 8);
    }
  }
}

void columnsPlain(const Plan& plan, const std::uint16_t* row, std::uint32_t* dst, int from) {
  for (int k = from; k < plan.width; ++k) {
    const std::uint16_t* pair = row + 4 * plan.column[std::size_t(k)];
    const std::uint16_t* w = plan.weights.data() + 8 * k;
    std::uint32_t s = 0;
    for (int ch = 0; ch < 4; ++ch) s |= std::uint32_t((pair[ch] * w[0] + pair[ch + 4] * w[4]) >> 8) << (8 * ch);
    if (plan.constAlpha != 255) s = byteMul(s, unsigned(plan.constAlpha));
    dst[k] = over(s, dst[k]);
  }
}

#ifdef TILVEX_COMPOSITOR_X86

using simd_pixels::byteMulAvx2;
using simd_pixels::byteMulSse2;
using simd_pixels::inverseAlphaAvx2;
using simd_pixels::inverseAlphaSse2;

// ---- SSE2 (every x86-64 processor) ----

inline __m128i overSse2(__m128i s, const std::uint32_t* dst) {
  const __m128i alphaMask = _mm_set1_epi32(int(0xff000000));
  const __m128i alphas = _mm_and_si128(s, alphaMask);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xffff) return s;
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xffff) return d;
  return _mm_add_epi8(s, byteMulSse2(d, inverseAlphaSse2(s)));
}

void rowsSse2(const std::uint32_t* top, const std::uint32_t* bottom, std::uint16_t* out, int from, int to,
              int weight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wb = _mm_set1_epi16(short(weight)), wa = _mm_set1_epi16(short(256 - weight));
  int c = from;
  for (; c + 4 <= to + 1; c += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + c));
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wa), _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)),
        8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wa), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)),
        8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * c), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * c + 8), hi);
  }
  rowsPlain(top, bottom, out, c, to, weight);
}

// One device pixel in the low four lanes: its column pair times its weights, summed.
inline __m128i pairSse2(const Plan& plan, const std::uint16_t* row, int k) {
  const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * plan.column[std::size_t(k)]));
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.weights.data() + 8 * k));
  const __m128i p = _mm_mullo_epi16(pair, w);
  return _mm_add_epi16(p, _mm_srli_si128(p, 8));
}

void columnsSse2(const Plan& plan, const std::uint16_t* row, std::uint32_t* dst) {
  const bool faded = plan.constAlpha != 255;
  const __m128i constAlpha = _mm_set1_epi16(short(plan.constAlpha));
  int k = 0;
  for (; k + 4 <= plan.width; k += 4) {
    const __m128i a = _mm_srli_epi16(_mm_unpacklo_epi64(pairSse2(plan, row, k), pairSse2(plan, row, k + 1)), 8);
    const __m128i b = _mm_srli_epi16(_mm_unpacklo_epi64(pairSse2(plan, row, k + 2), pairSse2(plan, row, k + 3)), 8);
    __m128i s = _mm_packus_epi16(a, b);
    if (faded) s = byteMulSse2(s, constAlpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), overSse2(s, dst + k));
  }
  columnsPlain(plan, row, dst, k);
}

// ---- AVX2, where the processor has it: the same arithmetic on twice the lanes ----

__attribute__((target("avx2"))) void rowsAvx2(const std::uint32_t* top, const std::uint32_t* bottom,
                                              std::uint16_t* out, int from, int to, int weight) {
  const __m256i wb = _mm256_set1_epi16(short(weight)), wa = _mm256_set1_epi16(short(256 - weight));
  int c = from;
  for (; c + 4 <= to + 1; c += 4) {
    const __m256i t = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + c)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + c)));
    const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, wa), _mm256_mullo_epi16(b, wb)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * c), v);
  }
  rowsPlain(top, bottom, out, c, to, weight);
}

// Device pixels k (low half) and k + 1 (high half), each in its half's low four lanes.
__attribute__((target("avx2"))) inline __m256i pairsAvx2(const std::int32_t* column, const std::uint16_t* weights,
                                                        const std::uint16_t* row, int k) {
  const __m256i pairs =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * column[k]))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * column[k + 1])), 1);
  const __m256i p = _mm256_mullo_epi16(pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * k)));
  return _mm256_add_epi16(p, _mm256_srli_si256(p, 8));
}

__attribute__((target("avx2"))) void columnsAvx2(const Plan& plan, const std::uint16_t* row,
                                                 std::uint32_t* dst) {
  const std::int32_t* column = plan.column.data();
  const std::uint16_t* weights = plan.weights.data();
  const bool faded = plan.constAlpha != 255;
  const __m256i constAlpha = _mm256_set1_epi16(short(plan.constAlpha));
  const __m256i alphaMask = _mm256_set1_epi32(int(0xff000000));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int k = 0;
  for (; k + 8 <= plan.width; k += 8) {
    // halves: [k, k+2 | k+1, k+3] and [k+4, k+6 | k+5, k+7]; packed, then put in order
    const __m256i a = _mm256_srli_epi16(
        _mm256_unpacklo_epi64(pairsAvx2(column, weights, row, k), pairsAvx2(column, weights, row, k + 2)), 8);
    const __m256i b = _mm256_srli_epi16(
        _mm256_unpacklo_epi64(pairsAvx2(column, weights, row, k + 4), pairsAvx2(column, weights, row, k + 6)), 8);
    __m256i s = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
    if (faded) s = byteMulAvx2(s, constAlpha);
    const __m256i alphas = _mm256_and_si256(s, alphaMask);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask)) != -1) {
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k));
      s = _mm256_add_epi8(s, byteMulAvx2(d, inverseAlphaAvx2(s)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), s);
  }
  columnsPlain(plan, row, dst, k);
}

#endif  // TILVEX_COMPOSITOR_X86

std::atomic<Path> forced{Path::automatic};

Path chosenPath() {
  const Path f = forced.load(std::memory_order_relaxed);
#ifdef TILVEX_COMPOSITOR_X86
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  if (f == Path::plain || f == Path::sse2) return f;
  return hasAvx2 ? Path::avx2 : Path::sse2;
#else
  (void)f;
  return Path::plain;
#endif
}

// Lays one draw out; false when it changes no pixel.
bool planDraw(Plan& plan, const QRect& clip, const QSize& targetSize, const QSize& sourceSize, const QRectF& rect,
              double opacity) {
  if (sourceSize.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0) || !(opacity > 0)) return false;
  const QRect area = devicePixels(rect).intersected(clip).intersected(QRect(QPoint(0, 0), targetSize));
  if (area.isEmpty()) return false;
  plan.left = area.left();
  plan.top = area.top();
  plan.width = area.width();
  plan.height = area.height();
  plan.sourceWidth = sourceSize.width();
  plan.sourceHeight = sourceSize.height();
  // The painter's blend takes the opacity in 1/256ths and scales it to 255.
  plan.constAlpha = std::clamp((255 * int(std::lround(std::min(1.0, opacity) * 256))) >> 8, 0, 255);
  if (plan.constAlpha == 0) return false;
  const double columnScale = sourceSize.width() / rect.width();
  const double columnOrigin = -rect.left() * columnScale;
  plan.rowScale = sourceSize.height() / rect.height();
  plan.rowOrigin = -rect.top() * plan.rowScale;
  // The painter steps the position by a fixed increment along a span.
  const int step = int(columnScale * kFixed);
  int f = fixedPosition(plan.left + 0.5, columnScale, columnOrigin);
  plan.column.resize(std::size_t(plan.width));
  plan.weights.resize(std::size_t(plan.width) * 8);
  const int lastLeft = std::max(0, plan.sourceWidth - 2);
  plan.firstColumn = plan.sourceWidth;
  plan.lastColumn = 0;
  for (int k = 0; k < plan.width; ++k, f += step) {
    int c = f >> 16;
    int w = (f & 0xffff) >> 8;
    if (c < 0) {
      c = 0;
      w = 0;
    } else if (c >= plan.sourceWidth - 1) {  // the edge column alone
      c = lastLeft;
      w = plan.sourceWidth > 1 ? 256 : 0;
    }
    plan.column[std::size_t(k)] = c;
    std::uint16_t* lanes = plan.weights.data() + 8 * k;
    std::fill(lanes, lanes + 4, std::uint16_t(256 - w));
    std::fill(lanes + 4, lanes + 8, std::uint16_t(w));
    plan.firstColumn = std::min(plan.firstColumn, c);
    plan.lastColumn = std::max(plan.lastColumn, c + 1);
  }
  return true;
}

}  // namespace

QRect devicePixels(const QRectF& rect) {
  return QRect(QPoint(int(std::floor(rect.left() + 0.5)), int(std::floor(rect.top() + 0.5))),
               QPoint(int(std::floor(rect.right() + 0.5)) - 1, int(std::floor(rect.bottom() + 0.5)) - 1));
}

bool isOpaque(const QImage& image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied || image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::uint32_t all = 0xff000000;
    for (int x = 0; x < image.width(); ++x) all &= line[x];
    if ((all >> 24) != 0xff) return false;
  }
  return true;
}

void forcePath(Path path) { forced.store(path, std::memory_order_relaxed); }

const char* pathName() {
  switch (chosenPath()) {
    case Path::avx2: return "avx2";
    case Path::sse2: return "sse2";
    default: return "plain";
  }
}

void drawScaled(QImage& target, const QRect& clip, const QImage& source, const QRectF& rect, double opacity) {
  if (source.format() != QImage::Format_ARGB32_Premultiplied) return;
  if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32) return;
  thread_local Plan plan;
  thread_local std::vector<std::uint16_t> blended;
  if (!planDraw(plan, clip, target.size(), source.size(), rect, opacity)) return;
  const Path path = chosenPath();
  // Four lanes a source column and one column more, for a one-pixel-wide source's pair.
  blended.resize(std::size_t(plan.sourceWidth + 1) * 4 + 16);
  // Writing through constBits: the painter has the frame detached already, and a detach
  // here would move the frame away from under it.
  uchar* targetBits = const_cast<uchar*>(target.constBits());
  const qsizetype targetStride = target.bytesPerLine();
  const int from = plan.firstColumn, to = std::min(plan.lastColumn, plan.sourceWidth - 1);
  int madeRow = -1, madeWeight = -1;
  for (int y = 0; y < plan.height; ++y) {
    int row = 0, w = 0;
    rowOf(plan, plan.top + y, row, w);
    std::uint16_t* pixels = blended.data();
    if (row != madeRow || w != madeWeight) {
      const auto* top = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row));
      const auto* bottom = reinterpret_cast<const std::uint32_t*>(source.constScanLine(w != 0 ? row + 1 : row));
      switch (path) {
#ifdef TILVEX_COMPOSITOR_X86
        case Path::avx2: rowsAvx2(top, bottom, pixels, from, to, w); break;
        case Path::sse2: rowsSse2(top, bottom, pixels, from, to, w); break;
#endif
        default: rowsPlain(top, bottom, pixels, from, to, w); break;
      }
      if (plan.sourceWidth < 2) std::copy(pixels, pixels + 4, pixels + 4);
      madeRow = row;
      madeWeight = w;
    }
    auto* dst = reinterpret_cast<std::uint32_t*>(targetBits + (plan.top + y) * targetStride) + plan.left;
    switch (path) {
#ifdef TILVEX_COMPOSITOR_X86
      case Path::avx2: columnsAvx2(plan, pixels, dst); break;
      case Path::sse2: columnsSse2(plan, pixels, dst); break;
#endif
      default: columnsPlain(plan, pixels, dst, 0); break;
    }
  }
}

namespace {

// ---- turned images ----

// The two source columns (or rows) a sample reads, clamped to the image as the painter
// clamps them: before the first one or on the last one, that one alone.
inline void clampedPair(int last, int& v1, int& v2) {
  if (v1 < 0) {
    v1 = v2 = 0;
  } else if (v1 >= last) {
    v1 = v2 = last;
  } else {
    v2 = v1 + 1;
  }
}

// Rows first, then columns, each with 8-bit weights (0 .. 255).
inline std::uint32_t interpolate8(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, unsigned dx,
                                  unsigned dy) {
  std::uint32_t out = 0;
  for (int ch = 0; ch < 32; ch += 8) {
    const unsigned l = (((tl >> ch) & 0xff) * (256 - dy) + ((bl >> ch) & 0xff) * dy) >> 8;
    const unsigned r = (((tr >> ch) & 0xff) * (256 - dy) + ((br >> ch) & 0xff) * dy) >> 8;
    out |= ((l * (256 - dx) + r * dx) >> 8) << ch;
  }
  return out;
}

// The four pixels at once with 4-bit weights (0 .. 16).
inline std::uint32_t interpolate4(std::uint32_t tl, std::uint32_t tr, std::uint32_t bl, std::uint32_t br, unsigned dx,
                                  unsigned dy) {
  const unsigned dxy = dx * dy;
  const unsigned wtl = 256 - 16 * dx - 16 * dy + dxy, wtr = 16 * dx - dxy, wbl = 16 * dy - dxy, wbr = dxy;
  const std::uint32_t rb = ((tl & 0x00ff00ff) * wtl + (tr & 0x00ff00ff) * wtr + (bl & 0x00ff00ff) * wbl +
                            (br & 0x00ff00ff) * wbr) >> 8;
  const std::uint32_t ag = ((tl >> 8) & 0x00ff00ff) * wtl + ((tr >> 8) & 0x00ff00ff) * wtr +
                           ((bl >> 8) & 0x00ff00ff) * wbl + ((br >> 8) & 0x00ff00ff) * wbr;
  return (rb & 0x00ff00ff) | (ag & 0xff00ff00);
}

inline void blendInto(std::uint32_t& d, std::uint32_t s, int constAlpha) {
  if (s == 0) return;
  if (constAlpha != 255) s = byteMul(s, unsigned(constAlpha));
  d = over(s, d);
}

#ifdef TILVEX_COMPOSITOR_X86

// `groups` groups of eight samples inside the image with 4-bit weights (two of the runs of
// four), eight pixels at a time: interpolate4's sums on each pixel's packed channel pairs
// in 32-bit lanes, then blendInto's blend. Returns the position after the last sample.
struct TurnedStep {
  int fx, fy;
};
// The left (`right` false) or right pixels of the eight pixel pairs of four sample pairs.
__attribute__((target("avx2"))) inline __m256i cornersAvx2(const __m128i* pairs, bool right) {
  const __m128 lo = right ? _mm_shuffle_ps(_mm_castsi128_ps(pairs[0]), _mm_castsi128_ps(pairs[1]), _MM_SHUFFLE(3, 1, 3, 1))
                          : _mm_shuffle_ps(_mm_castsi128_ps(pairs[0]), _mm_castsi128_ps(pairs[1]), _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 hi = right ? _mm_shuffle_ps(_mm_castsi128_ps(pairs[2]), _mm_castsi128_ps(pairs[3]), _MM_SHUFFLE(3, 1, 3, 1))
                          : _mm_shuffle_ps(_mm_castsi128_ps(pairs[2]), _mm_castsi128_ps(pairs[3]), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_set_m128i(_mm_castps_si128(hi), _mm_castps_si128(lo));
}
// The four channel pairs (0x00XX00YY) of each lane times their weights, summed.
__attribute__((target("avx2"))) inline __m256i weighedAvx2(__m256i tl, __m256i tr, __m256i bl, __m256i br,
                                                           __m256i wtl, __m256i wtr, __m256i wbl, __m256i wbr) {
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(tl, wtl), _mm256_mullo_epi32(tr, wtr)),
                          _mm256_add_epi32(_mm256_mullo_epi32(bl, wbl), _mm256_mullo_epi32(br, wbr)));
}
__attribute__((target("avx2"))) TurnedStep insideRunsAvx2(const uchar* bits, int stride, std::uint32_t* dst,
                                                          int groups, int fx, int fy, int fdx, int fdy,
                                                          int constAlpha) {
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i low16 = _mm256_set1_epi32(0xffff), eight = _mm256_set1_epi32(8), w256 = _mm256_set1_epi32(256);
  const __m256i rbMask = _mm256_set1_epi32(0x00ff00ff), agMask = _mm256_set1_epi32(int(0xff00ff00));
  const __m256i alphaMask = _mm256_set1_epi32(int(0xff000000));
  const __m256i faded = _mm256_set1_epi16(short(constAlpha));
  const __m256i xs = _mm256_mullo_epi32(steps, _mm256_set1_epi32(fdx));
  const __m256i ys = _mm256_mullo_epi32(steps, _mm256_set1_epi32(fdy));
  for (int g = 0; g < groups; ++g, dst += 8, fx += 8 * fdx, fy += 8 * fdy) {
    const __m256i px = _mm256_add_epi32(_mm256_set1_epi32(fx), xs);
    const __m256i py = _mm256_add_epi32(_mm256_set1_epi32(fy), ys);
    // Each sample's top pixel pair and the pair a row below, read as two 64-bit loads (a
    // gather is slower on some processors), then parted into the four corners.
    __m128i top[4], bottom[4];
    for (int k = 0, x = fx, y = fy; k < 4; ++k) {
      const uchar* a = bits + std::ptrdiff_t(y >> 16) * stride + std::ptrdiff_t(x >> 16) * 4;
      x += fdx;
      y += fdy;
      const uchar* b = bits + std::ptrdiff_t(y >> 16) * stride + std::ptrdiff_t(x >> 16) * 4;
      x += fdx;
      y += fdy;
      top[k] = _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                                             reinterpret_cast<const __m64*>(b)));
      bottom[k] = _mm_castps_si128(
          _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + stride))),
                       reinterpret_cast<const __m64*>(b + stride)));
    }
    const __m256i tl = cornersAvx2(top, false), tr = cornersAvx2(top, true), bl = cornersAvx2(bottom, false),
                  br = cornersAvx2(bottom, true);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(tl, tr), _mm256_or_si256(bl, br));
    if (_mm256_testz_si256(any, any)) continue;  // nothing but transparent pixels
    const __m256i dx = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_srli_epi32(_mm256_and_si256(px, low16), 8), eight), 4);
    const __m256i dy = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_srli_epi32(_mm256_and_si256(py, low16), 8), eight), 4);
    const __m256i dxy = _mm256_mullo_epi32(dx, dy);
    const __m256i dx16 = _mm256_slli_epi32(dx, 4), dy16 = _mm256_slli_epi32(dy, 4);
    const __m256i wtr = _mm256_sub_epi32(dx16, dxy), wbl = _mm256_sub_epi32(dy16, dxy);
    const __m256i wtl = _mm256_add_epi32(_mm256_sub_epi32(w256, _mm256_add_epi32(dx16, dy16)), dxy);
    const __m256i rb = _mm256_and_si256(
        _mm256_srli_epi32(weighedAvx2(_mm256_and_si256(tl, rbMask), _mm256_and_si256(tr, rbMask),
                                      _mm256_and_si256(bl, rbMask), _mm256_and_si256(br, rbMask), wtl, wtr, wbl, dxy),
                          8),
        rbMask);
    const __m256i ag = _mm256_and_si256(
        weighedAvx2(_mm256_and_si256(_mm256_srli_epi32(tl, 8), rbMask), _mm256_and_si256(_mm256_srli_epi32(tr, 8), rbMask),
                    _mm256_and_si256(_mm256_srli_epi32(bl, 8), rbMask), _mm256_and_si256(_mm256_srli_epi32(br, 8), rbMask),
                    wtl, wtr, wbl, dxy),
        agMask);
    __m256i s = _mm256_or_si256(rb, ag);
    if (constAlpha != 255) s = simd_pixels::byteMulAvx2(s, faded);
    if (_mm256_testz_si256(s, s)) continue;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask)) != -1) {
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
      s = _mm256_add_epi8(s, simd_pixels::byteMulAvx2(d, simd_pixels::inverseAlphaAvx2(s)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), s);
  }
  return TurnedStep{fx, fy};
}

#endif  // TILVEX_COMPOSITOR_X86

// One row's run of device pixels [x, x + length) of a turned image: `fx`, `fy` the
// sampling position of its first pixel (16.16, half a pixel taken off), stepped by
// `fdx`, `fdy` a pixel. Close to the image's edges a sample clamps and takes 8-bit
// weights; inside, runs of four take 4-bit weights and what is left of a run 8-bit ones,
// unless the image is magnified more than eight times (8-bit everywhere).
void turnedRun(const QImage& source, std::uint32_t* dst, int length, int fx, int fy, int fdx, int fdy,
               bool fine, int constAlpha) {
  const int w = source.width(), h = source.height();
  const uchar* bits = source.constBits();
  const qsizetype stride = source.bytesPerLine();
  auto line = [&](int y) { return reinterpret_cast<const std::uint32_t*>(bits + y * stride); };
  int i = 0;
  auto clamped = [&] {
    int x1 = fx >> 16, x2 = 0, y1 = fy >> 16, y2 = 0;
    clampedPair(w - 1, x1, x2);
    clampedPair(h - 1, y1, y2);
    const std::uint32_t* s1 = line(y1);
    const std::uint32_t* s2 = line(y2);
    blendInto(dst[i], interpolate8(s1[x1], s1[x2], s2[x1], s2[x2], unsigned(fx & 0xffff) >> 8,
                                   unsigned(fy & 0xffff) >> 8),
              constAlpha);
    fx += fdx;
    fy += fdy;
    ++i;
  };
  auto inside = [&](bool coarse) {
    const int x = fx >> 16, y = fy >> 16;
    const std::uint32_t* s1 = line(y);
    const std::uint32_t* s2 = line(y + 1);
    const std::uint32_t tl = s1[x], tr = s1[x + 1], bl = s2[x], br = s2[x + 1];
    if ((tl | tr | bl | br) != 0) {
      const std::uint32_t s =
          coarse ? interpolate4(tl, tr, bl, br, ((unsigned(fx & 0xffff) >> 8) + 8) >> 4,
                                ((unsigned(fy & 0xffff) >> 8) + 8) >> 4)
                 : interpolate8(tl, tr, bl, br, unsigned(fx & 0xffff) >> 8, unsigned(fy & 0xffff) >> 8);
      blendInto(dst[i], s, constAlpha);
    }
    fx += fdx;
    fy += fdy;
    ++i;
  };
  if (!fine) {
    // The leading samples that clamp.
    while (i < length) {
      int x1 = fx >> 16, x2 = 0, y1 = fy >> 16, y2 = 0;
      clampedPair(w - 1, x1, x2);
      clampedPair(h - 1, y1, y2);
      if (x1 != x2 && y1 != y2) break;
      clamped();
    }
    // Then the samples that stay inside, up to the first that would leave.
    std::int64_t boundedEnd = length;
    const std::int64_t maxFx = std::int64_t(w - 1) * kFixed, maxFy = std::int64_t(h - 1) * kFixed;
    if (fdx > 0) {
      boundedEnd = std::min(boundedEnd, i + (maxFx - fx) / fdx);
    } else if (fdx < 0) {
      boundedEnd = std::min(boundedEnd, i + (0 - std::int64_t(fx)) / fdx);
    }
    if (fdy > 0) {
      boundedEnd = std::min(boundedEnd, i + (maxFy - fy) / fdy);
    } else if (fdy < 0) {
      boundedEnd = std::min(boundedEnd, i + (0 - std::int64_t(fy)) / fdy);
    }
#ifdef TILVEX_COMPOSITOR_X86
    if (chosenPath() == Path::avx2 && boundedEnd - i >= 8) {
      const int groups = int((boundedEnd - i) / 8);
      const TurnedStep end = insideRunsAvx2(bits, int(stride), dst + i, groups, fx, fy, fdx, fdy, constAlpha);
      fx = end.fx;
      fy = end.fy;
      i += 8 * groups;
    }
#endif
    while (i < boundedEnd - 3) {
      for (int k = 0; k < 4; ++k) inside(true);
    }
    while (i < boundedEnd) inside(false);
  }
  while (i < length) clamped();
}

}  // namespace

void drawTransformed(QImage& target, const QRect& clip, const QImage& source, const QTransform& sourceToDevice,
                     double opacity) {
  if (source.format() != QImage::Format_ARGB32_Premultiplied || source.isNull()) return;
  if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32) return;
  if (sourceToDevice.type() == QTransform::TxProject) return;
  if (sourceToDevice.type() <= QTransform::TxTranslate) {
    // The painter draws a moved image at the nearest whole pixel, unfiltered.
    const QPoint at = QPointF(sourceToDevice.dx(), sourceToDevice.dy()).toPoint();
    drawScaled(target, clip, source, QRectF(at, source.size()), opacity);
    return;
  }
  if (sourceToDevice.type() <= QTransform::TxScale) {
    if (sourceToDevice.m11() > 0 && sourceToDevice.m22() > 0) {
      drawScaled(target, clip, source, sourceToDevice.mapRect(QRectF(source.rect())), opacity);
      return;
    }
  }
  bool invertible = false;
  const QTransform inverse = sourceToDevice.inverted(&invertible);
  if (!invertible) return;
  const int constAlpha = std::clamp((255 * int(std::lround(std::min(1.0, opacity) * 256))) >> 8, 0, 255);
  if (constAlpha == 0) return;
  const QRect area = sourceToDevice.mapRect(QRectF(source.rect()))
                         .toAlignedRect()
                         .intersected(clip)
                         .intersected(QRect(QPoint(0, 0), target.size()));
  if (area.isEmpty()) return;
  const double m11 = inverse.m11(), m12 = inverse.m12(), m21 = inverse.m21(), m22 = inverse.m22();
  const double dx = inverse.dx(), dy = inverse.dy();
  const int fdx = int(m11 * kFixed), fdy = int(m12 * kFixed);
  const bool fine = std::abs(m11) < 1.0 / 8 || std::abs(m22) < 1.0 / 8;
  const double width = source.width(), height = source.height();
  uchar* targetBits = const_cast<uchar*>(target.constBits());
  const qsizetype targetStride = target.bytesPerLine();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const double cy = y + 0.5;
    // The pixel centres of this row inside the source: u = a * cx + b within [0, size)
    // for both source axes.
    double lo = area.left() + 0.5, hi = area.right() + 1.5;  // cx in [lo, hi)
    auto within = [&](double a, double b, double size) {
      if (a > 0) {
        lo = std::max(lo, (0 - b) / a);
        hi = std::min(hi, (size - b) / a);
      } else if (a < 0) {
        lo = std::max(lo, (size - b) / a);
        hi = std::min(hi, (0 - b) / a);
      } else if (b < 0 || b >= size) {
        hi = lo;
      }
    };
    within(m11, m21 * cy + dx, width);
    within(m12, m22 * cy + dy, height);
    if (!(hi > lo)) continue;
    int first = int(std::ceil(lo - 0.5)), last = int(std::ceil(hi - 0.5)) - 1;
    first = std::max(first, area.left());
    last = std::min(last, area.right());
    if (last < first) continue;
    const double cx = first + 0.5;
    const int fx = int((m21 * cy + m11 * cx + dx) * kFixed) - kHalfPixel;
    const int fy = int((m22 * cy + m12 * cx + dy) * kFixed) - kHalfPixel;
    auto* dst = reinterpret_cast<std::uint32_t*>(targetBits + y * targetStride) + first;
    turnedRun(source, dst, last - first + 1, fx, fy, fdx, fdy, fine, constAlpha);
  }
}

void drawTransformed(const DirectCanvas& canvas, const QImage& source, const QTransform& sourceToCanvas,
                     double opacity) {
  const QTransform toDevice = sourceToCanvas * canvas.toDevice;
  for (const QRect& r : canvas.clip) drawTransformed(*canvas.image, r, source, toDevice, opacity);
}

QImage* rasterImage(QPainter& painter) {
  if (!painter.isActive() || painter.compositionMode() != QPainter::CompositionMode_SourceOver) return nullptr;
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) return nullptr;
  return image;
}

std::optional<DirectCanvas> directCanvas(QPainter& painter) {
  if (!painter.isActive() || painter.hasClipping()) return std::nullopt;
  QImage* image = rasterImage(painter);
  if (!image) return std::nullopt;
  QPaintEngine* engine = painter.paintEngine();
  const QTransform toDevice = painter.deviceTransform();
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0) return std::nullopt;
  DirectCanvas c;
  c.image = image;
  c.toDevice = toDevice;
  c.clip = engine->systemClip();
  if (c.clip.isEmpty()) c.clip = QRegion(image->rect());
  return c;
}

void drawScaled(const DirectCanvas& canvas, const QImage& source, const QRectF& rect, double opacity) {
  const QRectF device = canvas.toDevice.mapRect(rect);
  for (const QRect& r : canvas.clip) drawScaled(*canvas.image, r, source, device, opacity);
}

}  // namespace tilvex::compositor
