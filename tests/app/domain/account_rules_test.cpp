// The money account rules: warnings and entries of the two money dialogs, the account
// totals of the statement lists, the labels of the service-fee statement and movements,
// and the layout widths the account details share.

#include "domain/account_rules.h"

#include "support/money_figures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <boost/json.hpp>

namespace json = boost::json;

namespace {

TEST(MoneyEntries, AmountsBelowOneKurusAndUnreadableTextGiveNoAmount) {
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases{
      {"12,5", 1250},      {"12.50", 1250},      {"1.234,56", 123456}, {"0,01", 1},
      {"0", std::nullopt}, {"-5", std::nullopt}, {"", std::nullopt},   {"on iki", std::nullopt}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(money_entries::amountOf(QString::fromUtf8(text)), expected) << text;
}

TEST(MoneyEntries, ShortNotesBecomeTheDirectionsSentence) {
  EXPECT_EQ(restaurant_accounts::restaurantPaymentEntry(true, 100, QStringLiteral(" ab ")).note,
            "Restorandan ödeme alındı.");
  EXPECT_EQ(restaurant_accounts::restaurantPaymentEntry(false, 100, QStringLiteral("x")).note,
            "Restorana ödeme yapıldı.");
  EXPECT_EQ(restaurant_accounts::restaurantPaymentEntry(true, 100, QStringLiteral("  abc  ")).note, "abc");
  EXPECT_EQ(courier_accounts::courierMoneyEntry(false, 100, QStringLiteral("ok")).note, "Kuryeye ödeme yapıldı.");
  EXPECT_EQ(courier_accounts::courierMoneyEntry(true, 100, QString()).note, "Kuryeden nakit alındı.");
  const auto entry = courier_accounts::courierMoneyEntry(true, 1250, QStringLiteral("Akşam teslimi"));
  EXPECT_EQ(json::serialize(entry.body()),
            R"({"type":"COURIER_CASH_HANDOVER","amountKurus":1250,"note":"Akşam teslimi"})");
  EXPECT_EQ(restaurant_accounts::restaurantPaymentEntry(false, 5, QStringLiteral("havale")).type,
            "CENTER_SENT_PAYMENT");
}

TEST(MoneyEntries, OnlyIdsThatKeepTheEntryInTheOutboxAreAccepted) {
  for (const char* id : {"rst_001", "cur-7", "ABC123"})
    EXPECT_TRUE(money_entries::accountIdAccepted(QString::fromUtf8(id))) << id;
  for (const char* id : {"", "rst 001", "rst/001", "ç1", "a.b", "..", "x?y"})
    EXPECT_FALSE(money_entries::accountIdAccepted(QString::fromUtf8(id))) << id;
}

TEST(RestaurantPaymentWarning, SaysWhatIsOwedInTheDirectionAndHowMuchMore) {
  using restaurant_accounts::restaurantPaymentWarning;
  EXPECT_EQ(restaurantPaymentWarning(30000, -20000, true),
            "Bu restoranın size ödeyeceği 200,00 ₺; bu tutar ondan 100,00 ₺ fazla.");
  EXPECT_EQ(restaurantPaymentWarning(20000, -20000, true), "");
  EXPECT_EQ(restaurantPaymentWarning(100, 5000, true),
            "Bu restoranın size ödeyeceği bir tutar görünmüyor; bu tutarın tamamı restorana ödeyeceğiniz olarak "
            "yazılır.");
  // Paying a restaurant that owes the centre always warns.
  EXPECT_EQ(restaurantPaymentWarning(1, -5000, false),
            "Bu restorana ödeyeceğiniz bir tutar görünmüyor; bu tutarın tamamı restoranın size ödeyeceği olarak "
            "yazılır.");
  EXPECT_EQ(restaurantPaymentWarning(6000, 5000, false),
            "Bu restorana ödeyeceğiniz 50,00 ₺; bu tutar ondan 10,00 ₺ fazla.");
}

// At the ends of the 64-bit range: a debt too large to negate is more than any amount
// (no warning), and the excess that fits is written out exactly.
TEST(RestaurantPaymentWarning, AtTheLimitsOfTheRange) {
  using restaurant_accounts::restaurantPaymentWarning;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t amount, balance;
    bool received;
    const char* warning;
  } cases[] = {
      {1000, kMin, true, ""},
      {kMax, kMin, true, ""},
      {kMax, kMin + 1, true, ""},
      {kMax, -1, true, "Bu restoranın size ödeyeceği 0,01 ₺; bu tutar ondan 92.233.720.368.547.758,06 ₺ fazla."},
      {kMax, kMax, false, ""},
      {kMax, 1, false, "Bu restorana ödeyeceğiniz 0,01 ₺; bu tutar ondan 92.233.720.368.547.758,06 ₺ fazla."},
      {1, kMin, false,
       "Bu restorana ödeyeceğiniz bir tutar görünmüyor; bu tutarın tamamı restoranın size ödeyeceği olarak "
       "yazılır."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(restaurantPaymentWarning(c.amount, c.balance, c.received), QString::fromUtf8(c.warning))
        << c.amount << " " << c.balance << " " << c.received;
}

TEST(CourierMoneyWarning, CashAndPayAreCheckedOnTheirOwnSide) {
  using courier_accounts::courierMoneyWarning;
  EXPECT_EQ(courierMoneyWarning(15000, 10000, 0, true), "Kuryede 100,00 ₺ nakit var; bu tutar ondan 50,00 ₺ fazla.");
  EXPECT_EQ(courierMoneyWarning(10000, 10000, 0, true), "");
  EXPECT_EQ(courierMoneyWarning(100, 0, 999999, true),
            "Kuryede nakit görünmüyor; bu tutarın tamamı fazla teslim olarak yazılır.");
  EXPECT_EQ(courierMoneyWarning(1000, 999999, 0, false),
            "Kuryenin ödenecek hak edişi yok; bu tutarın tamamı fazla ödeme olarak yazılır.");
  EXPECT_EQ(courierMoneyWarning(9000, 0, 8000, false), "Kuryenin 80,00 ₺ hak edişi var; bu tutar ondan 10,00 ₺ fazla.");
}

TEST(RestaurantAccountTotals, SumsTheRowsWhenTheServiceGivesNoTotals) {
  const json::value rows = json::parse(R"({"rows":[
      {"account":{"balanceKurus":-5000,"overdue":true}},
      {"account":{"balanceKurus":3000}},
      {"account":{"balanceKurus":"-2000"}},
      {"account":{"balanceKurus":0,"overdue":true}},
      {"closingBalanceKurus":777}]})");
  const json::object expected{{"receivableCount", 2},    {"receivableKurus", 7000}, {"payableCount", 1},
                              {"payableKurus", 3000},    {"overdueCount", 1},       {"overdueReceivableKurus", 5000},
                              {"overduePayableKurus", 0}};
  EXPECT_EQ(restaurant_accounts::restaurantAccountTotals(rows), expected);
  // An empty accountTotals object counts as missing; a filled one is taken as sent.
  json::value withEmpty = rows;
  withEmpty.as_object()["accountTotals"] = json::object{};
  EXPECT_EQ(restaurant_accounts::restaurantAccountTotals(withEmpty), expected);
  json::value given = rows;
  given.as_object()["accountTotals"] = json::object{{"receivableCount", 9}};
  EXPECT_EQ(restaurant_accounts::restaurantAccountTotals(given), (json::object{{"receivableCount", 9}}));
  // A row without an account shows its closing balance.
  EXPECT_EQ(restaurant_accounts::rowAccount(rows.at("rows").at(4)), (json::object{{"balanceKurus", 777}}));
}

TEST(CourierAccountTotals, CountsOnlyPositiveCashAndPay) {
  const json::value statement = json::parse(R"({"rows":[
      {"detail":{"account":{"cashKurus":15000,"payKurus":0}}},
      {"detail":{"account":{"cashKurus":-2000,"payKurus":8000}}},
      {"detail":{"account":{},"cash":{"closingKurus":0},"pay":{"closingKurus":-500}}}]})");
  EXPECT_EQ(courier_accounts::courierAccountTotals(statement),
            (json::object{{"cashCount", 1}, {"cashKurus", 15000}, {"payableCount", 1}, {"payableKurus", 8000}}));
  const json::value fromClosing =
      json::parse(R"({"detail":{"account":{},"cash":{"closingKurus":300},"pay":{"closingKurus":40}}})");
  EXPECT_EQ(courier_accounts::courierAccountNow(fromClosing), (courier_accounts::CashAndPay{300, 40}));
  // The money dialog gets the custody when the account is empty, and no pay.
  const json::value custody = json::parse(R"({"detail":{"account":{},"custodyKurus":4200}})");
  EXPECT_EQ(courier_accounts::moneyFigures(custody), (courier_accounts::CashAndPay{4200, 0}));
}

