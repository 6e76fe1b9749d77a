#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include "kit/data_table.h"
#include "kit/text_helpers.h"
#include "kit/theme.h"
#include "support/drawn_texts.h"

namespace {

std::vector<boost::json::value> makeRows(int n) {
  std::vector<boost::json::value> rows;
  for (int i = 0; i < n; ++i) rows.push_back(boost::json::object{{"id", std::to_string(i)}, {"name", "Kurye " + std::to_string(i)}});
  return rows;
}

std::vector<TableColumn> columns() {
  TableColumn name;
  name.label = QStringLiteral("ad");
  name.flex = 2;
  name.text = [](const boost::json::value& r) { return QString::fromStdString(std::string(r.at("name").as_string())); };
  TableColumn id;
  id.label = QStringLiteral("no");
  id.width = 88;
  id.numeric = true;
  id.text = [](const boost::json::value& r) { return QString::fromStdString(std::string(r.at("id").as_string())); };
  return {name, id};
}

QString keyOf(const boost::json::value& r) { return QString::fromStdString(std::string(r.at("id").as_string())); }

bool press(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
  return e.isAccepted();
}

}  // namespace

TEST(DataTableLite, KeyboardCursor) {
  DataTableLite table(columns(), keyOf, 40);
  table.resize(400, 300);
  table.show();
  std::vector<QString> opened;
  table.setOnOpen([&](const boost::json::value& r) { opened.push_back(keyOf(r)); });

  // No rows: arrows consumed, Enter passed on.
  EXPECT_TRUE(press(&table, Qt::Key_Down));
  EXPECT_TRUE(press(&table, Qt::Key_Up));
  EXPECT_EQ(table.cursor(), -1);
  EXPECT_FALSE(press(&table, Qt::Key_Return));

  table.setRows(makeRows(3));
  EXPECT_FALSE(press(&table, Qt::Key_Return));  // no cursor yet
  press(&table, Qt::Key_Down);
  EXPECT_EQ(table.cursor(), 0);
  for (int i = 0; i < 3; ++i) press(&table, Qt::Key_Down);
  EXPECT_EQ(table.cursor(), 2);
  press(&table, Qt::Key_Up);
  EXPECT_EQ(table.cursor(), 1);
  EXPECT_TRUE(press(&table, Qt::Key_Return));
  EXPECT_EQ(opened, std::vector<QString>({"1"}));
  // Keypad Enter and other keys are passed on.
  EXPECT_FALSE(press(&table, Qt::Key_Enter));
  EXPECT_FALSE(press(&table, Qt::Key_A));

  // Rows shrink under the cursor.
  table.setRows(makeRows(10));
  table.setCursor(8);
  table.setRows(makeRows(4));
  EXPECT_EQ(table.cursor(), 3);
}

TEST(DataTableLite, CursorScrollsIntoViewAndClickTakesFocus) {
  DataTableLite table(columns(), keyOf, 40);
  table.resize(400, 34 + 40 * 5);
  table.setRows(makeRows(100));
  table.show();
  QWidget other;
  other.show();
  for (int i = 0; i < 7; ++i) press(&table, Qt::Key_Down);
  EXPECT_EQ(table.cursor(), 6);
  EXPECT_EQ(table.verticalScrollBar()->value(), 7 * 40 - 5 * 40);
  for (int i = 0; i < 6; ++i) press(&table, Qt::Key_Up);
  EXPECT_EQ(table.verticalScrollBar()->value(), 0);

  std::vector<QString> opened;
  table.setOnOpen([&](const boost::json::value& r) { opened.push_back(keyOf(r)); });
  // A click on row 3, also on its empty right part.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(390, 34 + 3 * 40 + 5));
  EXPECT_EQ(table.cursor(), 3);
  EXPECT_EQ(opened, std::vector<QString>({"3"}));
  press(&table, Qt::Key_Down);
  EXPECT_EQ(table.cursor(), 4);
  // Only the rows in view are painted.
  table.viewport()->repaint();
  EXPECT_LE(table.lastPaintedRows(), 6);
}

