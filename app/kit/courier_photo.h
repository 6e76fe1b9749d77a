#pragma once
// CourierPhoto: a courier's profile photo as a round image, fetched only from the
// service's own courier-photo addresses; any other address (or none) shows the scooter mark.

#include <boost/json.hpp>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace http {
class Client;
}

namespace courier_photo {

// The accepted photo address for a profileImageUrl value, or none.
std::optional<QString> courierPhotoUrl(const boost::json::value& value, const QString& apiBaseUrl);

// The transport photos are fetched with: the program's one HTTP client (its DNS fallback
// and trusted certificates) unless tests hand in their own. Setting it also empties the
// cache of decoded photos.
void setHttpClient(std::shared_ptr<http::Client> client);
// Number of photo requests sent so far in this process.
int requestsSent();
// The decoded photos are kept in a cache bounded by their size in memory; the least
// recently used go first.
inline constexpr qint64 kCacheBytes = 24 * 1024 * 1024;
// Photos in the cache now, and their bytes.
int cachedPhotos();
qint64 cachedBytes();

}  // namespace courier_photo

class CourierPhoto : public QWidget {
  Q_OBJECT
 public:
  CourierPhoto(const boost::json::value& courier, const QString& apiBaseUrl, int size, QWidget* parent = nullptr);
  ~CourierPhoto() override;

  void setCourier(const boost::json::value& courier);
  // The address being shown, or empty when the mark stands in.
  QString photoUrl() const { return url_; }
  bool showsPhoto() const { return !image_.isNull(); }
  QSize sizeHint() const override { return QSize(size_, size_); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  friend class PhotoStore;
  void load();
  void deliver(const QString& url, int decodeWidth, const QImage& image);

  QString apiBaseUrl_;
  int size_;
  QString url_;
  QImage image_;
};
