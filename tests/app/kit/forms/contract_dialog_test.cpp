/*
 * Drives a schema-built input dialog through its own widgets and checks the two things that come
 * out of it: the values it holds and the requests that reach the fake HTTP client. The fixture
 * tests load a small schema document, open a dialog on one of its schemas, type, choose or click
 * by object name, submit, and then read values, field errors, the banner text or the recorded
 * changes. Picker answers, the reply to a change and the holding of reads are state of the
 * fixture, so they must be set before the click or submit that uses them. The last test needs no
 * dialog: it loads the application's schema asset and checks that hidden members survive
 * projection.
 */
#include "app/kit/forms/forms_fixture.h"

#include "core/data.h"
#include "core/schema.h"
#include "kit/forms/contract_dialog.h"
#include "kit/forms/forms_help.h"
#include "kit/forms/setting_help_text.h"
#include "kit/inline_banner.h"

#include "support/fit_check.h"
#include "support/press_check.h"
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using velmora::test::userClick;

namespace {

using namespace forms_test;
using forms::ContractDialog;
using forms::ContractOptions;

// One schema per kind of control, in a deliberate order.
const char* kDocument = R"({
  "KindsInputSchema": {"type": "object", "properties": {
    "rate": {"oneOf": [{"const": 0.1}, {"const": 0.25}]},
    "point": {"type": "object", "optional": true,
              "properties": {"latitude": {"type": "number"}, "longitude": {"type": "number"}}},
    "startsAt": {"type": "string", "format": "datetime"},
    "urgent": {"type": "boolean", "const": true, "optional": true},
    "kind": {"type": "string", "const": "MANUAL"},
    "tariff": {"type": "object", "optional": true, "nullable": true,
               "properties": {"baseFeeKurus": {"type": "integer", "min": 0}}},
    "cashOrdersEnabled": {"type": "boolean", "optional": true},
    "active": {"type": "boolean"},
    "level": {"type": "integer", "enum": [5, 10]},
    "courierId": {"type": "string"},
    "restaurantIds": {"type": "array", "items": {"type": "string"}},
    "tags": {"type": "array", "items": {"type": "string"}, "max": 2},
    "reason": {"type": "string", "min": 3},
    "count": {"type": "integer", "min": 1, "max": 9},
    "deliveryFeeKurus": {"type": "integer", "min": 8500},
    "expectedVersion": {"type": "integer"},
    "centerId": {"type": "string"}
  }},
  "ChoiceInputSchema": {"discriminator": "action", "oneOf": [
    {"type": "object", "properties": {"action": {"type": "string", "const": "HOLD"},
                                      "minutes": {"type": "integer", "min": 1, "default": 15},
                                      "note": {"type": "string", "optional": true}}},
    {"type": "object", "properties": {"action": {"type": "string", "const": "RELEASE"},
                                      "note": {"type": "string", "optional": true}}}]},
  "SingleChoiceInputSchema": {"oneOf": [
    {"type": "object", "properties": {"action": {"type": "string", "const": "HOLD"},
                                      "minutes": {"type": "integer", "default": 15}}}]},
  "MoneyInputSchema": {"type": "object", "properties": {
    "deliveryFeeKurus": {"type": "integer", "min": 0},
    "nickname": {"type": "string", "optional": true},
    "memo": {"type": "string", "nullable": true},
    "title": {"type": "string"},
    "extras": {"type": "object", "optional": true, "properties": {"label": {"type": "string", "optional": true}}},
    "lines": {"type": "array", "items": {"type": "string"}},
    "count": {"type": "integer", "min": 1, "max": 9},
    "automaticOfferSettings": {"type": "object", "properties": {"enabled": {"type": "boolean"}}},
    "enabled": {"type": "boolean"}
  }},
  "StoredMoneyInputSchema": {"type": "object", "properties": {
    "deliveryFeeKurus": {"type": "integer", "min": 0},
    "extraKurus": {"type": "integer", "optional": true, "nullable": true},
    "tariff": {"type": "object", "properties": {"baseFeeKurus": {"type": "integer", "min": 0}}},
    "capKurus": {"type": "integer", "max": 10000000}
  }},
  "guide": {"CENTER_SETTING_HELP": {
    "count": {"title": "Kapasite", "what": "Bir kuryenin taşıyabileceği paket.", "increase": "Daha çok paket.",
              "decrease": "", "unit": "paket"},
    "enabled": {"title": "Otomatik", "what": "Otomatik teklif.", "increase": "", "decrease": "", "unit": ""}}}
})";

// Adds the schema document and the widget helpers to the forms fixture. The helpers find controls
// by names of the form "field-" plus the member's path, for example "field-tariff.baseFeeKurus" or
// "field-lines.0", so these object names are part of what the tests rely on.
class ContractDialogTest : public FormsFixture {
 protected:
  // The document has to be loaded before a test calls open(), because open() looks the schema up
  // by name while it constructs the dialog.
  void SetUp() override {
    FormsFixture::SetUp();
    Contracts::loadText(kDocument);
  }

  // Builds, shows and lays out a dialog that the calling test owns. The options are taken by value
  // and moved in, so a test can pass the same options again without seeing changes to them.
  std::unique_ptr<ContractDialog> open(const char* schema, ContractOptions options = {}) {
    // This overwrites whatever method the caller put in the options. A test that needs another
    // method, such as PATCH, goes through forms::editContract instead.
    options.method = QStringLiteral("POST");
    auto dialog = std::make_unique<ContractDialog>(*ws, QStringLiteral("Deneme"), QStringLiteral("/things"),
                                                   Contracts::schema(schema), std::move(options));
    dialog->show();
    // The events must run before the test asks for positions or visibility, since Qt lays out and
    // shows widgets partly through posted events.
    spinEvents();
    return dialog;
  }

