/*
 * Draws restaurant accounts at three depths: a list with tiles, the detail of one account, and the
 * service fees behind it. StatementTabHost gets the list and detail types, while the dialog frame
 * gets a function that makes a detail for a period. The detail passes statement JSON to its card
 * and lists and creates the fees view on first use. That view loads its own reply and feeds the
 * orders to FeeOrdersTable in steps. The table and the line cards match rows by key, so a reload
 * updates widgets in place.
 */
#include "features/accounts/restaurant_account_views.h"

#include "core/api.h"
#include "core/data.h"
#include "core/notifier.h"
#include "core/workspace.h"
#include "features/accounts/account_frame.h"
#include "domain/account_rules.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/money_dialogs.h"
#include "features/accounts/sales_words.h"
#include "features/accounts/restaurant_accounts.h"
#include "kit/buttons.h"
#include "kit/filter_tabs.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/status_pill.h"
#include "kit/data_table.h"
#include "kit/kept_rows.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "domain/statement_words.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/forms/statement_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using account_host::divider;
using account_host::kSep;
using account_host::rowsOf;
using account_host::smallGrey;
using account_host::statementQuery;
using account_tables::CellLine;
using account_tables::num;
using account_tables::txt;
using data::member;
using statement_words::statementMoney;
using theme::TextStyle;

namespace {

// Maps the domain's balance tone to the tone of the widgets. The switch has no default, so a
// compiler that checks enum switches can point out a value added later; until handled, it would
// show as neutral.
Tone toneOf(restaurant_accounts::BalanceTone tone) {
  switch (tone) {
    case restaurant_accounts::BalanceTone::danger: return Tone::danger;
    case restaurant_accounts::BalanceTone::success: return Tone::success;
    case restaurant_accounts::BalanceTone::warning: return Tone::warning;
    case restaurant_accounts::BalanceTone::neutral: break;
  }
  return Tone::neutral;
}

// Only a JSON true counts: null, the number 1 and the string "true" all give false, and get_bool
// is reached only when the value is a boolean.
bool isTrue(const boost::json::value& v) { return v.is_bool() && v.get_bool(); }

}  // namespace

// ---- RestaurantAccountSentence ---------------------------------------------------------------

RestaurantAccountSentence::RestaurantAccountSentence(const boost::json::object& account, const QString& restaurantId,
                                                     QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  const std::int64_t balance = data::integer(member(account, "balanceKurus"));
  const bool overdue = isTrue(member(account, "overdue"));
  const Tone tone = toneOf(restaurant_accounts::balanceTone(balance, overdue));
  // A balance of 0 is drawn in muted grey whatever its tone, so colour appears only where money is
  // owed one way or the other.
  sentence_ = components::makeLabel(statement_words::restaurantRowSentence(balance), TextStyle::bodyStrong, this,
                                    balance != 0 ? statement_parts::toneInk(tone) : theme::color(theme::mutedInk));
  // The name is set only when there is an id, so labels made without one do not share the bare
  // prefix.
  if (!restaurantId.isEmpty()) sentence_->setObjectName(QStringLiteral("restaurant-sentence-") + restaurantId);
  column->addWidget(sentence_);
  const QString dueText = statement_period::statementDueText(boost::json::value(account));
  due_ = components::makeLabel(dueText, TextStyle::small, this,
                               theme::color(overdue ? theme::danger : theme::mutedInk));
  // An empty due text hides the label instead of leaving it out, so due_ is set in either case and
  // the column leaves no gap for it.
  due_->setVisible(!dueText.isEmpty());
  column->addWidget(due_);
}

// ---- FeeOrdersTable --------------------------------------------------------------------------

namespace {

// Flex widths and alignment of the six columns.
constexpr int kFeeFlex[6] = {2, 2, 3, 2, 2, 2};
// The heads stand in the same order as the cells that feeRows builds and the shares in kFeeFlex; a
// change to one needs the same change in the others. The list is built on the first call and then
// shared.
const QStringList& feeHeads() {
  static const QStringList heads{QStringLiteral("Saat"),   QStringLiteral("Sipariş"),       QStringLiteral("Kanal"),
                                 QStringLiteral("Mesafe"), QStringLiteral("Hizmet bedeli"), QStringLiteral("İade bedeli")};
  return heads;
}

// Splits the width by the flex shares, which add up to 13. A row 594 wide has 594 - 24 - 50 = 520
// for text, so a share of 2 gets 80 and the share of 3 gets 120. Header and rows use the same
// sums, which keeps their columns in line. Integer division may leave a few pixels free at the
// right.
void paintFeeCells(QPainter& p, const QRect& rect, const QStringList& cells, const QList<QColor>& colors, bool header) {
  const int padding = 12, gap = 10;
  int total = 0;
  for (int f : kFeeFlex) total += f;
  const int inner = rect.width() - 2 * padding - gap * 5;
  int x = rect.left() + padding;
  const QFontMetrics fm(p.font());
  // Stops at the shorter of six columns and the cells given, so a row with fewer cells is not read
  // past its end.
  for (int i = 0; i < 6 && i < cells.size(); ++i) {
    const int w = inner * kFeeFlex[i] / total;
    // Below a width of 74 the inner width is negative, so the box is held at 0. One pixel of
    // height is left free for the rule drawn at the bottom.
    const QRect box(x, rect.top(), std::max(0, w), rect.height() - 1);
    p.setPen(colors.value(i, header ? theme::color(theme::mutedInk) : theme::color(theme::ink)));
    // The two fee columns, 4 and 5, are set to the right so their amounts line up; text too long
    // for its box ends in dots.
    p.drawText(box, Qt::AlignVCenter | (i >= 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
               fm.elidedText(cells[i], Qt::ElideRight, box.width()));
    x += w + gap;
  }
  p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), theme::color(theme::line));
}

}  // namespace

