/*
 * Drives the command palette through a whole shell, from the Ctrl+K press to the screen or order
 * that a chosen row opens. A test fills the fixture's restaurants, couriers and orders, starts the
 * shell, opens the palette and reads back its groups, rows, selection or pixels. Records pushed
 * before the start are there for the first search; those changed later need a workspace refresh
 * and settle() before a query can find them. Group and row titles are compared as the Turkish text
 * on screen, so a changed label breaks these tests as surely as changed search behaviour does.
 */
#include "shell_fixture.h"

#include "core/data.h"
#include "features/dispatch/dispatch_controller.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "kit/theme.h"
#include "shell/command_palette.h"
#include "support/fit_check.h"
#include "support/press_check.h"
#include "support/ratio_rerun.h"
#include "support/scrim_check.h"

namespace {

class Palette : public ShellFixture {
 protected:
  // Goes through the shortcut and then asks the shell which palette is open, so a null result
  // means the key press opened nothing.
  CommandPalette* open() {
    ctrl(Qt::Key_K);
    return shell->openPalette();
  }
  // Keeps the order of the items, so comparing the result with a list checks the ranking as well
  // as the content.
  static QStringList titles(const PaletteGroup& g) {
    QStringList out;
    for (const auto& i : g.items) out << i.title;
    return out;
  }
  // Points into the vector it is given and is null when no group has that title. Called on a
  // temporary such as p->groups(), the pointer is good only until the end of that full expression;
  // to use it longer, keep the vector in a local first.
  static const PaletteGroup* group(const std::vector<PaletteGroup>& groups, const QString& title) {
    for (const auto& g : groups) {
      if (g.title == title) return &g;
    }
    return nullptr;
  }
};

TEST_F(Palette, EmptyQueryListsActionsThenScreens) {
  start();
  CommandPalette* p = open();
  ASSERT_TRUE(p);
  auto groups = p->groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].title, QStringLiteral("Eylemler"));
  EXPECT_EQ(groups[0].items.size(), 7u);
  EXPECT_EQ(groups[1].title, QStringLiteral("Ekranlar"));
  EXPECT_EQ(groups[1].items.size(), 9u);
  // A query of blanks counts as empty: all 7 actions and 9 screens stay listed, which makes the 16
  // rows.
  p->setQuery(QStringLiteral("   "));
  EXPECT_EQ(p->rowCount(), 16);
  ctrl(Qt::Key_K);
  EXPECT_EQ(shell->openPalette(), p) << "a second Ctrl+K opens nothing new";
}

// The start arguments give a staff user in place of the default one, and the screens drop from 9
// to 8. Index 1 is the screens group because the query is still empty and the actions come first.
TEST_F(Palette, WithoutFinanceTheScreensAreEight) {
  start(QStringLiteral("CENTER_STAFF"), "DISPATCHER");
  EXPECT_EQ(open()->groups()[1].items.size(), 8u);
}