  // Gives null both when no child has the name and when the child has another widget type. Tests
  // use this to show that a control is absent, and ask for the exact control class when they mean
  // to use it.
  template <class W>
  static W* find(QWidget* root, const QString& name) {
    return root->findChild<W*>(name);
  }
  // Picks an entry as a user would. An index of -1 means that nothing is chosen, as the courier
  // list shows when it opens.
  static void choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted by hand; a handler connected to it would otherwise not run.
    emit combo->activated(index);
    spinEvents();
  }
  // Typing as the user does (keyClicks cannot send Turkish letters).
  static void type(QWidget* field, const QString& text) {
    // The text is added after what the field already holds: typing "90" into a field showing
    // "85,00" would give "85,0090". Tests that replace a value clear the field first. A null
    // widget or one of another class matches neither branch, so nothing is typed.
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
      line->setText(line->text() + text);
      // setText emits textChanged but not textEdited, which Qt keeps for edits by the user, so the
      // signal is sent here with the full new text.
      emit line->textEdited(line->text());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
      // insertPlainText writes at the cursor, so the cursor goes to the end first to append as the
      // line edit branch does. The insertion reports itself through textChanged and needs no extra
      // signal.
      plain->moveCursor(QTextCursor::End);
      plain->insertPlainText(text);
    }
    spinEvents();
  }
  // Maps the widget's top left corner into the root's coordinates, which makes heights comparable
  // between widgets that have different parents.
  static int yOf(QWidget* root, QWidget* w) { return w->mapTo(root, QPoint(0, 0)).y(); }

  // Fills every required control of the kinds schema.
  void fillKinds(ContractDialog& d) {
    // Index 1 is the second constant, 0.25. The ASSERT macros below leave only this helper when
    // they fail; they compile here because it returns void.
    choose(find<QComboBox>(&d, "field-rate"), 1);
    // The answers are queued before the click, because the click is what asks the pickers. A date
    // without a time leaves the field unwritten, so both are needed.
    pickers.dates.push_back(QDate(2026, 3, 10));
    pickers.times.push_back(QTime(12, 30));
    ASSERT_TRUE(userClick(find<QPushButton>(&d, "field-startsAt")));
    spinEvents();
    ASSERT_TRUE(userClick(find<QCheckBox>(&d, "field-urgent")));
    // Index 0 is the "use the default" entry and index 2 stands for false, which is the value the
    // submit test finds in the body.
    choose(find<QComboBox>(&d, "field-cashOrdersEnabled"), 2);
    ASSERT_TRUE(userClick(find<QCheckBox>(&d, "field-active")));
    if (auto* level = find<QComboBox>(&d, "field-level")) choose(level, 0);  // no field when hidden
    // Index 1 is the second courier, "k2" in the sent body. The chip with index 1 is likewise the
    // second restaurant, "r2".
    choose(find<QComboBox>(&d, "field-courierId"), 1);
    ASSERT_TRUE(userClick(find<QAbstractButton>(&d, "field-restaurantIds-chip-1")));
    type(find<QPlainTextEdit>(&d, "field-reason"), QStringLiteral("Müşteri vazgeçti"));
    type(find<QLineEdit>(&d, "field-count"), QStringLiteral("3"));
    // The dot groups thousands and the comma starts the decimals: 1.250,5 lira is 1250.50, stored
    // as 125050 kuruş.
    type(find<QLineEdit>(&d, "field-deliveryFeeKurus"), QStringLiteral("1.250,5"));
  }
};

// Finds one widget for each visible member and compares their heights, so that a field placed out
// of schema order, beside another one or not shown at all makes the test fail.
TEST_F(ContractDialogTest, FieldsFollowTheSchemaInDocumentOrderAndStampsStayUnseen) {
  ContractOptions options;
  options.hidden = json::object{{"expectedVersion", 4}};
  auto d = open("KindsInputSchema", options);
  const QStringList names{"field-rate",          "field-point",     "field-startsAt",        "field-urgent",
                          "field-tariff-add",    "field-cashOrdersEnabled", "field-active",  "field-level",
                          "field-courierId",     "field-restaurantIds-chip-0", "field-tags-add", "field-reason",
                          "field-count",         "field-deliveryFeeKurus"};
  // Starting below zero lets the first field sit at height 0 and still pass the strict comparison.
  int last = -1;
  for (const QString& name : names) {
    QWidget* w = d->findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    EXPECT_TRUE(w->isVisible()) << name.toStdString();
    const int y = yOf(d.get(), w);
    // Strictly greater means that two fields on the same row fail too.
    EXPECT_GT(y, last) << name.toStdString();
    last = y;
  }
  // Fixed values, version stamps and the centre travel unseen.
  EXPECT_EQ(d->findChild<QWidget*>("field-kind"), nullptr);
  EXPECT_EQ(d->findChild<QWidget*>("field-expectedVersion"), nullptr);
  EXPECT_EQ(d->findChild<QWidget*>("field-centerId"), nullptr);
  // A constant member has no control, yet it is already among the values as soon as the dialog
  // opens.
  EXPECT_EQ(data::textOf(d->values().at("kind")), QStringLiteral("MANUAL"));
  // Choices: percentages for numeric constants, the couriers' names, the tri-state texts.
  auto* rate = find<QComboBox>(d.get(), "field-rate");
  // The constants 0.1 and 0.25 are shown as percentages; the stored value remains the number, as
  // the submit test checks with 0.25.
  EXPECT_EQ(rate->itemText(0), QStringLiteral("10%"));
  EXPECT_EQ(rate->itemText(1), QStringLiteral("25%"));
  auto* courier = find<QComboBox>(d.get(), "field-courierId");
  EXPECT_EQ(courier->itemText(1), QStringLiteral("Mehmet Yıldız"));
  // No courier is chosen in advance, so the user has to make the choice and a submission without
  // one is refused.
  EXPECT_EQ(courier->currentIndex(), -1);
  auto* tri = find<QComboBox>(d.get(), "field-cashOrdersEnabled");
  // An optional boolean that has no value yet shows its third state, which differs from an
  // explicit false.
  EXPECT_EQ(tri->currentText(), QStringLiteral("Varsayılanı kullan"));
  EXPECT_EQ(find<QPushButton>(d.get(), "field-point")->text(), QStringLiteral("Haritadan konum seç"));
  EXPECT_EQ(find<QPushButton>(d.get(), "field-tariff-add")->text(), data::label(QStringLiteral("tariff")) + " ekle");
  EXPECT_EQ(find<QLabel>(d.get(), "field-deliveryFeeKurus-suffix")->text(), QStringLiteral("₺"));
  // The count field carries its setting help with the unit as its suffix.
  EXPECT_EQ(find<QLabel>(d.get(), "field-count-suffix")->text(), QStringLiteral("paket"));
  EXPECT_NE(d->findChild<SettingHelpText*>(), nullptr);
}

