/*
 * Shows a restaurant's past orders in pages, filtered by search text, courier, payment method and
 * date. Each filter setter stores its value, and a load from offset 0 then replaces the list,
 * while the "Daha Fazla" button loads from the number of orders already held and appends. load()
 * builds the query from the stored filters and gives it to pager_, whose answer updates items_ and
 * total_, then the row widgets. sync() finally derives the visibility of the error, loader, count,
 * empty text and button from that state.
 */
#include "features/restaurants/restaurant_order_history.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "domain/order_sheet.h"
#include "features/restaurants/card.h"
#include "features/restaurants/menu_chip.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/forms/pickers.h"
#include "kit/buttons.h"
#include "kit/one_line_label.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/kept_rows.h"
#include "kit/forms/flow_layout.h"
#include "kit/theme.h"
#include "kit/tap_frame.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace {
// A field of the record as text; it shortens the many lookups below.
QString text(const json::value& r, std::string_view k) { return data::textOf(data::member(r, k)); }

// The same words as the payment chip's options. An unknown or missing method gives an empty text,
// so a row then shows no method instead of a raw code.
QString paymentLabel(const QString& method) {
  if (method == QLatin1String("CASH")) return QStringLiteral("Nakit");
  if (method == QLatin1String("POS")) return QStringLiteral("K.Kartı");
  if (method == QLatin1String("NONE")) return QStringLiteral("O.Ödeme");
  return QString();
}

// Colours the text through the label's palette and returns the same label, so a call can be nested
// in another.
QLabel* tinted(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

// The courier options: "Tüm Kuryeler", then every courier of the workspace by name.
QList<restaurant_detail::MenuChip::Option> courierOptions(const Workspace& workspace) {
  // Couriers by the search key of their names, compared as plain text.
  std::vector<const json::object*> couriers;
  for (const json::object& c : workspace.couriers()) couriers.push_back(&c);
  // Pointers are sorted so that whole JSON records need not be moved. The sort is stable: couriers
  // whose names share a search key keep the workspace's order.
  std::stable_sort(couriers.begin(), couriers.end(), [](const json::object* a, const json::object* b) {
    return data::searchKey(text(*a, "fullName")) < data::searchKey(text(*b, "fullName"));
  });
  // The empty value stands for no filter, matching an empty courier_. It is put in after the sort,
  // so it stays first whatever the names are.
  QList<restaurant_detail::MenuChip::Option> options{
      {QString(), QStringLiteral("all"), QStringLiteral("Tüm Kuryeler")}};
  for (const json::object* c : couriers) options.append({text(*c, "id"), text(*c, "id"), text(*c, "fullName")});
  return options;
}
}  // namespace

// Turns a service timestamp into a short Turkish text in Istanbul time: "2024-03-05T09:30:00Z"
// becomes "5 Mar 12:30". Missing or unreadable input gives an empty text, which leaves the label
// blank.
QString restaurant_detail::_istanbulShort(const json::value& value) {
  QString t = data::textOf(value).trimmed();
  // Position 10 is the one right after "yyyy-MM-dd". A space there is changed to the ISO "T", so
  // both ways of writing the time are parsed alike; the size check keeps a bare date from being
  // read past its end.
  if (t.size() > 10 && t[10] == QLatin1Char(' ')) t[10] = QLatin1Char('T');
  const QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (t.isEmpty() || !at.isValid()) return QString();
  static const QTimeZone istanbul(QByteArrayLiteral("Europe/Istanbul"));
  // A system without time zone data gives an invalid zone; the fixed three hours from UTC then
  // stand in for it.
  const QDateTime local = istanbul.isValid() ? at.toTimeZone(istanbul) : at.toOffsetFromUtc(3 * 3600);
  return QLocale(QLocale::Turkish, QLocale::Turkey).toString(local, QStringLiteral("d MMM HH:mm"));
}

