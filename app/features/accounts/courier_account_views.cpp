/*
 * Builds the courier money screens: one courier's account, the table of couriers, the tab that
 * hosts both, a small balance card and the dialog around the account. A loaded statement reaches
 * CourierAccountDetail through showStatement and present, which fills the two lists, keeps the
 * cash and pay pair for the payment buttons and then fills the card. Widgets are made once in the
 * constructors, and later statements only change their content and visibility. Where a net is
 * shown its sign reads as pay minus cash: below zero the courier owes the business, above zero the
 * business owes the courier.
 */
#include "features/accounts/courier_account_views.h"

#include "core/api.h"
#include "core/data.h"
#include "core/notifier.h"
#include "core/workspace.h"
#include "features/accounts/account_frame.h"
#include "domain/account_rules.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/money_dialogs.h"
#include "features/accounts/courier_accounts.h"
#include "kit/filter_tabs.h"
#include "kit/plain_text.h"
#include "kit/text_helpers.h"
#include "kit/data_table.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "domain/statement_words.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/statement_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

using account_host::divider;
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

// Takes a net counted as pay minus cash. A net of -3000 means money is coming in from the courier
// and gives success; 3000 means money must be paid out and gives warning.
Tone netTone(std::int64_t net) { return net == 0 ? Tone::neutral : net < 0 ? Tone::success : Tone::warning; }

// The colour of a courier sentence: grey when cash and pay are equal (or both 0, with
// `greyAtZeroOnly`), else the tone of the larger side.
QColor sentenceInk(std::int64_t cash, std::int64_t pay, bool greyAtZeroOnly) {
  // With the flag set, equal sides such as 500 and 500 pass this test and go on to the next line;
  // without it they are already grey here.
  if (greyAtZeroOnly ? (cash == 0 && pay == 0) : cash == pay) return theme::color(theme::mutedInk);
  // Reached only with greyAtZeroOnly and equal sides that are not 0: the account balances, but
  // there is still money on both sides, so it gets the neutral tone and not the muted ink.
  if (cash == pay) return statement_parts::toneInk(Tone::neutral);
  // Ties are gone by now, so this compares two different amounts: more cash than pay is success,
  // more pay than cash is warning.
  return statement_parts::toneInk(cash > pay ? Tone::success : Tone::warning);
}

}  // namespace

// ---- CourierAccountDetail --------------------------------------------------------------------

CourierAccountDetail::CourierAccountDetail(Workspace& workspace, const QString& courierId, StatementPeriod period,
                                           int hostCounter, std::function<void()> onRecorded, QWidget* parent)
    : AccountDetailView(workspace, courierId, std::move(period), hostCounter, std::move(onRecorded),
                        QStringLiteral("courier"), parent) {
  using namespace account_tables;
  // The packages table. Its row keys are built from orderId, and its cells read the fields of each
  // order row when they are asked for, so the table can be made before any statement has arrived.
  orders_ = addTable(
      new DataTableLite(
          {textColumn(
               QStringLiteral("Saat"),
               [](const Row& r) { return statement_period::statementTime(member(r, "finishedAt")); }, 1, 88),
           textColumn(
               QStringLiteral("Sipariş"), [](const Row& r) { return txt(r, "displayCode"); }, 1, 80),
           textColumn(
               QStringLiteral("Restoran"), [](const Row& r) { return txt(r, "restaurantName"); }, 3, 0, 80),
           textColumn(
               QStringLiteral("Durum"),
               [](const Row& r) { return restaurant_accounts::outcomeLabel(txt(r, "outcome")); }, 1, 86),
           textColumn(
               QStringLiteral("Ödeme"),
               [](const Row& r) { return restaurant_accounts::collectionLabel(txt(r, "collectionMethod")); }, 1, 80),
           moneyColumn(
               QStringLiteral("Kapıda alınan"),
               [](const Row& r) {
                 // Only a package collected as CASH put money in the courier's hands, so for other
                 // methods the column shows 0 even when collectedKurus holds an amount.
                 return txt(r, "collectionMethod") == QStringLiteral("CASH") ? num(r, "collectedKurus")
                                                                             : std::int64_t{0};
               },
               100),
           moneyColumn(
               QStringLiteral("Elden verilen"), [](const Row& r) { return num(r, "cashToRestaurantKurus"); }, 100),
           moneyColumn(
               QStringLiteral("Hak ediş"),
               [](const Row& r) { return num(r, "earningKurus") + num(r, "extraPayKurus"); }, 88)},
          [](const Row& r) { return QStringLiteral("courier-order-") + txt(r, "orderId"); }, 40),
      QStringLiteral("Bu dönemde paket yok"), QStringLiteral("parcel"), ordersStack_);
  orders_->setObjectName(QStringLiteral("courier-orders"));
  // The movements table shows amounts without a sign, so -5000 and 5000 look alike and the label
  // in the second column has to tell the direction. A null note becomes a dash.
  movements_ = addTable(
      new DataTableLite(
          {textColumn(
               QStringLiteral("Saat"),
               [](const Row& r) { return statement_period::statementTime(member(r, "occurredAt")); }, 1, 96),
           textColumn(
               QStringLiteral("İşlem"),
               [](const Row& r) { return courier_accounts::courierMovementLabel(txt(r, "label")); }, 3, 0, 150),
           textColumn(
               QStringLiteral("Not"),
               [](const Row& r) { return member(r, "note").is_null() ? QStringLiteral("—") : txt(r, "note"); }, 4, 0,
               120),
           moneyColumn(
               QStringLiteral("Tutar"), [](const Row& r) { return std::abs(num(r, "amountKurus")); }, 112)},
          [](const Row& r) { return QStringLiteral("courier-movement-") + txt(r, "id"); }, 40),
      QStringLiteral("Bu dönemde para hareketi yok"), QStringLiteral("sync"), movementsStack_);
  movements_->setObjectName(QStringLiteral("courier-movements"));
  // The card is made after both tables and before finish(), so the widgets that present() and
  // fillCard() write to exist once the constructor is done.
  makeCard();
  finish();
}

