/*
 * Tests the address form and its option picker from the rule for typed text up to single drawn
 * pixels. Both widgets work on one shared draft: the picker loads a level's options through it,
 * the form opens the picker by way of a replaceable global function, and the draft's changes show
 * in the form's buttons, texts and marks. Option requests go to a fake that holds the replies
 * back, so loading, failing and late answers can be staged. Widgets catch up through the event
 * loop, hence the spinEvents() before most checks.
 */
#include "features/addresses/structured_address.h"

#include "features/addresses/address_draft.h"
#include "kit/theme.h"

#include "support/fake_http_client.h"
#include "support/fit_check.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace json = boost::json;
using structured_address::typedChoice;

namespace {

// Records each request with an open promise, in the order they were sent. The function it hands
// out points back at this object, so the object must outlive the draft.
struct FakeCatalogue {
  std::vector<std::pair<QString, Promise<json::value>>> sent;
  AddressDraft::Request request() {
    return [this](const QString& path) {
      sent.emplace_back(path, Promise<json::value>());
      return sent.back().second.task();
    };
  }
};

// Builds options that carry just a label, without a point.
json::array opts(std::initializer_list<const char*> labels) {
  json::array out;
  for (const char* l : labels) out.push_back(json::object{{"label", l}});
  return out;
}

// Holds all five levels and a stored automatic pin, so a draft loaded from it needs nothing more
// from the user.
json::object completeAddress() {
  return json::parse(R"({"point":{"latitude":40.987,"longitude":29.026},"pinSource":"AUTOMATIC",
    "components":{"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa Mahallesi","street":"Moda Caddesi","buildingNumber":"12"}})")
      .as_object();
}

}  // namespace

TEST(StructuredAddress, TypedChoiceTable) {
  struct Case {
    int level;
    const char* query;
    bool loading;
    json::array options;
    std::optional<QString> expected;
  };
  // Typed text is offered for streets and numbers, never for a province or district, and not while
  // the list loads. A number may be one character, a street needs two. Text that matches a listed
  // label is not offered again: blanks are trimmed, and case and Turkish letters are folded, so
  // "ISIK SOK" equals "Işık Sok". The 31 characters in the number row are too long.
  const Case cases[] = {
      {4, "7", false, opts({"1", "2"}), QString("7")},
      {4, " 7 ", false, opts({"7"}), std::nullopt},
      {3, "M", false, {}, std::nullopt},
      {3, "Mo", false, {}, QString("Mo")},
      {3, "moda caddesi", false, opts({"Moda Caddesi"}), std::nullopt},
      {3, "ISIK SOK", false, opts({"Işık Sok"}), std::nullopt},
      {3, "Yeni", true, {}, std::nullopt},
      {0, "İstanbul", false, {}, std::nullopt},
      {1, "Kadıköy", false, {}, std::nullopt},
      {4, "1234567890123456789012345678901", false, {}, std::nullopt},
      {2, "   ", false, {}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(typedChoice(c.level, QString::fromUtf8(c.query), c.loading, c.options), c.expected)
        << c.level << " " << c.query;
}

TEST(StructuredAddress, PickerOpenedTwiceSendsOneRequestAndItsRetryANewOne) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  draft.load(completeAddress());
  {
    // Opening the dialog is enough to send the request; there is no separate call to load.
    AddressOptionsDialog picker(draft, 3);
    ASSERT_EQ(catalogue.sent.size(), 1u);
    catalogue.sent[0].second.resolve(json::parse(R"({"status":"AVAILABLE","options":[{"label":"Moda Caddesi"},{"label":"Bahariye Caddesi"}]})"));
    spinEvents();
    EXPECT_FALSE(picker.loading());
    picker.setQuery("bahar");
    // "bahar" leaves one of the two options. It is only the start of that label, not equal to it,
    // so the typed text stays on offer as well.
    EXPECT_EQ(structured_address::shownOptions(picker.optionList(), "bahar").size(), 1u);
    EXPECT_EQ(picker.typedButton()->text(), "Listede yok, yazdığımı kullan: bahar");
  }
  // A new dialog on the same draft: the cached list belongs to the draft and outlives the first
  // dialog.
  AddressOptionsDialog again(draft, 3);
  spinEvents();
  EXPECT_EQ(catalogue.sent.size(), 1u) << "the second picker reads the cache";
  EXPECT_EQ(again.optionList().size(), 2u);
  again.load(true);
  EXPECT_EQ(catalogue.sent.size(), 2u) << "the retry bypasses the cache";
  // A status other than AVAILABLE is treated as a failure, although the reply itself arrived.
  catalogue.sent[1].second.resolve(json::parse(R"({"status":"DOWN"})"));
  spinEvents();
  ASSERT_TRUE(again.error());
  EXPECT_EQ(*again.error(), "Adres seçenekleri alınamadı.");
  EXPECT_EQ(again.optionList().size(), 2u) << "the options already shown stay";
}

TEST(StructuredAddress, APickedOptionAfterTheAddressChangedIsDropped) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  draft.load(completeAddress());
  Promise<std::optional<json::object>> answer;
  // The picker function is global. It must be restored at the end, because the replacement refers
  // to a local promise that is gone after this test.
  auto saved = StructuredAddressFields::optionPicker();
  StructuredAddressFields::optionPicker() = [&answer](QWidget*, AddressDraft&, int) { return answer.task(); };
  StructuredAddressFields form(draft);
  // The form now waits for an answer about the street of Kadıköy. Once the district changes, that
  // street would belong to the wrong place, so the late answer must not reach the draft.
  form.openLevel(3);
  draft.choose(1, json::object{{"label", "Üsküdar"}});  // a level above changes meanwhile
  answer.resolve(json::object{{"label", "Bahariye Caddesi"}});
  spinEvents();
  EXPECT_EQ(draft.value("street"), "");
  StructuredAddressFields::optionPicker() = saved;
}

