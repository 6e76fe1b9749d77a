/*
 * Checks the settings parsers as plain functions, then works the setting rows, the settings list
 * and the filter chips as real widgets, largely by clicks, keys and menu actions. RowsTest lends
 * its rows a save callback that records the number asked for and returns a task the test settles
 * by hand, so a row can be looked at before, during and after a save. After settling a promise the
 * tests spin the event loop before they look again. Child widgets are looked up by object names
 * made from the key a row or panel was given, such as "prep-field" for "prep", so renaming those
 * names breaks the lookups.
 */
#include "core/api.h"
#include "core/clock.h"
#include "core/kurus.h"
#include "kit/notice_host.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/info_setting.h"
#include "kit/forms/settings_list.h"
#include "kit/forms/service_price.h"
#include "kit/forms/switch_setting.h"
#include "kit/side_panel.h"
#include "kit/forms/settings_list_active_filters.h"
#include "kit/forms/settings_list_filter_button.h"
#include "kit/forms/settings_list_filter_chip.h"
#include "kit/forms/settings_list_filter_panel.h"
#include "kit/forms/settings_list_filter_views.h"
#include "kit/theme.h"
#include "support/money_figures.h"
#include "support/press_check.h"
#include "support/fake_http_client.h"

#include <QAction>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using velmora::test::userClick;

