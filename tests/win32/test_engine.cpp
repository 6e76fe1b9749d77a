// A stand-in for the application's engine, linked into the real Windows host for the Wine
// check (scripts/win32-check). It draws frames into the view window the host makes its
// child, registers the plug-ins, and calls the notification-sound channel the way the
// application does: "play" with the bytes of the asset "sounds/notification.wav".
//
// Everything it sees is appended to the file named by VELMORA_TEST_ENGINE_TRACE, one line
// per event, each starting with the process id, so tests/win32/host_check.cpp can read it:
//   arguments ["a","b"]             the engine's entry arguments
//   command line <text>             the process's command line
//   plugin <name>                   a plug-in registration, in order
//   channel <name> open|closed      the channel handler installed or dropped
//   view <w>x<h>                    the view was made
//   view size <w>x<h>               the view window's client size changed
//   frame <n> window hidden|shown   a frame was drawn; whether the host window was visible
//   window class icon 101|other     at the first frame: the icon of the host window's class
//   fonts reloaded                  the host asked for the system fonts again
//   play <case> -> <reply>          a channel call made on request of the check
//   PlaySound ...                   the host's calls of PlaySoundW (an import hook)
//   title bar dark <0|1>            the host's DwmSetWindowAttribute of the dark title bar
//   engine ended
//
// The check asks for a channel call by sending the registered message
// "VelmoraTestEnginePlay" to the view with the case in wParam (see PlayCase); the reply
// comes back as the message's result (see PlayReply).
//
// The entry argument "--test-engine-no-view" makes the view fail, as an engine that cannot
// start does.
#include "runner/host_logic.h"
#include "runner/win32/engine.h"
#include "runner/win32/win32_platform.h"

#include <dwmapi.h>
#include <mmsystem.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace runner::win32 {

namespace {

constexpr const wchar_t* kViewClass = L"VelmoraTestEngineView";
constexpr UINT kRenderMessage = WM_APP + 1;
constexpr const char* kNoViewArgument = "--test-engine-no-view";

enum PlayCase : WPARAM { kPlayAsset = 0, kPlayEmpty = 1, kPlayText = 2, kPlayTooLong = 3, kOtherMethod = 4 };
enum PlayReply : LRESULT {
  kReplySuccess = 0,
  kReplyInvalidSound = 1,
  kReplyPlaybackFailed = 2,
  kReplyNotImplemented = 3,
  kReplyUnexpected = 8,
  kReplyNoHandler = 9,
};

void trace(const std::string& line) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"VELMORA_TEST_ENGINE_TRACE", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = "pid " + std::to_string(GetCurrentProcessId()) + ": " + line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

// ---- import hooks: what the host asks of Windows, recorded and passed on -------------------

using PlaySoundFn = BOOL(WINAPI*)(LPCWSTR, HMODULE, DWORD);
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
PlaySoundFn g_playSound = nullptr;
DwmSetWindowAttributeFn g_setWindowAttribute = nullptr;

BOOL WINAPI recordPlaySound(LPCWSTR sound, HMODULE module, DWORD flags) {
  const BOOL started = g_playSound(sound, module, flags);
  if (!sound) {
    trace("PlaySound stop");
    return started;
  }
  std::string line = "PlaySound";
  if (flags & SND_MEMORY) line += " memory";
  if (flags & SND_ASYNC) line += " async";
  if (flags & SND_NODEFAULT) line += " nodefault";
  // The host hands over at least one byte; only the check's sounds reach here, and those
  // are whole WAV images or long enough for the header.
  const auto* bytes = reinterpret_cast<const unsigned char*>(sound);
  if ((flags & SND_MEMORY) && std::memcmp(bytes, "RIFF", 4) == 0) {
    const unsigned size = unsigned(bytes[4]) | unsigned(bytes[5]) << 8 | unsigned(bytes[6]) << 16 |
                          unsigned(bytes[7]) << 24;
    line += " wav " + std::to_string(size + 8) + " bytes";
  }
  trace(line + (started ? " -> started" : " -> refused"));
  return started;
}

HRESULT WINAPI recordSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  if (attribute == 20 && value && size == sizeof(BOOL)) {
    trace(std::string("title bar dark ") + (*static_cast<const BOOL*>(value) ? "1" : "0"));
  }
  return g_setWindowAttribute(window, attribute, value, size);
}

