/*
 * Turns account records into what the account views and money dialogs need: warning texts, payment
 * entries, paths, totals and labels. Restaurant balances are signed: below zero the restaurant
 * owes the centre, above zero the centre owes the restaurant, and the warnings, totals and tones
 * all rest on that. Amounts are optional kuruş integers, so a figure that cannot be read travels
 * through the sums as none and leaves as JSON null instead of 0. Ready-made totals in a statement
 * win over summing its rows. A dialog's note passes through noteOr on its way into an Entry, whose
 * body() gives the JSON to send.
 */
#include "domain/account_rules.h"

#include "core/api.h"
#include "core/data.h"
#include "core/kurus.h"
#include "domain/statement_words.h"

#include <QRegularExpression>

#include <cmath>

using data::integer;
using data::member;
using statement_words::statementMoney;

namespace {

// A kuruş figure of a record: none beyond the 64-bit range.
kurus::Amount figure(const boost::json::value& record, std::string_view key) { return kurus::of(member(record, key)); }

// A sum of the totals: null when it does not fit, so that it reads as no value.
boost::json::value amountValue(const kurus::Amount& amount) {
  return amount ? boost::json::value(*amount) : boost::json::value(nullptr);
}

}  // namespace

// ---- money entries ---------------------------------------------------------------------------

namespace money_entries {

boost::json::object Entry::body() const {
  boost::json::object out;
  out["type"] = type.toStdString();
  out["amountKurus"] = amountKurus;
  out["note"] = note.toStdString();
  return out;
}

std::optional<std::int64_t> amountOf(const QString& text) {
  const auto parsed = data::parseMoney(text);
  // Unreadable text and amounts of 0 or less both end as none, so a caller cannot tell them apart.
  if (!parsed || *parsed < 1) return std::nullopt;
  return parsed;
}

QString noteOr(const QString& typed, const QString& fallback) {
  // The length is taken after trimming: " ab " leaves 2 characters and gives the fallback, while
  // "abc" is kept.
  const QString trimmed = typed.trimmed();
  return trimmed.size() < 3 ? fallback : trimmed;
}

bool accountIdAccepted(const QString& id) {
  // The pattern is static so that it is built once. The + refuses an empty id, and a slash, dot or
  // space anywhere in the id makes the match fail.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return pattern.match(id).hasMatch();
}

QString refusedAccountSentence() { return QStringLiteral("Bu hesap ödeme kaydı oluşturamaz."); }

}  // namespace money_entries

// ---- restaurants -----------------------------------------------------------------------------

