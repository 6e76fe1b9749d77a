#pragma once
// The host program's decisions, free of any toolkit and of the Windows API, so the
// same code runs in the Windows host (runner/win32/) and the Linux host (runner/linux/)
// and is tested with fakes. Failures are return values, never exceptions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

inline constexpr const char* kMutexName = "VelmoraOperasyonDesktop";
inline constexpr const char* kWindowTitle = "Velmora Operasyon";
inline constexpr const char* kSwitchPrefix = "--velmora-graphics-";
inline constexpr std::size_t kSwitchPrefixLength = 19;
inline constexpr const char* kSetSwitch = "--velmora-graphics-set";
inline constexpr const char* kRetrySwitch = "--velmora-graphics-retry";
inline constexpr const char* kAssumeLevelVariable = "VELMORA_GRAPHICS_ASSUME_LEVEL";
inline constexpr const char* kMarkValueName = "VelmoraSoftwareRendering";
inline constexpr unsigned kMinimumHardwareLevel = 0xa100;
inline constexpr int kHighestSubKey = 999;
inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;

// ---- arguments and text -------------------------------------------------------------

// The engine's arguments: every argument whose first 19 characters are the switch prefix
// (case-sensitive; the bare prefix too) is dropped; the rest keep their order.
std::vector<std::string> filterEngineArguments(const std::vector<std::string>& arguments);

// Case-sensitive substring test over the whole command line.
bool commandLineHas(const std::string& commandLine, const char* text);

// UTF-8 form of a UTF-16 text: at most the first 32,767 units; an unpaired surrogate makes
// the whole text empty.
std::string utf8FromUtf16(const std::u16string& text);

// The file-name part of a program path: after the last '\' or '/'; the whole path when it
// holds neither; empty for an empty path.
std::string executableFileName(const std::string& modulePath);

// ---- software-rendering decision ------------------------------------------------------

// Reads an assumed feature level: optional leading white space, optional "0x", then hex
// digits up to the first other character (no digit gives 0). A value of 16 characters or
// more does not fit and counts as unset (nullopt), so the hardware is probed.
std::optional<unsigned> parseAssumedLevel(const std::string& value);

// "0x%04x".
std::string formatFeatureLevel(unsigned level);

struct LocalTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// One graphics-log line: "YYYY-MM-DD hh:mm:ss " + file name + ": " + message + "\n".
std::string graphicsLogLine(const LocalTime& time, const std::string& fileName,
                            const std::string& message);

// The per-program Direct3D settings of the current user: sub-keys "Application<n>" of
// "Software\Microsoft\Direct3D". Windows implements it over the registry; Linux over a
// settings file with the same shape.
class Direct3DStore {
 public:
  virtual ~Direct3DStore() = default;
  // Whether the root key can be opened for reading.
  virtual bool openRoot() = 0;
  // Whether sub-key n can be opened for reading.
  virtual bool hasSubKey(int n) = 0;
  // The sub-key's "Name" when it reads as a plain string (UTF-8).
  virtual std::optional<std::string> readName(int n) = 0;
  // The sub-key's 32-bit "VelmoraSoftwareRendering" value when it reads.
  virtual std::optional<std::uint32_t> readMark(int n) = 0;
  // Creates or opens sub-key n for writing; `created` tells whether it was new.
  virtual bool createSubKey(int n, bool* created) = 0;
  virtual bool writeString(int n, const std::string& name, const std::string& value) = 0;
  virtual bool writeDword(int n, const std::string& name, std::uint32_t value) = 0;
  virtual void deleteValue(int n, const std::string& name) = 0;
  virtual void deleteSubKey(int n) = 0;
};

// Asks the graphics hardware for the feature level it reaches; nullopt when it fails.
class FeatureLevelProbe {
 public:
  virtual ~FeatureLevelProbe() = default;
  virtual std::optional<unsigned> probe() = 0;
};

