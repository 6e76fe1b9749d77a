#include "tilvex/view/pixel_blend.h"

#include "tilvex/render/image_compositor.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_X86_BLEND 1
#include "tilvex/render/simd_pixels.h"
#endif

namespace tilvex {

namespace pixel_blend {

namespace {

// x * a / 255 on each byte of a pixel, rounded as the raster engine does it.
inline quint32 byteMul(quint32 x, quint32 a) {
  quint32 rb = (x & 0xff00ff) * a;
  rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  quint32 ag = ((x >> 8) & 0xff00ff) * a;
  ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return ag | rb;
}

void rowScalar(quint32* d, const quint32* s, int n) {
  for (int i = 0; i < n; ++i) {
    const quint32 c = s[i];
    if (c >= 0xff000000)
      d[i] = c;
    else if (c != 0)
      d[i] = c + byteMul(d[i], 255 - (c >> 24));
  }
}

// The rows of a blend: in each, the columns [lo, hi) or, with spans, those of its span
// within them; dst and src start at column lo. `row` blends n pixels.
template <class Row>
inline void eachRow(uchar* dst, qsizetype dstStride, const uchar* src, qsizetype srcStride, int height,
                    const RowSpan* rows, int lo, int hi, Row row) {
  for (int y = 0; y < height; ++y) {
    const int from = rows ? std::max(rows[y].from, lo) : lo;
    const int to = rows ? std::min(rows[y].to, hi) : hi;
    if (to <= from) continue;
    row(reinterpret_cast<quint32*>(dst + y * dstStride) + (from - lo),
        reinterpret_cast<const quint32*>(src + y * srcStride) + (from - lo), to - from);
  }
}

void rowsScalar(uchar* dst, qsizetype ds, const uchar* src, qsizetype ss, int height, const RowSpan* rows, int lo, int hi) {
  eachRow(dst, ds, src, ss, height, rows, lo, hi, rowScalar);
}

#ifdef VELMORA_X86_BLEND

// Four pixels over four: false when they leave the destination as it is (all transparent).
inline bool overSse2(__m128i src, __m128i dst, __m128i& out) {
  const __m128i alphaMask = _mm_set1_epi32(int(0xff000000));
  const __m128i alpha = _mm_and_si128(src, alphaMask);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xffff) {
    out = src;
    return true;
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xffff) return false;
  out = _mm_add_epi8(src, simd_pixels::byteMulSse2(dst, simd_pixels::inverseAlphaSse2(src)));
  return true;
}

inline __m128i load4(const quint32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(quint32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A row of four pixels or more: the last four are worked out first from the row as it
// was, so that a width that is no multiple of four ends with one more vector (over
// pixels the loop already did, to the same values) instead of a pixel at a time.
inline void rowSse2(quint32* d, const quint32* s, int n) {
  if (n < 4) return rowScalar(d, s, n);
  __m128i last;
  const bool lastChanges = overSse2(load4(s + n - 4), load4(d + n - 4), last);
  __m128i out;
  for (int i = 0; i + 4 < n; i += 4) {
    if (overSse2(load4(s + i), load4(d + i), out)) store4(d + i, out);
  }
  if (lastChanges) store4(d + n - 4, last);
}

void rowsSse2(uchar* dst, qsizetype ds, const uchar* src, qsizetype ss, int height, const RowSpan* rows, int lo, int hi) {
  eachRow(dst, ds, src, ss, height, rows, lo, hi, rowSse2);
}

__attribute__((target("avx2"))) inline bool overAvx2(__m256i src, __m256i dst, __m256i& out) {
  const __m256i alphaMask = _mm256_set1_epi32(int(0xff000000));
  const __m256i alpha = _mm256_and_si256(src, alphaMask);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaMask)) == -1) {
    out = src;
    return true;
  }
  if (_mm256_testz_si256(src, alphaMask)) return false;
  out = _mm256_add_epi8(src, simd_pixels::byteMulAvx2(dst, simd_pixels::inverseAlphaAvx2(src)));
  return true;
}

__attribute__((target("avx2"))) inline __m256i load8(const quint32* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void store8(quint32* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// As rowSse2, eight pixels at a time.
__attribute__((target("avx2"))) inline void rowAvx2(quint32* d, const quint32* s, int n) {
  if (n < 8) return rowSse2(d, s, n);
  __m256i last;
  const bool lastChanges = overAvx2(load8(s + n - 8), load8(d + n - 8), last);
  __m256i out;
  for (int i = 0; i + 8 < n; i += 8) {
    if (overAvx2(load8(s + i), load8(d + i), out)) store8(d + i, out);
  }
  if (lastChanges) store8(d + n - 8, last);
}

__attribute__((target("avx2"))) void rowsAvx2(uchar* dst, qsizetype ds, const uchar* src, qsizetype ss, int height,
                                              const RowSpan* rows, int lo, int hi) {
  eachRow(dst, ds, src, ss, height, rows, lo, hi, [](quint32* d, const quint32* s, int n) __attribute__((target("avx2"))) {
    rowAvx2(d, s, n);
  });
}

#endif

using RowsFn = void (*)(uchar*, qsizetype, const uchar*, qsizetype, int, const RowSpan*, int, int);

RowsFn rowsOf(Kernel kernel) {
#ifdef VELMORA_X86_BLEND
  if (kernel == Kernel::avx2 && available(Kernel::avx2)) return rowsAvx2;
  if (kernel != Kernel::scalar) return rowsSse2;
#endif
  return rowsScalar;
}

}  // namespace

bool available(Kernel kernel) {
  switch (kernel) {
    case Kernel::scalar: return true;
#ifdef VELMORA_X86_BLEND
    case Kernel::sse2: return true;
    case Kernel::avx2: {
      static const bool has = __builtin_cpu_supports("avx2");
      return has;
    }
#else
    default: return false;
#endif
  }
  return false;
}

Kernel best() {
  static const Kernel kernel = available(Kernel::avx2) ? Kernel::avx2
                               : available(Kernel::sse2) ? Kernel::sse2
                                                         : Kernel::scalar;
  return kernel;
}

void sourceOver(uchar* dst, qsizetype dstStride, const uchar* src, qsizetype srcStride, int width, int height,
                Kernel kernel, const RowSpan* rows) {
  if (width <= 0 || height <= 0) return;
  rowsOf(kernel)(dst, dstStride, src, srcStride, height, rows, 0, width);
}

}  // namespace pixel_blend

namespace {

bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

}  // namespace

std::optional<PixelTarget> PixelTarget::of(QPainter& p) {
  QImage* image = compositor::rasterImage(p);
  if (!image || p.opacity() != 1.0) return std::nullopt;
  QPaintEngine* engine = p.paintEngine();
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxScale || !(t.m11() > 0) || t.m11() != t.m22() || !whole(t.dx()) || !whole(t.dy()))
    return std::nullopt;
  QRegion area = engine->systemClip().isEmpty() ? QRegion(image->rect()) : engine->systemClip() & image->rect();
  if (p.hasClipping()) {
    // one rectangle on whole device pixels, so that the raster engine's clip is the same
    if (p.clipRegion().rectCount() > 1) return std::nullopt;
    const QRectF clip = t.mapRect(p.clipBoundingRect());
    if (!clip.isEmpty()) {
      if (!whole(clip.left()) || !whole(clip.top()) || !whole(clip.right()) || !whole(clip.bottom())) return std::nullopt;
      area &= clip.toRect();
    } else {
      area = QRegion();
    }
  }
  PixelTarget target;
  // the engine writes these very pixels; bits() could detach the image from it
  target.bits_ = const_cast<uchar*>(image->constBits());
  target.stride_ = image->bytesPerLine();
  target.scale_ = t.m11();
  target.offset_ = QPointF(t.dx(), t.dy());
  for (const QRect& r : area) target.clips_.append(r);
  target.bounds_ = area.boundingRect();
  target.kernel_ = pixel_blend::best();
  return target;
}

