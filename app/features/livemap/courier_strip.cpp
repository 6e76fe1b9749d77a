#include "features/livemap/courier_strip.h"

#include "core/clock.h"
#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/live_rules.h"
#include "features/livemap/live_view.h"
#include "features/map/courier_appearance.h"
#include "features/map/map_presentation.h"
#include "features/map/map_tokens.h"
#include "kit/components.h"
#include "kit/figure_label.h"
#include "kit/sized_font.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

// ---- one icon ------------------------------------------------------------------------

CourierStripIcon::CourierStripIcon(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setFixedSize(76, 86);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

namespace {

// The rendered tokens by their look: couriers of one look share one image.
QImage sharedToken(const QString& key, const CourierMapToken& token) {
  static QHash<QString, QImage> made;
  if (auto it = made.constFind(key); it != made.cend()) return *it;
  if (made.size() > 512) made.clear();
  return *made.insert(key, token.render(3.6));
}

// The courier member of an order that is not delivered or cancelled (none when it has
// none), read in one pass over its members.
const boost::json::value* activeCourierOf(const boost::json::object& order) {
  const boost::json::value *status = nullptr, *courier = nullptr;
  for (const auto& member : order) {
    const std::string_view key = member.key();
    if (key.size() == 6 && key == "status") status = &member.value();
    else if (key.size() == 15 && key == "activeCourierId") courier = &member.value();
    if (status && courier) break;  // a key is listed once
  }
  if (!courier || courier->is_null()) return nullptr;
  if (const auto* s = status ? status->if_string() : nullptr; s && (*s == "DELIVERED" || *s == "CANCELLED"))
    return nullptr;
  return courier;
}

}  // namespace

bool CourierStripIcon::set(const boost::json::object& courier, quint64 revision, const boost::json::object& center,
                           quint64 centerSerial, int load, long long capacity, long long unread, const QDateTime& now,
                           bool selected, bool fixesMoved) {
  // The same courier content, location and counts show the same icon until its
  // location's age turns.
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const Made made{revision, centerSerial, load, capacity, unread, selected};
  // the fix time is read only when a live fix may have moved it or the record changed
  const bool same = made_ == made && nowMs >= madeAtMs_ && nowMs < ageTurnsAtMs_;
  if (same && !fixesMoved) return false;
  const boost::json::value& fixedAt = data::member(data::member(courier, "currentLocation"), "recordedAt");
  if (same && fixedAt_ == fixedAt) return false;
  // The picture follows the centre's settings, the load, the counts and whether the
  // courier is finishing the shift: a courier that only moved keeps it.
  const Look look{centerSerial, load, unread, selected, map_presentation::finishingShift(courier)};
  if (look_ != look) {
    look_ = look;
    CourierMapToken token;
    token.metrics = MapMetrics{MapDetail::street};
    token.appearance = CourierAppearance::from(center, courier, load);
    token.packageCount = load;
    token.unreadCount = unread;
    token.grown = selected;
    token.growth = 1;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(token.appearance.color.name(), QString::number(token.appearance.opacity))
                            .arg(load)
                            .arg(unread)
                            .arg(selected);
    if (key != key_) {
      key_ = key;
      token_ = sharedToken(key, token);
    }
  }
  const QString name = data::textOf(data::member(courier, "fullName"));
  label_ = map_presentation::courierMapLabel(name);
  state_ = live::stripStateText(courier, load, capacity);
  const bool offline = data::textOf(data::member(courier, "availability")) == QLatin1String("OFFLINE");
  const live::LocationAge age = live::locationAge(courier, now);
  amber_ = !offline && age != live::LocationAge::fresh;
  dimmed_ = offline;
  selected_ = selected;
  const QString tip = components::plainToolTip(live::stripTooltip(courier, load, capacity, unread, now));
  if (toolTip() != tip) setToolTip(tip);
  if (accessibleName() != name) setAccessibleName(name);
  // a fresh location turns stale five minutes after it was recorded
  ageTurnsAtMs_ = std::numeric_limits<qint64>::max();
  if (age == live::LocationAge::fresh) {
    if (const auto at = data::isoInstantMs(fixedAt)) ageTurnsAtMs_ = *at + 300 * 1000 + 1;
  }
  made_ = made;
  madeAtMs_ = nowMs;
  fixedAt_ = boost::json::value(fixedAt, boost::json::storage_ptr());
  updateIfSeen();
  return true;
}

// An icon scrolled out of the strip is drawn afresh when it scrolls in, so only icons in
// view are marked for repaint: a refresh changes hundreds of couriers, and each widget
// marked costs the window's repaint a walk over its siblings.
void CourierStripIcon::updateIfSeen() {
  QRect seen = rect();
  for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    seen = seen.translated(w->pos()) & w->parentWidget()->rect();
    if (seen.isEmpty()) return;
  }
  update();
}

void CourierStripIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (dimmed_) p.setOpacity(0.55);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.fillPath(tile, selected_ ? QColor::fromRgba(theme::brandSoft) : hovered_ ? QColor::fromRgba(theme::fieldFill)
                                                                            : QColor(Qt::white));
  if (selected_) {
    p.setPen(QPen(QColor::fromRgba(theme::brand), 1));
    p.drawPath(tile);
  }
  // the token, centred in a 64 x 50 box and drawn 1.8 times larger about its foot
  const QRectF box((width() - 64) / 2.0, 12, 64, 50);
  const QPointF about(box.center().x(), box.center().y() + 0.78 * box.height() / 2);
  p.save();
  p.translate(about);
  p.scale(1.8, 1.8);
  p.translate(-about);
  const QRectF tokenRect(box.center().x() - 22, box.center().y() - 24, 44, 48);
  p.drawImage(tokenRect, token_);
  p.restore();
  p.setFont(theme::sizedFont(10.5, QFont::Bold));
  p.setPen(amber_ ? theme::color(theme::warning) : theme::color(theme::ink));
  const QRectF text(4, box.bottom() + 6, width() - 8, 18);
  p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, p.fontMetrics().elidedText(label_, Qt::ElideRight, int(text.width())));
}

void CourierStripIcon::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void CourierStripIcon::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void CourierStripIcon::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

// ---- the strip -----------------------------------------------------------------------

