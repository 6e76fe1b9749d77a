/*
 * Turns settlement figures into Turkish sentences and into equation lines that lead from an
 * opening balance to a closing one. Amounts stay kurus::Amount from the JSON read through the
 * checked add, subtract and negate, so a figure that is no value travels on until a formatter
 * writes a dash or a sentence drops its clause. The two statement functions ask _periodEnded
 * whether to quote the live account or the closing figures of the period, then hand the chosen
 * amounts to the settlement sentences. The equation builders derive the correction as the part of
 * the closing figure that the other lines do not explain.
 */
#include "domain/statement_words.h"

#include "core/data.h"
#include "core/kurus.h"

#include <QDateTime>
#include <QStringList>

namespace statement_words {

namespace {

using data::integer;
using data::member;

// A kuruş figure of a record: none beyond the 64-bit range.
kurus::Amount figure(const boost::json::value& record, std::string_view key) { return kurus::of(member(record, key)); }

// Joined only between clauses that exist, so a lone clause carries no dot.
const QString kSep = QStringLiteral(" \u00B7 ");

// None for null and for text that does not parse, which _periodEnded takes as "not ended". A text
// without an offset is read as local time.
std::optional<QDateTime> isoTime(const boost::json::value& value) {
  if (value.is_null()) return std::nullopt;
  QString t = data::textOf(value).trimmed();
  // Index 10 is the place right after "yyyy-MM-dd", so "2026-03-05 14:30:00" gets its T there. The
  // size test guards the index and leaves a bare date as it is.
  if (t.size() > 10 && t[10] == QLatin1Char(' ')) t[10] = QLatin1Char('T');
  const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) return std::nullopt;
  return dt;
}

}  // namespace

// The minus is written here while moneyDigits receives the signed amount, so this relies on
// moneyDigits giving digits without a sign: -5000 becomes "-50,00 ₺".
QString statementMoney(std::int64_t kurus) {
  QString out;
  if (kurus < 0) out += QLatin1Char('-');
  out += data::moneyDigits(kurus);
  out += QStringLiteral(" \u20BA");
  return out;
}

// A negative result starts with exactly one sign character. The sentences below depend on that:
// they take mid(1) to write the size of a negative amount without negating the number, which the
// smallest 64-bit value would not survive.
QString equationMoney(std::int64_t kurus) {
  if (kurus >= 0) return statementMoney(kurus);
  return QChar(0x2212) + data::moneyDigits(kurus) + QStringLiteral(" \u20BA");
}

QString statementMoney(const kurus::Amount& kurus) { return kurus ? statementMoney(*kurus) : QStringLiteral("—"); }

QString equationMoney(const kurus::Amount& kurus) { return kurus ? equationMoney(*kurus) : QStringLiteral("—"); }

// Positive cash is money the courier still holds; positive pay is money owed to the courier. Cash
// 50000 and pay 20000 give "Kuryede 500,00 ₺ nakit var · 200,00 ₺ hak edişi var · Netleşirse kurye
// size 300,00 ₺ verecek."
QString courierSettlementSentence(kurus::Amount cashKurus, kurus::Amount payKurus) {
  // a side that is no value has no clause, and with it there is no net
  const std::int64_t cash = cashKurus.value_or(0), pay = payKurus.value_or(0);
  QStringList parts;
  if (cash > 0) parts << QStringLiteral("Kuryede ") + statementMoney(cash) + QStringLiteral(" nakit var");
  // The wording already tells the direction, so the sign is cut off: -5000 reads "50,00 ₺ fazla
  // nakit teslim etti".
  if (cash < 0)
    parts << QStringLiteral("Kurye ") + equationMoney(cash).mid(1) + QStringLiteral(" fazla nakit teslim etti");
  if (pay > 0) parts << statementMoney(pay) + QStringLiteral(" hak edişi var");
  if (pay < 0) parts << QStringLiteral("Kuryeye ") + equationMoney(pay).mid(1) + QStringLiteral(" fazla ödendi");
  // Must come before the next test: value_or(0) made a missing side look like zero, and an unknown
  // figure would otherwise be reported as a closed account.
  if (!cashKurus || !payKurus) return parts.isEmpty() ? QStringLiteral("—") : parts.join(kSep);
  // Both sides are known here, so no clause means both are exactly zero.
  if (parts.isEmpty()) return QStringLiteral("Hesap kapalı.");
  // Offsetting is only worth naming when both sides are open; with one side at zero the last
  // clause starts plainly with who pays.
  const bool both = cash != 0 && pay != 0;
  // A difference beyond the 64-bit range leaves the net clause out rather than wrap.
  if (cash == pay) {
    // The amounts are equal and not zero, since two zeros have returned above.
    parts << QStringLiteral("Netleşirse hesap kapanır.");
  } else if (cash > pay) {
    // The smaller side is taken from the larger, so the amount owed is positive and needs no sign.
    // Cash 5000 and pay -2000 make 7000, because the overpaid wage adds to the cash the courier
    // returns.
    if (const auto owed = kurus::subtract(cash, pay))
      parts << (both ? QStringLiteral("Netleşirse kurye") : QStringLiteral("Kurye")) + QStringLiteral(" size ") +
                   statementMoney(*owed) + QStringLiteral(" verecek.");
  } else if (const auto owed = kurus::subtract(pay, cash)) {
    parts << (both ? QStringLiteral("Netleşirse siz") : QStringLiteral("Siz")) + QStringLiteral(" kuryeye ") +
                 statementMoney(*owed) + QStringLiteral(" ödeyeceksiniz.");
  }
  return parts.join(kSep);
}

