// "Tüm Kuryeler" and its bulk panel offscreen against a scripted service: the table's
// rows, search and count, the confirmation that counts the whole list whatever is shown,
// where each bulk row sends its change, the two capacity steps, a declined question, a
// refused change and the dialog that reloads the list when it closes.

#include "kit/theme.h"
#include "support/look_check.h"
#include "features/couriers/bulk_setting_row.h"
#include "features/couriers/all_couriers_settings_page.h"

#include "core/data.h"
#include "core/workspace.h"
#include "kit/forms/service_price.h"
#include "kit/data_table.h"
#include "kit/error_line.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/settings_list_active_filters.h"

#include "app/core/api_fixture.h"
#include "support/fake_centre.h"
#include "support/money_setting_check.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

namespace json = boost::json;
using namespace all_couriers_settings;

namespace {

const char* kList = R"({
  "couriers":[
    {"courierId":"k1","fullName":"Ali Kurt","availability":"ONLINE","cashOrdersEnabled":true,"posOrdersEnabled":true,
     "courierPoolEnabled":true,"mainServiceAreaEnabled":true,"zoneIds":["z1"],"maxActivePackages":3,
     "tariff":{"baseFeeKurus":9000},"returnServiceExtraKurus":2500,"blockedRestaurantIds":[]},
    {"courierId":"k2","fullName":"Şule Çelik","availability":"OFFLINE","cashOrdersEnabled":false,"posOrdersEnabled":true,
     "zoneIds":[],"maxActivePackages":5,"ownMaxActivePackages":true,"tariff":{"distanceBands":[{"upToMeters":3000,"feeKurus":8000}]},
     "ownTariff":true,"blockedRestaurantIds":["r1"]},
    {"courierId":"k3","fullName":"Test Kurye 1","simulated":true,"zoneIds":["z1","z2"],"blockedRestaurantIds":["r1","r2"]}],
  "zones":[{"id":"z1","name":"Moda"},{"id":"z2","name":"Fikirtepe"}],
  "restaurants":[{"id":"r1","name":"Moda Balık"},{"id":"r2","name":"Cemal Usta Dürüm"}]})";

const char* kCentre = R"({"tariff":{"baseFeeKurus":9000,"perKilometerKurus":0,
  "distancePricing":{"thresholdMeters":5000,"upToThresholdFeeKurus":9000,"beyondThresholdFeeKurus":12000},"distanceBands":null,
  "minimumEarningKurus":"250","multiPackageExtraKurus":1500,"nightExtraKurus":1000},
  "returnPricing":{"withReturn":{"mode":"ORDER_FEE","extraKurus":2500}},"updatedAt":"2026-03-10T08:00:00.000Z"})";

class AllCouriersPage : public ApiFixture {
 protected:
  velmora::test::FakeCentre centre;
  std::unique_ptr<Workspace> ws;
  json::value list = json::parse(kList);
  json::value centreSettings = json::parse(kCentre);
  bool answer = true;
  bool centreFails = false;
  bool listFails = false;
  const char* staffRole = "OWNER";
  std::vector<std::pair<QString, QString>> asked;  // title, message

  void SetUp() override {
    ApiFixture::SetUp();
    using velmora::test::FakeCentre;
    centre.center = json::parse(R"({"id":"c1","name":"Kadıköy","maxActivePackagesPerCourier":4,
                                   "updatedAt":"2026-03-09T10:00:00.000Z"})")
                        .as_object();
    centre.couriers =
        json::parse(R"([{"id":"k1","centerId":"c1","fullName":"Ali Kurt","status":"ACTIVE"}])").as_array();
    centre.on("GET", QStringLiteral("/centers/c1/couriers/settings"), [this](const http::Request&) {
      if (listFails) return std::optional(FakeHttpClient::json(500, R"({"message":"Sunucu hatası"})"));
      return std::optional(FakeCentre::reply(list));
    });
    centre.on("GET", QStringLiteral("/centers/c1/courier-dispatch-settings"), [this](const http::Request&) {
      if (centreFails) return std::optional(FakeHttpClient::json(500, R"({"message":"Sunucu hatası"})"));
      return std::optional(FakeCentre::reply(centreSettings));
    });
    centre.otherwise = [](const http::Request& r) -> std::optional<http::Response> {
      if (r.method != QLatin1String("GET")) return std::nullopt;
      return FakeCentre::reply(json::array{});
    };
    centre.serve(*http);
    signIn(sessionJson(QStringLiteral("u1"), QStringLiteral("CENTER_STAFF"), staffRole));
    ws = std::make_unique<Workspace>(*api, clock, [] { return std::make_shared<FakeHttpClient>(); });
    await(ws->refresh());
  }
  void TearDown() override { ws.reset(); }

  std::unique_ptr<AllCouriersSettings> make() {
    auto page =
        std::make_unique<AllCouriersSettings>(*ws, [this](QWidget*, const QString& title, const QString& message) {
          asked.emplace_back(title, message);
          return resolvedTask(answer);
        });
    page->resize(1280, 900);
    settle();
    return page;
  }
  static void settle() {
    spinEvents(5);
    QApplication::sendPostedEvents();
    spinEvents(5);
  }
  int gets(const char* suffix) const {
    return int(http->matching(QStringLiteral("GET"), QString::fromLatin1(suffix)).size());
  }
};