// The id passes through api::segment before it joins the path. The question mark is added here, so
// query() must supply bare parameters and detail=1 can follow with an ampersand.
QString CourierAccountDetail::statementPath() const {
  return QStringLiteral("/statements/couriers/") + api::segment(id_) + QLatin1Char('?') + query() + QStringLiteral("&detail=1");
}

// The enum value serves both as the tab's value and as the index in the stack, so the order of
// List must match the order of the pages: orders 0, movements 1. The choice is kept in list_,
// which present() passes on so that a new load can keep the same list open.
void CourierAccountDetail::selectList(List list) {
  list_ = list;
  tabs_->setValue(int(list));
  lists_->setCurrentIndex(int(list));
}

// Starts the recording of a payment and returns without waiting for it; true means cash received
// from the courier, false a payment made to them. The result goes to afterRecord().
void CourierAccountDetail::record(bool cashHandover) {
  // The view can be closed while the recording is still running. The QPointer becomes null when
  // the view is destroyed, and the continuation then does nothing.
  QPointer<CourierAccountDetail> self(this);
  // These are the cash and pay of the last statement shown, or 0 and 0 before the first one.
  courier_accounts::recordCourierMoney(this, workspace_, id_, figures_.first, figures_.second, cashHandover)
      .then(this, [self](const Task<bool>& t) {
        if (self) self->afterRecord(t);
      });
}

// Shows a loaded statement, and can be called again for each new one. The lists come first, then
// the figures that record() uses, then the card.
void CourierAccountDetail::present(const boost::json::value& data) {
  const auto orders = rowsOf(member(data, "orders"));
  const auto movements = rowsOf(member(data, "movements"));
  // Each entry ties a row count to a tab key, a label and a List value; the rows themselves follow
  // in the same order, orders before movements.
  showLists({{static_cast<qint64>(orders.size()), QStringLiteral("courier-list-orders"), QStringLiteral("Paketler"), int(List::orders)},
             {static_cast<qint64>(movements.size()), QStringLiteral("courier-list-movements"), QStringLiteral("Para hareketleri"), int(List::movements)}},
            orders, movements, int(list_));
  figures_ = courier_accounts::moneyFigures(data);
  fillCard(data);
  // Comes last because fillCard() hides and shows parts of the card and changes its texts, which
  // can change the room it needs.
  split_->relayout();
}

