#pragma once

#include <QDialog>
#include <QFrame>
#include <QMargins>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace components {

// A modal dialog over the whole of a window: the scrim dims the window behind it and the
// white card in its middle holds the content (the caller sizes the card and lays it out).
// Opened from a card, it covers the whole window under that card and dims both once.
// Esc, and when `dismissible` a press on the scrim, close it without an answer. It follows
// the window's moves and resizes; without a window it covers the screen. On Windows the
// dialog is see-through and the window shows live through the scrim; elsewhere a window
// system may not composite see-through windows (they show black), so the window is drawn
// from a picture taken as the dialog shows and whenever it follows the window.
class ScrimDialog : public QDialog {
 public:
  explicit ScrimDialog(QWidget* window, bool dismissible = true);
  QFrame* card() const { return card_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cover();
  void takeBackdrop();
  QPointer<QWidget> window_;
  QPointer<QWidget> bottom_;  // the window under the stack of cards it was opened over
  QFrame* card_;
  bool dismissible_;
  QPixmap backdrop_;  // the window behind, where it is drawn from a picture
};

// The picture a scrim dialog shows of the window behind it: empty on Windows, where the
// dialog is see-through and the window shows live; elsewhere the window's own pixels,
// since a window system need not composite see-through windows.
QPixmap windowPicture(QWidget* window);
// Makes a full-window dialog see-through where the window system composites it (Windows);
// elsewhere the dialog paints every pixel itself (paintScrim), over no background fill.
void seeThroughWhereComposited(QWidget* dialog);
// Paints the window behind (its picture, or the page background where there is none and
// the dialog is opaque) and the scrim over it, across the whole dialog.
void paintScrim(QPainter& p, QWidget* dialog, const QPixmap& backdrop, QColor scrim = QColor());

// The theme's insets of a dialog card's content: its actions stand 20 from the card's sides
// and 18 above its bottom edge; `top` is the room above its first line. Cards that lay out
// their own content (a scrim dialog's card) take them; shapeAsCard gives them to the others.
QMargins cardInsets(int top = 20);

// Dims the window a dialog stands over with the theme's scrim until the dialog closes
// (a scrim dialog brings its own) and shapes the dialog as a card (shapeAsCard). openModal
// does it for every dialog it opens.
void dimWindowBehind(QDialog* dialog);

// Draws a dialog as the theme's dialog card: without the window frame, its corners cut to
// radius 14, so the dimmed window shows around them. A dialog that does not show its
// title (its window title) itself gets it as its first line, in the page-title style.
void shapeAsCard(QDialog* dialog);

}  // namespace components
