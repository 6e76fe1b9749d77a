/*
 * Checks the functions that work on form schemas written as JSON: one validates a value and
 * returns the first problem as a Turkish sentence, one picks the fitting variant of a choice, one
 * strips undeclared members and one builds starting values. Variant selection ties them together,
 * since projection and defaults of a choice follow the variant that the value points to. Most
 * tests parse short JSON texts, call one function and compare the result; the last ones check that
 * arguments stay unchanged and that very deep nesting is cut off.
 */
#include "core/schema.h"

#include "core/data.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// Malformed text makes json::parse throw, so a typo in a table fails the test instead of passing
// as some other value.
json::value J(const char* text) { return json::parse(text); }
json::object O(const char* text) { return json::parse(text).as_object(); }

// Lists the keys in stored order. Comparing two Boost.JSON objects ignores member order, so tests
// that care about order need this as well.
std::vector<std::string> keysOf(const json::value& v) {
  std::vector<std::string> out;
  for (const auto& e : v.as_object()) out.emplace_back(e.key());
  return out;
}

// Takes the label from the same table the validator's messages are expected to use, so a reworded
// label does not break the test.
QString L(const char* key) { return data::label(QString::fromLatin1(key)); }

// One row of the validation table. The last two members have defaults, so most rows stop after
// expected; a row that sets path must pass {} for field first.
struct ValidateCase {
  const char* name;
  const char* schema;
  const char* value;
  QString expected;  // empty: the value fits
  // The member name the value belongs to. It affects how a numeric bound is worded: with the
  // ending "Kurus" 100 reads as ₺1,00, and the ending is case-sensitive.
  QString field = {};
  // The label put in front of the colon in the message.
  QString path = QStringLiteral("İşlem");
};

}  // namespace

