// Renders the shifts page with its dialogs and every settings group, wide and narrow, from
// the running stand-in to PNG files under <build>/test-output/settings/ for a visual check.
// Under an X server (xvfb-run) the whole screen is captured too.

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/http_client.h"
#include "core/memory_preferences.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "features/settings/settings_view.h"
#include "features/shifts/shift_picker.h"
#include "features/shifts/shift_slot_dialog.h"
#include "features/shifts/shifts_page.h"
#include "kit/filter_tabs.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/dev_service_suite.h"
#include "support/signed_in.h"
#include "support/fake_http_client.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>

using velmora::test::userClick;

namespace json = boost::json;
using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// Builds real widgets on a signed-in workspace, waits for them to fill and writes what they paint
// to PNG files, checking the settings layout on the way. The fixture signs in and refreshes the
// workspace before each test; a test then puts a page into a window from frame(), lets events run,
// and calls save() for a widget or screen() for the display. Dialogs are picked up by object name
// through topLevel(), which sees them once they are visible. Pages belong to the test's window and
// go with it, before TearDown drops the workspace.
QString outDir() {
  const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/settings");
  QDir().mkpath(dir);
  return dir;
}

// Events run first so that pending layout and painting reach the picture. The ASSERT leaves just
// this helper: a picture that can't be written marks the test failed, yet the caller carries on.
void save(QWidget* w, const QString& name) {
  spinEvents(40);
  ASSERT_TRUE(w->grab().save(outDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Does nothing off X11. The external import program takes the picture and its exit code is
// ignored, so a machine without the tool still passes.
void screen(const QString& name) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  spinEvents(40);
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), outDir() + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// Answers for the first visible match and looks no further: if that widget isn't a T the cast
// gives null, the same as no match. Callers poll it until the dialog they opened is up.
template <class T = QWidget>
T* topLevel(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
  return nullptr;
}

class SettingsScreenshots : public velmora::test::DevServiceSuite {
 protected:
  ManualClock clock{QDateTime::currentDateTimeUtc()};
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;
  MemoryPreferences preferences;

  void SetUp() override {
    DevServiceSuite::SetUp();
    // A fatal failure in the base SetUp just returns from it; without this check the lines below
    // would go on to use service_ after a failed start.
    if (HasFatalFailure()) return;
    theme::applyDesktopTheme(*qApp);
    // signIn fills api, which the next line dereferences. The wrapper turns a failed assertion
    // inside the helper into an early return here.
    ASSERT_NO_FATAL_FAILURE(velmora::test::signIn(api, *service_));
    ws = std::make_unique<Workspace>(*api, clock);
    ASSERT_NO_FATAL_FAILURE(velmora::test::refreshWorkspace(*ws));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) delete w;
    // Dropped after the dialogs, which work on it, and while api, which it was built on, still
    // exists.
    ws.reset();
  }
  // The caller owns the window. Filling it with the page colour gives the picture a proper
  // background in the 24-pixel margin the tests leave around their page.
  QWidget* frame(QSize size) {
    auto* w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, theme::color(theme::pageBackground));
    w->setPalette(p);
    w->resize(size);
    return w;
  }
};

TEST_F(SettingsScreenshots, ShiftsPageAndDialogs) {
  std::unique_ptr<QWidget> window(frame(QSize(1440, 900)));
  auto* page = new ShiftsPage(*ws, 0, window.get());
  page->setGeometry(24, 24, 1392, 852);
  window->show();
  // The plan arrives through the event loop; a grab before this would show the page without it.
  ASSERT_TRUE(waitUntil([&] { return page->plan().has_value(); }));
  save(window.get(), QStringLiteral("shifts-page"));
  // The slot with the most couriers, its dialog over the page.
  json::object chosen;
  size_t most = 0;
  // Strictly greater, so the first of equally full slots wins and one without couriers is not
  // chosen. Counts of 2, 5 and 5 pick the second slot, or the third if the second is cancelled.
  for (const auto& s : data::rows(data::member(*page->plan(), "slots")))
    if (size_t n = data::rows(data::member(s, "couriers")).size(); n > most && !data::member(s, "cancelled").as_bool()) {
      most = n;
      chosen = s.as_object();
    }
  ASSERT_FALSE(chosen.empty());
  page->openSlot(chosen);
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = topLevel(QStringLiteral("shift-slot-dialog"))) != nullptr; }));
  save(dialog, QStringLiteral("shift-slot-dialog"));
  screen(QStringLiteral("screen-shift-slot-dialog"));
  dialog->close();
  spinEvents();
  page->addOneOff();
  ShiftFormDialog* oneOff = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (oneOff = topLevel<ShiftFormDialog>(QStringLiteral("shift-one-off-dialog"))) != nullptr; }));
  save(oneOff, QStringLiteral("shift-one-off-dialog"));
  // The form stays open beneath the picker, so oneOff still serves for the last picture.
  oneOff->pickCouriers();
  ShiftCourierPicker* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = topLevel<ShiftCourierPicker>(QStringLiteral("shift-courier-picker"))) != nullptr; }));
  const QStringList ids = picker->offeredIds();
  for (int i = 0; i < 2 && i < ids.size(); ++i)
    ASSERT_TRUE(userClick(picker->findChild<QAbstractButton*>(QStringLiteral("shift-pick-") + ids[i])));
  save(picker, QStringLiteral("shift-courier-picker"));
  screen(QStringLiteral("screen-shift-picker"));
  ASSERT_TRUE(userClick(picker->findChild<QPushButton*>(QStringLiteral("shift-pick-done"))));
  spinEvents();
  save(oneOff, QStringLiteral("shift-one-off-dialog-chosen"));
}

