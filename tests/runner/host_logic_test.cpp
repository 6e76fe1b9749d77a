/*
 * Runs the runner's graphics decision, text helpers, sound channel and startup sequence against
 * in-memory fakes, so each outcome can be set up by filling plain fields. The graphics tests seed
 * a store and a probe, call the decision once, then check its return value, what was left in the
 * store and the log line. The sound and startup fakes append every recorded action to one ordered
 * list, and the tests compare that list, because the order of release, restart and teardown
 * matters as much as the result.
 */
#include "runner/host_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace runner;

namespace {

struct FakeKey {
  std::optional<std::string> name;
  std::optional<std::uint32_t> mark;
  std::map<std::string, std::string> strings;
};

// Keeps sub-keys in a map by number. The read methods use operator[], so reading an absent number
// would insert an empty key; hasSubKey uses count and leaves the map as it was, which makes it the
// one to ask first.
class FakeStore : public Direct3DStore {
 public:
  bool rootExists = true;
  std::map<int, FakeKey> keys;
  std::set<std::string> failingWrites;  // value names whose write fails
  bool openRoot() override { return rootExists; }
  bool hasSubKey(int n) override { return rootExists && keys.count(n); }
  std::optional<std::string> readName(int n) override { return keys[n].name; }
  std::optional<std::uint32_t> readMark(int n) override { return keys[n].mark; }
  // `created` has to be worked out before the key is indexed: indexing inserts it, and the count
  // taken afterwards would report every key as already there. Creating a key also brings the root
  // into being, which the test with no root relies on.
  bool createSubKey(int n, bool* created) override {
    *created = !keys.count(n);
    keys[n];
    rootExists = true;
    return true;
  }
  // "Name" is held twice: in `strings`, where tests look at raw values, and in `name`, which
  // readName returns. Both must change together, here and in deleteValue.
  bool writeString(int n, const std::string& name, const std::string& value) override {
    if (failingWrites.count(name)) return false;
    keys[n].strings[name] = value;
    if (name == "Name") keys[n].name = value;
    return true;
  }
  // The value name only selects a simulated failure; whichever dword is written ends up in `mark`.
  bool writeDword(int n, const std::string& name, std::uint32_t value) override {
    if (failingWrites.count(name)) return false;
    keys[n].mark = value;
    return true;
  }
  void deleteValue(int n, const std::string& name) override {
    keys[n].strings.erase(name);
    if (name == "Name") keys[n].name.reset();
  }
  void deleteSubKey(int n) override { keys.erase(n); }
};

class FakeProbe : public FeatureLevelProbe {
 public:
  std::optional<unsigned> level;
  // Lets a test prove that a decision was reached without asking the graphics hardware at all.
  int calls = 0;
  std::optional<unsigned> probe() override {
    ++calls;
    return level;
  }
};

class FakeLog : public GraphicsLog {
 public:
  std::vector<std::string> lines;
  void append(const std::string& message) override { lines.push_back(message); }
};

struct Decide {
  FakeStore store;
  FakeProbe probe;
  FakeLog log;
  int run(std::optional<std::string> assumed = std::nullopt, std::string file = "velmora_operasyon.exe") {
    // Passes pointers to this fixture's own members, so whatever the decision writes can be
    // inspected after run returns, and a second run on the same object would see the first one's
    // entries.
    DecisionInputs in{&store, &probe, &log, file, assumed};
    return decideSoftwareRendering(in);
  }
};

}  // namespace

TEST(GraphicsDecision, NoKeyAndLowLevelWritesApplication0) {
  Decide d;
  d.store.rootExists = false;
  d.probe.level = 0x9300;
  EXPECT_EQ(d.run(), kEntryWritten);
  ASSERT_TRUE(d.store.keys.count(0));
  EXPECT_EQ(d.store.keys[0].strings["Name"], "velmora_operasyon.exe");
  EXPECT_EQ(d.store.keys[0].strings["D3DBehaviors"], "ForceWARP=1");
  EXPECT_EQ(d.store.keys[0].mark, 1u);
  EXPECT_EQ(d.log.lines, std::vector<std::string>{"feature level 0x9300: software rendering set (Application0)"});
}