TEST(SchemaValidate, Table) {
  // Some rules are easy to miss here. A text's minimum counts trimmed characters but its maximum
  // counts all: "  ab  " has 2 and misses 3, while "ab  " has 4 and exceeds 3. Numeric bounds are
  // normalised (3.0 prints as 3), but text and list bounds print as written. 18446744073709551615
  // does not fit a signed 64-bit integer and must still count as above 10, not wrap to -1. A oneOf
  // list overrides the type beside it, but a null oneOf is ignored.
  const std::vector<ValidateCase> cases = {
      // empty schema: anything but null
      {"empty accepts number", "{}", "5", ""},
      {"empty accepts object", "{}", "{\"a\":1}", ""},
      {"empty refuses null", "{}", "null", "İşlem: Bu alan gerekli."},
      {"nullable accepts null", "{\"type\":\"string\",\"nullable\":true}", "null", ""},
      {"optional false has no effect", "{\"optional\":false}", "null", "İşlem: Bu alan gerekli."},
      {"root label of the caller", "{\"type\":\"object\"}", "[]", "Kurulum: Bilgileri tamamlayın.", {}, "Kurulum"},
      // const and enum
      {"const differs", "{\"const\":\"A\"}", "\"B\"", "İşlem: Değer geçersiz."},
      {"const null present", "{\"const\":null,\"nullable\":true}", "1", "İşlem: Değer geçersiz."},
      {"const 5 equals 5.0", "{\"const\":5}", "5.0", ""},
      {"const object never equal", "{\"const\":{}}", "{}", "İşlem: Değer geçersiz."},
      {"enum holds", "{\"enum\":[\"A\",\"B\"]}", "\"B\"", ""},
      {"enum misses", "{\"enum\":[\"A\",\"B\"]}", "\"C\"", "İşlem: Bir seçim yapın."},
      // kinds
      {"object expected", "{\"type\":\"object\"}", "\"x\"", "İşlem: Bilgileri tamamlayın."},
      {"list expected", "{\"type\":\"array\"}", "{}", "İşlem: Liste geçersiz."},
      {"boolean expected", "{\"type\":\"boolean\"}", "\"true\"", "İşlem: Açık veya kapalı seçin."},
      {"text expected", "{\"type\":\"string\"}", "5", "İşlem: Metin girin."},
      {"unknown type no condition", "{\"type\":\"date\"}", "[1]", ""},
      // numbers and integers
      {"integer accepts 5", "{\"type\":\"integer\"}", "5", ""},
      {"integer accepts 5.0", "{\"type\":\"integer\"}", "5.0", ""},
      {"integer refuses 5.5", "{\"type\":\"integer\"}", "5.5", "İşlem: Tam sayı girin."},
      {"number refuses text", "{\"type\":\"number\"}", "\"5\"", "İşlem: Geçerli bir sayı girin."},
      {"integer min 3 written 3", "{\"type\":\"integer\",\"min\":3}", "2", "İşlem: En az 3 olmalı."},
      {"integer min 3 written 3.0", "{\"type\":\"integer\",\"min\":3.0}", "2", "İşlem: En az 3 olmalı."},
      {"integer max 3.0", "{\"type\":\"integer\",\"max\":3.0}", "4", "İşlem: En fazla 3 olabilir."},
      {"real min 2.5", "{\"type\":\"number\",\"min\":2.5}", "1", "İşlem: En az 2,5 olmalı."},
      {"exclusive min equal", "{\"type\":\"number\",\"min\":2.5,\"exclusiveMin\":true}", "2.5",
       "İşlem: 2,5 değerinden büyük olmalı."},
      {"exclusive min below", "{\"type\":\"number\",\"min\":2.5,\"exclusiveMin\":true}", "1",
       "İşlem: 2,5 değerinden büyük olmalı."},
      {"exclusive min above", "{\"type\":\"number\",\"min\":2.5,\"exclusiveMin\":true}", "2.6", ""},
      {"min text reads as 0", "{\"type\":\"integer\",\"min\":\"abc\"}", "-1", "İşlem: En az 0 olmalı."},
      {"big integer above max", "{\"type\":\"integer\",\"max\":10}", "18446744073709551615",
       "İşlem: En fazla 10 olabilir."},
      // money bounds
      {"money min", "{\"type\":\"integer\",\"min\":100}", "50", "İşlem: En az ₺1,00 olmalı.", "deliveryFeeKurus"},
      {"money max", "{\"type\":\"integer\",\"max\":8500}", "9000", "İşlem: En fazla ₺85,00 olabilir.", "feeKurus"},
      {"money ending is case-sensitive", "{\"type\":\"integer\",\"min\":100}", "50", "İşlem: En az 100 olmalı.",
       "feekurus"},
      // texts
      {"text min counts trimmed", "{\"type\":\"string\",\"min\":3}", "\"  ab  \"", "İşlem: En az 3 karakter gerekli."},
      {"text max counts untrimmed", "{\"type\":\"string\",\"max\":3}", "\"ab  \"",
       "İşlem: En fazla 3 karakter olabilir."},
      {"text max fits", "{\"type\":\"string\",\"max\":3}", "\"abc\"", ""},
      {"text bound as written", "{\"type\":\"string\",\"min\":3.0}", "\"a\"", "İşlem: En az 3.0 karakter gerekli."},
      {"turkish letters are single characters", "{\"type\":\"string\",\"max\":4}", "\"İĞÜŞ\"", ""},
      {"datetime fits", "{\"type\":\"string\",\"format\":\"datetime\"}", "\"2026-03-05T09:07:00Z\"", ""},
      {"datetime refuses", "{\"type\":\"string\",\"format\":\"datetime\"}", "\"dün\"", "İşlem: Geçerli tarih seçin."},
      // lists
      {"list min 3", "{\"type\":\"array\",\"min\":3}", "[1]", "İşlem: En az 3 kayıt gerekli."},
      {"list min 3.0 as written", "{\"type\":\"array\",\"min\":3.0}", "[1]", "İşlem: En az 3.0 kayıt gerekli."},
      {"list max 1", "{\"type\":\"array\",\"max\":1}", "[1,2]", "İşlem: En fazla 1 kayıt olabilir."},
      {"list items under the list label", "{\"type\":\"array\",\"items\":{\"type\":\"integer\"}}", "[1,\"x\"]",
       "İşlem: Geçerli bir sayı girin."},
      // choices
      {"no variant fits", "{\"oneOf\":[{\"const\":0.1},{\"const\":0.2}]}", "0.3", "İşlem: Seçilen değer geçersiz."},
      {"a variant fits", "{\"oneOf\":[{\"const\":0.1},{\"const\":0.2}]}", "0.2", ""},
      {"choice without variants", "{\"oneOf\":[]}", "1", "İşlem: Seçilen değer geçersiz."},
      {"null choice is no choice", "{\"oneOf\":null,\"type\":\"integer\"}", "1", ""},
      {"choice ignores its own type", "{\"type\":\"string\",\"oneOf\":[{\"type\":\"integer\"}]}", "4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = contracts::validateInput(O(c.schema), J(c.value), {.field = c.field, .path = c.path});
    if (c.expected.isEmpty()) {
      // value_or lets an unexpected message appear in the test output without reading an empty
      // optional.
      EXPECT_FALSE(result.has_value()) << result.value_or(QString()).toStdString();
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->toStdString(), c.expected.toStdString());
    }
  }
}

