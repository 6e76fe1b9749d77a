#pragma once
// Tile images drawn scaled into the frame without the painter. The painter's smooth image
// scaling hands every large scaled image to its own thread pool, and at a fractional zoom
// the hand-offs and waits cost the UI thread more wall time than the filtering itself. This
// filters on the calling thread, the same way the painter does: the same sampling position
// for each device pixel (16.16 fixed point from the pixel's centre), the two source rows
// blended first and then the two columns, each with 8-bit weights, edges clamped to the
// image; source over the frame with a constant opacity. Only the part within the given
// clip rectangle is drawn. SSE2 on x86-64, AVX2 where the processor has it, plain code
// elsewhere; all give the same pixels.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include <optional>

class QPainter;

namespace tilvex::compositor {

// The 32-bit premultiplied or RGB32 image a painter on the raster engine draws into with
// plain source over (a QImage, or a widget's window backing store), or null.
QImage* rasterImage(QPainter& painter);

// The image a painter draws into, when drawScaled can stand in for its drawImage: the
// raster engine on a 32-bit premultiplied or opaque image, only scaling and translation
// from the painter's coordinates to the device, no clip of its own and plain source over.
struct DirectCanvas {
  QImage* image = nullptr;
  QTransform toDevice;   // the painter's coordinates to the image's pixels
  QRegion clip;          // device pixels the painter may change (its system clip, or the image)
};
std::optional<DirectCanvas> directCanvas(QPainter& painter);

// Draws `source` (Format_ARGB32_Premultiplied) scaled onto the device rectangle `rect` of
// `target` (Format_ARGB32_Premultiplied or Format_RGB32), source over at `opacity`
// (0 .. 1). Device pixels whose centres lie inside `rect` and inside `clip` change.
void drawScaled(QImage& target, const QRect& clip, const QImage& source, const QRectF& rect, double opacity);

// The device pixels drawScaled changes for the device rectangle `rect`, before any clip:
// those whose centres lie inside it (a centre exactly on an edge belongs to the rectangle
// on its left or above, so rectangles that meet neither overlap nor leave a gap).
QRect devicePixels(const QRectF& rect);

// Whether every pixel of a premultiplied image is opaque (other formats: false).
bool isOpaque(const QImage& image);

// The same through a painter's direct canvas: `rect` in the painter's coordinates, every
// rectangle of the canvas's clip; `opacity` is the whole opacity, as with
// QPainter::setOpacity before drawImage.
void drawScaled(const DirectCanvas& canvas, const QImage& source, const QRectF& rect, double opacity);

// Which of the code paths drawScaled takes ("avx2", "sse2", "plain"); tests force each.
enum class Path { automatic, plain, sse2, avx2 };
void forcePath(Path path);
const char* pathName();

}  // namespace tilvex::compositor
