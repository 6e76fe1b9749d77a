#include "tilvex/render/coverage_rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cwchar>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The per-row step below must be inlined into its loop to pay off.
#if defined(__GNUC__) || defined(__clang__)
#define TILVEX_ALWAYS_INLINE __attribute__((always_inline))
#else
#define TILVEX_ALWAYS_INLINE
#endif

namespace tilvex {

namespace {

// x * a / 255 per channel of a packed ARGB32 value (the usual two-channels-at-once trick).
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ffu) * a;
  t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
  t &= 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
  x &= 0xff00ff00u;
  return x | t;
}

inline std::uint8_t coverageByte(float acc) {
  const float a = std::abs(acc);
  return a >= 1.0f ? 255 : std::uint8_t(std::min(255.0f, a * 256.0f));
}

// Source-over of `colour` (premultiplied) at `coverage` onto one pixel.
inline void blend(std::uint32_t& dst, std::uint32_t colour, std::uint32_t coverage, bool opaque) {
  if (coverage == 255) {
    if (opaque) {
      dst = colour;
      return;
    }
    dst = colour + byteMul(dst, 255 - (colour >> 24));
    return;
  }
  const std::uint32_t src = byteMul(colour, coverage);
  dst = src + byteMul(dst, 255 - (src >> 24));
}

// blend() through a table of the same colour.
inline void blend(std::uint32_t& dst, const std::uint32_t* source, const std::uint8_t* remainder, std::uint32_t c) {
  const std::uint32_t r = remainder[c];
  dst = r ? source[c] + byteMul(dst, r) : source[c];
}

// Runs of at least this many pixels (the inside of a large area) are filled by the C
// library, which uses the widest stores the processor has.
constexpr int kLongRun = 32;

// Kept out of line: a call inlined into the sweep, even one seldom taken, makes the compiler
// keep the sweep's values where a call leaves them, which slowed every row of the small
// shapes (a city's lines by some 3 to 4 %).
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
void fillLongRun(std::uint32_t* dst, int n, std::uint32_t source) {
  static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
  std::wmemset(reinterpret_cast<wchar_t*>(dst), static_cast<wchar_t>(source), std::size_t(n));
}

// `n` pixels from `dst` take `source` over them, the pixel below keeping `remainder` / 255
// of itself: blend() at one coverage along a run, four pixels at a time where it can.
void blendRun(std::uint32_t* dst, int n, std::uint32_t source, std::uint32_t remainder) {
  int i = 0;
  if (remainder == 0) {
    if (n >= kLongRun) [[unlikely]] {
      fillLongRun(dst, n, source);
      return;
    }
#if defined(__SSE2__)
    const __m128i src = _mm_set1_epi32(std::int32_t(source));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), src);
#endif
    for (; i < n; ++i) dst[i] = source;
    return;
  }
#if defined(__SSE2__)
  // byteMul per channel in 16-bit lanes: (p + (p >> 8) + 128) >> 8 with p = channel * r.
  const __m128i r = _mm_set1_epi16(std::int16_t(remainder));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i src = _mm_set1_epi32(std::int32_t(source));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), r);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), r);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), half), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi32(_mm_packus_epi16(lo, hi), src));
  }
#endif
  for (; i < n; ++i) dst[i] = source + byteMul(dst[i], remainder);
}

// The first cell after `from` up to `last` that is not zero (last + 1 when none).
inline int zeroRunEnd(const float* row, int from, int last) {
  int end = from;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; end + 3 <= last; end += 4) {
    const int nonZero = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(row + end), zero));
    if (nonZero) return end + std::countr_zero(unsigned(nonZero));
  }
#endif
  while (end <= last && row[end] == 0) ++end;
  return end;
}

// Rows of cells lie a page apart: an edge stepping down from row to row asks for the cells
// it reaches kAheadRows rows on before it gets there (a hint only: an address past the
// buffer's last row is never read).
constexpr int kAheadRows = 2;
// Polygons of at least this many rows, and on average at least kWideCells wide, mark their
// blocks (see CoverageRasterizer::marking_).
constexpr int kTallRows = 64;
constexpr int kWideCells = 64;
inline void prefetchCell(const float* cell) {
#if defined(__SSE2__)
  _mm_prefetch(reinterpret_cast<const char*>(cell), _MM_HINT_T0);
#else
  (void)cell;
#endif
}

