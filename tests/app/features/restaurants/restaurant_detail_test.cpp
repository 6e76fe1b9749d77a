// The restaurant detail views offscreen against a scripted service: the parsers and
// labels, the phone link, the settings rows and what they send, the group extra time
// against the centre's, a stale save, the marketplace rows and the lifecycle buttons.

#include "features/restaurants/menu_chip.h"
#include "features/restaurants/restaurant_address_row.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "features/restaurants/restaurant_identity.h"
#include "features/restaurants/restaurant_lifecycle_actions.h"
#include "features/restaurants/restaurant_marketplace_status.h"
#include "features/restaurants/restaurant_operation_settings.h"

#include "core/url_launcher.h"
#include "core/workspace.h"
#include "kit/forms/pickers.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/switch_setting.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"

#include "support/money_setting_check.h"
#include "support/press_check.h"
#include "support/look_check.h"
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

// These checks call the rule functions directly, with no workspace, widget or event loop, so a
// failure here points at a rule and not at a view that uses it.
TEST(RestaurantDetailRules, ParsersAndLabels) {
  using namespace restaurant_detail;
  EXPECT_EQ(parseTextSetting(QStringLiteral("A")).error, "En az 2 karakter yazın.");
  EXPECT_EQ(parseTextSetting(QString(161, QLatin1Char('a'))).error, "En az 2 karakter yazın.");
  EXPECT_EQ(parseTextSetting(QStringLiteral("  Moda  ")).value, "Moda");
  // Only the outer spaces go. The grouping inside the number stays as typed, and telLink further
  // down is the function that drops separators.
  EXPECT_EQ(parsePhoneSetting(QStringLiteral(" 0216 345 67 89 ")).value, "0216 345 67 89");
  EXPECT_EQ(parsePhoneSetting(QString()).error, "Telefon numarasını kontrol edin.");
  EXPECT_EQ(parseNoteSetting(QString(501, QLatin1Char('n'))).error, "En fazla 500 karakter.");
  // Unlike the phone, a blank note is a valid value: the spaces are trimmed away and an empty text
  // comes back, so a note can be cleared.
  EXPECT_EQ(parseNoteSetting(QStringLiteral("  ")).value, "");
  // Each row is the typed text, the expected error and the expected seconds. Minutes become
  // seconds, so " 30 " is trimmed and gives 30 × 60 = 1800. Empty text has neither error nor
  // seconds, which means no value of its own, while "0" is a real value of 0 seconds; the two must
  // not be merged.
  const std::vector<std::tuple<const char*, std::optional<QString>, std::optional<std::int64_t>>> group{
      {"", std::nullopt, std::nullopt}, {"5", std::nullopt, 300}, {"0", std::nullopt, 0}, {" 30 ", std::nullopt, 1800},
      {"31", QStringLiteral("0–30 dk arası tam sayı yazın."), std::nullopt},
      {"−1", QStringLiteral("0–30 dk arası tam sayı yazın."), std::nullopt},
      {"2,5", QStringLiteral("0–30 dk arası tam sayı yazın."), std::nullopt}};
  for (const auto& [text, error, seconds] : group) {
    // The table holds a non-ASCII minus sign, so the text has to be decoded as UTF-8 for the
    // parser to see the character a user would type.
    const auto parsed = parseRestaurantGroupExtra(QString::fromUtf8(text));
    EXPECT_EQ(parsed.error, error) << text;
    EXPECT_EQ(parsed.seconds, seconds) << text;
  }
  // The label shows whole minutes: 150 seconds is 2.5 minutes and reads as 2. The same figure as a
  // JSON string is not taken as a number, so it counts as no own value.
  EXPECT_EQ(ownGroupExtraMinutes(json::object{{"h3GroupMaxExtraSeconds", 150}}), 2);
  EXPECT_EQ(ownGroupExtraMinutes(json::object{{"h3GroupMaxExtraSeconds", "150"}}), std::nullopt);
  // The centre reader always yields a figure here: a missing section gives 4, and so does 5000
  // seconds, which is refused as a setting. 600 seconds is accepted and gives 600 / 60 = 10.
  EXPECT_EQ(centerGroupExtraMinutes(json::object{}), 4);
  EXPECT_EQ(centerGroupExtraMinutes(json::parse(R"({"h3DispatchSettings":{"groupMaxExtraSeconds":5000}})").as_object()), 4);
  EXPECT_EQ(centerGroupExtraMinutes(json::parse(R"({"h3DispatchSettings":{"groupMaxExtraSeconds":600}})").as_object()), 10);

  EXPECT_FALSE(callable(QStringLiteral("12345")));
  // The link keeps the digits and a leading plus, and drops spaces and brackets. The result is
  // dereferenced straight away, so these numbers must be ones that produce a link.
  EXPECT_EQ(telLink(QStringLiteral("0532 123 45 67"))->toString(), "tel:05321234567");
  EXPECT_EQ(telLink(QStringLiteral("+90 (532) 123 45 67"))->toString(), "tel:+905321234567");
  EXPECT_EQ(_periodLabel(HistoryDate::custom, std::nullopt), "Gün veya Aralık Seç");
  // A range whose two ends are the same day is written as one date. In a real range the first
  // month is shortened and the year appears once, at the end.
  EXPECT_EQ(_daysLabel({QDate(2026, 3, 5), QDate(2026, 3, 5)}), "5 Mart 2026");
  EXPECT_EQ(_daysLabel({QDate(2026, 3, 5), QDate(2026, 3, 12)}), "5 Mar – 12 Mart 2026");

  // A connection that is ACTIVE but has no storeOpen counts as open; only an explicit false closes
  // it. The status is decided first, so storeOpen true does not make a PENDING connection open.
  for (const auto& [status, expected] : std::vector<std::pair<const char*, MarketState>>{
           {R"({"status":"ACTIVE"})", MarketState::open},
           {R"({"status":"ACTIVE","storeOpen":false})", MarketState::closed},
           {R"({"status":"PENDING","storeOpen":true})", MarketState::notConnected}})
    EXPECT_EQ(marketState(json::parse(status)), expected) << status;
}

