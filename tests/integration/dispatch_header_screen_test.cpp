// The dispatch panel's header in the signed-in window against the stand-in with its day
// running, at the smallest window: a restaurant's panel, full with its suggestions and
// actions, shows the overline, the restaurant's name whole and its address line under the
// name, at ratio 1 and 2. CTest runs this file under xvfb-run.

#include "features/livemap/live_view.h"
#include "kit/side_panel.h"
#include "shell/desktop_shell.h"
#include "support/fit_check.h"
#include "support/program_window.h"
#include "support/ratio_rerun.h"
#include "support/wait_until.h"

#include "core/data.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

using velmora::test::waitUntil;

namespace json = boost::json;

namespace {

class DispatchHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    ASSERT_NO_FATAL_FAILURE(program.start(500, QSize(1000, 700)));
    program.window->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program.window.get()));
    ASSERT_NO_FATAL_FAILURE(program.signIn());
  }
  void TearDown() override { program.stop(); }

  velmora::test::ProgramWindow program;
};

std::string rectText(QWidget* w) {
  const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
  return QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height()).toStdString();
}

TEST_F(DispatchHeader, ARestaurantsNameStandsWholeAboveItsAddressLine) {
  DesktopShell* shell = program.shell();
  ASSERT_TRUE(shell);
  Workspace& ws = shell->workspace();
  ASSERT_TRUE(waitUntil([&] { return !ws.restaurants().empty(); }, 30000));
  // A restaurant with a long name, as the centre's records give it.
  const QString id = data::textOf(data::member(ws.restaurants().front(), "id"));
  const QString name = QStringLiteral("Kadıköy Moda Sahil Ocakbaşı ve Izgara Salonu Kahvaltı Evi");
  program.service.control("POST", "patch",
                          json::object{{"collection", "restaurants"},
                                       {"id", id.toStdString()},
                                       {"set", json::object{{"name", name.toStdString()}}}});
  ws.refresh();
  std::optional<json::object> record;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& r : ws.restaurants())
          if (data::textOf(data::member(r, "id")) == id && data::textOf(data::member(r, "name")) == name) record = r;
        return record.has_value();
      },
      30000));

  LiveView* live = nullptr;
  for (auto* v : shell->findChildren<LiveView*>())
    if (v->isVisible()) live = v;
  ASSERT_TRUE(live);
  live->selectRestaurant(*record);
  QWidget* header = nullptr;
  QLabel* title = nullptr;
  QLabel* subtitle = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* h : shell->findChildren<QWidget*>(QStringLiteral("dispatch-header")))
      if (h->isVisible()) header = h;
    title = header ? header->findChild<QLabel*>(QStringLiteral("dispatch-courier-name")) : nullptr;
    subtitle = header ? header->findChild<QLabel*>(QStringLiteral("panelSubtitle")) : nullptr;
    return title && subtitle && title->text() == name && subtitle->isVisible();
  }));
  // The panel as full as the day makes it: its suggestions read.
  QTest::qWait(1500);
  QApplication::processEvents();
  QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  velmora::test::screenPixels()
      .copy(QRect(program.window->mapToGlobal(QPoint(0, 0)), program.window->size()))
      .save(QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/dispatch-header-%1.png")
                .arg(velmora::test::ratioFromOutside() > 0 ? "ratio2" : "ratio1"));

  const QSize titleNeeds = velmora::test::textNeeds(title), subtitleNeeds = velmora::test::textNeeds(subtitle);
  EXPECT_GE(title->height(), titleNeeds.height())
      << "the name is cut: " << rectText(title) << ", its text needs " << titleNeeds.height();
  EXPECT_GE(subtitle->height(), subtitleNeeds.height())
      << "the address line is cut: " << rectText(subtitle) << ", its text needs " << subtitleNeeds.height();
  EXPECT_GE(subtitle->y(), title->y() + title->height())
      << "the address line " << rectText(subtitle) << " lies over the name " << rectText(title);
  EXPECT_TRUE(header->rect().contains(QRect(subtitle->mapTo(header, QPoint(0, 0)), subtitle->size())))
      << "the address line stands out of the header";
  // A name longer than its room ends in an ellipsis on its one line.
  EXPECT_LE(title->width() + title->x(), header->width());
}

TEST_F(DispatchHeader, ARestaurantsNameStandsWholeAtRatioTwo) {
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("DispatchHeader.ARestaurantsNameStandsWholeAboveItsAddressLine"),
                                     2);
}

}  // namespace