// A sum of the rows that does not fit in 64 bits is null, which the lists show as no
// value; the counts and the sums that fit stay as they are.
TEST(AccountTotals, ASumBeyondTheRangeIsNull) {
  const json::value restaurants = json::parse(R"({"rows":[
      {"account":{"balanceKurus":9223372036854775807,"overdue":true}},
      {"account":{"balanceKurus":1,"overdue":true}},
      {"account":{"balanceKurus":-9223372036854775808}},
      {"account":{"balanceKurus":-2}}]})");
  EXPECT_EQ(restaurant_accounts::restaurantAccountTotals(restaurants),
            (json::object{{"receivableCount", 2},
                          {"receivableKurus", nullptr},
                          {"payableCount", 2},
                          {"payableKurus", nullptr},
                          {"overdueCount", 2},
                          {"overdueReceivableKurus", 0},
                          {"overduePayableKurus", nullptr}}));
  const json::value couriers = json::parse(R"({"rows":[
      {"detail":{"account":{"cashKurus":9223372036854775807,"payKurus":5}}},
      {"detail":{"account":{"cashKurus":1,"payKurus":7}}}]})");
  EXPECT_EQ(courier_accounts::courierAccountTotals(couriers),
            (json::object{{"cashCount", 2}, {"cashKurus", nullptr}, {"payableCount", 2}, {"payableKurus", 12}}));
}

