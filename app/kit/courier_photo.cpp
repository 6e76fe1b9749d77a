#include "kit/courier_photo.h"

#include <QHash>
#include <QImageReader>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

#include "core/data.h"
#include "kit/theme.h"

namespace courier_photo {

namespace {
QPointer<QNetworkAccessManager> g_manager;
int g_requests = 0;

QNetworkAccessManager* manager() {
  if (!g_manager) g_manager = new QNetworkAccessManager(qApp);
  return g_manager;
}

int effectivePort(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}
}  // namespace

void setNetworkAccessManager(QNetworkAccessManager* m) { g_manager = m; }
int requestsSent() { return g_requests; }

std::optional<QString> courierPhotoUrl(const boost::json::value& value, const QString& apiBaseUrl) {
  QString text = data::textOf(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QUrl base(apiBaseUrl, QUrl::StrictMode);
  if (!base.isValid() || base.host().isEmpty()) return std::nullopt;
  QString basePath = base.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  if (text.startsWith(QLatin1String("/courier-profile-images/"))) text = basePath + text;

  const QUrl reference(text, QUrl::StrictMode);
  if (!reference.isValid()) return std::nullopt;
  const QUrl resolved = base.resolved(reference);
  if (!resolved.isValid() || resolved.host().isEmpty()) return std::nullopt;
  if (resolved.scheme().toLower() != base.scheme().toLower()) return std::nullopt;
  if (resolved.host().toLower() != base.host().toLower()) return std::nullopt;
  if (effectivePort(resolved) != effectivePort(base)) return std::nullopt;
  if (!resolved.userInfo().isEmpty()) return std::nullopt;
  // Compare on the fully decoded path, so an encoded "%2e%2e" cannot climb out either.
  const QString path = resolved.path(QUrl::FullyDecoded);
  const QString folder = basePath + QStringLiteral("/courier-profile-images/");
  if (!path.startsWith(folder) || path.size() == folder.size()) return std::nullopt;
  for (const QString& segment : path.split(QLatin1Char('/'))) {
    if (segment == QLatin1String("..") || segment == QLatin1String(".")) return std::nullopt;
  }
  return resolved.toString(QUrl::FullyEncoded);
}

}  // namespace courier_photo

namespace {
// Decoded photos by address, shared by every photo view.
QHash<QString, QImage>& photoCache() {
  static QHash<QString, QImage> cache;
  return cache;
}
}  // namespace

CourierPhoto::CourierPhoto(const boost::json::value& courier, const QString& apiBaseUrl, int size, QWidget* parent)
    : QWidget(parent), apiBaseUrl_(apiBaseUrl), size_(size) {
  setFixedSize(size, size);
  setCourier(courier);
}

CourierPhoto::~CourierPhoto() {
  if (reply_) reply_->abort();
}

void CourierPhoto::setCourier(const boost::json::value& courier) {
  const boost::json::object record = data::obj(courier);
  const auto* name = record.if_contains("fullName");
  const QString fullName = name ? data::textOf(*name).trimmed() : QString();
  setAccessibleName((fullName.isEmpty() ? QStringLiteral("Kurye") : fullName) + QStringLiteral(" fotoğrafı"));
  const auto* photo = record.if_contains("profileImageUrl");
  const QString url = photo ? courier_photo::courierPhotoUrl(*photo, apiBaseUrl_).value_or(QString()) : QString();
  if (url == url_) return;
  url_ = url;
  image_ = QImage();
  if (reply_) reply_->abort();
  load();
  update();
}

void CourierPhoto::load() {
  if (url_.isEmpty()) return;
  auto cached = photoCache().constFind(url_);
  if (cached != photoCache().constEnd()) {
    image_ = *cached;
    return;
  }
  // A plain GET: no session token, no other header.
  QNetworkRequest request{QUrl(url_)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  ++courier_photo::g_requests;
  QNetworkReply* reply = courier_photo::manager()->get(request);
  reply_ = reply;
  const QString url = url_;
  const int decodeWidth = size_ * 2;
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, decodeWidth] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || url != url_) return;
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    if (natural.isValid() && natural.width() > decodeWidth) {
      reader.setScaledSize(QSize(decodeWidth, std::max(1, natural.height() * decodeWidth / natural.width())));
    }
    QImage img = reader.read();
    if (img.isNull()) return;
    photoCache().insert(url, img);
    image_ = img;
    update();
  });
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
  const int icon = std::max(1, size_ / 2);
  p.drawPixmap(QPointF((size_ - icon) / 2.0, (size_ - icon) / 2.0),
               theme::iconPixmap(QStringLiteral("scooter"), theme::color(theme::brand), icon, devicePixelRatioF()));
}