// Checks the whole way from filled controls to the closed dialog: which members go, in which
// order, with which JSON types, and what the dialog keeps of the reply.
TEST_F(ContractDialogTest, SubmitSendsExactlyTheProjectedBodyWithHiddenValuesAndAKey) {
  ContractOptions options;
  // Four different cases in one object: a stamp and a centre the form does not show, a member the
  // schema does not declare, which must be dropped, and a level that takes the place of the form's
  // own value.
  options.hidden = json::object{{"expectedVersion", 4}, {"centerId", "c1"}, {"notDeclared", "x"}, {"level", 10}};
  // The reply must be set before submit(). The dialog's result is the object inside the wrapper,
  // so its id can be read directly below.
  onChange = [](const http::Request&) { return FakeHttpClient::json(200, wrap(json::object{{"id", "t9"}, {"ok", true}})); };
  auto d = open("KindsInputSchema", options);
  fillKinds(*d);
  d->submit();
  // The dialog stays open until a refresh that follows the change has ended, so the test waits for
  // one before it looks at the result and the visibility.
  await(ws->refresh());
  spinEvents();
  const auto sent = changes();
  ASSERT_EQ(sent.size(), 1u);
  const auto& ex = http->at(sent[0]);
  EXPECT_EQ(ex.request.method, "POST");
  EXPECT_EQ(ex.target(), QStringLiteral("/v1/things"));
  EXPECT_TRUE(ex.header("Idempotency-Key").startsWith("desktop-")) << ex.header("Idempotency-Key").toStdString();
  const json::object body = bodyOf(sent[0]).as_object();
  // The keys are compared as a list, so their order counts: it is the schema's order, although the
  // hidden members were not typed. The untouched optional members "point" and "tariff" are absent,
  // while the required list "tags" is sent even though nothing was added to it.
  QStringList keys;
  for (const auto& m : body) keys << QString::fromStdString(std::string(m.key()));
  EXPECT_EQ(keys, (QStringList{"rate", "startsAt", "urgent", "kind", "cashOrdersEnabled", "active", "level",
                               "courierId", "restaurantIds", "tags", "reason", "count", "deliveryFeeKurus",
                               "expectedVersion", "centerId"}));
  // Compared as a double, so a choice stored as the text "25%" or "0.25" would fail here.
  EXPECT_DOUBLE_EQ(body.at("rate").as_double(), 0.25);
  EXPECT_EQ(body.at("startsAt").as_string(), "2026-03-10T09:30:00Z") << "12:30 in Istanbul is 09:30 UTC";
  EXPECT_EQ(body.at("urgent"), json::value(true));
  EXPECT_EQ(body.at("cashOrdersEnabled"), json::value(false));
  EXPECT_EQ(body.at("level"), json::value(10)) << "hidden values replace the form's";
  EXPECT_EQ(body.at("courierId").as_string(), "k2");
  EXPECT_EQ(body.at("restaurantIds"), json::value(json::array{"r2"}));
  EXPECT_EQ(body.at("count"), json::value(3));
  EXPECT_EQ(body.at("deliveryFeeKurus"), json::value(125050)) << "lira typed, kuruş sent";
  EXPECT_FALSE(body.contains("notDeclared"));
  // The result must exist before it is dereferenced on the next line, hence an ASSERT and not an
  // EXPECT.
  ASSERT_TRUE(d->result().has_value());
  EXPECT_EQ(data::textOf(data::member(*d->result(), "id")), QStringLiteral("t9"));
  EXPECT_FALSE(d->isVisible());
}

// A dropdown of a numeric enum stores the number itself: the text "5" would be refused
// by the schema's final check ("Bir seçim yapın.") and never sent.
TEST_F(ContractDialogTest, NumericEnumChoiceIsStoredWithItsJsonType) {
  // Level is left out of the hidden values here, so the form shows its dropdown and fillKinds
  // picks index 0, the number 5.
  ContractOptions options;
  options.hidden = json::object{{"expectedVersion", 4}, {"centerId", "c1"}};
  auto d = open("KindsInputSchema", options);
  fillKinds(*d);
  EXPECT_EQ(d->values().at("level"), json::value(5));
  // Boost.JSON may hold a whole number as signed or unsigned and compares the two by value, so
  // either kind is accepted. A string or a double is not.
  EXPECT_TRUE(d->values().at("level").is_int64() || d->values().at("level").is_uint64());
  d->submit();
  await(ws->refresh());
  spinEvents();
  EXPECT_FALSE(d->error().has_value()) << d->error().value_or(QString()).toStdString();
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(bodyOf(changes()[0]).at("level"), json::value(5));
}

// The dialog closes only after a refresh that began after the change: a refresh already
// running when the change was sent may bring the old values back.
TEST_F(ContractDialogTest, ClosesOnlyAfterARefreshThatStartedAfterTheChange) {
  // This schema can be submitted without typing: the action is a constant and minutes has the
  // default 15.
  auto d = open("SingleChoiceInputSchema");
  // Reads are held before the refresh starts, so that this refresh is still waiting for its
  // answers when the change is sent.
  holdReads = true;
  Task<void> running = ws->refresh();
  spinEvents();
  // Counted after the first refresh has asked for the couriers, so the count already includes its
  // read, and one more read can only come from a new refresh.
  const int before = reads(QStringLiteral("/couriers"));
  d->submit();
  spinEvents();
  ASSERT_EQ(changes().size(), 1u);
  // The change itself has been recorded, but the dialog stays busy because it still has a refresh
  // to wait for.
  EXPECT_TRUE(d->busy());
  answerHeld();  // the refresh that was running before the change ends
  EXPECT_TRUE(running.isSettled());
  EXPECT_TRUE(d->isVisible()) << "a refresh from before the change must not close the dialog";
  EXPECT_EQ(reads(QStringLiteral("/couriers")), before + 1) << "a new refresh started after the change";
  // Answers the reads of the second refresh, the one that began after the change, and only then
  // may the dialog close.
  answerHeld();
  EXPECT_FALSE(d->isVisible());
  ASSERT_TRUE(d->result().has_value());
}

