#pragma once
// What a picture a test takes for a visual check must show before it is worth looking at:
// something drawn (not one flat colour), no button whose text is cut and no part of the
// view running past its box. The tests that write pictures assert it, so a picture that
// went wrong fails the run instead of waiting for someone to open it.

#include "support/fit_check.h"

#include <QImage>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace velmora::test {

// How many different colours a grid of samples over `picture` meets (at most `enough`).
inline int sampledColours(const QImage& picture, int enough = 4) {
  QSet<QRgb> seen;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int stepX = std::max(1, image.width() / 64), stepY = std::max(1, image.height() / 64);
  for (int y = 0; y < image.height() && seen.size() < enough; y += stepY)
    for (int x = 0; x < image.width() && seen.size() < enough; x += stepX) seen.insert(image.pixel(x, y));
  return int(seen.size());
}

// The faults of `picture`, taken of `shown`: empty when it shows what it should. A button's
// text must fit the room its style leaves it; a view may scroll sideways only where the
// picture is meant to show that.
enum class Sideways { refused, shown };
inline QStringList pictureFaults(QWidget* shown, const QImage& picture, Sideways sideways = Sideways::refused) {
  QStringList out;
  if (picture.isNull() || picture.width() < 4 || picture.height() < 4) return {QStringLiteral("no picture")};
  if (sampledColours(picture) < 3) out << QStringLiteral("the picture shows nothing but a flat colour");
  out += clippedButtons(shown, 0);
  for (const QString& part : overflowingParts(shown))
    if (sideways == Sideways::refused || !part.endsWith(QStringLiteral(" scrolls sideways"))) out << part;
  return out;
}

}  // namespace velmora::test
