#pragma once
// The application library's entry, called by the host program once its main window
// exists. The host passes its arguments without its own "--velmora-graphics-" switches.

#include <QMainWindow>
#include <QStringList>

struct HostServices {
  QMainWindow* window = nullptr;  // hidden until the first frame; owned by the host
  QStringList arguments;
};

// Builds the application inside the host's window. Returns false when it cannot start;
// the reason has then been written to stderr and shown to the user.
bool applicationMain(const HostServices& host);
