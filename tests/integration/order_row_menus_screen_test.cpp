// An order row's menu in the signed-in window against the stand-in with its day running
// (the rows refresh under the menu), on the orders page and in the live page's lists, at
// the default and the smallest window: a real right click at the row's shown centre opens
// the row's own menu, so does the context menu request Qt sends for it, and the menu stays
// open through the refreshes. CTest runs this file under xvfb-run.

#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "features/orders/sheet_pill_tabs.h"
#include "shell/desktop_shell.h"
#include "support/press_check.h"
#include "support/program_window.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

using velmora::test::shownRect;
using velmora::test::waitUntil;

namespace {

class OrderRowMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The day runs on its own timer: the Workspace reads the orders again every turn.
    ASSERT_NO_FATAL_FAILURE(program.start(500, QSize(1600, 1000)));
    program.window->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(program.window.get()));
    ASSERT_NO_FATAL_FAILURE(program.signIn());
  }

  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    program.stop();
  }

  DesktopShell* shell() const { return program.shell(); }

  // The rows of the shown page whose middle the window shows on top.
  QList<OrderRow*> shownRows() const {
    QList<OrderRow*> out;
    QWidget* page = shell() ? shell()->currentPage() : nullptr;
    if (!page) return out;
    for (OrderRow* row : page->findChildren<OrderRow*>())
      if (row->isVisible() && velmora::test::onTopAtCentre(row)) out << row;
    return out;
  }

  // Shows the delivered orders ("Tamamlanan") in the page's first list with a real click on
  // its tab: they stay listed while the day refreshes them (an active order may leave the
  // list, and its row's menu goes with it).
  void showDelivered() {
    QWidget* page = shell()->currentPage();
    ASSERT_TRUE(page);
    SheetPillTabs* tabs = nullptr;
    for (SheetPillTabs* t : page->findChildren<SheetPillTabs*>())
      if (t->isVisible() && !tabs) tabs = t;
    ASSERT_TRUE(tabs && tabs->pillRects().size() >= 4);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->pillRects()[3].center().toPoint());
  }

  static QMenu* popup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

  // The row's menu opened by `open`, checked to stay open while the day refreshes the rows
  // and its order is listed (in view or moved out of it); when the order leaves the list,
  // the menu goes with its row.
  void expectMenuStaysOpen(OrderRow* row, const std::function<void(OrderRow*)>& open, qint64& listedFor) {
    const QString id = row->orderId();
    QPointer<OrderListView> list;
    for (QWidget* w = row; w && !list; w = w->parentWidget()) list = qobject_cast<OrderListView*>(w);
    ASSERT_TRUE(list);
    auto listed = [&] {
      if (!list) return false;
      for (const SheetRow& r : list->rows())
        if (r.id() == id) return true;
      return false;
    };
    open(row);
    // A right click lets the events after it run: a refresh there may already have taken the
    // order off the list, and its menu with its row. Then another row is tried.
    waitUntil([&] { return popup() != nullptr || !listed(); }, 2000);
    listedFor = 0;
    if (!popup()) {
      ASSERT_FALSE(listed()) << "no menu for the row's order";
      return;
    }
    QPointer<QMenu> menu = popup();
    EXPECT_EQ(menu->objectName(), QStringLiteral("order-menu-") + id) << "the row's own menu";
    EXPECT_FALSE(menu->actions().isEmpty());
    // Several turns of the day: the rows are read again, and move, under the open menu.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && listed()) {
      QTest::qWait(50);
      if (!listed()) break;
      listedFor = t.elapsed();
      ASSERT_TRUE(menu && menu->isVisible()) << "the menu closed while the rows refreshed, its order listed";
      EXPECT_EQ(popup(), menu.data());
    }
    if (menu) menu->close();
    QCoreApplication::processEvents();
  }

  velmora::test::ProgramWindow program;
};

// A right click through the window system at the row's shown centre.
void rightClick(OrderRow* row) {
  QWindow* handle = row->window()->windowHandle();
  QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, shownRect(row).center());
}

// The context menu request Qt sends for a right click: to the widget under the pointer,
// from which it goes up to the row.
void contextRequest(OrderRow* row) {
  QWidget* top = row->window();
  const QPoint at = shownRect(row).center();
  QWidget* under = top->childAt(at);
  ASSERT_TRUE(under);
  QContextMenuEvent event(QContextMenuEvent::Mouse, under->mapFrom(top, at), top->mapToGlobal(at));
  QApplication::sendEvent(under, &event);
}

TEST_F(OrderRowMenus, ARowsMenuOpensAndStaysThroughTheDay) {
  for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
    program.window->resize(size);
    for (const int page : {1, 0}) {
      SCOPED_TRACE(testing::Message() << (page == 1 ? "orders page" : "live page") << " at " << size.width() << "x"
                                      << size.height());
      shell()->navigate(page);
      ASSERT_TRUE(waitUntil(
          [&] {
            QWidget* shown = shell()->currentPage();
            return shown && !shown->findChildren<SheetPillTabs*>().isEmpty();
          },
          30000))
          << "the page shows its lists";
      ASSERT_NO_FATAL_FAILURE(showDelivered());
      ASSERT_TRUE(waitUntil([&] { return !shownRows().isEmpty(); }, 30000)) << "the day's delivered orders";
      const std::vector<std::pair<const char*, std::function<void(OrderRow*)>>> ways = {
          {"a right click", rightClick}, {"the context menu request", contextRequest}};
      for (const auto& [how, open] : ways) {
        SCOPED_TRACE(how);
        // A row whose order stays listed for a while (the day may take an order off the
        // list at once; its menu goes with it).
        qint64 listedFor = 0;
        for (int attempt = 0; attempt < 8 && listedFor < 1000; ++attempt) {
          ASSERT_TRUE(waitUntil([&] { return !shownRows().isEmpty(); }, 10000)) << "rows in view";
          const QList<OrderRow*> rows = shownRows();
          ASSERT_NO_FATAL_FAILURE(expectMenuStaysOpen(rows[attempt % rows.size()], open, listedFor));
        }
        EXPECT_GE(listedFor, 1000) << "an order stayed listed long enough to see refreshes";
      }
    }
  }
}

}  // namespace
