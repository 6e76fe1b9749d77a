/*
 * Shows what one restaurant is charged for deliveries in a period. A change of period or reload
 * key runs load(), which gives the ResourceView a new request and new keys; its reply arrives in
 * present(), which fills the tiles, the fee cards and the table. The reply's deliveries stay in
 * orders_, while shown_ holds how many rows the user has asked for and presentedOrders_ how many
 * the table has. Both present() and showMore() end in syncMore(), which closes the gap between the
 * two and sets the button.
 */
#include "features/accounts/restaurant_service_fees_view.h"

#include "core/api.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "domain/account_rules.h"
#include "domain/statement_period.h"
#include "domain/statement_words.h"
#include "features/accounts/account_host.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/sales_words.h"
#include "kit/buttons.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/kept_rows.h"
#include "kit/resource_view.h"
#include "kit/section_card.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using account_host::kSep;
using account_host::smallGrey;
using account_host::statementQuery;
using account_tables::txt;
using data::member;
using statement_words::statementMoney;

// Has to run once before set() and before the card is put in a layout, since card, lines and none
// are null until then. The note and the lines share one body widget, with the note above the
// lines.
void FeeLinesCard::make(const QString& title, const QString& key) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  none = smallGrey(QStringLiteral("Teslimat yok."), body);
  column->addWidget(none);
  lines = new QVBoxLayout;
  lines->setSpacing(4);
  column->addLayout(lines);
  column->addStretch(1);
  card = new components::SectionCard(title, body, QString(), {}, 12);
  card->setObjectName(key);
}

// Matches the new lines to the shown rows by key, so a line that stays keeps its widget and only
// gets new figures.
void FeeLinesCard::set(const QList<Line>& shown) {
  // The body is not stored as a field; it is found again as the parent of the note and becomes the
  // parent of new rows.
  QWidget* body = none->parentWidget();
  // A new row starts with an empty label and a zero amount; the last callback writes its real
  // values.
  kept_rows::keep(
      lines, rows, shown, [](const Line& line) { return line.key; },
      [body](const Line& line) { return new AmountLine(line.key, QString(), 0, false, QString(), QColor(), body); },
      [](AmountLine* row, const Line& line) { row->set(line.label, line.amountKurus, false, line.note); });
  // rows has been brought in line by now, so the note shows exactly when no line is left.
  none->setVisible(rows.isEmpty());
}

