// The zone editor's state against a fake centre: starting values, runs and stale
// replies, clipping, undo history, the area search, removal and saving.
#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "core/workspace.h"
#include "features/zones/zone_editor_state.h"

#include <QStringList>

#include <set>

namespace {

namespace json = boost::json;

json::array strings(const std::set<std::string>& s) {
  json::array out;
  for (const auto& c : s) out.emplace_back(c);
  return out;
}
// A missing list reads as null and gives an empty set, so callers need not check for the key
// first.
std::set<std::string> stringSet(const json::value& v) {
  std::set<std::string> out;
  if (v.is_array()) {
    for (const auto& x : v.as_array()) out.insert(std::string(x.as_string()));
  }
  return out;
}

// Runs a ZoneEditorState against a fake centre that answers inside the process. Tests choose the
// outcome beforehand: polygonCells says what the next drawing covers, zonesFail and holdPreviews
// disturb the replies, and answer is the reply to a confirmation. What the editor does shows in
// its own state, in questions and done, and in the requests that http has recorded.
class ZoneEditorStateTest : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  velmora::test::FakeCentre centre;
  // An alias for the centre's own list, so assigning to it changes what the centre serves. It has
  // to be declared after centre, as members are initialised in that order.
  json::array& zones = centre.zones;
  bool zonesFail = false;
  // While true, a preview request gets no answer and stays pending until the test replies to it by
  // hand.
  bool holdPreviews = false;
  // Cells that the next drawn polygon covers.
  std::set<std::string> polygonCells;

  static http::Response data(const json::value& v) { return velmora::test::FakeCentre::reply(v); }
  static json::object bodyOf(const http::Request& r) {
    return r.body.isEmpty() ? json::object{} : json::parse(r.body.toStdString()).as_object();
  }
  // What every request without an answer of its own gets.
  static std::optional<http::Response> notFound(const http::Request&) { return FakeHttpClient::json(404, "{}"); }

  void SetUp() override {
    ApiFixture::SetUp();
    centre.on(
        "GET", QStringLiteral("/operation-zones"),
        [](const http::Request&) {
          return std::optional(FakeHttpClient::json(503, R"({"message":"Liste alınamadı."})"));
        },
        [this](const http::Request&) { return zonesFail; });
    // Imitates the preview: it starts from baseCells or, when there are none, from polygonCells
    // for a body with a polygon; then addedCells join and removedCells leave. With polygonCells
    // {y}, addedCells {x} and nothing removed, the reply holds x and y.
    centre.on("", QStringLiteral("/operation-zones/preview"),
              [this](const http::Request& r) -> std::optional<http::Response> {
                if (holdPreviews) return std::nullopt;
                json::object body = bodyOf(r);
                std::set<std::string> cells = stringSet(body["baseCells"]);
                // This must look for the polygon before the reply reads body["polygon"], because
                // operator[] on a Boost.JSON object inserts a null for a missing key.
                if (cells.empty() && body.contains("polygon")) cells = polygonCells;
                for (const auto& c : stringSet(body["addedCells"])) cells.insert(c);
                for (const auto& c : stringSet(body["removedCells"])) cells.erase(c);
                json::array list;
                for (const auto& c : cells) list.push_back(json::object{{"h3Cell", c}});
                // The resulting cells are sent both as plain strings in baseCells and as objects
                // in cells, with nothing left in separate added or removed lists.
                json::object reply{{"polygon", body["polygon"]},
                                   {"baseCells", strings(cells)},
                                   {"cellCount", cells.size()},
                                   {"cells", list}};
                return data(reply);
              });
    centre.serve(*http);
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    auto t = ws->refresh(true);
    await(t);
    // The routes and saved paths in the tests name centre c1, so the set-up stops here if another
    // one was selected.
    ASSERT_EQ(ws->centerId(), QStringLiteral("c1"));
  }
  void TearDown() override { ws.reset(); }
  // Counts writes to the zone list itself. The path has to end in operation-zones, so neither a
  // preview nor a PATCH to a single zone is counted.
  int writes() {
    int n = 0;
    for (const auto& e : http->exchanges()) {
      n += e.request.method != "GET" && e.request.url.path().endsWith(QLatin1String("operation-zones")) ? 1 : 0;
    }
    return n;
  }