TEST_F(AllCouriersPage, TableSearchAndCountFollowTheListInTheServicesOrder) {
  auto page = make();
  ASSERT_TRUE(page->list().has_value());
  EXPECT_EQ(page->columnCount(), 12);
  EXPECT_EQ(page->filterCount(), 13);
  EXPECT_EQ(page->table()->rows().size(), 3u);
  EXPECT_EQ(data::textOf(page->table()->rows()[1].at("courierId")), "k2") << "the page never sorts";
  auto* active = page->findChild<SettingsListActiveFilters*>();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->countText(), "3 kurye");

  page->setSearch(QStringLiteral("sule  celik"));
  EXPECT_EQ(page->table()->rows().size(), 1u);
  EXPECT_EQ(active->countText(), "1 / 3 kurye");
  page->setSearch(QStringLiteral("celik ali"));
  EXPECT_TRUE(page->table()->rows().empty());
  auto* empty = page->findChild<QLabel*>(QStringLiteral("all-couriers-empty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->isHidden());
  EXPECT_EQ(empty->text(), "Sonuç yok.");

  page->setSearch(QString());
  page->setFilter(QStringLiteral("zone"), QStringLiteral("z1"));
  EXPECT_EQ(page->table()->rows().size(), 2u);
  page->setFilter(QStringLiteral("test"), QStringLiteral("hide"));
  EXPECT_EQ(page->table()->rows().size(), 1u);
  EXPECT_EQ(active->countText(), "1 / 3 kurye");
  page->clearFilters();
  EXPECT_EQ(page->table()->rows().size(), 3u);
}

// "Hepsine Uygula" and its section headers are collapsible cards like every other: the
// theme's chevron at the right edge, down while closed and up while open (not "▾"/"▴").
TEST_F(AllCouriersPage, TheCollapsibleCardsShowTheThemesChevron) {
  theme::applyDesktopTheme(*qApp);
  auto page = make();
  page->show();
  settle();
  auto* card = page->findChild<QWidget*>(QStringLiteral("all-couriers-bulk-toggle"));
  ASSERT_TRUE(card);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    const QRect chevron = velmora::test::chevronAt(card, open);
    ASSERT_FALSE(chevron.isEmpty());
    EXPECT_LE(card->width() - 1 - chevron.right(), 20) << "at the card's right edge";
    if (!open) {
      page->toggleBulk();
      settle();
    }
  }
  ASSERT_NE(page->bulk(), nullptr);
  for (const char* key : {"all-couriers-zones-toggle", "all-couriers-restaurants-toggle"}) {
    auto* header = page->bulk()->findChild<QWidget*>(QString::fromLatin1(key));
    ASSERT_TRUE(header) << key;
    EXPECT_FALSE(velmora::test::chevronAt(header, false).isEmpty() && velmora::test::chevronAt(header, true).isEmpty())
        << key;
  }
}

TEST_F(AllCouriersPage, BulkRowsSendToTheirEndpointsAndCountTheWholeList) {
  auto page = make();
  page->setSearch(QStringLiteral("ali"));  // one row shown, three listed
  page->toggleBulk();
  settle();
  auto* bulk = page->bulk();
  ASSERT_NE(bulk, nullptr);
  ASSERT_TRUE(bulk->centreSettings().has_value());

  // the share texts count the whole list
  auto* cash = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-cash"));
  auto* pool = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-courierPoolEnabled"));
  ASSERT_TRUE(cash && pool);
  EXPECT_EQ(cash->share(), "1/3");
  EXPECT_EQ(pool->share(), "1/3");

  // cash: the centre-wide change with the version it was read at
  cash->press(1);
  settle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(QStringLiteral("Nakit Siparişler"), QStringLiteral("3 kuryeye uygulansın mı?")));
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/centers/c1/courier-dispatch-settings"));
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(http->at(patches[0]).bodyText(),
            R"({"cashOrdersEnabled":false,"applyToAllCouriers":true,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");
  EXPECT_TRUE(cash->busy());
  const int listReads = gets("/couriers/settings");
  json::object next = json::parse(kCentre).as_object();
  next["updatedAt"] = "2026-03-10T08:01:00.000Z";
  reply(patches[0], 200, wrap(next));
  settle();
  EXPECT_FALSE(cash->busy());
  EXPECT_EQ(gets("/couriers/settings"), listReads + 1) << "the page reads its list again";

  // a second centre-wide change carries the new version
  auto* pos = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-pos"));
  pos->press(0);
  settle();
  const auto patches2 = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
  ASSERT_EQ(patches2.size(), 2u);
  EXPECT_NE(
      http->at(patches2[1]).bodyText().indexOf(QStringLiteral("\"expectedUpdatedAt\":\"2026-03-10T08:01:00.000Z\"")),
      -1);
  reply(patches2[1], 200, wrap(next));
  settle();

  // the pool: the bulk request without a key, whose reply is the list at once
  pool->press(0);
  settle();
  const auto posts = http->matching(QStringLiteral("POST"), QStringLiteral("/centers/c1/couriers/bulk-settings"));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(http->at(posts[0]).bodyText(), R"({"courierPoolEnabled":true})");
  EXPECT_TRUE(http->at(posts[0]).header("Idempotency-Key").isEmpty());
  json::value after = json::parse(kList);
  for (auto& c : after.as_object()["couriers"].as_array()) c.as_object()["courierPoolEnabled"] = true;
  const int readsBefore = gets("/couriers/settings");
  list = after;
  reply(posts[0], 200, wrap(after));
  settle();
  EXPECT_EQ(pool->share(), "3/3");
  EXPECT_EQ(gets("/couriers/settings"), readsBefore + 1);

  // zones and restaurants open their rows; a restaurant counts the couriers it is open to
  bulk->setZonesOpen(true);
  bulk->setRestaurantsOpen(true);
  auto* zone = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-zone-z2"));
  auto* restaurant = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-restaurant-r1"));
  ASSERT_TRUE(zone && restaurant);
  EXPECT_EQ(zone->share(), "1/3");
  EXPECT_EQ(restaurant->share(), "1/3");
  restaurant->press(1);
  settle();
  const auto posts2 = http->matching(QStringLiteral("POST"), QStringLiteral("/couriers/bulk-settings"));
  ASSERT_EQ(posts2.size(), 2u);
  EXPECT_EQ(http->at(posts2[1]).bodyText(), R"({"restaurant":{"restaurantId":"r1","enabled":false}})");
  EXPECT_EQ(asked.back().first, "Moda Balık");
  EXPECT_EQ(asked.back().second, "3 kuryeye uygulansın mı?");
  reply(posts2[1], 400, R"({"message":"Restoran bulunamadı.","code":"RESTAURANT_NOT_FOUND"})");
  settle();
  EXPECT_FALSE(restaurant->busy()) << "a refusal leaves the row usable";
  zone->press(0);
  settle();
  const auto posts3 = http->matching(QStringLiteral("POST"), QStringLiteral("/couriers/bulk-settings"));
  ASSERT_EQ(posts3.size(), 3u);
  EXPECT_EQ(http->at(posts3[2]).bodyText(), R"({"zone":{"zoneId":"z2","enabled":true}})");
}

