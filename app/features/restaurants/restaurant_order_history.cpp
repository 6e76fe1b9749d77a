#include "features/restaurants/restaurant_order_history.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/couriers/courier_detail_rules.h"
#include "features/orders/order_sheet.h"
#include "features/restaurants/restaurant_detail.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {
QString text(const json::value& r, std::string_view k) { return data::textOf(data::member(r, k)); }

class Row : public QFrame {
 public:
  Row(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};
}  // namespace

RestaurantOrderHistory::RestaurantOrderHistory(Workspace& workspace, const QString& restaurantId,
                                               std::function<void(const json::object&)> onOpen, int reloadCounter,
                                               QWidget* parent)
    : QWidget(parent), workspace_(workspace), id_(restaurantId), onOpen_(std::move(onOpen)), reloadCounter_(reloadCounter) {
  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* search = new components::SearchField(QStringLiteral("Kod, kurye, müşteri"), [this](const QString& t) { setSearch(t); },
                                             false, body);
  search->setObjectName(QStringLiteral("restaurant-history-search"));
  col->addWidget(search);
  auto* chips = new QHBoxLayout;
  QList<restaurant_detail::MenuChip::Option> courierOptions{{QString(), QStringLiteral("all"), QStringLiteral("Tüm Kuryeler")}};
  for (const json::object& c : workspace_.couriers())
    courierOptions.append({text(c, "id"), text(c, "id"), text(c, "fullName")});
  chips->addWidget(new restaurant_detail::MenuChip(QStringLiteral("restaurant-history-courier"), QStringLiteral("two_wheeler"),
                                                   QStringLiteral("Tüm Kuryeler"), false, courierOptions, QString(),
                                                   [this](const QVariant& v) { setCourier(v.toString()); }, body));
  chips->addWidget(new restaurant_detail::MenuChip(
      QStringLiteral("restaurant-history-payment"), QStringLiteral("wallet"), QStringLiteral("Tüm Ödemeler"), false,
      {{QString(), QStringLiteral("all"), QStringLiteral("Tüm Ödemeler")},
       {QStringLiteral("CASH"), QStringLiteral("CASH"), QStringLiteral("Nakit")},
       {QStringLiteral("POS"), QStringLiteral("POS"), QStringLiteral("K.Kartı")},
       {QStringLiteral("NONE"), QStringLiteral("NONE"), QStringLiteral("O.Ödeme")}},
      QString(), [this](const QVariant& v) { setPayment(v.toString()); }, body));
  chips->addStretch(1);
  col->addLayout(chips);
  error_label_ = components::makeLabel(QString(), theme::TextStyle::small, body, QColor(theme::danger));
  col->addWidget(error_label_);
  retry_ = components::makeButton(QStringLiteral("Tekrar Dene"), QStringLiteral("text"), body);
  connect(retry_, &QPushButton::clicked, this, [this] { load(0); });
  col->addWidget(retry_, 0, Qt::AlignLeft);
  count_ = components::makeLabel(QString(), theme::TextStyle::label, body, QColor(theme::mutedInk));
  count_->setObjectName(QStringLiteral("restaurant-history-count"));
  col->addWidget(count_);
  auto* holder = new QWidget(body);
  rows_ = new QVBoxLayout(holder);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  col->addWidget(holder);
  empty_ = components::makeLabel(QStringLiteral("Bu aramada geçmiş sipariş yok."), theme::TextStyle::small, body,
                                 QColor(theme::mutedInk));
  col->addWidget(empty_);
  more_ = components::makeButton(QStringLiteral("Daha Fazla"), QStringLiteral("outlined"), body);
  more_->setObjectName(QStringLiteral("restaurant-history-more"));
  connect(more_, &QPushButton::clicked, this, [this] { load(int(items_.size())); });
  col->addWidget(more_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new restaurant_detail::Card(body, QStringLiteral("restaurant-history"), this));
  searchTimer_ = new Timer(workspace_.clock(), this);
  searchTimer_->setSingleShot(true);
  searchTimer_->setInterval(300);
  connect(searchTimer_, &Timer::timeout, this, [this] { load(0); });
  load(0);
}

