#pragma once
// One toast card of a new intervention: it slides in, opens the intervention when clicked
// and cuts its texts to the card's width.

#include "features/interventions/notification_toasts.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QString>

#include <functional>

class InterventionAlerts;
class QLabel;

class NotificationToast : public QFrame {
  Q_OBJECT
 public:
  NotificationToast(const boost::json::object& item, InterventionAlerts& alerts,
                    std::function<void(const boost::json::object&)> onOpen, QWidget* parent = nullptr);
  void set(const boost::json::object& item);
  const boost::json::object& item() const { return item_; }
  QString id() const;
  // Sets the card's width; its texts are cut to it again.
  void setCardWidth(int width);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void appear();
  boost::json::object item_;
  InterventionAlerts& alerts_;
  std::function<void(const boost::json::object&)> onOpen_;
  QWidget* open_;
  QLabel* iconLabel_;
  QLabel* title_;
  QLabel* details_;
  QLabel* caption_;
  int width_ = NotificationToasts::kCardWidth;
};
