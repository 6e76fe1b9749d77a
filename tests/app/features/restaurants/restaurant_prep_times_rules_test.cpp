// The preparation-time rules: texts, the form's parsing, the edit plans and the change
// and reset bodies, and the choice of the newer view.

#include "features/restaurants/restaurant_prep_times_rules.h"

#include "core/api.h"

#include <gtest/gtest.h>

#include <tuple>

namespace json = boost::json;
using namespace restaurant_prep_times;

namespace {

// Checks the preparation-time rules as plain functions, with no window and no service behind them.
// The tests follow an edit from end to end: stored seconds become display texts, typed text
// becomes a values object, an edit target gives a plan and then save or reset parts, and those
// parts are wrapped with the version that was read. The view tests for grouping and for plans
// share the document in kView, and the last ones choose between two views and recognise a version
// conflict. This helper throws on text that is not a JSON object, so a broken literal fails its
// test.
json::object parse(const char* text) { return json::parse(text).as_object(); }

// Durations are rounded to whole seconds before they are split into minutes and seconds, and a
// zero part is left out: 750 is 12 × 60 + 30, while 119.5 becomes 120 and shows minutes alone.
TEST(PrepTimeTexts, DurationsExtrasAndLoadFactors) {
  EXPECT_EQ(formatPrepDuration(0), "0 dk");
  EXPECT_EQ(formatPrepDuration(45), "45 sn");
  EXPECT_EQ(formatPrepDuration(750), "12 dk 30 sn");
  EXPECT_EQ(formatPrepDuration(119.5), "2 dk");  // halves away from zero
  EXPECT_EQ(formatPrepExtra(90), "+1 dk 30 sn");
  // An extra below zero is held at zero, and zero reads in seconds here, while a zero duration
  // reads in minutes.
  EXPECT_EQ(formatPrepExtra(-5), "+0 sn");
  EXPECT_EQ(formatPrepDuration(std::nan("")), "—");
  // Two decimals are the least and three the most: 0.1 is padded to 0,10, 0.125 keeps its third
  // digit and 0.0005 rounds up to 0,001.
  for (const auto& [value, text] : std::vector<std::pair<double, const char*>>{
           {0.1, "0,10"}, {0.125, "0,125"}, {0.25, "0,25"}, {0, "0,00"}, {0.5, "0,50"}, {0.0005, "0,001"}})
    EXPECT_EQ(_loadFactorDigits(value), QString::fromUtf8(text)) << value;
  EXPECT_EQ(formatLoadFactor(-1), "×0,00");
  // The load factor part appears when the member is there. The next case lacks it and loses that
  // part, yet a missing extra is still written as +0 sn.
  EXPECT_EQ(formatPrepEntry(parse(R"({"baseSeconds":600,"extraSeconds":45,"loadFactor":0.2})")),
            "10 dk · +45 sn · ×0,20");
  EXPECT_EQ(formatPrepEntry(parse(R"({"baseSeconds":600})")), "10 dk · +0 sn");
  EXPECT_EQ(prepTimeSourceTag(parse(R"({"source":"PRODUCT","editor":"CENTER"})")), "Ürün · Merkez");
  // With neither member present the tag falls back to the category and the restaurant instead of
  // staying blank.
  EXPECT_EQ(prepTimeSourceTag(parse(R"({})")), "Kategori · Restoran");
  // The instant is shown three hours ahead of UTC, so 09:07 reads 12:07. Text that is no instant
  // gives no value, not a made-up date.
  EXPECT_EQ(formatPrepTimeChangedAt(json::value("2026-03-05T09:07:00Z")), "5 Mar 12:07");
  EXPECT_EQ(formatPrepTimeChangedAt(json::value("dün")), std::nullopt);
}

// Each case runs one filled form through the parser, which gives either a values object or one
// error text. Base seconds are minutes × 60 + seconds, so 12 and 30 give 750, and a blank one of
// the two counts as zero when the other is filled.
TEST(PrepTimeForm, ParsesOrRefusesWithOneText) {
  const QString limit = QStringLiteral("Hazırlık süresi en çok 240 dk olabilir.");
  const QString invalid = QStringLiteral("Geçerli bir süre girin.");
  const QString load = QStringLiteral("Yoğunluk katsayısı 0 ile 0,5 arasında olmalı.");
  struct Case {
    PrepTimeFormText text;
    // Decides what a blank load factor means: with a stored one it becomes an explicit null, which
    // counts as a value by itself, and without one the member is left out.
    bool hadLoad;
    // Changes the refusal of a wholly blank form: the duration is asked for when it is required,
    // otherwise just some value.
    bool baseRequired;
    const char* values;  // JSON of the values, or null for an error
    QString error;
  };
  // The order of checks shows in two cases: 999 minutes with 60 seconds is refused for the
  // seconds, not for the limit, and six digits of minutes are refused as invalid. The limit counts
  // the sum, so 240 minutes pass with 0 seconds (14400) and fail with 1. The load factor takes a
  // comma or a point and is cut to three decimals, 0,1234 giving 0.123.
  const std::vector<Case> cases{
      {{"4", "", "", ""}, false, false, R"({"baseSeconds":240})", {}},
      {{"", "30", "", ""}, false, false, R"({"baseSeconds":30})", {}},
      {{"0", "0", "", ""}, false, false, R"({"baseSeconds":0})", {}},
      {{"240", "1", "", ""}, false, false, nullptr, limit},
      {{"240", "0", "", ""}, false, false, R"({"baseSeconds":14400})", {}},
      {{"1,5", "", "", ""}, false, false, nullptr, invalid},
      {{"-1", "", "", ""}, false, false, nullptr, invalid},
      {{"123456", "", "", ""}, false, false, nullptr, invalid},
      {{"٣", "", "", ""}, false, false, nullptr, invalid},  // only ASCII digits
      {{"999", "60", "", ""}, false, false, nullptr, QStringLiteral("Saniye 0–59 arasında olmalı.")},
      {{"", "", "3600", ""}, false, false, R"({"extraSeconds":3600})", {}},
      {{"", "", "3601", ""}, false, false, nullptr, QStringLiteral("Ek adet süresi en çok 60 dk olabilir.")},
      {{"", "", "", "0,5"}, false, false, R"({"loadFactor":0.5})", {}},
      {{"", "", "", "0.5"}, false, false, R"({"loadFactor":0.5})", {}},
      {{"", "", "", "× 0,25"}, false, false, R"({"loadFactor":0.25})", {}},
      {{"", "", "", ",3"}, false, false, R"({"loadFactor":0.3})", {}},
      {{"", "", "", ".5"}, false, false, R"({"loadFactor":0.5})", {}},
      {{"", "", "", "0,1234"}, false, false, R"({"loadFactor":0.123})", {}},
      {{"", "", "", "0,51"}, false, false, nullptr, load},
      {{"", "", "", "1"}, false, false, nullptr, load},
      {{"", "", "", "-0,1"}, false, false, nullptr, load},
      {{"", "", "", "0,1,2"}, false, false, nullptr, load},
      {{"", "", "", "1."}, false, false, nullptr, load},
      {{"12", "30", "30", ""}, true, false, R"({"baseSeconds":750,"extraSeconds":30,"loadFactor":null})", {}},
      {{"12", "", "", ""}, false, false, R"({"baseSeconds":720})", {}},
      {{"", "", "", ""}, false, true, nullptr, QStringLiteral("Hazırlık süresi girin.")},
      {{"", "", "", ""}, false, false, nullptr, QStringLiteral("Bir değer girin.")},
      {{" ", " ", " ", " "}, true, false, R"({"loadFactor":null})", {}},
  };
  for (const auto& c : cases) {
    const auto r = parsePrepTimeForm(c.text, c.hadLoad, c.baseRequired);
    // Names the case in a failure by its four typed texts, since the loop has no other marker.
    const QString label = c.text.minutes + "|" + c.text.seconds + "|" + c.text.extraSeconds + "|" + c.text.loadFactor;
    if (c.values) {
      // An assertion rather than an expectation, because the next line dereferences the values.
      ASSERT_TRUE(r.values) << label.toStdString() << " " << r.error.toStdString();
      // Boost.JSON does not hold an integer equal to a double, so this also requires whole seconds
      // to be stored as integers. The order of members does not matter.
      EXPECT_EQ(*r.values, json::parse(c.values)) << label.toStdString();
      EXPECT_TRUE(r.error.isEmpty());
    } else {
      EXPECT_FALSE(r.values) << label.toStdString();
      EXPECT_EQ(r.error, c.error) << label.toStdString();
    }
  }
}

// A view with irregular entries on purpose: p1 sits in two categories, one id is a number, one
// name is empty and one has spaces around it, a category name is blank, and a number and a string
// stand where objects belong. The second product has an entered value but no centre value, and p3
// has neither, which the plan and reset checks rely on.
const char* kView = R"({
  "restaurantId":"r1","restaurantName":"Cemal Usta","updatedAt":"2026-03-05T09:00:00Z",
  "categories":[
    {"category":"Dürümler","centerValue":{"baseSeconds":600,"extraSeconds":45},
     "products":[
       {"productId":"p1","name":" Adana ","centerValue":{"baseSeconds":750,"extraSeconds":30,"loadFactor":0.2},
        "entered":{"baseSeconds":750,"extraSeconds":30,"source":"PRODUCT","editor":"CENTER"},
        "learned":{"baseSeconds":700,"extraSeconds":119.6,"loadFactor":0.125,"sampleCount":12.4}},
       {"productId":2,"name":"","active":false,"entered":{"baseSeconds":600,"extraSeconds":120}, "learned":{"baseSeconds":60,"extraSeconds":119.6}},
       {"productId":"p3","name":"Ciğer"}]},
    {"category":"  ","products":[{"productId":"p1","name":"Adana"}, 5]},
    "junk"
  ]})";

