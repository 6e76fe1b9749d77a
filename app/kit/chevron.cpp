/*
 * Paints the theme's chevron for the current open state and colour, centred in the widget; the
 * setters ask for a repaint only when their value really changes.
 */
#include "kit/chevron.h"

#include <QPainter>

#include "kit/theme.h"

namespace components {

Chevron::Chevron(QWidget* parent, int size) : QWidget(parent), size_(size), color_(theme::color(theme::mutedInk)) {
  setObjectName(QStringLiteral("chevron"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A press on it belongs to the header it stands in.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Chevron::setOpen(bool open) {
  if (open_ == open) return;
  open_ = open;
  update();
}

void Chevron::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

QSize Chevron::sizeHint() const { return QSize(size_, size_); }

void Chevron::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap pixmap = theme::chevronPixmap(open_, color_, size_);
  const QSize logical = pixmap.deviceIndependentSize().toSize();
  // Centring uses logical pixels: a 36-pixel pixmap at ratio 2 counts as 18 and starts at x 3 in a
  // widget 24 wide.
  p.drawPixmap(QRect(QPoint((width() - logical.width()) / 2, (height() - logical.height()) / 2), logical), pixmap);
}

}  // namespace components
