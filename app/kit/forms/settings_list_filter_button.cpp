/*
 * A push button that reports clicks through a callback and shows the number of active filters. A
 * click does not flip the open flag: the look changes only when set is called with new values.
 */
#include "kit/forms/settings_list_filter_button.h"

#include "kit/style_role.h"
#include "kit/theme.h"

SettingsListFilterButton::SettingsListFilterButton(const QString& keyPrefix, int activeCount, bool open,
                                                   std::function<void()> onPressed, QWidget* parent)
    : QPushButton(parent) {
  setObjectName(keyPrefix + QStringLiteral("-filter-toggle"));
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::TextStyle::button));
  setFixedHeight(36);
  connect(this, &QPushButton::clicked, this, [onPressed] {
    if (onPressed) onPressed();
  });
  set(activeCount, open);
}

void SettingsListFilterButton::set(int activeCount, bool open) {
  // Either condition is enough: set(0, true) is highlighted and reads Filtre, set(3, false) is
  // highlighted and reads Filtre · 3.
  highlighted_ = activeCount > 0 || open;
  setText(activeCount > 0 ? QStringLiteral("Filtre · %1").arg(activeCount) : QStringLiteral("Filtre"));
  const QRgb ink = highlighted_ ? theme::brand : theme::ink;
  setIcon(theme::icon(QStringLiteral("filter"), theme::color(ink)));
  theme::setRole(this, "filter");
  theme::setStyleProperty(this, "on", highlighted_);
}
