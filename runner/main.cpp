// The Linux host program. The Windows host's entry lives in runner/win32/.
#include "kit/guarded_application.h"
#include "runner/host_logic.h"
#include "runner/linux/linux_host.h"

#include <QApplication>

// Applies the stored graphics entry before the application object exists, so the variable is set
// before Qt can load a driver. The platform gets the arguments without the program name, plus the
// resolved program path or, if that is empty, the first argument.
int main(int argc, char** argv) {
  runner::linux_host::applyGraphicsEntryAtStart(argc > 0 ? argv[0] : nullptr);
  GuardedApplication app(argc, argv);
  QStringList arguments = QApplication::arguments();
  const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
  runner::linux_host::LinuxHostPlatform platform(arguments, QApplication::applicationFilePath().isEmpty()
                                                                ? program
                                                                : QApplication::applicationFilePath());
  return runner::runHost(platform);
}
