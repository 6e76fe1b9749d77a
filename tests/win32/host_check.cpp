// Checks the Windows host program from outside, under Wine (scripts/win32-check): starts
// velmora_operasyon.exe (linked with tests/win32/test_engine.cpp) from the same folder,
// looks at its window with the Win32 API, reads the test engine's trace, the graphics log
// and the registry, and prints one line per check. Exit code 0 when all checks passed.
//
// Usage: host_check.exe <expected DPI>
//
// Every wait polls its condition with a bound, so a slow machine only makes it slower.
#include <windows.h>

#include <shlobj.h>
#include <winver.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The window is found by this title alone, so a host left over from an earlier run would be taken
// for the one just started.
constexpr const wchar_t* kTitle = L"Velmora Operasyon";
constexpr const wchar_t* kDirect3DKey = L"Software\\Microsoft\\Direct3D";
constexpr const wchar_t* kThemeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr DWORD kStartTimeoutMs = 90000;  // the first start of a cold Wine prefix is slow
constexpr DWORD kStepTimeoutMs = 30000;
constexpr UINT kDwmColorizationChanged = 0x0320;

int g_failed = 0;
int g_passed = 0;

// Returns `ok` so that a scenario can stop when its later steps need what failed. Each line is
// flushed at once and stays readable if the checker itself hangs or is ended.
bool check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok    " : "FAILED", what.c_str());
  std::fflush(stdout);
  (ok ? g_passed : g_failed)++;
  return ok;
}

bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    // The condition is tested before the clock, so it is tried at least once, and once more after
    // the last sleep before the wait gives up.
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

std::wstring folderOfProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  // Keeps the last separator, so callers append a file name directly. Without a separator
  // find_last_of() gives npos, npos + 1 is 0, and the result is empty.
  return text.substr(0, text.find_last_of(L"\\/") + 1);
}

std::wstring localAppData() {
  PWSTR base = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base))) out = base;
  // The shell asks for this buffer to be freed whether or not the call succeeded, so the release
  // stands outside the success branch.
  if (base) CoTaskMemFree(base);
  return out;
}

std::vector<std::string> readLines(const std::wstring& path) {
  std::vector<std::string> lines;
  // The sharing flags let the file be read while a running host still has it open for writing. A
  // file that does not exist gives no lines, which the scenarios treat as nothing written.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lines;
  std::string text;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
  CloseHandle(file);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;  // text files end lines with CR LF
    lines.push_back(text.substr(start, cut - start));
  }
  // Marks a line that is still being written or lacks its end: "a\r\nb" gives "a" and "b<no line
  // end>". Such a line equals no expected text, and a polling caller reads the file again.
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

// ---- the host process and its window ----------------------------------------------------

struct Host {
  // Owned by this struct and closed by waitExit() once the process has ended, or by
  // closeLeftovers() after ending it by force. Null means not started or already waited for.
  HANDLE process = nullptr;
  // Stays set after waitExit() has cleared the handle, so the trace of an ended process can still
  // be looked up.
  DWORD pid = 0;
};

// Adds the outer quotes without escaping anything, so an argument must hold no quotes and must not
// end in a backslash.
std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

Host start(const std::vector<std::wstring>& arguments) {
  const std::wstring program = folderOfProgram() + L"velmora_operasyon.exe";
  std::wstring line = quoted(program);
  for (const std::wstring& argument : arguments) line += L" " + quoted(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  Host host;
  // CreateProcessW may write into the command line, hence the modifiable buffer. No environment is
  // passed, so the child inherits the checker's, including the variables a scenario sets before
  // its start. On failure the handle stays null and the id 0.
  if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    host.process = info.hProcess;
    host.pid = info.dwProcessId;
  }
  return host;
}

