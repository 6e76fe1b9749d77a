// The operations report screen against a scripted service: tiles, grid columns by width,
// the custom range refusal, the export notice and the sheet built from what is shown.

#include "app/features/setup/desk_fixture.h"

#include "features/reports/delivered_report_grid.h"
#include "features/reports/delivered_tile_card.h"
#include "features/reports/reports_view.h"
#include "kit/error_line.h"
#include "kit/forms/pickers.h"
#include "kit/resource_view.h"
#include "kit/notice_host.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace json = boost::json;

namespace {

// Takes the place of the date range dialog, so a test decides what was picked without opening a
// window. The task it returns is already resolved; no value means the dialog was left without a
// choice.
class RangeAnswer : public forms::Pickers {
 public:
  std::optional<forms::DateRange> answer;
  Task<std::optional<forms::DateRange>> pickDateRange(QWidget*, const forms::DateRangeOptions&) override {
    return resolvedTask(answer);
  }
};

class ReportScreen : public DeskFixture {
 protected:
  QWidget window;
  components::NoticeHost* host = nullptr;
  RangeAnswer pickers;
  // The base set-up runs first, then the picker and the report route go in before a test builds
  // its view. The picker is installed as a plain pointer to this fixture's member, so it must be
  // taken out again before the fixture dies.
  void SetUp() override {
    DeskFixture::SetUp();
    window.resize(1000, 700);
    host = new components::NoticeHost(&window, clock);
    forms::setPickers(&pickers);
    routes["GET /reports/operations"] = [](const QString&) {
      return Reply{200, json::parse(R"({"delivered":{"deliveredPackageCount":42,"cancelledPackageCount":1,"deliveringCourierCount":6,
        "averageOrderToDeliveryMinutes":9.96,"averageRideMinutes":9.94,"onTimePickupRatePercent":87.5,"packagesPerCourier":7},
        "range":{"label":"Bugün"},"generatedAt":"2026-03-10T09:00:00Z","centerName":"Kadıköy"})")};
    };
  }
  // Clears what outlives a test: the installed picker points into this object, and an export hook
  // may hold references to a finished test's locals.
  void TearDown() override {
    forms::setPickers(nullptr);
    report_export::resetHooks();
    DeskFixture::TearDown();
  }
  // Joins the texts of the notice's labels with "|", or gives an empty string when no notice is
  // up, so callers look for a sentence with contains.
  QString notice() const {
    if (!host->current()) return {};
    QStringList texts;
    for (auto* l : host->current()->findChildren<QLabel*>()) texts << l->text();
    return texts.join('|');
  }
};

TEST_F(ReportScreen, ExportBeforeAnyReportIsRefused) {
  // Both lines come before the view is built, so its first load finds no scripted report and the
  // export is asked for while nothing has been read.
  hold = true;
  routes.remove("GET /reports/operations");
  auto* view = new ReportsView(*ws, &window);
  window.show();
  spinEvents(3);
  auto result = view->exportReport(report_export::ExportFormat::excel);
  EXPECT_EQ(result.get(), std::nullopt);
  EXPECT_TRUE(notice().contains("Rapor henüz yüklenmedi."));
}

TEST_F(ReportScreen, TilesColumnsRangeAndSheet) {
  auto* view = new ReportsView(*ws, &window);
  window.show();
  spinEvents(5);
  // Exactly one request leaves on opening, and the centre's id is added to the period query.
  EXPECT_EQ(take("GET /reports/operations"), QStringList{"GET /reports/operations?period=TODAY&centerId=c1"});
  const auto& cards = view->grid()->cards();
  ASSERT_EQ(cards.size(), 8);
  EXPECT_EQ(cards[2]->valueText(), "10 dk");
  EXPECT_EQ(cards[3]->valueText(), "9,9 dk");
  EXPECT_EQ(cards[5]->valueText(), "%88");
  EXPECT_TRUE(view->footer()->text().endsWith(" itibarıyla"));
  // Eight tiles make four rows in two columns at 795 pixels and two rows in four columns at 796,
  // the same break that the column rule pins.
  view->grid()->resize(795, 400);
  EXPECT_EQ(view->grid()->rows(), 4);
  view->grid()->resize(796, 400);
  EXPECT_EQ(view->grid()->rows(), 2);

  // 31 + 28 + 31 + 3 days make 93, one over the limit. The refusal must leave the period as it
  // was, and so must a dialog closed without a range, which the next step tries.
  pickers.answer = forms::DateRange{QDate(2026, 1, 1), QDate(2026, 4, 3)};
  view->selectPeriod("CUSTOM");
  spinEvents(3);
  EXPECT_TRUE(notice().contains("En fazla 92 günlük bir aralık seçin."));
  EXPECT_EQ(view->period(), "TODAY");
  pickers.answer = std::nullopt;
  view->selectPeriod("CUSTOM");
  spinEvents(3);
  EXPECT_EQ(view->period(), "TODAY");
  pickers.answer = forms::DateRange{QDate(2026, 1, 1), QDate(2026, 1, 14)};
  view->selectPeriod("CUSTOM");
  spinEvents(5);
  EXPECT_EQ(view->query(), "period=CUSTOM&from=2026-01-01&to=2026-01-14");

  const auto sheets = view->sheets();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].titleLines.value(0), "Kadıköy · Operasyon Özeti");
  EXPECT_EQ(sheets[0].titleLines.size(), 3);
  EXPECT_EQ(sheets[0].rows.size(), 8u);

  QString picked;
  // Answering with no path ends the export after the name is proposed, so no file is written. The
  // lambda holds a reference to the local name; the fixture's tear-down resets the hook.
  report_export::hooks().pickPath = [&](const QString& name, report_export::ExportFormat, const QString&) {
    picked = name;
    return resolvedTask<std::optional<QString>>(std::nullopt);
  };
  view->exportReport(report_export::ExportFormat::csv);
  EXPECT_TRUE(picked.endsWith(".csv"));
}

// A reply that is not the report (a list, a text, a number) is a failed read: the error
// line with "Tekrar dene", never the tiles of an empty report ("Başarılı 0 teslim edilen
// paket").
TEST_F(ReportScreen, AReplyThatIsNotTheReportShowsTheFailure) {
  // Each body is valid JSON with status 200, so neither the status nor the parser can report the
  // failure; the view has to notice the wrong shape itself.
  for (const char* body : {"[]", R"("x")", "7"}) {
    SCOPED_TRACE(body);
    routes["GET /reports/operations"] = [body](const QString&) { return Reply{200, json::parse(body)}; };
    auto* view = new ReportsView(*ws, &window);
    view->show();
    window.show();
    spinEvents(5);
    EXPECT_EQ(view->body()->showing(), ResourceView::Showing::error);
    EXPECT_EQ(view->body()->errorLine()->message(), QStringLiteral("Sunucudan gelen yanıt okunamadı."));
    EXPECT_TRUE(view->body()->errorLine()->isVisibleTo(&window));
    for (auto* card : view->grid()->cards())
      EXPECT_FALSE(card->isVisibleTo(&window)) << card->valueText().toStdString();
    // The window owns the view, so without this the views of earlier rounds would pile up in the
    // window.
    delete view;
  }
}

}  // namespace