TEST(GraphicsDecision, FirstFreeNumberIsUsed) {
  Decide d;
  // Numbers 0 to 2 belong to other programs, so the search has to pass them and settle on 3
  // without touching them.
  for (int n : {0, 1, 2}) d.store.keys[n].name = "other" + std::to_string(n) + ".exe";
  d.probe.level = 0x9100;
  EXPECT_EQ(d.run(), kEntryWritten);
  EXPECT_TRUE(d.store.keys.count(3));
  EXPECT_EQ(d.log.lines.back(), "feature level 0x9100: software rendering set (Application3)");
}

TEST(GraphicsDecision, ExistingEntriesDecideWithoutProbing) {
  Decide foreign;
  // The entry sits at number 4 with 0 to 3 absent, so the search may not stop at the first gap,
  // and the name has to match regardless of case. Without a mark the entry counts as somebody
  // else's choice and is left alone.
  foreign.store.keys[4].name = "VELMORA_Operasyon.EXE";
  EXPECT_EQ(foreign.run(), kNothingToDo);
  EXPECT_EQ(foreign.probe.calls, 0);
  EXPECT_TRUE(foreign.log.lines.empty());

  Decide marked;
  marked.store.keys[4].name = "Velmora_Operasyon.exe";
  marked.store.keys[4].mark = 1;
  EXPECT_EQ(marked.run(), kOwnEntryInForce);
  EXPECT_EQ(marked.probe.calls, 0);

  Decide otherMark;
  otherMark.store.keys[0].name = "velmora_operasyon.exe";
  // Only a mark of 1 makes the entry our own; 2 is treated like an unmarked one.
  otherMark.store.keys[0].mark = 2;
  EXPECT_EQ(otherMark.run(), kNothingToDo);
}

// The probe would report 0xb100, which needs no software rendering, so a row that expects
// kEntryWritten can only get it from the given text. "zzz" has no hex digits and still forces the
// entry without a probe, while "A100garbage" is read up to the "g" and gives 0xa100. Leading
// blanks and a 0x prefix are accepted. The rows also place the limit above 0x9300 and no higher
// than 0xa100.
TEST(GraphicsDecision, EnvironmentLevelForms) {
  struct Case {
    std::string value;
    int decision;
    bool probes;
  };
  const Case cases[] = {
      {"b000", kNothingToDo, false},      {"9300", kEntryWritten, false},
      {"zzz", kEntryWritten, false},      {"  0xa100", kNothingToDo, false},
      {"A100garbage", kNothingToDo, false}, {"0123456789abcdef", kNothingToDo, true},  // too long: probe
  };
  for (const Case& c : cases) {
    Decide d;
    d.probe.level = 0xb100;
    EXPECT_EQ(d.run(c.value), c.decision) << c.value;
    EXPECT_EQ(d.probe.calls, c.probes ? 1 : 0) << c.value;
  }
}

TEST(GraphicsDecision, ProbeFailureCountsAsLevelZero) {
  Decide d;
  // No level at all is handled as the lowest one, so a machine whose probe fails gets software
  // rendering and the log shows 0x0000.
  d.probe.level = std::nullopt;
  EXPECT_EQ(d.run(), kEntryWritten);
  EXPECT_EQ(d.log.lines.back(), "feature level 0x0000: software rendering set (Application0)");
}

TEST(GraphicsDecision, AllNumbersTakenCannotSet) {
  Decide d;
  // Fills the whole range 0 to 999, leaving no number to take. The decision must then report
  // nothing to do, since a restart would not find an entry in force.
  for (int n = 0; n <= 999; ++n) d.store.keys[n].name = "x" + std::to_string(n);
  d.probe.level = 0x9300;
  EXPECT_EQ(d.run(), kNothingToDo);
  EXPECT_EQ(d.log.lines, std::vector<std::string>{"feature level 0x9300: software rendering could not be set"});
}