// First makes three fields refuse at once, then corrects them and lets the server refuse instead.
// The two kinds of refusal must show in different places: under the fields, and in the banner.
TEST_F(ContractDialogTest, FieldValidatorsAndTheBannerSpeakTurkish) {
  ContractOptions options;
  // The stored 8500 kuruş opens as the lira text "85,00". The empty title is present but still
  // counts as missing.
  options.initial = json::object{{"deliveryFeeKurus", 8500}, {"title", ""}};
  auto d = open("MoneyInputSchema", options);
  auto* fee = find<QLineEdit>(d.get(), "field-deliveryFeeKurus");
  EXPECT_EQ(fee->text(), QStringLiteral("85,00"));
  fee->clear();
  type(fee, QStringLiteral("12,345"));
  // Three decimals are no valid amount. The stored value becomes null and does not fall back to
  // the earlier 8500, so an amount the user has overwritten cannot be sent by mistake.
  EXPECT_TRUE(d->values().at("deliveryFeeKurus").is_null());
  type(find<QLineEdit>(d.get(), "field-count"), QStringLiteral("2,5"));
  EXPECT_TRUE(d->values().at("count").is_null());
  d->submit();
  spinEvents();
  // The errors come in schema order: fee, title, count. The optional nickname and the nullable
  // memo are empty too, but add none.
  EXPECT_EQ(d->fields()->errors(),
            (QStringList{"Geçerli bir sayı girin.", "Bu alan gerekli.", "Tam sayı girin."}));
  EXPECT_TRUE(changes().empty());
  // The banner stays empty because the fields explain the refusal themselves.
  EXPECT_FALSE(d->error().has_value());

  // Fixed, the service refuses: the banner shows its sentence and the typed values stay.
  fee->clear();
  type(fee, QStringLiteral("90"));
  type(find<QLineEdit>(d.get(), "field-memo"), QStringLiteral("Not"));
  type(find<QLineEdit>(d.get(), "field-title"), QStringLiteral("Başlık"));
  auto* count = find<QLineEdit>(d.get(), "field-count");
  count->clear();
  type(count, QStringLiteral("4"));
  // The same handler answers both submissions below, so the second attempt is refused as well and
  // only the equality of the two bodies matters.
  onChange = [](const http::Request&) {
    return FakeHttpClient::json(409, R"({"message":"Kayıt bu arada değişti. Sayfayı yenileyip tekrar deneyin.","code":"VERSION_CONFLICT"})");
  };
  d->submit();
  spinEvents();
  ASSERT_EQ(changes().size(), 1u);
  ASSERT_TRUE(d->error().has_value());
  EXPECT_EQ(*d->error(), QStringLiteral("Kayıt bu arada değişti. Sayfayı yenileyip tekrar deneyin."));
  EXPECT_TRUE(d->findChild<components::InlineBanner*>("contract-error")->isVisible());
  // Busy must end after a refusal, otherwise the second submit below could not go out.
  EXPECT_FALSE(d->busy());
  // The typed "90" is not rewritten as "90,00", although 9000 kuruş was sent for it.
  EXPECT_EQ(fee->text(), QStringLiteral("90"));
  d->submit();
  spinEvents();
  ASSERT_EQ(changes().size(), 2u);
  EXPECT_EQ(bodyOf(changes()[0]), bodyOf(changes()[1])) << "submitting again sends the same body";
  EXPECT_EQ(bodyOf(changes()[0]).at("deliveryFeeKurus"), json::value(9000));
}

// A sentence under a field speaks of what the field holds now: once shown, it follows the
// user's typing (another sentence, or none once the value fits); fields that showed none stay
// quiet until the next submission.
TEST_F(ContractDialogTest, AFieldsSentenceFollowsWhatIsTypedAfterASubmission) {
  // With count already valid, only fee and title are refused, which leaves count as the field that
  // has shown no sentence.
  ContractOptions options;
  options.initial = json::object{{"count", 2}};
  auto d = open("MoneyInputSchema", options);
  // This test uses real clicks and key presses, and a field receives the keyboard focus only in an
  // active window.
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  auto* fee = find<QLineEdit>(d.get(), "field-deliveryFeeKurus");
  auto* title = find<QLineEdit>(d.get(), "field-title");
  auto* feeError = find<QLabel>(d.get(), "field-deliveryFeeKurus-error");
  auto* titleError = find<QLabel>(d.get(), "field-title-error");
  ASSERT_TRUE(fee && title && feeError && titleError);
  // The label's text counts only while it is visible, so a hidden label that still holds an old
  // sentence reads as none.
  auto shown = [](QLabel* error) { return error->isVisible() ? error->text() : QString(); };
  auto typeInto = [](QLineEdit* field, const QString& keys) {
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    QTest::keyClicks(field, keys);
    spinEvents();
  };
  // Selecting all and pressing Delete is an edit by the user and makes the field emit textEdited.
  // QLineEdit::clear() would not, and the sentence would have nothing to follow.
  auto erase = [](QLineEdit* field) {
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    spinEvents();
  };
  auto* submit = find<QPushButton>(d.get(), "contract-submit");
  // Makes the fee empty whatever it opened with, so the first submission finds a missing value and
  // not a malformed one.
  erase(fee);
  QTest::mouseClick(submit, Qt::LeftButton, Qt::NoModifier, submit->rect().center());
  spinEvents();
  EXPECT_EQ(shown(feeError), QStringLiteral("Bu alan gerekli."));
  EXPECT_EQ(shown(titleError), QStringLiteral("Bu alan gerekli."));

  typeInto(fee, QStringLiteral("ka1"));
  EXPECT_EQ(shown(feeError), QStringLiteral("Geçerli bir sayı girin.")) << "not \"Bu alan gerekli.\" for \"ka1\"";
  erase(fee);
  EXPECT_EQ(shown(feeError), QStringLiteral("Bu alan gerekli."));
  // The field was erased just before, so it holds "12" alone, which is a valid amount.
  typeInto(fee, QStringLiteral("12"));
  EXPECT_EQ(shown(feeError), QString()) << "a value that fits has no sentence";
  EXPECT_EQ(shown(titleError), QStringLiteral("Bu alan gerekli.")) << "the other field is untouched";
  typeInto(title, QStringLiteral("Yeni"));
  EXPECT_EQ(shown(titleError), QString());

  // A field that showed nothing stays quiet while typed into.
  auto* count = find<QLineEdit>(d.get(), "field-count");
  ASSERT_EQ(shown(find<QLabel>(d.get(), "field-count-error")), QString());
  // The added letter makes the count unreadable as a number, yet no sentence may appear before the
  // next submission.
  typeInto(count, QStringLiteral("x"));
  EXPECT_EQ(shown(find<QLabel>(d.get(), "field-count-error")), QString());
  EXPECT_TRUE(changes().empty());
}

TEST_F(ContractDialogTest, AWholeFormCheckRefusesWithItsSentenceAndKeepsTheValues) {
  ContractOptions options;
  options.initial = json::object{{"deliveryFeeKurus", 8500}, {"title", "Başlık"}, {"memo", "Not"}, {"count", 2}};
  // The check returns this variable as it is at the time of each submit, so the test changes the
  // outcome between submissions: a text refuses with a banner, an empty text refuses without one,
  // and no value lets the form through.
  std::optional<QString> refusal = QStringLiteral("Önce haritada bir nokta seçin.");
  json::object seen;
  // Both locals are captured by reference. They are declared before the dialog and therefore
  // outlive it.
  options.check = [&](const json::object& values) {
    seen = values;
    return refusal;
  };
  auto d = open("MoneyInputSchema", options);
  auto* title = find<QLineEdit>(d.get(), "field-title");
  type(title, QStringLiteral(" 2"));
  d->submit();
  spinEvents();
  EXPECT_TRUE(changes().empty()) << "a refused form sends nothing";
  EXPECT_TRUE(d->isVisible());
  ASSERT_TRUE(d->error().has_value());
  EXPECT_EQ(*d->error(), *refusal);
  EXPECT_EQ(title->text(), QStringLiteral("Başlık 2"));
  EXPECT_EQ(data::textOf(seen.at("title")), QStringLiteral("Başlık 2")) << "the check sees the typed values";
  // An empty text refuses without a banner line (the check shows its own sentence).
  refusal = QString();
  d->submit();
  spinEvents();
  EXPECT_TRUE(changes().empty());
  // The earlier banner text must be gone as well, not only left unreplaced.
  EXPECT_FALSE(d->error().has_value());
  // The optional itself is emptied here, which differs from holding an empty string: now the form
  // is sent, and the count of one covers all three submissions.
  refusal.reset();
  d->submit();
  spinEvents();
  EXPECT_EQ(changes().size(), 1u);
}

