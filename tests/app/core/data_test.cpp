/*
 * Pins how loosely typed JSON becomes the texts, numbers, money amounts, dates and labels shown to
 * the user. Many tests walk a table of inputs with expected results and stream the input into the
 * failure message, so a failing row names itself. Input mostly goes through the parse helper,
 * because the written form of a number decides its JSON kind and with it the result. Input that
 * can't be read shows up as a fallback value, an empty optional, an empty container or text, or
 * "—". The tests share no mutable state and need no order.
 */
#include "core/data.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>
#include <string>

namespace json = boost::json;

namespace {

// Malformed text makes json::parse throw, so a typo in a table row fails the test instead of
// passing for a null value.
json::value parse(const char* text) { return json::parse(text); }

}  // namespace

TEST(DataReaders, TextOfKeepsNumberForms) {
  // The JSON kind of the number shows in the text: 12 parses as an integer and has no fraction,
  // 12.0 parses as a double and keeps its ".0".
  EXPECT_EQ(data::textOf(parse("12")), "12");
  EXPECT_EQ(data::textOf(parse("12.0")), "12.0");
  EXPECT_EQ(data::textOf(parse("12.5")), "12.5");
  EXPECT_EQ(data::textOf(parse("-0.1")), "-0.1");
  EXPECT_EQ(data::textOf(parse("true")), "true");
  EXPECT_EQ(data::textOf(parse("\"  a \"")), "  a ");
  EXPECT_EQ(data::textOf(json::value(nullptr)), "");
  // The fallback replaces null, and is empty when not given. An empty string is a value of its
  // own, so the next line expects "" and not "x".
  EXPECT_EQ(data::textOf(json::value(nullptr), "x"), "x");
  EXPECT_EQ(data::textOf(parse("\"\"") , "x"), "");
  EXPECT_EQ(data::textOf(parse("\"Işık\"")), QStringLiteral("Işık"));
}

