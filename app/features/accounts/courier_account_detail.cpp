/*
 * Fills one courier's account from a single statement reply: two tables, a card with the cash and
 * pay equations, and the payment buttons. statementPath() names the read and showStatement()
 * passes its reply to present(), which fills the lists, keeps the two figures in figures_ and
 * updates the card. record() later hands those figures to the money dialog, so they are the ones
 * of the last statement shown. The widgets are made once in the constructor and only filled, shown
 * or hidden afterwards.
 */
#include "features/accounts/courier_account_detail.h"

#include "core/api.h"
#include "core/kurus.h"
#include "core/data.h"
#include "core/workspace.h"
#include "domain/account_rules.h"
#include "domain/statement_period.h"
#include "domain/statement_words.h"
#include "features/accounts/account_frame.h"
#include "features/accounts/account_detail_view.h"
#include "features/accounts/account_host.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/money_dialogs.h"
#include "kit/data_table.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/statement_parts.h"
#include "kit/plain_text.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

using account_host::divider;
using account_host::rowsOf;
using account_host::smallGrey;
using account_tables::figure;
using account_tables::num;
using account_tables::txt;
using data::member;
using statement_words::statementMoney;
using theme::TextStyle;

namespace {

// The sign is seen from the courier's side: a negative net is money the courier owes, shown as
// success, and a positive one is owed to the courier, shown as warning. The empty case is tested
// first, since *net may not be read without a value.
Tone netTone(const kurus::Amount& net) {
  return !net || *net == 0 ? Tone::neutral : *net < 0 ? Tone::success : Tone::warning;
}

}  // namespace

// Both tables and the card are made before finish() is called, so the widgets that present()
// writes to exist by then.
CourierAccountDetail::CourierAccountDetail(Workspace& workspace, const QString& courierId, StatementPeriod period,
                                           int hostCounter, std::function<void()> onRecorded, QWidget* parent)
    : AccountDetailView(workspace, courierId, std::move(period), hostCounter, std::move(onRecorded),
                        QStringLiteral("courier"), parent) {
  using namespace account_tables;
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
                 // Only cash leaves money in the courier's hands. An order of 25000 paid in
                 // another way shows 0 here, even if collectedKurus is filled in.
                 return txt(r, "collectionMethod") == QStringLiteral("CASH") ? figure(r, "collectedKurus")
                                                                             : kurus::Amount(0);
               },
               100),
           moneyColumn(
               QStringLiteral("Elden verilen"), [](const Row& r) { return figure(r, "cashToRestaurantKurus"); }, 100),
           moneyColumn(
               QStringLiteral("Hak ediş"),
               [](const Row& r) { return kurus::add(figure(r, "earningKurus"), figure(r, "extraPayKurus")); }, 88)},
          [](const Row& r) { return QStringLiteral("courier-order-") + txt(r, "orderId"); }, 40),
      QStringLiteral("Bu dönemde paket yok"), QStringLiteral("parcel"), ordersStack_);
  orders_->setObjectName(QStringLiteral("courier-orders"));
  // Amounts are shown without their sign, so the label in the second column has to tell which way
  // the money went. A null note is written as "—".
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
               QStringLiteral("Tutar"), [](const Row& r) { return kurus::magnitude(figure(r, "amountKurus")); }, 112)},
          [](const Row& r) { return QStringLiteral("courier-movement-") + txt(r, "id"); }, 40),
      QStringLiteral("Bu dönemde para hareketi yok"), QStringLiteral("sync"), movementsStack_);
  movements_->setObjectName(QStringLiteral("courier-movements"));
  makeCard();
  finish();
}

// The id goes through api::segment() because it becomes one part of the path. "detail=1" asks for
// the separate cash and pay figures that fillCard() looks for under "detail".
QString CourierAccountDetail::statementPath() const {
  return QStringLiteral("/statements/couriers/") + api::segment(id_) + QLatin1Char('?') + query() +
         QStringLiteral("&detail=1");
}

// Keeps three things in step: the remembered choice, the tab and the visible page. The enum value
// serves as tab value and page index alike, orders 0 and movements 1, so its order must match that
// of the pages.
void CourierAccountDetail::selectList(List list) {
  list_ = list;
  tabs_->setValue(int(list));
  lists_->setCurrentIndex(int(list));
}

// True records cash received from the courier, false a payment made to the courier. The figures
// are those held when the button is pressed.
void CourierAccountDetail::record(bool cashHandover) {
  // The account can be closed while the dialog is still open; the pointer is then null and the
  // result is dropped instead of reaching a deleted widget.
  QPointer<CourierAccountDetail> self(this);
  courier_accounts::recordCourierMoney(this, workspace_, id_, figures_.first, figures_.second, cashHandover)
      .then(this, [self](const Task<bool>& t) {
        if (self) self->afterRecord(t);
      });
}

