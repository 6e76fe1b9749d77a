#pragma once
// The delivery-pin picker: a modal map dialog in which the user marks a building's
// entrance; each tap moves the one pin.

#include "core/async.h"
#include "core/data.h"

#include <boost/json.hpp>

#include <QDialog>

#include <optional>

class AddressMap;
class QLabel;
class QPushButton;

class PinPickerDialog : public QDialog {
  Q_OBJECT
 public:
  PinPickerDialog(const QString& address, const std::optional<boost::json::object>& reference,
                  const std::optional<boost::json::object>& pin, double zoom, QWidget* parent = nullptr);
  void tap(const data::Point& point);
  const std::optional<data::Point>& pin() const { return pin_; }
  data::Point start() const { return start_; }
  QPushButton* confirmButton() const { return confirm_; }
  QLabel* stateLabel() const { return state_; }
  AddressMap* map() const { return map_; }

 private:
  void sync();
  std::optional<data::Point> pin_;
  data::Point start_{39.0, 35.0};
  double startZoom_ = 6;
  AddressMap* map_ = nullptr;
  QLabel* state_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

namespace pin_picker {
// The chosen point ({latitude, longitude}), or none when cancelled.
Task<std::optional<boost::json::object>> pickDeliveryPin(QWidget* context, const QString& address,
                                                         const std::optional<boost::json::object>& reference,
                                                         const std::optional<boost::json::object>& pin, double zoom);
}  // namespace pin_picker
