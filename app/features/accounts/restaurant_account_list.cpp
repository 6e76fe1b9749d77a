/*
 * Fills four tiles and a table from the restaurants' statement. setStatement reads two sets of
 * totals: the account totals, which describe today, and the statement's own totals, which belong
 * to the chosen period. It writes the tiles by position and then hands the rows to the base class.
 * The table's cells are worked out by the functions that columns returns, so a row's JSON is read
 * there and not in setStatement. Amounts may hold no value, and the code keeps that case apart
 * from 0.
 */
#include "features/accounts/restaurant_account_list.h"

#include "core/data.h"
#include "core/kurus.h"
#include "domain/account_rules.h"
#include "domain/statement_period.h"
#include "domain/statement_words.h"
#include "features/accounts/account_host.h"
#include "features/accounts/account_list.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/restaurant_account_tone.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/statement_parts.h"
#include "kit/theme.h"

using account_host::kSep;
using account_host::rowsOf;
using account_tables::CellLine;
using account_tables::figure;
using account_tables::num;
using account_tables::sumFigure;
using account_tables::txt;
using data::member;
using restaurant_account_tone::isTrue;
using restaurant_account_tone::toneOf;
using statement_words::statementMoney;

// The order of the tiles is fixed: setStatement addresses them as tiles_[0] to tiles_[3]. They
// start with zero amounts and a neutral tone until a statement arrives.
RestaurantAccountList::RestaurantAccountList(std::function<void(const QString&, const QString&)> onSelect,
                                             QWidget* parent)
    : AccountList(QStringLiteral("restaurant-account"),
                  {new MoneyTile(QStringLiteral("restaurants-receivable"), QStringLiteral("Restoranlardan alacağınız"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("arrow_downward")),
                   new MoneyTile(QStringLiteral("restaurants-payable"), QStringLiteral("Restoranlara ödeyeceğiniz"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("arrow_upward")),
                   new MoneyTile(QStringLiteral("restaurants-overdue"), QStringLiteral("Vadesi geçen"),
                                 QStringLiteral("Yok"), QString(), Tone::neutral, QStringLiteral("calendar")),
                   new MoneyTile(QStringLiteral("restaurants-period-fees"), QStringLiteral("Dönemde hizmet bedeli"),
                                 statementMoney(0), QString(), Tone::neutral, QStringLiteral("table"))},
                  "restaurantId", "restaurantName", QStringLiteral("Restoran yok"), QStringLiteral("shop"),
                  std::move(onSelect), parent) {
  // Called here and not left to the base constructor, because a virtual call made while
  // AccountList is being constructed would not reach this class's columns.
  syncColumns();
}

// The narrow table has five columns; the wide one puts two more before the account column, which
// stays last in both.
std::vector<TableColumn> RestaurantAccountList::columns(bool wide) const {
  using namespace account_tables;
  // Two of these cells are sums of row fields: fees of 6000 and returns of 1500 show 7500, and
  // cash of 20000 with card payments of 5000 shows 25000.
  std::vector<TableColumn> columns{
      textColumn(
          QStringLiteral("Restoran"), [](const Row& r) { return txt(r, "restaurantName"); }, 3, 0, 150, true),
      countColumn(
          QStringLiteral("Teslimat"), [](const Row& r) { return num(r, "deliveredCount"); }, 76),
      moneyColumn(
          QStringLiteral("Hizmet bedeli"),
          [](const Row& r) { return kurus::add(figure(r, "serviceFeeKurus"), figure(r, "returnFeeKurus")); }, 116),
      moneyColumn(
          QStringLiteral("Kapıda tahsilat"),
          [](const Row& r) { return kurus::add(figure(r, "cashCollectedKurus"), figure(r, "posCollectedKurus")); },
          124)};
  if (wide) {
    columns.push_back(moneyColumn(
        QStringLiteral("Elden verilen"), [](const Row& r) { return figure(r, "cashFromCourierKurus"); }, 112));
    columns.push_back(linesColumn(
        QStringLiteral("Ödemeler"),
        [](const Row& r) {
          // (a payment beyond the 64-bit range is not 0: its line stays, with "—")
          const kurus::Amount received = figure(r, "receivedKurus"), sent = figure(r, "sentKurus");
          const QColor grey = theme::color(theme::mutedInk);
          // Only two real zeros give the single dash. An amount without a value does not equal 0,
          // so it falls through to its own line below.
          if (received == 0 && sent == 0) return QList<CellLine>{{.text = QStringLiteral("—"), .color = grey}};
          QList<CellLine> lines;
          if (received != 0)
            lines.append({.text = QStringLiteral("Alınan ") + statementMoney(received), .color = grey, .small = true});
          if (sent != 0)
            lines.append({.text = QStringLiteral("Yapılan ") + statementMoney(sent), .color = grey, .small = true});
          return lines;
        },
        1, 150, 0, true));
  }
  // This cell speaks of the account as it stands today, while the cells before it hold the
  // period's figures, so the two need not add up.
  columns.push_back(linesColumn(
      QStringLiteral("Hesap (bugün)"),
      [](const Row& r) {
        const boost::json::object account = restaurant_accounts::rowAccount(r);
        // a balance the account does not state is no value ("—"), as on Restoranlar, never
        // a closed account
        const kurus::Amount balance = restaurant_accounts::statedBalance(boost::json::value(account));
        const bool overdue = isTrue(member(account, "overdue"));
        // Without a stated balance the tone is worked out as for 0, and the colour below then
        // falls back to grey.
        const Tone tone = toneOf(restaurant_accounts::balanceTone(balance.value_or(0), overdue));
        QList<CellLine> lines{
            {.text = statement_words::restaurantRowSentence(balance),
             .color = balance.value_or(0) != 0 ? statement_parts::toneInk(tone) : theme::color(theme::mutedInk),
             .strong = true}};
        const QString due = statement_period::statementDueText(boost::json::value(account));
        // The due line is left out when there is no text, so the cell has one line or two; red
        // marks an overdue account.
        if (!due.isEmpty())
          lines.append({.text = due, .color = theme::color(overdue ? theme::danger : theme::mutedInk), .small = true});
        return lines;
      },
      4, 0, 230));
  return columns;
}

// Three readers keep the sources apart: t for whole counts and sum for amounts, both from the
// account totals, and p for amounts of the period.
void RestaurantAccountList::setStatement(const boost::json::value& statement) {
  const boost::json::object totals = restaurant_accounts::restaurantAccountTotals(statement);
  auto t = [&](std::string_view k) { return data::integer(member(totals, k)); };
  auto sum = [&](std::string_view k) { return sumFigure(totals, k); };
  const boost::json::value& period = member(statement, "totals");
  auto p = [&](std::string_view k) { return kurus::of(member(period, k)); };
  // The tile turns green only above 0. A sum without a value counts as 0 for the tone, while the
  // text still gets the sum itself.
  tiles_[0]->set(statementMoney(sum("receivableKurus")),
                 QString::number(t("receivableCount")) + QStringLiteral(" restoran · bugün"),
                 sum("receivableKurus").value_or(0) > 0 ? Tone::success : Tone::neutral);
  tiles_[1]->set(statementMoney(sum("payableKurus")),
                 QString::number(t("payableCount")) + QStringLiteral(" restoran · bugün"),
                 sum("payableKurus").value_or(0) > 0 ? Tone::warning : Tone::neutral);
  const std::int64_t overdueCount = t("overdueCount");
  QString overdueCaption = QStringLiteral("Bütün hesaplar vadesinde");
  // The caption names the sides that are not 0. With a receivable of 45000 and a payable of 0 it
  // shows just the "Alacak" part; a side whose sum has no value is named too, since it cannot be
  // taken for 0.
  if (overdueCount != 0) {
    QStringList parts;
    const kurus::Amount receivable = sum("overdueReceivableKurus"), payable = sum("overduePayableKurus");
    if (!receivable || *receivable > 0) parts << QStringLiteral("Alacak ") + statementMoney(receivable);
    if (!payable || *payable > 0) parts << QStringLiteral("Borç ") + statementMoney(payable);
    overdueCaption = parts.join(kSep);
  }
  // Zero accounts read "Yok" in a neutral tone, and from one account on the tile shows the count
  // in the danger tone.
  tiles_[2]->set(overdueCount == 0 ? QStringLiteral("Yok") : QString::number(overdueCount) + QStringLiteral(" hesap"),
                 overdueCaption, overdueCount >= 1 ? Tone::danger : Tone::neutral);
  // Both amounts here are period sums: service plus return fee as the value, cash plus card
  // collections in the caption.
  tiles_[3]->set(statementMoney(kurus::add(p("serviceFeeKurus"), p("returnFeeKurus"))),
                 QString::number(data::integer(member(period, "deliveredCount"))) +
                     QStringLiteral(" teslimat · kapıda tahsilat ") +
                     statementMoney(kurus::add(p("cashCollectedKurus"), p("posCollectedKurus"))),
                 Tone::neutral);
  // The row count in the footer is that of the rows shown, not a figure from the statement's
  // totals.
  const auto rows = rowsOf(member(statement, "rows"));
  showRows(rows, QString::number(rows.size()) +
                     QStringLiteral(" restoran · tutarlar seçilen dönemin, hesap cümlesi bugünün · satıra tıklayın: "
                                    "hesap, hizmet bedeli ve para hareketleri"));
}
