#include "app/kit/forms/forms_fixture.h"

#include "core/url_launcher.h"
#include "kit/components.h"
#include "kit/forms/statement_parts.h"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace forms_test;
using forms::DateRange;

DateRange range(QDate a, QDate b) { return DateRange{a, b}; }

TEST(StatementPeriodValue, LabelsQueriesAndBodies) {
  const StatementPeriod custom{QStringLiteral("CUSTOM"), range(QDate(2026, 3, 5), QDate(2026, 3, 12))};
  EXPECT_EQ(custom.label(), QStringLiteral("05.03.2026 – 12.03.2026"));
  EXPECT_EQ(custom.query(), QStringLiteral("period=CUSTOM&from=2026-03-05&to=2026-03-12"));
  EXPECT_EQ(custom.body(), json::parse(R"({"period":"CUSTOM","from":"2026-03-05","to":"2026-03-12"})").as_object());
  EXPECT_EQ(statement_parts::statementRangeLabel(range(QDate(2026, 3, 5), QDate(2026, 3, 5))), QStringLiteral("05.03.2026"));
  const StatementPeriod month{QStringLiteral("THIS_MONTH"), std::nullopt};
  EXPECT_EQ(month.query(), QStringLiteral("period=THIS_MONTH"));
  EXPECT_EQ(month.body(), json::parse(R"({"period":"THIS_MONTH"})").as_object());
  EXPECT_EQ(month.label(), QStringLiteral("Bu ay"));
  EXPECT_EQ((StatementPeriod{QStringLiteral("CUSTOM"), std::nullopt}).query(), QStringLiteral("period=CUSTOM"));
  EXPECT_EQ((StatementPeriod{QStringLiteral("CUSTOM"), std::nullopt}).label(), QStringLiteral("Tarih seç"));
  EXPECT_EQ((StatementPeriod{QStringLiteral("Q3"), std::nullopt}).label(), QStringLiteral("Seçilen tarihler"));
}

TEST(StatementPeriodValue, RangeLimitCountsBothEnds) {
  const std::vector<std::tuple<QDate, QDate, bool>> cases{
      {QDate(2024, 1, 1), QDate(2024, 12, 31), true},   // 366 days in a leap year
      {QDate(2024, 1, 1), QDate(2025, 1, 1), false},    // 367
      {QDate(2025, 3, 1), QDate(2026, 3, 1), true},     // 366 without 29 February
      {QDate(2025, 3, 1), QDate(2026, 3, 2), false},
      {QDate(2026, 3, 5), QDate(2026, 3, 5), true},
  };
  for (const auto& [a, b, allowed] : cases) {
    const auto error = statement_parts::statementRangeError(range(a, b));
    EXPECT_EQ(!error.has_value(), allowed) << a.toString(Qt::ISODate).toStdString() << " " << b.toString(Qt::ISODate).toStdString();
    if (error) EXPECT_EQ(*error, QStringLiteral("En fazla 1 yıl seçebilirsiniz."));
  }
}

TEST(StatementTexts, TimesDueNotesAndCells) {
  EXPECT_EQ(statement_parts::statementTime(json::value("2026-03-05T21:30:00Z")), QStringLiteral("06.03 00:30"));
  EXPECT_EQ(statement_parts::statementTime(json::value("dün")), QStringLiteral("—"));
  EXPECT_EQ(statement_parts::statementDueText(json::parse(R"({"balanceKurus":0,"paymentDueAt":"2026-03-05T09:00:00Z","overdue":true})")),
            QString());
  const QString day = statement_parts::statementDueDay(json::value("2026-03-05T09:00:00Z"));
  EXPECT_EQ(day, QStringLiteral("5 Mar"));
  EXPECT_EQ(statement_parts::statementDueText(json::parse(R"({"balanceKurus":100,"paymentDueAt":"2026-03-05T09:00:00Z","overdue":true})")),
            QStringLiteral("vadesi geçti (") + day + ")");
  EXPECT_EQ(statement_parts::statementDueText(json::parse(R"({"balanceKurus":100,"paymentDueAt":"2026-03-05T09:00:00Z"})")),
            QStringLiteral("vade ") + day);
  std::unique_ptr<QWidget> zero(statement_parts::cellMoney(0));
  EXPECT_EQ(static_cast<QLabel*>(zero.get())->palette().color(QPalette::WindowText), theme::color(theme::faintInk));
  std::unique_ptr<QWidget> minus(statement_parts::cellMoney(-150));
  EXPECT_EQ(static_cast<QLabel*>(minus.get())->text(), QStringLiteral("−1,50 ₺"));
  EXPECT_EQ(statement_parts::toneInk(Tone::neutral), theme::color(theme::ink));
  EXPECT_EQ(statement_parts::toneInk(Tone::danger), theme::color(theme::danger));
}