TEST(StructuredAddress, PairsStandSideBySideFrom380Pixels) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  StructuredAddressFields form(draft);
  // One pixel below the limit, then exactly on it: 380 already counts as wide enough.
  form.resize(379, 600);
  form.show();
  spinEvents();
  EXPECT_FALSE(form.sideBySide());
  form.resize(380, 600);
  spinEvents();
  EXPECT_TRUE(form.sideBySide());
  // With an empty province every later level is inactive.
  EXPECT_TRUE(form.findChild<QPushButton*>("select-province")->isEnabled());
  EXPECT_FALSE(form.findChild<QPushButton*>("select-district")->isEnabled());
  draft.load(completeAddress());
  spinEvents();
  EXPECT_FALSE(form.findChild<QPushButton*>("address-pin")->isVisible()) << "a stored automatic pin needs no button";
  EXPECT_EQ(structured_address::pinStatus(draft), "Kayıtlı konum kullanılıyor.");
  // A new district empties the neighbourhood, street and number, so the street button returns to
  // its prompt and the form no longer validates.
  draft.choose(1, json::object{{"label", "Üsküdar"}});
  spinEvents();
  EXPECT_EQ(form.findChild<QPushButton*>("select-street")->text(), "Cadde / Sokak seçin");
  EXPECT_FALSE(form.validate());
}

// The option picker draws its title ("… Seçin") in the dialog, not only on the window frame.
TEST(StructuredAddress, TheOptionPickerShowsItsTitle) {
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  draft.load(completeAddress());
  for (const auto& [level, title] : {std::pair{0, "İl Seçin"}, std::pair{3, "Cadde / Sokak Seçin"}}) {
    // The option request stays unanswered, so the title has to be there before any list arrives.
    AddressOptionsDialog picker(draft, level);
    auto* heading = picker.findChild<QLabel*>(QStringLiteral("address-options-title"));
    ASSERT_TRUE(heading) << level;
    EXPECT_EQ(heading->text(), QString::fromUtf8(title));
    // The picker is never shown, so isVisible() would be false whatever the label's state.
    // isVisibleTo() asks whether it would appear together with the dialog.
    EXPECT_TRUE(heading->isVisibleTo(&picker));
  }
}