// The centre's "İade Ücreti" of a stored extra fee the program cannot read (beyond 64 bits,
// or of the wrong type such as "12,5") shows "—" and opens empty with the note; Kaydet sends nothing until a fee is
// typed, never a made-up 0.
TEST_F(AllCouriersPage, ReturnExtraOfAnUnreadableFeeOpensEmptyAndSendsNoMadeUpFigure) {
  const auto extras = [this] {
    std::vector<std::int64_t> out;
    for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"))) {
      const json::value body = json::parse(http->at(i).bodyText().toStdString());
      if (const json::value* pricing = body.as_object().if_contains("returnPricing"))
        out.push_back(pricing->at_pointer("/withReturn/extraKurus").as_int64());
    }
    return out;
  };
  for (const auto& c : velmora::test::withMistyped(velmora::test::kOrderMoneyFigures)) {
    SCOPED_TRACE(c.figure);
    centreSettings.as_object()["returnPricing"] =
        json::parse(std::string(R"({"withReturn":{"mode":"ORDER_FEE","extraKurus":)") + c.figure + "}}");
    auto page = make();
    page->show();
    page->toggleBulk();
    settle();
    ASSERT_NE(page->bulk(), nullptr);
    velmora::test::pressMoneySetting(
        page->bulk()->findChild<EditableSetting*>(QStringLiteral("all-couriers-return-extra")), c, extras,
        [] { settle(); });
  }
}

// The centre's base fee and tariff extras the program cannot read (beyond 64 bits, or of
// the wrong type) show "—" and open empty with the note, never as the largest amount or 0; Kaydet sends nothing until a
// figure is typed. Each row is pressed on a page of its own.
TEST_F(AllCouriersPage, PayAndExtrasOfAnUnreadableFigureOpenEmptyAndSendNoMadeUpFigure) {
  const auto tariffSent = [this](const char* member) {
    return [this, member] {
      std::vector<std::int64_t> out;
      for (int i : http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"))) {
        const json::value body = json::parse(http->at(i).bodyText().toStdString());
        if (const json::value* v = body.at("tariff").as_object().if_contains(member)) out.push_back(v->as_int64());
      }
      return out;
    };
  };
  const char* members[] = {"baseFeeKurus", "minimumEarningKurus", "multiPackageExtraKurus", "outOfZoneExtraKurus",
                           "nightExtraKurus"};
  for (const auto& c : velmora::test::withMistyped(velmora::test::kOrderMoneyFigures)) {
    SCOPED_TRACE(c.figure);
    json::object tariff;
    for (const char* m : members) tariff[m] = json::parse(c.figure);
    centreSettings.as_object()["tariff"] = tariff;
    for (const char* m : members) {
      SCOPED_TRACE(m);
      auto page = make();
      page->show();
      page->toggleBulk();
      settle();
      ASSERT_NE(page->bulk(), nullptr);
      if (std::string_view(m) == "baseFeeKurus")
        velmora::test::pressMoneyCard(page->bulk()->payCard(), c, tariffSent(m), [] { settle(); });
      else
        velmora::test::pressMoneySetting(
            page->bulk()->findChild<EditableSetting*>(QStringLiteral("all-couriers-") + QString::fromLatin1(m)), c,
            tariffSent(m), [] { settle(); });
    }
  }
}

// The tariff extras open with the one reader's figure: whole numbers and texts of digits as
// they are, a fraction cut, a missing or null one as 0,00; beyond 64 bits or of the wrong type
// ("2,5", true) is no value, an empty editor, never clamped or 0,00.
TEST_F(AllCouriersPage, TariffExtrasOpenWithTheFigureTheyHold) {
  const char* members[] = {"minimumEarningKurus", "multiPackageExtraKurus", "outOfZoneExtraKurus", "nightExtraKurus"};
  const std::array<std::pair<const char*, const char*>, 4> pages[] = {
      {{{"250", "2,50"}, {"\"250\"", "2,50"}, {"250.9", "2,50"}, {"null", "0,00"}}},
      {{{"\"2,5\"", ""}, {"\"-5\"", "-0,05"}, {"true", ""}, {"9223372036854775808", ""}}},
      {{{"18446744073709551615", ""}, {"-1e300", ""}, {"1e19", ""}, {"1e16", "100000000000000,00"}}},
  };
  for (const auto& extras : pages) {
    json::object tariff;
    for (std::size_t i = 0; i < extras.size(); ++i) tariff[members[i]] = json::parse(extras[i].first);
    centreSettings.as_object()["tariff"] = tariff;
    auto page = make();
    page->show();
    page->toggleBulk();
    settle();
    ASSERT_NE(page->bulk(), nullptr);
    for (std::size_t i = 0; i < extras.size(); ++i) {
      SCOPED_TRACE(extras[i].first);
      auto* row =
          page->bulk()->findChild<EditableSetting*>(QStringLiteral("all-couriers-") + QString::fromLatin1(members[i]));
      ASSERT_NE(row, nullptr);
      const QString edit = QString::fromUtf8(extras[i].second);
      EXPECT_EQ(row->valueText() == QStringLiteral("—"), edit.isEmpty()) << row->valueText().toStdString();
      row->open();
      EXPECT_EQ(row->fieldText(), edit);
      row->leave();
    }
  }
}

