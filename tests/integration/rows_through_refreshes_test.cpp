// The lists that show service records live through the running day: each opens its real
// row menu (or chooses in its real picker) with real mouse events, hovers a row and
// scrolls, then takes 50 turns of the stand-in's day (couriers ride, the Workspace reads
// every record again) and its own saves: the menu stays open, the row under the pointer
// stays hovered, the scroll stays where it was, the row widgets are the same ones, and a
// menu entry chosen afterwards still runs. In the sanitizer build these also check that
// nothing is freed under an open menu.

#include "core/api.h"
#include "core/data.h"
#include "features/directory/account_detail.h"
#include "features/couriers/courier_detail.h"
#include "features/couriers/courier_work_settings.h"
#include "features/livemap/dispatch_panel.h"
#include "shell/shell_navigator.h"
#include "features/orders/courier_picker_dialog.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list_view.h"
#include "features/orders/order_row.h"
#include "domain/order_sheet.h"
#include "features/orders/orders_view.h"
#include "features/restaurants/restaurant_balance.h"
#include "features/restaurants/restaurant_order_history.h"
#include "kit/resource_view.h"
#include "support/orders_live_suite.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace json = boost::json;

namespace {

using velmora::test::waitUntil;

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

constexpr int kTurns = 50;

class RowsThroughRefreshes : public velmora::test::OrdersLiveSuite {
 protected:
  RowsThroughRefreshes() : OrdersLiveSuite(true) {}

  void SetUp() override {
    OrdersLiveSuite::SetUp();
    if (HasFatalFailure()) return;
    // Let the day fill the centre with its active orders (it makes no more once the
    // centre has its dozen), then hold every order where it stands: the couriers keep
    // riding and every turn is read afresh, but the rows under test stay in their lists.
    for (int i = 0; i < 30 && ws->activeOrders().size() < 12; ++i) {
      service_->step(4);
      refresh();
    }
    ASSERT_GE(ws->activeOrders().size(), 12u);
    pinActive();
  }

  void TearDown() override {
    // A dialog a test left open goes before the models it reads.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
    window_.reset();
    QCoreApplication::processEvents();
    navigator_.reset();
    OrdersLiveSuite::TearDown();
  }

  // The shell's navigator the details open their orders through.
  ShellNavigator& navigator() {
    if (!navigator_) navigator_ = std::make_unique<ShellNavigator>(*ws, ShellNavigator::OrderAction());
    return *navigator_;
  }
  std::unique_ptr<ShellNavigator> navigator_;

  // Keeps the active orders (and any the day made since) in their state.
  void pinActive() {
    for (const auto* o : ws->activeOrders()) {
      const QString id = text(*o, "id");
      if (pinned_.contains(id)) continue;
      patch("orders", id, {{"sim", json::object{{"stageTicks", -1000000}}}});
      pinned_.insert(id);
    }
  }

  // One turn of the day: a simulation tick, the new orders held, the order under test
  // changed (a newer record), the Workspace read again.
  void turn() {
    service_->step(1);
    pinActive();
    if (!fed_.isEmpty()) {
      ++turns_;
      patch("orders", fed_,
            {{"updatedAt", QDateTime::currentDateTimeUtc().addSecs(turns_).toString(Qt::ISODateWithMs).toStdString()}});
    }
    refresh();
    QCoreApplication::processEvents();
  }

  // A window of the given size holding `view`.
  QWidget* window(QWidget* view, QSize size) {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window_->resize(size);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return window_.get();
  }

  // The orders page in a window of the given size, on the busier of the two tabs whose
  // orders can still be cancelled.
  OrdersView* busierTabPage(QSize size) {
    const auto counts = panel->tabCounts();
    panel->showTab(counts[SheetTab::waiting] >= counts[SheetTab::assigned] ? SheetTab::waiting : SheetTab::assigned);
    auto* page = new OrdersView(*ws, *panel, {}, {});
    window(page, size);
    return page;
  }

