/*
 * Builds a fixed-size icon button whose action, tooltip and icon can each be replaced later: the
 * constructor runs the same setters that owners call afterwards, and a click runs whatever action
 * is stored at that moment.
 */
#include "kit/app_icon_button.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

namespace components {

AppIconButton::AppIconButton(const QString& icon, const QString& tooltip, std::optional<QString> shortcut,
                             std::function<void()> onPressed, QColor color, int size, QWidget* parent)
    : QToolButton(parent), iconName_(icon), color_(color) {
  setFixedSize(size, size);
  setIconSize(QSize(theme::iconSize, theme::iconSize));
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  // The members already equal these arguments, so only the still-null icon keeps setIconName from
  // returning early without drawing.
  setIconName(icon, color);
  setTooltipText(tooltip, shortcut);
  connect(this, &QToolButton::clicked, this, [this] {
    if (onPressed_) onPressed_();
  });
  setOnPressed(std::move(onPressed));
}

QString AppIconButton::tooltipFor(const QString& tooltip, const std::optional<QString>& shortcut) {
  if (!shortcut || shortcut->isEmpty()) return tooltip;
  return tooltip + QStringLiteral(" · ") + *shortcut;
}

void AppIconButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  // An empty function also disables the button.
  setEnabled(static_cast<bool>(onPressed_));
  setCursor(onPressed_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AppIconButton::setTooltipText(const QString& tooltip, std::optional<QString> shortcut) {
  // Tooltip "Yenile" with shortcut "F5" shows as "Yenile · F5", while the accessible name stays
  // "Yenile".
  const QString text = plainToolTip(tooltipFor(tooltip, shortcut));
  if (toolTip() != text) setToolTip(text);
  if (accessibleName() != tooltip) setAccessibleName(tooltip);
}

void AppIconButton::setIconName(const QString& icon, QColor color) {
  // the same icon again is not drawn anew (an owner's sync sets it each time)
  if (!icon.isEmpty() && icon == iconName_ && color == color_ && !this->icon().isNull()) return;
  iconName_ = icon;
  color_ = color;
  // An invalid colour is stored as given but drawn in the muted ink.
  setIcon(theme::icon(icon, color.isValid() ? color : theme::color(theme::mutedInk), theme::iconSize));
}

}  // namespace components