// Runs the same short window through three kinds of refusal, each of which shows its sentence in
// another place, and checks scrolling and focus after each.
TEST_F(ContractDialogTest, ARefusedSubmitOnAShortWindowBringsTheFirstErrorIntoView) {
  // Valid values for every field but the fee, which the first case leaves empty.
  const json::object valid{{"deliveryFeeKurus", 8500}, {"title", "Başlık"}, {"memo", "Not"}, {"count", 2}};
  // Without a fee the topmost field refuses. The other two cases use the valid values, so that no
  // field error comes before the whole-form check.
  json::object withoutFee = valid;
  withoutFee.erase("deliveryFeeKurus");
  struct Case {
    const char* name;
    json::object initial;
    std::optional<QString> refusal;  // of the whole-form check
    bool ownSentence;                // the last field's custom builder shows its own sentence
    const char* shown;
    const char* focused;  // empty: the focus stays where it was
  } cases[] = {
      {"a field refuses", withoutFee, std::nullopt, false, "field-deliveryFeeKurus-error", "field-deliveryFeeKurus"},
      {"the whole-form check refuses", valid, QStringLiteral("Önce haritada bir nokta seçin."), false, "contract-error", ""},
      {"a custom field's own sentence", valid, QString(), true, "custom-error", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContractOptions options;
    options.initial = c.initial;
    // The builder fills this pointer and the check reads it, so both lambdas share one object.
    // QPointer turns null if the label is deleted, and stays null in the cases without a custom
    // field, so the check can test it before use.
    auto own = std::make_shared<QPointer<QLabel>>();
    if (c.ownSentence) {
      options.custom.insert(QStringLiteral("enabled"), [own](QWidget*, const forms::ContractFormScope&) -> QWidget* {
        auto* label = new QLabel(QStringLiteral("Bir nokta işaretleyin."));
        label->setObjectName(QStringLiteral("custom-error"));
        // Starts hidden and is shown only by the check during submit(). The dialog therefore has
        // to find a sentence that was not part of the layout a moment before.
        label->hide();
        forms::markFormError(label);
        *own = label;
        return label;
      });
    }
    // In the last case the refusal is an empty text: the check shows its own label and the banner
    // stays out of it. In the first case it holds no value at all, and the missing fee alone stops
    // the form.
    options.check = [&c, own](const json::object&) -> std::optional<QString> {
      if (*own) (*own)->show();
      return c.refusal;
    };
    auto d = open("MoneyInputSchema", options);
    // The small height forces the form to scroll; the assertion on the scroll bar's maximum makes
    // sure that it really does.
    d->resize(d->width(), 300);
    spinEvents();
    auto* scroll = find<QScrollArea>(d.get(), "contract-scroll");
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form must be taller than its window";
    // Away from the sentence: at the bottom for the top field, at the top otherwise.
    bar->setValue(c.focused[0] ? bar->maximum() : 0);
    spinEvents();
    // Remembered before submit() for the cases where the focus must not move.
    QWidget* before = d->focusWidget();

    d->submit();
    EXPECT_TRUE(changes().empty());
    auto* shown = find<QWidget>(d.get(), c.shown);
    ASSERT_NE(shown, nullptr);
    // The sentence must lie wholly inside the viewport; a partly cut one does not count. mapTo
    // requires the viewport to be an ancestor, so this also relies on the banner being placed
    // inside the scrolled form.
    const auto inView = [&] {
      const QRect box(shown->mapTo(scroll->viewport(), QPoint(0, 0)), shown->size());
      return shown->isVisible() && scroll->viewport()->rect().contains(box);
    };
    EXPECT_TRUE(inView()) << "at once, before any event runs";
    // Layout work that was posted during submit() runs now and could still move the sentence out
    // of view, hence the second look.
    spinEvents();
    EXPECT_TRUE(inView()) << "and it stays there";
    // A field error takes the focus to its field. A banner or custom sentence has no field of its
    // own, so the user's focus stays where it was.
    if (c.focused[0]) {
      EXPECT_EQ(d->focusWidget(), find<QWidget>(d.get(), c.focused));
    } else {
      EXPECT_EQ(d->focusWidget(), before);
    }
  }
}

// The first half checks the bounds of typed values, the second how an emptied field is stored when
// its member is optional or nullable.
TEST_F(ContractDialogTest, FieldRulesOfEmptyOptionalNullableAndBounds) {
  auto d = open("KindsInputSchema");
  // Each value just misses its rule: 10 lira is 1000 kuruş where at least 8500 is required, "ab"
  // has two characters of three, and 12 exceeds 9.
  type(find<QLineEdit>(d.get(), "field-deliveryFeeKurus"), QStringLiteral("10"));
  type(find<QPlainTextEdit>(d.get(), "field-reason"), QStringLiteral("ab"));
  type(find<QLineEdit>(d.get(), "field-count"), QStringLiteral("12"));
  d->submit();
  spinEvents();
  const QStringList errors = d->fields()->errors();
  // The bound is converted for the user: the schema's 8500 kuruş is written as 85.0 lira.
  EXPECT_TRUE(errors.contains(QStringLiteral("En az 85.0 olmalı."))) << errors.join('|').toStdString();
  EXPECT_TRUE(errors.contains(QStringLiteral("En az 3 karakter girin.")));
  EXPECT_TRUE(errors.contains(QStringLiteral("En fazla 9 olabilir.")));
  EXPECT_TRUE(errors.contains(QStringLiteral("Bir seçim yapın.")));  // level and courier

  auto m = open("MoneyInputSchema");
  // A character is typed first so that the member exists before it is emptied; otherwise its
  // absence would prove nothing.
  type(find<QLineEdit>(m.get(), "field-nickname"), QStringLiteral("x"));
  find<QLineEdit>(m.get(), "field-nickname")->clear();
  // clear() does not emit textEdited, so the signal is sent by hand with the empty text.
  emit find<QLineEdit>(m.get(), "field-nickname")->textEdited(QString());
  type(find<QLineEdit>(m.get(), "field-memo"), QStringLiteral("y"));
  find<QLineEdit>(m.get(), "field-memo")->clear();
  emit find<QLineEdit>(m.get(), "field-memo")->textEdited(QString());
  EXPECT_FALSE(m->values().contains("nickname")) << "an emptied optional member is removed";
  // at() throws for a missing member, so the presence is asserted before the value is read.
  ASSERT_TRUE(m->values().contains("memo"));
  EXPECT_TRUE(m->values().at("memo").is_null()) << "an emptied nullable member is null";
}

// A stored amount the form cannot read (a text that is not whole digits, a boolean, a list,
// a number beyond the 64-bit range) opens empty with the note under its field, never as a
// made-up 0,00; nothing is sent, whatever else the form holds, until an amount is typed in
// each such field, and then the typed amounts go. A readable one opens as its lira text.
TEST_F(ContractDialogTest, AnUnreadableStoredAmountOpensEmptyWithItsNoteUntilTyped) {
  const QString note = QStringLiteral("Kayıtlı tutar okunamadı; yeni tutarı girin.");
  // One amount is required, one optional and nullable, and one sits inside a nested object, so
  // neither an optional member nor a deeper path may escape the rule.
  const QStringList fields{"field-deliveryFeeKurus", "field-extraKurus", "field-tariff.baseFeeKurus"};
  // These are JSON texts, so the escaped quotes make strings. "12,5" would be fine when typed as
  // lira, but as a stored value it is not whole digits. The long number is above
  // 18446744073709551615, the largest unsigned 64-bit value.
  for (const char* stored :
       {"\"12,5\"", "\"abc\"", "true", "[1]", "99999999999999999999", "\"99999999999999999999\""}) {
    SCOPED_TRACE(stored);
    const json::value figure = json::parse(stored);
    ContractOptions options;
    options.initial = json::object{{"deliveryFeeKurus", figure},
                                   {"extraKurus", figure},
                                   {"tariff", json::object{{"baseFeeKurus", figure}}},
                                   {"capKurus", 8500}};
    // The recorded changes add up over the passes of this loop, so each pass compares with the
    // count at its own start.
    const std::size_t before = changes().size();
    auto d = open("StoredMoneyInputSchema", options);
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    // A readable amount next to the unreadable ones opens normally and shows no note.
    EXPECT_EQ(find<QLineEdit>(d.get(), "field-capKurus")->text(), QStringLiteral("85,00"));
    EXPECT_FALSE(find<QLabel>(d.get(), "field-capKurus-error")->isVisible());
    for (const QString& name : fields) {
      auto* field = find<QLineEdit>(d.get(), name);
      auto* error = find<QLabel>(d.get(), name + "-error");
      ASSERT_TRUE(field && error) << name.toStdString();
      EXPECT_EQ(field->text(), QString()) << name.toStdString() << ": never a made-up 0,00";
      EXPECT_TRUE(error->isVisible()) << name.toStdString();
      EXPECT_EQ(error->text(), note) << name.toStdString();
    }
    // The note is a long sentence, so the test also makes sure that no label is cut off.
    EXPECT_EQ(velmora::test::clippedLabels(d.get()), QStringList());

    auto* submit = find<QPushButton>(d.get(), "contract-submit");
    ASSERT_TRUE(userClick(submit));
    spinEvents();
    EXPECT_EQ(changes().size(), before) << "nothing is sent while a stored amount is unread";
    EXPECT_EQ(d->fields()->errors(), (QStringList{note, note, note}));
    EXPECT_FALSE(d->error().has_value()) << "the field names the refusal, not the final check";

    // Typed in two of three: still nothing goes, and the third keeps its note.
    const QString typed[] = {QStringLiteral("90"), QStringLiteral("0"), QStringLiteral("12,5")};
    // The second amount typed is "0". A typed zero is a real amount: it must remove the note and
    // be sent, unlike the empty field that the unreadable value left.
    for (int i = 0; i < 2; ++i) {
      auto* field = find<QLineEdit>(d.get(), fields[i]);
      ASSERT_TRUE(userClick(field));
      QTest::keyClicks(field, typed[i]);
      spinEvents();
      EXPECT_FALSE(find<QLabel>(d.get(), fields[i] + "-error")->isVisible()) << fields[i].toStdString();
    }
    ASSERT_TRUE(userClick(submit));
    spinEvents();
    EXPECT_EQ(changes().size(), before);
    // Only the nested amount is still unread, so one note remains of the three.
    EXPECT_EQ(d->fields()->errors(), QStringList{note});
    auto* base = find<QLineEdit>(d.get(), fields[2]);
    ASSERT_TRUE(userClick(base));
    QTest::keyClicks(base, typed[2]);
    spinEvents();
    ASSERT_TRUE(userClick(submit));
    spinEvents();
    // Asserted because the next line takes the last change, which must be the one from this pass.
    ASSERT_EQ(changes().size(), before + 1) << d->fields()->errors().join('|').toStdString();
    const json::value body = bodyOf(changes().back());
    EXPECT_EQ(body.at("deliveryFeeKurus"), json::value(9000));
    EXPECT_EQ(body.at("extraKurus"), json::value(0));
    // "12,5" typed by the user is 12.50 lira, hence 1250 kuruş, whereas the same characters as a
    // stored text were refused.
    EXPECT_EQ(body.at("tariff").at("baseFeeKurus"), json::value(1250));
    EXPECT_EQ(body.at("capKurus"), json::value(8500));
  }
}

// A money bound is written as a decimal with a point, never with an exponent.
TEST_F(ContractDialogTest, AMoneyBoundIsWrittenWithAPointAndNoExponent) {
  // The limit is 10000000 kuruş, which is 100000 lira. The typed 100.000,01 is 10000001 kuruş, one
  // above it. The other required amounts are missing too, so the list is searched and not compared
  // whole.
  auto d = open("StoredMoneyInputSchema");
  type(find<QLineEdit>(d.get(), "field-capKurus"), QStringLiteral("100.000,01"));
  d->submit();
  spinEvents();
  EXPECT_TRUE(d->fields()->errors().contains(QStringLiteral("En fazla 100000.0 olabilir.")))
      << d->fields()->errors().join('|').toStdString();
  EXPECT_TRUE(changes().empty());
}

// Covers the ways a dialog ends without sending anything: no schema to build a form from, attempts
// to leave by key or window close, and the cancel button.
TEST_F(ContractDialogTest, MissingSchemaCancelAndEscape) {
  ContractOptions options;
  // The header builder runs even when the schema is missing, so the caller's header still appears
  // above a form that has no fields.
  options.header = [](QWidget*, const forms::ContractFormScope&) {
    auto* l = new QLabel(QStringLiteral("Başlık görünümü"));
    l->setObjectName(QStringLiteral("custom-header"));
    return l;
  };
  auto d = open("NoSuchInputSchema", options);
  EXPECT_NE(d->findChild<QLabel*>("custom-header"), nullptr);
  EXPECT_EQ(d->findChild<QLineEdit*>(), nullptr);
  d->submit();
  spinEvents();
  // The refusal goes to the banner, as there is no field that could carry it.
  EXPECT_EQ(d->error().value_or(QString()), QStringLiteral("Bu işlemin form tanımı bulunamadı. Uygulamayı güncelleyin."));
  EXPECT_TRUE(changes().empty());

  // Escape and the window's close do not leave; "Vazgeç" does, with no result.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(d.get(), &esc);
  d->close();
  spinEvents();
  EXPECT_TRUE(d->isVisible());

  // editContract creates and owns its dialog, so the test has no pointer to it and must search the
  // top-level windows.
  auto task = forms::editContract(nullptr, *ws, QStringLiteral("/x"), QStringLiteral("MoneyInputSchema"),
                                  QStringLiteral("Deneme"));
  spinEvents();
  ContractDialog* opened = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The first dialog refused to close and is still visible, so it has to be excluded from the
    // search.
    if (auto* c = qobject_cast<ContractDialog*>(w); c && c->isVisible() && c != d.get()) opened = c;
  }
  ASSERT_NE(opened, nullptr);
  type(opened->findChild<QLineEdit*>("field-title"), QStringLiteral("yazıldı"));
  ASSERT_TRUE(userClick(opened->findChild<QPushButton*>("contract-cancel")));
  await(task);
  ASSERT_TRUE(task.isOk());
  // Cancelling is a normal end: the task succeeds with an empty result, and the typed title is
  // neither returned nor sent.
  EXPECT_FALSE(task.get().has_value());
  EXPECT_TRUE(changes().empty());
}

