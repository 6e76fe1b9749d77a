// Checks of the Windows build that run under Wine in CI: the argument filter and the
// UTF-16 to UTF-8 conversion through the real command line, the registry round trip of the
// per-program entry and the Direct3D probe. Prints "N passed, N failed".
#include "runner/host_logic.h"
#include "runner/win32/win32_platform.h"

#include <cstdio>
#include <string>
#include <vector>

// The self-test makes no window: it has no engine.
std::unique_ptr<runner::win32::Engine> runner::win32::createEngine(const EngineProject&) { return nullptr; }
void runner::win32::resynchroniseEngineOutput() {}

namespace {
int passed = 0, failed = 0;
void check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s\n", what);
  }
}
}  // namespace

int wmain() {
  using namespace runner;
  check(win32::utf8FromWide(L"\u0130stanbul") == "\xC4\xB0stanbul", "utf8FromWide converts Turkish letters");
  const wchar_t lone[] = {L'a', wchar_t(0xD800), L'b', 0};
  check(win32::utf8FromWide(lone).empty(), "an unpaired surrogate gives an empty text");
  check(win32::utf8FromWide(nullptr).empty(), "no text gives an empty text");

  // The process was started with known arguments by the check script.
  const std::vector<std::string> args = win32::entryArguments();
  const std::vector<std::string> engine = filterEngineArguments(args);
  check(args.size() == 4, "four arguments reach entryArguments");
  check(engine == std::vector<std::string>{"--\xC3\xA7" "alis", "--VELMORA-graphics-set"},
        "only the host's own switches are dropped");

  check(!win32::programFileName().empty(), "the program's file name reads");
  check(win32::programFileName().find("velmora") != std::string::npos, "the file name is the program's");

  win32::RegistryDirect3DStore store;
  bool created = false;
  const int n = 998;
  store.deleteSubKey(n);
  check(store.createSubKey(n, &created) && created, "a sub-key is created");
  check(store.writeString(n, "Name", "Velmora_Selftest.exe"), "Name is written");
  check(store.writeDword(n, kMarkValueName, 1), "the mark is written");
  check(store.readName(n).value_or("") == "Velmora_Selftest.exe", "Name reads back");
  check(store.readMark(n).value_or(0) == 1, "the mark reads back");
  int freeNumber = -1;
  check(findDirect3DEntry(store, "velmora_selftest.exe", &freeNumber) == EntryState::Marked,
        "the entry is found without regard to case");
  store.deleteSubKey(n);
  check(!store.hasSubKey(n), "the sub-key is removed");

  // The hardware probe answers one of the levels it asked for, or fails (no device).
  const std::optional<unsigned> level = win32::Direct3DProbe().probe();
  std::printf("Direct3D probe: %s\n", level ? formatFeatureLevel(*level).c_str() : "no device");
  check(!level || *level == 0xb100 || *level == 0xb000 || *level == 0xa100 || *level == 0xa000 || *level == 0x9300 ||
            *level == 0x9200 || *level == 0x9100,
        "the Direct3D probe reaches one of the seven levels or fails");

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
