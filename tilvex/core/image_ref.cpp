/*
 * Counts handles, not images: adopt() and clone() each add one, and dispose() subtracts one only
 * if the handle still holds an image. Adopting an image and cloning it once gives a count of 2
 * over one QImage.
 */
#include "tilvex/core/image_ref.h"

namespace tilvex {

namespace {
std::atomic<int> g_live{0};
}

ImageRef ImageRef::adopt(QImage image) {
  ImageRef r;
  if (image.isNull()) return r;
  r.image_ = std::make_shared<const QImage>(std::move(image));
  g_live.fetch_add(1, std::memory_order_relaxed);
  return r;
}

ImageRef ImageRef::clone() const {
  ImageRef r;
  if (!image_) return r;
  r.image_ = image_;
  g_live.fetch_add(1, std::memory_order_relaxed);
  return r;
}

void ImageRef::dispose() {
  if (!image_) return;
  image_.reset();
  g_live.fetch_sub(1, std::memory_order_relaxed);
}

const QImage& ImageRef::image() const {
  static const QImage kNull;
  return image_ ? *image_ : kNull;
}

int ImageRef::liveHandles() { return g_live.load(std::memory_order_relaxed); }

}  // namespace tilvex
