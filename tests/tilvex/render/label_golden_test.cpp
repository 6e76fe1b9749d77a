// Golden images of a labelled Istanbul map (Kadıköy and Moda, made up but believable) at
// three zooms: base map from the tile rasterizer, then the label pass.

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "istanbul_fixture.h"
#include "tilvex/render/label_painter.h"
#include "tilvex/render/tile_rasterizer.h"

using namespace tilvex;
using namespace istanbul_fixture;

namespace {

// Draws the tile scaled to `zoom` with its labels on top; `drawnCount`, when given, receives the
// number of labels the second paint drew.
QImage renderMap(double zoom, int* drawnCount = nullptr) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const auto theme = render_test::theme(kStyle);
  const PreparedTilePtr tile = istanbulTile();
  const SourceMap<PreparedTilePtr> sources{{QStringLiteral("base"), tile}};
  const DisplayTileData data{kKey, &sources, nullptr, nullptr, nullptr};
  // The zoom 14 tile doubles in width per zoom level: at 16.0 the scale is 4, so it is 1024 px
  // wide and its origin falls at (-62, -212).
  const double scale = std::pow(2.0, zoom - 14);
  const QSize view(900, 600);
  QImage canvas(view, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  const ImageRef base = TileRasterizer::rasterize(data, nullptr, *theme, scale, 14);
  // The tile's centre in the middle of the view.
  const QPointF origin(view.width() / 2.0 - 128 * scale, view.height() / 2.0 - 128 * scale);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Without a base image the ground stays white and the labels are still drawn.
  if (base) p.drawImage(QRectF(origin, QSizeF(256 * scale, 256 * scale)), base.image());

  const SymbolListPtr symbols = TileSymbolLayouter().layout(data, *theme, 14);
  const TileTransform tr = makeTileTransform(origin, scale, 0);
  std::vector<PlacedSymbol> candidates;
  appendCandidates(candidates, *symbols, tr);
  IstanbulAtlas atlas;
  MapLabelPainter labels;
  labels.prewarm(*symbols, 0, nullptr, zoom);
  // The second frame shows the labels faded in.
  QImage scratch(view, QImage::Format_ARGB32_Premultiplied);
  {
    // Painting at time 0 only starts the fades; done on the canvas, it would leave faint copies
    // under the final labels.
    QPainter sp(&scratch);
    labels.paint(sp, FrameTime(0), 1, QSizeF(view), &atlas, 1, zoom, candidates);
  }
  // Needs the same painter, since it holds the fades begun at time 0.
  const auto drawn = labels.paint(p, std::chrono::milliseconds(200), 1, QSizeF(view), &atlas, 1, zoom, candidates);
  if (drawnCount) *drawnCount = int(drawn.size());
  return canvas;
}

}  // namespace

TEST(LabelGolden, IstanbulAtThreeZooms) {
  for (double zoom : {15.2, 16.0, 16.8}) {
    int drawn = 0;
    const QImage img = renderMap(zoom, &drawn);
    // Rounding keeps a product just under a whole number from being cut down: 15.2 gives
    // labels_istanbul_z152.
    const QString name = QStringLiteral("labels_istanbul_z%1").arg(int(std::lround(zoom * 10)));
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    // Saved before the checks, so the picture exists even when one fails.
    img.save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/") + name + QStringLiteral(".png"));
    EXPECT_GT(drawn, 8) << zoom;
    EXPECT_TRUE(render_test::matchesGolden(img, name, 40, 0.01)) << zoom;
  }
}