// reset() keeps storage of up to this many cells (1 MB) whatever the size asked for.
constexpr std::size_t kKeptCells = std::size_t(1) << 18;

// Rows note their touched cells by blocks of kBlockCells (a bit each, 64 blocks a word).
constexpr int kBlockShift = 4;
constexpr int kBlockCells = 1 << kBlockShift;
constexpr int kWordCells = 64 * kBlockCells;

// Marks the blocks of cells `from` .. `to` (one row's bits) touched.
inline void markBlocks(std::uint64_t* bits, int from, int to) {
  for (int b = from >> kBlockShift; b <= to >> kBlockShift; ++b) bits[b >> 6] |= std::uint64_t(1) << (b & 63);
}

// The cells of the block of kBlockCells at `cells` that are not zero, cell k at bit k.
inline unsigned nonZeroCells(const float* cells) {
  static_assert(kBlockCells == 16);
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  unsigned bits = 0;
  for (int k = 0; k < 4; ++k) {
    bits |= unsigned(_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(cells + 4 * k), zero))) << (4 * k);
  }
  return bits;
#else
  unsigned bits = 0;
  for (int k = 0; k < kBlockCells; ++k) bits |= unsigned(cells[k] != 0) << k;
  return bits;
#endif
}

// Twice the signed area of a closed polygon (the shoelace sum): over its rows, its mean width.
double twiceArea(const double* xy, std::size_t count) {
  double sum = 0;
  double px = xy[2 * (count - 1)], py = xy[2 * (count - 1) + 1];
  for (std::size_t i = 0; i < count; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    sum += px * y - x * py;
    px = x;
    py = y;
  }
  return sum;
}

}  // namespace

void BlendTable::setColour(QRgb premultiplied) {
  if (valid_ && colour_ == premultiplied) return;
  for (std::uint32_t c = 0; c < 256; ++c) {
    const std::uint32_t src = c == 255 ? premultiplied : byteMul(premultiplied, c);
    source_[c] = src;
    remainder_[c] = std::uint8_t(255 - (src >> 24));
  }
  colour_ = premultiplied;
  valid_ = true;
}

void CoverageRasterizer::reset(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Edges not yet swept are dropped: the sweep leaves every cell zero, every row's span
  // empty and every block mark clear, which is what a buffer of any size starts from.
  sweep([](int, int, std::uint8_t) {});
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  stride_ = width + 2;
  blockWords_ = (stride_ + kWordCells - 1) / kWordCells;
  // A block's cells are read whole: the last row's last block may reach past the row.
  const std::size_t cells = std::size_t(stride_) * std::size_t(height) + kBlockCells;
  const std::size_t rows = std::size_t(height), words = std::size_t(blockWords_) * rows;
  // A size that changes from call to call (each name on a map is drawn through a rasterizer
  // the size of its own pixels, thousands a frame) keeps the storage it has, all of it
  // clear, and only clears what it adds: no allocation, no clearing of the whole buffer.
  // Storage much larger than the new size (a large image's, before small ones) is let go.
  if (area_.capacity() > std::max(4 * cells, kKeptCells)) {
    area_ = std::vector<float>(cells, 0.0f);
    rowMin_ = std::vector<int>(rows, std::numeric_limits<int>::max());
    rowMax_ = std::vector<int>(rows, -1);
    blocks_ = std::vector<std::uint64_t>(words, 0);
  } else {
    area_.resize(cells, 0.0f);
    rowMin_.resize(rows, std::numeric_limits<int>::max());
    rowMax_.resize(rows, -1);
    blocks_.resize(words, 0);
  }
}

void CoverageRasterizer::forgetTouched() {
  minY_ = std::numeric_limits<int>::max();
  maxY_ = -1;
  marked_ = false;
  unmarkedMinY_ = std::numeric_limits<int>::max();
  unmarkedMaxY_ = -1;
}

