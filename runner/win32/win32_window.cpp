/*
 * Makes the host's top-level window and places the engine's view inside it. windowProcedure ties a
 * native window to its object at WM_NCCREATE and routes later messages to handleWindowMessage,
 * where HostWindow acts first and passes on what it does not answer. Creation runs from
 * createWindow to createContent, which starts the engine; the window stays hidden until the
 * next-frame callback shows it. Teardown removes the content, then the native window, and finally
 * the shared window class once no window object is left.
 */
#include "runner/win32/win32_window.h"

#include "runner/host_logic.h"
#include "runner/win32/win32_platform.h"

#include <dwmapi.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_DWMCOLORIZATIONCOLORCHANGED
#define WM_DWMCOLORIZATIONCOLORCHANGED 0x0320
#endif

namespace runner::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"VELMORA_OPERASYON_WINDOW";
// Counts Win32Window objects, not native windows: an object counts from its constructor to its
// destructor, even while it has no handle.
int g_liveWindows = 0;
bool g_classRegistered = false;

void registerWindowClass() {
  if (g_classRegistered) return;
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = Win32Window::windowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(101));
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);
  g_classRegistered = true;
}

// Windows refuses to unregister a class that still has windows, so this comes after DestroyWindow.
// Clearing the flag lets a later createWindow register the class again.
void unregisterWindowClass() {
  UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  g_classRegistered = false;
}

// Falls back to 96, a scale of 1.0, when the library, the function or the query is unavailable.
// The library is loaded once and stays loaded.
UINT dpiForMonitor(HMONITOR monitor) {
  // GetDpiForMonitor lives in shcore; looked up at run time so older systems still start.
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (shcore) {
    auto fn = reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 96, y = 96;
    if (fn && SUCCEEDED(fn(monitor, 0, &x, &y))) return x;
  }
  return 96;
}

void enableNonClientDpiScaling(HWND window) {
  using Fn = BOOL(WINAPI*)(HWND);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  if (!user) return;
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user, "EnableNonClientDpiScaling")));
  if (fn) fn(window);
}

}  // namespace

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window() {
  --g_liveWindows;
  // By now a derived class's overrides are out of reach, which is why HostWindow's destructor
  // calls destroyWindow itself. This call can then unregister the class, as the count has already
  // dropped.
  destroyWindow();
}

bool Win32Window::createWindow(const std::wstring& title, Point origin, Size size) {
  destroyWindow();
  registerWindowClass();
  const POINT point{origin.x, origin.y};
  const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  // Origin and size are given for 96 DPI: on a 144 DPI monitor the scale is 1.5, so a width of 800
  // becomes 1200 physical pixels.
  const double scale = dpiForMonitor(monitor) / 96.0;
  HWND window = CreateWindowW(kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, int(origin.x * scale),
                              int(origin.y * scale), int(size.width * scale), int(size.height * scale), nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  applySystemTheme(window);
  // On failure the native window still exists; it goes when the caller destroys this object.
  return createContent();
}

// Can be entered again from WM_DESTROY while DestroyWindow runs, so each step must tolerate being
// repeated.
void Win32Window::destroyWindow() {
  destroyContent();
  if (window_) {
    DestroyWindow(window_);
    window_ = nullptr;
  }
  if (g_liveWindows == 0) unregisterWindowClass();
}

void Win32Window::show() { ShowWindow(window_, SW_SHOWNORMAL); }

// The handle is only borrowed: the engine owns the view. Resizing follows the reparenting because
// the position is relative to the new parent.
void Win32Window::setChildContent(HWND content) {
  child_ = content;
  SetParent(content, window_);
  const RECT frame = clientArea();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(content);
}

RECT Win32Window::clientArea() const {
  RECT frame{};
  GetClientRect(window_, &frame);
  return frame;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    enableNonClientDpiScaling(window);
    // Stored before CreateWindowW returns, because messages sent during creation, such as WM_SIZE,
    // already use the handle.
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->handleWindowMessage(window, message, wparam, lparam);
  }
  // Reached by messages that arrive before WM_NCCREATE has stored the object.
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The native window is already being destroyed; clearing the handle first keeps
      // destroyWindow from destroying it a second time.
      window_ = nullptr;
      destroyWindow();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<RECT*>(lparam);
      // Takes the rectangle Windows proposes for the new DPI. The resulting WM_SIZE then fits the
      // child view.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      const RECT frame = clientArea();
      if (child_) MoveWindow(child_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      return 0;
    }
    case WM_ACTIVATE:
      if (child_) SetFocus(child_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applySystemTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// A stored 0 means dark and gives the window a dark frame. If the setting cannot be read, the
// frame is left as it is.
void applySystemTheme(HWND window) {
  DWORD light = 1;
  DWORD size = sizeof light;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
    return;
  }
  const BOOL dark = light == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);
}

