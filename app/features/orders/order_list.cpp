#include "features/orders/order_list.h"

#include "core/clock.h"
#include "core/data.h"
#include "core/record_fields.h"
#include "core/workspace.h"
#include "domain/dispatch_rules.h"
#include "features/orders/order_distance.h"
#include "kit/badges.h"
#include "kit/kept_rows.h"
#include "kit/modal.h"
#include "kit/motion.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace json = boost::json;
using namespace record_fields;

namespace {

const QColor kSelection = theme::color(theme::indigo);
const QColor kDanger = theme::color(theme::alert);
const QColor kSuccess = theme::color(theme::positive);
const QColor kWarning(0xF2, 0xA9, 0x3B);
const QColor kNeutral = theme::color(theme::listMutedInk);
const QColor kRust(0xB5, 0x3B, 0x00);
const QColor kTeal(0x00, 0x66, 0x58);
const QColor kBrandGreen(0x00, 0x66, 0x58);
constexpr qreal kGroupMargin = 4;
constexpr qreal kGroupRadius = 8;

QColor toneColor(TimingTone tone) {
  switch (tone) {
    case TimingTone::success: return kSuccess;
    case TimingTone::warning: return kWarning;
    case TimingTone::danger: return kDanger;
    default: return kNeutral;
  }
}

QLabel* oneLine(const QString& text, QWidget* parent, QColor color, int px, int weight = QFont::Normal) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
  l->setText(text);
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setMinimumWidth(0);
  return l;
}

}  // namespace

namespace order_list_parts {

// A label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(QString());
    QLabel::setText(text);
  }
  const QString& fullText() const { return full_; }
  void setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    elide();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    elide();
    QLabel::resizeEvent(e);
  }

 private:
  void elide() { QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
  QString full_;
};

