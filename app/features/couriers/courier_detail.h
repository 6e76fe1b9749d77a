#pragma once
// One courier: CourierDetail shows who the courier is and whether it is online, its
// packages with their commands and stop order, its money of the month (finance users),
// phone and login e-mail, then its work settings (CourierWorkSettings). It loads every
// 15 s while shown; those quiet loads keep the last value on failure. Hosts: the
// couriers directory's side panel and the account detail place CourierDetail inline
// (key "account-detail-{id}"), courier_detail::showCourierDetail opens it as a dialog.

#include "core/async.h"
#include "features/couriers/courier_detail_rules.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class CourierMoneyCard;
class CourierOperationSettings;
class CourierOrderHistory;
class Navigator;
class ServicePriceCard;
class OrderActionBar;
class OrderRow;
class OrderPanel;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Timer;
class Workspace;
namespace components {
class StatusPill;
}

namespace courier_detail {

// Runs an asynchronous action and completes when it ends; its failure is swallowed.
Task<void> quietly(std::function<Task<void>()> action);

// Shows CourierDetail in a dialog (560 px wide, the window's height less 64 px, at most
// 780 px); completes when the dialog closes.
Task<void> showCourierDetail(QWidget* context, Workspace& workspace, Navigator& navigator,
                             const boost::json::object& courier);

// One switch row of the work settings: a bold label and "Açık" / "Kapalı" under it.
class SettingSwitch : public QWidget {
  Q_OBJECT
 public:
  SettingSwitch(const QString& key, const QString& label, std::function<void(bool)> onFlip, QWidget* parent = nullptr);
  void set(bool on, bool enabled);
  bool on() const;
  QCheckBox* box() const { return box_; }
  // The user flips it.
  void flip();

 private:
  QCheckBox* box_;
  QLabel* state_;
  std::function<void(bool)> onFlip_;
};

}  // namespace courier_detail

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
  Task<void> saveTariff(std::int64_t feeKurus, std::optional<boost::json::array> bands);

  const std::optional<boost::json::object>& dispatchSettings() const { return dispatch_; }
  const QHash<QString, boost::json::value>& pending() const { return pending_; }
  bool shownOn(const QString& key) const;
  QStringList closedRestaurants() const;
  QStringList zoneIds() const;
  bool mainArea() const;
  bool specialOn() const;
  QString zoneSummaryText() const;

 signals:
  void changed();

 private:
  void readZones(const boost::json::object& reply);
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
  std::optional<bool> mainFlag_;
  std::optional<std::vector<boost::json::object>> centerZones_;
  bool centerZonesLoading_ = false;
  QHash<QString, boost::json::value> pending_;
  bool restaurantsOpen_ = false;
  bool zonesOpen_ = false;

  std::map<QString, courier_detail::SettingSwitch*> switches_;
  QLabel* closedCount_;
  QWidget* restaurantList_;
  QVBoxLayout* restaurantRows_;
  std::map<QString, courier_detail::SettingSwitch*> restaurantSwitches_;
  QLabel* zoneSummary_;
  QWidget* zoneList_;
  QVBoxLayout* zoneRows_;
  courier_detail::SettingSwitch* mainSwitch_;
  QWidget* zoneLoader_;
  std::map<QString, courier_detail::SettingSwitch*> zoneSwitches_;
  ServicePriceCard* fee_ = nullptr;
  CourierOperationSettings* operation_ = nullptr;
};

class CourierDetail : public QWidget {
  Q_OBJECT
 public:
  // Its orders open through the navigator.
  CourierDetail(Workspace& workspace, Navigator& navigator, boost::json::object courier,
                std::function<void()> onClose = {}, QWidget* parent = nullptr);
  ~CourierDetail() override;

  // The Workspace courier of the input id, else the input record.
  boost::json::object current() const;
  Task<void> load();
  void refresh();
  void call();
  void record(bool cashHandover);
  void stops();
  void openOrder(const boost::json::object& order);
  void close();
  void editAccount();
  void editTariff();
  void removeFromCenter();

  OrderPanel& panel() const { return *panel_; }
  const std::optional<boost::json::object>& projection() const { return projection_; }
  const std::optional<boost::json::object>& statement() const { return statement_; }
  const QString& email() const { return email_; }
  int reloadCounter() const { return reloadCounter_; }
  CourierWorkSettings* workSettings() const { return work_; }
  CourierOrderHistory* history() const { return history_; }
  // The order ids of the package rows, in order.
  QStringList packageIds() const { return packageIds_; }

 signals:
  void changed();

 private:
  void sync();
  void syncPackages(const boost::json::object& courier);
  void placeWorkSettings();

  Workspace& workspace_;
  Navigator& navigator_;
  boost::json::object courier_;
  QString id_;
  std::function<void()> onClose_;
  OrderPanel* panel_;
  Timer* timer_;
  std::optional<boost::json::object> projection_;
  std::optional<boost::json::object> statement_;
  std::optional<QString> statementError_;
  courier_detail::LoadOrder statementLoads_;
  QString email_;
  int reloadCounter_ = 0;
  int workKey_ = -1;
  QStringList packageIds_;

  QLabel* title_;
  class PanelHeader* header_;
  components::StatusPill* bagFull_;
  components::StatusPill* online_;
  QWidget* packages_;
  QVBoxLayout* packageRows_;
  QHash<QString, OrderRow*> packageRowWidgets_;
  OrderActionBar* actionBar_;
  QWidget* stopsRow_;
  QLabel* stopsLine_;
  QPushButton* stopsButton_;
  CourierMoneyCard* money_ = nullptr;
  QWidget* moneyActions_ = nullptr;
  QPushButton* phone_;
  QWidget* emailRow_;
  QLabel* emailLabel_;
  QVBoxLayout* column_;
  QPointer<CourierWorkSettings> work_;
  CourierOrderHistory* history_ = nullptr;
};
