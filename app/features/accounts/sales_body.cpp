/*
 * Shows a sales report: tiles for turnover and payment kinds, cards for platforms, payments and
 * days, and tables of restaurants and orders. The constructor builds the widgets once, and
 * setReply() fills, shows or hides them from a reply and then passes the order rows to setRows().
 * Later calls of setRows() alone can change the order list, relying on the total, day span and
 * scope stored by the last setReply(). Clicks go out through the callbacks in actions_, each of
 * which may be unset.
 */
#include "features/accounts/sales_body.h"

#include "core/data.h"
#include "core/kurus.h"
#include "domain/statement_words.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/sales_words.h"
#include "features/accounts/share_row.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/flow_layout.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/inline_banner.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace json = boost::json;
using theme::TextStyle;

namespace {

qint64 num(const json::value& record, std::string_view key) { return data::integer(data::member(record, key)); }
// A kuruş figure: none beyond the 64-bit range, written "—".
using account_tables::figure;
QString txt(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }
QString money(const kurus::Amount& kurus) { return statement_words::statementMoney(kurus); }

struct PaymentTile {
  const char* kind;
  const char* title;
  const char* icon;
};
// The order is fixed by use: entry i fills tiles_[i + 1], and setReply() loops over four entries,
// so a new kind needs a change there too. Titles are read as UTF-8 because of their Turkish
// letters, kinds and icons as Latin-1.
constexpr PaymentTile kPaymentTiles[] = {
    {"ONLINE", "Online", "map"},
    {"CASH", "Kapıda nakit", "wallet"},
    {"POS", "Kapıda kart", "table"},
    {"NONE", "Tahsilatsız", "block"},
};

// Uses the tile's title where there is one, so that tile and payment line name a kind alike; other
// kinds take the general label.
QString paymentName(const QString& kind) {
  for (const auto& tile : kPaymentTiles) {
    if (kind == QLatin1String(tile.kind)) return QString::fromUtf8(tile.title);
  }
  return sales::salesPaymentLabel(kind);
}

// The zone is looked up once, on first use, and the reference stays valid from then on.
const QTimeZone& istanbul() {
  static const QTimeZone zone(QByteArrayLiteral("Europe/Istanbul"));
  return zone;
}

QLabel* grey(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, TextStyle::small, parent, theme::color(theme::mutedInk));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

// Tiles without captions have nothing whose height follows the width; their row takes
// the height of its tiles.
class FixedHeightTiles : public MoneyTiles {
 public:
  using MoneyTiles::MoneyTiles;
  bool hasHeightForWidth() const override { return false; }
};

}  // namespace

// The order of these columns and the case numbers in orderCell() belong together: moving, adding
// or removing a column here means the same change there.
QList<SalesTable::Column> SalesBody::orderColumns(OrderColumns shown) {
  const auto [multiDay, centerScope] = shown;
  // The time column is wider for several days because its cells then carry the date as well.
  QList<SalesTable::Column> columns{{QStringLiteral("Saat"), multiDay ? 3 : 2, false},
                                    {QStringLiteral("Sipariş"), 2, false}};
  if (centerScope) columns << SalesTable::Column{QStringLiteral("Restoran"), 3, false};
  columns << SalesTable::Column{QStringLiteral("Platform"), 3, false}
          << SalesTable::Column{QStringLiteral("Tutar"), 2, true}
          << SalesTable::Column{QStringLiteral("Ödeme"), 2, false}
          << SalesTable::Column{QStringLiteral("Teslimat"), 2, false}
          << SalesTable::Column{QStringLiteral("Durum"), 2, false};
  return columns;
}

// Gives the text of one cell, with `column` counted as shown on screen. The case numbers below
// assume the full set of eight columns.
QString SalesBody::orderCell(const json::object& row, int column, bool multiDay, bool centerScope) {
  // Without the restaurant column the later indexes move up by one. Shown column 3 is then the
  // amount and becomes 4, while columns 0 and 1 stay as they are.
  if (!centerScope && column >= 2) ++column;  // no restaurant column
  switch (column) {
    case 0: {
      const QString text = txt(row, "createdAt");
      // Tries the form with milliseconds first and then the plain one; text that fits neither,
      // including an empty one, is shown as a dash.
      QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
      if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
      if (!t.isValid()) return QStringLiteral("—");
      // The time is shown in Istanbul time whatever zone the computer is set to: 21:30 UTC appears
      // as 00:30, and over several days with the date of the following day.
      return t.toTimeZone(istanbul()).toString(multiDay ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("HH:mm"));
    }
    case 1: return txt(row, "displayCode");
    case 2: return txt(row, "restaurantName");
    case 3: {
      // The label sent with the order wins; the label derived from its source is the fallback.
      const QString label = txt(row, "sourceLabel");
      if (!label.isEmpty()) return label;
      return sales::salesSourceLabel(txt(row, "source"));
    }
    case 4: return money(figure(row, "amountKurus"));
    // Unknown codes end differently in the next three columns: a payment kind becomes "Diğer", a
    // fulfillment stays blank and an outcome shows its raw code.
    case 5: return sales::paymentLabels().value(txt(row, "paymentKind"), QStringLiteral("Diğer"));
    case 6: return sales::fulfillmentLabels().value(txt(row, "fulfillment"));
    case 7: {
      const QString outcome = txt(row, "outcome");
      return sales::outcomeLabels().value(outcome, outcome);
    }
    default: return QString();
  }
}

