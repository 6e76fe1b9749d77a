#include "core/realtime_cursor.h"

namespace realtime_cursor {

std::optional<QString> nextRealtimeCursor(const std::optional<QString>& current,
                                          const boost::json::object& event) {
  const auto* type = event.if_contains("type");
  if (!type || !type->is_string()) return current;
  const QString kind = QString::fromUtf8(type->as_string().data(), qsizetype(type->as_string().size()));
  if (kind == QLatin1String("realtime.snapshot-required")) return std::nullopt;
  if (kind == QLatin1String("session.ended") || kind == QLatin1String("connected") ||
      kind.toLower().contains(QLatin1String("heartbeat"))) {
    return current;
  }
  const auto* id = event.if_contains("id");
  if (id && id->is_string() && !id->as_string().empty()) {
    return QString::fromUtf8(id->as_string().data(), qsizetype(id->as_string().size()));
  }
  return current;
}

}  // namespace realtime_cursor