// The pin button takes the look of each state, not only of its first: filled while a pin
// is required, outlined while only the building number is missing and to correct a pin.
TEST(StructuredAddress, ThePinButtonFollowsItsStateInLookAndText) {
  theme::applyDesktopTheme(*qApp);
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  StructuredAddressFields form(draft);
  form.resize(520, 640);
  form.show();
  auto* button = form.findChild<QPushButton*>(QStringLiteral("address-pin"));
  ASSERT_TRUE(button);
  const QColor brand = theme::color(theme::brand);
  // Samples one pixel near the left edge at mid-height, clear of the centred text. The button is
  // grabbed anew on each call, and each colour channel may differ from the brand by less than 30.
  const auto filled = [&] {
    spinEvents();
    const QImage image = button->grab().toImage();
    const QColor c = image.pixelColor(6, image.height() / 2);
    return std::abs(c.red() - brand.red()) < 30 && std::abs(c.green() - brand.green()) < 30 &&
           std::abs(c.blue() - brand.blue()) < 30;
  };
  const json::object street{{"label", "Moda Caddesi"}, {"point", json::object{{"latitude", 40.987}, {"longitude", 29.026}}}};
  // The steps share one draft and build on each other, so their order matters.
  struct Step {
    const char* name;
    std::function<void()> run;
    QString text;
    bool filled;
  };
  // The text alone cannot tell the first two steps apart; the fill does. With a street point and
  // no number, the number is the next thing to enter, so the button steps back. A number without
  // its own point makes the pin required again, and the last step shows that choosing a street
  // anew discards a pin placed by hand.
  const Step steps[] = {
      {"a pin is required",
       [&] {
         draft.load(json::parse(R"({"components":{"province":"İstanbul","district":"Kadıköy",
             "neighborhood":"Caferağa Mahallesi","street":"Moda Caddesi"}})"));
       },
       QStringLiteral("Haritada işaretle"), true},
      {"only the building number is missing", [&] { draft.choose(3, street); }, QStringLiteral("Haritada işaretle"), false},
      {"a number without a building point", [&] { draft.choose(4, json::object{{"label", "12"}}); },
       QStringLiteral("Haritada işaretle"), true},
      {"a pin placed by hand", [&] { draft.placePin(json::object{{"latitude", 40.988}, {"longitude", 29.027}}); },
       QStringLiteral("Haritada düzelt"), false},
      {"required again", [&] { draft.choose(3, street); draft.choose(4, json::object{{"label", "14"}}); },
       QStringLiteral("Haritada işaretle"), true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    spinEvents();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), step.text);
    EXPECT_EQ(filled(), step.filled);
  }
}

namespace {

// Whether `shown` is within a few steps of `color`.
bool near(QColor shown, QColor color) {
  return std::abs(shown.red() - color.red()) + std::abs(shown.green() - color.green()) +
             std::abs(shown.blue() - color.blue()) <
         60;
}

// Whether some pixel of `box` in `image` is clearly darker than the field fill.
bool inked(const QImage& image, const QRect& box) {
  const int ground = qGray(theme::color(theme::fieldFill).rgb());
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (qGray(image.pixel(x, y)) < ground - 60) return true;
  return false;
}

}  // namespace