// The base fee the pay card carries hidden while distance bands are on goes back as the
// service wrote it, never as a made-up 0; a band fee it cannot read shows "—", opens empty
// with the note and must be typed before "Hepsine Uygula" sends anything.
TEST_F(AllCouriersPage, BandsKeepTheHiddenBaseFeeAsStoredAndAnUnreadableBandFeeMustBeTyped) {
  for (const char* base : {R"("12,5")", "12.9", "true", "9223372036854775808", "9000"}) {
    SCOPED_TRACE(base);
    centreSettings.as_object()["tariff"] = json::parse(std::string(R"({"baseFeeKurus":)") + base +
                                                       R"(,"perKilometerKurus":0,"distanceBands":[
        {"upToMeters":3000,"feeKurus":"abc"},{"upToMeters":8000,"feeKurus":9500}]})");
    auto page = make();
    page->show();
    page->toggleBulk();
    settle();
    ASSERT_NE(page->bulk(), nullptr);
    ServicePriceCard* card = page->bulk()->payCard();
    ASSERT_NE(card, nullptr);
    QStringList lines;
    for (auto* label : card->findChildren<QLabel*>())
      if (label->isVisible()) lines << label->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("Kilometreye Göre")));
    EXPECT_TRUE(lines.contains(QStringLiteral("—"))) << "the band fee that cannot be read";
    EXPECT_FALSE(lines.contains(QStringLiteral("₺0,00"))) << lines.join(u'|').toStdString();
    ASSERT_TRUE(
        velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"))));
    ASSERT_TRUE(card->bandsMode());
    EXPECT_EQ(card->feeField(0)->text(), "");
    EXPECT_EQ(card->feeField(1)->text(), "95,00");
    EXPECT_EQ(card->error().value_or(QString()), velmora::test::kUnreadableAmountNote);
    // the two limits changed, the unreadable fee left empty: refused, nothing sent
    for (int i : {0, 1}) {
      card->kmField(i)->clear();
      QTest::keyClicks(card->kmField(i), i == 0 ? QStringLiteral("4") : QStringLiteral("9"));
    }
    QWidget* save = card->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"));
    const std::size_t before =
        http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size();
    ASSERT_TRUE(velmora::test::userClick(save));
    settle();
    EXPECT_EQ(http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size(), before);
    EXPECT_EQ(card->error().value_or(QString()), "Fiyatları kontrol edin.");
    QTest::keyClicks(card->feeField(0), QStringLiteral("70"));
    ASSERT_TRUE(velmora::test::userClick(save));
    settle();
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(json::parse(http->at(sent.back()).bodyText().toStdString()),
              json::parse(std::string(R"({"tariff":{"baseFeeKurus":)") + base +
                          R"(,"perKilometerKurus":0,"distancePricing":null,"distanceBands":[
                  {"upToMeters":4000,"feeKurus":7000},{"upToMeters":9000,"feeKurus":9500}]},
                  "applyToAllCouriers":true,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})"));
  }
}

// A zone's or restaurant's name is outside text: the row's tooltip shows its characters,
// never markup (bold, a link, or a picture read from the local disk).
TEST(BulkSettingRowText, TheNameTooltipShowsMarkupAsItsCharacters) {
  const QString name =
      QStringLiteral(R"(<b>Moda</b> <a href="https://x.test">Balık</a> <img src="file:///etc/hostname"> &amp;)");
  BulkSettingRow row(QStringLiteral("all-couriers-restaurant-r1"), name, QStringLiteral("1/3"), {});
  row.show();
  QString tip;
  for (QLabel* label : row.findChildren<QLabel*>())
    if (!label->toolTip().isEmpty()) tip = label->toolTip();
  ASSERT_FALSE(tip.isEmpty());
  QTextDocument shown;
  shown.setHtml(tip);
  EXPECT_EQ(shown.toPlainText(), name) << tip.toStdString();
}

TEST_F(AllCouriersPage, PayCardExtrasAndCapacity) {
  auto page = make();
  page->toggleBulk();
  settle();
  auto* bulk = page->bulk();
  ASSERT_NE(bulk, nullptr);
  auto* card = bulk->payCard();
  ASSERT_NE(card, nullptr);
  // legacy threshold pricing opens as two bands
  card->open();
  ASSERT_TRUE(card->bandsMode());
  EXPECT_EQ(card->rowLabel(0), "0–5 km");
  EXPECT_EQ(card->rowLabel(1), "5–18 km");
  card->save();
  settle();
  const auto pay = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
  ASSERT_EQ(pay.size(), 1u);
  EXPECT_EQ(
      http->at(pay[0]).bodyText(),
      R"({"tariff":{"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,"distanceBands":[{"upToMeters":5000,"feeKurus":9000},{"upToMeters":18000,"feeKurus":12000}]},"applyToAllCouriers":true,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");
  // a stale version: the card shows the service's sentence and the panel reads the
  // current settings again (nothing is sent again)
  const int centreReads = gets("/courier-dispatch-settings");
  reply(pay[0], 409,
        R"({"message":"Kurye ayarları bu arada değişti.","code":"COURIER_DISPATCH_SETTINGS_VERSION_CONFLICT"})");
  settle();
  ASSERT_TRUE(card->error().has_value());
  EXPECT_TRUE(card->editing());
  EXPECT_EQ(gets("/courier-dispatch-settings"), centreReads + 1);
  EXPECT_EQ(http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size(), 1u);

  // the extras: edit texts from kuruş (a text of digits counts), one member sent
  auto* minimum = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-minimumEarningKurus"));
  auto* outOfZone = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-outOfZoneExtraKurus"));
  ASSERT_TRUE(minimum && outOfZone);
  minimum->open();
  EXPECT_EQ(minimum->fieldText(), "2,50");
  outOfZone->open();
  EXPECT_EQ(outOfZone->fieldText(), "0,00");
  outOfZone->setFieldText(QStringLiteral("20"));
  outOfZone->save();
  settle();
  const auto extra = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(
      http->at(extra[1]).bodyText(),
      R"({"tariff":{"outOfZoneExtraKurus":2000},"applyToAllCouriers":true,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");
  EXPECT_EQ(asked.back().first, "Bölge Dışı Eki");
  reply(extra[1], 200, wrap(json::parse(kCentre)));
  settle();

  // capacity: the centre's value first, then every courier's own one dropped, then a refresh
  auto* capacity = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-capacity"));
  ASSERT_NE(capacity, nullptr);
  EXPECT_EQ(capacity->valueText(), "4 paket");
  capacity->open();
  capacity->setFieldText(QStringLiteral("6"));
  capacity->save();
  settle();
  const auto cap = http->matching(QStringLiteral("PATCH"), QStringLiteral("/centers/c1/courier-capacity"));
  ASSERT_EQ(cap.size(), 1u);
  EXPECT_EQ(http->at(cap[0]).bodyText(),
            R"({"maxActivePackagesPerCourier":6,"expectedUpdatedAt":"2026-03-09T10:00:00.000Z"})");
  EXPECT_EQ(http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size(), 2u)
      << "one step at a time";
  reply(cap[0], 200, wrap(json::parse(R"({"id":"c1","maxActivePackagesPerCourier":6})")));
  settle();
  const auto drop = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
  ASSERT_EQ(drop.size(), 3u);
  EXPECT_EQ(http->at(drop[2]).bodyText(),
            R"({"maxActivePackages":null,"applyToAllCouriers":true,"expectedUpdatedAt":"2026-03-10T08:00:00.000Z"})");
  EXPECT_TRUE(capacity->busy());
  reply(drop[2], 200, wrap(json::parse(kCentre)));
  settle();
  EXPECT_FALSE(capacity->busy());
  EXPECT_FALSE(capacity->error().has_value());
}

TEST_F(AllCouriersPage, ADeclinedQuestionSendsNothingAndAnUnreadCentreHidesTheValueRows) {
  answer = false;
  auto page = make();
  page->toggleBulk();
  settle();
  auto* bulk = page->bulk();
  auto* special = bulk->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-specialOrderPool"));
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->buttons()[0]->text(), "Hepsini Ekle");
  special->press(0);
  settle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(special->busy());
  EXPECT_TRUE(http->matching(QStringLiteral("POST"), QStringLiteral("/couriers/bulk-settings")).empty());

  // closing the card ends the panel; a new one whose centre read fails shows no value rows
  page->toggleBulk();
  EXPECT_EQ(page->bulk(), nullptr);
  centreFails = true;
  answer = true;
  page->toggleBulk();
  settle();
  bulk = page->bulk();
  ASSERT_NE(bulk, nullptr);
  EXPECT_FALSE(bulk->centreSettings().has_value());
  EXPECT_EQ(bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-capacity")), nullptr);
  // the cash row still asks, then fails without a request
  auto task = bulk->centreWide(json::object{{"cashOrdersEnabled", true}});
  settle();
  ASSERT_TRUE(task.isFailed());
  EXPECT_EQ(errorOf(task), "Kurye ayarları henüz alınamadı. Birkaç saniye sonra tekrar deneyin.");
  EXPECT_TRUE(http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).empty());
}

