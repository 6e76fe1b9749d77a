/*
 * Pins down the exact Turkish wording and the kuruş arithmetic of account statements. Statements
 * are parsed from small JSON texts, handed to the statement_words functions and compared with
 * fixed figures, lines and sentences. A positive restaurant balance or courier net is money the
 * user has to pay, a negative one is money the user gets, and a courier's net is pay minus cash.
 * Amounts are optional: a figure outside 64 bits is empty, neither 0 nor wrapped. The tests share
 * no state and can run in any order.
 */
#include "domain/statement_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace statement_words;
namespace json = boost::json;

// Each amount goes through both formatters, whose expected results differ just in the minus sign:
// statementMoney writes the ASCII hyphen, equationMoney writes U+2212. For 123456 both give
// 1.234,56 ₺, with a dot for thousands and a comma before the two kuruş digits.
TEST(StatementWords, Amounts) {
  struct Case {
    std::int64_t kurus;
    const char* statement;
    const char* equation;
  };
  // The rows sit on the edges of the format: 5 needs padding to 0,05, 99999 is the last amount
  // without a thousands dot and 100000 the first with one. The smallest 64-bit value has no
  // positive counterpart, so simply negating it would overflow.
  const Case cases[] = {
      {123456, "1.234,56 ₺", "1.234,56 ₺"},
      {5, "0,05 ₺", "0,05 ₺"},
      {0, "0,00 ₺", "0,00 ₺"},
      {100000000, "1.000.000,00 ₺", "1.000.000,00 ₺"},
      {-5000, "-50,00 ₺", "\u221250,00 ₺"},
      {-1, "-0,01 ₺", "\u22120,01 ₺"},
      {99999, "999,99 ₺", "999,99 ₺"},
      {100000, "1.000,00 ₺", "1.000,00 ₺"},
      {std::numeric_limits<std::int64_t>::min(), "-92.233.720.368.547.758,08 ₺", "\u221292.233.720.368.547.758,08 ₺"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statementMoney(c.kurus), QString::fromUtf8(c.statement)) << c.kurus;
    EXPECT_EQ(equationMoney(c.kurus), QString::fromUtf8(c.equation)) << c.kurus;
  }
}