// The exit code, or -1 when the process did not end in time.
long waitExit(Host& host, DWORD timeoutMs) {
  // Also the result of a second call after a successful wait, since the handle is cleared then.
  // After a timeout the handle stays open, so the caller can still end the process.
  if (!host.process) return -2;
  if (WaitForSingleObject(host.process, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(host.process, &code);
  CloseHandle(host.process);
  host.process = nullptr;
  return long(code);
}

// Needed where the program has started itself again: the window then belongs to a process that
// start() never saw. The rights asked for cover waiting and reading the exit code.
Host openByWindow(HWND window) {
  Host host;
  GetWindowThreadProcessId(window, &host.pid);
  host.process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, host.pid);
  return host;
}

HWND hostWindow() { return FindWindowW(nullptr, kTitle); }

HWND waitForShownWindow(DWORD timeoutMs) {
  HWND found = nullptr;
  waitFor(
      [&] {
        // The window is looked up afresh in each round, because a restarting program replaces it.
        // FindWindowW also returns hidden windows, hence the separate visibility test.
        found = hostWindow();
        return found && IsWindowVisible(found);
      },
      timeoutMs);
  return found && IsWindowVisible(found) ? found : nullptr;
}

std::string rectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT windowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

SIZE clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
  return {r.right, r.bottom};
}

// ---- the test engine's trace --------------------------------------------------------------

std::wstring g_tracePath;

// The lines of one process, without their "pid <n>: " head.
std::vector<std::string> traceOf(DWORD pid) {
  // The colon belongs to the head: without it, the lines of process 123 would also pass as those
  // of process 12.
  const std::string head = "pid " + std::to_string(pid) + ": ";
  std::vector<std::string> out;
  for (const std::string& line : readLines(g_tracePath)) {
    if (line.compare(0, head.size(), head) == 0) out.push_back(line.substr(head.size()));
  }
  return out;
}

// Each scenario reads only its own processes' lines: ids of ended processes may come again.
void resetTrace() { DeleteFileW(g_tracePath.c_str()); }

// Whether the lines hold `wanted` in this order (others may come between), starting at `from`.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted, std::size_t from = 0) {
  // Each wanted entry uses up one line, so a text listed twice must occur twice. {a, b} is found
  // in {a, x, b} but not in {b, a}.
  std::size_t next = 0;
  for (std::size_t i = from; i < lines.size() && next < wanted.size(); ++i) {
    if (lines[i] == wanted[next]) ++next;
  }
  return next == wanted.size();
}

// Returns lines.size() when the line is absent, so callers test for presence with `< size()`.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

std::size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.compare(0, prefix.size(), prefix) == 0;
  return n;
}

std::string sizeText(LONG width, LONG height) { return std::to_string(width) + "x" + std::to_string(height); }

// ---- registry -----------------------------------------------------------------------------

std::wstring subKey(int n) { return std::wstring(kDirect3DKey) + L"\\Application" + std::to_wstring(n); }

void writeName(int n, const std::wstring& name) {
  // Creates the key if it does not exist. The size is in bytes and includes the closing null: a
  // name of 9 characters takes 20 bytes.
  RegSetKeyValueW(HKEY_CURRENT_USER, subKey(n).c_str(), L"Name", REG_SZ, name.c_str(),
                  DWORD((name.size() + 1) * sizeof(wchar_t)));
}

std::wstring readString(int n, const wchar_t* value) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, subKey(n).c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    // Keeps an absent value apart from one that holds an empty text.
    return L"<missing>";
  }
  return buffer;
}

long readDword(int n, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, subKey(n).c_str(), value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS) {
    // A missing value or one of another type gives -1, which cannot be taken for the mark 1 the
    // scenario looks for.
    return -1;
  }
  return long(data);
}

bool keyExists(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// 0 stands for the dark app mode and 1 for the light one. Writing the value does not tell a
// running window; normalRun() sends the message for that itself.
void setAppsUseLightTheme(DWORD value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value);
}

// ---- the checks ---------------------------------------------------------------------------

struct Expected {
  RECT placement;  // (10, 10) and 1280 x 720, scaled by the DPI
};

// The file is deleted once, in wmain(). The first two scenarios expect it to stay empty and
// softwareRendering() expects exactly three lines in it, so the order of the scenarios matters.
std::wstring g_logPath;

