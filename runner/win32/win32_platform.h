#pragma once
// The Windows forms of the host's platform interfaces (registry, Direct3D probe, graphics
// log, sound output, mutex, processes, console, COM) and the Windows start-up.

#include "runner/host_logic.h"
#include "runner/win32/engine.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace runner::win32 {

std::string utf8FromWide(const wchar_t* text);
// UTF-8 with every unit that is no valid UTF-16 replaced by U+FFFD, for texts that are
// searched or shown rather than handed on.
std::string lenientUtf8FromWide(const wchar_t* text);
std::wstring wideFromUtf8(const std::string& text);
std::vector<std::string> entryArguments();
std::string modulePath();
std::string programFileName();
bool isWarpLoaded();
bool restartSelf(const std::string& switchText);
// Opens a console for a program started under a debugger.
void attachDebugConsole();
// The engine project's folder "data" beside the program.
std::wstring dataFolder();
void appendGraphicsLog(const std::string& message);
int decideSoftwareRendering();

class RegistryDirect3DStore : public Direct3DStore {
 public:
  bool openRoot() override;
  bool hasSubKey(int n) override;
  std::optional<std::string> readName(int n) override;
  std::optional<std::uint32_t> readMark(int n) override;
  bool createSubKey(int n, bool* created) override;
  bool writeString(int n, const std::string& name, const std::string& value) override;
  bool writeDword(int n, const std::string& name, std::uint32_t value) override;
  void deleteValue(int n, const std::string& name) override;
  void deleteSubKey(int n) override;
};

class Direct3DProbe : public FeatureLevelProbe {
 public:
  std::optional<unsigned> probe() override;
};

class Win32GraphicsLog : public GraphicsLog {
 public:
  void append(const std::string& message) override { appendGraphicsLog(message); }
};

// PlaySound from memory, asynchronously, without the default sound as a fallback.
class PlaySoundOutput : public SoundOutput {
 public:
  void stop() override;
  bool playWav(const std::vector<std::uint8_t>& buffer) override;
};

class HostWindow;

class Win32HostPlatform : public HostPlatform {
 public:
  explicit Win32HostPlatform(HINSTANCE instance);
  ~Win32HostPlatform() override;
  InstanceState acquireSingleInstance() override;
  void bringExistingWindowToFront() override;
  void releaseSingleInstance() override;
  std::string commandLine() override;
  std::vector<std::string> entryArguments() override;
  int decideSoftwareRendering() override;
  void appendGraphicsLog(const std::string& message) override;
  bool restartSelf(const std::string& switchText) override;
  void attachConsole() override;
  void initialiseCom() override;
  void uninitialiseCom() override;
  bool createWindow(const std::vector<std::string>& engineArguments) override;
  void destroyWindow() override;
  bool isSoftwareRendererLoaded() override;
  void runMessageLoop() override;

 private:
  HINSTANCE instance_;
  HANDLE mutex_ = nullptr;
  std::unique_ptr<HostWindow> window_;
};

}  // namespace runner::win32