  // A wheel turn over `area`'s viewport, as the mouse sends it.
  static void wheel(QAbstractScrollArea* area, int notches) {
    QWidget* target = area->viewport();
    const QPointF pos = target->rect().center();
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
    QCoreApplication::processEvents();
  }

  // The enter event comes through the window system's queue, which a loaded machine may
  // not have delivered after one pass of the event loop.
  // The pointer moved onto the widget's middle. The offscreen platform hands a cursor move
  // to the first shown window that holds the point, not the topmost, so while an earlier
  // window (a tooltip still up on a slow run) holds it the move lands there: the tooltip
  // goes before each try, and a failure names the window that took the pointer.
  static void hover(QWidget* w) {
    QPointer<QWidget> guard(w);
    for (int attempt = 0; attempt < 6 && guard && !guard->underMouse(); ++attempt) {
      QToolTip::hideText();
      QTest::mouseMove(guard, QPoint(guard->width() / 2 + attempt % 2, guard->height() / 2));
      waitUntil([&] { return !guard || guard->underMouse(); }, 1000);
    }
    if (guard && !guard->underMouse()) {
      // What the pointer met, for a failure on a slow run: the windows holding the point in
      // the order the platform asks them, and the widget there.
      const QPoint middle = guard->mapToGlobal(guard->rect().center());
      std::string seen;
      for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isExposed() && window->geometry().contains(middle))
          seen += " [" + window->objectName().toStdString() + (window == guard->window()->windowHandle() ? ", its own" : "") + "]";
      QWidget* there = QApplication::widgetAt(middle);
      ADD_FAILURE() << "no enter at " << middle.x() << "," << middle.y() << "; enabled " << guard->isEnabled()
                    << ", cursor at " << QCursor::pos().x() << "," << QCursor::pos().y() << "; windows there:" << seen
                    << "; widget there: " << (there ? there->objectName().toStdString() + " " + there->metaObject()->className() : "none");
    }
  }

  // A right click through the window system, which turns the press into the context
  // menu request as a mouse does.
  static void rightClick(QWidget* w, QPoint at = QPoint(8, 8)) {
    QWindow* window = w->window()->windowHandle();
    const QPoint pos = window->mapFromGlobal(w->mapToGlobal(at));
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, pos);
    QCoreApplication::processEvents();
  }

  static QMenu* popup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

  // Shows a courier dialog 300 px high and turns the wheel once over its list; the list's
  // scroll area, or none when it cannot scroll.
  static QScrollArea* showScrolled(QDialog& dialog, int width) {
    dialog.resize(width, 300);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // At the screen's top: the day's couriers can make the dialog taller than the screen,
    // and a row below the screen's edge gets no pointer.
    dialog.move(dialog.screen()->availableGeometry().topLeft());
    QCoreApplication::processEvents();
    auto* scroll = dialog.findChild<QScrollArea*>();
    QCoreApplication::processEvents();
    if (!scroll || scroll->verticalScrollBar()->maximum() <= 0) return nullptr;
    wheel(scroll, 1);
    return scroll->verticalScrollBar()->value() > 0 ? scroll : nullptr;
  }

  // The first of the lines wholly in the scroll area's view, with its middle on the screen.
  static QPushButton* wholeInView(QScrollArea* scroll, const QList<QPushButton*>& lines) {
    const QRect screen = scroll->screen()->geometry();
    for (QPushButton* l : lines) {
      const QPoint top = l->mapTo(scroll->viewport(), QPoint(0, 0));
      if (top.y() >= 0 && top.y() + l->height() <= scroll->viewport()->height() &&
          screen.contains(l->mapToGlobal(l->rect().center())))
        return l;
    }
    return nullptr;
  }

  // A left click on the menu entry labelled `label` (a plain entry or the red row).
  static void choose(QMenu* menu, const QString& label) {
    for (QAction* a : menu->actions()) {
      if (a->text() != label) continue;
      if (auto* danger = menu->findChild<QLabel*>(QStringLiteral("order-menu-danger-row")); danger && danger->text() == label) {
        QTest::mouseClick(danger, Qt::LeftButton, Qt::NoModifier, danger->rect().center());
      } else {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
      }
      QCoreApplication::processEvents();
      return;
    }
    ADD_FAILURE() << "no menu entry " << label.toStdString();
  }

  template <class T>
  static T* shownDialog(const QString& name = QString()) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (name.isEmpty() || t->objectName() == name)) return t;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible())
        if (auto* t = w->findChild<T*>(name.isEmpty() ? QString() : name); t && t->isVisible()) return t;
    return nullptr;
  }

  // The restaurant (of the centre) with the most active orders, and how many.
  std::pair<json::object, int> busiestRestaurant() {
    QHash<QString, int> counts;
    for (const auto* o : ws->activeOrders()) ++counts[text(*o, "restaurantId")];
    json::object best;
    int most = -1;
    for (const auto& r : ws->restaurants())
      if (counts.value(text(r, "id")) > most) {
        most = counts.value(text(r, "id"));
        best = r;
      }
    return {best, most};
  }

  // The courier with the most active orders that a command may move.
  json::object busiestCourier() {
    QHash<QString, int> counts;
    for (const auto* o : ws->activeOrders())
      if (order_sheet::courierChangeAllowed(*o) || order_sheet::unassignAvailable(*o))
        ++counts[text(*o, "activeCourierId")];
    json::object best;
    int most = 0;
    for (const auto& c : ws->couriers())
      if (counts.value(text(c, "id")) > most) {
        most = counts.value(text(c, "id"));
        best = c;
      }
    return best;
  }

  QSet<QString> pinned_;
  QString fed_;  // the order each turn changes
  int turns_ = 0;
  std::unique_ptr<QWidget> window_;
};

