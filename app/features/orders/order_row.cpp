/*
 * Builds one row of an order list and keeps it in step with the spec its owner hands in. The
 * constructor makes the fixed child widgets once, empty, and setSpec() then decides whether
 * anything shown has changed and, if so, lets apply() write the new content into them. The row
 * keeps its own copy of the order, and the stored spec points at that copy, so painting, menus and
 * later comparisons do not depend on the owner's records. Clicks and menu entries look up the
 * callback in the current spec when they fire and are refused while the spec is busy, and park()
 * clears the row for reuse.
 */
#include "features/orders/order_row.h"

#include "core/data.h"
#include "core/kurus.h"
#include "core/record_fields.h"
#include "features/orders/courier_arrival.h"
#include "features/orders/order_distance.h"
#include "features/orders/order_list.h"
#include "features/orders/order_row_style.h"
#include "features/orders/readiness_countdown.h"
#include "kit/floating_place.h"
#include "kit/marketplace_issue_badge.h"
#include "kit/theme.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace json = boost::json;
using namespace record_fields;
using namespace order_row_style;

namespace {

const QColor kRust = theme::color(theme::rust);
const QColor kTeal = theme::color(theme::teal);
// Pixels: the white strip above the first and below the last row of a group, and the corner radius
// of the frame. paintEvent() also uses four radii as the distance by which it pushes an unwanted
// edge out of the row.
constexpr qreal kGroupMargin = 4;
constexpr qreal kGroupRadius = 8;

}  // namespace

namespace order_row_parts {

// The row's second line as one text: the distance in bold dark figures, then
// " · " and the area in grey, cut with an ellipsis at the end. text() is the whole line.
class AreaLine : public QLabel {
 public:
  // The Ignored width policy keeps a long address from widening the row: the line takes what the
  // layout leaves and paintEvent() cuts the text to it.
  explicit AreaLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
  }
  // The separator is stored with the area, so it is drawn in grey and is missing when either part
  // is empty. With "2 km" and "Moda" the second run is " · Moda" and text() gives "2 km · Moda".
  // The comparison uses the prefixed form because that is what rest_ holds.
  void setParts(const QString& distance, const QString& area) {
    QString rest = area;
    if (!distance.isEmpty() && !rest.isEmpty()) rest.prepend(QStringLiteral(" · "));
    if (distance == distance_ && rest == rest_) return;
    distance_ = distance;
    rest_ = rest;
    QLabel::setText(distance_ + rest_);
    // Needed beside setText(): the joined text can stay the same while its split between the bold
    // and the grey run moves, and the label need not repaint for an equal text.
    update();
  }
  QFont distanceFont() const {
    QFont f = font();
    f.setWeight(QFont::Bold);
    return f;
  }
  static QColor distanceColor() { return theme::color(theme::listInk); }
  static QColor areaColor() { return kNeutral; }