TEST(MoneyViews, TilesWrapTwoPerRowAndEquationDividers) {
  MoneyTiles tiles({new MoneyTile(QStringLiteral("t1"), QStringLiteral("Nakit"), QStringLiteral("₺1,00"), QString(), Tone::neutral),
                    new MoneyTile(QStringLiteral("t2"), QStringLiteral("Ödeme"), QStringLiteral("₺2,00"), QString(), Tone::danger),
                    new MoneyTile(QStringLiteral("t3"), QStringLiteral("Net"), QStringLiteral("₺3,00"), QString(), Tone::success)},
                   180);
  tiles.resize(600, 200);
  tiles.show();
  spinEvents();
  EXPECT_EQ(tiles.perRow(), 3);
  tiles.resize(400, 300);
  spinEvents();
  EXPECT_EQ(tiles.perRow(), 2);
  auto* t1 = tiles.findChild<MoneyTile*>(QStringLiteral("t1"));
  auto* t3 = tiles.findChild<MoneyTile*>(QStringLiteral("t3"));
  EXPECT_EQ(t3->width(), t1->width()) << "a lone last tile keeps the width of the ones above";
  EXPECT_GT(t3->y(), t1->y());

  const QList<SettlementLine> lines{{1000, true, QStringLiteral("OPENING"), QStringLiteral("Açılış")},
                                    {-200, false, QStringLiteral("PAID"), QStringLiteral("Ödenen")},
                                    {800, true, QStringLiteral("CLOSING"), QStringLiteral("Kapanış")}};
  EquationLines eq(lines, QStringLiteral("acc-"), [](const QString& key) -> std::optional<QString> {
    if (key == QLatin1String("PAID")) return QStringLiteral("2 ödeme");
    return std::nullopt;
  });
  EXPECT_EQ(eq.outline(), (QStringList{"OPENING", "PAID", "divider", "CLOSING"}));
  EXPECT_NE(eq.findChild<QLabel*>(QStringLiteral("acc-PAID-note")), nullptr);

  PlainTable empty({{QStringLiteral("Ad"), 2, false}}, {}, QStringLiteral("Kayıt yok."));
  EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("plain-table-empty"))->text(), QStringLiteral("Kayıt yok."));
}

class PeriodChipsTest : public FormsFixture {};