// The orders page: right click a row, wait through the day, then "İptal et" asks the
// question (the crash this guards against came from the menu running on the row's stack
// while a refresh deleted the row). A row whose order leaves the list takes its open menu
// with it.
TEST_F(RowsThroughRefreshes, OrderListKeepsItsRowsMenuHoverAndScroll) {
  OrdersView* page = busierTabPage(QSize(760, 330));
  OrderListView* list = page->list();
  ASSERT_TRUE(waitUntil([&] { return list->builtRows() > 0; }));
  ASSERT_GE(list->rows().size(), 3u) << "the tab needs rows to scroll";
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0);

  wheel(list, 1);
  const int scrolled = list->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  // The first cancellable row whose top is in view.
  OrderRow* row = nullptr;
  for (const SheetRow& r : list->rows())
    if (OrderRow* w = list->rowWidget(r.id()); w && w->y() >= 0 && w->spec().onCancel) {
      row = w;
      break;
    }
  ASSERT_TRUE(row);
  QPointer<OrderRow> kept(row);
  const QString id = row->orderId();
  fed_ = id;
  hover(row);
  ASSERT_TRUE(row->hovered());
  ASSERT_TRUE(row->findChild<QToolButton*>(QStringLiteral("order-cancel-") + id)->isVisible());
  for (int i = 0; i < kTurns / 2; ++i) turn();
  ASSERT_TRUE(kept) << "the row was deleted by a refresh";
  EXPECT_EQ(list->rowWidget(id), row);
  EXPECT_TRUE(row->hovered());
  EXPECT_TRUE(row->findChild<QToolButton*>(QStringLiteral("order-cancel-") + id)->isVisible())
      << "the hover buttons stay while the pointer rests on the row";
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);

  rightClick(row);
  QPointer<QMenu> menu = popup();
  ASSERT_TRUE(menu) << "a right click opens the row's menu";
  EXPECT_EQ(menu, row->openMenu());
  for (int i = 0; i < kTurns / 2; ++i) turn();
  ASSERT_TRUE(kept);
  ASSERT_TRUE(menu && menu->isVisible()) << "the menu stays open through the day";
  EXPECT_EQ(popup(), menu.data());
  EXPECT_EQ(list->rowWidget(id), row);
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);

  // The red entry still runs, after the menu closed: the question comes.
  choose(menu, QStringLiteral("İptal et"));
  QDialog* question = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (question = shownDialog<QDialog>()) != nullptr; }));
  EXPECT_EQ(question->windowTitle(), QStringLiteral("Siparişi İptal Et"));
  question->reject();
  QCoreApplication::processEvents();
  EXPECT_TRUE(posts("/cancel").empty()) << "declining sends nothing";

  // The order leaves the list while its menu is open: the menu goes with the row.
  rightClick(row);
  menu = popup();
  ASSERT_TRUE(menu);
  patch("orders", id, {{"status", "CANCELLED"}, {"cancelledAt", "2026-03-10T09:00:00Z"}});
  refresh();
  ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }));
  EXPECT_EQ(list->rowWidget(id), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The orders page's selection holds only rows the tab shows: a selected order that a
// refresh moves to another tab (here picked up, so on its way) leaves the selection with
// its row, and the action bar follows: it acts on the order left, then hides.
TEST_F(RowsThroughRefreshes, ActionBarDropsOrdersThatLeaveTheTab) {
  OrdersView* page = busierTabPage(QSize(760, 600));
  OrderListView* list = page->list();
  ASSERT_TRUE(waitUntil([&] { return list->builtRows() > 1; }));
  // Two shown rows that the bar has a command for together.
  QStringList picked;
  const SheetRow* first = nullptr;
  for (const SheetRow& r : list->rows()) {
    OrderRow* w = list->rowWidget(r.id());
    if (!w || !w->isVisible()) continue;
    if (!first) {
      first = &r;
      continue;
    }
    const SelectionActions a = order_sheet::selectionActions({first->order, r.order});
    if (a.assign || a.change || a.unassign) {
      picked = QStringList{first->id(), r.id()};
      break;
    }
  }
  ASSERT_EQ(picked.size(), 2);
  for (const QString& id : picked) QTest::mouseClick(list->rowWidget(id), Qt::LeftButton, {}, QPoint(4, 4));
  QCoreApplication::processEvents();
  ASSERT_EQ(panel->selectedIds(), picked);
  OrderActionBar* bar = page->actionBar();
  ASSERT_TRUE(bar->isVisible());
  const QStringList both = bar->buttonLabels();
  ASSERT_FALSE(both.isEmpty());

  // A turn of the day that leaves both on the tab keeps the selection.
  turn();
  EXPECT_EQ(panel->selectedIds(), picked);

  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  const auto pickUp = [&](const QString& id) {
    patch("orders", id, {{"status", "PICKED_UP"}, {"pickedUpAt", now.toStdString()}});
    refresh();
    QCoreApplication::processEvents();
  };
  pickUp(picked[0]);
  ASSERT_TRUE(panel->sheetOrder(picked[0]));
  ASSERT_EQ(order_sheet::sheetTabOf(*panel->sheetOrder(picked[0])), SheetTab::onTheWay)
      << "the order is still on the sheet, on another tab";
  EXPECT_EQ(list->rowWidget(picked[0]), nullptr);
  EXPECT_EQ(panel->selectedIds(), QStringList{picked[1]});
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->buttonLabels(), both) << "the bar acts on the order still shown";
  EXPECT_TRUE(list->rowWidget(picked[1])->spec().selected);

  pickUp(picked[1]);
  EXPECT_TRUE(panel->selectedIds().isEmpty());
  EXPECT_TRUE(bar->buttonLabels().isEmpty());
  EXPECT_FALSE(bar->isVisible()) << "no selection, no message: the bar hides";
}