RestaurantOrderHistory::~RestaurantOrderHistory() {
  ++requests_;
  searchTimer_->stop();
}

void RestaurantOrderHistory::setReloadCounter(int counter) {
  if (counter == reloadCounter_) return;
  reloadCounter_ = counter;
  load(0);
}

void RestaurantOrderHistory::setSearch(const QString& text) {
  search_ = text;
  searchTimer_->stop();
  searchTimer_->start();
}
void RestaurantOrderHistory::setCourier(const QString& courierId) {
  courier_ = courierId;
  load(0);
}
void RestaurantOrderHistory::setPayment(const QString& method) {
  payment_ = method;
  load(0);
}
void RestaurantOrderHistory::setDate(HistoryDate date, std::optional<forms::DateRange> range) {
  date_ = date;
  range_ = date == HistoryDate::custom ? range : std::nullopt;
  load(0);
}

void RestaurantOrderHistory::load(int offset) {
  const int ticket = ++requests_;
  loading_ = true;
  error_.reset();
  sync();
  const HistoryDateRange bounds = history_filters::historyDateRange(
      date_, workspace_.clock().now(), range_ ? std::optional<QDate>(range_->start) : std::nullopt,
      range_ ? std::optional<QDate>(range_->end) : std::nullopt);
  courier_detail::HistoryQuery q;  // no centre id for a restaurant's history
  q.offset = offset;
  q.search = search_;
  q.restaurantId = id_;
  q.courierId = courier_;
  q.collectionMethod = payment_;
  q.completedFrom = bounds.from;
  q.completedTo = bounds.to;
  QPointer<RestaurantOrderHistory> self(this);
  workspace_.api().get(courier_detail::historyPath(q)).then(this, [self, ticket, offset](const Task<json::value>& t) {
    if (!self || ticket != self->requests_) return;
    try {
      const json::object reply = data::obj(t.get());
      if (offset == 0) self->items_.clear();
      for (const json::value& v : data::rows(data::member(reply, "items")))
        if (v.is_object()) self->items_.push_back(v.as_object());
      const json::value& total = data::member(reply, "total");
      self->total_ = total.is_number() ? data::integer(total) : qint64(self->items_.size());
    } catch (...) {
      self->error_ = api::friendlyError(std::current_exception());
    }
    self->loading_ = false;
    while (QLayoutItem* item = self->rows_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    for (const json::object& o : self->items_) {
      auto* row = new Row([self, o] { if (self && self->onOpen_) self->onOpen_(o); }, self->rows_->parentWidget());
      row->setObjectName(QStringLiteral("restaurant-history-") + text(o, "id"));
      auto* r = new QHBoxLayout(row);
      r->setContentsMargins(0, 8, 0, 8);
      r->addWidget(components::makeLabel(order_sheet::orderShortCode(o), theme::TextStyle::bodyStrong, row));
      if (order_sheet::centerSelfDelivered(o))
        r->addWidget(new components::StatusPill(text(o, "status"), QStringLiteral("KG"), Tone::danger, row));
      else
        r->addWidget(new components::StatusPill(text(o, "status"), std::nullopt, std::nullopt, row));
      r->addWidget(components::makeLabel(order_sheet::dropoffAreaLabel(o), theme::TextStyle::small, row,
                                         QColor(theme::mutedInk)), 1);
      const QString courierId = text(o, "activeCourierId");
      if (!courierId.isEmpty())
        r->addWidget(components::makeLabel(self->workspace_.courierName(courierId), theme::TextStyle::small, row));
      self->rows_->addWidget(row);
    }
    self->sync();
  });
}

void RestaurantOrderHistory::sync() {
  error_label_->setText(error_.value_or(QString()));
  error_label_->setVisible(error_.has_value());
  retry_->setVisible(error_.has_value());
  count_->setText(loading_ && items_.empty() ? QString() : QStringLiteral("%1 sipariş").arg(total_));
  empty_->setVisible(!loading_ && items_.empty());
  more_->setVisible(!loading_ && qint64(items_.size()) < total_);
}
