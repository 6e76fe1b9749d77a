#pragma once
// The application frame: the process-wide preparation of a run and the main window's
// content, shared by applicationMain (app/main.h) and the tests that build the window
// the way the program does.

#include "shell/desktop_shell.h"

#include <QStringList>

class Api;
class Clock;
class DesktopUpdates;
class OperationsApp;
class Preferences;
class QApplication;
class QMainWindow;

namespace app_frame {

// The process-wide preparation of a run, in order: the carried fonts and the theme, the
// toolkit's Turkish texts, the licence entries, the Turkish locale and the input schemas.
// Returns false when the program's own assets cannot be read; `missing` then names them.
bool prepareApplication(QApplication& app, QStringList* missing = nullptr);

// Installs the toolkit's Turkish translations for its standard controls and dialogs (the
// context menu of a text field, the buttons of message boxes). Installed once per process;
// returns whether they are in force.
bool installToolkitTranslations(QApplication& app);

// The application frame inside `window`: the window's message host (notices), the shell
// factory and the root view as the central widget. applicationMain builds its window with
// this, over the run's real services.
OperationsApp* buildFrame(QMainWindow* window, Api& api, DesktopUpdates& updates, Preferences& preferences,
                          Clock& clock, DesktopShellOptions shellOptions = {});

// Shows why the program cannot start: on stderr, and in a message box wherever a screen
// can show one.
void reportStartFailure(const QString& message);

}  // namespace app_frame
