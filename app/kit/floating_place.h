#pragma once
// Where the floating messages of a window stand (the notice at the bottom right, the
// intervention toasts at the top right): in their corner of the part of the window that no
// open side panel takes, moved along the right edge away from that corner past every
// control they would otherwise cover, and placed again whenever the window's widgets move.

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace floating_place {

// The place of a floating widget of `window`. `corner` gives its place in its corner of the
// free area: the part of the window beside its shown side panels (the window's rectangle
// less every side panel docked or floating at its left or right), in the window's
// coordinates. That place is then moved up (`upward`) or down until it covers none of the
// window's shown controls (buttons, fields, choosers, sliders, tab bars; not scroll bars)
// while it stays inside the free area; when there is no such place, the place tried that
// covers the least of them. Widgets marked with markFloating never count as controls.
QRect spotFor(QWidget* window, const std::function<QRect(const QRect& area)>& corner, bool upward);

// Raises a floating widget over its siblings but under the scrim that dims its window
// while one of the window's dialogs is open.
void raise(QWidget* widget);

// Marks a widget that floats over its window: its own moves never place the others again,
// and neither it nor its parts count as controls to keep clear of.
void markFloating(QWidget* widget);

// Runs `place` again, once per turn of the event loop, while `floating` is shown and any
// other widget of its window moves, changes size, shows or hides (a side panel opening, a
// page scrolling a control under it). Owned by `floating`.
class Keeper : public QObject {
 public:
  Keeper(QWidget* floating, std::function<void()> place);
  ~Keeper() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule();
  QPointer<QWidget> floating_;
  std::function<void()> place_;
  bool pending_ = false;
};

}  // namespace floating_place
