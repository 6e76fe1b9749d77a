#include "features/interventions/intervention_tile.h"

#include "core/record_fields.h"
#include "features/interventions/notification_texts.h"
#include "features/interventions/notifications.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace json = boost::json;
using notification_texts::plain;
using notification_texts::setElided;
using notification_texts::Texts;
using notification_texts::textsOf;
using record_fields::text;
using theme::TextStyle;

InterventionTile::InterventionTile(const json::object& item, bool unread, const QDateTime& now,
                                   std::function<void(const json::object&)> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  iconLabel_ = new QLabel(this);
  iconLabel_->setFixedSize(18, 18);
  row->addWidget(iconLabel_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  title_ = plain(QStringLiteral("notification-title"), TextStyle::bodyStrong, this);
  details_ = plain(QStringLiteral("notification-details"), TextStyle::body, this, theme::color(theme::mutedInk));
  details_->setWordWrap(true);
  caption_ = plain(QStringLiteral("notification-caption"), TextStyle::small, this, theme::color(theme::faintInk));
  column->addWidget(title_);
  column->addWidget(details_);
  column->addWidget(caption_);
  row->addLayout(column, 1);
  row->addSpacing(10);
  set(item, unread, now);
}

void InterventionTile::set(const json::object& item, bool unread, const QDateTime& now) {
  item_ = item;
  unread_ = unread;
  setObjectName(QStringLiteral("notification-") + text(item, "id"));
  icon_ = notifications::iconName(item);
  iconLabel_->setPixmap(theme::iconPixmap(icon_, notifications::priorityColor(item), 18));
  const Texts t = textsOf(item, now);
  const int width = 400 - 16 - 18 - 12 - 16 - 20;
  setElided(title_, t.title, width, 1);
  setElided(details_, t.details, width, 2);
  details_->setVisible(!t.details.isEmpty());
  setElided(caption_, t.caption, width, 1);
  update();
}

QString InterventionTile::titleText() const { return title_->property("fullText").toString(); }
QString InterventionTile::detailsText() const {
  return details_->isHidden() ? QString() : details_->property("fullText").toString();
}
QString InterventionTile::captionText() const { return caption_->property("fullText").toString(); }

void InterventionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), theme::color(unread_ ? theme::pageBackground : theme::white));
  if (underMouse()) p.fillRect(rect(), theme::withAlpha(theme::ink, 0.03));
  p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
  if (unread_) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(theme::danger));
    p.drawEllipse(QRectF(width() - 16 - 7, 18, 7, 7));
  }
}

void InterventionTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
    const json::object item = item_;
    onTap_(item);
  }
}
