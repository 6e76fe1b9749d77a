#pragma once
// The rules of the restaurant and courier money accounts, without widgets: the warnings
// of the two money dialogs and the entries they send, the account figures of the
// statement lists (totals, a courier's account now), the labels of movements and of the
// service-fee statement, and the layout decisions the account views share. Pure
// functions; every figure is read with kurus::of: a missing or null one counts as 0, one
// that cannot be read (a text that is not whole digits, a boolean, an object, a list, or
// beyond the 64-bit range) is no value.

#include "core/kurus.h"

#include <boost/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace money_entries {

// The entry a money dialog sends: type, amount and note.
struct Entry {
  QString type;
  std::int64_t amountKurus = 0;
  QString note;
  boost::json::object body() const;
};

// The amount of a typed money text in kuruş, kept only when it is at least 1 kuruş.
std::optional<std::int64_t> amountOf(const QString& text);
// The note trimmed, or the fallback when fewer than 3 characters are left.
QString noteOr(const QString& typed, const QString& fallback);
// True when the id keeps the entry's path a money-entry path (letters, digits, "_", "-"),
// so the service layer stores the entry in the outbox before it is sent.
bool accountIdAccepted(const QString& id);
// The refusal of an id that cannot carry a money entry.
QString refusedAccountSentence();

}  // namespace money_entries

namespace restaurant_accounts {

QString restaurantPaymentWarning(std::int64_t amountKurus, std::int64_t balanceKurus, bool received);
money_entries::Entry restaurantPaymentEntry(bool received, std::int64_t amountKurus, const QString& note);
// The entry path of a restaurant.
QString restaurantEntriesPath(const QString& restaurantId);

// The account totals of a restaurants statement: its `accountTotals` when that is a
// non-empty object, else the sums over the rows' live accounts (null where a sum does not
// fit in 64 bits or a row's balance is no value).
boost::json::object restaurantAccountTotals(const boost::json::value& statement);
// The live account of a list row: its `account`, or {balanceKurus: closingBalanceKurus}
// when that is missing or empty (the figure as it came, so one that cannot be read stays so).
boost::json::object rowAccount(const boost::json::value& row);
// The balance a restaurant's balance record states: none when its `balanceKurus` is missing
// or null (the record states no balance) or cannot be read. The directory's "Hesap" cell and
// the detail's balance card read it alike, so the two never disagree.
kurus::Amount statedBalance(const boost::json::value& record);

QString restaurantMovementLabel(const QString& label);
QString serviceFeeTariffText(const boost::json::value& tariff);
QString _distance(const boost::json::value& order);
// "Teslim", "İptal", "İade" or "" for an outcome code; payment method labels alike.
QString outcomeLabel(const QString& code);
QString collectionLabel(const QString& code);

// The tone of a restaurant balance: neutral at 0, danger when overdue, success when the
// restaurant owes, warning when the centre owes.
enum class BalanceTone { neutral, danger, success, warning };
BalanceTone balanceTone(std::int64_t balanceKurus, bool overdue);

}  // namespace restaurant_accounts

namespace courier_accounts {

QString courierMoneyWarning(std::int64_t amountKurus, std::int64_t cashKurus, std::int64_t payKurus, bool cashHandover);
money_entries::Entry courierMoneyEntry(bool cashHandover, std::int64_t amountKurus, const QString& note);
QString courierEntriesPath(const QString& courierId);

// A courier's cash and pay; either is none when beyond the 64-bit range.
using CashAndPay = std::pair<kurus::Amount, kurus::Amount>;

// (cash, pay) of a statement row's courier now.
CashAndPay courierAccountNow(const boost::json::value& row);
// Its `accountTotals` when that is a non-empty object, else the sums over the rows (null
// where a sum does not fit in 64 bits or a row's figure is no value).
boost::json::object courierAccountTotals(const boost::json::value& statement);
// (cash, pay) handed to the money dialog from one courier's statement.
CashAndPay moneyFigures(const boost::json::value& statement);
QString courierMovementLabel(const QString& label);

}  // namespace courier_accounts

namespace account_layout {

// The account detail lays its card beside the lists from this width on.
inline constexpr int kSideBySideWidth = 900;
// The width of the account card beside the lists: 34 % of the width, at most 380 px.
int cardWidth(int width);
// The statement lists show their two extra columns from this panel width on.
inline constexpr int kWideListWidth = 1080;

}  // namespace account_layout