// The row's second line as one text: the distance in bold dark figures, then
// " · " and the area in grey, cut with an ellipsis at the end. text() is the whole line.
class AreaLine : public QLabel {
 public:
  explicit AreaLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
  }
  void setParts(const QString& distance, const QString& area) {
    QString rest = area;
    if (!distance.isEmpty() && !rest.isEmpty()) rest.prepend(QStringLiteral(" · "));
    if (distance == distance_ && rest == rest_) return;
    distance_ = distance;
    rest_ = rest;
    QLabel::setText(distance_ + rest_);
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
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect box = contentsRect();
    int x = box.left();
    const auto run = [&](const QString& text, const QFont& f, QColor color) {
      if (text.isEmpty() || x >= box.right()) return;
      p.setFont(f);
      p.setPen(color);
      const QFontMetrics m(f);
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
  void setOnClick(std::function<void()> onClick) {
    onClick_ = std::move(onClick);
    setCursor(onClick_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 protected:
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

}  // namespace order_list_parts

namespace {

using order_list_parts::ElidedLabel;
using order_list_parts::LinkLabel;
using order_list_parts::AreaLine;

// A style sheet set only when it differs (setting one polishes the widget again).
void setSheet(QWidget* w, const QString& sheet) {
  if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

void styleText(QLabel* l, QColor color, int px, int weight, bool underline = false) {
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  f.setUnderline(underline);
  if (f != l->font()) l->setFont(f);
  setSheet(l, QStringLiteral("color:%1;").arg(color.name()));
}

ElidedLabel* elided(const QString& text, QWidget* parent, QColor color, int px, int weight = QFont::Normal,
                    bool underline = false) {
  auto* l = new ElidedLabel(text, parent);
  styleText(l, color, px, weight, underline);
  return l;
}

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

// A menu entry drawn in the danger red (the entries of a menu are not widgets, so the
// theme's style sheet cannot colour one of them): each menu showing the action gets a
// row of its own, which closes the menu and triggers the action when clicked.
class DangerAction : public QWidgetAction {
 public:
  DangerAction(const QString& text, QObject* parent) : QWidgetAction(parent) { setText(text); }

 protected:
  QWidget* createWidget(QWidget* parent) override {
    auto* row = new DangerRow(this, parent);
    return row;
  }

 private:
  class DangerRow : public QLabel {
   public:
    DangerRow(QAction* action, QWidget* parent) : QLabel(action->text(), parent), action_(action) {
      setObjectName(QStringLiteral("order-menu-danger-row"));
      setTextFormat(Qt::PlainText);
      setFixedHeight(48);
      setAttribute(Qt::WA_Hover);
      setCursor(Qt::PointingHandCursor);
      restyle(false);
    }

   protected:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::HoverEnter) restyle(true);
      if (e->type() == QEvent::HoverLeave) restyle(false);
      return QLabel::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
      if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
      QPointer<QAction> action(action_);
      if (auto* menu = qobject_cast<QMenu*>(parentWidget())) menu->close();
      if (action) action->trigger();
    }

   private:
    void restyle(bool hovered) {
      theme::setRole(this, "danger-row");
      theme::setStyleProperty(this, "hovered", hovered);
    }
    QPointer<QAction> action_;
  };
};

order_list::PickerHook& pickerHook() {
  static order_list::PickerHook hook;
  return hook;
}

std::vector<json::object> copies(const order_sheet::OrderList& list) {
  std::vector<json::object> out;
  out.reserve(list.size());
  for (const auto* o : list) out.push_back(*o);
  return out;
}

}  // namespace

// ---- SecondClock ---------------------------------------------------------------------------

SecondClock::SecondClock(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void SecondClock::addListener(QObject* listener) {
  if (listeners_.contains(listener)) return;
  listeners_.append(listener);
  if (!timer_) {
    timer_ = new Timer(clock_, this);
    timer_->setInterval(1000);
    connect(timer_, &Timer::timeout, this, &SecondClock::tick);
    timer_->start();
  }
}

void SecondClock::removeListener(QObject* listener) {
  listeners_.removeAll(listener);
  if (listeners_.isEmpty() && timer_) {
    timer_->stop();
    timer_->deleteLater();
    timer_ = nullptr;
  }
}

SecondClock& order_list::secondClock(Clock* clock) {
  static SecondClock* instance = new SecondClock(clock ? *clock : systemClock());
  return *instance;
}

// ---- ReadinessCountdown ----------------------------------------------------------------------

ReadinessCountdown::ReadinessCountdown(const json::object& order, QWidget* parent) : QLabel(parent), order_(order) {
  setObjectName(QStringLiteral("countdown-") + record_fields::text(order, "id"));
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Bold);
  setFont(f);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  refresh();
}

ReadinessCountdown::~ReadinessCountdown() {
  if (listening_) order_list::secondClock().removeListener(this);
}

void ReadinessCountdown::setOrder(const json::object& order) {
  order_ = order;
  refresh();
}

void ReadinessCountdown::refresh() {
  const ReadinessTiming t = order_sheet::readinessTiming(order_, order_list::secondClock().clock().now());
  setText(t.text);
  setToolTip(t.label);
  setSheet(this, QStringLiteral("color:%1;").arg(toneColor(t.tone).name()));
}

void ReadinessCountdown::showEvent(QShowEvent* e) {
  QLabel::showEvent(e);
  if (!listening_) {
    listening_ = true;
    order_list::secondClock().addListener(this);
    connect(&order_list::secondClock(), &SecondClock::tick, this, &ReadinessCountdown::refresh);
  }
  refresh();
}

void ReadinessCountdown::hideEvent(QHideEvent* e) {
  QLabel::hideEvent(e);
  if (listening_) {
    listening_ = false;
    disconnect(&order_list::secondClock(), &SecondClock::tick, this, &ReadinessCountdown::refresh);
    order_list::secondClock().removeListener(this);
  }
}

// ---- CourierArrival -----------------------------------------------------------------------------

CourierArrival::CourierArrival(Clock& clock, const json::object& order, std::optional<json::object> arrival,
                               QWidget* parent)
    : QLabel(parent), clock_(clock), order_(order), arrival_(std::move(arrival)) {
  setTextFormat(Qt::PlainText);
  setStyleSheet(QStringLiteral("color:%1;font-weight:600;").arg(kBrandGreen.name()));
  timer_ = new Timer(clock_, this);
  timer_->setInterval(1000);
  connect(timer_, &Timer::timeout, this, &CourierArrival::refresh);
  timer_->start();
  refresh();
}

void CourierArrival::set(const json::object& order, std::optional<json::object> arrival) {
  order_ = order;
  arrival_ = std::move(arrival);
  refresh();
}

void CourierArrival::refresh() {
  setText(dispatch_fit::arrivalLabel(arrival_ ? &*arrival_ : nullptr, order_, clock_.now()));
}

// ---- OrderRow -------------------------------------------------------------------------------------

OrderRow::OrderRow(OrderRowSpec spec, QWidget* parent) : QFrame(parent) {
  order_ = spec.row.order ? *spec.row.order : json::object();
  const QString id = text(order_, "id");
  setObjectName(spec.key.isEmpty() ? QStringLiteral("order-row-") + id : spec.key);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 10, 8);
  row->setSpacing(10);

  // Number badge.
  badge_ = new QLabel(this);
  badge_->setObjectName(QStringLiteral("order-number-") + id);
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
  waitCountdown_ = new ReadinessCountdown(order_, this);
  courierLink_ = new LinkLabel(QString(), this);
  {
    QFont f = courierLink_->font();
    f.setUnderline(true);
    f.setBold(true);
    courierLink_->setFont(f);
    courierLink_->setStyleSheet(QStringLiteral("color:%1;").arg(kRust.name()));
  }
  courierLink_->setObjectName(QStringLiteral("order-courier-") + id);
  courierText_ = elided(QString(), this, kRust, 12, QFont::Bold);
  for (QLabel* cell : {static_cast<QLabel*>(waitCountdown_), static_cast<QLabel*>(courierLink_),
                       static_cast<QLabel*>(courierText_)}) {
    cell->setMaximumWidth(150);
    first->addWidget(cell, 0);
  }
  lines_->addLayout(first);

  // Second line: distance, area and cash.
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  area_ = new AreaLine(this);
  area_->setObjectName(QStringLiteral("order-area-") + id);
  second->addWidget(area_, 1);
  cash_ = oneLine(QString(), this, kWarning, 12, QFont::Bold);
  cash_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  cash_->setObjectName(QStringLiteral("cash-") + id);
  second->addWidget(cash_, 0);
  lines_->addLayout(second);

  // Third line: arrival, dispatch distance and (assigned) the countdown.
  third_ = new QWidget(this);
  auto* third = new QHBoxLayout(third_);
  third->setContentsMargins(0, 0, 0, 0);
  third->setSpacing(6);
  arrivalLine_ = elided(QString(), third_, kNeutral, 12);
  arrivalLine_->setObjectName(QStringLiteral("order-arrival-") + id);
  third->addWidget(arrivalLine_, 1);
  distance_ = oneLine(QString(), third_, kNeutral, 12, QFont::Bold);
  distance_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  third->addWidget(distance_);
  assignedCountdown_ = new ReadinessCountdown(order_, third_);
  third->addWidget(assignedCountdown_);
  lines_->addWidget(third_);

  // Finish line.
  finish_ = oneLine(QString(), this, kNeutral, 12, QFont::DemiBold);
  finish_->setObjectName(QStringLiteral("order-finish-") + id);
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
  undo_->setObjectName(QStringLiteral("order-reopen-") + id);
  connect(undo_, &QToolButton::clicked, this, [this] { run(&OrderRowSpec::onReopen); });
  hb->addWidget(undo_);
  cancel_ = roundButton(QStringLiteral("✕"), QStringLiteral("İptal et"), kDanger, Qt::white,
                        theme::color(theme::listControlLine), hoverButtons_);
  cancel_->setObjectName(QStringLiteral("order-cancel-") + id);
  connect(cancel_, &QToolButton::clicked, this, [this] { run(&OrderRowSpec::onCancel); });
  hb->addWidget(cancel_);
  hoverButtons_->setVisible(false);
  row->addWidget(hoverButtons_, 0, Qt::AlignVCenter);
  pool_ = roundButton(QStringLiteral("H"), QString(), kNeutral, Qt::white, theme::color(theme::listControlLine), this);
  pool_->setObjectName(QStringLiteral("order-pool-") + id);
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
  more_->setObjectName(QStringLiteral("order-commands-") + id);
  more_->setText(QStringLiteral("⋯"));
  more_->setToolTip(QStringLiteral("Paket işlemleri"));
  more_->setCursor(Qt::PointingHandCursor);
  connect(more_, &QToolButton::clicked, this, &OrderRow::openCommands);
  row->addWidget(more_, 0, Qt::AlignVCenter);

  setSpec(std::move(spec));
}

QString OrderRow::orderId() const { return text(order_, "id"); }

namespace {

// The two specs show the same (their callbacks may differ, not whether they are given).
bool sameShown(const OrderRowSpec& a, const OrderRowSpec& b) {
  const auto sameCommands = [&] {
    if (a.commands.size() != b.commands.size()) return false;
    for (size_t i = 0; i < a.commands.size(); ++i)
      if (a.commands[i].label != b.commands[i].label || bool(a.commands[i].run) != bool(b.commands[i].run)) return false;
    return true;
  };
  return a.row.tone == b.row.tone && a.row.distance == b.row.distance && a.row.group == b.row.group &&
         a.restaurantName == b.restaurantName && a.courierName == b.courierName && a.selected == b.selected &&
         a.busy == b.busy && a.arrivalAt == b.arrivalAt && a.poolState == b.poolState && bool(a.onTap) == bool(b.onTap) &&
         bool(a.onDetail) == bool(b.onDetail) && bool(a.onCancel) == bool(b.onCancel) &&
         bool(a.onReopen) == bool(b.onReopen) && bool(a.onPool) == bool(b.onPool) &&
         bool(a.onCourierName) == bool(b.onCourierName) && bool(a.onRestaurantName) == bool(b.onRestaurantName) &&
         sameCommands() && a.arrivalClock == b.arrivalClock && a.arrival == b.arrival && a.detailKey == b.detailKey &&
         a.key == b.key;
}

}  // namespace

void OrderRow::setSpec(OrderRowSpec spec) {
  // The callbacks are always the new ones (they read the owner's records as they are now);
  // the widgets are restyled only when what they show changed.
  const json::object* order = spec.row.order;
  const bool same = applied_ && sameShown(spec_, spec) && (!order || order == &order_ || *order == order_);
  spec_ = std::move(spec);
  if (!same && order && order != &order_) order_ = *order;
  spec_.row.order = &order_;
  if (same) return;
  applied_ = true;
  apply();
}

void OrderRow::apply() {
  const json::object& order = order_;
  const QString id = text(order, "id");
  const SheetTab tab = order_sheet::sheetTabOf(order);
  const bool busy = spec_.busy;
  setCursor(spec_.onTap && !busy ? Qt::PointingHandCursor : Qt::ArrowCursor);

  const QString code = order_sheet::orderShortCode(order);
  badge_->setText(code);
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
  restaurant_->setObjectName(restaurantLink ? QStringLiteral("order-restaurant-") + id : QString());
  restaurant_->setAccessibleName(restaurantLink ? order_sheet::restaurantMapSelectLabel(spec_.restaurantName) : QString());
  if (restaurantLink)
    restaurant_->setOnClick([this] { run(&OrderRowSpec::onRestaurantName); });
  else
    restaurant_->setOnClick({});

  // The courier cell.
  const bool waiting = tab == SheetTab::waiting;
  const bool link = !waiting && spec_.courierName && spec_.onCourierName &&
                    (tab == SheetTab::assigned || tab == SheetTab::onTheWay);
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
    QString name;
    if (spec_.courierName) name = *spec_.courierName;
    else if (tab != SheetTab::delivered && tab != SheetTab::cancelled) name = order_sheet::courierPackageStateLabel(order);
    courierText_->setFullText(name);
    shownName = courierText_;
  }
  if (shownName) {
    shownName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    shownName->setMinimumWidth(
        std::min(150, QFontMetrics(shownName->font()).horizontalAdvance(shownName->fullText()) + 4));
  }

  // Second line.
  const QString distance = order_distance::orderDistanceLabel(order);
  const QString area = order_sheet::dropoffAreaLabel(order);
  area_->setParts(distance, area);
  const auto cash = order_sheet::rowCashKurus(order);
  cash_->setVisible(cash > 0);
  if (cash > 0) {
    const bool returned = order_sheet::cashReturned(order);
    cash_->setText(data::moneyKurus(cash));
    setSheet(cash_, QStringLiteral("color:%1;").arg((returned ? kNeutral : kWarning).name()));
    QFont f = cash_->font();
    f.setStrikeOut(returned);
    if (f != cash_->font()) cash_->setFont(f);
  }

  // Third line.
  QString arrival;
  if ((tab == SheetTab::assigned || tab == SheetTab::onTheWay) && spec_.arrivalAt) {
    const QString clockText = order_sheet::istanbulClock(json::value(spec_.arrivalAt->toStdString()));
    if (!clockText.isEmpty()) arrival = QStringLiteral("Tahmini varış ") + clockText;
  }
  const bool assigned = tab == SheetTab::assigned;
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
      finishText = (QStringLiteral("İptal ") + order_sheet::istanbulClock(data::member(order, "cancelledAt"))).trimmed();
      color = kNeutral;
    }
    if (order_sheet::centerSelfDelivered(order)) color = kDanger;
    finish_->setText(finishText);
    setSheet(finish_, QStringLiteral("color:%1;").arg(color.name()));
  }

  // The courier's arrival at the restaurant, under the lines.
  if (spec_.arrivalClock) {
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
  cancel_->setVisible(bool(spec_.onCancel));
  syncHoverButtons();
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

void OrderRow::run(std::function<void()> OrderRowSpec::*callback, bool whileBusy) {
  if (spec_.busy && !whileBusy) return;
  // Through a copy: the call may refresh the owner, which gives this row a new spec (freeing
  // the function that runs, with what it holds) or removes the row.
  const std::function<void()> fn = spec_.*callback;
  if (fn) fn();
}

void OrderRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  QFrame::mouseReleaseEvent(e);
}