QPoint PixelTarget::devicePoint(const QPointF& logical) const {
  return QPoint(qRound(logical.x() * scale_ + offset_.x()), qRound(logical.y() * scale_ + offset_.y()));
}

void PixelTarget::blend(const BlendSource& image, QPoint at, const RowSpan* rows) const {
  const QRect box(at, QSize(image.width, image.height));
  if (!image.bits || !box.intersects(bounds_)) return;
  // The clip's rectangles come in bands from the top down (a region's order): those above
  // the image are passed over at once and the walk ends at the first band below it, so a
  // clip of many areas costs an image only the bands it spans.
  const QRect* end = clips_.end();
  const QRect* clip = clips_.size() > 4 ? std::partition_point(clips_.begin(), end,
                                                               [&](const QRect& c) { return c.bottom() < box.top(); })
                                        : clips_.begin();
  for (; clip != end && clip->top() <= box.bottom(); ++clip) {
    const QRect r = box & *clip;
    if (r.isEmpty()) continue;
    // the image's rows and columns within the clip
    const int top = r.top() - at.y(), left = r.left() - at.x();
    pixel_blend::rowsOf(kernel_)(bits_ + r.top() * stride_ + r.left() * 4, stride_,
                                 image.bits + top * image.stride + left * 4, image.stride, r.height(),
                                 rows ? rows + top : nullptr, left, left + r.width());
  }
}

