/*
 * Checks how the main window gets its start-up frame and how that frame is kept between runs. The
 * planner runs over a table of plain values, the work area reader and the stored preferences are
 * checked apart from it, and the last test joins them on a real QWidget. There the preferences
 * carry the state: what one call stores is what the next lookup reads.
 */
#include "features/entry/window_placement.h"

#include "core/memory_preferences.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <limits>

using namespace window_placement;

namespace {

// One row of the planner's table: saved, savedMaximized and work go in, while bounds, min and
// maximize are what must come out.
struct PlanCase {
  const char* name;
  std::optional<QRectF> saved;
  bool savedMaximized;
  std::optional<QRectF> work;
  QRectF bounds;
  QSizeF min;
  bool maximize;
};

}  // namespace

TEST(WindowPlacement, PlansTheFrameForEachDisplay) {
  const QRectF wide(0, 0, 1920, 1040);
  const QRectF small(0, 0, 1280, 680);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A default or rescued frame is centred: 1480 x 920 in 1920 x 1040 starts at (1920 - 1480) / 2 =
  // 220 and (1040 - 920) / 2 = 60. A frame that lost its place keeps its size, so 1300 x 800
  // starts at 310, 120. The 1280 x 680 area leaves 24 on each side, giving 1232 x 632, and the
  // minimum height drops from 700 to 632 to fit.
  const PlanCase cases[] = {
      {"first start", std::nullopt, false, wide, QRectF(220, 60, 1480, 920), QSizeF(1100, 700), false},
      {"small work area", std::nullopt, false, small, QRectF(24, 24, 1232, 632), QSizeF(1100, 632), true},
      {"saved frame used", QRectF(100, 50, 1300, 800), false, wide, QRectF(100, 50, 1300, 800), QSizeF(1100, 700), false},
      {"saved maximised", QRectF(100, 50, 1300, 800), true, wide, QRectF(100, 50, 1300, 800), QSizeF(1100, 700), true},
      {"frame on a detached display", QRectF(2500, 100, 1300, 800), false, wide, QRectF(310, 120, 1300, 800),
       QSizeF(1100, 700), false},
      {"too narrow", QRectF(10, 10, 1000, 800), false, wide, QRectF(220, 60, 1480, 920), QSizeF(1100, 700), false},
      {"slightly narrow widened", QRectF(10, 10, 1090, 800), false, wide, QRectF(10, 10, 1100, 800), QSizeF(1100, 700),
       false},
      {"no saved place", QRectF(-1'000'000, -1'000'000, 1300, 800), false, wide, QRectF(310, 120, 1300, 800),
       QSizeF(1100, 700), false},
      {"too large for the display", QRectF(0, 0, 2600, 1400), false, wide, QRectF(220, 60, 1480, 920),
       QSizeF(1100, 700), false},
      {"no work area", QRectF(100, 50, 1300, 800), true, std::nullopt, QRectF(0, 0, 1480, 920), QSizeF(1100, 700), true},
      {"work area below 200", std::nullopt, false, QRectF(0, 0, 150, 900), QRectF(0, 0, 1480, 920), QSizeF(1100, 700),
       false},
      {"saved frame not finite", QRectF(nan, 0, 1300, 800), false, wide, QRectF(220, 60, 1480, 920), QSizeF(1100, 700),
       false},
      {"offset work area, frame partly off the edge", QRectF(1910, 40, 1300, 800), false, QRectF(1920, 0, 1920, 1040),
       QRectF(1920, 40, 1300, 800), QSizeF(1100, 700), false},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowPlacement plan = planWindowPlacement(c.saved, c.savedMaximized, c.work);
    EXPECT_EQ(plan.bounds, c.bounds);
    EXPECT_EQ(plan.min, c.min);
    EXPECT_EQ(plan.maximize, c.maximize);
  }
}

TEST(WindowPlacement, WorkAreaQueryFailuresGiveNone) {
  FixedWorkArea failing(QRectF(0, 0, 100, 100), true);
  EXPECT_FALSE(readWorkArea(failing));
  FixedWorkArea empty(QRectF(0, 0, 0, 500));
  EXPECT_FALSE(readWorkArea(empty));
  FixedWorkArea good(QRectF(0, 0, 1920, 1040));
  EXPECT_EQ(readWorkArea(good), QRectF(0, 0, 1920, 1040));
}

TEST(WindowPlacement, SavedFrameAndStoreRoundTrip) {
  MemoryPreferences prefs;
  EXPECT_FALSE(WindowPrefs::saved(prefs));
  // With a size but no position, both coordinates read as -1'000'000. The planner's "no saved
  // place" row takes the same rectangle and centres it.
  prefs.setValue(QStringLiteral("window.width"), 1300.0);
  prefs.setValue(QStringLiteral("window.height"), 800.0);
  EXPECT_EQ(WindowPrefs::saved(prefs), QRectF(-1'000'000, -1'000'000, 1300, 800));
  WindowPrefs::store(prefs, QRectF(100, 50, 1200, 750));
  EXPECT_EQ(WindowPrefs::saved(prefs), QRectF(100, 50, 1200, 750));
}

TEST(WindowPlacement, ShowsMaximisedAndRemembersOnlyUnmaximisedFrames) {
  MemoryPreferences prefs;
  QWidget window;
  FixedWorkArea area(QRectF(0, 0, 1920, 1040));
  const WindowPlacement plan = showMainWindow(&window, prefs, area);
  EXPECT_EQ(plan.bounds, QRectF(220, 60, 1480, 920));
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora Operasyon"));
  EXPECT_EQ(window.minimumSize(), QSize(1100, 700));

  rememberWindowFrame(&window, prefs);
  // The fallback is the opposite of the expected value, so a key that was not written fails the
  // check.
  EXPECT_TRUE(prefs.boolValue(QStringLiteral("window.maximized"), false));
  // The maximised size must not be stored, or it would replace the frame to return to.
  EXPECT_FALSE(prefs.contains(QStringLiteral("window.width")));

  window.setWindowState(Qt::WindowNoState);
  window.setGeometry(100, 80, 1200, 760);
  rememberWindowFrame(&window, prefs);
  EXPECT_FALSE(prefs.boolValue(QStringLiteral("window.maximized"), true));
  EXPECT_EQ(WindowPrefs::saved(prefs), QRectF(window.geometry()));

  // Removing the key first makes a write by the minimised window visible.
  prefs.remove(QStringLiteral("window.maximized"));
  window.setWindowState(Qt::WindowMinimized);
  rememberWindowFrame(&window, prefs);
  EXPECT_FALSE(prefs.contains(QStringLiteral("window.maximized")));
}
