#pragma once
// A rounded corner drawn smoothed, as the window shows it: beyond the arc only what lies
// behind, within it what the rounded widget holds, along it pixels between the two.

#include <QBackingStore>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velmora::test {

// Fills `widget` with `colour` wherever nothing is drawn over it.
inline void fillWith(QWidget& widget, const QColor& colour) {
  widget.setAutoFillBackground(true);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, colour);
  widget.setPalette(palette);
}

// What `window` shows now, as its backing store holds it (device pixels, RGB32); null where
// the platform keeps no image of it.
inline QImage shownImage(QWidget& window) {
  window.repaint();
  QPaintDevice* store = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
  if (!store || store->devType() != QInternal::Image) return {};
  return static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32);
}

// `box` is the rounded widget's rectangle in `shown` (device pixels), `side` the corner's
// radius in device pixels; corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
// `slack`: how many steps what lies behind may shade across the corner (a dialog card's
// shadow, darker toward the card).
inline void expectSmoothCorner(const QImage& shown, const QRect& box, int corner, int side, const QColor& under,
                               const QColor& inside, double ratio, const std::string& when, int slack = 0) {
  const bool right = corner % 2, bottom = corner / 2;
  // (dx, dy) from the corner's outermost device pixel inward
  auto at = [&](int dx, int dy) {
    return QColor(shown.pixel(right ? box.right() - dx : box.left() + dx, bottom ? box.bottom() - dy : box.top() + dy));
  };
  auto near = [slack](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= slack && std::abs(a.green() - b.green()) <= slack &&
           std::abs(a.blue() - b.blue()) <= slack;
  };
  if (slack == 0)
    EXPECT_EQ(at(0, 0), under) << when << ", corner " << corner;
  else
    EXPECT_TRUE(near(at(0, 0), under)) << when << ", corner " << corner << ": " << at(0, 0).name().toStdString()
                                       << " beyond the arc, " << under.name().toStdString() << " behind";
  EXPECT_EQ(at(side, side), inside) << when << ", corner " << corner;
  EXPECT_EQ(at(side, 0), inside) << when << ", corner " << corner;
  int blended = 0;
  for (int dy = 0; dy < side; ++dy)
    for (int dx = 0; dx < side; ++dx) {
      const QColor c = at(dx, dy);
      if (c == under || c == inside) continue;
      // between the two, channel by channel
      const bool between = std::min(under.red(), inside.red()) - slack <= c.red() &&
                           c.red() <= std::max(under.red(), inside.red()) + slack &&
                           std::min(under.blue(), inside.blue()) - slack <= c.blue() &&
                           c.blue() <= std::max(under.blue(), inside.blue()) + slack;
      EXPECT_TRUE(between) << when << ", corner " << corner << " at " << dx << "," << dy << ": "
                           << c.name().toStdString();
      ++blended;
    }
  EXPECT_GE(blended, 8 * ratio) << when << ", corner " << corner << ": the arc is smoothed";
}

}  // namespace velmora::test
