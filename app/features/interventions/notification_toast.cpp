#include "features/interventions/notification_toast.h"

#include "core/clock.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notification_texts.h"
#include "features/interventions/notifications.h"
#include "kit/app_icon_button.h"
#include "kit/motion.h"
#include "kit/theme.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace json = boost::json;
using notification_texts::nowOf;
using notification_texts::plain;
using notification_texts::setElided;
using notification_texts::Texts;
using notification_texts::textsOf;
using record_fields::text;
using theme::TextStyle;

NotificationToast::NotificationToast(const json::object& item, InterventionAlerts& alerts,
                                     std::function<void(const json::object&)> onOpen, QWidget* parent)
    : QFrame(parent), alerts_(alerts), onOpen_(std::move(onOpen)) {
  setFixedWidth(NotificationToasts::kCardWidth);
  setAttribute(Qt::WA_Hover);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(4, 0, 6, 0);
  outer->setSpacing(0);
  open_ = new QWidget(this);
  open_->setCursor(Qt::PointingHandCursor);
  open_->installEventFilter(this);
  auto* row = new QHBoxLayout(open_);
  row->setContentsMargins(12, 12, 4, 12);
  row->setSpacing(10);
  iconLabel_ = new QLabel(open_);
  iconLabel_->setFixedSize(18, 18);
  row->addWidget(iconLabel_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  title_ = plain(QStringLiteral("notification-toast-title"), TextStyle::bodyStrong, open_);
  details_ = plain(QStringLiteral("notification-toast-details"), TextStyle::body, open_, theme::color(theme::mutedInk));
  details_->setWordWrap(true);
  caption_ =
      plain(QStringLiteral("notification-toast-caption"), TextStyle::small, open_, theme::color(theme::faintInk));
  column->addWidget(title_);
  column->addWidget(details_);
  column->addWidget(caption_);
  row->addLayout(column, 1);
  outer->addWidget(open_, 1);
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), std::nullopt, {},
                                              QColor(), 28, this);
  close->setObjectName(QStringLiteral("notification-toast-close"));
  close->setOnPressed([this] { alerts_.dismiss(id()); });
  outer->addWidget(close, 0, Qt::AlignTop);
  outer->setContentsMargins(4, 6, 6, 0);
  set(item);
  setAccessibleName(title_->text());
  appear();
}

QString NotificationToast::id() const { return text(item_, "id"); }

void NotificationToast::setCardWidth(int width) {
  if (width == width_) return;
  width_ = width;
  setFixedWidth(width);
  set(item_);
}

void NotificationToast::set(const json::object& item) {
  item_ = item;
  const QString key = text(item, "id");
  setObjectName(QStringLiteral("notification-toast-") + key);
  open_->setObjectName(QStringLiteral("notification-toast-open-") + key);
  if (auto* close = findChild<components::AppIconButton*>(QString(), Qt::FindDirectChildrenOnly)) {
    close->setObjectName(QStringLiteral("notification-toast-close-") + key);
  }
  iconLabel_->setPixmap(theme::iconPixmap(notifications::iconName(item), notifications::priorityColor(item), 18));
  const Texts t = textsOf(item, nowOf(alerts_));
  const int width = width_ - 4 - 12 - 18 - 10 - 4 - 28 - 6;
  setElided(title_, t.title, width, 1);
  setElided(details_, t.details, width, 2);
  details_->setVisible(!t.details.isEmpty());
  setElided(caption_, t.caption, width, 1);
  update();
}

namespace {

// Draws the card faded and lifted by a few pixels while it comes in; the card itself keeps
// its place, so the stack's spacing never changes.
class ArrivalEffect : public QGraphicsEffect {
 public:
  ArrivalEffect(int lift, QObject* parent) : QGraphicsEffect(parent), lift_(lift) {}
  void setProgress(double t) {
    progress_ = std::clamp(t, 0.0, 1.0);
    update();
  }
  QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, -lift_, 0, 0); }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
    painter->save();
    painter->setOpacity(progress_);
    painter->drawPixmap(offset - QPoint(0, int(std::lround(lift_ * (1.0 - progress_)))), picture);
    painter->restore();
  }

 private:
  int lift_;
  double progress_ = 0.0;
};

}  // namespace

void NotificationToast::appear() {
  // Fades in over 180 ms while sliding down from 12 px above its place; then the card's shadow.
  auto* arrival = new ArrivalEffect(12, this);
  setGraphicsEffect(arrival);
  auto* tween = new motion::Tween(this, alerts_.workspace().clock(), 0.0);
  connect(tween, &motion::Tween::stepped, arrival, [arrival](double v) { arrival->setProgress(v); });
  QPointer<NotificationToast> self(this);
  tween->animateTo(1.0, 180, [self, tween] {
    if (!self) return;
    auto* shadow = new QGraphicsDropShadowEffect(self);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    shadow->setColor(theme::withAlpha(theme::ink, 0.12));
    self->setGraphicsEffect(shadow);
    tween->deleteLater();
  });
  QAccessibleEvent event(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

void NotificationToast::enterEvent(QEnterEvent* event) {
  alerts_.hold(id());
  QFrame::enterEvent(event);
}

void NotificationToast::leaveEvent(QEvent* event) {
  alerts_.release(id());
  QFrame::leaveEvent(event);
}

bool NotificationToast::eventFilter(QObject* watched, QEvent* event) {
  if (watched == open_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && open_->rect().contains(mouse->position().toPoint())) {
      const json::object item = item_;
      if (onOpen_) onOpen_(item);
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void NotificationToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 12, 12);
  p.fillPath(path, theme::color(theme::white));
  p.save();
  p.setClipPath(path);
  p.fillRect(QRectF(box.left(), box.top(), 4, box.height()), notifications::priorityColor(item_));
  p.restore();
  p.setPen(theme::color(theme::line));
  p.drawPath(path);
}