// The sentence has a clause for the cash the courier holds, one for the pay due and one for the
// outcome, which follows pay minus cash. With cash 25000 and pay 40000 the net is 15000, so the
// user pays 150,00 ₺; with the two swapped the courier pays it.
TEST(StatementWords, CourierSentences) {
  struct Case {
    std::int64_t cash, pay;
    const char* expected;
  };
  // A side that is 0 gets no clause, and "Netleşirse" appears in the rows where both sides have
  // one. A negative side reads as an excess: cash -5000 means 50,00 ₺ too much was handed over, so
  // the net is 0 - (-5000) = 5000 in the courier's favour.
  const Case cases[] = {
      {25000, 0, "Kuryede 250,00 ₺ nakit var · Kurye size 250,00 ₺ verecek."},
      {25000, 40000,
       "Kuryede 250,00 ₺ nakit var · 400,00 ₺ hak edişi var · Netleşirse siz kuryeye 150,00 ₺ ödeyeceksiniz."},
      {100, 100, "Kuryede 1,00 ₺ nakit var · 1,00 ₺ hak edişi var · Netleşirse hesap kapanır."},
      {0, 0, "Hesap kapalı."},
      {-5000, 0, "Kurye 50,00 ₺ fazla nakit teslim etti · Siz kuryeye 50,00 ₺ ödeyeceksiniz."},
      {40000, 25000, "Kuryede 400,00 ₺ nakit var · 250,00 ₺ hak edişi var · Netleşirse kurye size 150,00 ₺ verecek."},
      {0, -700, "Kuryeye 7,00 ₺ fazla ödendi · Kurye size 7,00 ₺ verecek."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(courierSettlementSentence(c.cash, c.pay), QString::fromUtf8(c.expected)) << c.cash << "/" << c.pay;

  EXPECT_FALSE(courierStatementSentence(json::parse(R"({"detail":5})")));
  // The range ends exactly when the statement was generated, so the period counts as ended and the
  // account's own figures win over the closing ones of 1 and 2. The quoted pay "3000" is read as a
  // number, and the net is 3000 - 1000 = 2000.
  auto live = courierStatementSentence(json::parse(
      R"({"range":{"to":"2026-03-01T00:00:00Z"},"generatedAt":"2026-03-01T00:00:00Z",
          "detail":{"account":{"cashKurus":1000,"payKurus":"3000"},"cash":{"closingKurus":1},"pay":{"closingKurus":2}}})"));
  ASSERT_TRUE(live);
  EXPECT_EQ(live->cashKurus, 1000);
  EXPECT_EQ(live->netKurus, 2000);
  EXPECT_EQ(live->payKurus, 3000);
  EXPECT_EQ(
      live->sentence,
      QStringLiteral(
          "Bugün: Kuryede 10,00 ₺ nakit var · 30,00 ₺ hak edişi var · Netleşirse siz kuryeye 20,00 ₺ ödeyeceksiniz."));
  // Here the range ends a day after the statement was generated, so the closing 500 applies, not
  // the account's 1000, and the "Bugün: " prefix is absent. A null pay counts as 0 and adds no
  // clause.
  auto closing = courierStatementSentence(json::parse(
      R"({"range":{"to":"2026-03-02T00:00:00Z"},"generatedAt":"2026-03-01T00:00:00Z",
          "detail":{"account":{"cashKurus":1000},"cash":{"closingKurus":500},"pay":{"closingKurus":null}}})"));
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->sentence, QStringLiteral("Kuryede 5,00 ₺ nakit var · Kurye size 5,00 ₺ verecek."));
}

TEST(StatementWords, PeriodEnded) {
  // Instants are compared, not texts: 03:00 at +03:00 is midnight UTC, the same moment as
  // generatedAt, and an equal end counts as ended.
  EXPECT_TRUE(_periodEnded(
      json::parse(R"({"range":{"to":"2026-03-01T03:00:00+03:00"},"generatedAt":"2026-03-01T00:00:00Z"})")));
  EXPECT_FALSE(
      _periodEnded(json::parse(R"({"range":{"to":"2026-03-01T00:00:01Z"},"generatedAt":"2026-03-01T00:00:00Z"})")));
  // A missing or unreadable time leaves the period open.
  EXPECT_FALSE(_periodEnded(json::parse(R"({"range":{"to":"2026-03-01T00:00:00Z"}})")));
  EXPECT_FALSE(_periodEnded(json::parse(R"({"range":{"to":"dün"},"generatedAt":"2026-03-01T00:00:00Z"})")));
}

// The lines lead from opening to closing, with a correction for whatever is left over. In the
// first statement cash gives 1000 + 5000 - 2000 - 1000 = 3000 and pay 0 + 4000 + 500 - 1500 =
// 3000, so both match their closing figure.
TEST(StatementWords, CourierEquation) {
  // Figures that add up: a zero cash correction is shown, no pay correction.
  auto eq = courierSettlementLines(json::parse(
      R"({"cash":{"openingKurus":1000,"collectedKurus":5000,"toRestaurantKurus":2000,"handedOverKurus":1000,"closingKurus":3000},
          "pay":{"openingKurus":0,"earningKurus":4000,"extraPayKurus":500,"paidKurus":1500,"closingKurus":3000}})"));
  QStringList cashKeys, payKeys;
  for (const auto& l : eq.cash) cashKeys << l.key;
  for (const auto& l : eq.pay) payKeys << l.key;
  // The sides differ: cash keeps its correction line at 0, while pay drops it, so the pay side's
  // CLOSING stands at index 4 here and at index 5 when there is a correction.
  EXPECT_EQ(cashKeys, (QStringList{"OPENING", "COLLECTED", "TO_RESTAURANT", "HANDED_OVER", "CORRECTION", "CLOSING"}));
  EXPECT_EQ(payKeys, (QStringList{"OPENING", "EARNING", "EXTRA_PAY", "PAID", "CLOSING"}));
  EXPECT_EQ(eq.cash[4], (SettlementLine{0, false, "CORRECTION", QStringLiteral("± Düzeltme")}));
  EXPECT_EQ(eq.cash[2].amountKurus, -2000);
  EXPECT_EQ(eq.cash[5], (SettlementLine{3000, true, "CLOSING", QStringLiteral("= Kuryedeki nakit")}));
  EXPECT_EQ(eq.pay[3].amountKurus, -1500);
  EXPECT_EQ(eq.net, (SettlementLine{0, true, "NET", QStringLiteral("Net (hak ediş − nakit)")}));

  // Missing figures count as 0, which pushes the whole difference into the correction: cash 700 -
  // 0 = 700 and pay 900 - 1000 = -100. The net comes from the closing figures, 900 - 700 = 200.
  auto off = courierSettlementLines(
      json::parse(R"({"cash":{"closingKurus":700},"pay":{"closingKurus":900,"earningKurus":1000}})"));
  EXPECT_EQ(off.cash[4].amountKurus, 700);
  ASSERT_EQ(off.pay.size(), 6);
  EXPECT_EQ(off.pay[4], (SettlementLine{-100, false, "CORRECTION", QStringLiteral("± Düzeltme")}));
  EXPECT_EQ(off.net.amountKurus, 200);
}

TEST(StatementWords, Restaurant) {
  EXPECT_EQ(restaurantRowSentence(0), QStringLiteral("Hesap kapalı"));
  EXPECT_EQ(restaurantRowSentence(-1500), QStringLiteral("Size 15,00 ₺ ödeyecek"));
  EXPECT_EQ(restaurantRowSentence(1500), QStringLiteral("Siz 15,00 ₺ ödeyeceksiniz"));
  EXPECT_EQ(restaurantSettlementSentence(0), QStringLiteral("Hesap kapalı."));
  EXPECT_EQ(restaurantSettlementSentence(-1500), QStringLiteral("Bu restoran size 15,00 ₺ ödeyecek."));
  EXPECT_EQ(restaurantSettlementSentence(1500), QStringLiteral("Bu restorana 15,00 ₺ ödeyeceksiniz."));

  const char* ended = R"({"range":{"to":"2026-03-01T00:00:00Z"},"generatedAt":"2026-03-02T00:00:00Z",
                          "account":{"balanceKurus":%1},"totals":{"closingBalanceKurus":-2500}})";
  auto withBalance = [&](const char* b) { return json::parse(QString::fromUtf8(ended).arg(b).toStdString()); };
  auto live = restaurantStatementSentence(withBalance("1000"));
  EXPECT_EQ(live.balanceKurus, 1000);
  EXPECT_EQ(live.sentence, QStringLiteral("Bugün: Bu restorana 10,00 ₺ ödeyeceksiniz."));
  // A balance that is a string or null is not taken as live: the closing total of -2500 steps in
  // and the sentence loses "Bugün: ". This is stricter than the courier's side, where a quoted
  // payKurus is read.
  for (const char* notANumber : {"\"1000\"", "null"}) {
    auto fallback = restaurantStatementSentence(withBalance(notANumber));
    EXPECT_EQ(fallback.balanceKurus, -2500);
    EXPECT_EQ(fallback.sentence, QStringLiteral("Bu restoran size 25,00 ₺ ödeyecek."));
  }

  auto lines = restaurantSettlementLines(json::parse(
      R"({"openingBalanceKurus":1000,"cashCollectedKurus":5000,"posCollectedKurus":2000,"cashFromCourierKurus":3000,
          "serviceFeeKurus":800,"returnFeeKurus":200,"receivedKurus":500,"sentKurus":1500,"closingBalanceKurus":3000})"));
  ASSERT_EQ(lines.size(), 7);
  // COLLECTED is 5000 + 2000, SERVICE_FEE is -(800 + 200) and PAYMENTS is received minus sent, 500
  // - 1500. With the opening 1000 and -3000 from the courier these reach 3000, the closing
  // balance, so the correction is 0.
  const std::int64_t expected[] = {1000, 7000, -3000, -1000, 0, -1000, 3000};
  const char* keys[] = {"OPENING",  "COLLECTED", "CASH_FROM_COURIER", "SERVICE_FEE", "CORRECTION",
                        "PAYMENTS", "CLOSING"};
  std::int64_t sum = 0;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(lines[i].amountKurus, expected[i]) << keys[i];
    EXPECT_EQ(lines[i].key, keys[i]);
    if (i < 6) sum += lines[i].amountKurus.value_or(0);
  }
  EXPECT_EQ(sum, lines[6].amountKurus);
  EXPECT_TRUE(lines[0].balance && lines[6].balance && !lines[4].balance);
}

