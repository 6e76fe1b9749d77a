/*
 * Checks the parts a statement view is built from: period values and their texts, money tiles,
 * equation lines, a keyed table, period chips and the Excel export button. The value tests call
 * plain functions, while the widget tests build real widgets and read them back by object name,
 * text and size. Reload tests push new data through the same widget many times, flush the deferred
 * deletions, and use QPointers to tell a kept widget from a rebuilt one. The chips and export
 * tests first script the outside world (picker answers, HTTP replies, a recording URL launcher),
 * then act, run the events and look at what was reported, requested, opened or said.
 */
#include "app/kit/forms/forms_fixture.h"

#include "core/url_launcher.h"
#include "domain/statement_period.h"
#include "domain/statement_words.h"
#include "kit/filter_tabs.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/forms/pickers.h"
#include "kit/forms/plain_table.h"
#include "kit/forms/statement_excel_button.h"
#include "kit/forms/statement_parts.h"
#include "kit/forms/statement_period_chips.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "support/press_check.h"
#include "support/wait_until.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using velmora::test::userClick;

namespace {

using namespace forms_test;
using forms::DateRange;
using velmora::test::waitUntil;

DateRange range(QDate a, QDate b) { return DateRange{a, b}; }

TEST(StatementPeriodValue, LabelsQueriesAndBodies) {
  // A custom period writes its range in two forms: day.month.year for the label, and ISO dates for
  // the query and the body. The cases below without a range leave from and to out altogether
  // instead of sending empty values.
  const StatementPeriod custom{QStringLiteral("CUSTOM"), range(QDate(2026, 3, 5), QDate(2026, 3, 12))};
  EXPECT_EQ(custom.label(), QStringLiteral("05.03.2026 – 12.03.2026"));
  EXPECT_EQ(custom.query(), QStringLiteral("period=CUSTOM&from=2026-03-05&to=2026-03-12"));
  EXPECT_EQ(custom.body(), json::parse(R"({"period":"CUSTOM","from":"2026-03-05","to":"2026-03-12"})").as_object());
  // A range of a single day shows that date once, without a dash.
  EXPECT_EQ(statement_period::statementRangeLabel(range(QDate(2026, 3, 5), QDate(2026, 3, 5))),
            QStringLiteral("05.03.2026"));
  const StatementPeriod month{QStringLiteral("THIS_MONTH"), std::nullopt};
  EXPECT_EQ(month.query(), QStringLiteral("period=THIS_MONTH"));
  EXPECT_EQ(month.body(), json::parse(R"({"period":"THIS_MONTH"})").as_object());
  EXPECT_EQ(month.label(), QStringLiteral("Bu ay"));
  EXPECT_EQ((StatementPeriod{QStringLiteral("CUSTOM"), std::nullopt}).query(), QStringLiteral("period=CUSTOM"));
  // CUSTOM without a range is a valid state: the label invites a choice. A period key with no
  // label of its own, such as Q3 on the next line, gets a general text instead of showing the raw
  // key.
  EXPECT_EQ((StatementPeriod{QStringLiteral("CUSTOM"), std::nullopt}).label(), QStringLiteral("Tarih seç"));
  EXPECT_EQ((StatementPeriod{QStringLiteral("Q3"), std::nullopt}).label(), QStringLiteral("Seçilen tarihler"));
}

TEST(StatementPeriodValue, RangeLimitCountsBothEnds) {
  // The limit is 366 days with both ends counted, so it is one more than QDate::daysTo gives. From
  // 1 January to 31 December 2024 daysTo is 365, which makes 366 days and passes; one day more
  // makes 367 and is refused. Because days are counted, and not calendar years, 1 March 2025 to 1
  // March 2026 also passes: again 365 + 1.
  const std::vector<std::tuple<QDate, QDate, bool>> cases{
      {QDate(2024, 1, 1), QDate(2024, 12, 31), true},   // 366 days in a leap year
      {QDate(2024, 1, 1), QDate(2025, 1, 1), false},    // 367
      {QDate(2025, 3, 1), QDate(2026, 3, 1), true},     // 366 without 29 February
      {QDate(2025, 3, 1), QDate(2026, 3, 2), false},
      {QDate(2026, 3, 5), QDate(2026, 3, 5), true},
  };
  for (const auto& [a, b, allowed] : cases) {
    const auto error = statement_period::statementRangeError(range(a, b));
    EXPECT_EQ(!error.has_value(), allowed) << a.toString(Qt::ISODate).toStdString() << " " << b.toString(Qt::ISODate).toStdString();
    // The optional is read only when it holds an error; in an allowed case it is empty and must
    // not be dereferenced.
    if (error) EXPECT_EQ(*error, QStringLiteral("En fazla 1 yıl seçebilirsiniz."));
  }
}

TEST(StatementTexts, TimesDueNotesAndCells) {
  // The shown time is three hours ahead of UTC, which can move the date too: 21:30 on 5 March
  // becomes 00:30 on 6 March.
  EXPECT_EQ(statement_period::statementTime(json::value("2026-03-05T21:30:00Z")), QStringLiteral("06.03 00:30"));
  // Text that cannot be read as a time gives a dash, not an error and not the raw text.
  EXPECT_EQ(statement_period::statementTime(json::value("dün")), QStringLiteral("—"));
  // The balance decides first: with nothing owed there is no due text, even though a due date is
  // present and overdue is true.
  EXPECT_EQ(statement_period::statementDueText(
                json::parse(R"({"balanceKurus":0,"paymentDueAt":"2026-03-05T09:00:00Z","overdue":true})")),
            QString());
  // The day text is pinned once here and then reused to build both expected due texts below.
  const QString day = statement_period::statementDueDay(json::value("2026-03-05T09:00:00Z"));
  EXPECT_EQ(day, QStringLiteral("5 Mar"));
  EXPECT_EQ(statement_period::statementDueText(
                json::parse(R"({"balanceKurus":100,"paymentDueAt":"2026-03-05T09:00:00Z","overdue":true})")),
            QStringLiteral("vadesi geçti (") + day + ")");
  // A missing overdue field counts as not overdue, so the plain due wording is used.
  EXPECT_EQ(
      statement_period::statementDueText(json::parse(R"({"balanceKurus":100,"paymentDueAt":"2026-03-05T09:00:00Z"})")),
      QStringLiteral("vade ") + day);
  // Zero is drawn in the faint ink so that empty amounts recede. Amounts are in kurus: -150
  // becomes 1,50 with a true minus sign (U+2212) in front, not a hyphen, so a comparison against
  // an ASCII "-" would fail.
  EXPECT_EQ(statement_parts::cellMoney(0).color, theme::color(theme::faintInk));
  EXPECT_EQ(statement_parts::cellMoney(-150).text, QStringLiteral("−1,50 ₺"));
  EXPECT_TRUE(statement_parts::cellMoney(-150).right);
  EXPECT_EQ(statement_parts::toneInk(Tone::neutral), theme::color(theme::ink));
  EXPECT_EQ(statement_parts::toneInk(Tone::danger), theme::color(theme::danger));
}

TEST(MoneyViews, TilesWrapTwoPerRowAndEquationDividers) {
  // The tiles are created without a parent and handed over. The findChild lookups below succeed
  // because they have become children of the container, which therefore also deletes them.
  MoneyTiles tiles({new MoneyTile(QStringLiteral("t1"), QStringLiteral("Nakit"), QStringLiteral("₺1,00"), QString(), Tone::neutral),
                    new MoneyTile(QStringLiteral("t2"), QStringLiteral("Ödeme"), QStringLiteral("₺2,00"), QString(), Tone::danger),
                    new MoneyTile(QStringLiteral("t3"), QStringLiteral("Net"), QStringLiteral("₺3,00"), QString(), Tone::success)},
                   180);
  // With 180 given as the tile width, three tiles need 540 pixels and fit in 600. At 400 they no
  // longer fit, but two (360) do, so the third wraps to a second row.
  tiles.resize(600, 200);
  tiles.show();
  spinEvents();
  EXPECT_EQ(tiles.perRow(), 3);
  tiles.resize(400, 300);
  spinEvents();
  EXPECT_EQ(tiles.perRow(), 2);
  auto* t1 = tiles.findChild<MoneyTile*>(QStringLiteral("t1"));
  auto* t3 = tiles.findChild<MoneyTile*>(QStringLiteral("t3"));
  EXPECT_EQ(t3->width(), t1->width()) << "a lone last tile keeps the width of the ones above";
  EXPECT_GT(t3->y(), t1->y());

  // The flag marks OPENING and CLOSING here. A flagged line gets a divider above it except when it
  // comes first, which is why the outline has one divider, before CLOSING, and none before
  // OPENING.
  const QList<SettlementLine> lines{{1000, true, QStringLiteral("OPENING"), QStringLiteral("Açılış")},
                                    {-200, false, QStringLiteral("PAID"), QStringLiteral("Ödenen")},
                                    {800, true, QStringLiteral("CLOSING"), QStringLiteral("Kapanış")}};
  // The prefix starts the object names of the line widgets, so the note of PAID is found as
  // acc-PAID-note. The callback is asked by line key, and nullopt means that the line has no note.
  EquationLines eq(lines, QStringLiteral("acc-"), [](const QString& key) -> std::optional<QString> {
    if (key == QLatin1String("PAID")) return QStringLiteral("2 ödeme");
    return std::nullopt;
  });
  EXPECT_EQ(eq.outline(), (QStringList{"OPENING", "PAID", "divider", "CLOSING"}));
  EXPECT_NE(eq.findChild<QLabel*>(QStringLiteral("acc-PAID-note")), nullptr);

  PlainTable empty({{QStringLiteral("Ad"), 2, false}}, {}, QStringLiteral("Kayıt yok."));
  EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("plain-table-empty"))->text(), QStringLiteral("Kayıt yok."));
}

