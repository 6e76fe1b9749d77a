/*
 * Works out a pill's text and tone from a status code, unless the caller gives them, and draws it.
 * The widget and other painted views share the static paint(), so both look the same; sizeHint()
 * has to agree with its measures.
 */
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/data.h"
#include "kit/status_pill.h"

namespace components {

using theme::TextStyle;

namespace {

void elidedText(QPainter& p, const QRectF& r, const QString& text, int flags) {
  const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(std::floor(r.width())));
  p.drawText(r, flags | Qt::TextSingleLine, shown);
}

}  // namespace

StatusPill::StatusPill(const QString& code, std::optional<QString> label, std::optional<Tone> tone, QWidget* parent)
    : QWidget(parent) {
  // The same font as in paint(), so that sizeHint() measures the text as it is drawn.
  setFont(theme::font(TextStyle::label));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  set(code, std::move(label), tone);
}

void StatusPill::set(const QString& code, std::optional<QString> label, std::optional<Tone> tone) {
  text_ = label ? *label : data::label(code);
  tone_ = tone ? *tone : statusTone(code);
  setAccessibleName(text_);
  updateGeometry();
  update();
}

QSize StatusPill::sizeHint() const {
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
  // Left margin 8, dot 6, gap 6, text, right margin 8: a text 40.3 wide is rounded up to 41 and
  // gives 69.
  return QSize(8 + 6 + 6 + textWidth + 8, 22);
}

QSize StatusPill::minimumSizeHint() const { return QSize(8 + 6 + 6 + 16 + 8, 22); }

QRectF StatusPill::paint(QPainter& p, const QRectF& area, const QString& text, Tone tone) {
  // The painter may be the caller's, so its pen, brush and font are restored at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QFont f = theme::font(TextStyle::label);
  const double full = 28 + QFontMetricsF(f).horizontalAdvance(text);
  // In an area 50 wide, a text of 40 needs 68, so the box stops at 50 and leaves 22 for the
  // shortened text.
  const QRectF box(area.left(), area.top() + (area.height() - 22) / 2.0, std::min(area.width(), std::ceil(full)), 22);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::toneSoft(tone));
  p.drawRoundedRect(box, 6, 6);
  const QColor strong = theme::toneStrong(tone);
  p.setBrush(strong);
  p.drawEllipse(QPointF(box.left() + 8 + 3, box.center().y()), 3, 3);
  p.setPen(strong);
  p.setFont(f);
  elidedText(p, QRectF(box.left() + 20, box.top(), box.width() - 28, box.height()), text,
             Qt::AlignVCenter | Qt::AlignLeft);
  p.restore();
  return box;
}

void StatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()), text_, tone_);
}

}  // namespace components
