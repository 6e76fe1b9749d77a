// Markers blended straight into a raster target's pixels give the very frame QPainter
// draws: at fractional positions, at the view's edges, clipped, piled translucent and
// opaque (the hidden ones left out), turned among upright ones, at pixel ratios 1 and 2,
// into premultiplied and RGB32 targets and a window's backing store.
#include "tilvex/view/map_overlays.h"
#include "tilvex/view/map_view.h"
#include "tilvex/view/pixel_blend.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <set>

using namespace tilvex;

namespace {

const QSize kView(320, 200);

MapCamera camera() { return MapCamera{{41.0, 29.0}, 14, 0, QSizeF(kView)}; }

// A map view at an offset inside a window a little larger than it, at the test camera.
MapView& viewInWindow(QWidget& window) {
  window.resize(kView.width() + 40, kView.height() + 30);
  auto* view = new MapView(&window);
  view->setGeometry(17, 11, kView.width(), kView.height());
  view->setCamera(camera());
  return *view;
}

// A picture with an opaque body, soft translucent edges and a translucent shadow.
MarkerPicturePtr picture(QSizeF size, QColor colour, int shadow) {
  return std::make_shared<const MarkerPicture>(size, [=](double ratio) {
    QImage img((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, shadow));
    p.drawEllipse(QRectF(1, 3, size.width() - 2, size.height() - 4));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2.5, 1.5, size.width() - 5, size.height() - 6), 4, 4);
    return img;
  });
}

// A plain image marker: half translucent stripes over an opaque block.
QImage stripes(int w, int h, double ratio) {
  QImage img(int(w * ratio), int(h * ratio), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(ratio);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      img.setPixel(x, y, y % 3 == 0 ? qPremultiply(qRgba(250, 40, 90, 120)) : qRgba(20, 60, 200, 255));
  return img;
}

struct Case {
  Case(const char* name, double ratio, QImage::Format format = QImage::Format_ARGB32_Premultiplied, QRectF clip = {},
       int turnedEvery = 0, bool piled = false)
      : name(name), ratio(ratio), format(format), clip(clip), turnedEvery(turnedEvery), piled(piled) {}
  const char* name;
  double ratio;
  QImage::Format format;
  QRectF clip;  // empty: none
  int turnedEvery;
  bool piled;  // many markers on few spots
};

std::vector<MarkerOverlay> markersFor(const Case& c) {
  const MapCamera cam = camera();
  const std::vector<MarkerPicturePtr> pictures{
      picture({18, 16}, QColor(0, 87, 184), 60), picture({31, 14}, QColor(255, 255, 255, 235), 0),
      picture({24, 24}, QColor(229, 72, 77), 40), picture({9, 7}, QColor(14, 133, 116), 90)};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(-14, kView.width() + 14), y(-14, kView.height() + 14);
  std::uniform_real_distribution<double> spot(0, 6), frac(0, 1), turn(1, 359);
  std::vector<MarkerOverlay> out;
  for (int i = 0; i < 240; ++i) {
    MarkerOverlay m;
    m.id = QString::number(i);
    QPointF at(x(rng), y(rng));
    if (c.piled) at = QPointF(60 + 40 * std::floor(spot(rng)), 80 + 7 * std::floor(spot(rng)) + frac(rng));
    if (i % 17 == 0) at = QPointF(i % 2 ? 0.4 : kView.width() - 0.6, at.y());  // astride an edge
    m.position = cam.fromScreen(at);
    m.offset = QPointF(frac(rng) * 3, -frac(rng) * 5);
    if (i % 13 == 5) {
      m.image = stripes(11, 9, c.ratio);
    } else {
      m.picture = pictures[std::size_t(i) % pictures.size()];
    }
    m.alignment = i % 3 == 0 ? (Qt::AlignBottom | Qt::AlignHCenter) : Qt::AlignCenter;
    if (c.turnedEvery && i % c.turnedEvery == 0) {
      m.keepUpright = i % 2 == 0;
      m.rotation = turn(rng);
    }
    out.push_back(std::move(m));
  }
  return out;
}

QImage target(const Case& c) {
  QImage img((QSizeF(kView) * c.ratio).toSize(), c.format);
  img.setDevicePixelRatio(c.ratio);
  // a background with detail, so that a misplaced or badly rounded blend shows
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
  return img;
}

QImage frame(const Case& c, OverlayLayer& layer, bool direct) {
  layer.setDirectBlend(direct);
  QImage img = target(c);
  QPainter p(&img);
  if (!c.clip.isEmpty()) p.setClipRect(c.clip);
  layer.paint(p, camera());
  return img;
}

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (x.size() != y.size()) return 256;
  int most = 0;
  for (int r = 0; r < x.height(); ++r) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
    for (int i = 0; i < x.width(); ++i) {
      for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(int((p[i] >> shift) & 255) - int((q[i] >> shift) & 255)));
    }
  }
  return most;
}

}  // namespace