  // Replaces the centre's list and then has the workspace read it. An editor created before this
  // call started from the older list.
  void loadZones(const char* text) {
    zones = json::parse(text).as_array();
    auto t = ws->loadZones();
    await(t);
  }
  // Without a zone the editor starts a new one; setup stands for first set-up, where the result is
  // handed back instead of sent. The confirmation is answered at once with answer, read at the
  // moment of asking, so a test can change it after creating the editor. Both callbacks use this
  // fixture, so the editor must not outlive it.
  std::unique_ptr<ZoneEditorState> editor(std::optional<json::object> zone = std::nullopt, bool setup = false) {
    auto s = std::make_unique<ZoneEditorState>(*ws, std::move(zone), setup);
    s->setConfirm([this](const QString&, const QString& text, const QString&) {
      questions << text;
      return resolvedTask(answer);
    });
    s->setOnDone([this](const json::value& v) { done.push_back(v); });
    return s;
  }
  // Counts over the whole test, whatever the method, so a test that runs several rounds has to
  // compare with an earlier count.
  int requests(const QString& suffix) {
    int n = 0;
    for (const auto& e : http->exchanges()) n += e.request.url.path().endsWith(suffix) ? 1 : 0;
    return n;
  }
  // The shape has no influence on the cells, which come from polygonCells; three points are just
  // enough for an area.
  static std::vector<data::Point> triangle() { return {{41, 29}, {41.01, 29}, {41.01, 29.01}}; }

  QStringList questions;
  bool answer = true;
  std::vector<json::value> done;
};

// An active main area with the cells a, b and c. Loading it makes the next new zone a subzone of
// m1 that is limited to these cells.
const char* kMain = R"([{"id":"m1","kind":"MAIN_SERVICE_AREA","status":"ACTIVE","name":"Ana","version":3,
  "cells":[{"h3Cell":"a"},{"h3Cell":"b"},{"h3Cell":"c"}]}])";

TEST_F(ZoneEditorStateTest, StartsFromTheZoneOrAsTheRightNewZone) {
  // No zone exists yet, so the first one has to be the main area, and it comes with a ready name.
  // Once kMain is loaded, a new zone is a subzone with m1 as parent and no name.
  auto first = editor();
  EXPECT_EQ(first->kind(), QStringLiteral("MAIN_SERVICE_AREA"));
  EXPECT_EQ(first->name(), QStringLiteral("Ana çalışma alanı"));
  EXPECT_EQ(first->parentZoneId(), QString());
  EXPECT_FALSE(first->hasArea());

  loadZones(kMain);
  auto sub = editor();
  EXPECT_EQ(sub->kind(), QStringLiteral("SUBZONE"));
  EXPECT_EQ(sub->name(), QString());
  EXPECT_EQ(sub->parentZoneId(), QStringLiteral("m1"));
  EXPECT_EQ(sub->overflowText(), QStringLiteral("8"));
  EXPECT_EQ(sub->mainCellIds(), (freehand::CellIds{"a", "b", "c"}));

  auto drawnOnly = editor(json::parse(R"({"id":"s","kind":"SUBZONE","name":"S","overflowLimit":2000,"overflowMetric":"ROAD_DISTANCE",
      "overflowEnabled":true,"automaticOfferEnabled":false,"administrativeArea":{"province":" İstanbul ","district":"Kadıköy","neighborhood":" "},
      "polygon":[{"latitude":41,"longitude":29},{"latitude":41.1,"longitude":29},{"latitude":41.1,"longitude":29.1}]})").as_object());
  EXPECT_FALSE(drawnOnly->geometry().empty());
  // The stored limit of 2000 is a road distance and is converted for the text field, where it
  // shows as 4. A new zone starts at 8.
  EXPECT_EQ(drawnOnly->overflowText(), QStringLiteral("4"));
  EXPECT_TRUE(drawnOnly->overflowEnabled());
  EXPECT_FALSE(drawnOnly->automaticOfferEnabled());
  // The single administrativeArea becomes a list of one. Its values are trimmed, and the
  // neighbourhood, which is only a space, is left out.
  EXPECT_EQ(json::serialize(drawnOnly->areas()), R"([{"province":"İstanbul","district":"Kadıköy"}])");
  // Set-up mode asks for a main area even though the loaded list already has one.
  EXPECT_EQ(editor(std::nullopt, true)->kind(), QStringLiteral("MAIN_SERVICE_AREA"));
}

