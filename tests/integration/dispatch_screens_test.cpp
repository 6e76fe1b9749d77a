// The orders page, the courier picker, the dispatch panel and the courier chooser against
// the running stand-in, written as pictures to the test output folder for a visual check:
// an assignment through the picker moves the row from "Bekleyen" to "Atanan", and a
// courier opened in dispatch takes two packages in one bundle.

#include "core/data.h"
#include "features/livemap/dispatch_panel.h"
#include "shell/shell_navigator.h"
#include "features/orders/courier_picker_dialog.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list_view.h"
#include "features/orders/orders_view.h"
#include "kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>
#include "support/press_check.h"
#include "support/orders_live_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

using velmora::test::waitUntil;

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// The suite from OrdersLiveSuite brings the workspace, the order panel and the dispatch
// controller. This class adds the theme and the helpers for pictures. Each test builds its own
// window around a view, drives it or the controller, and saves a picture at the steps worth
// seeing.
class DispatchScreens : public velmora::test::OrdersLiveSuite {
 protected:
  DispatchScreens() : OrdersLiveSuite(true) {}
  void SetUp() override {
    OrdersLiveSuite::SetUp();
    // A fatal assertion returns only from the function it stands in, so a failed base setup has to
    // be noticed here before the theme is applied.
    if (HasFatalFailure()) return;
    theme::applyDesktopTheme(*qApp);
  }

  // Creates the folder on each call. mkpath also succeeds when the folder exists, so pictures can
  // be saved in any order and from any test.
  static QString output(const QString& name) {
    QDir().mkpath(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
    return QStringLiteral(VELMORA_TEST_OUTPUT_DIR) + QLatin1Char('/') + name;
  }
  static void shoot(QWidget* w, const QString& name) {
    // Several rounds, because handling one event can post others: a layout request may lead to a
    // resize and then a repaint. A single round could catch the widget half laid out. grab() then
    // renders the widget itself, so windows lying over it don't show in the picture.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(output(name)));
  }
  // Finds a dialog that its opener does not hand back to the test. Hidden windows of the same type
  // are passed over, and null means none is up yet, so callers poll it inside waitUntil.
  template <class T>
  static T* topLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
  }
};

}  // namespace

TEST_F(DispatchScreens, OrdersPageAndPicker) {
  auto orders = waitingOrders(1);
  ASSERT_EQ(orders.size(), 1u);
  const QString id = text(orders[0], "id");
  patch("orders", id, {{"collectionMethod", "NONE"}});
  refresh();
  QWidget window;
  window.resize(1100, 760);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* page = new OrdersView(*ws, *panel, {}, {}, &window);
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->list()->builtRows() > 0; }));
  shoot(&window, QStringLiteral("orders_page.png"));
  const int waitingBefore = panel->tabCounts()[SheetTab::waiting];
  const int assignedBefore = panel->tabCounts()[SheetTab::assigned];

  panel->select({id});
  ASSERT_NE(page->actionBar()->button("assign"), nullptr);
  ASSERT_TRUE(userClick(page->actionBar()->button("assign")));
  CourierPickerDialog* picker = nullptr;
  // The assignment inside the condition keeps the pointer of the poll that succeeded, so the
  // picker is ready for use after the wait.
  ASSERT_TRUE(waitUntil([&] { return (picker = topLevel<CourierPickerDialog>()) != nullptr; }));
  ASSERT_TRUE(picker->courierIds().contains("cur_001"));
  picker->choose("cur_001");
  shoot(picker, QStringLiteral("courier_picker.png"));
  ASSERT_TRUE(userClick(picker->primaryButton()));
  // Waits for both the courier on the order's record and the end of the panel's own work, so that
  // the refresh below does not run into an assignment still under way.
  ASSERT_TRUE(waitUntil([&] { return !text(stored(id), "activeCourierId").isEmpty() && !panel->busy(); }));
  refresh();
  ASSERT_TRUE(waitUntil([&] { return panel->tabCounts()[SheetTab::assigned] == assignedBefore + 1; }));
  EXPECT_EQ(panel->tabCounts()[SheetTab::waiting], waitingBefore - 1);
  panel->showTab(SheetTab::assigned);
  shoot(&window, QStringLiteral("orders_page_assigned.png"));
}

TEST_F(DispatchScreens, DispatchPanelFacesAndChooser) {
  auto orders = waitingOrders(2);
  ASSERT_EQ(orders.size(), 2u);
  for (const auto& o : orders) patch("orders", text(o, "id"), {{"collectionMethod", "NONE"}});
  refresh();
  QHash<QString, QString> drafts;
  QWidget window;
  window.resize(440, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  ShellNavigator navigator(dc->workspace(), ShellNavigator::OrderAction());
  auto* panelView = new DispatchPanel(*dc, {}, drafts, navigator, {}, &window);
  layout->addWidget(panelView);
  window.show();

  // A courier opened in dispatch (as from the palette) takes two packages in one bundle.
  dc->selectCourier(courier("cur_001"));
  panelView->selectTab(1);
  dc->toggle(*live(text(orders[0], "id")));
  dc->toggle(*live(text(orders[1], "id")));
  ASSERT_EQ(dc->selectedIds().size(), 2);
  // The result is dropped on purpose: the fits only make the picture fuller. If none come within 3
  // seconds the test goes on, since the assignment does not depend on them.
  waitUntil([&] { return !dc->fits().isEmpty(); }, 3000);
  shoot(&window, QStringLiteral("dispatch_courier.png"));
  panelView->run(DispatchAction::assign);
  ASSERT_TRUE(waitUntil([&] { return !posts("/orders/bundle-force-assign").empty() && !dc->busy(); }));
  EXPECT_EQ(posts("/orders/bundle-force-assign").size(), 1u);
  // The slash keeps this filter apart from the bundle path, where "force-assign" follows a hyphen.
  // Two separate assignments in place of one bundle would show up here.
  EXPECT_TRUE(posts("/force-assign").empty());
  EXPECT_EQ(dc->error(), QString());

  // The restaurant face with its suggestions, then the chooser.
  dc->close();
  auto more = waitingOrders(1);
  ASSERT_EQ(more.size(), 1u);
  const QString restaurantId = text(more[0], "restaurantId");
  // If no restaurant matches, nothing is selected and the focus check below stops the test.
  for (const auto& r : ws->restaurants())
    if (text(r, "id") == restaurantId) dc->selectRestaurant(r);
  ASSERT_EQ(dc->focus(), DispatchFocus::restaurant);
  dc->toggle(*live(text(more[0], "id")));
  waitUntil([&] { return dc->ranking().has_value(); }, 3000);
  shoot(&window, QStringLiteral("dispatch_restaurant.png"));
  panelView->chooseCourier();
  CourierChooserDialog* chooser = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (chooser = topLevel<CourierChooserDialog>()) != nullptr; }));
  EXPECT_FALSE(chooser->courierIds().isEmpty());
  shoot(chooser, QStringLiteral("dispatch_choose_courier.png"));
  // Closes the chooser without a choice, so no assignment is started and the dialog is not left
  // open when the window goes.
  chooser->reject();
}
