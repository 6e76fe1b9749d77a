// The report export: CSV bytes and cells, the file name and extension rules, and the
// save itself through the hooks, including a failed write that must keep the old file.

#include "features/reports/report_export.h"

#include "kit/notice_host.h"
#include "core/clock.h"
#include "core/memory_preferences.h"
#include "support/press_check.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QWidget>
#include <QLabel>
#include <QPushButton>

#include <csignal>
#include <sys/resource.h>

using velmora::test::userClick;

namespace json = boost::json;
using namespace report_export;
using velmora::test::waitUntil;

namespace {

// Each row holds four values for three columns, so a writer that follows the columns has to drop
// "fazla". The title line is there for the CSV test to prove that titles stay out of the data.
xlsx::XlsxSheet sheet() {
  xlsx::XlsxSheet s;
  s.name = QStringLiteral("Özet");
  s.columns = {{QStringLiteral("Gösterge"), xlsx::XlsxKind::text, 24},
               {QStringLiteral("Değer"), xlsx::XlsxKind::text, 14},
               {QStringLiteral("Açıklama"), xlsx::XlsxKind::text, 28}};
  s.titleLines << QStringLiteral("Başlık");
  for (int i = 0; i < 8; ++i) s.rows.push_back({json::value("Başarılı"), json::value(i), json::value("paket"), json::value("fazla")});
  return s;
}

// The nine lines are one header plus the eight rows of sheet(). CRLF stands between lines and not
// after the last one; a final line end would make the split return a tenth, empty entry.
TEST(ReportCsv, OperationsSheetHasBomNineLinesAndNoFinalLineEnd) {
  const QByteArray bytes = csvOfSheet(sheet());
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // The byte order mark takes three bytes in UTF-8. It is cut off before decoding so that the
  // first line compares from its opening quote.
  const QString text = QString::fromUtf8(bytes.mid(3));
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[0], QStringLiteral("\"Gösterge\";\"Değer\";\"Açıklama\""));
  // Row 0 holds "Başarılı", 0, "paket" and "fazla": the number comes out as quoted text like any
  // other cell, and the fourth value has no column and is gone.
  EXPECT_EQ(lines[1], QStringLiteral("\"Başarılı\";\"0\";\"paket\""));
  EXPECT_FALSE(text.endsWith('\n'));
  EXPECT_FALSE(text.contains(QStringLiteral("Başlık")));
}

// A cell that a spreadsheet could read as a formula gets an apostrophe inside the quotes, which
// makes it plain text. The " -5" case shows that a leading space does not hide the sign, while the
// typographic minus in "−5" starts no formula and stays as it is. Inner quotes are doubled, and a
// line feed may stay because the cell is quoted.
TEST(ReportCsv, CellsAreQuotedAndFormulasGuarded) {
  const std::vector<std::pair<QString, QString>> cases{
      {QStringLiteral("=1+1"), QStringLiteral("\"'=1+1\"")},
      {QStringLiteral(" -5"), QStringLiteral("\"' -5\"")},
      {QStringLiteral("−5"), QStringLiteral("\"−5\"")},
      {QStringLiteral("+90"), QStringLiteral("\"'+90\"")},
      {QStringLiteral("@a"), QStringLiteral("\"'@a\"")},
      {QStringLiteral("\tx"), QStringLiteral("\"'\tx\"")},
      {QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\"")},
      {QStringLiteral("iki\nsatır"), QStringLiteral("\"iki\nsatır\"")},
      {QString(), QStringLiteral("\"\"")},
  };
  for (const auto& [cell, expected] : cases) EXPECT_EQ(csvCell(cell), expected) << cell.toStdString();
  // Missing and null positions are empty cells; extra values are dropped.
  const QByteArray bytes = csvBytes({QStringLiteral("A"), QStringLiteral("B")}, {{json::value(nullptr)}, {json::value(1.5), json::value("x"), json::value("y")}});
  // The first row has one null for two columns, so both cells come out empty and the row still has
  // its separator. The second has three values for two columns, so "y" is dropped.
  EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), QStringLiteral("\"A\";\"B\"\r\n\"\";\"\"\r\n\"1.5\";\"x\""));
}

// The extension is compared without regard to case, so "a.XLSX" is kept. A different extension is
// treated as part of the name and added to, not replaced: "a.csv" saved as a workbook becomes
// "a.csv.xlsx". Month and day are padded to two digits, so names sort by date.
TEST(ReportExport, FileNameAndExtensionRules) {
  EXPECT_EQ(exportFileName(ExportFormat::excel, QDate(2025, 3, 7)), "velmora-rapor-2025-03-07.xlsx");
  EXPECT_EQ(exportFileName(ExportFormat::csv, QDate(2025, 3, 7)), "velmora-rapor-2025-03-07.csv");
  EXPECT_EQ(withExtension(QStringLiteral("/t/a.XLSX"), ExportFormat::excel), "/t/a.XLSX");
  EXPECT_EQ(withExtension(QStringLiteral("/t/a"), ExportFormat::excel), "/t/a.xlsx");
  EXPECT_EQ(withExtension(QStringLiteral("/t/a.csv"), ExportFormat::excel), "/t/a.csv.xlsx");
}

