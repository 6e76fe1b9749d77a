/*
 * Creates the strong-styled label that opens a settings row and names it setting-label, the same
 * name on each.
 */
#include "kit/forms/setting_rows.h"

#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QLabel>

namespace setting_rows {

QLabel* boldLabel(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, theme::TextStyle::bodyStrong, parent);
  label->setObjectName(QStringLiteral("setting-label"));
  return label;
}

}  // namespace setting_rows
