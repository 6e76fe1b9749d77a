#pragma once
// Modal dialogs over a window: opening one, the yes-or-no question, and keeping a dialog
// as tall as its content.

#include <QDialog>
#include <QWidget>

#include "core/async.h"

class QScrollArea;

namespace components {

// A modal yes-or-no question over the context's window. Completes with true only when
// the filled button was pressed.
Task<bool> confirm(QWidget* context, const QString& title, const QString& message,
                   const QString& action = QStringLiteral("Onayla"), bool danger = false);

// Keeps a window of fixed width as tall as its content needs whenever the content changes
// (an error box or a field's message appearing), so nothing in it is squeezed or cut.
void fitHeightToContent(QWidget* window);
// Keeps a scroll area as high as its content while that is at most `most` pixels (a field's
// message or a list makes the content grow), scrolling beyond: no empty band under a short
// content, no scrolling where the window has room.
void fitScrollToContent(QScrollArea* scroll, int most);

// Opens a modal dialog that deletes itself when closed, over the scrim of its window. The
// task settles with the dialog's result code while the dialog still exists
// (QDialog::Rejected when it is destroyed without an answer).
Task<int> openModal(QDialog* dialog);

}  // namespace components