// Points the program's import of `function` from `library` at `replacement`.
bool hookImport(const char* library, const char* function, void* replacement, void** original) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), library) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                    : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) {
        return false;
      }
      *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

// Before wWinMain: the host's first DwmSetWindowAttribute comes before the engine exists.
[[maybe_unused]] const bool g_hooked = [] {
  const bool sound = hookImport("winmm.dll", "PlaySoundW", reinterpret_cast<void*>(&recordPlaySound),
                                reinterpret_cast<void**>(&g_playSound));
  const bool theme =
      hookImport("dwmapi.dll", "DwmSetWindowAttribute", reinterpret_cast<void*>(&recordSetWindowAttribute),
                 reinterpret_cast<void**>(&g_setWindowAttribute));
  if (!sound || !theme) trace("hooks missing");
  return sound && theme;
}();

std::string quotedList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\"" : "\"") + items[i] + "\"";
  return out + "]";
}

std::vector<std::uint8_t> readFile(const std::wstring& path) {
  std::vector<std::uint8_t> out;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return out;
  unsigned char chunk[8192];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) out.insert(out.end(), chunk, chunk + n);
  std::fclose(file);
  return out;
}

class TestEngine final : public Engine {
 public:
  explicit TestEngine(EngineProject project) : project_(std::move(project)) {
    playMessage_ = RegisterWindowMessageW(L"VelmoraTestEnginePlay");
    trace("arguments " + quotedList(project_.entryArguments));
    trace("command line " + lenientUtf8FromWide(GetCommandLineW()));
  }

  ~TestEngine() override {
    if (view_) DestroyWindow(view_);
    if (bitmap_) DeleteObject(bitmap_);
    trace("engine ended");
  }

  bool createView(int width, int height) override {
    for (const std::string& argument : project_.entryArguments) {
      if (argument == kNoViewArgument) {
        trace("view refused");
        return false;
      }
    }
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = &TestEngine::viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClass;
    RegisterClassW(&viewClass);  // fails harmlessly when a former engine registered it
    // Made without a place on screen; the host makes it the child of its window.
    view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                            HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    if (!view_) return false;
    trace("view " + std::to_string(width) + "x" + std::to_string(height));
    return true;
  }

  HWND viewWindow() const override { return view_; }

  std::optional<LRESULT> handleTopLevelMessage(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }

  void reloadSystemFonts() override { trace("fonts reloaded"); }

  void onNextFrame(std::function<void()> callback) override { frameCallbacks_.push_back(std::move(callback)); }

  void forceRedraw() override {
    if (view_) PostMessageW(view_, kRenderMessage, 0, 0);
  }

  void registerPlugin(const char* name) override { trace(std::string("plugin ") + name); }

  void setChannelHandler(const char* channel, ChannelHandler handler) override {
    if (std::strcmp(channel, kSoundChannel) != 0) return;
    trace(std::string("channel ") + channel + (handler ? " open" : " closed"));
    soundHandler_ = std::move(handler);
  }

