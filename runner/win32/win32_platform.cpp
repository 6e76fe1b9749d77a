/*
 * Carries out the host's Windows work: text conversion, paths, restarting, logging, registry
 * access, the Direct3D probe, sound, the single-instance mutex and the message loop. Text passes
 * between the parts as UTF-8 and is widened to UTF-16 where a Win32 call needs it. Free functions
 * do much of the work; Win32HostPlatform forwards to them or drives the window and mutex it owns.
 * runMessageLoop needs the window that a successful createWindow leaves behind.
 */
#include "runner/win32/win32_platform.h"

#include "runner/win32/win32_window.h"

#include <d3d11.h>
#include <io.h>
#include <share.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <iostream>

namespace runner::win32 {

namespace {

constexpr const wchar_t* kDirect3DKey = L"Software\\Microsoft\\Direct3D";

// For n = 3 this gives Software\Microsoft\Direct3D\Application3, which the callers open under
// HKEY_CURRENT_USER.
std::wstring subKeyPath(int n) { return std::wstring(kDirect3DKey) + L"\\Application" + std::to_wstring(n); }

}  // namespace

// Strict conversion: a text with an unpaired surrogate comes back empty, as does null. Input
// beyond 32767 units is cut off.
std::string utf8FromWide(const wchar_t* text) {
  if (!text) return {};
  std::u16string units;
  for (const wchar_t* p = text; *p && units.size() < 32767; ++p) units.push_back(static_cast<char16_t>(*p));
  return utf8FromUtf16(units);
}

std::string lenientUtf8FromWide(const wchar_t* text) {
  if (!text) return {};
  // A length of -1 makes the count include the terminating zero: "ab" gives 3 and is cut back to 2
  // below, while 1 means an empty text and 0 a failure.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string out(std::size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  out.resize(std::size_t(length - 1));
  return out;
}

// The size is passed explicitly, so no terminator is counted or stored. Empty input returns early
// because the conversion call rejects a length of 0.
std::wstring wideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(length > 0 ? length : 0, L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length);
  return out;
}

std::vector<std::string> entryArguments() {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return out;
  // Starts at 1 to skip the program name. An argument that cannot be converted stays in the list
  // as an empty text, so the others keep their positions.
  for (int i = 1; i < count; ++i) out.push_back(utf8FromWide(list[i]));
  LocalFree(list);
  return out;
}

std::string modulePath() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A path that does not fit is truncated and reported as the full buffer size, so that case
  // yields an empty text instead of a wrong path.
  if (length == 0 || length >= MAX_PATH) return {};
  return utf8FromWide(buffer);
}

std::string programFileName() { return executableFileName(modulePath()); }

// C:\App\run.exe gives C:\App\data, since cut + 1 keeps the separator. When the program's path is
// empty, the result is the relative folder "data".
std::wstring dataFolder() {
  const std::wstring program = wideFromUtf8(modulePath());
  const std::size_t cut = program.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return L"data";
  return program.substr(0, cut + 1) + L"data";
}

// Only asks whether the software rasteriser's library is already in this process; the call does
// not load it.
bool isWarpLoaded() { return GetModuleHandleW(L"d3d10warp.dll") != nullptr; }

bool restartSelf(const std::string& switchText) {
  const std::string path = modulePath();
  if (path.empty()) return false;
  // The original command line is kept whole and the switch goes at its end. It needs a writable
  // buffer, because CreateProcessW may modify the text it is given.
  std::wstring line = std::wstring(GetCommandLineW()) + L" " + wideFromUtf8(switchText);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring program = wideFromUtf8(path);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  // Closing the handles does not end the new process; it runs on independently and nothing here
  // waits for it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// AllocConsole fails when the process already has a console, and the streams are then left as they
// are. Otherwise they are reopened on the new console before the engine is told to follow.
void attachDebugConsole() {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stderr), 2);
  std::ios::sync_with_stdio();
  resynchroniseEngineOutput();
}

