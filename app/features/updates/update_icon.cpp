/*
 * Shows an icon centred in a fixed 36 px tile; set() changes the icon, its colour and the tile's
 * tone together so they stay matched.
 */
#include "features/updates/update_icon.h"

#include "kit/style_role.h"
#include "kit/theme.h"

#include <QLabel>

UpdateIcon::UpdateIcon(const QString& icon, Tone tone, QWidget* parent) : QLabel(parent) {
  setFixedSize(36, 36);
  setAlignment(Qt::AlignCenter);
  set(icon, tone);
}

void UpdateIcon::set(const QString& icon, Tone tone) {
  icon_ = icon;
  setPixmap(theme::iconPixmap(icon, theme::toneStrong(tone), 18));
  theme::setRole(this, "tone-tile");
  theme::setTone(this, tone);
}