TEST_F(ZoneEditorStateTest, TwentyOneChangesLeaveTwentyUndosWithoutRedo) {
  auto s = editor();
  for (int i = 0; i < 21; ++i) {
    // A new cell each time, c100 to c120. Drawing a cell the zone already has would count as no
    // change and would add no history entry.
    polygonCells = {"c" + std::to_string(100 + i)};
    s->addDrawnArea(triangle());
    await(resolvedTask());
    spinEvents();
    ASSERT_FALSE(s->busy()) << i;
    // The cells chosen before travel along with each drawing, so the area grows by one cell per
    // round.
    ASSERT_EQ(freehand::zoneCellIds(s->geometry()).size(), std::size_t(i + 1)) << i;
  }
  // Each change stores the state before it, so 21 changes would store the states with 0 to 20
  // cells. Only 20 are kept and the oldest, the empty one, is dropped. That is why 20 undos end at
  // c100 and not at an empty area.
  EXPECT_EQ(s->history().size(), 20u);
  EXPECT_TRUE(s->info()->startsWith(QStringLiteral("Çizdiğiniz alan eklendi. Toplam ")));
  for (int i = 0; i < 20; ++i) s->undo();
  EXPECT_TRUE(s->history().empty());
  EXPECT_EQ(freehand::zoneCellIds(s->geometry()), freehand::CellIds{"c100"});
  EXPECT_EQ(s->info(), QStringLiteral("Son alan değişikliği geri alındı."));
  s->undo();  // nothing left
  EXPECT_EQ(freehand::zoneCellIds(s->geometry()), freehand::CellIds{"c100"});
}

TEST_F(ZoneEditorStateTest, ARunIsExclusiveAndAReplyAfterClosingChangesNothing) {
  auto s = editor();
  polygonCells = {"x"};
  s->addDrawnArea(triangle());
  spinEvents();
  ASSERT_TRUE(s->hasArea());
  holdPreviews = true;
  polygonCells = {"y"};
  s->addDrawnArea(triangle());
  spinEvents();
  EXPECT_TRUE(s->busy());
  // The drawn outline stays available while the preview is on its way.
  EXPECT_EQ(s->pendingOutline().size(), 3u);
  s->undo();       // impossible while busy
  s->removeAll();  // likewise
  EXPECT_TRUE(s->hasArea());
  // Closing raises the run sequence, so a reply that belongs to an older run can be told apart and
  // dropped.
  const int before = s->runSequence();
  s->close();
  EXPECT_GT(s->runSequence(), before);
  const int pending = http->firstPending();
  ASSERT_GE(pending, 0);
  // The late reply would have made the area {x, y}. The area stays {x}, and the history still
  // holds only the entry from the first drawing.
  reply(pending, 200, R"({"data":{"cellCount":2,"cells":[{"h3Cell":"x"},{"h3Cell":"y"}]}})");
  EXPECT_EQ(freehand::zoneCellIds(s->geometry()), freehand::CellIds{"x"});
  EXPECT_EQ(s->history().size(), 1u);
}