// A figure the service sends beyond the 64-bit range is no value, never 0: a courier's
// cash or pay reads as none, and every sum a row with such a figure is part of is null
// (a restaurant balance of no value has no side, so both of its sums are). Counts take
// only the figures that are known.
TEST(AccountTotals, AFigureBeyondTheRangeIsNoValueNeverZero) {
  using courier_accounts::CashAndPay;
  const kurus::Amount none;
  struct Courier {
    const char* row;
    CashAndPay now;
    CashAndPay money;
  };
  const Courier couriers[] = {
      {R"({"detail":{"account":{"cashKurus":9223372036854775808,"payKurus":300}}})", {none, 300}, {none, 300}},
      {R"({"detail":{"account":{"cashKurus":-5,"payKurus":-1e300}}})", {-5, none}, {-5, none}},
      {R"({"detail":{"account":{},"cash":{"closingKurus":1e19},"pay":{"closingKurus":40}}})", {none, 40}, {0, 0}},
      {R"({"detail":{"account":{},"custodyKurus":18446744073709551615}})", {0, 0}, {none, 0}},
  };
  for (const Courier& c : couriers) {
    const json::value row = json::parse(c.row);
    EXPECT_EQ(courier_accounts::courierAccountNow(row), c.now) << c.row;
    EXPECT_EQ(courier_accounts::moneyFigures(row), c.money) << c.row;
  }

  struct Totals {
    const char* statement;
    json::object expected;
  };
  const Totals totals[] = {
      {R"({"rows":[{"detail":{"account":{"cashKurus":9223372036854775808,"payKurus":300}}},
                   {"detail":{"account":{"cashKurus":100,"payKurus":200}}}]})",
       {{"cashCount", 1}, {"cashKurus", nullptr}, {"payableCount", 2}, {"payableKurus", 500}}},
      {R"({"rows":[{"detail":{"account":{"cashKurus":100,"payKurus":-1e300}}}]})",
       {{"cashCount", 1}, {"cashKurus", 100}, {"payableCount", 0}, {"payableKurus", nullptr}}},
      {R"({"rows":[{"account":{"balanceKurus":9223372036854775808}},{"account":{"balanceKurus":-700,"overdue":true}}]})",
       {{"receivableCount", 1},
        {"receivableKurus", nullptr},
        {"payableCount", 0},
        {"payableKurus", nullptr},
        {"overdueCount", 1},
        {"overdueReceivableKurus", 700},
        {"overduePayableKurus", 0}}},
      {R"({"rows":[{"account":{"balanceKurus":-1e300,"overdue":true}},{"account":{"balanceKurus":300}}]})",
       {{"receivableCount", 0},
        {"receivableKurus", nullptr},
        {"payableCount", 1},
        {"payableKurus", nullptr},
        {"overdueCount", 0},
        {"overdueReceivableKurus", nullptr},
        {"overduePayableKurus", nullptr}}},
  };
  for (const Totals& c : totals) {
    const json::value statement = json::parse(c.statement);
    const json::object got = statement.at("rows").at(0).as_object().contains("detail")
                                 ? courier_accounts::courierAccountTotals(statement)
                                 : restaurant_accounts::restaurantAccountTotals(statement);
    EXPECT_EQ(got, c.expected) << c.statement;
  }

  // A row without an account keeps its closing balance as it came, so it stays no value.
  const json::value closing = json::parse(R"({"closingBalanceKurus":9223372036854775808})");
  EXPECT_EQ(kurus::of(restaurant_accounts::rowAccount(closing).at("balanceKurus")), none);
  EXPECT_EQ(restaurant_accounts::serviceFeeTariffText(json::parse(R"({"deliveryFeeKurus":1e19})")), "Paket başı —");
}

