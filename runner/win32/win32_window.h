/*
 * Declares a base window that holds one native handle, and a derived host whose content is the
 * engine's view. Messages arrive at the static procedure, while the virtual handler and the two
 * content hooks are the points a subclass overrides.
 */
#pragma once
// A plain Win32 top-level window with hooks for its content, and the host's main window
// whose only child is the engine's view.

#include "runner/win32/engine.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace runner::win32 {

class Win32Window {
 public:
  struct Point {
    int x, y;
  };
  struct Size {
    int width, height;
  };

  Win32Window();
  virtual ~Win32Window();

  bool createWindow(const std::wstring& title, Point origin, Size size);
  void destroyWindow();
  void show();
  void setChildContent(HWND content);
  void setQuitOnClose(bool quit) { quitOnClose_ = quit; }
  RECT clientArea() const;
  HWND handle() const { return window_; }

  // Static because Windows calls a window procedure with a handle and no object, so the instance
  // has to be found from the handle.
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The default reports success, so a window without content of its own needs no override.
  virtual bool createContent() { return true; }
  virtual void destroyContent() {}

  HWND child_ = nullptr;

 private:
  HWND window_ = nullptr;
  bool quitOnClose_ = false;
};

void applySystemTheme(HWND window);

// Posted to itself after the window was maximised.
inline constexpr UINT kNudgeMessage = WM_APP + 0x41;

class HostWindow : public Win32Window {
 public:
  explicit HostWindow(EngineProject project);
  ~HostWindow() override;
  void nudgeChildSize();
  Engine* engine() const { return engine_.get(); }

 protected:
  LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool createContent() override;
  void destroyContent() override;

 private:
  ChannelResult playNotificationSound(const ChannelCall& call);

  EngineProject project_;
  // Declared after project_, so member destruction releases the engine first.
  std::unique_ptr<Engine> engine_;
  bool channelOpen_ = false;
  std::vector<std::uint8_t> soundBuffer_;
};

void registerAllPlugins(Engine& engine);

}  // namespace runner::win32
