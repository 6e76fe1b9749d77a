#pragma once
// The per-second arrival of the courier at the restaurant under an order row, with a
// timer of its own on the injected clock.

#include <boost/json.hpp>

#include <QLabel>

#include <optional>

class Clock;
class Timer;

class CourierArrival : public QLabel {
  Q_OBJECT
 public:
  CourierArrival(Clock& clock, const boost::json::object& order, std::optional<boost::json::object> arrival,
                 QWidget* parent = nullptr);
  void set(const boost::json::object& order, std::optional<boost::json::object> arrival);
  void refresh();

 private:
  Clock& clock_;
  boost::json::object order_;
  std::optional<boost::json::object> arrival_;
  Timer* timer_ = nullptr;
};