// A figure stored in a form that cannot be read (a text that is not whole digits, a
// boolean, an object, a list, beyond 64 bits as a number or as a text) is no value in every
// rule, never 0: a restaurant balance of no value has no side and makes its sums none, a
// courier's cash or pay is none, a row without an account keeps its closing balance as it
// came, and a tariff's fee is "—".
TEST(AccountTotals, AFigureThatCannotBeReadIsNoValueNeverZero) {
  using courier_accounts::CashAndPay;
  const kurus::Amount none;
  std::vector<std::string> figures{"{}"};
  for (const char* f : velmora::test::kUnreadableMoneyFigures) figures.emplace_back(f);
  for (const std::string& f : figures) {
    SCOPED_TRACE(f);
    const json::value restaurants = json::parse(R"({"rows":[{"account":{"balanceKurus":)" + f +
                                                R"(,"overdue":true}},{"account":{"balanceKurus":-700}}]})");
    EXPECT_EQ(restaurant_accounts::restaurantAccountTotals(restaurants),
              (json::object{{"receivableCount", 1},
                            {"receivableKurus", nullptr},
                            {"payableCount", 0},
                            {"payableKurus", nullptr},
                            {"overdueCount", 0},
                            {"overdueReceivableKurus", nullptr},
                            {"overduePayableKurus", nullptr}}));
    const json::value closing = json::parse(R"({"closingBalanceKurus":)" + f + "}");
    EXPECT_EQ(kurus::of(restaurant_accounts::rowAccount(closing).at("balanceKurus")), none);
    EXPECT_EQ(restaurant_accounts::statedBalance(json::parse(R"({"balanceKurus":)" + f + "}")), none);

    const json::value courier = json::parse(R"({"detail":{"account":{"cashKurus":)" + f + R"(,"payKurus":25178}}})");
    EXPECT_EQ(courier_accounts::courierAccountNow(courier), (CashAndPay{none, 25178}));
    EXPECT_EQ(courier_accounts::moneyFigures(courier), (CashAndPay{none, 25178}));
    EXPECT_EQ(courier_accounts::courierAccountTotals(json::parse(R"({"rows":[)" + json::serialize(courier) + "]}")),
              (json::object{{"cashCount", 0}, {"cashKurus", nullptr}, {"payableCount", 1}, {"payableKurus", 25178}}));
    EXPECT_EQ(restaurant_accounts::serviceFeeTariffText(
                  json::parse(R"({"distanceBands":[{"upToMeters":3000,"feeKurus":)" + f + "}]}")),
              "3 km'ye kadar —");
  }
  // The balance a record states: none when it states none, a text of digits as its number.
  EXPECT_EQ(restaurant_accounts::statedBalance(json::parse(R"({"balanceKurus":null})")), none);
  EXPECT_EQ(restaurant_accounts::statedBalance(json::parse(R"({})")), none);
  EXPECT_EQ(restaurant_accounts::statedBalance(json::parse(R"({"balanceKurus":"-12000"})")), -12000);
  EXPECT_EQ(restaurant_accounts::statedBalance(json::parse(R"({"balanceKurus":0})")), 0);
  EXPECT_EQ(
      kurus::of(restaurant_accounts::rowAccount(json::parse(R"({"closingBalanceKurus":"-700"})")).at("balanceKurus")),
      -700);
}

