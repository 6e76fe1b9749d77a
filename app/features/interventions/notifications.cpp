#include "features/interventions/notifications.h"

#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/interventions/intervention_alerts.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/count_badge.h"
#include "kit/error_line.h"
#include "kit/floating_place.h"
#include "kit/motion.h"
#include "kit/plain_text.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QAccessible>
#include <QGraphicsEffect>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace json = boost::json;
using theme::TextStyle;

namespace {

QString text(const json::object& item, std::string_view key) { return data::textOf(data::member(item, key)); }

// The texts of a row or a toast: the title, the details unless empty or the same as the
// title, and the caption with the age.
struct Texts {
  QString title;
  QString details;
  QString caption;
};

Texts textsOf(const json::object& item, const QDateTime& now) {
  Texts t;
  t.title = text(item, "title");
  const QString details = text(item, "details");
  if (!details.isEmpty() && details != t.title) t.details = details;
  t.caption = intervention_alerts::interventionCaption(item) + QStringLiteral(" · ") +
              components::agoLabel(text(item, "detectedAt"), now);
  return t;
}

// Long texts end in an ellipsis: one line for the title and caption, two for details.
void setElided(QLabel* label, const QString& full, int width, int lines) {
  label->setProperty("fullText", full);
  const QFontMetrics fm(label->font());
  QString shown = full;
  if (lines <= 1) {
    shown = fm.elidedText(full, Qt::ElideRight, width);
  } else if (fm.horizontalAdvance(full) > width * lines) {
    shown = fm.elidedText(full, Qt::ElideRight, width * lines - fm.averageCharWidth() * 4);
  }
  label->setText(shown);
  label->setToolTip(shown == full ? QString() : components::plainToolTip(full));
}

QLabel* plain(const QString& key, TextStyle style, QWidget* parent, QColor color = QColor()) {
  auto* label = components::makeLabel(QString(), style, parent, color);
  label->setObjectName(key);
  return label;
}

QDateTime nowOf(InterventionAlerts& alerts) { return alerts.workspace().clock().now(); }

}  // namespace

namespace notifications {

QColor priorityColor(const json::object& item) {
  const QString priority = text(item, "priority");
  if (priority == QLatin1String("CRITICAL")) return theme::color(theme::danger);
  if (priority == QLatin1String("HIGH")) return theme::color(theme::warning);
  return theme::color(theme::brand);
}

QString iconName(const json::object& item) {
  if (intervention_alerts::automaticDispatchExcluded(item)) return QStringLiteral("block");
  return text(item, "priority") == QLatin1String("CRITICAL") ? QStringLiteral("error") : QStringLiteral("warning");
}

QString buttonTooltip(int unread) {
  if (unread <= 0) return QStringLiteral("Bildirimler");
  return QStringLiteral("Bildirimler · %1 yeni").arg(unread);
}

}  // namespace notifications

// ---- NotificationsButton -------------------------------------------------------------------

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

// ---- InterventionTile ------------------------------------------------------------------------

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

// ---- NotificationsPanel ----------------------------------------------------------------------