HostWindow::HostWindow(EngineProject project) : project_(std::move(project)) {}

HostWindow::~HostWindow() { destroyWindow(); }

bool HostWindow::createContent() {
  if (!Win32Window::createContent()) return false;
  const RECT frame = clientArea();
  engine_ = createEngine(project_);
  // The view takes the client area's size in physical pixels. If the engine or its view is
  // missing, the engine is dropped and creation fails.
  if (!engine_ || !engine_->createView(frame.right - frame.left, frame.bottom - frame.top) || !engine_->viewWindow()) {
    engine_.reset();
    return false;
  }
  registerAllPlugins(*engine_);
  engine_->setChannelHandler(kSoundChannel, [this](const ChannelCall& call) { return playNotificationSound(call); });
  channelOpen_ = true;
  setChildContent(engine_->viewWindow());
  // The window was created without WS_VISIBLE, so this callback is its first showing, with content
  // already drawn. It is registered before forceRedraw so that the requested frame triggers it.
  engine_->onNextFrame([this] {
    if (!IsWindowVisible(handle())) show();
    nudgeChildSize();
  });
  engine_->forceRedraw();
  return true;
}

void HostWindow::destroyContent() {
  // Sound plays asynchronously out of soundBuffer_, so it must stop before the buffer is cleared.
  // The handler captures this object and is removed before the engine goes.
  PlaySoundOutput().stop();
  if (engine_ && channelOpen_) engine_->setChannelHandler(kSoundChannel, nullptr);
  channelOpen_ = false;
  soundBuffer_.clear();
  engine_.reset();
}

LRESULT HostWindow::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Posted rather than done at once, so the nudge runs after this WM_SIZE has given the view its
  // maximised size.
  if (message == WM_SIZE && wparam == SIZE_MAXIMIZED) PostMessageW(window, kNudgeMessage, 0, 0);
  if (message == kNudgeMessage) {
    nudgeChildSize();
    return 0;
  }
  if (engine_) {
    // An answer from the engine ends the handling here, so neither the font reload nor the base
    // class sees that message.
    if (auto handled = engine_->handleTopLevelMessage(window, message, wparam, lparam)) return *handled;
  }
  if (message == WM_FONTCHANGE && engine_) engine_->reloadSystemFonts();
  return Win32Window::handleWindowMessage(window, message, wparam, lparam);
}

// Setting an unchanged size sends no WM_SIZE, so the height is changed and restored: 800 x 600
// goes to 599 and back to 600. Below 2 pixels the smaller step would leave no height, so nothing
// is done.
void HostWindow::nudgeChildSize() {
  if (!engine_ || !engine_->viewWindow()) return;
  const RECT frame = clientArea();
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  if (width < 2 || height < 2) return;
  const UINT flags = SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE;
  SetWindowPos(engine_->viewWindow(), nullptr, 0, 0, width, height - 1, flags);
  SetWindowPos(engine_->viewWindow(), nullptr, 0, 0, width, height, flags);
}

ChannelResult HostWindow::playNotificationSound(const ChannelCall& call) {
  PlaySoundOutput output;
  const std::vector<std::uint8_t>* bytes = call.bytes ? &*call.bytes : nullptr;
  // soundBuffer_ is a member because playback goes on after this call returns. A missing byte list
  // is passed as null.
  switch (runner::playNotificationSound(call.method, bytes, soundBuffer_, output)) {
    case SoundReply::Success:
      return {};
    case SoundReply::InvalidSound:
      return {ChannelResult::Kind::Error, kInvalidSoundCode, kInvalidSoundMessage};
    case SoundReply::PlaybackFailed:
      return {ChannelResult::Kind::Error, kPlaybackFailedCode, kPlaybackFailedMessage};
    case SoundReply::NotImplemented:
      break;
  }
  return {ChannelResult::Kind::NotImplemented, {}, {}};
}

// createContent calls this once the view exists, so an engine that failed to start gets no
// registrations.
void registerAllPlugins(Engine& engine) {
  for (const char* plugin : {"native_updater", "file_dialog", "secure_store", "screen_info", "url_opener",
                             "window_control"}) {
    engine.registerPlugin(plugin);
  }
}

}  // namespace runner::win32