// Behind another page the orders page follows no change of the panel; shown again, it
// shows where the orders are now.
TEST_F(RowsThroughRefreshes, AHiddenOrdersPageFollowsTheDayWhenShownAgain) {
  OrdersView* page = busierTabPage(QSize(760, 600));
  OrderListView* list = page->list();
  ASSERT_TRUE(waitUntil([&] { return list->builtRows() > 1; }));
  const QString moved = list->rows().front().id();
  page->hide();
  QCoreApplication::processEvents();
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  patch("orders", moved, {{"status", "PICKED_UP"}, {"pickedUpAt", now.toStdString()}});
  refresh();
  QCoreApplication::processEvents();
  ASSERT_TRUE(panel->sheetOrder(moved));
  ASSERT_EQ(order_sheet::sheetTabOf(*panel->sheetOrder(moved)), SheetTab::onTheWay);
  auto listed = [&] {
    return std::any_of(list->rows().cbegin(), list->rows().cend(), [&](const SheetRow& r) { return r.id() == moved; });
  };
  EXPECT_TRUE(listed()) << "the hidden page followed the refresh";
  page->show();
  ASSERT_TRUE(waitUntil([&] { return !listed(); })) << "shown again, the page shows the order on its new tab";
}

// The page's search reads each order as the last refresh read it, whether the order itself
// changed or only the name of its restaurant: a text kept from an earlier refresh serves
// only while the order and the names it was made with read the same.
TEST_F(RowsThroughRefreshes, TheOrdersPagesSearchReadsTheOrdersAsTheyAreNow) {
  OrdersView* page = busierTabPage(QSize(760, 600));
  OrderListView* list = page->list();
  ASSERT_TRUE(waitUntil([&] { return list->builtRows() > 1; }));
  const QString id = list->rows().front().id();
  const boost::json::object* record = ws->order(id);
  ASSERT_TRUE(record);
  const QString restaurantId = text(*record, "restaurantId");
  boost::json::object dropoff = data::member(*record, "dropoff").is_object()
                                    ? data::member(*record, "dropoff").as_object()
                                    : boost::json::object{};
  auto* search = page->findChild<QLineEdit*>(QStringLiteral("orders-search"));
  ASSERT_TRUE(search);
  auto listed = [&] {
    return std::any_of(list->rows().cbegin(), list->rows().cend(), [&](const SheetRow& r) { return r.id() == id; });
  };
  auto searchFor = [&](const QString& query) {
    // (typed as one edit: the test's key clicks take no letters outside ASCII)
    search->setText(query);
    QCoreApplication::processEvents();
  };
  // every order's text made once: a search that lists none
  searchFor(QStringLiteral("Zeytin Dalı Sofrası"));
  ASSERT_FALSE(listed());
  searchFor(QStringLiteral("Leylak Çıkmazı"));
  ASSERT_FALSE(listed());

  // the restaurant renamed, the order as it was
  patch("restaurants", restaurantId, {{"name", "Zeytin Dalı Sofrası"}});
  turn();
  searchFor(QStringLiteral("Zeytin Dalı Sofrası"));
  EXPECT_TRUE(waitUntil(listed)) << "found by its restaurant's new name";
  searchFor(QStringLiteral("Leylak Çıkmazı"));
  EXPECT_TRUE(waitUntil([&] { return !listed(); }));

  // the order's own address changed
  dropoff["fullText"] = "Leylak Çıkmazı No 4, Moda";
  patch("orders", id, {{"dropoff", dropoff}});
  turn();
  searchFor(QStringLiteral("Leylak Çıkmazı"));
  EXPECT_TRUE(waitUntil(listed)) << "found by its new address";
  // and the texts of the orders that read as before still serve
  searchFor(QStringLiteral("Zeytin Dalı Sofrası"));
  EXPECT_TRUE(waitUntil(listed));
  searchFor(QStringLiteral("Kurt Kanunu Sokağı"));
  EXPECT_TRUE(waitUntil([&] { return !listed(); }));
}