// A double is written in decimal with a point and never with an exponent, in the fewest
// digits that read back to the same double; a whole one keeps its ".0".
TEST(DataReaders, TextOfWritesADoubleInDecimalWithAPoint) {
  struct Case {
    double value;
    // A std::string rather than a literal, so that the rows with hundreds of zeros can be put
    // together by concatenation.
    std::string text;
  };
  // 1.5e300 is 15 times 10^299, hence "15" and 299 zeros. 5e-324, which rounds to the smallest
  // subnormal, has its 5 at the 324th decimal place, after 323 zeros. 9007199254740993 is 2^53 + 1
  // and has no double of its own: the literal is already 9007199254740992 before textOf sees it.
  const Case cases[] = {
      {1e21, "1000000000000000000000.0"},
      {1e5, "100000.0"},
      {85.0, "85.0"},
      {1e-7, "0.0000001"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {123.456, "123.456"},
      {0.1, "0.1"},
      {-2.5e-5, "-0.000025"},
      {1.5e300, "15" + std::string(299, '0') + ".0"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {9007199254740993.0, "9007199254740992.0"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  for (const Case& c : cases) {
    const QString text = data::textOf(json::value(c.value));
    EXPECT_EQ(text.toStdString(), c.text) << c.value;
    // "Infinity" contains no letter e, so this check holds for that row as well.
    EXPECT_FALSE(text.contains(QLatin1Char('e'))) << c.value;
    // The comparison is exact, because the text must read back to the same double and not just a
    // near one. -0.0 equals 0.0 here, so the sign of zero is checked by the text comparison alone.
    if (std::isfinite(c.value)) EXPECT_EQ(data::number(json::value(text.toStdString())), c.value) << c.value;
  }
}

TEST(DataReaders, IntegerAndNumber) {
  struct Case { const char* json; std::int64_t expected; };
  // 99 is no row's real value, so it marks refused input. A JSON number loses its fraction toward
  // zero (12.9 gives 12, -12.9 gives -12), but a string must hold a whole number, with blanks
  // around it allowed: "12.5" is refused. 9223372036854775808 is one above the 64-bit signed
  // maximum and must be refused rather than wrap to a negative number.
  const Case cases[] = {
      {"12", 12},
      {"12.0", 12},
      {"12.9", 12},
      {"-12.9", -12},
      {"\"42\"", 42},
      {"\" 42 \"", 42},
      {"\"-7\"", -7},
      {"\"12.5\"", 99},
      {"true", 99},
      {"null", 99},
      {"{}", 99},
      {"[]", 99},
      {"\"\"", 99},
      {"\"4x\"", 99},
      {"1e300", 99},
      {"18446744073709551615", 99},
      {"9223372036854775808", 99},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(data::integer(parse(c.json), 99), c.expected) << c.json;
  // With no fallback given, null reads as 0.
  EXPECT_EQ(data::integer(json::value(nullptr)), 0);

  EXPECT_DOUBLE_EQ(data::number(parse("12")), 12.0);
  EXPECT_DOUBLE_EQ(data::number(parse("\"3.5\"")), 3.5);
  // The point is the one decimal mark here. A comma is refused both as a decimal mark and as
  // grouping, so "1,000" becomes neither 1 nor 1000 but the fallback -1.
  EXPECT_DOUBLE_EQ(data::number(parse("\"3,5\""), -1.0), -1.0);
  EXPECT_DOUBLE_EQ(data::number(parse("\"1,000\""), -1.0), -1.0);
  EXPECT_DOUBLE_EQ(data::number(parse("false"), -1.0), -1.0);
  EXPECT_DOUBLE_EQ(data::number(parse("\"0x10\""), -1.0), -1.0);
}

TEST(DataReaders, ObjAndRowsAreCopies) {
  // rows keeps the elements that are objects and drops 5, "x" and null, so five elements become
  // two.
  json::value source = parse(R"([{"a":1}, 5, {"b":2}, "x", null])");
  json::array list = data::rows(source);
  ASSERT_EQ(list.size(), 2u);
  // Writes into the copy and then reads the source: if the two shared their members, the source
  // would show 99 instead of 1.
  list[0].as_object()["a"] = 99;
  EXPECT_EQ(source.as_array()[0].as_object().at("a").as_int64(), 1);
  // A value of the wrong kind gives an empty container, so callers can loop over the result
  // without checking the kind first.
  EXPECT_TRUE(data::rows(parse("{}")).empty());
  EXPECT_TRUE(data::obj(parse("[1]")).empty());

  // "z" stands before "a" on purpose: a copy that sorted its keys would begin with "a".
  json::value rec = parse(R"({"z":1,"a":2})");
  json::object copy = data::obj(rec);
  copy["z"] = 5;
  EXPECT_EQ(rec.at("z").as_int64(), 1);
  // Member order survives the copy.
  EXPECT_EQ(copy.begin()->key(), "z");
}

// Two ids name one record only when they are equal and not empty: a record without an id
// is never taken for another record without one.
TEST(DataReaders, SameIdNeverMatchesTheEmptyId) {
  EXPECT_TRUE(data::sameId(QStringLiteral("c1"), QStringLiteral("c1")));
  EXPECT_FALSE(data::sameId(QStringLiteral("c1"), QStringLiteral("c2")));
  EXPECT_FALSE(data::sameId(QString(), QString()));
  // Null reads as the empty text, and two empty ids still don't match.
  EXPECT_FALSE(data::sameId(parse("null"), QString()));
  EXPECT_FALSE(data::sameId(parse(R"("")"), QString()));
  EXPECT_TRUE(data::sameId(parse(R"("c1")"), QStringLiteral("c1")));
  // An id that arrives as a number is compared by its text, so 7 matches "7".
  EXPECT_TRUE(data::sameId(parse("7"), QStringLiteral("7")));
}

TEST(DataReaders, Point) {
  // Each coordinate may come as text or as a number, even mixed within one point.
  auto p = data::point(parse(R"({"latitude":"41.01","longitude":28.97})"));
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->latitude, 41.01);
  EXPECT_DOUBLE_EQ(p->longitude, 28.97);
  // The limits belong to the range: latitude 90 and longitude -180 pass, while 90.0001 is refused.
  EXPECT_TRUE(data::point(parse(R"({"latitude":90,"longitude":-180})")));
  EXPECT_FALSE(data::point(parse(R"({"latitude":90.0001,"longitude":0})")));
  EXPECT_FALSE(data::point(parse(R"({"latitude":41})")));
  EXPECT_FALSE(data::point(parse(R"({"latitude":"abc","longitude":1})")));
  // NaN compares false with both limits, so a check that merely asks whether the value lies
  // outside the range would let it through.
  EXPECT_FALSE(data::point(parse(R"({"latitude":"NaN","longitude":1})")));
  EXPECT_FALSE(data::point(parse("null")));

  json::object out = data::pointJson({41.5, 29.0});
  // Boost.JSON writes doubles in exponent form: 41.5 becomes 4.15E1. The whole number 29.0 must
  // stay a double too and not turn into the integer 29.
  EXPECT_EQ(json::serialize(out), R"({"latitude":4.15E1,"longitude":2.9E1})");
  EXPECT_TRUE(out.at("longitude").is_double());
}

TEST(DataMoney, MoneyText) {
  struct Case { const char* json; const char* expected; };
  // Amounts count kuruş, a hundredth of a lira: 1234 is ₺12,34. A fraction of a kuruş is cut off,
  // not rounded, so 12.99 shows as ₺0,12. Null is a zero amount, unlike the unreadable figures
  // below. The last row is the 64-bit minimum, whose magnitude doesn't fit a signed 64-bit
  // integer, so it can't simply be negated before formatting.
  const Case cases[] = {
      {"1234", "₺12,34"},
      {"5", "₺0,05"},
      {"-5000", "-₺50,00"},
      {"null", "₺0,00"},
      {"\"12345\"", "₺123,45"},
      {"12.99", "₺0,12"},
      {"123456789", "₺1.234.567,89"},
      {"-9223372036854775808", "-₺92.233.720.368.547.758,08"},
  };
  for (const Case& c : cases) EXPECT_EQ(data::money(parse(c.json)), QString::fromUtf8(c.expected)) << c.json;
  // A number no kuruş figure can stand for is no value, never a clamped one; so is a figure
  // of the wrong type, never a made-up ₺0,00.
  for (const char* unreadable : {"9223372036854775808", "-1e300", "1e19", "\"abc\"", "\"12,5\"", "true", "[1]"})
    EXPECT_EQ(data::money(parse(unreadable)), QStringLiteral("—")) << unreadable;
}

// The writers share one grouping: moneyKurus puts "₺" and the sign before moneyDigits, and
// the editor's text has no grouping and reads back to the same amount.
TEST(DataMoney, WritersShareOneGroupingAndTheInputReadsBack) {
  struct Case {
    std::int64_t kurus;
    // Carries neither the sign nor "₺", so a caller that shows the bare digits of a negative
    // amount has to show the sign itself.
    const char* digits;
    const char* money;
    const char* input;
  };
  // The row for -150 shows how the three forms differ: "1,50" drops the sign, "-₺1,50" puts it
  // before the currency mark, and "-1,50" keeps the sign but no mark. The two extremes differ in
  // their last digit, 07 against 08.
  const Case cases[] = {
      {0, "0,00", "₺0,00", "0,00"},
      {5, "0,05", "₺0,05", "0,05"},
      {8500, "85,00", "₺85,00", "85,00"},
      {-150, "1,50", "-₺1,50", "-1,50"},
      {123456, "1.234,56", "₺1.234,56", "1234,56"},
      {100000000, "1.000.000,00", "₺1.000.000,00", "1000000,00"},
      {std::numeric_limits<std::int64_t>::max(), "92.233.720.368.547.758,07", "₺92.233.720.368.547.758,07",
       "92233720368547758,07"},
      {std::numeric_limits<std::int64_t>::min(), "92.233.720.368.547.758,08", "-₺92.233.720.368.547.758,08",
       "-92233720368547758,08"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data::moneyDigits(c.kurus), QString::fromUtf8(c.digits)) << c.kurus;
    EXPECT_EQ(data::moneyKurus(c.kurus), QString::fromUtf8(c.money)) << c.kurus;
    EXPECT_EQ(data::moneyInput(c.kurus), QString::fromUtf8(c.input)) << c.kurus;
    // The editor's text reads back as its amount (parseMoney refuses the two extremes).
    if (c.kurus > -9000000000000000000LL && c.kurus < 9000000000000000000LL)
      EXPECT_EQ(data::parseMoney(data::moneyInput(c.kurus)), c.kurus) << c.kurus;
  }
}

TEST(DataMoney, ParseMoneyAccepts) {
  struct Case { const char* text; std::int64_t kurus; };
  const Case cases[] = {
      {"1.250,75", 125075},   {"1250,5", 125050},     {"12,5", 1250},        {"1.5", 150},
      {"1.25", 125},          {"1.250", 125000},      {"1.234.567", 123456700},
      {"₺ 45", 4500},         {"-3", -300},           {"0,5", 50},           {"-0,05", -5},
      {"-0,50", -50},         {"1.000,00 ₺", 100000}, {"1 000", 100000},     {"  7  ", 700},
      {"1\u00a0000", 100000}, {"0", 0},
  };
  for (const Case& c : cases) {
    auto got = data::parseMoney(QString::fromUtf8(c.text));
    // Stops the test on a refused text, since the next line dereferences the optional.
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.kurus) << c.text;
  }
}

TEST(DataMoney, ParseMoneyRefuses) {
  // A comma is never grouping, so "1,234" has one decimal too many, and "1.23.456" has a group of
  // two digits. "٣" is a digit in Unicode but not an ASCII one. The last entry is one kuruş above
  // the 64-bit maximum.
  const char* refused[] = {"",      "   ",   "1,234", "1.2.3", "12,",  "1.2345",     "abc", "1,5,0",
                           "+5",    "12a",   ",5",    "-",     "1..2", "1.23.456",   "٣",
                           "99999999999999999999", "92233720368547758,08"};
  for (const char* text : refused) EXPECT_FALSE(data::parseMoney(QString::fromUtf8(text))) << text;
}

TEST(DataMoney, ParseMoneyReadsBackMoneyText) {
  // The shown text carries "₺", grouping and a sign before the mark, as in "-₺12,34" for -1234,
  // and parseMoney must take all of these.
  for (std::int64_t amount : {0LL, 5LL, -1234LL, 100LL, 123456789LL, -99LL, 100000000000LL}) {
    auto back = data::parseMoney(data::moneyKurus(amount));
    ASSERT_TRUE(back) << amount;
    EXPECT_EQ(*back, amount);
  }
}

TEST(DataTime, DateLabelInIstanbul) {
  struct Case { const char* json; bool timeOnly; const char* expected; };
  // Istanbul is three hours ahead of UTC, so 09:07Z shows as 12:07, and 22:30 on 31 August becomes
  // 01:30 on 1 September, which changes the month name too. A text that already carries +03:00
  // isn't shifted again. The time-only form adds the seconds.
  const Case cases[] = {
      {"\"2026-03-05T09:07:00Z\"", false, "05 Mar 2026 · 12:07"},
      {"\"2026-03-05T09:07:05Z\"", true, "12:07:05"},
      {"\"2026-03-05T09:07:00.123456Z\"", false, "05 Mar 2026 · 12:07"},
      {"\"2026-08-31T22:30:00+00:00\"", false, "01 Eyl 2026 · 01:30"},
      {"\"2026-01-10T12:00:00+03:00\"", false, "10 Oca 2026 · 12:00"},
      {"\"\"", false, "—"},
      {"\"yarın\"", false, "—"},
      {"null", false, "—"},
      {"12", false, "—"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data::dateLabel(parse(c.json), c.timeOnly), QString::fromUtf8(c.expected)) << c.json;
}

// The instant reader agrees with the toolkit's ISO reader on every form, the service's
// own read without it and the others through it.
TEST(DataTime, IsoInstantAgreesWithTheToolkit) {
  // The list probes the edges: fractions of different lengths, leap days (2000 has one, 2100 has
  // none), hour 24, minute and second 60, instants before 1970, a lower-case z and a one-digit
  // month.
  const char* texts[] = {
      "2026-03-10T09:05:00.000Z", "2026-03-10T09:05:00Z", "2026-03-10T09:05:00.999Z", "1970-01-01T00:00:00.000Z",
      "2024-02-29T23:59:59.001Z", "2000-02-29T12:00:00Z", "2099-12-31T23:59:59.999Z", "2026-01-01T00:00:00.5Z",
      "2026-03-10T12:05:00+03:00", "2026-03-10T09:05:00.000+00:00", "2026-03-10T09:05:00.123456Z", "2026-03-10 09:05:00Z",
      "2026-03-10T09:05:00", "2026-03-10T24:00:00Z", "2026-02-29T10:00:00Z", "2100-02-29T10:00:00Z",
      "2026-13-01T00:00:00Z", "2026-04-31T00:00:00Z", "2026-03-10T09:60:00Z", "2026-03-10T09:05:60Z",
      "1969-12-31T23:59:59.000Z", "2026-03-10T09:05:00.00Z", "2026-03-10T09:05:00.000z", "2026-3-10T09:05:00.000Z",
      "+2026-03-10T09:05:00Z", "2026-03-10T09:05:0a.000Z", "", "yarın",
  };
  for (const char* text : texts) {
    // The expected result is computed and not written down, so the rule is agreement with Qt,
    // whatever Qt makes of an odd form. A text without an offset is local time to Qt, so its
    // instant depends on the machine's time zone.
    const QDateTime expected = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
    const auto got = data::isoInstantMs(json::value(text));
    ASSERT_EQ(got.has_value(), expected.isValid()) << text;
    if (got) EXPECT_EQ(*got, expected.toMSecsSinceEpoch()) << text;
  }
  EXPECT_FALSE(data::isoInstantMs(json::value(nullptr)).has_value());
  // A bare number is refused even when its digits look like a date.
  EXPECT_FALSE(data::isoInstantMs(json::value(20260310)).has_value());
}

TEST(DataLabels, TableAndFallbacks) {
  // Pins the number of entries, so adding or removing a label means changing this figure as well.
  EXPECT_EQ(data::labelTableSize(), 415);
  struct Case { const char* key; const char* expected; };
  // A key missing from the table is judged by its shape. Capitals and digits joined by single
  // underscores look like a code and give "Diğer"; a name like someNewKey gives "Alan". Other text
  // comes back unchanged, such as free text with a space, "Mixed_Case" or "A__B" with its double
  // underscore.
  const Case cases[] = {
      {"ORDER_CREATED", "Sipariş oluşturuldu"},
      {"CREATED", "Atama bekliyor"},
      {"CANCELLED", "İptal"},
      {"UBER_EATS", "Trendyol Go"},
      {"centerStaffRole", "Yetki"},
      {"red", "Kırmızı (0–255)"},
      {"expectedControlVersion", "Kayıt Bilgisi"},
      {"orderVersions", "Sipariş Bilgileri"},
      {"A_B", "Diğer"},
      {"X", "Diğer"},
      {"NEW_CODE_2", "Diğer"},
      {"someNewKey", "Alan"},
      {"a", "Alan"},
      {"serbest metin", "serbest metin"},
      {"", ""},
      {"Mixed_Case", "Mixed_Case"},
      {"A__B", "A__B"},
  };
  for (const Case& c : cases) EXPECT_EQ(data::label(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected)) << c.key;
}

TEST(DataSearch, SearchKeyFoldsTurkish) {
  struct Case { const char* text; const char* expected; };
  // Both the dotted İ and the dotless ı fold to a plain i, so "IŞIK" and "Işık" give the same key.
  // Plain Unicode lower-casing turns İ into an i with a combining dot, which would not match
  // "istanbul". Blanks and the â stay as they are.
  const Case cases[] = {
      {"Işık Çağ", "isik cag"},    {"İSTANBUL", "istanbul"}, {"Istanbul", "istanbul"},
      {"istanbul", "istanbul"},    {"IŞIK", "isik"},         {"Çiğdem", "cigdem"},
      {"ŞOFÖR Çağrı", "sofor cagri"}, {"  Âli ", "  âli "},  {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(data::searchKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(DataRecords, Predicates) {
  EXPECT_EQ(data::address(parse(R"({"dropoff":{"fullText":"Moda Cd. 5"}})"), "dropoff"), "Moda Cd. 5");
  // An empty address is a value and is shown empty. The placeholder is for a null text or a
  // missing place.
  EXPECT_EQ(data::address(parse(R"({"dropoff":{"fullText":""}})"), "dropoff"), "");
  EXPECT_EQ(data::address(parse(R"({"dropoff":{"fullText":null}})"), "dropoff"), "Adres bilgisi yok");
  EXPECT_EQ(data::address(parse(R"({})"), "dropoff"), "Adres bilgisi yok");

  EXPECT_EQ(data::orderLabel(parse(R"({"displayCode":1042,"id":"o1"})")), "1042");
  // The display code comes first, as text even when it is a number; a null one gives way to the
  // id.
  EXPECT_EQ(data::orderLabel(parse(R"({"displayCode":null,"id":"o1"})")), "o1");
  EXPECT_EQ(data::orderLabel(parse(R"({})")), "");

  EXPECT_TRUE(data::activeOrder(parse(R"({"status":"ASSIGNED"})")));
  // An order with no status counts as active, so an incomplete record isn't taken for a finished
  // one.
  EXPECT_TRUE(data::activeOrder(parse(R"({})")));
  EXPECT_FALSE(data::activeOrder(parse(R"({"status":"DELIVERED"})")));
  EXPECT_FALSE(data::activeOrder(parse(R"({"status":"CANCELLED"})")));

  EXPECT_TRUE(data::marketplaceFulfilled(parse(R"({"marketplaceFulfillment":"MARKETPLACE_COURIER"})")));
  EXPECT_TRUE(data::marketplaceFulfilled(parse(R"({"marketplaceDeliveryType":"GO"})")));
  EXPECT_FALSE(data::marketplaceFulfilled(parse(R"({"marketplaceFulfillment":null})")));

  EXPECT_TRUE(data::courierBagFull(parse(R"({"offerSuppression":{"reason":"BAG_FULL"}})")));
  // The reason is read from inside an object; the same word as a plain string doesn't count.
  EXPECT_FALSE(data::courierBagFull(parse(R"({"offerSuppression":"BAG_FULL"})")));

  // The top-level limit is asked first and may be numeric text. An unreadable one, "x" below,
  // gives way to the nested setting, and with neither present the capacity is 3.
  EXPECT_EQ(data::automaticCourierCapacity(parse(R"({"maxActivePackagesPerCourier":"4"})")), 4);
  EXPECT_EQ(data::automaticCourierCapacity(parse(R"({"automaticOfferSettings":{"maxPackagesPerCourier":2}})")), 2);
  EXPECT_EQ(data::automaticCourierCapacity(parse(R"({"maxActivePackagesPerCourier":"x","automaticOfferSettings":{"maxPackagesPerCourier":2}})")), 2);
  EXPECT_EQ(data::automaticCourierCapacity(parse(R"({})")), 3);
}

TEST(DataRecords, MarketplaceOutboundIssue) {
  EXPECT_FALSE(data::marketplaceOutboundIssue(parse(R"({"marketplaceOutboundIssue":"x"})")));
  // With no state given the issue is critical. The message loses its outer blanks and becomes the
  // detail.
  auto critical = data::marketplaceOutboundIssue(parse(R"({"marketplaceOutboundIssue":{"action":"SHIPPED","message":"  Yetki yok "}})"));
  ASSERT_TRUE(critical);
  EXPECT_EQ(*critical, (MarketplaceOutboundIssueView{true, "Pazaryeri güncellenemedi", "Yola çıktı bilgisi pazaryerine iletilemedi", "Yetki yok"}));
  // RETRYING makes the issue not critical and rewords both the title and the summary. The unknown
  // action FOO gets a general sentence, and the missing message a default detail, which differs
  // from the one for a critical issue below.
  auto retrying = data::marketplaceOutboundIssue(parse(R"({"marketplaceOutboundIssue":{"state":"RETRYING","action":"FOO"}})"));
  ASSERT_TRUE(retrying);
  EXPECT_EQ(*retrying, (MarketplaceOutboundIssueView{false, "Pazaryerine iletiliyor", "Sipariş bilgisi pazaryerine iletiliyor", "Otomatik olarak yeniden deneniyor."}));
  auto plain = data::marketplaceOutboundIssue(parse(R"({"marketplaceOutboundIssue":{"action":"CANCEL"}})"));
  EXPECT_EQ(plain->detail, "Pazaryeri panelinden siparişi kontrol edin.");
  EXPECT_EQ(plain->summary, "İptal bilgisi pazaryerine iletilemedi");
}

TEST(DataRecords, CashReturn) {
  // The applied amount wins over the declared one: the line shows ₺120,00 and not ₺135,00. The
  // difference of 1500 adds the last clause.
  auto rec = parse(R"({"recordedAt":"2026-03-05T09:07:00Z","destination":"RESTAURANT","status":"APPLIED",
                       "appliedKurus":12000,"amountKurus":13500,"decidedAt":"2026-03-05T10:00:00Z","differenceKurus":1500})");
  EXPECT_EQ(data::cashReturnLine(rec),
            QStringLiteral("05 Mar 2026 · 12:07 · Restorana ₺120,00 · Restoran onayladı · sipariş tutarı ₺15,00 düşürüldü"));
  struct Case { const char* json; const char* expected; };
  // For APPLIED the wording depends on who acted: a record made by the restaurant wins over a
  // decision time, and an empty decidedAt counts as no decision.
  const Case cases[] = {
      {R"({"status":"APPLIED","recordedBy":"RESTAURANT","decidedAt":"x"})", "Restoran teslim aldığını kaydetti"},
      {R"({"status":"APPLIED","decidedAt":""})", "Restorana teslim edildi"},
      {R"({"status":"PENDING_CONFIRMATION"})", "Restoranın onayı bekleniyor"},
      {R"({"status":"REJECTED"})", "Restoran almadığını bildirdi"},
      {R"({"status":"DECLARED"})", "Merkeze teslim bildirildi · merkezin kaydı bekleniyor"},
      {R"({"status":"WITHDRAWN"})", "Yerine yeni teslim kaydı girildi"},
      {R"({"status":"SOMETHING_NEW"})", "Diğer"},
  };
  for (const Case& c : cases) EXPECT_EQ(data::cashReturnStatusLabel(parse(c.json)), QString::fromUtf8(c.expected)) << c.json;
  // A missing time shows as "—", the declared amount stands in when no applied one is given, and a
  // difference of 0 leaves its clause out.
  EXPECT_EQ(data::cashReturnLine(parse(R"({"destination":"CENTER","status":"DECLARED","amountKurus":500,"differenceKurus":0})")),
            QStringLiteral("— · Merkeze ₺5,00 · Merkeze teslim bildirildi · merkezin kaydı bekleniyor"));
  // A figure beyond the 64-bit range keeps its clause with "—", never 0 nor left out.
  const Case beyond[] = {{"9223372036854775808", "—"}, {"-1e300", "—"}, {"12345", "₺123,45"}};
  // Each figure goes into both the amount and the difference, so one row checks both clauses.
  for (const Case& c : beyond) {
    const std::string f = c.json;
    const QString shown = QString::fromUtf8(c.expected);
    EXPECT_EQ(data::cashReturnLine(json::parse(R"({"destination":"CENTER","status":"DECLARED","amountKurus":)" + f +
                                               R"(,"differenceKurus":)" + f + "}")),
              QStringLiteral("— · Merkeze ") + shown +
                  QStringLiteral(" · Merkeze teslim bildirildi · merkezin kaydı bekleniyor · sipariş tutarı ") + shown +
                  QStringLiteral(" düşürüldü"))
        << c.json;
  }
}

TEST(Data, AreaLabels) {
  struct Case { const char* name; const char* expected; };
  // The suffix goes in any of three spellings together with the blanks before it, but only when a
  // name is left: " Mahallesi " alone is just trimmed. "Mahalle" is not one of the suffixes.
  const Case names[] = {
      {"Kızılay Mahallesi", "Kızılay"}, {"Moda mah.", "Moda"}, {"Moda MAH", "Moda"},
      {" Mahallesi ", "Mahallesi"},     {"Yeni Mahalle", "Yeni Mahalle"}, {"Caferağa  Mah", "Caferağa"},
  };
  for (const Case& c : names)
    EXPECT_EQ(data::shortNeighborhood(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;

  EXPECT_EQ(data::areaLabel(json::parse(R"({"district":" Çankaya ","neighborhood":"Kızılay Mahallesi"})")),
            QStringLiteral("Çankaya, Kızılay"));
  EXPECT_EQ(data::areaLabel(json::parse(R"({"district":"Çankaya","neighborhood":"  "})")), QStringLiteral("Çankaya"));
  // A neighbourhood without its district gives no label at all, whereas a district alone, as
  // above, is enough.
  EXPECT_EQ(data::areaLabel(json::parse(R"({"district":"","neighborhood":"Kızılay"})")), "");
  EXPECT_EQ(data::areaLabel(json::value(nullptr)), "");
}
