#pragma once
// What the Windows host needs of the UI toolkit's Windows embedding: an engine for the
// "data" project, its view (a child window), the top-level message hook, font reload,
// the next-frame callback, the plug-in registrars and the method channel of the
// notification sound. The toolkit provides createEngine() in the full Windows build.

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
  // Makes the engine's view of the given size; false when the engine or view cannot be made.
  virtual bool createView(int width, int height) = 0;
  virtual HWND viewWindow() const = 0;
  // Offers a top-level message to the engine; returns its answer when it handled it.
  virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                       LPARAM lparam) = 0;
  virtual void reloadSystemFonts() = 0;
  virtual void onNextFrame(std::function<void()> callback) = 0;
  virtual void forceRedraw() = 0;
  // Passes the registrar of the named plug-in to its registration function.
  virtual void registerPlugin(const char* pluginName) = 0;
  virtual void setChannelHandler(const char* channel, ChannelHandler handler) = 0;
  virtual void resynchroniseOutput() = 0;
};

std::unique_ptr<Engine> createEngine(const EngineProject& project);

}  // namespace runner::win32
