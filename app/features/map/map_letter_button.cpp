/*
 * Paints a small map button whose look depends on two flags, warning and active, and on whether it
 * is enabled. The setters store a flag and request a repaint; paintEvent then chooses the fill and
 * border and asks ink() for the letter's colour. Warning wins over active in both places, so the
 * two orders must stay the same.
 */
#include "features/map/map_letter_button.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>

MapLetterButton::MapLetterButton(const QString& letter, const QString& tooltip, std::function<void()> onTap,
                                 QWidget* parent)
    : QAbstractButton(parent), onTap_(std::move(onTap)) {
  setText(letter);
  setToolTip(components::plainToolTip(tooltip));
  setAccessibleName(tooltip);
  setFixedSize(36, 36);  // 32 px face and room for its shadow
  setCursor(Qt::PointingHandCursor);
  // Reads the member, since the parameter has been moved from. Without a callback the button is
  // disabled and drawn faded.
  setEnabled(static_cast<bool>(onTap_));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

void MapLetterButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

void MapLetterButton::setWarning(bool warning) {
  if (warning_ == warning) return;
  warning_ = warning;
  update();
}

QColor MapLetterButton::ink() const {
  if (warning_) return theme::color(theme::warning);
  if (active_) return Qt::white;
  return theme::color(theme::indigo);
}

void MapLetterButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF face(2, 1, 32, 32);
  // Light shadow (elevation 2).
  for (int i = 3; i >= 1; --i) {
    // Three faint layers overlap, so the shadow is darkest near the face; the widest spans x 0.5
    // to 35.5.
    QPainterPath shadow;
    shadow.addRoundedRect(face.translated(0, 1).adjusted(-i * 0.5, -i * 0.3, i * 0.5, i * 0.7), 8 + i * 0.5, 8 + i * 0.5);
    p.fillPath(shadow, theme::withAlpha(theme::ink, 10 / 255.0));
  }
  QColor background = Qt::white;
  QColor border = theme::color(theme::mapLine);
  if (warning_) {
    background = theme::color(theme::warningSoft);
    border = theme::color(theme::amber);
  } else if (active_) {
    background = theme::color(theme::indigo);
    border = background;
  }
  // Set after the shadow, so only face, border and letter fade.
  if (!isEnabled()) p.setOpacity(0.6);
  QPainterPath path;
  // The half-pixel inset keeps the 1 px border sharp and inside the face.
  path.addRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.fillPath(path, background);
  p.setPen(QPen(border, 1));
  p.drawPath(path);
  QFont f(QString::fromLatin1(theme::fontFamily));
  f.setPixelSize(14);
  f.setWeight(QFont::ExtraBold);
  p.setFont(f);
  p.setPen(ink());
  p.drawText(face, Qt::AlignCenter, text());
}