// Runs saves against a real window and a temporary folder, with the hooks standing in for the
// dialog and the desktop. The clock is declared before the window and so is destroyed after it;
// keep that order, since the notice host is given both.
class ExportSave : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    window.show();
    host = new components::NoticeHost(&window, clock);
  }
  // The hooks outlive a single test, and the ones set here capture the fixture or locals of a test
  // body. Left in place, they would point at destroyed objects in the next test.
  void TearDown() override { resetHooks(); }
  // Answers the path question at once with an already resolved task, so a save can finish before
  // saveExport returns and tests may check isOk() without running the event loop. An empty
  // optional plays the cancelled dialog.
  void pickReturns(std::optional<QString> path) {
    hooks().pickPath = [this, path](const QString& suggested, ExportFormat, const QString&) {
      suggestedName = suggested;
      return resolvedTask<std::optional<QString>>(path);
    };
  }
  // Joins every label of the current notice, so a test can look for a sentence without knowing
  // which label carries it. Without a notice the result is empty.
  QString noticeText() const {
    QWidget* current = host->current();
    if (!current) return {};
    QStringList texts;
    for (auto* label : current->findChildren<QLabel*>()) texts << label->text();
    return texts.join('|');
  }
  ManualClock clock;
  QWidget window;
  components::NoticeHost* host = nullptr;
  QTemporaryDir dir;
  QString suggestedName;
};

TEST_F(ExportSave, WritesCsvAndOffersOpenAndReveal) {
  const QString target = dir.filePath(QStringLiteral("rapor"));
  pickReturns(target);
  QStringList opened, revealed;
  hooks().open = [&](const QString& p) { opened << p; };
  // Records the path before throwing, so the test can tell that the button did reach the hook and
  // that the exception did not escape the click.
  hooks().reveal = [&](const QString& p) {
    revealed << p;
    throw std::runtime_error("no file manager");
  };
  auto task = saveExport(&window, ExportFormat::csv, {sheet()});
  ASSERT_TRUE(task.isOk());
  EXPECT_EQ(task.get(), std::optional<QString>(target + ".csv"));
  EXPECT_TRUE(suggestedName.startsWith(QStringLiteral("velmora-rapor-")));
  QFile file(target + ".csv");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF\"Gösterge\""));
  EXPECT_TRUE(noticeText().contains(QStringLiteral("CSV dosyası kaydedildi.")));
  auto buttons = host->current()->findChildren<QPushButton*>();
  QStringList labels;
  for (auto* b : buttons) labels << b->text();
  ASSERT_TRUE(labels.contains(QStringLiteral("Aç")));
  ASSERT_TRUE(labels.contains(QStringLiteral("Klasörde göster")));
  for (auto* b : buttons) {
    if (b->text() == QStringLiteral("Klasörde göster")) ASSERT_TRUE(userClick(b));
  }
  EXPECT_EQ(revealed, QStringList{target + ".csv"});  // the failure stays quiet
}

// A cancel and a failed write both give an empty result; the notice tells them apart, so here
// there must be none.
TEST_F(ExportSave, CancelledDialogDoesNothing) {
  pickReturns(std::nullopt);
  auto task = saveExport(&window, ExportFormat::excel, {sheet()});
  ASSERT_TRUE(task.isOk());
  EXPECT_EQ(task.get(), std::nullopt);
  EXPECT_EQ(host->current(), nullptr);
}

