/*
 * Shows one order's readiness text, worked out anew from a kept copy of the order and the shared
 * clock's current time, so no running count is stored. While visible the label is both registered
 * as a listener, which keeps the shared timer alive, and connected to tick, which drives refresh;
 * the two are made and dropped together.
 */
#include "features/orders/readiness_countdown.h"

#include "core/clock.h"
#include "core/record_fields.h"
#include "domain/order_sheet.h"
#include "features/orders/order_row_style.h"
#include "features/orders/second_clock.h"

namespace json = boost::json;
using order_row_style::setSheet;
using order_row_style::toneColor;

ReadinessCountdown::ReadinessCountdown(const json::object& order, QWidget* parent) : QLabel(parent), order_(order) {
  setObjectName(QStringLiteral("countdown-") + record_fields::text(order, "id"));
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Bold);
  setFont(f);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  refresh();
}

ReadinessCountdown::~ReadinessCountdown() {
  // A label destroyed while shown must still leave the clock's list, which holds raw pointers and
  // keeps the timer running until it is empty.
  if (listening_) SecondClock::shared().removeListener(this);
}

void ReadinessCountdown::setOrder(const json::object& order) {
  order_ = order;
  refresh();
}

void ReadinessCountdown::refresh() {
  const ReadinessTiming t = order_sheet::readinessTiming(order_, SecondClock::shared().clock().now());
  setText(t.text);
  setToolTip(t.label);
  setSheet(this, QStringLiteral("color:%1;").arg(toneColor(t.tone).name()));
}

void ReadinessCountdown::showEvent(QShowEvent* e) {
  QLabel::showEvent(e);
  if (!listening_) {
    listening_ = true;
    SecondClock::shared().addListener(this);
    connect(&SecondClock::shared(), &SecondClock::tick, this, &ReadinessCountdown::refresh);
  }
  // Ticks do not reach a hidden label, so its text is brought up to date at once.
  refresh();
}

void ReadinessCountdown::hideEvent(QHideEvent* e) {
  QLabel::hideEvent(e);
  if (listening_) {
    listening_ = false;
    disconnect(&SecondClock::shared(), &SecondClock::tick, this, &ReadinessCountdown::refresh);
    SecondClock::shared().removeListener(this);
  }
}