// What the form draws besides its texts: each level field a drop-down arrow at its right
// end (a tap on the arrow opens the level), the pin status box a place mark (crossed out
// while there is no pin) in the status's colour, and the option rows a chevron each.
TEST(StructuredAddress, LevelArrowsPinMarkAndOptionChevronsAreDrawn) {
  theme::applyDesktopTheme(*qApp);
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  // Starts at -1 because 0 is a real level, the province expected below.
  int opened = -1;
  auto saved = StructuredAddressFields::optionPicker();
  // Answers at once with no choice, as a cancelled picker would, so the tap leaves the draft
  // unchanged.
  StructuredAddressFields::optionPicker() = [&opened](QWidget*, AddressDraft&, int level) {
    opened = level;
    return resolvedTask(std::optional<json::object>());
  };
  StructuredAddressFields form(draft);
  form.resize(520, 640);
  form.show();
  spinEvents();
  QImage shown = velmora::test::widgetPixels(&form);
  for (const char* key : {"province", "district", "neighborhood", "street", "buildingNumber"}) {
    SCOPED_TRACE(key);
    auto* field = form.findChild<QPushButton*>(QStringLiteral("select-") + QLatin1String(key));
    ASSERT_TRUE(field && field->isVisible());
    // The screenshot covers the whole form, so the field's position is mapped into form
    // coordinates.
    const QRect box(field->mapTo(&form, QPoint(0, 0)), field->size());
    // The placeholder stays at the left; the right end carries only the arrow.
    EXPECT_TRUE(inked(shown, QRect(box.right() - 30, box.top() + 4, 24, box.height() - 8)));
  }
  auto* province = form.findChild<QPushButton*>(QStringLiteral("select-province"));
  // 17 pixels from the right end falls inside the strip checked for ink above, so the tap lands on
  // the arrow.
  QTest::mouseClick(province, Qt::LeftButton, {}, QPoint(province->width() - 17, province->height() / 2));
  spinEvents();
  EXPECT_EQ(opened, 0) << "the arrow's tap is the field's";
  StructuredAddressFields::optionPicker() = saved;

  // The status box's mark: 18 px, the stored pin a place mark (its middle is the mark's
  // hole), no pin a crossed-out one (the cross runs through the corner and the middle).
  auto* mark = form.findChild<QLabel*>(QStringLiteral("address-pin-icon"));
  ASSERT_TRUE(mark);
  // Takes a new screenshot on every call, since the draft and with it the mark change between
  // checks.
  auto markPixel = [&](int x, int y) {
    shown = velmora::test::widgetPixels(&form);
    return shown.pixelColor(mark->mapTo(&form, QPoint(x, y)));
  };
  draft.load(completeAddress());
  spinEvents();
  ASSERT_TRUE(mark->isVisible());
  // At (9, 2) lies the upper rim of the mark and at (9, 9) its hole, so the first pixel has the
  // brand colour and the second does not.
  EXPECT_TRUE(near(markPixel(9, 2), theme::color(theme::brand))) << markPixel(9, 2).name().toStdString();
  EXPECT_FALSE(near(markPixel(9, 9), theme::color(theme::brand)));
  draft.load(json::parse(R"({"components":{"province":"İstanbul","district":"Kadıköy",
      "neighborhood":"Caferağa Mahallesi","street":"Moda Caddesi"}})"));
  spinEvents();
  ASSERT_TRUE(draft.pinRequired());
  // Without a pin the stroke passes through (9, 9), so the spot that was empty before now has the
  // warning colour.
  EXPECT_TRUE(near(markPixel(9, 9), theme::color(theme::warning))) << markPixel(9, 9).name().toStdString();
  EXPECT_TRUE(near(markPixel(2, 2), theme::color(theme::warning))) << markPixel(2, 2).name().toStdString();
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/addresses"));
  form.grab().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/addresses/structured_address.png"));

  AddressOptionsDialog picker(draft, 3);
  picker.show();
  // The newest request is the one the picker has just sent for the streets.
  catalogue.sent.back().second.resolve(
      json::parse(R"({"status":"AVAILABLE","options":[{"label":"Moda Caddesi"},{"label":"Bahariye Caddesi"}]})"));
  spinEvents();
  auto* list = picker.findChild<QListWidget*>(QStringLiteral("address-options-list"));
  ASSERT_TRUE(list && list->isVisible());
  shown = velmora::test::widgetPixels(&picker);
  for (int row = 0; row < 2; ++row) {
    // visualItemRect() counts from the list's viewport, so the rectangle is moved into the
    // picker's coordinates to match the screenshot.
    const QRect item = list->visualItemRect(list->item(row)).translated(list->viewport()->mapTo(&picker, QPoint(0, 0)));
    EXPECT_TRUE(inked(shown, QRect(item.right() - 30, item.top() + 4, 24, item.height() - 8)))
        << "chevron of row " << row;
  }
  picker.grab().save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/addresses/address_options.png"));
}