// Follows editContract from opening to its result when the server's reply has no data. The result
// is then true, which lets a caller tell a saved change from a cancelled one, where it is empty.
TEST_F(ContractDialogTest, EditContractHandsBackTheReplyOrTrue) {
  onChange = [](const http::Request&) { return FakeHttpClient::json(200, R"({"data":null})"); };
  ContractOptions options;
  // The initial 30 must win over the schema's default of 15, both in the field and in the body.
  options.initial = json::object{{"minutes", 30}};
  options.method = QStringLiteral("PATCH");
  auto task = forms::editContract(nullptr, *ws, QStringLiteral("/orders/o1/automatic-offer-settings"),
                                  QStringLiteral("SingleChoiceInputSchema"), QStringLiteral("Otomatik Gönderim"), options);
  spinEvents();
  ContractDialog* opened = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* c = qobject_cast<ContractDialog*>(w); c && c->isVisible()) opened = c;
  }
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->findChild<QComboBox*>("contract-variant"), nullptr) << "one variant shows no İşlem choice";
  EXPECT_EQ(opened->findChild<QLineEdit*>("field-minutes")->text(), QStringLiteral("30"));
  ASSERT_TRUE(userClick(opened->findChild<QPushButton*>("contract-submit")));
  await(task);
  ASSERT_TRUE(task.isOk());
  ASSERT_TRUE(task.get().has_value());
  EXPECT_EQ(*task.get(), json::value(true));
  ASSERT_EQ(changes().size(), 1u);
  EXPECT_EQ(http->at(changes()[0]).request.method, "PATCH");
  // The action was never typed; it comes from the schema's constant.
  EXPECT_EQ(bodyOf(changes()[0]), json::parse(R"({"action":"HOLD","minutes":30})"));
}

