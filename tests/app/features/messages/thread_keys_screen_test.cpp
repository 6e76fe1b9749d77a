// The message desk's thread list from the keyboard, in the signed-in window on an X server:
// Tab brings the focus into the list, whose current row is drawn with the theme's focus
// ring, the arrows move it, and Enter or Space opens the thread under it. CTest runs this
// file under xvfb-run.

#include "support/screen_fixture.h"

#include "features/messages/messages_view.h"
#include "features/messages/threads.h"
#include "kit/theme.h"
#include "support/fit_check.h"
#include "support/press_check.h"

#include <QListView>
#include <QTest>

using velmora::test::screenPixels;
using velmora::test::userClick;

namespace {

class ThreadKeysScreen : public velmora::test::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    couriers.push_back(courier("k2", "Mert Yavuz", "5302223344"));
    centre.supportThreads = json::array{
        json::object{{"id", "t1"}, {"centerId", "c1"}, {"courierId", "k1"}, {"lastMessageAt", "2026-03-10T09:00:00Z"}},
        json::object{{"id", "t2"}, {"centerId", "c1"}, {"courierId", "k2"}, {"lastMessageAt", "2026-03-10T08:00:00Z"}}};
  }

  // A key pressed on whatever holds the focus, as the keyboard does.
  static void key(Qt::Key k) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QTest::keyClick(target, k);
  }
};

TEST_F(ThreadKeysScreen, TabReachesTheListWhoseCurrentRowIsDrawnAndEnterOrSpaceOpensIt) {
  // The window shown and active, as a user has it when typing.
  show(QSize(1400, 860));
  shell->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
  shell->navigate(4);
  settle();
  auto* view = qobject_cast<MessagesView*>(shell->currentPage());
  ASSERT_TRUE(view);
  ASSERT_TRUE(userClick(view->findChild<QWidget*>(QStringLiteral("messages-mode-0"))));
  settle();
  auto* threads = view->findChild<ThreadList*>(QStringLiteral("page-threads"));
  ASSERT_TRUE(threads && threads->isVisible());
  ASSERT_EQ(threads->shownIds(), (QStringList{"t1", "t2"}));
  auto* list = threads->findChild<QListView*>();
  ASSERT_TRUE(list);

  // Tab until the list holds the focus (the search field and the tabs come before it).
  for (int i = 0; i < 40 && QApplication::focusWidget() != list; ++i) {
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Tab));
    settle();
  }
  ASSERT_EQ(QApplication::focusWidget(), list) << "Tab reaches the thread list";

  // The ring's colour just inside a row's left edge, half-way down, as the screen shows it.
  const auto ringAt = [&](int row) {
    QTest::qWait(50);  // the X server's copy of the window
    const QRect r = list->visualRect(list->model()->index(row, 0));
    const QPoint p = list->viewport()->mapToGlobal(QPoint(r.left() + 1, r.center().y()));
    return screenPixels().pixelColor(p).name();
  };
  const QString brand = theme::color(theme::brand).name();
  ASSERT_EQ(list->currentIndex().row(), 0);
  EXPECT_EQ(ringAt(0), brand) << "the current row is drawn";
  EXPECT_NE(ringAt(1), brand);
  ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
  settle();
  EXPECT_NE(ringAt(0), brand);
  EXPECT_EQ(ringAt(1), brand) << "the ring follows the arrow";

  // Enter opens the current thread.
  EXPECT_FALSE(threads->rowSelected(1));
  ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
  settle();
  EXPECT_TRUE(threads->rowSelected(1)) << "Enter opens the thread";
  EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("conversation-0-t2")));

  // Space opens another, from the list that kept the focus.
  ASSERT_EQ(QApplication::focusWidget(), list);
  ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Up));
  ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
  settle();
  EXPECT_TRUE(threads->rowSelected(0)) << "Space opens the thread";
  EXPECT_FALSE(threads->rowSelected(1));
  EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("conversation-0-t1")));
}

}  // namespace