// A stored figure of the wrong type (a boolean, an object, a list, a text that is not whole
// digits) is unreadable as one beyond the range is: it is no value in every sum it could be
// part of and in the texts, never a made-up 0 that reads as a closed account or a free band.
TEST(AccountTotals, AFigureOfTheWrongTypeIsNoValueNeverZero) {
  const json::object noSides{{"receivableCount", 1},    {"receivableKurus", nullptr}, {"payableCount", 0},
                             {"payableKurus", nullptr}, {"overdueCount", 0},          {"overdueReceivableKurus", 0},
                             {"overduePayableKurus", 0}};
  for (const char* balance : {"true", "{}", "[5]", "\"12,5\"", "\"abc\""}) {
    const std::string statement =
        std::string(R"({"rows":[{"account":{"balanceKurus":)") + balance + R"(}},{"account":{"balanceKurus":-700}}]})";
    EXPECT_EQ(restaurant_accounts::restaurantAccountTotals(json::parse(statement)), noSides) << balance;
    // A row without an account keeps its closing balance as it came: unreadable, not 0.
    const json::value row = json::parse(std::string(R"({"closingBalanceKurus":)") + balance + "}");
    EXPECT_EQ(kurus::of(restaurant_accounts::rowAccount(row).at("balanceKurus")), std::nullopt) << balance;
  }
  EXPECT_EQ(restaurant_accounts::serviceFeeTariffText(json::parse(
                R"({"distanceBands":[{"upToMeters":3000,"feeKurus":true},{"upToMeters":"5,5","feeKurus":"6000"}]})")),
            "3 km'ye kadar — · — km'ye kadar 60,00 ₺");
}

TEST(ServiceFees, TariffAndDistanceTexts) {
  EXPECT_EQ(restaurant_accounts::serviceFeeTariffText(json::parse(
                R"({"distanceBands":[{"upToMeters":3000,"feeKurus":4500},{"upToMeters":5500,"feeKurus":6000}]})")),
            "3 km'ye kadar 45,00 ₺ · 5,5 km'ye kadar 60,00 ₺");
  EXPECT_EQ(restaurant_accounts::serviceFeeTariffText(json::parse(R"({"deliveryFeeKurus":5000})")),
            "Paket başı 50,00 ₺");
  EXPECT_EQ(restaurant_accounts::_distance(json::parse(R"({"routeMeters":1234})")), "1,2 km");
  EXPECT_EQ(restaurant_accounts::_distance(json::parse(R"({"routeMeters":0,"bandLabel":"0–3 km"})")), "0–3 km");
  EXPECT_EQ(restaurant_accounts::_distance(json::parse(R"({})")), "—");
}

TEST(Labels, Movements) {
  EXPECT_EQ(restaurant_accounts::restaurantMovementLabel(QStringLiteral("Para Verildi")), "Restorana yapılan ödeme");
  EXPECT_EQ(restaurant_accounts::restaurantMovementLabel(QStringLiteral("Para Alındı")), "Restorandan alınan ödeme");
  EXPECT_EQ(restaurant_accounts::restaurantMovementLabel(QStringLiteral("Düzeltme")), "Düzeltme");
  EXPECT_EQ(courier_accounts::courierMovementLabel(QStringLiteral("Kuryeye Ödeme")), "Kuryeye yapılan ödeme");
  EXPECT_EQ(courier_accounts::courierMovementLabel(QStringLiteral("Kuryeden Nakit Alındı")), "Kuryeden alınan nakit");
}

TEST(AccountLayout, CardWidthIsAThirdOfTheDetailUpTo380) {
  EXPECT_EQ(account_layout::cardWidth(900), 306);
  EXPECT_EQ(account_layout::cardWidth(1000), 340);
  EXPECT_EQ(account_layout::cardWidth(1200), 380);
}

}  // namespace
