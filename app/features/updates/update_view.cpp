/*
 * Opens the update dialog as a modal and words a few update facts for other views: the time of the
 * last check, the offered version and the download's fraction.
 */
#include "features/updates/update_view.h"

#include "features/updates/desktop_updates.h"
#include "features/updates/update_dialog.h"
#include "kit/modal.h"

#include <QLocale>
#include <QTimeZone>

namespace update_view {

Task<void> showUpdateDialog(QWidget* context, DesktopUpdates& updates) {
  // The modal's task yields an int; the empty continuation drops it, so callers learn only that
  // the dialog has closed.
  return components::openModal(new UpdateDialog(updates, context)).next(nullptr, [](const Task<int>&) {});
}

Task<void> startUpdate(QWidget* context, DesktopUpdates& updates) { return showUpdateDialog(context, updates); }

QString updateCheckedLabel(const QDateTime& time) {
  const QTimeZone istanbul("Europe/Istanbul");
  const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  // The zone is invalid when the system's time zone data lacks it; the label then uses local time
  // and the default locale.
  if (istanbul.isValid()) return turkish.toString(time.toTimeZone(istanbul), QStringLiteral("d MMMM HH:mm"));
  return QLocale().toString(time.toLocalTime(), QStringLiteral("d MMMM HH:mm"));
}

QString offeredText(const DesktopUpdates& u) {
  const QString shown = u.release() ? u.release()->shortVersion : QString();
  return shown.isEmpty() ? QStringLiteral("Yeni sürüm hazır.") : QStringLiteral("Yeni sürüm hazır: ") + shown;
}

std::optional<double> downloadFraction(const DesktopUpdates& u) {
  return u.stage() == UpdateStage::downloading ? u.progress() : std::nullopt;
}

}  // namespace update_view