TEST(RestaurantDetailRules, MenuChipItemsAreKeyedByTheValuesName) {
  std::optional<QVariant> chosen;
  // Each item carries its value, a name and a label. The name, not the number behind the enum,
  // goes into the item's key, so keys stay the same if the enum is reordered.
  restaurant_detail::MenuChip chip(
      QStringLiteral("history-period"), QStringLiteral("calendar"), QStringLiteral("Bu Ay"), false,
      {{int(HistoryDate::today), QStringLiteral("today"), QStringLiteral("Bugün")},
       {int(HistoryDate::thisMonth), restaurant_detail::historyDateName(HistoryDate::thisMonth), QStringLiteral("Bu Ay")}},
      int(HistoryDate::thisMonth), [&](const QVariant& v) { chosen = v; });
  const auto items = chip.items();
  ASSERT_EQ(items.size(), 2);
  // An item's key is the chip's key, a dash and the item's name. The third element of the tuple
  // marks the current value, which is why only the second item is flagged.
  EXPECT_EQ(std::get<0>(items[1]), "history-period-thisMonth");
  EXPECT_TRUE(std::get<2>(items[1]));
  EXPECT_FALSE(std::get<2>(items[0]));
  chip.choose(int(HistoryDate::today));
  EXPECT_EQ(chosen, QVariant(int(HistoryDate::today)));
}

class RestaurantViews : public ApiFixture {
 protected:
  // Read once, when start() builds the session, so a test that needs another role must set it
  // before that call.
  const char* staffRole = "OWNER";
  velmora::test::FakeCentre centre;
  // Null until start() runs. The views take it by reference, and since tests hold them as locals
  // or under a local window, they are gone before the fixture releases it.
  std::unique_ptr<Workspace> ws;
  json::value connections = json::array{};
  std::vector<json::value> saved;

  void SetUp() override {
    ApiFixture::SetUp();
    // The handler captures the fixture and reads the connections when a request arrives, not when
    // it is registered. Assigning the member between two polls is therefore enough to change the
    // next answer.
    centre.on("", QStringLiteral("/connections"),
              [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(connections)); });
    centre.serve(*http);
  }
  // Kept apart from SetUp so that a test can first change the role the session is built with.
  void start() {
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
  }
  // Returns positions in the request log, oldest first, not the requests themselves. The log is
  // never cleared within a test, so later checks take back() or compare with an earlier log size.
  std::vector<int> patches(const QString& suffix) const { return http->matching(QStringLiteral("PATCH"), suffix); }
  // Handling one event can post another, so the loop is run, the posted events are flushed and the
  // loop is run again before a test looks at the result.
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
  // A deliberately thin record: it has no group extra time, no automatic offer setting and no
  // return pricing, and several tests rely on the defaults that then apply. Its updatedAt is the
  // stamp expected back as expectedUpdatedAt.
  static json::object record() {
    return json::parse(R"({"id":"r1","name":"Moda Balık","phone":"0216 300 10 20","updatedAt":"2026-03-10T08:00:00.000Z",
                           "status":"ACTIVE","pickupAddress":{"fullText":"Moda Cad. No:1"}})").as_object();
  }
};

