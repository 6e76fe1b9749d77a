#include "tilvex/render/image_compositor.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

using namespace tilvex;

namespace {

// A tile-like source: hard-edged blocks of colour, thin lines, translucent and empty
// pixels (premultiplied), so that every weight and the blend are seen.
QImage sourceImage(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int block = (x / 7 + y / 5) % 5;
      if (block == 0) {
        line[x] = 0;  // empty
      } else if (block == 1) {
        const int a = int(random() % 256);
        line[x] = qPremultiply(qRgba(int(random() % 256), int(random() % 256), int(random() % 256), a));
      } else {
        line[x] = qRgba(int(random() % 256), int(random() % 256), int(random() % 256), 255);
      }
      if (x == y) line[x] = qRgba(0, 0, 0, 255);
    }
  }
  return image;
}

QImage background(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image(size, format);
  image.fill(QColor(242, 239, 233));
  return image;
}

QImage byPainter(QImage target, const QImage& source, const QRectF& rect, double opacity) {
  QPainter p(&target);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setOpacity(opacity);
  p.drawImage(rect, source);
  return target;
}

int maxChannelDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      for (int shift : {0, 8, 16, 24}) {
        worst = std::max(worst, std::abs(int((la[x] >> shift) & 0xff) - int((lb[x] >> shift) & 0xff)));
      }
    }
  }
  return worst;
}

const compositor::Path kPaths[] = {compositor::Path::plain, compositor::Path::sse2, compositor::Path::automatic};

class CompositorPaths : public ::testing::Test {
 protected:
  void TearDown() override { compositor::forcePath(compositor::Path::automatic); }
};

// Each scale the layer meets (a tile drawn at its own zoom and up to one zoom larger, and a
// retained finer tile drawn smaller), each at whole and fractional device positions, at
// full and half opacity, and each code path: within two levels of the painter's smooth
// scaling on every channel of every pixel, and the same pixels are drawn. (An edge exactly
// on a pixel's centre is left out: the painter's own rounding noise decides it either way;
// here it belongs to the tile on its left or above, so neighbours never overlap.)
TEST_F(CompositorPaths, ScaledTilesMatchThePaintersSmoothScaling) {
  const QImage source = sourceImage(128, 96, 7);
  for (const compositor::Path path : kPaths) {
    compositor::forcePath(path);
    for (double scale : {1.0, 1.07, 1.5, 1.99, 0.8}) {
      for (QPointF offset : {QPointF(0, 0), QPointF(3.25, 1.375), QPointF(10.73, 4.4), QPointF(-17.6, -9.31), QPointF(0.625, 7.875)}) {
        for (double opacity : {1.0, 0.5}) {
          const QRectF rect(offset, QSizeF(source.width() * scale, source.height() * scale * 1.01));
          const QImage expected = byPainter(background({300, 220}), source, rect, opacity);
          QImage actual = background({300, 220});
          compositor::drawScaled(actual, actual.rect(), source, rect, opacity);
          EXPECT_LE(maxChannelDifference(expected, actual), 2)
              << compositor::pathName() << " scale " << scale << " at " << offset.x() << "," << offset.y()
              << " opacity " << opacity;
        }
      }
    }
  }
}

// A clip rectangle keeps every pixel outside it, and the pixels inside are those of the
// unclipped draw; an opaque target (RGB32) stays opaque.
TEST_F(CompositorPaths, ClipAndOpaqueTargets) {
  const QImage source = sourceImage(64, 64, 3);
  const QRectF rect(5.5, 3.2, 64 * 1.3, 64 * 1.3);
  for (const compositor::Path path : kPaths) {
    compositor::forcePath(path);
    QImage whole = background({120, 100});
    compositor::drawScaled(whole, whole.rect(), source, rect, 0.7);
    const QRect clip(20, 10, 33, 41);
    QImage clipped = background({120, 100});
    compositor::drawScaled(clipped, clip, source, rect, 0.7);
    const QImage untouched = background({120, 100});
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 120; ++x) {
        const QRgb want = clip.contains(x, y) ? whole.pixel(x, y) : untouched.pixel(x, y);
        ASSERT_EQ(clipped.pixel(x, y), want) << compositor::pathName() << " at " << x << "," << y;
      }
    }
    QImage opaque = background({120, 100}, QImage::Format_RGB32);
    compositor::drawScaled(opaque, opaque.rect(), source, rect, 0.7);
    EXPECT_LE(maxChannelDifference(opaque, byPainter(background({120, 100}, QImage::Format_RGB32), source, rect, 0.7)),
              2);
  }
}

// Through a painter on a high-density image (device pixels twice the painter's units,
// translated): the direct canvas draws where the painter would, and one with its own clip
// is refused, so the caller draws through the painter.
TEST(Compositor, DirectCanvasFollowsThePaintersTransform) {
  const QImage source = sourceImage(100, 100, 11);
  QImage frame = background({400, 300});
  frame.setDevicePixelRatio(2);
  const QRectF rect(-20.3, 10.6, 100 * 0.57, 100 * 0.57);
  QImage expected = frame;
  {
    QPainter p(&expected);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.translate(100, 75);
    p.drawImage(rect, source);
  }
  {
    QPainter p(&frame);
    p.translate(100, 75);
    const auto direct = compositor::directCanvas(p);
    ASSERT_TRUE(direct.has_value());
    compositor::drawScaled(*direct, source, rect, 1);
    p.setClipRect(QRectF(0, 0, 10, 10));
    EXPECT_FALSE(compositor::directCanvas(p).has_value());
    p.setClipping(false);
    p.rotate(10);
    EXPECT_FALSE(compositor::directCanvas(p).has_value());
  }
  EXPECT_LE(maxChannelDifference(expected, frame), 2);
}

