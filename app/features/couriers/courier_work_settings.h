#pragma once
// A courier's work settings in its detail (CourierDetail) and in the all-couriers settings:
// the dispatch switches, the closed restaurants, the zones, the fee and the operation
// settings.

#include "core/async.h"

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class CourierOperationSettings;
class QLabel;
class QVBoxLayout;
class ServicePriceCard;
class Workspace;
namespace courier_detail {
class SettingSwitch;
}

class CourierWorkSettings : public QWidget {
  Q_OBJECT
 public:
  CourierWorkSettings(Workspace& workspace, boost::json::object courier, QWidget* parent = nullptr);

  void load();
  // Sends one dispatch setting computed from a fresh copy of the settings.
  void update(const QString& key, std::function<boost::json::value(const boost::json::object&)> compute);
  void setSwitch(const QString& key, bool on);
  void setRestaurant(const QString& restaurantId, bool on);
  void toggleSpecial(bool on);
  // A zone on or off, or the main area (zoneId empty) to `on`.
  void toggleZone(const QString& zoneId, bool on);
  void setZonesOpen(bool open);
  void setRestaurantsOpen(bool open);
  // The host rebuilt (a Workspace notification): the restaurant rows and the operation
  // settings follow the Workspace's records.
  void hostRebuilt() { sync(); }
  // The save operation lent to the operation settings: reads the settings afresh and
  // sends the changes with that copy's updatedAt.
  Task<void> saveDispatch(boost::json::object changes);
  // The fee editor's save: the tariff with the updatedAt held since the last load.
  Task<void> saveTariff(const boost::json::value& fee, std::optional<boost::json::array> bands);

  const std::optional<boost::json::object>& dispatchSettings() const { return dispatch_; }
  const QHash<QString, boost::json::value>& pending() const { return pending_; }
  bool shownOn(const QString& key) const;
  QStringList closedRestaurants() const;
  QStringList zoneIds() const;
  bool mainArea() const;
  bool specialOn() const;
  QString zoneSummaryText() const;
  // The sentence of a read that failed before any of its kind succeeded, shown by the
  // rows of that read in place of their value; none while such a read has succeeded or
  // none has ended yet.
  std::optional<QString> dispatchFailure() const;
  std::optional<QString> poolFailure() const;
  std::optional<QString> zonesFailure() const;

 signals:
  void changed();

 private:
  void readZones(const boost::json::object& reply);
  // A change's reply: the dispatch settings when it is an object, else they are read again.
  void takeDispatch(const boost::json::value& reply);
  void loadCenterZones();
  void failed(const QString& title, std::exception_ptr error);
  void sync();
  QString courierPath(const QString& tail) const;
  QString poolPath() const;

  Workspace& workspace_;
  boost::json::object courier_;
  QString id_;
  std::optional<boost::json::object> dispatch_;
  std::optional<boost::json::object> pool_;
  std::optional<boost::json::array> zones_;
  // The sentence of the last failed read of each, kept until one succeeds.
  std::optional<QString> dispatchError_;
  std::optional<QString> poolError_;
  std::optional<QString> zonesError_;
  std::optional<bool> mainFlag_;
  std::optional<std::vector<boost::json::object>> centerZones_;
  bool centerZonesLoading_ = false;
  QHash<QString, boost::json::value> pending_;
  bool restaurantsOpen_ = false;
  bool zonesOpen_ = false;

  std::map<QString, courier_detail::SettingSwitch*> switches_;
  QLabel* closedCount_;
  QLabel* restaurantsFailure_;
  QWidget* restaurantList_;
  QVBoxLayout* restaurantRows_;
  std::map<QString, courier_detail::SettingSwitch*> restaurantSwitches_;
  QLabel* zoneSummary_;
  QLabel* zonesFailure_;
  QWidget* zoneList_;
  QVBoxLayout* zoneRows_;
  courier_detail::SettingSwitch* mainSwitch_;
  QWidget* zoneLoader_;
  std::map<QString, courier_detail::SettingSwitch*> zoneSwitches_;
  ServicePriceCard* fee_ = nullptr;
  CourierOperationSettings* operation_ = nullptr;
};