// Makes the card's parts from top to bottom: sentence, payment buttons, the notice for a missing
// split, then the two equations with the net. The order of the addWidget calls is the order on
// screen.
void CourierAccountDetail::makeCard() {
  sentence_ = addSentence(QStringLiteral("courier-equation-sentence"), TextStyle::bodyStrong, 14);
  // Both buttons end in record(); the flag alone tells a receipt of cash from a payment of pay.
  actions_ = addPaymentActions(
      {{QStringLiteral("courier-receive"), QStringLiteral("Kuryeden nakit aldım"), QStringLiteral("arrow_downward"),
        [this] { record(true); }},
       {QStringLiteral("courier-pay"), QStringLiteral("Kuryeye ödeme yaptım"), QStringLiteral("arrow_upward"),
        [this] { record(false); }}});
  // Stands in for the equations when the statement has no cash and pay detail. fillCard() shows
  // either this label or detail_.
  noDetail_ = smallGrey(QStringLiteral("Sunucu nakit ve hak edişi ayrı göndermedi; uygulamayı ve sunucuyu güncelleyin."),
                        cardBody_);
  noDetail_->setObjectName(QStringLiteral("courier-no-detail"));
  noDetail_->setContentsMargins(0, 12, 0, 0);
  cardColumn_->addWidget(noDetail_);

  // One container for both equations and the net line, so a single setVisible call switches the
  // whole block.
  detail_ = new QWidget(cardBody_);
  auto* column = new QVBoxLayout(detail_);
  column->setContentsMargins(0, 10, 0, 0);
  column->setSpacing(0);
  column->addWidget(divider(detail_));
  column->addSpacing(10);
  // Turkish has a dotted capital İ, so the text goes through turkishCaps: a plain upper-casing
  // would give NAKIT for Nakit, where Turkish writes NAKİT.
  auto heading = [this](const QString& text, const QString& key) {
    auto* label = components::makeLabel(components::turkishCaps(text), TextStyle::overline, detail_,
                                        theme::color(theme::brandDeep));
    label->setObjectName(key);
    return label;
  };
  column->addWidget(heading(QStringLiteral("Nakit"), QStringLiteral("courier-cash-title")));
  // Starts without lines; fillCard() sets them from the statement. The prefix keeps the names of
  // the cash lines apart from those of the pay lines below.
  cash_ = new EquationLines({}, QStringLiteral("courier-cash-"), {}, detail_);
  column->addWidget(cash_);
  column->addSpacing(8);
  column->addWidget(heading(QStringLiteral("Hak ediş"), QStringLiteral("courier-pay-title")));
  pay_ = new EquationLines({}, QStringLiteral("courier-pay-"), {}, detail_);
  column->addWidget(pay_);
  column->addSpacing(6);
  column->addWidget(divider(detail_));
  // The empty label, the 0 and the unset colour are placeholders until fillCard() sets the real
  // net.
  net_ = new AmountLine(QStringLiteral("courier-net"), QString(), 0, true, QString(), QColor(), detail_);
  column->addWidget(net_);
  cardColumn_->addWidget(detail_);
}

// Brings the card in line with one statement. Visibility is set again on every call, so a part
// hidden by one statement can return with the next.
void CourierAccountDetail::fillCard(const boost::json::value& data) {
  // The sentence is optional. Without one the label is hidden and keeps its old text, which is
  // then out of sight.
  const auto figures = statement_words::courierStatementSentence(data);
  if (figures) sentence_->set(figures->sentence, netTone(figures->netKurus));
  sentence_->setVisible(figures.has_value());
  // The buttons depend on the user's right to write finance data and not on the statement, so a
  // reader without it still sees the figures.
  actions_->setVisible(workspace_.api().canWriteFinance());
  const boost::json::value& detail = member(data, "detail");
  // An empty detail object counts as no detail, so the notice appears and not a pair of empty
  // equations.
  const bool split = detail.is_object() && !detail.as_object().empty();
  noDetail_->setVisible(!split);
  detail_->setVisible(split);
  if (split) {
    const CourierSettlementEquation eq = statement_words::courierSettlementLines(detail);
    cash_->set(eq.cash);
    pay_->set(eq.pay);
    // The sign picks the words and the amount is then shown as positive: -2500 says the courier
    // will give you 2500 kuruş, 2500 says you will pay the courier that sum, and 0 says the
    // account closes when netted.
    const std::int64_t net = eq.net.amountKurus;
    const QString note = net < 0   ? QStringLiteral("Kurye size ") + statementMoney(-net) + QStringLiteral(" verecek.")
                         : net > 0 ? QStringLiteral("Siz kuryeye ") + statementMoney(net) + QStringLiteral(" ödeyeceksiniz.")
                                   : QStringLiteral("Netleşirse hesap kapanır.");
    net_->set(eq.net.label, net, true, note, statement_parts::toneInk(netTone(net)));
  }
  showCounts(data);
}

// ---- CourierAccountList ----------------------------------------------------------------------

