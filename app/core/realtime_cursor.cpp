/*
 * Works out where the live stream should resume after each event. The function keeps no state: the
 * caller passes the current cursor in and stores the one returned.
 */
#include "core/realtime_cursor.h"

#include <algorithm>

namespace realtime_cursor {

bool isHeartbeat(std::string_view type) {
  const bool ascii = std::all_of(type.begin(), type.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    // Lower-casing other letters may give ASCII ones: the full mapping decides.
    return QString::fromUtf8(type.data(), qsizetype(type.size())).toLower().contains(QLatin1String("heartbeat"));
  }
  // Plain ASCII is searched in place, without building a QString; "Server.HeartBeat" matches.
  constexpr std::string_view word = "heartbeat";
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return std::search(type.begin(), type.end(), word.begin(), word.end(),
                     [&](char a, char b) { return lower(a) == b; }) != type.end();
}

std::optional<QString> nextRealtimeCursor(const std::optional<QString>& current,
                                          const boost::json::object& event) {
  const auto* type = event.if_contains("type");
  if (!type || !type->is_string()) return current;
  const std::string_view kind = type->get_string();
  // Tested before the id is looked at, so an id on this event cannot become the new cursor.
  if (kind == "realtime.snapshot-required") return std::nullopt;
  // These types keep the cursor even when they carry an id of their own.
  if (kind == "session.ended" || kind == "connected" || isHeartbeat(kind)) return current;
  const auto* id = event.if_contains("id");
  if (id && id->is_string() && !id->as_string().empty()) {
    return QString::fromUtf8(id->as_string().data(), qsizetype(id->as_string().size()));
  }
  return current;
}

}  // namespace realtime_cursor
