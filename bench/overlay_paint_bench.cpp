// The marker layer of a busy map: 10,000 markers made of 40 distinct pictures (delivery
// points, name plates, courier tokens with a soft shadow) over a 1280 x 800 view, most of
// them on screen and piled on each other as a large centre's are; with turned markers
// (headings, 3 % of them) or without. One frame of OverlayLayer::paint into a raster image
// at pixel ratio 1 and 2, the upright markers blended straight into the pixels (direct:1)
// or each drawn through QPainter (direct:0). Beside it, what one image costs either way
// without the layer: a QPainter::drawImage call per image (BM_DrawImageEach) against the
// blend of the same pixels alone (BM_BlendEach). Wall time; pin it for figures:
//   flock /work/bench.lock taskset -c 0 build/bench/bench_overlay_paint
#include "tilvex/view/map_overlays.h"
#include "tilvex/view/pixel_blend.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <random>
#include <vector>

namespace {

using namespace tilvex;

constexpr int kMarkers = 10000;
const QSize kView(1280, 800);

MapCamera camera() { return MapCamera{{41.0, 29.0}, 13, 0, QSizeF(kView)}; }

// A picture painted at any ratio by `draw` in its box of `size` logical pixels.
MarkerPicturePtr picture(QSizeF size, std::function<void(QPainter&)> draw) {
  return std::make_shared<const MarkerPicture>(size, [size, draw](double ratio) {
    QImage img((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
  });
}

std::vector<MarkerPicturePtr> pictures() {
  std::vector<MarkerPicturePtr> out;
  for (int i = 0; i < 14; ++i) {  // delivery points: a disc with a light ring
    const QColor fill = QColor::fromHsv(200 + i * 3, 200, 180 + i * 5);
    out.push_back(picture({18, 18}, [fill](QPainter& p) {
      p.setPen(QPen(QColor(0xFB, 0xFA, 0xF7), 1.5));
      p.setBrush(fill);
      p.drawEllipse(QRectF(1.5, 1.5, 14, 13));
    }));
  }
  for (int i = 0; i < 18; ++i) {  // name plates of several widths
    const double width = 22 + i % 9;
    out.push_back(picture({width + 4, 14}, [width, i](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 235));
      p.drawRoundedRect(QRectF(2, 1, width, 12), 4, 4);
      p.setBrush(QColor(30, 30, 40));
      for (int c = 0; c < int(width) / 5; ++c) p.drawRect(QRectF(4 + c * 4.6, 4 + (c + i) % 2, 3, 6));
    }));
  }
  for (int i = 0; i < 8; ++i) {  // courier tokens: a soft shadow under a ringed head and pointer
    const QColor head = QColor::fromHsv(i * 40, 190, 220);
    out.push_back(picture({30, 30}, [head](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 50));
      p.drawEllipse(QRectF(3, 5, 24, 24));
      QPainterPath pin;
      pin.addEllipse(QRectF(4, 2, 22, 22));
      pin.moveTo(11, 20);
      pin.lineTo(15, 28);
      pin.lineTo(19, 20);
      p.setPen(QPen(QColor(0xFB, 0xFA, 0xF7), 2));
      p.setBrush(head);
      p.drawPath(pin.simplified());
    }));
  }
  return out;
}

// 10,000 markers in the order a centre's build draws them; 3 % turned when asked.
std::vector<MarkerOverlay> markers(bool withTurned) {
  static const std::vector<MarkerPicturePtr> shared = pictures();
  const MapCamera cam = camera();
  std::mt19937 rng(7);
  // piled towards the middle as a city's orders are, a few reaching past the edges
  std::normal_distribution<double> x(kView.width() / 2.0, kView.width() / 4.0), y(kView.height() / 2.0, kView.height() / 4.0);
  std::uniform_real_distribution<double> turn(0, 360);
  std::vector<MarkerOverlay> out;
  out.reserve(kMarkers);
  for (int i = 0; i < kMarkers; ++i) {
    MarkerOverlay m;
    m.id = QString::number(i);
    m.position = cam.fromScreen(QPointF(x(rng), y(rng)));
    const int kind = i % 10;
    m.picture = shared[kind < 6 ? i % 14 : kind < 9 ? 14 + i % 18 : 32 + i % 8];
    if (kind >= 6 && kind < 9) m.offset = QPointF(0, -16);  // a plate above its point
    if (withTurned && i % 33 == 0) {
      m.picture = shared[32 + i % 8];
      m.keepUpright = false;
      m.rotation = turn(rng);
    }
    out.push_back(std::move(m));
  }
  return out;
}

