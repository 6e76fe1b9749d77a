/*
 * Turns theme colours into the constants of the order lists and builds labels styled with them.
 * Restyling first compares with what the widget already has, so a repeated call with the same
 * values changes nothing. An elided label keeps its full text apart from the shown one and cuts it
 * afresh when the width or the text changes.
 */
#include "features/orders/order_row_style.h"

#include "kit/theme.h"

#include <algorithm>

namespace order_row_style {

const QColor kSelection = theme::color(theme::indigo);
const QColor kDanger = theme::color(theme::alert);
const QColor kSuccess = theme::color(theme::positive);
const QColor kWarning = theme::color(theme::amber);
const QColor kNeutral = theme::color(theme::listMutedInk);
const QColor kBrandGreen = theme::color(theme::teal);

QColor toneColor(TimingTone tone) {
  switch (tone) {
    case TimingTone::success: return kSuccess;
    case TimingTone::warning: return kWarning;
    case TimingTone::danger: return kDanger;
    default: return kNeutral;
  }
}

QLabel* oneLine(const QString& text, QWidget* parent, QColor color, int px, int weight) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
  l->setText(text);
  // With an ignored width and a minimum of 0, a layout may squeeze the label below the width of
  // its text.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setMinimumWidth(0);
  return l;
}

void setSheet(QWidget* w, const QString& sheet) {
  if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

void styleText(QLabel* l, QColor color, int px, int weight, bool underline) {
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  f.setUnderline(underline);
  if (f != l->font()) l->setFont(f);
  setSheet(l, QStringLiteral("color:%1;").arg(color.name()));
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setToolTip(QString());
  QLabel::setText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  if (text == full_) return;
  full_ = text;
  elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
  elide();
  QLabel::resizeEvent(e);
}

// Cuts from `full_`, not from the text on show, so a label that grows again gets its letters back.
// The ignored width policy keeps the shorter text from changing the width it was cut for.
void ElidedLabel::elide() { QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }

ElidedLabel* elided(const QString& text, QWidget* parent, QColor color, int px, int weight, bool underline) {
  auto* l = new ElidedLabel(text, parent);
  styleText(l, color, px, weight, underline);
  return l;
}

}  // namespace order_row_style