TEST(GraphicsDecision, HalfWrittenEntryIsTakenBack) {
  Decide d;
  // The sub-key is created by this very run, so undoing the failed write means removing the key as
  // a whole and not just its values.
  d.store.failingWrites = {kMarkValueName};
  d.probe.level = 0x9300;
  EXPECT_EQ(d.run(), kNothingToDo);
  EXPECT_FALSE(d.store.keys.count(0)) << "a new sub-key must not survive a failed write";
  EXPECT_EQ(d.log.lines.back(), "feature level 0x9300: software rendering could not be set");

  // An existing sub-key (not ours, no name) keeps only what was there before.
  Decide existing;
  // Here the key was there before the run, so deleting it would lose "Other". Only the name
  // written by the failed attempt has to go.
  existing.store.keys[0].strings["Other"] = "kept";
  existing.store.failingWrites = {"D3DBehaviors"};
  existing.probe.level = 0x9300;
  EXPECT_EQ(existing.run(), kNothingToDo);
  EXPECT_FALSE(existing.store.keys[0].name.has_value());
  EXPECT_EQ(existing.store.keys[0].strings.count("Name"), 0u);
  EXPECT_EQ(existing.store.keys[0].strings["Other"], "kept");
}

TEST(GraphicsDecision, EmptyProgramNameDecidesNothing) {
  Decide d;
  // Level 0 would normally lead to an entry, so the result can only come from the empty name,
  // which has nothing to match or write.
  d.probe.level = 0;
  EXPECT_EQ(d.run(std::nullopt, ""), kNothingToDo);
  EXPECT_TRUE(d.log.lines.empty());
}

TEST(HostText, ArgumentFilter) {
  // The filter matches a case-sensitive prefix: the bare "--velmora-graphics-" is dropped, the
  // upper-case form and the shorter "--velmora-graphic" pass through, and the remaining arguments
  // keep their order.
  const std::vector<std::string> in{"--velmora-graphics-set", "a", "--velmora-graphics-", "--VELMORA-graphics-set",
                                    "--velmora-graphics-retry", "--velmora-graphic", "b"};
  EXPECT_EQ(filterEngineArguments(in),
            (std::vector<std::string>{"a", "--VELMORA-graphics-set", "--velmora-graphic", "b"}));
}