 private:
  static LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = windowObject<TestEngine>(window, message, lparam);
    if (self && self->view_ == window) return self->handle(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == playMessage_) return play(wparam);
    switch (message) {
      case kRenderMessage:
        render();
        return 0;
      case WM_SIZE:
        trace("view size " + std::to_string(LOWORD(lparam)) + "x" + std::to_string(HIWORD(lparam)));
        PostMessageW(view_, kRenderMessage, 0, 0);
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC target = BeginPaint(view_, &paint);
        const HDC source = CreateCompatibleDC(target);
        const HGDIOBJ old = SelectObject(source, bitmap_);
        BitBlt(target, 0, 0, bitmapSize_.cx, bitmapSize_.cy, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        EndPaint(view_, &paint);
        return 0;
      }
      case WM_DESTROY:
        view_ = nullptr;
        return 0;
      default:
        return DefWindowProcW(view_, message, wparam, lparam);
    }
  }

  // Draws a frame off screen, as the engine's renderer does whether or not the window shows,
  // then runs the callbacks that waited for it.
  void render() {
    RECT client{};
    GetClientRect(view_, &client);
    const SIZE size{client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1};
    const HDC screen = GetDC(view_);
    if (!bitmap_ || size.cx != bitmapSize_.cx || size.cy != bitmapSize_.cy) {
      if (bitmap_) DeleteObject(bitmap_);
      bitmap_ = CreateCompatibleBitmap(screen, size.cx, size.cy);
      bitmapSize_ = size;
    }
    const HDC canvas = CreateCompatibleDC(screen);
    const HGDIOBJ old = SelectObject(canvas, bitmap_);
    const HBRUSH brand = CreateSolidBrush(RGB(0x0B, 0x7A, 0x57));
    const RECT whole{0, 0, size.cx, size.cy};
    FillRect(canvas, &whole, brand);
    DeleteObject(brand);
    SetBkMode(canvas, TRANSPARENT);
    SetTextColor(canvas, RGB(0xFF, 0xFF, 0xFF));
    ++frames_;
    const std::wstring text = L"Velmora Operasyon \u2014 kare " + std::to_wstring(frames_);
    RECT box = whole;
    DrawTextW(canvas, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(canvas, old);
    DeleteDC(canvas);
    ReleaseDC(view_, screen);
    InvalidateRect(view_, nullptr, FALSE);
    const HWND root = GetAncestor(view_, GA_ROOT);
    const bool shown = IsWindowVisible(root) != FALSE;
    trace("frame " + std::to_string(frames_) + (shown ? " window shown" : " window hidden"));
    if (frames_ == 1) {
      // Icons loaded from resources are shared: the class's icon is this very handle.
      const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
      const bool same = icon && GetClassLongPtrW(root, GCLP_HICON) == reinterpret_cast<ULONG_PTR>(icon);
      trace(same ? "window class icon 101" : "window class icon other");
    }
    std::vector<std::function<void()>> waiting;
    waiting.swap(frameCallbacks_);
    for (auto& callback : waiting) callback();
  }

  // One channel call, as the application makes it.
  LRESULT play(WPARAM which) {
    if (!soundHandler_) {
      trace("play " + std::to_string(which) + " -> no handler");
      return kReplyNoHandler;
    }
    ChannelCall call;
    call.method = "play";
    switch (which) {
      case kPlayAsset:
        call.bytes = readFile(project_.dataFolder + L"\\assets\\sounds\\notification.wav");
        break;
      case kPlayEmpty:
        call.bytes = std::vector<std::uint8_t>{};
        break;
      case kPlayText:
        break;  // a text is no byte list
      case kPlayTooLong:
        call.bytes = std::vector<std::uint8_t>(kMaxSoundBytes + 1, 0x52);
        break;
      case kOtherMethod:
        call.method = "stop";
        call.bytes = std::vector<std::uint8_t>{1, 2, 3};
        break;
      default:
        return kReplyUnexpected;
    }
    const ChannelResult result = soundHandler_(call);
    LRESULT reply = kReplyUnexpected;
    if (result.kind == ChannelResult::Kind::Success) {
      reply = kReplySuccess;
    } else if (result.kind == ChannelResult::Kind::NotImplemented) {
      reply = kReplyNotImplemented;
    } else if (result.code == kInvalidSoundCode && result.message == kInvalidSoundMessage) {
      reply = kReplyInvalidSound;
    } else if (result.code == kPlaybackFailedCode && result.message == kPlaybackFailedMessage) {
      reply = kReplyPlaybackFailed;
    }
    trace("play " + std::to_string(which) + " -> " + std::to_string(reply) + " " + result.code);
    return reply;
  }

  EngineProject project_;
  HWND view_ = nullptr;
  UINT playMessage_ = 0;
  HBITMAP bitmap_ = nullptr;
  SIZE bitmapSize_{0, 0};
  int frames_ = 0;
  std::vector<std::function<void()>> frameCallbacks_;
  ChannelHandler soundHandler_;
};

}  // namespace

std::unique_ptr<Engine> createEngine(const EngineProject& project) { return std::make_unique<TestEngine>(project); }

void resynchroniseEngineOutput() { trace("output resynchronised"); }

}  // namespace runner::win32
