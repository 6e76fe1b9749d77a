/*
 * Shows one restaurant's account for a period: a card with the balance sentence, due date and
 * settlement lines, plus three lists. The constructor builds the widgets once; a statement then
 * reaches present, which fills the lists and hands the same JSON to fillCard. fillCard also leaves
 * the payment base in paymentBase_, which record passes to the payment dialog. The fees list is a
 * view with its own request, made on first selection and kept in step by loaded.
 */
#include "features/accounts/restaurant_account_detail.h"

#include "core/api.h"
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
#include "features/accounts/restaurant_account_tone.h"
#include "features/accounts/restaurant_service_fees_view.h"
#include "kit/data_table.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/money_sentence.h"
#include "kit/forms/money_tile.h"
#include "kit/status_pill.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using account_host::divider;
using account_host::kSep;
using account_host::rowsOf;
using account_host::smallGrey;
using account_tables::CellLine;
using account_tables::figure;
using account_tables::txt;
using data::member;
using restaurant_account_tone::isTrue;
using restaurant_account_tone::toneOf;
using statement_words::statementMoney;
using theme::TextStyle;

// The pages must follow the order of the List enum (orders 0, fees 1, movements 2), because
// selectList uses the enum value as the page index in lists_. A page added in between would make
// the tabs open the wrong list.
RestaurantAccountDetail::RestaurantAccountDetail(Workspace& workspace, const QString& restaurantId,
                                                 StatementPeriod period, int outerKey, std::function<void()> onRecorded,
                                                 QWidget* parent)
    : AccountDetailView(workspace, restaurantId, std::move(period), outerKey, std::move(onRecorded),
                        QStringLiteral("restaurant"), parent) {
  using namespace account_tables;
  // The fee cell joins service and return fee: 6000 and 1500 kurus give 7500. It uses kurus::add
  // instead of a plain +, as a figure may hold no value. The row key comes from orderId, so it
  // stays the same when a later reply changes the order's other fields.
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
               QStringLiteral("Kapıda tahsilat"), [](const Row& r) { return figure(r, "collectedKurus"); }, 120),
           moneyColumn(
               QStringLiteral("Hizmet bedeli"),
               [](const Row& r) { return kurus::add(figure(r, "serviceFeeKurus"), figure(r, "returnFeeKurus")); },
               100)},
          [](const Row& r) { return QStringLiteral("restaurant-order-") + txt(r, "orderId"); }, 40),
      QStringLiteral("Bu dönemde sipariş yok"), QStringLiteral("table"), ordersStack_);
  orders_->setObjectName(QStringLiteral("restaurant-orders"));

  // An empty page holds the place of the fees list, so movements keeps its index while fees_ is
  // still null. Its layout must exist from the start, as selectList adds the view to it.
  feesHolder_ = new QWidget;
  auto* feesLayout = new QVBoxLayout(feesHolder_);
  feesLayout->setContentsMargins(0, 0, 0, 0);
  lists_->addWidget(feesHolder_);

  // The amount is shown without its sign, so -25000 and 25000 kurus read the same; the sentence in
  // the last column gives the balance after the movement.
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
               QStringLiteral("Tutar"), [](const Row& r) { return kurus::magnitude(figure(r, "amountKurus")); }, 112),
           linesColumn(
               QStringLiteral("Sonrasında"),
               [](const Row& r) {
                 return QList<CellLine>{{.text = statement_words::restaurantRowSentence(figure(r, "balanceAfterKurus")),
                                         .color = theme::color(theme::mutedInk)}};
               },
               3, 0, 170)},
          [](const Row& r) { return QStringLiteral("restaurant-movement-") + txt(r, "id"); }, 40),
      QStringLiteral("Bu dönemde para hareketi yok"), QStringLiteral("sync"), movementsStack_);
  movements_->setObjectName(QStringLiteral("restaurant-movements"));
  // The card's pointers have no initial value and fillCard uses them unchecked, so makeCard has to
  // run before a statement can be presented.
  makeCard();
  finish();
}

QString RestaurantAccountDetail::statementPath() const {
  return QStringLiteral("/statements/restaurants/") + api::segment(id_) + QLatin1Char('?') + query();
}

// Both setters of the fees view return early on an unchanged value, so a new load starts only for
// a new period or key. With host_ 2 and own_ 1 the key is 3; once own_ is 2, the key 4 makes the
// fees load again.
void RestaurantAccountDetail::loaded() {
  if (!fees_) return;
  fees_->setPeriod(period_);
  fees_->setReloadKey(host_ + own_);
}

// Also keeps the choice in list_, which present hands to showLists, so a reload stays on the list
// the user was reading.
void RestaurantAccountDetail::selectList(List list) {
  list_ = list;
  tabs_->setValue(int(list));
  // The fees view sends its request from its constructor, so it is made only when the tab is first
  // opened. It gets the same period and counter sum that loaded passes later, which then cause no
  // second load while they are unchanged.
  if (list == List::fees && !fees_) {
    fees_ = new RestaurantServiceFeesView(workspace_, id_, period_, host_ + own_, feesHolder_);
    feesHolder_->layout()->addWidget(fees_);
  }
  lists_->setCurrentIndex(int(list));
}