// Ends whatever a failed step left running, so the next scenario starts clean.
void closeLeftovers() {
  // Several windows may be left over, so the search is repeated until none is found, at most five
  // times. Each process is first asked to close and ended by force after the timeout.
  for (int i = 0; i < 5; ++i) {
    const HWND window = hostWindow();
    if (!window) return;
    Host host = openByWindow(window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    // An exit code with its top bit set, such as 0xC0000005, is negative as a long too. The handle
    // tells the cases apart: it is still set when the wait timed out and null when the process
    // ended.
    if (waitExit(host, kStepTimeoutMs) < 0 && host.process) {
      TerminateProcess(host.process, 3);
      CloseHandle(host.process);
    }
  }
}

void normalRun(const Expected& expected, std::size_t soundBytes) {
  std::printf("-- a start, its window, second starts, the sound channel and closing\n");
  resetTrace();
  // Set before the start because the child takes over the environment at that moment. With this
  // level the program is expected to stay with hardware rendering and write no log line.
  SetEnvironmentVariableW(L"VELMORA_GRAPHICS_ASSUME_LEVEL", L"b000");
  setAppsUseLightTheme(0);
  Host first = start({L"--kuyruk=\u0130zmir", L"--velmora-graphics-", L"--VELMORA-graphics-set"});
  if (!check(first.process != nullptr, "the host starts")) return;
  const HWND window = waitForShownWindow(kStartTimeoutMs);
  if (!check(window != nullptr, "a window titled \"Velmora Operasyon\" shows")) return;
  DWORD owner = 0;
  // The title alone could belong to another process, so the owner's id is compared as well.
  GetWindowThreadProcessId(window, &owner);
  check(owner == first.pid, "the window is the started program's");
  const RECT placed = windowRect(window);
  check(sameRect(placed, expected.placement),
        "the window stands at the scaled placement " + rectText(expected.placement) + ": " + rectText(placed));

  const HWND view = FindWindowExW(window, nullptr, L"VelmoraTestEngineView", nullptr);
  check(view != nullptr && GetParent(view) == window, "the engine's view is the window's child");
  const SIZE client = clientSize(window);
  const std::string fullSize = "view size " + sizeText(client.cx, client.cy);
  const std::string shorter = "view size " + sizeText(client.cx, client.cy - 1);
  // The window may show before the view has had both sizes, so the trace is polled first. The
  // result is not needed here: the check below reads a new trace and reports it.
  waitFor([&] { return inOrder(traceOf(first.pid), {"frame 1 window hidden", shorter, fullSize}); }, kStepTimeoutMs);
  std::vector<std::string> trace = traceOf(first.pid);
  check(inOrder(trace, {"frame 1 window hidden", shorter, fullSize}),
        "the first frame is drawn while the window is hidden; then the view is one pixel shorter and back");
  check(inOrder(trace, {"plugin native_updater", "plugin file_dialog", "plugin secure_store", "plugin screen_info",
                        "plugin url_opener", "plugin window_control", "channel velmora/notification_audio open",
                        "frame 1 window hidden"}),
        "the six plug-ins are registered in order, then the sound channel opens, before the first frame");
  check(indexOf(trace, "arguments [\"--kuyruk=\xC4\xB0zmir\",\"--VELMORA-graphics-set\"]") < trace.size(),
        "the engine gets the arguments without the host's own switches");
  check(indexOf(trace, "window class icon 101") < trace.size(), "the window class carries icon group 101");
  check(indexOf(trace, "title bar dark 1") < trace.size(), "a dark app mode gives a dark title bar");

  // The setting must change before the message goes out, because handling the message makes the
  // host read it. SendMessageW returns after the window has handled it, so the trace needs no
  // polling.
  setAppsUseLightTheme(1);
  SendMessageW(window, kDwmColorizationChanged, 0, 0);
  check(indexOf(traceOf(first.pid), "title bar dark 0") < traceOf(first.pid).size(),
        "after a switch to the light app mode the colour-scheme message lightens the title bar");
  SendMessageW(window, WM_FONTCHANGE, 0, 0);
  check(indexOf(traceOf(first.pid), "fonts reloaded") < traceOf(first.pid).size(),
        "a font change reloads the engine's system fonts");

  // Maximised: the view is nudged again at the new size.
  const std::size_t before = traceOf(first.pid).size();
  SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  check(waitFor([&] { return IsZoomed(window) != FALSE; }, kStepTimeoutMs), "the window maximises");
  const SIZE wide = clientSize(window);
  const std::vector<std::string> nudge = {"view size " + sizeText(wide.cx, wide.cy - 1),
                                          "view size " + sizeText(wide.cx, wide.cy)};
  check(waitFor([&] { return inOrder(traceOf(first.pid), nudge, before); }, kStepTimeoutMs),
        "after maximising, the view is one pixel shorter and back (" + sizeText(wide.cx, wide.cy) + ")");

  // A second start brings the maximised window back to its normal size.
  Host second = start({L"--ikinci"});
  check(waitExit(second, kStartTimeoutMs) == 0, "a second start while the first is maximised ends with 0");
  check(waitFor([&] { return !IsZoomed(window) && sameRect(windowRect(window), expected.placement); },
                kStepTimeoutMs),
        "the maximised window returns to its normal size and place: " + rectText(windowRect(window)));
  // A second start hands over to the first and ends; an engine made on the way would have left
  // lines under its id.
  check(traceOf(second.pid).empty(), "the second start made no engine");

  // A second start brings the minimised window back.
  SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  check(waitFor([&] { return IsIconic(window) != FALSE; }, kStepTimeoutMs), "the window minimises");
  Host third = start({});
  check(waitExit(third, kStartTimeoutMs) == 0, "a second start while the first is minimised ends with 0");
  check(waitFor([&] { return !IsIconic(window) && IsWindowVisible(window) &&
                             sameRect(windowRect(window), expected.placement); },
                kStepTimeoutMs),
        "the minimised window is restored to its normal size and place: " + rectText(windowRect(window)));
  // Polled on its own, because a window can be restored and visible before it becomes the
  // foreground window.
  check(waitFor([&] { return GetForegroundWindow() == window; }, kStepTimeoutMs),
        "the restored window is in the foreground");
  GUITHREADINFO focus{};
  // GetGUIThreadInfo fails unless the size is filled in. It is used because GetFocus() reports the
  // focus of the calling thread's own windows, not that of another process.
  focus.cbSize = sizeof focus;
  check(waitFor([&] { return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &focus) &&
                             focus.hwndFocus == view; },
                kStepTimeoutMs),
        "the activated window gives the keyboard focus to the engine's view");

  // A display with another DPI: the window takes the rectangle the system suggests.
  // The message carries a pointer, which is not carried across processes: the rectangle is
  // written into the program's own memory.
  const RECT suggested{40, 50, 40 + 1600, 50 + 900};
  // These two rights are what allocating and writing memory in another process need. If one of the
  // steps fails, no message is sent and the check below fails.
  const HANDLE memory = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, first.pid);
  void* remote = memory ? VirtualAllocEx(memory, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE) : nullptr;
  if (remote && WriteProcessMemory(memory, remote, &suggested, sizeof suggested, nullptr)) {
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(remote));
  }
  // May follow at once because SendMessageW has waited until the window was done with the
  // rectangle. MEM_RELEASE requires a size of 0 and frees the whole allocation.
  if (remote) VirtualFreeEx(memory, remote, 0, MEM_RELEASE);
  if (memory) CloseHandle(memory);
  check(sameRect(windowRect(window), suggested),
        "a DPI change moves the window to the suggested " + rectText(suggested) + ": " + rectText(windowRect(window)));

  // The sound channel, called by the engine as the application calls it.
  const UINT play = RegisterWindowMessageW(L"VelmoraTestEnginePlay");
  // `which` selects the call the test engine makes and `reply` is its outcome: 0 for success, 1
  // for the INVALID_SOUND error, 3 for not implemented.
  struct Case {
    WPARAM which;
    LRESULT reply;
    const char* what;
  };
  const Case cases[] = {
      {0, 0, "\"play\" with the notification sound succeeds"},
      {0, 0, "a second \"play\" while the first plays succeeds"},
      {1, 1, "\"play\" with an empty byte list: INVALID_SOUND \"Ses a\xC3\xA7\xC4\xB1lamad\xC4\xB1\""},
      {2, 1, "\"play\" with a text: INVALID_SOUND"},
      {3, 1, "\"play\" with 2,000,001 bytes: INVALID_SOUND"},
      {4, 3, "another method: not implemented"},
  };
  const std::size_t beforeSound = traceOf(first.pid).size();
  for (const Case& c : cases) {
    // No case expects 99, so a reply that is never written fails the check.
    DWORD_PTR reply = 99;
    SendMessageTimeoutW(view, play, c.which, 0, SMTO_NORMAL, kStepTimeoutMs, &reply);
    check(LRESULT(reply) == c.reply, std::string(c.what) + " (reply " + std::to_string(reply) + ")");
  }
  trace = traceOf(first.pid);
  const std::vector<std::string> sounds(trace.begin() + long(beforeSound), trace.end());
  // The number of bytes comes from the file on disk, so the line matches only if the whole sound
  // reached PlaySound.
  const std::string played = "PlaySound memory async nodefault wav " + std::to_string(soundBytes) + " bytes -> started";
  check(inOrder(sounds, {"PlaySound stop", played, "PlaySound stop", played}),
        "each \"play\" stops the sound before it plays the bytes from memory, asynchronously, without a default");
  // Two successful calls leave a stop and a start each, 2 x 2 = 4 lines. The three refused sounds
  // and the unknown method must add none.
  check(countPrefix(sounds, "PlaySound") == 4, "refused calls never reach PlaySound");

  // Closing while the sound plays: the sound stops before the channel and the engine go.
  const std::size_t beforeClose = traceOf(first.pid).size();
  // Posted rather than sent: the call returns at once, and the end of the process is then awaited
  // with a bound.
  PostMessageW(window, WM_CLOSE, 0, 0);
  check(waitExit(first, kStepTimeoutMs) == 0, "closing the window ends the program with 0");
  check(inOrder(traceOf(first.pid), {"PlaySound stop", "channel velmora/notification_audio closed", "engine ended"},
                beforeClose),
        "closing stops the sound, drops the channel and ends the engine, in this order");
  check(hostWindow() == nullptr, "no window is left");
  check(readLines(g_logPath).empty(), "a start with hardware rendering writes no graphics log line");
}