 protected:
  // Replaces the label's own drawing, which knows one font and colour for the whole text. The two
  // runs share x, so the area starts where the distance ended and gets the width that is left.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect box = contentsRect();
    int x = box.left();
    const auto run = [&](const QString& text, const QFont& f, QColor color) {
      if (text.isEmpty() || x >= box.right()) return;
      p.setFont(f);
      p.setPen(color);
      const QFontMetrics m(f);
      // QRect::right() is the last pixel inside the box, hence the + 1. In a box of width 100
      // starting at 0, a distance 40 wide leaves 99 + 1 - 40 = 60 pixels for the area.
      const QString shown = m.elidedText(text, Qt::ElideRight, box.right() + 1 - x);
      p.drawText(QRect(x, box.top(), box.right() + 1 - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
      x += m.horizontalAdvance(shown);
    };
    run(distance_, distanceFont(), distanceColor());
    run(rest_, font(), areaColor());
  }

 private:
  QString distance_, rest_;
};

// A label that calls back when clicked (the name links of a row); without a callback it
// is plain text.
class LinkLabel : public ElidedLabel {
 public:
  LinkLabel(const QString& text, QWidget* parent) : ElidedLabel(text, parent) {}
  // An empty function turns the link back into plain text, cursor included, which matters because
  // rows are refilled with other specs.
  void setOnClick(std::function<void()> onClick) {
    onClick_ = std::move(onClick);
    setCursor(onClick_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 protected:
  // Accepting the event keeps it from travelling up to the row, where the same click would also
  // count as a tap on the order. Without a callback, or with another button, the base class
  // handles it.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onClick_) {
      e->accept();
      const auto call = onClick_;  // the call may give the label new callbacks
      call();
      return;
    }
    ElidedLabel::mouseReleaseEvent(e);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace order_row_parts

namespace {

using order_row_parts::AreaLine;
using order_row_parts::LinkLabel;

// The radius of 14 is half the 28 pixel side set in roundButton(), which makes the button a
// circle; change the two together. apply() calls this again for the pool button when its state
// changes its colours.
void styleRound(QToolButton* b, QColor fg, QColor bg, QColor border) {
  setSheet(b, QStringLiteral("QToolButton{color:%1;background:%2;border:1px solid %3;border-radius:14px;"
                             "font-weight:800;font-size:12px;}QToolButton:disabled{color:%4;}")
                  .arg(fg.name(), bg.name(), border.name(), theme::hex(theme::listDisabledInk)));
}

QToolButton* roundButton(const QString& text, const QString& tooltip, QColor fg, QColor bg, QColor border,
                         QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tooltip);
  b->setFixedSize(28, 28);
  b->setCursor(Qt::PointingHandCursor);
  styleRound(b, fg, bg, border);
  return b;
}

// The two specs show the same (their callbacks may differ, not whether they are given).
bool sameShown(const OrderRowSpec& a, const OrderRowSpec& b) {
  // Order counts: the same commands in another sequence are a change. A command that gains or
  // loses its function also differs, even under the same label.
  const auto sameCommands = [&] {
    if (a.commands.size() != b.commands.size()) return false;
    for (size_t i = 0; i < a.commands.size(); ++i)
      if (a.commands[i].label != b.commands[i].label || bool(a.commands[i].run) != bool(b.commands[i].run))
        return false;
    return true;
  };
  // Functions cannot be compared, so just their presence is. A spec field that apply() or
  // paintEvent() reads has to be compared here, or a change of it alone would leave the row
  // showing the old value. The order's content is not covered; setSpec() compares that itself.
  return a.row.tone == b.row.tone && a.row.distance == b.row.distance && a.row.group == b.row.group &&
         a.restaurantName == b.restaurantName && a.courierName == b.courierName && a.selected == b.selected &&
         a.busy == b.busy && a.arrivalAt == b.arrivalAt && a.poolState == b.poolState &&
         bool(a.onTap) == bool(b.onTap) && bool(a.onDetail) == bool(b.onDetail) &&
         bool(a.onCancel) == bool(b.onCancel) && bool(a.onReopen) == bool(b.onReopen) &&
         bool(a.onPool) == bool(b.onPool) && bool(a.onCourierName) == bool(b.onCourierName) &&
         bool(a.onRestaurantName) == bool(b.onRestaurantName) && sameCommands() && a.arrivalClock == b.arrivalClock &&
         a.arrival == b.arrival && a.detailKey == b.detailKey && a.key == b.key;
}

}  // namespace

OrderRow::OrderRow(OrderRowSpec spec, QWidget* parent) : QFrame(parent) {
  // Copied before the children are made, since the countdowns and the marketplace badge are
  // constructed from it. A spec without an order starts the row with an empty object.
  order_ = spec.row.order ? *spec.row.order : json::object();
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  floating_place::markRow(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 10, 8);
  row->setSpacing(10);

  // Number badge.
  badge_ = new QLabel(this);
  badge_->setTextFormat(Qt::PlainText);
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setMinimumWidth(40);
  badge_->setFixedHeight(26);
  row->addWidget(badge_, 0, Qt::AlignTop);

  // The lines take the width left beside the badge and the buttons, never more.
  auto* linesHost = new QWidget(this);
  linesHost->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  linesHost->setMinimumWidth(0);
  lines_ = new QVBoxLayout(linesHost);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(2);
  row->addWidget(linesHost, 1);

  // First line: restaurant, then the courier cell (the countdown, the courier's link or
  // plain text: one of them shows).
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  restaurant_ = new LinkLabel(QString(), this);
  first->addWidget(restaurant_, 1);
  // There are two countdowns because the place differs by tab: this one sits in the courier cell
  // of a waiting order, the other in the third line of an assigned one. apply() shows at most one
  // of them.
  waitCountdown_ = new ReadinessCountdown(order_, this);
  courierLink_ = new LinkLabel(QString(), this);
  {
    QFont f = courierLink_->font();
    f.setUnderline(true);
    f.setBold(true);
    courierLink_->setFont(f);
    courierLink_->setStyleSheet(QStringLiteral("color:%1;").arg(kRust.name()));
  }
  courierText_ = elided(QString(), this, kRust, 12, QFont::Bold);
  for (QLabel* cell :
       {static_cast<QLabel*>(waitCountdown_), static_cast<QLabel*>(courierLink_), static_cast<QLabel*>(courierText_)}) {
    // The same 150 caps the minimum width that apply() computes for the courier's name, so the
    // minimum cannot exceed this maximum.
    cell->setMaximumWidth(150);
    first->addWidget(cell, 0);
  }
  lines_->addLayout(first);

  // Second line: distance, area and cash.
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  area_ = new AreaLine(this);
  second->addWidget(area_, 1);
  cash_ = oneLine(QString(), this, kWarning, 12, QFont::Bold);
  cash_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  second->addWidget(cash_, 0);
  lines_->addLayout(second);

  // Third line: arrival, dispatch distance and (assigned) the countdown.
  third_ = new QWidget(this);
  auto* third = new QHBoxLayout(third_);
  third->setContentsMargins(0, 0, 0, 0);
  third->setSpacing(6);
  arrivalLine_ = elided(QString(), third_, kNeutral, 12);
  third->addWidget(arrivalLine_, 1);
  distance_ = oneLine(QString(), third_, kNeutral, 12, QFont::Bold);
  distance_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  third->addWidget(distance_);
  assignedCountdown_ = new ReadinessCountdown(order_, third_);
  third->addWidget(assignedCountdown_);
  lines_->addWidget(third_);

  // Finish line.
  finish_ = oneLine(QString(), this, kNeutral, 12, QFont::DemiBold);
  finish_->setAlignment(Qt::AlignRight);
  lines_->addWidget(finish_);
  marketplace_ = new MarketplaceIssueBadge(json::value(order_), this);
  lines_->addWidget(marketplace_);

  // Right: hover buttons, pool, detail, the commands.
  hoverButtons_ = new QWidget(this);
  auto* hb = new QHBoxLayout(hoverButtons_);
  hb->setContentsMargins(0, 0, 0, 0);
  hb->setSpacing(4);
  undo_ = roundButton(QStringLiteral("↶"), QStringLiteral("Geri al"), kSuccess, Qt::white,
                      theme::color(theme::listControlLine), hoverButtons_);
  connect(undo_, &QToolButton::clicked, this, [this] { run(&OrderRowSpec::onReopen); });
  hb->addWidget(undo_);
  cancel_ = roundButton(QStringLiteral("✕"), QStringLiteral("İptal et"), kDanger, Qt::white,
                        theme::color(theme::listControlLine), hoverButtons_);
  connect(cancel_, &QToolButton::clicked, this, [this] { run(&OrderRowSpec::onCancel); });
  hb->addWidget(cancel_);
  hoverButtons_->setVisible(false);
  row->addWidget(hoverButtons_, 0, Qt::AlignVCenter);
  pool_ = roundButton(QStringLiteral("H"), QString(), kNeutral, Qt::white, theme::color(theme::listControlLine), this);
  // Passes the wanted state, not the present one: an order in the pool sends false, one outside it
  // sends true. It repeats the busy test of run() because run() takes callbacks without arguments.
  connect(pool_, &QToolButton::clicked, this, [this] {
    if (spec_.busy || !spec_.poolState) return;
    const auto onPool = spec_.onPool;  // a copy: see run()
    if (onPool) onPool(*spec_.poolState != PoolState::inPool);
  });
  row->addWidget(pool_, 0, Qt::AlignVCenter);
  detail_ = roundButton(QStringLiteral("i"), QStringLiteral("Sipariş detayı"), kNeutral, Qt::white,
                        theme::color(theme::listControlLine), this);
  connect(detail_, &QToolButton::clicked, this, [this] { run(&OrderRowSpec::onDetail, true); });
  row->addWidget(detail_, 0, Qt::AlignVCenter);
  more_ = new QToolButton(this);
  more_->setText(QStringLiteral("⋯"));
  more_->setToolTip(QStringLiteral("Paket işlemleri"));
  more_->setCursor(Qt::PointingHandCursor);
  connect(more_, &QToolButton::clicked, this, &OrderRow::openCommands);
  row->addWidget(more_, 0, Qt::AlignVCenter);

  setSpec(std::move(spec));
}

QString OrderRow::orderId() const { return text(order_, "id"); }

// An order pointer of null keeps the order the row already has. The pointer may also be the row's
// own copy, as when a caller hands back a changed version of the present spec.
void OrderRow::setSpec(OrderRowSpec spec) {
  // The callbacks are always the new ones (they read the owner's records as they are now);
  // the widgets are restyled only when what they show changed.
  const json::object* order = spec.row.order;
  // The costly comparison of the whole order comes last and is skipped when the pointer is the
  // row's own copy. After park() applied_ is false, so the next spec is written in full even if it
  // equals the last one.
  const bool same = applied_ && sameShown(spec_, spec) && (!order || order == &order_ || *order == order_);
  spec_ = std::move(spec);
  if (!same && order && order != &order_) order_ = *order;
  // The spec just moved in still points at the owner's record, which may be replaced later; from
  // here on it points at the copy.
  spec_.row.order = &order_;
  if (same) return;
  applied_ = true;
  apply();
}

// Takes the row out of use without deleting it. Clearing the object names keeps a search by name
// from finding a hidden row instead of the live one for the same order. Nothing in setSpec() shows
// the row again, so the caller has to.
void OrderRow::park() {
  if (menu_) menu_->close();
  hide();
  hovered_ = false;
  setObjectName(QString());
  for (QObject* part : std::initializer_list<QObject*>{badge_, courierLink_, area_, cash_, arrivalLine_, finish_, undo_,
                                                       cancel_, pool_, more_, arrivalFooter_, restaurant_,
                                                       waitCountdown_, assignedCountdown_, detail_}) {
    // The arrival footer is made on first need, so its entry in the list can be null.
    if (part) part->setObjectName(QString());
  }
  // Without this reset, reuse for the same order would stop early in nameParts() and leave the
  // parts without names.
  namedFor_.reset();
  applied_ = false;
}

// The row's own name is set on each call because the key can change while the order stays. The
// parts' names depend on the id alone, so they are skipped when it is the same; for id "42" the
// badge becomes "order-number-42".
void OrderRow::nameParts(const QString& id) {
  setObjectName(spec_.key.isEmpty() ? QStringLiteral("order-row-") + id : spec_.key);
  if (namedFor_ && *namedFor_ == id) return;
  namedFor_ = id;
  badge_->setObjectName(QStringLiteral("order-number-") + id);
  courierLink_->setObjectName(QStringLiteral("order-courier-") + id);
  area_->setObjectName(QStringLiteral("order-area-") + id);
  cash_->setObjectName(QStringLiteral("cash-") + id);
  arrivalLine_->setObjectName(QStringLiteral("order-arrival-") + id);
  finish_->setObjectName(QStringLiteral("order-finish-") + id);
  undo_->setObjectName(QStringLiteral("order-reopen-") + id);
  cancel_->setObjectName(QStringLiteral("order-cancel-") + id);
  pool_->setObjectName(QStringLiteral("order-pool-") + id);
  more_->setObjectName(QStringLiteral("order-commands-") + id);
  if (arrivalFooter_) arrivalFooter_->setObjectName(QStringLiteral("arrival-") + id);
}

// Writes the whole of spec_ and order_ into widgets that may still carry another order's state, so
// each optional part must be hidden or emptied as well as shown. The tab comes from the order
// itself, not from the list the row stands in.
void OrderRow::apply() {
  const json::object& order = order_;
  const QString id = text(order, "id");
  nameParts(id);
  const SheetTab tab = order_sheet::sheetTabOf(order);
  const bool busy = spec_.busy;
  setCursor(spec_.onTap && !busy ? Qt::PointingHandCursor : Qt::ArrowCursor);

  const QString code = order_sheet::orderShortCode(order);
  badge_->setText(code);
  // Codes of four or more characters get the smaller font to fit the badge: "123" is set at 11 + 2
  // = 13 pixels, "1234" at 11. The radius of 13 is half the badge's fixed height of 26.
  setSheet(
      badge_,
      spec_.selected
          ? QStringLiteral("background:%1;color:white;border-radius:13px;font-weight:800;font-size:%2px;padding:0 6px;")
                .arg(kSelection.name())
                .arg(code.size() >= 4 ? 11 : 13)
          : QStringLiteral("background:white;color:%2;border:1px solid %3;border-radius:13px;"
                           "font-weight:800;font-size:%1px;padding:0 6px;")
                .arg(code.size() >= 4 ? 11 : 13)
                .arg(theme::hex(theme::listInk), theme::hex(theme::listControlLine)));

  // The restaurant: a link when the owner gives its action.
  restaurant_->setFullText(spec_.restaurantName);
  const bool restaurantLink = bool(spec_.onRestaurantName);
  styleText(restaurant_, kTeal, 13, QFont::Bold, restaurantLink);
  // The name exists just while the restaurant is a link; plain text loses it again when the row is
  // refilled.
  restaurant_->setObjectName(restaurantLink ? QStringLiteral("order-restaurant-") + id : QString());
  restaurant_->setAccessibleName(restaurantLink ? order_sheet::restaurantMapSelectLabel(spec_.restaurantName)
                                                : QString());
  if (restaurantLink)
    restaurant_->setOnClick([this] { run(&OrderRowSpec::onRestaurantName); });
  else
    restaurant_->setOnClick({});

  // The courier cell.
  const bool waiting = tab == SheetTab::waiting;
  // The name becomes a link when the order is assigned or on the way and both the name and its
  // action are given. Otherwise an order that is not waiting uses the plain label.
  const bool link =
      !waiting && spec_.courierName && spec_.onCourierName && (tab == SheetTab::assigned || tab == SheetTab::onTheWay);
  waitCountdown_->setVisible(waiting);
  waitCountdown_->setObjectName(waiting ? QStringLiteral("countdown-") + id : QString());
  if (waiting) waitCountdown_->setOrder(order);
  courierLink_->setVisible(link);
  courierText_->setVisible(!waiting && !link);
  ElidedLabel* shownName = nullptr;
  if (link) {
    courierLink_->setFullText(*spec_.courierName);
    courierLink_->setAccessibleName(order_sheet::courierMapSelectLabel(*spec_.courierName));
    courierLink_->setOnClick([this] { run(&OrderRowSpec::onCourierName); });
    shownName = courierLink_;
  } else if (!waiting) {
    // Without a courier name, an unfinished order shows its package state instead, and a delivered
    // or cancelled one leaves the cell empty.
    QString name;
    if (spec_.courierName)
      name = *spec_.courierName;
    else if (tab != SheetTab::delivered && tab != SheetTab::cancelled)
      name = order_sheet::courierPackageStateLabel(order);
    courierText_->setFullText(name);
    shownName = courierText_;
  }
  if (shownName) {
    shownName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Reserves the room the name needs, so that the stretching restaurant name cannot squeeze it,
    // up to the cell's cap. A name 90 pixels wide asks for 94, one 200 wide for 150. It has to
    // follow setFullText(), whose text it measures.
    shownName->setMinimumWidth(
        std::min(150, QFontMetrics(shownName->font()).horizontalAdvance(shownName->fullText()) + 4));
  }

  // Second line.
  const QString distance = order_distance::orderDistanceLabel(order);
  const QString area = order_sheet::dropoffAreaLabel(order);
  area_->setParts(distance, area);
  // (an amount beyond the 64-bit range is cash to collect of no known figure: "—")
  const kurus::Amount cash = order_sheet::rowCashKurus(order);
  cash_->setVisible(!cash || *cash > 0);
  if (!cash || *cash > 0) {
    // Returned cash stays on the row, grey and struck through, rather than disappearing. The
    // strike-out is set both ways because the label may have shown another order before.
    const bool returned = order_sheet::cashReturned(order);
    cash_->setText(data::moneyOf(cash));
    setSheet(cash_, QStringLiteral("color:%1;").arg((returned ? kNeutral : kWarning).name()));
    QFont f = cash_->font();
    f.setStrikeOut(returned);
    if (f != cash_->font()) cash_->setFont(f);
  }

  // Third line.
  QString arrival;
  // A time that gives no clock text leaves arrival empty, so the label "Tahmini varış" never
  // stands without a time.
  if ((tab == SheetTab::assigned || tab == SheetTab::onTheWay) && spec_.arrivalAt) {
    const QString clockText = order_sheet::istanbulClock(json::value(spec_.arrivalAt->toStdString()));
    if (!clockText.isEmpty()) arrival = QStringLiteral("Tahmini varış ") + clockText;
  }
  const bool assigned = tab == SheetTab::assigned;
  // One of the three parts is enough to keep the line; with none it is hidden and takes no height.
  third_->setVisible(!arrival.isEmpty() || spec_.row.distance || assigned);
  arrivalLine_->setFullText(arrival);
  distance_->setVisible(spec_.row.distance.has_value());
  if (spec_.row.distance) distance_->setText(order_sheet::dispatchDistance(*spec_.row.distance));
  assignedCountdown_->setVisible(assigned);
  assignedCountdown_->setObjectName(assigned ? QStringLiteral("countdown-") + id : QString());
  if (assigned) assignedCountdown_->setOrder(order);

  // Finish line.
  const bool finished = tab == SheetTab::delivered || tab == SheetTab::cancelled;
  finish_->setVisible(finished);
  if (finished) {
    QString finishText;
    QColor color;
    if (tab == SheetTab::delivered) {
      finishText = order_sheet::deliveredRowText(order);
      color = kSuccess;
    } else {
      // Trimmed because the clock text can be empty, which would leave a trailing space after
      // "İptal".
      finishText =
          (QStringLiteral("İptal ") + order_sheet::istanbulClock(data::member(order, "cancelledAt"))).trimmed();
      color = kNeutral;
    }
    // Comes after both branches so that it overrides their colour, for delivered and cancelled
    // orders alike.
    if (order_sheet::centerSelfDelivered(order)) color = kDanger;
    finish_->setText(finishText);
    setSheet(finish_, QStringLiteral("color:%1;").arg(color.name()));
  }

  // The courier's arrival at the restaurant, under the lines.
  if (spec_.arrivalClock) {
    // Made the first time a clock is given and then kept; a later spec without a clock hides it.
    // It is named here because nameParts() ran before it existed, and it is inserted at the
    // badge's index so that it stands above the badge.
    if (!arrivalFooter_) {
      arrivalFooter_ = new CourierArrival(*spec_.arrivalClock, order, spec_.arrival, this);
      arrivalFooter_->setObjectName(QStringLiteral("arrival-") + id);
      lines_->insertWidget(lines_->indexOf(marketplace_), arrivalFooter_);
    } else {
      arrivalFooter_->set(order, spec_.arrival);
    }
  }
  if (arrivalFooter_) arrivalFooter_->setVisible(spec_.arrivalClock != nullptr);
  marketplace_->setOrder(json::value(order));

  // Buttons.
  undo_->setVisible(bool(spec_.onReopen));
  // These two settle which buttons the hover group holds; whether the group itself shows is
  // decided in syncHoverButtons().
  cancel_->setVisible(bool(spec_.onCancel));
  syncHoverButtons();
  // A pool state without an action, or an action without a state, shows no button.
  const bool poolShown = spec_.poolState && spec_.onPool;
  pool_->setVisible(poolShown);
  if (poolShown) {
    const bool inPool = *spec_.poolState == PoolState::inPool;
    pool_->setToolTip(inPool ? QStringLiteral("Havuzdan çıkar") : QStringLiteral("Havuza al"));
    styleRound(pool_, inPool ? QColor(Qt::white) : kNeutral, inPool ? kSelection : QColor(Qt::white),
               inPool ? kSelection : theme::color(theme::listControlLine));
    pool_->setEnabled(!busy);
  }
  detail_->setObjectName(spec_.detailKey.isEmpty() ? QStringLiteral("order-detail-") + id : spec_.detailKey);
  detail_->setEnabled(!busy);
  more_->setVisible(!spec_.commands.empty());
  more_->setEnabled(!busy);

  // An open menu follows the row: it closes when the row turns busy or its entries went.
  if (menu_ && (busy || (menu_->property("commands").toBool() && spec_.commands.empty()))) menu_->close();
  update();
}

// Called both when the pointer enters or leaves and when the spec changes, so a row that turns
// busy under the pointer loses its buttons at once. The group stays hidden when neither action is
// given, and so takes no width.
void OrderRow::syncHoverButtons() {
  hoverButtons_->setVisible(hovered_ && !spec_.busy && (spec_.onReopen || spec_.onCancel));
}

void OrderRow::setHovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  syncHoverButtons();
  update();
}

void OrderRow::enterEvent(QEnterEvent* e) {
  QFrame::enterEvent(e);
  setHovered(true);
}

void OrderRow::leaveEvent(QEvent* e) {
  QFrame::leaveEvent(e);
  setHovered(false);
}

void OrderRow::tap() { run(&OrderRowSpec::onTap); }

// Takes a pointer to the spec's member instead of a function, so connections made once in the
// constructor reach the callback of whatever spec is current at the click. An empty callback does
// nothing. After the call run() touches no member, since the row may be gone.
void OrderRow::run(std::function<void()> OrderRowSpec::*callback, bool whileBusy) {
  if (spec_.busy && !whileBusy) return;
  // Through a copy: the call may refresh the owner, which gives this row a new spec (freeing
  // the function that runs, with what it holds) or removes the row.
  const std::function<void()> fn = spec_.*callback;
  if (fn) fn();
}

// A press that is dragged off the row and released outside does not count as a tap.
void OrderRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  QFrame::mouseReleaseEvent(e);
}

