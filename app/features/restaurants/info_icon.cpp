/*
 * Sets up a fixed-size label once in its constructor: a centred icon in the brand colour, with a
 * style role for the rest of its look.
 */
#include "features/restaurants/info_icon.h"

#include "kit/style_role.h"
#include "kit/theme.h"

namespace restaurant_detail {

InfoIcon::InfoIcon(const QString& icon, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("info-icon"));
  setFixedSize(30, 30);
  setAlignment(Qt::AlignCenter);
  setPixmap(theme::iconPixmap(icon, theme::color(theme::brand), 16));
  theme::setRole(this, "small-tile");
}

}  // namespace restaurant_detail