// Best effort: if the folder or file cannot be opened, the message is dropped without a report. An
// already existing folder makes CreateDirectoryW fail, which is harmless here.
void appendGraphicsLog(const std::string& message) {
  PWSTR base = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base))) {
    if (base) CoTaskMemFree(base);
    return;
  }
  std::wstring folder = std::wstring(base) + L"\\Velmora";
  CoTaskMemFree(base);
  CreateDirectoryW(folder.c_str(), nullptr);
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime t{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  const std::string line = graphicsLogLine(t, programFileName(), message);
  // Append mode adds to earlier entries, and _SH_DENYNO lets other processes have the log open at
  // the same time.
  FILE* file = _wfsopen((folder + L"\\graphics.log").c_str(), L"a", _SH_DENYNO);
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

// The inputs hold pointers to these local adapters, so the decision must finish with them before
// this function returns. The runner:: prefix selects the shared logic; without it the function
// would not reach that overload's namespace explicitly.
int decideSoftwareRendering() {
  RegistryDirect3DStore store;
  Direct3DProbe probe;
  Win32GraphicsLog log;
  DecisionInputs in;
  in.store = &store;
  in.probe = &probe;
  in.log = &log;
  in.fileName = programFileName();
  wchar_t value[16];
  const DWORD length = GetEnvironmentVariableW(L"VELMORA_GRAPHICS_ASSUME_LEVEL", value, 16);
  // A value that fits returns its length without the terminator, at most 15. A 16-character value
  // returns the needed size, 17, and an unset one returns 0.
  if (length > 0 && length < 16) in.assumedLevel = utf8FromWide(value);
  // Longer values do not fit: treated as unset, so the hardware is probed.
  return runner::decideSoftwareRendering(in);
}

bool RegistryDirect3DStore::openRoot() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDirect3DKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool RegistryDirect3DStore::hasSubKey(int n) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKeyPath(n).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Gives no value when the entry is missing, is not a string, or needs more than MAX_PATH units
// including its terminator. The size passed in is in bytes.
std::optional<std::string> RegistryDirect3DStore::readName(int n) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, subKeyPath(n).c_str(), L"Name", RRF_RT_REG_SZ, &type, buffer, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return utf8FromWide(buffer);
}

// An absent mark gives no value, which callers can tell apart from a stored 0. The value name must
// stay the same as the one passed to writeDword for the mark.
std::optional<std::uint32_t> RegistryDirect3DStore::readMark(int n) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, subKeyPath(n).c_str(), L"VelmoraSoftwareRendering", RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

// Also succeeds when the key already exists; created tells the two cases apart. It is not written
// on failure.
bool RegistryDirect3DStore::createSubKey(int n, bool* created) {
  HKEY key;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subKeyPath(n).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, &disposition) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  *created = disposition == REG_CREATED_NEW_KEY;
  return true;
}

bool RegistryDirect3DStore::writeString(int n, const std::string& name, const std::string& value) {
  const std::wstring wide = wideFromUtf8(value);
  const std::wstring valueName = wideFromUtf8(name);
  // The registry wants the size in bytes with the terminator included: "abc" takes (3 + 1) * 2 =
  // 8.
  return RegSetKeyValueW(HKEY_CURRENT_USER, subKeyPath(n).c_str(), valueName.c_str(), REG_SZ, wide.c_str(),
                         DWORD((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RegistryDirect3DStore::writeDword(int n, const std::string& name, std::uint32_t value) {
  const DWORD v = value;
  const std::wstring valueName = wideFromUtf8(name);
  return RegSetKeyValueW(HKEY_CURRENT_USER, subKeyPath(n).c_str(), valueName.c_str(), REG_DWORD, &v, sizeof v) ==
         ERROR_SUCCESS;
}

void RegistryDirect3DStore::deleteValue(int n, const std::string& name) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, subKeyPath(n).c_str(), wideFromUtf8(name).c_str());
}

// The key's values go with it, but a key that has sub-keys of its own is not deleted. The result
// is dropped, so use hasSubKey to confirm the removal.
void RegistryDirect3DStore::deleteSubKey(int n) { RegDeleteKeyW(HKEY_CURRENT_USER, subKeyPath(n).c_str()); }

// Asks for levels from highest to lowest and reports the first one the hardware driver grants, for
// example 0xb000 for 11_0. No device is requested back, so there is nothing to release.
std::optional<unsigned> Direct3DProbe::probe() {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                      D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,
                                      D3D_FEATURE_LEVEL_9_1};
  D3D_FEATURE_LEVEL reached{};
  HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 7, D3D11_SDK_VERSION,
                                     nullptr, &reached, nullptr);
  // A runtime that does not know level 11_1 rejects the whole list with this error, so the second
  // try leaves out the first entry and passes the other six.
  if (result == E_INVALIDARG) {
    result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels + 1, 6, D3D11_SDK_VERSION,
                               nullptr, &reached, nullptr);
  }
  if (FAILED(result)) return std::nullopt;
  return static_cast<unsigned>(reached);
}

