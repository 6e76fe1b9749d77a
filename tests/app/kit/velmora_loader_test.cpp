/*
 * Checks the loading mark from its parts up: the path parser against a known outline, the wave and
 * the poses built on it against worked values, the shared ticker, and the painted pixels. The
 * ticker is one process-wide object, so its test puts it on a manual clock, where time moves only
 * by advance(), and hands it back afterwards with motion on and the clock reset.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "core/clock.h"
#include "kit/loader_ticker.h"
#include "kit/velmora_loader.h"

using namespace velmora_loader;

namespace {
// Runs the shared ticker on a manual clock for one test.
struct TickerOnManualClock {
  ManualClock clock;
  TickerOnManualClock() { LoaderTicker::shared().setClock(clock); }
  // Runs once the test's loaders are gone but before `clock` is destroyed, so the shared ticker is
  // not left on a dead clock.
  ~TickerOnManualClock() {
    LoaderTicker::shared().setReducedMotion(false);
    LoaderTicker::shared().resetClock();
  }
};
}  // namespace

TEST(VelmoraLoader, ParsesTheOuterOutline) {
  const QPainterPath path = parseMarkPath(QStringLiteral("M16 10H48V18H18V35H10V16C10 12.686 12.686 10 16 10Z"));
  const QRectF b = path.boundingRect();
  EXPECT_DOUBLE_EQ(b.left(), 10);
  EXPECT_DOUBLE_EQ(b.right(), 48);
  EXPECT_DOUBLE_EQ(b.top(), 10);
  EXPECT_DOUBLE_EQ(b.bottom(), 35);
  // A cubic is stored as one CurveToElement and two CurveToDataElements; the latter are not
  // counted.
  int moves = 0, lines = 0, curves = 0;
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) ++moves;
    if (e.type == QPainterPath::LineToElement) ++lines;
    if (e.type == QPainterPath::CurveToElement) ++curves;
  }
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(curves, 1);
  EXPECT_EQ(lines, 6);  // the curve ends where the path began: nothing left to close
  EXPECT_THROW(parseMarkPath(QStringLiteral("10 10 H4")), std::invalid_argument);
  EXPECT_EQ(markPaths().size(), 3u);
}

TEST(VelmoraLoader, WaveAndPoses) {
  EXPECT_DOUBLE_EQ(loaderWave(0, 0), 0);
  EXPECT_DOUBLE_EQ(loaderWave(0, 1.0 / 3), 0);  // p = 2/3: resting
  // The phase less the delay wraps into 0 to 1: 0 - 2/3 gives p = 1/3, so w is about 0.986. The
  // wave fills 0.62 of the cycle and peaks at 0.31.
  const double w = (1 - std::cos(2 * std::numbers::pi * (1.0 / 3) / 0.62)) / 2;
  EXPECT_NEAR(loaderWave(0, 2.0 / 3), w, 1e-12);
  EXPECT_NEAR(loaderWave(0.31, 0), 1.0, 1e-12);
  const MarkPose outer = loaderPose("outer", 0.31);
  EXPECT_NEAR(outer.dx, -2.6, 1e-9);
  EXPECT_NEAR(outer.dy, -2.6, 1e-9);
  EXPECT_NEAR(outer.rotation, -7, 1e-9);
  EXPECT_DOUBLE_EQ(outer.scale, 1);
  const MarkPose inner = loaderPose("inner", 0);
  EXPECT_NEAR(inner.rotation, 9 * w, 1e-9);
  EXPECT_NEAR(inner.scale, 1 - 0.16 * w, 1e-9);
}

TEST(VelmoraLoader, SharedTickerRunsOnTheClockAndRespectsReducedMotion) {
  TickerOnManualClock guard;
  auto& ticker = LoaderTicker::shared();
  {
    VelmoraLoader a(28), b(28);
    a.show();
    b.show();
    EXPECT_EQ(ticker.subscribers(), 2);
    EXPECT_TRUE(ticker.running());
    EXPECT_EQ(guard.clock.pendingTimers(), 1);  // one timer for all loaders
    guard.clock.advance(400);
    // 400 ms is a quarter of a 1600 ms cycle; the tolerance, 17.6 ms of it, allows for a last tick
    // before the advance ended.
    EXPECT_NEAR(ticker.value(), 0.25, 0.011);
    ticker.setReducedMotion(true);
    EXPECT_FALSE(ticker.running());
    EXPECT_EQ(ticker.value(), 0);
    guard.clock.advance(1000);
    EXPECT_EQ(ticker.value(), 0);
    ticker.setReducedMotion(false);
    EXPECT_TRUE(ticker.running());
  }
  EXPECT_EQ(ticker.subscribers(), 0);
  EXPECT_FALSE(ticker.running());
}

TEST(VelmoraLoader, ColourPaintsEveryPart) {
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paintMark(p, QRectF(0, 0, 64, 64), std::nullopt, QColor(Qt::white));
  p.end();
  // Edge pixels may be blends, so only fully opaque ones count. A size of 1 also rules out a mark
  // that painted nothing.
  QSet<QRgb> colours;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (qAlpha(img.pixel(x, y)) == 255) colours.insert(img.pixel(x, y));
  EXPECT_EQ(colours.size(), 1);
  EXPECT_TRUE(colours.contains(QColor(Qt::white).rgba()));
}
