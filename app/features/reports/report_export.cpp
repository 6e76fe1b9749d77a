/*
 * Turns report sheets into an Excel or CSV file at a path the user picks. saveExport leads the
 * way: it proposes a name and folder, waits for the choice without blocking, builds the bytes,
 * writes them and shows a notice with actions to open or reveal the file. Picking, opening and
 * revealing go through replaceable hooks. The chosen folder is remembered for the next export.
 */
#include "features/reports/report_export.h"

#include "core/clock.h"
#include "core/data.h"
#include "core/preferences.h"
#include "core/url_launcher.h"
#include "kit/notice_host.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#ifdef VELMORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace report_export {
namespace {

constexpr auto kFolderKey = "reports.exportFolder";

Task<std::optional<QString>> defaultPickPath(const QString& suggested, ExportFormat format, const QString& folder) {
  const QString filter = format == ExportFormat::excel ? QStringLiteral("Excel çalışma kitabı (*.xlsx)")
                                                       : QStringLiteral("CSV tablosu (*.csv)");
  auto* dialog = new QFileDialog(QApplication::activeWindow(), QString(), QDir(folder).filePath(suggested), filter);
  dialog->setObjectName(QStringLiteral("export-save-dialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  Promise<std::optional<QString>> chosen;
  // Closing also destroys the dialog, so the destroyed handler below resolves the promise after
  // this one has. The code relies on the first answer being the one that counts.
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) mutable {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
      chosen.resolve(files.first());
    else
      chosen.resolve(std::nullopt);
  });
  // Closed with its window: no answer.
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.resolve(std::nullopt); });
  dialog->open();
  return chosen.task();
}

void defaultOpen(const QString& path) { url_launcher::current().openUrl(QUrl::fromLocalFile(path)); }

void defaultReveal(const QString& path) {
#ifdef Q_OS_WIN
  QProcess process;
  process.setProgram(QStringLiteral("explorer.exe"));
  // Passed as native arguments because Explorer expects the quotes around the path alone, after
  // the comma. Ordinary argument quoting would wrap the whole text when the path has a space.
  process.setNativeArguments(QStringLiteral("/select,\"") + QDir::toNativeSeparators(path) + QStringLiteral("\""));
  qint64 pid = 0;
  process.startDetached(&pid);
#else
#ifdef VELMORA_HAVE_DBUS
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // Waits at most 3 seconds for the file manager. An error or a timeout falls through to opening
  // the folder, without the file selected.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
#endif
  url_launcher::current().openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
}

// Used for the notice's actions, after the file is already saved: a failure to open or reveal it
// is swallowed and does not count as a failed export.
void quietly(const std::function<void(const QString&)>& action, const QString& path) {
  if (!action) return;
  try {
    action(path);
  } catch (...) {
  }
}

bool shown(const QPointer<QWidget>& context) { return context && context->isVisible(); }

}  // namespace

// Returned by reference so that a caller can replace single hooks; resetHooks puts the defaults
// back.
ExportHooks& hooks() {
  static ExportHooks current{defaultPickPath, defaultOpen, defaultReveal};
  return current;
}

void resetHooks() { hooks() = ExportHooks{defaultPickPath, defaultOpen, defaultReveal}; }

