/*
 * Checks the wording and request building of the sales report: day and range texts, label tables,
 * filter options, payment sums, the query and the export body. The functions are called directly
 * with small inputs, without a screen or a service. What they share is the contracts document,
 * from which the label and order tables are read at each call; a test that needs other tables sets
 * them midway, and the calls after that line see the new ones. Filters go through one struct into
 * both the query and the export body, so the tests compare the two side by side.
 */
#include "core/contracts.h"
#include "features/accounts/sales_words.h"

#include <gtest/gtest.h>

namespace {

namespace json = boost::json;

// Each test starts and ends with an empty input-schema document.
class SalesWords : public ::testing::Test {
 protected:
  void SetUp() override { Contracts::setDocument(json::object{}); }
  void TearDown() override { Contracts::setDocument(json::object{}); }
  // Replaces the whole document by one that has just the "sales" section, so nothing of an earlier
  // table is left over.
  static void salesTable(const char* text) { Contracts::setDocument(json::object{{"sales", json::parse(text)}}); }
};

TEST_F(SalesWords, DaysAndMoneyPeriods) {
  EXPECT_EQ(sales::_isoDay(QDate(2025, 1, 1)), QStringLiteral("2025-01-01"));
  EXPECT_EQ(sales::dottedDay(QStringLiteral("2024-03-05")), QStringLiteral("05.03.2024"));
  EXPECT_EQ(sales::dottedDay(QStringLiteral("toplam")), QStringLiteral("toplam"));
  // A real day gets its weekday. A key that is no day, such as 30 February, comes back unchanged
  // instead of rolling over into March.
  const std::vector<std::pair<QString, QString>> labels{
      {QStringLiteral("2024-03-05"), QStringLiteral("05.03.2024 Salı")},
      {QStringLiteral("2024-03-10"), QStringLiteral("10.03.2024 Pazar")},
      {QString(), QString()},
      {QStringLiteral("toplam"), QStringLiteral("toplam")},
      {QStringLiteral("2024-02-30"), QStringLiteral("2024-02-30")},
  };
  for (const auto& [key, want] : labels) EXPECT_EQ(sales::salesDayLabel(key), want) << key.toStdString();

  // A business day runs from 04:00 to 04:00, so the text ends on the day after the last key:
  // 31.12.2024 alone ends on 01.01.2025, and 29.02.2024 ends on 01.03.2024.
  EXPECT_EQ(sales::salesRangeText(QStringLiteral("2024-12-31"), QStringLiteral("2024-12-31")),
            QStringLiteral("31.12.2024 Salı 04:00 – 01.01.2025 04:00"));
  EXPECT_EQ(sales::salesRangeText(QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29")),
            QStringLiteral("01.02.2024 Perşembe 04:00 – 01.03.2024 04:00"));
  EXPECT_EQ(sales::salesRangeText(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")),
            QStringLiteral("01.03.2024 Cuma 04:00 – 01.04.2024 04:00"));
  EXPECT_EQ(sales::salesRangeText(QStringLiteral("2024-03-01"), QStringLiteral("son-gun")),
            QStringLiteral("01.03.2024 Cuma 04:00 – gun.son 04:00"))
      << "a last key that is not a day is written dotted, without a day added";
}

TEST_F(SalesWords, ExtraLineLeavesOutEmptyAndNegativeCounts) {
  EXPECT_EQ(sales::salesExtraLine(json::parse(R"({"cancelledCount":3,"cancelledKurus":24500,"rejectedCount":1,
                                                 "returnedCount":2,"pendingCount":12345})")),
            QStringLiteral("İptal: 3 sipariş · 245,00 ₺ · Reddedilen: 1 · İade: 2 · Onay bekleyen: 12345"));
  EXPECT_EQ(sales::salesExtraLine(json::parse(R"({"cancelledCount":0,"rejectedCount":-2,"returnedCount":0})")), QString());
  EXPECT_EQ(sales::salesExtraLine(json::value()), QString());
  // A count that arrives as text is read as the number it holds.
  EXPECT_EQ(sales::salesExtraLine(json::parse(R"({"returnedCount":"2"})")), QStringLiteral("İade: 2"));
}

TEST_F(SalesWords, LabelTablesFromTheDocumentReplaceTheBuiltInOnesWhole) {
  // The document is still empty here, so these labels come from the built-in tables; a code they
  // do not know falls back to "Diğer".
  EXPECT_EQ(sales::salesSourceLabel(QStringLiteral("UBER_EATS")), QStringLiteral("Trendyol Go"));
  EXPECT_EQ(sales::salesSourceLabel(QStringLiteral("XYZ")), QStringLiteral("Diğer"));
  EXPECT_EQ(sales::salesPaymentLabel(QStringLiteral("POS")), QStringLiteral("Kapıda Kart"));
  EXPECT_EQ(sales::salesPaymentKinds(), (QStringList{"ONLINE", "CASH", "POS", "NONE"}));

  salesTable(R"({"SALES_SOURCE_LABELS":{"MANUAL":"Telefon"},"SALES_PAYMENT_LABELS":{},
                 "SALES_PAYMENT_KINDS":[],"SALES_OUTCOME_LABELS":{"OPEN":null}})");
  EXPECT_EQ(sales::salesSourceLabel(QStringLiteral("MANUAL")), QStringLiteral("Telefon"));
  // The new table has only MANUAL, so a source the built-in table knows becomes "Diğer": the two
  // tables are not merged.
  EXPECT_EQ(sales::salesSourceLabel(QStringLiteral("GETIR_YEMEK")), QStringLiteral("Diğer"));
  EXPECT_EQ(sales::salesPaymentLabel(QStringLiteral("CASH")), QStringLiteral("Kapıda Nakit")) << "an empty map keeps the built-in one";
  EXPECT_TRUE(sales::salesPaymentKinds().isEmpty()) << "an empty list leaves the payment filter without options";
  // The key is there with a null label, so the lookup gives an empty text and not the "?" default,
  // which is for missing keys.
  EXPECT_EQ(sales::outcomeLabels().value(QStringLiteral("OPEN"), QStringLiteral("?")), QString());
  EXPECT_FALSE(sales::outcomeLabels().contains(QStringLiteral("DELIVERED")));
}

TEST_F(SalesWords, SourceOptionsFollowTheOrderListThenTheRest) {
  // Without a list from the service the options fall back to MANUAL alone.
  EXPECT_EQ(sales::salesSourceOptions(std::nullopt, {}), QStringList{"MANUAL"});
  // Known sources come first in the order of the table, whatever the order of the reply, and
  // YEMEKSEPETI is added because it is chosen although the service did not offer it. The unknown X
  // goes to the end.
  EXPECT_EQ(sales::salesSourceOptions(QStringList{"GETIR_YEMEK", "MANUAL", "X"}, {"YEMEKSEPETI"}),
            (QStringList{"MANUAL", "YEMEKSEPETI", "GETIR_YEMEK", "X"}));
  // Unknown sources follow in the order they are met, offered before chosen; Z is in both lists
  // and appears once. MANUAL is not added when the service has sent a list.
  EXPECT_EQ(sales::salesSourceOptions(QStringList{"Z", "GETIR_YEMEK"}, {"Y", "Z"}), (QStringList{"GETIR_YEMEK", "Z", "Y"}));
  salesTable(R"({"SALES_SOURCE_ORDER":["X","MANUAL"]})");
  EXPECT_EQ(sales::salesSourceOptions(QStringList{"GETIR_YEMEK", "MANUAL", "X"}, {}),
            (QStringList{"X", "MANUAL", "GETIR_YEMEK"}));
}

TEST_F(SalesWords, ChipLabelsAndPaymentAmounts) {
  const auto label = [](const QString& c) { return sales::salesPaymentLabel(c); };
  EXPECT_EQ(sales::salesChipLabel(QStringLiteral("Platform"), {}, label), QStringLiteral("Platform: Tümü"));
  EXPECT_EQ(sales::salesChipLabel(QStringLiteral("Ödeme"), {"ONLINE"}, label), QStringLiteral("Ödeme: Online"));
  EXPECT_EQ(sales::salesChipLabel(QStringLiteral("Platform"), {"A", "B"}, label), QStringLiteral("Platform: 2 seçili"));
  const auto breakdown = json::parse(R"([{"kind":"CASH","amountKurus":100},{"kind":"CASH","amountKurus":900},7,
                                         {"kind":"POS","amountKurus":"250"}])");
  // The first entry of a kind counts: 100, neither 900 nor the sum of 1000. The bare 7 in the list
  // is passed over, and an amount written as text is still read.
  EXPECT_EQ(sales::paymentAmount(breakdown, QStringLiteral("CASH")), 100);
  EXPECT_EQ(sales::paymentAmount(breakdown, QStringLiteral("POS")), 250);
  EXPECT_EQ(sales::paymentAmount(breakdown, QStringLiteral("ONLINE")), 0);
  EXPECT_EQ(sales::paymentAmount(json::value(), QStringLiteral("CASH")), 0);
}

TEST_F(SalesWords, QueryAndExportBodyKeepTheirOrderAndEncoding) {
  sales::SalesFilters f;
  f.period = QStringLiteral("CUSTOM");
  f.range = forms::DateRange{QDate(2024, 3, 1), QDate(2024, 3, 5)};
  f.restaurantId = QStringLiteral("r1");
  f.sources = {"GETIR_YEMEK", "MANUAL"};
  f.payments = {"CASH", "POS"};
  EXPECT_EQ(sales::salesQuery(f, 0), QStringLiteral("period=CUSTOM&from=2024-03-01&to=2024-03-05&restaurantId=r1&"
                                                    "sources=GETIR_YEMEK,MANUAL&payments=CASH,POS&limit=100&offset=0"));
  // Equality of JSON objects ignores the order of their keys, so the order is checked separately
  // below on the first 33 characters of the written text.
  EXPECT_EQ(json::value(sales::salesExportBody(f)),
            json::parse(R"({"kind":"SALES","period":"CUSTOM","from":"2024-03-01","to":"2024-03-05","id":"r1",
                            "sources":["GETIR_YEMEK","MANUAL"],"payments":["CASH","POS"]})"));
  EXPECT_EQ(json::serialize(sales::salesExportBody(f)).substr(0, 33), R"({"kind":"SALES","period":"CUSTOM")");

  sales::SalesFilters month;
  month.period = QStringLiteral("THIS_MONTH");
  month.range = f.range;  // kept, but not sent for another period
  month.restaurantId = QStringLiteral("r 1&x=y");
  month.sources = {"A&B"};
  // Each value is percent-encoded by itself while the commas between values stay plain, so "&" and
  // "=" inside an id cannot split the query. The export body carries the same id unencoded, under
  // "id".
  EXPECT_EQ(sales::salesQuery(month, 200),
            QStringLiteral("period=THIS_MONTH&restaurantId=r%201%26x%3Dy&sources=A%26B&limit=100&offset=200"));
  EXPECT_EQ(json::value(sales::salesExportBody(month)),
            json::parse(R"({"kind":"SALES","period":"THIS_MONTH","id":"r 1&x=y","sources":["A&B"]})"));
}

TEST_F(SalesWords, RangeErrorAllowsAYearCountingBothEnds) {
  const QString custom = QStringLiteral("CUSTOM");
  // 2024 is a leap year, so its first to last day make 366 days counting both ends, which is still
  // allowed; one more day is refused. For another period than CUSTOM the range is not looked at.
  EXPECT_EQ(sales::salesRangeError(custom, forms::DateRange{QDate(2024, 1, 1), QDate(2024, 12, 31)}), std::nullopt);
  EXPECT_EQ(sales::salesRangeError(custom, forms::DateRange{QDate(2024, 1, 1), QDate(2025, 1, 1)}),
            QStringLiteral("En fazla 1 yıl seçebilirsiniz."));
  EXPECT_EQ(sales::salesRangeError(QStringLiteral("TODAY"), forms::DateRange{QDate(2024, 1, 1), QDate(2025, 1, 1)}),
            std::nullopt);
  EXPECT_EQ(sales::salesRangeError(custom, std::nullopt), std::nullopt);
}

}  // namespace
