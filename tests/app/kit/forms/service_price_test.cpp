// The delivery-fee editor offscreen: what it refuses and what it hands its host, the
// live range labels, a refused save keeping the typed text, and a picture in bands mode.

#include "kit/forms/service_price.h"

#include "core/api.h"
#include "kit/theme.h"

#include "support/fake_http_client.h"
#include "support/money_figures.h"
#include "support/press_check.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QLabel>
#include <QTest>

#include <array>

namespace json = boost::json;
using velmora::test::userClick;

namespace {

struct Sent {
  std::int64_t fee = -1;
  std::optional<json::array> bands;
  int calls = 0;
};

std::unique_ptr<ServicePriceCard> card(Sent& sent, std::optional<json::array> bands = std::nullopt) {
  return std::make_unique<ServicePriceCard>(QStringLiteral("Kurye Hak Edişi"), 8500, std::move(bands), std::nullopt,
                                            [&sent](const ServicePriceCard::Fee& fee, std::optional<json::array> b) {
                                              // Without a stored fee the card hands typed kuruş.
                                              EXPECT_TRUE(fee.value.is_int64());
                                              sent.fee = fee.value.is_int64() ? fee.value.get_int64() : -1;
                                              sent.bands = std::move(b);
                                              ++sent.calls;
                                              return resolvedTask();
                                            });
}

void type(QLineEdit* field, const QString& text) {
  field->clear();
  QTest::keyClicks(field, text);
}

TEST(ServicePriceCard, KeysUsePlainLowerCasing) {
  EXPECT_EQ(ServicePriceCard::slugOf(QStringLiteral("Hizmet Bedeli")), "hizmet-bedeli");
  Sent sent;
  auto c = card(sent);
  EXPECT_EQ(c->objectName(), "service-price-kurye-hak-edişi");
}

// A stored band fee the program cannot read (beyond 64 bits, or of the wrong type: a text
// that is no whole number, a boolean) shows "—", opens empty beside its limit, with the note
// in the error line; saving refuses until every such fee is typed (typing one of them is not
// enough), and never sends a made-up 0.
TEST(ServicePriceCard, UnreadableBandFeesOpenEmptyAndAreNotSent) {
  const std::vector<std::array<const char*, 3>> cases{
      {"9223372036854775808", "-1e300", "{}"},
      {R"("abc")", "9223372036854775808", "true"},
      {R"("12,5")", "[1]", "false"},
  };
  for (const auto& fees : cases) {
    SCOPED_TRACE(fees[0]);
    Sent sent;
    auto c = card(
        sent, json::parse(std::string(R"([{"upToMeters":6000,"feeKurus":)") + fees[0] +
                          R"(},{"upToMeters":12000,"feeKurus":)" + fees[1] + R"(},{"upToMeters":18000,"feeKurus":)" +
                          fees[2] + R"(},{"upToMeters":24000,"feeKurus":12345}])")
                  .as_array());
    c->resize(560, 560);
    c->show();
    QStringList shown;
    for (auto* label : c->findChildren<QLabel*>())
      if (label->isVisible() && (label->text() == "—" || label->text().startsWith(u'₺'))) shown << label->text();
    EXPECT_EQ(shown, (QStringList{"—", "—", "—", "₺123,45"}));
    QWidget* edit = c->findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"));
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(c->editing());
    ASSERT_TRUE(c->bandsMode());
    EXPECT_EQ(c->feeField(0)->text(), "");
    EXPECT_EQ(c->feeField(1)->text(), "");
    EXPECT_EQ(c->feeField(2)->text(), "");
    EXPECT_EQ(c->feeField(3)->text(), "123,45");
    EXPECT_EQ(c->error().value_or(QString()), "Kayıtlı tutar okunamadı; yeni tutarı girin.");
    EXPECT_TRUE(c->findChild<QWidget*>(QStringLiteral("service-price-error"))->isVisible());
    QWidget* save = c->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    spinEvents(3);
    EXPECT_EQ(sent.calls, 0) << "nothing is sent while a fee is empty";
    EXPECT_EQ(c->error().value_or(QString()), "Fiyatları kontrol edin.");
    type(c->feeField(1), QStringLiteral("60"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    spinEvents(3);
    EXPECT_EQ(sent.calls, 0) << "the first and third fees are still empty";
    EXPECT_EQ(c->error().value_or(QString()), "Fiyatları kontrol edin.");
    type(c->feeField(0), QStringLiteral("50"));
    type(c->feeField(2), QStringLiteral("70"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    spinEvents(3);
    ASSERT_EQ(sent.calls, 1);
    EXPECT_EQ(*sent.bands, json::parse(R"([{"upToMeters":6000,"feeKurus":5000},{"upToMeters":12000,"feeKurus":6000},
        {"upToMeters":18000,"feeKurus":7000},{"upToMeters":24000,"feeKurus":12345}])"));
  }
}

// The flat fee the form carries hidden in bands mode goes back as the host's stored value
// while it is not typed: a text, a fraction or a boolean as the service wrote it, never cut
// or made up, and an unreadable one is no refusal while it is hidden (the note beside the
// mode tabs names it). A fee typed in flat mode goes instead. A host that gives no stored
// value refuses an unreadable hidden fee.
TEST(ServicePriceCard, TheHiddenFlatFeeGoesBackAsStoredUntilTyped) {
  struct Case {
    const char* stored;
    const char* typed;  // in flat mode before bands, or none
    const char* written;
  };
  const Case cases[] = {
      {R"("12,5")", nullptr, R"("12,5")"},
      {"12.9", nullptr, "12.9"},
      {"true", nullptr, "true"},
      {"9223372036854775808", nullptr, "9223372036854775808"},
      {"8500", nullptr, "8500"},
      {R"("12,5")", "70", "7000"},
      {"12.9", "0,12", "12"},
  };
  const json::array bands =
      json::parse(R"([{"upToMeters":6000,"feeKurus":100},{"upToMeters":12000,"feeKurus":200}])").as_array();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.stored) + " " + (k.typed ? k.typed : "-"));
    std::vector<json::value> written;
    ServicePriceCard c(QStringLiteral("Hizmet Bedeli"), 0, std::nullopt, std::nullopt,
                       [&written](const ServicePriceCard::Fee& fee, std::optional<json::array> b) {
                         EXPECT_TRUE(b.has_value());
                         written.push_back(fee.value);
                         return resolvedTask();
                       });
    const json::value stored = json::parse(k.stored);
    c.setInputs(kurus::of(stored), bands, std::nullopt, stored);
    c.resize(560, 560);
    c.show();
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-edit-hizmet-bedeli"))));
    ASSERT_TRUE(c.bandsMode());
    EXPECT_FALSE(c.error().has_value()) << "the hidden fee is no refusal";
    if (k.typed) {
      ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-flat"))));
      ASSERT_FALSE(c.bandsMode());
      type(c.flatField(), QString::fromUtf8(k.typed));
      ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-bands"))));
      ASSERT_TRUE(c.bandsMode());
    }
    type(c.kmField(0), QStringLiteral("5"));
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-save-hizmet-bedeli"))));
    spinEvents(3);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], json::parse(k.written));
    EXPECT_FALSE(c.editing());
  }

