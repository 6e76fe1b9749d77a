#pragma once
// Where the floating messages of a window stand: the notice in the bottom right corner of
// the part of the window beside the rail, under the top bar and beside the side panels that
// reach down to it (the shell keeps the page above a notice that stays, see NoticeHost::room),
// and the intervention toasts at the top right, moved down past the controls they would
// otherwise cover, and placed again whenever the window's widgets move.

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;
enum class PanelSide;

namespace floating_place {

// The part of `window` beside its shown side panels, in the window's coordinates: where its
// floating widgets stand. Inside the widget marked with markGround (the window's pages,
// beside the rail and under the top bar) where one is shown, beside the columns marked
// with markSide as well where that part is at least `leastWidth` wide. With `lowestRows`,
// only the side panels and columns that reach into the lowest `lowestRows` rows of that
// part are taken off (those of a page that ends above the notice are not beside it).
QRect freeArea(QWidget* window, int leastWidth = 0, int lowestRows = 0);

// Whether `spot` (in the window's coordinates) covers a shown control of `window`.
bool coversControls(QWidget* window, const QRect& spot);

// What the floating widgets keep clear of (a "control"): a shown button (enabled or not), field,
// chooser, slider, tab bar or widget that shows the pointing hand to be pressed (a tab strip,
// a switch, a chip; not scroll bars), and the whole of a command bar (markCommandBar). Rows
// of a list (markRow) with what they hold are no controls, nor are the rows a table paints:
// a toast may lie over them for its time.

// The place of the toasts of `window`, `self` being the toasts' column. `corner` gives their
// place at the top right of an area: the free area (see freeArea) where it is at least
// `leastWidth` wide, else the window's ground to its right edge, where they stand below the
// headers of the side panels they lie over. From there they move down the same edge past
// the controls of the page's heading band (markHeading) under them, and on past any other
// control to the nearest place below that covers none and no other floating widget (the
// notice), where the area has one; they never stand over the notice.
QRect toastSpot(QWidget* window, const std::function<QRect(const QRect& area)>& corner, int leastWidth,
                const QWidget* self);

// Raises a floating widget over its siblings but under the scrim that dims its window
// while one of the window's dialogs is open.
void raise(QWidget* widget);

// Marks a widget that floats over its window: its own moves never place the others again,
// and neither it nor its parts count as controls to keep clear of.
void markFloating(QWidget* widget);

// Marks a widget that stands at a side of its window as a side panel does (a page's column
// of lists): floating widgets stand beside it where that leaves them room.
void markSide(QWidget* widget, PanelSide side);

// Marks the widget that holds a window's pages (beside the rail, under the top bar): its
// floating widgets stand inside it.
void markGround(QWidget* widget);

// Marks a part of a page's heading band (its title and subtitle, its tabs, its search,
// filter and chooser rows): the toasts step down past its controls and never lie on them.
void markHeading(QWidget* widget);

// Marks a row of a list: neither it nor what it holds is a control to keep clear of.
void markRow(QWidget* widget);

// Marks a command bar: kept clear of as a whole, the room between its buttons too.
void markCommandBar(QWidget* widget);

// Runs `place` again, once per turn of the event loop, while `floating` is shown and any
// other widget of its window moves, changes size, shows or hides (a side panel opening, a
// page scrolling a control under it). With `clearOfOthers`, the other floating widgets'
// own moves count too: a notice that shows moves the toasts off it. Only one side may
// follow the other, or each would place the other in turn (the notice follows nothing
// floating). Owned by `floating`.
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