TEST(MarkerBlend, TheDirectFrameIsThePaintersFrame) {
  const Case cases[] = {
      {"fractional positions and edges, ratio 1", 1},
      {"fractional positions and edges, ratio 2", 2},
      {"ratio 1.5", 1.5},
      {"into RGB32", 1, QImage::Format_RGB32},
      {"into RGB32, ratio 2", 2, QImage::Format_RGB32},
      {"piled, translucent over opaque", 1, QImage::Format_ARGB32_Premultiplied, {}, 0, true},
      {"piled, ratio 2", 2, QImage::Format_ARGB32_Premultiplied, {}, 0, true},
      {"turned among upright", 1, QImage::Format_ARGB32_Premultiplied, {}, 5},
      {"turned among piled, ratio 2", 2, QImage::Format_ARGB32_Premultiplied, {}, 4, true},
      {"clip rect", 1, QImage::Format_ARGB32_Premultiplied, QRectF(37, 21, 190, 120)},
      {"clip rect, ratio 2", 2, QImage::Format_ARGB32_Premultiplied, QRectF(37.5, 21, 190, 120.5), 0, true},
      {"clip on fractional device pixels", 1, QImage::Format_ARGB32_Premultiplied, QRectF(37.3, 21.6, 190, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayLayer layer;
    layer.setMarkers(markersFor(c));
    const QImage painted = frame(c, layer, false);
    const OverlayLayer::MarkerFrame throughPainter = layer.lastMarkerFrame();
    const QImage blended = frame(c, layer, true);
    const OverlayLayer::MarkerFrame direct = layer.lastMarkerFrame();
    EXPECT_EQ(largestDifference(painted, blended), 0);
    // a frame after one that hid few markers blends without looking for hidden ones
    EXPECT_EQ(largestDifference(painted, frame(c, layer, true)), 0);
    EXPECT_EQ(throughPainter.blended, 0);
    EXPECT_GT(throughPainter.painted, c.clip.isEmpty() ? 150 : 50);
    EXPECT_EQ(direct.blended + direct.hidden + direct.painted, throughPainter.painted) << "every marker is drawn once";
    const bool clippedOffPixels = !c.clip.isEmpty() && std::fmod(c.clip.left() * c.ratio, 1.0) != 0;
    if (clippedOffPixels) {
      EXPECT_EQ(direct.blended, 0) << "a clip between device pixels is the painter's";
    } else {
      EXPECT_GT(direct.blended, 40);
      EXPECT_LT(direct.painted, throughPainter.painted);
    }
    if (c.piled && !clippedOffPixels) {
      EXPECT_GT(direct.hidden, 20) << "markers under opaque ones are left out";
    }
  }
}

// A paint of a small area (a button over the map repainting) draws the markers there and
// visits no other: the area's pixels are those of a paint of the whole view, by either path.
TEST(MarkerBlend, APaintOfASmallAreaVisitsOnlyTheMarkersThere) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const Case whole{"whole", ratio};
    OverlayLayer layer;
    layer.setMarkers(markersFor(whole));
    for (const bool direct : {false, true}) {
      const QImage all = frame(whole, layer, direct);
      const OverlayLayer::MarkerFrame allFrame = layer.lastMarkerFrame();
      const Case area{"area", ratio, QImage::Format_ARGB32_Premultiplied, QRectF(150, 12, 32, 32)};
      const QImage part = frame(area, layer, direct);
      const OverlayLayer::MarkerFrame partFrame = layer.lastMarkerFrame();
      const QRect device = QRectF(area.clip.topLeft() * ratio, area.clip.size() * ratio).toRect();
      EXPECT_EQ(largestDifference(all.copy(device), part.copy(device)), 0);
      const int visited = partFrame.blended + partFrame.hidden + partFrame.painted;
      EXPECT_GT(visited, 0);
      EXPECT_LT(visited * 5, allFrame.blended + allFrame.hidden + allFrame.painted);
    }
  }
}

// Labels lifted far above their anchors (a pile of names stacked over a busy spot) are
// tested for a small area where they are drawn: a paint of a button's square reads only
// the few that reach it, and draws the pixels a paint of the whole view draws there.
TEST(MarkerBlend, LabelsLiftedFarAreTestedWhereTheyDraw) {
  const MapCamera cam = camera();
  std::vector<MarkerOverlay> markers;
  const MarkerPicturePtr plate = picture({31, 14}, QColor(255, 255, 255, 235), 0);
  for (int spot = 0; spot < 12; ++spot) {
    for (int level = 0; level < 25; ++level) {
      MarkerOverlay m;
      m.id = QStringLiteral("%1-%2").arg(spot).arg(level);
      m.position = cam.fromScreen(QPointF(14 + spot * 26, 196));
      m.picture = plate;
      m.alignment = Qt::AlignBottom | Qt::AlignHCenter;
      m.offset = QPointF(0, -8.0 * level);
      markers.push_back(std::move(m));
    }
  }
  const QRectF button(150, 12, 32, 32);
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    OverlayLayer layer;
    layer.setMarkers(markers);
    for (const bool direct : {false, true}) {
      const QImage all = frame(Case{"whole", ratio}, layer, direct);
      const Case area{"button", ratio, QImage::Format_ARGB32_Premultiplied, button};
      const QImage part = frame(area, layer, direct);
      const OverlayLayer::MarkerFrame partFrame = layer.lastMarkerFrame();
      const QRect device = QRectF(button.topLeft() * ratio, button.size() * ratio).toRect();
      EXPECT_EQ(largestDifference(all.copy(device), part.copy(device)), 0);
      EXPECT_GT(partFrame.blended + partFrame.hidden + partFrame.painted, 0);
      EXPECT_LT(partFrame.read * 5, int(markers.size())) << partFrame.read << " read";
    }
  }
}