  // An unreadable flat fee without bands opens empty with the note; once the bands tab
  // hides it, it goes back as stored with the bands typed.
  std::vector<json::value> written;
  ServicePriceCard c(QStringLiteral("Hizmet Bedeli"), 0, std::nullopt, std::nullopt,
                     [&written](const ServicePriceCard::Fee& fee, std::optional<json::array>) {
                       written.push_back(fee.value);
                       return resolvedTask();
                     });
  c.setInputs(std::nullopt, std::nullopt, std::nullopt, json::string("12,5"));
  c.resize(560, 560);
  c.show();
  ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-edit-hizmet-bedeli"))));
  EXPECT_EQ(c.flatField()->text(), "");
  EXPECT_EQ(c.error().value_or(QString()), "Kayıtlı tutar okunamadı; yeni tutarı girin.");
  ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-bands"))));
  EXPECT_FALSE(c.error().has_value());
  for (int i = 0; i < 3; ++i) type(c.feeField(i), QStringLiteral("50"));
  ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-save-hizmet-bedeli"))));
  spinEvents(3);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], json::string("12,5"));

  // A host that gives no stored fee: the unreadable hidden fee is refused, nothing is sent.
  Sent sent;
  auto legacy = card(sent, bands);
  legacy->setInputs(std::nullopt, bands, std::nullopt);
  legacy->show();
  legacy->open();
  ASSERT_TRUE(legacy->bandsMode());
  legacy->save();
  spinEvents(3);
  EXPECT_EQ(sent.calls, 0);
  EXPECT_EQ(legacy->error().value_or(QString()), "Kayıtlı tutar okunamadı; yeni tutarı girin.");
}

