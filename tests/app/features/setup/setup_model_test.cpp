/*
 * Checks how a stored set-up record becomes answers, and how answers become the bodies a save
 * sends. The usual path takes the record from completed(), changes a member, reads it with
 * setupInitialAnswers, edits the result through copyWith or withValue, and then looks at the
 * errors, the change set or the body. Time fields such as the corridor are typed in minutes and
 * stored in seconds, so expected numbers differ by a factor of 60. The record is needed again when
 * a body is built, because the stamps come from it and not from the answers.
 */
#include "features/setup/setup_model.h"

#include "core/api.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

namespace json = boost::json;
using namespace operations_setup;

json::object parse(const char* text) { return json::parse(text).as_object(); }

// A finished set-up whose automatic values sit at their defaults, such as a corridor of 180 s for
// 3 minutes. Tests rely on this: custom() starts out false, so one changed member explains a
// different result.
json::object completed() {
  return parse(R"({"status":"COMPLETED","updatedAt":"2026-03-10T09:00:00Z",
    "h3DispatchSettings":{"enabled":true,"corridorSeconds":180,"pickupReachSeconds":300,"dropoffReachSeconds":300,
      "boundaryReachSeconds":300,"groupMaxExtraSeconds":240,"readyToleranceSeconds":180,"reassignGainSeconds":180,
      "maxReassignments":2,"courierCapacityPackages":3,"capacityOverflowPackages":2,"poolReachSeconds":900},
    "manualDispatchActionSettings":{"courierPoolEnabled":true},
    "courierPoolAutoPublishEnabled":true,"courierPoolAutoPublishDelayMinutes":15,
    "automaticOfferSettings":{"enabled":true,"maxPackagesPerCourier":3,"batchingMode":"AUTO"},
    "zoneMatchMode":"PICKUP_ONLY",
    "mainServiceArea":{"id":"z1","name":"Kadıköy","version":4,"cellCount":12,"h3Resolution":9,"baseCells":["a","b"]}})");
}

// The second argument of setupInitialAnswers marks a first set-up. The record has automatic
// assignment and the pool enabled, yet both answers stay empty, so their steps are not done until
// the user decides.
TEST(SetupAnswers, FirstSetupLeavesBothChoicesOpenWhateverIsStored) {
  json::object view = completed();
  view["status"] = "REQUIRED";
  const auto answers = setupInitialAnswers(view, true);
  EXPECT_FALSE(answers.automatic().has_value());
  EXPECT_FALSE(answers.pool().has_value());
  EXPECT_FALSE(setupStepDone("automatic", answers, view, true));
  EXPECT_FALSE(setupStepDone("pool", answers, view, true));
  EXPECT_TRUE(setupStepDone("review", answers, view, false));
  EXPECT_FALSE(setupStepDone("area", answers, view, false));
}

// Seconds are divided by 60 and rounded: 90 gives 1.5 and shows 2, 150 gives 2.5 and shows 3. The
// row with 90 matters because 3 is also the default, so 150 alone could not tell rounding from
// falling back. 600 s would be 10 minutes, above the limit of 8, and is not clamped to 8.
TEST(SetupAnswers, StoredValuesBecomeTypedTexts) {
  struct Case {
    const char* settings;
    const char* key;
    const char* text;
  } cases[] = {
      {R"({"corridorSeconds":150})", "corridorSeconds", "3"},   // half a minute rounds away from zero
      {R"({"corridorSeconds":90})", "corridorSeconds", "2"},
      {R"({"corridorSeconds":600})", "corridorSeconds", "3"},   // out of range: the default
      {R"({"corridorSeconds":"120"})", "corridorSeconds", "3"}, // not a number: the default
      {R"({"maxReassignments":4})", "maxReassignments", "4"},
      {R"({"poolReachSeconds":60})", "poolReachSeconds", "1"},
  };
  for (const auto& c : cases) {
    json::object view = completed();
    view["h3DispatchSettings"] = json::parse(c.settings);
    EXPECT_EQ(setupInitialAnswers(view, false).value(c.key), QString::fromUtf8(c.text)) << c.settings;
  }
}

