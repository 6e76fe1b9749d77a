#pragma once
// Where the floating messages of a window stand (the notice at the bottom right, the
// intervention toasts at the top right): in their corner of the part of the window that no
// open side panel takes, moved away from that corner past every control they would
// otherwise cover, and placed again whenever the window's widgets move.

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;
enum class PanelSide;

namespace floating_place {

// The part of `window` beside its shown side panels, in the window's coordinates: where its
// floating widgets stand. Beside the columns marked with markSide as well, where that part
// is at least `leastWidth` wide.
QRect freeArea(QWidget* window, int leastWidth = 0);

// Whether `spot` (in the window's coordinates) covers a shown control of `window`.
bool coversControls(QWidget* window, const QRect& spot);

// The place of a floating widget of `window`. `corner` gives its place in its corner of the
// free area (see freeArea; `leastWidth` is the narrowest the widget may be). Where that
// place covers any of the window's shown controls (buttons, fields, choosers, sliders, tab
// bars, every widget that shows the pointing hand to be pressed, a tile or a row, and the
// rows a table shows; not scroll bars), the nearest place inside the free area that covers none, moved up
// (`upward`) or down and to the left from the corner, each time just past a control; when
// there is no such place, the place tried that covers the least of them. Widgets marked
// with markFloating never count as controls; given `self`, the other shown ones (the
// toasts above a notice) are kept clear of as controls are.
QRect spotFor(QWidget* window, const std::function<QRect(const QRect& area)>& corner, bool upward, int leastWidth = 0,
              const QWidget* self = nullptr);

// Raises a floating widget over its siblings but under the scrim that dims its window
// while one of the window's dialogs is open.
void raise(QWidget* widget);

// Tells the floating widgets of `widget`'s window that what it shows to be pressed changed
// without a widget moving (a table given more or fewer rows): they are placed again.
void contentChanged(QWidget* widget);

// Marks a widget that floats over its window: its own moves never place the others again,
// and neither it nor its parts count as controls to keep clear of.
void markFloating(QWidget* widget);

// Marks a widget that stands at a side of its window as a side panel does (a page's column
// of lists): floating widgets stand beside it where that leaves them room.
void markSide(QWidget* widget, PanelSide side);

// Runs `place` again, once per turn of the event loop, while `floating` is shown and any
// other widget of its window moves, changes size, shows or hides (a side panel opening, a
// page scrolling a control under it). With `clearOfOthers` (a widget placed with `self`),
// the other floating widgets' own moves count too: a toast that shows after the notice moves
// the notice off it. Only one side may follow the other, or each would place the other in
// turn. Owned by `floating`.
class Keeper : public QObject {
 public:
  Keeper(QWidget* floating, std::function<void()> place, bool clearOfOthers = false);
  ~Keeper() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule();
  QPointer<QWidget> floating_;
  std::function<void()> place_;
  bool clearOfOthers_;
  bool pending_ = false;
};

}  // namespace floating_place
