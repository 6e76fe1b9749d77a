/*
 * Shows the courier's arrival text for one order, worked out from the stored order and arrival
 * records and the injected clock's time, once a second and at once when new records are set.
 */
#include "features/orders/courier_arrival.h"

#include "core/clock.h"
#include "domain/dispatch_rules.h"
#include "features/orders/order_row_style.h"

namespace json = boost::json;

CourierArrival::CourierArrival(Clock& clock, const json::object& order, std::optional<json::object> arrival,
                               QWidget* parent)
    : QLabel(parent), clock_(clock), order_(order), arrival_(std::move(arrival)) {
  setTextFormat(Qt::PlainText);
  setStyleSheet(QStringLiteral("color:%1;font-weight:600;").arg(order_row_style::kBrandGreen.name()));
  timer_ = new Timer(clock_, this);
  timer_->setInterval(1000);
  connect(timer_, &Timer::timeout, this, &CourierArrival::refresh);
  timer_->start();
  // The timer's first tick comes a second after the start, so the text is filled here.
  refresh();
}

void CourierArrival::set(const json::object& order, std::optional<json::object> arrival) {
  order_ = order;
  arrival_ = std::move(arrival);
  refresh();
}

void CourierArrival::refresh() {
  setText(dispatch_fit::arrivalLabel(arrival_ ? &*arrival_ : nullptr, order_, clock_.now()));
}
