#pragma once
// The program's application object. Qt delivers every event through notify(); a failure
// that a handler lets out (a service error thrown by a slot, a constructor or a task's
// continuation) would otherwise cross Qt's event dispatch and end the program. Here it
// ends at the event that raised it: it is written to stderr, its one Turkish sentence is
// shown as an error notice over the window concerned, and the program goes on.

#include <QApplication>

#include <exception>
#include <functional>

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs `deliver` (one event's delivery to `receiver`): its result, or false when it
  // threw, after the failure has been reported.
  static bool guarded(QObject* receiver, const std::function<bool()>& deliver);
  // Logs the failure and shows its sentence over the window of `receiver` (or the active
  // window when the receiver is no widget).
  static void report(QObject* receiver, std::exception_ptr error);
};