CourierStrip::CourierStrip(LiveView& page, QWidget* parent) : QWidget(parent), page_(page) {
  setObjectName(QStringLiteral("live-bottom-row"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("#live-bottom-row { background: white; border-top: 1px solid %1; }").arg(theme::hex(theme::line)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setFixedHeight(40);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 4, 6, 4);
  row->setSpacing(0);
  auto* title = components::makeLabel(QStringLiteral("Kuryeler"), theme::TextStyle::bodyStrong, header);
  row->addWidget(title);
  row->addSpacing(6);
  // the online count in brand green, its figures of equal width
  online_ = new components::FigureLabel(header);
  online_->setObjectName(QStringLiteral("live-online-count"));
  online_->setFont(theme::sizedFont(12, QFont::DemiBold));
  {
    QPalette palette = online_->palette();
    palette.setColor(QPalette::WindowText, theme::color(theme::brand));
    online_->setPalette(palette);
  }
  row->addWidget(online_);
  row->addSpacing(10);
  offline_ = new QLabel(header);
  offline_->setObjectName(QStringLiteral("live-offline-count"));
  offline_->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px;").arg(theme::hex(theme::mutedInk)));
  row->addWidget(offline_);
  row->addSpacing(12);
  searchButton_ = new components::AppIconButton(QStringLiteral("search"), QStringLiteral("Kurye ara"), std::nullopt,
                                                [this] { openSearch(); }, QColor(), 32, header);
  searchButton_->setObjectName(QStringLiteral("live-courier-search-open"));
  row->addWidget(searchButton_);
  searchBox_ = new QWidget(header);
  auto* searchRow = new QHBoxLayout(searchBox_);
  searchRow->setContentsMargins(0, 0, 0, 0);
  search_ = new QLineEdit(searchBox_);
  search_->setObjectName(QStringLiteral("live-courier-search"));
  search_->setPlaceholderText(QStringLiteral("Kurye ara"));
  search_->setFixedSize(220, 30);
  search_->addAction(theme::icon(QStringLiteral("search"), QColor::fromRgba(theme::mutedInk), 16), QLineEdit::LeadingPosition);
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { setQuery(text); });
  searchRow->addWidget(search_);
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Aramayı kapat"), std::nullopt,
                                              [this] { closeSearch(); }, QColor(), 24, searchBox_);
  close->setObjectName(QStringLiteral("live-courier-search-close"));
  searchRow->addWidget(close);
  searchBox_->hide();
  row->addWidget(searchBox_);
  row->addStretch(1);
  toggle_ = new components::AppIconButton(QStringLiteral("arrow_downward"), QStringLiteral("Alt satırı gizle"),
                                          std::nullopt, [this] { page_.toggleBottom(); }, QColor(), 32, header);
  toggle_->setObjectName(QStringLiteral("live-bottom-toggle"));
  row->addWidget(toggle_);
  column->addWidget(header);

  body_ = new QWidget(this);
  body_->setFixedHeight(98);
  auto* bodyColumn = new QVBoxLayout(body_);
  bodyColumn->setContentsMargins(10, 0, 10, 10);
  scroll_ = new QScrollArea(body_);
  scroll_->setObjectName(QStringLiteral("live-bottom-list"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  iconsHost_ = new QWidget();
  iconsRow_ = new QHBoxLayout(iconsHost_);
  iconsRow_->setContentsMargins(0, 0, 0, 0);
  iconsRow_->setSpacing(4);
  iconsRow_->addStretch(1);
  scroll_->setWidget(iconsHost_);
  scroll_->viewport()->installEventFilter(this);
  // the row is dragged from anywhere on it, the tiles included (each tile as it comes)
  iconsHost_->installEventFilter(this);
  bodyColumn->addWidget(scroll_);
  empty_ = new QLabel(body_);
  empty_->setObjectName(QStringLiteral("live-bottom-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::hex(theme::mutedInk)));
  bodyColumn->addWidget(empty_);
  column->addWidget(body_);
  connect(&page_.workspace().locations(), &ChangeNotifier::changed, this, [this] {
    fixesMoved_ = true;
    fixedSinceRefresh_ = true;
  });
}

void CourierStrip::openSearch() {
  searchOpen_ = true;
  if (!page_.bottomOpen()) page_.toggleBottom();
  sync();
  search_->setFocus();
}

void CourierStrip::closeSearch() {
  searchOpen_ = false;
  query_.clear();
  search_->clear();
  sync();
}

void CourierStrip::setQuery(const QString& query) {
  query_ = query;
  if (search_->text() != query) search_->setText(query);
  sync();
}

void CourierStrip::sync() {
  Workspace& workspace = page_.workspace();
  const QDateTime now = workspace.clock().now();
  searchButton_->setVisible(!searchOpen_);
  searchBox_->setVisible(searchOpen_);
  const bool open = page_.bottomOpen();
  toggle_->setIconName(open ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"));
  toggle_->setTooltipText(open ? QStringLiteral("Alt satırı gizle") : QStringLiteral("Alt satırı aç"));
  body_->setVisible(open);
  const long long capacity = page_.dispatch().automaticCapacity();
  const QString chosen = page_.dispatch().courierId();
  Inputs inputs{workspace.stateRevision(), capacity, query_, chosen};
  if (made_ == inputs && now.toMSecsSinceEpoch() < staleAtMs_) return;
  made_ = std::move(inputs);
  const auto& couriers = workspace.couriers();
  const auto& courierRevisions = workspace.courierRevisions();
  const auto& orderRevisions = workspace.orderRevisions();
  // The loads, the counts and the order of the couriers follow the records' content (a
  // live location changes none of them) and the query.
  const bool loadsKept = listed_ && listed_->orders == orderRevisions;
  if (!loadsKept || listed_->couriers != courierRevisions || listed_->query != query_) {
    Listed listed;
    listed.serial = listed_ ? listed_->serial + 1 : 1;
    listed.couriers = courierRevisions;
    listed.orders = orderRevisions;
    listed.query = query_;
    if (loadsKept) {
      listed.load = listed_->load;
      listed.carriers = listed_->carriers;
    } else {
      const auto& orders = workspace.orders();
      listed.carriers.resize(orders.size());
      const bool inPlace = listed_ && listed_->orders.size() == orderRevisions.size();
      if (inPlace) listed.load = listed_->load;
      for (size_t k = 0; k < orders.size(); ++k) {
        // an order that reads as it did carries what it carried
        if (inPlace && listed_->orders[k] == orderRevisions[k]) {
          listed.carriers[k] = listed_->carriers[k];
          continue;
        }
        if (const boost::json::value* courier = activeCourierOf(orders[k])) listed.carriers[k] = data::textOf(*courier);
        if (!inPlace) {
          if (!listed.carriers[k].isEmpty()) listed.load[listed.carriers[k]] += 1;
          continue;
        }
        const QString& was = listed_->carriers[k];
        if (was == listed.carriers[k]) continue;
        if (!was.isEmpty()) {
          const auto it = listed.load.find(was);
          if (--*it == 0) listed.load.erase(it);
        }
        if (!listed.carriers[k].isEmpty()) listed.load[listed.carriers[k]] += 1;
      }
    }
    for (const auto& c : couriers) listed.online += record_fields::is(c, "availability", "ONLINE");
    live::updateStripKeys(keys_, couriers, courierRevisions);
    const auto everyone = live::liveStripCouriers(couriers, keys_, listed.load, QString());
    listed.offline = int(couriers.size()) - int(everyone.size());
    const auto shown =
        query_.trimmed().isEmpty() ? everyone : live::liveStripCouriers(couriers, keys_, listed.load, query_);
    listed.shown.reserve(shown.size());
    listed.ids.reserve(qsizetype(shown.size()));
    for (const auto* c : shown) {
      listed.shown.push_back(c - couriers.data());
      listed.ids << keys_.ids[size_t(listed.shown.back())];
    }
    listed_ = std::move(listed);
  }
  if (!centerSeen_ || *centerSeen_ != workspace.center()) {
    centerSeen_ = boost::json::object(workspace.center(), boost::json::storage_ptr());
    ++centerSerial_;
  }
  const QHash<QString, int>& load = listed_->load;
  online_->setText(QString::number(listed_->online));
  const int left = listed_->offline;
  offline_->setVisible(left > 0);
  offline_->setText(QString::number(left) + QStringLiteral(" kurye çevrimdışı"));

  const QStringList& ids = listed_->ids;
  const bool newRecords = recordsSeen_ != workspace.recordsRevision();
  const bool readFixes = fixesMoved_ || (newRecords && fixedSinceRefresh_);
  IconInputs iconInputs{listed_->serial, centerSerial_, capacity, chosen, workspace.unreadByCourier()};
  fixesMoved_ = false;
  if (newRecords) {
    fixedSinceRefresh_ = false;
    recordsSeen_ = workspace.recordsRevision();
  }
  if (!readFixes && iconsMade_ == iconInputs && now.toMSecsSinceEpoch() < staleAtMs_) return;
  iconsMade_ = std::move(iconInputs);
  staleAtMs_ = std::numeric_limits<qint64>::max();
  // The same couriers shown keep their icons where they are; otherwise the icons of the
  // couriers no longer shown go.
  const bool sameCouriers = ids == shownIds_;
  QHash<QString, CourierStripIcon*> kept;
  if (!sameCouriers) kept.reserve(ids.size());
  for (qsizetype k = 0; k < ids.size(); ++k) {
    const qsizetype at = listed_->shown[size_t(k)];
    const boost::json::object* c = &couriers[size_t(at)];
    const QString& id = ids[k];
    CourierStripIcon* icon = sameCouriers ? icons_.value(id) : icons_.take(id);
    if (!icon && !sameCouriers) icon = spare_.take(id);
    if (!icon) {
      QPointer<LiveView> page(&page_);
      icon = new CourierStripIcon(
          [page, id] {
            if (!page) return;
            // selecting may replace the records: the courier is kept on the stack
            if (const boost::json::object* r = page->workspace().courier(id)) page->selectCourier(boost::json::object(*r));
          },
          iconsHost_);
      icon->setObjectName(QStringLiteral("work-courier-") + id);
    }
    icon->set(*c, courierRevisions[size_t(at)], workspace.center(), centerSerial_, load.value(id), capacity,
              workspace.unreadByCourier().value(id, 0), now, !chosen.isEmpty() && chosen == id, readFixes);
    staleAtMs_ = std::min(staleAtMs_, icon->ageTurnsAtMs());
    if (!sameCouriers) kept.insert(id, icon);
  }
  if (!sameCouriers) {
    // The icons of couriers no longer shown wait hidden for a query that shows them again
    // (a search narrows and widens the row by thousands of couriers at a key), as many as
    // there are couriers.
    for (auto it = icons_.cbegin(); it != icons_.cend(); ++it) {
      it.value()->hide();
      spare_.insert(it.key(), it.value());
    }
    if (spare_.size() > qsizetype(couriers.size())) {
      for (CourierStripIcon* gone : std::as_const(spare_)) gone->deleteLater();
      spare_.clear();
    }
    icons_ = std::move(kept);
    // the row laid out again in one pass: the shown icons in their order, then the stretch
    while (QLayoutItem* item = iconsRow_->takeAt(0)) delete item;
    for (const QString& id : ids) {
      CourierStripIcon* icon = icons_.value(id);
      iconsRow_->addWidget(icon);
      icon->show();
    }
    iconsRow_->addStretch(1);
    shownIds_ = ids;
  }
  const bool none = ids.isEmpty();
  scroll_->setVisible(!none);
  empty_->setVisible(none);
  empty_->setText(query_.trimmed().isEmpty() ? QStringLiteral("Çevrimiçi kurye yok")
                                             : QStringLiteral("Aramaya uyan kurye yok"));
}

bool CourierStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == iconsHost_ && event->type() == QEvent::ChildAdded) {
    if (auto* tile = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) tile->installEventFilter(this);
  }
  auto* tile = qobject_cast<CourierStripIcon*>(watched);
  if (tile && tileTip(tile, event)) return true;
  if ((tile || watched == iconsHost_ || watched == scroll_->viewport()) && dragRow(event)) return true;
  // The wheel over the row (a trackpad's two-finger swipe too) scrolls it sideways and
  // stays with the row.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel && body_->isVisible()) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
    const int amount = delta.y() != 0 ? -delta.y() : -delta.x();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(std::clamp(bar->value() + amount, bar->minimum(), bar->maximum()));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool CourierStrip::dragRow(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      hideTip();
      pressed_ = true;
      dragging_ = false;
      pressAt_ = mouse->globalPosition().toPoint();
      pressScroll_ = scroll_->horizontalScrollBar()->value();
      return false;  // the press still reaches the tile
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressed_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      const int dx = mouse->globalPosition().toPoint().x() - pressAt_.x();
      if (!dragging_ && std::abs(dx) < QApplication::startDragDistance()) return false;
      dragging_ = true;
      QScrollBar* bar = scroll_->horizontalScrollBar();
      bar->setValue(std::clamp(pressScroll_ - dx, bar->minimum(), bar->maximum()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !pressed_) return false;
      pressed_ = false;
      const bool dragged = dragging_;
      dragging_ = false;
      return dragged;
    }
    default: return false;
  }
}

bool CourierStrip::tileTip(QWidget* tile, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: return true;  // the tile opens its own, after 400 ms
    case QEvent::Enter: {
      hideTip();
      tipTile_ = tile;
      tipAt_ = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
      tipTimer_ = page_.workspace().clock().singleShot(kTooltipDelayMs, this, [this] {
        if (!tipTile_ || !tipTile_->isVisible() || pressed_) return;
        tipShown_ = tipTile_->toolTip();
        QToolTip::showText(tipAt_ + QPoint(0, 16), tipShown_, tipTile_);
      });
      return false;
    }
    case QEvent::Leave:
    case QEvent::Hide:
      if (tile == tipTile_) hideTip();
      return false;
    default: return false;
  }
}

void CourierStrip::hideTip() {
  if (tipTimer_) {
    tipTimer_->stop();
    tipTimer_->deleteLater();
  }
  if (!tipShown_.isEmpty()) QToolTip::hideText();
  tipShown_.clear();
  tipTile_.clear();
}

// ---- refresh button ------------------------------------------------------------------

MapRefreshButton::MapRefreshButton(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("map-refresh"));
  setFixedSize(32, 32);
  setToolTip(QStringLiteral("Haritayı yenile"));
  setAccessibleName(QStringLiteral("Haritayı yenile"));
  setCursor(Qt::PointingHandCursor);
  auto* loader = new velmora_loader::VelmoraLoader(18, QStringLiteral("Yükleniyor"), QColor(), this);
  loader->move(7, 7);
  loader->hide();
  loader_ = loader;
  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
  sync();
}

void MapRefreshButton::sync() {
  setEnabled(!busy_ && !workspace_.loading());
  loader_->setVisible(busy_);
  update();
}

void MapRefreshButton::press() {
  if (busy_ || workspace_.loading()) return;
  busy_ = true;
  sync();
  QPointer<MapRefreshButton> self(this);
  // A failed refresh shows where the workspace shows its errors; the button only clears
  // its busy mark (a failure must not escape into the event loop).
  workspace_.refresh(false).then(this, [self](const Task<void>&) {
    if (!self) return;
    self->busy_ = false;
    self->sync();
  });
}

void MapRefreshButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  p.fillPath(tile.translated(0, 1), QColor(0, 0, 0, 18));
  p.fillPath(tile, Qt::white);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.drawPath(tile);
  if (!busy_) {
    QColor c = QColor::fromRgba(theme::brand);
    if (!isEnabled()) c.setAlpha(110);
    p.drawPixmap(7, 7, theme::iconPixmap(QStringLiteral("refresh"), c, 18));
  }
}

void MapRefreshButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled()) press();
}