// The dispatch panel in courier focus: the "⋯" commands of a package stay open through
// the day, and "Kuryeyi değiştir" still opens the picker.
TEST_F(RowsThroughRefreshes, DispatchPanelKeepsItsRowsAndCommandsMenu) {
  const json::object courier = busiestCourier();
  ASSERT_FALSE(courier.empty()) << "no courier carries a package a command may move";
  QHash<QString, QString> drafts;
  ShellNavigator navigator(dc->workspace(), ShellNavigator::OrderAction());
  auto* panelView = new DispatchPanel(*dc, {}, drafts, navigator, {});
  window(panelView, QSize(440, 520));
  dc->selectCourier(courier);
  panelView->selectTab(0);
  OrderListView* list = panelView->list();
  ASSERT_TRUE(waitUntil([&] { return list->builtRows() > 0; }));
  OrderRow* row = nullptr;
  for (const SheetRow& r : list->rows())
    if (OrderRow* w = list->rowWidget(r.id()); w && !w->spec().commands.empty()) {
      row = w;
      break;
    }
  ASSERT_TRUE(row);
  QPointer<OrderRow> kept(row);
  const QString id = row->orderId();
  fed_ = id;
  if (list->verticalScrollBar()->maximum() > 0) wheel(list, 1);
  const int scrolled = list->verticalScrollBar()->value();
  hover(row);
  ASSERT_TRUE(row->hovered());
  for (int i = 0; i < kTurns / 2; ++i) turn();
  ASSERT_TRUE(kept) << "the row was deleted by a refresh";
  EXPECT_TRUE(row->hovered()) << "the row under the pointer stays hovered";
  auto* more = row->findChild<QToolButton*>(QStringLiteral("order-commands-") + id);
  ASSERT_TRUE(more && more->isVisible());
  QTest::mouseClick(more, Qt::LeftButton, Qt::NoModifier, more->rect().center());
  QCoreApplication::processEvents();
  QPointer<QMenu> menu = popup();
  ASSERT_TRUE(menu) << "the ⋯ button opens the package's commands";
  QStringList labels;
  for (QAction* a : menu->actions()) labels << a->text();
  EXPECT_TRUE(labels.contains(QStringLiteral("Kuryeyi değiştir")) || labels.contains(QStringLiteral("Kuryeden al")));

  for (int i = 0; i < kTurns / 2; ++i) turn();
  ASSERT_TRUE(kept) << "the row was deleted by a refresh";
  ASSERT_TRUE(menu && menu->isVisible()) << "the commands stay open through the day";
  EXPECT_EQ(list->rowWidget(id), row);
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);

  if (labels.contains(QStringLiteral("Kuryeyi değiştir"))) {
    choose(menu, QStringLiteral("Kuryeyi değiştir"));
    CourierPickerDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = shownDialog<CourierPickerDialog>()) != nullptr; }));
    picker->reject();
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(posts("/reassign").empty());
}