// The save dialog a user meets: it opens in the documents folder, and after a save in
// another folder it opens there (kept in the preferences, so also after a restart).
TEST_F(ExportSave, TheSaveDialogOpensInTheDocumentsFolderThenInTheLastFolderUsed) {
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  // Runs on every way out, including a failed ASSERT, which returns early. A variable that was not
  // set reads as a null array and is unset again, since an empty value is not the same as none.
  const auto restore = qScopeGuard([&] {
    qputenv("HOME", home);
    if (config.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", config);
  });
  // Qt derives the documents folder from these variables on this platform, so the test works
  // inside its temporary folder. The assertion below confirms the redirect before any dialog
  // opens.
  qputenv("HOME", dir.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toUtf8());
  const QString documents = dir.filePath(QStringLiteral("Documents"));
  const QString other = dir.filePath(QStringLiteral("raporlar"));
  ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(other));
  ASSERT_EQ(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath(),
            QDir(documents).absolutePath());
  // Puts the real dialog back in charge of the path; only opening the saved file stays replaced,
  // so no outside program starts.
  resetHooks();
  hooks().open = [](const QString&) {};
  MemoryPreferences prefs;
  // Waits for a visible file dialog and returns null if none appears, so callers must check. The
  // visibility test keeps a closed dialog that still exists from being taken for the next one.
  auto saveDialog = [] {
    QFileDialog* shown = nullptr;
    waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) shown = d;
      return shown != nullptr;
    });
    return shown;
  };

  auto first = saveExport(&window, ExportFormat::csv, {sheet()}, &prefs);
  QFileDialog* dialog = saveDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(documents).absolutePath()) << "not the working folder";
  // This is the object name inside Qt's own dialog widget; a native platform dialog would not
  // expose the field.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(name && name->isVisible());
  EXPECT_TRUE(name->text().startsWith(QStringLiteral("velmora-rapor-"))) << name->text().toStdString();
  name->setFocus();
  // Selects the suggested name so that the typed text replaces it. Typing an absolute path moves
  // the save to the other folder without browsing there.
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, QDir(other).filePath(QStringLiteral("mart")));
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return first.isSettled(); }));
  EXPECT_EQ(first.get(), std::optional<QString>(QDir(other).filePath(QStringLiteral("mart.csv"))));
  EXPECT_TRUE(QFile::exists(QDir(other).filePath(QStringLiteral("mart.csv"))));

  // Uses the same preferences with the other format: the remembered folder is shared by both.
  auto second = saveExport(&window, ExportFormat::excel, {sheet()}, &prefs);
  dialog = saveDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->directory().absolutePath(), QDir(other).absolutePath()) << "the last folder used";
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return second.isSettled(); }));
  EXPECT_EQ(second.get(), std::nullopt);

  // A remembered folder that is gone: the documents folder again.
  ASSERT_TRUE(QDir(other).removeRecursively());
  EXPECT_EQ(QDir(startFolder(&prefs)).absolutePath(), QDir(documents).absolutePath());

  // A user who never had a documents folder: the dialog is asked to open in the home
  // folder, a folder that exists (a missing one opens a platform's dialog in the working
  // folder).
  ASSERT_TRUE(QDir(documents).removeRecursively());
  QString asked;
  hooks().pickPath = [&asked](const QString&, ExportFormat, const QString& folder) {
    asked = folder;
    return resolvedTask(std::optional<QString>());
  };
  auto third = saveExport(&window, ExportFormat::csv, {sheet()}, &prefs);
  ASSERT_TRUE(waitUntil([&] { return third.isSettled(); }));
  EXPECT_EQ(QDir(asked).absolutePath(), QDir(dir.path()).absolutePath()) << "the home folder";
  EXPECT_TRUE(QFileInfo(asked).isDir());
}

// Limits the size of files this process may write, for as long as it lives.
class FileSizeLimit {
 public:
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it turns
  // the event into an ordinary write error, and this must happen before the limit is lowered.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit changes. The hard limit keeps its value, so the destructor can raise the
    // soft one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Lifts the limit before restoring the signal handler, so there is no moment when a write could
  // end the process.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(ExportSave, FailedWriteKeepsTheEarlierFileAndSaysSo) {
  const QString target = dir.filePath(QStringLiteral("rapor.xlsx"));
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("önceki rapor");
  }
  xlsx::XlsxSheet big = sheet();
  // Different text in every row keeps the workbook far above the 2048 bytes allowed below, even
  // when its contents are compressed.
  for (int i = 0; i < 4000; ++i) big.rows.push_back({json::value(std::to_string(i * 7919)), json::value("x")});
  pickReturns(target);
  // Starts with a value no save returns, so the empty result checked later must come from the
  // task. It lives outside the block because the limit has to be lifted before the checks run.
  std::optional<QString> written = QStringLiteral("unset");
  {
    FileSizeLimit limit(2048);  // the disk fills up half-way through the new file
    auto task = saveExport(&window, ExportFormat::excel, {big});
    ASSERT_TRUE(task.isOk());
    written = task.get();
  }
  EXPECT_EQ(written, std::nullopt);
  EXPECT_TRUE(noticeText().contains(kSaveFailed));
  QFile check(target);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), QByteArray("önceki rapor"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("rapor.xlsx")});
}

// A workbook without sheets cannot be built. The user gets the same notice as for a failed write,
// the task still settles normally, and no file appears at the chosen path.
TEST_F(ExportSave, WorkbookThatCannotBeBuiltIsReportedAsFailure) {
  pickReturns(dir.filePath(QStringLiteral("x.xlsx")));
  auto task = saveExport(&window, ExportFormat::excel, {});
  ASSERT_TRUE(task.isOk());
  EXPECT_EQ(task.get(), std::nullopt);
  EXPECT_TRUE(noticeText().contains(kSaveFailed));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.xlsx"))));
}

TEST(ReportExportWrite, ReplacesThroughATemporaryFile) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("a.csv"));
  ASSERT_TRUE(writeFileSafely(target, "bir"));
  // The second write meets an existing file and must replace its whole content, not append to it
  // or refuse.
  ASSERT_TRUE(writeFileSafely(target, "iki"));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("iki"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.csv")});
  // A folder that does not exist cannot be written; nothing is reported as saved.
  EXPECT_FALSE(writeFileSafely(dir.filePath(QStringLiteral("yok/a.csv")), "x"));
}

}  // namespace