// Follows one row through a refused value, a conflict, a cleared value and a reset. The same row
// pointer is used to the end, because the view must update the row in place and not build a new
// one.
TEST_F(RestaurantViews, GroupExtraTimeReadsTheCentreValueRefusesOutOfRangeAndSendsSeconds) {
  start();
  RestaurantOperationSettings view(*ws, record(), [&](const json::value& v) { saved.push_back(v); }, 0);
  view.show();
  auto* row = view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-group-extra"));
  ASSERT_NE(row, nullptr);
  // Neither the restaurant nor the centre has a stored figure here, so the row falls back to the
  // default of 4 minutes and marks it as the centre's.
  EXPECT_EQ(row->valueText(), "Merkez: 4 dk");
  row->open();
  row->setFieldText(QStringLiteral("31"));
  row->save();
  settle();
  EXPECT_EQ(row->error(), "0–30 dk arası tam sayı yazın.");
  // The refusal happens before any request is made: 31 is over the limit of 30, so the log must
  // hold no save for this setting.
  EXPECT_TRUE(patches(QStringLiteral("/h3-dispatch-settings")).empty());

  row->setFieldText(QStringLiteral("5"));
  row->save();
  settle();
  ASSERT_EQ(patches(QStringLiteral("/restaurants/r1/h3-dispatch-settings")).size(), 1u);
  const int first = patches(QStringLiteral("/h3-dispatch-settings"))[0];
  // The 5 typed minutes travel as 5 × 60 = 300 seconds, together with the record's stamp, which
  // lets the service notice that someone else changed the restaurant meanwhile.
  EXPECT_EQ(http->at(first).bodyText(), R"({"groupMaxExtraSeconds":300,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");

  // A stale save shows the service's sentence under the row and keeps the editor open.
  reply(first, 409, R"({"message":"Restoran bilgileri bu arada değişti. Sayfayı yenileyip tekrar deneyin.","code":"VERSION_CONFLICT"})");
  settle();
  EXPECT_EQ(row->error(), "Restoran bilgileri bu arada değişti. Sayfayı yenileyip tekrar deneyin.");
  EXPECT_TRUE(row->editing());
  // The callback belongs to successful saves only; a conflict must not pass anything on to the
  // owner of the view.
  EXPECT_TRUE(saved.empty());

  // An empty text hands the restaurant back to the centre's value.
  row->setFieldText(QString());
  row->save();
  settle();
  // The first, refused save is still in the log, so the new one is the last entry.
  const int second = patches(QStringLiteral("/h3-dispatch-settings")).back();
  // Clearing is sent as an explicit null, not as 0, which would mean no extra time at all. The
  // stamp is still the old one because the failed save did not change the record.
  EXPECT_EQ(http->at(second).bodyText(), R"({"groupMaxExtraSeconds":null,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");
  json::object next = record();
  next["updatedAt"] = "2026-03-10T08:05:00.000Z";
  next["h3GroupMaxExtraSeconds"] = 150;
  reply(second, 200, wrap(next));
  settle();
  ASSERT_EQ(saved.size(), 1u);
  auto* reset = row->findChild<QPushButton*>(QStringLiteral("restaurant-setting-group-extra-reset"));
  ASSERT_NE(reset, nullptr);
  // The reply already holds 150 seconds, yet the button stays hidden: the view does not take the
  // new record from its own save but waits for setRecord.
  EXPECT_TRUE(reset->isHidden()) << "no own value, nothing to hand back";
  row->open();
  row->setFieldText(QStringLiteral("2"));
  // A record can arrive while someone is typing. The label moves to the stored 150 seconds, shown
  // as 2 minutes, but the text in the open editor must survive.
  view.setRecord(next, 0);
  // The row takes its own value and its reset button in place: the open editor keeps its text.
  EXPECT_EQ(view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-group-extra")), row);
  EXPECT_EQ(row->valueText(), "2 dk");
  EXPECT_TRUE(row->editing());
  EXPECT_EQ(row->fieldText(), "2");
  EXPECT_FALSE(reset->isHidden());
  EXPECT_EQ(reset->text(), "Merkez Ayarı");
  ASSERT_TRUE(userClick(reset));
  settle();
  // The reset sends the same null as an empty text, now with the 08:05 stamp of the record set
  // last. Sending the older stamp would bring back the conflict.
  EXPECT_EQ(http->at(patches(QStringLiteral("/h3-dispatch-settings")).back()).bodyText(),
            R"({"groupMaxExtraSeconds":null,"expectedUpdatedAt":"2026-03-10T08:05:00.000Z"})");
  view.setRecord(record(), 0);
  EXPECT_EQ(view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-group-extra")), row);
  EXPECT_TRUE(reset->isHidden());
  EXPECT_EQ(row->valueText(), "Merkez: 4 dk");
}

TEST_F(RestaurantViews, SwitchesAndTextRowsSendTheirSection) {
  start();
  RestaurantOperationSettings view(*ws, record(), [&](const json::value& v) { saved.push_back(v); }, 0);
  auto* automatic = view.findChild<SwitchSetting*>(QStringLiteral("restaurant-setting-automatic"));
  EXPECT_TRUE(automatic->value()) << "a missing value counts as on";
  automatic->flip(false);
  settle();
  ASSERT_EQ(patches(QStringLiteral("/automatic-offer-settings")).size(), 1u);
  // The section is sent as a whole, so the priority goes along although only the switch was moved.
  // The record has none, and 50 is what is sent in that case.
  EXPECT_EQ(http->at(patches(QStringLiteral("/automatic-offer-settings"))[0]).bodyText(),
            R"({"enabled":false,"priority":50,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");

  auto* phone = view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-phone"));
  phone->open();
  phone->setFieldText(QStringLiteral(" 0532 123 45 67 "));
  phone->save();
  settle();
  ASSERT_EQ(patches(QStringLiteral("/restaurants/r1/profile")).size(), 1u);
  EXPECT_EQ(http->at(patches(QStringLiteral("/profile"))[0]).bodyText(),
            R"({"phone":"0532 123 45 67","expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");
  // The finance row is there for an owner; an empty amount sends an extra of 0.
  EXPECT_NE(view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-return-extra")), nullptr);
}

// "İade Bedeli" of a stored extra fee the program cannot read shows "—" and opens empty
// with the note; Kaydet sends nothing until a fee is typed, never a made-up 0. A fee of
// another mode is no extra fee: 0,00, as before.
TEST_F(RestaurantViews, ReturnExtraOfAnUnreadableFeeOpensEmptyAndSendsNoMadeUpFigure) {
  start();
  // Reads the amounts back out of the sent bodies. It covers all agreement saves since the test
  // began, so the list can grow from one loop pass to the next. A body whose amount is missing or
  // not a signed integer throws here instead of passing unnoticed.
  const auto extras = [this] {
    std::vector<std::int64_t> out;
    for (int i : patches(QStringLiteral("/restaurants/r1/agreement")))
      out.push_back(json::parse(http->at(i).bodyText().toStdString())
                        .at_pointer("/returnPricing/withReturn/extraKurus")
                        .as_int64());
    return out;
  };
  for (const auto& c : velmora::test::kOrderMoneyFigures) {
    SCOPED_TRACE(c.figure);
    json::object r = record();
    // The figure is pasted in as raw JSON text and then parsed, so the table can hold values that
    // would not fit a C++ integer or are not numbers.
    r["returnPricing"] =
        json::parse(std::string(R"({"withReturn":{"mode":"ORDER_FEE","extraKurus":)") + c.figure + "}}");
    RestaurantOperationSettings view(
        *ws, r, [](const json::value&) {}, 0);
    view.resize(700, 900);
    view.show();
    velmora::test::pressMoneySetting(
        view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-return-extra")), c, extras,
        [] { settle(); });
  }
  json::object r = record();
  // The amount is one above the largest signed 64-bit integer, so it could not be read as a fee.
  // It must not matter: the mode is not ORDER_FEE, so the row shows zero and not the dash for an
  // unreadable amount.
  r["returnPricing"] = json::parse(R"({"withReturn":{"mode":"FIXED","extraKurus":9223372036854775808}})");
  RestaurantOperationSettings view(
      *ws, r, [](const json::value&) {}, 0);
  EXPECT_EQ(view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-return-extra"))->valueText(),
            QStringLiteral("₺0,00"));
}

TEST_F(RestaurantViews, LifecycleButtonsFollowTheStatusAndTheStaffRight) {
  start();
  json::object suspended = record();
  suspended["status"] = "SUSPENDED";
  RestaurantLifecycleActions actions(*ws, suspended, {}, {});
  EXPECT_FALSE(actions.isHidden());
  EXPECT_NE(actions.findChild<QPushButton*>(QStringLiteral("restaurant-activate")), nullptr);
  // The same widget is given a new record, so the buttons have to follow the status after
  // construction too: a suspended restaurant offers activation, an active one suspension, and an
  // archived one nothing.
  actions.setRecord(record());
  EXPECT_NE(actions.findChild<QPushButton*>(QStringLiteral("restaurant-suspend")), nullptr);
  json::object archived = record();
  archived["status"] = "ARCHIVED";
  actions.setRecord(archived);
  EXPECT_TRUE(actions.isHidden());
}

TEST_F(RestaurantViews, TheFinanceRoleSeesNoLifecycleButtons) {
  staffRole = "FINANCE";
  start();
  // The record is active and would show buttons to an owner, so the role alone is what hides them
  // here.
  RestaurantLifecycleActions actions(*ws, record(), {}, {});
  EXPECT_TRUE(actions.isHidden());
}

TEST_F(RestaurantViews, RemoveIsConfirmedThenSentAndClosesTheDetail) {
  start();
  bool closed = false;
  QWidget window;
  // The window owns the widget, which is why there is no delete. The flag is declared before the
  // window and so outlives the callback that writes to it by reference.
  auto* actions = new RestaurantLifecycleActions(*ws, record(), {}, [&] { closed = true; }, &window);
  window.show();
  ASSERT_TRUE(userClick(actions->findChild<QPushButton*>(QStringLiteral("restaurant-remove"))));
  settle();
  // The first click only raises the question, which is looked up under the window that holds the
  // buttons. The request follows once it is accepted.
  auto* question = window.findChild<QDialog*>(QStringLiteral("confirmDialog"));
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(userClick(question->findChild<QPushButton*>(QStringLiteral("confirmAccept"))));
  settle();
  const auto sent = http->matching(QStringLiteral("POST"), QStringLiteral("/center/accounts/restaurants/r1/remove"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(http->at(sent[0]).bodyText(), R"({"reason":"Takip merkezi restoranı sildi."})");
  // The detail closes on the service's answer, not on the click, so the reply has to be given
  // before the flag is checked.
  reply(sent[0], 200, wrap(record()));
  settle();
  EXPECT_TRUE(closed);
}

TEST_F(RestaurantViews, MarketplaceRowsFromAListOrItemsAndASilent30SecondPoll) {
  start();
  // The first answer wraps the list in an object with items, and the later ones are bare arrays;
  // the widget must read both forms.
  connections = json::parse(R"({"items":[{"id":"x1","provider":"YEMEKSEPETI","status":"ACTIVE"},
                                         {"id":"x2","provider":"GETIR_YEMEK","status":"ACTIVE","storeOpen":false}]})");
  RestaurantMarketplaceStatus status(*ws, QStringLiteral("r1"), 0);
  settle();
  EXPECT_EQ(status.rowCount(), 2);
  auto* state = status.findChild<QLabel*>(QStringLiteral("restaurant-marketplace-x2-state"));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->text(), "Kapalı");
  // A poll that reads the same connections (a shop opened) keeps the rows: only the
  // state follows.
  QPointer<QLabel> kept(state);
  // The ids are unchanged and only x2's storeOpen flips, so the widget has no reason to replace a
  // row.
  connections = json::parse(R"([{"id":"x1","provider":"YEMEKSEPETI","status":"ACTIVE"},
                                {"id":"x2","provider":"GETIR_YEMEK","status":"ACTIVE","storeOpen":true}])");
  // The poll runs on the fixture's clock, so moving it by 30 seconds triggers the next read
  // without real waiting.
  clock.advance(30'000);
  settle();
  // Labels removed with deleteLater may outlast a plain flush of events. Forcing the deferred
  // deletes makes the guarded pointer null if the row was rebuilt, so the next check cannot pass
  // on a label that is about to go.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(kept) << "the poll made the rows again";
  EXPECT_EQ(status.findChild<QLabel*>(QStringLiteral("restaurant-marketplace-x2-state")), kept.data());
  EXPECT_EQ(kept->text(), "Açık");
  EXPECT_EQ(status.rowCount(), 2);
  connections = json::array{};
  clock.advance(30'000);
  settle();
  EXPECT_EQ(status.rowCount(), 0);
  EXPECT_TRUE(status.isHidden());
}

TEST_F(RestaurantViews, ACallableNumberGoesToTheLauncher) {
  start();
  RecordingUrlLauncher launcher;
  url_launcher::setCurrent(&launcher);
  json::object r = record();
  r["phone"] = "+90 (532) 123 45 67";
  RestaurantIdentity identity(*ws, r, QString(), {});
  identity.resize(800, 400);
  identity.show();
  ASSERT_TRUE(userClick(identity.findChild<QPushButton*>(QStringLiteral("restaurant-phone-call"))));
  // The global holds a plain pointer to a local object, so it is cleared while the launcher still
  // exists.
  url_launcher::setCurrent(nullptr);
  ASSERT_EQ(launcher.opened.size(), 1);
  EXPECT_EQ(launcher.opened[0].toString(), "tel:+905321234567");
  // The label may be hidden itself or sit in a hidden container; either counts as not shown when
  // there is no e-mail address.
  EXPECT_TRUE(identity.findChild<QWidget*>(QStringLiteral("restaurant-email"))->isHidden() ||
              !identity.findChild<QWidget*>(QStringLiteral("restaurant-email"))->isVisibleTo(&identity));
  r["phone"] = "12345";
  identity.setRecord(r, QStringLiteral("moda@velmora.test"));
  EXPECT_EQ(identity.findChild<QLabel*>(QStringLiteral("restaurant-phone-note"))->text(), "Aranabilir bir numara değil");
  EXPECT_EQ(identity.findChild<QLabel*>(QStringLiteral("restaurant-email"))->text(), "moda@velmora.test");
}

TEST_F(RestaurantViews, ALongAddressWrapsInANarrowRow) {
  start();
  json::object r = record();
  const QString full = QStringLiteral("Caferağa Mah. Moda Caddesi Kadife Sokak No:123 Daire 4, Kadıköy/İstanbul 34710");
  r["pickupAddress"] = json::object{{"fullText", full.toStdString()}};
  RestaurantAddressRow row(*ws, r, {});
  auto* address = row.findChild<QPushButton*>(QStringLiteral("restaurant-address"));
  EXPECT_EQ(address->text(), full);
  EXPECT_LE(row.minimumSizeHint().width(), 120) << "the address does not set the row's width";
  // No parent layout sizes the row here, so the test asks for the height that 300 pixels of width
  // need and applies it, as a layout would.
  row.resize(300, row.heightForWidth(300));
  row.show();
  // The layout is applied through events, so the geometry is only meaningful after they have run.
  QCoreApplication::processEvents();
  EXPECT_LE(address->geometry().right(), row.width());
  EXPECT_GT(address->height(), 2 * address->fontMetrics().height()) << "the whole address on several lines";
}

// The address editor's "Vazgeç" is the muted text button of every other editor, and as
// wide as "Kaydet" beside it.
TEST_F(RestaurantViews, TheAddressEditorCancelsWithAMutedTextButtonAsWideAsSave) {
  // The theme comes before the row is built, because the look and the widths compared below depend
  // on it.
  theme::applyDesktopTheme(*qApp);
  start();
  RestaurantAddressRow row(*ws, record(), {});
  row.resize(600, 400);
  row.show();
  ASSERT_TRUE(userClick(row.findChild<QPushButton*>(QStringLiteral("restaurant-address"))));
  ASSERT_TRUE(row.editing());
  // The open editor needs a different height from the closed row. A widget without a height for
  // its width reports a negative number, and 600 is used instead.
  row.resize(600, row.heightForWidth(600) > 0 ? row.heightForWidth(600) : 600);
  QCoreApplication::processEvents();
  auto* cancel = row.findChild<QPushButton*>(QStringLiteral("restaurant-address-cancel"));
  auto* save = row.findChild<QPushButton*>(QStringLiteral("restaurant-address-save"));
  ASSERT_TRUE(cancel && save && cancel->isVisible() && save->isVisible());
  // The helper returns a description of what differs from the expected look, so an empty text
  // means the button matches.
  EXPECT_EQ(velmora::test::notAMutedTextButton(cancel).toStdString(), "");
  EXPECT_EQ(cancel->width(), save->width()) << "two equal buttons";
  EXPECT_EQ(cancel->geometry().center().y(), save->geometry().center().y()) << "on one line";
}

TEST_F(RestaurantViews, AddressRowOpensEmptyForAMissingAddressAndSendsNothingUntilComplete) {
  start();
  json::object r = record();
  r.erase("pickupAddress");
  std::vector<json::value> changes;
  RestaurantAddressRow row(*ws, r, [&](const json::value& v) { changes.push_back(v); });
  row.resize(600, 400);
  row.show();
  auto* address = row.findChild<QPushButton*>(QStringLiteral("restaurant-address"));
  EXPECT_EQ(address->text(), "Adres kayıtlı değil");
  ASSERT_TRUE(userClick(address));
  ASSERT_TRUE(row.editing());
  auto* save = row.findChild<QPushButton*>(QStringLiteral("restaurant-address-save"));
  EXPECT_FALSE(save->isEnabled()) << "an empty address is not complete";
  // Calls save directly, past the disabled button, to show that the method itself refuses an
  // incomplete address and names what is missing.
  row.save();
  EXPECT_EQ(row.error(), "Restoranın girişini haritada işaretleyin.");
  EXPECT_TRUE(patches(QStringLiteral("/profile")).empty());
  row.cancel();
  EXPECT_FALSE(row.editing());
  ASSERT_TRUE(userClick(address));
  EXPECT_FALSE(row.error().has_value()) << "opening again shows no error";
  EXPECT_TRUE(changes.empty());
}

// The address row and the settings rows send the restaurant's updatedAt exactly as read
// (null when missing); a stamp of another kind sends nothing, says so where the row shows
// its failures and reads the restaurants again.
TEST_F(RestaurantViews, TheAddressAndSettingsRowsSendTheStampAsReadOrNothing) {
  start();
  // Unlike the fixture's record, this one has a complete address with a point and its parts;
  // otherwise the address row would refuse to save for that reason and the stamp would never be
  // tested.
  const json::object realRecord =
      json::parse(R"({"id":"r1","name":"Moda Balık","phone":"0216 300 10 20","status":"ACTIVE",
      "updatedAt":"2026-03-10T08:00:00.000Z",
      "pickupAddress":{"label":"Moda Balık","fullText":"Caferağa Mah., Moda Caddesi","resolutionStatus":"RESOLVED",
        "pinSource":"MANUAL","point":{"latitude":40.99,"longitude":29.03},
        "components":{"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa","street":"Moda Caddesi"}}})")
          .as_object();
  // Each writer makes its change on a view of the record and hands back the sentence the
  // row shows afterwards.
  const struct Writer {
    const char* name;
    const char* path;
    // Returns the row's error text, or an empty text if there is none. The texts in brackets mean
    // a button could not be clicked, and they show up in the failure message.
    std::function<QString(const json::object&)> run;
  } writers[] = {
      {"the address", "/restaurants/r1/profile",
       [this](const json::object& record) {
         // The address is opened and saved again without an edit, which is enough to send it; only
         // the stamp varies between cases.
         RestaurantAddressRow row(*ws, record, {});
         row.resize(600, 500);
         row.show();
         if (!userClick(row.findChild<QPushButton*>(QStringLiteral("restaurant-address"))))
           return QStringLiteral("(no row)");
         settle();
         if (!userClick(row.findChild<QPushButton*>(QStringLiteral("restaurant-address-save"))))
           return QStringLiteral("(no save)");
         settle();
         return row.error().value_or(QString());
       }},
      {"the phone", "/restaurants/r1/profile",
       [this](const json::object& record) {
         RestaurantOperationSettings view(
             *ws, record, [](const json::value&) {}, 0);
         auto* phone = view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-phone"));
         phone->open();
         phone->setFieldText(QStringLiteral("0532 123 45 67"));
         phone->save();
         settle();
         return phone->error().value_or(QString());
       }},
      {"the automatic switch", "/restaurants/r1/automatic-offer-settings",
       [this](const json::object& record) {
         RestaurantOperationSettings view(
             *ws, record, [](const json::value&) {}, 0);
         view.findChild<SwitchSetting*>(QStringLiteral("restaurant-setting-automatic"))->flip(false);
         settle();
         return QString();
       }},
      {"the group time", "/restaurants/r1/h3-dispatch-settings",
       [this](const json::object& record) {
         RestaurantOperationSettings view(
             *ws, record, [](const json::value&) {}, 0);
         auto* group = view.findChild<EditableSetting*>(QStringLiteral("restaurant-setting-group-extra"));
         group->open();
         group->setFieldText(QStringLiteral("5"));
         group->save();
         settle();
         return group->error().value_or(QString());
       }},
  };
  // Compared by address, not by content: it marks the case where the key is erased, and it is
  // never parsed as JSON.
  const char* const missing = "(missing)";
  for (const Writer& writer : writers)
    for (const char* value : {R"("v2")", "7", "7.5", "true", R"({"at":"v2"})", R"(["v2"])", "null", missing}) {
      SCOPED_TRACE(std::string(writer.name) + ": updatedAt = " + value);
      json::object record = realRecord;
      if (value == missing)
        record.erase("updatedAt");
      else
        record["updatedAt"] = json::parse(value);
      // A missing stamp is expected to go out as null, the same as a stored null. A string is
      // expected back unchanged even when, like "v2", it is no date.
      const json::value read = value == missing ? json::value(nullptr) : json::parse(value);
      // The log is shared by all 32 combinations of writer and value, so only saves from this
      // position on belong to the current one.
      const int before = http->size();
      const int reads = int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurants")).size());
      const QString said = writer.run(record);
      std::vector<int> sent;
      for (int i : patches(QString::fromLatin1(writer.path)))
        if (i >= before) sent.push_back(i);
      if (read.is_string() || read.is_null()) {
        ASSERT_EQ(sent.size(), 1u) << said.toStdString();
        EXPECT_EQ(json::parse(http->at(sent[0]).bodyText().toStdString()).at("expectedUpdatedAt"), read);
        continue;
      }
      // The text after the check is evaluated only when the check fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(sent.empty()) << http->at(sent.front()).bodyText().toStdString();
      EXPECT_GT(int(http->matching(QStringLiteral("GET"), QStringLiteral("/restaurants")).size()), reads)
          << "the restaurants are read again";
      if (std::string_view(writer.name) != "the automatic switch")  // a switch returns, with no line
        EXPECT_EQ(said, QStringLiteral("Sunucudan gelen yanıt okunamadı."));
    }
}

}  // namespace

namespace {

// The day picker ends on today in Istanbul as the given instant says, not the machine's date.
class RangeAsk : public forms::Pickers {
 public:
  // Keeps the options of each range request, so a test can check the limits offered without
  // showing a calendar.
  std::vector<forms::DateRangeOptions> asks;
  // Answers at once with no date, as if the user had cancelled; the other pickers here do the
  // same.
  Task<std::optional<QDate>> pickDate(QWidget*, QDate, QDate, QDate) override { return resolvedTask(std::optional<QDate>()); }
  Task<std::optional<QTime>> pickTime(QWidget*, QTime) override { return resolvedTask(std::optional<QTime>()); }
  Task<std::optional<forms::DateRange>> pickDateRange(QWidget*, const forms::DateRangeOptions& options) override {
    asks.push_back(options);
    return resolvedTask(std::optional<forms::DateRange>());
  }
  Task<std::optional<data::Point>> pickMapPoint(QWidget*, Workspace*, std::optional<data::Point>, const QString&) override {
    return resolvedTask(std::optional<data::Point>());
  }
};

TEST(RestaurantDetailRules, DayPickerEndsOnTodayOfTheGivenInstantInIstanbul) {
  RangeAsk pickers;
  // The replacement is a local object held by pointer, so it is removed again right after the
  // call. The options must therefore be asked for during the call itself, as no event loop runs in
  // between.
  forms::setPickers(&pickers);
  // 22:30 UTC on 31 December is already 1 January in Istanbul.
  forms::pickDays(nullptr, QDateTime(QDate(2019, 12, 31), QTime(22, 30), Qt::UTC), std::nullopt);
  forms::setPickers(nullptr);
  ASSERT_EQ(pickers.asks.size(), 1u);
  // Istanbul is three hours ahead of UTC, so 22:30 becomes 01:30 on 1 January 2020. Taking the UTC
  // date would end the range on 31 December 2019. The first day offered lies three years before
  // the last.
  EXPECT_EQ(pickers.asks[0].last, QDate(2020, 1, 1));
  EXPECT_EQ(pickers.asks[0].first, QDate(2017, 1, 1));
}

}  // namespace