namespace {

using all_settings::SettingParse;

// An accepted text: no sentence, just the number. For money the number is in kuruş, so ok(1250) is
// what "12,50" gives.
SettingParse ok(std::int64_t v) { return {std::nullopt, v}; }
// A refused text: the sentence to show and no number, the reverse of ok().
SettingParse no(const char* e) { return {QString::fromUtf8(e), std::nullopt}; }

TEST(AllSettings, ParsersAcceptAndRefuseInTurkish) {
  // Empty or blank text is 0 for minutes, and empty text is 0 for money, but capacity refuses it.
  // The two refusals differ by length as well as range: "181" minutes and "51" packages get the
  // sentence naming the limit, while the longer "1000" and "100" get the general one, as do signs,
  // fractions and letters. Leading zeros are dropped, so "007" is 7.
  const std::vector<std::tuple<const char*, QString, SettingParse>> cases{
      {"minutes", "", ok(0)},          {"minutes", "   ", ok(0)},
      {"minutes", "180", ok(180)},     {"minutes", "181", no("En fazla 180 dakika.")},
      {"minutes", "1000", no("Dakikayı kontrol edin.")}, {"minutes", "-5", no("Dakikayı kontrol edin.")},
      {"minutes", "5.5", no("Dakikayı kontrol edin.")},  {"minutes", "abc", no("Dakikayı kontrol edin.")},
      {"minutes", "007", ok(7)},
      {"capacity", "", no("Paket sayısını kontrol edin.")}, {"capacity", "0", no("1–50 arası yazın.")},
      {"capacity", "51", no("1–50 arası yazın.")},           {"capacity", "50", ok(50)},
      {"capacity", "100", no("Paket sayısını kontrol edin.")},
      {"money", "", ok(0)},            {"money", "12,50", ok(1250)},
      {"money", "-1", no("Tutarı kontrol edin.")},
  };
  for (const auto& [kind, text, expected] : cases) {
    const QString k = QString::fromLatin1(kind);
    // Any kind other than "minutes" and "capacity" is parsed as money, so a case of a new kind
    // needs a branch of its own here.
    const SettingParse got = k == "minutes"    ? all_settings::parseMinutesSetting(text)
                             : k == "capacity" ? all_settings::parseCapacitySetting(text)
                                               : all_settings::parseMoneySetting(text);
    // The message carries the kind, the text and the sentence received, since all the cases share
    // this one check.
    EXPECT_EQ(got, expected) << kind << " '" << text.toStdString() << "' -> " << got.error.value_or("").toStdString();
  }
}

TEST(AllSettings, ReturnPricingReadsOnlyTheOrderFeeMode) {
  // The mode decides before the figure does: 500 kuruş is stored here, but under "FIXED" it is no
  // extra fee and reads as 0.
  EXPECT_EQ(all_settings::returnServiceExtraKurus(boost::json::parse(
                R"({"withReturn":{"mode":"FIXED","extraKurus":500}})")),
            0);
  // A JSON null, that is no stored pricing, is also 0. It is not treated like a figure that cannot
  // be read, which gives no value.
  EXPECT_EQ(all_settings::returnServiceExtraKurus(nullptr), 0);
  // An extra fee that cannot be read is no value, never 0; in another mode it is no fee.
  for (const auto& c : velmora::test::kOrderMoneyFigures) {
    SCOPED_TRACE(c.figure);
    const std::string figure = c.figure;
    // The figure is joined into the JSON text without quotes, so an entry of the table has to be
    // valid JSON by itself and bring its own quotes when it is a text.
    const kurus::Amount extra = all_settings::returnServiceExtraKurus(
        boost::json::parse(R"({"withReturn":{"mode":"ORDER_FEE","extraKurus":)" + figure + "}}"));
    // The table tells what to expect: an entry shown as "—" has to give an empty Amount, and any
    // other has to read as 12345 kuruş. An entry with another readable amount would fail here.
    EXPECT_EQ(extra, QString::fromUtf8(c.shown) == QStringLiteral("—") ? kurus::Amount() : kurus::Amount(12345));
    // The same figures under "FIXED" give 0 even where they cannot be read, because the figure
    // does not count in that mode.
    EXPECT_EQ(all_settings::returnServiceExtraKurus(
                  boost::json::parse(R"({"withReturn":{"mode":"FIXED","extraKurus":)" + figure + "}}")),
              kurus::Amount(0));
  }
  // A round trip: what returnPricingWithExtra builds has to be read back by
  // returnServiceExtraKurus as the same 750, so the two must agree on the mode and the field
  // names.
  const auto pricing = all_settings::returnPricingWithExtra(750);
  EXPECT_EQ(all_settings::returnServiceExtraKurus(pricing), 750);
  // The built pricing also fills "withoutReturn", with a multiplier of 1, so the extra fee goes
  // into the other half alone.
  EXPECT_EQ(pricing.at("withoutReturn"), boost::json::parse(R"({"mode":"ORDER_FEE","multiplier":1})"));
}

// Holds the saves of the row under test open until the test decides how they end, which makes the
// busy state visible without any waiting.
class RowsTest : public ::testing::Test {
 protected:
  // The promise of the latest save. It is empty until a save has been asked for, so a test checks
  // that the save came before it resolves or rejects this.
  std::optional<Promise<void>> pending;
  // The values handed to the saver in the order asked, including those whose save failed later. A
  // text the parser refuses never gets here.
  std::vector<std::int64_t> saved;
  EditableSetting::Save saver() {
    // The callback holds the fixture by pointer, so a row using it must not outlive the test. Each
    // call replaces the promise before it, so a test settles one save before it starts another.
    return [this](std::int64_t v) {
      saved.push_back(v);
      pending.emplace();
      return pending->task();
    };
  }
};

TEST_F(RowsTest, EditableSettingOpensInlineOrBelowByWidth) {
  // The reset action is the one option that differs from the plain row below. It takes room beside
  // the field, which is why the row needs more width to stay on one line.
  EditableSetting::Options withReset;
  withReset.resetLabel = QStringLiteral("Merkez Ayarı");
  withReset.resetAction = [] { return resolvedTask(); };
  EditableSetting row(QStringLiteral("prep"), QStringLiteral("Hazırlık"), QStringLiteral("12 dk"), QStringLiteral("12"),
                      all_settings::parseMinutesSetting, saver(), withReset);
  row.resize(500, 60);
  row.show();
  row.open();
  spinEvents();
  EXPECT_TRUE(row.narrow()) << "with a reset action, below 600 is narrow";
  auto* field = row.findChild<QLineEdit*>(QStringLiteral("prep-field"));
  // The tops are compared in the row's own coordinates. The margin of 5 pixels keeps a field that
  // merely sits a little lower on the same line from passing as one placed below the label.
  EXPECT_GT(field->mapTo(&row, QPoint()).y(), row.findChild<QLabel*>(QStringLiteral("setting-label"))->mapTo(&row, QPoint()).y() + 5);

  EditableSetting plain(QStringLiteral("cap"), QStringLiteral("Kapasite"), QStringLiteral("3"), QStringLiteral("3"),
                        all_settings::parseCapacitySetting, saver());
  // The same 500 pixels as the first row: without a reset action this is wide enough, so the limit
  // depends on the options and not on the width alone.
  plain.resize(500, 60);
  plain.show();
  plain.open();
  spinEvents();
  EXPECT_FALSE(plain.narrow());
  // On one line the field has a set width of 140 and does not stretch over the free space.
  EXPECT_EQ(plain.findChild<QLineEdit*>(QStringLiteral("cap-field"))->width(), 140);
}

TEST_F(RowsTest, EditableSettingSavesRefusesAndKeepsErrorsAsSaid) {
  EditableSetting row(QStringLiteral("prep"), QStringLiteral("Hazırlık"), QStringLiteral("12 dk"), QStringLiteral("12"),
                      all_settings::parseMinutesSetting, saver());
  row.resize(700, 60);
  row.show();
  row.open();
  EXPECT_EQ(row.fieldText(), QStringLiteral("12"));
  // One above the limit, so the parser refuses and the saver is not reached: the error is set and
  // nothing is recorded.
  row.setFieldText(QStringLiteral("181"));
  row.save();
  EXPECT_EQ(row.error().value_or(QString()), QStringLiteral("En fazla 180 dakika."));
  EXPECT_TRUE(saved.empty());
  row.leave();
  EXPECT_FALSE(row.editing());
  EXPECT_TRUE(row.findChild<QLabel*>(QStringLiteral("prep-error"))->isVisible()) << "the error stays until the next open";
  // Opening again is what clears an old error; leaving the editor does not.
  row.open();
  EXPECT_FALSE(row.error().has_value());

  row.setFieldText(QStringLiteral("20"));
  // Enter in the field has to take the same way as save(): parse the text, then call the saver
  // with 20.
  QTest::keyClick(row.findChild<QLineEdit*>(QStringLiteral("prep-field")), Qt::Key_Return);
  // This has to stop the test on failure, since the promise rejected further down exists only once
  // the saver was called.
  ASSERT_EQ(saved, std::vector<std::int64_t>{20});
  EXPECT_TRUE(row.busy());
  EXPECT_FALSE(row.findChild<QPushButton*>(QStringLiteral("prep-save"))->isEnabled());
  EXPECT_FALSE(row.findChild<QPushButton*>(QStringLiteral("prep-cancel"))->isEnabled());
  EXPECT_FALSE(row.findChild<QLineEdit*>(QStringLiteral("prep-field"))->isEnabled());
  // The key is sent straight to the disabled field, so this also covers an Enter that arrives
  // while the first save is running. A second call would replace the pending promise.
  QTest::keyClick(row.findChild<QLineEdit*>(QStringLiteral("prep-field")), Qt::Key_Return);
  EXPECT_EQ(saved.size(), 1u) << "Enter does nothing while saving";
  // The sentence of the exception is shown word for word; the row adds nothing of its own to it.
  pending->rejectWith(ApiException(QStringLiteral("Kayıt bu arada değişti."), 409, QStringLiteral("CONFLICT"), true));
  spinEvents();
  EXPECT_FALSE(row.busy());
  EXPECT_TRUE(row.editing()) << "a failed save keeps the editor";
  EXPECT_EQ(row.error().value_or(QString()), QStringLiteral("Kayıt bu arada değişti."));
  EXPECT_EQ(row.fieldText(), QStringLiteral("20"));
  // Trying again from the open editor calls the saver a second time with the kept 20 and makes a
  // new promise, and that is the one resolved next.
  row.save();
  pending->resolve();
  spinEvents();
  EXPECT_FALSE(row.editing());
  // The new value comes from outside the row: the first text is the one shown, the second the one
  // the editor starts from, as in the constructor's "12 dk" and "12".
  row.setValue(QStringLiteral("20 dk"), QStringLiteral("20"));
  EXPECT_EQ(row.valueText(), QStringLiteral("20 dk"));
}

// Esc in an editor open in place in a side panel (a setting row of one or several lines, a
// fee card) leaves the editor, as "Vazgeç" does: the panel stays open, nothing is sent, the
// focus goes back to "Değiştir" and the next open starts from the stored value. With the
// editor closed, Esc is the panel's again.
TEST_F(RowsTest, EscInAnEditorOpenInPlaceLeavesItAndKeepsThePanel) {
  // One editor to try: how to make it, the names of its opening button and its field, and the text
  // the field must hold when opened afresh.
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    QString open, field, stored;
  };
  // The fee card has its own save callback with a fee and bands, so its saves are counted here and
  // not in the fixture's list.
  int feeSaves = 0;
  const Case cases[] = {
      {"a row of one line",
       [this] {
         return new EditableSetting(QStringLiteral("prep"), QStringLiteral("Hazırlık"), QStringLiteral("12 dk"),
                                    QStringLiteral("12"), all_settings::parseMinutesSetting, saver());
       },
       QStringLiteral("prep-change"), QStringLiteral("prep-field"), QStringLiteral("12")},
      {"a row of several lines",
       [this] {
         // Several lines make the field a QPlainTextEdit, where Enter and Esc are handled by
         // another class than in a QLineEdit. The row has no parser, as its value is free text.
         EditableSetting::Options options;
         options.multiline = true;
         return new EditableSetting(QStringLiteral("note"), QStringLiteral("Not"), QStringLiteral("Kapı"),
                                    QStringLiteral("Kapı"), nullptr, saver(), options);
       },
       QStringLiteral("note-change"), QStringLiteral("note-field"), QStringLiteral("Kapı")},
      {"a fee card",
       [&feeSaves] {
         // The stored 8500 kuruş has to open as "85,00" in the flat fee's field.
         return new ServicePriceCard(QStringLiteral("Hizmet Bedeli"), 8500, std::nullopt, std::nullopt,
                                     [&feeSaves](const ServicePriceCard::Fee&, std::optional<boost::json::array>) {
                                       ++feeSaves;
                                       return resolvedTask();
                                     });
       },
       QStringLiteral("service-price-edit-hizmet-bedeli"), QStringLiteral("service-price-flat-input"),
       QStringLiteral("85,00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* content = c.make();
    int closed = 0;
    SidePanel::Callbacks callbacks;
    // The panel reports the wish to close through this callback, so a count of 0 after Esc means
    // that the key never reached the panel's own handling.
    callbacks.onClose = [&closed] { ++closed; };
    SidePanel panel(content, 420, 320, 600, PanelSide::right, false, callbacks);
    panel.resize(420, 520);
    panel.show();
    // A widget has the focus only in a shown, active window, so the panel must be on screen before
    // keys are sent and hasFocus() is asked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* open = content->findChild<QPushButton*>(c.open);
    ASSERT_TRUE(userClick(open));
    QWidget* field = content->findChild<QWidget*>(c.field);
    ASSERT_TRUE(field && field->isVisible());
    field->setFocus();
    // The typed 7 makes the field differ from the stored text. Without it the check after the
    // second opening would pass even if the old text had been kept.
    QTest::keyClicks(field, QStringLiteral("7"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible()) << "the editor is left";
    EXPECT_EQ(closed, 0) << "the panel stays open";
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(feeSaves, 0);
    EXPECT_TRUE(open->isVisible() && open->hasFocus());
    // The field found earlier is used again after this, so the editor has to hide its field on
    // leaving and show the same one on opening.
    ASSERT_TRUE(userClick(open));
    // The field is a QLineEdit or a QPlainTextEdit depending on the case. Any other class gives an
    // empty text, which matches no stored value and so fails.
    const QString text = qobject_cast<QLineEdit*>(field)        ? qobject_cast<QLineEdit*>(field)->text()
                         : qobject_cast<QPlainTextEdit*>(field) ? qobject_cast<QPlainTextEdit*>(field)->toPlainText()
                                                                : QString();
    EXPECT_EQ(text, c.stored) << "the typed text went with the editor";
    // The first Esc leaves the reopened editor; the second goes to the button and on to the panel.
    // One close in all proves that the first was used up by the editor.
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(open, Qt::Key_Escape);
    EXPECT_EQ(closed, 1) << "with the editor closed, Esc closes the panel";
  }
}

// A money row over an amount that cannot be read: "—", an editor that opens empty with the
// note and refuses to save it empty; Vazgeç takes the note away, and a refresh that brings
// a readable amount takes it from an open editor, which keeps its text.
TEST_F(RowsTest, AMoneyRowOverAnUnreadableAmountRefusesAnEmptySave) {
  const QString note = QStringLiteral("Kayıtlı tutar okunamadı; yeni tutarı girin.");
  EditableSetting row(QStringLiteral("extra"), QStringLiteral("İade Bedeli"), QString(), QString(),
                      all_settings::parseMoneySetting, saver());
  row.resize(700, 60);
  row.show();
  auto* error = row.findChild<QLabel*>(QStringLiteral("extra-error"));
  // No value stands for an amount that cannot be read. It sets both the shown "—" and the demand
  // that something be typed.
  showMoneySetting(row, std::nullopt);
  EXPECT_EQ(row.valueText(), QStringLiteral("—"));
  ASSERT_TRUE(userClick(row.findChild<QPushButton*>(QStringLiteral("extra-change"))));
  EXPECT_EQ(row.fieldText(), QString());
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), note);
  // parseMoneySetting alone would take the empty field as 0, so the row has to refuse before the
  // saver is called; otherwise an unknown amount would be overwritten with 0.
  ASSERT_TRUE(userClick(row.findChild<QPushButton*>(QStringLiteral("extra-save"))));
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(row.error(), note);
  ASSERT_TRUE(userClick(row.findChild<QPushButton*>(QStringLiteral("extra-cancel"))));
  EXPECT_FALSE(error->isVisible()) << "the note belongs to the open editor";

  ASSERT_TRUE(userClick(row.findChild<QPushButton*>(QStringLiteral("extra-change"))));
  row.setFieldText(QStringLiteral("4"));
  // The refresh arrives while the editor is open with "4" typed. The shown value becomes 250
  // kuruş, "₺2,50", and the note goes, but the typed text must not be replaced.
  showMoneySetting(row, 250);
  EXPECT_EQ(row.valueText(), QStringLiteral("₺2,50"));
  EXPECT_FALSE(error->isVisible());
  EXPECT_EQ(row.fieldText(), QStringLiteral("4"));
  // The amount is now known, so the demand is gone and the empty field is parsed as usual, to 0.
  row.setFieldText(QString());
  ASSERT_TRUE(userClick(row.findChild<QPushButton*>(QStringLiteral("extra-save"))));
  EXPECT_EQ(saved, std::vector<std::int64_t>{0}) << "an empty field over a readable amount is 0, as before";
}

TEST_F(RowsTest, SwitchShowsTheScreensValueAndReportsAFailure) {
  ManualClock clock;  // outlives the window and the notice's timers
  QWidget window;
  // The row reports a failed change as a notice, so the window it sits in needs a host for one to
  // appear.
  components::NoticeHost host(&window, clock);
  Promise<void> change;
  std::vector<bool> asked;
  // The window is the row's parent and deletes it.
  auto* row = new SwitchSetting(QStringLiteral("cash"), QStringLiteral("Nakit"), false, [&](bool on) {
    asked.push_back(on);
    return change.task();
  }, nullptr, &window);
  window.show();
  ASSERT_TRUE(userClick(row->toggle()));
  // The callback was asked for true although the switch still shows false: the click is a request,
  // and the row stays disabled until the task settles so that no second one starts.
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_FALSE(row->toggle()->isChecked()) << "the switch shows the screen's value";
  EXPECT_FALSE(row->toggle()->isEnabled());
  change.rejectWith(ApiException(QStringLiteral("Servise ulaşılamadı."), 0, QStringLiteral("NETWORK")));
  spinEvents();
  EXPECT_TRUE(row->toggle()->isEnabled());
  EXPECT_FALSE(row->toggle()->isChecked());
  // Checked before it is used on the next line, since without a notice there is nothing to search
  // for a label.
  ASSERT_NE(host.current(), nullptr);
  EXPECT_TRUE(host.current()->findChild<QLabel*>() != nullptr);
}

TEST_F(RowsTest, LongValuesAndLabelsFitANarrowCard) {
  // A long value is cut with an ellipsis and a long switch label wraps: neither makes its
  // row, and so the card, wider than its place; the value keeps its whole text.
  const QString longName = QStringLiteral("Kadıköy Moda Sahil Balık ve Meze Restoranı Bahariye Şubesi");
  auto* name = new EditableSetting(QStringLiteral("name"), QStringLiteral("Restoran Adı"), longName, longName, nullptr, saver());
  auto* returns = new SwitchSetting(QStringLiteral("return"),
                                    QStringLiteral("Teslim edilemeyen paketler her zaman restorana geri dönsün"), true,
                                    [](bool) { return resolvedTask(); });
  SettingsList list({name, returns});
  // The minimum width is what would push a card wider than its place, so it is checked before the
  // list is given a size.
  EXPECT_LE(list.minimumSizeHint().width(), 300);
  // A wrapped label makes the height depend on the width. heightForWidth gives -1 where it does
  // not, and a height of 200 is used then.
  list.resize(300, list.heightForWidth(300) > 0 ? list.heightForWidth(300) : 200);
  list.show();
  spinEvents();
  auto* value = name->findChild<QLabel*>(QStringLiteral("name-value"));
  // The cut is in the drawing only: text() still gives the full name.
  EXPECT_EQ(value->text(), longName);
  EXPECT_LE(value->geometry().right(), name->width());
  EXPECT_TRUE(name->findChild<QPushButton*>(QStringLiteral("name-change"))->isVisible());
  EXPECT_LE(returns->findChild<QCheckBox*>(QStringLiteral("return-switch"))->geometry().right(), returns->width());
}

TEST_F(RowsTest, SwitchesAreDrawnAsSwitchesAndFiguresStandInColumns) {
  // The size of the switch's track is asked of the style below, so the theme has to be applied to
  // the application first.
  theme::applyDesktopTheme(*qApp);
  SwitchSetting row(QStringLiteral("cash"), QStringLiteral("Nakit"), true, [](bool) { return resolvedTask(); });
  row.show();
  spinEvents();
  QCheckBox* toggle = row.toggle();
  EXPECT_EQ(toggle->property("variant").toString(), QStringLiteral("switch"));
  QStyleOptionButton option;
  // initFrom copies the widget's size and state into the option, from which the style works out
  // where it draws the indicator.
  option.initFrom(toggle);
  const QRect indicator = toggle->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, toggle);
  EXPECT_EQ(indicator.size(), QSize(34, 20)) << "a switch's track, not a 16 px tick box";

