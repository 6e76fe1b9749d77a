#include "features/interventions/notification_toasts.h"

#include "core/record_fields.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notification_toast.h"
#include "kit/floating_place.h"

#include <QVBoxLayout>

namespace json = boost::json;
using record_fields::text;

NotificationToasts::NotificationToasts(InterventionAlerts& alerts, std::function<void(const json::object&)> onOpen,
                                       QWidget* parent)
    : QWidget(parent), alerts_(alerts), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("notification-toasts"));
  setAttribute(Qt::WA_TranslucentBackground);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(12, 0, 12, 12);
  column_->setSpacing(8);
  column_->setSizeConstraint(QLayout::SetFixedSize);
  connect(&alerts_, &InterventionAlerts::changed, this, &NotificationToasts::sync);
  // It keeps clear of the notice: it follows the notice as it comes, moves and grows.
  new floating_place::Keeper(
      this, [this] { place(); }, true);
  sync();
}

void NotificationToasts::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  // The column's margins hold the cards' shadows, and take presses as the cards do: the
  // column keeps clear of what lies around it as a whole, the cards 16 from the edge.
  const int margin = column_->contentsMargins().right();
  const QSize size = this->size();
  const QRect at = floating_place::toastSpot(
      host,
      [size, margin](const QRect& area) {
        return QRect(QPoint(area.right() + 1 - 16 + margin - size.width(), 60), size);
      },
      kCardWidth + 2 * 16, this);
  move(at.topLeft());
  floating_place::raise(this);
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