// One row of the fee table, drawn as a single widget instead of six labels. The header is the same
// class with other height, fill and font, so its cells go through the same painting code.
class FeeOrderRow : public QWidget {
 public:
  FeeOrderRow(FeeOrdersTable::Row row, bool header, QWidget* parent) : QWidget(parent), header_(header) {
    setObjectName(row.key);
    setFixedHeight(header ? 30 : 40);
    // Tells Qt not to clear the background first. This holds only while paintEvent fills the whole
    // rectangle before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    set(std::move(row));
  }
  void set(FeeOrdersTable::Row row) {
    // A reply often repeats a row unchanged, and then no repaint is asked for. The key is not
    // compared: it was fixed as the object name when the widget was made.
    if (row.cells == row_.cells && row.serviceFeeKurus == row_.serviceFeeKurus &&
        row.returnFeeKurus == row_.returnFeeKurus)
      return;
    row_ = std::move(row);
    // The channel name is the cell shown as tooltip, as it can be cut short in its column; value
    // gives an empty string when the row has no third cell.
    setToolTip(header_ ? QString() : components::plainToolTip(row_.cells.value(2)));
    update();
  }
  QString text() const { return row_.cells.join(QStringLiteral(" | ")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::color(header_ ? theme::fieldFill : theme::white));
    QFont font = theme::font(header_ ? TextStyle::label : TextStyle::body, header_ ? QFont::DemiBold : QFont::Normal);
    if (header_) font.setPixelSize(12);
    p.setFont(font);
    QList<QColor> colors;
    // A fee of 0 is drawn fainter than a real one. That is why the row carries the raw amounts
    // beside their text. The header leaves the list empty and so gets the default colour in
    // paintFeeCells.
    if (!header_) {
      colors = {QColor(), QColor(), QColor(), QColor(),
                theme::color(row_.serviceFeeKurus == 0 ? theme::faintInk : theme::ink),
                theme::color(row_.returnFeeKurus == 0 ? theme::faintInk : theme::ink)};
    }
    paintFeeCells(p, rect(), row_.cells, colors, header_);
  }

 private:
  FeeOrdersTable::Row row_;
  bool header_;
};

FeeOrdersTable::FeeOrdersTable(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plain-table"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The header is not entered in rows_, so setRows and append never move or remove it. Header and
  // empty label are added first, which keeps the blocks below them.
  column_->addWidget(new FeeOrderRow({QStringLiteral("plain-table-header"), feeHeads()}, true, this));
  empty_ = components::makeLabel(QStringLiteral("Bu dönemde ücretlendirilen teslimat yok."), TextStyle::small, this,
                                 theme::color(theme::mutedInk));
  empty_->setObjectName(QStringLiteral("plain-table-empty"));
  empty_->setContentsMargins(12, 12, 12, 12);
  column_->addWidget(empty_);
}

// Gives the block that holds a position, making the blocks up to it when needed. If kBlock were
// 50, position 120 would be in block 2 at slot 20. A new block has no parent yet, so a caller that
// may have made one must call showBlocks afterwards.
QWidget* FeeOrdersTable::blockFor(int position) {
  const int b = position / kBlock;
  while (blocks_.size() <= b) {
    // Rows stand in blocks, so no row has hundreds of shown siblings, which Qt compares
    // one by one on every update; a new block is filled before it is shown.
    auto* block = new QWidget;
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(0);
    blocks_ << block;
  }
  return blocks_[b];
}

// Adds the blocks that are not yet children of the table. New blocks are put at the end of
// blocks_, so adding them in list order keeps the rows in order.
void FeeOrdersTable::showBlocks() {
  for (QWidget* block : std::as_const(blocks_))
    if (block->parentWidget() != this) column_->addWidget(block);
}

// Puts a row at a position counted over the whole table, turned here into a block and a slot
// within it. The positions before it must already be filled, as the slot is used as the index in
// the block's layout.
void FeeOrdersTable::place(FeeOrderRow* row, int position) {
  QWidget* block = blockFor(position);
  auto* list = static_cast<QVBoxLayout*>(block->layout());
  // New rows take this path as well, because setRows and append create them with their block as
  // parent.
  if (row->parentWidget() == block) {
    kept_rows::place(list, row, position % kBlock);
    return;
  }
  // A kept row moving to another block.
  if (QWidget* old = row->parentWidget(); old && old->layout()) old->layout()->removeWidget(row);
  // Qt hides a widget when its parent changes, so the row has to be shown again after it is
  // inserted.
  row->setParent(block);
  list->insertWidget(position % kBlock, row);
  row->show();
}

// Brings the table in line with a full list. Rows with a known key keep their widget, new keys get
// one, and keys no longer listed are dropped. A repeated key is skipped, so the first one wins: A,
// B, A puts A at 0 and B at 1.
void FeeOrdersTable::setRows(const QList<Row>& rows) {
  QSet<QString> seen;
  int position = 0;
  for (const Row& row : rows) {
    if (seen.contains(row.key)) continue;
    seen.insert(row.key);
    // The reference points into rows_ and starts as null for a new key. It stays valid because
    // nothing is inserted into rows_ before its last use in this pass.
    FeeOrderRow*& widget = rows_[row.key];
    if (widget) {
      widget->set(row);
    } else {
      widget = new FeeOrderRow(row, false, blockFor(position));
    }
    place(widget, position++);
  }
  // Stale rows go before the spare blocks, so no widget still listed in rows_ is dropped along
  // with its block. The block count is then rounded up: if kBlock were 50, 120 rows would keep
  // (120 + 49) / 50 = 3 blocks, and 0 rows would keep none.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    QWidget* block = it.value()->parentWidget();
    kept_rows::drop(block ? static_cast<QVBoxLayout*>(block->layout()) : nullptr, it.value());
    it = rows_.erase(it);
  }
  // Blocks left without rows go.
  while (blocks_.size() > (position + kBlock - 1) / kBlock) kept_rows::drop(column_, blocks_.takeLast());
  // Runs after the rows are placed, so new blocks join the table already filled.
  showBlocks();
  empty_->setVisible(rows_.isEmpty());
}

