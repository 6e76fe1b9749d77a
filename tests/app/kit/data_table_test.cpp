#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include "kit/components.h"
#include "kit/data_table.h"
#include "kit/theme.h"

#include <QFontMetrics>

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

namespace {

// The columns of a wide settings table: one name column and many shared columns whose
// headers are longer than their flex share of a common width.
std::vector<TableColumn> wideColumns() {
  std::vector<TableColumn> cols;
  auto add = [&](const char* label, int flex, std::optional<int> width = std::nullopt) {
    TableColumn c;
    c.label = QString::fromUtf8(label);
    c.flex = flex;
    c.width = width;
    c.text = [](const boost::json::value&) { return QStringLiteral("x"); };
    cols.push_back(c);
  };
  add("Restoran", 4);
  add("Hizmet Bedeli", 2);
  add("Otomatik Gönderim", 2);
  add("Restorana Dönsün", 2);
  add("İade Bedeli", 2);
  add("Hazırlığa Ekle", 2);
  add("Paket Birleştirme", 2);
  add("Operasyon Notu", 3);
  add("Kuryeler", 2);
  add("Kapasite", 1, 84);
  return cols;
}

}  // namespace

TEST(DataTableLite, EveryHeaderCanBeReadWhole) {
  const auto cols = wideColumns();
  DataTableLite table(cols, keyOf, 40);
  const QFontMetrics fm(theme::font(theme::TextStyle::overline));
  const int flexTotal = 21;
  const int fixed = 84;
  auto linesOf = [&](const std::vector<std::pair<int, int>>& cells, size_t i) {
    return DataTableLite::headerLines(components::turkishCaps(cols[i].label), fm, cells[i].second - 12);
  };
  // At any width where the header words fit, every header reads whole on one or two lines,
  // the cells still fill the table one after another, and a fixed column keeps its width.
  for (const int width : {2000, 1300, 1050, 900}) {
    const auto cells = table.cellGeometry(width);
    ASSERT_EQ(cells.size(), cols.size());
    int sum = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
      const QStringList lines = linesOf(cells, i);
      EXPECT_LE(lines.size(), 2) << cols[i].label.toStdString() << " at " << width;
      EXPECT_EQ(lines.join(QLatin1Char(' ')), components::turkishCaps(cols[i].label))
          << cols[i].label.toStdString() << " at " << width << " is cut";
      if (i > 0) EXPECT_EQ(cells[i].first, cells[i - 1].first + cells[i - 1].second);
      sum += cells[i].second;
    }
    EXPECT_EQ(sum, width - 26) << width;
    EXPECT_EQ(cells.back().second, 84);
    if (width == 2000) {
      for (size_t i = 0; i < cols.size(); ++i) EXPECT_EQ(linesOf(cells, i).size(), 1) << cols[i].label.toStdString();
    }
  }
  // Where every share already holds its header's longest word, the shares by flex are
  // kept exactly; the headers that need it go onto two lines.
  auto cells = table.cellGeometry(1300);
  const int free1300 = 1300 - 26 - fixed;
  EXPECT_EQ(cells[0].second, free1300 * 4 / flexTotal);
  EXPECT_EQ(linesOf(cells, 2), QStringList({QStringLiteral("OTOMATİK"), QStringLiteral("GÖNDERİM")}));
  // Narrower, a column too narrow for its longest word gets just that width and the
  // others share the rest.
  cells = table.cellGeometry(900);
  EXPECT_EQ(cells[6].second, fm.horizontalAdvance(QStringLiteral("BİRLEŞTİRME")) + 1 + 12);
  EXPECT_LT(cells[0].second, (900 - 26 - fixed) * 4 / flexTotal);

  // So narrow that not even the words fit: the plain shares by flex, as before.
  const int tiny = 400;
  cells = table.cellGeometry(tiny);
  const int free = tiny - 26 - fixed;
  EXPECT_EQ(cells[0].second, free * 4 / flexTotal);
  EXPECT_EQ(cells[1].second, free * 6 / flexTotal - free * 4 / flexTotal);
}

TEST(DataTableLite, HeaderLines) {
  const QFontMetrics fm(theme::font(theme::TextStyle::overline));
  const QString two = QStringLiteral("KURYE HAK EDİŞİ");
  const int whole = fm.horizontalAdvance(two);
  const int firstTwo = fm.horizontalAdvance(QStringLiteral("KURYE HAK"));
  const int longest = fm.horizontalAdvance(QStringLiteral("EDİŞİ"));
  struct Case {
    const char* what;
    QString label;
    int width;
    QStringList expected;
  };
  const std::vector<Case> cases{
      {"fits on one line", two, whole, {two}},
      {"first words on the first line", two, std::max(firstTwo, longest), {QStringLiteral("KURYE HAK"), QStringLiteral("EDİŞİ")}},
      {"one word alone is cut", QStringLiteral("KAPASİTE"), fm.horizontalAdvance(QStringLiteral("KAPASİTE")) - 10,
       {fm.elidedText(QStringLiteral("KAPASİTE"), Qt::ElideRight, fm.horizontalAdvance(QStringLiteral("KAPASİTE")) - 10)}},
      {"empty", QString(), 50, {QString()}},
  };
  for (const Case& c : cases) EXPECT_EQ(DataTableLite::headerLines(c.label, fm, c.width), c.expected) << c.what;
  // The second line is cut when the rest is still too long for it.
  const QStringList cut = DataTableLite::headerLines(QStringLiteral("AB CDEFGHIJKLMNOP QRSTUVWXYZ"), fm,
                                                      fm.horizontalAdvance(QStringLiteral("CDEFGHIJKLMNOP")));
  ASSERT_EQ(cut.size(), 2);
  EXPECT_EQ(cut[0], QStringLiteral("AB"));
  EXPECT_TRUE(cut[1].endsWith(QChar(0x2026)));
}
