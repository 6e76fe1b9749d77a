/*
 * Shows a courier's past orders in a folding card, with search, restaurant, payment and date
 * filters and a button for further pages. A filter change stores the choice in a field and starts
 * load(), which builds the query from those fields. When the pager answers, the reply updates
 * orders_, received_ and total_, then syncRows() follows the orders and sync() brings the other
 * widgets in line with the state. The constructor loads nothing; opening the card with toggle()
 * does.
 */
#include "features/couriers/courier_history.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "domain/order_sheet.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/status_pill.h"
#include "kit/forms/flow_layout.h"
#include "kit/forms/pickers.h"
#include "kit/kept_rows.h"
#include "kit/theme.h"
#include "kit/tap_frame.h"
#include "kit/style_role.h"
#include "kit/chevron.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace {

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

}  // namespace

CourierOrderHistory::CourierOrderHistory(Workspace& workspace, const QString& courierId,
                                         std::function<void(const json::object&)> onOpen, QWidget* parent)
    : QFrame(parent),
      workspace_(workspace),
      courierId_(courierId),
      onOpen_(std::move(onOpen)),
      pager_(workspace, this, [this] { load(); }) {
  setObjectName(QStringLiteral("courier-history"));
  theme::setRole(this, "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);
  auto* header = new components::TapFrame([this] { toggle(); }, this);
  header->setObjectName(QStringLiteral("courier-history-toggle"));
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(0, 0, 0, 0);
  hr->addWidget(components::makeLabel(QStringLiteral("Tamamlanan Siparişler"), theme::TextStyle::bodyStrong, header));
  hr->addStretch(1);
  arrow_ = new components::Chevron(header);
  hr->addWidget(arrow_);
  col->addWidget(header);

  body_ = new QWidget(this);
  auto* bc = new QVBoxLayout(body_);
  bc->setContentsMargins(0, 0, 0, 0);
  bc->setSpacing(8);
  searchField_ = new components::SearchField(QStringLiteral("Kod, kurye, müşteri"), [this](const QString& t) { setSearch(t); },
                                             false, body_);
  searchField_->setObjectName(QStringLiteral("courier-history-search"));
  bc->addWidget(searchField_);

  // The three selects wrap onto a second line in a narrow panel.
  auto* filterBox = new QWidget(body_);
  auto* filters = new FlowLayout(filterBox, 8, 8);
  filters->setContentsMargins(0, 0, 0, 0);
  restaurantBox_ = new QComboBox(body_);
  restaurantBox_->setObjectName(QStringLiteral("courier-history-restaurant"));
  syncRestaurants();
  // A restaurant that joins (or is renamed) later is offered too; the choice stays.
  connect(&workspace_, &Workspace::changed, this, [this] {
    // The options come first, because sync() looks up the chosen restaurant among them.
    syncRestaurants();
    sync();
  });
  // QComboBox::activated comes only from the user's own choice. The setCurrentIndex() calls in
  // sync() therefore do not start another load, as currentIndexChanged would.
  connect(restaurantBox_, &QComboBox::activated, this,
          [this](int i) { setRestaurant(restaurantBox_->itemData(i).toString()); });
  paymentBox_ = new QComboBox(body_);
  paymentBox_->setObjectName(QStringLiteral("courier-history-payment"));
  // The item data, not the label, becomes the query's collectionMethod. The empty string stands
  // for no payment filter, and sync() marks the select as chosen for the other values.
  paymentBox_->addItem(QStringLiteral("Tüm Ödemeler"), QString());
  paymentBox_->addItem(QStringLiteral("Nakit"), QStringLiteral("CASH"));
  paymentBox_->addItem(QStringLiteral("K.Kartı"), QStringLiteral("POS"));
  paymentBox_->addItem(QStringLiteral("O.Ödeme"), QStringLiteral("NONE"));
  connect(paymentBox_, &QComboBox::activated, this, [this](int i) { setPayment(paymentBox_->itemData(i).toString()); });
  dateBox_ = new QComboBox(body_);
  dateBox_->setObjectName(QStringLiteral("courier-history-date"));
  const std::vector<std::pair<QString, HistoryDate>> dates{
      {QStringLiteral("Tüm Tarihler"), HistoryDate::all},   {QStringLiteral("Bugün"), HistoryDate::today},
      {QStringLiteral("Dün"), HistoryDate::yesterday},      {QStringLiteral("Son 7 Gün"), HistoryDate::last7},
      {QStringLiteral("Son 30 Gün"), HistoryDate::last30},  {QStringLiteral("Bu Ay"), HistoryDate::thisMonth},
      {QStringLiteral("Geçen Ay"), HistoryDate::lastMonth}};
  for (const auto& [label, value] : dates) dateBox_->addItem(label, int(value));
  // This item must stay last: sync() writes the chosen range into the item at count() - 1.
  dateBox_->addItem(QStringLiteral("Tarih Seç"), int(HistoryDate::custom));
  connect(dateBox_, &QComboBox::activated, this, [this](int i) {
    const auto date = static_cast<HistoryDate>(dateBox_->itemData(i).toInt());
    // The custom choice only opens the picker here; date_ stays as it was until a range comes
    // back.
    if (date == HistoryDate::custom) chooseRange();
    else setDate(date);
  });
  // A long restaurant name is cut in the closed select rather than widen it.
  restaurantBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  restaurantBox_->setMinimumContentsLength(16);
  for (QComboBox* box : {restaurantBox_, paymentBox_, dateBox_}) {
    box->setFixedHeight(34);
    filters->addWidget(box);
  }
  bc->addWidget(filterBox);
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, false, body_);
  bc->addWidget(errorLine_);
  // The rows get a holder of their own, which makeRow() reaches through rows_->parentWidget() as
  // the parent of a new row.
  auto* rowsHolder = new QWidget(body_);
  rows_ = new QVBoxLayout(rowsHolder);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  bc->addWidget(rowsHolder);
  empty_ = components::makeLabel(QStringLiteral("Bu aramada geçmiş sipariş yok."), theme::TextStyle::small, body_,
                                 QColor(theme::mutedInk));
  bc->addWidget(empty_);
  moreLine_ = new QFrame(body_);
  moreLine_->setObjectName(QStringLiteral("courier-history-more-line"));
  moreLine_->setFixedHeight(1);
  theme::setRole(moreLine_, "table-rule");
  bc->addWidget(moreLine_);
  more_ = components::makeButton(QStringLiteral("Daha Fazla"), QStringLiteral("text"), body_);
  more_->setObjectName(QStringLiteral("courier-history-more"));
  connect(more_, &QPushButton::clicked, this, [this] { load(true); });
  bc->addWidget(more_, 0, Qt::AlignHCenter);
  col->addWidget(body_);

  // The widgets that sync() touches all exist by now, so this must stay at the end of the
  // constructor.
  sync();
}

