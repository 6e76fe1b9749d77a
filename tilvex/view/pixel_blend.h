#pragma once
// Premultiplied ARGB32 images blended straight into the pixels a QPainter draws on, for
// the thousands of small upright marker images of a busy map. The result is the raster
// engine's own (source-over, d = s + d * (255 - alpha(s)) / 255 with its rounding), so a
// frame looks the same whichever way an image went; and pixels that a later opaque image
// covers need not be blended at all (PixelCover).

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVarLengthArray>

#include <optional>
#include <vector>

class QPainter;

namespace tilvex {

// The columns [from, to) of one row that are drawn; empty when to <= from.
struct RowSpan {
  int from = 0;
  int to = 0;
};

namespace pixel_blend {

// The kernels: the plain one and the vector ones the processor has (checked at run time).
enum class Kernel { scalar, sse2, avx2 };
bool available(Kernel kernel);
Kernel best();

// Source-over of premultiplied ARGB32 pixels onto 32-bit premultiplied (or opaque RGB32)
// pixels, `height` rows of `width` (or, with `rows`, the span of each row); strides in bytes.
void sourceOver(uchar* dst, qsizetype dstStride, const uchar* src, qsizetype srcStride, int width, int height,
                Kernel kernel = best(), const RowSpan* rows = nullptr);

}  // namespace pixel_blend

// The bits of a premultiplied ARGB32 image's pixels that show at all (alpha above 0) and
// of those that hide what lies under them (alpha 255): per row, (width + 63) / 64 words of
// each, the shown ones first.
std::vector<quint64> pixelMask(const QImage& image);

// Pixels to blend: a premultiplied ARGB32 image's rows and, when known, its mask. Plain
// values, so that a frame of thousands of images reads no image object.
struct BlendSource {
  const uchar* bits = nullptr;  // none: the image cannot be blended directly
  qsizetype stride = 0;
  int width = 0;
  int height = 0;
  const quint64* mask = nullptr;  // none: every pixel shows and none is opaque
  // The image's pixels (it must outlive the source) and its mask, if any.
  static BlendSource of(const QImage& image, const std::vector<quint64>* mask = nullptr);
  int maskWords() const { return (width + 63) / 64; }
};

// The device pixels that opaque images drawn later cover. Images are offered from the
// topmost down; each learns which part of each of its rows still shows, then hides what
// its own opaque pixels cover from those offered after it. A hidden pixel is one that a
// later image replaces whole, so leaving it out changes nothing in the frame.
class PixelCover {
 public:
  // Starts a frame over the device pixels within `bounds` (pixels outside it never show).
  void reset(const QRect& bounds);
  // An image at device pixel `at`: sets in `rows` (one per image row) the columns still
  // shown of each row within the bounds (the others are left as they are). Returns
  // whether any pixel shows.
  bool offer(const BlendSource& image, QPoint at, RowSpan* rows);

 private:
  QRect bounds_;
  int words_ = 0;  // per row, with a word of margin on either side
  std::vector<quint64> bits_;
};

// The pixels behind a painter where images may be blended directly: a raster image (a
// QImage or a widget's backing store) in a 32-bit premultiplied or RGB32 format, drawn with
// source-over at full opacity, through a transform that is a scale and a translation by
// whole device pixels, clipped only by rectangles.
class PixelTarget {
 public:
  // Empty when the painter's state needs QPainter's own drawing.
  static std::optional<PixelTarget> of(QPainter& painter);

  double scale() const { return scale_; }
  // The device pixels that can be drawn (the bounds of the clip).
  const QRect& bounds() const { return bounds_; }
  // The device pixel a logical point lands on, rounded as the raster engine places an image.
  QPoint devicePoint(const QPointF& logical) const;
  // Blends an image with its top left at a device pixel, within the clip; with `rows`,
  // only the span of each row.
  void blend(const BlendSource& image, QPoint at, const RowSpan* rows = nullptr) const;
  // Asks the processor for the pixels a blend of the image at `at` will read.
  void prefetch(const BlendSource& image, QPoint at) const;

 private:
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  double scale_ = 1;
  QPointF offset_;
  QVarLengthArray<QRect, 4> clips_;  // device pixels, within the image, apart
  QRect bounds_;
  pixel_blend::Kernel kernel_ = pixel_blend::Kernel::scalar;
};

}  // namespace tilvex