QString startFolder(const Preferences* preferences) {
  const QString last = preferences ? preferences->stringValue(QString::fromLatin1(kFolderKey)) : QString();
  // The remembered folder may have been deleted or be on a drive that is gone, so it is used only
  // if it still exists.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  // The documents folder the platform names may not exist (no such folder was ever made):
  // a dialog asked to open in a missing folder opens in the working folder instead.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString extensionOf(ExportFormat format) { return format == ExportFormat::excel ? QStringLiteral("xlsx") : QStringLiteral("csv"); }

QString successTextOf(ExportFormat format) {
  return format == ExportFormat::excel ? QStringLiteral("Excel dosyası kaydedildi.") : QStringLiteral("CSV dosyası kaydedildi.");
}

QString exportFileName(ExportFormat format, const QDate& today) {
  QString stem = QStringLiteral("velmora-rapor").toLower();
  // Turkish letters are replaced before the pattern runs, since it turns whatever is outside a-z
  // and 0-9 into a dash: "gün" becomes "gun", not "g-n".
  stem.replace(QStringLiteral("ı"), QStringLiteral("i")).replace(QStringLiteral("ğ"), QStringLiteral("g"));
  stem.replace(QStringLiteral("ü"), QStringLiteral("u")).replace(QStringLiteral("ş"), QStringLiteral("s"));
  stem.replace(QStringLiteral("ö"), QStringLiteral("o")).replace(QStringLiteral("ç"), QStringLiteral("c"));
  static const QRegularExpression runs(QStringLiteral("[^a-z0-9]+"));
  stem.replace(runs, QStringLiteral("-"));
  while (stem.startsWith('-')) stem.remove(0, 1);
  while (stem.endsWith('-')) stem.chop(1);
  return stem + '-' + today.toString(QStringLiteral("yyyy-MM-dd")) + '.' + extensionOf(format);
}

// The comparison ignores case, so "Rapor.XLSX" stays as it is. Another ending is kept and added
// to: "rapor.csv" saved as Excel becomes "rapor.csv.xlsx".
QString withExtension(const QString& path, ExportFormat format) {
  const QString ending = '.' + extensionOf(format);
  return path.toLower().endsWith(ending) ? path : path + ending;
}

// A spreadsheet may run a cell starting with =, +, - or @ as a formula, so such text gets a
// leading apostrophe, even after spaces: -5 becomes '-5. Quotes inside are doubled, so a"b is
// written as "a""b".
QString csvCell(const QString& text) {
  static const QRegularExpression guard(QStringLiteral("^[\\s]*[=+@\\-\\t\\r]"));
  QString out = text;
  if (guard.match(out).hasMatch()) out.prepend('\'');
  out.replace('"', QStringLiteral("\"\""));
  return '"' + out + '"';
}

QByteArray csvBytes(const std::vector<QString>& header, const std::vector<std::vector<boost::json::value>>& rows) {
  QStringList lines;
  QStringList cells;
  for (const QString& label : header) cells << csvCell(label);
  lines << cells.join(';');
  for (const auto& row : rows) {
    cells.clear();
    // The header sets the width of each row: with 3 labels, a row of 2 values gets an empty third
    // cell and a fourth value is left out.
    for (size_t i = 0; i < header.size(); ++i) cells << csvCell(i < row.size() ? data::textOf(row[i]) : QString());
    lines << cells.join(';');
  }
  // The leading byte order mark lets Excel recognise the text as UTF-8, without which Turkish
  // letters can come out garbled.
  return (QString(QChar(0xFEFF)) + lines.join(QStringLiteral("\r\n"))).toUtf8();
}

QByteArray csvOfSheet(const xlsx::XlsxSheet& sheet) {
  std::vector<QString> header;
  for (const auto& column : sheet.columns) header.push_back(column.label);
  return csvBytes(header, sheet.rows);
}

bool writeFileSafely(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and replaces the target at commit, so a failure midway
  // leaves an existing file intact, except where the fallback below writes in place.
  QSaveFile file(path);
  // Where a rename cannot replace the file (some shared folders), write it in place.
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    file.commit();
    return false;
  }
  return file.commit();
}

// Resolves with the written path, or with nothing when the user cancels or a step fails. Only a
// failure shows an error notice.
Task<std::optional<QString>> saveExport(QWidget* widget, ExportFormat format,
                                        const std::vector<xlsx::XlsxSheet>& sheets, Preferences* preferences) {
  // The widget and the preferences may be destroyed while the dialog is open, so both are held by
  // guarded pointers and checked before use.
  QPointer<QWidget> context(widget);
  QPointer<Preferences> remembered(preferences);
  Promise<std::optional<QString>> done;
  auto fail = [context, done]() mutable {
    if (shown(context)) components::notice(context, kSaveFailed, true);
    done.resolve(std::nullopt);
  };
  // The date in the name is Istanbul's, whatever the computer's zone: at 22:30 UTC it is already
  // the next day there.
  const QDate today = systemClock().now().toTimeZone(QTimeZone("Europe/Istanbul")).date();
  Task<std::optional<QString>> picked;
  try {
    picked = hooks().pickPath(exportFileName(format, today), format, startFolder(preferences));
  } catch (...) {
    fail();
    return done.task();
  }
  // Not tied to the widget, so the file is still written if the page has closed; only the notice
  // is skipped. The sheets are copied because the caller's list may be gone by then.
  picked.then(nullptr, [context, remembered, done, format, sheets,
                        fail](const Task<std::optional<QString>>& task) mutable {
    std::optional<QString> chosen;
    try {
      chosen = task.get();
    } catch (...) {
      fail();
      return;
    }
    if (!chosen || chosen->isEmpty()) {
      done.resolve(std::nullopt);
      return;
    }
    const QString path = withExtension(*chosen, format);
    QByteArray bytes;
    try {
      // CSV has room for one table, so only the first sheet is written. With no sheets the file
      // holds just the byte order mark.
      bytes = format == ExportFormat::excel ? xlsx::buildXlsx(sheets)
                                            : (sheets.empty() ? csvBytes({}, {}) : csvOfSheet(sheets.front()));
    } catch (...) {
      fail();
      return;
    }
    if (!writeFileSafely(path, bytes)) {
      fail();
      return;
    }
    // The next export starts in the folder of this one.
    if (remembered) remembered->setValue(QString::fromLatin1(kFolderKey), QFileInfo(path).absolutePath());
    if (shown(context)) {
      components::notice(context, successTextOf(format), false, std::nullopt, {},
                         {{QStringLiteral("Aç"), [path] { quietly(hooks().open, path); }},
                          {QStringLiteral("Klasörde göster"), [path] { quietly(hooks().reveal, path); }}});
    }
    done.resolve(path);
  });
  return done.task();
}

}  // namespace report_export