// The offer settings are a second source for a missing capacity and are range checked too: 7 is
// taken, 0 and 51 give the default 3. In the last row 99 is stored but out of range, and the
// result is 3 instead of 7, because a bad stored value does not open the second source.
TEST(SetupAnswers, CapacityFallsBackToTheOfferSettingsOnlyWhenAbsent) {
  struct Case {
    const char* view;
    const char* capacity;
  } cases[] = {
      {R"({"h3DispatchSettings":{},"automaticOfferSettings":{"maxPackagesPerCourier":7}})", "7"},
      {R"({"h3DispatchSettings":{},"automaticOfferSettings":{"maxPackagesPerCourier":0}})", "3"},
      {R"({"h3DispatchSettings":{},"automaticOfferSettings":{"maxPackagesPerCourier":51}})", "3"},
      {R"({"h3DispatchSettings":{"courierCapacityPackages":99},"automaticOfferSettings":{"maxPackagesPerCourier":7}})", "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setupInitialAnswers(parse(c.view), false).value("courierCapacityPackages"), QString::fromUtf8(c.capacity))
        << c.view;
  }
}

// custom() is worked out from the stored numbers. A pool reach of 600 s against the default 900
// leaves it false, while 3 reassignments against the default 2 make it true.
TEST(SetupAnswers, CustomOnlyWhenAnAutomaticValueDiffersFromItsDefault) {
  json::object view = completed();
  EXPECT_FALSE(setupInitialAnswers(view, false).custom());
  view["h3DispatchSettings"].as_object()["poolReachSeconds"] = 600;
  EXPECT_FALSE(setupInitialAnswers(view, false).custom()) << "the pool reach does not count";
  view["h3DispatchSettings"].as_object()["maxReassignments"] = 3;
  EXPECT_TRUE(setupInitialAnswers(view, false).custom());
}

TEST(SetupAnswers, PoolDelayTextAndSignature) {
  json::object view = completed();
  EXPECT_EQ(setupInitialAnswers(view, false).value("courierPoolAutoPublishDelayMinutes"), "15");
  view["courierPoolAutoPublishEnabled"] = false;
  const auto answers = setupInitialAnswers(view, false);
  EXPECT_EQ(answers.value("courierPoolAutoPublishDelayMinutes"), "");
  // The signature spells out the answers, so equal answers give equal strings whatever edits led
  // there: 3 to 5 and back to 3 matches the start. The third flag in the prefix is custom(), the
  // one that is false here.
  const QString before = answers.signature();
  EXPECT_TRUE(before.startsWith("true|true|false|corridorSeconds=3,")) << before.toStdString();
  const auto changedBack = answers.withValue("corridorSeconds", "5").withValue("corridorSeconds", "3");
  EXPECT_EQ(changedBack.signature(), before);
  EXPECT_NE(answers.copyWith(std::nullopt, std::nullopt, false).signature(), before);
}

TEST(SetupFields, ErrorsFollowTheVisibleFields) {
  json::object view = completed();
  auto answers = setupInitialAnswers(view, false).copyWith(true, true).withValue("corridorSeconds", "9");
  auto errors = setupFieldErrors(answers, view);
  EXPECT_EQ(errors.value("corridorSeconds"), QStringLiteral("0–8 dk arası tam sayı yazın."));
  EXPECT_FALSE(setupStepDone("automatic", answers, view, true));
  // With the default values nothing typed is checked, and the target holds the defaults.
  answers = answers.copyWith(std::nullopt, false);
  EXPECT_TRUE(setupFieldErrors(answers, view).isEmpty());
  EXPECT_TRUE(setupStepDone("automatic", answers, view, true));
  // The typed 9 is still in the answers at this point. The target ignores it and yields 3 x 60 =
  // 180, so going back to the defaults cannot send a hidden wrong value.
  EXPECT_EQ(setupTargetH3(answers, view).at("corridorSeconds").as_int64(), 180);
}

// Once publishing is on, the delay must be a whole number from -60 to 120, with 120 itself
// accepted. The typographic minus (U+2212) and surrounding blanks pass as well; the summary rows
// write negative delays with that same sign, so users may type it back.
TEST(SetupFields, PublishingDelayRules) {
  json::object view = completed();
  struct Case {
    bool publishing;
    const char* text;
    const char* error;  // "" = none
  } cases[] = {
      {false, "", ""},
      {true, "", "-60–120 arası tam sayı yazın."},
      {true, "−15", ""},
      {true, " 120 ", ""},
      {true, "121", "-60–120 arası tam sayı yazın."},
      {true, "1.5", "-60–120 arası tam sayı yazın."},
  };
  for (const auto& c : cases) {
    view["courierPoolAutoPublishEnabled"] = c.publishing;
    const auto answers =
        setupInitialAnswers(view, false).copyWith(std::nullopt, std::nullopt, true).withValue(
            "courierPoolAutoPublishDelayMinutes", QString::fromUtf8(c.text));
    EXPECT_EQ(setupFieldErrors(answers, view).value("courierPoolAutoPublishDelayMinutes"), QString::fromUtf8(c.error))
        << c.text;
  }
  view["courierPoolAutoPublishEnabled"] = true;
  const auto minus = setupInitialAnswers(view, false).withValue("courierPoolAutoPublishDelayMinutes", "−15");
  EXPECT_EQ(buildOperationsSetupPayload(minus, json::object(), view).at("courierPoolAutoPublishDelayMinutes").as_int64(),
            -15);
}

// The corridor text says 7, but with automatic assignment off it stays out of the change set. The
// pool reach still counts: 10 minutes become 600 s, which differs from the stored 900.
TEST(SetupChanges, AutomaticOffChangesAtMostEnabledAndPoolReach) {
  json::object view = completed();
  const auto answers = setupInitialAnswers(view, false)
                           .copyWith(false)
                           .withValue("corridorSeconds", "7")
                           .withValue("poolReachSeconds", "10");
  const auto changes = setupH3Changes(answers, view);
  EXPECT_EQ(json::serialize(changes), R"({"enabled":false,"poolReachSeconds":600})");
  const auto body = buildOperationsSetupPayload(answers, json::object(), view);
  EXPECT_EQ(body.at("automaticOfferSettings").at("maxPackagesPerCourier").as_int64(), 3);
}

// The capacity is edited with the dispatch values but saved elsewhere: 12 arrives as
// maxPackagesPerCourier in the body. The offer's enabled member is false even with automatic
// assignment on, and the action sent is FORCE_ASSIGN.
TEST(SetupChanges, CapacityTravelsInTheBodyNeverInTheChangeSet) {
  json::object view = completed();
  const auto answers = setupInitialAnswers(view, false).copyWith(true, true).withValue("courierCapacityPackages", "12");
  EXPECT_FALSE(setupH3Changes(answers, view).contains("courierCapacityPackages"));
  const auto body = buildOperationsSetupPayload(answers, json::object(), view);
  EXPECT_EQ(json::serialize(body.at("automaticOfferSettings")),
            R"({"enabled":false,"maxPackagesPerCourier":12,"batchingMode":"AUTO","automaticAction":"FORCE_ASSIGN"})");
}

TEST(SetupPayload, MembersInOrderWithStamps) {
  json::object view = completed();
  const auto answers = setupInitialAnswers(view, false);
  auto body = buildOperationsSetupPayload(answers, view.at("mainServiceArea").as_object(), view);
  QStringList keys;
  for (const auto& m : body) keys << QString::fromStdString(std::string(m.key()));
  EXPECT_EQ(keys.join(","), "mainServiceArea,automaticOfferSettings,zoneMatchMode,courierPoolAutoPublishEnabled,"
                            "courierPoolAutoPublishDelayMinutes,launchMode,dispatchActions,"
                            "expectedMainServiceAreaVersion,expectedUpdatedAt");
  EXPECT_EQ(body.at("expectedMainServiceAreaVersion").as_int64(), 4);
  EXPECT_EQ(body.at("zoneMatchMode").as_string(), "PICKUP_ONLY");
  EXPECT_EQ(json::serialize(body.at("dispatchActions")),
            R"({"offerEnabled":false,"forceAssignmentEnabled":true,"courierPoolEnabled":true})");
  EXPECT_EQ(body.at("mainServiceArea").at("kind").as_string(), "MAIN_SERVICE_AREA");
  EXPECT_EQ(body.at("mainServiceArea").at("name").as_string(), "Kadıköy");

  // Without these members the version is left out, the stamp is sent as null, and the area name
  // and match mode get fixed fallbacks. An absent member and a null one mean different things in
  // the body, hence contains() before is_null().
  view.erase("mainServiceArea");
  view.erase("updatedAt");
  view.erase("zoneMatchMode");
  body = buildOperationsSetupPayload(answers, json::object(), view);
  EXPECT_FALSE(body.contains("expectedMainServiceAreaVersion"));
  ASSERT_TRUE(body.contains("expectedUpdatedAt"));
  EXPECT_TRUE(body.at("expectedUpdatedAt").is_null());
  EXPECT_EQ(body.at("zoneMatchMode").as_string(), "PICKUP_AND_DROPOFF");
  EXPECT_EQ(body.at("mainServiceArea").at("name").as_string(), "Ana çalışma alanı");
}

// The set-up body carries both stamps exactly as read (the area's version left out and the
// set-up's `updatedAt` null when missing); a stamp of another kind builds no body.
TEST(SetupPayload, StampsGoBackAsReadOrNoBodyIsBuilt) {
  struct Kind {
    const char* stored;  // none: missing
    bool version, text;  // readable as a version, as a text stamp
  };
  const Kind kinds[] = {{nullptr, true, true},    {"null", true, true},   {"7", true, false},    {"7.0", true, false},
                        {R"("v7")", false, true}, {R"("")", false, true}, {"1.5", false, false}, {"true", false, false},
                        {"{}", false, false},     {"[7]", false, false}};
  // Tells whether the call ended in an ApiException with the unreadable-reply sentence. No
  // exception gives false, and an exception of another type passes through and fails the test.
  const auto unreadable = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const ApiException& e) {
      return e.message() == QStringLiteral("Sunucudan gelen yanıt okunamadı.");
    }
    return false;
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.stored ? kind.stored : "missing");
    const json::value stored = kind.stored ? json::parse(kind.stored) : json::value(nullptr);
    json::object view = completed();
    const auto answers = setupInitialAnswers(view, false);
    // the main area's version
    view["mainServiceArea"].as_object().erase("version");
    if (kind.stored) view["mainServiceArea"].as_object()["version"] = stored;
    if (kind.version) {
      const auto body = buildOperationsSetupPayload(answers, json::object(), view);
      EXPECT_EQ(body.contains("expectedMainServiceAreaVersion"), !stored.is_null());
      // Comparing whole JSON values checks the kind too: 7.0 has to come back as a floating point
      // number, not as the integer 7.
      if (!stored.is_null()) EXPECT_EQ(body.at("expectedMainServiceAreaVersion"), stored);
    } else {
      EXPECT_TRUE(unreadable([&] { buildOperationsSetupPayload(answers, json::object(), view); }));
    }
    // the set-up's own stamp
    view = completed();
    view.erase("updatedAt");
    if (kind.stored) view["updatedAt"] = stored;
    if (kind.text) {
      const auto body = buildOperationsSetupPayload(answers, json::object(), view);
      EXPECT_EQ(body.at("expectedUpdatedAt"), stored);
    } else {
      EXPECT_TRUE(unreadable([&] { buildOperationsSetupPayload(answers, json::object(), view); }));
    }
  }
}

