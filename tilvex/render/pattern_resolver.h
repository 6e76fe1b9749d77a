#pragma once
// Pattern images of sprites, made once per sprite name for the rasterizer's fill and
// line patterns. Every answer is remembered, "none" included, until the resolver is
// disposed (the layer drops it when its sprites change and after a suspension).

#include "tilvex/core/image_ref.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>

namespace tilvex {

// Where one sprite lies in its sheet, and its size, in sheet pixels.
struct SpriteRegion {
  QRectF sourceRect;
  double width = 0;
  double height = 0;
};

// What a resolver reads of a sprite atlas: the sheet image, its pixel ratio and a lookup.
struct PatternSource {
  QImage sheet;
  double pixelRatio = 1;
  std::function<std::optional<SpriteRegion>(const QString& name)> lookup;
};

class PatternResolver {
 public:
  explicit PatternResolver(PatternSource source) : source_(std::move(source)) {}
  ~PatternResolver() { dispose(); }
  PatternResolver(const PatternResolver&) = delete;
  PatternResolver& operator=(const PatternResolver&) = delete;

  // The pattern image of a sprite, or null when the atlas lacks it or it is smaller than
  // one pixel. The resolver keeps the image; callers must not hold it past dispose().
  const QImage* imageFor(const QString& name);
  // Only the first call acts.
  void dispose();

  double atlasPixelRatio() const { return source_.pixelRatio; }
  bool isDisposed() const { return disposed_; }
  int lookups() const { return lookups_; }

 private:
  PatternSource source_;
  std::unordered_map<QString, ImageRef> images_;  // a null handle records "none"
  bool disposed_ = false;
  int lookups_ = 0;
};

}  // namespace tilvex
