// The Windows host's entry point.
#include "runner/host_logic.h"
#include "runner/win32/win32_platform.h"

#include <windows.h>

// Runs the shared host logic on the Windows platform; its result becomes the exit code.
int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
  runner::win32::Win32HostPlatform platform(instance);
  return runner::runHost(platform);
}