TEST_F(Palette, FindsOrdersCouriersAndRestaurantsByFoldedText) {
  // The names are picked for their Turkish letters: Ş, İ, ı and ğ have to be reached by plain s, i
  // and g, and by the capitals of "ISIL" as well.
  restaurants.push_back(restaurant("r1", "Şahin Döner"));
  restaurants.push_back(restaurant("r2", "İskele Balık"));
  couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
  // Written out by hand to leave the availability field off; the last check of this test needs a
  // courier without one.
  couriers.push_back(json::object{{"id", "k2"}, {"centerId", "c1"}, {"fullName", "Kurye Ahmet"}, {"phone", "555"}});
  orders.push_back(order("o1", 12, "r1", "Bağdat Cd. 5, Kadıköy"));
  orders.push_back(order("o2", 13, "r2", "Moda Cd. 9"));
  start();
  CommandPalette* p = open();

  p->setQuery(QStringLiteral("sahin"));
  auto g = p->groups();
  EXPECT_EQ(titles(*group(g, QStringLiteral("Restoranlar"))), QStringList{QStringLiteral("Şahin Döner")});
  // Order o1 holds only the id r1, so finding it by "sahin" means its search text includes the
  // name of its restaurant.
  EXPECT_EQ(group(g, QStringLiteral("Siparişler"))->items.size(), 1u) << "an order of the restaurant";
  EXPECT_EQ(p->shownGroupTitles(), (QStringList{QStringLiteral("Siparişler"), QStringLiteral("Restoranlar")}));

  p->setQuery(QStringLiteral("ISIL"));
  g = p->groups();
  ASSERT_EQ(group(g, QStringLiteral("Kuryeler"))->items.size(), 1u);
  // The phone closes the subtitle, after a separator; what stands before it is left open here.
  EXPECT_EQ(group(g, QStringLiteral("Kuryeler"))->items[0].subtitle.endsWith(QStringLiteral(" · 5301112233")), true);

  p->setQuery(QStringLiteral("iskele"));
  EXPECT_EQ(titles(*group(p->groups(), QStringLiteral("Restoranlar"))), QStringList{QStringLiteral("İskele Balık")});

  p->setQuery(QStringLiteral("bagdat"));
  g = p->groups();
  // Looked up after g was assigned again, since the assignment replaces the vector that earlier
  // pointers led into.
  const auto* ordersGroup = group(g, QStringLiteral("Siparişler"));
  ASSERT_EQ(ordersGroup->items.size(), 1u);
  EXPECT_TRUE(ordersGroup->items[0].subtitle.startsWith(QStringLiteral("Şahin Döner · ")));
  EXPECT_TRUE(ordersGroup->items[0].subtitle.endsWith(QStringLiteral(" · Bağdat Cd. 5, Kadıköy")));

  p->setQuery(QStringLiteral("kurye"));
  g = p->groups();
  // With a query, actions and screens share one group instead of two. "Kuryeler" is then both an
  // entry in this group and the title of the couriers' own group, so the two lookups below must
  // not be mixed up.
  EXPECT_EQ(titles(*group(g, QStringLiteral("Eylemler ve Ekranlar"))),
            (QStringList{QStringLiteral("Kuryeler"), QStringLiteral("Kurye veya restoran davet et"),
                         QStringLiteral("Kurye ile konuşma başlat")}));
  const auto* found = group(g, QStringLiteral("Kuryeler"));
  // Işıl Çelik stays out, as nothing in that record reads "kurye"; the one hit comes from the name
  // "Kurye Ahmet".
  ASSERT_EQ(found->items.size(), 1u);
  EXPECT_EQ(found->items[0].title, QStringLiteral("Kurye Ahmet"));
  EXPECT_TRUE(found->items[0].subtitle.startsWith(data::label(QStringLiteral("OFFLINE")))) << "no availability";
}

TEST_F(Palette, LimitsOrdersToTheFirstTwenty) {
  restaurants.push_back(restaurant("r1", "Pideci"));
  for (int i = 0; i < 30; ++i) {
    // Order i gets number 100 + i and minute 10 + i, so the numbers run from 100 at 08:10 to 129
    // at 08:39. Starting at 10 keeps the minute at two digits. Newest first, the twenty that
    // remain are 129 down to 110.
    orders.push_back(order("o" + std::to_string(i), 100 + i, "r1", "Adres",
                           "2026-03-10T08:" + std::to_string(10 + i) + ":00.000Z"));
  }
  start();
  CommandPalette* p = open();
  p->setQuery(QStringLiteral("pideci"));
  const auto groups = p->groups();
  const auto* g = group(groups, QStringLiteral("Siparişler"));
  ASSERT_EQ(g->items.size(), 20u);
  EXPECT_EQ(g->items[0].title, QStringLiteral("129")) << "newest first, in the workspace's order";
}

TEST_F(Palette, SearchKeysAreBuiltOncePerRefresh) {
  restaurants.push_back(restaurant("r1", "Pideci"));
  start();
  CommandPalette* p = open();
  const int before = shell->paletteIndex().builds();
  for (const char* q : {"p", "pi", "pid", "pide", "pideci"}) p->setQuery(QString::fromLatin1(q));
  // One build is allowed because the index may be made at the first query instead of at opening.
  // The four keystrokes after it must reuse that build.
  EXPECT_LE(shell->paletteIndex().builds(), before + 1);
  const int afterTyping = shell->paletteIndex().builds();
  restaurants.push_back(restaurant("r2", "Pideci İki"));
  shell->workspace().refresh(true);
  settle();
  p->setQuery(QStringLiteral("pideci"));
  // Exactly one more build: fewer would leave "Pideci İki" unfound, more would mean that something
  // other than the refresh triggers a rebuild.
  EXPECT_EQ(shell->paletteIndex().builds(), afterTyping + 1);
  EXPECT_EQ(group(p->groups(), QStringLiteral("Restoranlar"))->items.size(), 2u);
}