void CoverageRasterizer::addPolygon(const double* xy, std::size_t count) {
  if (count < 3) return;
  double minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
  bool finite = true;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    finite = finite && std::isfinite(x) && std::isfinite(y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  if (!finite) return;  // garbage in: nothing drawn rather than a wrong shape
  // Wholly above, below or right of the image it covers nothing; wholly left of it, its
  // edges' covers cancel out in every row.
  if (maxY <= 0 || minY >= height_ || maxX <= 0 || minX >= width_) return;
  const bool inside = minX >= 0 && maxX <= width_;
  const double rows = maxY - minY;
  marking_ = rows >= kTallRows && std::abs(twiceArea(xy, count)) >= 2.0 * kWideCells * rows;
  if (!marking_) {
    // The rows its edges touch, noted once for all of them (the casts floor: both lie in
    // 0 .. height_).
    const int top = int(std::max(minY, 0.0));
    const double bottom = std::min(maxY, double(height_));
    int end = int(bottom);
    if (double(end) < bottom) ++end;
    unmarkedMinY_ = std::min(unmarkedMinY_, top);
    unmarkedMaxY_ = std::max(unmarkedMaxY_, std::min(end, height_) - 1);
  }
  double px = xy[2 * (count - 1)], py = xy[2 * (count - 1) + 1];
  for (std::size_t i = 0; i < count; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    if (inside) {
      addClippedEdge(px, py, x, y);
    } else {
      addEdge(px, py, x, y);
    }
    px = x;
    py = y;
  }
  marking_ = true;
}

void CoverageRasterizer::addEdge(double x0, double y0, double x1, double y1) {
  if (y0 == y1 || width_ <= 0 || height_ <= 0) return;
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  if (std::max(y0, y1) <= 0 || std::min(y0, y1) >= height_) return;
  const double W = width_;
  if (x0 >= W && x1 >= W) {
    addClippedEdge(W, y0, W, y1);
    return;
  }
  if (x0 >= 0 && x1 >= 0 && x0 <= W && x1 <= W) {
    addClippedEdge(x0, y0, x1, y1);
    return;
  }
  // Cut at x = 0 and x = W: the part left of the image becomes a vertical edge at 0 (only
  // its cover matters there), the part right of it one at W (it ends the row's sum there).
  double ts[4] = {0, 0, 0, 1};
  int n = 1;
  const double dx = x1 - x0;
  for (double edge : {0.0, W}) {
    if ((x0 < edge) != (x1 < edge) && dx != 0) {
      const double t = (edge - x0) / dx;
      if (t > 0 && t < 1) ts[n++] = t;
    }
  }
  if (n == 3 && ts[1] > ts[2]) std::swap(ts[1], ts[2]);
  ts[n++] = 1;
  const double dy = y1 - y0;
  for (int i = 0; i + 1 < n; ++i) {
    const double ta = ts[i], tb = ts[i + 1];
    if (tb <= ta) continue;
    double xa = x0 + dx * ta, xb = x0 + dx * tb;
    const double ya = y0 + dy * ta, yb = i + 2 == n ? y1 : y0 + dy * tb;
    const double mid = (xa + xb) / 2;
    if (mid >= W) {
      xa = xb = W;
    } else if (mid <= 0) {
      xa = xb = 0;
    } else {
      xa = std::clamp(xa, 0.0, W);
      xb = std::clamp(xb, 0.0, W);
    }
    addClippedEdge(xa, ya, xb, yb);
  }
}

void CoverageRasterizer::addClippedEdge(double ax, double ay, double bx, double by) {
  if (marking_) {
    addEdgeCells<true>(ax, ay, bx, by);
  } else {
    addEdgeCells<false>(ax, ay, bx, by);
  }
}

template <bool Mark>
void CoverageRasterizer::addEdgeCells(double ax, double ay, double bx, double by) {
  if (ay == by) return;
  // Top to bottom; which way an edge runs is a coin toss, so it is chosen without a jump.
  const bool up = ay > by;
  const float dir = up ? -1.0f : 1.0f;
  double x0 = up ? bx : ax, y0 = up ? by : ay;
  const double x1 = up ? ax : bx, y1 = up ? ay : by;
  const double H = height_;
  if (y1 <= 0 || y0 >= H) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  double x = x0;
  double ys = y0;
  if (ys < 0) {
    x -= ys * dxdy;
    ys = 0;
  }
  const double maxX = width_;
  x = x < 0 ? 0 : (x > maxX ? maxX : x);
  const double ye = std::min(y1, H);
  // ys and ye lie in 0 .. H and every x in 0 .. W (give or take rounding, which the
  // buffer's two spare columns absorb), so casts floor them.
  const int yStart = int(ys);
  int yEnd = int(ye);
  if (double(yEnd) < ye) ++yEnd;
  yEnd = std::min(yEnd, height_);
  if (yEnd <= yStart) return;
  int* rowMin = rowMin_.data();
  int* rowMax = rowMax_.data();
  float* area = area_.data();
  std::uint64_t* blocks = blocks_.data();
  const std::size_t blockWords = std::size_t(blockWords_);
  const std::size_t stride = std::size_t(stride_);
  // The signed area of the part of the edge in row y between x and xNext, `d` its height.
  auto cover = [&](int y, double xFrom, double xTo, float d) TILVEX_ALWAYS_INLINE {
    const double xa = xFrom < xTo ? xFrom : xTo, xb = xFrom < xTo ? xTo : xFrom;
    const int xi0 = int(xa);
    float* row = area + std::size_t(y) * stride;
    int hi;
    // Within one cell (the end's ceiling at most xi0 + 1) the common case, tested without it.
    if (xb <= double(xi0 + 1)) {
      const float xmf = float(0.5 * (xa + xb) - double(xi0));
      row[xi0] += d - d * xmf;
      row[xi0 + 1] += d * xmf;
      hi = xi0 + 1;
    } else {
      int xi1 = int(xb);
      if (double(xi1) < xb) ++xi1;
      const float s = float(1.0 / (xb - xa));
      const float x0f = float(xa - double(xi0));
      const float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
      const float x1f = float(xb - double(xi1) + 1);
      const float am = 0.5f * s * x1f * x1f;
      row[xi0] += d * a0;
      if (xi1 == xi0 + 2) {
        row[xi0 + 1] += d * (1 - a0 - am);
      } else {
        const float a1 = s * (1.5f - x0f);
        row[xi0 + 1] += d * (a1 - a0);
        for (int xi = xi0 + 2; xi < xi1 - 1; ++xi) row[xi] += d * s;
        const float a2 = a1 + float(xi1 - xi0 - 3) * s;
        row[xi1 - 1] += d * (1 - a2 - am);
      }
      row[xi1] += d * am;
      hi = xi1;
    }
    if constexpr (Mark) markBlocks(blocks + std::size_t(y) * blockWords, xi0, hi);
    rowMin[y] = std::min(rowMin[y], xi0);
    rowMax[y] = std::max(rowMax[y], hi);
  };
  if (yEnd == yStart + 1) {
    // Within one row: up to where the edge leaves the image at its foot, if it does.
    const double xEnd = ye < y1 ? x + dxdy * (ye - ys) : x1;
    cover(yStart, x, xEnd < 0 ? 0 : (xEnd > maxX ? maxX : xEnd), float(ye - ys) * dir);
  } else if (dxdy == 0) {
    // A vertical edge (common: box-shaped buildings, the parts of edges beside the image)
    // covers the same two cells in every row, as cover() would work them out.
    const int xi0 = int(x);
    const float xmf = float(x - double(xi0));
    auto rowCover = [&](int y, float d) TILVEX_ALWAYS_INLINE {
      float* row = area + std::size_t(y) * stride;
      row[xi0] += d - d * xmf;
      row[xi0 + 1] += d * xmf;
      if constexpr (Mark) markBlocks(blocks + std::size_t(y) * blockWords, xi0, xi0 + 1);
      if (xi0 < rowMin[y]) rowMin[y] = xi0;
      if (xi0 + 1 > rowMax[y]) rowMax[y] = xi0 + 1;
    };
    rowCover(yStart, float(double(yStart + 1) - ys) * dir);
    for (int y = yStart + 1; y < yEnd - 1; ++y) {
      prefetchCell(area + std::size_t(y + kAheadRows) * stride + std::size_t(xi0));
      rowCover(y, dir);
    }
    const double dy = ye - double(yEnd - 1);
    if (dy > 0) rowCover(yEnd - 1, float(dy) * dir);
  } else {
    // The first row from ys, whole rows, then the last row up to ye.
    double dy = double(yStart + 1) - ys;
    double xNext = x + dxdy * dy;
    cover(yStart, x, xNext, float(dy) * dir);
    x = xNext;
    for (int y = yStart + 1; y < yEnd - 1; ++y) {
      xNext = x + dxdy;
      prefetchCell(area + std::size_t(y + kAheadRows) * stride +
                   std::size_t(std::clamp(x + kAheadRows * dxdy, 0.0, maxX)));
      cover(y, x, xNext, dir);
      x = xNext;
    }
    dy = ye - double(yEnd - 1);
    if (dy > 0) {
      xNext = x + dxdy * dy;
      xNext = xNext < 0 ? 0 : (xNext > maxX ? maxX : xNext);
      cover(yEnd - 1, x, xNext, float(dy) * dir);
    }
  }
  if (yStart < minY_) minY_ = yStart;
  if (yEnd - 1 > maxY_) maxY_ = yEnd - 1;
  if constexpr (Mark) marked_ = true;
}

namespace {

// Clears the words of a row's block bits that cells lo .. hi may have marked: mostly one
// word, stored here rather than through a call to the C library's fill.
inline void clearBlocks(std::uint64_t* rowBlocks, int lo, int hi) {
  const int first = lo >> kBlockShift >> 6, last = hi >> kBlockShift >> 6;
  rowBlocks[first] = 0;
  if (last > first) std::fill(rowBlocks + first + 1, rowBlocks + last + 1, 0);
}

}  // namespace

template <class Fn>
void CoverageRasterizer::sweep(Fn&& fn) {
  if (minY_ > maxY_) return;
  for (int y = minY_; y <= maxY_; ++y) {
    int& lo = rowMin_[std::size_t(y)];
    int& hi = rowMax_[std::size_t(y)];
    if (lo > hi) continue;
    float* row = area_.data() + std::size_t(y) * std::size_t(stride_);
    float acc = 0;
    const int last = std::min(hi, width_ - 1);
    int x = lo;
    for (; x <= last; ++x) {
      acc += row[x];
      row[x] = 0;
      const std::uint8_t c = coverageByte(acc);
      if (c) fn(y, x, c);
    }
    for (; x <= hi; ++x) row[x] = 0;
    if (marked_) clearBlocks(blocks_.data() + std::size_t(y) * std::size_t(blockWords_), lo, hi);
    lo = std::numeric_limits<int>::max();
    hi = -1;
  }
  forgetTouched();
}

void CoverageRasterizer::fill(QImage& image, QRgb premultiplied) {
  if (empty()) return;
  if (image.width() != width_ || image.height() != height_ || image.format() != QImage::Format_ARGB32_Premultiplied) {
    sweep([](int, int, std::uint8_t) {});
    return;
  }
  const BlendTable& table = tableFor(premultiplied);
  if (marked_) {
    fillRows<true>(image, table);
  } else {
    fillRows<false>(image, table);
  }
  forgetTouched();
}

template <bool Marked>
void CoverageRasterizer::fillRows(QImage& image, const BlendTable& table) {
  uchar* bits = image.bits();
  const qsizetype bpl = image.bytesPerLine();
  const std::uint32_t* source = table.source();
  const std::uint8_t* remainder = table.remainder();
  // As sweep(), but a run of untouched cells between edges keeps one coverage, so it is
  // blended as a run (filled, where the colour is opaque and covers the pixels wholly).
  // Rows whose every edge marked its blocks look only at those blocks, and a tall shape's
  // cells and pixels are asked for ahead; the others (all rows of a sweep without marks)
  // are read cell by cell, runs of zero cells four at a time: their cells are few, or were
  // written just before.
  const bool tall = Marked && maxY_ - minY_ >= kTallRows;
  for (int y = minY_; y <= maxY_; ++y) {
    int& lo = rowMin_[std::size_t(y)];
    int& hi = rowMax_[std::size_t(y)];
    if (lo > hi) continue;
    float* row = area_.data() + std::size_t(y) * std::size_t(stride_);
    auto* line = reinterpret_cast<std::uint32_t*>(bits + bpl * y);
    float acc = 0;
    const int last = std::min(hi, width_ - 1);
    // Cells from x on are not drawn yet: up to the next non-zero cell they keep acc's coverage.
    int x = lo;
    if (!Marked || (y >= unmarkedMinY_ && y <= unmarkedMaxY_)) {
#if defined(__SSE2__)
      // The pixels where the row kAheadRows on starts and ends (a line's or a small
      // shape's edges, which are blended over what is there) are asked for now: rows lie
      // a page apart, and waiting for them is most of such a row's time.
      if (y + kAheadRows <= maxY_) {
        const int aheadLo = rowMin_[std::size_t(y) + kAheadRows], aheadHi = rowMax_[std::size_t(y) + kAheadRows];
        if (aheadLo <= aheadHi) {
          const std::uint32_t* aheadLine = line + std::ptrdiff_t(kAheadRows) * (bpl / 4);
          _mm_prefetch(reinterpret_cast<const char*>(aheadLine + aheadLo), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(aheadLine + std::min(aheadHi, width_ - 1)), _MM_HINT_T0);
        }
      }
#endif
      while (x <= last) {
        if (row[x] != 0) {
          acc += row[x];
          row[x] = 0;
          const std::uint8_t c = coverageByte(acc);
          if (c) blend(line[x], source, remainder, c);
          ++x;
          continue;
        }
        const int end = zeroRunEnd(row, x + 1, last);
        const std::uint8_t c = coverageByte(acc);
        if (c) blendRun(line + x, end - x, source[c], remainder[c]);
        x = end;
      }
    } else {
      std::uint64_t* rowBlocks = blocks_.data() + std::size_t(y) * std::size_t(blockWords_);
      const bool ahead = tall && y + kAheadRows <= maxY_;
      const std::ptrdiff_t aheadPixels = std::ptrdiff_t(kAheadRows) * (bpl / 4);
      if (ahead) {
        // The touched cells of a row were written when its edges were added, long enough ago
        // for them to have left the cache: those of the row kAheadRows on are asked for now.
        const float* aheadRow = row + std::ptrdiff_t(kAheadRows) * stride_;
        const std::uint64_t* aheadBlocks = rowBlocks + std::ptrdiff_t(kAheadRows) * blockWords_;
        for (int w = 0; w < blockWords_; ++w) {
          for (std::uint64_t m = aheadBlocks[w]; m; m &= m - 1) {
            prefetchCell(aheadRow + ((w * 64 + std::countr_zero(m)) << kBlockShift));
          }
        }
      }
      auto runTo = [&](int end) TILVEX_ALWAYS_INLINE {
        if (end <= x) return;
        const std::uint8_t c = coverageByte(acc);
        if (c) blendRun(line + x, end - x, source[c], remainder[c]);
      };
      // The non-zero cells of each marked block, each drawn alone after the run before it.
      const int firstBlock = lo >> kBlockShift, lastBlock = last >> kBlockShift;
      for (int w = firstBlock >> 6; w <= lastBlock >> 6; ++w) {
        for (std::uint64_t marked = rowBlocks[w]; marked; marked &= marked - 1) {
          const int b = w * 64 + std::countr_zero(marked);
          if (b > lastBlock) break;
          const int base = b << kBlockShift;
          unsigned cells = nonZeroCells(row + base);
          if (last - base < kBlockCells - 1) cells &= (1u << (last - base + 1)) - 1;
          for (; cells; cells &= cells - 1) {
            const int cx = base + std::countr_zero(cells);
            runTo(cx);
#if defined(__SSE2__)
            // An edge goes on into the rows below near where it crosses this one: its pixels
            // there, a page away, are asked for ahead.
            if (ahead) _mm_prefetch(reinterpret_cast<const char*>(line + aheadPixels + cx), _MM_HINT_T0);
#endif
            acc += row[cx];
            row[cx] = 0;
            const std::uint8_t c = coverageByte(acc);
            if (c) blend(line[cx], source, remainder, c);
            x = cx + 1;
          }
        }
      }
      runTo(last + 1);
      x = last + 1;
    }
    for (; x <= hi; ++x) row[x] = 0;
    if (Marked) clearBlocks(blocks_.data() + std::size_t(y) * std::size_t(blockWords_), lo, hi);
    lo = std::numeric_limits<int>::max();
    hi = -1;
  }
}

const BlendTable& CoverageRasterizer::tableFor(QRgb premultiplied) {
  for (BlendTable& t : tables_) {
    if (t.holds(premultiplied)) return t;
  }
  BlendTable& t = tables_[nextTable_];
  nextTable_ = (nextTable_ + 1) % kTables;
  t.setColour(premultiplied);
  return t;
}

void CoverageRasterizer::sweepToMask(std::vector<std::uint8_t>& mask, bool subtract) {
  mask.resize(std::size_t(width_) * std::size_t(height_), 0);
  const std::size_t W = std::size_t(width_);
  if (subtract) {
    sweep([&](int y, int x, std::uint8_t c) {
      std::uint8_t& m = mask[std::size_t(y) * W + std::size_t(x)];
      m = std::uint8_t((unsigned(m) * (255u - c) + 127u) / 255u);
    });
    return;
  }
  int minX = width_, maxX = -1, minY = height_, maxY = -1;
  sweep([&](int y, int x, std::uint8_t c) {
    std::uint8_t& m = mask[std::size_t(y) * W + std::size_t(x)];
    m = std::max(m, c);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  });
  maskMinX_ = minX;
  maskMaxX_ = maxX;
  maskMinY_ = minY;
  maskMaxY_ = maxY;
}

void CoverageRasterizer::fillMask(QImage& image, std::vector<std::uint8_t>& mask, QRgb premultiplied) {
  if (maskMinX_ > maskMaxX_ || maskMinY_ > maskMaxY_) return;
  const bool usable = image.width() == width_ && image.height() == height_ &&
                      image.format() == QImage::Format_ARGB32_Premultiplied &&
                      mask.size() >= std::size_t(width_) * std::size_t(height_);
  const std::size_t W = std::size_t(width_);
  uchar* bits = usable ? image.bits() : nullptr;
  const qsizetype bpl = image.bytesPerLine();
  const bool opaque = qAlpha(premultiplied) == 255;
  for (int y = maskMinY_; y <= maskMaxY_; ++y) {
    std::uint8_t* m = mask.data() + std::size_t(y) * W;
    auto* line = usable ? reinterpret_cast<std::uint32_t*>(bits + bpl * y) : nullptr;
    for (int x = maskMinX_; x <= maskMaxX_; ++x) {
      if (m[x] && line) blend(line[x], premultiplied, m[x], opaque);
      m[x] = 0;
    }
  }
  maskMinX_ = 0;
  maskMaxX_ = -1;
  maskMinY_ = 0;
  maskMaxY_ = -1;
}

}  // namespace tilvex