TEST(HostText, Utf8FromUtf16) {
  EXPECT_EQ(utf8FromUtf16(u""), "");
  EXPECT_EQ(utf8FromUtf16(u"İstanbul ğ"), "İstanbul ğ");
  // One code point outside the basic plane arrives as two UTF-16 units and must become a single
  // four-byte sequence, not two three-byte ones.
  EXPECT_EQ(utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // A lone surrogate, high or low, empties the whole result; the valid "a" before it is not
  // returned as a partial name.
  EXPECT_EQ(utf8FromUtf16(std::u16string{u'a', char16_t(0xD800), u'b'}), "");
  EXPECT_EQ(utf8FromUtf16(std::u16string{u'a', char16_t(0xDC00)}), "");
  // Overlong input is cut rather than refused: 40000 units of plain ASCII come back as 32767
  // bytes.
  EXPECT_EQ(utf8FromUtf16(std::u16string(40000, u'x')).size(), 32767u);
}

TEST(HostText, FileNameAndLogLine) {
  EXPECT_EQ(executableFileName("C:\\Program Files\\Velmora\\velmora_operasyon.exe"), "velmora_operasyon.exe");
  EXPECT_EQ(executableFileName("/opt/velmora/velmora_operasyon"), "velmora_operasyon");
  EXPECT_EQ(executableFileName("velmora.exe"), "velmora.exe");
  EXPECT_EQ(executableFileName(""), "");
  LocalTime t{2026, 3, 5, 9, 7, 0};
  EXPECT_EQ(graphicsLogLine(t, "velmora_operasyon.exe", "restart failed"),
            "2026-03-05 09:07:00 velmora_operasyon.exe: restart failed\n");
  EXPECT_EQ(formatFeatureLevel(0), "0x0000");
  EXPECT_EQ(formatFeatureLevel(0xb100), "0xb100");
}

namespace {

// Records the size of each sound before answering, so a refused playback still shows up in
// `events`.
class FakeSound : public SoundOutput {
 public:
  std::vector<std::string> events;
  bool accept = true;
  void stop() override { events.push_back("stop"); }
  bool playWav(const std::vector<std::uint8_t>& b) override {
    events.push_back("play " + std::to_string(b.size()));
    return accept;
  }
};

}  // namespace

TEST(SoundChannel, ArgumentLimitsAndReplies) {
  FakeSound out;
  std::vector<std::uint8_t> buffer;
  // One buffer exactly at the limit and one a single byte over it pin the limit as inclusive.
  std::vector<std::uint8_t> max(kMaxSoundBytes, 1), over(kMaxSoundBytes + 1, 1), empty;
  EXPECT_EQ(playNotificationSound("play", &max, buffer, out), SoundReply::Success);
  EXPECT_EQ(buffer.size(), kMaxSoundBytes);
  EXPECT_EQ(playNotificationSound("play", &over, buffer, out), SoundReply::InvalidSound);
  EXPECT_EQ(playNotificationSound("play", &empty, buffer, out), SoundReply::InvalidSound);
  EXPECT_EQ(playNotificationSound("play", nullptr, buffer, out), SoundReply::InvalidSound);
  // The method name is checked on its own: even acceptable bytes do not help an unknown method.
  EXPECT_EQ(playNotificationSound("stop", &max, buffer, out), SoundReply::NotImplemented);
  // Refused arguments neither stop nor play anything.
  EXPECT_EQ(out.events, (std::vector<std::string>{"stop", "play 2000000"}));
  out.accept = false;
  std::vector<std::uint8_t> junk{1, 2, 3};
  EXPECT_EQ(playNotificationSound("play", &junk, buffer, out), SoundReply::PlaybackFailed);
  // A second sound stops the first before the buffer is replaced.
  EXPECT_EQ(out.events[2], "stop");
}

namespace {

// The defaults describe an ordinary successful start, and each test changes just the fields it is
// about. Actions go into `calls` in order; the queries, including the attempt to acquire the
// instance, leave no trace there.
class FakePlatform : public HostPlatform {
 public:
  InstanceState instance = InstanceState::Acquired;
  std::string line = "velmora_operasyon.exe";
  std::vector<std::string> args;
  int decision = 0;
  bool restartOk = true;
  bool windowOk = true;
  bool warp = false;
  std::vector<std::string> calls;
  std::vector<std::string> engineArgs;

  InstanceState acquireSingleInstance() override { return instance; }
  void bringExistingWindowToFront() override { calls.push_back("front"); }
  void releaseSingleInstance() override { calls.push_back("release"); }
  std::string commandLine() override { return line; }
  std::vector<std::string> entryArguments() override { return args; }
  int decideSoftwareRendering() override { return decision; }
  void appendGraphicsLog(const std::string& m) override { calls.push_back("log " + m); }
  bool restartSelf(const std::string& s) override {
    calls.push_back("restart " + s);
    return restartOk;
  }
  void attachConsole() override { calls.push_back("console"); }
  void initialiseCom() override { calls.push_back("com"); }
  void uninitialiseCom() override { calls.push_back("uncom"); }
  bool createWindow(const std::vector<std::string>& a) override {
    engineArgs = a;
    calls.push_back("window");
    return windowOk;
  }
  void destroyWindow() override { calls.push_back("destroy"); }
  bool isSoftwareRendererLoaded() override { return warp; }
  void runMessageLoop() override { calls.push_back("loop"); }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(HostStartup, SecondInstanceBringsTheFirstForward) {
  FakePlatform p;
  p.instance = InstanceState::AlreadyRunning;
  EXPECT_EQ(runHost(p), 0);
  // The second instance stops before any graphics decision, console or window, yet still releases
  // its guard object.
  EXPECT_EQ(p.calls, (Calls{"front", "release"}));
}

TEST(HostStartup, NormalRunFiltersArguments) {
  FakePlatform p;
  p.args = {"--velmora-graphics-retry", "--x"};
  EXPECT_EQ(runHost(p), 0);
  EXPECT_EQ(p.engineArgs, (std::vector<std::string>{"--x"}));
  EXPECT_EQ(p.calls, (Calls{"console", "com", "window", "loop", "uncom", "release"}));
}

TEST(HostStartup, WrittenEntryRestartsOnce) {
  FakePlatform p;
  p.decision = kEntryWritten;
  EXPECT_EQ(runHost(p), 0);
  // The guard is released before the restart; otherwise the new process could find it held and end
  // as a second instance. The console, COM and window are not started in this process.
  EXPECT_EQ(p.calls, (Calls{"release", "restart --velmora-graphics-set"}));

  FakePlatform failed;
  failed.decision = kEntryWritten;
  failed.restartOk = false;
  EXPECT_EQ(runHost(failed), 1);
  EXPECT_EQ(failed.calls.back(), "log restart failed");

  // Already restarted to apply the entry: never restart again.
  FakePlatform again;
  again.decision = kEntryWritten;
  // The flag is looked for in the raw command line; `args` stays empty here, and the engine never
  // receives these flags anyway.
  again.line = "velmora_operasyon.exe --velmora-graphics-set";
  EXPECT_EQ(runHost(again), 0);
  EXPECT_EQ(again.calls.front(), "log software rendering entry not in force after a restart: going on");
  EXPECT_EQ(std::count(again.calls.begin(), again.calls.end(), "loop"), 1);
  // rfind with position 0 tests for a prefix, so the log entry that merely contains the word
  // "restart" does not trip the check.
  for (const auto& c : again.calls) EXPECT_EQ(c.rfind("restart", 0), std::string::npos);
}

TEST(HostStartup, SoftwareRendererMissingRetriesOnce) {
  FakePlatform p;
  p.decision = kOwnEntryInForce;
  EXPECT_EQ(runHost(p), 0);
  // The renderer can only be checked once the window exists, so that window is destroyed again
  // before the guard is released and the new process started.
  EXPECT_EQ(p.calls, (Calls{"console", "com", "window", "log software renderer not loaded: starting again",
                            "destroy", "release", "uncom", "restart --velmora-graphics-retry"}));

  FakePlatform retried;
  retried.decision = kOwnEntryInForce;
  // The retry flag breaks the loop: with it present the missing renderer is only logged and the
  // window carries on into its message loop.
  retried.line = "velmora_operasyon.exe --velmora-graphics-set --velmora-graphics-retry";
  EXPECT_EQ(runHost(retried), 0);
  EXPECT_EQ(retried.calls, (Calls{"console", "com", "window", "log software renderer not loaded after a restart",
                                  "loop", "uncom", "release"}));

  FakePlatform loaded;
  loaded.decision = kOwnEntryInForce;
  loaded.warp = true;
  EXPECT_EQ(runHost(loaded), 0);
  EXPECT_EQ(std::count(loaded.calls.begin(), loaded.calls.end(), "loop"), 1);
}

TEST(HostStartup, WindowFailureExitsWithOne) {
  FakePlatform p;
  p.windowOk = false;
  EXPECT_EQ(runHost(p), 1);
  // No message loop and no destroy follow a failed window, but the guard and COM are still given
  // back.
  EXPECT_EQ(p.calls, (Calls{"console", "com", "window", "release", "uncom"}));
}