TEST_F(ZoneEditorStateTest, AFailedChangeKeepsEverythingAndUndoGoesBehindTheLastSuccess) {
  auto s = editor();
  polygonCells = {"x"};
  s->addDrawnArea(triangle());
  spinEvents();
  // The new drawing covers nothing, but x is sent along as an existing cell, so the preview
  // returns {x} again. An unchanged cell set gives a message and no history entry.
  polygonCells = {};
  s->addDrawnArea(triangle());  // previews to nothing (the old cell travels along, so not empty)
  spinEvents();
  EXPECT_EQ(s->info(), QStringLiteral("Çizdiğiniz yer zaten seçili; alan değişmedi."));
  EXPECT_EQ(s->history().size(), 1u);
  centre.on("", QStringLiteral("/h3/index"), json::object{{"status", "UNAVAILABLE"}});
  centre.otherwise = [](const http::Request&) {
    return std::optional(FakeHttpClient::json(404, R"({"data":{"status":"UNAVAILABLE"}})"));
  };
  // The tool decides what changeCell does with the point, so it is chosen before the tap.
  s->setTool(QStringLiteral("add"));
  s->changeCell({41, 29});
  spinEvents();
  EXPECT_EQ(s->error(), QStringLiteral("Bu nokta alana eklenemedi. Biraz yakınlaştırıp tekrar deneyin."));
  EXPECT_FALSE(s->busy());
  // Neither the unchanged drawing nor the failed cell left a history entry, so one undo goes back
  // to before the first drawing, to no area at all. It also clears the error and returns the tool
  // to pan.
  s->undo();
  EXPECT_FALSE(s->hasArea());
  EXPECT_EQ(s->tool(), QStringLiteral("pan"));
  EXPECT_FALSE(s->error().has_value());
}

TEST_F(ZoneEditorStateTest, ASubzoneIsClippedToItsMainAreaBySecondPreview) {
  loadZones(kMain);
  auto s = editor();
  // z is not among the main area's cells a, b and c. The first preview returns all three drawn
  // cells, and a second one is then requested without z, which explains the two requests counted
  // below.
  polygonCells = {"a", "b", "z"};
  s->addDrawnArea(triangle());
  spinEvents();
  EXPECT_EQ(freehand::zoneCellIds(s->geometry()), (freehand::CellIds{"a", "b"}));
  ASSERT_TRUE(s->info().has_value());
  EXPECT_TRUE(s->info()->endsWith(QStringLiteral(" Ana çalışma alanının dışında kalan kısımlar çıkarıldı.")));
  EXPECT_EQ(requests(QStringLiteral("/operation-zones/preview")), 2);
  // wholly outside: nothing changes
  polygonCells = {"y", "z"};
  auto outside = editor();
  outside->addDrawnArea(triangle());
  spinEvents();
  EXPECT_EQ(outside->error(),
            QStringLiteral("Seçtiğiniz yer ana çalışma alanının tamamen dışında. Alt bölgeyi gri çizginin içinde seçin."));
  EXPECT_FALSE(outside->hasArea());
  EXPECT_TRUE(outside->history().empty());
}