// The message carries the label of the member at fault, with no trail of its parents. The schema
// nests an object and a list of objects to check this at depth.
TEST(SchemaValidate, MembersUseTheirOwnLabelOnly) {
  const json::object schema = O(R"({"type":"object","properties":{
      "fullName":{"type":"string"},
      "note":{"type":"string","optional":true},
      "automaticOfferSettings":{"type":"object","properties":{
        "maxPackagesPerCourier":{"type":"integer","min":1}}},
      "distanceBands":{"type":"array","items":{"type":"object","properties":{
        "feeKurus":{"type":"integer","min":100}}}}}})");

  // A required member that is missing names the member, never the root.
  auto r = contracts::validateInput(schema, J("{}"));
  ASSERT_TRUE(r);
  // The two other required members are missing too, yet only fullName is named: checking stops at
  // the first problem, in schema order.
  EXPECT_EQ(*r, L("fullName") + ": Bu alan gerekli.");

  // An optional member present as null passes although it is not nullable.
  const char* base = R"({"fullName":"Ayşe","note":null,
      "automaticOfferSettings":{"maxPackagesPerCourier":2},"distanceBands":[{"feeKurus":500}]})";
  EXPECT_FALSE(contracts::validateInput(schema, J(base)));

  json::value nested = J(base);
  // 0 is below the inner minimum of 1. The expected sentence starts with the inner member's label
  // alone, without that of automaticOfferSettings.
  nested.as_object()["automaticOfferSettings"].as_object()["maxPackagesPerCourier"] = 0;
  r = contracts::validateInput(schema, nested);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->toStdString(), "Otomatik Atama Kapasitesi: En az 1 olmalı.");

  // Items of a list of objects: the member's own label and its money bound.
  json::value bands = J(base);
  // 50 is below the bound of 100. The name feeKurus reaches the bound text even through the list,
  // so the limit reads ₺1,00 and not 100.
  bands.as_object()["distanceBands"].as_array()[0].as_object()["feeKurus"] = 50;
  r = contracts::validateInput(schema, bands);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, L("feeKurus") + ": En az ₺1,00 olmalı.");

  // Members the schema does not list are ignored.
  json::value extra = J(base);
  extra.as_object()["unknown"] = "anything";
  EXPECT_FALSE(contracts::validateInput(schema, extra));
}

// The stored value of a choice must be its original JSON value: a number in the schema
// is never matched by its text, and the other way round.
TEST(SchemaValidate, EnumAndConstCompareByJsonType) {
  struct Case {
    const char* schema;
    const char* value;
    bool fits;
  };
  // Whole and real numbers compare by value, so 3 equals 3.0, but a number never equals a text or
  // a boolean, and lists are never equal, not even [1] and [1]. The last row guards against
  // comparing raw bits: -1 and 18446744073709551615 share the same 64-bit pattern. The row before
  // it uses the largest signed 64-bit integer, which a double cannot hold exactly.
  const std::vector<Case> cases = {
      {R"({"enum":[1,2,3]})", "3", true},
      {R"({"enum":[1,2,3]})", "3.0", true},
      {R"({"enum":[1,2,3]})", "\"3\"", false},
      {R"({"enum":["1","2","3"]})", "3", false},
      {R"({"enum":[true,false]})", "\"true\"", false},
      {R"({"enum":[true,false]})", "false", true},
      {R"({"const":0})", "false", false},
      {R"({"const":0})", "0.0", true},
      {R"({"const":"0"})", "0", false},
      {R"({"enum":[[1]]})", "[1]", false},
      {R"({"enum":[9223372036854775807]})", "9223372036854775807", true},
      {R"({"enum":[-1]})", "18446744073709551615", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + " " + c.value);
    EXPECT_EQ(!contracts::validateInput(O(c.schema), J(c.value)).has_value(), c.fits);
  }
  EXPECT_TRUE(contracts::sameValue(J("5"), J("5.0")));
  EXPECT_TRUE(contracts::sameValue(J("null"), J("null")));
  EXPECT_FALSE(contracts::sameValue(J("null"), J("0")));
  // Objects never count as the same, even when both are empty, whereas null does equal null.
  EXPECT_FALSE(contracts::sameValue(J("{}"), J("{}")));
}