// The keys of orders that read as before are kept through a refresh: a changed order, a
// new one and a renamed restaurant's orders are found by what they read now.
TEST_F(Palette, ARefreshFindsOrdersByWhatTheyReadNow) {
  restaurants.push_back(restaurant("r1", "Pideci"));
  restaurants.push_back(restaurant("r2", "Balıkçı"));
  orders.push_back(order("o1", 12, "r1", "Moda Cd. 5"));
  orders.push_back(order("o2", 13, "r2", "Bahariye Cd. 9"));
  start();
  CommandPalette* p = open();
  // Sorted, because this test is about which orders are found and not about their ranking. It
  // dereferences the group, so the palette has to list "Siparişler" among its groups even when a
  // query finds no order.
  auto found = [&](const char* query) {
    p->setQuery(QString::fromUtf8(query));
    QStringList t = titles(*group(p->groups(), QStringLiteral("Siparişler")));
    t.sort();
    return t;
  };
  EXPECT_EQ(found("moda"), QStringList{QStringLiteral("12")});
  // The id and the number stay the same and only the address differs, so a key kept by id alone
  // would go on finding the old street.
  orders[1] = order("o2", 13, "r2", "Moda Cd. 40");
  orders.push_back(order("o3", 14, "r2", "Fenerbahçe Sk. 2"));
  shell->workspace().refresh(true);
  settle();
  EXPECT_EQ(found("moda"), (QStringList{QStringLiteral("12"), QStringLiteral("13")}));
  EXPECT_TRUE(found("bahariye").isEmpty()) << "the old address";
  EXPECT_EQ(found("fenerbahce"), QStringList{QStringLiteral("14")});
  // The order record o1 is untouched here; only its restaurant reads differently. A check for
  // changes that looked at the order alone would keep the old name in its key.
  restaurants[0] = restaurant("r1", "Lahmacuncu");
  shell->workspace().refresh(true);
  settle();
  EXPECT_TRUE(found("pideci").isEmpty()) << "the old name";
  EXPECT_EQ(found("lahmacun"), QStringList{QStringLiteral("12")});
}

TEST_F(Palette, KeysMoveWrapAndRun) {
  start();
  CommandPalette* p = open();
  QLineEdit* field = p->field();
  // Stops before the ş, so the keys typed are plain ASCII and the text still matches both entries.
  QTest::keyClicks(field, QStringLiteral("sipari"));
  settle();
  ASSERT_EQ(p->rowCount(), 2);  // "Siparişler", "Geçmiş Siparişler"
  QTest::keyClick(field, Qt::Key_Down);
  EXPECT_EQ(p->selected(), 1);
  QTest::keyClick(field, Qt::Key_Down);
  EXPECT_EQ(p->selected(), 0) << "wraps";
  QTest::keyClick(field, Qt::Key_Up);
  EXPECT_EQ(p->selected(), 1);
  // The cursor is at the end after typing, so this makes "sipariş" and changes the text without a
  // key event. The selection was on row 1, which makes the return to row 0 visible.
  field->insert(QStringLiteral("ş"));
  EXPECT_EQ(p->selected(), 0) << "typing resets the selection";
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_FALSE(shell->paletteOpen());
  // Return ran row 0, "Siparişler", and that entry leads to screen 1.
  EXPECT_EQ(shell->screen(), 1);
}

// The arrow keys bring the selected row into view when they walk past the card's edge,
// and back to the top when they wrap.
TEST_F(Palette, TheSelectedRowStaysInViewAsTheKeysMove) {
  start();
  CommandPalette* p = open();
  settle();
  auto* scroll = p->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the actions and screens run past the card";
  // Starts at 1 because row 0 is selected when the palette opens; each press moves on by one, so i
  // is both the number of presses and the expected row.
  for (int i = 1; i < p->rowCount(); ++i) {
    QTest::keyClick(p->field(), Qt::Key_Down);
    ASSERT_EQ(p->selected(), i);
    EXPECT_TRUE(velmora::test::onTopAtCentre(p->rowWidget(i))) << "row " << i << " shows";
  }
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
  QTest::keyClick(p->field(), Qt::Key_Down);
  ASSERT_EQ(p->selected(), 0) << "wraps";
  EXPECT_TRUE(velmora::test::onTopAtCentre(p->rowWidget(0)));
  // Up from row 0 wraps to the last row, the longest jump the list can make, and that row must be
  // scrolled into view too.
  QTest::keyClick(p->field(), Qt::Key_Up);
  EXPECT_TRUE(velmora::test::onTopAtCentre(p->rowWidget(p->rowCount() - 1)));
}