void PixelTarget::prefetch(const BlendSource& image, QPoint at) const {
  const QRect r = QRect(at, QSize(image.width, image.height)) & bounds_;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    __builtin_prefetch(bits_ + y * stride_ + r.left() * 4, 1);
    __builtin_prefetch(image.bits + (y - at.y()) * image.stride);
  }
}

std::vector<quint64> pixelMask(const QImage& image) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return {};
  const int words = (image.width() + 63) / 64;
  std::vector<quint64> bits(std::size_t(image.height()) * 2 * words, 0);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    quint64* shown = bits.data() + std::size_t(y) * 2 * words;
    quint64* opaque = shown + words;
    for (int x = 0; x < image.width(); ++x) {
      const quint64 bit = quint64(1) << (x & 63);
      if (row[x] >> 24) shown[x >> 6] |= bit;
      if (row[x] >= 0xff000000) opaque[x >> 6] |= bit;
    }
  }
  return bits;
}

BlendSource BlendSource::of(const QImage& image, const std::vector<quint64>* mask) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return {};
  BlendSource out;
  out.bits = image.constBits();
  out.stride = image.bytesPerLine();
  out.width = image.width();
  out.height = image.height();
  if (mask && mask->size() == std::size_t(out.height) * 2 * out.maskWords()) out.mask = mask->data();
  return out;
}

void PixelCover::reset(const QRect& bounds) {
  bounds_ = bounds;
  words_ = bounds.isEmpty() ? 0 : (bounds.width() + 63) / 64 + 2;
  bits_.assign(std::size_t(std::max(0, bounds.height())) * words_, 0);
}

bool PixelCover::offer(const BlendSource& image, QPoint at, RowSpan* rows) {
  const QSize size(image.width, image.height);
  // the image's columns and rows within the bounds (rows outside are never drawn)
  const int lo = std::max(0, bounds_.left() - at.x()), hi = std::min(size.width(), bounds_.right() + 1 - at.x());
  const int top = std::max(0, bounds_.top() - at.y()), bottom = std::min(size.height(), bounds_.bottom() + 1 - at.y());
  if (hi <= lo || bottom <= top) return false;
  const int firstWord = lo / 64, lastWord = (hi - 1) / 64, wordCount = lastWord - firstWord + 1;
  const int words = image.maskWords();
  const quint64 all = ~quint64(0);
  const quint64 firstWithin = all << (lo - firstWord * 64);
  const quint64 lastWithin = all >> (63 - (hi - 1 - lastWord * 64));
  // Image column c sits at bit c + base of its cover row (a word of margin on the left),
  // so the image's words all meet the cover at the same shift.
  const int base = at.x() - bounds_.left() + 64 + firstWord * 64;
  const int coverWord = base >> 6, shift = base & 63;
  auto coverRow = [&](int y) { return bits_.data() + std::size_t(at.y() + y - bounds_.top()) * words_ + coverWord; };
  // (x << 1) << (63 - shift) is x << (64 - shift), and nothing at shift 0
  auto coveredAt = [shift](const quint64* cover, int k) {
    return (cover[k] >> shift) | ((cover[k + 1] << 1) << (63 - shift));
  };
  // An image whose whole box lies under opaque pixels already shows nothing and hides
  // nothing more; its mask need not be read.
  bool underneath = true;
  for (int y = top; y < bottom && underneath; ++y) {
    const quint64* cover = coverRow(y);
    for (int k = 0; k < wordCount && underneath; ++k) {
      quint64 within = k == 0 ? firstWithin : all;
      if (k == wordCount - 1) within &= lastWithin;
      underneath = (coveredAt(cover, k) & within) == within;
    }
  }
  if (underneath) return false;
  bool shows = false;
  for (int y = top; y < bottom; ++y) {
    quint64* cover = coverRow(y);
    const quint64* shownRow = image.mask ? image.mask + std::size_t(y) * 2 * words + firstWord : nullptr;
    const quint64* opaqueRow = image.mask ? shownRow + words : nullptr;
    int first = -1, last = -1;
    for (int k = 0; k < wordCount; ++k) {
      quint64 within = k == 0 ? firstWithin : all;
      if (k == wordCount - 1) within &= lastWithin;
      const quint64 shown = (shownRow ? shownRow[k] : all) & within;
      const quint64 opaque = opaqueRow ? opaqueRow[k] & within : 0;
      const quint64 covered = coveredAt(cover, k);
      if (const quint64 left = shown & ~covered) {
        if (first < 0) first = (firstWord + k) * 64 + std::countr_zero(left);
        last = (firstWord + k) * 64 + 63 - std::countl_zero(left);
      }
      cover[k] |= opaque << shift;
      cover[k + 1] |= (opaque >> 1) >> (63 - shift);
    }
    rows[y] = first < 0 ? RowSpan{} : RowSpan{first, last + 1};
    shows |= first >= 0;
  }
  return shows;
}

}  // namespace tilvex
