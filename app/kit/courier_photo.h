#pragma once
// CourierPhoto: a courier's profile photo as a round image, fetched only from the
// service's own courier-photo addresses; any other address (or none) shows the scooter mark.

#include <boost/json.hpp>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace courier_photo {

// The accepted photo address for a profileImageUrl value, or none.
std::optional<QString> courierPhotoUrl(const boost::json::value& value, const QString& apiBaseUrl);

// The transport photos are fetched with (a shared one by default; tests hand in their own).
void setNetworkAccessManager(QNetworkAccessManager* manager);
// Number of photo requests sent so far in this process.
int requestsSent();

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
  void load();

  QString apiBaseUrl_;
  int size_;
  QString url_;
  QImage image_;
  QPointer<QNetworkReply> reply_;
};
