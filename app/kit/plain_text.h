#pragma once
// Outside text shown as plain text: labels, tooltips and the program-wide guard.

#include <QLabel>
#include <QWidget>

#include "kit/theme.h"

class QApplication;

namespace components {

// A label that shows outside text as plain text in one of the theme's styles.
QLabel* makeLabel(const QString& text, theme::TextStyle style, QWidget* parent = nullptr, QColor color = QColor());

// A tooltip showing outside text as plain text (line breaks kept).
QString plainToolTip(const QString& text);
// The program-wide guard of outside text: every label left to guess its format shows its
// text as plain text (a label meant for markup says Qt::RichText), and every tooltip not
// already made by plainToolTip shows as plain text. Installed once on the application.
void installPlainTextGuard(QApplication& app);

}  // namespace components