// A repaint of a few small areas far apart (buttons at the map's corners) visits the
// markers in them, not all those in the box around them; each area's pixels are those of
// a paint of the whole view.
TEST(MarkerBlend, APaintOfAreasApartVisitsOnlyTheMarkersInThem) {
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const Case whole{"whole", ratio};
    OverlayLayer layer;
    layer.setMarkers(markersFor(whole));
    const QImage all = frame(whole, layer, true);
    const OverlayLayer::MarkerFrame allFrame = layer.lastMarkerFrame();
    const QRect corners[] = {QRect(4, 4, 36, 36), QRect(270, 200, 40, 28)};
    QRegion device;
    for (const QRect& r : corners) device += QRect(r.topLeft() * ratio, r.size() * ratio);
    QImage part = target(whole);
    // as a widget's repaint sets it: the areas are the engine's system clip
    part.paintEngine()->setSystemClip(device);
    {
      QPainter p(&part);
      layer.paint(p, camera());
    }
    const OverlayLayer::MarkerFrame partFrame = layer.lastMarkerFrame();
    for (const QRect& r : device) EXPECT_EQ(largestDifference(all.copy(r), part.copy(r)), 0);
    const int visited = partFrame.blended + partFrame.hidden + partFrame.painted;
    EXPECT_GT(visited, 0);
    EXPECT_LT(visited * 5, allFrame.blended + allFrame.hidden + allFrame.painted);
  }
}

// A list handed with the markers it repeats from the one shown paints as the same list
// handed afresh: kept placings only for markers that are the same, whatever the hint says
// (a moved marker, a new picture, a hint out of range or pointing at another marker).
TEST(MarkerBlend, AListThatRepeatsMarkersPaintsAsANewList) {
  const Case c{"repeats", 2};
  const std::vector<MarkerOverlay> before = markersFor(c);
  std::vector<MarkerOverlay> after;
  std::vector<int> repeats;
  const MapCamera cam = camera();
  for (int i = 0; i < int(before.size()); ++i) {
    if (i % 11 == 3) continue;  // taken out: the rest shift
    MarkerOverlay m = before[size_t(i)];
    int hint = i;
    switch (i % 7) {
      case 1: m.position = cam.fromScreen(cam.toScreen(m.position) + QPointF(9, -4)); break;  // moved
      case 2: m.picture = picture({14, 12}, QColor(120, 40, 160), 30); break;                  // a new picture
      case 3: hint = int(before.size()) + 5; break;                                             // out of range
      case 4: hint = (i + 1) % int(before.size()); break;                                       // another marker
      case 5: m.offset += QPointF(2, 1); break;
      default: break;
    }
    after.push_back(std::move(m));
    repeats.push_back(hint);
  }
  for (int n = 0; n < 9; ++n) {  // new ones
    MarkerOverlay m = before[size_t(n * 3)];
    m.id = QStringLiteral("new-%1").arg(n);
    m.position = cam.fromScreen(QPointF(20 + 30 * n, 100));
    after.push_back(std::move(m));
    repeats.push_back(-1);
  }
  OverlayLayer kept, fresh;
  kept.setMarkers(before);
  frame(c, kept, true);  // placed once, so that there is something to keep
  kept.setMarkers(after, repeats);
  fresh.setMarkers(after);
  // the same list with the markers that stand as they stood left empty, taken (moved) from
  // the list before; placed or not before
  for (const bool placed : {true, false}) {
    OverlayLayer taking;
    taking.setMarkers(before);
    if (placed) frame(c, taking, true);
    std::vector<MarkerOverlay> holes = after;
    std::vector<char> takes(after.size(), 0);
    for (size_t k = 0; k < after.size(); ++k) {
      const int j = repeats[k];
      if (j < 0 || size_t(j) >= before.size()) continue;
      const MarkerOverlay& was = before[size_t(j)];
      if (was.id == after[k].id && was.position == after[k].position && was.picture == after[k].picture &&
          was.offset == after[k].offset) {
        holes[k] = MarkerOverlay();
        takes[k] = 1;
      }
    }
    ASSERT_GT(std::count(takes.begin(), takes.end(), 1), 10);
    const std::vector<MarkerOverlay> spent = taking.setMarkers(std::move(holes), repeats, takes);
    ASSERT_EQ(taking.markers().size(), after.size());
    for (size_t k = 0; k < after.size(); ++k) {
      EXPECT_EQ(taking.markers()[k].id, after[k].id) << k;
      EXPECT_EQ(taking.markers()[k].position, after[k].position) << k;
      EXPECT_EQ(taking.markers()[k].picture, after[k].picture) << k;
      if (takes[k]) EXPECT_TRUE(spent[size_t(repeats[k])].id.isNull()) << k << ": moved, not copied";
    }
    for (const bool direct : {false, true})
      EXPECT_EQ(largestDifference(frame(c, taking, direct), frame(c, fresh, direct)), 0) << placed << direct;
  }
  for (const bool direct : {false, true}) {
    EXPECT_EQ(largestDifference(frame(c, kept, direct), frame(c, fresh, direct)), 0) << direct;
    EXPECT_EQ(kept.lastMarkerFrame().blended + kept.lastMarkerFrame().painted + kept.lastMarkerFrame().hidden,
              fresh.lastMarkerFrame().blended + fresh.lastMarkerFrame().painted + fresh.lastMarkerFrame().hidden);
  }
  // a small area's paint passes over the far markers by their kept reach
  const Case area{"area", 2, QImage::Format_ARGB32_Premultiplied, QRectF(150, 12, 32, 32)};
  EXPECT_EQ(largestDifference(frame(area, kept, true), frame(area, fresh, true)), 0);
}

