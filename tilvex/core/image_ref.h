#pragma once
// Reference-counted image handles. Every holder of a tile image (a display tile, a render
// job, a raster tile, a cache entry) owns its own handle, made with clone(), and disposes
// it exactly once. The pixels are shared between clones; the process-wide count of live
// handles lets tests check that nothing kept an image past its holder.

#include <QImage>

#include <atomic>
#include <memory>

namespace tilvex {

class ImageRef {
 public:
  ImageRef() = default;
  // A first handle on an image (none for a null image).
  static ImageRef adopt(QImage image);

  ImageRef(const ImageRef&) = delete;
  ImageRef& operator=(const ImageRef&) = delete;
  ImageRef(ImageRef&& o) noexcept : image_(std::move(o.image_)) {}
  ImageRef& operator=(ImageRef&& o) noexcept {
    if (this != &o) {
      dispose();
      image_ = std::move(o.image_);
    }
    return *this;
  }
  // A handle that was never disposed is released here.
  ~ImageRef() { dispose(); }

  // A further handle on the same pixels; none from none.
  ImageRef clone() const;
  // Releases this handle; later calls do nothing.
  void dispose();

  bool isNull() const { return !image_; }
  explicit operator bool() const { return static_cast<bool>(image_); }
  const QImage& image() const;
  int width() const { return image_ ? image_->width() : 0; }
  int height() const { return image_ ? image_->height() : 0; }

  // Handles made and not yet disposed, in this process.
  static int liveHandles();

 private:
  std::shared_ptr<const QImage> image_;
};

}  // namespace tilvex