// Sums and differences beyond the 64-bit range are no value: a dash in the equations, the
// net clause left out of the sentences; whatever fits is written out exactly.
TEST(StatementWords, FiguresAtTheLimitsAreExactOrNoValue) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(statementMoney(kurus::Amount()), QStringLiteral("—"));
  EXPECT_EQ(equationMoney(kurus::Amount()), QStringLiteral("—"));
  EXPECT_EQ(equationMoney(kurus::Amount(-5000)), QStringLiteral("\u221250,00 ₺"));

  struct Sentence {
    std::int64_t cash, pay;
    const char* expected;
  };
  // In the first row pay minus cash runs below the range, so the sentence ends after the two
  // sides. Pay kMin with cash 0 also gets no outcome clause, while kMin + 1, whose opposite still
  // fits, does. Two equal extremes give a net of 0 and settle to nothing.
  const Sentence sentences[] = {
      {kMax, kMin, "Kuryede 92.233.720.368.547.758,07 ₺ nakit var · Kuryeye 92.233.720.368.547.758,08 ₺ fazla ödendi"},
      {kMin, kMax,
       "Kurye 92.233.720.368.547.758,08 ₺ fazla nakit teslim etti · 92.233.720.368.547.758,07 ₺ hak edişi var"},
      {0, kMin, "Kuryeye 92.233.720.368.547.758,08 ₺ fazla ödendi"},
      {-1, kMax, "Kurye 0,01 ₺ fazla nakit teslim etti · 92.233.720.368.547.758,07 ₺ hak edişi var"},
      {kMax, 0, "Kuryede 92.233.720.368.547.758,07 ₺ nakit var · Kurye size 92.233.720.368.547.758,07 ₺ verecek."},
      {0, kMin + 1,
       "Kuryeye 92.233.720.368.547.758,07 ₺ fazla ödendi · Kurye size 92.233.720.368.547.758,07 ₺ verecek."},
      {kMin, kMin,
       "Kurye 92.233.720.368.547.758,08 ₺ fazla nakit teslim etti · Kuryeye 92.233.720.368.547.758,08 ₺ "
       "fazla ödendi · Netleşirse hesap kapanır."},
  };
  for (const Sentence& c : sentences)
    EXPECT_EQ(courierSettlementSentence(c.cash, c.pay), QString::fromUtf8(c.expected)) << c.cash << "/" << c.pay;

  // The net would be -2 - 9223372036854775807, one below the smallest 64-bit value.
  auto figures = courierStatementSentence(
      json::parse(R"({"detail":{"cash":{"closingKurus":9223372036854775807},"pay":{"closingKurus":-2}}})"));
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->netKurus, kurus::Amount()) << "pay minus cash does not fit";

  // The courier equation: a figure beyond the range, a negation and a sum that do not fit.
  auto eq = courierSettlementLines(json::parse(
      R"({"cash":{"openingKurus":-9223372036854775808,"collectedKurus":18446744073709551615,
                  "toRestaurantKurus":-9223372036854775808,"closingKurus":9223372036854775807},
          "pay":{"openingKurus":0,"earningKurus":1,"paidKurus":-9223372036854775807,"closingKurus":-9223372036854775808}})"));
  struct Line {
    const QList<SettlementLine>* lines;
    const char* key;
    kurus::Amount amount;
  };
  // COLLECTED is larger than the range, and TO_RESTAURANT is empty because the opposite of kMin
  // does not fit. PAID fits, as -(-kMax) is kMax, but 0 + 1 + kMax overflows and takes the pay
  // correction with it. The absent HANDED_OVER is a plain 0.
  const Line lines[] = {
      {&eq.cash, "OPENING", kMin},  {&eq.cash, "COLLECTED", std::nullopt},  {&eq.cash, "TO_RESTAURANT", std::nullopt},
      {&eq.cash, "HANDED_OVER", 0}, {&eq.cash, "CORRECTION", std::nullopt}, {&eq.cash, "CLOSING", kMax},
      {&eq.pay, "PAID", kMax},      {&eq.pay, "CORRECTION", std::nullopt},
  };
  for (const Line& l : lines) {
    const auto found = std::find_if(l.lines->begin(), l.lines->end(), [&](const auto& x) { return x.key == l.key; });
    ASSERT_NE(found, l.lines->end()) << l.key;
    EXPECT_EQ(found->amountKurus, l.amount) << l.key;
  }
  EXPECT_EQ(eq.net.amountKurus, kurus::Amount()) << "pay closing minus cash closing does not fit";

  auto restaurant = restaurantSettlementLines(json::parse(
      R"({"openingBalanceKurus":0,"cashCollectedKurus":9223372036854775807,"posCollectedKurus":1,
          "cashFromCourierKurus":-9223372036854775808,"receivedKurus":-9223372036854775808,"sentKurus":1,
          "closingBalanceKurus":5})"));
  // Collecting the empty keys also proves that the other lines hold amounts. COLLECTED is kMax +
  // 1, CASH_FROM_COURIER the opposite of kMin and PAYMENTS kMin - 1; the correction depends on
  // them and is empty too.
  QStringList noValue;
  for (const auto& l : restaurant)
    if (!l.amountKurus) noValue << l.key;
  EXPECT_EQ(noValue, (QStringList{"COLLECTED", "CASH_FROM_COURIER", "CORRECTION", "PAYMENTS"}));
  EXPECT_EQ(restaurant[0].amountKurus, 0);
  EXPECT_EQ(restaurant[6].amountKurus, 5);
}