// Without a match the first variant is returned, so callers get a usable schema even for a new or
// half-filled form.
TEST(SchemaVariant, SelectByConstAndByDiscriminator) {
  const json::object actions = O(R"({"oneOf":[
      {"type":"object","properties":{"action":{"const":"CREATE"},"name":{"type":"string"}}},
      {"type":"object","properties":{"action":{"const":"DELETE"},"reason":{"type":"string"}}}]})");
  // The result is wrapped in a json::value so that it can be compared with an element of the oneOf
  // array.
  EXPECT_EQ(json::value(contracts::selectVariant(actions, J(R"({"action":"DELETE"})"))),
            actions.at("oneOf").as_array()[1]);
  EXPECT_EQ(json::value(contracts::selectVariant(actions, J("{}"))), actions.at("oneOf").as_array()[0]);
  EXPECT_EQ(json::value(contracts::selectVariant(actions, J(R"({"action":"OTHER"})"))),
            actions.at("oneOf").as_array()[0]);

  // The text at index 0 is not a schema and must be skipped. The value also carries "action":"A",
  // which must have no say once the discriminator names another member.
  const json::object kinds = O(R"({"discriminator":"kind","oneOf":[
      "not a variant",
      {"type":"object","properties":{"kind":{"const":"A"},"a":{}}},
      {"type":"object","properties":{"kind":{"const":"B"},"b":{}}}]})");
  EXPECT_EQ(json::value(contracts::selectVariant(kinds, J(R"({"kind":"B","action":"A"})"))),
            kinds.at("oneOf").as_array()[2]);

  // A null discriminator counts as "action".
  const json::object nullDisc = O(R"({"discriminator":null,"oneOf":[
      {"type":"object","properties":{"action":{"const":"X"}}},
      {"type":"object","properties":{"action":{"const":"Y"}}}]})");
  EXPECT_EQ(json::value(contracts::selectVariant(nullDisc, J(R"({"action":"Y"})"))),
            nullDisc.at("oneOf").as_array()[1]);

  const json::object rates = O(R"({"oneOf":[{"const":0.1},{"const":0.2}]})");
  EXPECT_EQ(json::value(contracts::selectVariant(rates, J("0.2"))), J(R"({"const":0.2})"));
  // 0.3 matches neither constant, so the first variant comes back. This is selection, not
  // approval: validateInput refuses the same value in the table above.
  EXPECT_EQ(json::value(contracts::selectVariant(rates, J("0.3"))), J(R"({"const":0.1})"));

  const json::object plain = O(R"({"type":"string","min":1})");
  // A schema without oneOf has nothing to choose from and is returned as it is.
  EXPECT_EQ(contracts::selectVariant(plain, J("\"x\"")), plain);
}

// Members come out in the order of the schema, not of the value, which is why the value below
// lists them in another order. A member whose schema is empty, like free, is copied whole because
// nothing restricts it.
TEST(SchemaProject, KeepsOnlyDeclaredMembersInSchemaOrder) {
  const json::object schema = O(R"({"type":"object","properties":{
      "zeta":{"type":"string"},
      "alpha":{"type":"object","properties":{"inner":{"type":"integer"}}},
      "items":{"type":"array","items":{"type":"object","properties":{"id":{"type":"string"}}}},
      "free":{}}})");
  const json::value value = J(R"({"extra":1,"items":[{"id":"a","x":1},{"y":2},3],
      "alpha":{"inner":4,"drop":true},"free":{"kept":[1,2]},"zeta":null})");
  const json::value projected = contracts::projectInput(schema, value);
  // An item that is not an object becomes an empty object.
  EXPECT_EQ(projected, J(R"({"zeta":null,"alpha":{"inner":4},"items":[{"id":"a"},{},{}],"free":{"kept":[1,2]}})"));
  // The comparison above would pass with the members in any order, so the order needs its own
  // check.
  EXPECT_EQ(keysOf(projected), (std::vector<std::string>{"zeta", "alpha", "items", "free"}));

  // A null stays null, but another wrong kind against an object schema gives an empty object.
  // Against an array schema, a value that is not a list passes through unchanged and is left for
  // validation to refuse.
  EXPECT_TRUE(contracts::projectInput(schema, J("null")).is_null());
  EXPECT_EQ(contracts::projectInput(schema, J("[1]")), J("{}"));
  EXPECT_EQ(contracts::projectInput(O(R"({"type":"array"})"), J("\"x\"")), J("\"x\""));
}

