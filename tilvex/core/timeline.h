#pragma once
// Timeline trace sections: named spans of the engine's work ("VT render pump",
// "VT rasterize", "VT symbols", "VT labels") recorded while a trace is being taken, for
// a timeline viewer. Off by default, when a section costs one atomic load. The names
// are diagnostic only.

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tilvex::timeline {

struct Event {
  const char* name = nullptr;  // a string literal
  std::int64_t startUs = 0;    // since the trace began
  std::int64_t durationUs = 0;
  std::uint64_t thread = 0;    // a small number per thread, in order of first use
  int depth = 0;               // sections open around it on its thread
};

// At most this many events are kept per trace; later ones are counted as dropped.
inline constexpr std::size_t kMaxEvents = 200'000;

// Starts a trace afresh (events and dropped count cleared) or stops recording.
void setRecording(bool on);
bool recording();
// The events recorded so far in the order their sections closed, and clears them.
std::vector<Event> takeEvents();
std::size_t droppedEvents();
// The events as a Chrome trace document ({"traceEvents": [...]}, complete events in
// microseconds), which Perfetto and chrome://tracing open.
QByteArray toChromeTrace(const std::vector<Event>& events);

// One section: open from construction to destruction.
class Section {
 public:
  explicit Section(const char* name);
  ~Section();
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

 private:
  const char* name_;
  std::int64_t startUs_ = -1;  // -1: not recorded
  int depth_ = 0;
};

}  // namespace tilvex::timeline
