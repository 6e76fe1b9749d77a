#include "features/interventions/notification_toasts.h"

#include "core/record_fields.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notification_toast.h"
#include "kit/floating_place.h"

#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;
using record_fields::text;

NotificationToasts::NotificationToasts(InterventionAlerts& alerts, std::function<void(const json::object&)> onOpen,
                                       QWidget* parent)
    : QWidget(parent), alerts_(alerts), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("notification-toasts"));
  setAttribute(Qt::WA_TranslucentBackground);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(12, 0, 12, 16);
  column_->setSpacing(8);
  column_->setSizeConstraint(QLayout::SetFixedSize);
  connect(&alerts_, &InterventionAlerts::changed, this, &NotificationToasts::sync);
  new floating_place::Keeper(this, [this] { place(); });
  sync();
}

void NotificationToasts::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  // The column's side margins hold the cards' shadows: the cards stand 16 from the edge.
  const int margin = column_->contentsMargins().right();
  const int least = kLeastCardWidth + 2 * 16;
  cardWidth_ =
      std::clamp(floating_place::freeArea(host, least).width() - 2 * 16, int(kLeastCardWidth), int(kCardWidth));
  for (NotificationToast* card : std::as_const(order_)) card->setCardWidth(cardWidth_);
  const auto spot = [&](bool stacked) {
    stack(stacked);
    const QSize size = this->size();
    return floating_place::toastSpot(
        host,
        [size, margin](const QRect& area) {
          return QRect(QPoint(area.right() + 1 - 16 + margin - size.width(), 60), size);
        },
        least);
  };
  QRect at = spot(false);
  // Where the column finds no room clear of the controls, the cards stand stacked.
  if (order_.size() > 1 && floating_place::coversControls(host, at)) {
    const QRect stacked = spot(true);
    if (floating_place::coversControls(host, stacked))
      at = spot(false);
    else
      at = stacked;
  }
  move(at.topLeft());
  floating_place::raise(this);
}

void NotificationToasts::stack(bool stacked) {
  // Stacked, the first card stands on top and each next one under the one before it, lower
  // by a few pixels, so only its lowest edge shows.
  column_->setEnabled(!stacked);
  if (!stacked) {
    column_->invalidate();
    column_->activate();
    adjustSize();
    return;
  }
  const QMargins m = column_->contentsMargins();
  int tallest = 0;
  for (qsizetype i = 0; i < order_.size(); ++i) {
    NotificationToast* card = order_[i];
    const int height = card->hasHeightForWidth() ? card->heightForWidth(cardWidth_) : card->sizeHint().height();
    card->setGeometry(m.left(), m.top() + int(i) * kStackPeek, cardWidth_, height);
    tallest = std::max(tallest, int(i) * kStackPeek + height);
  }
  for (qsizetype i = order_.size() - 1; i >= 0; --i) order_[i]->raise();
  setFixedSize(m.left() + cardWidth_ + m.right(), m.top() + tallest + m.bottom());
}

void NotificationToasts::sync() {
  QHash<QString, NotificationToast*> next;
  QList<NotificationToast*> order;
  for (const auto& item : alerts_.toasts()) {
    const QString id = text(item, "id");
    NotificationToast* card = cards_.take(id);
    if (card) {
      card->set(item);
    } else {
      card = new NotificationToast(item, alerts_, onOpen_, this);
      card->setCardWidth(cardWidth_);
    }
    next.insert(id, card);
    order.append(card);
  }
  for (NotificationToast* gone : std::as_const(cards_)) {
    column_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  cards_ = next;
  for (int i = 0; i < order.size(); ++i) {
    column_->removeWidget(order[i]);
    column_->insertWidget(i, order[i], 0, Qt::AlignRight);
    order[i]->show();
  }
  order_ = order;
  adjustSize();
  emit resized();
}
