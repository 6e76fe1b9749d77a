#pragma once
// The update views' entry points and shared words: the update dialog opened over a
// window, the offered version's sentence, the download's fraction and the time of the last
// check.

#include "core/async.h"

#include <QDateTime>
#include <QString>

#include <optional>

class DesktopUpdates;
class QWidget;

namespace update_view {
Task<void> showUpdateDialog(QWidget* context, DesktopUpdates& updates);
Task<void> startUpdate(QWidget* context, DesktopUpdates& updates);
// "d MMMM HH:mm" in Istanbul time with the Turkish month names.
QString updateCheckedLabel(const QDateTime& time);
// "Yeni sürüm hazır: <version>" (without the version when the release names none).
QString offeredText(const DesktopUpdates& u);
// The download's fraction while it downloads, else none.
std::optional<double> downloadFraction(const DesktopUpdates& u);
}  // namespace update_view