TEST_F(ZoneEditorStateTest, SearchWaitsForAPauseAndRefusesAChosenArea) {
  auto s = editor();
  int searches = 0;
  QString lastQuery;
  centre.on("", QStringLiteral("/administrative-search"), [&](const http::Request& r) {
    ++searches;
    lastQuery = r.url.query(QUrl::FullyDecoded);
    return std::optional(data(json::parse(
        R"({"status":"AVAILABLE","candidates":[{"label":"Caferağa Mahallesi, Kadıköy, İstanbul","kind":"NEIGHBORHOOD",
        "area":{"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa Mahallesi"}}]})")));
  });
  centre.otherwise = notFound;
  s->searchAreas(QStringLiteral("ca"));
  EXPECT_EQ(s->searchStatus(), QStringLiteral("En az 3 harf yazın."));
  s->searchAreas(QStringLiteral("caf"));
  // Each new text starts the wait of 400 again. 399 pass after "caf" and 399 more after "cafe", so
  // nothing has been sent after 798 in all. One more step sends a single request, with the latest
  // text.
  clock.advance(399);
  s->searchAreas(QStringLiteral("cafe"));
  clock.advance(399);
  spinEvents();
  EXPECT_EQ(searches, 0);
  clock.advance(1);
  spinEvents();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(lastQuery, QStringLiteral("query=cafe"));
  ASSERT_EQ(s->candidates().size(), 1u);
  // An empty text clears the candidates and the status at once, without the hint about three
  // letters.
  s->searchAreas(QString());
  EXPECT_TRUE(s->candidates().empty());
  EXPECT_FALSE(s->searchStatus().has_value());
}

TEST_F(ZoneEditorStateTest, RemovingTheOnlyDistrictSendsNoPreview) {
  auto zone = json::parse(R"({"id":"m1","kind":"MAIN_SERVICE_AREA","status":"ACTIVE","name":"Ana","version":1,
      "administrativeAreas":[{"province":"İstanbul","district":"Kadıköy"}],"baseCells":["a","b"]})").as_object();
  // The zone is put into the centre's list as well as into the editor, so the workspace and the
  // editor agree on it.
  zones = json::array{zone};
  await(ws->loadZones());
  auto s = editor(zone);
  s->setTool(QStringLiteral("remove"));
  centre.on("", QStringLiteral("/administrative-coverage"),
            json::parse(R"({"status":"AVAILABLE","coverage":{"cells":[{"h3Cell":"a"},{"h3Cell":"b"}]}})"));
  centre.otherwise = notFound;
  // the same district twice is refused without a request
  s->addArea(json::parse(R"({"label":"Kadıköy, İstanbul","kind":"DISTRICT","area":{"province":"istanbul","district":"KADIKÖY "}})").as_object());
  EXPECT_EQ(s->searchStatus(), QStringLiteral("Bu alan zaten seçili."));
  EXPECT_EQ(requests(QStringLiteral("/administrative-coverage")), 0);

  // The district covers a and b, which is the whole zone. Its coverage has to be fetched to know
  // that, but with no cell left there is nothing to preview, so the area is emptied without a
  // second request.
  s->removeArea(s->areas()[0].as_object());
  spinEvents();
  EXPECT_EQ(requests(QStringLiteral("/operation-zones/preview")), 0);
  EXPECT_EQ(requests(QStringLiteral("/administrative-coverage")), 1);
  EXPECT_FALSE(s->hasArea());
  EXPECT_EQ(s->info(), QStringLiteral("Kadıköy çıkarıldı. Alan şu an boş."));
  // The remove tool has nothing to work on in an empty area, so the tool goes back to pan.
  EXPECT_EQ(s->tool(), QStringLiteral("pan"));
  EXPECT_TRUE(s->areas().empty());
}

