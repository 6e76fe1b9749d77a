#pragma once
// The couriers that may carry a restaurant's packages: a collapsible card with one switch
// per active courier of the centre. The block lives on the courier's side (its dispatch
// settings' blockedRestaurantIds), so each switch reads that courier's settings afresh,
// changes the list and writes it back with the version it read.

#include <boost/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
namespace components {
class Chevron;
}  // namespace components
class QVBoxLayout;
class Workspace;
namespace courier_detail {
class SettingSwitch;
}

namespace restaurant_detail {
// The restaurant ids a courier record blocks (its dispatchSettingsOverride).
QStringList courierBlockedRestaurantIds(const boost::json::object& courier);
}  // namespace restaurant_detail

class RestaurantCourierBlocks : public QWidget {
  Q_OBJECT
 public:
  RestaurantCourierBlocks(Workspace& workspace, const QString& restaurantId, QWidget* parent = nullptr);

  bool isOpen(const boost::json::object& courier) const;
  void toggle(const boost::json::object& courier, bool open);
  void setExpanded(bool expanded);
  bool expanded() const { return expanded_; }
  const std::optional<QString>& busy() const { return busy_; }
  QString countText() const;
  // Works the card out again from the Workspace's couriers.
  void sync();

 private:
  Workspace& workspace_;
  QString restaurantId_;
  bool expanded_ = false;
  std::optional<QString> busy_;
  QHash<QString, bool> pending_;
  QLabel* count_;
  components::Chevron* arrow_;
  QWidget* list_;
  QVBoxLayout* rows_;
  std::map<QString, courier_detail::SettingSwitch*> switches_;
};
