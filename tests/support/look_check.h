#pragma once
// Looks read from a widget's pixels: the colour of a button's text and whether it draws a
// border, and the theme's chevron where a part that opens and closes shows it.

#include "support/fit_check.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

namespace velmora::test {

inline int colourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The box of the pixels of `image` inside `area` that stand apart from `ground` by more
// than `steps`.
inline QRect inkIn(const QImage& image, const QRect& area, const QColor& ground, int steps = 60) {
  QRect ink;
  const QRect r = area & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (colourDistance(image.pixelColor(x, y), ground) > steps) ink |= QRect(x, y, 1, 1);
  return ink;
}

// Input through the X server (xdotool), as a user's hand gives it: the pointer's grabs by
// the window under a press and by an open menu included.
inline bool xdo(const QStringList& args) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), args);
  return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// The box a control paints on the screen: the pixels of `pixels` within 3 px of `box` that
// stand apart from the ground 3 px left of it.
inline QRect paintedBox(const QImage& pixels, const QRect& box) {
  const QRect around = box.adjusted(-3, -3, 3, 3) & pixels.rect();
  const QColor ground = pixels.pixelColor(around.left(), box.center().y());
  QRect seen;
  for (int y = around.top(); y <= around.bottom(); ++y)
    for (int x = around.left(); x <= around.right(); ++x)
      if (colourDistance(pixels.pixelColor(x, y), ground) > 12) seen |= QRect(x, y, 1, 1);
  return seen;
}

// A box as "x,y wxh", for failure messages.
inline std::string boxText(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// `widget` drawn with its children over a white ground, one pixel per logical pixel.
inline QImage onWhite(QWidget* widget) {
  QImage shown(widget->size(), QImage::Format_RGB32);
  shown.fill(Qt::white);
  QPainter p(&shown);
  widget->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  return shown;
}

// The ink of a button's text: the pixel of the button farthest from its ground.
inline QColor buttonInk(QPushButton* button) {
  const QImage shown = onWhite(button);
  const QColor ground = shown.pixelColor(shown.width() / 2, 3);
  QColor ink = ground;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (colourDistance(shown.pixelColor(x, y), ground) > colourDistance(ink, ground)) ink = shown.pixelColor(x, y);
  return ink;
}

// What keeps `button` from looking like the theme's muted text button (text in the muted
// ink on no ground of its own, no border, not the default button): empty when nothing does.
inline QString notAMutedTextButton(QPushButton* button) {
  const QImage shown = onWhite(button);
  const QColor ground = shown.pixelColor(shown.width() / 2, 3);
  if (colourDistance(ground, Qt::white) > 12) return QStringLiteral("a ground of %1").arg(ground.name());
  // The left edge at mid-height: a border shows there as a line apart from the ground.
  const QColor edge = shown.pixelColor(0, shown.height() / 2);
  if (colourDistance(edge, ground) > 24) return QStringLiteral("a border of %1 on %2").arg(edge.name(), ground.name());
  const QColor ink = buttonInk(button);
  if (colourDistance(ink, QColor::fromRgba(theme::mutedInk)) > 60)
    return QStringLiteral("its text is %1, not the muted ink").arg(ink.name());
  if (button->isDefault()) return QStringLiteral("the default button");
  return QString();
}

// Where `widget` shows the theme's chevron (pointing up when `open`) in muted ink: the
// rectangle of the 18 px chevron within the rightmost `band` pixels of the widget, empty
// where it shows none. The widget is drawn over a white ground.
inline QRect chevronAt(QWidget* widget, bool open, int band = 48) {
  const QImage shown = onWhite(widget);
  QImage chevron(18, 18, QImage::Format_RGB32);
  chevron.fill(Qt::white);
  {
    QPainter p(&chevron);
    QPixmap pixmap = theme::chevronPixmap(open, QColor::fromRgba(theme::mutedInk), 18);
    p.drawPixmap(QRect(0, 0, 18, 18), pixmap);
  }
  int inked = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) inked += colourDistance(chevron.pixelColor(x, y), Qt::white) > 120;
  for (int left = std::max(0, shown.width() - band); left + 18 <= shown.width(); ++left) {
    for (int top = 0; top + 18 <= shown.height(); ++top) {
      int matched = 0;
      bool apart = false;
      for (int y = 0; y < 18 && !apart; ++y)
        for (int x = 0; x < 18 && !apart; ++x) {
          const QColor want = chevron.pixelColor(x, y);
          const QColor got = shown.pixelColor(left + x, top + y);
          const bool ink = colourDistance(want, Qt::white) > 120;
          if (ink && colourDistance(want, got) > 60) apart = true;
          matched += ink;
        }
      if (!apart && matched == inked && inked > 10) return QRect(left, top, 18, 18);
    }
  }
  return QRect();
}

}  // namespace velmora::test