QStringList OrderRow::menuEntries() const {
  if (spec_.busy) return {};
  QStringList out{QStringLiteral("Sipariş detayı")};
  if (spec_.onReopen) out << QStringLiteral("Geri al");
  if (spec_.onCancel) out << QStringLiteral("İptal et");
  return out;
}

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

void OrderRow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  QColor bg = Qt::white;
  if (spec_.selected)
    bg = theme::color(theme::indigoSoft);
  else if (spec_.row.tone == RowTone::late)
    bg = theme::color(theme::alertSoft);
  else if (spec_.row.tone == RowTone::own) bg = QColor(0xF8, 0xEC, 0xE6);
  else if (hovered_)
    bg = theme::color(theme::listHover);
  p.fillRect(rect(), bg);
  p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::listRule));
  if (spec_.selected) p.fillRect(QRect(0, 0, 4, height()), kSelection);
  else if (spec_.row.tone == RowTone::late) p.fillRect(QRect(0, 0, 4, height()), kDanger);
  if (spec_.row.group) {
    // The rows of one restaurant's group form one framed box: the first row carries its
    // top edge with a margin above, the last its bottom edge with a margin below, every
    // row the two sides; each row draws only its own part of the box.
    const RowGroup group = *spec_.row.group;
    const bool first = group == RowGroup::start;
    const bool last = group == RowGroup::end;
    const qreal top = first ? kGroupMargin : -4 * kGroupRadius;
    const qreal bottom = last ? height() - kGroupMargin : height() + 4 * kGroupRadius;
    if (first) p.fillRect(QRectF(0, 0, width(), kGroupMargin), Qt::white);
    if (last) p.fillRect(QRectF(0, bottom, width(), height() - bottom), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setPen(QPen(kBrandGreen, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, top + 1, width() - 2, bottom - top - 2), kGroupRadius, kGroupRadius);
  }
  QFrame::paintEvent(e);
}