// Each vector kernel against QPainter's own source-over, on every width a row may have
// (the last vector of a row overlaps the one before it) and every kind of pixel.
TEST(MarkerBlend, KernelsRoundAsTheRasterEngine) {
  std::mt19937 rng(5);
  for (int width = 1; width <= 41; ++width) {
    QImage src(width, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < src.height(); ++y) {
      for (int x = 0; x < width; ++x) {
        const int kind = int(rng() % 4);
        const int a = kind == 0 ? 0 : kind == 1 ? 255 : int(rng() % 256);
        src.setPixel(x, y, qPremultiply(qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256), a)));
      }
    }
    QImage background(width + 6, 5, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < background.height(); ++y)
      for (int x = 0; x < background.width(); ++x)
        background.setPixel(x, y, qPremultiply(qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256))));
    QImage expected = background;
    {
      QPainter p(&expected);
      p.drawImage(QPoint(3, 1), src);
    }
    for (auto kernel : {pixel_blend::Kernel::scalar, pixel_blend::Kernel::sse2, pixel_blend::Kernel::avx2}) {
      if (!pixel_blend::available(kernel)) continue;
      QImage got = background;
      pixel_blend::sourceOver(got.bits() + got.bytesPerLine() + 3 * 4, got.bytesPerLine(), src.constBits(),
                              src.bytesPerLine(), width, src.height(), kernel);
      EXPECT_EQ(largestDifference(expected, got), 0) << "width " << width << ", kernel " << int(kernel);
    }
  }
}

