/*
 * Decides whether a desktop host process should run with software rendering, records that choice
 * in a per-program Direct3D entry and drives the process from start to exit. runHost fixes the
 * order of the platform calls; through HostPlatform it gets a decision code such as
 * decideSoftwareRendering returns, which means carry on, restart because an entry was just
 * written, or check that the entry took effect. Stores, probes, logs and sound output are reached
 * through interfaces passed in, so no operating system call is made directly here. The remaining
 * functions convert text, filter arguments and start notification sounds.
 */
#include "runner/host_logic.h"

#include <cctype>
#include <cstdio>

namespace runner {

std::vector<std::string> filterEngineArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  kept.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    if (argument.compare(0, kSwitchPrefixLength, kSwitchPrefix) == 0 &&
        argument.size() >= kSwitchPrefixLength) {
      continue;
    }
    kept.push_back(argument);
  }
  return kept;
}

// Plain substring search over the whole command line: the text also matches inside a longer
// argument or a path.
bool commandLineHas(const std::string& commandLine, const char* text) {
  return commandLine.find(text) != std::string::npos;
}

// Converts at most 32767 units. An unpaired surrogate makes the whole result empty instead of
// partial, and so does a pair that the limit cuts in half.
std::string utf8FromUtf16(const std::u16string& text) {
  const std::size_t length = text.size() < 32767 ? text.size() : 32767;
  std::string out;
  // Three bytes per unit is the worst case, since a surrogate pair spends two units on four bytes.
  out.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t unit = text[i];
    std::uint32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= length) return {};
      const std::uint32_t low = text[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return {};
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return {};
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

// A path that ends in a separator gives an empty name, for which decideSoftwareRendering does
// nothing.
std::string executableFileName(const std::string& modulePath) {
  const std::size_t cut = modulePath.find_last_of("\\/");
  if (cut == std::string::npos) return modulePath;
  return modulePath.substr(cut + 1);
}

// Reads hexadecimal with or without 0x, stopping at the first other character: " 0xb000" and
// "b000" both give 45056. Only a text of 16 or more characters gives nullopt; one without digits
// gives 0, which still counts as a level.
std::optional<unsigned> parseAssumedLevel(const std::string& value) {
  if (value.size() >= 16) return std::nullopt;
  std::size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) i += 2;
  unsigned level = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    level = level * 16 + digit;
  }
  return level;
}

std::string formatFeatureLevel(unsigned level) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04x", level);
  return text;
}

std::string graphicsLogLine(const LocalTime& t, const std::string& fileName,
                            const std::string& message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return std::string(stamp) + fileName + ": " + message + "\n";
}

