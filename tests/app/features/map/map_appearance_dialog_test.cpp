// The courier colours dialog with a fake centre: the body it sends, the centre id in
// the path, the picker's colour rules and a refresh button whose refresh fails.

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/livemap/map_refresh_button.h"
#include "features/map/map_appearance_dialog.h"
#include "kit/theme.h"
#include "support/look_check.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QPushButton>

namespace {

namespace json = boost::json;

// Each test starts with a workspace already loaded from the fake centre, and the dialog takes its
// stored settings from that workspace. A test that alters centre.center therefore has to refresh
// the workspace before it opens a dialog. The tests answer the PATCH by hand with http->reply, so
// they choose what stands while a save is in flight.
class AppearanceDialog : public ApiFixture {
 protected:
  std::unique_ptr<Workspace> ws;
  velmora::test::FakeCentre centre;
  // Both flags are off during SetUp, so the first refresh succeeds. The rules capture this and
  // read the flag when they are called, so a test can flip it at any later point.
  bool failRefresh = false;
  bool holdRefresh = false;

  void SetUp() override {
    ApiFixture::SetUp();
    // The slash in the id is there to show that the id is escaped in the path. The record holds no
    // mapAppearanceSettings, so a draft starts from the defaults unless a test stores some.
    centre.center = json::object{
        {"id", "c/1"}, {"name", "Kadıköy"}, {"updatedAt", "2026-03-01T10:00:00Z"}, {"maxActivePackagesPerCourier", 5}};
    // Every read fails while failRefresh is set, and stays in flight while holdRefresh is.
    centre.on(
        "GET", QString(),
        [](const http::Request&) {
          return std::optional(FakeHttpClient::json(500, R"({"message": "Sunucu hatası."})"));
        },
        [this](const http::Request&) { return failRefresh; });
    centre.holdWhile("GET", QString(), [this] { return holdRefresh; });
    centre.serve(*http);
    signIn();
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    auto t = ws->refresh(true);
    await(t);
  }
  // The workspace was built on the base fixture's api and clock, so it is dropped while they still
  // stand.
  void TearDown() override { ws.reset(); }
};

TEST_F(AppearanceDialog, TheSaveSendsTheFourMembersAndTheVersionAndKeepsLaterEditsOut) {
  MapAppearanceDialog dialog(*ws);
  EXPECT_EQ(dialog.capacity(), 5);
  EXPECT_FALSE(dialog.resetButton()->isEnabled()) << "nothing stored: the draft is the default";
  dialog.setOpacity(CourierState::assignable, 0.5);
  EXPECT_TRUE(dialog.resetButton()->isEnabled());
  dialog.save();
  spinEvents();
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings"));
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_TRUE(http->at(patches[0]).target().startsWith(QStringLiteral("/v1/centers/c%2F1/map-appearance-settings")))
      << http->at(patches[0]).target().toStdString();
  const json::object body = json::parse(http->at(patches[0]).bodyText().toStdString()).as_object();
  // Four settings and expectedUpdatedAt make five members.
  EXPECT_EQ(body.size(), 5u);
  EXPECT_EQ(body.at("expectedUpdatedAt"), "2026-03-01T10:00:00Z");
  EXPECT_EQ(body.at("assignableCourierOpacity").as_double(), 0.5);
  // while saving the picker still works, but what changes now is not sent
  EXPECT_TRUE(dialog.saving());
  EXPECT_FALSE(dialog.saveButton()->isEnabled());
  // This edit comes after the body was built, so it must neither change that request nor start a
  // second one.
  dialog.setColor(QColor(0, 87, 184));
  EXPECT_EQ(http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings")).size(), 1u);
  // The hold has to be set before the reply. Otherwise the refresh that follows the save could
  // finish within spinEvents, and the dialog would no longer be saving when that is checked.
  holdRefresh = true;
  http->reply(
      patches[0], 200,
      R"({"data": {"assignableCourierOpacity": 0.5, "fullCourierOpacity": 1, "assignableCourierIconColorRgb": {"red": 255, "green": 106, "blue": 44}, "fullCourierIconColorRgb": {"red": 255, "green": 106, "blue": 44}, "updatedAt": "2026-03-01T10:05:00Z"}})");
  spinEvents();
  // The refresh is still held, so the new stamp can only have come from the PATCH reply.
  EXPECT_EQ(data::textOf(data::member(ws->center(), "updatedAt")), QStringLiteral("2026-03-01T10:05:00Z"))
      << "the centre record is written in place";
  EXPECT_EQ(data::number(data::member(data::member(ws->center(), "mapAppearanceSettings"), "assignableCourierOpacity")),
            0.5);
  EXPECT_TRUE(dialog.saving()) << "it waits for a refresh before closing";
  EXPECT_FALSE(dialog.error().has_value());
}

// A body narrower than 640 px stacks the preview above the picker; "Kaydet" keeps its own
// width whether or not the unsaved-change note shows beside it.
TEST_F(AppearanceDialog, NarrowBodiesStackThePanesAndSaveKeepsItsWidth) {
  struct Case {
    int windowWidth;
    bool stacked;
  };
  // The limit applies to the dialog's body, not to the window: a window of 660 px is wider than
  // 640, yet its body is narrower and stacks.
  for (const Case& c : {Case{1400, false}, Case{660, true}}) {
    QWidget window;
    window.resize(c.windowWidth, 900);
    MapAppearanceDialog dialog(*ws, &window);
    dialog.show();
    spinEvents();
    EXPECT_EQ(dialog.stacked(), c.stacked) << c.windowWidth;
    QWidget* preview = dialog.findChild<QWidget*>(QStringLiteral("map-appearance-preview"));
    QWidget* picker = dialog.findChild<QWidget*>(QStringLiteral("map-color-sv"));
    ASSERT_TRUE(preview && picker);
    // The panes may have different parents, so both are mapped to the dialog's coordinates before
    // their edges are compared.
    const QRect p(preview->mapTo(&dialog, QPoint(0, 0)), preview->size());
    const QRect k(picker->mapTo(&dialog, QPoint(0, 0)), picker->size());
    if (c.stacked) {
      EXPECT_GE(k.top(), p.bottom()) << "the picker stands under the left pane";
    } else {
      // QRect::right() is left + width - 1. A preview covering 0 to 399 has right() 399, so the
      // picker may start at 423 at the earliest.
      EXPECT_GE(k.left(), p.right() + 24) << "the picker stands beside the left pane";
    }
    const int hint = dialog.saveButton()->sizeHint().width();
    EXPECT_LE(dialog.saveButton()->width(), std::max(hint, dialog.saveButton()->minimumWidth()) + 1)
        << c.windowWidth << ": nothing changed, and Kaydet is not stretched";
    // This makes the draft differ from what is stored, which brings up the note. The hint measured
    // before the change stays the limit, so a button that grows with the note fails here.
    dialog.setOpacity(CourierState::assignable, 0.5);
    spinEvents();
    EXPECT_LE(dialog.saveButton()->width(), std::max(hint, dialog.saveButton()->minimumWidth()) + 1) << c.windowWidth;
  }
}

// "Vazgeç" is the muted text button every other dialog cancels with, not an outlined one.
TEST_F(AppearanceDialog, TheCancelIsAMutedTextButton) {
  // The theme is applied to the whole application before the dialog is made, so the button is
  // checked with its themed look.
  theme::applyDesktopTheme(*qApp);
  QWidget window;
  window.resize(1400, 900);
  MapAppearanceDialog dialog(*ws, &window);
  dialog.show();
  spinEvents();
  auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("map-appearance-cancel"));
  ASSERT_TRUE(cancel && cancel->isVisible());
  EXPECT_EQ(cancel->text(), QStringLiteral("Vazgeç"));
  EXPECT_EQ(velmora::test::notAMutedTextButton(cancel).toStdString(), "");
}

TEST_F(AppearanceDialog, WithoutAVersionTheBodyHoldsOnlyTheSettings) {
  // The whole record is replaced, which drops updatedAt. The refresh on the next line is what
  // brings this to the workspace.
  centre.center = json::object{{"id", "c/1"}, {"name", "Kadıköy"}};
  await(ws->refresh(true));
  MapAppearanceDialog dialog(*ws);
  dialog.setOpacity(CourierState::full, 0.7);
  dialog.save();
  spinEvents();
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings"));
  ASSERT_EQ(patches.size(), 1u);
  const json::object body = json::parse(http->at(patches[0]).bodyText().toStdString()).as_object();
  // A missing stamp does not block the save: the four settings go out without a version to
  // compare. A stamp of the wrong kind does block it, as the last test shows.
  EXPECT_EQ(body.size(), 4u);
  EXPECT_FALSE(body.contains("expectedUpdatedAt"));
}

TEST_F(AppearanceDialog, PickerRules) {
  struct Case {
    QColor color;
    Hsv hsv;
  };
  // For (0, 87, 184) the value is 184/255 = 0.7216, the saturation is 1 because the smallest
  // channel is 0, and the hue is 60 * (4 - 87/184) = 211.63. Black, white and greys have no hue of
  // their own and read as 0.
  for (const Case& c : {Case{QColor(255, 0, 0), {0, 1, 1}}, Case{QColor(0, 0, 0), {0, 0, 0}},
                        Case{QColor(255, 255, 255), {0, 0, 1}}, Case{QColor(0, 87, 184), {211.63, 1, 0.7216}}}) {
    const Hsv h = map_appearance::hsvOf(c.color);
    EXPECT_NEAR(h.h, c.hsv.h, 0.01) << c.color.name().toStdString();
    EXPECT_NEAR(h.s, c.hsv.s, 0.001);
    EXPECT_NEAR(h.v, c.hsv.v, 0.001);
    // The way back must be exact, although the parts above are compared with a tolerance; a colour
    // read and written unchanged would otherwise count as an edit.
    EXPECT_EQ(map_appearance::colorOf(h), c.color);
  }
  // a hue picked for black or white becomes the vivid colour of that hue
  EXPECT_EQ(map_appearance::colorOf(map_appearance::pickHue({0, 0, 0}, 240)), QColor(0, 0, 255));
  EXPECT_EQ(map_appearance::colorOf(map_appearance::pickHue({0, 0, 1}, 120)), QColor(0, 255, 0));
  // the picker keeps its hue at the left edge of the panel
  MapAppearanceDialog dialog(*ws);
  // With saturation 0 the colour is a grey that carries no hue, so 200 survives only if the dialog
  // keeps its HSV apart from the draft's colour.
  dialog.setHsv({200, 0, 0.5});
  EXPECT_EQ(dialog.hsv().h, 200);
  dialog.setHsv({200, 1, 0.5});
  // Channels are whole numbers, so the hue shifts a little: 200 at half value is about (0, 85,
  // 128), which reads back as 200.16.
  EXPECT_NEAR(map_appearance::hsvOf(dialog.draft().color(CourierState::assignable)).h, 200, 1);
  // changing a colour and back makes nothing to save
  const QColor before = dialog.initial().color(CourierState::assignable);
  // The draft was changed by the steps above. Setting the first colour again disables the button
  // because the draft is compared with the initial one, not marked as touched.
  dialog.setColor(before);
  EXPECT_FALSE(dialog.saveButton()->isEnabled());
  // typing a short code applies it while the text stays; Enter writes it out
  dialog.hexField()->setText(QStringLiteral("#FFF"));
  // QLineEdit::setText does not emit textEdited, so the test calls the handler that typing would
  // reach.
  dialog.hexEdited(QStringLiteral("#FFF"));
  EXPECT_EQ(dialog.draft().color(CourierState::assignable), QColor(255, 255, 255));
  EXPECT_EQ(dialog.hexField()->text(), QStringLiteral("#FFF"));
  dialog.hexSubmitted();
  EXPECT_EQ(dialog.hexField()->text(), QStringLiteral("#FFFFFF"));
}

TEST_F(AppearanceDialog, AFailedRefreshLeavesTheRefreshButtonUsable) {
  MapRefreshButton button(*ws);
  failRefresh = true;
  button.press();
  EXPECT_TRUE(button.busy());
  EXPECT_FALSE(button.isEnabled());
  // The clock is a fake one, so waits between attempts pass only when it is advanced. The limit of
  // 20 rounds makes a button that stays busy fail the check below instead of looping forever.
  for (int i = 0; i < 20 && button.busy(); ++i) {
    clock.advance(20000);
    spinEvents();
  }
  EXPECT_FALSE(button.busy());
  EXPECT_TRUE(button.isEnabled());
}

// The stored settings of Part-real shape: both looks set away from their defaults.
json::object storedLooks() {
  // Since no value here is a default, a default that slips into a body shows up as a difference.
  return json::parse(R"({"assignableCourierOpacity": 0.7, "fullCourierOpacity": 0.5,
      "assignableCourierIconColorRgb": {"red": 0, "green": 87, "blue": 184},
      "fullCourierIconColorRgb": {"red": 200, "green": 30, "blue": 30}})")
      .as_object();
}