namespace tilvex {

namespace {

struct HairlineTarget {
  std::uint32_t* bits;
  qsizetype stride;  // in pixels
  int width, height;
  const std::uint32_t* source;     // ColourTable of the colour
  const std::uint8_t* remainder;
  int opacity;  // 0 .. 256

  TILVEX_ALWAYS_INLINE void pixel(int x, int y, int coverage) const {
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    const int c = (coverage * opacity) >> 8;
    if (c <= 0) return;
    blend(bits[y * stride + x], source, remainder, std::uint32_t(std::min(c, 255)));
  }
};

constexpr int kCapBegin = 1, kCapEnd = 2;

int swapCaps(int caps) { return ((caps & kCapBegin) ? kCapEnd : 0) | ((caps & kCapEnd) ? kCapBegin : 0); }
int toFixed6(double v) { return int(v * 64.0); }
int fixedDiv16(int a, int b) { return int((std::int64_t(a) << 16) / b); }

// Clips to a pixel beyond the image on each side; false when nothing is left.
bool clipHairline(double& x1, double& y1, double& x2, double& y2, double xmin, double xmax, double ymin, double ymax) {
  if (x1 < xmin) {
    if (x2 <= xmin) return false;
    y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
    x1 = xmin;
  } else if (x1 > xmax) {
    if (x2 >= xmax) return false;
    y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
    x1 = xmax;
  }
  if (x2 < xmin) {
    y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
    x2 = xmin;
  } else if (x2 > xmax) {
    y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
    x2 = xmax;
  }
  if (y1 < ymin) {
    if (y2 <= ymin) return false;
    x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
    y1 = ymin;
  } else if (y1 > ymax) {
    if (y2 >= ymax) return false;
    x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
    y1 = ymax;
  }
  if (y2 < ymin) {
    x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
    y2 = ymin;
  } else if (y2 > ymax) {
    x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
    y2 = ymax;
  }
  return true;
}

void hairlineSegment(const HairlineTarget& t, double rx1, double ry1, double rx2, double ry2, int caps) {
  if (!clipHairline(rx1, ry1, rx2, ry2, -1, t.width + 1, -1, t.height + 1)) return;
  int x1 = toFixed6(rx1), y1 = toFixed6(ry1), x2 = toFixed6(rx2), y2 = toFixed6(ry2);
  const int dx = x2 - x1, dy = y2 - y1;
  if (std::abs(dx) < std::abs(dy)) {
    // Steep: one step per row.
    const int xinc = fixedDiv16(dx, dy);
    if (y1 > y2) {
      std::swap(y1, y2);
      std::swap(x1, x2);
      caps = swapCaps(caps);
    }
    int x = (x1 - 32) * (1 << 10);
    x -= (((y1 & 63) - 32) * xinc) >> 6;
    if (caps & kCapBegin) {
      y1 -= 32;
      x -= xinc >> 1;
    }
    if (caps & kCapEnd) y2 += 32;
    int y = y1 >> 6;
    const int ys = y2 >> 6;
    int alphaStart, alphaEnd;
    if (y == ys) {
      alphaStart = y2 - y1;
      alphaEnd = 0;
    } else {
      alphaStart = 64 - (y1 & 63);
      alphaEnd = y2 & 63;
    }
    int alpha = std::uint8_t(x >> 8);
    t.pixel(x >> 16, y, ((255 - alpha) * alphaStart) >> 6);
    t.pixel((x >> 16) + 1, y, (alpha * alphaStart) >> 6);
    x += xinc;
    ++y;
    for (; y < ys; ++y) {
      alpha = std::uint8_t(x >> 8);
      t.pixel(x >> 16, y, 255 - alpha);
      t.pixel((x >> 16) + 1, y, alpha);
      x += xinc;
    }
    if (alphaEnd) {
      alpha = std::uint8_t(x >> 8);
      t.pixel(x >> 16, y, ((255 - alpha) * alphaEnd) >> 6);
      t.pixel((x >> 16) + 1, y, (alpha * alphaEnd) >> 6);
    }
  } else {
    // Shallow: one step per column.
    if (!dx) return;
    const int yinc = fixedDiv16(dy, dx);
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      caps = swapCaps(caps);
    }
    int y = (y1 - 32) * (1 << 10);
    y -= (((x1 & 63) - 32) * yinc) >> 6;
    if (caps & kCapBegin) {
      x1 -= 32;
      y -= yinc >> 1;
    }
    if (caps & kCapEnd) x2 += 32;
    int x = x1 >> 6;
    const int xs = x2 >> 6;
    int alphaStart, alphaEnd;
    if (x == xs) {
      alphaStart = x2 - x1;
      alphaEnd = 0;
    } else {
      alphaStart = 64 - (x1 & 63);
      alphaEnd = x2 & 63;
    }
    int alpha = std::uint8_t(y >> 8);
    t.pixel(x, y >> 16, ((255 - alpha) * alphaStart) >> 6);
    t.pixel(x, (y >> 16) + 1, (alpha * alphaStart) >> 6);
    y += yinc;
    ++x;
    for (; x < xs; ++x) {
      alpha = std::uint8_t(y >> 8);
      t.pixel(x, y >> 16, 255 - alpha);
      t.pixel(x, (y >> 16) + 1, alpha);
      y += yinc;
    }
    if (alphaEnd) {
      alpha = std::uint8_t(y >> 8);
      t.pixel(x, y >> 16, ((255 - alpha) * alphaEnd) >> 6);
      t.pixel(x, (y >> 16) + 1, (alpha * alphaEnd) >> 6);
    }
  }
}

}  // namespace