// ---- OrderListView --------------------------------------------------------------------------------

OrderListView::OrderListView(RowBuilder builder, std::function<void()> onLoadMore, QString emptyText, QWidget* parent)
    : QAbstractScrollArea(parent), builder_(std::move(builder)), onLoadMore_(std::move(onLoadMore)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(24);
  empty_ = new QLabel(emptyText, viewport());
  empty_->setObjectName(QStringLiteral("order-list-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  theme::setRole(empty_, "list-faint");
  loader_ = new velmora_loader::VelmoraLoader(28, QStringLiteral("Yükleniyor"), QColor(), viewport());
  loader_->hide();
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    const int remaining = std::max(0, verticalScrollBar()->maximum() - value);
    if (remaining < kLoadMoreDistance) endReached();
  });
}

void OrderListView::setRows(std::vector<SheetRow> rows, std::optional<QString> scrollKey, bool hasMore,
                            Lease lease) {
  std::vector<boost::json::object> orders;
  if (!lease) {
    orders.reserve(rows.size());
    for (SheetRow& row : rows) {
      if (!row.order) continue;
      orders.push_back(*row.order);
      row.order = &orders.back();
    }
  }
  orders_ = std::move(orders);  // a moved vector keeps its elements where they are
  lease_ = std::move(lease);
  rows_ = std::move(rows);
  hasMore_ = hasMore;
  const bool toTop = scrollKey && scrollKey != scrollKey_;
  scrollKey_ = std::move(scrollKey);
  layoutRows(true);
  if (toTop && verticalScrollBar()->value() > 0) {
    // Back to the top over a quarter of a second, easing out.
    if (!toTop_) {
      toTop_ = new motion::Tween(viewport(), clock_ ? *clock_ : order_list::secondClock().clock());
      connect(toTop_, &motion::Tween::stepped, this,
              [this](double value) { verticalScrollBar()->setValue(int(std::lround(value))); });
    }
    toTop_->set(verticalScrollBar()->value());
    toTop_->animateTo(0, kScrollToTopMs);
  }
  scheduleFill();
}

void OrderListView::layoutRows(bool fresh) {
  const int count = int(rows_.size());
  empty_->setVisible(count == 0);
  empty_->setGeometry(viewport()->rect());
  const int items = count + (hasMore_ && count > 0 ? 1 : 0);
  const int total = items * rowHeight_;
  const int vh = viewport()->height();
  verticalScrollBar()->setRange(0, std::max(0, total - vh));
  verticalScrollBar()->setPageStep(vh);
  const int offset = verticalScrollBar()->value();
  const int first = std::max(0, offset / rowHeight_);
  const int last = std::min(count - 1, (offset + vh) / rowHeight_);
  const int width = viewport()->width();
  if (!rowsReadable()) {
    // The owner's records went and its new rows have not come yet: the rows built stay
    // at their places, read from their own copies.
    for (const auto& [i, id] : placed_) {
      if (OrderRow* w = built_.value(id)) w->setGeometry(0, i * rowHeight_ - offset, width, rowHeight_);
    }
    placeLoader(count, offset, width);
    followPointer();
    return;
  }
  placed_.clear();
  // The rows in view, by order id; a row kept from before follows its order in place.
  QSet<QString> seen;
  for (int i = first; i <= last && count > 0; ++i) {
    const SheetRow& sheetRow = rows_[size_t(i)];
    const QString id = sheetRow.id();
    if (seen.contains(id)) continue;
    OrderRow* w = built_.value(id);
    if (!w || fresh) {
      std::optional<OrderRowSpec> spec = builder_ ? builder_(sheetRow) : std::nullopt;
      if (!spec) continue;
      if (w) {
        w->setSpec(std::move(*spec));
      } else {
        w = new OrderRow(std::move(*spec), viewport());
        built_.insert(id, w);
        w->show();
      }
    }
    seen.insert(id);
    placed_.emplace_back(i, id);
    w->setGeometry(0, i * rowHeight_ - offset, width, rowHeight_);
  }
  // A row whose menu is open stays while its order is listed, in view or not, and so does
  // the menu: a refresh that moves the row away does not close it under the pointer.
  for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
    if (seen.contains(it.key()) || !it.value()->openMenu() || !it.value()->openMenu()->isVisible()) continue;
    const auto at = std::find_if(rows_.cbegin(), rows_.cend(), [&](const SheetRow& r) { return r.id() == it.key(); });
    if (at == rows_.cend()) continue;
    if (std::optional<OrderRowSpec> spec = fresh && builder_ ? builder_(*at) : std::nullopt)
      it.value()->setSpec(std::move(*spec));
    seen.insert(it.key());
    it.value()->setGeometry(0, int(at - rows_.cbegin()) * rowHeight_ - offset, width, rowHeight_);
  }
  kept_rows::dropNotSeen(built_, seen, nullptr);
  placeLoader(count, offset, width);
  followPointer();
}

