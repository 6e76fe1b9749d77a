/*
 * Builds a heading label in the overline style; the constructor sets its text through setOverline
 * too, so first and later texts get the same capitals.
 */
#include <QLabel>

#include "kit/overline.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"

namespace components {

using theme::TextStyle;

Overline::Overline(const QString& text, QMargins padding, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("overline"));
  setTextFormat(Qt::PlainText);
  theme::applyTextStyle(this, TextStyle::overline);
  setContentsMargins(padding);
  setOverline(text);
}

void Overline::setOverline(const QString& text) { setText(turkishCaps(text)); }

}  // namespace components