// The widgets of a page that stick out sideways from where they are shown: the page
// itself, or the viewport of the scroll area they stand in (unless it scrolls sideways).
QStringList cutSideways(QWidget* page) {
  QStringList out;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page) || w->width() <= 0 || w->height() <= 0) continue;
    QWidget* box = page;
    // Climbs to the nearest viewport around the widget. Inside a scroll area the content may be
    // taller than the page, so the viewport's width is the fair measure; a visible horizontal bar
    // clears box, as the user can then scroll to the rest.
    for (QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget()); area && area->viewport() == up) {
        box = area->horizontalScrollBar()->isVisibleTo(page) ? nullptr : up;
        break;
      }
    }
    if (!box || box == w) continue;
    const QRect r(w->mapTo(box, QPoint(0, 0)), w->size());
    // QRect::right() is left + width - 1, so a widget flush with a 600-wide box ends at 599. Up to
    // 601 passes and 602 is reported; on the left -1 passes and -2 is reported.
    if (r.left() < -1 || r.right() > box->width() + 1)
      out << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + QStringLiteral(" ") +
                 QString::number(r.left()) + QStringLiteral("..") + QString::number(r.right()) + QStringLiteral(" in ") +
                 QString::number(box->width());
  }
  return out;
}

// Every group, wide (side list) and narrow (tabs): the group is the one marked in its
// chooser, its page shows with content, nothing of it sticks out sideways, and the picture
// is saved for a look.
TEST_F(SettingsScreenshots, EveryGroupWideAndNarrow) {
  // The view is 48 narrower than its window, so it gets 1252 and 852. Which layout to expect is
  // worked out below from kWideWidth, so the checks follow that limit if it moves.
  for (const int width : {1300, 900}) {
    for (const auto& g : settings::settingsGroups(true)) {
      SCOPED_TRACE((g.key + QStringLiteral(" at ") + QString::number(width)).toStdString());
      std::unique_ptr<QWidget> window(frame(QSize(width, 860)));
      auto* view = new SettingsView(*ws, nullptr, preferences, g.key, {}, {}, {}, {}, window.get());
      view->setGeometry(24, 24, width - 48, 812);
      window->show();
      spinEvents(60);
      // The condition can't come true, so this waits out its 400 ms and the result is ignored.
      waitUntil([] { return false; }, 400);  // let the page's own reads arrive
      spinEvents(20);
      EXPECT_EQ(view->group(), g.key);
      const bool wide = width - 48 >= SettingsView::kWideWidth;
      auto* sideItem = view->findChild<QPushButton*>(QStringLiteral("settings-tab-") + g.key);
      ASSERT_TRUE(sideItem);
      EXPECT_EQ(sideItem->isVisible(), wide);
      if (wide) {
        EXPECT_TRUE(sideItem->isChecked()) << "the side list marks the group";
        EXPECT_EQ(sideItem->text(), g.title);
      } else {
        components::FilterTabs* tabs = nullptr;
        // A settings page may hold filter tabs of its own; those under page() are passed over so
        // that the group chooser is what remains.
        for (auto* t : view->findChildren<components::FilterTabs*>())
          if (!view->page() || !view->page()->isAncestorOf(t)) tabs = t;
        ASSERT_TRUE(tabs && tabs->isVisible());
        EXPECT_EQ(tabs->value().toString(), g.key) << "the tabs mark the group";
      }
      QWidget* page = view->page();
      ASSERT_TRUE(page);
      EXPECT_TRUE(page->isVisible());
      EXPECT_GT(page->width(), 200);
      EXPECT_GT(page->height(), 100);
      int shown = 0;
      // Each true adds one, which counts the labels that are shown and have text; an empty page
      // would leave zero.
      for (auto* label : page->findChildren<QLabel*>()) shown += label->isVisibleTo(page) && !label->text().isEmpty();
      EXPECT_GT(shown, 0) << "the page shows something";
      EXPECT_LE(page->geometry().right(), view->width()) << "the page fits the view";
      EXPECT_EQ(cutSideways(page), QStringList()) << "nothing is cut at this width";
      save(window.get(), QStringLiteral("settings-%1-%2").arg(g.key).arg(width));
      if (g.key == QLatin1String("accounts") || g.key == QLatin1String("setup")) screen(QStringLiteral("screen-settings-%1-%2").arg(g.key).arg(width));
    }
  }
}

}  // namespace