CourierOrderHistory::~CourierOrderHistory() = default;

void CourierOrderHistory::syncRestaurants() {
  std::vector<const json::object*> sorted;
  for (const json::object& r : workspace_.restaurants()) sorted.push_back(&r);
  // The sort compares search keys rather than raw names, and being stable it leaves restaurants
  // with equal keys in the Workspace's order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const json::object* a, const json::object* b) {
    return data::searchKey(text(*a, "name")) < data::searchKey(text(*b, "name"));
  });
  std::vector<std::pair<QString, QString>> options{{QString(), QStringLiteral("Tüm Restoranlar")}};
  for (const json::object* r : sorted) options.emplace_back(text(*r, "id"), text(*r, "name"));
  // The restaurant chosen stays offered while its orders are shown, even once it left the list.
  const bool listed = restaurant_.isEmpty() || std::any_of(options.begin(), options.end(),
                                                           [this](const auto& o) { return o.first == restaurant_; });
  if (!listed) {
    // The old label has to be read before followOptions() receives the new list. If the select has
    // no item for the id, the id itself serves as the label.
    const int at = restaurantBox_->findData(restaurant_);
    options.emplace_back(restaurant_, at >= 0 ? restaurantBox_->itemText(at) : restaurant_);
  }
  kept_rows::followOptions(restaurantBox_, options);
}

// Each opening asks for the first page again, so orders finished since the last look can appear.
// Closing only hides the body.
void CourierOrderHistory::toggle() {
  open_ = !open_;
  sync();
  if (open_) load();
}

// No load is started here directly: the pager is told of the change and reaches load() through the
// callback given to it in the constructor. The text is stored first so that this load reads the
// new one.
void CourierOrderHistory::setSearch(const QString& text) {
  search_ = text;
  pager_.searchChanged();
}

void CourierOrderHistory::setRestaurant(const QString& restaurantId) {
  restaurant_ = restaurantId;
  load();
}

void CourierOrderHistory::setPayment(const QString& method) {
  payment_ = method;
  load();
}

void CourierOrderHistory::setDate(HistoryDate date) {
  date_ = date;
  // Dropping the range gives the last item its "Tarih Seç" label back and lets the next picker
  // open without an initial range.
  if (date != HistoryDate::custom) range_.reset();
  load();
}