void OrderListView::followPointer() {
  const bool resting = viewport()->underMouse();
  const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
  for (OrderRow* row : std::as_const(built_)) row->setHovered(resting && row->geometry().contains(at));
}

void OrderListView::placeLoader(int count, int offset, int width) {
  if (hasMore_ && count > 0) {
    loader_->setGeometry(width / 2 - 14, count * rowHeight_ - offset + (rowHeight_ - 28) / 2, 28, 28);
    loader_->show();
  } else {
    loader_->hide();
  }
}

void OrderListView::endReached() {
  if (!hasMore_) return;
  const int count = int(rows_.size());
  if (count == lastRequestedCount_) return;
  lastRequestedCount_ = count;
  if (onLoadMore_) onLoadMore_();
}

// The check waits for the frame that shows the new rows: it runs once the viewport has
// been painted (a list that is not on screen asks for nothing).
void OrderListView::scheduleFill() {
  if (!hasMore_) return;
  fillPending_ = true;
  viewport()->update();
}

void OrderListView::fillViewport() {
  if (!hasMore_ || rows_.empty()) return;
  if (verticalScrollBar()->maximum() <= 0) endReached();
}

void OrderListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // A resize in the middle of the owner's change (before it hands over new rows) reads
  // nothing that is gone: the rows point into the list's own copy of their orders, or
  // borrow them under a lease that the layout asks first.
  layoutRows();
  scheduleFill();
}

void OrderListView::scrollContentsBy(int, int) { layoutRows(); }

bool OrderListView::viewportEvent(QEvent* event) {
  const bool handled = QAbstractScrollArea::viewportEvent(event);
  if (event->type() == QEvent::Paint && fillPending_) {
    fillPending_ = false;
    QPointer<OrderListView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->fillViewport();
    });
  }
  return handled;
}

// ---- buttons and flows ----------------------------------------------------------------------------

void order_list::sheetPrimaryButton(QPushButton* b) {
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  theme::setRole(b, "sheet-primary");
}

void order_list::sheetNeutralButton(QPushButton* b, bool danger) {
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  theme::setRole(b, danger ? "sheet-danger" : "sheet-neutral");
}

QAction* order_list::dangerAction(const QString& text, QObject* parent) { return new DangerAction(text, parent); }

void order_list::setButtonLoading(QPushButton* b, bool loading, const QString& label, bool primary) {
  auto* loader = b->findChild<velmora_loader::VelmoraLoader*>(QStringLiteral("button-loader"),
                                                             Qt::FindDirectChildrenOnly);
  if (loading && !loader) {
    auto* layout = b->layout() ? b->layout() : new QHBoxLayout(b);
    layout->setContentsMargins(0, 0, 0, 0);
    loader = new velmora_loader::VelmoraLoader(22, QStringLiteral("Yükleniyor"),
                                               primary ? QColor(Qt::white) : kSelection, b);
    loader->setObjectName(QStringLiteral("button-loader"));
    layout->addWidget(loader);
    layout->setAlignment(loader, Qt::AlignCenter);
  }
  if (loader) loader->setVisible(loading);
  b->setText(loading ? QString() : label);
  b->setAccessibleName(loading ? QStringLiteral("Yükleniyor") : label);
}

QWidget* order_list::buttonLoader(const QPushButton* b) {
  auto* loader = b->findChild<velmora_loader::VelmoraLoader*>(QStringLiteral("button-loader"),
                                                             Qt::FindDirectChildrenOnly);
  return loader && !loader->isHidden() ? loader : nullptr;
}