TEST(PrepTimeView, GroupsRowsAndSelection) {
  const json::object view = parse(kView);
  const auto groups = prepTimeCategoryGroups(view);
  // The string among the categories is skipped, which leaves two groups. The test must stop here
  // on a wrong size because the groups are indexed next.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].label, "Dürümler");
  EXPECT_EQ(groups[0].centerValueText, "10 dk · +45 sn");
  EXPECT_TRUE(groups[0].named);
  EXPECT_EQ(groups[1].label, "Kategorisiz");
  EXPECT_FALSE(groups[1].named);
  EXPECT_EQ(groups[1].productCount, 1);  // the number entry is skipped
  const auto& adana = groups[0].products[0];
  EXPECT_EQ(adana.name, "Adana");
  EXPECT_TRUE(adana.centerEdited);
  EXPECT_EQ(adana.sourceTag, "Ürün · Merkez");
  // 700 seconds are 11 × 60 + 40, and 119.6 rounds to 120, so two minutes. The extra is shown
  // because it differs from the entered 30.
  EXPECT_EQ(adana.learnedText, "11 dk 40 sn · +2 dk");
  EXPECT_EQ(adana.loadFactorText, "×0,125");
  EXPECT_EQ(adana.samplesText, "12");
  const auto& second = groups[0].products[1];
  // A numeric id is turned into text, so selections and request bodies can treat all ids alike.
  EXPECT_EQ(second.productId, "2");
  EXPECT_EQ(second.name, "Ürün");
  EXPECT_FALSE(second.active);
  EXPECT_EQ(second.learnedText, "1 dk");  // learned and entered extras round to the same second
  EXPECT_TRUE(groups[0].products[2].usesRestaurantTime);
  EXPECT_FALSE(groups[0].products[2].learnedText);

  // p1 sits in two categories: selected once
  const auto selected = selectedPrepTimeProducts(view, {"p1", "p3", "zz"});
  // The unknown id zz finds no product and is dropped without an error.
  ASSERT_EQ(selected.size(), 2u);
  const auto cat = view.at("categories").as_array()[0].as_object();
  EXPECT_EQ(categorySelectionState(cat, {}), PrepSelection::none);
  EXPECT_EQ(categorySelectionState(cat, {"p1"}), PrepSelection::some);
  // The numeric id takes part as the text "2"; without that conversion this category could not
  // count as fully selected.
  EXPECT_EQ(categorySelectionState(cat, {"p1", "2", "p3"}), PrepSelection::all);
  // The flag says whether the given ids are added or removed. Adding leaves one "a", and removing
  // ignores the absent "b" and keeps the unrelated "c".
  EXPECT_EQ(toggledSelection({"a"}, {"a", "b"}, true), (QSet<QString>{"a", "b"}));
  EXPECT_EQ(toggledSelection({"a", "c"}, {"a", "b"}, false), (QSet<QString>{"c"}));
}