void drawHairline(QImage& image, const double* xy, std::size_t count, QRgb premultiplied, double strength,
                  bool flatCaps, BlendTable* cache) {
  if (count < 2 || image.format() != QImage::Format_ARGB32_Premultiplied || image.isNull()) return;
  for (std::size_t i = 0; i < 2 * count; ++i) {
    if (!std::isfinite(xy[i])) return;
  }
  if (!cache) {
    // A table of our own only without the caller's (it is 1.3 KB to clear).
    BlendTable local;
    drawHairline(image, xy, count, premultiplied, strength, flatCaps, &local);
    return;
  }
  BlendTable& table = *cache;
  table.setColour(premultiplied);
  HairlineTarget t{reinterpret_cast<std::uint32_t*>(image.bits()), image.bytesPerLine() / 4, image.width(),
                   image.height(), table.source(), table.remainder(),
                   strength <= 0 ? 256 : std::clamp(int(256 * strength), 0, 256)};
  const bool closed = xy[0] == xy[2 * count - 2] && xy[1] == xy[2 * count - 1];
  int caps = !closed && !flatCaps ? kCapBegin : 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (!closed && !flatCaps && i + 1 == count) caps |= kCapEnd;
    hairlineSegment(t, xy[2 * i - 2], xy[2 * i - 1], xy[2 * i], xy[2 * i + 1], caps);
    caps = 0;
  }
}

}  // namespace tilvex