// The order picker: a choice made with the mouse in the middle of a scrolled list keeps
// the scroll and the lines (it used to jump to the end), through the day as well.
TEST_F(RowsThroughRefreshes, CourierPickerKeepsItsLinesAndScroll) {
  // A waiting order to give, or else an assigned one to give to another courier.
  auto orders = waitingOrders(1);
  const bool change = orders.empty();
  if (change)
    for (const auto* o : ws->activeOrders())
      if (order_sheet::courierChangeAllowed(*o)) {
        orders.push_back(*o);
        break;
      }
  ASSERT_EQ(orders.size(), 1u);
  CourierPickerDialog picker(*panel, {orders[0]}, change);
  const QStringList ids = picker.courierIds();
  ASSERT_GE(ids.size(), 6) << "the picker needs couriers to scroll";
  QScrollArea* scroll = showScrolled(picker, 440);
  ASSERT_TRUE(scroll);
  const int scrolled = scroll->verticalScrollBar()->value();
  QList<QPushButton*> lines;
  for (const QString& id : ids) lines << picker.line(id);
  QPushButton* line = wholeInView(scroll, lines);
  ASSERT_TRUE(line);
  QPointer<QPushButton> kept(line);
  const QString chosenId = line->objectName().mid(QStringLiteral("picker-courier-").size());
  hover(line);
  ASSERT_TRUE(line->underMouse());
  QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(30, line->height() / 2));
  ASSERT_TRUE(picker.chosen().has_value());
  EXPECT_EQ(text(*picker.chosen(), "id"), chosenId);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << "a choice keeps the scroll";
  ASSERT_TRUE(kept) << "a choice keeps the lines";
  EXPECT_TRUE(line->underMouse());

  for (int i = 0; i < kTurns; ++i) turn();
  ASSERT_TRUE(kept);
  EXPECT_EQ(picker.line(chosenId), line);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  EXPECT_TRUE(picker.primaryButton()->isEnabled());
  // The second tap clears the choice, in place.
  QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(30, line->height() / 2));
  EXPECT_FALSE(picker.chosen().has_value());
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(picker.line(chosenId), line);
}

