#include "features/livemap/courier_strip.h"

#include "core/clock.h"
#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "core/record_changes.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/livemap/courier_strip_row.h"
#include "features/livemap/live_rules.h"
#include "features/livemap/live_view.h"
#include "features/map/courier_appearance.h"
#include "features/map/map_presentation.h"
#include "features/map/map_tokens.h"
#include "kit/text_helpers.h"
#include "kit/app_icon_button.h"
#include "kit/figure_label.h"
#include "kit/one_line_label.h"
#include "kit/plain_text.h"
#include "kit/sized_font.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <utility>

// ---- one tile ------------------------------------------------------------------------

namespace {

// The part of a picture that is drawn on (not wholly transparent), in its logical pixels.
QRectF inkOf(const QImage& image) {
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  const qreal ratio = image.devicePixelRatio();
  return {left / ratio, top / ratio, (right + 1 - left) / ratio, (bottom + 1 - top) / ratio};
}

// The rendered tokens by their look: couriers of one look share one image (and the part of
// it drawn on).
const CourierStripTile::Token& sharedToken(const QString& key, const CourierMapToken& token) {
  static QHash<QString, CourierStripTile::Token> made;
  if (auto it = made.constFind(key); it != made.cend()) return *it;
  if (made.size() > 512) made.clear();
  QImage image = token.render(3.6);
  const QRectF ink = inkOf(image);
  return *made.insert(key, {std::move(image), ink});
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

bool CourierStripTile::set(const boost::json::object& courier, quint64 look, const boost::json::object& center,
                           quint64 centerSerial, int load, long long capacity, long long unread, const QDateTime& now,
                           bool selected, Fixes fixes) {
  // The same courier content, location and counts show the same icon until its
  // location's age turns.
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const Made made{look, centerSerial, load, capacity, unread, selected};
  // the fix time is read only when a live fix may have moved it or the record changed
  const bool same = made_ == made && nowMs >= madeAtMs_ && nowMs < ageTurnsAtMs_;
  // (an offline courier's tile shows no age either)
  if (same && (fixes == Fixes::none || (fixes == Fixes::newer && !amber_))) return false;
  const boost::json::value& fixedAt = data::member(data::member(courier, "currentLocation"), "recordedAt");
  if (same && fixedAt_ == fixedAt) return false;
  if (same) {
    // Only the location moved: its age is all the tile shows of it.
    const bool wasAmber = amber_;
    followFix(courier, fixedAt, now);
    return amber_ != wasAmber;
  }
  // The picture follows the centre's settings, the load, the unread count (the token's
  // badge), the selection and whether the courier is finishing the shift: a courier that
  // only moved keeps it.
  const Look drawn{centerSerial, load, unread, selected, map_presentation::finishingShift(courier)};
  if (look_ != drawn) {
    look_ = drawn;
    CourierMapToken token;
    token.metrics = MapMetrics{MapDetail::street};
    token.appearance = CourierAppearance::from(center, courier, load);
    token.packageCount = load;
    token.unreadCount = std::max(0LL, unread);
    token.grown = selected;
    token.growth = 1;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(token.appearance.color.name(), QString::number(token.appearance.opacity))
                            .arg(load)
                            .arg(selected)
                            .arg(token.unreadCount > 0 ? components::badgeText(token.unreadCount) : QString());
    if (key != key_) {
      key_ = key;
      token_ = sharedToken(key, token);
    }
  }
  QString name = data::textOf(data::member(courier, "fullName"));
  if (name != name_) {
    label_ = map_presentation::courierMapLabel(name);
    name_ = std::move(name);
  }
  state_ = live::stripStateText(courier, load, capacity);
  const bool offline = data::textOf(data::member(courier, "availability")) == QLatin1String("OFFLINE");
  dimmed_ = offline;
  selected_ = selected;
  made_ = made;
  followFix(courier, fixedAt, now);
  return true;
}

void CourierStripTile::followFix(const boost::json::object& courier, const boost::json::value& fixedAt,
                                 const QDateTime& now) {
  const live::LocationAge age = live::locationAge(courier, now);
  amber_ = !dimmed_ && age != live::LocationAge::fresh;
  // a fresh location turns stale five minutes after it was recorded
  ageTurnsAtMs_ = std::numeric_limits<qint64>::max();
  if (age == live::LocationAge::fresh) {
    if (const auto at = data::isoInstantMs(fixedAt)) ageTurnsAtMs_ = *at + 300 * 1000 + 1;
  }
  madeAtMs_ = now.toMSecsSinceEpoch();
  fixedAt_ = boost::json::value(fixedAt, boost::json::storage_ptr());
}

void CourierStripTile::paint(QPainter& p, const QRect& box, bool hovered) const {
  p.save();
  p.translate(box.topLeft());
  const QRect rect(QPoint(0, 0), box.size());
  if (dimmed_) p.setOpacity(0.55);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.fillPath(tile, selected_ ? QColor::fromRgba(theme::brandSoft)
                   : hovered ? QColor::fromRgba(theme::fieldFill)
                             : QColor(Qt::white));
  if (selected_) {
    p.setPen(QPen(QColor::fromRgba(theme::brand), 1));
    p.drawPath(tile);
  }
  p.save();
  p.setTransform(tokenTransform(), true);
  p.drawImage(QRectF(QPointF(0, 0), map_tokens::kCourierBox), token_.image);
  p.restore();
  p.setFont(labelFont());
  p.setPen(amber_ ? theme::color(theme::warning) : theme::color(theme::ink));
  const QRectF text = labelBox();
  p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, p.fontMetrics().elidedText(label_, Qt::ElideRight, int(text.width())));
  p.restore();
}

QTransform CourierStripTile::tokenTransform() const {
  // The token's box centred in a 64 x 50 box, drawn 1.8 times larger about the point 0.78 of
  // the way from that box's centre to its bottom (near the pin's foot).
  const QRectF tokenBox((kSize.width() - 64) / 2.0, kTokenTop, 64, 50);
  const QPointF about(tokenBox.center().x(), tokenBox.center().y() + 0.78 * tokenBox.height() / 2);
  const QPointF boxAt(tokenBox.center().x() - map_tokens::kCourierBox.width() / 2,
                      tokenBox.center().y() - map_tokens::kCourierBox.height() / 2);
  QTransform t;
  t.translate(about.x(), about.y());
  t.scale(kTokenScale, kTokenScale);
  t.translate(boxAt.x() - about.x(), boxAt.y() - about.y());
  // Moved sideways just enough that all of it (the unread badge at its left, the halo of a
  // chosen courier) stands whole inside the tile's edge.
  const QRectF drawn = t.mapRect(token_.ink);
  qreal shift = 0;
  if (!drawn.isEmpty()) {
    if (drawn.left() < kTokenInset)
      shift = kTokenInset - drawn.left();
    else if (drawn.right() > kSize.width() - kTokenInset)
      shift = kSize.width() - kTokenInset - drawn.right();
  }
  return t * QTransform::fromTranslate(shift, 0);
}

QRectF CourierStripTile::tokenInk() const { return tokenTransform().mapRect(token_.ink); }

QFont CourierStripTile::labelFont() { return theme::sizedFont(10.5, QFont::Bold); }

QRect CourierStripTile::labelInk() const {
  const QFontMetrics metrics(labelFont());
  const QRectF text = labelBox();
  return metrics.boundingRect(text.toAlignedRect(), Qt::AlignHCenter | Qt::AlignTop,
                              metrics.elidedText(label_, Qt::ElideRight, int(text.width())));
}

// ---- the strip -----------------------------------------------------------------------

CourierStrip::CourierStrip(LiveView& page, QWidget* parent) : QWidget(parent), page_(page) {
  setObjectName(QStringLiteral("live-bottom-row"));
  setAttribute(Qt::WA_StyledBackground);
  theme::setRole(this, "strip");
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
  // Where the strip is narrow the count is cut with an ellipsis, never in the middle.
  offline_ = new components::OneLineLabel(QString(), theme::TextStyle::small, header, theme::color(theme::mutedInk));
  offline_->setObjectName(QStringLiteral("live-offline-count"));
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
  auto* bodyColumn = bodyColumn_ = new QVBoxLayout(body_);
  scroll_ = new QScrollArea(body_);
  scroll_->setObjectName(QStringLiteral("live-bottom-list"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  tiles_ = new CourierStripRow(*this);
  scroll_->setWidget(tiles_);
  scroll_->viewport()->installEventFilter(this);
  // the bar's height follows its style: the row makes room for it again when that changes
  scroll_->horizontalScrollBar()->installEventFilter(this);
  fitRow();
  // the row is dragged from anywhere on it, the tiles included
  tiles_->installEventFilter(this);
  bodyColumn->addWidget(scroll_);
  empty_ = new QLabel(body_);
  empty_->setObjectName(QStringLiteral("live-bottom-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  theme::setRole(empty_, "muted");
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
  // The loads, the counts and the order of the couriers follow the records' content (a
  // live location changes none of them) and the query.
  // (each keeps its look: what a courier's record holds but its location)
  const bool keysMoved = live::updateStripKeys(keys_, workspace) | std::exchange(keysMoved_, false);
  const bool loadsMoved = *followLoads(workspace) | std::exchange(loadsMoved_, false);
  // Keys that did not move since the list was made were brought along from its records
  // with the same looks in the same places: couriers that only moved keep the list.
  const bool couriersKept = listed_ && !keysMoved;
  if (!couriersKept || loadsMoved || listed_->query != query_) {
    Listed listed;
    listed.serial = listed_ ? listed_->serial + 1 : 1;
    listed.records = workspace.recordsRevision();
    listed.query = query_;
    listed.load = loads_.load;
    for (const auto& c : couriers) listed.online += record_fields::is(c, "availability", "ONLINE");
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
  } else {
    listed_->records = workspace.recordsRevision();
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
  // New records may hold other fixes than the tiles show: of couriers that moved (a tile
  // keeps its look for those) and, after live fixes, older ones than those patched in.
  const Workspace::RecordChanges& courierChanges = workspace.courierChanges();
  const bool otherFixes =
      newRecords &&
      (fixedSinceRefresh_ || !record_changes::leadsFrom(courierChanges, recordsSeen_, workspace.recordsRevision()) ||
       !courierChanges.none());
  const CourierStripTile::Fixes fixes = otherFixes    ? CourierStripTile::Fixes::any
                                        : fixesMoved_ ? CourierStripTile::Fixes::newer
                                                      : CourierStripTile::Fixes::none;
  IconInputs iconInputs{listed_->serial, centerSerial_, capacity, chosen, workspace.unreadByCourier()};
  fixesMoved_ = false;
  if (newRecords) {
    fixedSinceRefresh_ = false;
    recordsSeen_ = workspace.recordsRevision();
  }
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const bool sameIcons = iconsMade_ == iconInputs && nowMs < staleAtMs_ && nowMs >= iconsAtMs_;
  if (fixes == CourierStripTile::Fixes::none && sameIcons) return;
  iconsAtMs_ = nowMs;
  // The same couriers shown keep their tiles where they are; a tile in view that shows a
  // change is drawn again, one out of view when it scrolls in.
  const bool sameCouriers = ids == shownIds_;
  const QScrollBar* bar = scroll_->horizontalScrollBar();
  const int seenLeft = bar->value(), seenRight = bar->value() + scroll_->viewport()->width();
  QRect changed;
  auto setTile = [&](qsizetype k) -> const CourierStripTile& {
    const qsizetype at = listed_->shown[size_t(k)];
    const QString& id = ids[k];
    CourierStripTile& tile = tileOf_[id];
    const bool redrawn =
        tile.set(couriers[size_t(at)], keys_.looks[size_t(at)], workspace.center(), centerSerial_, load.value(id),
                 capacity, workspace.unreadByCourier().value(id, 0), now, !chosen.isEmpty() && chosen == id, fixes);
    staleAtMs_ = std::min(staleAtMs_, tile.ageTurnsAtMs());
    const QRect box = CourierStripRow::tileRect(int(k));
    if ((redrawn || !sameCouriers) && box.right() >= seenLeft && box.left() < seenRight) changed |= box;
    return tile;
  };
  if (sameIcons && sameCouriers && fixes == CourierStripTile::Fixes::newer) {
    // Newer live fixes change only the tiles that show an old location (or none): every
    // other tile shows the same until its age turns, which staleAtMs_ holds.
    std::vector<qsizetype> still;
    for (const qsizetype k : oldFixes_) {
      if (setTile(k).amber()) still.push_back(k);
    }
    oldFixes_ = std::move(still);
  } else {
    iconsMade_ = std::move(iconInputs);
    staleAtMs_ = std::numeric_limits<qint64>::max();
    oldFixes_.clear();
    for (qsizetype k = 0; k < ids.size(); ++k) {
      if (setTile(k).amber()) oldFixes_.push_back(k);
    }
  }
  if (!sameCouriers) {
    // The tiles of couriers left out wait for a query that shows them again (a search
    // narrows and widens the row by thousands of couriers at a key), as many as there are
    // couriers.
    if (tileOf_.size() > qsizetype(couriers.size()) + ids.size()) {
      QHash<QString, CourierStripTile> kept;
      kept.reserve(ids.size());
      for (const QString& id : ids) kept.insert(id, tileOf_.value(id));
      tileOf_ = std::move(kept);
    }
    shownIds_ = ids;
    hideTip();
    tiles_->setCount(int(ids.size()), false);
  }
  if (!changed.isEmpty()) tiles_->update(changed);
  const bool none = ids.isEmpty();
  scroll_->setVisible(!none);
  empty_->setVisible(none);
  empty_->setText(query_.trimmed().isEmpty() ? QStringLiteral("Çevrimiçi kurye yok")
                                             : QStringLiteral("Aramaya uyan kurye yok"));
}

bool CourierStrip::readAhead(qsizetype orders) {
  const Workspace& workspace = page_.workspace();
  if (keys_.records != workspace.recordsRevision() || keys_.center != workspace.centerId()) {
    keysMoved_ = live::updateStripKeys(keys_, workspace) || keysMoved_;
    return false;
  }
  const std::optional<bool> moved = followLoads(workspace, orders);
  if (!moved) return false;
  loadsMoved_ = *moved || loadsMoved_;
  return true;
}

std::optional<bool> CourierStrip::followLoads(const Workspace& workspace, qsizetype budget) {
  Loads& l = loads_;
  const quint64 now = workspace.recordsRevision();
  if (l.records == now && l.center == workspace.centerId()) return false;
  const Workspace::RecordChanges& changes = workspace.orderChanges();
  const auto& orders = workspace.orders();
  const bool follows = record_changes::leadsFrom(changes, l.records, now) && l.center == workspace.centerId() &&
                       l.once && l.orders - changes.removed.size() + changes.added.size() == qsizetype(orders.size());
  auto carrierOf = [](const boost::json::object& order) {
    const boost::json::value* courier = activeCourierOf(order);
    return courier ? data::textOf(*courier) : QString();
  };
  if (follows) {
    if (l.to != now) {
      l.to = now;
      l.applied = 0;
      l.moved = false;
    }
    auto unload = [&](const QString& id) {
      const auto it = l.carrierOf.find(id);
      if (it == l.carrierOf.end()) return;
      if (const auto c = l.load.find(*it); --*c == 0) l.load.erase(c);
      l.carrierOf.erase(it);
      l.moved = true;
    };
    // the changes in the order they are applied: removed, changed, added
    qsizetype skip = l.applied;
    bool found = true;
    for (const QStringList* ids : {&changes.removed, &changes.changed, &changes.added}) {
      if (skip >= ids->size()) {
        skip -= ids->size();
        continue;
      }
      for (qsizetype i = skip; i < ids->size() && found; ++i) {
        if (budget-- <= 0) return std::nullopt;
        const QString& id = (*ids)[i];
        ++l.applied;
        if (ids == &changes.removed) {
          unload(id);
          continue;
        }
        const boost::json::object* order = workspace.order(id);
        if (!order) {
          found = false;
          break;
        }
        const QString carrier = carrierOf(*order);
        if (const auto was = l.carrierOf.constFind(id); was != l.carrierOf.cend() && *was == carrier) continue;
        unload(id);
        if (carrier.isEmpty()) continue;
        l.carrierOf.insert(id, carrier);
        l.load[carrier] += 1;
        l.moved = true;
      }
      skip = 0;
      if (!found) break;
    }
    if (found) {
      l.records = now;
      l.center = workspace.centerId();
      l.orders = qsizetype(orders.size());
      l.to.reset();
      return l.moved;
    }
  }
  // counted afresh: every order listed counts, an id listed twice as often (a follow left
  // half way may have moved loads already)
  const QHash<QString, int> before = l.load;
  const bool halfWay = l.to && l.moved;
  l.records = now;
  l.center = workspace.centerId();
  l.orders = qsizetype(orders.size());
  l.to.reset();
  l.carrierOf.clear();
  l.load.clear();
  l.once = true;
  for (const boost::json::object& order : orders) {
    const QString id = record_fields::text(order, "id");
    l.once = l.once && workspace.order(id) == &order;
    const QString carrier = carrierOf(order);
    if (carrier.isEmpty()) continue;
    l.carrierOf.insert(id, carrier);
    l.load[carrier] += 1;
  }
  return halfWay || l.load != before;
}

void CourierStrip::fitRow() {
  // The tiles in full, then the scrollbar in its own room under them: kBarGap below the
  // tiles, in the space the row leaves below its list (more when the style's bar needs it).
  QScrollBar* bar = scroll_->horizontalScrollBar();
  bar->ensurePolished();
  const int barHeight = bar->sizeHint().height();
  const int tiles = CourierStripTile::kSize.height();
  const int below = std::max(kRowBelow, kBarGap + barHeight);
  // the row widget fills the view: the tiles along its top, the gap under them
  scroll_->setFixedHeight(tiles + kBarGap + barHeight);
  bodyColumn_->setContentsMargins(10, 0, 10, below - kBarGap - barHeight);
  body_->setFixedHeight(tiles + below);
}

bool CourierStrip::eventFilter(QObject* watched, QEvent* event) {
  // the row is sized again once the bar took a new style
  if (watched == scroll_->horizontalScrollBar() &&
      (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish))
    QMetaObject::invokeMethod(this, &CourierStrip::fitRow, Qt::QueuedConnection);
  if (watched == tiles_ && event->type() == QEvent::ToolTip) return true;  // the strip opens its own, after 400 ms
  if (watched == tiles_ && event->type() == QEvent::Hide) hideTip();
  if ((watched == tiles_ || watched == scroll_->viewport()) && dragRow(event)) return true;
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

const CourierStripTile* CourierStrip::shownTile(int k) const {
  if (k < 0 || k >= shownIds_.size()) return nullptr;
  const auto it = tileOf_.constFind(shownIds_[k]);
  return it == tileOf_.cend() ? nullptr : &*it;
}

const CourierStripTile* CourierStrip::tile(const QString& courierId) const {
  return shownIds_.contains(courierId) ? &*tileOf_.constFind(courierId) : nullptr;
}

QRect CourierStrip::tileRect(const QString& courierId) const {
  const qsizetype k = shownIds_.indexOf(courierId);
  return k < 0 ? QRect() : CourierStripRow::tileRect(int(k));
}

QString CourierStrip::toolTipOf(const QString& id, const CourierStripTile& tile) const {
  const boost::json::object* courier = page_.workspace().courier(id);
  if (!courier) return {};
  return components::plainToolTip(
      live::stripTooltip(*courier, tile.load(), tile.capacity(), tile.unread(), page_.workspace().clock().now()));
}

QString CourierStrip::tileToolTip(const QString& courierId) const {
  const CourierStripTile* shown = tile(courierId);
  return shown ? toolTipOf(courierId, *shown) : QString();
}

void CourierStrip::hovered(int k, QPoint global) {
  hideTip();
  if (k < 0 || k >= shownIds_.size()) return;
  tipId_ = shownIds_[k];
  tipAt_ = global;
  tipTimer_ = page_.workspace().clock().singleShot(kTooltipDelayMs, this, [this] {
    const CourierStripTile* over = tile(tipId_);
    if (!over || !tiles_->isVisible() || pressed_) return;
    tipShown_ = toolTipOf(tipId_, *over);
    QToolTip::showText(tipAt_ + QPoint(0, 16), tipShown_, tiles_);
  });
}

void CourierStrip::tapped(int k) {
  if (k < 0 || k >= shownIds_.size()) return;
  const QString id = shownIds_[k];
  // selecting may replace the records: the courier is kept on the stack, in storage of its
  // own (a plain copy is made in the refresh's storage and would keep all of it alive)
  if (const boost::json::object* r = page_.workspace().courier(id))
    page_.selectCourier(boost::json::object(*r, boost::json::storage_ptr()));
}

void CourierStrip::hideTip() {
  if (tipTimer_) {
    tipTimer_->stop();
    tipTimer_->deleteLater();
  }
  if (!tipShown_.isEmpty()) QToolTip::hideText();
  tipShown_.clear();
  tipId_.clear();
}
