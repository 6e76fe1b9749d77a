#pragma once
// Paints one display tile's background, fill, line, circle and raster layers into a
// square image of ceil(256 x device pixel ratio) pixels. Drawing happens in tile units:
// the canvas is scaled so 256 units fill the image, and the style's widths, radii and
// dash lengths are used as tile units. Symbol layers are the label code's. UI thread only.
// Lines wider than a device pixel and antialiased solid fills skip the painter: our own
// stroker (line_stroker.h) and coverage rasterizer (coverage_rasterizer.h) draw them
// straight into the tile image, which is several times cheaper than the painter's general
// stroker for the thousands of short streets of a city tile.

#include "tilvex/core/image_ref.h"
#include "tilvex/render/display_tile_data.h"
#include "tilvex/render/geometry_clipper.h"

#include <QPainterPath>
#include <QPointF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace tilvex {

class Theme;
class RasterThemeLayer;
class PatternResolver;
struct EvalContext;

// Extent units of one data tile -> tile units of the display tile.
struct DataToTileTransform {
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;

  double mapX(double x) const { return x * scale + offsetX; }
  double mapY(double y) const { return y * scale + offsetY; }

  static DataToTileTransform forDisplay(const TileKey& display, const TileKey& data, std::int64_t extent);
};

using ColorMatrix = std::array<double, 20>;

class TileRasterizer {
 public:
  // The tile's image, or none when nothing was drawn.
  static ImageRef rasterize(const DisplayTileData& data, PatternResolver* patterns, const Theme& theme,
                            double pixelRatio, double zoom);
  // One tile's rasterization in steps of whole style layers, so a dense tile can be
  // spread over several frames. The image is what rasterize() makes, pixel for pixel.
  // `data`'s maps, the theme and the pattern resolver must outlive the session; other
  // rasterizations on the same thread may run between steps.
  class Session {
   public:
    Session(const DisplayTileData& data, PatternResolver* patterns, const Theme& theme, double pixelRatio,
            double zoom);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Makes and clears the image, then paints layers, until all are drawn (true) or
    // `stop()` answers true: it is asked after each band of rows cleared, once the image
    // is clear and after each feature and layer drawn.
    bool step(const std::function<bool()>& stop);
    // The image, or none when nothing was drawn; the session is spent.
    ImageRef finish();

    // Bytes of the image cleared between two questions to `stop()`.
    static constexpr qsizetype kClearBandBytes = 64 * 1024;

   private:
    bool makeImage(const std::function<bool()>& stop);
    struct State;
    std::unique_ptr<State> s_;
  };

  // Draws into a canvas already scaled to tile units; true when something was drawn.
  static bool paint(QPainter& canvas, const DisplayTileData& data, PatternResolver* patterns, const Theme& theme,
                    double zoom);

  // The raster colour filter (hue, saturation, contrast, brightness), or none when neutral.
  static std::optional<ColorMatrix> _rasterColorFilter(const RasterThemeLayer& layer, const EvalContext& context);
  static ColorMatrix _multiplyColorMatrix(const ColorMatrix& a, const ColorMatrix& b);
  // Applies a colour matrix to every pixel of a premultiplied image.
  static void _applyColorMatrix(QImage& image, const ColorMatrix& m);

  // Appends the dash pieces of one run (tile units after `t`), starting `phase` units
  // into the pattern. Stops cutting after `*pieceBudget` pieces: the rest of the run is
  // drawn solid, so a pathological line cannot make millions of pieces.
  static void _dashRun(QPainterPath& path, const float* coords, std::size_t count, const DataToTileTransform& t,
                       const std::vector<double>& dash, bool closed, double phase, int* pieceBudget = nullptr);

  // Called after each band of a session's image is cleared (tests advance their clock).
  static inline std::function<void()> _bandClearedForTests;

  // Most dash pieces one line feature may be cut into.
  static constexpr int kMaxDashPiecesPerLine = 20000;
};

}  // namespace tilvex
