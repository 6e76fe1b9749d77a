// The couriers and restaurants directories and the operations report against the running
// stand-in, signed in as the owner: the lists fill from the workspace, the balances come
// from the service, a restaurant's detail docks beside the list, the zones list names
// the seeded areas, and the report shows the day's figures and exports them. With
// VELMORA_SHOTS_DIR set (and a real display, e.g. Xvfb), each screen is photographed.

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/directory/account_detail.h"
#include "features/directory/accounts_view.h"
#include "features/directory/zone_courier_list.h"
#include "features/reports/delivered_report_grid.h"
#include "features/reports/reports_view.h"
#include "kit/data_table.h"
#include "kit/notice_host.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "shell/shell_navigator.h"
#include "support/screen_shots.h"
#include "support/signed_in_suite.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// The scrolling areas under `root` whose content is wider than their view, each with the
// parts inside it that are too wide, so that a failure names the culprit.
std::string sidewaysAreas(QWidget* root) {
  QApplication::processEvents();
  QStringList out;
  for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
    if (!area->isVisible() || !area->widget() || area->horizontalScrollBar()->maximum() == 0) continue;
    const int view = area->viewport()->width();
    QString line = QStringLiteral("%1 (view %2 px):").arg(area->objectName()).arg(view);
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
      if (w->isVisible() && w->minimumSizeHint().width() > view)
        line += QStringLiteral(" %1 '%2' %3 px;").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                    .arg(w->minimumSizeHint().width());
    }
    out << line;
  }
  return out.join(u'\n').toStdString();
}

class DirectoryScreensLive : public velmora::test::SignedInSuite {
 protected:
  MemoryPreferences prefs;

  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("shot-window")) w->close();
    }
    waitUntil([] { return false; }, 50);
    navigator_.reset();
    ws.reset();
  }

  // The shell's navigator the details open their orders through.
  ShellNavigator& navigator() {
    if (!navigator_) navigator_ = std::make_unique<ShellNavigator>(*ws, ShellNavigator::OrderAction());
    return *navigator_;
  }
  std::unique_ptr<ShellNavigator> navigator_;

  static void shot(const char* name) { velmora::test::screenShot(name, 700); }
  static QWidget* window(QWidget* content, QSize size) { return velmora::test::shotWindow(content, size, QMargins()); }
};

TEST_F(DirectoryScreensLive, DirectoriesZonesAndDockedDetail) {
  auto* couriers = new AccountsView(*ws, navigator(), true, QString(), prefs, {}, [] {});
  QWidget* courierWindow = window(couriers, QSize(1360, 860));
  ASSERT_TRUE(waitUntil([&] { return !couriers->shown().empty(); }));
  couriers->setShowOffline(true);
  shot("directory-couriers");
  // A courier's detail beside the list fits its panel: nothing scrolls sideways.
  couriers->select(data::textOf(data::member(*couriers->shown().front(), "id")));
  ASSERT_TRUE(couriers->layoutHost()->detail());
  EXPECT_TRUE(couriers->layoutHost()->currentGeometry().docked);
  waitUntil([] { return false; }, 1500);
  EXPECT_EQ(sidewaysAreas(couriers->layoutHost()->detail()), "");
  shot("directory-courier-detail-docked");
  couriers->select(std::nullopt);
  couriers->openZones();
  ASSERT_TRUE(waitUntil([&] { return !couriers->zoneList()->footerText().isEmpty(); }, 10000));
  EXPECT_TRUE(couriers->zoneList()->footerText().contains(QStringLiteral("bölge")));
  shot("directory-zones");
  courierWindow->close();

  auto* restaurants = new AccountsView(*ws, navigator(), false, QString(), prefs, {});
  window(restaurants, QSize(1360, 860));
  ASSERT_TRUE(waitUntil([&] { return restaurants->balances().has_value(); }, 10000));
  EXPECT_FALSE(restaurants->shown().empty());
  shot("directory-restaurants");
  restaurants->select(data::textOf(data::member(*restaurants->shown().front(), "id")));
  ASSERT_TRUE(restaurants->layoutHost()->detail());
  EXPECT_TRUE(restaurants->layoutHost()->currentGeometry().docked);
  auto* detail = qobject_cast<AccountDetail*>(restaurants->layoutHost()->detail());
  ASSERT_TRUE(detail);
  ASSERT_TRUE(waitUntil([&] { return detail->body()->hasData(); }, 10000));
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(sidewaysAreas(detail), "");
  shot("directory-restaurant-detail-docked");
}

TEST_F(DirectoryScreensLive, OperationsReportAtBothWidthsAndItsExport) {
  auto* view = new ReportsView(*ws);
  QWidget* w = window(view, QSize(795 + 48, 760));
  new components::NoticeHost(w, systemClock());
  ASSERT_TRUE(waitUntil([&] { return !view->lastReport().empty(); }, 10000));
  waitUntil([] { return false; }, 100);
  // The grid's own width decides the columns; size the window so that it gets 795 px, then 796.
  const int chrome = w->width() - view->grid()->width();
  w->resize(795 + chrome, 760);
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(view->grid()->width(), 795);
  EXPECT_EQ(view->grid()->columns(), 2);
  shot("report-795");
  w->resize(796 + chrome, 760);
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(view->grid()->columns(), 4);
  shot("report-796");

  QTemporaryDir dir;
  report_export::hooks().pickPath = [&](const QString& name, report_export::ExportFormat, const QString&) {
    return resolvedTask<std::optional<QString>>(dir.filePath(name));
  };
  auto saved = view->exportReport(report_export::ExportFormat::excel);
  ASSERT_TRUE(waitUntil([&] { return saved.isSettled(); }));
  ASSERT_TRUE(saved.get().has_value());
  EXPECT_TRUE(QFile::exists(*saved.get()));
  shot("report-export-notice");
  report_export::resetHooks();
}

}  // namespace