// Reloads give the equation other figures: the line labels stay the same objects, a
// line that leaves takes only itself (and its divider) away.
TEST(MoneyViews, EquationLinesFollowTheirLinesInPlace) {
  // Builds one reload. FEES can come and go between PAID and CLOSING, so the lines after it have
  // to move without being made again; a paid value of -200 gives a closing amount of 800.
  auto lines = [](std::int64_t paid, bool withFees) {
    QList<SettlementLine> out{{1000, true, QStringLiteral("OPENING"), QStringLiteral("Açılış")},
                              {paid, false, QStringLiteral("PAID"), QStringLiteral("Ödenen")}};
    if (withFees) out.append({-50, false, QStringLiteral("FEES"), QStringLiteral("Ücret")});
    out.append({1000 + paid, true, QStringLiteral("CLOSING"), QStringLiteral("Kapanış")});
    return out;
  };
  EquationLines eq(lines(-200, true), QStringLiteral("acc-"));
  // A QPointer turns null when its object is destroyed. Checking these after the loop therefore
  // shows whether the original widgets survived, where a raw pointer would be left dangling.
  QPointer<AmountLine> paid = eq.line(QStringLiteral("PAID"));
  QPointer<QLabel> amount = eq.findChild<QLabel*>(QStringLiteral("acc-PAID-amount"));
  QPointer<QFrame> divider = eq.findChild<QFrame*>(QStringLiteral("equation-divider"));
  ASSERT_TRUE(paid && amount && divider);
  for (int i = 1; i <= 50; ++i) {
    // Odd turns drop FEES and even turns bring it back, so the line is removed and made again
    // throughout the loop. Turn 50 is even and ends with FEES present, a paid amount of -5000
    // kurus and the note "50 ödeme", as checked below.
    eq.set(lines(-i * 100, i % 2 == 0), [i](const QString& key) -> std::optional<QString> {
      if (key == QLatin1String("PAID")) return QString::number(i) + QStringLiteral(" ödeme");
      return std::nullopt;
    });
    // A widget released with deleteLater stays alive until its DeferredDelete event is delivered.
    // Sending those events now makes removals real before anything is checked; otherwise findChild
    // could still find a removed line and a QPointer could look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_TRUE(paid && amount && divider) << "the kept lines are the same widgets";
  EXPECT_EQ(eq.line(QStringLiteral("PAID")), paid.data());
  EXPECT_EQ(amount->text(), QStringLiteral("−50,00 ₺"));
  EXPECT_EQ(eq.findChild<QLabel*>(QStringLiteral("acc-PAID-note"))->text(), QStringLiteral("50 ödeme"));
  EXPECT_EQ(eq.outline(), (QStringList{"OPENING", "PAID", "FEES", "divider", "CLOSING"}));
  // This reload leaves out both FEES and the note callback. The fee line has to be gone as an
  // object, while the note label of PAID still exists and is merely hidden.
  eq.set(lines(-100, false));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(eq.line(QStringLiteral("FEES")), nullptr);
  EXPECT_EQ(eq.findChild<QWidget*>(QStringLiteral("acc-FEES")), nullptr);
  EXPECT_EQ(eq.findChildren<QFrame*>(QStringLiteral("equation-divider")).size(), 1);
  // The equation is never shown in this test, so isVisible would be false whatever the note's own
  // state. isVisibleTo asks whether the label would be visible if its ancestor were.
  EXPECT_FALSE(eq.findChild<QLabel*>(QStringLiteral("acc-PAID-note"))->isVisibleTo(&eq)) << "no note, none shown";
}

// Supplies the table tests with rows whose every cell depends on the turn, so that stale content
// can be recognised.
class PlainTableTest : public FormsFixture {
 protected:
  // Makes one row per key, in the order of the keys. For key b and turn 50 the cells are "b · 50",
  // 50 and -5000 kurus, the row key is row-b, and a click reports b@50, which tells both the row
  // and the age of its action.
  static QList<PlainRow> rows(const QStringList& keys, int turn, std::function<void(const QString&)> tapped) {
    QList<PlainRow> out;
    // Odd turns have an amount of zero and even turns a negative one, so the amount cell has to
    // switch its colour on each reload and not just its text. The action copies its captures
    // because it outlives this call.
    for (const QString& key : keys)
      out.append({{statement_parts::cellText(key + QStringLiteral(" · ") + QString::number(turn)),
                   statement_parts::cellCount(turn), statement_parts::cellMoney(turn % 2 ? 0 : -turn * 100)},
                  QStringLiteral("row-") + key,
                  [tapped, key, turn] { tapped(key + QLatin1Char('@') + QString::number(turn)); }});
    return out;
  }
};

// A table a statement reload gives new rows: a row's widget and its cell labels are kept
// by the row's key through 50 reloads (the label under the pointer stays hovered), its
// texts and looks are the newest, a click runs the newest action (also when that action
// reloads the table), and rows that leave, and only those, go.
TEST_F(PlainTableTest, RowsAndCellsAreKeptByKeyAndUpdatedInPlace) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QStringList taps;
  // Declared before the table exists because the callback captures it by reference and the table's
  // constructor already needs rows carrying that callback. It is assigned before any click can
  // happen.
  PlainTable* table = nullptr;
  // Replaces the table's rows while the click on one of them is still being handled, the moment
  // when a row deleted too early would crash. The new rows get an action that only records, so a
  // further click would not reload again.
  const auto tapped = [&](const QString& what) {
    taps << what;
    table->setRows(rows({"a", "b"}, 99, [&](const QString& w) { taps << w; }));
  };
  table = new PlainTable({{QStringLiteral("Gün"), 4, false}, {QStringLiteral("Teslimat"), 2, true},
                          {QStringLiteral("Tutar"), 3, true}},
                         rows({"a", "b", "c"}, 0, tapped), QStringLiteral("Kayıt yok."));
  column->addWidget(table);
  window.resize(500, 300);
  window.show();
  // Hover state needs a window that is really on screen, so the test waits for exposure before
  // moving the mouse.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QPointer<QWidget> header = table->findChild<QWidget*>(QStringLiteral("plain-table-header"));
  QPointer<QWidget> rowB = table->findChild<QWidget*>(QStringLiteral("row-b"));
  QPointer<QLabel> nameB = table->cell(QStringLiteral("row-b"), 0);
  QPointer<QLabel> amountB = table->cell(QStringLiteral("row-b"), 2);
  ASSERT_TRUE(header && rowB && nameB && amountB);
  QTest::mouseMove(nameB, nameB->rect().center());
  // The enter event may arrive a little after the move, so the state is polled instead of being
  // read once.
  ASSERT_TRUE(waitUntil([&] { return nameB->underMouse(); }));

  for (int turn = 1; turn <= 50; ++turn) {
    // Every fifth reload swaps a and b. The keys stay the same while their places change, so a
    // table that matched rows by position would put b's data into another widget.
    table->setRows(rows(turn % 5 == 0 ? QStringList{"b", "a", "c"} : QStringList{"a", "b", "c"}, turn, tapped));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_TRUE(header && rowB && nameB && amountB) << "a reload made the row again";
  EXPECT_EQ(table->cell(QStringLiteral("row-b"), 0), nameB.data());
  EXPECT_EQ(nameB->text(), QStringLiteral("b · 50"));
  EXPECT_EQ(nameB->toolTip(), components::plainToolTip(QStringLiteral("b · 50")));
  EXPECT_EQ(table->cell(QStringLiteral("row-b"), 1)->text(), QStringLiteral("50"));
  EXPECT_EQ(amountB->text(), QStringLiteral("−50,00 ₺"));
  // Turn 49 showed zero in the faint ink. Finding the normal ink now shows that the colour is set
  // again on reload and does not stick from the earlier value.
  EXPECT_EQ(amountB->palette().color(QPalette::WindowText), theme::color(theme::ink));
  EXPECT_TRUE(nameB->underMouse()) << "the cell under the pointer stays hovered";
  EXPECT_LT(table->findChild<QWidget*>(QStringLiteral("row-b"))->y(), table->findChild<QWidget*>(QStringLiteral("row-c"))->y());
  EXPECT_GT(rowB->y(), table->findChild<QWidget*>(QStringLiteral("row-a"))->y()) << "rows stand in the newest order";

  // The click runs the newest action, which gives the table other rows: "c" goes, the
  // clicked row stays.
  QTest::mouseClick(rowB, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  // The click removed c, and it must be destroyed before the lookups below can report it missing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(taps, QStringList{QStringLiteral("b@50")});
  // Checked first because the row that received the click is the one most exposed to deletion by
  // its own action.
  ASSERT_TRUE(rowB);
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->findChild<QWidget*>(QStringLiteral("row-c")), nullptr);
  EXPECT_EQ(nameB->text(), QStringLiteral("b · 99"));

  // No rows: the empty text in place of the header; rows again: the same header.
  table->setRows({});
  // Emptying the table destroys its rows but only hides the header, so rowB becomes null here
  // while the header pointer stays usable for the next reload.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_FALSE(rowB);
  EXPECT_TRUE(table->findChild<QLabel*>(QStringLiteral("plain-table-empty"))->isVisibleTo(table));
  EXPECT_FALSE(header->isVisibleTo(table));
  table->setRows(rows({"a"}, 1, tapped));
  EXPECT_FALSE(table->findChild<QLabel*>(QStringLiteral("plain-table-empty"))->isVisibleTo(table));
  EXPECT_TRUE(header && header->isVisibleTo(table));
}

// Rows without keys or with a key twice are all shown, kept by their place.
TEST(PlainTableKeys, RowsWithoutOrWithTheSameKeyAreAllShown) {
  PlainTable table({{QStringLiteral("Ad"), 1, false}}, {}, QStringLiteral("Kayıt yok."));
  // One row has no key and two share the key k. Treating the key as unique would lose y or z, so
  // all three must be counted and shown.
  table.setRows({{{statement_parts::cellText(QStringLiteral("x"))}, QString(), {}},
                 {{statement_parts::cellText(QStringLiteral("y"))}, QStringLiteral("k"), {}},
                 {{statement_parts::cellText(QStringLiteral("z"))}, QStringLiteral("k"), {}}});
  EXPECT_EQ(table.rowCount(), 3);
  QStringList shown;
  // Object names keep the empty-text label out, and the visibility check drops anything hidden.
  // What remains is the header cell "Ad" and one label per row.
  for (QLabel* label : table.findChildren<QLabel*>())
    if (label->isVisibleTo(&table) && label->objectName().isEmpty()) shown << label->text();
  // findChildren promises no display order, so the texts are sorted; this test is about presence
  // and not about position.
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"Ad", "x", "y", "z"}));
}