// Gives the labels of menu() without opening it. The conditions and their order are written out in
// both places, so a new entry has to be added to both.
QStringList OrderRow::menuEntries() const {
  if (spec_.busy) return {};
  QStringList out{QStringLiteral("Sipariş detayı")};
  if (spec_.onReopen) out << QStringLiteral("Geri al");
  if (spec_.onCancel) out << QStringLiteral("İptal et");
  return out;
}

// Closing the former menu first leaves the row with one open at a time; the delete-on-close
// attribute then frees it.
QMenu* OrderRow::freshMenu() {
  if (menu_) menu_->close();
  // A popup of the row: it goes with the row, and it runs nothing on the row's stack.
  auto* m = new QMenu(this);
  m->setAttribute(Qt::WA_DeleteOnClose);
  menu_ = m;
  return m;
}

void OrderRow::menu(const QPoint& globalPos) {
  if (spec_.busy) return;
  QMenu* m = freshMenu();
  m->setObjectName(QStringLiteral("order-menu-") + orderId());
  // Each entry calls the row's callback as it is when chosen, after the menu closed.
  QPointer<OrderRow> self(this);
  // Captures which callback is meant, not the callback itself. If the order turned busy while the
  // menu was open, run() refuses the choice; if the row went, the guarded pointer is null.
  const auto call = [self](std::function<void()> OrderRowSpec::*member) {
    return [self, member] {
      if (self) self->run(member);
    };
  };
  m->addAction(QStringLiteral("Sipariş detayı"), this, call(&OrderRowSpec::onDetail));
  if (spec_.onReopen) m->addAction(QStringLiteral("Geri al"), this, call(&OrderRowSpec::onReopen));
  if (spec_.onCancel) {
    QAction* cancel = order_list::dangerAction(QStringLiteral("İptal et"), m);
    connect(cancel, &QAction::triggered, this, call(&OrderRowSpec::onCancel));
    m->addAction(cancel);
  }
  m->popup(globalPos);
}