// The date kind and its range are set together before load(), so the query gets both ends along
// with the custom kind.
void CourierOrderHistory::setCustomRange(QDate first, QDate last) {
  date_ = HistoryDate::custom;
  range_ = std::make_pair(first, last);
  load();
}

// Asks for a range without touching date_ or range_, so a cancelled picker leaves the filter in
// force. The select already stands on the custom item by then, which is why the cancelled path
// needs sync().
void CourierOrderHistory::chooseRange() {
  forms::DateRangeOptions options;
  options.helpText = QStringLiteral("Gün ya da tarih aralığı seçin");
  // "Today" is the day in Istanbul by the Workspace's clock, not the computer's local date. It is
  // the last day on offer, and the first is 1 January three years back: on 10 June 2025 that is 1
  // January 2022.
  const QDate today = history_filters::istanbulDayOf(workspace_.clock().now());
  options.first = QDate(today.year() - 3, 1, 1);
  options.last = today;
  if (range_) options.initial = forms::DateRange{range_->first, range_->second};
  // The picker answers later, when this card may already be destroyed; the guarded pointer turns
  // null then and the answer is dropped.
  QPointer<CourierOrderHistory> self(this);
  forms::pickers().pickDateRange(this, options).then(this, [self](const Task<std::optional<forms::DateRange>>& t) {
    if (!self) return;
    if (t.isOk() && t.get()) self->setCustomRange(t.get()->start, t.get()->end);
    else self->sync();  // cancelled: the select goes back to the choice in force
  });
}

// A single day gives "5 Mar" and a range "5 Mar – 9 Mar". The year is not shown, even when the two
// days lie in different years.
QString courier_history::rangeLabel(QDate first, QDate last) {
  const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  const QString start = turkish.toString(first, QStringLiteral("d MMM"));
  if (first == last) return start;
  return start + QStringLiteral(" – ") + turkish.toString(last, QStringLiteral("d MMM"));
}

// Loads the first page, or with `more` the one after the records received so far. Shown rows stay
// until the reply arrives.
void CourierOrderHistory::load(bool more) {
  // The offset counts records received, not rows shown: if a first page brought 20 records and 17
  // were kept, the next starts at 20. Starting at 17 would fetch three records again.
  const int offset = more ? received_ : 0;
  history_pages::Query query;
  query.centerId = workspace_.centerId();
  query.offset = offset;
  query.search = search_;
  query.restaurantId = restaurant_;
  query.courierId = courierId_;
  query.collectionMethod = payment_;
  query.setDates(date_, workspace_.clock().now(), range_ ? std::optional<QDate>(range_->first) : std::nullopt,
                 range_ ? std::optional<QDate>(range_->second) : std::nullopt);
  // The offset is captured by value, so the sum below uses the one this query was sent with. A
  // null page leaves the orders and both counts untouched, and sync() then shows whatever error
  // the pager holds.
  pager_.load(query, [this, more, offset](const history_pages::Page* page) {
    if (page) {
      // A first page replaces the list and a further page is added to it. Clearing here rather
      // than before the request avoids an empty list while waiting.
      if (!more) orders_.clear();
      for (const json::object& order : page->records)
        if (order_sheet::shownInCenterHistory(order)) orders_.push_back(order);
      // The next page starts after every record received, kept or not.
      received_ = offset + page->received;
      // Without a total the count received stands in for it, so received_ < total_ is false and
      // the button for more stays hidden.
      total_ = page->total.value_or(received_);
    }
    syncRows();
    sync();
  });
  // Runs right after the request starts, so that the pager's loading state shows before the reply.
  sync();
}

// The rows are kept by order id; a row is made again only when its order changed.
void CourierOrderHistory::syncRows() {
  kept_rows::follow(
      rows_, rowWidgets_, orders_, [](const json::object& o) { return text(o, "id"); },
      [this](const json::object& o) {
        // The text compared for changes includes the restaurant's name, because a row may show it
        // though it is not part of the order. After a rename, the next syncRows() therefore makes
        // the row again.
        return QString::fromStdString(json::serialize(o)) + workspace_.restaurantName(text(o, "restaurantId"));
      },
      [this](const json::object& o) { return makeRow(o); });
}