const char* kUnreadTail = "; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.";

// Each of the four members set in turn to each kind it is not read as: the draft writes it
// back exactly as stored, and a save of a change elsewhere sends nothing and names it.
// Once the user sets it, the save sends the four members, the others exactly as read.
TEST_F(AppearanceDialog, AMemberOfAnotherKindIsNeverSentAsADefault) {
  struct Member {
    const char* key;
    CourierState state;
    bool color;
    const char* name;
  };
  const std::vector<Member> members{
      {"assignableCourierOpacity", CourierState::assignable, false, "Boşta görünürlüğü"},
      {"fullCourierOpacity", CourierState::full, false, "Dolu görünürlüğü"},
      {"assignableCourierIconColorRgb", CourierState::assignable, true, "Boşta rengi"},
      {"fullCourierIconColorRgb", CourierState::full, true, "Dolu rengi"},
  };
  // Colours are tried with all five kinds and opacities with four, as 7 is a number: 2 * 5 + 2 * 4
  // = 18 passes.
  const std::vector<json::value> kinds{json::value("abc"), json::value(7), json::value(true),
                                       json::parse(R"({"red": "x", "green": 1, "blue": 2})"),
                                       json::value(json::array{0.5})};
  const json::object real = storedLooks();
  for (const Member& m : members) {
    for (const json::value& kind : kinds) {
      if (!m.color && kind.is_number()) continue;  // an opacity is read from a number
      SCOPED_TRACE(std::string(m.key) + " = " + json::serialize(kind));
      json::object stored = real;
      stored[m.key] = kind;
      const auto draft = MapAppearanceDraft::fromSettings(json::value(stored));
      EXPECT_EQ(draft.toJson().at(m.key), kind) << "written back exactly as stored";
      const QString note =
          QStringLiteral("Kayıtlı %1 okunamadı").arg(QString::fromUtf8(m.name)) + QString::fromUtf8(kUnreadTail);
      EXPECT_EQ(draft.unreadNote(), note);

      centre.center["mapAppearanceSettings"] = stored;
      await(ws->refresh(true));
      // Requests of earlier passes stay in the fake client's list, so each pass counts from here.
      const int before =
          int(http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings")).size());
      MapAppearanceDialog dialog(*ws);
      // A change of the other state's opacity: the unread member would go out with it.
      const CourierState other = m.state == CourierState::full ? CourierState::assignable : CourierState::full;
      // 0.35 differs from both stored opacities, 0.7 and 0.5, so there is a real change to save.
      dialog.setOpacity(other, 0.35);
      ASSERT_TRUE(dialog.saveButton()->isEnabled());
      dialog.save();
      spinEvents();
      EXPECT_EQ(int(http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings")).size()),
                before);
      EXPECT_EQ(dialog.error(), note);
      EXPECT_FALSE(dialog.saving());
      // The user sets it: now all four go, the others exactly as read.
      if (m.color) {
        // setColor works on the selected target, so the state has to be selected first. setOpacity
        // takes the state itself.
        dialog.selectTarget(m.state);
        dialog.setColor(QColor(10, 20, 30));
      } else {
        dialog.setOpacity(m.state, 1.0);
      }
      dialog.save();
      spinEvents();
      const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings"));
      ASSERT_EQ(int(patches.size()), before + 1);
      const json::object body = json::parse(http->at(patches.back()).bodyText().toStdString()).as_object();
      for (const Member& o : members) {
        // This compares addresses, not text. It works because both loops walk the same vector, so
        // equal pointers mean the same member.
        if (o.key == m.key) continue;
        // The 0.35 set before the refused save is still in the draft and goes out now. With
        // fullCourierOpacity unread, for example, assignableCourierOpacity is 0.35 and both
        // colours are as stored.
        if (!o.color && o.state == other) {
          EXPECT_EQ(body.at(o.key), 0.35);
        } else {
          EXPECT_EQ(body.at(o.key), real.at(o.key)) << o.key;
        }
      }
      EXPECT_EQ(body.at(m.key),
                m.color ? json::value(json::object{{"red", 10}, {"green", 20}, {"blue", 30}}) : json::value(1.0));
      // The conflict ends the request while this pass's dialog still lives, and it brings no
      // record to take over.
      http->reply(patches.back(), 409, R"({"message": "Başka biri değiştirdi.", "code": "CENTER_VERSION_CONFLICT"})");
      spinEvents();
    }
  }
  // Settings that are not an object leave all four unread.
  EXPECT_EQ(MapAppearanceDraft::fromSettings(json::value("abc")).unreadNotes().size(), 4);
  // A null counts as nothing stored, so it gives the default draft with no unread member.
  EXPECT_EQ(MapAppearanceDraft::fromSettings(json::value()), MapAppearanceDraft());
}

TEST_F(AppearanceDialog, AnUnreadFullLookShowsNoValueAndAChangeOfIdleSendsNothing) {
  json::object stored = storedLooks();
  stored["fullCourierOpacity"] = "abc";
  stored["fullCourierIconColorRgb"] = json::parse(R"({"red": "x"})");
  centre.center["mapAppearanceSettings"] = stored;
  await(ws->refresh(true));
  MapAppearanceDialog dialog(*ws);
  auto* fullValue = dialog.findChild<QLabel*>(QStringLiteral("map-opacity-value-full"));
  ASSERT_TRUE(fullValue);
  EXPECT_EQ(fullValue->text(), QStringLiteral("—")) << "not %100";
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("map-opacity-value-assignable"))->text(), QStringLiteral("%70"));
  EXPECT_FALSE(dialog.draft().colorRead(CourierState::full));
  dialog.selectTarget(CourierState::full);
  EXPECT_EQ(dialog.hexField()->text(), QString()) << "not #000000";
  auto* unread = dialog.findChild<QLabel*>(QStringLiteral("map-appearance-unread"));
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->text(), QStringLiteral("Kayıtlı Dolu rengi okunamadı") + QString::fromUtf8(kUnreadTail) + u'\n' +
                                QStringLiteral("Kayıtlı Dolu görünürlüğü okunamadı") + QString::fromUtf8(kUnreadTail));

  dialog.selectTarget(CourierState::assignable);
  dialog.setColor(QColor(0x3E, 0x9B, 0x4F));
  dialog.save();
  spinEvents();
  EXPECT_TRUE(http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings")).empty());
  // The label above lists both unread members, while the error names only the first of them, the
  // colour.
  EXPECT_EQ(dialog.error(), QStringLiteral("Kayıtlı Dolu rengi okunamadı") + QString::fromUtf8(kUnreadTail));

  // A slider touched where it stands sets that opacity.
  QSlider* slider = dialog.opacitySlider(CourierState::full);
  // If the slider already stands at its maximum, valueChanged would not fire, but triggerAction
  // still emits actionTriggered, so the touch counts as a choice.
  slider->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_TRUE(dialog.draft().opacityRead(CourierState::full));
  EXPECT_EQ(fullValue->text(), QStringLiteral("%100"));
}

