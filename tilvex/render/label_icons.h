#pragma once
// What the label painter needs of a sprite sheet: the sheet image and the entry of an
// icon name. The layer hands in its style's sprites through this interface.

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace tilvex {

struct LabelSprite {
  double x = 0;
  double y = 0;
  double width = 0;   // in sheet pixels
  double height = 0;  // in sheet pixels
  double pixelRatio = 1;
  bool sdf = false;  // a signed-distance-field icon, tinted when drawn
  QRectF sourceRect() const { return QRectF(x, y, width, height); }
};

class LabelIconAtlas {
 public:
  virtual ~LabelIconAtlas() = default;
  virtual const QImage& image() const = 0;
  virtual std::optional<LabelSprite> sprite(const QString& name) const = 0;
  // Identifies the sheet (its URL), for caches of tinted icons.
  virtual QString id() const = 0;
};

}  // namespace tilvex