// With nothing found the palette says so under a crossed-out search lens: a line runs
// through the lens's middle, which the plain search icon leaves empty.
TEST_F(Palette, EnterWithNoResultsDoesNothing) {
  // The pixels below are compared with theme colours, so the theme has to be applied before the
  // shell is built.
  theme::applyDesktopTheme(*qApp);
  start();
  CommandPalette* p = open();
  QTest::keyClicks(p->field(), QStringLiteral("zzzz"));
  settle();
  EXPECT_TRUE(p->showsEmptyState());
  auto* empty = p->findChild<QWidget*>(QStringLiteral("command-palette-empty"));
  ASSERT_TRUE(empty && empty->isVisible());
  QWidget* iconBox = nullptr;  // the 44 px tile the empty state draws its icon in
  for (QWidget* w : empty->findChildren<QWidget*>())
    if (w->size() == QSize(44, 44) && w->isVisible()) iconBox = w;
  ASSERT_TRUE(iconBox);
  const QImage shown = velmora::test::widgetPixels(p);
  const QPoint at = iconBox->mapTo(p, QPoint(0, 0));
  // The 20 px icon sits 12 px in; the lens's middle is at 11/24 of it.
  const QColor ground = shown.pixelColor(at + QPoint(5, 22));
  // 11/24 of 20 px is about 9.2, and with the 12 px margin that gives 21 on both axes. The ground
  // sample at x = 5 lies left of the icon, which starts at x = 12.
  const QColor middle = shown.pixelColor(at + QPoint(21, 21));
  EXPECT_EQ(ground.name().toStdString(), theme::color(theme::fieldFill).name().toStdString());
  // Compares grey levels from 0 to 255 and asks for a gap of more than 40, so soft edges or a
  // slight tint do not pass for the line.
  EXPECT_LT(qGray(middle.rgb()), qGray(ground.rgb()) - 40) << "ink in the lens: " << middle.name().toStdString();
  QTest::keyClick(p->field(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(shell->paletteOpen());
  QTest::keyClick(p->field(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(shell->paletteOpen());
}

// A scroll bar shows only where something scrolls: "Sonuç Bulunamadı" fits the card and
// shows none, at both window sizes, after a list that ran past the card and on its own.
TEST_F(Palette, NoResultsShowNoScrollBar) {
  theme::applyDesktopTheme(*qApp);
  for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
    show(size);
    CommandPalette* p = open();
    ASSERT_TRUE(p);
    settle();
    // Returns the bars in view as text, so a failure names the place and range of each. The
    // pointer is captured by value: after the reopening below the lambda still uses the first one,
    // which works because the palette is kept between opens.
    auto shownBars = [p] {
      QStringList shown;
      for (QScrollBar* bar : p->findChildren<QScrollBar*>()) {
        if (!bar->isVisible()) continue;
        // Climbs to the nearest ancestor with an object name; there has to be one above each
        // visible bar for the loop to end.
        QWidget* named = bar->parentWidget();
        while (named->objectName().isEmpty()) named = named->parentWidget();
        shown << QStringLiteral("in %1, 0..%2").arg(named->objectName()).arg(bar->maximum());
      }
      return shown.join(QStringLiteral(", ")).toStdString();
    };
    auto* scroll = p->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll && scroll->verticalScrollBar()->isVisible()) << "the actions and screens run past the card";
    QTest::keyClicks(p->field(), QStringLiteral("zzzz"));
    settle();
    ASSERT_TRUE(p->showsEmptyState());
    EXPECT_EQ(shownBars(), "") << size.width() << "x" << size.height() << ", after the actions";
    QTest::keyClick(p->field(), Qt::Key_Escape);
    settle();
    p = open();
    settle();
    p->setQuery(QStringLiteral("qqqq"));
    settle();
    EXPECT_EQ(shownBars(), "") << size.width() << "x" << size.height() << ", opened again";
    QTest::keyClick(p->field(), Qt::Key_Escape);
    settle();
  }
  // Runs this test again at a pixel ratio of 2, by its suite and test name, so the string must
  // follow a rename. The condition keeps a run that was already given a ratio from starting
  // another.
  if (velmora::test::ratioFromOutside() == 0)
    velmora::test::expectPassesAtRatio(QStringLiteral("Palette.NoResultsShowNoScrollBar"), 2);
}

// The palette is kept between opens: each open still shows what a new one showed, the
// window behind and the records as they are now, an empty query with the first row chosen,
// the list at its top and the field holding the focus.
TEST_F(Palette, AnOpenAfterAnotherShowsTheWindowAndRecordsAsTheyAreNow) {
  restaurants.push_back(restaurant("r1", "Pideci"));
  orders.push_back(order("o1", 12, "r1", "Moda Cd. 5"));
  start();
  CommandPalette* first = open();
  ASSERT_TRUE(first);
  settle();
  auto* scroll = first->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the actions and screens run past the card";
  // Leaves the list at its end, then a query and a second row chosen, so that each thing a new
  // open must reset differs from its starting value.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QTest::keyClicks(first->field(), QStringLiteral("pideci"));
  QTest::keyClick(first->field(), Qt::Key_Down);
  ASSERT_EQ(first->selected(), 1);
  QTest::keyClick(first->field(), Qt::Key_Escape);
  settle();
  ASSERT_FALSE(shell->paletteOpen());
  EXPECT_FALSE(shell->openPalette());

  // While it is closed the window shows another page and the records change.
  const QImage livePage = shell->grab().toImage();
  ctrl(Qt::Key_2);
  restaurants.push_back(restaurant("r2", "Pideci İki"));
  orders.push_back(order("o2", 13, "r2", "Bahariye Cd. 9"));
  // The records change while the palette is closed, so the next open has to pick up r2 and o2
  // without having been on screen during the refresh.
  shell->workspace().refresh(true);
  settle();
  const QImage ordersPage = shell->grab().toImage();

  CommandPalette* p = open();
  ASSERT_EQ(p, first) << "kept";
  settle();
  EXPECT_TRUE(p->query().isEmpty());
  EXPECT_TRUE(p->field()->text().isEmpty());
  EXPECT_EQ(p->shownGroupTitles(), (QStringList{QStringLiteral("Eylemler"), QStringLiteral("Ekranlar")}));
  EXPECT_EQ(p->selected(), 0);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(velmora::test::onTopAtCentre(p->rowWidget(0))) << "the first row shows";
  // Asks the palette for its own focus child rather than the application, so the answer does not
  // depend on the window being active.
  EXPECT_EQ(p->focusWidget(), p->field());
  // The backdrop is the orders page now, dimmed, where it differs from the live page.
  const QRect card = p->card()->geometry().adjusted(-48, -48, 48, 48);
  // Walks a coarse grid outside the card, with 48 px to spare, and uses only points where the two
  // pages differ: elsewhere a stale backdrop would look the same as a fresh one. Six such points
  // are enough and end both loops.
  int compared = 0;
  for (int y = 8; y < ordersPage.height() && compared < 6; y += 37) {
    for (int x = 8; x < ordersPage.width() && compared < 6; x += 41) {
      const QPoint at(x, y);
      if (card.contains(at) || ordersPage.pixel(at) == livePage.pixel(at)) continue;
      ++compared;
      EXPECT_TRUE(test_support::dimsWindowAt(p, shell.get(), at)) << "at " << x << "," << y;
    }
  }
  EXPECT_EQ(compared, 6) << "the two pages differ outside the card";

  QTest::keyClicks(p->field(), QStringLiteral("pideci"));
  settle();
  EXPECT_EQ(titles(*group(p->groups(), QStringLiteral("Restoranlar"))),
            (QStringList{QStringLiteral("Pideci"), QStringLiteral("Pideci İki")}));
  // Rows of several groups share one numbering, so the row of order 13 is found by its title and
  // not by a fixed index.
  int row13 = -1;
  for (int i = 0; i < p->rowCount(); ++i) {
    if (p->rows()[size_t(i)].title == QLatin1String("13")) row13 = i;
  }
  ASSERT_GE(row13, 0) << "the new order is found";
  ASSERT_TRUE(velmora::test::userClick(p->rowWidget(row13)));
  settle();
  EXPECT_FALSE(shell->paletteOpen());
  ASSERT_TRUE(shell->selectedOrder());
  EXPECT_EQ(data::textOf(data::member(*shell->selectedOrder(), "id")), QStringLiteral("o2"));

  CommandPalette* third = open();
  ASSERT_TRUE(third);
  settle();
  EXPECT_TRUE(third->field()->text().isEmpty()) << "a run entry leaves no query behind";
  QTest::keyClick(third->field(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(shell->paletteOpen());
}

TEST_F(Palette, ChoosingACourierOpensDispatchOnTheMap) {
  couriers.push_back(courier("k1", "Mehmet Kaya", "5551112233"));
  start();
  // Leaves the first screen before the palette is used, so ending on screen 0 is the work of the
  // chosen courier.
  ctrl(Qt::Key_3);
  CommandPalette* p = open();
  p->setQuery(QStringLiteral("mehmet"));
  ASSERT_EQ(p->rowCount(), 1);
  p->runSelected();
  settle();
  EXPECT_FALSE(shell->paletteOpen());
  EXPECT_EQ(shell->screen(), 0);
  EXPECT_EQ(shell->dispatch().focus(), DispatchFocus::courier);
  EXPECT_EQ(shell->dispatch().courierId(), QStringLiteral("k1"));
}

}  // namespace
