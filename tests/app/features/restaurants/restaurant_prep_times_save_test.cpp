// The preparation times' save sends the view's version exactly as read ("" when missing);
// a version of another kind sends nothing and the view is read again. A reply that is not
// the view is never taken for it.

#include "features/restaurants/restaurant_prep_times_panel.h"

#include "core/workspace.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include <gtest/gtest.h>

namespace {

namespace json = boost::json;

// Runs the preparation-times panel against a scripted centre and checks what its save sends and
// which view it shows afterwards. The handlers answer from view and patchReply at the time of the
// request, so a test steers the next read or save by changing those members. A case goes through a
// fixed path: set the stamp, open a panel and let it read, submit a change, then look at the
// requests added since. The request log is not cleared between cases, so counts are compared with
// values taken just before the submit.
class PrepTimesSave : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;
  json::object view = json::parse(R"({"restaurantId":"r1","restaurantName":"Moda Balık","categories":[
      {"category":"Tatlılar","products":[{"productId":"p1","name":"Künefe","active":true}]}]})")
                          .as_object();
  // Must be set before a submit; the PATCH handler answers with whatever it holds then.
  json::value patchReply;

  void SetUp() override {
    ApiFixture::SetUp();
    centre.on("GET", QStringLiteral("/restaurants/r1/prep-times"),
              [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(view)); });
    centre.on("PATCH", QStringLiteral("/restaurants/r1/prep-times"),
              [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(patchReply)); });
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), "OWNER"));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }
  // Lets go of the workspace while the api and clock it was made with still exist in the base
  // fixture.
  void TearDown() override { ws.reset(); }
  // Counts all reads of the view since the test began, so callers compare two results.
  int reads() const {
    return int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurants/r1/prep-times")).size());
  }
};

TEST_F(PrepTimesSave, TheVersionGoesBackAsReadAndOnlyAViewIsTaken) {
  struct Case {
    const char* what;
    // A null pointer removes the member, while the text "null" puts a JSON null there. Both cases
    // are sent back as an empty text.
    const char* stamp;  // the view's updatedAt as JSON; none when missing
    const char* sent;   // what expectedUpdatedAt carries; none when nothing may be sent
    const char* reply;  // the PATCH reply
  };
  const Case cases[] = {
      {"a text", R"("2026-03-05T09:00:00Z")", R"("2026-03-05T09:00:00Z")", R"({"restaurantId":"r1","categories":[]})"},
      {"missing", nullptr, R"("")", R"({"restaurantId":"r1","categories":[]})"},
      {"null", "null", R"("")", R"({"restaurantId":"r1","categories":[]})"},
      {"a number", "7", nullptr, "{}"},
      {"a fraction", "1.5", nullptr, "{}"},
      {"true", "true", nullptr, "{}"},
      {"an object", R"({"at":"x"})", nullptr, "{}"},
      {"a list", R"(["2026-03-05T09:00:00Z"])", nullptr, "{}"},
      {"a text, the reply a text", R"("2026-03-05T09:00:00Z")", R"("2026-03-05T09:00:00Z")", R"("x")"},
      {"a text, the reply a list", R"("2026-03-05T09:00:00Z")", R"("2026-03-05T09:00:00Z")", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Erased first, or the case without a stamp would keep the one of the case before.
    view.erase("updatedAt");
    if (c.stamp) view["updatedAt"] = json::parse(c.stamp);
    patchReply = json::parse(c.reply);
    RestaurantPrepTimesPanel panel(*ws, QStringLiteral("r1"), [] {});
    spinEvents();
    ASSERT_TRUE(panel.view().has_value());
    // A copy, because the submit makes the panel read again and may replace its view.
    const json::object shown = *panel.view();
    const int before = http->size();
    const int readsBefore = reads();
    auto result = panel.submit(json::parse(R"({"products":[{"productId":"p1","baseSeconds":300}]})").as_object());
    await(result);
    // A refusal is not a failed task: it finishes normally and carries the error text as its
    // value.
    ASSERT_TRUE(result.isOk());
    std::vector<int> patches;
    for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/restaurants/r1/prep-times")))
      if (i >= before) patches.push_back(i);
    EXPECT_GT(reads(), readsBefore) << "the view is read again";
    if (c.sent) {
      ASSERT_EQ(patches.size(), 1u);
      const json::object body = json::parse(http->at(patches[0]).request.body.toStdString()).as_object();
      EXPECT_EQ(body.at("expectedUpdatedAt"), json::parse(c.sent));
      EXPECT_EQ(result.get(), std::nullopt);
      // The centre keeps serving the same view, so after the new read the panel must equal the
      // copy taken earlier.
      if (!json::parse(c.reply).is_object()) EXPECT_EQ(panel.view(), shown) << "no empty view in its place";
    } else {
      EXPECT_TRUE(patches.empty()) << "nothing is sent";
      EXPECT_EQ(result.get().value_or(QString()), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
      EXPECT_EQ(panel.view(), shown);
    }
  }
}

}  // namespace
