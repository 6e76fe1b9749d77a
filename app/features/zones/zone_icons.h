#pragma once
// The small line icons of the zone screens (tools of the zone editor, rows of the zones
// page), drawn in one colour at any size.

#include <QColor>
#include <QIcon>
#include <QString>

namespace zone_icons {

// "hand", "pen", "plus_circle", "minus_circle", "sweep", "polyline", "gesture", "expand",
// "contract", "undo", "crop", "layers", "globe", "add_location", "check_circle", "map".
QIcon icon(const QString& name, const QColor& color, int size = 18);

}  // namespace zone_icons