namespace {

// Character-by-character lower case. Names of programs are compared this way; letters
// outside ASCII compare as they are.
std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// The first entry with this file name decides: Marked if its mark is 1, otherwise Foreign.
// freeNumber matters only with None, where it is the lowest unused number, or -1 when all are
// taken.
EntryState findDirect3DEntry(Direct3DStore& store, const std::string& fileName, int* freeNumber) {
  *freeNumber = -1;
  if (!store.openRoot()) {
    *freeNumber = 0;
    return EntryState::None;
  }
  const std::string wanted = lowered(fileName);
  for (int n = 0; n <= kHighestSubKey; ++n) {
    if (!store.hasSubKey(n)) {
      // A gap does not end the scan, because the program's entry may have a higher number: with 0,
      // 1 and 3 present, 2 is remembered and 3 is still read.
      if (*freeNumber == -1) *freeNumber = n;
      continue;
    }
    const std::optional<std::string> name = store.readName(n);
    if (name && lowered(*name) == wanted) {
      const std::optional<std::uint32_t> mark = store.readMark(n);
      return mark && *mark == 1 ? EntryState::Marked : EntryState::Foreign;
    }
  }
  return EntryState::None;
}

bool writeDirect3DEntry(Direct3DStore& store, const std::string& fileName, int number) {
  bool created = false;
  if (!store.createSubKey(number, &created)) return false;
  const bool nameWritten = store.writeString(number, "Name", fileName);
  const bool behaviourWritten = nameWritten && store.writeString(number, "D3DBehaviors", "ForceWARP=1");
  // The mark goes last, so findDirect3DEntry reports Marked only for an entry whose other values
  // were written.
  const bool markWritten = behaviourWritten && store.writeDword(number, kMarkValueName, 1);
  if (markWritten) return true;
  // Take back what this call wrote, so a half-written entry cannot force software rendering.
  if (created) {
    store.deleteSubKey(number);
  } else {
    // The subkey existed before this call, so only the values written here are removed.
    if (nameWritten) store.deleteValue(number, "Name");
    if (behaviourWritten) store.deleteValue(number, "D3DBehaviors");
  }
  return false;
}

int decideSoftwareRendering(const DecisionInputs& in) {
  if (in.fileName.empty()) return kNothingToDo;
  int freeNumber = -1;
  // Existing entries are looked up before any probing; one without our mark is left untouched.
  switch (findDirect3DEntry(*in.store, in.fileName, &freeNumber)) {
    case EntryState::Marked:
      return kOwnEntryInForce;
    case EntryState::Foreign:
      return kNothingToDo;
    case EntryState::None:
      break;
  }
  std::optional<unsigned> level;
  if (in.assumedLevel) level = parseAssumedLevel(*in.assumedLevel);
  // Tests for a missing level, not for zero: an assumed 0 stands and skips the probe. No probe, or
  // a failed one, counts as 0.
  if (!level) level = in.probe ? in.probe->probe().value_or(0) : 0;
  if (*level >= kMinimumHardwareLevel) return kNothingToDo;
  const std::string levelText = formatFeatureLevel(*level);
  if (freeNumber >= 0 && writeDirect3DEntry(*in.store, in.fileName, freeNumber)) {
    if (in.log) {
      in.log->append("feature level " + levelText + ": software rendering set (Application" +
                     std::to_string(freeNumber) + ")");
    }
    return kEntryWritten;
  }
  if (in.log) in.log->append("feature level " + levelText + ": software rendering could not be set");
  return kNothingToDo;
}

SoundReply playNotificationSound(const std::string& method, const std::vector<std::uint8_t>* bytes,
                                 std::vector<std::uint8_t>& buffer, SoundOutput& output) {
  if (method != "play") return SoundReply::NotImplemented;
  // Rejected before stop(), so a bad request leaves the current sound playing.
  if (!bytes || bytes->empty() || bytes->size() > kMaxSoundBytes) return SoundReply::InvalidSound;
  // The playing sound may still read the buffer: stop it before the bytes are replaced.
  output.stop();
  buffer = *bytes;
  // The output is given the caller's buffer, not the request's bytes, so the buffer must outlive
  // the playback.
  return output.playWav(buffer) ? SoundReply::Success : SoundReply::PlaybackFailed;
}

int runHost(HostPlatform& p) {
  const InstanceState instance = p.acquireSingleInstance();
  if (instance == InstanceState::AlreadyRunning) {
    p.bringExistingWindowToFront();
    p.releaseSingleInstance();
    return 0;
  }
  const std::string commandLine = p.commandLine();
  const bool retried = commandLineHas(commandLine, kRetrySwitch);
  int decision = p.decideSoftwareRendering();
  if (decision == kEntryWritten) {
    if (commandLineHas(commandLine, kSetSwitch)) {
      // This process was already started to apply a written entry, and the entry still
      // does not read as ours: starting again would loop forever. Go on as we are.
      p.appendGraphicsLog("software rendering entry not in force after a restart: going on");
      decision = kNothingToDo;
    } else {
      // Released before the restart, or the new process could find this one still holding the
      // instance and exit.
      p.releaseSingleInstance();
      if (p.restartSelf(kSetSwitch)) return 0;
      p.appendGraphicsLog("restart failed");
      return 1;
    }
  }
  p.attachConsole();
  p.initialiseCom();
  const std::vector<std::string> engineArguments = filterEngineArguments(p.entryArguments());
  if (!p.createWindow(engineArguments)) {
    p.releaseSingleInstance();
    p.uninitialiseCom();
    return 1;
  }
  // Checked only once the window exists. An entry in force without its renderer earns a restart,
  // unless kRetrySwitch shows that this process is already the retry.
  if (decision == kOwnEntryInForce && !p.isSoftwareRendererLoaded()) {
    if (!retried) {
      p.appendGraphicsLog("software renderer not loaded: starting again");
      // Teardown runs window, instance, COM, and all of it precedes the new process.
      p.destroyWindow();
      p.releaseSingleInstance();
      p.uninitialiseCom();
      return p.restartSelf(kRetrySwitch) ? 0 : 1;
    }
    p.appendGraphicsLog("software renderer not loaded after a restart");
  }
  p.runMessageLoop();
  p.uninitialiseCom();
  p.releaseSingleInstance();
  return 0;
}

}  // namespace runner
