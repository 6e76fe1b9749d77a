/*
 * Turns a courier record into a round photo, with a scooter icon while there is none. setCourier
 * checks the address through courierPhotoUrl and load asks the shared PhotoStore, which answers
 * from its cache or fetches, decodes on a pool thread and hands the image back through deliver.
 * Results are matched by address, width and a generation number, so late answers for an older
 * courier or client are dropped.
 */
#include "kit/courier_photo.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QUrl>

#include <cmath>

#include "core/data.h"
#include "core/http_client.h"
#include "kit/theme.h"

namespace courier_photo {

namespace {
std::shared_ptr<http::Client> g_client;
int g_requests = 0;

// Fills in the scheme's default port, so an https address without a port equals one with 443.
// Other schemes without a port give -1.
int effectivePort(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}
}  // namespace

int requestsSent() { return g_requests; }

std::optional<QString> courierPhotoUrl(const boost::json::value& value, const QString& apiBaseUrl) {
  QString text = data::textOf(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QUrl base(apiBaseUrl, QUrl::StrictMode);
  if (!base.isValid() || base.host().isEmpty()) return std::nullopt;
  QString basePath = base.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  // A leading slash would resolve from the host's root and lose the base path. With base path
  // "/api/", the trimmed "/api" is put in front, giving "/api/courier-profile-images/a.jpg".
  if (text.startsWith(QLatin1String("/courier-profile-images/"))) text = basePath + text;

  const QUrl reference(text, QUrl::StrictMode);
  if (!reference.isValid()) return std::nullopt;
  const QUrl resolved = base.resolved(reference);
  if (!resolved.isValid() || resolved.host().isEmpty()) return std::nullopt;
  // Scheme, host and port must all equal the base's, since an absolute reference replaces them
  // when resolved.
  if (resolved.scheme().toLower() != base.scheme().toLower()) return std::nullopt;
  if (resolved.host().toLower() != base.host().toLower()) return std::nullopt;
  if (effectivePort(resolved) != effectivePort(base)) return std::nullopt;
  if (!resolved.userInfo().isEmpty()) return std::nullopt;
  // Compare on the fully decoded path, so an encoded "%2e%2e" cannot climb out either.
  const QString path = resolved.path(QUrl::FullyDecoded);
  const QString folder = basePath + QStringLiteral("/courier-profile-images/");
  // Equal sizes mean the folder itself, with no file name after it.
  if (!path.startsWith(folder) || path.size() == folder.size()) return std::nullopt;
  for (const QString& segment : path.split(QLatin1Char('/'))) {
    if (segment == QLatin1String("..") || segment == QLatin1String(".")) return std::nullopt;
  }
  return resolved.toString(QUrl::FullyEncoded);
}

}  // namespace courier_photo

// The photos of every view: one fetch per address and width in flight, decoded on the
// thread pool, kept in a cache bounded by bytes. Everything but the decoding runs on the
// UI thread.
class PhotoStore : public QObject {
 public:
  static PhotoStore& instance() {
    // Created on first use with qApp as parent, so the application object must exist by then.
    static PhotoStore* store = new PhotoStore(qApp);
    return *store;
  }

  std::optional<QImage> cached(const QString& key) {
    if (QImage* image = cache_.object(key)) return *image;
    return std::nullopt;
  }

  void fetch(CourierPhoto* view, const QString& url, int decodeWidth) {
    const QString key = cacheKey(url, decodeWidth);
    // Views asking for the same key share one list; only the first starts a request, and finish
    // serves them all.
    auto& waiting = waiting_[key];
    waiting.push_back(view);
    if (waiting.size() > 1) return;  // already on its way
    if (!courier_photo::g_client) courier_photo::g_client = http_client::createDesktopHttpClient();
    // A plain GET: no session token, no other header.
    http::Request request;
    request.method = "GET";
    request.url = QUrl(url);
    request.timeoutMs = kFetchTimeoutMs;
    ++courier_photo::g_requests;
    http::Call call = courier_photo::g_client->send(std::move(request));
    // Captured now and compared when the response arrives and again after decoding, because reset
    // may run during either wait.
    const quint64 generation = generation_;
    call.result.then(this, [this, key, url, decodeWidth, generation](const Task<http::Response>& t) {
      if (generation != generation_) return;
      QByteArray bytes;
      try {
        const http::Response response = t.get();
        if (response.status == 200) bytes = response.body;
      } catch (...) {
      }
      // A failed request, a status other than 200, an empty body or one above 8 MiB ends here with
      // a null image. finish still has to run: it removes the waiting entry, without which later
      // fetches of this key would never send again.
      if (bytes.isEmpty() || bytes.size() > kMaxPhotoBytes) {
        finish(key, url, decodeWidth, QImage());
        return;
      }
      // The pool job only carries this pointer along; it is read in the queued call on qApp's
      // thread, where the cache and the views may be touched.
      QPointer<PhotoStore> self(this);
      QThreadPool::globalInstance()->start([self, bytes, key, url, decodeWidth, generation]() mutable {
        QImage image = decode(bytes, decodeWidth);
        QMetaObject::invokeMethod(
            qApp,
            [self, key, url, decodeWidth, generation, image] {
              if (self && generation == self->generation_) self->finish(key, url, decodeWidth, image);
            },
            Qt::QueuedConnection);
      });
    });
  }