// Adds nothing to the fixture; it gives the chip and export tests a suite name of their own.
class PeriodChipsTest : public FormsFixture {};

TEST_F(PeriodChipsTest, ChipsReportPeriodsAndRefuseRangesOverAYear) {
  QWidget window;
  components::NoticeHost host(&window, clock);
  std::vector<StatementPeriod> changed;
  auto* chips = new StatementPeriodChips({QStringLiteral("THIS_MONTH"), std::nullopt},
                                         [&](const StatementPeriod& p) { changed.push_back(p); },
                                         QStringLiteral("statement-period-"), &window, &clock);
  window.show();
  ASSERT_NE(chips->findChild<QWidget*>(QStringLiteral("statement-period-THIS_MONTH")), nullptr);
  // Choosing the chip that is already selected still reports, so a listener must expect the same
  // period twice in a row.
  chips->choose(QStringLiteral("THIS_MONTH"));  // the selected one again
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], (StatementPeriod{QStringLiteral("THIS_MONTH"), std::nullopt}));

  // Each queued range answers one opening of the picker. This one covers 367 days: the picker
  // accepts it, but the chips refuse it afterwards, so the callback stays silent and a notice
  // appears.
  pickers.ranges.push_back(range(QDate(2024, 1, 1), QDate(2025, 1, 1)));
  chips->choose(QStringLiteral("CUSTOM"));
  spinEvents();
  EXPECT_EQ(changed.size(), 1u) << "367 days are refused";
  ASSERT_NE(host.current(), nullptr);
  ASSERT_EQ(pickers.rangeAsks.size(), 1u);
  EXPECT_EQ(pickers.rangeAsks[0].helpText, QStringLiteral("Tarih aralığı seçin"));
  EXPECT_EQ(pickers.rangeAsks[0].first, QDate(2023, 1, 1));
  EXPECT_EQ(pickers.rangeAsks[0].last, QDate(2026, 3, 10));
  // The current period has no range, so the picker opens with nothing preselected.
  EXPECT_FALSE(pickers.rangeAsks[0].initial.has_value());

  pickers.ranges.push_back(range(QDate(2026, 3, 5), QDate(2026, 3, 12)));
  chips->choose(QStringLiteral("CUSTOM"));
  spinEvents();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[1].period, QStringLiteral("CUSTOM"));
  // The reported period is handed back to the chips, as an owner would do. The last chip then
  // carries the dates as its label, and the next opening of the picker starts from that range.
  chips->setPeriod(changed[1]);
  EXPECT_EQ(chips->tabs()->items().last().label, QStringLiteral("05.03.2026 – 12.03.2026"));
  // No range is queued any more, so the picker returns none. The ask is still counted as the
  // third, but no change is reported and the earlier range stays.
  chips->choose(QStringLiteral("CUSTOM"));  // closed without a range: nothing changes
  spinEvents();
  EXPECT_EQ(changed.size(), 2u);
  ASSERT_EQ(pickers.rangeAsks.size(), 3u);
  EXPECT_EQ(pickers.rangeAsks[2].initial, changed[1].range) << "the shown range is preselected";
}

