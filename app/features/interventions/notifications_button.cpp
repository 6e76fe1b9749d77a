#include "features/interventions/notifications_button.h"

#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notifications.h"
#include "kit/count_badge.h"
#include "kit/style_role.h"
#include "kit/theme.h"

using theme::TextStyle;

NotificationsButton::NotificationsButton(InterventionAlerts& alerts, std::function<void()> onTap, QWidget* parent)
    : QToolButton(parent), alerts_(alerts), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("notifications-toggle"));
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(TextStyle::label));
  badge_ = new components::CountBadge(0, Tone::danger, /*showZero=*/false, /*muted=*/false, this);
  badge_->setObjectName(QStringLiteral("notifications-badge"));
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(this, &QToolButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
  connect(&alerts_, &InterventionAlerts::changed, this, &NotificationsButton::sync);
  sync();
}

void NotificationsButton::setOpen(bool open) {
  if (open_ == open) return;
  open_ = open;
  sync();
}

void NotificationsButton::setCompact(bool compact) {
  if (compact_ == compact) return;
  compact_ = compact;
  sync();
}

void NotificationsButton::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  badge_->move(width() - badge_->width() - 2, 1);
}

void NotificationsButton::sync() {
  const int unread = alerts_.unread();
  setIcon(theme::icon(unread > 0 ? QStringLiteral("bell_ring") : QStringLiteral("bell"),
                      theme::color(open_ ? theme::brand : theme::mutedInk)));
  setToolButtonStyle(compact_ ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  setText(compact_ ? QString() : QStringLiteral("Bildirimler"));
  setToolTip(notifications::buttonTooltip(unread));
  theme::setRole(this, "bell");
  theme::setStyleProperty(this, "open", open_);
  theme::setStyleProperty(this, "unread", unread > 0);
  badge_->setCount(unread);
  badge_->adjustSize();
  badge_->move(width() - badge_->width() - 2, 1);
  badge_->raise();
}
