#pragma once
// "Hepsine Uygula" of the all-couriers page: one setting for every courier of the centre
// at once. Pay, the tariff extras, the return fee and the cash and card switches change
// the centre's courier settings for everybody (a versioned PATCH); the other switches,
// the zones and the restaurants go to the couriers' bulk request; the package capacity
// changes the centre's capacity and then drops every courier's own one. Every change is
// confirmed first with the number of couriers of the page's list.

#include "core/async.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class BulkListHeader;
class BulkSettingRow;
class EditableSetting;
class QVBoxLayout;
class ServicePriceCard;
class SettingsList;
class Workspace;

namespace all_couriers_settings {
// The confirmation: title and question; completes with true only for "Uygula".
using Ask = std::function<Task<bool>(QWidget* context, const QString& title, const QString& message)>;
// The page's answer to a change: the bulk reply as its new list, or none.
using Applied = std::function<void(std::optional<boost::json::object>)>;
}  // namespace all_couriers_settings

class BulkCourierSettings : public QWidget {
  Q_OBJECT
 public:
  BulkCourierSettings(Workspace& workspace, boost::json::object list, all_couriers_settings::Applied applied,
                      all_couriers_settings::Ask ask = {}, QWidget* parent = nullptr);

  // The page read its list again: share texts and sections follow in place.
  void setList(boost::json::object list);
  void setZonesOpen(bool open);
  void setRestaurantsOpen(bool open);
  const std::optional<boost::json::object>& centreSettings() const { return settings_; }

  // The three ways a change is made.
  Task<void> centreWide(boost::json::object change);
  Task<void> bulkRequest(const QString& title, boost::json::object body);
  Task<void> capacity(std::int64_t packages);

  ServicePriceCard* payCard() const { return pay_; }

 signals:
  // The centre's courier settings were read or replaced.
  void settingsChanged();

 private:
  void load();
  void sync();
  void syncSections();
  int total() const;
  Task<bool> ask(const QString& title);
  // Asks, then runs the change; a failure becomes a red notice (rows with buttons).
  Task<void> confirmedQuietly(const QString& title, std::function<Task<void>()> change);
  // Asks, then runs the change and hands its failure back (value rows).
  Task<void> confirmed(const QString& title, std::function<Task<void>()> change);
  void buildValueBlocks();

  Workspace& workspace_;
  boost::json::object list_;
  all_couriers_settings::Applied applied_;
  all_couriers_settings::Ask ask_;
  std::optional<boost::json::object> settings_;
  bool zonesOpen_ = false;
  bool restaurantsOpen_ = false;
  QStringList zoneIds_;
  QStringList restaurantIds_;

  QVBoxLayout* column_;
  QWidget* valueBlocks_ = nullptr;
  ServicePriceCard* pay_ = nullptr;
  QList<QPair<std::string, EditableSetting*>> extras_;
  EditableSetting* returnExtra_ = nullptr;
  EditableSetting* capacity_ = nullptr;
  QList<QPair<std::string, BulkSettingRow*>> switches_;
  SettingsList* zones_ = nullptr;
  BulkListHeader* zonesHeader_ = nullptr;
  QWidget* zoneRows_ = nullptr;
  QHash<QString, kept_rows::MadeRow> zoneRowsById_;
  SettingsList* restaurants_ = nullptr;
  BulkListHeader* restaurantsHeader_ = nullptr;
  QWidget* restaurantRows_ = nullptr;
  QHash<QString, kept_rows::MadeRow> restaurantRowsById_;
};
