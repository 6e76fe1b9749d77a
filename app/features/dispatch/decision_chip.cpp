/*
 * Draws one line of text centred on a rounded background, the chip's tone choosing the soft fill
 * and the strong text colour.
 */
#include "features/dispatch/decision_chip.h"

#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace dispatch_decision;

namespace {

Tone toneOf(DispatchDecisionTone tone) {
  switch (tone) {
    case DispatchDecisionTone::good: return Tone::success;
    case DispatchDecisionTone::early: return Tone::warning;
    case DispatchDecisionTone::bad: return Tone::danger;
  }
  return Tone::neutral;
}

}  // namespace

DecisionChip::DecisionChip(const DispatchDecisionChip& chip, QWidget* parent) : QWidget(parent), chip_(chip) {
  // Set on the widget so that sizeHint() measures the same font paintEvent() draws with.
  setFont(theme::font(theme::TextStyle::small, 600));
  setAccessibleName(chip.chipText);
}

// The extra pixels are the padding around the centred text: 7 on the left and right, 2 above and
// below.
QSize DecisionChip::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(chip_.chipText) + 14, fm.height() + 4};
}

void DecisionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tone tone = toneOf(chip_.tone);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(path, theme::toneSoft(tone));
  p.setPen(theme::toneStrong(tone));
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, chip_.chipText);
}
