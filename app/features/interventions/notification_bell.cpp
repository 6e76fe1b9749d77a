#include "features/interventions/notification_bell.h"

#include "features/interventions/intervention_alerts.h"
#include "kit/components.h"
#include "kit/side_panel.h"
#include "kit/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

NotificationsButton::NotificationsButton(InterventionAlerts& alerts, bool open, bool compact,
                                         std::function<void()> onTap, QWidget* parent)
    : QToolButton(parent), alerts_(alerts), open_(open), compact_(compact), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("notifications-button"));
  setCursor(Qt::PointingHandCursor);
  setIcon(theme::icon(QStringLiteral("bell"), theme::color(theme::mutedInk)));
  setToolTip(QStringLiteral("Bildirimler"));
  badge_ = new components::CountBadge(0, Tone::danger, false, false, this);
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

void NotificationsButton::sync() {
  setToolButtonStyle(compact_ ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  setText(compact_ ? QString() : QStringLiteral("Bildirimler"));
  setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 4px 10px; "
                               "background: %2; color: %3; min-height: 22px; }")
                    .arg(theme::css(open_ ? theme::brand : theme::strongLine),
                         theme::css(open_ ? theme::brandSoft : theme::white),
                         theme::css(open_ ? theme::brandDeep : theme::ink)));
  badge_->setCount(alerts_.unread());
  badge_->adjustSize();
  badge_->move(width() - badge_->width() - 2, 0);
}

NotificationsPanel::NotificationsPanel(InterventionAlerts& alerts, std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), alerts_(alerts), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("notifications-panel"));
  setFixedWidth(400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                              [this] {
                                                if (onClose_) onClose_();
                                              });
  layout->addWidget(new PanelHeader(QStringLiteral("Bildirimler"), QString(), nullptr, QString(), {close}));
  layout->addWidget(new components::EmptyState(QStringLiteral("Bildirimler"), QString(), QStringLiteral("inbox")), 1);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 6);
  shadow->setColor(theme::withAlpha(theme::ink, 0.14));
  setGraphicsEffect(shadow);
}

void NotificationsPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, theme::color(theme::white));
  p.setPen(theme::color(theme::line));
  p.drawPath(path);
}
