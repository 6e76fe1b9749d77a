#include "features/interventions/notifications_panel.h"

#include "core/record_fields.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/intervention_tile.h"
#include "features/interventions/notification_texts.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace json = boost::json;
using notification_texts::nowOf;
using record_fields::text;
using theme::TextStyle;

NotificationsPanel::NotificationsPanel(InterventionAlerts& alerts, std::function<void(const json::object&)> onOpen,
                                       std::function<void()> onShowAll, std::function<void()> onClose, QWidget* parent)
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
  auto* close =
      new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"), [onClose] {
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
  error_ = new components::ErrorLine(
      QString(), [this] { alerts_.load(); }, true);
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
  auto* loading =
      components::makeLabel(QStringLiteral("Yükleniyor"), TextStyle::small, loader_, theme::color(theme::mutedInk));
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
  if (body == scroll_) body = scroll_->widget();
  // The entries' wrapped lines as high as they are at the panel's width, not at the width
  // a wrapping label guesses for its size hint.
  const QMargins m = layout()->contentsMargins();
  const int inner = width() - m.left() - m.right();
  const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(inner) : body->sizeHint().height();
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

void NotificationsPanel::paintEvent(QPaintEvent*) { theme::paintCard(*this); }
