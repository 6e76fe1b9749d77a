#pragma once
// The looks of an intervention shared by the notification views: the priority colour, the
// icon and the bell's tooltip. The views have a file each: notifications_button,
// notifications_panel with its intervention_tile rows, notification_toasts with their
// notification_toast cards.

#include <boost/json.hpp>

#include <QColor>
#include <QString>

namespace notifications {
// The priority colour of an intervention: danger for "CRITICAL", warning for "HIGH",
// brand for anything else.
QColor priorityColor(const boost::json::object& item);
// "block" for an order kept out of automatic assignment, else "error" for "CRITICAL"
// and "warning" for anything else.
QString iconName(const boost::json::object& item);
// The bell's tooltip for an unread count.
QString buttonTooltip(int unread);
}  // namespace notifications