void PlaySoundOutput::stop() { PlaySoundW(nullptr, nullptr, 0); }

// Returns while the sound is still playing from this buffer. The caller must keep the bytes alive
// and unchanged until playback ends or stop is called.
bool PlaySoundOutput::playWav(const std::vector<std::uint8_t>& buffer) {
  return PlaySoundW(reinterpret_cast<LPCWSTR>(buffer.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT) !=
         FALSE;
}

Win32HostPlatform::Win32HostPlatform(HINSTANCE instance) : instance_(instance) {}

Win32HostPlatform::~Win32HostPlatform() {
  // The window goes before the mutex, so a new start cannot acquire the name while this window
  // still exists.
  window_.reset();
  releaseSingleInstance();
}

InstanceState Win32HostPlatform::acquireSingleInstance() {
  mutex_ = CreateMutexW(nullptr, FALSE, L"VelmoraOperasyonDesktop");
  if (!mutex_) return InstanceState::Unavailable;
  // GetLastError must directly follow CreateMutexW. In the AlreadyRunning case a valid handle was
  // still returned, and mutex_ keeps it until release.
  return GetLastError() == ERROR_ALREADY_EXISTS ? InstanceState::AlreadyRunning : InstanceState::Acquired;
}

void Win32HostPlatform::bringExistingWindowToFront() {
  // Matches by title alone, so this text must stay equal to the title passed in createWindow.
  HWND existing = FindWindowW(nullptr, L"Velmora Operasyon");
  if (!existing) return;
  ShowWindow(existing, SW_RESTORE);
  SetForegroundWindow(existing);
}

// Clearing the handle makes repeated calls harmless. While this process holds it, a restarted copy
// would see AlreadyRunning.
void Win32HostPlatform::releaseSingleInstance() {
  if (mutex_) CloseHandle(mutex_);
  mutex_ = nullptr;
}

std::string Win32HostPlatform::commandLine() {
  // Only searched for the host's switches: a text that is no valid UTF-16 (an argument with
  // an unpaired surrogate) must not hide them, or a retried start would start again forever.
  return lenientUtf8FromWide(GetCommandLineW());
}

// The win32:: prefix here and in the next forwards is needed: the member hides the free function,
// and an unqualified call would recurse.
std::vector<std::string> Win32HostPlatform::entryArguments() { return win32::entryArguments(); }

int Win32HostPlatform::decideSoftwareRendering() { return win32::decideSoftwareRendering(); }

void Win32HostPlatform::appendGraphicsLog(const std::string& message) { win32::appendGraphicsLog(message); }

bool Win32HostPlatform::restartSelf(const std::string& switchText) { return win32::restartSelf(switchText); }

void Win32HostPlatform::attachConsole() {
  // Prefers the console of the parent process; a new one is opened only when that fails and a
  // debugger is present.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) attachDebugConsole();
}

void Win32HostPlatform::initialiseCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void Win32HostPlatform::uninitialiseCom() { CoUninitialize(); }

bool Win32HostPlatform::createWindow(const std::vector<std::string>& engineArguments) {
  EngineProject project;
  project.dataFolder = dataFolder();
  project.entryArguments = engineArguments;
  window_ = std::make_unique<HostWindow>(project);
  if (!window_->createWindow(L"Velmora Operasyon", {kWindowX, kWindowY}, {kWindowWidth, kWindowHeight})) {
    // Dropping the object also tears down a native window that was created before its content
    // failed.
    window_.reset();
    return false;
  }
  return true;
}

void Win32HostPlatform::destroyWindow() { window_.reset(); }

bool Win32HostPlatform::isSoftwareRendererLoaded() { return isWarpLoaded(); }

void Win32HostPlatform::runMessageLoop() {
  // Set only now, so destroying the window before the loop starts posts no WM_QUIT.
  window_->setQuitOnClose(true);
  MSG message;
  // The null window filter takes messages for all windows of this thread, which is also how the Qt
  // engine's hidden window gets its turn. WM_QUIT ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  window_.reset();
}

}  // namespace runner::win32