// A widget inside a window paints into the window's image at its own offset, within the
// region being repainted: a tile drawn directly lands where the painter would put it.
class TileWidget : public QWidget {
 public:
  TileWidget(QWidget* parent, QImage source, bool direct) : QWidget(parent), source_(std::move(source)), direct_(direct) {}
  bool drewDirectly = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF rect(3.3, -2.7, source_.width() * 1.21, source_.height() * 1.21);
    const auto canvas = direct_ ? compositor::directCanvas(p) : std::nullopt;
    if (canvas) {
      compositor::drawScaled(*canvas, source_, rect, 1);
      drewDirectly = true;
    } else {
      p.drawImage(rect, source_);
    }
  }

 private:
  QImage source_;
  bool direct_;
};

TEST(Compositor, AWidgetInsideAWindowDrawsWhereThePainterWould) {
  const QImage source = sourceImage(90, 70, 5);
  QImage shots[2];
  for (bool direct : {false, true}) {
    QWidget window;
    window.resize(220, 160);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    TileWidget tile(&window, source, direct);
    tile.setGeometry(37, 23, 120, 90);
    shots[direct] = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(tile.drewDirectly, direct);
  }
  EXPECT_LE(maxChannelDifference(shots[0], shots[1]), 2);
}

}  // namespace

// A label-like source: hard-edged blocks inside a transparent margin of `margin` pixels.
QImage labelImage(int width, int height, unsigned seed, int margin) {
  QImage image = sourceImage(width - 2 * margin, height - 2 * margin, seed);
  QImage framed(width, height, QImage::Format_ARGB32_Premultiplied);
  framed.fill(Qt::transparent);
  QPainter p(&framed);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(margin, margin, image);
  return framed;
}

// A raster turned a little and scaled, as a label standing in while the view zooms, about
// points at fractional positions, at full and half opacity, against the painter's drawing
// of the same transform. Moved or scaled only, it is the painter's own filtering (within
// two levels everywhere). Turned, the painter places its samples in sixteenths of a pixel
// from the first pixel of each span its rasterizer makes, and its spans may begin a pixel
// apart from ours; so nearly every pixel (96 %) is within two levels and none further than one
// sixteenth of a pixel's step between two hard-edged neighbours.
TEST(Compositor, TurnedImagesMatchThePaintersDrawing) {
  const QImage source = labelImage(150, 40, 5, 2);
  for (double turn : {0.0, 0.013, -0.04, 0.21, -0.5}) {
    for (double k : {1.0, 1.031, 0.957, 1.3}) {
      for (QPointF at : {QPointF(100.25, 60.5), QPointF(111.6, 75.13)}) {
        for (double opacity : {1.0, 0.5}) {
          const QTransform t = QTransform::fromTranslate(-75.3, -20.1) * QTransform().rotateRadians(turn).scale(k, k) *
                               QTransform::fromTranslate(at.x(), at.y());
          QImage expected = background({300, 160});
          {
            QPainter p(&expected);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.setOpacity(opacity);
            p.setWorldTransform(t);
            p.drawImage(QPointF(0, 0), source);
          }
          QImage actual = background({300, 160});
          compositor::drawTransformed(actual, actual.rect(), source, t, opacity);
          const QImage untouched = background({300, 160});
          int drawn = 0, over2 = 0, worst = 0;
          for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 300; ++x) {
              const QRgb e = expected.pixel(x, y), a = actual.pixel(x, y);
              drawn += e != untouched.pixel(x, y);
              int d = 0;
              for (int shift : {0, 8, 16, 24}) d = std::max(d, std::abs(int((e >> shift) & 0xff) - int((a >> shift) & 0xff)));
              worst = std::max(worst, d);
              over2 += d > 2;
            }
          }
          const std::string what = "turn " + std::to_string(turn) + " scale " + std::to_string(k) + " opacity " +
                                   std::to_string(opacity);
          EXPECT_GT(drawn, 3000) << what;
          if (turn == 0) {
            EXPECT_LE(worst, 2) << what;
          } else {
            EXPECT_LE(over2, drawn / 25) << what;
            EXPECT_LE(worst, 17) << what;
          }
        }
      }
    }
  }
}

// Turned images are the same pixels on every code path (the vector one samples four
// pixels at a time inside the image): turns either way, shrunk and magnified, at full and
// half opacity, over an opaque and a translucent frame.
TEST_F(CompositorPaths, TurnedImagesAreTheSameOnEveryPath) {
  const QImage source = labelImage(150, 40, 9, 2);
  for (double turn : {0.013, -0.04, 0.21, -0.5, 2.4}) {
    for (double k : {1.0, 0.957, 1.3, 3.1}) {
      for (double opacity : {1.0, 0.5}) {
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
          const QTransform t = QTransform::fromTranslate(-75.3, -20.1) * QTransform().rotateRadians(turn).scale(k, k) *
                               QTransform::fromTranslate(150.4, 80.7);
          QImage frame = background({300, 160}, format);
          if (format == QImage::Format_ARGB32_Premultiplied) {
            QPainter p(&frame);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(QRect(0, 0, 300, 60), QColor(20, 90, 200, 120));
          }
          compositor::forcePath(compositor::Path::plain);
          // Copies: the compositor writes into the pixels without detaching them.
          QImage expected = frame.copy();
          compositor::drawTransformed(expected, expected.rect(), source, t, opacity);
          for (compositor::Path path : kPaths) {
            compositor::forcePath(path);
            QImage actual = frame.copy();
            compositor::drawTransformed(actual, actual.rect(), source, t, opacity);
            EXPECT_NE(actual, frame);
            EXPECT_EQ(actual, expected) << "turn " << turn << " scale " << k << " opacity " << opacity << " path "
                                        << compositor::pathName();
          }
        }
      }
    }
  }
}
