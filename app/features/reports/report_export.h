#pragma once
// Saving report sheets as an xlsx workbook or a CSV table in a file the user picks, then
// offering to open it or show it in its folder. Every platform effect goes through the
// replaceable hooks, so tests run it without dialogs or launched programs.

#include "features/reports/xlsx.h"

#include "core/async.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Preferences;
class QWidget;

namespace report_export {

enum class ExportFormat { excel, csv };

QString extensionOf(ExportFormat format);
QString successTextOf(ExportFormat format);

struct ExportHooks {
  // Suggested file name, format and the folder to start in -> chosen path, or none when
  // cancelled.
  std::function<Task<std::optional<QString>>(const QString&, ExportFormat, const QString&)> pickPath;
  std::function<void(const QString&)> open;
  std::function<void(const QString&)> reveal;
};

// The process-wide hooks; tests replace members and restore them with resetHooks().
ExportHooks& hooks();
void resetHooks();

inline const QString kSaveFailed = QStringLiteral("Dosya kaydedilemedi. Başka bir klasör seçip yeniden deneyin.");

// "velmora-rapor-2025-03-07.xlsx" for that Istanbul day.
QString exportFileName(ExportFormat format, const QDate& today);
// The chosen path with the format's extension added unless it already ends with it
// (case-insensitively).
QString withExtension(const QString& path, ExportFormat format);

QByteArray csvBytes(const std::vector<QString>& header, const std::vector<std::vector<boost::json::value>>& rows);
QString csvCell(const QString& text);
// The CSV of the first sheet: its column labels, then one cell per column of each row.
QByteArray csvOfSheet(const xlsx::XlsxSheet& sheet);

// Writes the file beside the target and renames it over, so a failed write leaves any
// earlier file whole. False when it could not be written.
bool writeFileSafely(const QString& path, const QByteArray& bytes);

// The folder the save dialog starts in: the folder of the last export kept in the
// preferences while it exists, else the user's documents folder while that exists, else
// the home folder.
QString startFolder(const Preferences* preferences);

// Asks for a path, writes the sheets and shows the outcome on the context's window.
// Completes with the path written, or none when cancelled or failed. The folder written to
// is kept in the preferences, when given, for the next export.
Task<std::optional<QString>> saveExport(QWidget* context, ExportFormat format,
                                        const std::vector<xlsx::XlsxSheet>& sheets, Preferences* preferences = nullptr);

}  // namespace report_export