// A painter's state that the raster engine would not draw as a plain copy keeps QPainter.
TEST(MarkerBlend, PainterStatesThatNeedThePainter) {
  const Case plain{"plain", 1};
  OverlayLayer layer;
  layer.setMarkers(markersFor(plain));
  auto drawn = [&](auto setUp, QImage img) {
    QPainter p(&img);
    setUp(p);
    layer.paint(p, camera());
    return layer.lastMarkerFrame();
  };
  const QImage canvas = target(plain);
  EXPECT_EQ(drawn([](QPainter& p) { p.setOpacity(0.5); }, canvas).blended, 0);
  EXPECT_EQ(drawn([](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, canvas).blended, 0);
  EXPECT_EQ(drawn([](QPainter& p) { p.translate(0.5, 0); }, canvas).blended, 0);
  EXPECT_EQ(drawn([](QPainter& p) { p.scale(1.5, 1.5); }, canvas).blended, 0);
  QPainterPath round;
  round.addEllipse(QRectF(20, 20, 200, 150));
  EXPECT_EQ(drawn([&](QPainter& p) { p.setClipPath(round); }, canvas).blended, 0);
  EXPECT_EQ(drawn([](QPainter& p) {}, canvas.convertToFormat(QImage::Format_ARGB32)).blended, 0);
  EXPECT_GT(drawn([](QPainter& p) { p.translate(12, -7); }, canvas).blended, 100) << "a whole-pixel move keeps the blend";
}

// The map view's own paint event blends into the window's backing store, with the same
// pixels as the view drawn through a painter.
TEST(MarkerBlend, TheWindowBlendsIntoItsBackingStore) {
  QWidget window;
  MapView& view = viewInWindow(window);
  OverlayLayer layer;
  layer.setMarkers(markersFor(Case{"window", 1}));
  view.addOverlay(&layer);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  view.repaint();
  EXPECT_GT(layer.lastMarkerFrame().blended, 100);
  EXPECT_EQ(layer.lastMarkerFrame().painted, 0);
  QPaintDevice* store = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
  ASSERT_TRUE(store && store->devType() == QInternal::Image);
  const QImage shown = static_cast<QImage*>(store)->copy(QRect(QPoint(17, 11) * view.devicePixelRatioF(),
                                                               view.size() * view.devicePixelRatioF()));
  layer.setDirectBlend(false);
  QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
  expected.setDevicePixelRatio(view.devicePixelRatioF());
  {
    QPainter p(&expected);
    view.render(p);
  }
  EXPECT_EQ(largestDifference(shown, expected), 0);
}

namespace {

// What a shown map view's last paint left in the window's backing store.
QImage shownFrame(QWidget& window, MapView& view) {
  view.repaint();
  QPaintDevice* store = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
  if (!store || store->devType() != QInternal::Image) return {};
  return static_cast<QImage*>(store)->copy(
      QRect(view.pos() * view.devicePixelRatioF(), view.size() * view.devicePixelRatioF()));
}

// The same view's frame with every picture made in the paint: a layer of its own holding
// the markers.
QImage atOnceFrame(MapView& view, OverlayLayer& shown, const std::vector<MarkerOverlay>& markers) {
  OverlayLayer atOnce;
  atOnce.setMarkers(markers);
  view.removeOverlay(&shown);
  view.addOverlay(&atOnce);
  QImage img((QSizeF(view.size()) * view.devicePixelRatioF()).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(view.devicePixelRatioF());
  {
    QPainter p(&img);
    view.render(p);
  }
  view.removeOverlay(&atOnce);
  view.addOverlay(&shown);
  return img;
}

// A layer's markers with pictures not yet made (each marker a picture of its own colour).
std::vector<MarkerOverlay> freshPictures(std::vector<MarkerOverlay> markers, int shade) {
  for (std::size_t i = 0; i < markers.size(); ++i) {
    if (!markers[i].picture) continue;
    markers[i].picture = picture(markers[i].picture->size(), QColor(40 + int(i % 7) * 30, shade, 200 - int(i % 5) * 30),
                                 40 + int(i % 3) * 20);
  }
  return markers;
}

}  // namespace

// With pictures made ahead, a paint makes only a few new pictures and leaves the others
// to later turns, a few at a time; a marker waiting shows the picture it showed before (a
// new one nothing); once none waits the view repaints, and the window shows the frame a
// paint making every picture at once gives. Markers replaced in place, and a new list
// (by the markers' ids), both keep showing the pictures they had.
TEST(MarkerBlend, PicturesMadeAheadEndInTheFrameMadeAtOnce) {
  QWidget window;
  MapView& view = viewInWindow(window);
  OverlayLayer layer;
  int scheduled = 0;
  layer.setPicturesAhead(3, [&] { ++scheduled; });
  int repaints = 0;
  QObject::connect(&layer, &OverlayLayer::changed, [&] { ++repaints; });
  view.addOverlay(&layer);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto madePictures = [&] {
    std::set<const MarkerPicture*> made;
    for (const MarkerOverlay& m : layer.markers())
      if (m.picture && m.picture->drawn()) made.insert(m.picture.get());
    return int(made.size());
  };
  // The turns after a paint make what it left, until none waits; then the view repaints.
  auto makeAll = [&](std::size_t waiting) {
    int turns = 0;
    for (; scheduled > 0 && turns < 1000; ++turns) {
      --scheduled;
      const int madeBefore = madePictures();
      const int repaintsBefore = repaints;
      const bool more = layer.makeWaitingPictures(5);
      EXPECT_EQ(more, layer.waitingPictures() > 0);
      EXPECT_LE(madePictures() - madeBefore, 5) << "at most five a turn";
      EXPECT_EQ(repaints - repaintsBefore, more ? 0 : 1) << "one repaint, once none waits";
    }
    EXPECT_LE(turns, int((waiting + 4) / 5));
    EXPECT_EQ(layer.waitingPictures(), 0u);
  };

  // 1. a first list: a few pictures in the first paint, nothing for the others
  auto firstList = [] {
    return freshPictures(markersFor(Case{"ahead", 1, QImage::Format_ARGB32_Premultiplied, {}, 5}), 20);
  };
  const std::vector<MarkerOverlay> first = firstList();
  layer.setMarkers(first);
  const QImage early = shownFrame(window, view);
  const OverlayLayer::MarkerFrame earlyFrame = layer.lastMarkerFrame();
  const std::size_t waiting = layer.waitingPictures();
  EXPECT_GT(waiting, 10u);
  EXPECT_EQ(scheduled, 1) << "the turns after the paint are asked for once";
  const QImage atOnce = atOnceFrame(view, layer, firstList());  // (pictures of its own)
  EXPECT_GT(largestDifference(early, atOnce), 0);
  shownFrame(window, view);  // a paint meanwhile (making three more) asks for no more turns
  EXPECT_EQ(scheduled, 1);
  EXPECT_EQ(layer.waitingPictures(), waiting) << "nor has a picture wait twice";
  makeAll(waiting);
  const QImage made = shownFrame(window, view);
  EXPECT_EQ(largestDifference(made, atOnce), 0);
  const OverlayLayer::MarkerFrame madeFrame = layer.lastMarkerFrame();
  EXPECT_GT(madeFrame.blended + madeFrame.hidden + madeFrame.painted,
            earlyFrame.blended + earlyFrame.hidden + earlyFrame.painted + 10);
  EXPECT_EQ(scheduled, 0);

  // 2. new pictures, in place and then in a new list, none made in the paint: the window
  // shows what it showed, then the frame made at once
  layer.setPicturesAhead(0, [&] { ++scheduled; });
  std::vector<MarkerOverlay> second = freshPictures(first, 90);
  std::vector<std::pair<std::size_t, MarkerOverlay>> replaced;
  for (std::size_t i = 0; i < second.size(); i += 2) replaced.emplace_back(i, second[i]);
  layer.replaceMarkers(replaced);
  for (std::size_t i = 1; i < second.size(); i += 2) second[i] = first[i];
  EXPECT_EQ(largestDifference(shownFrame(window, view), made), 0) << "the pictures shown before";
  makeAll(layer.waitingPictures());
  const QImage replacedMade = shownFrame(window, view);
  EXPECT_EQ(largestDifference(replacedMade, atOnceFrame(view, layer, second)), 0);
  EXPECT_GT(largestDifference(replacedMade, made), 0);

  // a new list, some markers taken out (the rest shift) and one added: each keeps by its
  // id the picture it showed, the new one shows nothing until its picture is made
  const std::vector<MarkerOverlay> renewed = freshPictures(second, 170);
  std::vector<MarkerOverlay> third, meanwhile;
  for (std::size_t i = 0; i < second.size(); ++i) {
    if (i % 9 == 4) continue;
    third.push_back(renewed[i]);
    meanwhile.push_back(second[i]);
  }
  MarkerOverlay added = renewed.front();
  added.id = QStringLiteral("new");
  added.position = camera().fromScreen(QPointF(160, 100));
  third.push_back(added);
  layer.setMarkers(third);
  EXPECT_EQ(largestDifference(shownFrame(window, view), atOnceFrame(view, layer, meanwhile)), 0);
  makeAll(layer.waitingPictures());
  EXPECT_EQ(largestDifference(shownFrame(window, view), atOnceFrame(view, layer, third)), 0);

  // 3. upright markers (the map not turned), a few of them with new pictures larger than the
  // ones they follow, and a new marker: once the pictures are made, the window repaints only
  // about them, and shows the frame made at once
  std::vector<MarkerOverlay> upright = third;
  for (MarkerOverlay& m : upright) {
    m.rotation = 0;
    m.keepUpright = true;
  }
  layer.setMarkers(upright);
  shownFrame(window, view);
  makeAll(layer.waitingPictures());
  shownFrame(window, view);
  struct Paints : QObject {
    std::vector<QRegion> areas;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) areas.push_back(static_cast<QPaintEvent*>(e)->region());
      return false;
    }
  };
  // The pictures made after a paint that showed the ones before, and the repaint that
  // follows in the window: its area, and the window's pixels then.
  auto madeAfterAPaint = [&](const std::vector<MarkerOverlay>& markers, QImage* meanwhileShown) {
    layer.setMarkers(markers);
    *meanwhileShown = shownFrame(window, view);
    Paints paints;
    view.installEventFilter(&paints);
    makeAll(layer.waitingPictures());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !paints.areas.empty(); }));
    view.removeEventFilter(&paints);
    EXPECT_EQ(paints.areas.size(), 1u);
    QPaintDevice* store = window.backingStore()->paintDevice();
    const QImage shown = static_cast<QImage*>(store)->copy(
        QRect(view.pos() * view.devicePixelRatioF(), view.size() * view.devicePixelRatioF()));
    return std::pair(paints.areas.empty() ? QRegion() : paints.areas.front(), shown);
  };
  const QRectF inner = QRectF(QPointF(0, 0), QSizeF(kView)).adjusted(40, 40, -40, -40);
  std::vector<MarkerOverlay> fourth = upright;
  std::vector<std::size_t> renewedAt;
  for (std::size_t i = 0; i < fourth.size() && renewedAt.size() < 2; ++i) {
    MarkerOverlay& m = fourth[i];
    if (!m.picture || !inner.contains(OverlayLayer::markerRect(m, camera()))) continue;
    m.picture = picture(m.picture->size() + QSizeF(9, 5), QColor(250, 120, 30), 70);
    renewedAt.push_back(i);
  }
  ASSERT_EQ(renewedAt.size(), 2u);
  MarkerOverlay newer = upright.back();
  newer.id = QStringLiteral("newer");
  newer.picture = picture({14, 12}, QColor(90, 10, 160), 50);
  newer.position = camera().fromScreen(QPointF(230, 70));
  fourth.push_back(newer);
  QImage standIns;
  const auto [area, partly] = madeAfterAPaint(fourth, &standIns);
  const QRect box = area.boundingRect();
  EXPECT_LT(box.width() * box.height() * 4, kView.width() * kView.height()) << "only about the three markers";
  EXPECT_GT(largestDifference(partly, standIns), 0);
  EXPECT_EQ(largestDifference(partly, atOnceFrame(view, layer, fourth)), 0);

  // a turned marker among them repaints the whole view (a turned image drawn clipped is not
  // the image drawn whole: its pixels are filtered from where each row of it starts)
  std::vector<MarkerOverlay> fifth = fourth;
  fifth[renewedAt[0]].picture = picture({20, 9}, QColor(20, 160, 90), 60);
  fifth[renewedAt[0]].rotation = 35;
  const auto [turnedArea, turnedFrame] = madeAfterAPaint(fifth, &standIns);
  EXPECT_EQ(turnedArea, QRegion(view.rect()));
  EXPECT_EQ(largestDifference(turnedFrame, atOnceFrame(view, layer, fifth)), 0);
}