// None when the row has no detail object; otherwise the figures and the sentence come from the
// same source, so a caller can show them side by side.
std::optional<CourierStatementFigures> courierStatementSentence(const boost::json::value& row) {
  const boost::json::value& detail = member(row, "detail");
  if (!detail.is_object()) return std::nullopt;
  const boost::json::value& account = member(detail, "account");
  CourierStatementFigures out;
  kurus::Amount cash = 0;
  kurus::Amount pay = 0;
  QString prefix;
  // The live account is quoted only once the period is over, and "Bugün: " marks that these are
  // not the period's own closing figures. Without an account object an ended period falls back to
  // its closing figures, unmarked.
  if (_periodEnded(row) && account.is_object()) {
    // Only the object itself is checked, so a figure missing inside it counts as 0: an empty
    // account reads "Bugün: Hesap kapalı."
    cash = figure(account, "cashKurus");
    pay = figure(account, "payKurus");
    prefix = QStringLiteral("Bugün: ");
  } else {
    cash = figure(member(detail, "cash"), "closingKurus");
    pay = figure(member(detail, "pay"), "closingKurus");
  }
  out.cashKurus = cash;
  // Positive when the courier is to be paid. It can be none even though both sides have a value,
  // when the difference does not fit.
  out.netKurus = kurus::subtract(pay, cash);
  out.payKurus = pay;
  out.sentence = prefix + courierSettlementSentence(cash, pay);
  return out;
}

// Movements carry the sign with which they enter the sum, so opening plus movements plus
// correction equals closing in both lists. Amounts that leave are negated, in line with the sign
// at the start of their labels.
CourierSettlementEquation courierSettlementLines(const boost::json::value& detail) {
  using kurus::add;
  using kurus::negate;
  using kurus::subtract;
  const boost::json::object c = data::obj(member(detail, "cash"));
  const boost::json::object p = data::obj(member(detail, "pay"));
  auto f = [](const boost::json::object& o, std::string_view k) { return kurus::of(member(o, k)); };
  CourierSettlementEquation eq;
  const auto cOpening = f(c, "openingKurus"), cCollected = f(c, "collectedKurus"),
             cToRestaurant = f(c, "toRestaurantKurus"), cHanded = f(c, "handedOverKurus"),
             cClosing = f(c, "closingKurus");
  // The correction undoes each movement from the closing figure. Opening 1000, collected 5000, to
  // restaurant 2000, handed over 3000 and closing 1500 give 1500 + 2000 + 3000 - 1000 - 5000 =
  // 500. This list shows the line even when it is zero.
  eq.cash = {
      {cOpening, true, QStringLiteral("OPENING"), QStringLiteral("Dönem başı")},
      {cCollected, false, QStringLiteral("COLLECTED"), QStringLiteral("+ Kapıda alınan nakit")},
      {negate(cToRestaurant), false, QStringLiteral("TO_RESTAURANT"), QStringLiteral("− Restorana verilen nakit")},
      {negate(cHanded), false, QStringLiteral("HANDED_OVER"), QStringLiteral("− Merkeze teslim edilen")},
      {subtract(subtract(add(add(cClosing, cToRestaurant), cHanded), cOpening), cCollected), false,
       QStringLiteral("CORRECTION"), QStringLiteral("± Düzeltme")},
      {cClosing, true, QStringLiteral("CLOSING"), QStringLiteral("= Kuryedeki nakit")},
  };
  const auto pOpening = f(p, "openingKurus"), pEarning = f(p, "earningKurus"), pExtra = f(p, "extraPayKurus"),
             pPaid = f(p, "paidKurus"), pClosing = f(p, "closingKurus");
  eq.pay = {
      {pOpening, true, QStringLiteral("OPENING"), QStringLiteral("Dönem başı")},
      {pEarning, false, QStringLiteral("EARNING"), QStringLiteral("+ Teslimat hak edişi")},
      {pExtra, false, QStringLiteral("EXTRA_PAY"), QStringLiteral("+ İptal / iade ücreti")},
      {negate(pPaid), false, QStringLiteral("PAID"), QStringLiteral("− Kuryeye ödenen")},
  };
  // Opening 2000, earning 9000, extra 500, paid 8000 and closing 3500 give 3500 + 8000 - 2000 -
  // 9000 - 500 = 0, so no correction is listed.
  const kurus::Amount payCorrection = subtract(subtract(subtract(add(pClosing, pPaid), pOpening), pEarning), pExtra);
  // An amount that is none also differs from 0, so an unknown correction still gets its line and
  // is not silently hidden.
  if (payCorrection != 0)
    eq.pay.append({payCorrection, false, QStringLiteral("CORRECTION"), QStringLiteral("± Düzeltme")});
  eq.pay.append({pClosing, true, QStringLiteral("CLOSING"), QStringLiteral("= Ödenecek hak ediş")});
  // Built from the two closing figures of the period, not from the live account, so it can differ
  // from the net in courierStatementSentence.
  eq.net = {subtract(pClosing, cClosing), true, QStringLiteral("NET"), QStringLiteral("Net (hak ediş − nakit)")};
  return eq;
}