// Builds the widgets once with placeholder figures; replies later only change their content. The
// workspace is kept by reference and has to outlive the view.
RestaurantServiceFeesView::RestaurantServiceFeesView(Workspace& workspace, const QString& restaurantId,
                                                     StatementPeriod period, int reloadKey, QWidget* parent)
    : QWidget(parent), workspace_(workspace), id_(restaurantId), period_(std::move(period)), reloadKey_(reloadKey) {
  setObjectName(QStringLiteral("fees-") + restaurantId);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("fees-content"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(12, 12, 12, 12);
  column_->setSpacing(12);
  scroll_->setWidget(inner);

  tariff_ = smallGrey(QString(), inner);
  tariff_->setObjectName(QStringLiteral("fees-tariff"));
  column_->addWidget(tariff_);
  deliveries_ = new MoneyTile(QStringLiteral("fees-tile-deliveries"), QStringLiteral("Teslimat"), QStringLiteral("0"),
                              QStringLiteral("Merkezin kuryesiyle"), Tone::neutral);
  service_ = new MoneyTile(QStringLiteral("fees-tile-service"), QStringLiteral("Hizmet bedeli"), statementMoney(0),
                           QString(), Tone::neutral);
  returns_ = new MoneyTile(QStringLiteral("fees-tile-returns"), QStringLiteral("İade bedeli"), statementMoney(0),
                           QStringLiteral("0 paket"), Tone::neutral);
  total_ = new MoneyTile(QStringLiteral("fees-tile-total"), QStringLiteral("Dönem toplamı"), statementMoney(0),
                         QString(), Tone::neutral);
  column_->addWidget(new MoneyTiles({deliveries_, service_, returns_, total_}, 150, inner));
  notBilled_ = smallGrey(QString(), inner);
  notBilled_->setObjectName(QStringLiteral("fees-not-billed"));
  column_->addWidget(notBilled_);
  auto* cards = new QWidget(inner);
  cards->setObjectName(QStringLiteral("fees-cards"));
  cards_ = new QBoxLayout(QBoxLayout::TopToBottom, cards);
  cards_->setContentsMargins(0, 0, 0, 0);
  cards_->setSpacing(12);
  // make() comes before addWidget() because it creates the card that is added.
  bands_.make(QStringLiteral("Mesafeye göre"), QStringLiteral("fees-bands"));
  channels_.make(QStringLiteral("Kanala göre"), QStringLiteral("fees-channels"));
  cards_->addWidget(bands_.card, 1);
  cards_->addWidget(channels_.card, 1);
  column_->addWidget(cards);
  days_.make(QStringLiteral("Günlere göre"), QStringLiteral("fees-days"));
  // Stays hidden until a reply brings at least two days.
  days_.card->hide();
  column_->addWidget(days_.card);

  table_ = new FeeOrdersTable;
  auto* ordersCard = new components::SectionCard(QStringLiteral("Teslimatlar"), table_, QString(), {}, 12);
  ordersCard->setObjectName(QStringLiteral("fees-orders"));
  column_->addWidget(ordersCard);
  more_ = components::makeButton(QString(), QStringLiteral("outlined"), inner);
  more_->setObjectName(QStringLiteral("fees-more"));
  connect(more_, &QPushButton::clicked, this, &RestaurantServiceFeesView::showMore);
  column_->addWidget(more_, 0, Qt::AlignHCenter);
  column_->addStretch(1);
  // Hidden until a reply shows that there are more deliveries than rows.
  more_->hide();

  // The scroll area is the content of the ResourceView, and each reply it delivers goes to
  // present().
  resource_ = new ResourceView(workspace_.clock(), ResourceView::Reads::record, {}, scroll_,
                               [this](const boost::json::value& data, const std::function<void()>&) { present(data); });
  outer->addWidget(resource_);
  // Comes last because load() works on resource_, and a reply fills the widgets made above.
  load();
}

QString RestaurantServiceFeesView::query() const { return statementQuery(period_); }

// Path and query are worked out now and captured by value, so a request keeps the period it was
// made for even if period_ changes later.
void RestaurantServiceFeesView::load() {
  const QString path =
      QStringLiteral("/statements/restaurants/") + api::segment(id_) + QStringLiteral("/service-fees?") + query();
  Api* api = &workspace_.api();
  resource_->setLoad([api, path] { return api->request(path); });
  // The cache key leaves out the reload counter. With the counter going from 3 to 4, the cache key
  // stays the same and only the end of the reload key changes from "|3" to "|4".
  resource_->setCacheKey(id_ + QLatin1Char('|') + query());
  // Set after the loader and the cache key, so that a read started by the new key finds the new
  // path.
  resource_->setReloadKey(id_ + QLatin1Char('|') + query() + QLatin1Char('|') + QString::number(reloadKey_));
}

// The same period again does nothing, which also keeps the rows opened so far. A new period starts
// over with the first kStep deliveries.
void RestaurantServiceFeesView::setPeriod(const StatementPeriod& period) {
  if (period == period_) return;
  period_ = period;
  shown_ = kStep;
  load();
}

// Leaves shown_ alone, unlike setPeriod(): a reload of the same period shows as many deliveries as
// the user had opened.
void RestaurantServiceFeesView::setReloadKey(int key) {
  if (key == reloadKey_) return;
  reloadKey_ = key;
  load();
}

// Rewrites the whole view from one reply, including parts that become empty, so nothing of an
// earlier period stays behind.
void RestaurantServiceFeesView::present(const boost::json::value& data) {
  const boost::json::value& totals = member(data, "totals");
  const boost::json::value& tariff = member(data, "tariff");
  auto f = [](const boost::json::value& o, std::string_view k) { return data::integer(member(o, k)); };
  // the kuruş figures: none beyond the 64-bit range, written "—" (a caption or note keeps
  // its clause with "—")
  auto figure = [](const boost::json::value& o, std::string_view k) { return kurus::of(member(o, k)); };
  // 7 is the fallback term when the tariff gives none.
  const std::int64_t term = data::integer(member(tariff, "settlementTermDays"), 7);
  tariff_->setText(QStringLiteral("Tarife: ") + restaurant_accounts::serviceFeeTariffText(tariff) + kSep +
                   QStringLiteral("Ödeme süresi ") + QString::number(term) + QStringLiteral(" gün"));
  deliveries_->set(QString::number(f(totals, "deliveryCount")), QStringLiteral("Merkezin kuryesiyle"), Tone::neutral);
  service_->set(statementMoney(figure(totals, "serviceFeeKurus")), QString(), Tone::neutral);
  returns_->set(statementMoney(figure(totals, "returnFeeKurus")),
                QString::number(f(totals, "returnCount")) + QStringLiteral(" paket"), Tone::neutral);
  // The amount is an optional, and an empty one compares unequal to 0. So an exact 0 drops the
  // caption, while a figure out of range keeps it.
  const kurus::Amount correction = figure(totals, "correctionKurus");
  total_->set(statementMoney(figure(totals, "totalKurus")),
              correction != 0 ? QStringLiteral("Düzeltme dahil: ") + statementMoney(correction) : QString(),
              Tone::neutral);
  // The count goes in brackets only from 1 on; with 0 the sentence simply ends in its full stop.
  const std::int64_t notBilled = f(member(data, "notBilled"), "count");
  notBilled_->setText(
      QStringLiteral("Pazaryeri kuryesi, gel-al ve restoranın kendi götürdüğü siparişler ücretlendirilmez") +
      (notBilled >= 1 ? QStringLiteral(" (") + QString::number(notBilled) + QStringLiteral(" sipariş)") : QString()) +
      QStringLiteral("."));

  // The band, channel and day cards follow the reply's lists.
  auto listNumber = [](const boost::json::value& v, std::string_view k) {
    // Only a number or a string is converted; a missing or null count, or one of another type,
    // becomes 0.
    const auto& m = member(v, k);
    return m.is_number() || m.is_string() ? data::integer(m) : std::int64_t{0};
  };
  // The key prefix keeps the object names of the three cards apart, and the rest of the key ties a
  // line to the same band in the next reply. A band with a count of 12 reads "12 paket × " and
  // then its unit fee.
  QList<FeeLinesCard::Line> bands;
  for (const auto& band : data::rows(member(data, "byBand"))) {
    const boost::json::value b(band);
    bands.append({QStringLiteral("fees-band-") + txt(b, "key"),
                  txt(b, "label") + kSep + QString::number(listNumber(b, "count")) + QStringLiteral(" paket × ") +
                      statementMoney(figure(b, "unitFeeKurus")),
                  figure(b, "serviceFeeKurus"), QString()});
  }
  bands_.set(bands);
  QList<FeeLinesCard::Line> channels;
  for (const auto& channel : data::rows(member(data, "byChannel"))) {
    const boost::json::value c(channel);
    channels.append(
        {QStringLiteral("fees-channel-") + txt(c, "source"),
         txt(c, "label") + kSep + QString::number(listNumber(c, "deliveryCount")) + QStringLiteral(" teslimat"),
         figure(c, "totalKurus"), QString()});
  }
  channels_.set(channels);
  // The viewport can change width without this view being resized, since a scroll bar takes room
  // from it, so the direction is checked again.
  placeCards();

  const boost::json::array days = data::rows(member(data, "byDay"));
  QList<FeeLinesCard::Line> dayLines;
  // A single day would only repeat the period's totals, so its list stays empty and the card is
  // hidden.
  if (days.size() >= 2) {
    for (const auto& day : days) {
      const boost::json::value d(day);
      // As with the correction above, an exact 0 gives no note, and an empty figure still does.
      const kurus::Amount returnFee = figure(d, "returnFeeKurus");
      dayLines.append({QStringLiteral("fees-day-") + txt(d, "day"),
                       sales::salesDayLabel(txt(d, "day")) + kSep + QString::number(listNumber(d, "deliveryCount")) +
                           QStringLiteral(" teslimat"),
                       figure(d, "totalKurus"),
                       returnFee != 0 ? QStringLiteral("İade bedeli ") + statementMoney(returnFee) : QString()});
    }
  }
  // Called with an empty list too, which removes the day lines of an earlier reply.
  days_.set(dayLines);
  days_.card->setVisible(!dayLines.isEmpty());

  // The deliveries shown so far follow the reply in place; "Daha fazla" adds the rest.
  orders_ = data::rows(member(data, "orders"));
  // With shown_ at 400 and 250 deliveries in the reply, 250 rows are presented; with 900
  // deliveries, 400 are.
  presentedOrders_ = std::min(shown_, static_cast<int>(orders_.size()));
  table_->setRows(feeRows(0, presentedOrders_));
  // No rows are added here, because the target equals presentedOrders_; the call brings the
  // button's count and visibility up to date.
  syncMore();
}

// Needs 0 <= from and to <= orders_.size(), as the index is not checked. Both callers take `to`
// from a minimum with the size.
QList<FeeOrdersTable::Row> RestaurantServiceFeesView::feeRows(int from, int to) const {
  QList<FeeOrdersTable::Row> rows;
  // A negative size is not valid for reserve(), so an empty or reversed range counts as 0.
  rows.reserve(std::max(0, to - from));
  for (int i = from; i < to; ++i) {
    const boost::json::value order(orders_[static_cast<std::size_t>(i)]);
    const kurus::Amount service = kurus::of(member(order, "serviceFeeKurus"));
    const kurus::Amount returns = kurus::of(member(order, "returnFeeKurus"));
    // The cells have to follow the column order given at FeeOrdersTable::Row. Both fees are passed
    // twice, as text for the cells and as plain amounts.
    rows.append(
        {QStringLiteral("fees-order-") + txt(order, "orderId"),
         {statement_period::statementTime(member(order, "finishedAt")), QStringLiteral("#") + txt(order, "displayCode"),
          txt(order, "sourceLabel"), restaurant_accounts::_distance(order), statement_words::equationMoney(service),
          statement_words::equationMoney(returns)},
         service,
         returns});
  }
  return rows;
}

int RestaurantServiceFeesView::rowCount() const { return table_->rowCount(); }

// shown_ may pass the number of deliveries, since syncMore() caps it. With 450 deliveries the
// table goes from 200 to 400 to 450 rows while shown_ reaches 600; the button reads 250, then 50,
// then disappears.
void RestaurantServiceFeesView::showMore() {
  shown_ += kStep;
  syncMore();
}

// Appends only the rows between presentedOrders_ and the target, so the rows already in the table
// are not built again. It does not take rows away; present() does that through setRows().
void RestaurantServiceFeesView::syncMore() {
  const int total = static_cast<int>(orders_.size());
  const int target = std::min(shown_, total);
  if (target > presentedOrders_) {
    table_->append(feeRows(presentedOrders_, target));
    presentedOrders_ = target;
  }
  const int rest = total - presentedOrders_;
  more_->setText(QStringLiteral("Daha fazla (") + QString::number(rest) + QStringLiteral(")"));
  more_->setVisible(rest > 0);
}

// Measures the viewport and not the view itself, so that the width taken by a vertical scroll bar
// does not count.
void RestaurantServiceFeesView::placeCards() {
  const bool side = scroll_->viewport()->width() >= 640;
  cards_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void RestaurantServiceFeesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCards();
}