TEST_F(AppearanceDialog, AReplyThatIsNotTheRecordIsNotWrittenIntoTheCentre) {
  centre.center["mapAppearanceSettings"] = storedLooks();
  await(ws->refresh(true));
  MapAppearanceDialog dialog(*ws);
  dialog.setOpacity(CourierState::assignable, 0.35);
  dialog.save();
  spinEvents();
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings"));
  ASSERT_EQ(patches.size(), 1u);
  // The held read cannot bring a fresh record, so the checks below see only what the reply itself
  // did to the centre.
  holdRefresh = true;
  const int reads = int(http->matching(QStringLiteral("GET"), QString()).size());
  http->reply(patches[0], 200, R"({"data": "x"})");
  spinEvents();
  EXPECT_EQ(data::member(ws->center(), "mapAppearanceSettings"), json::value(storedLooks()))
      << "nothing is taken from a reply that is not the record";
  EXPECT_EQ(data::textOf(data::member(ws->center(), "updatedAt")), QStringLiteral("2026-03-01T10:00:00Z"));
  EXPECT_GT(int(http->matching(QStringLiteral("GET"), QString()).size()), reads) << "the centre is read again";
}

TEST_F(AppearanceDialog, ACentreStampThatIsNotATextSendsNothing) {
  // The stamp is present but is a number, so it cannot be sent as the version. The save stops
  // before any request and leaves the dialog out of its saving state.
  centre.center["updatedAt"] = 7;
  await(ws->refresh(true));
  MapAppearanceDialog dialog(*ws);
  dialog.setOpacity(CourierState::assignable, 0.35);
  dialog.save();
  spinEvents();
  EXPECT_TRUE(http->matching(QStringLiteral("PATCH"), QStringLiteral("/map-appearance-settings")).empty());
  EXPECT_EQ(dialog.error(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
  EXPECT_FALSE(dialog.saving());
}

}  // namespace