void failingView() {
  std::printf("-- an engine whose view cannot be made\n");
  resetTrace();
  SetEnvironmentVariableW(L"VELMORA_GRAPHICS_ASSUME_LEVEL", L"b000");
  // With the value gone, neither dark nor light is chosen, so no title bar line may appear in the
  // trace.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
  Host host = start({L"--test-engine-no-view"});
  check(waitExit(host, kStartTimeoutMs) == 1, "a window that cannot be made ends the program with 1");
  const std::vector<std::string> trace = traceOf(host.pid);
  check(inOrder(trace, {"view refused", "engine ended"}), "the engine was asked for its view and ended");
  check(countPrefix(trace, "title bar dark") == 0, "without an app mode setting the title bar is left as it is");
  check(hostWindow() == nullptr, "no window is left");
  check(readLines(g_logPath).empty(), "the failure writes no graphics log line");
}

// The graphics-log line: "YYYY-MM-DD hh:mm:ss velmora_operasyon.exe: " and the message.
bool logLine(const std::string& line, const std::string& message) {
  // A pattern in which 'd' stands for one digit and each other character for itself. The size test
  // before the loop keeps the indexing inside the line, and the rest of the line must then equal
  // the message exactly.
  const std::string form = "dddd-dd-dd dd:dd:dd ";
  if (line.size() < form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (form[i] == 'd' ? !digit : line[i] != form[i]) return false;
  }
  return line.substr(form.size()) == "velmora_operasyon.exe: " + message;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void softwareRendering() {
  std::printf("-- a graphics level too low for hardware rendering\n");
  resetTrace();
  // Entries of other programs hold numbers 0, 1 and 3: the program's own becomes 2.
  writeName(0, L"other.exe");
  writeName(1, L"ba\u015fka.exe");
  writeName(3, L"third.exe");
  SetEnvironmentVariableW(L"VELMORA_GRAPHICS_ASSUME_LEVEL", L"9300");
  // A high surrogate followed by an ordinary letter is not valid UTF-16. It is built from single
  // units because a string literal cannot name a lone surrogate.
  const wchar_t lone[] = {L'a', wchar_t(0xD800), L'b', 0};
  Host first = start({L"--kuyruk", lone});
  // This process ends after passing the work on, so its handle and id say nothing about the
  // program that finally runs; that one is found by its window further down.
  check(waitExit(first, kStartTimeoutMs) == 0, "the start that wrote the entry ends with 0 after starting again");
  check(readString(2, L"Name") == L"velmora_operasyon.exe" && readString(2, L"D3DBehaviors") == L"ForceWARP=1" &&
            readDword(2, L"VelmoraSoftwareRendering") == 1,
        "Application2 holds the program's name, \"ForceWARP=1\" and the mark 1");
  // Number 2 is the first free one although 3 is taken, which shows that gaps are filled. The
  // absent Application4 shows that no further entry was added after the last.
  check(readString(0, L"Name") == L"other.exe" && readString(1, L"Name") == L"ba\u015fka.exe" &&
            readString(3, L"Name") == L"third.exe" && !keyExists(subKey(4)),
        "the entries of other programs are left as they were");

  const HWND window = waitForShownWindow(kStartTimeoutMs);
  if (!check(window != nullptr, "the program runs after its restarts")) return;
  Host last = openByWindow(window);
  // Process ids of ended processes may come again, so the engines are told apart by their
  // command lines: one after the entry was written, one after the retry, none before.
  const std::string setEnd = " --velmora-graphics-set";
  const std::string retryEnd = setEnd + " --velmora-graphics-retry";
  std::vector<std::string> lines;
  DWORD setPid = 0;
  // Reads the whole trace instead of traceOf(), because the ids of the processes in between are
  // not known yet.
  for (const std::string& line : readLines(g_tracePath)) {
    const std::size_t at = line.find(": command line ");
    if (at == std::string::npos) continue;
    // ": command line " is 15 characters long, so this keeps the command line itself.
    lines.push_back(line.substr(at + 15));
    // The id stands between "pid " and the colon: in "pid 212: command line ..." `at` is 7, and
    // substr(4, 3) gives "212". A line that ends in the retry switch does not match setEnd, so
    // this finds the engine of the first restart.
    if (endsWith(line, setEnd)) setPid = DWORD(std::stoul(line.substr(4, at - 4)));
  }
  check(lines.size() == 2 && endsWith(lines[0], setEnd) && endsWith(lines[1], retryEnd),
        "engines ran twice: after the restart with the set switch and after the retry, with both switches" +
            (lines.empty() ? std::string() : ": " + lines.back()));
  check(setPid != 0 && inOrder(traceOf(setPid), {"engine ended"}),
        "the start after the entry was written ended its engine before it started again");
  const std::vector<std::string> trace = traceOf(last.pid);
  check(indexOf(trace, "arguments [\"--kuyruk\",\"\"]") < trace.size(),
        "the running engine gets neither switch, and an unpaired surrogate as an empty text in its place");

  const std::vector<std::string> log = readLines(g_logPath);
  for (const std::string& line : log) std::printf("       log: %s\n", line.c_str());
  check(log.size() == 3 && logLine(log[0], "feature level 0x9300: software rendering set (Application2)") &&
            logLine(log[1], "software renderer not loaded: starting again") &&
            logLine(log[2], "software renderer not loaded after a restart"),
        "the graphics log holds the three lines of the entry, the retry and the renderer still missing");

  PostMessageW(window, WM_CLOSE, 0, 0);
  check(waitExit(last, kStepTimeoutMs) == 0, "closing the restarted program's window ends it with 0");
}

std::string resourceText(HMODULE image, LPCWSTR name, LPCWSTR type) {
  const HRSRC found = FindResourceW(image, name, type);
  if (!found) return {};
  const HGLOBAL loaded = LoadResource(image, found);
  const auto* data = static_cast<const char*>(LockResource(loaded));
  // Copies the bytes, zeros included, so the text stays valid after the image is freed. A missing
  // resource gives an empty text, which fails the checks that use it.
  return data ? std::string(data, SizeofResource(image, found)) : std::string();
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void resources(const std::wstring& program) {
  std::printf("-- the program's resources\n");
  // Maps the file for reading its resources without running any of its code.
  const HMODULE image =
      LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!check(image != nullptr, "the program's resources load")) return;
  // A group icon directory: reserved, type, count, then one entry per image.
  const std::string group = resourceText(image, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
  // The count is a 16-bit little-endian number at offset 4, so seven images read as the bytes 7
  // and 0. The size is tested first because the text is empty when the group is missing.
  check(group.size() >= 6 && group[4] == 7 && group[5] == 0, "icon group 101 holds seven images");
  const std::string manifest = resourceText(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  check(contains(manifest, "level=\"asInvoker\"") && contains(manifest, "uiAccess=\"false\"") &&
            contains(manifest, ">PerMonitorV2<") && contains(manifest, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
        "the manifest: asInvoker without UI access, PerMonitorV2, Windows 10");
  FreeLibrary(image);

  DWORD unused = 0;
  // A size of 0 means there is no version data; the vector is then empty and the chain below stops
  // before it uses it.
  std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), &unused));
  wchar_t* product = nullptr;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // `product` and `fixed` point into `info` and are valid as long as it lives. They are set only
  // if the whole chain succeeds, so the check below tests `read` before it follows them.
  const bool read = !info.empty() && GetFileVersionInfoW(program.c_str(), 0, DWORD(info.size()), info.data()) &&
                    VerQueryValueW(info.data(), L"\\StringFileInfo\\041f04b0\\ProductName",
                                   reinterpret_cast<void**>(&product), &length) &&
                    VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
  // The upper half of each number is the major version and the lower half the minor one:
  // 0x00010000 is 1.0.
  check(read && std::wstring(product) == L"Velmora Operasyon" && fixed->dwFileVersionMS == 0x00010000 &&
            fixed->dwProductVersionMS == 0x00010000,
        "the version resource names \"Velmora Operasyon\", version 1.0.0.0");
}

void makeDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const HMODULE user = GetModuleHandleW(L"user32.dll");
  // Looked up at run time because older systems do not have the function; the checker would not
  // start there if it were linked directly. SetProcessDPIAware() is the fallback.
  auto setContext = reinterpret_cast<SetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
  if (!setContext || !setContext(reinterpret_cast<HANDLE>(-4))) SetProcessDPIAware();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: host_check.exe <expected DPI>\n");
    // Keeps a wrong call apart from failed checks, which end with 1.
    return 2;
  }
  // Must come before the first DPI or window query. A process that is not DPI aware is told 96 DPI
  // and gets scaled coordinates, so the placement checks would compare the wrong numbers.
  makeDpiAware();
  const int dpi = _wtoi(argv[1]);
  const HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  check(systemDpi == dpi, "the display runs at " + std::to_string(dpi) + " DPI (" + std::to_string(systemDpi) + ")");
  const double scale = dpi / 96.0;
  Expected expected;
  // Position and size are scaled and cut to whole pixels separately, then added. At 120 DPI the
  // factor is 1.25: 10 becomes 12.5 and is cut to 12, 1280 becomes 1600 and 720 becomes 900,
  // giving (12,12)-(1612,912).
  expected.placement = {LONG(10 * scale), LONG(10 * scale), LONG(10 * scale) + LONG(1280 * scale),
                        LONG(10 * scale) + LONG(720 * scale)};

  // A clean start: no trace, no graphics log, no Direct3D entries.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  g_tracePath = std::wstring(temp) + L"velmora-test-engine.log";
  // The host processes inherit this variable, so it has to be set before the first start for the
  // test engine to write where traceOf() reads.
  SetEnvironmentVariableW(L"VELMORA_TEST_ENGINE_TRACE", g_tracePath.c_str());
  g_logPath = localAppData() + L"\\Velmora\\graphics.log";
  DeleteFileW(g_logPath.c_str());
  // Removes the current user's whole Direct3D key, not just the program's entry.
  // softwareRendering() counts on that: it writes entries 0, 1 and 3 and expects 2 to be the free
  // number. The results are ignored because the key may not exist.
  RegDeleteTreeW(HKEY_CURRENT_USER, kDirect3DKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kDirect3DKey);
  // A host that is still running would turn the first start of normalRun() into a second start,
  // which ends without a window or an engine of its own.
  closeLeftovers();

  const std::wstring sound = folderOfProgram() + L"data\\assets\\sounds\\notification.wav";
  // Starts at zero, so a missing file gives a size of 0 and fails the check below.
  WIN32_FILE_ATTRIBUTE_DATA soundFile{};
  GetFileAttributesExW(sound.c_str(), GetFileExInfoStandard, &soundFile);
  const std::size_t soundBytes = soundFile.nFileSizeLow;
  check(soundBytes > 44, "the notification sound lies in the engine's data folder");

  resources(folderOfProgram() + L"velmora_operasyon.exe");
  normalRun(expected, soundBytes);
  // Runs after each scenario because a scenario may return early and leave its window open, which
  // the next one would find by its title.
  closeLeftovers();
  failingView();
  closeLeftovers();
  softwareRendering();
  closeLeftovers();

  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