TEST(SchemaProject, ChoiceKeepsTheSelectedVariantsMembers) {
  const json::object schema = O(R"({"oneOf":[
      {"type":"object","properties":{"action":{"const":"CREATE"},"name":{"type":"string"}}},
      {"type":"object","properties":{"action":{"const":"DELETE"},"reason":{"type":"string"}}}]})");
  // name is declared only by the CREATE variant, so it goes even though the schema as a whole
  // knows it.
  EXPECT_EQ(contracts::projectInput(schema, J(R"({"action":"DELETE","name":"n","reason":"r"})")),
            J(R"({"action":"DELETE","reason":"r"})"));
  // Without an action the first variant applies: name stays, reason is dropped and the missing
  // action is not filled in.
  EXPECT_EQ(contracts::projectInput(schema, J(R"({"name":"n","reason":"r"})")), J(R"({"name":"n"})"));
}

// An explicit default wins, even when it is null or the member is optional. Otherwise a constant
// gives itself, an enum its first entry, a boolean false, a list [] and a nullable member null. A
// choice of constants that includes null starts as null, not as its first entry; a choice of
// objects starts from its first variant.
TEST(SchemaDefaults, StartingValues) {
  const json::object schema = O(R"({"type":"object","properties":{
      "flag":{"type":"boolean"},
      "list":{"type":"array"},
      "maybe":{"type":"string","nullable":true},
      "opt":{"type":"string","optional":true},
      "code":{"type":"string","enum":["A","B"]},
      "count":{"type":"integer"},
      "fixed":{"const":"X"},
      "dflt":{"type":"integer","default":null},
      "dfltOpt":{"type":"integer","optional":true,"default":7},
      "nested":{"type":"object","properties":{"on":{"type":"boolean"},"mode":{"enum":[2,1]}}},
      "rate":{"oneOf":[{"const":0.1},{"const":null},{"const":0.3}]},
      "op":{"oneOf":[
        {"type":"object","properties":{"action":{"const":"HOLD"},"minutes":{"type":"integer","default":15}}},
        {"type":"object","properties":{"action":{"const":"RELEASE"}}}]}}})");
  const json::object r = contracts::inputDefaults(schema, json::object());
  EXPECT_EQ(json::value(r), J(R"({"flag":false,"list":[],"maybe":null,"code":"A","fixed":"X","dflt":null,
      "dfltOpt":7,"nested":{"on":false,"mode":2},"rate":null,"op":{"action":"HOLD","minutes":15}})"));
  // opt and count are absent on purpose: an optional text and a plain number without a default get
  // no starting value, so the user has to supply them.
  EXPECT_EQ(keysOf(json::value(r)), (std::vector<std::string>{"flag", "list", "maybe", "code", "fixed", "dflt",
                                                               "dfltOpt", "nested", "rate", "op"}));
}

// Blank text is dropped for the optional member but kept for the required one. The given null for
// n is kept as well: a default fills in for a missing member, not for one that is present.
TEST(SchemaDefaults, InitialValuesAreProjectedAndBlankOptionalTextsDropped) {
  const json::object schema = O(R"({"type":"object","properties":{
      "opt":{"type":"string","optional":true},
      "req":{"type":"string"},
      "obj":{"type":"object","properties":{"keep":{"type":"integer"}}},
      "n":{"type":"integer","default":3}}})");
  const json::object initial = O(R"({"opt":"   ","req":"   ","obj":{"keep":1,"drop":2},"n":null,"other":true})");
  const json::object before = initial;
  EXPECT_EQ(json::value(contracts::inputDefaults(schema, initial)),
            J(R"({"req":"   ","obj":{"keep":1},"n":null})"));
  EXPECT_EQ(initial, before);  // pure

  // The variant is chosen by the initial values.
  const json::object choice = O(R"({"oneOf":[
      {"type":"object","properties":{"action":{"const":"A"},"a":{"type":"boolean"}}},
      {"type":"object","properties":{"action":{"const":"B"},"b":{"type":"array"}}}]})");
  EXPECT_EQ(json::value(contracts::inputDefaults(choice, O(R"({"action":"B"})"))), J(R"({"action":"B","b":[]})"));
  // With no action given, the first variant supplies both the action and its own members.
  EXPECT_EQ(json::value(contracts::inputDefaults(choice, json::object())), J(R"({"action":"A","a":false})"));
}