// A list that takes most of its markers from the list shown (each leaves an empty marker
// behind) and brings a new marker whose picture waits: the new marker shows nothing
// meanwhile, as a new marker does, and not the picture of a marker taken, whatever its id.
TEST(MarkerBlend, MarkersTakenIntoANewListLendNoPictureToANewOne) {
  QWidget window;
  MapView& view = viewInWindow(window);
  OverlayLayer layer;
  int scheduled = 0;
  layer.setPicturesAhead(0, [&] { ++scheduled; });
  view.addOverlay(&layer);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const std::vector<MarkerOverlay> first =
      freshPictures(markersFor(Case{"taken", 1, QImage::Format_ARGB32_Premultiplied, {}, 0}), 30);
  layer.setMarkers(first);
  shownFrame(window, view);
  for (int turns = 0; layer.waitingPictures() > 0 && turns < 1000; ++turns) layer.makeWaitingPictures(50);
  const QImage shown = shownFrame(window, view);
  ASSERT_EQ(largestDifference(shown, atOnceFrame(view, layer, first)), 0);
  for (const char* id : {"", "fresh"}) {
    SCOPED_TRACE(id);
    // every marker taken (its place left empty), and one new marker in the middle of the view
    std::vector<MarkerOverlay> next(first.size());
    std::vector<int> repeats(first.size());
    std::iota(repeats.begin(), repeats.end(), 0);
    std::vector<char> takes(first.size(), 1);
    MarkerOverlay added = first.front();
    added.id = QString::fromLatin1(id);
    added.picture = picture({16, 16}, QColor(10, 140, 220), 40);
    added.position = camera().fromScreen(QPointF(kView.width() / 2.0, kView.height() / 2.0));
    next.push_back(added);
    repeats.push_back(-1);
    takes.push_back(0);
    layer.setMarkers(std::move(next), repeats, takes);
    EXPECT_EQ(largestDifference(shownFrame(window, view), shown), 0) << "the new marker shows nothing meanwhile";
    for (int turns = 0; layer.waitingPictures() > 0 && turns < 1000; ++turns) layer.makeWaitingPictures(50);
    std::vector<MarkerOverlay> all = first;
    all.push_back(added);
    EXPECT_EQ(largestDifference(shownFrame(window, view), atOnceFrame(view, layer, all)), 0);
    layer.setMarkers(first);  // (the list as it was, for the next case)
    shownFrame(window, view);
    for (int turns = 0; layer.waitingPictures() > 0 && turns < 1000; ++turns) layer.makeWaitingPictures(50);
  }
}