TEST_F(AllCouriersPage, TheDialogOpensForAnUnknownCourierAndTheListReloadsWhenItCloses) {
  auto page = make();
  page->show();
  const json::object row = json::parse(R"({"courierId":"k2","fullName":"Şule Çelik"})").as_object();
  const auto record = courierRecordFor(*ws, row);
  EXPECT_EQ(data::textOf(record.at("centerId")), "c1");
  EXPECT_EQ(data::textOf(record.at("fullName")), "Şule Çelik");
  EXPECT_EQ(data::textOf(courierRecordFor(*ws, json::parse(R"({"courierId":"k1"})").as_object()).at("status")),
            "ACTIVE");

  const int before = gets("/couriers/settings");
  page->open(row);
  settle();
  auto* dialog = page->window()->findChild<QDialog*>(QStringLiteral("courier-settings-dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("courier-settings-k2")), nullptr);
  dialog->reject();
  settle();
  EXPECT_EQ(gets("/couriers/settings"), before + 1);
}

// The texts of the shown labels under `root`.
QStringList shownTexts(QWidget* root) {
  QStringList out;
  for (auto* label : root->findChildren<QLabel*>())
    if (label->isVisible()) out << label->text();
  return out;
}

// A first read that fails (a refusal, or a reply that is not the list) shows its sentence
// with "Tekrar dene" in place of the page, never an empty page that reads as a centre
// without couriers; pressing it reads again. A later failure keeps the list as it was.
TEST_F(AllCouriersPage, AFailedFirstReadShowsItsFailureAndTekrarDeneReadsAgain) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* sentence;  // or none: any sentence
  };
  const Case cases[] = {
      {"a refusal", [this] { listFails = true; }, nullptr},
      {"a list", [this] { list = json::array{}; }, "Sunucudan gelen yanıt okunamadı."},
      {"a text", [this] { list = "x"; }, "Sunucudan gelen yanıt okunamadı."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    auto page = make();
    page->show();
    settle();
    ASSERT_FALSE(page->list().has_value());
    auto* error = page->findChild<components::ErrorLine*>(QStringLiteral("all-couriers-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->message().isEmpty());
    if (c.sentence) EXPECT_EQ(error->message(), QString::fromUtf8(c.sentence));
    EXPECT_TRUE(shownTexts(page.get()).contains(error->message()));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("all-couriers-bulk-toggle"))->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("all-couriers-search"))->isVisible());
    ASSERT_TRUE(error->retryButton()->isVisible());
    EXPECT_EQ(error->retryButton()->text(), "Tekrar dene");

    listFails = false;
    list = json::parse(kList);
    const int before = gets("/couriers/settings");
    ASSERT_TRUE(velmora::test::userClick(error->retryButton()));
    settle();
    EXPECT_EQ(gets("/couriers/settings"), before + 1) << "the page reads again";
    ASSERT_TRUE(page->list().has_value());
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(page->table()->rows().size(), 3u);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("all-couriers-bulk-toggle"))->isVisible());

    // a later failure keeps the list on screen without a word
    c.fail();
    page->load();
    settle();
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(page->table()->rows().size(), 3u);
    listFails = false;
    list = json::parse(kList);
  }
}