// The form's fields stand level: a level field is as high as a free text field (the theme's
// text-field height), so each pair's two fields and their labels stand at one height.
TEST(StructuredAddress, LevelAndFreeFieldsOfAPairStandLevel) {
  theme::applyDesktopTheme(*qApp);
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  draft.load(completeAddress());
  StructuredAddressFields form(draft);
  form.resize(520, 640);
  form.show();
  spinEvents();
  // Measured on a fresh line edit after the theme was applied, so the expected height follows the
  // theme instead of a fixed number.
  const int fieldHeight = QLineEdit().sizeHint().height();
  auto field = [&](const char* name) { return form.findChild<QWidget*>(QString::fromLatin1(name)); };
  // Takes the first label under the field's parent, which holds as long as each field shares a
  // parent with its own caption.
  auto caption = [&](QWidget* f) { return f->parentWidget()->findChild<QLabel*>(); };
  // Fields and captions have different parents, so their tops are compared in form coordinates.
  auto top = [&](QWidget* w) { return w->mapTo(&form, QPoint(0, 0)).y(); };
  const std::pair<const char*, const char*> pairs[] = {{"select-province", "select-district"},
                                                       {"select-neighborhood", "select-street"},
                                                       {"select-buildingNumber", "extra-apartmentNumber"},
                                                       {"extra-buildingName", "extra-additionalText"}};
  for (const auto& [left, right] : pairs) {
    SCOPED_TRACE(std::string(left) + " / " + right);
    QWidget* a = field(left);
    QWidget* b = field(right);
    ASSERT_TRUE(a && b && a->isVisible() && b->isVisible());
    EXPECT_EQ(a->height(), fieldHeight);
    EXPECT_EQ(b->height(), fieldHeight);
    EXPECT_EQ(top(a), top(b)) << "the fields stand level";
    ASSERT_TRUE(caption(a) && caption(b));
    EXPECT_EQ(top(caption(a)), top(caption(b))) << "their labels stand level";
  }
}

// The picker's only action "Vazgeç" is a muted text button: grey text, not the brand's green.
TEST(StructuredAddress, ThePickersCancelIsAMutedTextButton) {
  theme::applyDesktopTheme(*qApp);
  FakeCatalogue catalogue;
  AddressDraft draft(catalogue.request());
  AddressOptionsDialog picker(draft, 0);
  picker.show();
  spinEvents();
  auto* cancel = picker.findChild<QPushButton*>(QStringLiteral("address-options-cancel"));
  ASSERT_TRUE(cancel && cancel->isVisible());
  EXPECT_EQ(cancel->text(), QStringLiteral("Vazgeç"));
  // The text's ink: the pixel of the button farthest from its ground.
  const QImage shown = velmora::test::widgetPixels(cancel);
  // A pixel near the corner, away from the text, stands for the background.
  const QColor ground = shown.pixelColor(2, 2);
  QColor ink = ground;
  int farthest = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      const int d =
          std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
      // Text edges are blended with the background, so only the pixel farthest from it comes close
      // to the true ink. If nothing were drawn, ink would stay equal to the ground.
      if (d > farthest) farthest = d, ink = c;
    }
  // Grey (the muted ink's green and red lie close), not the brand's green.
  EXPECT_LT(std::abs(ink.green() - ink.red()), 40) << ink.name().toStdString();
  EXPECT_FALSE(near(ink, theme::color(theme::brand))) << ink.name().toStdString();
}