// Zones and lines drawn once into a kept image and blended from it at each paint give the
// frame the painter draws them into (where translucent shapes overlap, within the rounding
// of the blends), and a new camera, pixel ratio, content or simplification draws them
// anew (straight through the painter at the first paint after the change, into the kept
// image at the next).
TEST(KeptShapes, BlendAsTheShapesDrawnThroughThePainter) {
  const MapCamera start = camera();
  auto ring = [&](QPointF centre, double r, int sides, double turn) {
    std::vector<LatLng> out;
    for (int i = 0; i < sides; ++i) {
      const double a = turn + 2 * M_PI * i / sides;
      out.push_back(start.fromScreen(centre + QPointF(std::cos(a) * r, std::sin(a) * r * 0.8)));
    }
    return out;
  };
  auto zones = [&](int shade) {
    std::vector<PolygonOverlay> out;
    for (int i = 0; i < 4; ++i) {
      PolygonOverlay z;
      z.id = QString::number(i);
      z.outer = ring(QPointF(70 + 60 * i, 90 + 15 * (i % 2)), 60, 5 + i, 0.3 * i);
      if (i % 2 == 0) z.holes = {ring(QPointF(70 + 60 * i, 95), 14, 4, 0.5)};
      z.fill = QColor(30 + 50 * i, shade, 200 - 40 * i, 40 + 30 * i);
      z.outline = StrokeStyle{QColor(20, 40, 160, i == 3 ? 255 : 170), 1.5 + i,
                              i % 2 ? QVector<qreal>{3, 2} : QVector<qreal>{}, i == 1};
      out.push_back(std::move(z));
    }
    return out;
  };
  std::vector<PolylineOverlay> lines(2);
  lines[0].points = ring(QPointF(160, 100), 90, 9, 0.1);
  lines[0].stroke = StrokeStyle{QColor(240, 90, 20, 200), 4, {}, false};
  lines[1].points = ring(QPointF(140, 120), 50, 6, 1.0);
  lines[1].stroke = StrokeStyle{QColor(10, 10, 10), 2, {2, 2}, true};

  OverlayLayer kept, drawn;
  drawn.setDirectBlend(false);  // (the reference: everything through the painter)
  for (OverlayLayer* l : {&kept, &drawn}) {
    l->setPolygons(zones(120));
    l->setPolylines(lines);
  }
  auto frameOf = [](OverlayLayer& layer, const MapCamera& cam, double ratio) {
    QImage img = target(Case{"shapes", ratio});
    QPainter p(&img);
    layer.paint(p, cam);
    return img;
  };
  MapCamera panned = start;
  panned.center = start.fromScreen(QPointF(190, 80));
  MapCamera turned = panned;
  turned.zoom += 0.4;
  turned.rotation = 23;
  struct Step {
    const char* name;
    MapCamera camera;
    double ratio;
    std::function<void(OverlayLayer&)> change;
  };
  const std::vector<Step> steps{
      {"first", start, 1, {}},
      {"again", start, 1, {}},
      {"panned", panned, 1, {}},
      {"zoomed and turned", turned, 1, {}},
      {"at ratio 2", turned, 2, {}},
      {"new zones", turned, 2, [&](OverlayLayer& l) { l.setPolygons(zones(20)); }},
      {"simplified", turned, 2, [](OverlayLayer& l) { l.setSimplification(6); }},
      {"no lines", start, 1, [](OverlayLayer& l) { l.setPolylines({}); }},
  };
  Step last{"", {}, 0, {}};
  for (const Step& step : steps) {
    if (step.change) {
      step.change(kept);
      step.change(drawn);
    }
    // (the shapes are laid over one another in the kept image, then over the frame: where
    // translucent ones overlap, the rounding of the two blends differs by up to two steps)
    const QImage reference = frameOf(drawn, step.camera, step.ratio);
    const QImage first = frameOf(kept, step.camera, step.ratio);
    if (step.change || !(step.camera == last.camera) || step.ratio != last.ratio)
      EXPECT_EQ(largestDifference(first, reference), 0) << step.name << ": drawn straight when just changed";
    EXPECT_LE(largestDifference(frameOf(kept, step.camera, step.ratio), reference), 2) << step.name << ", kept";
    last = step;
  }
}

