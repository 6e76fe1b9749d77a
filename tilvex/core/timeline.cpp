/*
 * Records timed spans of work into one process-wide buffer and turns them into trace JSON. A
 * Section stamps its start when constructed, and its destructor appends one finished event under
 * the buffer's mutex. The recording flag is atomic and kept outside that mutex, so a section
 * opened while recording is off returns without locking. takeEvents() empties the buffer, and its
 * result can go straight to toChromeTrace().
 */
#include "tilvex/core/timeline.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <chrono>
#include <mutex>

namespace tilvex::timeline {

namespace {

std::atomic<bool> g_recording{false};
std::atomic<std::uint64_t> g_nextThread{1};

struct Trace {
  std::mutex mutex;
  std::vector<Event> events;
  std::size_t dropped = 0;
  std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
};

Trace& trace() {
  static Trace t;
  return t;
}

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - trace().origin)
      .count();
}

std::uint64_t threadNumber() {
  // Drawn once per thread, when it stores its first event; relaxed order is enough because the
  // numbers only have to differ.
  thread_local const std::uint64_t number = g_nextThread.fetch_add(1, std::memory_order_relaxed);
  return number;
}

thread_local int t_depth = 0;

}  // namespace

void setRecording(bool on) {
  Trace& t = trace();
  {
    std::lock_guard lock(t.mutex);
    if (on) {
      t.events.clear();
      t.dropped = 0;
      t.origin = std::chrono::steady_clock::now();
    }
  }
  // Stopping leaves the buffer alone, so the events can still be taken afterwards.
  g_recording.store(on, std::memory_order_release);
}

bool recording() { return g_recording.load(std::memory_order_acquire); }

std::vector<Event> takeEvents() {
  Trace& t = trace();
  std::lock_guard lock(t.mutex);
  std::vector<Event> out;
  // Swapping moves the whole buffer out without copying events under the lock. The dropped count
  // stays until the next start.
  out.swap(t.events);
  return out;
}

std::size_t droppedEvents() {
  Trace& t = trace();
  std::lock_guard lock(t.mutex);
  return t.dropped;
}

QByteArray toChromeTrace(const std::vector<Event>& events) {
  boost::json::array list;
  list.reserve(events.size());
  for (const Event& e : events) {
    // An "X" event carries both start and duration, so no begin/end pairs are needed.
    list.push_back(boost::json::object{{"name", e.name ? e.name : ""},
                                       {"cat", "tilvex"},
                                       {"ph", "X"},
                                       {"ts", e.startUs},
                                       {"dur", e.durationUs},
                                       {"pid", 1},
                                       {"tid", e.thread}});
  }
  const std::string text = boost::json::serialize(boost::json::object{{"traceEvents", std::move(list)}});
  return QByteArray(text.data(), qsizetype(text.size()));
}

Section::Section(const char* name) : name_(name) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  // The outermost section gets 0, one nested in it 1.
  depth_ = t_depth++;
  startUs_ = nowUs();
}

Section::~Section() {
  if (startUs_ < 0) return;
  // Undone before the flag is checked, so the depth stays balanced when recording stops while a
  // section is open.
  --t_depth;
  const std::int64_t end = nowUs();
  if (!g_recording.load(std::memory_order_acquire)) return;
  Trace& t = trace();
  std::lock_guard lock(t.mutex);
  if (t.events.size() >= kMaxEvents) {
    ++t.dropped;
    return;
  }
  // The clamp matters when a restart moves the origin under an open section: opened at 5000, ended
  // at 1000 on the new clock, it gets duration 0, not -4000.
  t.events.push_back(Event{name_, startUs_, std::max<std::int64_t>(0, end - startUs_), threadNumber(), depth_});
}

}  // namespace tilvex::timeline