// With the pool on, the delay text decides: "10" switches publishing on and a blank switches it
// off, whatever is stored. With the pool off the text is ignored and the stored switch goes back
// unchanged, as the last two rows show.
TEST(SetupPayload, PublishingSwitchFollowsThePoolAnswer) {
  struct Case {
    std::optional<bool> pool;
    const char* delay;
    bool stored;
    bool expected;
  } cases[] = {
      {true, "10", false, true}, {true, "", true, false}, {false, "10", false, false}, {false, "", true, true},
  };
  for (const auto& c : cases) {
    json::object view = completed();
    view["courierPoolAutoPublishEnabled"] = c.stored;
    const auto answers =
        setupInitialAnswers(view, false).copyWith(std::nullopt, std::nullopt, c.pool).withValue(
            "courierPoolAutoPublishDelayMinutes", c.delay);
    EXPECT_EQ(buildOperationsSetupPayload(answers, json::object(), view).at("courierPoolAutoPublishEnabled").as_bool(),
              c.expected)
        << c.delay;
  }
}

// An empty schema lets the body through unchanged. One with properties cuts the body down to the
// listed members, and a listed member that the body lacks, here extra, gives the error. Both
// results come back together, so the error has to be looked at before the cut body is used.
TEST(SetupPayload, SchemaProjectionAndCheck) {
  json::object view = completed();
  const auto body = buildOperationsSetupPayload(setupInitialAnswers(view, false), json::object(), view);
  auto [same, none] = prepareOperationsSetupPayload(json::object(), body);
  EXPECT_EQ(same, body);
  EXPECT_FALSE(none);
  const auto schema = parse(R"({"type":"object","properties":{"launchMode":{"type":"string"},
      "extra":{"type":"string"}}})");
  auto [projected, error] = prepareOperationsSetupPayload(schema, body);
  EXPECT_EQ(json::serialize(projected), R"({"launchMode":"OFF"})");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, QStringLiteral("Alan: Bu alan gerekli.")) << "the missing member is named by its label";
}