// The dispatch panel's chooser follows the controller on every turn of the day without
// losing its scroll, its rows or the row under the pointer; a click still chooses.
TEST_F(RowsThroughRefreshes, CourierChooserFollowsTheDayInPlace) {
  const auto [restaurant, count] = busiestRestaurant();
  ASSERT_GT(count, 0);
  dc->selectRestaurant(restaurant);
  CourierChooserDialog chooser(*dc);
  const QStringList ids = chooser.courierIds();
  ASSERT_GE(ids.size(), 5) << "the chooser needs couriers to scroll";
  QScrollArea* scroll = showScrolled(chooser, 470);
  ASSERT_TRUE(scroll);
  const int scrolled = scroll->verticalScrollBar()->value();
  QHash<QString, QPointer<QPushButton>> rows;
  QList<QPushButton*> shown;
  for (const QString& id : ids) {
    rows.insert(id, chooser.row(id));
    shown << chooser.row(id);
  }
  QPushButton* under = wholeInView(scroll, shown);
  ASSERT_TRUE(under);
  hover(under);
  ASSERT_TRUE(under->underMouse());

  for (int i = 0; i < kTurns; ++i) turn();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  for (const QString& id : chooser.courierIds())
    if (rows.contains(id)) EXPECT_EQ(chooser.row(id), rows.value(id).data()) << id.toStdString();
  ASSERT_TRUE(rows.value(under->objectName().mid(QStringLiteral("choose-courier-").size())));
  EXPECT_TRUE(under->underMouse());

  const QString id = under->objectName().mid(QStringLiteral("choose-courier-").size());
  QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
  ASSERT_TRUE(chooser.chosen().has_value());
  EXPECT_EQ(text(*chooser.chosen(), "id"), id);
}

// A restaurant's detail: the menu of an active package stays open, and the history
// filter, the summary's period and the scroll stay through the day, a refresh ("Yenile")
// and a save; the header and the "Açık" count follow the Workspace.
TEST_F(RowsThroughRefreshes, RestaurantDetailFollowsTheWorkspaceInPlace) {
  const auto [restaurant, count] = busiestRestaurant();
  ASSERT_GT(count, 0);
  const QString restaurantId = text(restaurant, "id");
  auto* detail = new AccountDetail(*ws, navigator(), restaurant);
  window(detail, QSize(600, 520));
  ASSERT_TRUE(waitUntil([&] { return detail->body()->hasData() && detail->history(); }));
  auto* scroll = detail->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  QCoreApplication::processEvents();
  QPointer<RestaurantOrderHistory> history(detail->history());
  QPointer<RestaurantPeriodSummary> summary(detail->summary());
  history->setDate(HistoryDate::last7);
  summary->choose(HistoryDate::yesterday);
  // The period's figures come in (with their money rows) before the scroll is taken.
  ASSERT_TRUE(waitUntil([&] { return !summary->shown(QStringLiteral("Kapıda nakit")).isEmpty(); }));

  // An active package's row, scrolled into view and hovered, then its menu.
  OrderRow* row = nullptr;
  for (const auto* o : ws->activeOrders())
    if (text(*o, "restaurantId") == restaurantId && (row = detail->activeRow(text(*o, "id")))) break;
  ASSERT_TRUE(row);
  QPointer<OrderRow> kept(row);
  const QString id = row->orderId();
  fed_ = id;
  scroll->ensureWidgetVisible(row, 0, 0);
  QCoreApplication::processEvents();
  const int scrolled = scroll->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  // Turns of the day with a refresh ("Yenile") and a save among them.
  const auto turns = [&] {
    for (int i = 0; i < kTurns / 2; ++i) {
      turn();
      if (i % 10 == 4) detail->refreshAll();
      if (i % 10 == 9) detail->saved(json::object{{"id", restaurantId.toStdString()}, {"updatedAt", "2030-01-01T00:00:00Z"}});
    }
    ASSERT_TRUE(waitUntil([&] { return detail->body()->hasData(); }));
  };
  hover(row);
  ASSERT_TRUE(row->hovered());
  ASSERT_NO_FATAL_FAILURE(turns());
  ASSERT_TRUE(kept) << "the row was deleted by a refresh";
  EXPECT_TRUE(row->hovered()) << "the row under the pointer stays hovered";
  rightClick(row);
  QPointer<QMenu> menu = popup();
  ASSERT_TRUE(menu);
  ASSERT_NO_FATAL_FAILURE(turns());
  ASSERT_TRUE(kept) << "the row was deleted by a refresh";
  ASSERT_TRUE(menu && menu->isVisible()) << "the menu stays open through loads and saves";
  EXPECT_EQ(detail->activeRow(id), row);
  ASSERT_TRUE(history && summary) << "the views are kept";
  EXPECT_EQ(history->date(), HistoryDate::last7);
  EXPECT_EQ(summary->period(), HistoryDate::yesterday);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);

  // The open count follows the Workspace: the package leaves, its row and menu go, the
  // counts drop.
  patch("orders", id, {{"status", "DELIVERED"}, {"deliveredAt", "2026-03-10T09:00:00Z"}});
  refresh();
  ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }));
  EXPECT_EQ(detail->activeRow(id), nullptr);
  int open = 0;
  for (const auto* o : ws->activeOrders())
    if (text(*o, "restaurantId") == restaurantId) ++open;
  EXPECT_EQ(summary->shown(QStringLiteral("Açık")), QString::number(open));
}