// Both operations have a "note" member, so the test can tell whether text typed for one is carried
// into the other.
TEST_F(ContractDialogTest, ChoosingAnotherOperationDropsWhatWasTyped) {
  ContractOptions options;
  options.initial = json::object{{"action", "HOLD"}, {"minutes", 20}};
  auto d = open("ChoiceInputSchema", options);
  auto* variant = find<QComboBox>(d.get(), "contract-variant");
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant->count(), 2);
  // The initial action "HOLD" selects the matching variant.
  EXPECT_EQ(variant->currentIndex(), 0);
  type(find<QPlainTextEdit>(d.get(), "field-note"), QStringLiteral("yazılan"));
  EXPECT_EQ(d->values().at("note").as_string(), "yazılan");
  // Only compared for growth, since the test relies on the revision rising and not on a particular
  // number.
  const int revision = d->revision();
  choose(variant, 1);
  EXPECT_GT(d->revision(), revision);
  EXPECT_EQ(d->values(), json::parse(R"({"action":"RELEASE"})").as_object());
  // The field is looked up again, because changing the operation remakes the controls and the
  // earlier pointer may no longer be valid.
  auto* note = find<QPlainTextEdit>(d.get(), "field-note");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->toPlainText().isEmpty());
  EXPECT_EQ(find<QLineEdit>(d.get(), "field-minutes"), nullptr);
  choose(variant, 0);
  // The value is the initial 20, not the schema's default 15.
  EXPECT_EQ(find<QLineEdit>(d.get(), "field-minutes")->text(), QStringLiteral("20")) << "starts from initial again";
}

TEST_F(ContractDialogTest, ControlsKeepTypedTextUntilTheRevisionChanges) {
  auto d = open("MoneyInputSchema");
  auto* fee = find<QLineEdit>(d.get(), "field-deliveryFeeKurus");
  // The text is refused, so the stored value is null while the field still shows what was typed.
  // The rest of the test depends on this difference.
  type(fee, QStringLiteral("12,345"));
  // A new section is laid out without a new revision: the typed text stays as typed.
  ASSERT_TRUE(userClick(find<QPushButton>(d.get(), "field-extras-add")));
  spinEvents();
  EXPECT_NE(d->findChild<QWidget*>("field-extras-section"), nullptr);
  // The same pointer, not just an equal text: the widget itself was kept when the section was
  // added.
  EXPECT_EQ(find<QLineEdit>(d.get(), "field-deliveryFeeKurus"), fee);
  EXPECT_EQ(fee->text(), QStringLiteral("12,345"));

  // List items: adding and removing raise the revision and remake the item fields.
  auto add = [&] {
    ASSERT_TRUE(userClick(find<QPushButton>(d.get(), "field-lines-add")));
    spinEvents();
  };
  add();
  add();
  add();
  type(find<QLineEdit>(d.get(), "field-lines.0"), QStringLiteral("bir"));
  type(find<QLineEdit>(d.get(), "field-lines.1"), QStringLiteral("iki"));
  type(find<QLineEdit>(d.get(), "field-lines.2"), QStringLiteral("üç"));
  // Removing item 0 moves the others down by one, so "iki" goes from index 1 to 0 and "üç" from 2
  // to 1. Remade fields must show the shifted texts, and the third name must disappear.
  ASSERT_TRUE(userClick(d->findChild<QAbstractButton*>("field-lines.0-remove")));
  spinEvents();
  EXPECT_EQ(find<QLineEdit>(d.get(), "field-lines.0")->text(), QStringLiteral("iki"));
  EXPECT_EQ(find<QLineEdit>(d.get(), "field-lines.1")->text(), QStringLiteral("üç"));
  EXPECT_EQ(find<QLineEdit>(d.get(), "field-lines.2"), nullptr);
  // The stored list has shifted in the same way as the fields.
  EXPECT_EQ(d->values().at("lines"), json::value(json::array{"iki", "üç"}));
  // The remade money field starts from the stored value (null after a refused text).
  EXPECT_TRUE(find<QLineEdit>(d.get(), "field-deliveryFeeKurus")->text().isEmpty());
}