TEST_F(ZoneEditorStateTest, SaveChecksInOrderAndAsksWithTheCourierCount) {
  loadZones(kMain);
  auto s = editor();
  // Trimmed, this is a single letter. The area is missing too, but the name is checked first and
  // one error is shown at a time.
  s->setName(QStringLiteral("a "));
  s->save();
  EXPECT_EQ(s->error(), QStringLiteral("Bölgeye bir ad verin (en az 2 harf)."));  // before the empty area
  s->setName(QStringLiteral("Moda"));
  s->save();
  EXPECT_EQ(s->error(), QStringLiteral("Önce bir alan belirleyin: ilçe / mahalle ekleyin ya da “Alan çiz” ile haritada çizin."));
  polygonCells = {"a"};
  s->addDrawnArea(triangle());
  spinEvents();
  s->setOverflowEnabled(true);
  // The text must be a whole number from 1 to 240: 0 and 241 lie just outside, and "1,5" is not
  // whole. The 240 set afterwards is the highest value allowed.
  for (const char* bad : {"0", "241", "1,5"}) {
    s->setOverflowText(QString::fromLatin1(bad));
    s->save();
    EXPECT_EQ(s->error(), QStringLiteral("Alan dışına çıkma payı 1 ile 240 dakika arasında bir tam sayı olmalı.")) << bad;
  }
  s->setOverflowText(QStringLiteral("240"));
  for (const char* id : {"k1", "k2", "k3"}) s->setCourierChosen(QString::fromLatin1(id), true);
  // The checks all pass now, so save gets as far as the question. Its text counts the three chosen
  // couriers, and a refusal has to end the save before any write.
  answer = false;
  s->save();
  spinEvents();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QStringLiteral("Alt bölge ve seçili 3 kurye kaydedilecek."));
  EXPECT_EQ(writes(), 0) << "declining sends nothing";
}

TEST_F(ZoneEditorStateTest, SetUpModeHandsTheBodyBackAndSendsNothing) {
  auto s = editor(std::nullopt, true);
  polygonCells = {"a", "b"};
  s->addDrawnArea(triangle());
  spinEvents();
  // Taken after the preview for the drawing, so any request counted later would come from save().
  const int sent = http->size();
  s->save();
  spinEvents();
  EXPECT_EQ(http->size(), sent);
  EXPECT_TRUE(questions.isEmpty());
  // In set-up mode the callback receives the zone's body. After a normal save it receives just
  // true, as the create test further down shows.
  ASSERT_EQ(done.size(), 1u);
  const auto& result = done[0].as_object();
  EXPECT_EQ(result.at("cellCount").as_int64(), 2);
  EXPECT_EQ(result.at("kind").as_string(), "MAIN_SERVICE_AREA");
  EXPECT_TRUE(result.at("coverage").is_array());
  EXPECT_EQ(result.at("cells").as_array().size(), 2u);
  EXPECT_FALSE(result.contains("h3Resolution"));
}

TEST_F(ZoneEditorStateTest, AStaleVersionKeepsEveryEditAndTheIdIsOneSegment) {
  auto zone = json::parse(R"({"id":"z/1","kind":"SUBZONE","status":"ACTIVE","name":"Moda","version":4,"parentZoneId":"m1",
      "cells":[{"h3Cell":"a"}]})").as_object();
  loadZones(kMain);
  auto s = editor(zone);
  QString patched;
  json::object patchBody;
  // Nothing else answers the PATCH to this zone, so it lands here, where its address and body are
  // kept for the checks below.
  centre.otherwise = [&](const http::Request& r) {
    patched = r.url.toString(QUrl::FullyEncoded);
    patchBody = bodyOf(r);
    return std::optional(FakeHttpClient::json(
        409,
        R"({"message":"Bu bölge siz düzenlerken başka biri tarafından değiştirildi.","code":"OPERATION_ZONE_VERSION_CONFLICT"})"));
  };
  s->setName(QStringLiteral("Moda Sahil"));
  s->setCourierChosen(QStringLiteral("k1"), true);
  s->save();
  spinEvents();
  // The slash inside the id is sent as %2F, so the id remains one path segment instead of becoming
  // two.
  EXPECT_TRUE(patched.endsWith(QStringLiteral("/v1/operation-zones/z%2F1"))) << patched.toStdString();
  EXPECT_EQ(patchBody.at("expectedVersion").as_int64(), 4);
  // The conflict's own message is shown as it came. Name and couriers stay as edited, the editor
  // is no longer busy and done stays empty, so the user loses no work.
  EXPECT_EQ(s->error(), QStringLiteral("Bu bölge siz düzenlerken başka biri tarafından değiştirildi."));
  EXPECT_EQ(s->name(), QStringLiteral("Moda Sahil"));
  EXPECT_EQ(s->courierIds(), QStringList{QStringLiteral("k1")});
  EXPECT_FALSE(s->busy());
  EXPECT_TRUE(done.empty());
}