TEST(SchemaLimit, BoundTexts) {
  struct Case {
    const char* bound;
    const char* member;
    const char* expected;
  };
  // Amounts in a "Kurus" member are divided by 100, so 8500 gives ₺85,00. Other numbers lose a
  // needless .0, use a decimal comma and are written without an exponent, so 1e20 appears in full.
  // Negative zero prints as 0, a text that holds a number is read as that number, and any other
  // text counts as 0.
  const std::vector<Case> cases = {
      {"8500", "deliveryFeeKurus", "₺85,00"}, {"100", "amountKurus", "₺1,00"}, {"5", "x", "5"},
      {"5.0", "x", "5"},   {"3", "x", "3"},   {"3.0", "x", "3"},   {"2.5", "x", "2,5"},
      {"-1.25", "x", "-1,25"}, {"0.1", "x", "0,1"}, {"\"7\"", "x", "7"}, {"\"abc\"", "x", "0"},
      {"-0.0", "x", "0"},  {"1e20", "x", "100000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    EXPECT_EQ(contracts::_limit(J(c.bound), QString::fromLatin1(c.member)).toStdString(), c.expected);
  }
}

TEST(SchemaPurity, ArgumentsAreNeverChanged) {
  const json::object schema = O(R"({"oneOf":[{"type":"object","properties":{"action":{"const":"A"},
      "x":{"type":"object","properties":{"y":{"type":"integer","min":1}}}}}]})");
  // Chosen to give each function something to do: y is below its minimum, so validation fails,
  // while z and w are undeclared, so projection has to leave them out.
  const json::value value = J(R"({"action":"A","x":{"y":0,"z":1},"w":2})");
  // The serialised text is compared rather than the objects, because it would also reveal a
  // changed member order.
  const std::string schemaBefore = json::serialize(schema);
  const std::string valueBefore = json::serialize(value);
  (void)contracts::validateInput(schema, value);
  (void)contracts::projectInput(schema, value);
  (void)contracts::inputDefaults(schema, value.as_object());
  (void)contracts::selectVariant(schema, value);
  EXPECT_EQ(json::serialize(schema), schemaBefore);
  EXPECT_EQ(json::serialize(value), valueBefore);
}

TEST(SchemaDepth, DeepNestingIsBoundedAndNeverCrashes) {
  // A schema and a value nested far deeper than any form.
  json::object schema;
  // Built in code because json::parse by default refuses nesting deeper than 32 levels.
  json::value value = 1;
  schema["type"] = "integer";
  // Each round wraps the schema and the value in one more object under "m", giving 500 levels
  // around the integer 1. Moving keeps a round cheap; a copy would duplicate the whole nest each
  // time.
  for (int i = 0; i < 500; ++i) {
    json::object outer;
    outer["type"] = "object";
    json::object props;
    props["m"] = std::move(schema);
    outer["properties"] = std::move(props);
    schema = std::move(outer);
    json::object v;
    v["m"] = std::move(value);
    value = std::move(v);
  }
  const auto problem = contracts::validateInput(schema, value);
  ASSERT_TRUE(problem.has_value());
  // The value does fit its schema, so this sentence can come only from the depth limit. Just the
  // ending is compared, since the label in front is not the point here.
  EXPECT_TRUE(problem->endsWith(QStringLiteral(": Değer geçersiz.")));
  const json::value projected = contracts::projectInput(schema, value);
  // Projection and defaults return no problem text, so the test asks merely that they come back
  // with the outer levels in place.
  EXPECT_TRUE(projected.is_object());
  const json::object defaults = contracts::inputDefaults(schema, json::object());
  EXPECT_TRUE(defaults.contains("m"));

  // Within the limit the same shape validates.
  json::object shallow;
  json::value shallowValue = 1;
  shallow["type"] = "integer";
  // Ten levels must pass, which shows that the refusal above comes from the depth and not from the
  // shape.
  for (int i = 0; i < 10; ++i) {
    json::object outer{{"type", "object"}, {"properties", json::object{{"m", std::move(shallow)}}}};
    shallow = std::move(outer);
    shallowValue = json::object{{"m", std::move(shallowValue)}};
  }
  EXPECT_FALSE(contracts::validateInput(shallow, shallowValue));
}
