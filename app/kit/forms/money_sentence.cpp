#include "kit/forms/money_sentence.h"

#include "kit/forms/statement_parts.h"
#include "kit/theme.h"

using theme::TextStyle;

MoneySentence::MoneySentence(const QString& key, const QString& text, Tone tone, TextStyle style, QWidget* parent)
    : QLabel(parent), style_(style) {
  setObjectName(key);
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  theme::applyTextStyle(this, style_);
  set(text, tone);
}

// The font stays as made (a card may have sized it); only the text and its ink change.
void MoneySentence::set(const QString& text, Tone tone) {
  setText(text);
  const QColor ink = statement_parts::toneInk(tone);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ink);
  p.setColor(QPalette::Text, ink);
  setPalette(p);
}