// A zone whose id can be no path segment: its save fails with the one sentence, every edit
// stays, and nothing is sent.
TEST_F(ZoneEditorStateTest, AZoneIdThatIsNoPathSegmentFailsItsSave) {
  loadZones(kMain);
  // Encoding does not help with these ids: dots are left unchanged by it, and an empty id would
  // leave the path without a last segment.
  for (const char* id : {"..", ".", ""}) {
    SCOPED_TRACE(id);
    json::object zone =
        json::parse(R"({"kind":"SUBZONE","status":"ACTIVE","name":"Moda","version":4,"parentZoneId":"m1",
        "cells":[{"h3Cell":"a"}]})")
            .as_object();
    zone["id"] = id;
    auto s = editor(zone);
    int written = 0;
    // Counts each request that has no route of its own, so a save sent to a wrong path would be
    // noticed too.
    centre.otherwise = [&](const http::Request&) {
      ++written;
      return std::optional(data(json::object{}));
    };
    s->setName(QStringLiteral("Moda Sahil"));
    s->save();
    spinEvents();
    EXPECT_EQ(s->error(), QStringLiteral("Kayıt kimliği geçersiz."));
    EXPECT_EQ(s->name(), QStringLiteral("Moda Sahil"));
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(written, 0);
  }
}

// A zone the service accepted is saved even when the list reload that follows fails: the
// dialog closes with true instead of offering a second "Kaydet" that would create it twice.
TEST_F(ZoneEditorStateTest, ASuccessfulCreateClosesEvenWhenTheReloadFails) {
  loadZones(kMain);
  auto s = editor();
  s->setName(QStringLiteral("Moda"));
  polygonCells = {"a"};
  s->addDrawnArea(triangle());
  spinEvents();
  int creates = 0;
  centre.on("POST", QStringLiteral("/centers/c1/operation-zones"), [&](const http::Request&) {
    ++creates;
    return std::optional(data(json::object{{"id", "new"}}));
  });
  centre.otherwise = [](const http::Request&) { return std::optional(data(json::object{{"id", "new"}})); };
  // Set only now, because the editor needed the loaded main area to start as a subzone. From here
  // on the zone list answers 503, which hits the reload after the create.
  zonesFail = true;
  s->save();
  spinEvents();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0], json::value(true));
  EXPECT_EQ(creates, 1);
  EXPECT_FALSE(s->error().has_value());
}

}  // namespace