QImage canvas(double ratio) {
  QImage img((QSizeF(kView) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(ratio);
  img.fill(QColor(236, 232, 224));
  return img;
}

void BM_MarkerPaint(benchmark::State& state) {
  const double ratio = double(state.range(0)) / 100.0;
  OverlayLayer layer;
  layer.setMarkers(markers(state.range(1) == 1));
  layer.setDirectBlend(state.range(2) == 1);
  const MapCamera cam = camera();
  QImage img = canvas(ratio);
  {
    QPainter warm(&img);  // the pictures are painted at their first frame
    layer.paint(warm, cam);
  }
  for (auto _ : state) {
    QPainter p(&img);
    layer.paint(p, cam);
  }
  state.counters["blended"] = layer.lastMarkerFrame().blended;
  state.counters["painted"] = layer.lastMarkerFrame().painted;
}
BENCHMARK(BM_MarkerPaint)
    ->ArgsProduct({{100, 200}, {0, 1}, {0, 1}})
    ->ArgNames({"ratio", "turned", "direct"})
    ->Unit(benchmark::kMillisecond);

// The upright markers' images and where they land, as the layer places them.
struct Placed {
  std::vector<std::pair<QImage, QPointF>> images;
  explicit Placed(double ratio) {
    const MapCamera cam = camera();
    for (const MarkerOverlay& m : markers(false)) {
      const auto& cut = m.picture->trimmed(ratio);
      const QPointF at = OverlayLayer::markerRect(m, cam).topLeft() + cut.at;
      images.emplace_back(cut.image, QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio));
    }
  }
};

void BM_DrawImageEach(benchmark::State& state) {
  const double ratio = double(state.range(0)) / 100.0;
  const Placed placed(ratio);
  QImage img = canvas(ratio);
  for (auto _ : state) {
    QPainter p(&img);
    for (const auto& [image, at] : placed.images) p.drawImage(at, image);
  }
  state.counters["ns/image"] = benchmark::Counter(double(placed.images.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawImageEach)->Arg(100)->Arg(200)->ArgName("ratio")->Unit(benchmark::kMillisecond);

void BM_BlendEach(benchmark::State& state) {
  const double ratio = double(state.range(0)) / 100.0;
  const auto kernel = pixel_blend::Kernel(state.range(1));
  if (!pixel_blend::available(kernel)) {
    state.SkipWithError("the processor lacks this kernel");
    return;
  }
  const Placed placed(ratio);
  QImage img = canvas(ratio);
  const QRect bounds = img.rect();
  for (auto _ : state) {
    for (const auto& [image, at] : placed.images) {
      const QPoint d(qRound(at.x() * ratio), qRound(at.y() * ratio));
      const QRect r = QRect(d, image.size()) & bounds;
      if (r.isEmpty()) continue;
      pixel_blend::sourceOver(img.bits() + r.top() * img.bytesPerLine() + r.left() * 4, img.bytesPerLine(),
                              image.constBits() + (r.top() - d.y()) * image.bytesPerLine() + (r.left() - d.x()) * 4,
                              image.bytesPerLine(), r.width(), r.height(), kernel);
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns/image"] = benchmark::Counter(double(placed.images.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlendEach)
    ->ArgsProduct({{100, 200}, {int(pixel_blend::Kernel::scalar), int(pixel_blend::Kernel::sse2), int(pixel_blend::Kernel::avx2)}})
    ->ArgNames({"ratio", "kernel"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
