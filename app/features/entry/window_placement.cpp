/*
 * Plans the main window's frame from saved preferences and the display's work area, applies it,
 * and writes the frame back later. showMainWindow() reads both inputs, lets planWindowPlacement()
 * decide and sets up the window with the result; rememberWindowFrame() stores what the next start
 * will read. The plan depends on its arguments alone, so a missing or failing display query
 * reaches it as an empty work area and leads to fixed defaults.
 */
#include "features/entry/window_placement.h"

#include "core/preferences.h"
#include "kit/theme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace window_placement {
namespace {

bool finiteRect(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) &&
         std::isfinite(r.height());
}

// Left and top edges are inside, right and bottom edges are not.
bool holds(const QRectF& r, const QPointF& p) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

}  // namespace

// screenAt() gives null when the pointer is over no screen, hence the primary screen as second
// choice. With no screen at all the result is empty.
std::optional<QRectF> ScreenWorkArea::workArea() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return QRectF(screen->availableGeometry());
}

std::optional<QRectF> FixedWorkArea::workArea() {
  if (fail_) throw std::runtime_error("work area unavailable");
  return area_;
}

WindowPlacement planWindowPlacement(const std::optional<QRectF>& saved, bool savedMaximized,
                                    const std::optional<QRectF>& workArea) {
  WindowPlacement plan;
  // A work area under 200 in either direction is treated like a missing one.
  const bool usable = workArea && finiteRect(*workArea) && workArea->width() >= kSmallestWorkArea &&
                      workArea->height() >= kSmallestWorkArea;
  if (!usable) {
    // Without a work area there is nothing to centre in or to check a saved frame against, so the
    // default size goes to the origin and the saved frame is ignored.
    plan.bounds = QRectF(0, 0, std::max(kMinWidth, kDefaultWidth), std::max(kMinHeight, kDefaultHeight));
    plan.min = QSizeF(kMinWidth, kMinHeight);
    plan.maximize = savedMaximized;
    return plan;
  }
  const QRectF w = *workArea;
  const double availW = std::max(0.0, w.width() - kMargin);
  const double availH = std::max(0.0, w.height() - kMargin);
  // The minimum gives way to small displays: a work area 1024 wide leaves 976 after the margin, so
  // the minimum width becomes 976 instead of 1100 and tooSmall is set.
  const QSizeF min(std::min(kMinWidth, availW), std::min(kMinHeight, availH));
  const bool tooSmall = availW < kMinWidth || availH < kMinHeight;

  // Judges the size alone; the tolerance of 16 accepts frames slightly off the limits. A size that
  // fails is replaced by the default, and its place is dropped with it.
  const bool fits = saved && finiteRect(*saved) && saved->width() >= min.width() - kTolerance &&
                    saved->width() <= w.width() + kTolerance && saved->height() >= min.height() - kTolerance &&
                    saved->height() <= w.height() + kTolerance;
  const QRectF grown = w.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance);
  // Both corners must lie in the work area widened by the tolerance. The 1 is taken off because
  // holds() excludes right and bottom edges: in an area from 0 to 1920 a right edge at 1936 passes
  // and one at 1937 fails.
  const bool inside = fits && holds(grown, saved->topLeft()) &&
                      holds(grown, QPointF(saved->right() - 1, saved->bottom() - 1));

  const QSizeF wanted = fits ? saved->size() : QSizeF(kDefaultWidth, kDefaultHeight);
  // min never exceeds the available size, so the clamps are well ordered.
  const double width = std::clamp(wanted.width(), min.width(), availW);
  const double height = std::clamp(wanted.height(), min.height(), availH);

  // A place that failed the test is replaced by the centre: 1480 wide in a work area of 1920
  // starts at 220.
  double left = inside ? saved->left() : w.left() + (w.width() - width) / 2;
  double top = inside ? saved->top() : w.top() + (w.height() - height) / 2;
  // Pulls in what the tolerance let through, so a left edge of -10 becomes 0. The inner max keeps
  // the upper limit from falling below the lower one, which std::clamp requires.
  left = std::clamp(left, w.left(), std::max(w.left(), w.right() - width));
  top = std::clamp(top, w.top(), std::max(w.top(), w.bottom() - height));

  plan.bounds = QRectF(left, top, width, height);
  plan.min = min;
  plan.maximize = savedMaximized || tooSmall;
  return plan;
}

std::optional<QRectF> readWorkArea(WorkAreaQuery& query) {
  try {
    const std::optional<QRectF> area = query.workArea();
    if (!area) return std::nullopt;
    // Rebuilt from its corners, so the size tested next is the distance between the edges.
    const QRectF r = QRectF(area->topLeft(), area->bottomRight());
    if (!finiteRect(r) || !(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    return r;
  } catch (...) {
    return std::nullopt;
  }
}

WindowPlacement showMainWindow(QWidget* window, Preferences& preferences, WorkAreaQuery& query) {
  const std::optional<QRectF> area = readWorkArea(query);
  const WindowPlacement plan =
      planWindowPlacement(WindowPrefs::saved(preferences), preferences.boolValue(QStringLiteral("window.maximized"), false), area);
  window->setMinimumSize(plan.min.toSize());
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, theme::color(theme::pageBackground));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  window->setWindowTitle(QStringLiteral("Velmora Operasyon"));
  window->setGeometry(plan.bounds.toRect());
  // Always maximised; the bounds are the frame a restore returns to.
  window->showMaximized();
  window->activateWindow();
  return plan;
}

void rememberWindowFrame(QWidget* window, Preferences& preferences) {
  if (!window) return;
  const Qt::WindowStates state = window->windowState();
  if (state & (Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const bool maximized = state & Qt::WindowMaximized;
  preferences.setValue(QStringLiteral("window.maximized"), maximized);
  // A maximised window's geometry fills the screen. Skipping it keeps the last normal frame in the
  // preferences as the one to restore.
  if (!maximized) WindowPrefs::store(preferences, QRectF(window->geometry()));
}

}  // namespace window_placement

std::optional<QRectF> WindowPrefs::saved(const Preferences& p) {
  const QString w = QStringLiteral("window.width"), h = QStringLiteral("window.height");
  // Width and height are required. With just those, say 1300 by 800, the far-off place returned
  // below fails the position test, and the plan centres a window of that size.
  if (!p.contains(w) || !p.contains(h)) return std::nullopt;
  const double width = p.doubleValue(w, 0), height = p.doubleValue(h, 0);
  if (!p.contains(QStringLiteral("window.x")) || !p.contains(QStringLiteral("window.y"))) {
    // The size can be used, the place never: the window is centred.
    return QRectF(-1'000'000, -1'000'000, width, height);
  }
  return QRectF(p.doubleValue(QStringLiteral("window.x"), 0), p.doubleValue(QStringLiteral("window.y"), 0), width,
                height);
}

// Writes the same four keys that saved() reads; leaving out x or y would lose the place at the
// next start.
void WindowPrefs::store(Preferences& p, const QRectF& b) {
  p.setValue(QStringLiteral("window.width"), b.width());
  p.setValue(QStringLiteral("window.height"), b.height());
  p.setValue(QStringLiteral("window.x"), b.left());
  p.setValue(QStringLiteral("window.y"), b.top());
}
