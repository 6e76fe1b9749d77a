/*
 * Cuts a sprite out of the sheet into its own image when its name is first asked for, and answers
 * later calls from the map, misses included. Disposal empties the map for good; every lookup after
 * it gives null.
 */
#include "tilvex/render/pattern_resolver.h"

#include <QPainter>

#include <cmath>

namespace tilvex {

namespace {
int roundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
}  // namespace

const QImage* PatternResolver::imageFor(const QString& name) {
  if (disposed_) return nullptr;
  if (auto it = images_.find(name); it != images_.end()) {
    return it->second.isNull() ? nullptr : &it->second.image();
  }
  ++lookups_;
  std::optional<SpriteRegion> sprite = source_.lookup ? source_.lookup(name) : std::nullopt;
  // Written as negations so that a NaN size counts as too small as well.
  if (!sprite || !(sprite->width >= 1) || !(sprite->height >= 1) || source_.sheet.isNull()) {
    images_.emplace(name, ImageRef());
    return nullptr;
  }
  const int w = roundHalfAway(sprite->width), h = roundHalfAway(sprite->height);
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(0, 0, sprite->width, sprite->height), source_.sheet, sprite->sourceRect);
  }
  auto ref = ImageRef::adopt(std::move(img));
  auto it = images_.emplace(name, std::move(ref)).first;
  // Map nodes stay put when other names are added, so the pointer holds until dispose().
  return &it->second.image();
}

void PatternResolver::dispose() {
  if (disposed_) return;
  disposed_ = true;
  for (auto& [name, img] : images_) img.dispose();
  images_.clear();
}

}  // namespace tilvex