TEST(PrepTimeView, PlansAndBodies) {
  const json::object view = parse(kView);
  const auto& products = view.at("categories").as_array()[0].as_object().at("products").as_array();
  const auto p1 = products[0].as_object();
  const auto p2 = products[1].as_object();
  const auto p3 = products[2].as_object();

  const auto one = prepTimeEditPlan(PrepTimeEditTarget::product(p1));
  EXPECT_EQ(one.title, "Adana");
  // The load factor can only come from the centre value, because p1's entered value has none. 750
  // seconds are split back into 12 and 30 for the fields.
  EXPECT_EQ(one.form, (PrepTimeFormText{"12", "30", "30", "0,20"}));
  EXPECT_TRUE(one.hadLoadFactor);
  EXPECT_FALSE(one.baseRequired);
  EXPECT_TRUE(one.canReset);
  const auto bare = prepTimeEditPlan(PrepTimeEditTarget::product(p3));
  EXPECT_EQ(bare.form, PrepTimeFormText{});
  EXPECT_TRUE(bare.baseRequired);
  // Nothing to reset, since p3 carries no centre value.
  EXPECT_FALSE(bare.canReset);

  // p1 is listed twice so that the checks below cover duplicates.
  const PrepTimeEditTarget selection{PrepTimeTargetKind::selection, {p1, p2, p3, p1}, std::nullopt};
  const auto many = prepTimeEditPlan(selection);
  EXPECT_TRUE(many.multiple);
  EXPECT_TRUE(many.baseRequired);  // p3 has no entered value
  EXPECT_TRUE(many.canReset);
  // The title counts the list as given, duplicates included, while the save parts below hold three
  // products.
  EXPECT_EQ(many.title, "4 ürün");

  // the same product twice gives one part; reset only touches centre values
  const auto save = prepTimeSaveParts(selection, parse(R"({"baseSeconds":300})"));
  EXPECT_EQ(
      save,
      json::parse(
          R"({"products":[{"productId":"p1","baseSeconds":300},{"productId":"2","baseSeconds":300},{"productId":"p3","baseSeconds":300}]})"));
  // The second product has an entered value but no centre value, so a reset leaves it out, as it
  // does p3.
  EXPECT_EQ(prepTimeResetParts(selection), json::parse(R"({"products":[{"productId":"p1","clear":true}]})"));
  EXPECT_TRUE(prepTimeResetParts(PrepTimeEditTarget::product(p3)).empty());

  const auto category = view.at("categories").as_array()[0].as_object();
  // A category default is addressed by the category's name and carries no products.
  const PrepTimeEditTarget def{PrepTimeTargetKind::categoryDefault, {}, category};
  EXPECT_EQ(prepTimeEditPlan(def).title, "Dürümler · Kategori varsayılanı");
  EXPECT_EQ(prepTimeSaveParts(def, parse(R"({"extraSeconds":20})")),
            json::parse(R"({"categories":[{"category":"Dürümler","extraSeconds":20}]})"));
  EXPECT_EQ(prepTimeResetParts(def), json::parse(R"({"categories":[{"category":"Dürümler","clear":true}]})"));

  EXPECT_EQ(
      prepTimesPatchBody(save, "2026-03-05T09:00:00Z"),
      json::parse(
          R"({"products":[{"productId":"p1","baseSeconds":300},{"productId":"2","baseSeconds":300},{"productId":"p3","baseSeconds":300}],"expectedUpdatedAt":"2026-03-05T09:00:00Z"})"));
  // A default-made version still puts the member in the body, as an empty text.
  EXPECT_EQ(prepTimesPatchBody(json::object{}, {}), json::parse(R"({"expectedUpdatedAt":""})"));
  // The slash in the id is encoded, so it cannot split the path into another segment.
  EXPECT_EQ(restaurantPrepTimesPath("a/b"), "/restaurants/a%2Fb/prep-times");
}