OrderRowSpec order_list::panelRowSpec(QWidget* context, OrderPanel& panel, const SheetRow& row,
                                      std::optional<QString> courierName, const QString& key,
                                      std::function<void(const json::object&)> onDetail, const QString& restaurantName,
                                      bool poolEnabled, std::function<void()> onCourierName,
                                      std::function<void()> onRestaurantName) {
  const json::object& listed = *row.order;
  const QString id = text(listed, "id");
  QPointer<OrderPanel> p(&panel);
  QPointer<QWidget> ctx(context);
  // The callbacks act on the order as the panel's sheet lists it when pressed (none when
  // it left the sheet: its row goes at the next sync). A row of an order the sheet does not
  // list (an older day's) keeps a copy, in memory of its own: a copy in the record's
  // storage would hold the whole refresh that read it.
  std::shared_ptr<const json::object> copy;
  if (panel.sheetOrder(id) != &listed) copy = std::make_shared<const json::object>(listed, json::storage_ptr());
  // a copy for the call: the command may outlive the records listed now
  const auto current = [p, id, copy]() -> std::optional<json::object> {
    if (copy) return *copy;
    const json::object* now = p ? p->sheetOrder(id) : nullptr;
    if (!now) return std::nullopt;
    return json::object(*now, json::storage_ptr());
  };
  OrderRowSpec spec;
  spec.row = row;
  spec.restaurantName = restaurantName;
  spec.courierName = std::move(courierName);
  spec.key = key;
  spec.onCourierName = std::move(onCourierName);
  spec.onRestaurantName = std::move(onRestaurantName);
  spec.selected = panel.selectedIds().contains(id);
  spec.busy = panel.busy().has_value();
  if (panel.arrivals().contains(id)) spec.arrivalAt = panel.arrivals().value(id);
  if (poolEnabled) spec.poolState = panel.poolStateFor(listed);
  spec.onTap = [p, current] {
    if (const auto order = current(); order && p) p->toggle(*order);
  };
  spec.onDetail = [onDetail, current] {
    if (const auto order = current(); order && onDetail) onDetail(*order);
  };
  spec.onPool = [p, current](bool on) {
    if (const auto order = current(); order && p) p->setPool(*order, on);
  };
  if (order_sheet::orderCanBeCancelled(listed))
    spec.onCancel = [p, ctx, current] {
      if (const auto order = current(); order && p && ctx) cancelOrderFlow(ctx, *p, *order);
    };
  if (order_sheet::cancelledCanReopen(listed))
    spec.onReopen = [p, current] {
      if (const auto order = current(); order && p) p->reopenRow(*order);
    };
  return spec;
}

void order_list::setPickerHook(PickerHook hook) { pickerHook() = std::move(hook); }

Task<std::optional<order_list::PickedCourier>> order_list::pickCourier(QWidget* context, OrderPanel& panel,
                                                                       const std::vector<json::object>& orders,
                                                                       bool change) {
  if (pickerHook()) return pickerHook()(panel, orders, change);
  auto* dialog = new CourierPickerDialog(panel, orders, change, context ? context->window() : nullptr);
  QPointer<CourierPickerDialog> guard(dialog);
  auto chosen = std::make_shared<std::optional<json::object>>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
  return components::openModal(dialog).next(nullptr, [chosen, change](const Task<int>& t) {
    std::optional<PickedCourier> out;
    if (t.get() == QDialog::Accepted && *chosen)
      out = PickedCourier{**chosen, change ? CourierAction::reassign : CourierAction::assign};
    return out;
  });
}

Task<bool> order_list::assignWithPicker(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders,
                                        bool reopenFirst) {
  QPointer<QWidget> ctx(context);
  QPointer<OrderPanel> p(&panel);
  return pickCourier(context, panel, orders).next(nullptr, [ctx, p, orders, reopenFirst](const Task<std::optional<PickedCourier>>& t) {
    const auto picked = t.get();
    if (!picked || !ctx || !p) return resolvedTask(false);
    return p->assign(picked->courier, orders, askOperator(ctx), false, reopenFirst);
  });
}

Task<bool> order_list::changeWithPicker(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders) {
  QPointer<QWidget> ctx(context);
  QPointer<OrderPanel> p(&panel);
  return pickCourier(context, panel, orders, true).next(nullptr, [ctx, p, orders](const Task<std::optional<PickedCourier>>& t) {
    const auto picked = t.get();
    if (!picked || !ctx || !p) return resolvedTask(false);
    return p->reassign(picked->courier, orders, askOperator(ctx));
  });
}

Task<bool> order_list::reopenDelivered(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders) {
  if (panel.busy()) return resolvedTask(false);
  QPointer<OrderPanel> p(&panel);
  return confirmTitle(context, QStringLiteral("Siparişi Geri Al"), QStringLiteral("Geri al"))
      .next(nullptr, [p, orders](const Task<bool>& t) {
        if (!t.get() || !p) return resolvedTask(false);
        return p->reopen(orders);
      });
}

Task<bool> order_list::reopenThenAssign(QWidget* context, OrderPanel& panel, const std::vector<json::object>& orders) {
  QStringList ids;
  for (const auto& o : orders) ids << text(o, "id");
  QPointer<QWidget> ctx(context);
  QPointer<OrderPanel> p(&panel);
  return panel.reopen(orders).next(nullptr, [ctx, p, ids](const Task<bool>& reopened) -> Task<bool> {
    if (!reopened.get() || !p) return resolvedTask(false);
    // A plain refresh may be a poll that began before the reopen and still carries the
    // old versions: wait for one that starts after it.
    return p->workspace().refresh(true).next(nullptr, [ctx, p, ids](const Task<void>&) -> Task<bool> {
      if (!ctx || !p) return resolvedTask(false);
      std::vector<json::object> found;
      for (const auto& o : p->workspace().orders())
        if (ids.contains(text(o, "id"))) found.push_back(o);
      if (found.empty()) return resolvedTask(false);
      p->select(ids);
      return assignWithPicker(ctx, *p, found);
    });
  });
}

void order_list::cancelOrderFlow(QWidget* context, OrderPanel& panel, const json::object& order) {
  if (panel.busy()) return;
  QPointer<OrderPanel> p(&panel);
  confirmTitle(context, QStringLiteral("Siparişi İptal Et"), QStringLiteral("Siparişi iptal et"), true)
      .then(nullptr, [p, order](const Task<bool>& t) {
        if (t.isOk() && t.get() && p) p->cancel({order});
      });
}