// Markers changed by a new list with repeats, by moves or by replacements in place repaint
// the window only about where the changed ones drew and draw (however many areas apart),
// and the window then shows the frame a whole paint gives: markers taken out, added,
// moved, given new pictures, and two piled ones drawn in the other order. A list that
// draws as before repaints nothing; a turned marker repaints the whole view.
TEST(MarkerBlend, ChangedMarkersRepaintOnlyWhereTheyDrewAndDraw) {
  QWidget window;
  MapView& view = viewInWindow(window);
  OverlayLayer layer;
  view.addOverlay(&layer);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // an upright list with two markers piled at the middle of the view, 0 under 1
  std::vector<MarkerOverlay> base = markersFor(Case{"changes", 1});
  base[0].position = camera().fromScreen(QPointF(150, 100));
  base[0].picture = picture({24, 24}, QColor(229, 72, 77), 40);
  base[1].position = camera().fromScreen(QPointF(155, 104));
  base[1].picture = picture({24, 24}, QColor(0, 87, 184), 60);
  base[0].image = base[1].image = QImage();
  base[0].offset = base[1].offset = QPointF();
  auto identity = [](std::size_t n) {
    std::vector<int> out(n);
    std::iota(out.begin(), out.end(), 0);
    return out;
  };
  struct Paints : QObject {
    QRegion area;
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        area += static_cast<QPaintEvent*>(e)->region();
        ++count;
      }
      return false;
    }
  };
  auto backingStore = [&] {
    QPaintDevice* store = window.backingStore()->paintDevice();
    return static_cast<QImage*>(store)->copy(
        QRect(view.pos() * view.devicePixelRatioF(), view.size() * view.devicePixelRatioF()));
  };
  auto wholeFrame = [&] {
    QImage img((QSizeF(view.size()) * view.devicePixelRatioF()).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(view.devicePixelRatioF());
    QPainter p(&img);
    view.render(p);
    return img;
  };
  const QPointF middle(160, 100);
  struct Step {
    const char* name;
    std::function<void()> change;
    bool whole = false;
    bool none = false;
  };
  const std::vector<Step> steps{
      {"the same list", [&] { layer.setMarkers(base, identity(base.size())); }, false, true},
      {"a new picture",
       [&] {
         std::vector<MarkerOverlay> v = base;
         v[7].picture = picture({30, 20}, QColor(250, 120, 30), 70);
         v[7].image = QImage();
         v[7].position = camera().fromScreen(middle);
         layer.setMarkers(v, identity(v.size()));
       }},
      {"moved, taken out and added",
       [&] {
         std::vector<MarkerOverlay> v;
         std::vector<int> repeats;
         for (std::size_t i = 0; i < base.size(); ++i) {
           if (i == 20 || i == 21) continue;  // (out)
           v.push_back(base[i]);
           repeats.push_back(int(i));
           if (i == 30) v.back().position = camera().fromScreen(QPointF(40, 40));
           if (i == 40) {
             MarkerOverlay added = base[3];
             added.id = QStringLiteral("added");
             added.position = camera().fromScreen(QPointF(280, 160));
             v.push_back(added);
             repeats.push_back(-1);
           }
         }
         layer.setMarkers(v, repeats);
       }},
      {"the piled two in the other order",
       [&] {
         std::vector<MarkerOverlay> v = base;
         std::swap(v[0], v[1]);
         std::vector<int> repeats = identity(v.size());
         std::swap(repeats[0], repeats[1]);
         layer.setMarkers(v, repeats);
       }},
      {"moved in place",
       [&] {
         layer.moveMarkers({{5, camera().fromScreen(QPointF(60, 150))}, {6, base[6].position}});
       }},
      {"replaced in place",
       [&] {
         MarkerOverlay m = layer.markers()[9];
         m.picture = picture({16, 30}, QColor(90, 10, 160), 50);
         m.image = QImage();
         layer.replaceMarkers({{9, m}});
       }},
      {"a turned marker",
       [&] {
         std::vector<MarkerOverlay> v = base;
         v[11].rotation = 30;
         layer.setMarkers(v, identity(v.size()));
       },
       true},
  };
  for (const Step& step : steps) {
    layer.setMarkers(base);
    view.repaint();
    Paints paints;
    view.installEventFilter(&paints);
    step.change();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    view.removeEventFilter(&paints);
    if (step.none) {
      EXPECT_EQ(paints.count, 0) << step.name;
    } else if (step.whole) {
      EXPECT_EQ(paints.area, QRegion(view.rect())) << step.name;
    } else {
      const QRect box = paints.area.boundingRect();
      EXPECT_GT(paints.count, 0) << step.name;
      qint64 covered = 0;
      for (const QRect& r : paints.area) covered += qint64(r.width()) * r.height();
      EXPECT_LT(covered * 8, qint64(kView.width()) * kView.height())
          << step.name << ": " << box.width() << "x" << box.height();
    }
    EXPECT_EQ(largestDifference(backingStore(), wholeFrame()), 0) << step.name;
  }
}