TEST_F(PeriodChipsTest, ChipsReportPeriodsAndRefuseRangesOverAYear) {
  QWidget window;
  components::NoticeHost host(&window, clock);
  std::vector<StatementPeriod> changed;
  auto* chips = new StatementPeriodChips({QStringLiteral("THIS_MONTH"), std::nullopt},
                                         [&](const StatementPeriod& p) { changed.push_back(p); },
                                         QStringLiteral("statement-period-"), &window, &clock);
  window.show();
  ASSERT_NE(chips->findChild<QWidget*>(QStringLiteral("statement-period-THIS_MONTH")), nullptr);
  chips->choose(QStringLiteral("THIS_MONTH"));  // the selected one again
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], (StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}));

  pickers.ranges.push_back(range(QDate(2024, 1, 1), QDate(2025, 1, 1)));
  chips->choose(QStringLiteral("CUSTOM"));
  spinEvents();
  EXPECT_EQ(changed.size(), 1u) << "367 days are refused";
  ASSERT_NE(host.current(), nullptr);
  ASSERT_EQ(pickers.rangeAsks.size(), 1u);
  EXPECT_EQ(pickers.rangeAsks[0].helpText, QStringLiteral("Tarih aralığı seçin"));
  EXPECT_EQ(pickers.rangeAsks[0].first, QDate(2023, 1, 1));
  EXPECT_EQ(pickers.rangeAsks[0].last, QDate(2026, 3, 10));
  EXPECT_FALSE(pickers.rangeAsks[0].initial.has_value());

  pickers.ranges.push_back(range(QDate(2026, 3, 5), QDate(2026, 3, 12)));
  chips->choose(QStringLiteral("CUSTOM"));
  spinEvents();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[1].period, QStringLiteral("CUSTOM"));
  chips->setPeriod(changed[1]);
  EXPECT_EQ(chips->tabs()->items().last().label, QStringLiteral("05.03.2026 – 12.03.2026"));
  chips->choose(QStringLiteral("CUSTOM"));  // closed without a range: nothing changes
  spinEvents();
  EXPECT_EQ(changed.size(), 2u);
  ASSERT_EQ(pickers.rangeAsks.size(), 3u);
  EXPECT_EQ(pickers.rangeAsks[2].initial, changed[1].range) << "the shown range is preselected";
}

TEST_F(PeriodChipsTest, ExcelButtonOpensTheReturnedAddressThroughTheLauncher) {
  RecordingUrlLauncher launcher;
  url_launcher::setCurrent(&launcher);
  QWidget window;
  components::NoticeHost host(&window, clock);
  onChange = [](const http::Request&) {
    return FakeHttpClient::json(201, wrap(json::object{{"path", "/statements/exports/ab12/download"}}));
  };
  auto* button = new StatementExcelButton(QStringLiteral("statement-excel"), *api,
                                          [] { return StatementPeriod{QStringLiteral("TODAY"), std::nullopt}.body(); },
                                          QStringLiteral("Ekstreyi indir"), &window);
  window.show();
  button->click();
  EXPECT_TRUE(button->busy());
  button->click();
  spinEvents();
  ASSERT_EQ(changes().size(), 1u) << "one request while busy";
  EXPECT_EQ(http->at(changes()[0]).target(), QStringLiteral("/v1/statements/exports"));
  EXPECT_TRUE(http->at(changes()[0]).header("Idempotency-Key").startsWith("desktop-"));
  EXPECT_EQ(bodyOf(changes()[0]), json::parse(R"({"period":"TODAY"})"));
  ASSERT_EQ(launcher.opened.size(), 1);
  EXPECT_EQ(launcher.opened[0].toString(), QStringLiteral("https://svc.test/v1/statements/exports/ab12/download"));
  EXPECT_FALSE(button->busy());

  onChange = [](const http::Request&) { return FakeHttpClient::json(201, wrap(json::object{})); };
  launcher.result = false;
  button->click();
  spinEvents();
  ASSERT_EQ(launcher.opened.size(), 2);
  EXPECT_EQ(launcher.opened[1].toString(), QStringLiteral("https://svc.test/v1")) << "no path: the base itself";
  ASSERT_NE(host.current(), nullptr);
  bool said = false;
  for (auto* l : host.current()->findChildren<QLabel*>()) said = said || l->text() == QStringLiteral("Excel bağlantısı açılamadı.");
  EXPECT_TRUE(said);

  onChange = [](const http::Request&) { return FakeHttpClient::json(403, R"({"message":"Bu işlem için yetkiniz yok."})"); };
  button->click();
  spinEvents();
  said = false;
  for (auto* l : host.current()->findChildren<QLabel*>()) said = said || l->text() == QStringLiteral("Bu işlem için yetkiniz yok.");
  EXPECT_TRUE(said);
  EXPECT_FALSE(button->busy());
  url_launcher::setCurrent(nullptr);
}

}  // namespace