namespace {

class TitleDialog : public QDialog {
 public:
  TitleDialog(QWidget* parent, const QString& title, const QString& action, bool danger) : QDialog(parent) {
    setWindowTitle(title);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 22, 24, 20);
    v->setSpacing(18);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setBold(true);
    heading->setFont(f);
    v->addWidget(heading);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    auto* no = new QPushButton(QStringLiteral("Vazgeç"), this);
    order_list::sheetNeutralButton(no);
    auto* yes = new QPushButton(action, this);
    yes->setObjectName(QStringLiteral("confirm-title-action"));
    if (danger) {
      yes->setMinimumHeight(44);
      theme::setRole(yes, "sheet-alert");
    } else {
      order_list::sheetPrimaryButton(yes);
    }
    h->addWidget(no);
    h->addWidget(yes);
    v->addLayout(h);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    yes->setDefault(true);
    yes->setFocus();
  }
};

}  // namespace

Task<bool> order_list::confirmTitle(QWidget* context, const QString& title, const QString& action, bool danger) {
  auto* d = new TitleDialog(context ? context->window() : nullptr, title, action, danger);
  return components::openModal(d).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

AskOperator order_list::askOperator(QWidget* context) {
  QPointer<QWidget> ctx(context);
  return [ctx](const QString& title, const QString& message, const QString& action) -> Task<bool> {
    if (!ctx) return resolvedTask(false);
    return components::confirm(ctx, title, message, action);
  };
}

// ---- OrderActionBar ---------------------------------------------------------------------------------

OrderActionBar::OrderActionBar(OrderPanel& panel, std::optional<json::object> preselected, QWidget* parent)
    : QWidget(parent), panel_(&panel), preselected_(std::move(preselected)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 8, 12, 12);
  v->setSpacing(8);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("order-panel-message"));
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  theme::setRole(message_, "alert-message");
  v->addWidget(message_);
  buttons_ = new QWidget(this);
  buttonLayout_ = new QHBoxLayout(buttons_);
  buttonLayout_->setContentsMargins(0, 0, 0, 0);
  buttonLayout_->setSpacing(8);
  v->addWidget(buttons_);
  connect(&panel, &OrderPanel::changed, this, &OrderActionBar::sync);
  sync();
}

void OrderActionBar::setPreselected(std::optional<json::object> courier) {
  preselected_ = std::move(courier);
  sync();
}

QStringList OrderActionBar::buttonLabels() const {
  QStringList out;
  for (auto* b : shown_) out << b->property("label").toString();
  return out;
}

QPushButton* OrderActionBar::button(const QString& keyPart) const {
  const int i = shownKeys_.indexOf(keyPart);
  return i < 0 ? nullptr : shown_.at(i);
}

void OrderActionBar::sync() {
  if (!panel_) return;
  struct Spec {
    QString key;
    QString label;
    int style;  // 0 primary, 1 neutral, 2 danger
  };
  std::vector<Spec> specs;
  const auto selected = panel_->selectedOrders();
  if (!selected.empty()) {
    const SelectionActions a = order_sheet::selectionActions(selected);
    if (a.delivered) {
      specs.push_back({QStringLiteral("delivered-reopen"), QStringLiteral("Geri al"), 1});
      specs.push_back({QStringLiteral("delivered-assign"), QStringLiteral("Kurye ata"), 0});
    } else if (a.reopen) {
      specs.push_back({QStringLiteral("reopen-assign"), QStringLiteral("Kurye ata"), 0});
    } else if (a.assign) {
      if (preselected_) specs.push_back({QStringLiteral("force"), QStringLiteral("Kuryeye ata"), 0});
      else specs.push_back({QStringLiteral("assign"), QStringLiteral("Kurye ata"), 0});
    }
    if (a.change) specs.push_back({QStringLiteral("change"), QStringLiteral("Kurye değiştir"), 1});
    if (a.unassign) specs.push_back({QStringLiteral("unassign"), QStringLiteral("Kuryeden al"), 2});
  }
  QStringList keys;
  for (const auto& s : specs) keys << s.key;
  const bool busy = panel_->busy().has_value();
  // The buttons are kept by key: one that stays keeps its place, focus and hover; one the
  // selection no longer allows is hidden until it does again.
  if (keys != shownKeys_) {
    shown_.clear();
    int index = 0;
    for (const auto& s : specs) {
      QPushButton*& b = buttonsByKey_[s.key];
      if (!b) {
        b = new QPushButton(s.label, buttons_);
        b->setObjectName(QStringLiteral("order-action-") + s.key);
        b->setProperty("label", s.label);
        b->setProperty("primary", s.style == 0);
        if (s.style == 0) order_list::sheetPrimaryButton(b);
        else order_list::sheetNeutralButton(b, s.style == 2);
        const QString key = s.key;
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
      }
      if (buttonLayout_->indexOf(b) != index) {  // equal widths: every button stretches alike
        buttonLayout_->removeWidget(b);
        buttonLayout_->insertWidget(index, b, 1);
      }
      ++index;
      b->show();
      shown_ << b;
    }
    for (auto it = buttonsByKey_.cbegin(); it != buttonsByKey_.cend(); ++it)
      if (!keys.contains(it.key())) it.value()->hide();
    shownKeys_ = keys;
  }
  for (int i = 0; i < shown_.size(); ++i) {
    QPushButton* b = shown_[i];
    b->setEnabled(!busy);
    const bool loading = busy && shownKeys_[i] == lastPressed_;
    order_list::setButtonLoading(b, loading, b->property("label").toString(), b->property("primary").toBool());
  }
  const QString message = panel_->message();
  message_->setText(message);
  message_->setVisible(!message.isEmpty());
  buttons_->setVisible(!shown_.isEmpty());
  setVisible(!shown_.isEmpty() || !message.isEmpty());
}

void OrderActionBar::press(const QString& key) {
  if (!panel_ || panel_->busy()) return;
  lastPressed_ = key;
  OrderPanel& panel = *panel_;
  const auto orders = copies(panel.selectedOrders());
  if (key == QLatin1String("delivered-reopen")) order_list::reopenDelivered(this, panel, orders);
  else if (key == QLatin1String("delivered-assign")) order_list::assignWithPicker(this, panel, orders, true);
  else if (key == QLatin1String("reopen-assign")) order_list::reopenThenAssign(this, panel, orders);
  else if (key == QLatin1String("assign")) order_list::assignWithPicker(this, panel, orders);
  else if (key == QLatin1String("force") && preselected_) panel.assign(*preselected_, orders, order_list::askOperator(this));
  else if (key == QLatin1String("change")) order_list::changeWithPicker(this, panel, orders);
  else if (key == QLatin1String("unassign")) panel.unassign(orders);
  sync();
}