// A courier's detail: a package row's menu stays open and the work settings stay the
// same view through the day and the detail's own refreshes.
TEST_F(RowsThroughRefreshes, CourierDetailKeepsItsPackageRowsAndSettings) {
  const json::object courier = busiestCourier();
  ASSERT_FALSE(courier.empty());
  auto* detail = new CourierDetail(*ws, navigator(), courier);
  window(detail, QSize(560, 420));
  ASSERT_TRUE(waitUntil([&] { return !detail->packageIds().isEmpty(); }));
  auto* scroll = detail->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  const QString id = detail->packageIds().front();
  auto* row = detail->findChild<OrderRow*>(QStringLiteral("courier-order-") + id);
  ASSERT_TRUE(row);
  QPointer<OrderRow> kept(row);
  QPointer<CourierWorkSettings> work(detail->workSettings());
  fed_ = id;
  wheel(scroll, 1);
  scroll->ensureWidgetVisible(row, 0, 0);
  QCoreApplication::processEvents();
  const int scrolled = scroll->verticalScrollBar()->value();
  const auto turns = [&] {
    for (int i = 0; i < kTurns / 2; ++i) {
      turn();
      if (i % 10 == 4) detail->refresh();
    }
  };
  hover(row);
  ASSERT_TRUE(row->hovered());
  turns();
  ASSERT_TRUE(kept) << "the row was deleted by a refresh";
  EXPECT_TRUE(row->hovered()) << "the row under the pointer stays hovered";
  rightClick(row);
  QPointer<QMenu> menu = popup();
  ASSERT_TRUE(menu);
  turns();
  ASSERT_TRUE(kept) << "the row was deleted by a refresh";
  ASSERT_TRUE(menu && menu->isVisible());
  EXPECT_EQ(detail->findChild<OrderRow*>(QStringLiteral("courier-order-") + id), row);
  EXPECT_TRUE(work && work == detail->workSettings()) << "a refresh reads the settings into the same view";
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);

  choose(menu, QStringLiteral("Sipariş detayı"));
  ASSERT_TRUE(waitUntil([&] { return shownDialog<QDialog>(QStringLiteral("courier-order-dialog")) != nullptr; }));
}

}  // namespace
