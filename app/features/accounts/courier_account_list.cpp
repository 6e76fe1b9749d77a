/*
 * Fills the couriers' table and its four summary tiles from one statement. The constructor makes
 * the tiles and asks the base for the columns; setStatement later writes the figures into those
 * same tiles and hands the rows to showRows. Two time ranges meet here: the first two tiles and
 * the sentence column speak of today, the other tiles and the money columns of the chosen period.
 * Amounts stay optional on the way, so a figure without a value is not forced into a number before
 * it is shown.
 */
#include "features/accounts/courier_account_list.h"

#include "core/api.h"
#include "core/kurus.h"
#include "core/data.h"
#include "domain/account_rules.h"
#include "domain/statement_words.h"
#include "features/accounts/account_host.h"
#include "features/accounts/account_list.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/courier_account_tone.h"
#include "kit/data_table.h"
#include "kit/forms/money_tile.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

using account_host::rowsOf;
using account_tables::CellLine;
using account_tables::figure;
using account_tables::num;
using account_tables::sumFigure;
using account_tables::txt;
using courier_account_tone::sentenceInk;
using data::member;
using statement_words::statementMoney;

// The order of the tiles is a contract with setStatement, which reaches them by index: 0 cash
// held, 1 pay owed, 2 pay in the period, 3 cash in the period. Moving one here means moving its
// index there.
CourierAccountList::CourierAccountList(std::function<void(const QString&, const QString&)> onOpen, QWidget* parent)
    : AccountList(QStringLiteral("courier-account"),
                  {new MoneyTile(QStringLiteral("couriers-cash"), QStringLiteral("Kuryelerdeki nakit"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("wallet")),
                   new MoneyTile(QStringLiteral("couriers-payable"), QStringLiteral("Ödenecek hak ediş"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("arrow_upward")),
                   new MoneyTile(QStringLiteral("couriers-period-pay"), QStringLiteral("Dönemde hak ediş"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("two_wheeler")),
                   new MoneyTile(QStringLiteral("couriers-period-cash"), QStringLiteral("Dönemde kapıda alınan nakit"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("table"))},
                  "courierId", "courierName", QStringLiteral("Kurye yok"), QStringLiteral("two_wheeler"),
                  std::move(onOpen), parent) {
  // Called from this body because a virtual call made during the base constructor would not reach
  // this class's columns().
  syncColumns();
}

std::vector<TableColumn> CourierAccountList::columns(bool wide) const {
  using namespace account_tables;
  // Pay is the earning plus the extra pay, joined with kurus::add because figure() yields optional
  // amounts.
  std::vector<TableColumn> columns{
      textColumn(
          QStringLiteral("Kurye"), [](const Row& r) { return txt(r, "courierName"); }, 2, 0, 130, true),
      countColumn(
          QStringLiteral("Teslimat"), [](const Row& r) { return num(r, "deliveredCount"); }, 76),
      moneyColumn(
          QStringLiteral("Hak ediş"),
          [](const Row& r) { return kurus::add(figure(r, "earningKurus"), figure(r, "extraPayKurus")); }, 110),
      moneyColumn(
          QStringLiteral("Kapıda nakit"), [](const Row& r) { return figure(r, "cashCollectedKurus"); }, 112)};
  // The extra columns go in before the sentence column, so the sentence stays last in both widths.
  if (wide) {
    columns.push_back(moneyColumn(
        QStringLiteral("Merkeze teslim"), [](const Row& r) { return figure(r, "cashHandedOverKurus"); }, 118));
    columns.push_back(moneyColumn(
        QStringLiteral("Ödenen"), [](const Row& r) { return figure(r, "paidKurus"); }, 104));
  }
  columns.push_back(linesColumn(
      QStringLiteral("Hesap (bugün)"),
      [](const Row& r) {
        // The pair comes in the order cash, pay. Passing true greys the sentence only when both
        // are 0 or one has no value; equal sides such as 500 and 500 get the neutral tone instead.
        const auto [cash, pay] = courier_accounts::courierAccountNow(r);
        return QList<CellLine>{{.text = statement_words::courierSettlementSentence(cash, pay),
                                .color = sentenceInk(cash, pay, true),
                                .strong = true,
                                .maxLines = 2}};
      },
      5, 0, 260));
  return columns;
}

void CourierAccountList::setStatement(const boost::json::value& statement) {
  // Today's totals are worked out by courierAccountTotals, while the period's come straight from
  // the statement's own "totals" member. The t and sum lambdas read the first, p reads the second.
  const boost::json::object totals = courier_accounts::courierAccountTotals(statement);
  auto t = [&](std::string_view k) { return data::integer(member(totals, k)); };
  auto sum = [&](std::string_view k) { return sumFigure(totals, k); };
  const boost::json::value& period = member(statement, "totals");
  auto p = [&](std::string_view k) { return kurus::of(member(period, k)); };
  // A total without a value counts as 0 for the tone only, so the tile stays neutral; one kuruş is
  // enough to colour it.
  tiles_[0]->set(statementMoney(sum("cashKurus")), QString::number(t("cashCount")) + QStringLiteral(" kurye · bugün"),
                 sum("cashKurus").value_or(0) >= 1 ? Tone::success : Tone::neutral);
  tiles_[1]->set(statementMoney(sum("payableKurus")),
                 QString::number(t("payableCount")) + QStringLiteral(" kurye · bugün"),
                 sum("payableKurus").value_or(0) >= 1 ? Tone::warning : Tone::neutral);
  // The main figure already includes the extra pay that the line below repeats: 10000 earned and
  // 1500 extra give 11500 above and 1500 below.
  tiles_[2]->set(statementMoney(kurus::add(p("earningKurus"), p("extraPayKurus"))),
                 QString::number(data::integer(member(period, "deliveredCount"))) +
                     QStringLiteral(" teslimat · iptal ve iade ") + statementMoney(p("extraPayKurus")),
                 Tone::neutral);
  tiles_[3]->set(statementMoney(p("cashCollectedKurus")),
                 QStringLiteral("Merkeze teslim ") + statementMoney(p("cashHandedOverKurus")), Tone::neutral);
  const auto rows = rowsOf(member(statement, "rows"));
  showRows(rows,
           QString::number(rows.size()) +
               QStringLiteral(" kurye · tutarlar seçilen dönemin, hesap cümlesi bugünün · satıra tıklayın: nakit, "
                              "hak ediş, paketler ve hareketler"));
}
