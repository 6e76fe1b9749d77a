#pragma once
// The style's sprite sheet: one image holding the icons and patterns, and its index.

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

#include <boost/json/object.hpp>

#include <memory>

namespace tilvex {

struct Sprite {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double pixelRatio = 1;
  bool sdf = false;
  QRectF sourceRect() const { return QRectF(x, y, width, height); }
};

class SpriteAtlas {
 public:
  QImage image;
  QHash<QString, Sprite> sprites;
  double pixelRatio = 1;  // 2 for the "@2x" sheet, 1 for the plain one
  QString id;             // the sheet's URL

  const Sprite* operator[](const QString& name) const {
    auto it = sprites.constFind(name);
    return it == sprites.constEnd() ? nullptr : &*it;
  }

  // Throws StyleReaderException when an entry's "pixelRatio" is neither a number nor absent.
  static QHash<QString, Sprite> parseIndex(const boost::json::object& index);
};

using SpriteAtlasPtr = std::shared_ptr<const SpriteAtlas>;

}  // namespace tilvex