TEST(PrepTimeView, TheNewerViewWinsOnlyByALaterInstant) {
  // Builds the JSON by joining strings without escaping, so ids and stamps passed in must hold no
  // quotes or backslashes.
  auto v = [](const char* id, const char* at) {
    return parse((std::string(R"({"restaurantId":")") + id + R"(","updatedAt":")" + at + "\"}").c_str());
  };
  const auto current = v("r1", "2026-03-05T09:00:00.500Z");
  struct Case {
    std::optional<json::object> current, reply;
    bool replyWins;
  };
  // Stamps are compared as instants: "00Z" sorts after "00.500Z" as text though it is half a
  // second earlier, and 12:00 at +03:00 is 09:00 UTC. A reply with an unreadable stamp loses, and
  // a current view with one gives way. A current view of another restaurant gives way even to an
  // older reply.
  const std::vector<Case> cases{
      {current, v("r1", "2026-03-05T09:00:00.501Z"), true},
      {current, v("r1", "2026-03-05T09:00:00Z"), false},           // earlier, though it sorts later as text
      {current, v("r1", "2026-03-05T12:00:00.500+03:00"), false},  // the same instant
      {current, v("r2", "2027-01-01T00:00:00Z"), false},
      {current, v("r1", "bozuk"), false},
      {v("r1", "bozuk"), v("r1", "2020-01-01T00:00:00Z"), true},
      {std::nullopt, v("r1", "2020-01-01T00:00:00Z"), true},
      {v("r2", "2020-01-01T00:00:00Z"), v("r1", "2019-01-01T00:00:00Z"), true},
  };
  for (const auto& c : cases) {
    const auto kept = newerPrepTimesView("r1", c.current, c.reply);
    EXPECT_EQ(kept, c.replyWins ? c.reply : c.current) << json::serialize(*c.reply);
  }
  // A reply for another restaurant is refused even when there is no current view to keep.
  EXPECT_EQ(newerPrepTimesView("r1", std::nullopt, v("r2", "2020-01-01T00:00:00Z")), std::nullopt);
}

TEST(PrepTimeView, VersionConflictIsToldApart) {
  // The service's code decides, not the status: the second case is a 409 as well but has another
  // code. An exception of another type gives false and does not escape.
  EXPECT_TRUE(isPrepTimesVersionConflict(
      std::make_exception_ptr(ApiException("x", 409, "RESTAURANT_PREP_TIMES_VERSION_CONFLICT", true))));
  EXPECT_FALSE(isPrepTimesVersionConflict(std::make_exception_ptr(ApiException("x", 409, "VERSION_CONFLICT", true))));
  EXPECT_FALSE(isPrepTimesVersionConflict(std::make_exception_ptr(std::runtime_error("x"))));
}

}  // namespace
