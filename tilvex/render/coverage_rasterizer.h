#pragma once
// An antialiased polygon rasterizer for stroked lines: edges (device pixels) add their
// signed area to a per-pixel accumulation buffer, and one sweep per touched row turns the
// running sum into coverage (non-zero rule: |winding| capped at one) and blends a solid
// colour into a premultiplied ARGB32 image. Only the rows and columns edges touched are
// swept; between two touched cells the coverage stays the same, so such a run is blended
// (or, opaque and wholly covered, filled) as one. The rows of a large shape note which
// blocks of 16 cells its edges touched, so its sweep looks only at those, not at every cell
// between its edges. The sweep leaves the buffer zeroed for the next shape. UI thread only.

#include "tilvex/render/line_stroker.h"

#include <QImage>

#include <cstdint>
#include <limits>
#include <vector>

namespace tilvex {

// One colour (premultiplied ARGB32) at each coverage 0 .. 255 and the share of the pixel
// below it leaves: a blend is two look-ups and one multiply. Worked out again only when
// the colour changes (a layer's features usually share one).
class BlendTable {
 public:
  void setColour(QRgb premultiplied);
  bool holds(QRgb premultiplied) const { return valid_ && colour_ == premultiplied; }
  const std::uint32_t* source() const { return source_; }
  const std::uint8_t* remainder() const { return remainder_; }

 private:
  std::uint32_t source_[256] = {};
  std::uint8_t remainder_[256] = {};
  QRgb colour_ = 0;
  bool valid_ = false;
};

class CoverageRasterizer {
 public:
  // Sizes the buffers for an image of `width` x `height` pixels and forgets any edges not
  // yet swept.
  void reset(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // One directed edge; horizontal ones add nothing. Parts left of the image add their
  // whole cover to column 0, parts right of it close the row at its right edge, rows
  // outside it are skipped.
  void addEdge(double x0, double y0, double x1, double y1);
  // A closed polygon of `count` points (the closing edge is implied).
  void addPolygon(const double* xy, std::size_t count);

  bool empty() const { return minY_ > maxY_; }

  // Blends `premultiplied` over the image by the coverage of everything added since the
  // last sweep, then clears. The image must have the size given to reset().
  void fill(QImage& image, QRgb premultiplied);

  // Sweeps the coverage into `mask` (width x height bytes, row-major): `subtract` scales
  // the mask by one minus the coverage instead of raising it to the coverage.
  void sweepToMask(std::vector<std::uint8_t>& mask, bool subtract);
  // Blends `premultiplied` over the image through `mask` inside the rows and columns the
  // last non-subtracting sweepToMask touched, zeroing those mask bytes.
  void fillMask(QImage& image, std::vector<std::uint8_t>& mask, QRgb premultiplied);

 private:
  void addClippedEdge(double x0, double y0, double x1, double y1);
  template <bool Mark>
  void addEdgeCells(double x0, double y0, double x1, double y1);
  // fill() for sweeps in which edges marked blocks (`Marked`) or none did.
  template <bool Marked>
  void fillRows(QImage& image, const BlendTable& table);
  template <class Fn>
  void sweep(Fn&& fn);
  // Ends a sweep. The sweep has zeroed each touched cell, cleared its row's block marks and
  // reset its row's span as it went; this empties what spans the whole buffer (the touched
  // rows, whether any edge marked blocks, the rows of the shapes that did not), so that the
  // next sweep reads only the rows of the shapes added after this one.
  void forgetTouched();
  // The blend table of this colour, worked out again only when none of the last few
  // colours filled was it (a layer whose colour follows its data cycles through a few).
  const BlendTable& tableFor(QRgb premultiplied);

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<float> area_;       // stride_ x height_ signed area per cell
  std::vector<int> rowMin_;       // leftmost touched cell per row (> rowMax_ when none)
  std::vector<int> rowMax_;
  // Per row, one bit per block of 16 cells that an edge touched (the cells of the others
  // are all zero): blockWords_ words a row.
  std::vector<std::uint64_t> blocks_;
  int blockWords_ = 0;
  // Whether the edges being added mark their blocks. Only a polygon both tall and wide on
  // average (a park, a bay) has rows whose touched cells lie far apart; a building, or the
  // outline of a road however long, is swept cell by cell: marking would cost more than it
  // saves. `marked_`: whether any edge since the last sweep marked its blocks; every row a
  // polygon that did not mark them reaches lies in unmarkedMinY_ .. unmarkedMaxY_.
  bool marking_ = true;
  bool marked_ = false;
  int unmarkedMinY_ = std::numeric_limits<int>::max();
  int unmarkedMaxY_ = -1;
  int minY_ = std::numeric_limits<int>::max();  // touched rows; none while minY_ > maxY_
  int maxY_ = -1;
  static constexpr int kTables = 8;
  BlendTable tables_[kTables];
  int nextTable_ = 0;
  // The mask rectangle of the last sweepToMask without `subtract`.
  int maskMinX_ = 0, maskMaxX_ = -1, maskMinY_ = 0, maskMaxY_ = -1;
};

}  // namespace tilvex

namespace tilvex {

// Hairlines: lines at most a device pixel wide drawn one pixel wide with their width as
// strength (an antialiased line stepped along its long axis, each step split between the
// two pixels it straddles), the way the painter draws such thin pens, without its per-call
// set-up. `xy` holds `count` points in device pixels; a polyline whose last point is its
// first takes no caps, others (unless `flatCaps`) reach half a pixel past their ends.
// `cache`, if given, keeps the colour's blend table from call to call.
void drawHairline(QImage& image, const double* xy, std::size_t count, QRgb premultiplied, double strength,
                  bool flatCaps, BlendTable* cache = nullptr);

// Feeds a stroker's polygons straight to a rasterizer.
class RasterizerSink final : public PolygonSink {
 public:
  explicit RasterizerSink(CoverageRasterizer& r) : r_(r) {}
  void addPolygon(const double* xy, std::size_t count) override { r_.addPolygon(xy, count); }

 private:
  CoverageRasterizer& r_;
};

}  // namespace tilvex