// A courier row without an id names no courier: it opens the minimal record, never the
// Workspace's first courier that has no id either.
TEST_F(AllCouriersPage, ARowWithoutAnIdNamesNoCourier) {
  centre.couriers = json::parse(R"([{"centerId":"c1","fullName":"Kimliksiz","status":"ACTIVE"},
                                    {"id":"","centerId":"c1","fullName":"Boş","status":"ACTIVE"},
                                    {"id":"k1","centerId":"c1","fullName":"Ali Kurt","status":"ACTIVE"}])")
                        .as_array();
  await(ws->refresh());
  for (const char* row : {R"({"fullName":"Yeni Kurye"})", R"({"courierId":"","fullName":"Yeni Kurye"})",
                          R"({"courierId":null,"fullName":"Yeni Kurye"})"}) {
    SCOPED_TRACE(row);
    const json::object record = courierRecordFor(*ws, json::parse(row).as_object());
    EXPECT_EQ(data::textOf(data::member(record, "fullName")), "Yeni Kurye");
    EXPECT_EQ(data::member(record, "status"), json::value(nullptr)) << "not a courier of the Workspace";
  }
  EXPECT_EQ(data::textOf(courierRecordFor(*ws, json::parse(R"({"courierId":"k1"})").as_object()).at("fullName")),
            "Ali Kurt");
}

// A change's reply that is not the centre's settings (the envelope's `data` a text) is
// never taken for them: the figures keep what was read, the panel reads the settings
// again and shows what that read brings, and the pay card saves the fee it read, not 0.
TEST_F(AllCouriersPage, AChangesReplyThatIsNotTheSettingsIsReadAgainNotTaken) {
  centreSettings.as_object()["tariff"] =
      json::parse(R"({"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,"distanceBands":null,
                      "minimumEarningKurus":250,"multiPackageExtraKurus":1500,"outOfZoneExtraKurus":500,
                      "nightExtraKurus":1000})");
  auto page = make();
  page->show();
  page->toggleBulk();
  settle();
  auto* bulk = page->bulk();
  ASSERT_NE(bulk, nullptr);
  auto* returnExtra = bulk->findChild<EditableSetting*>(QStringLiteral("all-couriers-return-extra"));
  ASSERT_NE(returnExtra, nullptr);
  returnExtra->open();
  returnExtra->setFieldText(QStringLiteral("30"));
  returnExtra->save();
  settle();
  const auto patches = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
  ASSERT_EQ(patches.size(), 1u);
  // the service stored it; its reply is not the settings record
  centreSettings.as_object()["returnPricing"] = json::parse(R"({"withReturn":{"mode":"ORDER_FEE","extraKurus":3000}})");
  centreSettings.as_object()["updatedAt"] = "2026-03-10T08:05:00.000Z";
  const int reads = gets("/courier-dispatch-settings");
  reply(patches[0], 200, wrap("x"));
  settle();
  EXPECT_FALSE(returnExtra->error().has_value());
  EXPECT_EQ(gets("/courier-dispatch-settings"), reads + 1) << "the settings are read again";
  ASSERT_TRUE(bulk->centreSettings().has_value());
  EXPECT_EQ(*bulk->centreSettings(), centreSettings.as_object());
  const QStringList shown = shownTexts(bulk);
  EXPECT_FALSE(shown.contains(QStringLiteral("₺0,00"))) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("₺90,00")));
  EXPECT_TRUE(shown.contains(QStringLiteral("₺30,00")));
  EXPECT_TRUE(shown.contains(QStringLiteral("₺2,50")));

  ServicePriceCard* card = bulk->payCard();
  ASSERT_TRUE(
      velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"))));
  EXPECT_FALSE(card->bandsMode());
  EXPECT_EQ(card->flatField()->text(), "90,00");
  ASSERT_TRUE(
      velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
  settle();
  const auto pay = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
  ASSERT_EQ(pay.size(), 2u);
  EXPECT_EQ(json::parse(http->at(pay[1]).bodyText().toStdString()),
            json::parse(R"({"tariff":{"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,
                            "distanceBands":null},"applyToAllCouriers":true,
                            "expectedUpdatedAt":"2026-03-10T08:05:00.000Z"})"));
}

// A bulk request's reply that is not the list is not shown as the list: the page keeps the
// list it has and reads it again.
TEST_F(AllCouriersPage, ABulkReplyThatIsNotTheListKeepsTheListAndReadsItAgain) {
  for (const json::value bad : {json::value("x"), json::value(json::array{}), json::value(7)}) {
    SCOPED_TRACE(json::serialize(bad));
    auto page = make();
    page->toggleBulk();
    settle();
    auto* pool = page->bulk()->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-courierPoolEnabled"));
    ASSERT_NE(pool, nullptr);
    pool->press(0);
    settle();
    const auto posts = http->matching(QStringLiteral("POST"), QStringLiteral("/couriers/bulk-settings"));
    ASSERT_FALSE(posts.empty());
    const int reads = gets("/couriers/settings");
    listFails = true;  // the read after it fails: the page shows what it had
    reply(posts.back(), 200, wrap(bad));
    settle();
    listFails = false;
    EXPECT_EQ(gets("/couriers/settings"), reads + 1);
    ASSERT_TRUE(page->list().has_value());
    EXPECT_EQ(page->table()->rows().size(), 3u);
    EXPECT_EQ(pool->share(), "1/3");
  }
}

