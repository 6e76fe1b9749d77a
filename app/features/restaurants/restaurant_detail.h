#pragma once
// The head and the settings of a restaurant's detail: how staff reach it
// (RestaurantIdentity: phone with a call link, the login e-mail, the pick-up address
// edited in place by RestaurantAddressRow), its own operation settings one row at a time
// (RestaurantOperationSettings), its marketplace connections polled every 30 s
// (RestaurantMarketplaceStatus) and the lifecycle buttons (RestaurantLifecycleActions).
// The small shared pieces of the detail views (InfoIcon, Card, MenuChip, the day-range
// picker) live here too. The host gives each view the record and is told of every
// successful change through its callback; the views never keep a record of their own.

#include "core/async.h"
#include "features/dispatch/h3_dispatch_help.h"
#include "features/restaurants/restaurant_detail_rules.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QAbstractButton>
#include <QPushButton>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class AddressDraft;
class EditableSetting;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsList;
class StructuredAddressFields;
class SwitchSetting;
class Timer;
class Workspace;
namespace components {
class BusyLabel;
}

namespace restaurant_detail {

// A 30 px rounded square in the brand's soft tone with a 16 px icon.
class InfoIcon : public QLabel {
  Q_OBJECT
 public:
  explicit InfoIcon(const QString& icon, QWidget* parent = nullptr);
};

// A white card with a thin border, 12 px corners and 12 px inside.
class Card : public QFrame {
  Q_OBJECT
 public:
  Card(QWidget* child, const QString& key = QString(), QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A 34 px chip that opens a menu of options; values are carried as QVariant, item keys
// are the chip key, "-" and the value's name.
class MenuChip : public QFrame {
  Q_OBJECT
 public:
  struct Option {
    QVariant value;
    QString name;  // the value's name in item keys
    QString label;
  };
  MenuChip(const QString& key, const QString& icon, const QString& label, bool active, QList<Option> options,
           QVariant selected, std::function<void(const QVariant&)> onSelected, QWidget* parent = nullptr);
  void set(const QString& label, bool active, const QVariant& selected);
  // The options from now on (the menu is made from them at each opening); the choice stays.
  void setOptions(QList<Option> options) { options_ = std::move(options); }
  // Highlighted: a value other than "all" is chosen.
  bool active() const { return active_; }
  // The menu's items as (key, label, ticked), for tests and the menu itself.
  QList<std::tuple<QString, QString, bool>> items() const;
  void choose(const QVariant& value);
  void openMenu();

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString key_;
  bool active_;
  QList<Option> options_;
  QVariant selected_;
  std::function<void(const QVariant&)> onSelected_;
  QLabel* label_;
};

}  // namespace restaurant_detail

class RestaurantAddressRow : public QWidget {
  Q_OBJECT
 public:
  RestaurantAddressRow(Workspace& workspace, boost::json::object record,
                       std::function<void(const boost::json::value&)> onChanged, QWidget* parent = nullptr);
  ~RestaurantAddressRow() override;
  void setRecord(boost::json::object record);
  void open();
  void cancel();
  void save();
  bool editing() const { return draft_ != nullptr; }
  bool saving() const { return saving_; }
  const std::optional<QString>& error() const { return error_; }
  AddressDraft* draft() const { return draft_; }

 private:
  void sync();
  void dropDraft();

  Workspace& workspace_;
  boost::json::object record_;
  std::function<void(const boost::json::value&)> onChanged_;
  AddressDraft* draft_ = nullptr;
  bool saving_ = false;
  std::optional<QString> error_;

  QPushButton* address_;
  QWidget* form_;
  QVBoxLayout* formColumn_;
  StructuredAddressFields* fields_ = nullptr;
  QLabel* errorView_;
  QPushButton* cancel_;
  QPushButton* save_;
  components::BusyLabel* saveLabel_;
};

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

class RestaurantSettingHelpButton : public H3DispatchHelpButton {
  Q_OBJECT
 public:
  RestaurantSettingHelpButton(const QString& title, QStringList lines, const QString& key, QWidget* parent = nullptr);
  // Opens the explanation.
  void openHelp();

 private:
  QString title_;
  QStringList lines_;
};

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

class RestaurantOperationSettings : public QWidget {
  Q_OBJECT
 public:
  RestaurantOperationSettings(Workspace& workspace, boost::json::object record,
                              std::function<void(const boost::json::value&)> onSaved, int reloadCounter,
                              QWidget* parent = nullptr);
  // Shows a newer record (after the host adopted a reply), rows in place.
  void setRecord(boost::json::object record, int reloadCounter);
  // Sends one section's change; fails with the service's failure.
  Task<void> patch(const QString& section, boost::json::object changes);
  Task<void> saveGroupExtra(std::optional<std::int64_t> seconds);
  RestaurantMarketplaceStatus* marketplace() const { return marketplace_; }

 private:
  void sync();

  Workspace& workspace_;
  boost::json::object record_;
  std::function<void(const boost::json::value&)> onSaved_;
  EditableSetting* name_;
  EditableSetting* phone_;
  SwitchSetting* automatic_;
  SwitchSetting* returns_;
  SwitchSetting* cardPos_;
  SwitchSetting* selfDelivery_;
  EditableSetting* returnExtra_ = nullptr;
  EditableSetting* extraMinutes_;
  EditableSetting* groupExtra_;
  QWidget* groupExtraHolder_;
  QVBoxLayout* groupExtraLayout_;
  EditableSetting* note_;
  RestaurantMarketplaceStatus* marketplace_;
};

class RestaurantLifecycleActions : public QWidget {
  Q_OBJECT
 public:
  RestaurantLifecycleActions(Workspace& workspace, boost::json::object record, std::function<void()> refreshAll,
                             std::function<void()> close, QWidget* parent = nullptr);
  void setRecord(boost::json::object record);
  void run(const QString& action);
  const std::optional<QString>& running() const { return running_; }

 private:
  void sync();
  Workspace& workspace_;
  boost::json::object record_;
  std::function<void()> refreshAll_;
  std::function<void()> close_;
  std::optional<QString> running_;
  std::optional<QString> error_;
  QLabel* errorView_;
  QPushButton* toggle_;
  components::BusyLabel* toggleLabel_;
  QPushButton* remove_;
  components::BusyLabel* removeLabel_;
};
