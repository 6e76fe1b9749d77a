#pragma once
// What the Windows host needs of the engine that runs the application: an engine for the
// "data" project, its view (a window the host makes its child), the top-level message hook,
// font reload, the next-frame callback, the plug-in registrars and the method channels.
//
// Two engines implement it: qt_engine.cpp runs the application library (built where Qt for
// Windows exists), and tests/win32/test_engine.cpp stands in for it in the Wine check.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runner::win32 {

struct EngineProject {
  std::wstring dataFolder;                  // the folder "data" beside the program
  std::vector<std::string> entryArguments;  // without the host's own switches
};

// One call on a method channel: the method name and, for "play", the byte list.
struct ChannelCall {
  std::string method;
  std::optional<std::vector<std::uint8_t>> bytes;  // none: missing or not a byte list
};

struct ChannelResult {
  enum class Kind { Success, Error, NotImplemented } kind = Kind::Success;
  std::string code;
  std::string message;
};

using ChannelHandler = std::function<ChannelResult(const ChannelCall&)>;

class Engine {
 public:
  virtual ~Engine() = default;
  // Makes the engine's view of the given size in physical pixels; false when the engine or
  // its view cannot be made.
  virtual bool createView(int width, int height) = 0;
  virtual HWND viewWindow() const = 0;
  // Offers a top-level message to the engine; returns its answer when it handled it.
  virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                       LPARAM lparam) = 0;
  virtual void reloadSystemFonts() = 0;
  // Runs the callback once, on the main thread, after the engine drew its next frame.
  virtual void onNextFrame(std::function<void()> callback) = 0;
  virtual void forceRedraw() = 0;
  // Passes the engine's registrar for the named plug-in to that plug-in's registration.
  virtual void registerPlugin(const char* pluginName) = 0;
  // Installs the handler of a channel; an empty handler drops it, so no call arrives.
  virtual void setChannelHandler(const char* channel, ChannelHandler handler) = 0;
};

// For an engine's own window procedure: the object the window was created for (its creation
// parameter), kept with the window as its user data from WM_NCCREATE on.
template <class T>
T* windowObject(HWND window, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The engine for the project, or null when it cannot start.
std::unique_ptr<Engine> createEngine(const EngineProject& project);

// After the host opened a console of its own: the engine's output streams follow it.
void resynchroniseEngineOutput();

}  // namespace runner::win32