// The two drawings agree in name and cell count and differ in their cells, so an identity built
// from counts would take the second for one already saved.
TEST(SetupSaveIdentity, SeesARedrawnAreaWithTheSameMemberCount) {
  json::object view = completed();
  const auto answers = setupInitialAnswers(view, false);
  const auto drawn = parse(R"({"name":"Alan","baseCells":["a","b"],"cellCount":2})");
  const auto redrawn = parse(R"({"name":"Alan","baseCells":["c","d"],"cellCount":2})");
  const QString first = saveIdentity(answers, buildOperationsSetupPayload(answers, drawn, view));
  const QString second = saveIdentity(answers, buildOperationsSetupPayload(answers, redrawn, view));
  EXPECT_NE(first, second);
  // The stamps that change after an accepted save do not change the identity.
  view["updatedAt"] = "2026-03-10T10:00:00Z";
  EXPECT_EQ(first, saveIdentity(answers, buildOperationsSetupPayload(answers, drawn, view)));
}

TEST(SetupReview, LinesAndSummaryRows) {
  json::object view = completed();
  auto answers = setupInitialAnswers(view, true);
  auto text = [](const std::vector<ReviewLine>& lines) {
    QStringList out;
    for (const auto& l : lines) out << l.step + ":" + l.label + "=" + l.value;
    return out.join(" | ");
  };
  EXPECT_EQ(text(setupReviewLines(answers)), "automatic:Otomatik Atama=Seçilmedi | pool:Kurye Havuzu=Seçilmedi");
  answers = answers.copyWith(true, false, true).withValue("courierPoolAutoPublishDelayMinutes", " ");
  EXPECT_EQ(text(setupReviewLines(answers)),
            "automatic:Otomatik Atama=Açık | automatic:Değerler=Varsayılan | pool:Kurye Havuzu=Açık | "
            "pool:Süreyle havuza açma=Kapalı | pool:Havuzu görecek kuryelerin restorana uzaklığı=15 dk");

  // An average H3 cell of resolution 9 covers about 0.105 km², so 12 cells come to 1.26 and show
  // as 1.3. The stored -15 is a plain number; the typographic minus is added for display.
  view["courierPoolAutoPublishDelayMinutes"] = -15;
  QStringList rows;
  for (const auto& [label, value] : setupSummaryRows(view, view.at("mainServiceArea").as_object())) {
    rows << label + "=" + value;
  }
  EXPECT_EQ(rows.join(" | "), QStringLiteral("Çalışma Alanı=yaklaşık 1.3 km² | Otomatik Atama=Açık | Değerler=Varsayılan | "
                                             "Kurye Havuzu=Açık | Süreyle havuza açma=−15 dk"));
}

}  // namespace