NotificationsPanel::NotificationsPanel(InterventionAlerts& alerts,
                                       std::function<void(const json::object&)> onOpen,
                                       std::function<void()> onShowAll, std::function<void()> onClose,
                                       QWidget* parent)
    : QFrame(parent), alerts_(alerts), onOpen_(std::move(onOpen)) {
  setObjectName(QStringLiteral("notifications-panel"));
  setFixedWidth(400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  auto* header = new QWidget(this);
  header_ = header;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 12, 10, 12);
  headerRow->setSpacing(6);
  headerRow->addWidget(components::makeLabel(QStringLiteral("Bildirimler"), TextStyle::sectionTitle, header), 1);
  auto* all = components::makeButton(QStringLiteral("Tümünü Gör"), QStringLiteral("text"), header);
  all->setObjectName(QStringLiteral("notifications-all"));
  connect(all, &QPushButton::clicked, this, [onShowAll] {
    if (onShowAll) onShowAll();
  });
  headerRow->addWidget(all);
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                              [onClose] {
                                                if (onClose) onClose();
                                              });
  close->setObjectName(QStringLiteral("notifications-close"));
  headerRow->addWidget(close);
  layout->addWidget(header);
  auto* rule = new QFrame(this);
  rule->setFixedHeight(1);
  theme::setRole(rule, "rule");
  layout->addWidget(rule);

  auto* bodyBox = new QWidget(this);
  body_ = new QStackedLayout(bodyBox);
  error_ = new components::ErrorLine(QString(), [this] { alerts_.load(); }, true);
  error_->setObjectName(QStringLiteral("notifications-error"));
  body_->addWidget(error_);
  empty_ = new QWidget;
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->setContentsMargins(16, 32, 16, 32);
  auto* emptyText = components::makeLabel(QStringLiteral("Yeni bildirim yok."), TextStyle::body, empty_,
                                          theme::color(theme::mutedInk));
  emptyText->setObjectName(QStringLiteral("notifications-empty"));
  emptyText->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyText);
  body_->addWidget(empty_);
  loader_ = new QWidget;
  auto* loaderLayout = new QVBoxLayout(loader_);
  loaderLayout->setContentsMargins(16, 28, 16, 28);
  loaderLayout->addWidget(new velmora_loader::VelmoraLoadingView(40));
  auto* loading = components::makeLabel(QStringLiteral("Yükleniyor"), TextStyle::small, loader_,
                                        theme::color(theme::mutedInk));
  loading->setAlignment(Qt::AlignCenter);
  loaderLayout->addWidget(loading);
  loader_->setObjectName(QStringLiteral("notifications-loading"));
  body_->addWidget(loader_);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("notifications-list"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* listBox = new QWidget;
  listBox->setAutoFillBackground(true);
  QPalette white = listBox->palette();
  white.setColor(QPalette::Window, theme::color(theme::white));
  listBox->setPalette(white);
  list_ = new QVBoxLayout(listBox);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  list_->addStretch();
  scroll_->setWidget(listBox);
  body_->addWidget(scroll_);
  layout->addWidget(bodyBox, 1);

  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 6);
  shadow->setColor(theme::withAlpha(theme::ink, 0.14));
  setGraphicsEffect(shadow);
  connect(&alerts_, &InterventionAlerts::changed, this, &NotificationsPanel::sync);
  sync();
}

QList<InterventionTile*> NotificationsPanel::tiles() const { return order_; }

int NotificationsPanel::naturalHeight() const {
  QWidget* body = body_->currentWidget();
  const int bodyHeight = body == scroll_ ? scroll_->widget()->sizeHint().height() : body->sizeHint().height();
  const QMargins m = layout()->contentsMargins();
  return m.top() + header_->sizeHint().height() + 1 + bodyHeight + m.bottom();
}

void NotificationsPanel::sync() {
  const bool loaded = alerts_.loaded();
  if (!loaded && !alerts_.error().isEmpty()) {
    error_->setMessage(alerts_.error());
    body_->setCurrentWidget(error_);
    return;
  }
  if (!loaded) {
    body_->setCurrentWidget(loader_);
    return;
  }
  if (alerts_.items().empty()) {
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentWidget(scroll_);
  }
  // The rows follow the items in place: kept by id, new ones added, gone ones removed.
  const QDateTime now = nowOf(alerts_);
  QHash<QString, InterventionTile*> next;
  QList<InterventionTile*> order;
  for (const auto& item : alerts_.items()) {
    const QString id = text(item, "id");
    InterventionTile* tile = tiles_.take(id);
    const bool unread = alerts_.isUnread(item);
    if (tile) {
      tile->set(item, unread, now);
    } else {
      tile = new InterventionTile(item, unread, now, [this](const json::object& tapped) {
        if (onOpen_) onOpen_(tapped);
      });
    }
    next.insert(id, tile);
    order.append(tile);
  }
  for (InterventionTile* gone : std::as_const(tiles_)) gone->deleteLater();
  tiles_ = next;
  for (int i = 0; i < order.size(); ++i) {
    list_->removeWidget(order[i]);
    list_->insertWidget(i, order[i]);
  }
  order_ = order;
  for (InterventionTile* tile : std::as_const(order_)) tile->show();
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

// ---- NotificationToasts ----------------------------------------------------------------------

NotificationToasts::NotificationToasts(InterventionAlerts& alerts,
                                       std::function<void(const json::object&)> onOpen, QWidget* parent)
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
    return floating_place::spotFor(
        host,
        [size, margin](const QRect& area) {
          return QRect(QPoint(area.right() + 1 - 16 + margin - size.width(), 60), size);
        },
        false, least);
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

// ---- NotificationToast -----------------------------------------------------------------------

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
  caption_ = plain(QStringLiteral("notification-toast-caption"), TextStyle::small, open_,
                   theme::color(theme::faintInk));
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