// A stored band limit the program cannot read opens as an empty field, never as a made-up
// 0, with the note in the error line; saving refuses until a limit is typed.
TEST(ServicePriceCard, UnreadableBandLimitsOpenEmptyAndAreNotSent) {
  for (const auto& c : velmora::test::kMoneyFigures) {
    SCOPED_TRACE(c.figure);
    const bool readable = QString::fromUtf8(c.shown) != QStringLiteral("—");
    Sent sent;
    auto card = ::card(sent, json::parse(std::string(R"([{"upToMeters":)") + c.figure +
                                         R"(,"feeKurus":100},{"upToMeters":18000,"feeKurus":200}])")
                                 .as_array());
    card->resize(560, 520);
    card->show();
    QWidget* edit = card->findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"));
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(card->editing());
    EXPECT_EQ(card->kmField(0)->text(), readable ? QStringLiteral("12,3") : QString());
    EXPECT_EQ(card->error().value_or(QString()), readable ? QString() : "Kayıtlı tutar okunamadı; yeni tutarı girin.");
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("service-price-error"))->isVisible(), !readable);
    QWidget* save = card->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    spinEvents(3);
    if (readable) {
      EXPECT_EQ(sent.calls, 1);
      continue;
    }
    EXPECT_EQ(sent.calls, 0) << "nothing is sent while a limit is empty";
    EXPECT_EQ(card->error().value_or(QString()), "Kilometre sınırlarını kontrol edin.");
    type(card->kmField(0), QStringLiteral("6"));
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    spinEvents(3);
    ASSERT_EQ(sent.calls, 1);
    EXPECT_EQ(*sent.bands, json::parse(R"([{"upToMeters":6000,"feeKurus":100},{"upToMeters":18000,"feeKurus":200}])"));
  }
}

// A stored band limit beyond the 64-bit range shows as an open end ("…") in the summary,
// never as a wrapped or made-up distance.
TEST(ServicePriceCard, UnreadableBandLimitsShowAsOpenEndsInTheSummary) {
  Sent sent;
  auto c = card(sent, json::parse(R"([{"upToMeters":-1e300,"feeKurus":100},
      {"upToMeters":9223372036854775808,"feeKurus":200},{"upToMeters":18000,"feeKurus":12345}])")
                          .as_array());
  c->resize(560, 520);
  c->show();
  QStringList texts;
  for (auto* label : c->findChildren<QLabel*>())
    if (label->isVisible() && label->text().endsWith(QStringLiteral(" km"))) texts << label->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("0–… km"), QStringLiteral("…–… km"), QStringLiteral("…–18 km")}));
}

TEST(ServicePriceCard, BandLimitsAreCheckedAndTheFlatFeeToo) {
  const std::vector<std::pair<std::vector<const char*>, const char*>> cases{
      {{"0,1", "500"}, nullptr},
      {{"0", "12"}, "Kilometre sınırlarını kontrol edin."},
      {{"6", "500,1"}, "Kilometre sınırlarını kontrol edin."},
      {{"6,55", "12"}, "Kilometre sınırlarını kontrol edin."},
      {{"6", "1000"}, "Kilometre sınırlarını kontrol edin."},
      {{"6", "6"}, "Kilometre sınırları küçükten büyüğe olmalı."},
  };
  for (const auto& [limits, error] : cases) {
    Sent sent;
    auto c = card(sent);
    c->show();
    c->open();
    c->setBandsMode(true);
    c->setDrafts({{QString(), QStringLiteral("50")}, {QString(), QStringLiteral("60")}});
    for (int i = 0; i < int(limits.size()); ++i) type(c->kmField(i), QString::fromUtf8(limits[size_t(i)]));
    c->save();
    spinEvents(3);
    if (!error) {
      EXPECT_EQ(sent.calls, 1) << limits[0] << " " << limits[1];
      ASSERT_TRUE(sent.bands.has_value());
      EXPECT_EQ(*sent.bands,
                json::parse(R"([{"upToMeters":100,"feeKurus":5000},{"upToMeters":500000,"feeKurus":6000}])"));
      EXPECT_EQ(sent.fee, 8500);
      EXPECT_FALSE(c->editing());
      continue;
    }
    EXPECT_EQ(sent.calls, 0);
    EXPECT_EQ(c->error().value_or(QString()), QString::fromUtf8(error)) << limits[0] << " " << limits[1];
    // A refused form keeps what was typed.
    EXPECT_TRUE(c->editing());
    EXPECT_EQ(c->kmField(0)->text(), QString::fromUtf8(limits[0]));
  }

  // The flat fee typed before switching to bands still blocks the save.
  Sent sent;
  auto c = card(sent);
  c->show();
  c->open();
  type(c->flatField(), QStringLiteral("abc"));
  c->setBandsMode(true);
  c->save();
  EXPECT_EQ(c->error().value_or(QString()), "Fiyatı kontrol edin.");
  EXPECT_EQ(sent.calls, 0);
}