CourierAccountList::CourierAccountList(std::function<void(const QString&, const QString&)> onOpen, QWidget* parent)
    : AccountList(QStringLiteral("courier-account"),
                  {new MoneyTile(QStringLiteral("couriers-cash"), QStringLiteral("Kuryelerdeki nakit"), statementMoney(0),
                                 QString(), Tone::neutral, QStringLiteral("wallet")),
                   new MoneyTile(QStringLiteral("couriers-payable"), QStringLiteral("Ödenecek hak ediş"), statementMoney(0),
                                 QString(), Tone::neutral, QStringLiteral("arrow_upward")),
                   new MoneyTile(QStringLiteral("couriers-period-pay"), QStringLiteral("Dönemde hak ediş"), statementMoney(0),
                                 QString(), Tone::neutral, QStringLiteral("two_wheeler")),
                   new MoneyTile(QStringLiteral("couriers-period-cash"), QStringLiteral("Dönemde kapıda alınan nakit"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("table"))},
                  "courierId", "courierName", QStringLiteral("Kurye yok"), QStringLiteral("two_wheeler"),
                  std::move(onOpen), parent) {
  // Runs in this class's constructor body, where columns() below is already the active override.
  syncColumns();
}

std::vector<TableColumn> CourierAccountList::columns(bool wide) const {
  using namespace account_tables;
  // Earning and extra pay are added as plain integers, so 8000 and 500 show as 8500 in one column.
  std::vector<TableColumn> columns{
      textColumn(QStringLiteral("Kurye"), [](const Row& r) { return txt(r, "courierName"); }, 2, 0, 130, true),
      countColumn(QStringLiteral("Teslimat"), [](const Row& r) { return num(r, "deliveredCount"); }, 76),
      moneyColumn(QStringLiteral("Hak ediş"), [](const Row& r) { return num(r, "earningKurus") + num(r, "extraPayKurus"); }, 110),
      moneyColumn(QStringLiteral("Kapıda nakit"), [](const Row& r) { return num(r, "cashCollectedKurus"); }, 112)};
  // Cash handed over and pay already paid appear only when there is width to spare; they are
  // inserted ahead of the sentence so that it keeps the last place.
  if (wide) {
    columns.push_back(moneyColumn(QStringLiteral("Merkeze teslim"), [](const Row& r) { return num(r, "cashHandedOverKurus"); }, 118));
    columns.push_back(moneyColumn(QStringLiteral("Ödenen"), [](const Row& r) { return num(r, "paidKurus"); }, 104));
  }
  columns.push_back(linesColumn(QStringLiteral("Hesap (bugün)"), [](const Row& r) {
    // This cell speaks of today's account while the columns before it cover the chosen period, so
    // its amounts need not follow from theirs.
    const auto [cash, pay] = courier_accounts::courierAccountNow(r);
    return QList<CellLine>{{.text = statement_words::courierSettlementSentence(cash, pay),
                            .color = sentenceInk(cash, pay, true),
                            .strong = true,
                            .maxLines = 2}};
  }, 5, 0, 260));
  return columns;
}

// Refreshes the tiles by their index and then the table. The lambdas hold references to locals and
// to the statement, so they must not outlive this call.
void CourierAccountList::setStatement(const boost::json::value& statement) {
  // Holds today's totals as an object of its own, whereas period below refers into the statement
  // passed in.
  const boost::json::object totals = courier_accounts::courierAccountTotals(statement);
  auto t = [&](std::string_view k) { return data::integer(member(totals, k)); };
  const boost::json::value& period = member(statement, "totals");
  auto p = [&](std::string_view k) { return data::integer(member(period, k)); };
  // Cash to be received turns the tile to success and pay owed turns the next one to warning, both
  // from 1 kuruş up. Zero or a negative total stays neutral.
  tiles_[0]->set(statementMoney(t("cashKurus")), QString::number(t("cashCount")) + QStringLiteral(" kurye · bugün"),
                 t("cashKurus") >= 1 ? Tone::success : Tone::neutral);
  tiles_[1]->set(statementMoney(t("payableKurus")), QString::number(t("payableCount")) + QStringLiteral(" kurye · bugün"),
                 t("payableKurus") >= 1 ? Tone::warning : Tone::neutral);
  // The extra pay is part of the large figure and is also named on its own after the delivery
  // count.
  tiles_[2]->set(statementMoney(p("earningKurus") + p("extraPayKurus")),
                 QString::number(p("deliveredCount")) + QStringLiteral(" teslimat · iptal ve iade ") +
                     statementMoney(p("extraPayKurus")),
                 Tone::neutral);
  tiles_[3]->set(statementMoney(p("cashCollectedKurus")),
                 QStringLiteral("Merkeze teslim ") + statementMoney(p("cashHandedOverKurus")), Tone::neutral);
  const auto rows = rowsOf(member(statement, "rows"));
  showRows(rows, QString::number(rows.size()) +
                     QStringLiteral(" kurye · tutarlar seçilen dönemin, hesap cümlesi bugünün · satıra tıklayın: nakit, "
                                    "hak ediş, paketler ve hareketler"));
}

// ---- CourierAccountsView ---------------------------------------------------------------------

namespace {
// Names the two widget classes the tab host creates. CourierAccountsView::list() casts to the
// first without a check, so the types here and in that class must change together.
StatementTabHost::Spec courierTab() {
  return StatementTabHost::withViews<CourierAccountList, CourierAccountDetail>(
      {.courier = true,
       .subtitle = QStringLiteral(
           "Kuryelerdeki nakit ve kuryelere ödenecek hak ediş ayrı tutulur; netleşirse ne olacağı altında "
           "yazar. Gün 04:00'te başlar."),
       .allName = QStringLiteral("Tüm kuryeler")});
}
}  // namespace

// The host does the work of choosing, opening and closing; this class only supplies the courier
// settings and typed access to its widgets.
CourierAccountsView::CourierAccountsView(Workspace& workspace, StatementPeriod period,
                                         std::function<void(const StatementPeriod&)> onPeriod,
                                         components::FilterTabs* tabs, QWidget* parent)
    : StatementTabHost(workspace, std::move(period), std::move(onPeriod), tabs, courierTab(), parent) {}

// ---- CourierMoneyCard ------------------------------------------------------------------------

CourierMoneyCard::CourierMoneyCard(std::optional<boost::json::value> statement, std::optional<QString> error,
                                   std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("courier-balance"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  // Two pages, and set() picks them by number: 0 for loading or an error, 1 for the figures. They
  // must be added in that order.
  stack_ = new QStackedWidget(this);
  column->addWidget(stack_);

  auto* waiting = new QWidget;
  // Loader and error text share this page, and the fixed height keeps it the same size whichever
  // of them is visible.
  waiting->setFixedHeight(56);
  auto* waitingColumn = new QVBoxLayout(waiting);
  waitingColumn->setContentsMargins(0, 0, 0, 0);
  loader_ = new velmora_loader::VelmoraLoader(28, QStringLiteral("Yükleniyor"), QColor(), waiting);
  waitingColumn->addWidget(loader_, 0, Qt::AlignCenter);
  error_ = components::makeLabel(QString(), TextStyle::small, waiting, theme::color(theme::mutedInk));
  error_->setObjectName(QStringLiteral("courier-money-error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  // Caps a long error at two lines of text: with a line spacing of 16 the limit is 34 pixels.
  error_->setMaximumHeight(QFontMetrics(error_->font()).lineSpacing() * 2 + 2);
  waitingColumn->addWidget(error_);
  stack_->addWidget(waiting);

  auto* shown = new QWidget;
  auto* shownColumn = new QVBoxLayout(shown);
  shownColumn->setContentsMargins(0, 0, 0, 0);
  shownColumn->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->addWidget(components::makeLabel(QStringLiteral("Hesap"), TextStyle::bodyStrong, shown));
  header->addStretch(1);
  auto* more = components::makeLabel(QStringLiteral("Ayrıntı ›"), TextStyle::label, shown, theme::color(theme::brand));
  header->addWidget(more);
  shownColumn->addLayout(header);
  auto* figures = new QHBoxLayout;
  figures->setSpacing(8);
  // Makes one captioned amount and returns its label, so set() can fill it later. The three boxes
  // get the same stretch and share the row evenly.
  auto figure = [&](const QString& label, const QString& key) {
    auto* box = new QWidget(shown);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(components::makeLabel(label, TextStyle::small, box, theme::color(theme::mutedInk)));
    auto* amount = components::makeLabel(QString(), TextStyle::bodyStrong, box);
    amount->setObjectName(key);
    // With Ignored the width of the text does not count in the layout, so a long amount cannot
    // push its neighbours aside.
    amount->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(amount);
    figures->addWidget(box, 1);
    return amount;
  };
  cash_ = figure(QStringLiteral("Kuryedeki nakit"), QStringLiteral("courier-money-cash"));
  pay_ = figure(QStringLiteral("Ödenecek hak ediş"), QStringLiteral("courier-money-pay"));
  net_ = figure(QStringLiteral("Net"), QStringLiteral("courier-money-net"));
  shownColumn->addLayout(figures);
  sentence_ = components::makeLabel(QString(), TextStyle::bodyStrong, shown);
  sentence_->setObjectName(QStringLiteral("courier-money-sentence"));
  sentence_->setWordWrap(true);
  shownColumn->addWidget(sentence_);
  // The call to set() that follows writes to the loader, the error and the amount labels, so it
  // has to come after both pages are complete.
  stack_->addWidget(shown);
  set(std::move(statement), std::move(error));
}

// Moves the card to one of three states: a statement shows the figures, an error without a
// statement shows the message, and neither shows the loader. When both are given the statement
// wins and the error is not shown.
void CourierMoneyCard::set(std::optional<boost::json::value> statement, std::optional<QString> error) {
  // The card opens the account only while it shows figures; the cursor follows the same flag, so a
  // hand appears just when a click has an effect.
  tappable_ = statement.has_value();
  setCursor(tappable_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!statement) {
    stack_->setCurrentIndex(0);
    loader_->setVisible(!error);
    error_->setVisible(error.has_value());
    error_->setText(error ? QStringLiteral("Hesap okunamadı. ") + *error : QString());
    return;
  }
  stack_->setCurrentIndex(1);
  const auto [cash, pay] = courier_accounts::moneyFigures(*statement);
  // Cash 12000 and pay 9000 give -3000: the courier owes the difference. The net label shows 3000
  // in the success tone, as the sign is carried by the colour and the sentence.
  const std::int64_t net = pay - cash;
  // An amount of 0 takes the normal ink whatever tone is passed, so colour marks only sums that
  // are still open.
  auto paint = [](QLabel* label, std::int64_t amount, Tone tone) {
    label->setText(statementMoney(amount));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(
        theme::css(amount == 0 ? theme::color(theme::ink) : statement_parts::toneInk(tone))));
  };
  paint(cash_, cash, Tone::success);
  paint(pay_, pay, Tone::warning);
  paint(net_, std::abs(net), net == 0 ? Tone::neutral : net > 0 ? Tone::warning : Tone::success);
  sentence_->setText(statement_words::courierSettlementSentence(cash, pay));
  // Unlike in the table, false makes the sentence grey whenever the two sides are equal, also when
  // both are above 0.
  sentence_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(sentenceInk(cash, pay, false))));
}

// Acts on release, and only if the pointer is still over the card, so a press can be called off by
// dragging away. A card without a callback ignores the click.
void CourierMoneyCard::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (tappable_ && onTap_ && rect().contains(event->position().toPoint())) onTap_();
}

void CourierMoneyCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A pen one pixel wide is centred on its path. Half a pixel of inset keeps the whole line inside
  // the widget: at a width of 200 the path runs from 0.5 to 199.5 and the line covers 0 to 200.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  // The fill goes first, or it would cover the inner half of the border.
  p.fillPath(path, theme::color(theme::white));
  p.setPen(QPen(theme::color(theme::line), 1));
  p.drawPath(path);
}

// ---- the dialog ------------------------------------------------------------------------------

namespace courier_accounts {

// Hands accountFrame a factory that makes a detail view for whichever period it is given. The id
// and the callback are copied into it, but the workspace is held by pointer and must outlive the
// frame.
AccountDialogFrame* courierAccountFrame(Workspace& workspace, const QString& courierId, const QString& fullName,
                                        std::function<void()> onRecorded) {
  return account_host::accountFrame(workspace, true, courierId, fullName, QStringLiteral("KURYEYLE HESAP"),
                                    [w = &workspace, courierId, onRecorded](const StatementPeriod& period) {
                                      return new CourierAccountDetail(*w, courierId, period, 0, onRecorded);
                                    });
}

// Opens the account as a dialog over the given widget. The right to write finance data is tested
// before the frame is built; without it the caller gets a finished task at once and no dialog
// appears.
Task<void> showCourierMoney(QWidget* context, Workspace& workspace, const QString& courierId, const QString& fullName,
                            std::function<void()> onRecorded) {
  if (!workspace.api().canWriteFinance()) return resolvedTask();
  return account_frame::openAccountDialog(context,
                                          courierAccountFrame(workspace, courierId, fullName, std::move(onRecorded)));
}

}  // namespace courier_accounts