// Creates the whole body with zero figures and empty tables. Nothing is added to or taken from
// this frame later; replies change texts, rows and visibility.
SalesBody::SalesBody(SalesActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("sales-body"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(12);
  period_ = grey(QString(), this);
  period_->setObjectName(QStringLiteral("sales-period-line"));
  column->addWidget(period_);
  empty_ = new components::EmptyState(QString(), QStringLiteral("Bu dönemde sipariş yok."), QStringLiteral("inbox"));
  empty_->setObjectName(QStringLiteral("sales-empty"));
  column->addWidget(empty_);

  report_ = new QWidget(this);
  auto* r = new QVBoxLayout(report_);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(12);
  column->addWidget(report_);
  column->addStretch(1);

  banner_ =
      new components::InlineBanner(QStringLiteral("Restoranların cirosudur; merkezin geliri değildir."), Tone::info);
  banner_->setObjectName(QStringLiteral("sales-banner"));
  r->addWidget(banner_);

  QList<QWidget*> tiles;
  // The gross tile has to be first, since setReply() addresses it as tiles_[0] and the payment
  // tiles from index 1.
  tiles_ << new MoneyTile(QStringLiteral("sales-tile-gross"), QStringLiteral("Ciro"), money(0), QString(),
                          Tone::neutral, QStringLiteral("chart"));
  for (const auto& t : kPaymentTiles) {
    tiles_ << new MoneyTile(QStringLiteral("sales-tile-") + QString::fromLatin1(t.kind), QString::fromUtf8(t.title),
                            money(0), QString(), Tone::neutral, QString::fromLatin1(t.icon));
  }
  // The row takes plain widgets, while tiles_ keeps the typed pointers needed to set the figures.
  for (auto* t : tiles_) tiles << t;
  r->addWidget(new FixedHeightTiles(tiles, 160, report_));

  extra_ = grey(QString(), report_);
  extra_->setObjectName(QStringLiteral("sales-extra"));
  r->addWidget(extra_);
  discount_ = grey(QString(), report_);
  discount_->setObjectName(QStringLiteral("sales-discount"));
  r->addWidget(discount_);

  auto* cards = new QWidget(report_);
  // The cards below have fixed widths, so the flow layout can put them side by side or wrap them
  // as room allows.
  auto* flow = new FlowLayout(cards, 12, 12);
  flow->setContentsMargins(0, 0, 0, 0);
  auto* platforms = new QWidget;
  platformRows_ = new QVBoxLayout(platforms);
  platformRows_->setContentsMargins(0, 0, 0, 0);
  platformRows_->setSpacing(2);
  platformCard_ = new components::SectionCard(QStringLiteral("Platformlar"), platforms);
  platformCard_->setObjectName(QStringLiteral("sales-platforms"));
  platformCard_->setFixedWidth(420);
  flow->addWidget(platformCard_);
  auto* payments = new QWidget;
  paymentRows_ = new QVBoxLayout(payments);
  paymentRows_->setContentsMargins(0, 0, 0, 0);
  paymentRows_->setSpacing(0);
  paymentCard_ = new components::SectionCard(QStringLiteral("Ödeme"), payments);
  paymentCard_->setObjectName(QStringLiteral("sales-payments"));
  paymentCard_->setFixedWidth(320);
  flow->addWidget(paymentCard_);
  auto* dayBody = new QWidget;
  auto* dayColumn = new QVBoxLayout(dayBody);
  dayColumn->setContentsMargins(0, 0, 0, 0);
  days_ = new SalesTable({{QStringLiteral("Gün"), 3, false},
                          {QStringLiteral("Sipariş"), 1, true},
                          {QStringLiteral("Ciro"), 2, true},
                          {QStringLiteral("Online"), 2, true},
                          {QStringLiteral("Nakit"), 2, true},
                          {QStringLiteral("Kart"), 2, true}});
  days_->setObjectName(QStringLiteral("sales-days"));
  dayColumn->addWidget(days_);
  dayReport_ = components::makeButton(QStringLiteral("Gün sonu raporu"), QStringLiteral("outlined"));
  dayReport_->setObjectName(QStringLiteral("sales-day-report"));
  dayReport_->setIcon(theme::icon(QStringLiteral("table"), theme::color(theme::ink)));
  // The callback is checked at the moment of the click, so an unset one makes the button do
  // nothing.
  connect(dayReport_, &QPushButton::clicked, this, [this] {
    if (actions_.onExcel) actions_.onExcel();
  });
  dayColumn->addWidget(dayReport_, 0, Qt::AlignLeft);
  dayCard_ = new components::SectionCard(QStringLiteral("Gün sonu"), dayBody);
  dayCard_->setObjectName(QStringLiteral("sales-day-end"));
  flow->addWidget(dayCard_);
  r->addWidget(cards);

  restaurants_ = new SalesTable({{QStringLiteral("Restoran"), 4, false},
                                 {QStringLiteral("Sipariş"), 1, true},
                                 {QStringLiteral("Ciro"), 2, true},
                                 {QStringLiteral("Online"), 2, true},
                                 {QStringLiteral("Nakit"), 2, true},
                                 {QStringLiteral("Kart"), 2, true}});
  restaurants_->setObjectName(QStringLiteral("sales-restaurants-table"));
  restaurantsCard_ = new components::SectionCard(QStringLiteral("Restoranlar"), restaurants_);
  restaurantsCard_->setObjectName(QStringLiteral("sales-restaurants"));
  r->addWidget(restaurantsCard_);

  auto* ordersBody = new QWidget;
  auto* ordersColumn = new QVBoxLayout(ordersBody);
  ordersColumn->setContentsMargins(0, 0, 0, 0);
  ordersColumn->setSpacing(10);
  // A starting set of columns only; setReply() replaces it according to the reply's scope and day
  // span.
  orders_ = new SalesTable(orderColumns({.centerScope = true}));
  orders_->setObjectName(QStringLiteral("sales-orders-table"));
  ordersColumn->addWidget(orders_);
  more_ = new QPushButton;
  more_->setProperty("variant", QStringLiteral("outlined"));
  more_->setObjectName(QStringLiteral("sales-more"));
  more_->setCursor(Qt::PointingHandCursor);
  // The button has no text of its own. A label that can show a busy state lies inside it in a
  // layout.
  auto* moreRow = new QHBoxLayout(more_);
  moreRow->setContentsMargins(14, 0, 14, 0);
  moreLabel_ = new components::BusyLabel(QStringLiteral("Daha fazla"), false, QColor(), 18, more_);
  theme::applyTextStyle(moreLabel_->label(), TextStyle::button);
  moreRow->addWidget(moreLabel_);
  // A push button takes its size hint from its own text and icon, not from a layout inside it, so
  // the width is set by hand: the label plus the two margins of 14. A label of 90 gives 118.
  more_->setMinimumWidth(moreLabel_->sizeHint().width() + 28);
  more_->setMinimumHeight(36);
  connect(more_, &QPushButton::clicked, this, [this] {
    if (actions_.onMore) actions_.onMore();
  });
  ordersColumn->addWidget(more_, 0, Qt::AlignLeft);
  ordersCard_ = new components::SectionCard(QStringLiteral("Siparişler (0)"), ordersBody);
  ordersCard_->setObjectName(QStringLiteral("sales-orders"));
  r->addWidget(ordersCard_);
}

// Takes a complete reply together with the order rows loaded so far. The rows are pointers to
// objects held elsewhere, which must stay alive until other rows are set, because cells and clicks
// read through them.
void SalesBody::setReply(const json::value& data, std::vector<const json::object*> rows, bool loadingMore) {
  data_ = data;
  const json::object range = data::obj(data::member(data_, "range"));
  const QString from = txt(range, "fromDate");
  const QString to = txt(range, "toDate");
  period_->setText(from.isEmpty() ? QString() : sales::salesRangeText(from, to));
  period_->setVisible(!from.isEmpty());
  // Equal dates, and also two missing ones, count as a single day.
  multiDay_ = from != to;
  centerScope_ = txt(data_, "scope") == QLatin1String("CENTER");
  const json::object orders = data::obj(data::member(data_, "orders"));
  const json::object totals = data::obj(data::member(data_, "totals"));
  // The number of orders in the whole report, which can be larger than the number of rows loaded;
  // setRows() compares the two.
  total_ = num(orders, "total");
  // Both counts must be 0. If either one is not, the report is shown and the empty state hidden.
  const bool empty = total_ == 0 && num(totals, "orderCount") == 0;
  empty_->setVisible(empty);
  report_->setVisible(!empty);

  const json::value& byPayment = data::member(data_, "byPayment");
  tiles_[0]->set(money(figure(totals, "grossKurus")), QString(), Tone::neutral);
  // The gross tile's title carries the order count.
  if (auto* title = tiles_[0]->findChild<QLabel*>(QStringLiteral("sales-tile-gross-label"))) {
    title->setText(QStringLiteral("Ciro · %1 sipariş").arg(num(totals, "orderCount")));
  }
  // Index 0 is the gross tile, so ONLINE, the first payment kind, goes to tiles_[1] and NONE to
  // tiles_[4].
  for (int i = 0; i < 4; ++i) {
    tiles_[i + 1]->set(money(sales::paymentAmount(byPayment, QString::fromLatin1(kPaymentTiles[i].kind))), QString(),
                       Tone::neutral);
  }
  const QString extra = sales::salesExtraLine(totals);
  extra_->setText(extra);
  extra_->setVisible(!extra.isEmpty());
  // (a discount beyond the 64-bit range keeps its line, with "—")
  const kurus::Amount discount = figure(totals, "discountKurus");
  // An empty amount counts as discounted, and it is tested first because an empty optional must
  // not be dereferenced. A discount of 0 or below hides the line.
  const bool discounted = !discount || *discount > 0;
  // The minus sign is part of the text, as the discount itself is a positive figure here.
  discount_->setText(!discount    ? QStringLiteral("Site indirimi: —")
                     : discounted ? QStringLiteral("Site indirimi: −") + money(discount)
                                  : QString());
  discount_->setVisible(discounted);

  // The lines are kept by source and by payment kind across reloads and show the newest
  // figures (the line under the pointer keeps its hover).
  const json::array sources = data::rows(data::member(data_, "bySource"));
  const kurus::Amount gross = figure(totals, "grossKurus");
  // The source serves three ends: it identifies a kept line, completes the widget's object name
  // and is the value handed to the click callback.
  const auto sourceOf = [](const json::value& s) { return txt(s, "source"); };
  const auto sourceLabel = [](const json::value& s) {
    const QString label = txt(s, "label");
    return label.isEmpty() ? sales::salesSourceLabel(txt(s, "source")) : label;
  };
  // Makes a click handler with its own copy of the source, because the click comes long after this
  // function has returned.
  const auto onSource = [this](const QString& source) {
    return [this, source] {
      if (actions_.onSource) actions_.onSource(source);
    };
  };
  // New lines are made blank; the last callback writes label, count and amount, and renews the
  // click handler.
  kept_rows::keep(
      platformRows_, platformLines_, sources, sourceOf,
      [&](const json::value& s) {
        return new ShareRow(QStringLiteral("sales-source-") + sourceOf(s), QString(), 0, 0, 0, {});
      },
      [&](ShareRow* row, const json::value& s) {
        row->set(sourceLabel(s), num(s, "count"), figure(s, "amountKurus"), gross, onSource(sourceOf(s)));
      });
  platformCard_->setVisible(!sources.empty());

  const json::array payments = data::rows(byPayment);
  kept_rows::keep(
      paymentRows_, paymentLines_, payments, [](const json::value& p) { return txt(p, "kind"); },
      [](const json::value& pay) {
        return new AmountLine(QStringLiteral("sales-payment-") + txt(pay, "kind"), QString(), 0, false);
      },
      [](AmountLine* line, const json::value& pay) {
        // A cash entry with a count of 4 reads "Kapıda nakit · 4 sipariş".
        line->set(paymentName(txt(pay, "kind")) + QStringLiteral(" · %1 sipariş").arg(num(pay, "count")),
                  figure(pay, "amountKurus"), false);
      });
  paymentCard_->setVisible(!payments.empty());

  const json::array dayRecords = data::rows(data::member(data_, "byDay"));
  if (multiDay_) {
    // The callbacks hold their own copies of the day list, so they do not depend on this
    // function's local variable once it has returned.
    days_->setRows(
        int(dayRecords.size()),
        [dayRecords](int r, int c) {
          const json::value& d = dayRecords.at(size_t(r));
          // The cases follow the column order set in the constructor; the last column, card
          // payments, is the default.
          switch (c) {
            case 0: return sales::salesDayLabel(txt(d, "day"));
            case 1: return QString::number(num(d, "count"));
            case 2: return money(figure(d, "amountKurus"));
            case 3: return money(sales::paymentAmount(data::member(d, "byPayment"), QStringLiteral("ONLINE")));
            case 4: return money(sales::paymentAmount(data::member(d, "byPayment"), QStringLiteral("CASH")));
            default: return money(sales::paymentAmount(data::member(d, "byPayment"), QStringLiteral("POS")));
          }
        },
        [dayRecords](int r) { return QStringLiteral("sales-day-") + txt(dayRecords.at(size_t(r)), "day"); },
        [this, dayRecords](int r) {
          if (actions_.onDay) actions_.onDay(txt(dayRecords.at(size_t(r)), "day"));
        });
    days_->setVisible(true);
    // The card holds either the day table or the report button: several days show the table, a
    // single day the button.
    dayReport_->setVisible(false);
    dayCard_->setFixedWidth(560);
    dayCard_->setVisible(!dayRecords.empty());
  } else {
    // Removes the rows of an earlier report over several days, together with the callbacks that
    // held its data.
    days_->setRows(0, {}, {});
    days_->setVisible(false);
    dayReport_->setVisible(true);
    dayCard_->setFixedWidth(320);
    // Shown even without day records, because the report button sits in this card.
    dayCard_->setVisible(true);
  }

  const json::array restaurants = data::rows(data::member(data_, "byRestaurant"));
  // Works like the day table, with the restaurant's id as row key and as the value passed on a
  // click.
  restaurants_->setRows(
      int(restaurants.size()),
      [restaurants](int r, int c) {
        const json::value& x = restaurants.at(size_t(r));
        switch (c) {
          case 0: return txt(x, "name");
          case 1: return QString::number(num(x, "count"));
          case 2: return money(figure(x, "amountKurus"));
          case 3: return money(sales::paymentAmount(data::member(x, "byPayment"), QStringLiteral("ONLINE")));
          case 4: return money(sales::paymentAmount(data::member(x, "byPayment"), QStringLiteral("CASH")));
          default: return money(sales::paymentAmount(data::member(x, "byPayment"), QStringLiteral("POS")));
        }
      },
      [restaurants](int r) {
        return QStringLiteral("sales-restaurant-") + txt(restaurants.at(size_t(r)), "restaurantId");
      },
      [this, restaurants](int r) {
        if (actions_.onRestaurant) actions_.onRestaurant(txt(restaurants.at(size_t(r)), "restaurantId"));
      });
  restaurantsCard_->setVisible(!restaurants.empty());

  // The columns come before the rows, because orderCell() maps its column index by the same two
  // flags. Cells read against the old columns would show the wrong fields.
  orders_->setColumns(orderColumns({.multiDay = multiDay_, .centerScope = centerScope_}));
  setRows(std::move(rows), loadingMore);
}

// Replaces the full list of order rows, not just a further page, and can be called without a new
// reply. It needs an earlier setReply() for total_ and the two flags.
void SalesBody::setRows(std::vector<const json::object*> rows, bool loadingMore) {
  rows_ = std::move(rows);
  syncOrders();
  // With 50 rows loaded of 120 the button is offered; at 120 of 120 it goes away.
  more_->setVisible(qint64(rows_.size()) < total_);
  // While a page is loading the button stays in place but takes no clicks, so the same page is not
  // asked for twice.
  more_->setEnabled(!loadingMore);
  moreLabel_->setBusy(loadingMore);
}

void SalesBody::syncOrders() {
  // The title gives the total of the report, not the number of rows loaded.
  ordersCard_->setTitle(QStringLiteral("Siparişler (%1)").arg(total_));
  // The flags are copied into the cell callback, but the rows are read through rows_. After a
  // change of rows_ this function therefore has to run again, so that the row count matches the
  // vector.
  const bool multi = multiDay_;
  const bool center = centerScope_;
  orders_->setRows(
      int(rows_.size()), [this, multi, center](int r, int c) { return orderCell(*rows_[size_t(r)], c, multi, center); },
      [this](int r) { return QStringLiteral("sales-order-") + txt(*rows_[size_t(r)], "id"); },
      [this](int r) {
        if (!actions_.onOrder) return;
        const json::object& row = *rows_[size_t(r)];
        json::object summary;
        // Only these fields are handed on, not the whole order. A field the row lacks is written
        // as null, so the receiver finds all six keys.
        for (const char* key : {"id", "displayCode", "restaurantId", "source", "status", "createdAt"}) {
          const json::value* v = row.if_contains(key);
          summary[key] = v ? *v : json::value(nullptr);
        }
        actions_.onOrder(summary);
      });
}
