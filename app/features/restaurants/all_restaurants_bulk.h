#pragma once
// The settings applied to every restaurant of the centre at once, under the bar of the
// all-restaurants page. The fee (flat or by distance bands), both switches, the return fee and the preparation
// minutes become the centre's restaurant defaults (which the service applies to the
// restaurants); the group extra time and the note change the restaurants directly.
// Every change is confirmed first with the number of restaurants it reaches.

#include "core/async.h"

#include <boost/json.hpp>

#include <QWidget>

#include <functional>
#include <optional>

class Workspace;
class EditableSetting;
class ServicePriceCard;
class QLabel;
class QPushButton;

// An on/off value of many records: its summary and the buttons "Hepsini Aç" and
// "Hepsini Kapat", both disabled while the change runs; a failure is a red notice.
class BulkSwitchSetting : public QWidget {
  Q_OBJECT
 public:
  BulkSwitchSetting(const QString& key, const QString& label, const QString& summary,
                    std::function<Task<void>(bool)> action, QWidget* parent = nullptr);
  void setSummary(const QString& summary);
  void apply(bool value);
  bool busy() const { return busy_; }

 private:
  std::function<Task<void>(bool)> action_;
  bool busy_ = false;
  QLabel* summary_;
  QPushButton* on_;
  QPushButton* off_;
};

class AllRestaurantsBulkSettings : public QWidget {
  Q_OBJECT
 public:
  // ask: the confirmation (the app's yes-or-no dialog when none is given).
  AllRestaurantsBulkSettings(Workspace& workspace, QWidget* parent = nullptr,
                             std::function<Task<bool>(QWidget*, int)> ask = {});

  Task<void> applyDefaults(boost::json::object changes);
  Task<void> applyBulk(boost::json::object changes);
  // The centre's fee card (finance right only; none otherwise).
  ServicePriceCard* feeCard() const { return fee_; }

 private:
  void sync();
  Task<bool> ask(int count);

  Workspace& workspace_;
  std::function<Task<bool>(QWidget*, int)> ask_;
  std::optional<boost::json::object> localDefaults_;
  ServicePriceCard* fee_ = nullptr;
  BulkSwitchSetting* automatic_;
  BulkSwitchSetting* returnSwitch_;
  EditableSetting* returnFee_ = nullptr;
  EditableSetting* prep_;
  EditableSetting* group_;
  EditableSetting* note_;
};