TEST(ServicePriceCard, TypingALimitRelabelsItsRowAndTheNext) {
  Sent sent;
  auto c = card(sent);
  c->show();
  c->open();
  c->setBandsMode(true);
  EXPECT_EQ(c->rowLabel(0), "0–6 km");
  QTest::keyClicks(c->kmField(0), QStringLiteral(",5"));
  EXPECT_EQ(c->rowLabel(0), "0–6,5 km");
  EXPECT_EQ(c->rowLabel(1), "6,5–12 km");
}

TEST(ServicePriceCard, AddingAndRemovingBandsKeepsTheOtherFieldsAndTheFocus) {
  Sent sent;
  auto c = card(sent);
  c->show();
  c->open();
  c->setBandsMode(true);
  ASSERT_GE(c->drafts().size(), 2u);
  QPointer<QLineEdit> firstFee = c->feeField(0);
  QPointer<QLineEdit> secondKm = c->kmField(1);
  ASSERT_TRUE(firstFee && secondKm);
  type(firstFee, QStringLiteral("45,5"));
  firstFee->setCursorPosition(2);
  firstFee->setFocus();
  const std::size_t before = c->drafts().size();

  c->addBand();
  ASSERT_EQ(c->drafts().size(), before + 1);
  EXPECT_EQ(c->feeField(0), firstFee.data()) << "a new band leaves the others' fields as they are";
  EXPECT_EQ(firstFee->text(), "45,5");
  EXPECT_EQ(firstFee->cursorPosition(), 2);
  EXPECT_EQ(c->focusWidget(), firstFee.data());

  // Removing the first band takes its own row only; the second band's field becomes the first.
  c->removeBand(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(firstFee);
  ASSERT_TRUE(secondKm);
  EXPECT_EQ(c->kmField(0), secondKm.data());
  EXPECT_EQ(secondKm->objectName(), "service-price-km-0");
  EXPECT_EQ(c->drafts().size(), before);
}

// A stored flat fee the form carries hidden under the bands and cannot read is named where
// the mode is chosen before any save: the note points to "Sabit Fiyat". The save still sends
// it back as stored; a fee typed under "Sabit Fiyat" ends the note and goes instead. A fee
// that reads needs no note.
TEST(ServicePriceCard, AnUnreadableHiddenFlatFeeIsNamedWhereTheModeIsChosen) {
  const json::array bands =
      json::parse(R"([{"upToMeters":6000,"feeKurus":100},{"upToMeters":12000,"feeKurus":200}])").as_array();
  for (const char* stored : {R"("12,5")", "true", "{}", "[1]", "9223372036854775808", "8500"}) {
    SCOPED_TRACE(stored);
    const bool readable = std::string_view(stored) == "8500";
    std::vector<json::value> written;
    ServicePriceCard c(QStringLiteral("Kurye Hak Edişi"), 0, std::nullopt, std::nullopt,
                       [&written](const ServicePriceCard::Fee& fee, std::optional<json::array>) {
                         written.push_back(fee.value);
                         return resolvedTask();
                       });
    const json::value fee = json::parse(stored);
    c.setInputs(kurus::of(fee), bands, std::nullopt, fee);
    c.resize(560, 620);
    c.show();
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"))));
    ASSERT_TRUE(c.bandsMode());
    auto* note = c.findChild<QWidget*>(QStringLiteral("service-price-flat-unread"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->isVisible(), !readable);
    if (!readable) {
      QStringList texts;
      for (auto* label : note->findChildren<QLabel*>())
        if (label->isVisible()) texts << label->text();
      EXPECT_TRUE(texts.contains(
          QStringLiteral("Kayıtlı sabit fiyat okunamadı; aralıklarla kaydetmek için önce Sabit Fiyat'ı girin.")))
          << texts.join(u'|').toStdString();
      // beside the mode tabs: just under them, above the bands
      QWidget* tabs = c.findChild<QWidget*>(QStringLiteral("service-price-flat"));
      ASSERT_NE(tabs, nullptr);
      const int tabsBottom = tabs->mapTo(&c, QPoint(0, tabs->height())).y();
      const int noteTop = note->mapTo(&c, QPoint(0, 0)).y();
      EXPECT_GE(noteTop, tabsBottom);
      EXPECT_LT(noteTop, c.kmField(0)->mapTo(&c, QPoint(0, 0)).y());
    }
    EXPECT_FALSE(c.error().has_value()) << "nothing refused yet";
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    spinEvents(3);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], fee) << "the hidden fee goes back as stored";
    if (readable) continue;

    // a fee typed under "Sabit Fiyat" replaces it, and the note goes
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"))));
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-flat"))));
    EXPECT_FALSE(note->isVisible()) << "the flat field itself shows";
    type(c.flatField(), QStringLiteral("75"));
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-bands"))));
    EXPECT_FALSE(note->isVisible());
    ASSERT_TRUE(userClick(c.findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    spinEvents(3);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], json::value(7500));
  }
}