TEST(StatementWords, CentreIncome) {
  EXPECT_EQ(centerPeriodWord("ALL"), QStringLiteral("Bugüne kadar"));
  EXPECT_EQ(centerPeriodWord("NEXT_YEAR"), QStringLiteral("Seçilen tarihlerde"));
  // An override replaces the built-in word of its key, and a known period without one keeps its
  // own word. A period known to neither takes the CUSTOM entry, here a number written out as text.
  const json::object overrides = json::parse(R"({"TODAY":"Bu gün","CUSTOM":7})").as_object();
  EXPECT_EQ(centerPeriodWord("TODAY", overrides), QStringLiteral("Bu gün"));
  EXPECT_EQ(centerPeriodWord("YESTERDAY", overrides), QStringLiteral("Dün"));
  EXPECT_EQ(centerPeriodWord("NEXT_YEAR", overrides), QStringLiteral("7"));

  EXPECT_EQ(centerIncomeSentence(
                json::parse(R"({"feeKurus":150000,"courierPayKurus":100000,"marginKurus":50000,"deliveryCount":12})"),
                "THIS_MONTH"),
            QStringLiteral("Bu ay 12 teslimattan 1.500,00 ₺ hizmet bedeli kazandınız; kuryelere 1.000,00 ₺ hak ediş "
                           "yazıldı; size 500,00 ₺ kaldı."));
  // No fee and no pay give the short sentence, even with a margin of 900 in the totals. Without
  // deliveryCount, as in the next call, the delivery clause is left out.
  EXPECT_EQ(centerIncomeSentence(json::parse(R"({"feeKurus":0,"courierPayKurus":0,"marginKurus":900})"), "TODAY"),
            QStringLiteral("Bugün hizmet bedeli ve hak ediş yok."));
  EXPECT_EQ(centerIncomeSentence(json::parse(R"({"feeKurus":1000,"courierPayKurus":1000,"marginKurus":0})"), "TODAY"),
            QStringLiteral(
                "Bugün 10,00 ₺ hizmet bedeli kazandınız; kuryelere 10,00 ₺ hak ediş yazıldı; size bir şey kalmadı."));
  EXPECT_EQ(
      centerIncomeSentence(
          json::parse(R"({"feeKurus":1000,"courierPayKurus":3000,"marginKurus":-2000,"deliveryCount":1})"), "ALL"),
      QStringLiteral("Bugüne kadar 1 teslimattan 10,00 ₺ hizmet bedeli kazandınız; kuryelere 30,00 ₺ hak ediş yazıldı; "
                     "hak ediş hizmet bedelinden 20,00 ₺ fazla."));
}

