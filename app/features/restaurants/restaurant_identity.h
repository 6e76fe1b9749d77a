#pragma once
// How staff reach a restaurant, at the head of its detail: the pick-up address edited in
// place, the phone with a call link (or why it cannot be called) and the login e-mail.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class RestaurantAddressRow;
class Workspace;

class RestaurantIdentity : public QWidget {
  Q_OBJECT
 public:
  RestaurantIdentity(Workspace& workspace, boost::json::object record, const QString& email,
                     std::function<void(const boost::json::value&)> onChanged, QWidget* parent = nullptr);
  void setRecord(boost::json::object record, const QString& email);
  // Starts a call through the platform's URL launcher.
  static void call(QWidget* context, const QString& phone);

 private:
  void sync();
  boost::json::object record_;
  QString email_;
  RestaurantAddressRow* address_;
  QPushButton* phoneButton_;
  QLabel* phoneNote_;
  QWidget* emailRow_;
  QLabel* emailLabel_;
};
