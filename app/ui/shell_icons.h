#pragma once
// The icons of the main window's frame (rail, top bar, palette, gate), drawn from
// line-art kept in the program and tinted in one colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace shell_icons {

// A known name gives its drawing; any other name falls back to the theme's icon set.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 0);
QIcon icon(const QString& name, const QColor& color, int size = 18);
bool has(const QString& name);

}  // namespace shell_icons