// A positive balance is owed to the restaurant, a negative one by it: -12500 gives "Size 125,00 ₺
// ödeyecek". The short form has no full stop.
QString restaurantRowSentence(kurus::Amount balanceKurus) {
  if (!balanceKurus) return QStringLiteral("—");
  const std::int64_t balance = *balanceKurus;
  if (balance == 0) return QStringLiteral("Hesap kapalı");
  if (balance < 0) return QStringLiteral("Size ") + equationMoney(balance).mid(1) + QStringLiteral(" ödeyecek");
  return QStringLiteral("Siz ") + statementMoney(balance) + QStringLiteral(" ödeyeceksiniz");
}

// Same sign rule as restaurantRowSentence, worded as a full sentence that names the restaurant.
QString restaurantSettlementSentence(kurus::Amount balanceKurus) {
  if (!balanceKurus) return QStringLiteral("—");
  const std::int64_t balance = *balanceKurus;
  if (balance == 0) return QStringLiteral("Hesap kapalı.");
  if (balance < 0)
    return QStringLiteral("Bu restoran size ") + equationMoney(balance).mid(1) + QStringLiteral(" ödeyecek.");
  return QStringLiteral("Bu restorana ") + statementMoney(balance) + QStringLiteral(" ödeyeceksiniz.");
}

RestaurantStatementFigures restaurantStatementSentence(const boost::json::value& statement) {
  const boost::json::value& account = member(statement, "account");
  const boost::json::value& live = member(account, "balanceKurus");
  RestaurantStatementFigures out;
  // The live balance must be a number here. A missing one would count as 0 and read as a closed
  // account, so the closing balance is used instead.
  if (_periodEnded(statement) && account.is_object() && live.is_number()) {
    out.balanceKurus = kurus::of(live);
    out.sentence = QStringLiteral("Bugün: ") + restaurantSettlementSentence(out.balanceKurus);
  } else {
    out.balanceKurus = figure(member(statement, "totals"), "closingBalanceKurus");
    out.sentence = restaurantSettlementSentence(out.balanceKurus);
  }
  return out;
}

// Every line is written from the restaurant's side: what was collected for it raises the balance,
// fees and cash already handed to it lower it.
QList<SettlementLine> restaurantSettlementLines(const boost::json::value& totals) {
  using kurus::add;
  using kurus::negate;
  using kurus::subtract;
  auto f = [&](std::string_view k) { return figure(totals, k); };
  // Service and return fees share one line, so the correction below must use this sum too.
  const kurus::Amount fees = add(f("serviceFeeKurus"), f("returnFeeKurus"));
  // Opening 10000, cash 30000, card 20000, courier cash 5000, fees 8000, sent 40000, received 0
  // and closing 7500 give 7500 + 5000 + 40000 + 8000 - 10000 - 30000 - 20000 - 0 = 500. One figure
  // that is no value makes the whole correction none.
  const kurus::Amount correction = subtract(
      subtract(
          subtract(subtract(add(add(add(f("closingBalanceKurus"), f("cashFromCourierKurus")), f("sentKurus")), fees),
                            f("openingBalanceKurus")),
                   f("cashCollectedKurus")),
          f("posCollectedKurus")),
      f("receivedKurus"));
  // Added in order, the lines before the last give the closing balance. A new movement must
  // therefore enter both this list and the correction. Payments are received minus sent, -40000 in
  // the example.
  return {
      {f("openingBalanceKurus"), true, QStringLiteral("OPENING"), QStringLiteral("Dönem başı")},
      {add(f("cashCollectedKurus"), f("posCollectedKurus")), false, QStringLiteral("COLLECTED"),
       QStringLiteral("+ Kuryelerin restoran adına tahsil ettiği")},
      {negate(f("cashFromCourierKurus")), false, QStringLiteral("CASH_FROM_COURIER"),
       QStringLiteral("− Kuryenin restorana elden verdiği nakit")},
      {negate(fees), false, QStringLiteral("SERVICE_FEE"), QStringLiteral("− Hizmet bedeli")},
      {correction, false, QStringLiteral("CORRECTION"), QStringLiteral("± Düzeltme")},
      {subtract(f("receivedKurus"), f("sentKurus")), false, QStringLiteral("PAYMENTS"), QStringLiteral("± Ödemeler")},
      {f("closingBalanceKurus"), true, QStringLiteral("CLOSING"), QStringLiteral("= Dönem sonu")},
  };
}

