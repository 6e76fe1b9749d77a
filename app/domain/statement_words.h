#pragma once
// Turkish wording of statement figures: the two amount formats, the courier,
// restaurant and centre-income sentences, and the account equation lines.
// Pure functions; figures are read by kurus::of: a missing or null one counts as 0, and
// one it cannot read, or a sum or difference beyond the 64-bit range, is no value ("—",
// or its clause left out).

#include <QList>
#include <QString>

#include <boost/json.hpp>

#include "core/kurus.h"

#include <cstdint>
#include <optional>

// One line of an account equation.
struct SettlementLine {
  kurus::Amount amountKurus = 0;  // none when a sum of the figures does not fit
  bool balance = false;  // opening, closing or net figure rather than a movement
  QString key;
  QString label;
  friend bool operator==(const SettlementLine&, const SettlementLine&) = default;
};

struct CourierStatementFigures {
  kurus::Amount cashKurus = 0;  // none when beyond the 64-bit range
  kurus::Amount netKurus = 0;   // pay minus cash; none when it does not fit
  kurus::Amount payKurus = 0;
  QString sentence;
};

struct RestaurantStatementFigures {
  kurus::Amount balanceKurus = 0;  // none when beyond the 64-bit range
  QString sentence;
};

struct CourierSettlementEquation {
  QList<SettlementLine> cash;
  QList<SettlementLine> pay;
  SettlementLine net;
};

namespace statement_words {

// "1.234,56 ₺", "-50,00 ₺": the grouping of data::moneyDigits with the symbol after it.
QString statementMoney(std::int64_t kurus);
// As statementMoney, with U+2212 as the minus sign.
QString equationMoney(std::int64_t kurus);
// Either form of an amount that may be no value: "—" for none.
QString statementMoney(const kurus::Amount& kurus);
QString equationMoney(const kurus::Amount& kurus);

// A side that is no value leaves its clause and the net out; "—" when nothing is left.
QString courierSettlementSentence(kurus::Amount cashKurus, kurus::Amount payKurus);
std::optional<CourierStatementFigures> courierStatementSentence(const boost::json::value& row);
CourierSettlementEquation courierSettlementLines(const boost::json::value& detail);

// "—" for a balance that is no value.
QString restaurantRowSentence(kurus::Amount balanceKurus);
QString restaurantSettlementSentence(kurus::Amount balanceKurus);
RestaurantStatementFigures restaurantStatementSentence(const boost::json::value& statement);
QList<SettlementLine> restaurantSettlementLines(const boost::json::value& totals);

bool _periodEnded(const boost::json::value& statement);

QString centerPeriodWord(const QString& code, const boost::json::object& overrides = {});
QString centerIncomeSentence(const boost::json::value& totals, const QString& code,
                             const boost::json::object& overrides = {});

}  // namespace statement_words
