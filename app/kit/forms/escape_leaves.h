#pragma once
// Esc for an editor shown in place (a setting row's field, a fee card's form): while it is
// open, Esc pressed anywhere in it leaves it as its "Vazgeç" does, and never reaches the
// panel or page around it (which would close) nor a window shortcut.

#include <functional>

class QWidget;

namespace forms {

// Owned by `host`; `open` says whether the editor is open, `leave` leaves it.
void leaveOnEscape(QWidget* host, std::function<bool()> open, std::function<void()> leave);

}  // namespace forms