  // Values of the same number of figures take the same width, whatever the digits.
  InfoSetting ones(QStringLiteral("a"), QStringLiteral("Hız Katsayısı"), QStringLiteral("1,11"));
  InfoSetting eights(QStringLiteral("b"), QStringLiteral("Hız Katsayısı"), QStringLiteral("8,80"));
  auto* a = ones.findChild<QLabel*>(QStringLiteral("a-value"));
  auto* b = eights.findChild<QLabel*>(QStringLiteral("b-value"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text(), QStringLiteral("1,11"));
  // In a font with figures of different widths "1,11" would be narrower than "8,80". Equal widths
  // show that the value labels use figures of one width.
  EXPECT_EQ(a->sizeHint().width(), b->sizeHint().width());
}

TEST(SettingsListView, DividersOnlyBetweenRows) {
  SettingsList list({new InfoSetting(QStringLiteral("a"), QStringLiteral("Hız Katsayısı"), QStringLiteral("1,2")),
                     new InfoSetting(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("2")),
                     new InfoSetting(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("3"))});
  // Three rows have two gaps, so a divider above the first or below the last row would make the
  // count wrong.
  EXPECT_EQ(list.findChildren<QFrame*>(QStringLiteral("settings-divider")).size(), 2);
}

TEST(FilterViews, ButtonChipsAndActiveBar) {
  // The button is highlighted by either the count or the flag: 0 with false is plain, 0 with true
  // and 2 with false are highlighted. The number joins the text only when it is above 0.
  SettingsListFilterButton button(QStringLiteral("all-couriers"), 0, false, {});
  EXPECT_EQ(button.text(), QStringLiteral("Filtre"));
  EXPECT_FALSE(button.highlighted());
  button.set(0, true);
  EXPECT_EQ(button.text(), QStringLiteral("Filtre"));
  EXPECT_TRUE(button.highlighted());
  button.set(2, false);
  EXPECT_EQ(button.text(), QStringLiteral("Filtre · 2"));
  EXPECT_TRUE(button.highlighted());

  std::vector<std::pair<QString, QString>> changes;
  const FilterChipSpec cash{QStringLiteral("cash"), QStringLiteral("Nakit"),
                            {{QStringLiteral("on"), QStringLiteral("Açık")}, {QStringLiteral("off"), QStringLiteral("Kapalı")}}};
  const FilterChipSpec zone{QStringLiteral("zone"), QStringLiteral("Bölge"), {{QStringLiteral("z1"), QStringLiteral("Moda")}}};
  // The zone's stored value, "removed", is none of its options, as happens when a zone goes while
  // its filter is set.
  SettingsListFilterPanel panel(QStringLiteral("all-couriers"), {cash, zone},
                                {{QStringLiteral("cash"), QStringLiteral("off")}, {QStringLiteral("zone"), QStringLiteral("removed")}},
                                [&](const QString& k, const QString& v) { changes.push_back({k, v}); });
  auto* cashChip = panel.findChild<SettingsListFilterChip*>(QStringLiteral("all-couriers-filter-cash"));
  auto* zoneChip = panel.findChild<SettingsListFilterChip*>(QStringLiteral("all-couriers-filter-zone"));
  ASSERT_TRUE(cashChip && zoneChip);
  EXPECT_EQ(cashChip->text(), QStringLiteral("Nakit: Kapalı"));
  EXPECT_TRUE(cashChip->highlighted());
  EXPECT_EQ(zoneChip->text(), QStringLiteral("Bölge: Hepsi")) << "a removed zone counts as off";
  EXPECT_FALSE(zoneChip->highlighted());
  auto* hepsi = cashChip->findChild<QAction*>(QStringLiteral("all-couriers-filter-cash-all"));
  ASSERT_NE(hepsi, nullptr);
  // "Hepsi" is reported as the value "all", which is not among the options given; the chip adds
  // that entry itself.
  hepsi->trigger();
  cashChip->findChild<QAction*>(QStringLiteral("all-couriers-filter-cash-off"))->trigger();
  EXPECT_EQ(changes, (std::vector<std::pair<QString, QString>>{{"cash", "all"}, {"cash", "off"}}));

  std::vector<QString> removed;
  int cleared = 0;
  SettingsListActiveFilters bar(QStringLiteral("all-couriers"), {{QStringLiteral("cash"), QStringLiteral("Nakit: Kapalı")}},
                                QStringLiteral("12 / 40 kurye"), [&](const QString& k) { removed.push_back(k); },
                                [&] { ++cleared; });
  bar.show();
  auto* clear = bar.findChild<QPushButton*>(QStringLiteral("all-couriers-filter-clear"));
  EXPECT_TRUE(clear->isVisible());
  EXPECT_EQ(bar.countText(), QStringLiteral("12 / 40 kurye"));
  // The bar only reports the click with the filter's key. Its chips change when new ones are given
  // through set().
  ASSERT_TRUE(userClick(bar.findChild<QAbstractButton*>(QStringLiteral("all-couriers-active-cash-remove"))));
  EXPECT_EQ(removed, std::vector<QString>{QStringLiteral("cash")});
  ASSERT_TRUE(userClick(clear));
  EXPECT_EQ(cleared, 1);
  bar.set({}, QStringLiteral("40 kurye"));
  spinEvents();
  EXPECT_FALSE(clear->isVisible()) << "no active filter: no Temizle";
}

// The page gives the panel its filters again on every change of its records (a zone
// renamed or added): the chips are the same widgets, the one whose menu is open keeps it
// open with the new entries, and choosing in it afterwards reports the new option. The
// active filters' chips are kept by key the same way.
TEST(FilterViews, ChipsAndActiveChipsAreKeptThroughNewFilters) {
  const FilterChipSpec cash{QStringLiteral("cash"), QStringLiteral("Nakit"),
                            {{QStringLiteral("on"), QStringLiteral("Açık")}, {QStringLiteral("off"), QStringLiteral("Kapalı")}}};
  // Makes a zone filter with the options z0 to z(n-1), so zones(3) has z0, z1 and z2.
  const auto zones = [](int n) {
    FilterChipSpec zone{QStringLiteral("zone"), QStringLiteral("Bölge"), {}};
    for (int i = 0; i < n; ++i) zone.options.append({QStringLiteral("z%1").arg(i), QStringLiteral("Bölge %1").arg(i)});
    return zone;
  };
  std::vector<std::pair<QString, QString>> changes;
  const settings_list_filter_views::Values values{{QStringLiteral("zone"), QStringLiteral("z0")}};
  SettingsListFilterPanel panel(QStringLiteral("all-couriers"), {cash, zones(1)}, values,
                                [&](const QString& k, const QString& v) { changes.push_back({k, v}); });
  panel.show();
  QPointer<SettingsListFilterChip> zoneChip = panel.findChild<SettingsListFilterChip*>(QStringLiteral("all-couriers-filter-zone"));
  QPointer<SettingsListFilterChip> cashChip = panel.findChild<SettingsListFilterChip*>(QStringLiteral("all-couriers-filter-cash"));
  ASSERT_TRUE(zoneChip && cashChip);
  // A QPointer turns null when its object is deleted, so a menu or chip that was made anew is
  // noticed even if the new one looks the same.
  QPointer<QMenu> menu = zoneChip->menu();
  bool seen = false;
  // showMenu() below runs an event loop of its own, so the updates are queued beforehand and run
  // while the menu is open.
  QTimer::singleShot(0, [&] {
    // Fifty updates that add one zone each, from 2 zones up to 51. Events are processed in between
    // so that each update takes effect under the open menu.
    for (int i = 2; i <= 51; ++i) {
      panel.setFilters({cash, zones(i)}, values);
      QCoreApplication::processEvents();
    }
    // Noted before the menu is closed, because afterwards it is hidden either way.
    seen = menu && menu->isVisible() && zoneChip && cashChip;
    EXPECT_EQ(menu->actions().size(), 52) << "Hepsi and the 51 zones";
    // Closing the menu is what lets showMenu() return; without it the test would hang.
    menu->close();
  });
  zoneChip->showMenu();  // returns once the menu closed
  EXPECT_TRUE(seen) << "the menu stayed open and the chips were kept";
  ASSERT_TRUE(zoneChip && cashChip);
  EXPECT_EQ(panel.chips(), (QList<SettingsListFilterChip*>{cashChip, zoneChip}));
  EXPECT_EQ(zoneChip->text(), QStringLiteral("Bölge: Bölge 0"));
  // z50 came with the last update, so its action exists only if the open menu took the new
  // entries, and it must still be tied to the panel's callback.
  zoneChip->findChild<QAction*>(QStringLiteral("all-couriers-filter-zone-z50"))->trigger();
  EXPECT_EQ(changes, (std::vector<std::pair<QString, QString>>{{"zone", "z50"}}));
  // A filter that goes takes its chip; the others stay in the new order.
  panel.setFilters({zones(3)}, values);
  // Objects given to deleteLater() go only when this event is delivered. It is sent by hand so
  // that the pointer to the removed chip is null at the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cashChip);
  EXPECT_EQ(panel.chips(), QList<SettingsListFilterChip*>{zoneChip});

  SettingsListActiveFilters bar(QStringLiteral("all-couriers"), {{QStringLiteral("cash"), QStringLiteral("Nakit: Kapalı")}},
                                QString(), {}, {});
  bar.show();
  QPointer<QWidget> cashActive = bar.findChild<QWidget*>(QStringLiteral("all-couriers-active-cash"));
  ASSERT_TRUE(cashActive);
  for (int i = 0; i < 50; ++i) {
    // The zone is put before the chip that was there first, and both texts change, so the bar has
    // to move and relabel the "cash" chip instead of making it again.
    bar.set({{QStringLiteral("zone"), QStringLiteral("Bölge: Bölge %1").arg(i)}, {QStringLiteral("cash"), QStringLiteral("Nakit: Açık")}},
            QString());
    // Deletes at once whatever the update discarded; a chip that had been replaced would otherwise
    // still look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_TRUE(cashActive) << "the active chip was made again";
  EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("all-couriers-active-zone-text"))->text(), QStringLiteral("Bölge: Bölge 49"));
  EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("all-couriers-active-cash-text"))->text(), QStringLiteral("Nakit: Açık"));
  // With its key no longer in the list the "cash" chip has to be deleted and not just hidden,
  // which the null pointer shows.
  bar.set({{QStringLiteral("zone"), QStringLiteral("Bölge: Bölge 1")}}, QString());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cashActive);
}

}  // namespace
