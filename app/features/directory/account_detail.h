#pragma once
// The account detail host: the resizable detail beside (or over) a directory list and the
// restaurant account detail, which places the restaurant money, history and settings views.

#include "core/async.h"

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class Navigator;
class OrderRow;
class Preferences;
class QLabel;
class ResourceView;
class RestaurantBalanceCard;
class RestaurantCourierBlocks;
class RestaurantIdentity;
class RestaurantLifecycleActions;
class RestaurantOperationSettings;
class RestaurantOrderHistory;
class RestaurantPeriodSummary;
class ServicePriceCard;
class SidePanel;
class Workspace;
class QVBoxLayout;
class PanelHeader;
namespace components {
class Overline;
class StatusPill;
}  // namespace components

namespace account_detail {

inline constexpr double kMinWidth = 340;
inline constexpr double kMaxWidth = 560;
inline constexpr double kDefaultWidth = 400;
inline const QString kWidthKey = QStringLiteral("detail.width");

struct Geometry {
  double maxWidth;
  double width;
  bool docked;
};
// The panel's bounds and place for an available width W and the shared detail width.
Geometry geometry(double available, double detailWidth);
// A stored "detail.width": a number clamped to 340..560, none otherwise.
std::optional<double> storedWidth(const QVariant& value);
// The width every layout shares for the life of the program.
double& sharedWidth();

// The record to show: the saved record written over the given one when the saved one is
// newer. Instants are compared as instants; only when one of them does not parse are the
// texts compared.
boost::json::object current(const boost::json::object& record, const std::optional<boost::json::object>& saved);

}  // namespace account_detail

// A directory list with the selected account's detail on its right, docked when the list
// keeps at least 480 px, else lying over the list with a shadow.
class InlineDetailLayout : public QWidget {
  Q_OBJECT
 public:
  InlineDetailLayout(QWidget* list, Preferences& prefs, std::function<void()> onClose, QWidget* parent = nullptr);
  // Replaces the detail (null: none). The previous one is deleted.
  void setDetail(QWidget* detail);
  QWidget* detail() const { return detail_; }
  SidePanel* panel() const { return panel_; }
  account_detail::Geometry currentGeometry() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  QWidget* list_;
  Preferences& prefs_;
  std::function<void()> onClose_;
  QPointer<QWidget> detail_;
  SidePanel* panel_ = nullptr;
};

// The detail of one restaurant account. Its views are made at the first load and follow
// every later load, save and Workspace change in place (filters, the chosen period, open
// editors and the scroll stay); the header and the active packages follow the Workspace.
class AccountDetail : public QWidget {
  Q_OBJECT
 public:
  // Its orders open through the navigator.
  AccountDetail(Workspace& workspace, Navigator& navigator, boost::json::object restaurant,
                std::function<void()> onClose = {}, QWidget* parent = nullptr);
  QString id() const;
  // The account's path and the path of its agreement; an id that is no path segment
  // gives a refused path (api::segment).
  QString path() const;
  static QString agreementPath(const QString& restaurantId);
  boost::json::object current(const boost::json::object& record) const {
    return account_detail::current(record, savedRecord_);
  }
  void saved(const boost::json::value& reply);
  void refreshAll();
  void close();
  void edit(const boost::json::object& restaurant, const boost::json::object& user);
  // The order's detail in a dialog 470 px wide and as high as the window less 80 px.
  void openOrder(const boost::json::object& order);
  int reloadCount() const { return reload_; }
  ResourceView* body() const { return body_; }
  // The record shown now: the last load's (the input before it), the Workspace's when
  // newer, the saved one when newer still.
  boost::json::object shown() const;
  // The row of an active package, when shown.
  OrderRow* activeRow(const QString& orderId) const { return activeRowWidgets_.value(orderId); }
  RestaurantOrderHistory* history() const { return history_; }
  RestaurantPeriodSummary* summary() const { return summary_; }

 signals:
  void closeRequested();

 private:
  void syncHeader();
  void present(const boost::json::value& reply);
  void build();
  void syncActive();
  void syncChildren();
  Task<boost::json::value> saveFee(const boost::json::value& fee, std::optional<boost::json::array> bands);

  Workspace& workspace_;
  Navigator& navigator_;
  boost::json::object restaurant_;
  std::function<void()> onClose_;
  int reload_ = 0;
  int childReload_ = 0;
  std::optional<boost::json::object> savedRecord_;
  std::optional<boost::json::object> loaded_;  // the last load's restaurant
  boost::json::object user_;
  PanelHeader* header_ = nullptr;
  QLabel* title_ = nullptr;
  ResourceView* body_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  // The views of the body, made at the first load.
  components::StatusPill* status_ = nullptr;
  RestaurantIdentity* identity_ = nullptr;
  RestaurantBalanceCard* balance_ = nullptr;
  RestaurantPeriodSummary* summary_ = nullptr;
  components::Overline* activeTitle_ = nullptr;
  QLabel* noActive_ = nullptr;
  QWidget* activePanel_ = nullptr;
  QVBoxLayout* activeRows_ = nullptr;
  QHash<QString, OrderRow*> activeRowWidgets_;
  RestaurantOrderHistory* history_ = nullptr;
  RestaurantCourierBlocks* blocks_ = nullptr;
  ServicePriceCard* fee_ = nullptr;
  RestaurantOperationSettings* operation_ = nullptr;
  RestaurantLifecycleActions* lifecycle_ = nullptr;
};