QWidget* CourierOrderHistory::makeRow(const json::object& order) {
  QPointer<CourierOrderHistory> self(this);
  const QString id = text(order, "id");
  // The row holds its own copy of the order, so a tap does not depend on orders_, which a reload
  // clears. The copy stays in step because a changed order gets a new row.
  auto* row = new components::TapFrame(
      [self, order] {
        if (self && self->onOpen_) self->onOpen_(order);
      },
      rows_->parentWidget());
  row->setObjectName(QStringLiteral("courier-history-") + id);
  theme::setRole(row, "table-row");
  auto* outer = new QHBoxLayout(row);
  outer->setContentsMargins(0, 8, 0, 8);
  outer->setSpacing(8);
  auto* rc = new QVBoxLayout;
  rc->setSpacing(2);
  outer->addLayout(rc, 1);
  auto* chevron = new QLabel(row);
  chevron->setObjectName(QStringLiteral("courier-history-chevron"));
  chevron->setPixmap(theme::iconPixmap(QStringLiteral("chevron_right"), theme::color(theme::mutedInk), 18));
  outer->addWidget(chevron, 0, Qt::AlignVCenter);
  auto* first = new QHBoxLayout;
  first->addWidget(components::makeLabel(order_sheet::orderShortCode(order), theme::TextStyle::bodyStrong, row));
  const QString status = text(order, "status");
  // For an order delivered by the center itself the label and tone are fixed here; otherwise both
  // are left to StatusPill.
  if (order_sheet::centerSelfDelivered(order))
    first->addWidget(new components::StatusPill(status, QStringLiteral("KG"), Tone::danger, row));
  else
    first->addWidget(new components::StatusPill(status, std::nullopt, std::nullopt, row));
  first->addStretch(1);
  // The time shown is the delivery, else the cancellation, else the last update. A null delivery
  // or cancellation time counts as missing, so a cancelled order with a null deliveredAt shows
  // when it was cancelled.
  const json::value* when = order.if_contains("deliveredAt");
  if (!when || when->is_null()) when = order.if_contains("cancelledAt");
  if (!when || when->is_null()) when = order.if_contains("updatedAt");
  first->addWidget(components::makeLabel(when ? data::dateLabel(*when) : QStringLiteral("—"), theme::TextStyle::small,
                                         row, QColor(theme::mutedInk)));
  rc->addLayout(first);
  const json::value& pickup = data::member(data::member(order, "pickup"), "label");
  QString from = pickup.is_null() ? QString() : data::textOf(pickup);
  // Only a null label falls back, first to the restaurant's current name and then to the plain
  // word; an empty text is kept as it is.
  if (pickup.is_null()) {
    from = workspace_.restaurantName(text(order, "restaurantId"));
    if (from.isEmpty()) from = QStringLiteral("Restoran");
  }
  const json::value& dropoff = data::member(data::member(order, "dropoff"), "label");
  const QString to = dropoff.is_null() ? order_sheet::dropoffAreaLabel(order) : data::textOf(dropoff);
  auto* second = components::makeLabel(from + QStringLiteral(" → ") + to, theme::TextStyle::small, row,
                                       QColor(theme::mutedInk));
  second->setWordWrap(true);
  rc->addWidget(second);
  return row;
}

// Derives what the widgets show from the fields and the pager, without loading or changing the
// filters, so it can be called after any change of state.
void CourierOrderHistory::sync() {
  arrow_->setOpen(open_);
  body_->setVisible(open_);
  const std::optional<QString>& error = pager_.error();
  errorLine_->setMessage(error.value_or(QString()));
  errorLine_->setVisible(error.has_value());
  // The empty message waits until loading has ended without an error; otherwise it would claim
  // there are no orders before that is known.
  empty_->setVisible(!pager_.loading() && !error && orders_.empty());
  more_->setVisible(!pager_.loading() && received_ < total_);
  // isVisibleTo() tells whether the button would show if the body did. isVisible() would be false
  // while the card is folded, and the line would then stay hidden after opening.
  moreLine_->setVisible(more_->isVisibleTo(body_));
  // The selects show the choice in force, in green while it is not "all".
  const auto show = [](QComboBox* box, const QVariant& value, bool chosen) {
    // A value that is not among the items leaves the select where it is. An index already right is
    // not set again.
    const int index = box->findData(value);
    if (index >= 0 && box->currentIndex() != index) box->setCurrentIndex(index);
    theme::setStyleProperty(box, "chosen", chosen);
  };
  // The last item carries the range in force, so the closed select reads "5 Mar – 9 Mar" rather
  // than the general prompt.
  dateBox_->setItemText(dateBox_->count() - 1, range_ ? courier_history::rangeLabel(range_->first, range_->second)
                                                      : QStringLiteral("Tarih Seç"));
  show(restaurantBox_, restaurant_, !restaurant_.isEmpty());
  show(paymentBox_, payment_, !payment_.isEmpty());
  // The date is looked up as an int because the items were added with int data.
  show(dateBox_, int(date_), date_ != HistoryDate::all);
}