// Adds rows after the present ones without touching the rest, which is why "Daha fazla" does not
// go through setRows. The next free position is the number of rows, as they stand without gaps
// from 0. A key already shown is updated where it is and takes no new position.
void FeeOrdersTable::append(const QList<Row>& rows) {
  int position = static_cast<int>(rows_.size());
  for (const Row& row : rows) {
    if (FeeOrderRow* shown = rows_.value(row.key)) {
      shown->set(row);
      continue;
    }
    auto* widget = new FeeOrderRow(row, false, blockFor(position));
    // Entered at once, so a key repeated later in the same batch finds this row instead of making
    // a second one.
    rows_.insert(row.key, widget);
    place(widget, position++);
  }
  showBlocks();
  empty_->setVisible(rows_.isEmpty());
}

// Gives null for a key that is not shown.
QWidget* FeeOrdersTable::row(const QString& key) const { return rows_.value(key); }

// Joins the cells with " | " and gives an empty string for an unknown key, so the caller need not
// look for the row first.
QString FeeOrdersTable::rowText(const QString& key) const {
  const FeeOrderRow* row = rows_.value(key);
  return row ? row->text() : QString();
}

// ---- FeeLinesCard ----------------------------------------------------------------------------

void FeeLinesCard::make(const QString& title, const QString& key) {
  // Must run before set, which finds the card's body through the parent of the none label. The
  // label stands above the lines, and the stretch below keeps them at the top when the card is
  // made taller than its content.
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

void FeeLinesCard::set(const QList<Line>& shown) {
  QWidget* body = none->parentWidget();
  // Lines are matched by key with those already in rows. The second function makes a blank line
  // for a new key, and the third writes label, amount and note, so old and new lines get their
  // values in one place.
  kept_rows::keep(
      lines, rows, shown, [](const Line& line) { return line.key; },
      [body](const Line& line) { return new AmountLine(line.key, QString(), 0, false, QString(), QColor(), body); },
      [](AmountLine* row, const Line& line) { row->set(line.label, line.amountKurus, false, line.note); });
  // Looks at the rows after the update, so the label appears as soon as a reply has no lines and
  // goes again with the next that has some.
  none->setVisible(rows.isEmpty());
}

// ---- RestaurantServiceFeesView ---------------------------------------------------------------

RestaurantServiceFeesView::RestaurantServiceFeesView(Workspace& workspace, const QString& restaurantId,
                                                     StatementPeriod period, int reloadKey, QWidget* parent)
    : QWidget(parent), workspace_(workspace), id_(restaurantId), period_(std::move(period)), reloadKey_(reloadKey) {
  setObjectName(QStringLiteral("fees-") + restaurantId);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  // The widgets in the scroll area are built once with zero or empty values. The scroll area is
  // then handed to the resource view as its content, and present only changes what is in it.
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
  // A plain QBoxLayout is used because placeCards switches its direction, which puts the two cards
  // side by side or one above the other. Both have stretch 1 and so share the width equally.
  cards_ = new QBoxLayout(QBoxLayout::TopToBottom, cards);
  cards_->setContentsMargins(0, 0, 0, 0);
  cards_->setSpacing(12);
  bands_.make(QStringLiteral("Mesafeye göre"), QStringLiteral("fees-bands"));
  channels_.make(QStringLiteral("Kanala göre"), QStringLiteral("fees-channels"));
  cards_->addWidget(bands_.card, 1);
  cards_->addWidget(channels_.card, 1);
  column_->addWidget(cards);
  days_.make(QStringLiteral("Günlere göre"), QStringLiteral("fees-days"));
  // Stays hidden until a reply covers at least two days.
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
  more_->hide();

  // The resource view calls back with the loaded JSON, and present writes to the tiles, cards and
  // table without checking them. The first load therefore starts only after all of them exist.
  resource_ = new ResourceView(
      workspace_.clock(), {}, scroll_, [this](const boost::json::value& data, const std::function<void()>&) {
        present(data);
      });
  outer->addWidget(resource_);
  load();
}

QString RestaurantServiceFeesView::query() const { return statementQuery(period_); }

void RestaurantServiceFeesView::load() {
  // Sets up the request for the present restaurant and period. It is called again whenever one of
  // the values in the keys changes.
  const QString path = QStringLiteral("/statements/restaurants/") + api::segment(id_) + QStringLiteral("/service-fees?") +
                       query();
  Api* api = &workspace_.api();
  // Captures the Api pointer and a copy of the path, not this view, so a request uses the path
  // that was set and not a period chosen later.
  resource_->setLoad([api, path] { return api->request(path); });
  // The cache key leaves out the reload counter, so one restaurant and period keeps one entry over
  // several reloads. The reload key below includes it, so a step from 3 to 4 changes that key
  // while the cache key stays the same.
  resource_->setCacheKey(id_ + QLatin1Char('|') + query());
  resource_->setReloadKey(id_ + QLatin1Char('|') + query() + QLatin1Char('|') + QString::number(reloadKey_));
}

// A new period starts again with the first kStep orders, as the place reached in the old list
// means nothing in the new one. The same period changes nothing and sends no request.
void RestaurantServiceFeesView::setPeriod(const StatementPeriod& period) {
  if (period == period_) return;
  period_ = period;
  shown_ = kStep;
  load();
}

// Unlike a new period, a new key leaves shown_ alone, so an opened-up list keeps its length when
// the same period is read again.
void RestaurantServiceFeesView::setReloadKey(int key) {
  if (key == reloadKey_) return;
  reloadKey_ = key;
  load();
}

// Writes one reply into the whole view: tariff, tiles, line cards and orders. Totals are taken
// from the reply as they stand and not added up from its lists. It may run many times, so each
// part is set anew, also when it has become empty.
void RestaurantServiceFeesView::present(const boost::json::value& data) {
  const boost::json::value& totals = member(data, "totals");
  const boost::json::value& tariff = member(data, "tariff");
  auto f = [](const boost::json::value& o, std::string_view k) { return data::integer(member(o, k)); };
  // A tariff without a payment term is shown with 7 days.
  const std::int64_t term = data::integer(member(tariff, "settlementTermDays"), 7);
  tariff_->setText(QStringLiteral("Tarife: ") + restaurant_accounts::serviceFeeTariffText(tariff) + kSep +
                   QStringLiteral("Ödeme süresi ") + QString::number(term) + QStringLiteral(" gün"));
  deliveries_->set(QString::number(f(totals, "deliveryCount")), QStringLiteral("Merkezin kuryesiyle"), Tone::neutral);
  service_->set(statementMoney(f(totals, "serviceFeeKurus")), QString(), Tone::neutral);
  returns_->set(statementMoney(f(totals, "returnFeeKurus")),
                QString::number(f(totals, "returnCount")) + QStringLiteral(" paket"), Tone::neutral);
  const std::int64_t correction = f(totals, "correctionKurus");
  // The correction is named only when it is not 0, so a reader can see why the total differs from
  // service plus return fees.
  total_->set(statementMoney(f(totals, "totalKurus")),
              correction != 0 ? QStringLiteral("Düzeltme dahil: ") + statementMoney(correction) : QString(),
              Tone::neutral);
  const std::int64_t notBilled = f(member(data, "notBilled"), "count");
  // The sentence stands in any case; the number is added from one order on, so a count of 3 adds "
  // (3 sipariş)" before the full stop.
  notBilled_->setText(
      QStringLiteral("Pazaryeri kuryesi, gel-al ve restoranın kendi götürdüğü siparişler ücretlendirilmez") +
      (notBilled >= 1 ? QStringLiteral(" (") + QString::number(notBilled) + QStringLiteral(" sipariş)") : QString()) +
      QStringLiteral("."));

  // The band, channel and day cards follow the reply's lists.
  auto listNumber = [](const boost::json::value& v, std::string_view k) {
    // Only a number or a string is passed on to data::integer; a null, a missing field or any
    // other kind gives 0.
    const auto& m = member(v, k);
    return m.is_number() || m.is_string() ? data::integer(m) : std::int64_t{0};
  };
  QList<FeeLinesCard::Line> bands;
  for (const auto& band : data::rows(member(data, "byBand"))) {
    const boost::json::value b(band);
    // The key comes from the reply, so a band keeps its line on a reload. The label spells out the
    // sum, such as 12 packages at the unit fee, but the amount beside it is the reply's own figure
    // and not a product worked out here.
    bands.append({QStringLiteral("fees-band-") + txt(b, "key"),
                  txt(b, "label") + kSep + QString::number(listNumber(b, "count")) + QStringLiteral(" paket × ") +
                      statementMoney(listNumber(b, "unitFeeKurus")),
                  listNumber(b, "serviceFeeKurus"), QString()});
  }
  bands_.set(bands);
  QList<FeeLinesCard::Line> channels;
  for (const auto& channel : data::rows(member(data, "byChannel"))) {
    const boost::json::value c(channel);
    channels.append({QStringLiteral("fees-channel-") + txt(c, "source"),
                     txt(c, "label") + kSep + QString::number(listNumber(c, "deliveryCount")) + QStringLiteral(" teslimat"),
                     listNumber(c, "totalKurus"), QString()});
  }
  channels_.set(channels);
  // Sets the direction for the present width, as a reply can arrive without any resize.
  placeCards();

  const boost::json::array days = data::rows(member(data, "byDay"));
  QList<FeeLinesCard::Line> dayLines;
  // A period of one day gets no lines here, and so no card.
  if (days.size() >= 2) {
    for (const auto& day : days) {
      const boost::json::value d(day);
      const std::int64_t returnFee = listNumber(d, "returnFeeKurus");
      dayLines.append({QStringLiteral("fees-day-") + txt(d, "day"),
                       sales::salesDayLabel(txt(d, "day")) + kSep + QString::number(listNumber(d, "deliveryCount")) +
                           QStringLiteral(" teslimat"),
                       listNumber(d, "totalKurus"),
                       returnFee != 0 ? QStringLiteral("İade bedeli ") + statementMoney(returnFee) : QString()});
    }
  }
  days_.set(dayLines);
  days_.card->setVisible(!dayLines.isEmpty());

  // The deliveries shown so far follow the reply in place; "Daha fazla" adds the rest.
  orders_ = data::rows(member(data, "orders"));
  // Never more than the reply holds: with 100 wanted and 70 orders, 70 are shown. shown_ itself
  // keeps its 100, so a longer reply later fills up again.
  presentedOrders_ = std::min(shown_, static_cast<int>(orders_.size()));
  table_->setRows(feeRows(0, presentedOrders_));
  // presentedOrders_ already equals the target here, so this call adds no rows and just brings the
  // button up to date.
  syncMore();
}

// Builds rows for the half-open range from..to, so calls with 0, 50 and 50, 80 join without gap or
// overlap. Both ends must lie within orders_, as the index is not checked here; the callers limit
// to by its size.
QList<FeeOrdersTable::Row> RestaurantServiceFeesView::feeRows(int from, int to) const {
  QList<FeeOrdersTable::Row> rows;
  rows.reserve(std::max(0, to - from));
  for (int i = from; i < to; ++i) {
    const boost::json::value order(orders_[static_cast<std::size_t>(i)]);
    auto listNumber = [&](std::string_view k) {
      const auto& m = member(order, k);
      return m.is_number() || m.is_string() ? data::integer(m) : std::int64_t{0};
    };
    const std::int64_t service = listNumber("serviceFeeKurus");
    const std::int64_t returns = listNumber("returnFeeKurus");
    // The cells follow the order of feeHeads. Both fees are passed twice: as text for the cell,
    // and as raw amounts from which the row picks the fainter colour for 0.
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

// May raise shown_ above the number of orders, which does no harm, as syncMore limits it.
void RestaurantServiceFeesView::showMore() {
  shown_ += kStep;
  syncMore();
}

// Adds the orders between those presented and those wanted, then shows how many are left. If kStep
// were 50, 120 orders would show 50, 100 and then 120; the button would read 70, then 20, and be
// hidden at 0.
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

// From 640 pixels on the cards stand side by side. The width is that of the viewport and not of
// this widget, so a vertical scroll bar that takes room counts.
void RestaurantServiceFeesView::placeCards() {
  const bool side = scroll_->viewport()->width() >= 640;
  cards_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void RestaurantServiceFeesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCards();
}

// ---- RestaurantAccountDetail -----------------------------------------------------------------

RestaurantAccountDetail::RestaurantAccountDetail(Workspace& workspace, const QString& restaurantId,
                                                 StatementPeriod period, int outerKey, std::function<void()> onRecorded,
                                                 QWidget* parent)
    : AccountDetailView(workspace, restaurantId, std::move(period), outerKey, std::move(onRecorded),
                        QStringLiteral("restaurant"), parent) {
  using namespace account_tables;
  // The fee cell is the sum of service and return fee, so 6000 and 1500 kurus show 7500. An empty
  // platform or courier name becomes a dash, which tells a missing value from a cell that failed
  // to draw.
  orders_ = addTable(
      new DataTableLite(
          {textColumn(
               QStringLiteral("Saat"),
               [](const Row& r) { return statement_period::statementTime(member(r, "finishedAt")); }, 1, 88),
           textColumn(
               QStringLiteral("Sipariş"), [](const Row& r) { return txt(r, "displayCode"); }, 1, 80),
           textColumn(
               QStringLiteral("Platform"),
               [](const Row& r) {
                 const QString s = txt(r, "sourceLabel");
                 return s.isEmpty() ? QStringLiteral("—") : s;
               },
               2, 0, 70),
           textColumn(
               QStringLiteral("Kurye"),
               [](const Row& r) {
                 const QString s = txt(r, "courierName");
                 return s.isEmpty() ? QStringLiteral("—") : s;
               },
               2, 0, 70),
           textColumn(
               QStringLiteral("Durum"),
               [](const Row& r) { return restaurant_accounts::outcomeLabel(txt(r, "outcome")); }, 1, 86),
           textColumn(
               QStringLiteral("Ödeme"),
               [](const Row& r) { return restaurant_accounts::collectionLabel(txt(r, "collectionMethod")); }, 1, 80),
           moneyColumn(
               QStringLiteral("Kapıda tahsilat"), [](const Row& r) { return num(r, "collectedKurus"); }, 120),
           moneyColumn(
               QStringLiteral("Hizmet bedeli"),
               [](const Row& r) { return num(r, "serviceFeeKurus") + num(r, "returnFeeKurus"); }, 100)},
          [](const Row& r) { return QStringLiteral("restaurant-order-") + txt(r, "orderId"); }, 40),
      QStringLiteral("Bu dönemde sipariş yok"), QStringLiteral("table"), ordersStack_);
  orders_->setObjectName(QStringLiteral("restaurant-orders"));

  // The holder takes page 1 of lists_ at once, between orders and movements, though its view is
  // made later. selectList turns the List value directly into a page index, so this order must not
  // change.
  feesHolder_ = new QWidget;
  auto* feesLayout = new QVBoxLayout(feesHolder_);
  feesLayout->setContentsMargins(0, 0, 0, 0);
  lists_->addWidget(feesHolder_);

  // The amount column shows the size of the movement without its sign; what it did to the account
  // is told by the balance sentence in the last column.
  movements_ = addTable(
      new DataTableLite(
          {textColumn(
               QStringLiteral("Saat"),
               [](const Row& r) { return statement_period::statementTime(member(r, "occurredAt")); }, 1, 96),
           textColumn(
               QStringLiteral("İşlem"),
               [](const Row& r) { return restaurant_accounts::restaurantMovementLabel(txt(r, "label")); }, 3, 0, 150),
           textColumn(
               QStringLiteral("Not"),
               [](const Row& r) {
                 const QString s = txt(r, "note");
                 return s.isEmpty() ? QStringLiteral("—") : s;
               },
               3, 0, 100),
           moneyColumn(
               QStringLiteral("Tutar"), [](const Row& r) { return std::abs(num(r, "amountKurus")); }, 112),
           linesColumn(
               QStringLiteral("Sonrasında"),
               [](const Row& r) {
                 return QList<CellLine>{{.text = statement_words::restaurantRowSentence(num(r, "balanceAfterKurus")),
                                         .color = theme::color(theme::mutedInk)}};
               },
               3, 0, 170)},
          [](const Row& r) { return QStringLiteral("restaurant-movement-") + txt(r, "id"); }, 40),
      QStringLiteral("Bu dönemde para hareketi yok"), QStringLiteral("sync"), movementsStack_);
  movements_->setObjectName(QStringLiteral("restaurant-movements"));
  // Has to come before any statement is presented, because fillCard writes to the card's widgets
  // without checking the pointers.
  makeCard();
  finish();
}

QString RestaurantAccountDetail::statementPath() const {
  return QStringLiteral("/statements/restaurants/") + api::segment(id_) + QLatin1Char('?') + query();
}

// Passes on a changed period or counter once the fees view exists. Its setters ignore equal
// values, so a statement that loads again with neither changed does not make the fees load too.
void RestaurantAccountDetail::loaded() {
  if (!fees_) return;
  fees_->setPeriod(period_);
  fees_->setReloadKey(host_ + own_);
}

// Keeps list_, the tab and the page in step; a change to one of them elsewhere would leave the
// others behind.
void RestaurantAccountDetail::selectList(List list) {
  list_ = list;
  tabs_->setValue(int(list));
  // Made at the first opening of the tab, since its constructor already sends a request. Later
  // visits find fees_ set and show the same view with its scroll position.
  if (list == List::fees && !fees_) {
    fees_ = new RestaurantServiceFeesView(workspace_, id_, period_, host_ + own_, feesHolder_);
    feesHolder_->layout()->addWidget(fees_);
  }
  lists_->setCurrentIndex(int(list));
}

// Hands the dialog the balance that the last statement left in paymentBase_, so it is the figure
// the user sees in the card.
void RestaurantAccountDetail::record(bool received) {
  // The answer can come after the view has been closed; the QPointer is then null and the result
  // is dropped here.
  QPointer<RestaurantAccountDetail> self(this);
  restaurant_accounts::recordRestaurantPayment(this, workspace_, paymentBase_, received, id_)
      .then(this, [self](const Task<bool>& t) {
        if (self) self->afterRecord(t);
      });
}

void RestaurantAccountDetail::present(const boost::json::value& data) {
  const auto orders = rowsOf(member(data, "orders"));
  const auto movements = rowsOf(member(data, "movements"));
  // The ints tie each tab to its List value, and list_ goes in last so the present tab stays
  // chosen over a reload. The fees tab has no count, as its rows are not in this reply.
  showLists({{static_cast<qint64>(orders.size()), QStringLiteral("restaurant-list-orders"), QStringLiteral("Siparişler"), int(List::orders)},
             {std::nullopt, QStringLiteral("restaurant-list-fees"), QStringLiteral("Hizmet bedeli"), int(List::fees)},
             {static_cast<qint64>(movements.size()), QStringLiteral("restaurant-list-movements"), QStringLiteral("Para hareketleri"), int(List::movements)}},
            orders, movements, int(list_));
  fillCard(data);
  // The split is laid out again last, when the new texts and hidden rows of the card are in place.
  split_->relayout();
}

// Builds the card once, from top to bottom: sentence, due row, payment buttons, equation. Later
// statements only change texts and visibility, so pointers to these parts stay valid for the life
// of the view.
void RestaurantAccountDetail::makeCard() {
  sentence_ = addSentence(QStringLiteral("restaurant-equation-sentence"), TextStyle::sectionTitle, 15);

  // A common parent lets fillCard hide due text and pill together, while the pill alone follows
  // the overdue flag.
  dueRow_ = new QWidget(cardBody_);
  auto* row = new QHBoxLayout(dueRow_);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(8);
  due_ = smallGrey(QString(), dueRow_);
  due_->setObjectName(QStringLiteral("restaurant-equation-due"));
  due_->setWordWrap(false);
  row->addWidget(due_);
  overdue_ = new components::StatusPill(QStringLiteral("OVERDUE"), QStringLiteral("Vadesi geçti"), Tone::danger, dueRow_);
  overdue_->setObjectName(QStringLiteral("restaurant-equation-overdue"));
  row->addWidget(overdue_);
  row->addStretch(1);
  cardColumn_->addWidget(dueRow_);

  // The two buttons differ only in the flag: true for money that came in from the restaurant,
  // false for money paid to it.
  actions_ = addPaymentActions(
      {{QStringLiteral("restaurant-receive"), QStringLiteral("Restorandan ödeme aldım"), QStringLiteral("arrow_downward"),
        [this] { record(true); }},
       {QStringLiteral("restaurant-pay"), QStringLiteral("Restorana ödeme yaptım"), QStringLiteral("arrow_upward"),
        [this] { record(false); }}});

  auto* equation = new QWidget(cardBody_);
  auto* column = new QVBoxLayout(equation);
  column->setContentsMargins(0, 10, 0, 0);
  column->setSpacing(0);
  column->addWidget(divider(equation));
  column->addSpacing(10);
  lines_ = new EquationLines({}, QStringLiteral("restaurant-line-"), {}, equation);
  column->addWidget(lines_);
  cardColumn_->addWidget(equation);
}

void RestaurantAccountDetail::fillCard(const boost::json::value& data) {
  const boost::json::value& totals = member(data, "totals");
  const boost::json::value& account = member(data, "account");
  const RestaurantStatementFigures figures = statement_words::restaurantStatementSentence(data);
  const bool overdue = isTrue(member(account, "overdue"));
  sentence_->set(figures.sentence, toneOf(restaurant_accounts::balanceTone(figures.balanceKurus, overdue)));

  const boost::json::value& live = member(account, "balanceKurus");
  // A number in the account wins over the closing balance of the period: with 12000 in the account
  // and 9000 at the close, the base is 12000. Any other kind of value falls back to the 9000.
  paymentBase_ = live.is_number() ? data::integer(live) : figures.balanceKurus;
  const QString dueDay = statement_period::statementDueDay(member(account, "paymentDueAt"));
  const std::int64_t term = data::integer(member(account, "settlementTermDays"), 7);
  due_->setText(QStringLiteral("Son ödeme: ") + dueDay + QStringLiteral(" · ödeme süresi ") + QString::number(term) +
                QStringLiteral(" gün"));
  overdue_->setVisible(overdue);
  // Nothing is due on a balance of 0, so the row goes even if the account still names a day.
  dueRow_->setVisible(!dueDay.isEmpty() && paymentBase_ != 0);
  actions_->setVisible(workspace_.api().canWriteFinance());

  auto money = [](std::int64_t v) { return statementMoney(v); };
  auto t = [&](std::string_view k) { return data::integer(member(totals, k)); };
  const std::int64_t cash = t("cashCollectedKurus"), pos = t("posCollectedKurus"), returnFee = t("returnFeeKurus"),
                     received = t("receivedKurus"), sent = t("sentKurus");
  // Returns the note under a settlement line by its key, or none for a line without one. The
  // amounts are captured by value and do not depend on the reply living on.
  lines_->set(statement_words::restaurantSettlementLines(totals), [=](const QString& key) -> std::optional<QString> {
    if (key == QStringLiteral("COLLECTED")) return QStringLiteral("Nakit ") + money(cash) + QStringLiteral(" · Kart ") + money(pos);
    if (key == QStringLiteral("SERVICE_FEE") && returnFee != 0) return QStringLiteral("İade bedeli dahil: ") + money(returnFee);
    // One of the two amounts is not 0 here, so the joined text cannot be empty, and a separator
    // appears only when both are present.
    if (key == QStringLiteral("PAYMENTS") && (received != 0 || sent != 0)) {
      QStringList parts;
      if (received != 0) parts << QStringLiteral("Restorandan alınan ") + money(received);
      if (sent != 0) parts << QStringLiteral("Restorana yapılan ") + money(sent);
      return parts.join(kSep);
    }
    return std::nullopt;
  });
  showCounts(data);
}

// ---- RestaurantAccountList -------------------------------------------------------------------

RestaurantAccountList::RestaurantAccountList(std::function<void(const QString&, const QString&)> onSelect,
                                             QWidget* parent)
    : AccountList(QStringLiteral("restaurant-account"),
                  {new MoneyTile(QStringLiteral("restaurants-receivable"), QStringLiteral("Restoranlardan alacağınız"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("arrow_downward")),
                   new MoneyTile(QStringLiteral("restaurants-payable"), QStringLiteral("Restoranlara ödeyeceğiniz"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("arrow_upward")),
                   new MoneyTile(QStringLiteral("restaurants-overdue"), QStringLiteral("Vadesi geçen"), QStringLiteral("Yok"),
                                 QString(), Tone::neutral, QStringLiteral("calendar")),
                   new MoneyTile(QStringLiteral("restaurants-period-fees"), QStringLiteral("Dönemde hizmet bedeli"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("table"))},
                  "restaurantId", "restaurantName", QStringLiteral("Restoran yok"), QStringLiteral("shop"),
                  std::move(onSelect), parent) {
  // Stands in this constructor because columns is virtual: while the base class is still being
  // built, a call would not reach the version below.
  syncColumns();
}

// Returns five columns, or seven when wide. The additional two go before the account column, so
// that one ends the table in both forms.
std::vector<TableColumn> RestaurantAccountList::columns(bool wide) const {
  using namespace account_tables;
  std::vector<TableColumn> columns{
      textColumn(QStringLiteral("Restoran"), [](const Row& r) { return txt(r, "restaurantName"); }, 3, 0, 150, true),
      countColumn(QStringLiteral("Teslimat"), [](const Row& r) { return num(r, "deliveredCount"); }, 76),
      moneyColumn(QStringLiteral("Hizmet bedeli"), [](const Row& r) { return num(r, "serviceFeeKurus") + num(r, "returnFeeKurus"); }, 116),
      moneyColumn(QStringLiteral("Kapıda tahsilat"), [](const Row& r) { return num(r, "cashCollectedKurus") + num(r, "posCollectedKurus"); }, 124)};
  if (wide) {
    columns.push_back(moneyColumn(QStringLiteral("Elden verilen"), [](const Row& r) { return num(r, "cashFromCourierKurus"); }, 112));
    columns.push_back(linesColumn(QStringLiteral("Ödemeler"), [](const Row& r) {
      const std::int64_t received = num(r, "receivedKurus"), sent = num(r, "sentKurus");
      const QColor grey = theme::color(theme::mutedInk);
      // The dash stands for no payment on either side. With one side at 0, only the other gets a
      // line.
      if (received == 0 && sent == 0) return QList<CellLine>{{.text = QStringLiteral("—"), .color = grey}};
      QList<CellLine> lines;
      if (received != 0)
        lines.append({.text = QStringLiteral("Alınan ") + statementMoney(received), .color = grey, .small = true});
      if (sent != 0)
        lines.append({.text = QStringLiteral("Yapılan ") + statementMoney(sent), .color = grey, .small = true});
      return lines;
    }, 1, 150, 0, true));
  }
  // The balance in this cell is today's, unlike the period figures in the cells before it. The
  // account object is rebuilt from the row on each call, so nothing here can go stale.
  columns.push_back(linesColumn(QStringLiteral("Hesap (bugün)"), [](const Row& r) {
    const boost::json::object account = restaurant_accounts::rowAccount(r);
    const std::int64_t balance = data::integer(member(account, "balanceKurus"));
    const bool overdue = isTrue(member(account, "overdue"));
    const Tone tone = toneOf(restaurant_accounts::balanceTone(balance, overdue));
    // A balance of 0 is grey; any other takes the ink of its tone.
    QList<CellLine> lines{{.text = statement_words::restaurantRowSentence(balance),
                           .color = balance != 0 ? statement_parts::toneInk(tone) : theme::color(theme::mutedInk),
                           .strong = true}};
    const QString due = statement_period::statementDueText(boost::json::value(account));
    if (!due.isEmpty())
      lines.append({.text = due, .color = theme::color(overdue ? theme::danger : theme::mutedInk), .small = true});
    return lines;
  }, 4, 0, 230));
  return columns;
}

// Reads today's account totals through t and the period's totals through p. Both may hold fields
// of the same kind, so a mix-up would show plausible but wrong tiles. The tiles are addressed by
// their position in the constructor.
void RestaurantAccountList::setStatement(const boost::json::value& statement) {
  const boost::json::object totals = restaurant_accounts::restaurantAccountTotals(statement);
  auto t = [&](std::string_view k) { return data::integer(member(totals, k)); };
  const boost::json::value& period = member(statement, "totals");
  auto p = [&](std::string_view k) { return data::integer(member(period, k)); };
  tiles_[0]->set(statementMoney(t("receivableKurus")), QString::number(t("receivableCount")) + QStringLiteral(" restoran · bugün"),
                 t("receivableKurus") > 0 ? Tone::success : Tone::neutral);
  tiles_[1]->set(statementMoney(t("payableKurus")), QString::number(t("payableCount")) + QStringLiteral(" restoran · bugün"),
                 t("payableKurus") > 0 ? Tone::warning : Tone::neutral);
  const std::int64_t overdueCount = t("overdueCount");
  QString overdueCaption = QStringLiteral("Bütün hesaplar vadesinde");
  // Names only the sides above 0: a receivable of 45000 with a payable of 0 gives just the
  // "Alacak" part. With no overdue account the default sentence stays.
  if (overdueCount != 0) {
    QStringList parts;
    if (t("overdueReceivableKurus") > 0) parts << QStringLiteral("Alacak ") + statementMoney(t("overdueReceivableKurus"));
    if (t("overduePayableKurus") > 0) parts << QStringLiteral("Borç ") + statementMoney(t("overduePayableKurus"));
    overdueCaption = parts.join(kSep);
  }
  tiles_[2]->set(overdueCount == 0 ? QStringLiteral("Yok") : QString::number(overdueCount) + QStringLiteral(" hesap"),
                 overdueCaption, overdueCount >= 1 ? Tone::danger : Tone::neutral);
  // Service and return fees are added for the value, cash and card collections for the caption, in
  // the same way as in the table's columns.
  tiles_[3]->set(statementMoney(p("serviceFeeKurus") + p("returnFeeKurus")),
                 QString::number(p("deliveredCount")) + QStringLiteral(" teslimat · kapıda tahsilat ") +
                     statementMoney(p("cashCollectedKurus") + p("posCollectedKurus")),
                 Tone::neutral);
  const auto rows = rowsOf(member(statement, "rows"));
  showRows(rows, QString::number(rows.size()) +
                     QStringLiteral(" restoran · tutarlar seçilen dönemin, hesap cümlesi bugünün · satıra tıklayın: "
                                    "hesap, hizmet bedeli ve para hareketleri"));
}

// ---- RestaurantAccountsView ------------------------------------------------------------------

namespace {
// Describes the restaurants' tab for the shared host: which list and detail classes it makes, and
// the words around them. The fields are named in the initializer and must keep the order in which
// the struct declares them.
StatementTabHost::Spec restaurantTab() {
  return StatementTabHost::withViews<RestaurantAccountList, RestaurantAccountDetail>(
      {.courier = false,
       .subtitle = QStringLiteral(
           "Restoranlardan alacağınız ve restoranlara ödeyeceğiniz; ikisi birbirinden düşülmez. Gün 04:00'te "
           "başlar."),
       .allName = QStringLiteral("Tüm restoranlar")});
}
}  // namespace

RestaurantAccountsView::RestaurantAccountsView(Workspace& workspace, StatementPeriod period,
                                               std::function<void(const StatementPeriod&)> onPeriod,
                                               components::FilterTabs* tabs, QWidget* parent)
    : StatementTabHost(workspace, std::move(period), std::move(onPeriod), tabs, restaurantTab(), parent) {}

// ---- the dialog ------------------------------------------------------------------------------

namespace restaurant_accounts {

// The function passed on makes a new detail for the period it is given, with an outer key of 0. It
// holds the workspace by pointer, so the workspace must outlive the frame; id and onRecorded are
// copied into it.
AccountDialogFrame* restaurantAccountFrame(Workspace& workspace, const QString& name, const QString& id,
                                           std::function<void()> onRecorded) {
  return account_host::accountFrame(workspace, false, id, name, QStringLiteral("RESTORANLA HESAP"),
                                    [w = &workspace, id, onRecorded](const StatementPeriod& period) {
                                      return new RestaurantAccountDetail(*w, id, period, 0, onRecorded);
                                    });
}

Task<void> showRestaurantAccount(QWidget* context, Workspace& workspace, const QString& name, const QString& id,
                                 std::function<void()> onRecorded) {
  // A user who may not write finance gets a task that is already finished, and no dialog opens.
  // The check comes before the frame is built, so nothing has to be cleaned up.
  if (!workspace.api().canWriteFinance()) return resolvedTask();
  return account_frame::openAccountDialog(context, restaurantAccountFrame(workspace, name, id, std::move(onRecorded)));
}

}  // namespace restaurant_accounts
