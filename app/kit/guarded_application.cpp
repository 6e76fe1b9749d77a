/*
 * Passes each event delivery through a try block, so that an exception from a handler becomes a
 * report and a false result. notify() supplies the real delivery as a callback, and guarded()
 * decides between its result and the report.
 */
#include "kit/guarded_application.h"

#include "core/api.h"
#include "kit/notice_host.h"

#include <QWidget>

#include <cstdio>

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  return guarded(receiver, [&] { return QApplication::notify(receiver, event); });
}

bool GuardedApplication::guarded(QObject* receiver, const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (...) {
    report(receiver, std::current_exception());
    return false;
  }
}

void GuardedApplication::report(QObject* receiver, std::exception_ptr error) {
  QString detail = QStringLiteral("unknown failure");
  try {
    // Rethrown only to read the message; a type not derived from std::exception keeps the default
    // text.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    detail = QString::fromUtf8(e.what());
  } catch (...) {
  }
  const char* kind = receiver ? receiver->metaObject()->className() : "-";
  // Written before the notice is tried, so the failure is on record even if showing it throws.
  std::fprintf(stderr, "velmora: a failure escaped an event handler of %s: %s\n", kind, detail.toUtf8().constData());
  try {
    QWidget* context = qobject_cast<QWidget*>(receiver);
    if (!context) context = QApplication::activeWindow();
    if (context) components::notice(context, api::friendlyError(error), true);
  } catch (...) {
    // The report itself failed: the line above is all there is.
  }
}