// ---- CourierPickerDialog ------------------------------------------------------------------------------

CourierPickerDialog::CourierPickerDialog(OrderPanel& panel, std::vector<json::object> orders, bool change,
                                         QWidget* parent)
    : QDialog(parent), panel_(panel), orders_(std::move(orders)), change_(change) {
  setObjectName(QStringLiteral("courier-picker"));
  const QString title = change_ ? QStringLiteral("Yeni Kuryeyi Seç")
                                : QStringLiteral("%1 Sipariş İçin Kurye Seç").arg(orders_.size());
  setWindowTitle(title);
  resize(440, 520);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 16);
  v->setSpacing(12);
  auto* heading = new QLabel(title, this);
  QFont f = heading->font();
  f.setPixelSize(18);
  f.setBold(true);
  heading->setFont(f);
  v->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget(scroll);
  list_ = new QVBoxLayout(host);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  scroll->setWidget(host);
  v->addWidget(scroll, 1);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Vazgeç"), this);
  order_list::sheetNeutralButton(cancel);
  primary_ = new QPushButton(change_ ? QStringLiteral("Kuryeyi değiştir") : QStringLiteral("Kuryeye ata"), this);
  primary_->setObjectName(change_ ? QStringLiteral("picker-reassign") : QStringLiteral("picker-assign"));
  order_list::sheetPrimaryButton(primary_);
  buttons->addWidget(cancel, 1);
  buttons->addWidget(primary_, 1);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(primary_, &QPushButton::clicked, this, [this] {
    if (chosen_) accept();
  });
  sync();
}

QStringList CourierPickerDialog::courierIds() const {
  QStringList out;
  for (const auto& c : choices_) out << text(c.courier, "id");
  return out;
}

QPushButton* CourierPickerDialog::line(const QString& courierId) const {
  const auto it = lines_.constFind(courierId);
  return it == lines_.constEnd() ? nullptr : it->button;
}

void CourierPickerDialog::choose(const QString& courierId) {
  if (chosen_ && text(*chosen_, "id") == courierId) chosen_.reset();
  else
    for (const auto& c : choices_)
      if (text(c.courier, "id") == courierId) chosen_ = c.courier;
  sync();
}

CourierPickerDialog::Line CourierPickerDialog::makeLine(const QString& id) {
  Line l;
  QWidget* host = list_->parentWidget();
  l.button = new QPushButton(host);
  l.button->setObjectName(QStringLiteral("picker-courier-") + id);
  l.button->setCursor(Qt::PointingHandCursor);
  l.button->setMinimumHeight(44);
  auto* h = new QHBoxLayout(l.button);
  h->setContentsMargins(12, 0, 10, 0);
  l.mark = oneLine(QString(), l.button, kNeutral, 14, QFont::Bold);
  l.mark->setObjectName(QStringLiteral("picker-mark-") + id);
  // Its own 20 px in the row (the one-line labels' ignored width would let the name start
  // under it).
  l.mark->setFixedWidth(20);
  l.mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  h->addWidget(l.mark);
  l.name = elided(QString(), l.button, theme::color(theme::listInk), 13, QFont::DemiBold);
  h->addWidget(l.name, 1);
  l.load = oneLine(QString(), l.button, kNeutral, 12, QFont::Bold);
  l.load->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  h->addWidget(l.load);
  l.distance = oneLine(QString(), l.button, kNeutral, 12);
  l.distance->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  l.distance->setMinimumWidth(56);
  l.distance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(l.distance);
  connect(l.button, &QPushButton::clicked, this, [this, id] { choose(id); });
  return l;
}

void CourierPickerDialog::sync() {
  order_sheet::OrderList refs;
  for (const auto& o : orders_) refs.push_back(&o);
  choices_ = panel_.courierChoices(refs);
  const auto capacity = data::automaticCourierCapacity(json::value(panel_.workspace().center()));
  if (!none_) {
    none_ = new QLabel(QStringLiteral("Uygun kurye yok."), list_->parentWidget());
    none_->setAlignment(Qt::AlignCenter);
    theme::setRole(none_, "list-none");
    list_->addWidget(none_);
    list_->addStretch(1);
  }
  none_->setVisible(choices_.empty());
  // The lines are kept by courier id and updated in place, in the choices' order.
  const QString chosenId = chosen_ ? text(*chosen_, "id") : QString();
  QSet<QString> seen;
  int index = 1;  // after the empty line
  for (const auto& c : choices_) {
    const QString id = text(c.courier, "id");
    if (seen.contains(id)) continue;
    seen.insert(id);
    auto it = lines_.find(id);
    if (it == lines_.end()) it = lines_.insert(id, makeLine(id));
    Line& l = *it;
    const int on = id == chosenId ? 1 : 0;
    if (l.chosen != on) {
      l.chosen = on;
      theme::setRole(l.button, "choice-line");
      theme::setStyleProperty(l.button, "on", bool(on));
      l.mark->setText(on ? QStringLiteral("✔") : QStringLiteral("○"));
      theme::setRole(l.mark, "choice-mark");
      theme::setStyleProperty(l.mark, "on", bool(on));
    }
    l.name->setFullText(text(c.courier, "fullName"));
    l.load->setText(QStringLiteral("%1/%2").arg(c.load).arg(capacity));
    l.distance->setText(c.distance ? order_sheet::dispatchDistance(*c.distance) : QStringLiteral("—"));
    kept_rows::place(list_, l.button, index++);
  }
  kept_rows::dropNotSeen(lines_, seen, list_, [](const Line& l) { return l.button; });
  primary_->setEnabled(chosen_.has_value());
}