// True records money received from the restaurant, false money paid to it. The payment may finish
// after this widget is gone, so the continuation goes through a QPointer and does nothing once it
// is null.
void RestaurantAccountDetail::record(bool received) {
  QPointer<RestaurantAccountDetail> self(this);
  restaurant_accounts::recordRestaurantPayment(this, workspace_, paymentBase_, received, id_)
      .then(this, [self](const Task<bool>& t) {
        if (self) self->afterRecord(t);
      });
}

void RestaurantAccountDetail::present(const boost::json::value& data) {
  const auto orders = rowsOf(member(data, "orders"));
  const auto movements = rowsOf(member(data, "movements"));
  // The fees tab carries no count, because its rows come from another request and are not part of
  // this statement.
  showLists({{static_cast<qint64>(orders.size()), QStringLiteral("restaurant-list-orders"),
              QStringLiteral("Siparişler"), int(List::orders)},
             {std::nullopt, QStringLiteral("restaurant-list-fees"), QStringLiteral("Hizmet bedeli"), int(List::fees)},
             {static_cast<qint64>(movements.size()), QStringLiteral("restaurant-list-movements"),
              QStringLiteral("Para hareketleri"), int(List::movements)}},
            orders, movements, int(list_));
  fillCard(data);
  // Comes after fillCard, which changes texts and shows or hides rows, and so can change the room
  // the card needs.
  split_->relayout();
}

void RestaurantAccountDetail::makeCard() {
  sentence_ = addSentence(QStringLiteral("restaurant-equation-sentence"), TextStyle::sectionTitle, 15);

  // The due text and the overdue pill share one widget, so fillCard can hide both at once and
  // still switch the pill by itself.
  dueRow_ = new QWidget(cardBody_);
  auto* row = new QHBoxLayout(dueRow_);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(8);
  due_ = smallGrey(QString(), dueRow_);
  due_->setObjectName(QStringLiteral("restaurant-equation-due"));
  due_->setWordWrap(false);
  row->addWidget(due_);
  overdue_ =
      new components::StatusPill(QStringLiteral("OVERDUE"), QStringLiteral("Vadesi geçti"), Tone::danger, dueRow_);
  overdue_->setObjectName(QStringLiteral("restaurant-equation-overdue"));
  row->addWidget(overdue_);
  row->addStretch(1);
  cardColumn_->addWidget(dueRow_);

  actions_ = addPaymentActions({{QStringLiteral("restaurant-receive"), QStringLiteral("Restorandan ödeme aldım"),
                                 QStringLiteral("arrow_downward"), [this] { record(true); }},
                                {QStringLiteral("restaurant-pay"), QStringLiteral("Restorana ödeme yaptım"),
                                 QStringLiteral("arrow_upward"), [this] { record(false); }}});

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
  // A closing balance without a value is toned like 0; the sentence itself still comes from the
  // figures.
  sentence_->set(figures.sentence, toneOf(restaurant_accounts::balanceTone(figures.balanceKurus.value_or(0), overdue)));

  // The live balance when the account states one; one it states but that cannot be read is
  // no value (the dialog then works nothing out), never the period's closing balance.
  const boost::json::value& live = member(account, "balanceKurus");
  // With a closing balance of 9000, a stated 12000 gives 12000, a null gives 9000, and a stated
  // value that kurus::of cannot read gives none.
  paymentBase_ = live.is_null() ? figures.balanceKurus : kurus::of(live);
  const QString dueDay = statement_period::statementDueDay(member(account, "paymentDueAt"));
  const std::int64_t term = data::integer(member(account, "settlementTermDays"), 7);
  due_->setText(QStringLiteral("Son ödeme: ") + dueDay + QStringLiteral(" · ödeme süresi ") + QString::number(term) +
                QStringLiteral(" gün"));
  overdue_->setVisible(overdue);
  // An amount without a value also differs from 0, so the row stays for an unreadable balance. It
  // goes when the balance is exactly 0 or there is no due day to print.
  dueRow_->setVisible(!dueDay.isEmpty() && paymentBase_ != 0);
  actions_->setVisible(workspace_.api().canWriteFinance());

  auto money = [](const kurus::Amount& v) { return statementMoney(v); };
  auto t = [&](std::string_view k) { return kurus::of(member(totals, k)); };
  const kurus::Amount cash = t("cashCollectedKurus"), pos = t("posCollectedKurus"), returnFee = t("returnFeeKurus"),
                      received = t("receivedKurus"), sent = t("sentKurus");
  // The function gives each settlement line its small note by key, or none. It captures the
  // amounts by value, so it holds no reference to the reply or to locals of this method.
  lines_->set(statement_words::restaurantSettlementLines(totals), [=](const QString& key) -> std::optional<QString> {
    if (key == QStringLiteral("COLLECTED"))
      return QStringLiteral("Nakit ") + money(cash) + QStringLiteral(" · Kart ") + money(pos);
    if (key == QStringLiteral("SERVICE_FEE") && returnFee != 0)
      return QStringLiteral("İade bedeli dahil: ") + money(returnFee);
    // At least one side is not 0 here, so parts is never empty. 30000 received and 0 sent gives
    // just the first part, without a separator.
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