// Compares with the time the statement was generated, not with the device clock. The end is
// exclusive, so an equal instant counts as ended: "2026-03-06T00:00:00+03:00" and
// "2026-03-05T21:00:00Z" are the same moment. A missing or unreadable time gives false, which
// keeps callers on the closing figures.
bool _periodEnded(const boost::json::value& statement) {
  const auto to = isoTime(member(member(statement, "range"), "to"));
  const auto generated = isoTime(member(statement, "generatedAt"));
  if (!to || !generated) return false;
  return to->toMSecsSinceEpoch() <= generated->toMSecsSinceEpoch();
}

// Looks in four places: the override for the code, the built-in word, the override for "CUSTOM",
// the built-in "CUSTOM". An unknown code is thus worded as selected dates.
QString centerPeriodWord(const QString& code, const boost::json::object& overrides) {
  static const QHash<QString, QString> kWords = {
      {QStringLiteral("TODAY"), QStringLiteral("Bugün")},
      {QStringLiteral("YESTERDAY"), QStringLiteral("Dün")},
      {QStringLiteral("THIS_WEEK"), QStringLiteral("Bu hafta")},
      {QStringLiteral("THIS_MONTH"), QStringLiteral("Bu ay")},
      {QStringLiteral("LAST_MONTH"), QStringLiteral("Geçen ay")},
      {QStringLiteral("ALL"), QStringLiteral("Bugüne kadar")},
      {QStringLiteral("CUSTOM"), QStringLiteral("Seçilen tarihlerde")},
  };
  const std::string key = code.toStdString();
  if (const auto* v = overrides.if_contains(key)) return data::textOf(*v);
  // Comes before the "CUSTOM" override, so that override does not replace the word of a known
  // code.
  if (auto it = kWords.constFind(code); it != kWords.constEnd()) return *it;
  if (const auto* v = overrides.if_contains("CUSTOM")) return data::textOf(*v);
  return kWords.value(QStringLiteral("CUSTOM"));
}

// TODAY with 5 deliveries, fee 100000, pay 70000 and margin 30000 gives "Bugün 5 teslimattan
// 1.000,00 ₺ hizmet bedeli kazandınız; kuryelere 700,00 ₺ hak ediş yazıldı; size 300,00 ₺ kaldı."
QString centerIncomeSentence(const boost::json::value& totals, const QString& code,
                             const boost::json::object& overrides) {
  const QString w = centerPeriodWord(code, overrides);
  const kurus::Amount fee = figure(totals, "feeKurus");
  const kurus::Amount pay = figure(totals, "courierPayKurus");
  const kurus::Amount margin = figure(totals, "marginKurus");
  const std::int64_t count = integer(member(totals, "deliveryCount"));
  // A figure that is none does not equal 0, so an unreadable fee is not reported as no income.
  if (fee == 0 && pay == 0) return w + QStringLiteral(" hizmet bedeli ve hak ediş yok.");
  // a figure that is no value is written "—"; a margin that is none leaves its clause out
  QString tail = QStringLiteral(".");
  // The margin is taken from the record, not worked out from fee and pay. None is neither above
  // nor equal to 0, so the last branch, which tests for presence, is reached with a value only
  // when it is negative.
  if (margin > 0)
    tail = QStringLiteral("; size ") + statementMoney(*margin) + QStringLiteral(" kaldı.");
  else if (margin == 0)
    tail = QStringLiteral("; size bir şey kalmadı.");
  else if (margin)
    tail = QStringLiteral("; hak ediş hizmet bedelinden ") + equationMoney(*margin).mid(1) + QStringLiteral(" fazla.");
  // A count below 1 is left out, so the sentence does not speak of zero deliveries beside an
  // amount.
  const QString countPart = count >= 1 ? QString::number(count) + QStringLiteral(" teslimattan ") : QString();
  return w + QLatin1Char(' ') + countPart + statementMoney(fee) +
         QStringLiteral(" hizmet bedeli kazandınız; kuryelere ") + statementMoney(pay) +
         QStringLiteral(" hak ediş yazıldı") + tail;
}

}  // namespace statement_words