// Runs for each statement. list_ is passed on to showLists(), so the list the user had chosen
// stays chosen after a reload.
void CourierAccountDetail::present(const boost::json::value& data) {
  const auto orders = rowsOf(member(data, "orders"));
  const auto movements = rowsOf(member(data, "movements"));
  showLists({{static_cast<qint64>(orders.size()), QStringLiteral("courier-list-orders"), QStringLiteral("Paketler"),
              int(List::orders)},
             {static_cast<qint64>(movements.size()), QStringLiteral("courier-list-movements"),
              QStringLiteral("Para hareketleri"), int(List::movements)}},
            orders, movements, int(list_));
  // Kept for record(), which runs later, when the reply itself is gone.
  figures_ = courier_accounts::moneyFigures(data);
  fillCard(data);
  // Comes last, because fillCard() shows and hides parts of the card and so can change its height.
  split_->relayout();
}

// The order of the calls is the order on screen, from the sentence down to the net. The notice and
// the detail block are both made here, and fillCard() shows exactly one of them.
void CourierAccountDetail::makeCard() {
  sentence_ = addSentence(QStringLiteral("courier-equation-sentence"), TextStyle::bodyStrong, 14);
  actions_ = addPaymentActions({{QStringLiteral("courier-receive"), QStringLiteral("Kuryeden nakit aldım"),
                                 QStringLiteral("arrow_downward"), [this] { record(true); }},
                                {QStringLiteral("courier-pay"), QStringLiteral("Kuryeye ödeme yaptım"),
                                 QStringLiteral("arrow_upward"), [this] { record(false); }}});
  noDetail_ = smallGrey(
      QStringLiteral("Sunucu nakit ve hak edişi ayrı göndermedi; uygulamayı ve sunucuyu güncelleyin."), cardBody_);
  noDetail_->setObjectName(QStringLiteral("courier-no-detail"));
  noDetail_->setContentsMargins(0, 12, 0, 0);
  cardColumn_->addWidget(noDetail_);

  // One parent for both equations, the headings and the net, so that a single setVisible()
  // switches them all.
  detail_ = new QWidget(cardBody_);
  auto* column = new QVBoxLayout(detail_);
  column->setContentsMargins(0, 10, 0, 0);
  column->setSpacing(0);
  column->addWidget(divider(detail_));
  column->addSpacing(10);
  auto heading = [this](const QString& text, const QString& key) {
    // Turkish capitals follow their own rule: the i in "Nakit" becomes İ, where the general rule
    // would give I.
    auto* label = components::makeLabel(components::turkishCaps(text), TextStyle::overline, detail_,
                                        theme::color(theme::brandDeep));
    label->setObjectName(key);
    return label;
  };
  column->addWidget(heading(QStringLiteral("Nakit"), QStringLiteral("courier-cash-title")));
  cash_ = new EquationLines({}, QStringLiteral("courier-cash-"), {}, detail_);
  column->addWidget(cash_);
  column->addSpacing(8);
  column->addWidget(heading(QStringLiteral("Hak ediş"), QStringLiteral("courier-pay-title")));
  pay_ = new EquationLines({}, QStringLiteral("courier-pay-"), {}, detail_);
  column->addWidget(pay_);
  column->addSpacing(6);
  column->addWidget(divider(detail_));
  // Starts without a label and at 0; fillCard() sets label, amount, note and colour together.
  net_ = new AmountLine(QStringLiteral("courier-net"), QString(), 0, true, QString(), QColor(), detail_);
  column->addWidget(net_);
  cardColumn_->addWidget(detail_);
}

void CourierAccountDetail::fillCard(const boost::json::value& data) {
  const auto figures = statement_words::courierStatementSentence(data);
  // Without figures the sentence keeps its old text, so the next line has to hide it.
  if (figures) sentence_->set(figures->sentence, netTone(figures->netKurus));
  sentence_->setVisible(figures.has_value());
  // Asked again with each statement, so the buttons follow the present right to write finance
  // records.
  actions_->setVisible(workspace_.api().canWriteFinance());
  const boost::json::value& detail = member(data, "detail");
  // A missing, null or empty "detail" all count as no split. is_object() must come first, as
  // as_object() throws on any other kind.
  const bool split = detail.is_object() && !detail.as_object().empty();
  noDetail_->setVisible(!split);
  detail_->setVisible(split);
  if (split) {
    const CourierSettlementEquation eq = statement_words::courierSettlementLines(detail);
    cash_->set(eq.cash);
    pay_->set(eq.pay);
    // The sign chooses the note: below 0 the courier hands money over, above 0 the courier is
    // paid, and 0 says that netting closes the account. Without a net the note stays empty. For
    // the debt, mid(1) cuts the minus sign off the written amount.
    const kurus::Amount net = eq.net.amountKurus;
    // A debt is written without its sign: the most negative net has no positive counterpart.
    const QString note =
        !net       ? QString()
        : *net < 0 ? QStringLiteral("Kurye size ") + statementMoney(*net).mid(1) + QStringLiteral(" verecek.")
        : *net > 0 ? QStringLiteral("Siz kuryeye ") + statementMoney(*net) + QStringLiteral(" ödeyeceksiniz.")
                   : QStringLiteral("Netleşirse hesap kapanır.");
    // Uses the same netTone() rule as the sentence above, so equal nets get the same tone in both
    // places.
    net_->set(eq.net.label, net, true, note, statement_parts::toneInk(netTone(net)));
  }
  // Outside the branch, so the counts are also updated when the reply has no split.
  showCounts(data);
}
