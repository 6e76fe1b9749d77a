// The labels of a map at a device pixel ratio of 2, pinned pixel by pixel: a screen at
// rest, zoom steps drawn from the rasters standing in, and the screen once the zoom
// settles. The golden images hold what the label pass drew before its drawing was made
// faster; a faster pass must show the same.

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "istanbul_fixture.h"
#include "tilvex/render/label_painter.h"

using namespace tilvex;
using namespace istanbul_fixture;

namespace {

constexpr double kRatio = 2;
const QSizeF kView(560, 420);
const QColor kGround(242, 239, 233);

// The Istanbul style with street names whose size follows the zoom, so a zoom step
// scales their rasters as well as bending the curved ones anew.
std::shared_ptr<const Theme> zoomingStyle() {
  std::string style(kStyle);
  const std::string fixed = R"("text-size": ["match", ["get", "class"], "primary", 13, 11])";
  const auto at = style.find(fixed);
  EXPECT_NE(at, std::string::npos);
  style.replace(at, fixed.size(), R"("text-size": ["interpolate", ["linear"], ["zoom"], 14, 9, 17, 15])");
  return render_test::theme(style.c_str());
}

// Draws the tile's labels as the layer does: the tile at `zoom` with its centre a little
// off the middle of the view, on a plain ground at ratio 2.
class ZoomingLabels {
 public:
  ZoomingLabels() : theme_(zoomingStyle()), tile_(istanbulTile()) {
    setLabelFontFamily(QStringLiteral("Noto Sans"));
    const SourceMap<PreparedTilePtr> sources{{QStringLiteral("base"), tile_}};
    const DisplayTileData data{kKey, &sources, nullptr, nullptr, nullptr};
    symbols_ = TileSymbolLayouter().layout(data, *theme_, 14);
  }

  QImage frame(double zoom, FrameTime now) {
    const double scale = std::pow(2.0, zoom - 14);
    const QPointF origin(kView.width() * 0.45 - 128 * scale, kView.height() * 0.55 - 128 * scale);
    const TileTransform tr = makeTileTransform(origin, scale, 0);
    std::vector<PlacedSymbol> candidates;
    appendCandidates(candidates, *symbols_, tr);
    QImage canvas((kView * kRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(kRatio);
    canvas.fill(kGround);
    QPainter p(&canvas);
    if (zoom != lastZoom_) ++generation_;  // as the layer, which raises it when the camera changes
    lastZoom_ = zoom;
    drawn = painter.paint(p, now, generation_, kView, &atlas_, kRatio, zoom, candidates).size();
    return canvas;
  }

  MapLabelPainter painter;
  std::size_t drawn = 0;

 private:
  std::shared_ptr<const Theme> theme_;
  PreparedTilePtr tile_;
  SymbolListPtr symbols_;
  IstanbulAtlas atlas_;
  long long generation_ = 0;
  double lastZoom_ = 0;
};

struct Difference {
  int worst = 0;
  int over2 = 0;
  int inked = 0;
};

Difference compare(const QImage& actual, const QImage& golden) {
  Difference d;
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
  const QImage g = golden.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb pa = a.pixel(x, y), pg = g.pixel(x, y);
      d.inked += pg != kGround.rgb();
      int channel = 0;
      for (int shift : {0, 8, 16, 24}) {
        channel = std::max(channel, std::abs(int((pa >> shift) & 0xff) - int((pg >> shift) & 0xff)));
      }
      d.worst = std::max(d.worst, channel);
      d.over2 += channel > 2;
    }
  }
  return d;
}

// The golden image `name`, or writes it when VELMORA_UPDATE_GOLDEN=1.
QImage golden(const QImage& actual, const QString& name) {
  const QString path = QStringLiteral(VELMORA_TEST_DATA_DIR "/golden/") + name + QStringLiteral(".png");
  if (qEnvironmentVariableIntValue("VELMORA_UPDATE_GOLDEN") == 1) {
    actual.convertToFormat(QImage::Format_ARGB32).save(path);
  }
  return QImage(path);
}

}  // namespace

