#pragma once
// One restaurant's settings from the all-restaurants table: its delivery fee, its
// operation settings and the couriers that may not carry its packages. A save's reply is shown at once and gives way to the Workspace
// record once a refresh brings the same or a later version.

#include "core/async.h"

#include <boost/json.hpp>

#include <QWidget>

#include <functional>
#include <optional>

class Workspace;
class ServicePriceCard;
class RestaurantCourierBlocks;
class QLabel;
class QScrollArea;
class RestaurantOperationSettings;

class RestaurantSettingsPanel : public QWidget {
  Q_OBJECT
 public:
  RestaurantSettingsPanel(Workspace& workspace, QString restaurantId, std::function<void()> close,
                          QWidget* parent = nullptr);

  std::optional<boost::json::object> current() const;
  void saved(const boost::json::value& reply);
  // The fee card's save: a flat fee (no bands) or distance bands with the hidden flat fee
  // (the stored value while it was not typed).
  Task<void> saveFee(const boost::json::value& fee, std::optional<boost::json::array> bands = std::nullopt);
  ServicePriceCard* feeCard() const { return fee_; }
  int revision() const { return revision_; }

 private:
  void sync();

  Workspace& workspace_;
  QString id_;
  std::function<void()> close_;
  std::optional<boost::json::object> localRecord_;
  int revision_ = 0;
  QLabel* title_;
  QLabel* missing_;
  QScrollArea* scroll_;
  ServicePriceCard* fee_ = nullptr;
  RestaurantOperationSettings* settings_ = nullptr;
  RestaurantCourierBlocks* blocks_ = nullptr;
};

namespace all_restaurants {
// A modal dialog holding the panel; completes when it closes.
Task<void> showRestaurantSettings(QWidget* context, Workspace& workspace, const QString& restaurantId);
}  // namespace all_restaurants