// An export reply that is not a record, or whose path is of another kind than a text, is a
// failed read: nothing is opened and the failure is said.
TEST_F(PeriodChipsTest, AnExportReplyOfAnotherKindOpensNothing) {
  RecordingUrlLauncher launcher;
  // The launcher is set globally but lives on this test's stack, so it is cleared at the end;
  // otherwise a later test would reach a destroyed object.
  url_launcher::setCurrent(&launcher);
  QWidget window;
  window.resize(800, 600);
  components::NoticeHost host(&window, clock);
  auto* button = new StatementExcelButton(
      QStringLiteral("statement-excel"), *api,
      [] {
        return StatementPeriod{QStringLiteral("TODAY"), std::nullopt}.body();
      },
      QStringLiteral("Ekstreyi indir"), &window);
  window.show();
  // The first four replies are not records at all, including a bare string that looks like a
  // usable path. The others are records whose path is a number, object, array or boolean. A record
  // with no path is a different case and is covered in the next test.
  for (const char* reply : {R"("/statements/exports/ab12/download")", "7", "true", "[]", R"({"path":7})",
                            R"({"path":{"href":"/x"}})", R"({"path":["/x"]})", R"({"path":true})"}) {
    SCOPED_TRACE(reply);
    // Capturing the bare pointer is fine because the replies are string literals, which live as
    // long as the program.
    onChange = [reply](const http::Request&) { return FakeHttpClient::json(201, wrap(json::parse(reply))); };
    ASSERT_TRUE(userClick(button));
    spinEvents();
    EXPECT_TRUE(launcher.opened.isEmpty()) << "nothing is opened";
    ASSERT_NE(host.current(), nullptr);
    bool said = false;
    for (auto* l : host.current()->findChildren<QLabel*>())
      said = said || l->text() == QStringLiteral("Sunucudan gelen yanıt okunamadı.");
    EXPECT_TRUE(said);
    // A failure has to release the button as well. If it stayed busy, the click of the next round
    // would be ignored and that reply would go untested.
    EXPECT_FALSE(button->busy());
  }
  url_launcher::setCurrent(nullptr);
}