void OrderRow::openCommands() {
  if (spec_.busy || spec_.commands.empty()) return;
  QMenu* m = freshMenu();
  m->setObjectName(QStringLiteral("order-commands-menu-") + orderId());
  m->setProperty("commands", true);
  QPointer<OrderRow> self(this);
  for (const OrderRowCommand& c : spec_.commands) {
    const QString label = c.label;
    // The entry remembers its label, not its index or function, because the spec may be replaced
    // while the menu is open. On choice it looks for the first current command with that label and
    // a function; if "A, B" has become just "B", choosing A does nothing.
    m->addAction(label, this, [self, label] {
      if (!self || self->spec_.busy) return;
      for (const OrderRowCommand& now : self->spec_.commands)
        if (now.label == label && now.run) {
          const auto run = now.run;
          run();
          return;
        }
    });
  }
  m->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

void OrderRow::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  menu(e->globalPos());
}

// The background follows a fixed precedence: selected, late, own, hovered, white. A selected late
// order therefore shows the selection colours, in the strip at the left as well. The group frame
// is drawn last, over background, rule and strip.
void OrderRow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  QColor bg = Qt::white;
  if (spec_.selected)
    bg = theme::color(theme::indigoSoft);
  else if (spec_.row.tone == RowTone::late)
    bg = theme::color(theme::alertSoft);
  else if (spec_.row.tone == RowTone::own)
    bg = theme::color(theme::rustSoft);
  else if (hovered_)
    bg = theme::color(theme::listHover);
  p.fillRect(rect(), bg);
  p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::listRule));
  if (spec_.selected)
    p.fillRect(QRect(0, 0, 4, height()), kSelection);
  else if (spec_.row.tone == RowTone::late)
    p.fillRect(QRect(0, 0, 4, height()), kDanger);
  if (spec_.row.group) {
    // The rows of one restaurant's group form one framed box: the first row carries its
    // top edge with a margin above, the last its bottom edge with a margin below, every
    // row the two sides; each row draws only its own part of the box.
    const RowGroup group = *spec_.row.group;
    const bool first = group == RowGroup::start;
    const bool last = group == RowGroup::end;
    // An edge that this row must not show is moved 4 * 8 = 32 pixels outside it, rounded corners
    // included. At height 60 a first row has top 4 and bottom 92, a middle one -32 and 92, a last
    // one -32 and 56, so the frames of adjoining rows meet as straight sides.
    const qreal top = first ? kGroupMargin : -4 * kGroupRadius;
    const qreal bottom = last ? height() - kGroupMargin : height() + 4 * kGroupRadius;
    if (first) p.fillRect(QRectF(0, 0, width(), kGroupMargin), Qt::white);
    // Covers the row colour below the frame, and with it the bottom rule drawn earlier.
    if (last) p.fillRect(QRectF(0, bottom, width(), height() - bottom), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    // Cuts off the parts of the rectangle that were pushed beyond the row.
    p.setClipRect(rect());
    p.setPen(QPen(kBrandGreen, 2));
    p.setBrush(Qt::NoBrush);
    // The inset of 1 is half the 2 pixel pen, which is centred on the outline, so the sides are
    // drawn at full thickness inside the row.
    p.drawRoundedRect(QRectF(1, top + 1, width() - 2, bottom - top - 2), kGroupRadius, kGroupRadius);
  }
  QFrame::paintEvent(e);
}