// "Fiyatları kontrol edin." and "Kilometre sınırlarını kontrol edin." mark the fields they
// refuse in the theme's invalid look (empty, unreadable or negative), and only those; a
// field typed over with what the save takes is no longer marked.
TEST(ServicePriceCard, ARefusedSaveMarksTheFieldsItRefuses) {
  struct Case {
    std::vector<DistanceBandDraft> drafts;
    const char* error;
    std::vector<int> fees;  // the fee fields marked
    std::vector<int> kms;   // the limit fields marked
  };
  const Case cases[] = {
      {{{"6", ""}, {"12", "60"}, {"18", ""}}, "Fiyatları kontrol edin.", {0, 2}, {}},
      {{{"6", "abc"}, {"12", "-5"}, {"18", "70"}}, "Fiyatları kontrol edin.", {0, 1}, {}},
      {{{"", "50"}, {"12", ""}, {"x", "70"}}, "Kilometre sınırlarını kontrol edin.", {}, {0, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    Sent sent;
    auto c = card(sent);
    c->resize(560, 620);
    c->show();
    c->open();
    ASSERT_TRUE(userClick(c->findChild<QWidget*>(QStringLiteral("service-price-bands"))));
    c->setDrafts(k.drafts);
    ASSERT_TRUE(userClick(c->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    spinEvents(3);
    EXPECT_EQ(sent.calls, 0);
    EXPECT_EQ(c->error().value_or(QString()), QString::fromUtf8(k.error));
    for (int i = 0; i < int(k.drafts.size()); ++i) {
      SCOPED_TRACE(i);
      const bool fee = std::find(k.fees.begin(), k.fees.end(), i) != k.fees.end();
      const bool km = std::find(k.kms.begin(), k.kms.end(), i) != k.kms.end();
      EXPECT_EQ(c->feeField(i)->property("error").toBool(), fee);
      EXPECT_EQ(c->kmField(i)->property("error").toBool(), km);
    }
    // the first marked field typed over: it alone is no longer marked
    QLineEdit* first = k.fees.empty() ? c->kmField(k.kms[0]) : c->feeField(k.fees[0]);
    type(first, QStringLiteral("5"));
    EXPECT_FALSE(first->property("error").toBool());
    QLineEdit* second = k.fees.empty() ? c->kmField(k.kms[1]) : c->feeField(k.fees[1]);
    EXPECT_TRUE(second->property("error").toBool());
    // a new opening starts unmarked
    c->cancel();
    c->open();
    for (int i = 0; i < int(c->drafts().size()); ++i) {
      EXPECT_FALSE(c->feeField(i)->property("error").toBool());
      EXPECT_FALSE(c->kmField(i)->property("error").toBool());
    }
  }
}

TEST(ServicePriceCard, AFailingHostKeepsTheFormOpenWithItsSentence) {
  auto c = std::make_unique<ServicePriceCard>(
      QStringLiteral("Hizmet Bedeli"), 8500, std::nullopt, std::nullopt,
      [](const ServicePriceCard::Fee&, std::optional<json::array>) {
        return Task<void>::failedWith(ApiException(QStringLiteral("Ayarlar bu arada değişti.")));
      });
  c->show();
  c->open();
  type(c->flatField(), QStringLiteral("90,50"));
  c->save();
  spinEvents(3);
  EXPECT_TRUE(c->editing());
  EXPECT_FALSE(c->saving());
  EXPECT_EQ(c->error().value_or(QString()), "Ayarlar bu arada değişti.");
  EXPECT_EQ(c->flatField()->text(), "90,50");
}

TEST(ServicePriceCard, ScreenshotInBandsMode) {
  theme::applyDesktopTheme(*qApp);
  Sent sent;
  auto c = card(
      sent, json::parse(R"([{"upToMeters":"6000","feeKurus":7000},{"upToMeters":12000,"feeKurus":9000}])").as_array());
  c->resize(520, 420);
  c->show();
  c->open();
  QTest::keyClicks(c->kmField(0), QStringLiteral(",5"));
  spinEvents(20);
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/couriers");
  QDir().mkpath(dir);
  c->adjustSize();
  EXPECT_TRUE(c->grab().save(dir + QStringLiteral("/fee_editor_bands.png")));
}

}  // namespace