TEST_F(PeriodChipsTest, ExcelButtonOpensTheReturnedAddressThroughTheLauncher) {
  RecordingUrlLauncher launcher;
  url_launcher::setCurrent(&launcher);
  QWidget window;
  window.resize(800, 600);
  components::NoticeHost host(&window, clock);
  onChange = [](const http::Request&) {
    return FakeHttpClient::json(201, wrap(json::object{{"path", "/statements/exports/ab12/download"}}));
  };
  auto* button = new StatementExcelButton(QStringLiteral("statement-excel"), *api,
                                          [] { return StatementPeriod{QStringLiteral("TODAY"), std::nullopt}.body(); },
                                          QStringLiteral("Ekstreyi indir"), &window);
  window.show();
  ASSERT_TRUE(userClick(button));
  // No events have run since the click, so the reply is still outstanding. The second click lands
  // in that gap and must not send another request.
  EXPECT_TRUE(button->busy());
  ASSERT_TRUE(userClick(button));
  spinEvents();
  ASSERT_EQ(changes().size(), 1u) << "one request while busy";
  EXPECT_EQ(http->at(changes()[0]).target(), QStringLiteral("/v1/statements/exports"));
  EXPECT_TRUE(http->at(changes()[0]).header("Idempotency-Key").startsWith("desktop-"));
  EXPECT_EQ(bodyOf(changes()[0]), json::parse(R"({"period":"TODAY"})"));
  ASSERT_EQ(launcher.opened.size(), 1);
  // The returned path is appended to the API base, /v1 included. Resolving it as an ordinary URL
  // reference would drop /v1, because the path starts with a slash.
  EXPECT_EQ(launcher.opened[0].toString(), QStringLiteral("https://svc.test/v1/statements/exports/ab12/download"));
  EXPECT_FALSE(button->busy());

  onChange = [](const http::Request&) { return FakeHttpClient::json(201, wrap(json::object{})); };
  // The launcher still records the address but now reports failure. This step therefore checks two
  // things at once: what is opened without a path, and what is said when opening fails.
  launcher.result = false;
  ASSERT_TRUE(userClick(button));
  spinEvents();
  ASSERT_EQ(launcher.opened.size(), 2);
  EXPECT_EQ(launcher.opened[1].toString(), QStringLiteral("https://svc.test/v1")) << "no path: the base itself";
  ASSERT_NE(host.current(), nullptr);
  bool said = false;
  for (auto* l : host.current()->findChildren<QLabel*>()) said = said || l->text() == QStringLiteral("Excel bağlantısı açılamadı.");
  EXPECT_TRUE(said);

  // For a refused request, the message in the server's reply is shown as it stands.
  onChange = [](const http::Request&) { return FakeHttpClient::json(403, R"({"message":"Bu işlem için yetkiniz yok."})"); };
  ASSERT_TRUE(userClick(button));
  spinEvents();
  // Reset because the flag is still true from the check before and would let this one pass without
  // a match.
  said = false;
  for (auto* l : host.current()->findChildren<QLabel*>()) said = said || l->text() == QStringLiteral("Bu işlem için yetkiniz yok.");
  EXPECT_TRUE(said);
  EXPECT_FALSE(button->busy());
  url_launcher::setCurrent(nullptr);
}

}  // namespace