namespace {

// Removing one of two districts: a preview reply that is not an area is a failed read. The
// area, the districts and the history stay as they were; the area is never made empty.
TEST_F(ZoneEditorStateTest, APreviewThatIsNoAreaLeavesTheAreaWhenADistrictIsRemoved) {
  auto zone = json::parse(R"({"id":"m1","kind":"MAIN_SERVICE_AREA","status":"ACTIVE","name":"Ana","version":1,
      "administrativeAreas":[{"province":"İstanbul","district":"Kadıköy"},{"province":"İstanbul","district":"Üsküdar"}],
      "baseCells":["a","b","c"]})")
                  .as_object();
  zones = json::array{zone};
  await(ws->loadZones());
  // Kadıköy covers "a", Üsküdar "b" and "c".
  centre.on("", QStringLiteral("/administrative-coverage"), [](const http::Request& r) {
    const std::string areas = json::serialize(bodyOf(r)["areas"]);
    // The reply depends on the districts asked for, so the editor can tell the removed district's
    // cells from those of the one that stays.
    const char* cells =
        areas.find("Kadıköy") != std::string::npos ? R"([{"h3Cell":"a"}])" : R"([{"h3Cell":"b"},{"h3Cell":"c"}])";
    return std::optional(
        data(json::object{{"status", "AVAILABLE"}, {"coverage", json::object{{"cells", json::parse(cells)}}}}));
  });
  // Each reply is valid JSON but not an object, so none can be read as an area. The null and the
  // empty list matter most, as they could be mistaken for an area with no cells.
  for (const char* reply : {R"("x")", "7", "true", "[]", R"([{"h3Cell":"b"}])", "null"}) {
    SCOPED_TRACE(reply);
    centre.on("", QStringLiteral("/operation-zones/preview"), json::parse(reply));
    auto s = editor(zone);
    const json::object before = s->geometry();
    const std::size_t undos = s->history().size();
    ASSERT_EQ(s->areas().size(), 2u);
    // The request count runs on over all rounds, so each round compares with the count at its own
    // start.
    const int previews = requests(QStringLiteral("/operation-zones/preview"));
    // b and c stay with Üsküdar, so this removal needs a preview, unlike the removal of an only
    // district.
    s->removeArea(s->areas()[0].as_object());
    spinEvents();
    ASSERT_EQ(requests(QStringLiteral("/operation-zones/preview")), previews + 1);
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(s->error(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
    EXPECT_FALSE(s->info().has_value()) << s->info().value_or(QString()).toStdString();
    EXPECT_TRUE(s->hasArea());
    // Comparing the whole object, not just its cells, also shows that the polygon and the other
    // lists were left alone.
    EXPECT_EQ(s->geometry(), before);
    EXPECT_EQ(s->areas().size(), 2u);
    EXPECT_EQ(s->history().size(), undos);
  }
}

// A zone's version goes back as read; one of another kind sends nothing.
TEST_F(ZoneEditorStateTest, TheSaveSendsTheVersionAsReadOrNothing) {
  loadZones(kMain);
  struct Kind {
    const char* stored;  // none: missing
    bool readable;
  };
  // A whole number, a missing version and null count as readable. A string, a fraction, a boolean,
  // an object and a list do not, even when they contain a 4, as "4" and [4] do.
  for (const Kind& kind : {Kind{"4", true}, Kind{nullptr, true}, Kind{"null", true}, Kind{R"("4")", false},
                           Kind{"4.5", false}, Kind{"true", false}, Kind{"{}", false}, Kind{"[4]", false}}) {
    SCOPED_TRACE(kind.stored ? kind.stored : "missing");
    json::object zone = json::parse(R"({"id":"z1","kind":"SUBZONE","status":"ACTIVE","name":"Moda","parentZoneId":"m1",
        "cells":[{"h3Cell":"a"}]})")
                            .as_object();
    if (kind.stored) zone["version"] = json::parse(kind.stored);
    auto s = editor(zone);
    std::vector<json::object> patches;
    centre.otherwise = [&](const http::Request& r) {
      // Only the PATCH matters; any other request that ends up here would spoil the count below.
      if (r.method == "PATCH") patches.push_back(bodyOf(r));
      return std::optional(data(json::object{}));
    };
    s->setName(QStringLiteral("Moda Sahil"));
    s->save();
    spinEvents();
    if (kind.readable) {
      ASSERT_EQ(patches.size(), 1u);
      // A version that is missing from the zone is sent as an explicit null, so the key is present
      // in the body either way.
      const json::value expected = kind.stored ? json::parse(kind.stored) : json::value(nullptr);
      EXPECT_EQ(json::serialize(patches[0].at("expectedVersion")), json::serialize(expected));
    } else {
      EXPECT_TRUE(patches.empty());
      // An unreadable version stops the save before anything is sent and shows the message for an
      // unreadable reply. The edited name stays.
      EXPECT_EQ(s->error(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
      EXPECT_EQ(s->name(), QStringLiteral("Moda Sahil"));
      EXPECT_TRUE(done.empty());
    }
    // done belongs to the fixture, and each successful save adds to it. Without this, the entries
    // of the readable rows would make the check for an empty list fail in the later rows.
    done.clear();
  }
}

}  // namespace