namespace restaurant_accounts {

// An empty result means there is nothing to warn about. The debt is the part of the balance that
// this direction of payment would settle: with received set and a balance of -5000 it is 5000, so
// an amount of 7000 is reported as 2000 too much. With a balance of +5000 the debt is 0 and the
// whole amount counts as excess.
QString restaurantPaymentWarning(std::int64_t amount, std::int64_t balance, bool received) {
  // A debt too large to negate is more than any amount: no warning.
  const kurus::Amount debt = received ? (balance < 0 ? kurus::negate(balance) : 0) : (balance > 0 ? balance : 0);
  if (!debt || amount <= *debt) return {};
  // From here on amount is greater than owed and owed is at least 0, so amount - owed is at least
  // 1 and cannot overflow.
  const std::int64_t owed = *debt;
  if (received) {
    if (owed == 0)
      return QStringLiteral(
          "Bu restoranın size ödeyeceği bir tutar görünmüyor; bu tutarın tamamı restorana "
          "ödeyeceğiniz olarak yazılır.");
    return QStringLiteral("Bu restoranın size ödeyeceği ") + statementMoney(owed) +
           QStringLiteral("; bu tutar ondan ") + statementMoney(amount - owed) + QStringLiteral(" fazla.");
  }
  if (owed == 0)
    return QStringLiteral(
        "Bu restorana ödeyeceğiniz bir tutar görünmüyor; bu tutarın tamamı restoranın size "
        "ödeyeceği olarak yazılır.");
  return QStringLiteral("Bu restorana ödeyeceğiniz ") + statementMoney(owed) + QStringLiteral("; bu tutar ondan ") +
         statementMoney(amount - owed) + QStringLiteral(" fazla.");
}

// The type follows the direction seen from the centre, and so does the standard note that replaces
// one that is too short. The amount is taken as given; amountOf is where the minimum of 1 kuruş is
// applied.
money_entries::Entry restaurantPaymentEntry(bool received, std::int64_t amountKurus, const QString& note) {
  return {received ? QStringLiteral("CENTER_RECEIVED_PAYMENT") : QStringLiteral("CENTER_SENT_PAYMENT"), amountKurus,
          money_entries::noteOr(note, received ? QStringLiteral("Restorandan ödeme alındı.")
                                               : QStringLiteral("Restorana ödeme yapıldı."))};
}

QString restaurantEntriesPath(const QString& restaurantId) {
  return api::path(QStringLiteral("restaurant-balances"), restaurantId, QStringLiteral("entries"));
}

boost::json::object restaurantAccountTotals(const boost::json::value& statement) {
  const boost::json::value& given = member(statement, "accountTotals");
  if (given.is_object() && !given.as_object().empty()) return given.as_object();
  // The counts are plain integers and stay usable even when a sum has turned into none.
  std::int64_t receivableCount = 0, payableCount = 0, overdueCount = 0;
  kurus::Amount receivable = 0, payable = 0, overdueReceivable = 0, overduePayable = 0;
  const boost::json::value& rows = member(statement, "rows");
  if (rows.is_array()) {
    for (const auto& row : rows.as_array()) {
      // A row without a live account reads as balance 0 and adds to neither side; the closing
      // balance that rowAccount falls back to is not used here.
      const boost::json::value& account = member(row, "account");
      const kurus::Amount read = kurus::of(member(account, "balanceKurus"));
      const boost::json::value& overdue = member(account, "overdue");
      // A JSON true is required; a text or number in this field does not make the account overdue.
      const bool late = overdue.is_bool() && overdue.get_bool();
      if (!read) {
        // a balance that is no value has no side: every sum it could be part of is none
        receivable = payable = std::nullopt;
        if (late) overdueReceivable = overduePayable = std::nullopt;
        continue;
      }
      const std::int64_t balance = *read;
      if (balance < 0) {
        ++receivableCount;
        // Subtracting the negative balance adds its size, so receivables come out positive:
        // balances of -300 and -200 give 0 + 300 + 200 = 500.
        receivable = kurus::subtract(receivable, balance);
      } else if (balance > 0) {
        ++payableCount;
        payable = kurus::add(payable, balance);
      }
      // An overdue mark on a settled account is ignored. The overdue sums are part of the
      // receivable and payable sums above, not an addition to them.
      if (late && balance != 0) {
        ++overdueCount;
        if (balance < 0)
          overdueReceivable = kurus::subtract(overdueReceivable, balance);
        else
          overduePayable = kurus::add(overduePayable, balance);
      }
    }
  }
  return {{"receivableCount", receivableCount},
          {"receivableKurus", amountValue(receivable)},
          {"payableCount", payableCount},
          {"payableKurus", amountValue(payable)},
          {"overdueCount", overdueCount},
          {"overdueReceivableKurus", amountValue(overdueReceivable)},
          {"overduePayableKurus", amountValue(overduePayable)}};
}

boost::json::object rowAccount(const boost::json::value& row) {
  const boost::json::value& account = member(row, "account");
  if (account.is_object() && !account.as_object().empty()) return account.as_object();
  // the figure is kept as it came, so one that cannot be read (beyond the 64-bit range, a
  // text that is not whole digits) stays no value to its readers, never a made-up 0
  return {{"balanceKurus", member(row, "closingBalanceKurus")}};
}

// The whole label has to match; any other label is passed on unchanged.
QString restaurantMovementLabel(const QString& label) {
  if (label == QStringLiteral("Para Alındı")) return QStringLiteral("Restorandan alınan ödeme");
  if (label == QStringLiteral("Para Verildi")) return QStringLiteral("Restorana yapılan ödeme");
  return label;
}

// Without distance bands the tariff is one fee per package; otherwise the bands are listed in the
// order they came, joined by dots.
QString serviceFeeTariffText(const boost::json::value& tariff) {
  const boost::json::value& bands = member(tariff, "distanceBands");
  if (!bands.is_array() || bands.as_array().empty())
    return QStringLiteral("Paket başı ") + statementMoney(figure(tariff, "deliveryFeeKurus"));
  QStringList parts;
  for (const auto& band : bands.as_array()) {
    // kurus::of serves here as a strict whole-number reader for metres, which keeps an unreadable
    // limit apart from a real 0.
    const kurus::Amount upTo = kurus::of(member(band, "upToMeters"));
    const std::int64_t meters = upTo.value_or(0);
    QString km;
    if (!upTo) {
      km = QStringLiteral("—");
    } else if (meters % 1000 == 0) {
      km = QString::number(meters / 1000);
    } else {
      // QString::number writes a decimal point whatever the locale, so it is swapped for the
      // Turkish comma: 2500 m becomes "2,5", while 3000 m took the branch above and became "3".
      km = QString::number(static_cast<double>(meters) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    parts << km + QStringLiteral(" km'ye kadar ") + statementMoney(kurus::of(member(band, "feeKurus")));
  }
  return parts.join(QStringLiteral(" · "));
}

// A measured route length comes first, then the order's band label, then a dash. One decimal is
// always written here, so 3000 m gives "3,0 km", unlike in the tariff text.
QString _distance(const boost::json::value& order) {
  const std::int64_t meters = integer(member(order, "routeMeters"));
  if (meters > 0)
    return QString::number(static_cast<double>(meters) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" km");
  const QString band = data::textOf(member(order, "bandLabel"));
  return band.isEmpty() ? QStringLiteral("—") : band;
}

QString outcomeLabel(const QString& code) {
  if (code == QStringLiteral("DELIVERED")) return QStringLiteral("Teslim");
  if (code == QStringLiteral("CANCELLED")) return QStringLiteral("İptal");
  if (code == QStringLiteral("RETURNED")) return QStringLiteral("İade");
  return {};
}

QString collectionLabel(const QString& code) {
  if (code == QStringLiteral("CASH")) return QStringLiteral("Nakit");
  if (code == QStringLiteral("POS")) return QStringLiteral("Kart (POS)");
  if (code == QStringLiteral("NONE")) return QStringLiteral("Tahsilatsız");
  return {};
}

BalanceTone balanceTone(std::int64_t balance, bool overdue) {
  // Zero is tested first so that an overdue mark on a settled account stays neutral; after that,
  // overdue outranks the side that owes.
  if (balance == 0) return BalanceTone::neutral;
  if (overdue) return BalanceTone::danger;
  return balance < 0 ? BalanceTone::success : BalanceTone::warning;
}

}  // namespace restaurant_accounts

// ---- couriers --------------------------------------------------------------------------------

namespace courier_accounts {

// A handover is measured against the cash the courier holds, a payout against the pay due. With
// 10000 in cash, a handover of 15000 warns of 5000 too much, and one of 10000 gives an empty text.
QString courierMoneyWarning(std::int64_t amount, std::int64_t cash, std::int64_t pay, bool cashHandover) {
  if (cashHandover) {
    if (amount <= cash) return {};
    // Figures of 0 or less get their own sentence, which also means that the subtraction below
    // runs with cash of at least 1 and cannot overflow.
    if (cash < 1) return QStringLiteral("Kuryede nakit görünmüyor; bu tutarın tamamı fazla teslim olarak yazılır.");
    return QStringLiteral("Kuryede ") + statementMoney(cash) + QStringLiteral(" nakit var; bu tutar ondan ") +
           statementMoney(amount - cash) + QStringLiteral(" fazla.");
  }
  if (amount <= pay) return {};
  if (pay < 1) return QStringLiteral("Kuryenin ödenecek hak edişi yok; bu tutarın tamamı fazla ödeme olarak yazılır.");
  return QStringLiteral("Kuryenin ") + statementMoney(pay) + QStringLiteral(" hak edişi var; bu tutar ondan ") +
         statementMoney(amount - pay) + QStringLiteral(" fazla.");
}

money_entries::Entry courierMoneyEntry(bool cashHandover, std::int64_t amountKurus, const QString& note) {
  return {cashHandover ? QStringLiteral("COURIER_CASH_HANDOVER") : QStringLiteral("COURIER_PAYOUT"), amountKurus,
          money_entries::noteOr(note, cashHandover ? QStringLiteral("Kuryeden nakit alındı.")
                                                   : QStringLiteral("Kuryeye ödeme yapıldı."))};
}

QString courierEntriesPath(const QString& courierId) {
  return api::path(QStringLiteral("couriers"), courierId, QStringLiteral("balance-entries"));
}

CashAndPay courierAccountNow(const boost::json::value& row) {
  const boost::json::value& detail = member(row, "detail");
  const boost::json::object account = data::obj(member(detail, "account"));
  // An empty account selects the closing figures of the statement period instead of the live ones.
  if (account.empty())
    return {figure(member(detail, "cash"), "closingKurus"), figure(member(detail, "pay"), "closingKurus")};
  return {kurus::of(member(account, "cashKurus")), kurus::of(member(account, "payKurus"))};
}

boost::json::object courierAccountTotals(const boost::json::value& statement) {
  const boost::json::value& given = member(statement, "accountTotals");
  if (given.is_object() && !given.as_object().empty()) return given.as_object();
  std::int64_t cashCount = 0, payableCount = 0;
  // Negative figures are left out of both sum and count: cash of 500, -200 and 300 gives 800 from
  // 2 couriers.
  kurus::Amount cash = 0, payable = 0;
  const boost::json::value& rows = member(statement, "rows");
  if (rows.is_array()) {
    for (const auto& row : rows.as_array()) {
      const auto [c, p] = courierAccountNow(row);
      // a figure that is no value makes its sum none; it is counted on neither side
      if (!c || *c > 0) cash = kurus::add(cash, c);
      // An empty optional compares as less than any number, so a figure that is no value fails
      // this test without a separate check.
      if (c > 0) ++cashCount;
      if (!p || *p > 0) payable = kurus::add(payable, p);
      if (p > 0) ++payableCount;
    }
  }
  return {{"cashCount", cashCount},
          {"cashKurus", amountValue(cash)},
          {"payableCount", payableCount},
          {"payableKurus", amountValue(payable)}};
}

CashAndPay moneyFigures(const boost::json::value& statement) {
  const boost::json::value& detail = member(statement, "detail");
  const boost::json::object account = data::obj(member(detail, "account"));
  // The fallback knows cash only. With pay at 0, courierMoneyWarning reports any payout of at
  // least 1 kuruş as wholly in excess.
  if (account.empty()) return {figure(detail, "custodyKurus"), 0};
  return {kurus::of(member(account, "cashKurus")), kurus::of(member(account, "payKurus"))};
}

QString courierMovementLabel(const QString& label) {
  if (label == QStringLiteral("Kuryeye Ödeme")) return QStringLiteral("Kuryeye yapılan ödeme");
  if (label == QStringLiteral("Kuryeden Nakit Alındı")) return QStringLiteral("Kuryeden alınan nakit");
  return label;
}

}  // namespace courier_accounts

namespace account_layout {

// The fraction is dropped before the cap applies: a width of 1000 gives 340, and from 1118 on the
// result stays at 380.
int cardWidth(int width) { return std::min(static_cast<int>(std::floor(width * 0.34)), 380); }

}  // namespace account_layout
