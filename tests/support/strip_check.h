#pragma once
// Whether the live page's courier strip shows its couriers' names whole in the window: for
// every tile in view, the name's text lies inside the row's shown part and off the
// scrollbar's. Gives a failure naming the first tile that fails.

#include "features/livemap/courier_strip.h"
#include "features/livemap/courier_strip_row.h"
#include "support/press_check.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace velmora::test {

[[nodiscard]] inline ::testing::AssertionResult stripNamesClear(CourierStrip* strip) {
  QWidget* window = strip->window();
  QScrollBar* bar = strip->row()->horizontalScrollBar();
  const QRect barShown = shownRect(bar);
  if (!bar->isVisible() || barShown.isEmpty()) return ::testing::AssertionFailure() << "the scrollbar is not shown";
  const QRect rowShown = shownRect(strip->row()->viewport());
  if (barShown.top() <= rowShown.bottom()) return ::testing::AssertionFailure() << "the bar lies over the tiles' row";
  int seen = 0;
  for (const QString& id : strip->shownIds()) {
    const QRect ink = strip->tile(id)->labelInk().translated(strip->tileRect(id).topLeft());
    const QRect shown(strip->tiles()->mapTo(window, ink.topLeft()), ink.size());
    if (!rowShown.intersects(shown)) continue;  // scrolled out of view
    ++seen;
    if (shown.intersects(barShown))
      return ::testing::AssertionFailure() << id.toStdString() << ": the bar lies over the name";
    if (shown.top() < rowShown.top() || shown.bottom() > rowShown.bottom())
      return ::testing::AssertionFailure() << id.toStdString() << ": the row cuts the name off";
  }
  if (seen == 0) return ::testing::AssertionFailure() << "no name is in view";
  return ::testing::AssertionSuccess();
}

}  // namespace velmora::test
