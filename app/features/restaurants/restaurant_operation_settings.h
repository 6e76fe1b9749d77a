#pragma once
// A restaurant's own operation settings, one row at a time: name, phone, the automatic
// offers, the delivery switches, the return price, the preparation and grouping minutes and
// the operation note, each saved on its own, with the marketplace connections under them.

#include "core/async.h"

#include <boost/json.hpp>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class EditableSetting;
class QVBoxLayout;
class RestaurantMarketplaceStatus;
class SwitchSetting;
class Workspace;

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
