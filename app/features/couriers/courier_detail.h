#pragma once
// One courier: CourierDetail shows who the courier is and whether it is online, its
// packages with their commands and stop order, its money of the month (finance users),
// phone and login e-mail, then its work settings (CourierWorkSettings). It loads every
// 15 s while shown; those quiet loads keep the last value on failure. Hosts: the
// couriers directory's side panel and the account detail place CourierDetail inline
// (key "account-detail-{id}"), courier_detail::showCourierDetail opens it as a dialog.

#include "core/async.h"
#include "features/couriers/courier_detail_rules.h"
#include "features/couriers/courier_work_settings.h"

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

}  // namespace courier_detail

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
