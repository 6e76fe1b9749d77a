// Feeds arbitrary bytes to the live stream's body reader, cut into chunks at places the
// input chooses. Every event handed over is an object with a text `type`; no event is
// larger than the reader's limit; once the reader refuses, it refuses for good.
#include "core/realtime_cursor.h"
#include "core/realtime_stream.h"

#include <boost/json.hpp>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the chunk size (1 to 256 bytes).
  const std::size_t chunk = std::size_t(data[0]) + 1;
  ++data;
  --size;
  std::optional<QString> cursor;
  std::size_t events = 0;
  realtime::EventStreamParser parser([&](const boost::json::object& event) {
    const boost::json::value* type = event.if_contains("type");
    if (!type || !type->is_string()) std::abort();
    // The name and the data of one event each stay within the limit; JSON escapes take
    // at most six bytes per character.
    if (boost::json::serialize(event).size() > std::size_t(realtime::EventStreamParser::kMaxEventChars) * 12 + 64) std::abort();
    cursor = realtime_cursor::nextRealtimeCursor(cursor, event);
    ++events;
  });
  bool refused = false;
  for (std::size_t at = 0; at < size; at += chunk) {
    const std::size_t n = std::min(chunk, size - at);
    const std::size_t before = events;
    const bool ok = parser.feed(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n)));
    if (refused && (ok || events != before)) std::abort();
    refused = refused || !ok;
  }
  return 0;
}