  // Raising the generation makes answers already under way count as stale. Waiting views are
  // forgotten without a delivery, and a null client makes the next fetch create the default one.
  void reset(std::shared_ptr<http::Client> client) {
    ++generation_;
    courier_photo::g_client = std::move(client);
    cache_.clear();
    waiting_.clear();
  }

  int count() const { return cache_.count(); }
  qint64 bytes() const { return cache_.totalCost(); }

 private:
  static constexpr qint64 kFetchTimeoutMs = 20'000;
  static constexpr qsizetype kMaxPhotoBytes = 8 * 1024 * 1024;

  explicit PhotoStore(QObject* parent) : QObject(parent) {
    // Costs are counted in bytes of decoded pixels, matching the cost finish passes to insert.
    cache_.setMaxCost(qsizetype(courier_photo::kCacheBytes));
  }

  // The width is part of the key because the same photo is kept separately for each decoded size.
  // load builds the same string by hand, so both must change together.
  static QString cacheKey(const QString& url, int width) { return QString::number(width) + QLatin1Char('|') + url; }

  static QImage decode(QByteArray bytes, int decodeWidth) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    // Only shrinks: a 1600 by 1200 photo at width 80 is read as 80 by 60, while a narrower one
    // keeps its size. The height is at least 1, as a very flat image would round down to 0.
    // Unreadable data gives a null image.
    if (natural.isValid() && natural.width() > decodeWidth) {
      reader.setScaledSize(QSize(decodeWidth, std::max(1, natural.height() * decodeWidth / natural.width())));
    }
    return reader.read();
  }

  void finish(const QString& key, const QString& url, int decodeWidth, const QImage& image) {
    if (!image.isNull()) {
      // A photo larger than the whole cache is shown but not kept.
      cache_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    }
    // Taken out of the map before delivery, so a new fetch of this key starts afresh. Views
    // destroyed meanwhile read as null and are skipped; failures are not cached.
    const std::vector<QPointer<CourierPhoto>> views = waiting_.take(key);
    for (const QPointer<CourierPhoto>& view : views) {
      if (view && !image.isNull()) view->deliver(url, decodeWidth, image);
    }
  }

  QCache<QString, QImage> cache_;
  QHash<QString, std::vector<QPointer<CourierPhoto>>> waiting_;
  quint64 generation_ = 0;
};

namespace courier_photo {
void setHttpClient(std::shared_ptr<http::Client> client) { PhotoStore::instance().reset(std::move(client)); }
int cachedPhotos() { return PhotoStore::instance().count(); }
qint64 cachedBytes() { return PhotoStore::instance().bytes(); }
}  // namespace courier_photo

CourierPhoto::CourierPhoto(const boost::json::value& courier, const QString& apiBaseUrl, int size, QWidget* parent)
    : QWidget(parent), apiBaseUrl_(apiBaseUrl), size_(size) {
  setFixedSize(size, size);
  setCourier(courier);
}

CourierPhoto::~CourierPhoto() = default;

void CourierPhoto::setCourier(const boost::json::value& courier) {
  const boost::json::object record = data::obj(courier);
  const auto* name = record.if_contains("fullName");
  const QString fullName = name ? data::textOf(*name).trimmed() : QString();
  setAccessibleName((fullName.isEmpty() ? QStringLiteral("Kurye") : fullName) + QStringLiteral(" fotoğrafı"));
  const auto* photo = record.if_contains("profileImageUrl");
  const QString url = photo ? courier_photo::courierPhotoUrl(*photo, apiBaseUrl_).value_or(QString()) : QString();
  // The accessible name is already updated here, so a new name with the same photo needs no
  // reload.
  if (url == url_) return;
  url_ = url;
  // Cleared before load, so the previous courier's photo is not shown while the new one is on its
  // way.
  image_ = QImage();
  load();
  update();
}

void CourierPhoto::load() {
  if (url_.isEmpty()) return;
  // Decoded at twice the diameter, for sharp edges on dense screens.
  const int decodeWidth = size_ * 2;
  PhotoStore& store = PhotoStore::instance();
  // A hit needs no update() here, since setCourier calls it after load.
  if (std::optional<QImage> image = store.cached(QString::number(decodeWidth) + QLatin1Char('|') + url_)) {
    image_ = *image;
    return;
  }
  store.fetch(this, url_, decodeWidth);
}

void CourierPhoto::deliver(const QString& url, int decodeWidth, const QImage& image) {
  // The view may have moved to another courier while this photo was loading, yet it still stands
  // in the old waiting list.
  if (url != url_ || decodeWidth != size_ * 2) return;
  image_ = image;
  update();
}

void CourierPhoto::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(QRectF(0, 0, size_, size_));
  p.setClipPath(circle);
  if (!image_.isNull()) {
    // Cover the circle, centred.
    const QSizeF s = QSizeF(image_.size()).scaled(QSizeF(size_, size_), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((size_ - s.width()) / 2, (size_ - s.height()) / 2, s.width(), s.height()), image_);
    return;
  }
  p.fillRect(QRectF(0, 0, size_, size_), theme::color(theme::brandSoft));
  // Half the diameter, but at least 1 so that tiny sizes never ask for an empty pixmap. Size 40
  // gives a 20 pixel icon at offset 10.
  const int icon = std::max(1, size_ / 2);
  p.drawPixmap(QPointF((size_ - icon) / 2.0, (size_ - icon) / 2.0),
               theme::iconPixmap(QStringLiteral("scooter"), theme::color(theme::brand), icon, devicePixelRatioF()));
}