TEST_F(ContractDialogTest, ListLimitOmittedPathsAndSettingHelpPlacement) {
  ContractOptions options;
  // Omitting a field removes only its control; its initial value 7 stays among the values.
  options.omit = {QStringLiteral("count")};
  // The list starts with two tags, which is already the schema's maximum.
  options.initial = json::object{{"tags", json::array{"a", "b"}}, {"count", 7}};
  auto d = open("KindsInputSchema", options);
  EXPECT_EQ(d->findChild<QWidget*>("field-count"), nullptr);
  ASSERT_TRUE(userClick(find<QPushButton>(d.get(), "field-tags-add")));
  spinEvents();
  EXPECT_EQ(d->values().at("tags").as_array().size(), 2u) << "max 2 ignores Ekle";
  EXPECT_EQ(d->values().at("count"), json::value(7)) << "an omitted field's value is still sent";

  auto m = open("MoneyInputSchema");
  // "enabled" has help only as the switch of the automatic offer settings.
  EXPECT_FALSE(forms::settingHelpFor(QStringLiteral("enabled"), QStringLiteral("enabled")).has_value());
  ASSERT_TRUE(forms::settingHelpFor(QStringLiteral("enabled"), QStringLiteral("automaticOfferSettings.enabled")));
  // This schema has "enabled" twice, at the top level and inside automaticOfferSettings. Exactly
  // one help text with this sentence shows that only the nested switch received it.
  int helps = 0;
  for (auto* help : m->findChildren<SettingHelpText*>()) {
    if (help->help().what == QStringLiteral("Otomatik teklif.")) ++helps;
  }
  EXPECT_EQ(helps, 1);
}

// The pickers answer from queues in the fixture, and an empty queue acts as a picker closed
// without a choice.
TEST_F(ContractDialogTest, PointAndDateFieldsWriteOnlyWhenChosen) {
  auto d = open("KindsInputSchema");
  ASSERT_TRUE(userClick(find<QPushButton>(d.get(), "field-point")));  // closed without a choice
  spinEvents();
  EXPECT_FALSE(d->values().contains("point"));
  pickers.points.push_back(data::Point{40.99, 29.03});
  ASSERT_TRUE(userClick(find<QPushButton>(d.get(), "field-point")));
  spinEvents();
  EXPECT_EQ(find<QPushButton>(d.get(), "field-point")->text(), QStringLiteral("Konum seçildi · Değiştir"));
  EXPECT_DOUBLE_EQ(data::number(data::member(d->values().at("point"), "latitude")), 40.99);
  // Only a date is queued. Half an answer must not be stored, so the field stays out of the
  // values.
  pickers.dates.push_back(QDate(2026, 7, 1));  // the time picker is then closed
  ASSERT_TRUE(userClick(find<QPushButton>(d.get(), "field-startsAt")));
  spinEvents();
  EXPECT_FALSE(d->values().contains("startsAt"));
  // The date picker opened on today's date in Istanbul (the clock's 09:00 UTC is 12:00 there).
  ASSERT_FALSE(pickers.dateAsks.empty());
  EXPECT_EQ(pickers.dateAsks.back(), QDate(2026, 3, 10));
}

// Every member a caller of the asset's schemas sends unseen must be declared by the
// schema, since the form keeps only declared members.
TEST(ContractsAsset, SchemasDeclareTheHiddenMembersTheirCallersSend) {
  // Loads the application's own schema file in place of the small test document. This test does
  // not use the fixture, so it opens no dialog and sends no requests.
  Contracts::loadFile(Contracts::assetPath());
  // Pairs a schema with the members its callers pass as hidden values. A caller that starts to
  // send another hidden member needs an entry here, or its loss would go unnoticed by this test.
  const std::vector<std::pair<const char*, std::vector<const char*>>> table{
      {"CancelOrderInputSchema", {"expectedVersion"}},
      {"CorrectOrderFinancialDetailsInputSchema", {"expectedVersion"}},
      {"ExtendOrderPreparationInputSchema", {"expectedVersion"}},
      {"SetOrderPreparationTimeInputSchema", {"expectedVersion"}},
      {"UnassignOrderCourierInputSchema", {"expectedOrderVersion"}},
      {"UpdateOrderAutomaticOfferSettingsInputSchema", {"expectedVersion"}},
      {"UpdateOrderReturnInputSchema", {"expectedVersion"}},
      {"UpdateCourierOrderPoolInputSchema", {"orderIds"}},
      {"CreateCenterStaffInputSchema", {"centerId"}},
      {"UpdateCenterStaffInputSchema", {"expectedUpdatedAt"}},
      {"CreateCourierAccountInputSchema", {"centerId"}},
      {"CreateResolvedRestaurantAccountInputSchema", {"centerId"}},
      {"UpdateAllRestaurantAgreementsInputSchema", {"centerId"}},
      {"UpdateCenterManagedCourierAccountInputSchema", {"expectedUpdatedAt", "expectedUserUpdatedAt"}},
      {"UpdateCenterManagedRestaurantAccountInputSchema", {"expectedUpdatedAt", "expectedUserUpdatedAt"}},
      {"UpdateCourierDispatchSettingsInputSchema", {"expectedUpdatedAt"}},
      {"UpdateCourierCapacityInputSchema", {"expectedUpdatedAt"}},
      {"UpdateOperationZoneMatchModeInputSchema", {"expectedUpdatedAt"}},
      {"CompleteCenterOperationsSetupInputSchema", {"expectedUpdatedAt"}},
  };
  for (const auto& [name, members] : table) {
    const json::object schema = Contracts::schema(name);
    // An empty schema means that the name was not found, and the checks below would then say
    // nothing about it.
    ASSERT_FALSE(schema.empty()) << name;
    // A schema without variants is treated as its own single variant. When there are several, each
    // of them must declare the members, since the user may submit any one.
    for (const auto& variant : contracts::variantsOf(schema).empty() ? json::array{schema}
                                                                       : contracts::variantsOf(schema)) {
      json::object body = contracts::inputDefaults(variant.as_object(), {});
      // The text stands in for whatever type the member declares, because only its presence after
      // projection is checked.
      for (const char* member : members) body[member] = "stamp";
      // Projection keeps the declared members only, so a stamp that is missing afterwards was not
      // declared by this variant.
      const json::value projected = contracts::projectInput(variant.as_object(), body);
      for (const char* member : members) {
        EXPECT_TRUE(projected.as_object().contains(member)) << name << " drops " << member;
      }
    }
  }
}

}  // namespace
