#include "core/clock.h"
#include "kit/frame_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace {

// A page behind another: requests while it is hidden wait for it to show again.
struct HiddenPage {
  ManualClock clock;
  QWidget page;
  int runs = 0;
  FrameGate* gate = whenShown(clock, &page, [this] { ++runs; });

  HiddenPage() {
    page.show();
    page.hide();
  }
};

}  // namespace

TEST(FrameGate, RequestsWhileHiddenRunOnceAfterTheShow) {
  HiddenPage p;
  p.gate->request();
  p.gate->request();
  EXPECT_EQ(p.runs, 0);
  EXPECT_TRUE(p.gate->waiting());
  p.page.show();
  EXPECT_EQ(p.runs, 0) << "the page is drawn first";
  QCoreApplication::processEvents();
  EXPECT_EQ(p.runs, 1);
  EXPECT_FALSE(p.gate->waiting());
  p.gate->request();
  EXPECT_EQ(p.runs, 2) << "a shown page runs at once";
}

TEST(FrameGate, AnOwnerThatRanAsItShowedDropsTheHeldRun) {
  for (const bool settleBeforeShow : {false, true}) {
    HiddenPage p;
    p.gate->request();
    if (settleBeforeShow) p.gate->settle();
    p.page.show();
    if (!settleBeforeShow) p.gate->settle();  // as a page's showEvent does after its own sync
    QCoreApplication::processEvents();
    EXPECT_EQ(p.runs, 0) << settleBeforeShow;
    EXPECT_FALSE(p.gate->waiting());
    p.gate->request();
    EXPECT_EQ(p.runs, 1) << "the gate still runs later requests";
  }
}