TEST(DataTableLite, NarrowestWidthAndSidewaysScrolling) {
  TableColumn a, b, c;
  a.width = 88;
  b.width = 120;
  c.flex = 2;
  EXPECT_EQ(DataTableLite::narrowestWidth({a, b, c}), 314);
  TableColumn d;
  d.flex = 2;
  d.minWidth = 130;
  EXPECT_EQ(DataTableLite::narrowestWidth({a, b, d}), 88 + 120 + 130 + 26);

  DataTableLite table({a, b, c}, keyOf, 40);
  table.setRows(makeRows(3));
  table.resize(300, 200);
  table.show();
  EXPECT_TRUE(table.scrollsSideways());
  EXPECT_EQ(table.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(table.tableWidth(), 314);
  table.resize(400 + table.verticalScrollBar()->sizeHint().width() * 0, 200);
  QCoreApplication::processEvents();
  if (table.viewport()->width() >= 314) {
    EXPECT_FALSE(table.scrollsSideways());
    const auto cells = table.cellGeometry(table.viewport()->width());
    EXPECT_EQ(cells[0].second, 88);
    EXPECT_EQ(cells[1].second, 120);
    EXPECT_EQ(cells[2].second, table.viewport()->width() - 26 - 208);
  }
}

// The hover is the row under the pointer: when a refresh moves other rows there under a
// pointer at rest, the tint is theirs, not the one of the row that moved away.
TEST(DataTableLite, HoverFollowsTheRowUnderARestingPointer) {
  DataTableLite table(columns(), keyOf, 40);
  table.resize(400, 34 + 40 * 4);
  table.setRows(makeRows(3));
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  const auto tinted = [&](int row) {
    const QImage image = table.viewport()->grab().toImage();
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(200 * ratio), int((34 + row * 40 + 4) * ratio)) != QColor(Qt::white);
  };
  QTest::mouseMove(table.viewport(), QPoint(200, 34 + 40 + 20));
  ASSERT_EQ(table.hoveredRow(), 1);
  ASSERT_TRUE(tinted(1));
  EXPECT_FALSE(tinted(0));
  // "1" moves up, "0" comes under the pointer.
  std::vector<boost::json::value> rows = makeRows(3);
  std::swap(rows[0], rows[1]);
  table.setRows(rows);
  EXPECT_EQ(table.hoveredRow(), 1);
  EXPECT_TRUE(tinted(1));
  EXPECT_FALSE(tinted(0)) << "the row that moved away is not tinted";
  // Scrolled: the row under the pointer again.
  table.setRows(makeRows(20));
  table.verticalScrollBar()->setValue(80);
  EXPECT_EQ(table.hoveredRow(), 3);
}

// A header label decides once whether it fits its column: one that does not goes onto two
// lines of its words, never one line cut with "…" while its words would fit (a label whose
// rounded advance fitted was kept on one line and then cut by its unrounded width).
TEST(DataTableLite, AHeaderTooWideForOneLineWrapsItsWordsInsteadOfBeingCut) {
  theme::applyDesktopTheme(*qApp);
  const QFontMetrics metrics(theme::font(theme::TextStyle::overline));
  int disagreeing = 0;
  for (const QString& label : {QStringLiteral("Elden verilen"), QStringLiteral("Kurye hak edişi"),
                               QStringLiteral("Restoranlar ödemesi"), QStringLiteral("Toplam paket ücreti")}) {
    const QString caps = components::turkishCaps(label);
    const int advance = metrics.horizontalAdvance(caps);
    for (int width = advance - 3; width <= advance + 2; ++width) {
      SCOPED_TRACE(caps.toStdString() + " in " + std::to_string(width));
      if (metrics.horizontalAdvance(caps) <= width && metrics.elidedText(caps, Qt::ElideRight, width) != caps)
        ++disagreeing;
      TableColumn column;
      column.label = label;
      column.width = width + 12;  // the cell's content box and its right space
      TableColumn rest;
      rest.label = QStringLiteral("Ad");
      DataTableLite table({column, rest}, keyOf, 40);
      table.resize(width + 200, 200);
      table.show();
      QCoreApplication::processEvents();
      QStringList lines = velmora::test::drawnTexts(table.viewport());
      lines.removeAll(QStringLiteral("AD"));
      EXPECT_LE(lines.size(), 2);
      EXPECT_EQ(lines.join(u' '), caps) << "whole, on one line or two: " << lines.join(u'|').toStdString();
    }
  }
  EXPECT_GT(disagreeing, 0) << "no width where the rounded advance and the cut disagree: the case is not tried";
}
