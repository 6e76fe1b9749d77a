#pragma once
// A restaurant's marketplace connections under its settings, polled every 30 s: one line per
// connection with its provider and whether it is open, closed or not connected.

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QLabel;
class QVBoxLayout;
class SettingsList;
class Timer;
class Workspace;

class RestaurantMarketplaceStatus : public QWidget {
  Q_OBJECT
 public:
  RestaurantMarketplaceStatus(Workspace& workspace, const QString& restaurantId, int reloadCounter,
                              QWidget* parent = nullptr);
  void setReloadCounter(int counter);
  void load();
  int rowCount() const;

 private:
  void present(const boost::json::value& reply);
  Workspace& workspace_;
  QString id_;
  int counter_;
  Timer* poll_;
  QVBoxLayout* column_;
  SettingsList* list_ = nullptr;
  // The connection ids the list was made for, and each row's provider and state labels.
  QStringList listIds_;
  QHash<QString, std::pair<QLabel*, QLabel*>> labels_;
};
