#include "features/interventions/notifications.h"

#include "core/record_fields.h"
#include "features/interventions/intervention_alerts.h"
#include "kit/theme.h"

namespace json = boost::json;
using record_fields::text;

namespace notifications {

QColor priorityColor(const json::object& item) {
  const QString priority = text(item, "priority");
  if (priority == QLatin1String("CRITICAL")) return theme::color(theme::danger);
  if (priority == QLatin1String("HIGH")) return theme::color(theme::warning);
  return theme::color(theme::brand);
}

QString iconName(const json::object& item) {
  if (intervention_alerts::automaticDispatchExcluded(item)) return QStringLiteral("block");
  return text(item, "priority") == QLatin1String("CRITICAL") ? QStringLiteral("error") : QStringLiteral("warning");
}

QString buttonTooltip(int unread) {
  if (unread <= 0) return QStringLiteral("Bildirimler");
  return QStringLiteral("Bildirimler · %1 yeni").arg(unread);
}

}  // namespace notifications