// A figure the service sends beyond the 64-bit range is no value, never 0: the sentences
// leave its clause out, or read "—" where nothing else is left or the figure is written.
TEST(StatementWords, FiguresBeyondTheRangeAreNoValueNeverZero) {
  const kurus::Amount none;
  struct Direct {
    kurus::Amount cash, pay;
    const char* expected;
  };
  // An empty side beside a 0 reads "—", not "Hesap kapalı", since an account cannot be called
  // closed while one side is unknown. A known side other than 0 keeps its clause, without an
  // outcome.
  const Direct direct[] = {
      {none, none, "—"},
      {none, 0, "—"},
      {0, none, "—"},
      {none, 500, "5,00 ₺ hak edişi var"},
      {2500, none, "Kuryede 25,00 ₺ nakit var"},
      {none, -700, "Kuryeye 7,00 ₺ fazla ödendi"},
  };
  for (const Direct& c : direct)
    EXPECT_EQ(courierSettlementSentence(c.cash, c.pay), QString::fromUtf8(c.expected)) << c.expected;
  EXPECT_EQ(restaurantRowSentence(none), QStringLiteral("—"));
  EXPECT_EQ(restaurantSettlementSentence(none), QStringLiteral("—"));

  const char* ended = R"("range":{"to":"2026-03-01T00:00:00Z"},"generatedAt":"2026-03-02T00:00:00Z")";
  struct Courier {
    std::string row;
    kurus::Amount cash, pay;
    const char* sentence;
  };
  // 9223372036854775808 is one above the largest 64-bit value, and 1e19 and -1e300 are
  // floating-point numbers outside the range. The first two rows have an ended range and read the
  // live account; the third has no range and uses the closing figures.
  const Courier couriers[] = {
      {std::string("{") + ended + R"(,"detail":{"account":{"cashKurus":9223372036854775808,"payKurus":0}}})", none, 0,
       "Bugün: —"},
      {std::string("{") + ended + R"(,"detail":{"account":{"cashKurus":100,"payKurus":-1e300}}})", 100, none,
       "Bugün: Kuryede 1,00 ₺ nakit var"},
      {R"({"detail":{"cash":{"closingKurus":1e19},"pay":{"closingKurus":300}}})", none, 300, "3,00 ₺ hak edişi var"},
  };
  for (const Courier& c : couriers) {
    const auto figures = courierStatementSentence(json::parse(c.row));
    ASSERT_TRUE(figures) << c.row;
    EXPECT_EQ(figures->cashKurus, c.cash) << c.row;
    EXPECT_EQ(figures->payKurus, c.pay) << c.row;
    EXPECT_EQ(figures->netKurus, none) << c.row;
    EXPECT_EQ(figures->sentence, QString::fromUtf8(c.sentence)) << c.row;
  }

  struct Restaurant {
    std::string statement;
    const char* sentence;
  };
  // A balance that is a number but too large still counts as live: "Bugün: " stays and the figure
  // becomes "—".
  const Restaurant restaurants[] = {
      {std::string("{") + ended + R"(,"account":{"balanceKurus":9223372036854775808}})", "Bugün: —"},
      {R"({"totals":{"closingBalanceKurus":-1e300}})", "—"},
  };
  for (const Restaurant& c : restaurants) {
    const auto figures = restaurantStatementSentence(json::parse(c.statement));
    EXPECT_EQ(figures.balanceKurus, none) << c.statement;
    EXPECT_EQ(figures.sentence, QString::fromUtf8(c.sentence)) << c.statement;
  }

  struct Income {
    const char* totals;
    const char* sentence;
  };
  // A margin out of range takes its own clause away, while a fee out of range keeps its clause and
  // is written as "—" in place.
  const Income incomes[] = {
      {R"({"feeKurus":1000,"courierPayKurus":500,"marginKurus":1e19})",
       "Bugün 10,00 ₺ hizmet bedeli kazandınız; kuryelere 5,00 ₺ hak ediş yazıldı."},
      {R"({"feeKurus":18446744073709551615,"courierPayKurus":500,"marginKurus":500})",
       "Bugün — hizmet bedeli kazandınız; kuryelere 5,00 ₺ hak ediş yazıldı; size 5,00 ₺ kaldı."},
  };
  for (const Income& c : incomes)
    EXPECT_EQ(centerIncomeSentence(json::parse(c.totals), "TODAY"), QString::fromUtf8(c.sentence)) << c.totals;
}
