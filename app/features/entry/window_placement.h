#pragma once
// The main window's frame: planned before the first frame from the frame saved at the
// end of the last run and the work area of the current display, and saved again while
// the program runs. The window always opens maximised; the planned bounds are the frame
// it returns to when the user restores it.

#include <QRectF>
#include <QSizeF>

#include <optional>

class Preferences;
class QWidget;

namespace window_placement {

struct WindowPlacement {
  QRectF bounds;
  QSizeF min;
  bool maximize = false;
};

inline constexpr double kMinWidth = 1100;
inline constexpr double kMinHeight = 700;
inline constexpr double kDefaultWidth = 1480;
inline constexpr double kDefaultHeight = 920;
inline constexpr double kMargin = 48;
inline constexpr double kTolerance = 16;
inline constexpr double kSmallestWorkArea = 200;

// The work area of the display (without the task bar). Implementations may throw.
class WorkAreaQuery {
 public:
  virtual ~WorkAreaQuery() = default;
  virtual std::optional<QRectF> workArea() = 0;
};

// The screen under the mouse pointer, else the primary screen.
class ScreenWorkArea : public WorkAreaQuery {
 public:
  std::optional<QRectF> workArea() override;
};

// A fixed answer (or none, or a failure) for tests.
class FixedWorkArea : public WorkAreaQuery {
 public:
  explicit FixedWorkArea(std::optional<QRectF> area = std::nullopt, bool fail = false)
      : area_(area), fail_(fail) {}
  std::optional<QRectF> workArea() override;

 private:
  std::optional<QRectF> area_;
  bool fail_;
};

// A pure plan from the saved frame (or none), its maximised flag and the work area.
WindowPlacement planWindowPlacement(const std::optional<QRectF>& saved, bool savedMaximized,
                                    const std::optional<QRectF>& workArea);

// The query's rectangle when its edges are finite and it has an area; none otherwise,
// also when the query fails.
std::optional<QRectF> readWorkArea(WorkAreaQuery& query);

// Plans the frame, prepares the window (minimum size, background, title) and shows it
// maximised over the planned bounds.
WindowPlacement showMainWindow(QWidget* window, Preferences& preferences, WorkAreaQuery& query);

// Saves the maximised flag and, when not maximised, the current frame. A minimised or
// full-screen window saves nothing.
void rememberWindowFrame(QWidget* window, Preferences& preferences);

}  // namespace window_placement

class WindowPrefs {
 public:
  static std::optional<QRectF> saved(const Preferences& preferences);
  static void store(Preferences& preferences, const QRectF& bounds);
};
