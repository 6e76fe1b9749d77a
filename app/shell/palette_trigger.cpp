// The field-like trigger of the top bar that opens the command palette.
#include "kit/theme.h"
#include "shell/palette_trigger.h"
#include "shell/shortcuts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The Expanding policy stretches the field past its 420 px hint, while 160 px is the least it
// shrinks to.
PaletteTrigger::PaletteTrigger(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("command-palette"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(36);
  setMinimumWidth(160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PaletteTrigger::sizeHint() const { return QSize(420, 36); }

void PaletteTrigger::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void PaletteTrigger::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void PaletteTrigger::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release and only inside the widget, so a press dragged off before letting go opens
  // nothing.
  if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap_) onTap_();
}

void PaletteTrigger::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side puts the one-pixel outline on whole pixels.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(theme::color(hovered_ ? theme::strongLine : theme::line));
  p.setBrush(theme::color(theme::fieldFill));
  p.drawRoundedRect(r, 9, 9);
  p.drawPixmap(12, (height() - 17) / 2, theme::iconPixmap(QStringLiteral("search"), theme::color(theme::faintInk), 17));
  const QString hint = shortcuts::shortcutLabel(QStringLiteral("K"));
  QFont kf = theme::font(theme::TextStyle::small, 600);
  p.setFont(kf);
  // Measured after setFont, since the metrics follow the painter's current font; the 12 leaves 6
  // px on each side of the label.
  const int kw = p.fontMetrics().horizontalAdvance(hint) + 12;
  const QRectF cap(width() - 10 - kw, (height() - 20) / 2.0, kw, 20);
  p.setPen(theme::color(theme::line));
  p.setBrush(theme::color(theme::white));
  p.drawRoundedRect(cap, 5, 5);
  p.setPen(theme::color(theme::mutedInk));
  p.drawText(cap, Qt::AlignCenter, hint);
  p.setFont(theme::font(theme::TextStyle::body));
  p.setPen(theme::color(theme::faintInk));
  // Starts 9 px after the icon and stops 8 px before the key cap. At a width of 420 with kw 52 the
  // cap begins at 358, so the text gets 312 px, from 38 to 350.
  const QRect textRect(38, 0, int(cap.left()) - 46, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             p.fontMetrics().elidedText(QStringLiteral("Sipariş, kurye, restoran ara veya komut çalıştır"),
                                        Qt::ElideRight, textRect.width()));
}