// At rest the labels are the same pixels; while the zoom changes, the stand-ins are the
// same within the bilinear filter's rounding (two levels nearly everywhere, at most 16).
// Labels fading in are composited at their opacity as before, at rest and while zooming.
TEST(LabelZoomPixels, RestZoomStepsFadesAndSettledMatchTheGoldenFrames) {
  struct Shot {
    double zoom;
    int afterMs;  // since the scene's last frame
    const char* name;  // none: not compared
    bool zooming;
  };
  const std::vector<std::vector<Shot>> scenes = {
      {{15.2, 0, nullptr, false},
       {15.2, 75, "labels_x2_fading", false},
       {15.2, 400, "labels_x2_rest", false},
       {15.27, 400, "labels_x2_zoom_step1", true},
       {15.34, 400, "labels_x2_zoom_step2", true},
       {15.34, 400, "labels_x2_settled", false}},
      {{15.2, 0, nullptr, false}, {15.23, 16, "labels_x2_fading_zoom", true}},
  };
  for (const auto& shots : scenes) {
    ZoomingLabels scene;
    FrameTime now(0);
    for (const Shot& shot : shots) {
      now += std::chrono::milliseconds(shot.afterMs);
      const long long made = scene.painter.stats.labelRasters;
      const QImage img = scene.frame(shot.zoom, now);
      if (!shot.name) continue;
      EXPECT_GT(scene.drawn, 15u) << shot.name;
      EXPECT_EQ(scene.painter.redrawPending(), shot.zooming) << shot.name;
      // While zooming only labels new to the screen are rastered; the others stand in.
      if (shot.zooming) EXPECT_LE(scene.painter.stats.labelRasters, made + 2) << shot.name;
      const QImage expected = golden(img, QString::fromLatin1(shot.name));
      ASSERT_FALSE(expected.isNull()) << "missing golden " << shot.name;
      ASSERT_EQ(expected.size(), img.size());
      const Difference d = compare(img, expected);
      EXPECT_GT(d.inked, 20000) << shot.name;
      if (shot.zooming) {
        EXPECT_LE(d.over2, d.inked / 200) << shot.name;
        EXPECT_LE(d.worst, 16) << shot.name;
      } else {
        EXPECT_EQ(d.worst, 0) << shot.name;
      }
      if (d.worst > 0) {
        QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
        img.save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/") + QString::fromLatin1(shot.name) +
                 QStringLiteral("-actual.png"));
      }
    }
  }
}

// A label placed just beyond the frame (candidates reach 150 px past the view) costs no
// raster until some of it shows; then it is rastered and drawn.
TEST(LabelZoomPixels, LabelsBeyondTheFrameAreRasteredOnceTheyShow) {
  setLabelFontFamily(QStringLiteral("Noto Sans"));
  const Theme t = label_test::symbolTheme(R"("text-field": "x")", R"("text-halo-color": "#fff", "text-halo-width": 1)");
  const auto name = label_test::instance(label_test::symbolLayer(t), QStringLiteral("Kadıköy İskelesi"));
  MapLabelPainter painter;
  FrameTime now(0);
  auto frame = [&](QPointF anchor) {
    QImage canvas((kView * kRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(kRatio);
    canvas.fill(kGround);
    QPainter p(&canvas);
    const auto drawn = painter.paint(p, now += std::chrono::milliseconds(400), 1, kView, nullptr, kRatio, 14,
                                     {label_test::candidate(name, anchor)});
    EXPECT_EQ(drawn.size(), 1u);
    return canvas;
  };
  frame({-110, 60});
  EXPECT_EQ(painter.stats.labelRasters, 0);
  EXPECT_FALSE(painter.redrawPending());
  const QImage shown = frame({30, 60});
  EXPECT_EQ(painter.stats.labelRasters, 1);
  int inked = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) inked += shown.pixel(x, y) != kGround.rgb();
  EXPECT_GT(inked, 500);
}