// Builds the card from top to bottom and starts the first load. The callback given to pager_ lets
// it start the list over by itself, which the search needs.
RestaurantOrderHistory::RestaurantOrderHistory(Workspace& workspace, const QString& restaurantId,
                                               std::function<void(const json::object&)> onOpen, int reloadCounter,
                                               QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      id_(restaurantId),
      onOpen_(std::move(onOpen)),
      reloadCounter_(reloadCounter),
      pager_(workspace, this, [this] { load(0); }) {
  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* search = new components::SearchField(QStringLiteral("Kod, kurye, müşteri"), [this](const QString& t) { setSearch(t); },
                                             false, body);
  search->setObjectName(QStringLiteral("restaurant-history-search"));
  col->addWidget(search);
  // The chips wrap onto a further line when the card is narrow.
  auto* chipsBox = new QWidget(body);
  auto* chips = new FlowLayout(chipsBox, 8, 8);
  chips->setContentsMargins(0, 0, 0, 0);
  courierChip_ = new restaurant_detail::MenuChip(
      QStringLiteral("restaurant-history-courier"), QStringLiteral("two_wheeler"), QStringLiteral("Tüm Kuryeler"),
      false, courierOptions(workspace_), QString(), [this](const QVariant& v) { setCourier(v.toString()); }, chipsBox);
  chips->addWidget(courierChip_);
  paymentChip_ = new restaurant_detail::MenuChip(
      QStringLiteral("restaurant-history-payment"), QStringLiteral("wallet"), QStringLiteral("Tüm Ödemeler"), false,
      {{QString(), QStringLiteral("all"), QStringLiteral("Tüm Ödemeler")},
       {QStringLiteral("CASH"), QStringLiteral("CASH"), QStringLiteral("Nakit")},
       {QStringLiteral("POS"), QStringLiteral("POS"), QStringLiteral("K.Kartı")},
       {QStringLiteral("NONE"), QStringLiteral("NONE"), QStringLiteral("O.Ödeme")}},
      QString(), [this](const QVariant& v) { setPayment(v.toString()); }, chipsBox);
  chips->addWidget(paymentChip_);
  QList<restaurant_detail::MenuChip::Option> dateOptions;
  for (HistoryDate d : {HistoryDate::all, HistoryDate::today, HistoryDate::yesterday, HistoryDate::last7,
                        HistoryDate::last30, HistoryDate::custom})
    dateOptions.append({QVariant(int(d)), restaurant_detail::historyDateName(d), restaurant_detail::_periodLabel(d, std::nullopt)});
  dateChip_ = new restaurant_detail::MenuChip(QStringLiteral("restaurant-history-date"), QStringLiteral("calendar"),
                                              QStringLiteral("Tüm Tarihler"), false, dateOptions, QVariant(int(date_)),
                                              [this](const QVariant& v) { chooseDate(HistoryDate(v.toInt())); }, chipsBox);
  chips->addWidget(dateChip_);
  col->addWidget(chipsBox);
  error_label_ = components::makeLabel(QString(), theme::TextStyle::small, body, QColor(theme::danger));
  col->addWidget(error_label_);
  retry_ = components::makeButton(QStringLiteral("Tekrar Dene"), QStringLiteral("text"), body);
  // A retry starts again from the first page, even when the load that failed was for a further
  // one.
  connect(retry_, &QPushButton::clicked, this, [this] { load(0); });
  col->addWidget(retry_, 0, Qt::AlignLeft);
  count_ = components::makeLabel(QString(), theme::TextStyle::label, body, QColor(theme::mutedInk));
  count_->setObjectName(QStringLiteral("restaurant-history-count"));
  col->addWidget(count_);
  // The rows get a holder of their own, so that their zero spacing stays apart from the column's 8
  // px. makeRow() finds it again as the parent widget of rows_.
  auto* holder = new QWidget(body);
  rows_ = new QVBoxLayout(holder);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  col->addWidget(holder);
  empty_ = components::makeLabel(QStringLiteral("Bu aramada geçmiş sipariş yok."), theme::TextStyle::small, body,
                                 QColor(theme::mutedInk));
  col->addWidget(empty_);
  loader_ = new velmora_loader::VelmoraLoader(28, QStringLiteral("Yükleniyor"), QColor(), body);
  loader_->setObjectName(QStringLiteral("restaurant-history-loader"));
  col->addWidget(loader_, 0, Qt::AlignHCenter);
  more_ = components::makeButton(QStringLiteral("Daha Fazla"), QStringLiteral("outlined"), body);
  more_->setObjectName(QStringLiteral("restaurant-history-more"));
  // The number of orders held is the next offset: with 50 shown, the next page is asked for from
  // 50.
  connect(more_, &QPushButton::clicked, this, [this] { load(int(items_.size())); });
  col->addWidget(more_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new restaurant_detail::Card(body, QStringLiteral("restaurant-history"), this));
  // A courier who joins (or is renamed) later is offered too; the choice stays.
  connect(&workspace_, &Workspace::changed, this, [this] {
    courierChip_->setOptions(courierOptions(workspace_));
    // The chip's text is set anew because the chosen courier's name may be the very thing that
    // changed. With no courier chosen the chip already reads "Tüm Kuryeler".
    if (!courier_.isEmpty()) courierChip_->set(workspace_.courierName(courier_), true, courier_);
  });
  // Runs last, since load() ends in sync(), which touches every widget made above.
  load(0);
}

RestaurantOrderHistory::~RestaurantOrderHistory() = default;

void RestaurantOrderHistory::setReloadCounter(int counter) {
  // An unchanged counter must not reload: that would throw away the further pages the user has
  // opened and go back to the first.
  if (counter == reloadCounter_) return;
  reloadCounter_ = counter;
  load(0);
}

// Unlike the other filters this does not call load() itself. It tells pager_, which holds load(0)
// as its callback and so decides when the typed text is searched.
void RestaurantOrderHistory::setSearch(const QString& text) {
  search_ = text;
  pager_.searchChanged();
}
void RestaurantOrderHistory::setCourier(const QString& courierId) {
  courier_ = courierId;
  // A courier no longer listed reads "Atanmadı", as the workspace names it.
  courierChip_->set(courier_.isEmpty() ? QStringLiteral("Tüm Kuryeler") : workspace_.courierName(courier_),
                    !courier_.isEmpty(), courier_);
  load(0);
}
void RestaurantOrderHistory::setPayment(const QString& method) {
  payment_ = method;
  paymentChip_->set(payment_.isEmpty() ? QStringLiteral("Tüm Ödemeler") : paymentLabel(payment_), !payment_.isEmpty(),
                    payment_);
  load(0);
}
void RestaurantOrderHistory::setDate(HistoryDate date, std::optional<forms::DateRange> range) {
  date_ = date;
  // A range belongs to the custom choice alone. Dropping it otherwise keeps old days out of the
  // query and stops the picker from opening on them later.
  range_ = date == HistoryDate::custom ? range : std::nullopt;
  dateChip_->set(date_ == HistoryDate::all ? QStringLiteral("Tüm Tarihler") : restaurant_detail::_periodLabel(date_, range_),
                 date_ != HistoryDate::all, QVariant(int(date_)));
  load(0);
}

// Called when a date option is picked. Fixed periods apply at once, while the custom one first
// asks for its days and touches date_ and range_ only after an answer.
void RestaurantOrderHistory::chooseDate(HistoryDate date) {
  if (date != HistoryDate::custom) {
    setDate(date);
    return;
  }
  QPointer<RestaurantOrderHistory> self(this);
  forms::pickDays(this, workspace_.clock().now(), range_)
      .then(this, [self](const Task<std::optional<forms::DateRange>>& t) {
        // The picker can stay open for long, and this widget may be destroyed before it answers.
        if (!self) return;
        if (!t.isOk() || !t.get()) {
          // Cancelled: the chip goes back to the filter in force.
          self->dateChip_->set(self->date_ == HistoryDate::all ? QStringLiteral("Tüm Tarihler")
                                                               : restaurant_detail::_periodLabel(self->date_, self->range_),
                               self->date_ != HistoryDate::all, QVariant(int(self->date_)));
          return;
        }
        self->setDate(HistoryDate::custom, *t.get());
      });
}

// Asks for one page with the filters now in force. Offset 0 means a fresh list, any other offset a
// continuation of the one held.
void RestaurantOrderHistory::load(int offset) {
  history_pages::Query q;  // no centre id for a restaurant's history
  q.offset = offset;
  q.search = search_;
  q.restaurantId = id_;
  q.courierId = courier_;
  q.collectionMethod = payment_;
  // The clock's current time is what periods such as today or the last 7 days are counted from;
  // the two dates are filled only when a custom range is set.
  q.setDates(date_, workspace_.clock().now(), range_ ? std::optional<QDate>(range_->start) : std::nullopt,
             range_ ? std::optional<QDate>(range_->end) : std::nullopt);
  QPointer<RestaurantOrderHistory> self(this);
  pager_.load(q, [self, offset](const history_pages::Page* page) {
    if (page) {
      // Cleared only when the new page has arrived, so the earlier rows stay on screen while
      // loading. Without a page the items and the total are left as they were.
      if (offset == 0) self->items_.clear();
      self->items_.insert(self->items_.end(), page->records.begin(), page->records.end());
      // When the reply has no total, the number held is used. With 40 held the total becomes 40,
      // sync() finds 40 < 40 false, and the button for more stays hidden.
      self->total_ = page->total.value_or(qint64(self->items_.size()));
    }
    // The rows are kept by order id; a row is made again only when its order changed.
    const auto signature = [self](const json::object& o) {
      // The courier's name is part of the signature because the order stores just the id: after a
      // rename the order reads the same, yet its row has to be made again at the next load.
      return QString::fromStdString(json::serialize(o)) + self->workspace_.courierName(text(o, "activeCourierId"));
    };
    kept_rows::follow(self->rows_, self->rowWidgets_, self->items_, [](const json::object& o) { return text(o, "id"); },
                      signature, [self](const json::object& o) { return self->makeRow(o); });
    self->sync();
  });
  // Called at once as well as after the answer, so the loader can appear and an earlier error can
  // go while the request is running.
  sync();
}

// Builds the widget for one order: the code on the left, two or three lines of text in the middle
// and an arrow at the end. The row is not updated later; kept_rows::follow replaces it when its
// signature changes.
QWidget* RestaurantOrderHistory::makeRow(const json::object& o) {
  QPointer<RestaurantOrderHistory> self(this);
  // The order is captured by value, because items_ is cleared and refilled by later loads while
  // the row lives on.
  auto* row = new components::TapFrame([self, o] { if (self && self->onOpen_) self->onOpen_(o); }, rows_->parentWidget());
  row->setObjectName(QStringLiteral("restaurant-history-") + text(o, "id"));
  theme::setRole(row, "table-row");
  const bool selfDelivered = order_sheet::centerSelfDelivered(o);
  // A self-delivered order counts as delivered whatever its status says, and is told apart again
  // where the text and colour are chosen.
  const bool delivered = selfDelivered || text(o, "status") == QLatin1String("DELIVERED");
  // The time shown matches the outcome: the start of the self-delivery, the delivery, or, for
  // every other status, the cancellation.
  const json::value& at = data::member(o, selfDelivered ? "selfDeliveryStartedAt" : delivered ? "deliveredAt" : "cancelledAt");
  auto* r = new QHBoxLayout(row);
  r->setContentsMargins(0, 8, 0, 8);
  auto* code = components::makeLabel(order_sheet::orderShortCode(o), theme::TextStyle::bodyStrong, row);
  code->setObjectName(QStringLiteral("restaurant-history-code"));
  code->setAlignment(Qt::AlignCenter);
  code->setMinimumWidth(44);
  theme::setRole(code, "code-box");
  r->addWidget(code, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  QStringList first;
  const QString courierId = text(o, "activeCourierId");
  if (!courierId.isEmpty()) first << workspace_.courierName(courierId);
  first << order_sheet::dropoffAreaLabel(o);
  // Drops empty parts before joining, so an order without a courier shows only its area and no
  // stray " · " in front of it.
  first.removeAll(QString());
  auto* line1 = new QHBoxLayout;
  auto* who = new components::OneLineLabel(first.join(QStringLiteral(" · ")), theme::TextStyle::body, row);
  who->setObjectName(QStringLiteral("restaurant-history-where"));
  // With its width hint ignored, a long courier and area text cannot push the row wider; the label
  // takes what the status leaves over.
  who->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  line1->addWidget(who, 1);
  auto* status = components::makeLabel(
      selfDelivered ? QStringLiteral("KG") : delivered ? QStringLiteral("Teslim edildi") : QStringLiteral("İptal"),
      theme::TextStyle::small, row);
  status->setObjectName(QStringLiteral("restaurant-history-status"));
  // Green is kept for deliveries that were not self-made; "KG" shares the red of a cancelled
  // order.
  tinted(status, QColor(delivered && !selfDelivered ? theme::success : theme::danger));
  line1->addWidget(status);
  lines->addLayout(line1);
  auto* line2 = new QHBoxLayout;
  const QString method = text(o, "collectionMethod");
  auto* pay = components::makeLabel(paymentLabel(method), theme::TextStyle::small, row, QColor(theme::mutedInk));
  pay->setObjectName(QStringLiteral("restaurant-history-payment"));
  // The stretch keeps the time at the right edge even when the payment text is empty.
  line2->addWidget(pay, 1);
  auto* when = components::makeLabel(restaurant_detail::_istanbulShort(at), theme::TextStyle::small, row,
                                     QColor(theme::mutedInk));
  when->setObjectName(QStringLiteral("restaurant-history-time"));
  line2->addWidget(when);
  lines->addLayout(line2);
  // (an amount beyond the 64-bit range is not 0: its line stays, with "—")
  const kurus::Amount amount = kurus::of(data::member(o, "collectionAmountKurus"));
  // Prepaid orders and an amount of 0 get no money line: CASH with 1250 kuruş shows one, CASH with
  // 0 does not.
  if (method != QLatin1String("NONE") && (!amount || *amount >= 1)) {
    auto* money = components::makeLabel(data::money(data::member(o, "collectionAmountKurus")), theme::TextStyle::small, row);
    money->setObjectName(QStringLiteral("restaurant-history-amount"));
    lines->addWidget(money);
  }
  r->addLayout(lines, 1);
  r->addWidget(components::makeLabel(QStringLiteral("›"), theme::TextStyle::bodyStrong, row, QColor(theme::mutedInk)));
  return row;
}

// Sets the state widgets from pager_, items_ and total_ without changing any of them, so it can be
// called at any point of a load.
void RestaurantOrderHistory::sync() {
  const std::optional<QString>& error = pager_.error();
  error_label_->setText(error.value_or(QString()));
  error_label_->setVisible(error.has_value());
  retry_->setVisible(error.has_value());
  const bool loading = pager_.loading();
  // Blank during a first load, when "0 sipariş" would claim a result not yet known. With rows
  // already held, the last total stays readable while more are fetched.
  count_->setText(loading && items_.empty() ? QString() : QStringLiteral("%1 sipariş").arg(total_));
  empty_->setVisible(!loading && items_.empty());
  loader_->setVisible(loading);
  // Hidden while loading, so a second press cannot ask for the same offset again, and hidden once
  // everything is held: 50 of 120 shows it, 120 of 120 does not.
  more_->setVisible(!loading && qint64(items_.size()) < total_);
}