class GraphicsLog {
 public:
  virtual ~GraphicsLog() = default;
  virtual void append(const std::string& message) = 0;
};

enum class EntryState { None = 0, Marked = 1, Foreign = 2 };

// Looks for this program's entry. `freeNumber` gets the lowest number that could not be
// opened (0 when the root is missing, -1 when all 1,000 are taken).
EntryState findDirect3DEntry(Direct3DStore& store, const std::string& fileName, int* freeNumber);

// Writes "Name", "D3DBehaviors" = "ForceWARP=1" and the mark. On a failure part way,
// what this call wrote is removed again (a new sub-key is deleted), so no half-written
// entry forces software rendering.
bool writeDirect3DEntry(Direct3DStore& store, const std::string& fileName, int number);

struct DecisionInputs {
  Direct3DStore* store = nullptr;
  FeatureLevelProbe* probe = nullptr;
  GraphicsLog* log = nullptr;
  std::string fileName;                     // executableFileName(); empty: no decision
  std::optional<std::string> assumedLevel;  // the environment variable, when set
};

enum Decision { kNothingToDo = 0, kOwnEntryInForce = 1, kEntryWritten = 2 };

int decideSoftwareRendering(const DecisionInputs& inputs);

// ---- notification-audio channel -------------------------------------------------------

inline constexpr const char* kSoundChannel = "velmora/notification_audio";
inline constexpr std::size_t kMaxSoundBytes = 2000000;
inline constexpr const char* kInvalidSoundCode = "INVALID_SOUND";
inline constexpr const char* kInvalidSoundMessage = "Ses açılamadı";
inline constexpr const char* kPlaybackFailedCode = "PLAYBACK_FAILED";
inline constexpr const char* kPlaybackFailedMessage = "Ses çalınamadı";

enum class SoundReply { Success, InvalidSound, PlaybackFailed, NotImplemented };

// The system's sound output. stop() returns only once nothing reads the buffer any more.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual void stop() = 0;
  virtual bool playWav(const std::vector<std::uint8_t>& buffer) = 0;
};

// Handles one call on the channel. `bytes` is null when the argument is missing or not a
// byte list. The buffer is owned by the window and only replaced after the sound stopped.
SoundReply playNotificationSound(const std::string& method,
                                 const std::vector<std::uint8_t>* bytes,
                                 std::vector<std::uint8_t>& buffer, SoundOutput& output);

// ---- start-up -------------------------------------------------------------------------

enum class InstanceState { Acquired, AlreadyRunning, Unavailable };

// What the start-up needs of the platform. Windows: mutex, registry, CreateProcess,
// consoles and COM; Linux: lock file and local socket, a settings file, QProcess.
class HostPlatform {
 public:
  virtual ~HostPlatform() = default;
  virtual InstanceState acquireSingleInstance() = 0;
  // Restores and raises the running instance's window when it can be found.
  virtual void bringExistingWindowToFront() = 0;
  virtual void releaseSingleInstance() = 0;
  virtual std::string commandLine() = 0;
  virtual std::vector<std::string> entryArguments() = 0;
  virtual int decideSoftwareRendering() = 0;
  virtual void appendGraphicsLog(const std::string& message) = 0;
  virtual bool restartSelf(const std::string& switchText) = 0;
  virtual void attachConsole() = 0;
  virtual void initialiseCom() = 0;
  virtual void uninitialiseCom() = 0;
  // Creates the hidden main window with its content (the application on the engine).
  virtual bool createWindow(const std::vector<std::string>& engineArguments) = 0;
  virtual void destroyWindow() = 0;
  virtual bool isSoftwareRendererLoaded() = 0;
  // Ends the message loop when the window closes, runs it, and returns when it ended.
  virtual void runMessageLoop() = 0;
};

// The start-up sequence; returns the process exit code.
int runHost(HostPlatform& platform);

}  // namespace runner