// A zone's or restaurant's id a bulk change names goes as stored when it is a text; one of
// another kind, or an empty one, names no record: nothing is sent.
TEST_F(AllCouriersPage, ABulkRowSendsItsIdAsStoredOrNothing) {
  struct Case {
    const char* id;
    bool sent;
  };
  const Case cases[] = {{R"("z9")", true},   {"7", false},    {"true", false},  {"{}", false},
                        {"[\"z9\"]", false}, {"null", false}, {R"("")", false}, {R"("..")", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    json::value withZone = json::parse(kList);
    withZone.as_object()["zones"] = json::array{json::object{{"id", json::parse(c.id)}, {"name", "Kadıköy Çarşı"}}};
    withZone.as_object()["restaurants"] = json::array{json::object{{"id", json::parse(c.id)}, {"name", "Çiya"}}};
    list = withZone;
    auto page = make();
    page->toggleBulk();
    settle();
    page->bulk()->setZonesOpen(true);
    page->bulk()->setRestaurantsOpen(true);
    settle();
    for (const char* kind : {"zone", "restaurant"}) {
      SCOPED_TRACE(kind);
      BulkSettingRow* row = nullptr;
      for (auto* r : page->bulk()->findChildren<BulkSettingRow*>())
        if (r->objectName().startsWith(QStringLiteral("all-couriers-") + QString::fromLatin1(kind) + u'-')) row = r;
      ASSERT_NE(row, nullptr);
      const auto before = http->matching(QStringLiteral("POST"), QStringLiteral("/couriers/bulk-settings")).size();
      row->press(0);
      settle();
      const auto posts = http->matching(QStringLiteral("POST"), QStringLiteral("/couriers/bulk-settings"));
      if (!c.sent) {
        EXPECT_EQ(posts.size(), before);
        EXPECT_FALSE(row->busy());
        continue;
      }
      ASSERT_EQ(posts.size(), before + 1);
      const std::string idKey = std::string(kind) + "Id";
      EXPECT_EQ(json::parse(http->at(posts.back()).bodyText().toStdString()),
                json::parse(std::string(R"({")") + kind + R"(":{")" + idKey + R"(":)" + c.id + R"(,"enabled":true}})"));
      reply(posts.back(), 200, wrap(list));
      settle();
    }
  }
  list = json::parse(kList);
}

// The figures of the centre's settings whose member is of another kind than the one read
// (the tariff, the return pricing or its withReturn not an object) show "—", never ₺0,00.
TEST_F(AllCouriersPage, FiguresOfAMemberOfAnotherKindShowNoValue) {
  const char* others[] = {R"("x")", "7", "true", "[1]"};
  for (const char* other : others) {
    for (const char* member : {"tariff", "returnPricing", "withReturn"}) {
      SCOPED_TRACE(std::string(member) + " " + other);
      centreSettings = json::parse(kCentre);
      if (std::string_view(member) == "withReturn")
        centreSettings.as_object()["returnPricing"].as_object()["withReturn"] = json::parse(other);
      else
        centreSettings.as_object()[member] = json::parse(other);
      auto page = make();
      page->show();
      page->toggleBulk();
      settle();
      ASSERT_NE(page->bulk(), nullptr);
      const bool tariff = std::string_view(member) == "tariff";
      QStringList keys{QStringLiteral("all-couriers-return-extra")};
      if (tariff)
        keys = {QStringLiteral("all-couriers-minimumEarningKurus"),
                QStringLiteral("all-couriers-multiPackageExtraKurus"),
                QStringLiteral("all-couriers-outOfZoneExtraKurus"), QStringLiteral("all-couriers-nightExtraKurus")};
      for (const QString& key : keys) {
        auto* row = page->bulk()->findChild<EditableSetting*>(key);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->valueText(), "—") << key.toStdString();
      }
      if (tariff)
        EXPECT_EQ(
            page->bulk()->payCard()->findChild<QLabel*>(QStringLiteral("service-price-value-kurye-hak-edişi"))->text(),
            "—");
    }
  }
}

// The pay card's save over each member its body is built from, set to each other kind in
// turn: the body carries the member exactly as stored, or nothing is sent. Nothing is typed:
// the card is opened and saved as it comes.
TEST_F(AllCouriersPage, ThePayCardSendsEachMemberAsStoredOrNothing) {
  const char* base = R"({"tariff":{"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,
      "distanceBands":[{"upToMeters":3000,"feeKurus":8000},{"upToMeters":8000,"feeKurus":9500}]},
      "returnPricing":null,"updatedAt":"2026-03-10T08:00:00.000Z"})";
  const char* bands = R"([{"upToMeters":3000,"feeKurus":8000},{"upToMeters":8000,"feeKurus":9500}])";
  const std::string withBands =
      std::string(R"({"tariff":{"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,"distanceBands":)") +
      bands + "}";
  const std::string flat =
      R"({"tariff":{"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,"distanceBands":null})";
  const auto stamped = [](const std::string& tariff, const char* stamp) {
    return tariff + R"(,"applyToAllCouriers":true,"expectedUpdatedAt":)" + stamp + "}";
  };
  const auto withFee = [&](const char* fee) {
    return stamped(std::string(R"({"tariff":{"baseFeeKurus":)") + fee +
                       R"(,"perKilometerKurus":0,"distancePricing":null,"distanceBands":)" + bands + "}",
                   R"("2026-03-10T08:00:00.000Z")");
  };
  // "pointer=value" of the member set, and the body sent (empty: nothing is sent)
  const std::vector<std::pair<std::string, std::string>> rows = {
      // the stamp: a text goes back as read, null as null; any other kind is no stamp
      {"/updatedAt=\"x\"", stamped(withBands, R"("x")")},
      {"/updatedAt=7", ""},
      {"/updatedAt=true", ""},
      {"/updatedAt={}", ""},
      {"/updatedAt=[1]", ""},
      {"/updatedAt=null", stamped(withBands, "null")},
      // the tariff that is not an object: no fee, no bands, nothing to save
      {"/tariff=\"x\"", ""},
      {"/tariff=7", ""},
      {"/tariff=true", ""},
      {"/tariff=[1]", ""},
      // the base fee hidden under the bands goes back as stored
      {"/tariff/baseFeeKurus=\"x\"", withFee(R"("x")")},
      {"/tariff/baseFeeKurus=7", withFee("7")},
      {"/tariff/baseFeeKurus=true", withFee("true")},
      {"/tariff/baseFeeKurus={}", withFee("{}")},
      {"/tariff/baseFeeKurus=[1]", withFee("[1]")},
      // bands that cannot be read open empty: nothing is sent until bands are typed
      {"/tariff/distanceBands=\"x\"", ""},
      {"/tariff/distanceBands=7", ""},
      {"/tariff/distanceBands=true", ""},
      {"/tariff/distanceBands={}", ""},
      {"/tariff/distanceBands=[1]", ""},
      {"/tariff/distanceBands=null", stamped(flat, R"("2026-03-10T08:00:00.000Z")")},
  };
  for (const auto& [change, body] : rows) {
    SCOPED_TRACE(change);
    centreSettings = json::parse(base);
    const auto eq = change.find('=');
    const std::string pointer = change.substr(0, eq);
    const json::value value = json::parse(change.substr(eq + 1));
    boost::system::error_code ec;
    json::value* at = centreSettings.find_pointer(pointer, ec);
    ASSERT_NE(at, nullptr) << pointer;
    *at = value;
    auto page = make();
    page->show();
    page->toggleBulk();
    settle();
    ASSERT_NE(page->bulk(), nullptr);
    ServicePriceCard* card = page->bulk()->payCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(
        velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"))));
    const auto before = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size();
    ASSERT_TRUE(
        velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    settle();
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
    if (body.empty()) {
      EXPECT_EQ(sent.size(), before) << "nothing is sent";
      EXPECT_TRUE(card->error().has_value()) << "the card says why";
      continue;
    }
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(json::parse(http->at(sent.back()).bodyText().toStdString()), json::parse(body));
  }
}

// The stamp of a centre-wide switch goes back as read (a text, or null), or nothing is sent
// and the settings are read again.
TEST_F(AllCouriersPage, ASwitchSendsTheStampAsReadOrNothingAndReadsAgain) {
  for (const char* stamp : {R"("x")", "7", "true", "{}", "[1]", "null"}) {
    SCOPED_TRACE(stamp);
    centreSettings = json::parse(kCentre);
    centreSettings.as_object()["updatedAt"] = json::parse(stamp);
    auto page = make();
    page->toggleBulk();
    settle();
    auto* cash = page->bulk()->findChild<BulkSettingRow*>(QStringLiteral("all-couriers-cash"));
    ASSERT_NE(cash, nullptr);
    const auto before = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size();
    const int reads = gets("/courier-dispatch-settings");
    cash->press(0);
    settle();
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
    const json::value read = json::parse(stamp);
    if (read.is_string() || read.is_null()) {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(json::parse(http->at(sent.back()).bodyText().toStdString()).at("expectedUpdatedAt"), read);
      reply(sent.back(), 200, wrap(centreSettings));
      settle();
      continue;
    }
    EXPECT_EQ(sent.size(), before) << "a stamp of another kind is never sent";
    EXPECT_EQ(gets("/courier-dispatch-settings"), reads + 1) << "the settings are read again";
    EXPECT_FALSE(cash->busy());
  }
}

// A legacy pricing that is not an object cannot be read: the card shows "—" and opens on
// empty bands with the note, so nothing is sent over it unseen; choosing "Sabit Fiyat" is
// the user's own choice.
TEST_F(AllCouriersPage, ALegacyPricingOfAnotherKindOpensAsUnreadableBands) {
  for (const char* legacy : {R"("x")", "7", "true", "[1]"}) {
    SCOPED_TRACE(legacy);
    centreSettings = json::parse(kCentre);
    centreSettings.as_object()["tariff"].as_object()["distancePricing"] = json::parse(legacy);
    auto page = make();
    page->show();
    page->toggleBulk();
    settle();
    ServicePriceCard* card = page->bulk()->payCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("service-price-value-kurye-hak-edişi"))->text(), "—");
    ASSERT_TRUE(
        velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-edit-kurye-hak-edişi"))));
    EXPECT_TRUE(card->bandsMode()) << "the form opens on the bands it could not read";
    EXPECT_EQ(card->error().value_or(QString()), "Kayıtlı kilometre aralıkları okunamadı; yeni aralıkları girin.");
    const auto before = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size();
    ASSERT_TRUE(
        velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    settle();
    EXPECT_EQ(http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings")).size(), before);
    // choosing "Sabit Fiyat" is the user's own choice: the flat fee read goes
    ASSERT_TRUE(velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-flat"))));
    EXPECT_EQ(card->flatField()->text(), "90,00");
    ASSERT_TRUE(
        velmora::test::userClick(card->findChild<QWidget*>(QStringLiteral("service-price-save-kurye-hak-edişi"))));
    settle();
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-dispatch-settings"));
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(
        json::parse(http->at(sent.back()).bodyText().toStdString()).at("tariff"),
        json::parse(R"({"baseFeeKurus":9000,"perKilometerKurus":0,"distancePricing":null,"distanceBands":null})"));
  }
}

// The capacity's first step carries the centre record's stamp as read, or nothing is sent.
TEST_F(AllCouriersPage, TheCapacitySendsTheCentresStampAsReadOrNothing) {
  for (const char* stamp : {R"("x")", "7", "true", "{}", "[1]", "null"}) {
    SCOPED_TRACE(stamp);
    centre.center["updatedAt"] = json::parse(stamp);
    await(ws->refresh());
    auto page = make();
    page->toggleBulk();
    settle();
    auto* capacity = page->bulk()->findChild<EditableSetting*>(QStringLiteral("all-couriers-capacity"));
    ASSERT_NE(capacity, nullptr);
    const auto before = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-capacity")).size();
    capacity->open();
    capacity->setFieldText(QStringLiteral("6"));
    capacity->save();
    settle();
    const auto sent = http->matching(QStringLiteral("PATCH"), QStringLiteral("/courier-capacity"));
    const json::value read = json::parse(stamp);
    if (read.is_string() || read.is_null()) {
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(json::parse(http->at(sent.back()).bodyText().toStdString()).at("expectedUpdatedAt"), read);
      reply(sent.back(), 409, R"({"message":"Merkez bu arada değişti."})");
      settle();
      continue;
    }
    EXPECT_EQ(sent.size(), before) << "a stamp of another kind is never sent";
    EXPECT_EQ(capacity->error().value_or(QString()), "Sunucudan gelen yanıt okunamadı.");
  }
}

class AllCouriersPageNoFinance : public AllCouriersPage {
 protected:
  void SetUp() override {
    staffRole = "OPERATIONS";
    AllCouriersPage::SetUp();
  }
};

TEST_F(AllCouriersPageNoFinance, TenColumnsElevenFiltersAndNoMoneyRows) {
  auto page = make();
  EXPECT_EQ(page->columnCount(), 10);
  EXPECT_EQ(page->filterCount(), 11);
  page->toggleBulk();
  settle();
  ASSERT_NE(page->bulk(), nullptr);
  EXPECT_EQ(page->bulk()->payCard(), nullptr);
  EXPECT_EQ(page->bulk()->findChild<EditableSetting*>(QStringLiteral("all-couriers-return-extra")), nullptr);
  EXPECT_NE(page->bulk()->findChild<EditableSetting*>(QStringLiteral("all-couriers-capacity")), nullptr);
}

}  // namespace
